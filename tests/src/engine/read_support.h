// Helpers of the track-reading tests: the outside oracles (ffprobe packets,
// ffmpeg's per-packet MD5 sums), a small box editor that rewrites the tables
// of a real file (its movie box lies after the media data, so no sample
// moves), and a builder of small one-track movies whose tables the test
// writes row by row.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>

#include "src/engine/track.h"
#include "tests/src/box/tree_support.h"
#include "tests/src/engine/oracle_support.h"

namespace vantrel::test::engine {

using namespace vantrel::test::tree;
using mp4::impl::MP4File;
using mp4::impl::MP4Track;

// ---- Box editor ----------------------------------------------------------------------------------

// A box of a file held as its payload, or as children for the container
// types the tests edit inside.
struct EditBox {
    std::string type;
    Bytes payload;
    std::vector<EditBox> children;
    bool container = false;

    Bytes bytes() const
    {
        Bytes body = payload;
        for (const EditBox& c : children) {
            Bytes b = c.bytes();
            body.insert(body.end(), b.begin(), b.end());
        }
        return box(type, body);
    }
};

inline bool isEditContainer(const std::string& type)
{
    static const char* types[] = {"moov", "trak", "mdia", "minf", "dinf", "stbl", "edts", "udta"};
    for (const char* t : types)
        if (type == t)
            return true;
    return false;
}

inline std::vector<EditBox> parseBoxes(const Bytes& data, size_t begin, size_t end)
{
    std::vector<EditBox> boxes;
    size_t pos = begin;
    while (pos + 8 <= end) {
        uint64_t size = uint64_t(data[pos]) << 24 | uint64_t(data[pos + 1]) << 16 | uint64_t(data[pos + 2]) << 8 |
                        data[pos + 3];
        EditBox b;
        b.type.assign(reinterpret_cast<const char*>(&data[pos + 4]), 4);
        if (size == 0)
            size = end - pos;
        if (size < 8 || pos + size > end)
            throw std::runtime_error("box editor: bad box size");
        b.container = isEditContainer(b.type);
        if (b.container)
            b.children = parseBoxes(data, pos + 8, pos + size);
        else
            b.payload.assign(data.begin() + long(pos + 8), data.begin() + long(pos + size));
        boxes.push_back(std::move(b));
        pos += size;
    }
    return boxes;
}

class EditFile {
public:
    explicit EditFile(const std::string& path) : original_(readFile(path)) { top_ = parseBoxes(original_, 0, original_.size()); }

    // "moov.trak[1].mdia.minf.stbl.stsz": types with an optional index among
    // the siblings of that type; null when absent.
    EditBox* find(const std::string& path)
    {
        std::vector<EditBox>* level = &top_;
        EditBox* found = nullptr;
        std::stringstream ss(path);
        std::string part;
        while (std::getline(ss, part, '.')) {
            size_t want = 0;
            size_t bracket = part.find('[');
            if (bracket != std::string::npos) {
                want = std::stoul(part.substr(bracket + 1));
                part = part.substr(0, bracket);
            }
            found = nullptr;
            for (EditBox& b : *level)
                if (b.type == part && want-- == 0) {
                    found = &b;
                    break;
                }
            if (!found)
                return nullptr;
            level = &found->children;
        }
        return found;
    }

    std::vector<EditBox>& top() { return top_; }

    Bytes bytes() const
    {
        Bytes all;
        for (const EditBox& b : top_) {
            Bytes x = b.bytes();
            all.insert(all.end(), x.begin(), x.end());
        }
        return all;
    }

    // Writes the edited file; the media data must stay where it was.
    void save(const std::string& path) const
    {
        Bytes all = bytes();
        EXPECT_EQ(mdatStart(all), mdatStart(original_)) << "an edit moved the media data";
        writeFile(path, all);
    }

    const Bytes& original() const { return original_; }

