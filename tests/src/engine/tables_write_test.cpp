// Writing samples into a new track: the size, time, composition-offset and
// sync tables, chunking, durations, and the samples the tables cannot hold,
// which are refused before anything changes.
#include "tests/src/engine/tables_support.h"

namespace vantrel::test::tables {
namespace {

// Gives the tests a new output file in its own temporary directory, plus helpers that address
// tracks by id. Numeric ids are passed around instead of track pointers, and each helper looks the
// track up again in `file`.
class WriteTables : public ::testing::Test {
protected:
    void SetUp() override { file.CreateFile(dir.file("out.mp4")); }

    uint32_t addTrack(uint32_t timeScale = 1000, const char* entry = "mp4a", const char* handler = "soun")
    {
        return file.AddHandTrack(handler, timeScale, entry);
    }

    // One sample of `size` distinct bytes.
    void write(uint32_t id, uint32_t size, uint64_t duration, uint64_t offset = 0, bool sync = true)
    {
        MP4Track& t = file.Track(id);
        // The byte pattern is seeded with the id the sample is about to get, which is the current
        // count plus one because ids start at 1. Tests that read back can therefore rebuild the
        // expected bytes as sampleBytes(s, size) without storing them.
        Bytes b = sampleBytes(t.GetNumberOfSamples() + 1, size);
        t.WriteSample(b.data(), size, duration, offset, sync);
    }

    // Paths are relative to the track's "trak" box, and `index` picks a table row. A result of -1
    // means there is no such value, which is how the tests check that a table has no row.
    int64_t value(uint32_t id, const std::string& path, uint32_t index = 0)
    {
        return trakValue(file, id, path, index);
    }

    // A "twos" track of 2 channels of 16 bits: 4 bytes per sample frame.
    uint32_t addPcmTrack()
    {
        // The entry's fields are set on the bare box before MakeTrack turns it into a track. 2
        // channels of 16 bits give 2 * 16 / 8 = 4 bytes per frame, which the check below confirms.
        // The checks are EXPECT, not ASSERT, because a gtest ASSERT cannot be used in a function
        // that returns a value; a caller can look at HasFailure() instead.
        MP4Atom* pTrak = file.AddHandTrak("soun", 44100, "twos");
        for (auto [field, v] : {std::pair{"channels", 2}, std::pair{"sampleSize", 16}}) {
            MP4Property* p = nullptr;
            EXPECT_TRUE(pTrak->FindProperty((std::string("trak.mdia.minf.stbl.stsd.twos.") + field).c_str(), &p));
            static_cast<MP4IntegerProperty*>(p)->SetValue(v);
        }
        uint32_t id = file.MakeTrack(pTrak);
        EXPECT_EQ(file.Track(id).GetBytesPerSample(), 4u);
        return id;
    }

