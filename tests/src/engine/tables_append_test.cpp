// Samples appended to a track that a file already held: the new samples are
// numbered after the stored ones and every table goes on consistently, or,
// when the stored tables disagree among themselves, the append is refused
// and the tables stay as they were.
#include "tests/src/engine/tables_support.h"

namespace vantrel::test::tables {
namespace {

// Four stored samples of 10, 20, 30 and 40 bytes lasting 100 each, two to a
// chunk.
MiniTrack fourSamples()
{
    // Sample s is s * 10 bytes long here and, in most tests, in the appended samples too, so a
    // check can work out the size and bytes of sample s from its number alone.
    MiniTrack t;
    t.handler = "vide";  // ffprobe takes key frames of video tracks from "stss"
    t.mediaDuration = 400;
    for (uint32_t s = 1; s <= 4; s++) {
        Bytes b = sampleBytes(s, s * 10);
        t.media.insert(t.media.end(), b.begin(), b.end());
    }
    t.stts = {{4, 100}};
    t.stsc = {{1, 2, 1}};
    // These sizes and the chunk rows must agree on four samples; the refusal test starts from this
    // track and breaks one table at a time.
    t.sizeBox = stszBox(0, {10, 20, 30, 40});
    // The second chunk starts behind samples 1 and 2, 10 + 20 = 30 bytes into the media.
    t.chunkOffsets = {0, 30};
    return t;
}

// Keeps one movie file open for modification in a temporary directory. A test calls open() first
// and passes the track id it returns to write(); tests that need several files make their own
// TablesFile and use just the directory.
class AppendToReadTrack : public ::testing::Test {
protected:
    // Writes the movie and opens it through the modify road.
    uint32_t open(const MiniTrack& t)
    {
        writeFile(path, buildMiniMovie(t));
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.ModifyFile(path));
        return file.FindTrackId(0);
    }

    // The defaults describe a sync sample without composition offset, which by itself calls for
    // neither "stss" nor "ctts".
    void write(uint32_t id, uint32_t size, uint64_t duration, uint64_t offset = 0, bool sync = true)
    {
        MP4Track& track = file.Track(id);
        // The content is derived from the number the new sample is about to get, stored samples
        // included. With four stored, the first append writes the bytes of sample 5, which the
        // tests rebuild with sampleBytes(5, size).
        Bytes b = sampleBytes(track.GetNumberOfSamples() + 1, size);
        track.WriteSample(b.data(), size, duration, offset, sync);
    }

