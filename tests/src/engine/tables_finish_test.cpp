// The finish of a written track: its last chunk, the "sdtp" box and the
// brand it brings, the buffer size and bit rates of its decoder
// configuration, the removal of an empty name, and the statistics behind
// those values.
#include <random>

#include "tests/src/engine/tables_support.h"

namespace vantrel::test::tables {
namespace {

// Tests build tracks by hand in a temporary MP4 file, write made-up samples into them, and then
// either finish the track and look at its boxes or ask the track for its statistics directly. The
// fixture creates that file before each test, and the helpers read the boxes in memory, so the
// file need not be closed first. A test that needs other box contents than the generated ones
// changes them between AddHandTrak and MakeTrack, before the track object exists. The half-byte
// size table alone goes through the disk: a small movie is modified, closed and read again.
class FinishTrack : public ::testing::Test {
protected:
    void SetUp() override { file.CreateFile(dir.file("out.mp4")); }

    // The number of the new sample goes into its byte pattern, so neighbouring samples of the same
    // size still differ.
    void write(uint32_t id, uint32_t size, uint64_t duration, uint64_t offset = 0, bool sync = true)
    {
        MP4Track& t = file.Track(id);
        Bytes b = sampleBytes(t.GetNumberOfSamples() + 1, size);
        t.WriteSample(b.data(), size, duration, offset, sync);
    }

    // A decoder configuration field of the track's "esds", or -1.
    int64_t decConfig(uint32_t id, const char* field)
    {
        // The "*" matches whatever sample entry the track has. The -1 tells a missing field apart
        // from one that exists and still holds 0.
        return trakValue(file, id, std::string("mdia.minf.stbl.stsd.*.esds.decConfigDescr.") + field);
    }
    void setDecConfig(uint32_t id, const char* field, uint64_t value)
    {
        MP4Property* p = nullptr;
        // On a missing field ASSERT_TRUE leaves only this helper: the calling test is marked as
        // failed but runs on with the value unset.
        ASSERT_TRUE(
            file.FindTrackAtom(id, nullptr)
                ->FindProperty((std::string("trak.mdia.minf.stbl.stsd.*.esds.decConfigDescr.") + field).c_str(), &p));
        static_cast<MP4IntegerProperty*>(p)->SetValue(value);
    }

