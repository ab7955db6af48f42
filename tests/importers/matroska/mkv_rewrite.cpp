/*
 * Rebuilds a plain Matroska file, with its frames optionally compressed, entirely in memory.
 * Elements are byte vectors made from the inside out: children are joined first and then wrapped
 * with an id and a size, so no size has to be patched later. The rewrite reads all frames up
 * front, because the track entries, which come before the clusters, need prefixes worked out from
 * every frame. The parser stays open until the clusters are built, since track records and the
 * title are read through it.
 */
#include "mkv_rewrite.h"

#include <bzlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <unistd.h>

#include "matroska/matroska.h"
#include "support/test_support.h"

namespace vantrel::test::mkvimport {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Leading zero bytes are dropped and later ones kept, so an id is written at its own length: 0xAE
// gives one byte, 0x4254 gives 42 54.
Bytes idBytes(uint32_t id)
{
    Bytes out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!out.empty() || ((id >> shift) & 0xFF))
            out.push_back(uint8_t(id >> shift));
    return out;
}

// Sizes always in 8 bytes: simple, and never too short.
Bytes sizeBytes(uint64_t size)
{
    Bytes out(8);
    for (int i = 7; i >= 0; --i, size >>= 8)
        out[size_t(i)] = uint8_t(size);
    // The leading 01 marks an eight-byte size and leaves 56 bits for the value: 5 becomes 01 00 00
    // 00 00 00 00 05.
    out[0] = 0x01;
    return out;
}

Bytes el(uint32_t id, const Bytes& payload)
{
    return cat({idBytes(id), sizeBytes(payload.size()), payload});
}

Bytes uintEl(uint32_t id, uint64_t value)
{
    Bytes payload;
    // The body runs at least once, so 0 is stored as one zero byte and not as an empty payload;
    // 1000000 becomes 0F 42 40.
    do {
        payload.insert(payload.begin(), uint8_t(value));
        value >>= 8;
    } while (value);
    return el(id, payload);
}

// The double's bits are written highest byte first, whatever the host's order: 48000.0 becomes 40
// E7 70 and five zero bytes.
Bytes floatEl(uint32_t id, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes payload(8);
    for (int i = 7; i >= 0; --i, bits >>= 8)
        payload[size_t(i)] = uint8_t(bits);
    return el(id, payload);
}

Bytes stringEl(uint32_t id, const char* text)
{
    return el(id, Bytes(text, text + std::strlen(text)));
}

// The track number must fit in the seven bits beside the 0x80 marker. The time is signed and
// big-endian, so -2 is written FF FE.
Bytes blockHeader(uint32_t track, int16_t relative, uint8_t flags)
{
    return {uint8_t(0x80 | track), uint8_t(uint16_t(relative) >> 8), uint8_t(relative), flags};
}

// One frame with its own copy of the bytes. The track is the parser's index from 0, and the times
// are in nanoseconds.
struct Frame {
    uint32_t track;
    uint64_t start, end;
    uint32_t flags;
    Bytes bytes;
};

Bytes bzip2(const Bytes& in)
{
    // Room for bzip2's worst case, input plus one percent plus 600 bytes: 1000 bytes get 1610. The
    // call then replaces length with the size really used.
    unsigned int length = unsigned(in.size() + in.size() / 100 + 600);
    Bytes out(length);
    std::vector<char> source(in.begin(), in.end());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, source.data(), unsigned(source.size()),
                                 9, 0, 0) != BZ_OK)
        return {};
    out.resize(length);
    return out;
}

}  // namespace