    // The order of the members matters: path is initialised from dir, and file, declared last, is
    // destroyed before the directory object.
    TempDir dir;
    std::string path = dir.file("movie.mp4");
    TablesFile file;
};

TEST_F(AppendToReadTrack, NewSamplesFollowTheStoredOnesInEveryTable)
{
    MiniTrack t = fourSamples();
    t.stss = std::vector<uint32_t>{1, 3};
    t.ctts = std::vector<std::pair<uint32_t, uint32_t>>{{4, 0}};
    uint32_t id = open(t);

    write(id, 50, 100, 0, false);
    write(id, 60, 100, 200, true);
    write(id, 70, 200, 0, false);
    file.Close();

    TablesFile back;
    back.Read(path.c_str());
    // Of the new samples 5, 6 and 7 just the sixth was written as sync, so one number joins the
    // stored 1 and 3.
    EXPECT_EQ(stssValues(back, id), (std::vector<uint64_t>{1, 3, 6}));
    // Sample 5 has offset 0 like the stored four and lengthens their row to five. Sample 6 opens a
    // row for 200, and sample 7 needs another since its offset is 0 again.
    EXPECT_EQ(cttsRows(back, id), (Rows{{5, 0}, {1, 200}, {1, 0}}));
    // Samples 5 and 6 last 100 like the stored ones, so the row grows from 4 to 6; the 200 of
    // sample 7 starts a new row.
    EXPECT_EQ(sttsRows(back, id), (Rows{{6, 100}, {1, 200}}));
    // 400 stored plus 100 + 100 + 200 appended.
    EXPECT_EQ(back.Track(id).GetDuration(), 800u);
    // The new chunk continues after the stored ones and starts at sample 5.
    Rows stsc = stscRows(back, id);
    ASSERT_EQ(stsc.size(), 2u);
    // The columns are first chunk, samples per chunk, sample description and first sample. Two
    // stored chunks of two samples put the new one at chunk 3 and sample 5.
    EXPECT_EQ(stsc[1], (std::vector<uint64_t>{3, 3, 1, 5}));

    std::vector<Packet> packets = probePackets(path, 0);
    ASSERT_EQ(packets.size(), 7u);
    const int64_t dts[] = {0, 100, 200, 300, 400, 500, 600};
    // Each value is the decode time plus the composition offset: sample 6 gives 500 + 200 = 700
    // and so is presented after sample 7, although it is decoded before it.
    const int64_t pts[] = {0, 100, 200, 300, 400, 700, 600};
    for (uint32_t s = 1; s <= 7; s++) {
        SCOPED_TRACE(s);
        const Packet& p = packets[s - 1];
        EXPECT_EQ(p.size, s * 10);
        EXPECT_EQ(p.dts, dts[s - 1]);
        EXPECT_EQ(p.pts, pts[s - 1]);
        EXPECT_EQ(p.key, s == 1 || s == 3 || s == 6);
        // ffprobe and the library's reader work out the position separately, so a wrong chunk
        // offset or chunk row shows up as a difference.
        EXPECT_EQ(p.pos, back.Track(id).GetSampleFileOffset(s));

        uint8_t* pBytes = nullptr;
        uint32_t n = 0;
        back.Track(id).ReadSample(s, &pBytes, &n);
        EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(s, s * 10));
        MP4ReleaseMemory(pBytes);
    }
}

TEST_F(AppendToReadTrack, TablesCreatedForNewSamplesCoverTheStoredOnes)
{
    // The stored track has neither "stss" nor "ctts". Without "stss" every sample counts as sync,
    // so a table made later has to list the stored samples or they would stop being key frames.
    uint32_t id = open(fourSamples());
    // A non-sync sample makes "stss", which names the four stored samples;
    // an offset makes "ctts", whose first row covers them.
    write(id, 50, 100, 0, false);
    write(id, 60, 100, 300, true);
    // Read before Close: the tables must already be complete after the two writes.
    EXPECT_EQ(stssValues(file, id), (std::vector<uint64_t>{1, 2, 3, 4, 6}));
    // The first row counts five: the four stored samples and sample 5, which was written with
    // offset 0 before the table existed.
    EXPECT_EQ(cttsRows(file, id), (Rows{{5, 0}, {1, 300}}));
    file.Close();

    std::vector<Packet> packets = probePackets(path, 0);
    ASSERT_EQ(packets.size(), 6u);
    for (uint32_t s = 1; s <= 6; s++)
        EXPECT_EQ(packets[s - 1].key, s != 5) << s;
    EXPECT_EQ(packets[5].pts - packets[5].dts, 300);
}

TEST_F(AppendToReadTrack, AStoredFixedSizeTurnsIntoATableForTheStoredSamples)
{
    MiniTrack t = fourSamples();
    t.media.clear();
    for (uint32_t s = 1; s <= 4; s++) {
        Bytes b = sampleBytes(s, 16);
        t.media.insert(t.media.end(), b.begin(), b.end());
    }
    // A shared size of 16 for four samples, with no entries of its own.
    t.sizeBox = stszBox(16, {}, 4);
    t.chunkOffsets = {0, 32};
    uint32_t id = open(t);
    // A sample of the shared size leaves the table in its short form and just raises the count to
    // five.
    write(id, 16, 100);
    EXPECT_EQ(trakValue(file, id, "mdia.minf.stbl.stsz.sampleSize"), 16);
    write(id, 20, 100);
    // The 20-byte sample ends the shared size, so the five samples before it, four stored and one
    // appended, each get an entry of 16.
    EXPECT_EQ(column(file, id, "stsz", "entrySize", "sampleCount"), (std::vector<uint64_t>{16, 16, 16, 16, 16, 20}));
    file.Close();
    std::vector<Packet> packets = probePackets(path, 0);
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[5].size, 20u);
}