    // Members are destroyed in reverse order, so the file object goes before the directory that
    // holds its file; keep this order.
    TempDir dir;
    TablesFile file;
};

TEST_F(FinishTrack, TheDecoderConfigurationGetsTheBufferSizeAndBitRates)
{
    uint32_t id = file.AddHandTrack("soun", 1000, "mp4a");
    // A 0 here, not -1, shows that the field exists and is unfilled, so the value checked later
    // comes from FinishWrite.
    ASSERT_EQ(decConfig(id, "bufferSizeDB"), 0);
    // Twelve samples of a quarter second: 100 bytes each but one of 140.
    for (int i = 0; i < 12; i++)
        write(id, i == 5 ? 140 : 100, 250);
    file.Track(id).FinishWrite(0);

    EXPECT_EQ(decConfig(id, "bufferSizeDB"), 140);
    // 1240 bytes over 3 seconds, rounded up.
    EXPECT_EQ(decConfig(id, "avgBitrate"), int64_t(std::ceil(1240 * 8 / 3.0)));
    // This checks only that the track's own figure was stored; the figure itself is worked out in
    // the window tests below. The check above zero keeps two zeros from passing as equal.
    EXPECT_EQ(decConfig(id, "maxBitrate"), int64_t(file.Track(id).GetMaxBitrate()));
    EXPECT_GT(decConfig(id, "maxBitrate"), 0);
    // The last chunk went out: every sample lies in a chunk.
    EXPECT_EQ(chunkOffsets(file, id).size(), 3u);
}

TEST_F(FinishTrack, OptionOneKeepsTheBitRatesButNotTheBufferSize)
{
    uint32_t id = file.AddHandTrack("soun", 1000, "mp4a");
    // Neither value can come from the samples: 303 bytes in 0.75 seconds would average 3232 bits
    // per second. Finding 111 and 222 again proves that they were left alone.
    setDecConfig(id, "maxBitrate", 111);
    setDecConfig(id, "avgBitrate", 222);
    for (int i = 0; i < 3; i++)
        write(id, 100 + i, 250);
    file.Track(id).FinishWrite(1);
    EXPECT_EQ(decConfig(id, "maxBitrate"), 111);
    EXPECT_EQ(decConfig(id, "avgBitrate"), 222);
    EXPECT_EQ(decConfig(id, "bufferSizeDB"), 102);
    // One chunk of three samples, with description 1 and first sample 1: the option does not hold
    // back the last chunk.
    EXPECT_EQ(stscRows(file, id), (Rows{{1, 3, 1, 1}}));
}

TEST_F(FinishTrack, ATrackWithoutDecoderConfigurationGetsNoneOfTheValues)
{
    uint32_t id = file.AddHandTrack("text", 1000, "tx3g");
    write(id, 30, 1000);
    file.Track(id).FinishWrite(0);
    EXPECT_EQ(decConfig(id, "bufferSizeDB"), -1);
    EXPECT_EQ(chunkOffsets(file, id).size(), 1u);
}

TEST_F(FinishTrack, TheBufferSizeSaturatesItsTwentyFourBits)
{
    uint32_t id = file.AddHandTrack("vide", 90000, "mp4v");
    // The size is 6 over the largest 24-bit value, 0xFFFFFF. Merely cutting it to 24 bits would
    // store 5, while the track itself must still report the full size.
    write(id, 0x1000005, 3003);
    file.Track(id).FinishWrite(0);
    EXPECT_EQ(file.Track(id).GetMaxSampleSize(), 0x1000005u);
    EXPECT_EQ(decConfig(id, "bufferSizeDB"), 0xFFFFFF);
}

TEST_F(FinishTrack, LargestAndTotalSampleSizes)
{
    uint32_t table = file.AddHandTrack("soun", 1000, "mp4a");
    for (uint32_t size : {100, 300, 200})
        write(table, size, 10);
    EXPECT_EQ(file.Track(table).GetMaxSampleSize(), 300u);
    EXPECT_EQ(file.Track(table).GetTotalOfSampleSizes(), 600u);

    // A fixed size of 512 frames of 4 bytes.
    MP4Atom* pTrak = file.AddHandTrak("soun", 44100, "twos");
    // Two channels of 16 bits make the 4 bytes per frame. They are set before MakeTrack so that
    // the track object is built from the finished sample entry.
    for (auto [field, v] : {std::pair{"channels", 2}, std::pair{"sampleSize", 16}}) {
        MP4Property* p = nullptr;
        ASSERT_TRUE(pTrak->FindProperty((std::string("trak.mdia.minf.stbl.stsd.twos.") + field).c_str(), &p));
        static_cast<MP4IntegerProperty*>(p)->SetValue(v);
    }
    uint32_t pcm = file.MakeTrack(pTrak);
    for (int i = 0; i < 1000; i++)
        write(pcm, 2048, 512);
    // The box holds the 512 of the duration, while the two getters answer in bytes: 512 * 4 = 2048
    // for one write, and 1000 times that in total.
    EXPECT_EQ(trakValue(file, pcm, "mdia.minf.stbl.stsz.sampleSize"), 512);
    EXPECT_EQ(file.Track(pcm).GetMaxSampleSize(), 2048u);
    EXPECT_EQ(file.Track(pcm).GetTotalOfSampleSizes(), 2048000u);

    // A track without samples keeps what its builder left in the fixed size.
    MP4Atom* pVideo = file.AddHandTrak("vide", 90000, "mp4v");
    MP4Property* p = nullptr;
    ASSERT_TRUE(pVideo->FindProperty("trak.mdia.minf.stbl.stsz.sampleSize", &p));
    static_cast<MP4IntegerProperty*>(p)->SetValue(3003);
    uint32_t empty = file.MakeTrack(pVideo);
    // With no sample to look at, the largest size is the fixed size itself, but the total is that
    // size times a count of zero.
    EXPECT_EQ(file.Track(empty).GetMaxSampleSize(), 3003u);
    EXPECT_EQ(file.Track(empty).GetTotalOfSampleSizes(), 0u);
}

TEST_F(FinishTrack, AverageBitRateRoundsUp)
{
    struct Case {
        uint32_t timeScale;
        uint32_t bytes;
        uint64_t duration;
        uint32_t expected;
    };
    // One million bytes in exactly one second need no rounding; 1 byte in 3 seconds is 8 / 3 =
    // 2.67 bits, so 3. The last case writes no sample and must give 0 although there is no
    // duration to divide by.
    for (const Case& c : {Case{90000, 1000000, 90000, 8000000}, Case{1000, 1, 3000, 3}, Case{1000, 0, 0, 0}}) {
        SCOPED_TRACE(c.bytes);
        uint32_t id = file.AddHandTrack("soun", c.timeScale, "mp4a");
        if (c.duration)
            write(id, c.bytes, c.duration);
        EXPECT_EQ(file.Track(id).GetAvgBitrate(), c.expected);
    }
}

TEST_F(FinishTrack, LargestBitRateOverAOneSecondWindow)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        uint32_t expected;
    };
    // 2400 is 300 bytes, so three quarter-second samples count and not four; 12000 is 1500 bytes,
    // less than the 2600 of the last four samples. Four samples that end exactly at one second
    // give 0, because none starts after the first window. A plain sum over four samples would
    // break all three.
    const Case cases[] = {
        {"twelve of 100", std::vector<uint32_t>(12, 100), 2400},
        {"rising sizes", {100, 200, 300, 400, 500, 600, 700, 800}, 12000},
        {"all within the first second", std::vector<uint32_t>(4, 100), 0},
        {"no samples", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = file.AddHandTrack("soun", 1000, "mp4a");
        for (uint32_t size : c.sizes)
            write(id, size, 250);
        EXPECT_EQ(file.Track(id).GetMaxBitrate(), c.expected);
    }

    // A long sample leaves the window's end far behind the next starts: the
    // result stays within what the track holds, instead of wrapping.
    uint32_t id = file.AddHandTrack("soun", 1000, "mp4a");
    // The samples start at 0, 250, 500, 2500, 2750 and 3000. The upper bound is all six samples of
    // 100 bytes taken together; an unsigned difference that went below zero would land far above
    // it.
    for (uint64_t d : {250, 250, 2000, 250, 250, 250})
        write(id, 100, d);
    uint32_t maxBitrate = file.Track(id).GetMaxBitrate();
    EXPECT_GT(maxBitrate, 0u);
    EXPECT_LE(maxBitrate, 600u * 8);
}

TEST_F(FinishTrack, TheLargestBitRateIsThatOfEveryWindowWorkedOutInFull)
{
    // Made-up tracks whose best window comes early, late or often, with
    // samples that share a start (no duration) and samples longer than the
    // window.
    struct Case {
        const char* name;
        uint32_t timeScale;
        uint32_t samples;
        // Drawn by index, so a repeated value weighs more: 3003 listed three times among five
        // comes up about three times in five.
        std::vector<uint64_t> durations;  // drawn from
        uint32_t smallest, largest;       // sizes drawn from
        int trend;                        // sizes rise (1), fall (-1) or neither (0) along the track
    };
    // At 48000 a second, 1024 ticks give 46.875 samples per window, so windows also end inside a
    // sample. The other cases vary where the best window lies and how many samples fall into it.
    const Case cases[] = {
        {"sound frames", 48000, 6000, {1024}, 200, 500, 0},
        {"rising", 1000, 3000, {20, 40}, 10, 100, 1},
        {"falling", 1000, 3000, {20, 40}, 10, 100, -1},
        {"mixed durations", 1000, 3000, {0, 1, 7, 250, 999, 1000, 1001, 3000}, 1, 4000, 0},
        {"video frames", 90000, 2000, {3003, 3003, 3003, 0, 6006}, 100, 60000, 0},
        // Thousands of samples in one window.
        {"tiny samples", 1000, 6000, {0, 1}, 1, 30, 0},
    };
    // The fixed seed repeats the same draws on every run. Another standard library may map them to
    // other sizes, which does no harm, as the expected value is computed from the sizes and
    // durations actually written.
    std::mt19937 random(35);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = file.AddHandTrack("soun", c.timeScale, "mp4a");
        std::vector<uint32_t> sizes;
        std::vector<uint64_t> durations;
        for (uint32_t i = 0; i < c.samples; i++) {
            uint32_t size = std::uniform_int_distribution<uint32_t>(c.smallest, c.largest)(random);
            if (c.trend != 0) {
                // Rising adds 0 at the first sample and 99 at the last of 3000 with a largest size
                // of 100; falling starts at 100 and ends at 0.
                uint32_t along = c.trend > 0 ? i : c.samples - i;
                size += uint32_t(uint64_t(along) * c.largest / c.samples);
            }
            uint64_t duration = c.durations[random() % c.durations.size()];
            sizes.push_back(size);
            durations.push_back(duration);
            write(id, size, duration);
        }
        EXPECT_EQ(file.Track(id).GetMaxBitrate(), maxBitrateStepByStep(sizes, durations, c.timeScale));
    }