    // The directory is declared before the file so that it is destroyed after it: members go in
    // reverse order, and the file is gone before its directory is removed.
    TempDir dir;
    TablesFile file;
};

TEST_F(WriteTables, EqualSizesStayInTheFixedSizeUntilTheFirstDifferentOne)
{
    uint32_t id = addTrack();
    write(id, 100, 10);
    write(id, 100, 10);
    EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleSize"), 100);
    EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleCount"), 2);
    EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.entries.entrySize"), -1) << "no size table while the sizes agree";

    write(id, 120, 10);
    // The third size ends the agreement: sampleSize drops to 0, which says "look in the table",
    // and the table must be filled in for the samples already written. Without the two entries of
    // 100, sample 3 would take the row of sample 1.
    EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleSize"), 0);
    EXPECT_EQ(column(file, id, "stsz", "entrySize", "sampleCount"), (std::vector<uint64_t>{100, 100, 120}));
    for (uint32_t s = 1; s <= 3; s++)
        EXPECT_EQ(file.Track(id).GetSampleSize(s), s == 3 ? 120u : 100u);
}

TEST_F(WriteTables, TheFirstSampleReplacesWhatABuilderLeftInTheFixedSize)
{
    struct Case {
        uint32_t first;
        int64_t fixedAfter;
        std::vector<uint64_t> entriesAfterSecond;
    };
    // A first sample of 0 bytes is the awkward case, since a fixed size of 0 also means "sizes are
    // in the table". The second write must still leave a row for the empty sample, {0, 7}, or the
    // 7 would become the size of sample 1.
    for (const Case& c : {Case{5000, 5000, {5000, 7}}, Case{0, 0, {0, 7}}}) {
        SCOPED_TRACE(c.first);
        MP4Atom* pTrak = file.AddHandTrak("vide", 90000, "mp4v");
        MP4Property* p = nullptr;
        ASSERT_TRUE(pTrak->FindProperty("trak.mdia.minf.stbl.stsz.sampleSize", &p));
        // If this value were taken for the size of earlier samples, the first sample of 5000 bytes
        // would look like a change of size. With no sample written yet it must count for nothing.
        static_cast<MP4IntegerProperty*>(p)->SetValue(3003);  // a video builder's sample duration
        uint32_t id = file.MakeTrack(pTrak);

        write(id, c.first, 3003);
        EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleSize"), c.fixedAfter);
        write(id, 7, 3003);
        EXPECT_EQ(column(file, id, "stsz", "entrySize", "sampleCount"), c.entriesAfterSecond);
    }
}

TEST_F(WriteTables, PcmSizesCountSampleFramesAndPartialFramesAreRefused)
{
    uint32_t id = addPcmTrack();
    ASSERT_FALSE(HasFailure());

    // 4096 bytes / 4 bytes per frame = 1024, the number stored; GetSampleSize multiplies back to
    // 4096 bytes. Storage is in frames, the interface in bytes.
    write(id, 4096, 1024);
    EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleSize"), 1024);
    EXPECT_EQ(file.Track(id).GetSampleSize(1), 4096u);

    // 4098 = 1024 * 4 + 2, so two bytes are left over that no count of frames can express. The
    // checks after the refusal show that the sample count, the time row and the duration still
    // describe one sample.
    Bytes odd = sampleBytes(2, 4098);
    std::string error = thrownText([&] { file.Track(id).WriteSample(odd.data(), 4098, 1024, 0, true); });
    EXPECT_NE(error.find("not a whole number of 4-byte sample frames"), std::string::npos) << error;
    EXPECT_EQ(file.Track(id).GetNumberOfSamples(), 1u);
    EXPECT_EQ(sttsRows(file, id), (Rows{{1, 1024}}));
    EXPECT_EQ(file.Track(id).GetDuration(), 1024u);
}

// A shared PCM size equal to the bytes of one frame reads as that one frame
// (ffmpeg writes its PCM so). Samples of exactly as many frames therefore
// keep their sizes in the table, so that they read back as written; the
// largest and total sizes count what the reader reads.
TEST_F(WriteTables, PcmSamplesReadBackWithTheFramesTheyWereWrittenWith)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> frames;  // per sample
        int64_t fixedSize;             // "stsz" sampleSize after them
    };
    // With 4 bytes per frame, a sample of 4 frames has 16 bytes. A shared size of 4 would read
    // back as 4 bytes, one frame, so sampleSize stays 0 and the rows hold 4 each. In {1024, 4, 4}
    // the switch to the table comes with the second sample, in {4, 1024} with the first. One frame
    // each may share the size 1, as 1 differs from 4.
    const Case cases[] = {
        {"one frame each", {1, 1, 1}, 1},
        {"as many frames as a frame has bytes", {4, 4, 4}, 0},
        {"1024 frames each", {1024, 1024}, 1024},
        {"then as many frames as a frame has bytes", {1024, 4, 4}, 0},
        {"as many frames as a frame has bytes, then others", {4, 1024}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = addPcmTrack();
        MP4Track& track = file.Track(id);
        uint64_t total = 0;
        uint32_t largest = 0;
        for (uint32_t frames : c.frames) {
            // One tick per frame, so the duration equals the frame count while the size is four
            // times that.
            write(id, frames * 4, frames);
            total += frames * 4;
            largest = std::max(largest, frames * 4);
        }
        EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleSize"), c.fixedSize);
        if (c.fixedSize == 0) {
            std::vector<uint64_t> entries(c.frames.begin(), c.frames.end());
            EXPECT_EQ(column(file, id, "stsz", "entrySize", "sampleCount"), entries);
        }
        EXPECT_EQ(track.GetMaxSampleSize(), largest);
        EXPECT_EQ(track.GetTotalOfSampleSizes(), total);

        // Sizes and bytes are checked once the last chunk is written, so that the reads below come
        // from a finished track.
        track.FinishWrite(0);
        for (uint32_t s = 1; s <= c.frames.size(); s++) {
            SCOPED_TRACE(s);
            EXPECT_EQ(track.GetSampleSize(s), c.frames[s - 1] * 4);
            // A null pointer makes ReadSample allocate the block, and the caller has to give it
            // back with MP4ReleaseMemory.
            uint8_t* pBytes = nullptr;
            uint32_t n = 0;
            track.ReadSample(s, &pBytes, &n);
            EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(s, c.frames[s - 1] * 4));
            MP4ReleaseMemory(pBytes);
        }
    }
}