// The target is written only as the last step, so an early return leaves it untouched. Every
// return after the allocation first hands the stream to matroskaCloseFile, even when no file was
// opened.
std::string rewriteCompressed(const std::string& source, const std::string& target, Compression compression)
{
    auto* stream = static_cast<StdIoStream*>(std::calloc(1, sizeof(StdIoStream)));
    MatroskaFile* mf = matroskaOpenFile(source.c_str(), stream);
    if (!mf) {
        matroskaCloseFile(nullptr, stream);
        return "cannot open " + source;
    }
    const uint32_t count = matroskaTrackCount(mf);
    std::vector<Frame> frames;
    Frame f;
    uint64_t pos = 0;
    uint32_t size = 0;
    while (matroskaNextFrame(mf, 0, &f.track, &f.start, &f.end, &pos, &size, &f.flags) == 0) {
        // The bytes are read as stored, so a compressed source would be compressed a second time
        // under a header naming one layer.
        if (matroskaTrackAt(mf, f.track)->compressed) {
            matroskaCloseFile(mf, stream);
            return "the source must be plain";
        }
        f.bytes.resize(size);
        // pread takes its own offset and leaves the descriptor's position alone, so it does not
        // disturb the parser's reading of the same file.
        if (pread(fileno(stream->fp), f.bytes.data(), size, off_t(pos)) != ssize_t(size)) {
            matroskaCloseFile(mf, stream);
            return "short read";
        }
        frames.push_back(f);
    }

    // Each track's prefix: the longest start (up to 4 bytes) all its frames share.
    std::vector<Bytes> prefixes(count);
    // An empty prefix can mean "no frame yet" or "nothing in common"; without this flag the second
    // case would start again from the next frame.
    std::vector<bool> seen(count, false);
    for (const Frame& frame : frames) {
        Bytes& prefix = prefixes[frame.track];
        if (!seen[frame.track]) {
            prefix.assign(frame.bytes.begin(), frame.bytes.begin() + std::min<size_t>(4, frame.bytes.size()));
            seen[frame.track] = true;
        }
        size_t common = 0;
        while (common < prefix.size() && common < frame.bytes.size() && prefix[common] == frame.bytes[common])
            ++common;
        // The prefix can only shrink: 00 00 01 2A followed by 00 00 01 3B leaves 00 00 01.
        prefix.resize(common);
    }

    const MatroskaSegment* segment = matroskaSegmentInfo(mf);
    Bytes entries;
    for (uint32_t i = 0; i < count; ++i) {
        const TrackInfo& t = *matroskaTrackAt(mf, i);
        Bytes compressionEl = uintEl(0x4254, compression == Compression::Bzip2 ? 1 : 3);
        // Only header stripping carries settings: the removed bytes, which a reader puts back in
        // front of each frame.
        if (compression == Compression::HeaderStripping)
            compressionEl = cat({compressionEl, el(0x4255, prefixes[i])});
        // Track numbers start at 1 while the parser's indexes start at 0; the blocks below add the
        // same 1. Lacing is declared off, as each block holds one frame.
        Bytes entry = cat({uintEl(0xD7, i + 1), uintEl(0x73C5, i + 1), uintEl(0x83, t.type), uintEl(0x9C, 0),
                           stringEl(0x86, t.codecId), stringEl(0x22B59C, t.language)});
        if (t.defaultDuration)
            entry = cat({entry, uintEl(0x23E383, t.defaultDuration)});
        if (t.codecPrivateSize) {
            const auto* p = static_cast<const uint8_t*>(t.codecPrivate);
            entry = cat({entry, el(0x63A2, Bytes(p, p + t.codecPrivateSize))});
        }
        if (t.type == 1)
            entry = cat({entry, el(0xE0, cat({uintEl(0xB0, t.video.pixelWidth), uintEl(0xBA, t.video.pixelHeight),
                                               uintEl(0x54B0, t.video.displayWidth),
                                               uintEl(0x54BA, t.video.displayHeight)}))});
        // The parser's sampling rate is fixed point with 32 fraction bits, so it is divided by
        // 2^32 to get hertz.
        if (t.type == 2)
            entry = cat({entry, el(0xE1, cat({floatEl(0xB5, double(t.audio.samplingFreq) / 4294967296.0),
                                               uintEl(0x9F, t.audio.channels)}))});
        // The scope of 1 covers frame contents only, which is why the codec private data above is
        // stored as it is.
        if (compression != Compression::None)
            entry = cat({entry, el(0x6D80, el(0x6240, cat({uintEl(0x5031, 0), uintEl(0x5032, 1), uintEl(0x5033, 0),
                                                            el(0x5034, compressionEl)})))});
        entries = cat({entries, el(0xAE, entry)});
    }

    // A tick is 1000000 ns, one millisecond, so the duration is turned from nanoseconds into
    // ticks: 3000000000 becomes 3000.
    Bytes info = cat({uintEl(0x2AD7B1, 1000000), floatEl(0x4489, double(segment->duration) / 1e6),
                      stringEl(0x4D80, "vantrel tests"), stringEl(0x5741, "vantrel tests")});
    if (segment->title)
        info = cat({info, stringEl(0x7BA9, segment->title)});

    Bytes clusters;
    Bytes cluster;
    uint64_t clusterTime = 0;
    bool open = false;
    for (const Frame& frame : frames) {
        const uint64_t ms = frame.start / 1000000;
        // A new cluster every second keeps forward offsets below 1000, well inside the block's 16
        // bits. A frame earlier than the cluster's start stays in it with a negative offset: 960
        // in a cluster at 1000 gives -40.
        if (!open || ms >= clusterTime + 1000) {
            if (open)
                clusters = cat({clusters, el(0x1F43B675, cluster)});
            clusterTime = ms;
            cluster = uintEl(0xE7, clusterTime);
            open = true;
        }
        Bytes payload;
        if (compression == Compression::None) {
            payload = frame.bytes;
        } else if (compression == Compression::Bzip2) {
            payload = bzip2(frame.bytes);
        } else {
            // No frame is shorter than its track's prefix, because the prefix was cut to what all
            // of them share.
            payload.assign(frame.bytes.begin() + std::ptrdiff_t(prefixes[frame.track].size()), frame.bytes.end());
        }
        const auto relative = int16_t(int64_t(ms) - int64_t(clusterTime));
        const TrackInfo& t = *matroskaTrackAt(mf, frame.track);
        const uint32_t number = frame.track + 1;
        const bool key = frame.flags & frameIsKey;
        // A simple block has no place for a duration, so a frame whose length differs from the
        // track's default needs a group. Without a default, every frame with a length gets one.
        if (frame.end > frame.start && frame.end - frame.start != t.defaultDuration) {
            // A block group: a frame that is not a key frame names a reference.
            Bytes group = cat({el(0xA1, cat({blockHeader(number, relative, 0), payload})),
                               uintEl(0x9B, (frame.end - frame.start) / 1000000)});
            if (!key)
                group = cat({group, el(0xFB, Bytes{0xFF})});
            cluster = cat({cluster, el(0xA0, group)});
        } else {
            cluster = cat({cluster, el(0xA3, cat({blockHeader(number, relative, key ? 0x80 : 0), payload}))});
        }
    }
    // The loop stores a cluster only when the next one begins, so the last is still waiting here.
    if (open)
        clusters = cat({clusters, el(0x1F43B675, cluster)});
    matroskaCloseFile(mf, stream);

    const Bytes header = el(0x1A45DFA3, cat({uintEl(0x4286, 1), uintEl(0x42F7, 1), uintEl(0x42F2, 4),
                                             uintEl(0x42F3, 8), stringEl(0x4282, "matroska"), uintEl(0x4287, 4),
                                             uintEl(0x4285, 2)}));
    const Bytes file = cat({header, el(0x18538067, cat({el(0x1549A966, info), el(0x1654AE6B, entries), clusters}))});
    writeFile(target, file);
    return "";
}

}  // namespace vantrel::test::mkvimport
