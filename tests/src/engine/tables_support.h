// Helpers of the sample-table writing tests: a file object that builds a
// track by hand (the trak boxes, its ids and handler, a sample entry, the
// track object) the way track creation does, a copy of a real file's sample
// entry into it, direct views of the tables the writer fills, and ffprobe's
// packets as the outside oracle.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/engine/track.h"
#include "tests/src/box/tree_support.h"
#include "tests/src/engine/oracle_support.h"

namespace vantrel::test::tables {

using namespace vantrel::test::tree;
using mp4::impl::MP4File;
using mp4::impl::MP4Track;

// ---- A file whose tracks the test builds ---------------------------------------------------

class TablesFile : public MP4File {
public:
    // A new file with "ftyp"; flags bit 0 asks for 64-bit chunk offsets.
    void CreateFile(const std::string& path, uint32_t flags = 0)
    {
        Create(path.c_str(), flags, true, false, nullptr, 0, nullptr, 0);
    }

    // A trak with the given handler and media time scale, a self-contained
    // data reference and, when `entry` is given, one generated sample entry
    // of that type; its track object is made after the time scale is set,
    // as track creation does. Returns the track id.
    uint32_t AddHandTrack(const char* handler, uint32_t timeScale, const char* entry = nullptr)
    {
        return MakeTrack(AddHandTrak(handler, timeScale, entry));
    }

    // The boxes of such a track, without its track object yet (so that a
    // test can adjust the sample entry first).
    MP4Atom* AddHandTrak(const char* handler, uint32_t timeScale, const char* entry = nullptr)
    {
        MP4Atom* pMoov = FindAtom("moov");
        MP4Atom* pTrak = InsertChildAtom(pMoov, "trak", pMoov->GetNumberOfChildAtoms());
        uint32_t trackId = uint32_t(GetIntegerProperty("moov.mvhd.nextTrackId"));
        if (trackId == 0)
            trackId = 1;
        SetIntegerProperty("moov.mvhd.nextTrackId", trackId + 1);

        setInteger(pTrak, "trak.tkhd.trackId", trackId);
        setInteger(pTrak, "trak.tkhd.flags", 1);
        MP4Property* pType = nullptr;
        EXPECT_TRUE(pTrak->FindProperty("trak.mdia.hdlr.handlerType", &pType));
        static_cast<MP4StringProperty*>(pType)->SetValue(handler);
        setInteger(pTrak, "trak.mdia.mdhd.timeScale", timeScale);

        const char* mediaHeader = std::string(handler) == "vide" ? "vmhd" : std::string(handler) == "soun" ? "smhd" : "nmhd";
        InsertChildAtom(pTrak->FindAtom("trak.mdia.minf"), mediaHeader, 0);
        MP4Atom* pUrl = AddDescendantAtoms(pTrak, "mdia.minf.dinf.dref.url ");
        pUrl->AssignFlags(1);
        raiseReadOnly(pTrak, "trak.mdia.minf.dinf.dref.entryCount", 1);

        if (entry) {
            AddDescendantAtoms(pTrak, (std::string("mdia.minf.stbl.stsd.") + entry).c_str());
            raiseReadOnly(pTrak, "trak.mdia.minf.stbl.stsd.entryCount", 1);
        }

        ListTrak(trackId, pTrak);
        return pTrak;
    }

    uint32_t MakeTrack(MP4Atom* pTrak)
    {
        MP4Track* pTrack = new MP4Track(*this, *pTrak);
        ListTrack(pTrack);
        return pTrack->GetId();
    }

    // The sample entry of track `srcTrackId` of `src`, copied through its
    // bytes into the given track's "stsd".
    void CopySampleEntry(uint32_t trackId, MP4File& src, uint32_t srcTrackId)
    {
        MP4Atom* pSrcEntry = src.FindTrackAtom(srcTrackId, "mdia.minf.stbl.stsd")->GetChildAtom(0);
        Bytes bytes = writeToMemory(src, pSrcEntry);

        MP4Atom* pStsd = FindTrackAtom(trackId, "mdia.minf.stbl.stsd");
        // A stand-in parent that spans the bytes bounds the read.
        MP4Atom* pBound = MP4Atom::CreateAtom(*this, nullptr, "stsd");
        pBound->SetStart(0);
        pBound->SetEnd(bytes.size());
        MP4Atom* pEntry = nullptr;
        readFromMemory(*this, bytes.data(), bytes.size(), [&] { pEntry = MP4Atom::ReadAtom(*this, pBound); });
        delete pBound;
        pEntry->SetParentAtom(pStsd);
        pStsd->AddChildAtom(pEntry);
        raiseReadOnly(pStsd, "stsd.entryCount", 1);
    }

    MP4Track& Track(uint32_t trackId) { return *GetTrack(trackId); }