    static size_t mdatStart(const Bytes& data)
    {
        size_t pos = 0;
        while (pos + 8 <= data.size()) {
            uint32_t size = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                            data[pos + 3];
            if (std::memcmp(&data[pos + 4], "mdat", 4) == 0)
                return pos;
            if (size < 8)
                break;
            pos += size;
        }
        return SIZE_MAX;
    }

private:
    Bytes original_;
    std::vector<EditBox> top_;
};

inline uint32_t readBe32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The sizes of an "stsz" payload (fixed size repeated, or its table).
inline std::vector<uint32_t> stszSizes(const Bytes& payload)
{
    uint32_t fixed = readBe32(payload, 4);
    uint32_t count = readBe32(payload, 8);
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < count; i++)
        sizes.push_back(fixed ? fixed : readBe32(payload, 12 + 4 * size_t(i)));
    return sizes;
}

// ---- Builder of small movies ------------------------------------------------------------------------

// The byte at position i of sample id s in the built media data.
inline uint8_t sampleByte(uint32_t sampleId, uint32_t i)
{
    return uint8_t(sampleId * 31 + i * 7 + 1);
}

// One track, described by its tables. Chunk offsets are computed from the
// samples laid out in order (or taken as given), sample bytes from
// sampleByte.
struct TrackTables {
    uint32_t trackId = 1;
    std::string handler = "soun";
    uint32_t timeScale = 1000;
    uint64_t mediaDuration = 0;
    std::string entry = "mp4a";  // a sound entry of the plain 28-byte layout
    uint16_t channels = 2;
    uint16_t sampleBits = 16;
    uint16_t dataReferenceIndex = 1;
    std::vector<std::pair<uint32_t, uint32_t>> stts;         // (sampleCount, sampleDelta)
    std::vector<std::array<uint32_t, 3>> stsc;                // (firstChunk, samplesPerChunk, description)
    std::vector<uint32_t> sizes;                              // the size table ("stsz" or "stz2")
    uint32_t fixedSize = 0;                                   // "stsz" sampleSize
    uint32_t fixedCount = 0;                                  // sample count with a fixed size
    uint8_t stz2FieldSize = 0;                                // 0: "stsz"
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> ctts;  // (sampleCount, sampleOffset)
    std::optional<std::vector<uint32_t>> stss;
    std::optional<Bytes> sdtp;
    std::optional<std::vector<uint64_t>> chunkOffsets;        // given instead of computed
    bool co64 = false;
    std::optional<Bytes> drefEntries;                         // raw child boxes of "dref"; default a self-reference
    uint32_t drefCount = 1;
    bool omitStsc = false;
    bool omitTkhd = false;
    bool writeMedia = true;  // false: no sample bytes (give the chunk offsets)

    uint32_t sampleCount() const { return fixedSize ? fixedCount : uint32_t(sizes.size()); }
    uint32_t sizeOf(uint32_t sampleId) const
    {
        return (fixedSize ? fixedSize : sizes[sampleId - 1]) * bytesPerSample();
    }
    uint32_t bytesPerSample() const
    {
        if (entry != "twos" && entry != "sowt")
            return 1;
        uint32_t b = uint32_t(channels) * (sampleBits / 8);
        return b ? b : 1;
    }
};

// "url " with flags 1 (the data is in this file) or with a location.
inline Bytes urlBox(const std::optional<std::string>& location)
{
    if (!location)
        return fullBox("url ", 1, {});
    Bytes loc = text(*location);
    loc.push_back(0);
    return fullBox("url ", 0, loc);
}

// The chunks of a track: for each, its first sample id and sample count.
inline std::vector<std::pair<uint32_t, uint32_t>> layoutChunks(const TrackTables& t)
{
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
    uint32_t total = t.sampleCount();
    uint32_t sampleId = 1;
    for (size_t r = 0; r < t.stsc.size() && sampleId <= total; r++) {
        uint32_t spc = t.stsc[r][1];
        if (spc == 0)
            break;
        uint32_t chunkId = t.stsc[r][0];
        uint64_t lastChunk = r + 1 < t.stsc.size() ? uint64_t(t.stsc[r + 1][0]) : UINT64_MAX;
        for (; chunkId < lastChunk && sampleId <= total; chunkId++) {
            uint32_t n = std::min(spc, total - sampleId + 1);
            chunks.push_back({sampleId, n});
            sampleId += n;
        }
    }
    return chunks;
}