TEST_F(AppendToReadTrack, AnOddHalfByteSizeTableTakesTheNextSizeInItsPad)
{
    MiniTrack t = fourSamples();
    t.media.clear();
    for (uint32_t s = 1; s <= 3; s++) {
        Bytes b = sampleBytes(s, s);
        t.media.insert(t.media.end(), b.begin(), b.end());
    }
    t.stts = {{3, 100}};
    t.stsc = {{1, 3, 1}};
    // Three 4-bit sizes fill one and a half bytes, 0x12 and 0x30; the low half of the second byte
    // is padding.
    t.sizeBox = stz2Box(4, {1, 2, 3});
    t.chunkOffsets = {0};
    uint32_t id = open(t);
    write(id, 4, 100);
    write(id, 5, 100);
    file.Track(id).FinishWrite(0);
    // Size 4 goes into the padding and turns 0x30 into 0x34. Size 5 begins a third byte, whose low
    // half is padding in turn.
    EXPECT_EQ(columnValues(file, id, "mdia.minf.stbl.stz2.entries.entrySize"), (std::vector<uint64_t>{0x12, 0x34, 0x50}));
    for (uint32_t s = 1; s <= 5; s++)
        EXPECT_EQ(file.Track(id).GetSampleSize(s), s);
}

TEST_F(AppendToReadTrack, SizesTooLargeForACompactTableAreRefused)
{
    // The limits are the largest values of each field: 15 for 4 bits, 255 for 8 and 65535 for 16.
    struct Case {
        uint8_t fieldSize;
        uint32_t fits;
        uint32_t tooLarge;
    };
    for (const Case& c : {Case{4, 15, 16}, Case{8, 255, 300}, Case{16, 65535, 70000}}) {
        SCOPED_TRACE(int(c.fieldSize));
        MiniTrack t;
        // The size table starts empty, so its field size is the one thing that can refuse the
        // first sample.
        t.sizeBox = stz2Box(c.fieldSize, {});
        TablesFile f;
        std::string p = dir.file("stz2_" + std::to_string(c.fieldSize) + ".mp4");
        writeFile(p, buildMiniMovie(t));
        ASSERT_TRUE(f.ModifyFile(p));
        MP4Track& track = f.Track(f.FindTrackId(0));
        Bytes big = sampleBytes(1, c.tooLarge);
        std::string error = thrownText([&] { track.WriteSample(big.data(), c.tooLarge, 100, 0, true); });
        EXPECT_NE(error.find("does not fit the " + std::to_string(c.fieldSize) + "-bit size table"), std::string::npos)
            << error;
        // The refused sample must leave no trace: the next write becomes sample 1. It can use the
        // same buffer, since the fitting size is the smaller one.
        EXPECT_EQ(track.GetNumberOfSamples(), 0u);
        track.WriteSample(big.data(), c.fits, 100, 0, true);
        EXPECT_EQ(track.GetSampleSize(1), c.fits);
    }
}

TEST_F(AppendToReadTrack, TablesThatDisagreeRefuseTheAppendAndStayAsTheyWere)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(MiniTrack&);
        const char* error;
    };
    // The size table keeps its four samples in every case. The others then claim three by time,
    // six by chunks (two chunks of three), two by offsets, or name a sync sample 5.
    const Case cases[] = {
        {"times for three of four samples", [](MiniTrack& t) { t.stts = {{3, 100}}; }, "time-to-sample"},
        {"chunks for six samples", [](MiniTrack& t) { t.stsc = {{1, 3, 1}}; }, "chunks do not hold"},
        {"offsets for two samples", [](MiniTrack& t) { t.ctts = std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}; },
         "composition offset"},
        {"a sync sample beyond the last", [](MiniTrack& t) { t.stss = std::vector<uint32_t>{1, 5}; }, "sync sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MiniTrack t = fourSamples();
        c.damage(t);
        TablesFile f;
        std::string p = dir.file("damaged.mp4");
        writeFile(p, buildMiniMovie(t));
        // Opening must succeed even with damaged tables; the refusal comes at the first
        // WriteSample.
        ASSERT_TRUE(f.ModifyFile(p));
        MP4Track& track = f.Track(f.FindTrackId(0));
        // Copies taken before the attempt, to show that the failed write changed no row.
        Rows sttsBefore = sttsRows(f, 1);
        Rows stscBefore = stscRows(f, 1);
        Bytes b = sampleBytes(5, 50);
        std::string error = thrownText([&] { track.WriteSample(b.data(), 50, 100, 0, true); });
        EXPECT_NE(error.find("cannot append samples to track 1"), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(track.GetNumberOfSamples(), 4u);
        EXPECT_EQ(sttsRows(f, 1), sttsBefore);
        EXPECT_EQ(stscRows(f, 1), stscBefore);
        // Still the two stored chunks: the refused sample opened no third one.
        EXPECT_EQ(chunkOffsets(f, 1).size(), 2u);
    }
}