TEST_F(WriteTables, DurationsLengthenTheLastTimeRowWhileTheyRepeat)
{
    uint32_t id = addTrack(44100);
    for (uint64_t d : {1024, 1024, 512, 512})
        write(id, 10, d);
    EXPECT_EQ(sttsRows(file, id), (Rows{{2, 1024}, {2, 512}}));
    uint64_t start = 0, duration = 0;
    // Sample 4 is the second of the 512 row: 2 * 1024 + 1 * 512 = 2560.
    file.Track(id).GetSampleTimes(4, &start, &duration);
    EXPECT_EQ(start, 2560u);
    EXPECT_EQ(duration, 512u);
}

TEST_F(WriteTables, CompositionOffsetsAppearWithTheFirstNonZeroOffset)
{
    uint32_t id = addTrack(30000, "mp4v", "vide");
    write(id, 10, 1001, 0);
    write(id, 10, 1001, 0);
    EXPECT_FALSE(hasBox(file, id, "mdia.minf.stbl.ctts"));
    write(id, 10, 1001, 2002);
    // The row {2, 0} is added after the fact for the two samples written before the table existed;
    // without it the offset 2002 would land on sample 1.
    EXPECT_EQ(cttsRows(file, id), (Rows{{2, 0}, {1, 2002}}));
    write(id, 10, 1001, 0);
    // Once the table exists, an offset of 0 needs a row as well. It starts a new run because the
    // run before it holds 2002.
    EXPECT_EQ(cttsRows(file, id), (Rows{{2, 0}, {1, 2002}, {1, 0}}));
    for (uint32_t s = 1; s <= 4; s++)
        EXPECT_EQ(file.Track(id).GetSampleRenderingOffset(s), s == 3 ? 2002u : 0u);

    uint32_t flat = addTrack(30000, "mp4v", "vide");
    for (int i = 0; i < 5; i++)
        write(flat, 10, 1001, 0);
    EXPECT_FALSE(hasBox(file, flat, "mdia.minf.stbl.ctts"));
}

