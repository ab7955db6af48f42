#include "mkv_test_util.h"

#include <cstring>

namespace vantrel::test::mkv {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes idBytes(uint32_t id) {
    Bytes out;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t b = uint8_t(id >> shift);
        if (b || started || shift == 0) {
            out.push_back(b);
            started = true;
        }
    }
    return out;
}

Bytes vint(uint64_t value, int length) {
    if (length == 0) {
        length = 1;
        while (length < 8 && value >= (uint64_t(1) << (7 * length)) - 1)
            ++length;
    }
    Bytes out(static_cast<size_t>(length));
    for (int i = length - 1; i >= 0; --i) {
        out[size_t(i)] = uint8_t(value);
        value >>= 8;
    }
    out[0] |= uint8_t(0x80 >> (length - 1));
    return out;
}

Bytes el(uint32_t id, const Bytes &payload) { return cat({idBytes(id), vint(payload.size()), payload}); }

Bytes el(uint32_t id, std::initializer_list<Bytes> children) { return el(id, cat(children)); }

Bytes unknownSizeEl(uint32_t id, std::initializer_list<Bytes> children) {
    return cat({idBytes(id), Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, cat(children)});
}

Bytes uintEl(uint32_t id, uint64_t value) {
    Bytes payload;
    do {
        payload.insert(payload.begin(), uint8_t(value));
        value >>= 8;
    } while (value);
    return el(id, payload);
}

Bytes stringEl(uint32_t id, std::string_view text) { return el(id, Bytes(text.begin(), text.end())); }

Bytes floatEl(uint32_t id, double value) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    Bytes payload(8);
    for (int i = 7; i >= 0; --i, bits >>= 8)
        payload[size_t(i)] = uint8_t(bits);
    return el(id, payload);
}

Bytes float4El(uint32_t id, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Bytes payload(4);
    for (int i = 3; i >= 0; --i, bits >>= 8)
        payload[size_t(i)] = uint8_t(bits);
    return el(id, payload);
}

Bytes filled(size_t count, uint8_t value) { return Bytes(count, value); }

Bytes ebmlHeader(std::string_view docType) {
    return el(0x1A45DFA3, {uintEl(0x4286, 1), uintEl(0x42F7, 1), uintEl(0x42F2, 4), uintEl(0x42F3, 8),
                           stringEl(0x4282, docType), uintEl(0x4287, 4), uintEl(0x4285, 2)});
}

Bytes segment(std::initializer_list<Bytes> children) { return el(0x18538067, children); }

Bytes info(std::initializer_list<Bytes> extra) { return el(0x1549A966, cat({uintEl(0x2AD7B1, 1000000), cat(extra)})); }

Bytes tracks(std::initializer_list<Bytes> entries) { return el(0x1654AE6B, entries); }

Bytes trackEntry(uint64_t number, uint64_t type, std::string_view codec, std::initializer_list<Bytes> extra) {
    return el(0xAE, cat({uintEl(0xD7, number), uintEl(0x73C5, number * 1000 + 7), uintEl(0x83, type),
                         stringEl(0x86, codec), cat(extra)}));
}

Bytes cluster(uint64_t timecode, std::initializer_list<Bytes> children) {
    return el(0x1F43B675, cat({uintEl(0xE7, timecode), cat(children)}));
}

Bytes blockPayload(uint64_t track, int16_t relative, uint8_t flags, const Bytes &rest) {
    return cat({vint(track), Bytes{uint8_t(uint16_t(relative) >> 8), uint8_t(relative), flags}, rest});
}

Bytes simpleBlock(uint64_t track, int16_t relative, uint8_t flags, const Bytes &rest) {
    return el(0xA3, blockPayload(track, relative, flags, rest));
}

Bytes blockGroup(std::initializer_list<Bytes> children) { return el(0xA0, children); }

Bytes block(uint64_t track, int16_t relative, uint8_t flags, const Bytes &rest) {
    return el(0xA1, blockPayload(track, relative, flags, rest));
}

Bytes file(const Bytes &tracksElement, std::initializer_list<Bytes> rest) {
    Bytes body = cat({info(), tracksElement, cat(rest)});
    return cat({ebmlHeader(), el(0x18538067, body)});
}

Opened::~Opened() { close(); }

void Opened::close() {
    if (mf)
        matroskaClose(mf);
    mf = nullptr;
}

Opened open(const Bytes &bytes, uint32_t flags) {
    Opened o;
    o.stream = std::make_unique<MemoryStream>(bytes);
    char message[256] = "";
    o.mf = matroskaOpenAt(o.stream->input(), 0, flags, message, sizeof message);
    o.message = message;
    return o;
}

std::vector<Frame> readFrames(MatroskaFile *mf, uint32_t mask, size_t limit) {
    std::vector<Frame> frames;
    Frame f;
    while (frames.size() < limit &&
           matroskaNextFrame(mf, mask, &f.track, &f.start, &f.end, &f.pos, &f.size, &f.flags) == 0)
        frames.push_back(f);
    return frames;
}

// ---- MD5 (RFC 1321) ------------------------------------------------------

namespace {

struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void block(const uint8_t *p) {
        static const uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
                   uint32_t(p[i * 4 + 3]) << 24;
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (B & C) | (~B & D);
                g = i;
            } else if (i < 32) {
                f = (D & B) | (~D & C);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = B ^ C ^ D;
                g = (3 * i + 5) % 16;
            } else {
                f = C ^ (B | ~D);
                g = (7 * i) % 16;
            }
            uint32_t t = D;
            D = C;
            C = B;
            B = B + rotl(A + f + k[i] + w[g], r[i]);
            A = t;
        }
        a += A;
        b += B;
        c += C;
        d += D;
    }
};

}  // namespace

std::string md5Hex(const uint8_t *data, size_t size) {
    Md5 m;
    size_t full = size / 64;
    for (size_t i = 0; i < full; ++i)
        m.block(data + i * 64);
    uint8_t tail[128] = {};
    size_t rest = size - full * 64;
    if (rest)
        memcpy(tail, data + full * 64, rest);
    tail[rest] = 0x80;
    size_t tailBlocks = rest + 9 > 64 ? 2 : 1;
    uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 8 + size_t(i)] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < tailBlocks; ++i)
        m.block(tail + i * 64);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t word : {m.a, m.b, m.c, m.d})
        for (int i = 0; i < 4; ++i) {
            uint8_t byte = uint8_t(word >> (8 * i));
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    return out;
}

}  // namespace vantrel::test::mkv