    // Opens an existing file for appending through the file's own modify road.
    bool ModifyFile(const std::string& path) { return Modify(path.c_str()); }

private:
    static void setInteger(MP4Atom* pAtom, const char* path, uint64_t value)
    {
        MP4Property* p = nullptr;
        ASSERT_TRUE(pAtom->FindProperty(path, &p)) << path;
        static_cast<MP4IntegerProperty*>(p)->SetValue(value);
    }
    static void raiseReadOnly(MP4Atom* pAtom, const char* path, uint32_t by)
    {
        MP4Property* p = nullptr;
        ASSERT_TRUE(pAtom->FindProperty(path, &p)) << path;
        bool readOnly = p->IsReadOnly();
        p->MakeReadOnly(false);
        auto* pInt = static_cast<MP4IntegerProperty*>(p);
        pInt->SetValue(pInt->GetValue() + by);
        p->MakeReadOnly(readOnly);
    }
};

// ---- Views of a track's tables -------------------------------------------------------------

// The integer value at a path below the trak, or -1 when there is none.
inline int64_t trakValue(MP4File& file, uint32_t trackId, const std::string& path, uint32_t index = 0)
{
    MP4Atom* pTrak = file.FindTrackAtom(trackId, nullptr);
    MP4Property* p = nullptr;
    if (!pTrak->FindProperty(("trak." + path).c_str(), &p) || !p || p->GetType() > KindInteger64)
        return -1;
    auto* pInt = static_cast<MP4IntegerProperty*>(p);
    if (index >= pInt->GetCount())
        return -1;
    return int64_t(pInt->GetValue(index));
}

inline bool hasBox(MP4File& file, uint32_t trackId, const std::string& path)
{
    return file.FindTrackAtom(trackId, path.c_str()) != nullptr;
}

using Rows = std::vector<std::vector<uint64_t>>;

// The rows of a table below "mdia.minf.stbl.<box>": one vector per row with
// the named columns' values.
inline Rows tableRows(MP4File& file, uint32_t trackId, const std::string& box, const std::vector<std::string>& columns,
                      const std::string& countName = "entryCount")
{
    Rows rows;
    std::string base = "mdia.minf.stbl." + box + ".";
    int64_t count = trakValue(file, trackId, base + countName);
    for (int64_t r = 0; r < count; r++) {
        std::vector<uint64_t> row;
        for (const std::string& c : columns)
            row.push_back(uint64_t(trakValue(file, trackId, base + "entries." + c, uint32_t(r))));
        rows.push_back(row);
    }
    return rows;
}

inline Rows sttsRows(MP4File& f, uint32_t id)
{
    return tableRows(f, id, "stts", {"sampleCount", "sampleDelta"});
}
inline Rows cttsRows(MP4File& f, uint32_t id)
{
    return tableRows(f, id, "ctts", {"sampleCount", "sampleOffset"});
}
inline Rows stscRows(MP4File& f, uint32_t id)
{
    return tableRows(f, id, "stsc", {"firstChunk", "samplesPerChunk", "sampleDescriptionIndex", "firstSample"});
}
inline std::vector<uint64_t> column(MP4File& f, uint32_t id, const std::string& box, const std::string& col,
                                    const std::string& countName = "entryCount")
{
    std::vector<uint64_t> values;
    for (auto& row : tableRows(f, id, box, {col}, countName))
        values.push_back(row[0]);
    return values;
}
// Every value a column holds, however many rows its table counts.
inline std::vector<uint64_t> columnValues(MP4File& f, uint32_t id, const std::string& path)
{
    MP4Property* p = nullptr;
    std::vector<uint64_t> values;
    if (!f.FindTrackAtom(id, nullptr)->FindProperty(("trak." + path).c_str(), &p) || !p ||
        p->GetType() > KindInteger64)
        return values;
    auto* pInt = static_cast<MP4IntegerProperty*>(p);
    for (uint32_t i = 0; i < pInt->GetCount(); i++)
        values.push_back(pInt->GetValue(i));
    return values;
}
inline std::vector<uint64_t> stssValues(MP4File& f, uint32_t id)
{
    return column(f, id, "stss", "sampleNumber");
}
inline std::vector<uint64_t> chunkOffsets(MP4File& f, uint32_t id)
{
    return column(f, id, hasBox(f, id, "mdia.minf.stbl.co64") ? "co64" : "stco", "chunkOffset");
}

// The bytes of a test sample: distinct per sample id and position.
inline Bytes sampleBytes(uint32_t sampleId, uint32_t size)
{
    Bytes b(size);
    for (uint32_t i = 0; i < size; i++)
        b[i] = uint8_t(sampleId * 37 + i * 11 + 5);
    return b;
}

// ---- Small movies built from bytes ------------------------------------------------------------

// One sound track ("mp4a" with an "esds", or "twos"), laid out "ftyp",
// "mdat", "moov", its tables given as box payloads after version and flags.
struct MiniTrack {
    uint32_t timeScale = 1000;
    uint64_t mediaDuration = 0;
    std::string handler = "soun";  // "vide" makes an "mp4v" track
    std::string entry = "mp4a";
    Bytes media;                                  // the "mdat" payload
    std::vector<std::pair<uint32_t, uint32_t>> stts;
    std::vector<std::array<uint32_t, 3>> stsc;    // firstChunk, samplesPerChunk, description
    Bytes sizeBox;                                // a whole "stsz" or "stz2" box
    std::vector<uint32_t> chunkOffsets;           // relative to the "mdat" payload
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> ctts;
    std::optional<std::vector<uint32_t>> stss;
    std::optional<Bytes> sdtp;
    uint32_t descriptions = 1;                    // copies of the sample entry in "stsd"
};

inline Bytes buildMiniMovie(const MiniTrack& t)
{
    Bytes ftyp = box("ftyp", cat({text("isom"), be32(0), text("isom"), text("mp42")}));
    Bytes mdat = box("mdat", t.media);
    uint32_t mdatPayload = uint32_t(ftyp.size() + 8);

    Bytes matrix = cat({be32(0x10000), be32(0), be32(0), be32(0), be32(0x10000), be32(0), be32(0), be32(0),
                        be32(0x40000000)});
    Bytes mvhd = fullBox("mvhd", 0,
                         cat({be32(0), be32(0), be32(1000), be32(uint32_t(t.mediaDuration * 1000 / t.timeScale)),
                              be32(0x10000), be16(0x100), zeros(10), matrix, zeros(24), be32(2)}));
    Bytes tkhd = fullBox("tkhd", 1,
                         cat({be32(0), be32(0), be32(1), be32(0), be32(uint32_t(t.mediaDuration * 1000 / t.timeScale)),
                              zeros(8), be16(0), be16(0), be16(0x100), be16(0), matrix, be32(0), be32(0)}));
    Bytes mdhd = fullBox("mdhd", 0,
                         cat({be32(0), be32(0), be32(t.timeScale), be32(uint32_t(t.mediaDuration)), be16(0x55C4),
                              be16(0)}));
    bool video = t.handler == "vide";
    Bytes hdlr = fullBox("hdlr", 0, cat({be32(0), text(t.handler), zeros(12), Bytes{0}}));
    Bytes smhd = video ? fullBox("vmhd", 1, zeros(8)) : fullBox("smhd", 0, zeros(4));
    Bytes dinf = box("dinf", fullBox("dref", 0, cat({be32(1), fullBox("url ", 1, {})})));

    Bytes soundFields = cat({zeros(6), be16(1), zeros(8), be16(2), be16(16), zeros(4), be32(t.timeScale << 16)});
    Bytes entry;
    if (video) {
        // MPEG-4 Visual, 64x64.
        Bytes visualFields = cat({zeros(6), be16(1), zeros(16), be16(64), be16(64), be32(0x480000), be32(0x480000),
                                  be32(0), be16(1), zeros(32), be16(0x18), be16(0xFFFF)});
        Bytes dec = cat({Bytes{0x04, 13, 0x20, 0x11}, zeros(3), be32(0), be32(0)});
        Bytes es = cat({Bytes{0x03, uint8_t(3 + dec.size() + 3), 0x00, 0x01, 0x00}, dec, Bytes{0x06, 0x01, 0x02}});
        entry = box("mp4v", cat({visualFields, fullBox("esds", 0, es)}));
    } else if (t.entry == "mp4a") {
        Bytes dec = cat({Bytes{0x04, 13, 0x40, 0x15}, zeros(3), be32(0), be32(0)});
        Bytes es = cat({Bytes{0x03, uint8_t(3 + dec.size() + 3), 0x00, 0x01, 0x00}, dec, Bytes{0x06, 0x01, 0x02}});
        entry = box("mp4a", cat({soundFields, fullBox("esds", 0, es)}));
    } else {
        entry = box(t.entry, soundFields);
    }
    Bytes entries;
    for (uint32_t i = 0; i < t.descriptions; i++)
        entries = cat({entries, entry});
    Bytes stsd = fullBox("stsd", 0, cat({be32(t.descriptions), entries}));

    Bytes stco = be32(uint32_t(t.chunkOffsets.size()));
    for (uint32_t o : t.chunkOffsets)
        stco = cat({stco, be32(mdatPayload + o)});

    Bytes stbl = cat({stsd, countRowsBox("stts", t.stts), t.sizeBox, stscBox(t.stsc), fullBox("stco", 0, stco),
                      optionalTables(t.ctts, t.stss, t.sdtp)});

    Bytes minf = box("minf", cat({smhd, dinf, box("stbl", stbl)}));
    Bytes trak = box("trak", cat({tkhd, box("mdia", cat({mdhd, hdlr, minf}))}));
    return cat({ftyp, mdat, box("moov", cat({mvhd, trak}))});
}

}  // namespace vantrel::test::tables