    // A best that grows by one byte, from windows that end where a sample
    // ends: each new best lies exactly on the bound.
    const std::vector<uint32_t> sizes = {100, 100, 100, 100, 101, 100, 100, 100, 100};
    const std::vector<uint64_t> durations(sizes.size(), 250);
    uint32_t id = file.AddHandTrack("soun", 1000, "mp4a");
    for (uint32_t size : sizes)
        write(id, size, 250);
    // The reference function is held to a figure worked out by hand, 100 + 100 + 101 bytes, so
    // that it and the track cannot agree on the same wrong value.
    EXPECT_EQ(maxBitrateStepByStep(sizes, durations, 1000), 301u * 8);
    EXPECT_EQ(file.Track(id).GetMaxBitrate(), 301u * 8);
}

TEST_F(FinishTrack, DependencyBytesBecomeSdtpAndTheAvcBrandComesOnce)
{
    // Both video tracks are "mp4v", so the "avc1" brand expected below follows from the dependency
    // bytes and not from the codec.
    uint32_t a = file.AddHandTrack("vide", 30000, "mp4v");
    uint32_t b = file.AddHandTrack("vide", 30000, "mp4v");
    uint32_t plain = file.AddHandTrack("soun", 1000, "mp4a");
    Bytes bytes = sampleBytes(1, 10);
    for (uint32_t id : {a, b})
        for (uint32_t flags : {0x20, 0x18})
            file.Track(id).WriteSampleDependency(bytes.data(), 10, 1001, 0, true, flags);
    write(plain, 10, 100);
    for (uint32_t id : {a, b, plain})
        file.Track(id).FinishWrite(0);

    EXPECT_TRUE(hasBox(file, a, "mdia.minf.stbl.sdtp"));
    EXPECT_TRUE(hasBox(file, b, "mdia.minf.stbl.sdtp"));
    EXPECT_FALSE(hasBox(file, plain, "mdia.minf.stbl.sdtp"));
    MP4Property* p = nullptr;
    ASSERT_TRUE(file.FindProperty("ftyp.compatibleBrands", &p));
    auto* brands = static_cast<MP4StringProperty*>(p);
    std::vector<std::string> list;
    for (uint32_t i = 0; i < brands->GetCount(); i++)
        list.push_back(brands->GetValue(i));
    // Two finished tracks call for the brand, but it appears once, after the two that the new file
    // already had.
    EXPECT_EQ(list, (std::vector<std::string>{"mp42", "isom", "avc1"}));

    // A file without "ftyp" gets no brand, and no "ftyp".
    TablesFile bare;
    // The first false takes the place of the true that CreateFile passes to get an "ftyp".
    bare.Create(dir.file("bare.mp4").c_str(), 0, false, false, nullptr, 0, nullptr, 0);
    uint32_t id = bare.AddHandTrack("vide", 30000, "mp4v");
    bare.Track(id).WriteSampleDependency(bytes.data(), 10, 1001, 0, true, 0x20);
    bare.Track(id).FinishWrite(0);
    EXPECT_TRUE(hasBox(bare, id, "mdia.minf.stbl.sdtp"));
    EXPECT_EQ(bare.FindAtom("ftyp"), nullptr);
}

