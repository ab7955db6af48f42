/*
 * Builds Matroska files as byte vectors, from the inside out, and reads them back through the
 * parser. Each element's size is taken from its finished payload, so children must be complete
 * before their parent is made; only the unknown-size variant skips this. The result goes into a
 * memory stream, which the open reader keeps using. Opened therefore holds both and closes the
 * reader before the stream goes away.
 */
#include "mkv_test_util.h"

#include <cstring>

namespace vantrel::test::mkv {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Drops leading zero bytes but keeps inner ones: 0x4286 gives 42 86. The shift == 0 test makes ID
// 0 still yield one byte.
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

// The value must fit in 7 * length bits when a length is given; nothing checks this, and larger
// values would run into the length marker.
Bytes vint(uint64_t value, int length) {
    if (length == 0) {
        length = 1;
        // All data bits set is reserved for the unknown size, hence the -1: 126 fits one byte
        // (FE), but 127 moves to two (40 7F).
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

// The do-while gives 0 a payload of one zero byte instead of an empty one; 256 becomes 01 00.
Bytes uintEl(uint32_t id, uint64_t value) {
    Bytes payload;
    do {
        payload.insert(payload.begin(), uint8_t(value));
        value >>= 8;
    } while (value);
    return el(id, payload);
}

Bytes stringEl(uint32_t id, std::string_view text) { return el(id, Bytes(text.begin(), text.end())); }

// Stores the bit pattern with the high byte first, whatever the host's byte order: 1.0 starts with
// 3F F0.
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

// The UID is derived from the number (track 1 gets 1007), so tracks with different numbers are not
// dropped as duplicates.
Bytes trackEntry(uint64_t number, uint64_t type, std::string_view codec, std::initializer_list<Bytes> extra) {
    return el(0xAE, cat({uintEl(0xD7, number), uintEl(0x73C5, number * 1000 + 7), uintEl(0x83, type),
                         stringEl(0x86, codec), cat(extra)}));
}

Bytes cluster(uint64_t timecode, std::initializer_list<Bytes> children) {
    return el(0x1F43B675, cat({uintEl(0xE7, timecode), cat(children)}));
}

// The relative timecode is two bytes, high byte first, in two's complement: -2 becomes FF FE.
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
    // Cleared so that the destructor, or a second close, does not close the reader again.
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

// Stops at the limit without taking a further frame, or at the first non-zero result, so the end
// of the file and an error look alike here.
std::vector<Frame> readFrames(MatroskaFile *mf, uint32_t mask, size_t limit) {
    std::vector<Frame> frames;
    Frame f;
    while (frames.size() < limit &&
           matroskaNextFrame(mf, mask, &f.track, &f.start, &f.end, &f.pos, &f.size, &f.flags) == 0)
        frames.push_back(f);
    return frames;
}

}  // namespace vantrel::test::mkv