TEST_F(WriteTables, SyncSamplesAppearWithTheFirstNonSyncSample)
{
    uint32_t id = addTrack(30000, "mp4v", "vide");
    write(id, 10, 1001, 0, true);
    write(id, 10, 1001, 0, true);
    EXPECT_FALSE(hasBox(file, id, "mdia.minf.stbl.stss"));
    write(id, 10, 1001, 0, false);
    // A track without "stss" counts as all sync. When sample 3 breaks that, the earlier samples 1
    // and 2 have to be listed at once, or they would stop being sync samples. Sample 3 itself is
    // marked by its absence.
    EXPECT_EQ(stssValues(file, id), (std::vector<uint64_t>{1, 2}));
    write(id, 10, 1001, 0, true);
    EXPECT_EQ(stssValues(file, id), (std::vector<uint64_t>{1, 2, 4}));
    EXPECT_FALSE(file.Track(id).IsSyncSample(3));
    EXPECT_TRUE(file.Track(id).IsSyncSample(4));

    uint32_t all = addTrack(30000, "mp4v", "vide");
    for (int i = 0; i < 4; i++)
        write(all, 10, 1001, 0, true);
    EXPECT_FALSE(hasBox(file, all, "mdia.minf.stbl.stss"));
}

TEST_F(WriteTables, AChunkEndsWithTheSampleThatFillsASecond)
{
    uint32_t id = addTrack(1000);
    for (int i = 0; i < 7; i++)
        write(id, 50 + i, 400);
    // Samples 1 to 3 and 4 to 6 each reached 1200; sample 7 still waits.
    EXPECT_EQ(chunkOffsets(file, id).size(), 2u);
    // The columns are first chunk, samples per chunk, sample description and first sample. Chunk 2
    // also holds 3 samples, so it adds no row; a row comes only with a chunk that differs from the
    // one before, as chunk 3 does below with its single sample 7.
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 3, 1, 1}}));

    file.Track(id).FinishWrite(0);
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 3, 1, 1}, {3, 1, 1, 7}}));
    std::vector<uint64_t> offsets = chunkOffsets(file, id);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[1], offsets[0] + 50 + 51 + 52);
    EXPECT_EQ(offsets[2], offsets[1] + 53 + 54 + 55);
    // The bytes before sample s are 50 + 51 + ... over s - 1 samples. For s = 4 that is 3 * 50 + 3
    // * 2 / 2 = 153 = 50 + 51 + 52. For s = 1 the unsigned s - 2 wraps, but it is multiplied by 0.
    for (uint32_t s = 1; s <= 7; s++)
        EXPECT_EQ(file.Track(id).GetSampleFileOffset(s) - offsets[0],
                  (s - 1) * 50 + (s - 1) * (s - 2) / 2);
}

TEST_F(WriteTables, ASampleStillInTheOpenChunkReadsBackAndWritingGoesOn)
{
    uint32_t id = addTrack(1000);
    for (int i = 0; i < 3; i++)
        write(id, 20 + i, 100);
    // 300 of the 1000 ticks are used, so the chunk is still open and none of its bytes has moved
    // the file position yet.
    uint64_t position = file.GetPosition();
    uint8_t* pBytes = nullptr;
    uint32_t n = 0;
    file.Track(id).ReadSample(2, &pBytes, &n);
    EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(2, 21));
    MP4ReleaseMemory(pBytes);
    // The read wrote the chunk of samples 1 to 3; the next one starts after it.
    EXPECT_EQ(file.GetPosition(), position + 20 + 21 + 22);
    for (int i = 0; i < 2; i++)
        write(id, 30 + i, 100);
    file.Track(id).FinishWrite(0);
    // The read closed the first chunk at 3 samples, though only 300 ticks had passed. Samples 4
    // and 5 must open chunk 2 and not be added to the chunk already on disk.
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 3, 1, 1}, {2, 2, 1, 4}}));
    for (uint32_t s = 1; s <= 5; s++) {
        pBytes = nullptr;
        file.Track(id).ReadSample(s, &pBytes, &n);
        // Sizes by id: samples 1 to 3 have 20 to 22 bytes (19 + s), samples 4 and 5 have 30 and 31
        // (26 + s).
        EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(s, s <= 3 ? 19 + s : 26 + s)) << s;
        MP4ReleaseMemory(pBytes);
    }
}