TEST_F(FinishTrack, AnEmptyTrackNameGoesWithItsUserDataWhenNothingElseIsThere)
{
    struct Case {
        const char* name;
        bool otherBox;
        // Null leaves the generated name box as it is, with an empty value.
        const char* value;
        bool nameStays;
        bool udtaStays;
    };
    const Case cases[] = {
        {"empty name alone", false, nullptr, false, false},
        {"empty name beside a copyright", true, nullptr, false, true},
        {"a name", false, "Commentary", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MP4Atom* pTrak = file.AddHandTrak("soun", 1000, "mp4a");
        file.AddDescendantAtoms(pTrak, "udta.name");
        if (c.otherBox)
            file.AddDescendantAtoms(pTrak, "udta.cprt");
        if (c.value) {
            MP4Property* p = nullptr;
            ASSERT_TRUE(pTrak->FindProperty("trak.udta.name.value", &p));
            static_cast<MP4BytesProperty*>(p)->SetValue(reinterpret_cast<const uint8_t*>(c.value),
                                                        uint32_t(std::strlen(c.value)));
        }
        uint32_t id = file.MakeTrack(pTrak);
        // These tracks hold no samples, so FinishWrite also has to manage without a chunk to
        // write.
        file.Track(id).FinishWrite(0);
        EXPECT_EQ(hasBox(file, id, "udta.name"), c.nameStays);
        EXPECT_EQ(hasBox(file, id, "udta"), c.udtaStays);
    }
}

TEST_F(FinishTrack, AHalfByteSizeTableEndsWithItsPadNibble)
{
    MiniTrack t;
    t.sizeBox = stz2Box(4, {});
    std::string path = dir.file("stz2.mp4");
    writeFile(path, buildMiniMovie(t));

    TablesFile modified;
    ASSERT_TRUE(modified.ModifyFile(path));
    uint32_t id = modified.FindTrackId(0);
    MP4Track& track = modified.Track(id);
    // Sizes equal the sample numbers here, which lets the read-back below rebuild the expected
    // bytes from the number alone.
    for (uint32_t size : {1, 2, 3}) {
        Bytes b = sampleBytes(size, size);
        track.WriteSample(b.data(), size, 100, 0, true);
    }
    // Every size reads back at once, the odd last one too.
    EXPECT_EQ(track.GetSampleSize(3), 3u);
    track.FinishWrite(0);
    // The first size of a pair takes the high half: 1 and 2 become 0x12, and 3 with a zero pad
    // becomes 0x30. columnValues is needed because the column has two bytes while the count says
    // three samples.
    EXPECT_EQ(columnValues(modified, id, "mdia.minf.stbl.stz2.entries.entrySize"), (std::vector<uint64_t>{0x12, 0x30}));
    EXPECT_EQ(trakValue(modified, id, "mdia.minf.stbl.stz2.sampleCount"), 3);
    EXPECT_EQ(track.GetMaxSampleSize(), 3u);
    EXPECT_EQ(track.GetTotalOfSampleSizes(), 6u);
    // Closing comes before the second file object opens the same path, so that it reads the
    // finished tables from disk.
    modified.Close();

    TablesFile reread;
    reread.Read(path.c_str());
    MP4Track& back = reread.Track(reread.FindTrackId(0));
    for (uint32_t s = 1; s <= 3; s++) {
        uint8_t* pBytes = nullptr;
        uint32_t n = 0;
        // With a null pointer passed in, ReadSample allocates the buffer, and the test must
        // release it for each sample.
        back.ReadSample(s, &pBytes, &n);
        EXPECT_EQ(Bytes(pBytes, pBytes + n), sampleBytes(s, s));
        MP4ReleaseMemory(pBytes);
    }
}

}  // namespace
}  // namespace vantrel::test::tables