TEST_F(AppendToReadTrack, StoredDependencyBytesStayWithTheirSamples)
{
    MiniTrack t = fourSamples();
    // One byte for each stored sample, in sample order.
    t.sdtp = Bytes{0x20, 0x10, 0x10, 0x10};
    uint32_t id = open(t);
    Bytes b = sampleBytes(5, 50);
    file.Track(id).WriteSampleDependency(b.data(), 50, 100, 0, true, 0x24);
    write(id, 60, 100);  // no flags
    file.Close();

    TablesFile back;
    back.Read(path.c_str());
    MP4Property* p = nullptr;
    ASSERT_TRUE(back.FindTrackAtom(id, nullptr)->FindProperty("trak.mdia.minf.stbl.sdtp.data", &p));
    uint8_t* pData = nullptr;
    uint32_t size = 0;
    static_cast<MP4BytesProperty*>(p)->GetValue(&pData, &size);
    // The table stays at one byte per sample: the four stored, 0x24 as given, and 0x00 for the
    // sample written without flags.
    EXPECT_EQ(Bytes(pData, pData + size), (Bytes{0x20, 0x10, 0x10, 0x10, 0x24, 0x00}));
}

TEST_F(AppendToReadTrack, NewChunksReferToTheFirstSampleDescription)
{
    // The stored chunks hold two samples each, as the new chunk will: a
    // last row of the first description goes on, one of another
    // description is not continued.
    struct Case {
        const char* name;
        uint32_t storedDescription;
        Rows stsc;
    };
    // The new chunk 3 holds two samples of description 1. After {1, 2, 1, 1} that is the same run,
    // so no row is added; after description 2 a row {3, 2, 1, 5} is needed, or the new samples
    // would be read with the wrong description.
    const Case cases[] = {
        {"stored chunks of the first description", 1, {{1, 2, 1, 1}}},
        {"stored chunks of the second description", 2, {{1, 2, 2, 1}, {3, 2, 1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MiniTrack t = fourSamples();
        // Two sample entries, so that a stored row may refer to the second.
        t.descriptions = 2;
        t.stsc = {{1, 2, c.storedDescription}};
        std::string p = dir.file("descriptions" + std::to_string(c.storedDescription) + ".mp4");
        writeFile(p, buildMiniMovie(t));
        {
            TablesFile f;
            ASSERT_TRUE(f.ModifyFile(p));
            MP4Track& track = f.Track(f.FindTrackId(0));
            for (uint32_t s = 5; s <= 6; s++) {
                Bytes b = sampleBytes(s, s * 10);
                track.WriteSample(b.data(), uint32_t(b.size()), 100, 0, true);
            }
            // The inner block closes and destroys the writer before the same path is read back.
            f.Close();
        }

        TablesFile back;
        back.Read(p.c_str());
        uint32_t id = back.FindTrackId(0);
        EXPECT_EQ(stscRows(back, id), c.stsc);
        std::vector<Packet> packets = probePackets(p, 0);
        ASSERT_EQ(packets.size(), 6u);
        for (uint32_t s = 1; s <= 6; s++) {
            SCOPED_TRACE(s);
            EXPECT_EQ(packets[s - 1].size, s * 10);
            EXPECT_EQ(packets[s - 1].pos, back.Track(id).GetSampleFileOffset(s));
            uint8_t* pBytes = nullptr;
            uint32_t n = 0;
            back.Track(id).ReadSample(s, &pBytes, &n);
            EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(s, s * 10));
            MP4ReleaseMemory(pBytes);
        }
    }
}

TEST_F(AppendToReadTrack, SamplesAppendedToFfmpegPcmLeaveTheStoredFramesAsTheyWere)
{
    // ffmpeg stores one frame per sample under a shared size of one
    // frame's bytes (4 here). New samples of one frame keep that form; one
    // of another number of frames (also of 4 frames) turns it into a table
    // in which each stored sample is still one frame.
    const std::string source = fixture("pcm_twos.mov");
    // Stream copy to raw output gives the audio bytes as ffmpeg reads them, a reference that does
    // not depend on the library under test.
    CommandResult raw =
        run({"ffmpeg", "-v", "error", "-nostdin", "-i", source, "-map", "0:0", "-c", "copy", "-f", "s16be", "-"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const Bytes stored(raw.out.begin(), raw.out.end());
    // The test modifies a copy, so the fixture stays unchanged.
    writeFile(path, readFile(source));

    ASSERT_TRUE(file.ModifyFile(path));
    uint32_t id = file.FindTrackId(0);
    MP4Track& track = file.Track(id);
    ASSERT_EQ(track.GetBytesPerSample(), 4u);
    const uint32_t count = track.GetNumberOfSamples();
    // Widened before multiplying so that the product cannot wrap at 32 bits.
    ASSERT_EQ(uint64_t(count) * 4, stored.size());
    ASSERT_EQ(trakValue(file, id, "mdia.minf.stbl.stsz.sampleSize"), 4);

    // Four frames is the case to watch: the number of frames equals the bytes of one frame, so
    // code that mixes up the two would take that sample for one of the shared size.
    const std::vector<uint32_t> frames = {1, 1, 4, 1024};
    for (uint32_t i = 0; i < frames.size(); i++) {
        Bytes b = sampleBytes(count + 1 + i, frames[i] * 4);
        track.WriteSample(b.data(), uint32_t(b.size()), frames[i], 0, true);
        if (i == 1)
            EXPECT_EQ(trakValue(file, id, "mdia.minf.stbl.stsz.sampleSize"), 4) << "one frame each still";
    }
    // 1030 new frames of 4 bytes add 4120 bytes.
    uint64_t total = stored.size() + (1 + 1 + 4 + 1024) * 4;
    EXPECT_EQ(track.GetTotalOfSampleSizes(), total);
    EXPECT_EQ(track.GetMaxSampleSize(), 4096u);
    file.Close();

    TablesFile back;
    back.Read(path.c_str());
    MP4Track& reread = back.Track(id);
    ASSERT_EQ(reread.GetNumberOfSamples(), count + frames.size());
    // A shared size of 0 means that each sample has its own entry in the table.
    EXPECT_EQ(trakValue(back, id, "mdia.minf.stbl.stsz.sampleSize"), 0);
    EXPECT_EQ(reread.GetTotalOfSampleSizes(), total);
    Bytes read;
    for (uint32_t s = 1; s <= count; s++) {
        uint8_t* pBytes = nullptr;
        uint32_t n = 0;
        reread.ReadSample(s, &pBytes, &n);
        // Each stored sample must still be one frame of 4 bytes after the change to a table; their
        // joined bytes are compared with ffmpeg's below.
        ASSERT_EQ(n, 4u) << s;
        read.insert(read.end(), pBytes, pBytes + n);
        MP4ReleaseMemory(pBytes);
    }
    EXPECT_EQ(read, stored);
    for (uint32_t i = 0; i < frames.size(); i++) {
        uint32_t s = count + 1 + i;
        uint8_t* pBytes = nullptr;
        uint32_t n = 0;
        reread.ReadSample(s, &pBytes, &n);
        EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(s, frames[i] * 4)) << s;
        MP4ReleaseMemory(pBytes);
    }
}

}  // namespace
}  // namespace vantrel::test::tables