TEST_F(WriteTables, AnAmrChunkHoldsFramesOfOneType)
{
    uint32_t id = addTrack(8000, "samr");
    for (uint8_t frameType : {7, 7, 7, 7, 2}) {
        Bytes frame = sampleBytes(frameType, 32);
        // An AMR frame carries its type in bits 3 to 6 of the first byte, so 7 gives 0x3C and 2
        // gives 0x14. Five frames of 160 ticks make 800 of the 8000 in a second, so the chunk of
        // four can have been closed only by the change of type.
        frame[0] = uint8_t(frameType << 3 | 0x04);
        file.Track(id).WriteSample(frame.data(), uint32_t(frame.size()), 160, 0, true);
    }
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 4, 1, 1}}));
    file.Track(id).FinishWrite(0);
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 4, 1, 1}, {2, 1, 1, 5}}));
}

TEST_F(WriteTables, TheFixedSampleDurationServesSamplesWithoutADuration)
{
    uint32_t id = addTrack(44100);
    file.Track(id).SetFixedSampleDuration(1024);
    for (int i = 0; i < 3; i++)
        write(id, 10, MP4_INVALID_DURATION);
    file.Track(id).SetFixedSampleDuration(2048);  // too late: samples are written
    write(id, 10, MP4_INVALID_DURATION);
    // All four samples got 1024: the later call with 2048 neither changed the row nor was used for
    // the fourth sample.
    EXPECT_EQ(sttsRows(file, id), (Rows{{4, 1024}}));

    // Two rows name no single duration: such a sample is refused.
    write(id, 10, 512);
    std::string error = thrownText([&] { write(id, 10, MP4_INVALID_DURATION); });
    EXPECT_NE(error.find("no fixed sample duration"), std::string::npos) << error;
    EXPECT_EQ(file.Track(id).GetNumberOfSamples(), 5u);
}

TEST_F(WriteTables, DurationsOfTrackAndMovieFollowEverySample)
{
    file.SetIntegerProperty("moov.mvhd.timeScale", 600);
    uint32_t id = addTrack(44100);
    for (int i = 0; i < 100; i++)
        write(id, 8, 1024);
    // 100 * 1024 = 102400 ticks at 44100 per second. The track header and the movie count in the
    // movie's time scale: 102400 * 600 / 44100 = 1393.2, stored as 1393.
    EXPECT_EQ(file.Track(id).GetDuration(), 102400u);
    EXPECT_EQ(value(id, "tkhd.duration"), 1393);
    EXPECT_EQ(file.GetDuration(), 1393u);
    EXPECT_NE(value(id, "mdia.mdhd.modificationTime"), 0);
    EXPECT_EQ(value(id, "mdia.mdhd.modificationTime"), value(id, "tkhd.modificationTime"));
}

// A track with a "ctts" box from the start, so that offsets of 0 are rows.
uint32_t trackWithCtts(TablesFile& file)
{
    MP4Atom* pTrak = file.AddHandTrak("vide", 30000, "mp4v");
    file.AddDescendantAtoms(pTrak, "mdia.minf.stbl.ctts");
    return file.MakeTrack(pTrak);
}

TEST_F(WriteTables, ChangingAnOffsetSplitsOnlyTheRunThatHoldsTheSample)
{
    struct Case {
        uint32_t sampleId;
        uint64_t offset;
        Rows rows;
    };
    // The first three cases put the sample at the start, at the end and inside the run of five: a
    // split yields two rows at an edge and three in the middle (2 + 1 + 2). The counts must still
    // add up to 5, or the offsets of later samples would shift.
    const Case cases[] = {
        {1, 1000, {{1, 1000}, {4, 0}}},
        {5, 1000, {{4, 0}, {1, 1000}}},
        {3, 1000, {{2, 0}, {1, 1000}, {2, 0}}},
        {3, 0, {{5, 0}}},  // the offset it already has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleId);
        uint32_t id = trackWithCtts(file);
        for (int i = 0; i < 5; i++)
            write(id, 10, 1001, 0);
        ASSERT_EQ(cttsRows(file, id), (Rows{{5, 0}}));
        // Move the composition cursor first: the split must keep it true.
        file.Track(id).GetSampleRenderingOffset(5);
        file.Track(id).SetSampleRenderingOffset(c.sampleId, c.offset);
        EXPECT_EQ(cttsRows(file, id), c.rows);
        for (uint32_t s = 1; s <= 5; s++)
            EXPECT_EQ(file.Track(id).GetSampleRenderingOffset(s), s == c.sampleId ? c.offset : 0u);
    }

    // A run of one sample changes in place.
    uint32_t id = trackWithCtts(file);
    write(id, 10, 1001, 0);
    write(id, 10, 1001, 500);
    write(id, 10, 1001, 0);
    file.Track(id).SetSampleRenderingOffset(2, 700);
    EXPECT_EQ(cttsRows(file, id), (Rows{{1, 0}, {1, 700}, {1, 0}}));
}