// ftyp, mdat (the samples of every track, track after track), moov.
inline Bytes buildMovie(std::vector<TrackTables> tracks)
{
    const size_t mdatPayloadStart = 24 + 8;
    Bytes media;
    for (TrackTables& t : tracks) {
        if (!t.writeMedia)
            continue;
        std::vector<uint64_t> offsets;
        for (auto [first, n] : layoutChunks(t)) {
            offsets.push_back(mdatPayloadStart + media.size());
            for (uint32_t s = first; s < first + n; s++)
                for (uint32_t i = 0; i < t.sizeOf(s); i++)
                    media.push_back(sampleByte(s, i));
        }
        if (!t.chunkOffsets)
            t.chunkOffsets = offsets;
    }

    Bytes traks;
    for (const TrackTables& t : tracks) {
        Bytes stsdEntry = box(t.entry, cat({zeros(6), be16(t.dataReferenceIndex), zeros(8), be16(t.channels),
                                            be16(t.sampleBits), zeros(4), be32(t.timeScale << 16)}));
        Bytes stsd = fullBox("stsd", 0, cat({be32(1), stsdEntry}));
        Bytes sizes = t.stz2FieldSize ? stz2Box(t.stz2FieldSize, t.sizes) : stszBox(t.fixedSize, t.sizes, t.fixedCount);
        Bytes co = be32(uint32_t(t.chunkOffsets->size()));
        for (uint64_t o : *t.chunkOffsets)
            co = cat({co, t.co64 ? be64(o) : be32(uint32_t(o))});
        Bytes stbl = cat({stsd, countRowsBox("stts", t.stts), t.omitStsc ? Bytes{} : stscBox(t.stsc), sizes,
                          fullBox(t.co64 ? "co64" : "stco", 0, co), optionalTables(t.ctts, t.stss, t.sdtp)});

        Bytes dref = fullBox("dref", 0, cat({be32(t.drefCount), t.drefEntries ? *t.drefEntries : urlBox(std::nullopt)}));
        Bytes minf = box("minf", cat({fullBox("smhd", 0, zeros(4)), box("dinf", dref), box("stbl", stbl)}));
        Bytes hdlr = fullBox("hdlr", 0, cat({zeros(4), text(t.handler.substr(0, 4)), zeros(12), Bytes{0}}));
        Bytes mdhd = fullBox("mdhd", 0,
                             cat({be32(0), be32(0), be32(t.timeScale), be32(uint32_t(t.mediaDuration)), be16(0x55c4),
                                  be16(0)}));
        Bytes tkhd = fullBox("tkhd", 1,
                             cat({be32(0), be32(0), be32(t.trackId), zeros(4), be32(0), zeros(8), zeros(8),
                                  zeros(36), zeros(8)}));
        traks = cat({traks, box("trak", cat({t.omitTkhd ? Bytes{} : tkhd, box("mdia", cat({mdhd, hdlr, minf}))}))});
    }
    Bytes mvhd = fullBox("mvhd", 0, cat({be32(0), be32(0), be32(1000), be32(0), be32(0x00010000), be16(0x0100),
                                         zeros(10), zeros(36), zeros(24), be32(uint32_t(tracks.size() + 1))}));
    return cat({box("ftyp", cat({text("isom"), be32(0), text("isom"), text("mp42")})), box("mdat", media),
                box("moov", cat({mvhd, traks}))});
}

// A file read by the engine from bytes written to a temporary folder.
class MovieFile {
public:
    explicit MovieFile(const Bytes& bytes, const std::string& name = "movie.mp4")
    {
        path_ = dir_.file(name);
        writeFile(path_, bytes);
    }
    // The exception's text, or "" when the file opened.
    std::string open()
    {
        std::string t = thrownText([this] { file_.Read(path_.c_str()); });
        return t == "<none>" ? std::string() : t;
    }
    MP4File& file() { return file_; }
    MP4Track& track(uint32_t index = 0) { return *file_.GetTrackAt(index); }
    const std::string& path() const { return path_; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string path_;
    MP4File file_;
};

// The bytes of a sample as the builder laid them out.
inline Bytes builtSample(uint32_t sampleId, uint32_t size)
{
    Bytes b(size);
    for (uint32_t i = 0; i < size; i++)
        b[i] = sampleByte(sampleId, i);
    return b;
}

}  // namespace vantrel::test::engine
