// The sample-table lookups on small movies whose tables each test writes:
// sizes in every form, sample-to-chunk runs and damaged runs, times and
// times back to samples, composition offsets, sync samples, dependency
// flags, the caller's buffer, fragments, reads that would leave the file,
// the refusal of sample id 0, and cursors that stay right whatever order
// the samples are read in.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine {
namespace {

using mp4::platform::io::MODE_MODIFY;

// A track of `sizes` with one "stts" row of `delta` per sample.
TrackTables simpleTrack(std::vector<uint32_t> sizes, std::vector<std::array<uint32_t, 3>> stsc, uint32_t delta = 100)
{
    TrackTables t;
    // The row count must be taken here, before the next line moves sizes away. With an empty list
    // the row counts zero samples, so the fixed-size cases below replace stts themselves.
    t.stts = {{uint32_t(sizes.size()), delta}};
    t.sizes = std::move(sizes);
    t.stsc = std::move(stsc);
    return t;
}

// Reads one whole sample into memory that ReadSample allocates because the pointer goes in null.
// The bytes are copied out and the block released, so callers can compare results without owning
// anything.
Bytes readAll(MP4Track& track, uint32_t id)
{
    uint8_t* p = nullptr;
    uint32_t size = 0;
    track.ReadSample(id, &p, &size);
    Bytes out(p, p + size);
    MP4ReleaseMemory(p);
    return out;
}

TEST(SampleToChunk, RunsPlaceEverySampleInItsChunk)
{
    // Two chunks of 10 samples, then chunks of 5: sample 21 starts chunk 3.
    std::vector<uint32_t> sizes;
    // Sizes run from 11 to 50 and no two are equal, so an offset or chunk size summed over the
    // wrong samples comes out as a different number.
    for (uint32_t i = 1; i <= 40; i++)
        sizes.push_back(10 + i);
    // The first row covers chunks 1 and 2 (samples 1 to 20). The second has no successor and runs
    // on: the remaining 20 samples at 5 per chunk make chunks 3 to 6, six in all.
    TrackTables t = simpleTrack(sizes, {{1, 10, 1}, {3, 5, 1}});
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();

    // The builder's own expansion of the runs serves as the reference for the engine's chunk
    // count, sizes and times.
    std::vector<std::pair<uint32_t, uint32_t>> chunks = layoutChunks(t);
    ASSERT_EQ(track.GetNumberOfChunks(), chunks.size());
    // Row indexes count from 0 while sample and chunk ids count from 1. Samples 20 and 21, and
    // chunks 2 and 3, lie on either side of the row boundary.
    EXPECT_EQ(track.GetSampleStscIndex(20), 0u);
    EXPECT_EQ(track.GetSampleStscIndex(21), 1u);
    EXPECT_EQ(track.GetChunkStscIndex(2), 0u);
    EXPECT_EQ(track.GetChunkStscIndex(3), 1u);

    // Sample 25 is the fifth of chunk 3, sample 20 the tenth of chunk 2.
    uint64_t chunk3 = 32 + std::accumulate(sizes.begin(), sizes.begin() + 20, uint64_t(0));
    // Media data starts at byte 32 and samples 1 to 20 take 11 + ... + 30 = 410 bytes, so chunk 3
    // starts at 442. Sample 25 lies 31 + 32 + 33 + 34 = 130 bytes further, at 572.
    EXPECT_EQ(track.GetSampleFileOffset(21), chunk3);
    EXPECT_EQ(track.GetSampleFileOffset(25), chunk3 + sizes[20] + sizes[21] + sizes[22] + sizes[23]);
    uint64_t chunk2 = 32 + std::accumulate(sizes.begin(), sizes.begin() + 10, uint64_t(0));
    // Chunk 2 starts at 32 + 155 = 187, and the nine samples before sample 20 take 225 bytes,
    // giving 412. That is 30 bytes, the size of sample 20, before chunk 3.
    EXPECT_EQ(track.GetSampleFileOffset(20), chunk2 + std::accumulate(sizes.begin() + 10, sizes.begin() + 19, 0u));

    // A chunk's time is the start of its first sample. Chunk 3 begins with sample 21, so it holds
    // 31 + ... + 35 = 165 bytes and starts at 20 * 100 = 2000.
    for (uint32_t c = 1; c <= chunks.size(); c++) {
        uint32_t bytes = 0;
        for (uint32_t s = chunks[c - 1].first; s < chunks[c - 1].first + chunks[c - 1].second; s++)
            bytes += sizes[s - 1];
        EXPECT_EQ(track.GetChunkSize(c), bytes) << "chunk " << c;
        EXPECT_EQ(track.GetChunkTime(c), uint64_t(chunks[c - 1].first - 1) * 100) << "chunk " << c;
    }
    // The builder derives each byte from the sample id as well as the position, so reading a
    // neighbouring sample's place gives different bytes even where the length is right.
    for (uint32_t id = 1; id <= 40; id++)
        EXPECT_EQ(readAll(track, id), builtSample(id, sizes[id - 1])) << "sample " << id;

    // A whole chunk, and the file left at its end.
    uint8_t* chunk = nullptr;
    uint32_t chunkSize = 0;
    track.ReadChunk(3, &chunk, &chunkSize);
    ASSERT_EQ(chunkSize, track.GetChunkSize(3));
    Bytes expected;
    for (uint32_t s = 21; s <= 25; s++) {
        Bytes b = builtSample(s, sizes[s - 1]);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(Bytes(chunk, chunk + chunkSize), expected);
    // The file is open for reading, so the position stays behind the chunk, at 442 + 165 = 607. In
    // write mode it is put back instead, as WriteModeKeepsThePosition checks.
    EXPECT_EQ(movie.file().GetPosition(), chunk3 + chunkSize);
    MP4ReleaseMemory(chunk);
    EXPECT_EQ(thrownText([&] { track.ReadChunk(0, &chunk, &chunkSize); }), "assert failure: (chunkId)");
}

// Damaged sample-to-chunk tables are refused with a clear error, never a
// division by zero or a wrapped sample number.
TEST(SampleToChunk, DamagedTablesAreRefused)
{
    // The sample id is chosen so that the search meets the damaged row. With a first row of one
    // chunk of 2 samples, for example, sample 3 is the first that needs entry 1.
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 3>> stsc;
        uint32_t sampleId;
        std::string error;
    } cases[] = {
        {"no rows", {}, 1, "No data chunks exist"},
        {"zero samples per chunk", {{1, 0, 1}}, 1, "sample-to-chunk entry 0 has no samples per chunk"},
        {"zero samples per chunk later", {{1, 2, 1}, {2, 0, 1}}, 3, "sample-to-chunk entry 1 has no samples per chunk"},
        {"chunk repeated", {{1, 2, 1}, {1, 3, 1}}, 3, "sample-to-chunk entries out of order at entry 1"},
        {"chunks backwards", {{3, 2, 1}, {2, 2, 1}}, 3, "sample-to-chunk entries out of order at entry 1"},
        // 1 + 2 * 2^31 wraps to 1 in 32 bits.
        {"first sample wraps", {{1, 0x80000000u, 1}, {3, 1, 1}}, 1, "sample-to-chunk entries out of order at entry 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackTables t = simpleTrack({10, 10, 10, 10}, c.stsc);
        // Offsets are given because layoutChunks stops at a row without samples per chunk and
        // yields nothing for an empty table. Four entries keep chunk 3 present in each case for
        // the GetChunkSize check.
        t.chunkOffsets = std::vector<uint64_t>{32, 52, 72, 92};
        MovieFile movie(buildMovie({t}));
        // Opening succeeds even with a damaged table; the error comes from the lookup that needs
        // it, so the rest of such a file stays reachable.
        ASSERT_EQ(movie.open(), "");
        MP4Track& track = movie.track();
        // Reading a sample, asking for its offset and measuring a chunk all have to report the
        // same error for the same damage.
        EXPECT_EQ(thrownText([&] { readAll(track, c.sampleId); }), c.error);
        EXPECT_EQ(thrownText([&] { track.GetSampleFileOffset(c.sampleId); }), c.error);
        if (!c.stsc.empty())
            EXPECT_EQ(thrownText([&] { track.GetChunkSize(3); }), c.error);
    }
}

TEST(SampleSizes, EveryFormOfTheSizeTable)
{
    struct Case {
        const char* name;
        TrackTables track;
        std::vector<uint32_t> expected;
    };
    std::vector<Case> cases;
    {
        // Two sizes share a byte, the first in the high half. Five sizes therefore take three
        // bytes, and the last half byte is padding that must not count as a sixth sample.
        TrackTables t = simpleTrack({1, 2, 3, 4, 5}, {{1, 5, 1}});
        t.stz2FieldSize = 4;  // size bytes 0x12 0x34 0x50
        cases.push_back({"stz2 4-bit", t, {1, 2, 3, 4, 5}});
    }
    {
        // 255 is the largest size an 8-bit field can hold, and both 200 and 255 would turn
        // negative if the field were read as signed.
        TrackTables t = simpleTrack({200, 7, 255}, {{1, 3, 1}});
        t.stz2FieldSize = 8;
        cases.push_back({"stz2 8-bit", t, {200, 7, 255}});
    }
    {
        // 40000 needs the top bit of the 16-bit field. With one sample per chunk, each sample is
        // also found through its own chunk offset.
        TrackTables t = simpleTrack({40000, 3}, {{1, 1, 1}});
        t.stz2FieldSize = 16;
        cases.push_back({"stz2 16-bit", t, {40000, 3}});
    }
    {
        TrackTables t = simpleTrack({}, {{1, 2, 1}});
        // A nonzero fixedSize makes the builder take the count from fixedCount and ignore the
        // empty size list. Three samples at two per chunk leave the last chunk with only one.
        t.fixedSize = 512;
        t.fixedCount = 3;
        t.stts = {{3, 100}};
        // A frame is 2 channels * 16 / 8 = 4 bytes, so a table size of 512 means 512 * 4 = 2048
        // bytes per sample.
        t.entry = "twos";  // 2 channels of 16 bits: sizes count 4-byte frames
        cases.push_back({"fixed size of PCM frames", t, {2048, 2048, 2048}});
    }
    {
        TrackTables t = simpleTrack({}, {{1, 2, 1}});
        t.fixedSize = 6;
        t.fixedCount = 3;
        t.stts = {{3, 100}};
        t.entry = "sowt";
        // The integer division 4 / 8 gives 0 bytes per channel. Without the floor of 1 byte per
        // frame, each sample would have size 0 instead of 6.
        t.sampleBits = 4;  // below one byte: counted as 1 byte per frame
        cases.push_back({"PCM entry of less than a byte", t, {6, 6, 6}});
    }
    {
        TrackTables t = simpleTrack({}, {{1, 2, 1}});
        t.fixedSize = 6;
        t.fixedCount = 3;
        t.stts = {{3, 100}};
        t.entry = "twos";
        // Zero channels also multiply out to 0 bytes per frame, and the same floor of 1 keeps the
        // size at 6.
        t.channels = 0;
        cases.push_back({"PCM entry without channels", t, {6, 6, 6}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieFile movie(buildMovie({c.track}));
        ASSERT_EQ(movie.open(), "");
        MP4Track& track = movie.track();
        ASSERT_EQ(track.GetNumberOfSamples(), c.expected.size());
        for (uint32_t id = 1; id <= c.expected.size(); id++) {
            EXPECT_EQ(track.GetSampleSize(id), c.expected[id - 1]) << "sample " << id;
            // Reading the bytes checks the sizes a second way: the offset of a later sample in a
            // chunk is the sum of the sizes before it, so one wrong size shifts what follows.
            EXPECT_EQ(readAll(track, id), builtSample(id, c.expected[id - 1])) << "sample " << id;
        }
        EXPECT_EQ(thrownText([&] { track.GetSampleSize(uint32_t(c.expected.size() + 1)); }), "sample id out of range");
    }
}

TEST(SampleTimes, TimesAndTimesBackToSamples)
{
    TrackTables t = simpleTrack({1, 1, 1, 1, 1}, {{1, 5, 1}});
    // The samples start at 0, 100, 200, 300 and 350, and the track ends at 400.
    t.stts = {{3, 100}, {2, 50}};
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();

    uint64_t start = 0, duration = 0;
    // Sample 4 is the first of the second row: three samples of 100 put its start at 300, and its
    // duration comes from that row.
    track.GetSampleTimes(4, &start, &duration);
    EXPECT_EQ(start, 300u);
    EXPECT_EQ(duration, 50u);
    track.GetSampleTimes(2, &start, &duration);  // backwards from the cursor
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(duration, 100u);
    EXPECT_EQ(thrownText([&] { track.GetSampleTimes(6, &start, &duration); }), "sample id out of range");

    // A sample owns its start time but not its end: 299 is still sample 3 and 300 already sample
    // 4. The exact end of the track, 400, is accepted and gives 6, one past the last sample; 401
    // is refused.
    struct {
        uint64_t time;
        uint32_t id;
    } times[] = {{0, 1}, {299, 3}, {300, 4}, {399, 5}, {400, 6}};
    for (auto [time, id] : times)
        EXPECT_EQ(track.GetSampleIdFromTime(time), id) << "time " << time;
    EXPECT_EQ(thrownText([&] { track.GetSampleIdFromTime(401); }), "time out of range");
}

TEST(SampleTimes, RowDurationsDoNotWrapAt32Bits)
{
    TrackTables t;
    // The first row lasts 4194304 * 1024 = 2^32 ticks, one more than 32 bits can hold. The extra
    // sample in the second row starts exactly there, and a wrapped product would put it at 0.
    t.stts = {{4194304, 1024}, {1, 1024}};
    t.fixedSize = 1;
    t.fixedCount = 4194305;
    t.stsc = {{1, 4194305, 1}};
    // The test only asks for times, so the builder skips over 4 million media bytes. It then
    // computes no chunk offsets, and one has to be given.
    t.writeMedia = false;
    t.chunkOffsets = std::vector<uint64_t>{32};
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    uint64_t start = 0;
    // Sample 4194304 starts at 4194303 * 1024 = 4294966272, the last start below 2^32. The
    // duration output may be null when it is not wanted.
    movie.track().GetSampleTimes(4194304, &start, nullptr);
    EXPECT_EQ(start, 4294966272u);
    movie.track().GetSampleTimes(4194305, &start, nullptr);
    EXPECT_EQ(start, 4294967296u);
    EXPECT_EQ(movie.track().GetSampleIdFromTime(4294967296u), 4194305u);
}

TEST(SyncAndCompositionTables, LookupsByTable)
{
    TrackTables t = simpleTrack(std::vector<uint32_t>(12, 1), {{1, 12, 1}});
    t.stss = std::vector<uint32_t>{5, 10};
    // These rows cover 2 + 3 = 5 samples of a track that has 12, so the table ends before the
    // track does.
    t.ctts = std::vector<std::pair<uint32_t, uint32_t>>{{2, 1000}, {3, 0}};
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();

    for (auto [id, sync] : std::vector<std::pair<uint32_t, bool>>{{3, false}, {5, true}, {7, false}, {10, true}, {12, false}})
        EXPECT_EQ(track.IsSyncSample(id), sync) << "sample " << id;
    // A sync sample is its own next one, as 5 shows. After the last sync sample the answer is 0,
    // which is free to mean none because sample ids start at 1.
    for (auto [id, next] : std::vector<std::pair<uint32_t, uint32_t>>{{3, 5}, {5, 5}, {6, 10}, {11, 0}})
        EXPECT_EQ(track.GetNextSyncSample(id), next) << "sample " << id;
    // The time is first turned into a sample and then moved forward to a sync sample: 250 lies in
    // sample 3 and gives 5, 550 lies in sample 6 and gives 10, and 1050 lies in sample 11, after
    // which there is none.
    EXPECT_EQ(track.GetSampleIdFromTime(250, true), 5u);
    EXPECT_EQ(track.GetSampleIdFromTime(550, true), 10u);
    EXPECT_EQ(track.GetSampleIdFromTime(1050, true), 0u);

    EXPECT_EQ(track.GetSampleRenderingOffset(2), 1000u);
    EXPECT_EQ(track.GetSampleRenderingOffset(3), 0u);
    EXPECT_EQ(track.GetSampleRenderingOffset(1), 1000u);  // backwards from the cursor
    // Sample 6 exists, but the composition table stops at sample 5. That is an error here, unlike
    // a missing table, which gives offset 0.
    EXPECT_EQ(thrownText([&] { track.GetSampleRenderingOffset(6); }), "sample id out of range");

    // An empty "stss" makes every sample a non-sync sample; none makes
    // every sample a sync sample, without composition offsets.
    TrackTables empty = simpleTrack({1, 1}, {{1, 2, 1}});
    // The assignment makes the optional present but empty, so a table without rows is written.
    // Leaving it unset, as for the next movie, writes no table.
    empty.stss = std::vector<uint32_t>{};
    MovieFile emptyMovie(buildMovie({empty}));
    ASSERT_EQ(emptyMovie.open(), "");
    EXPECT_FALSE(emptyMovie.track().IsSyncSample(1));
    TrackTables none = simpleTrack({1, 1}, {{1, 2, 1}});
    MovieFile noneMovie(buildMovie({none}));
    ASSERT_EQ(noneMovie.open(), "");
    EXPECT_TRUE(noneMovie.track().IsSyncSample(2));
    EXPECT_EQ(noneMovie.track().GetNextSyncSample(2), 2u);
    EXPECT_EQ(noneMovie.track().GetSampleRenderingOffset(2), 0u);
}

TEST(SampleIds, ZeroIsRefusedByEveryLookup)
{
    TrackTables t = simpleTrack({4, 4}, {{1, 2, 1}});
    // Both optional tables are present so that id 0 reaches a real table search. Without them the
    // sync and composition lookups have an answer that needs no table.
    t.stss = std::vector<uint32_t>{1};
    t.ctts = std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}};
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();
    uint64_t v = 0;
    const std::string range = "sample id out of range";
    EXPECT_EQ(thrownText([&] { track.GetSampleSize(0); }), range);
    EXPECT_EQ(thrownText([&] { track.GetSampleFileOffset(0); }), range);
    EXPECT_EQ(thrownText([&] { track.GetSampleFile(0); }), range);
    EXPECT_EQ(thrownText([&] { track.GetSampleStscIndex(0); }), range);
    EXPECT_EQ(thrownText([&] { track.GetSampleTimes(0, &v, &v); }), range);
    EXPECT_EQ(thrownText([&] { track.GetSampleCttsIndex(0); }), range);
    EXPECT_EQ(thrownText([&] { track.GetSampleRenderingOffset(0); }), range);
    EXPECT_EQ(thrownText([&] { track.IsSyncSample(0); }), range);
    EXPECT_EQ(thrownText([&] { track.GetNextSyncSample(0); }), range);
    // Reading a sample or a fragment has its own check ahead of the lookups, hence the different
    // texts.
    EXPECT_EQ(thrownText([&] { readAll(track, 0); }), "sample id can't be zero");
    uint8_t dest[4];
    EXPECT_EQ(thrownText([&] { track.ReadSampleFragment(0, 0, 1, dest); }), "invalid sample id");
    // Through the file object too.
    EXPECT_EQ(thrownText([&] { movie.file().GetSampleTime(1, 0); }), range);
    // Track 1 exists, since that is the builder's default id, so the refusal can only concern the
    // sample id.
    EXPECT_EQ(thrownText([&] { movie.file().GetSampleSync(1, 0); }), range);
}

TEST(ReadSample, CallersBufferAndOutputs)
{
    TrackTables t = simpleTrack({6, 8}, {{1, 2, 1}});
    t.ctts = std::vector<std::pair<uint32_t, uint32_t>>{{1, 40}, {1, 0}};
    t.stss = std::vector<uint32_t>{1};
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();

    // A buffer of exactly the size is filled; one byte less is refused and
    // the caller's numbers stay.
    uint8_t buffer[8] = {};
    uint8_t* p = buffer;
    uint32_t size = 8;
    // The outputs start with values the call must change (9 and true), because the expected offset
    // 0, false flags and zero dependency value would otherwise look right even if never written.
    uint64_t start = 9, duration = 9, offset = 9;
    bool sync = true, hasFlags = true;
    uint32_t flags = 9;
    track.ReadSample(2, &p, &size, &start, &duration, &offset, &sync, &hasFlags, &flags);
    EXPECT_EQ(p, buffer);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(Bytes(buffer, buffer + 8), builtSample(2, 8));
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(duration, 100u);
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(sync);
    // The track has no "sdtp" table, so the call reports that there are no flags and sets the
    // value to 0.
    EXPECT_FALSE(hasFlags);
    EXPECT_EQ(flags, 0u);

    // The size is the buffer's capacity going in and the sample's size coming out. On failure it
    // has to keep the capacity, or a caller trying again would pass a wrong one.
    size = 7;
    EXPECT_EQ(thrownText([&] { track.ReadSample(2, &p, &size); }), "sample buffer is too small");
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(p, buffer);

    // A larger buffer takes the sample at its start.
    uint8_t large[32];
    // The fill byte shows where writing stops: sample 1 has 6 bytes, so byte 6 must still hold
    // 0xEE.
    std::memset(large, 0xEE, sizeof(large));
    p = large;
    size = sizeof(large);
    track.ReadSample(1, &p, &size, nullptr, nullptr, &offset);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(offset, 40u);
    EXPECT_EQ(Bytes(large, large + 6), builtSample(1, 6));
    EXPECT_EQ(large[6], 0xEE);
}

TEST(ReadSample, DependencyFlags)
{
    TrackTables t = simpleTrack(std::vector<uint32_t>(11, 2), {{1, 11, 1}});
    // One flag byte per sample, for ten of the eleven samples. Index 2 belongs to sample 3, whose
    // byte 0xA6 comes back whole as 166, not split into its bit fields.
    Bytes flags(10, 0x10);
    flags[2] = 0xA6;
    t.sdtp = flags;
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();

    uint8_t* p = nullptr;
    uint32_t size = 0;
    bool has = false;
    uint32_t value = 0;
    track.ReadSample(3, &p, &size, nullptr, nullptr, nullptr, nullptr, &has, &value);
    EXPECT_TRUE(has);
    EXPECT_EQ(value, 166u);
    MP4ReleaseMemory(p);
    p = nullptr;
    // Sample 11 has no flag byte. The failure must leave the pointer null, so the caller has
    // nothing to release.
    EXPECT_EQ(thrownText([&] { track.ReadSample(11, &p, &size, nullptr, nullptr, nullptr, nullptr, &has, &value); }),
              "sample id > sdtp logsize");
    EXPECT_EQ(p, nullptr);
    // Without a place for the flag value the short table does not matter, and the same sample
    // reads normally.
    track.ReadSample(11, &p, &size, nullptr, nullptr, nullptr, nullptr, &has);
    EXPECT_EQ(Bytes(p, p + size), builtSample(11, 2));
    MP4ReleaseMemory(p);
}

TEST(ReadSample, FragmentsReadTheSampleOnce)
{
    TrackTables t = simpleTrack({10, 10}, {{1, 2, 1}});
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4Track& track = movie.track();
    // Capturing at the most detailed level used here makes the read messages countable, which is
    // how the test tells a fresh read from reuse.
    LogCapture log(MP4_LOG_VERBOSE3);

    uint8_t a[6], b[4];
    track.ReadSampleFragment(2, 0, 6, a);
    track.ReadSampleFragment(2, 6, 4, b);  // offset + length == size
    Bytes whole = builtSample(2, 10);
    EXPECT_EQ(Bytes(a, a + 6), Bytes(whole.begin(), whole.begin() + 6));
    EXPECT_EQ(Bytes(b, b + 4), Bytes(whole.begin() + 6, whole.end()));
    // One message for two fragments means that the second was served from the sample kept by the
    // first.
    EXPECT_EQ(log.count("ReadSample: track 1 id 2 "), 1u);
    // 6 + 5 = 11 passes the 10-byte sample by one. In the next check 0xFFFFFFFF + 2 would wrap to
    // 1 in 32 bits and seem to fit, so the sum has to be made wider.
    EXPECT_EQ(thrownText([&] { track.ReadSampleFragment(2, 6, 5, b); }), "offset and/or length are too large");
    EXPECT_EQ(thrownText([&] { track.ReadSampleFragment(2, 0xFFFFFFFFu, 2, b); }),
              "offset and/or length are too large");
}

// A sample or chunk that would reach past the end of the file is refused
// before anything is allocated for it; offsets add up in 64 bits.
TEST(ReadSample, RangesBeyondTheFileAreRefused)
{
    // At 0xFFFFFFF0 the 20-byte chunk ends past 2^32 and would wrap to 4 in 32 bits. At 2^64 - 8
    // even the first 10-byte sample wraps, to 2 in 64 bits, so the check cannot rely on a plain
    // sum there.
    struct Case {
        const char* name;
        std::vector<uint64_t> offsets;
        bool co64;
    } cases[] = {
        {"chunk near the end", {0}, false},  // offset set below to the file end - 5
        {"chunk at 4 GB", {0xFFFFFFF0u}, false},
        {"chunk near 2^64", {0xFFFFFFFFFFFFFFF8ull}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackTables t = simpleTrack({10, 10}, {{1, 2, 1}});
        t.co64 = c.co64;
        t.chunkOffsets = c.offsets;
        Bytes bytes = buildMovie({t});
        // Offset 0 only marks this case. The offset field has a fixed width, so the rebuilt file
        // has the same length and the 10-byte sample passes its end by 5.
        if (c.offsets[0] == 0) {
            // Rebuild with the chunk starting 5 bytes before the end of the file.
            t.chunkOffsets = std::vector<uint64_t>{bytes.size() - 5};
            bytes = buildMovie({t});
        }
        MovieFile movie(bytes);
        ASSERT_EQ(movie.open(), "");
        MP4Track& track = movie.track();
        uint8_t* p = nullptr;
        uint32_t size = 0;
        std::string error = thrownText([&] { track.ReadSample(1, &p, &size); });
        EXPECT_NE(error.find("lies beyond the end of the file"), std::string::npos) << error;
        EXPECT_EQ(p, nullptr);
        uint8_t* chunk = nullptr;
        uint32_t chunkSize = 0;
        error = thrownText([&] { track.ReadChunk(1, &chunk, &chunkSize); });
        EXPECT_NE(error.find("lies beyond the end of the file"), std::string::npos) << error;
        // A null pointer after the failure shows that no block was handed out for a chunk that
        // cannot be read.
        EXPECT_EQ(chunk, nullptr);
        // Sample 2 starts 10 bytes into the chunk, and 2^64 - 8 + 10 does not fit in 64 bits, so
        // the offset lookup itself fails.
        if (c.co64)
            EXPECT_EQ(thrownText([&] { track.GetSampleFileOffset(2); }), "sample offset out of range");
    }
}

// In write mode a read puts the file position back, so that appending goes
// on where it was; the optimizer's chunk rewrite records the new place.
TEST(ReadSample, WriteModeKeepsThePosition)
{
    TrackTables t = simpleTrack({10, 10}, {{1, 2, 1}});
    TempDir dir;
    std::string path = dir.file("m.mp4");
    writeFile(path, buildMovie({t}));
    MP4File file;
    // Read opens a file in read mode, so the steps are taken one by one with the modify mode
    // instead. The tracks are there only after ReadFromFile has built them from the tree.
    file.Open(path.c_str(), MODE_MODIFY);
    file.ReadFromFile();
    file.CacheProperties();
    MP4Track& track = *file.GetTrackAt(0);
    // Position 7 is no place a sample read would end at, so finding it again afterwards shows that
    // it was restored.
    file.SetPosition(7);
    EXPECT_EQ(readAll(track, 2), builtSample(2, 10));
    EXPECT_EQ(file.GetPosition(), 7u);
    uint8_t* chunk = nullptr;
    uint32_t chunkSize = 0;
    track.ReadChunk(1, &chunk, &chunkSize);
    EXPECT_EQ(chunkSize, 20u);
    EXPECT_EQ(file.GetPosition(), 7u);

    // A chunk rewritten at the end of the file takes that place as its
    // offset, and its samples are read from there.
    uint64_t end = file.GetSize();
    // RewriteChunk writes at the current position, so it has to be set first.
    file.SetPosition(end);
    Bytes changed(chunk, chunk + chunkSize);
    // One flipped byte makes the new chunk differ from the old one, which is still in the file.
    // Reading sample 1 then tells which of the two was used.
    changed[0] ^= 0xFF;
    track.RewriteChunk(1, changed.data(), chunkSize);
    EXPECT_EQ(track.GetSampleFileOffset(1), end);
    EXPECT_EQ(track.GetSampleFileOffset(2), end + 10);
    Bytes first = readAll(track, 1);
    EXPECT_EQ(first, Bytes(changed.begin(), changed.begin() + 10));
    MP4ReleaseMemory(chunk);
    EXPECT_EQ(track.ToMovieDuration(250), 250u);  // both time scales 1000
}

// A chunk rewritten past 4 GB: a 32-bit "stco" cannot record that place, so
// the rewrite is refused before anything is written; "co64" takes it whole.
TEST(ReadSample, AChunkRewrittenPastFourGigabytesNeedsSixtyFourBitOffsets)
{
    // The low 32 bits of this position are just 4096, so an offset cut to 32 bits would look valid
    // and point to the wrong place.
    const uint64_t beyond = (uint64_t(1) << 32) + 4096;
    for (bool co64 : {false, true}) {
        SCOPED_TRACE(co64 ? "co64" : "stco");
        TrackTables t = simpleTrack({10, 10}, {{1, 2, 1}});
        t.co64 = co64;
        TempDir dir;
        std::string path = dir.file("m.mp4");
        writeFile(path, buildMovie({t}));
        MP4File file;
        file.Open(path.c_str(), MODE_MODIFY);
        file.ReadFromFile();
        file.CacheProperties();
        MP4Track& track = *file.GetTrackAt(0);
        // Kept to show that a refused rewrite leaves the chunk table as it was.
        uint64_t stored = track.GetSampleFileOffset(1);
        uint8_t* chunk = nullptr;
        uint32_t chunkSize = 0;
        track.ReadChunk(1, &chunk, &chunkSize);

        // The file reaches past 4 GB (sparse) only when the chunk is written.
        file.SetPosition(beyond);
        std::string error = thrownText([&] { track.RewriteChunk(1, chunk, chunkSize); });
        MP4ReleaseMemory(chunk);
        if (co64) {
            EXPECT_EQ(error, "<none>");
            EXPECT_EQ(track.GetSampleFileOffset(1), beyond);
            EXPECT_EQ(track.GetSampleFileOffset(2), beyond + 10);
            // The same bytes were written at the new place, so the match shows that the read
            // follows the 64-bit offset there, to beyond + 10.
            EXPECT_EQ(readAll(track, 2), builtSample(2, 10));
        } else {
            EXPECT_NE(error.find("64-bit chunk offsets"), std::string::npos) << error;
            EXPECT_EQ(track.GetSampleFileOffset(1), stored);
            // A write would have moved the position on by the 20 bytes of the chunk.
            EXPECT_EQ(file.GetPosition(), beyond) << "nothing was written";
            EXPECT_EQ(readAll(track, 2), builtSample(2, 10));
        }
    }
}

// The cursors give the same answers in any order of reading as in order.
TEST(Cursors, AnyOrderGivesTheSameAnswers)
{
    std::string path = fixture("tracks_h264_aac.mp4");
    // Two objects are needed because the lookups keep their cursors between calls. One is read
    // strictly in order and gives the reference, the other takes the mixed order.
    MP4File inOrder, shuffled;
    inOrder.Read(path.c_str());
    shuffled.Read(path.c_str());
    for (uint32_t t = 0; t < inOrder.GetNumberOfTracks(); t++) {
        MP4Track& a = *inOrder.GetTrackAt(t);
        MP4Track& b = *shuffled.GetTrackAt(t);
        struct Facts {
            uint64_t offset, start, duration, renderingOffset;
            uint32_t size, stsc;
            bool sync;
            bool operator==(const Facts&) const = default;
        };
        // One call goes through the offset, time, composition, size, chunk-run and sync lookups
        // for the same id, so their cursors all jump together.
        auto facts = [](MP4Track& track, uint32_t id) {
            Facts f{};
            f.offset = track.GetSampleFileOffset(id);
            track.GetSampleTimes(id, &f.start, &f.duration);
            f.renderingOffset = track.GetSampleRenderingOffset(id);
            f.size = track.GetSampleSize(id);
            f.stsc = track.GetSampleStscIndex(id);
            f.sync = track.IsSyncSample(id);
            return f;
        };
        uint32_t n = a.GetNumberOfSamples();
        std::vector<Facts> expected;
        for (uint32_t id = 1; id <= n; id++)
            expected.push_back(facts(a, id));
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 1);
        // The fixed seed repeats the same order from run to run, so a failure can be reproduced.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        // Also runs forwards and backwards by one.
        order.insert(order.end(), {n, n - 1, n - 2, 1, 2, 3, n});
        // The added tail goes down to n - 2, so the fixture's tracks need at least three samples;
        // with two, the id would be 0. The cursors keep their state from one step to the next, so
        // a failure may depend on the ids before it.
        for (uint32_t id : order)
            ASSERT_TRUE(facts(b, id) == expected[id - 1]) << "track " << t << " sample " << id;
        // Chunk times are asked after the shuffled reads, when the cursors of b have already moved
        // back and forth.
        for (uint32_t c = 1; c <= a.GetNumberOfChunks(); c++)
            EXPECT_EQ(b.GetChunkTime(c), a.GetChunkTime(c)) << "chunk " << c;
    }
}

}  // namespace
}  // namespace vantrel::test::engine