TEST_F(WriteTables, ChangingAnOffsetOnATrackWithoutCompositionOffsetsBuildsTheTable)
{
    struct Case {
        uint32_t sampleId;
        uint64_t offset;
        std::optional<Rows> rows;  // none: the track stays without "ctts"
    };
    // The built table must cover all ten samples: 3 + 1 + 6 for sample 4. At either end the empty
    // run is left out, not written as a row of count 0. Setting 0 where nothing is stored changes
    // nothing, so no table is made.
    const Case cases[] = {
        {4, 500, Rows{{3, 0}, {1, 500}, {6, 0}}},
        {10, 500, Rows{{9, 0}, {1, 500}}},
        {1, 500, Rows{{1, 500}, {9, 0}}},
        {4, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleId);
        uint32_t id = addTrack(30000, "mp4v", "vide");
        for (int i = 0; i < 10; i++)
            write(id, 10, 1001, 0);
        file.Track(id).SetSampleRenderingOffset(c.sampleId, c.offset);
        EXPECT_EQ(hasBox(file, id, "mdia.minf.stbl.ctts"), c.rows.has_value());
        if (c.rows) {
            EXPECT_EQ(cttsRows(file, id), *c.rows);
        }
    }

    uint32_t id = addTrack(30000, "mp4v", "vide");
    for (int i = 0; i < 10; i++)
        write(id, 10, 1001, 0);
    // Ids run from 1 to 10 here, so these are the nearest values outside. The id is checked before
    // the table is built, as the missing "ctts" shows afterwards.
    for (uint32_t bad : {0u, 11u})
        EXPECT_EQ(thrownText([&] { file.Track(id).SetSampleRenderingOffset(bad, 500); }), "sample id out of range");
    EXPECT_FALSE(hasBox(file, id, "mdia.minf.stbl.ctts"));
}

// What the refusal tests compare: everything a sample write changes.
struct TrackState {
    uint32_t samples;
    Rows stts;
    Rows ctts;
    uint64_t mediaDuration;
    bool operator==(const TrackState&) const = default;
};

TrackState stateOf(TablesFile& file, uint32_t id)
{
    // The values follow the order in which TrackState declares its members; reordering the one
    // means reordering the other.
    return {file.Track(id).GetNumberOfSamples(), sttsRows(file, id), cttsRows(file, id),
            file.Track(id).GetDuration()};
}

TEST_F(WriteTables, ValuesTheTablesCannotHoldAreRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* name;
        bool nullBytes;
        uint32_t size;
        uint64_t duration;
        uint64_t offset;
        const char* error;
    };
    // The values are ones that a cut to 32 bits would hide: 2^32 becomes 0, 2^32 + 1024 becomes a
    // believable 1024, and -2^31 - 1 becomes 0x7FFFFFFF. The range therefore has to be checked on
    // the full 64 bits.
    const Case cases[] = {
        {"no bytes", true, 5, 100, 0, "no sample data"},
        {"duration of 2^32", false, 5, uint64_t(1) << 32, 0, "does not fit the time-to-sample table"},
        {"duration beyond 2^32", false, 5, (uint64_t(1) << 32) + 1024, 0, "does not fit the time-to-sample table"},
        {"offset of 2^32", false, 5, 100, uint64_t(1) << 32, "does not fit the composition offset table"},
        {"offset below -2^31", false, 5, 100, uint64_t(INT64_C(-2147483649)), "does not fit the composition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = addTrack(1000, "mp4v", "vide");
        // The offset of 40 gives the track a "ctts" row, so the comparison below also covers that
        // table with something in it.
        write(id, 10, 100, 40);
        TrackState before = stateOf(file, id);
        Bytes b = sampleBytes(2, c.size);
        std::string error =
            thrownText([&] { file.Track(id).WriteSample(c.nullBytes ? nullptr : b.data(), c.size, c.duration, c.offset, true); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(stateOf(file, id), before);
        // The track goes on as if the refused sample had not been offered.
        write(id, 10, 100, 0);
        EXPECT_EQ(file.Track(id).GetNumberOfSamples(), 2u);
    }
}

TEST_F(WriteTables, NegativeOffsetsOfThirtyTwoBitsKeepTheirTwosComplement)
{
    uint32_t id = addTrack(1000, "mp4v", "vide");
    // Offsets are passed as unsigned 64-bit values, negative ones in two's complement. -200 keeps
    // its low 32 bits, 0x100000000 - 0xC8 = 0xFFFFFF38. -2^31 is the lowest value accepted; the
    // test above has the next one below refused.
    write(id, 10, 100, uint64_t(INT64_C(-200)));
    write(id, 10, 100, uint64_t(INT64_C(-2147483648)));
    EXPECT_EQ(cttsRows(file, id), (Rows{{1, 0xFFFFFF38}, {1, 0x80000000}}));
}

TEST_F(WriteTables, ThirtyTwoBitHeadersRefuseADurationTheyCannotHold)
{
    // Media and movie time scale 1000: a 32-bit media header holds fewer
    // than 2^32 ticks.
    uint32_t id = addTrack(1000);
    // Each duration fits the time table's 32 bits by itself. The sum does not: 2 * 0xFFFFFFF0 =
    // 0x1FFFFFFE0 needs 33 bits, so the second sample is refused for the header's sake.
    write(id, 10, 0xFFFFFFF0);
    TrackState before = stateOf(file, id);
    std::string error = thrownText([&] { write(id, 10, 0xFFFFFFF0); });
    EXPECT_NE(error.find("use 64-bit times"), std::string::npos) << error;
    EXPECT_EQ(stateOf(file, id), before);

    TablesFile wide;
    // The argument 2 gives this file headers with 64-bit times, and the same two samples are
    // accepted. They are written directly because the write() helper works on `file`.
    wide.CreateFile(dir.file("times64.mp4"), 2);
    uint32_t w = wide.AddHandTrack("soun", 1000, "mp4a");
    Bytes b = sampleBytes(1, 10);
    for (int i = 0; i < 2; i++)
        wide.Track(w).WriteSample(b.data(), 10, 0xFFFFFFF0, 0, true);
    EXPECT_EQ(wide.Track(w).GetDuration(), 0x1FFFFFFE0u);
    EXPECT_EQ(trakValue(wide, w, "tkhd.duration"), 0x1FFFFFFE0);
    EXPECT_EQ(wide.GetDuration(), 0x1FFFFFFE0u);
}

TEST_F(WriteTables, DependencyFlagsKeepTheirLowByteOnePerSample)
{
    uint32_t id = addTrack(30000, "mp4v", "vide");
    Bytes b = sampleBytes(1, 10);
    // One byte is stored per sample: 0x1A4 keeps 0xA4 and loses the bit above. The plain write
    // after it must add a 0x00, or the 0x08 of sample 3 would be read for sample 2.
    file.Track(id).WriteSampleDependency(b.data(), 10, 1001, 0, true, 0x1A4);
    write(id, 10, 1001);  // no flags: "unknown"
    file.Track(id).WriteSampleDependency(b.data(), 10, 1001, 0, false, 0x08);
    file.Track(id).FinishWrite(0);

    MP4Property* p = nullptr;
    ASSERT_TRUE(file.FindTrackAtom(id, nullptr)->FindProperty("trak.mdia.minf.stbl.sdtp.data", &p));
    uint8_t* pData = nullptr;
    uint32_t size = 0;
    static_cast<MP4BytesProperty*>(p)->GetValue(&pData, &size);
    EXPECT_EQ(Bytes(pData, pData + size), (Bytes{0xA4, 0x00, 0x08}));
    uint32_t flags = 0;
    bool has = false;
    uint8_t* pSample = nullptr;
    uint32_t n = 0;
    // The four null arguments are outputs not wanted here: start, duration, rendering offset and
    // sync flag.
    file.Track(id).ReadSample(3, &pSample, &n, nullptr, nullptr, nullptr, nullptr, &has, &flags);
    MP4ReleaseMemory(pSample);
    EXPECT_TRUE(has);
    EXPECT_EQ(flags, 0x08u);
}

TEST_F(WriteTables, SamplesWithoutBytesStillMakeTheirChunk)
{
    uint32_t id = addTrack(1000, "tx3g", "text");
    // An empty subtitle lasting a whole second, then one with text, then
    // an empty one that ends the track.
    write(id, 0, 1000);
    write(id, 12, 1000);
    write(id, 0, 500);
    file.Track(id).FinishWrite(0);

    // One row serves three chunks, as each holds one sample; the last, of 500 ticks, is closed by
    // FinishWrite.
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 1, 1, 1}}));
    std::vector<uint64_t> offsets = chunkOffsets(file, id);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[1], offsets[0]);
    EXPECT_EQ(offsets[2], offsets[1] + 12);
    for (uint32_t s = 1; s <= 3; s++) {
        EXPECT_EQ(file.Track(id).GetSampleSize(s), s == 2 ? 12u : 0u);
        EXPECT_EQ(file.Track(id).GetSampleFileOffset(s), offsets[s - 1]);
    }
}

TEST_F(WriteTables, ChunkPositionsBeyondFourGigabytesNeedSixtyFourBitOffsets)
{
    const uint64_t beyond = (uint64_t(1) << 32) + 4096;
    uint32_t id = addTrack(1000);
    // 100 of 1000 ticks leave the chunk open, so its position is settled only by FinishWrite,
    // after the jump below.
    write(id, 10, 100);
    // The media data box reaches past 4 GB (a sparse file: nothing of it
    // is stored).
    file.SetPosition(beyond);
    std::string error = thrownText([&] { file.Track(id).FinishWrite(0); });
    EXPECT_NE(error.find("64-bit chunk offsets"), std::string::npos) << error;
    EXPECT_TRUE(chunkOffsets(file, id).empty());
    EXPECT_TRUE(stscRows(file, id).empty());

    // Also when the chunk fills while samples are written.
    uint32_t full = addTrack(1000);
    // 1000 ticks fill the chunk with the first sample, so here the refusal comes out of the write
    // itself.
    error = thrownText([&] { write(full, 10, 1000); });
    EXPECT_NE(error.find("64-bit chunk offsets"), std::string::npos) << error;
    EXPECT_TRUE(chunkOffsets(file, full).empty());

    TablesFile wide;
    // The argument 1 gives the track "co64" in place of "stco", as the check below confirms, and
    // the same position is then stored whole.
    wide.CreateFile(dir.file("wide.mp4"), 1);
    uint32_t w = wide.AddHandTrack("soun", 1000, "mp4a");
    ASSERT_TRUE(hasBox(wide, w, "mdia.minf.stbl.co64"));
    Bytes b = sampleBytes(1, 10);
    wide.Track(w).WriteSample(b.data(), 10, 100, 0, true);
    wide.SetPosition(beyond);
    wide.Track(w).FinishWrite(0);
    EXPECT_EQ(chunkOffsets(wide, w), (std::vector<uint64_t>{beyond}));
}

}  // namespace
}  // namespace vantrel::test::tables
