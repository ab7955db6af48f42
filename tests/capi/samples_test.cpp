// Samples and time through the C interface: reading into a library buffer
// or the caller's, the failures of a read, writing with the default
// duration, composition offsets and sync flags, sample ids from times, and
// the conversions between time scales.
#include <algorithm>
#include <functional>
#include <sstream>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// Used in three roles below: as a duration passed to a write it asks for the track's default, as a
// conversion's result it reports failure, and between equal time scales it is a plain value that
// must come back unchanged.
constexpr uint64_t kAllOnes = ~uint64_t(0);

// ffprobe's packets of one stream: size, pts and dts in the track's units,
// and the key flag.
struct Packet {
    uint32_t size;
    // Signed, so that the tests can subtract dts from pts and compare with library times cast to
    // int64_t.
    int64_t pts;
    int64_t dts;
    bool key;
};

// Runs ffprobe and turns each CSV line into one Packet, in the order printed, so packet i stands
// beside sample id i + 1. A time that is not a number, such as N/A, makes std::stoll throw and so
// ends the test.
std::vector<Packet> probePackets(const std::string& path, const std::string& stream)
{
    // Edit lists are ignored so that the times stay on the media timeline, the one
    // MP4GetSampleTime answers in. With them applied, the video times would be shifted by the
    // 1024-unit delay.
    CommandResult r = run({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-select_streams", stream,
                           "-show_entries", "packet=size,pts,dts,flags", "-of", "csv=p=0", path});
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a vector.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Packet> packets;
    std::stringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string pts, dts, size, flags;
        // ffprobe prints fields in its own fixed order, pts, dts, size, flags, whatever order
        // -show_entries names them in. These reads must follow the printed order.
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, flags, ',');
        // The key flag is a K in first place: "K__" gives true, "___" gives false.
        packets.push_back({uint32_t(std::stoul(size)), std::stoll(pts), std::stoll(dts), flags.find('K') == 0});
    }
    return packets;
}

// ---- Reading ------------------------------------------------------------------------------------------

TEST(CInterfaceSamples, EverySampleReadsAsFfprobeSeesItsPacket)
{
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    for (MP4TrackId track : {1u, 2u}) {
        SCOPED_TRACE("track " + std::to_string(track));
        std::vector<Packet> packets = probePackets(path, track == 1 ? "v:0" : "a:0");
        // Must stop the test on a mismatch: the loop below takes its bound from the packets and
        // uses the same ids to read samples.
        ASSERT_EQ(packets.size(), MP4GetTrackNumberOfSamples(file, track));
        uint32_t largest = 0;
        for (MP4SampleId id = 1; id <= packets.size(); id++) {
            const Packet& packet = packets[id - 1];
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            MP4Timestamp start = 0;
            MP4Duration duration = 0, offset = 0;
            bool sync = false;
            // A null pointer going in makes the library allocate the buffer, which the caller then
            // frees with MP4ReleaseMemory. The pointer is declared inside the loop so that each
            // read starts from null again.
            ASSERT_TRUE(MP4ReadSample(file, track, id, &bytes, &size, &start, &duration, &offset, &sync)) << id;
            MP4ReleaseMemory(bytes);
            EXPECT_EQ(size, packet.size) << id;
            EXPECT_EQ(int64_t(start), packet.dts) << id;
            // The composition offset is what separates presentation from decoding time, so start
            // plus offset has to equal the packet's pts.
            EXPECT_EQ(int64_t(start + offset), packet.pts) << id;
            EXPECT_EQ(sync, packet.key) << id;
            // The single-value getters are held to what the full read returned, which was itself
            // just compared with ffprobe.
            EXPECT_EQ(MP4GetSampleSize(file, track, id), size);
            EXPECT_EQ(MP4GetSampleTime(file, track, id), start);
            EXPECT_EQ(MP4GetSampleDuration(file, track, id), duration);
            EXPECT_EQ(MP4GetSampleRenderingOffset(file, track, id), offset);
            EXPECT_EQ(MP4GetSampleSync(file, track, id), sync ? 1 : 0);
            largest = std::max(largest, size);
        }
        EXPECT_EQ(MP4GetTrackMaxSampleSize(file, track), largest);
    }
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceSamples, CallersBufferMustHoldTheWholeSample)
{
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(file, nullptr);
    uint32_t size = MP4GetSampleSize(file, 1, 1);
    // With a size of 1 the short capacity below would already be 0 before the call, and the check
    // that a failure resets it would prove nothing.
    ASSERT_GT(size, 1u);
    uint8_t* own = nullptr;
    uint32_t ownSize = 0;
    ASSERT_TRUE(MP4ReadSample(file, 1, 1, &own, &ownSize, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(ownSize, size);

    // Eight bytes of 0xEE follow the room for the sample. The first of them must survive the read,
    // which shows that the copy stops at the sample's end.
    std::vector<uint8_t> buffer(size + 8, 0xEE);
    uint8_t* pointer = buffer.data();
    // In and out: the room offered before the call, the bytes read after it. It has to be set
    // again before the next read.
    uint32_t capacity = size;  // exactly the sample
    ASSERT_TRUE(MP4ReadSample(file, 1, 1, &pointer, &capacity, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pointer, buffer.data());
    EXPECT_EQ(capacity, size);
    EXPECT_TRUE(std::equal(own, own + size, buffer.begin()));
    EXPECT_EQ(buffer[size], 0xEE);

    // A refused read sets the size to 0 but leaves the caller's pointer as it was, so the buffer
    // stays the caller's, and it logs exactly one error.
    capacity = size - 1;  // one byte short
    {
        LogCapture log;
        EXPECT_FALSE(MP4ReadSample(file, 1, 1, &pointer, &capacity, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(capacity, 0u);
        EXPECT_EQ(pointer, buffer.data());
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find("sample buffer is too small"), std::string::npos) << log.errors()[0];
    }
    MP4ReleaseMemory(own);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceSamples, ReadByTimeTakesTheSamplePlayingThen)
{
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(file, nullptr);
    // Video samples last 512 units each.
    struct Row {
        MP4Timestamp when;
        MP4SampleId id;
    };
    // Sample n covers times from (n - 1) * 512 up to but not including n * 512. So 511 is still
    // sample 1, 512 is sample 2, 2560 is sample 6, and 25599 is the last unit of sample 50.
    const std::vector<Row> rows = {{0, 1}, {511, 1}, {512, 2}, {5 * 512, 6}, {50 * 512 - 1, 50}};
    for (const Row& row : rows) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        MP4Timestamp start = 0;
        ASSERT_TRUE(MP4ReadSampleFromTime(file, 1, row.when, &bytes, &size, &start, nullptr, nullptr, nullptr));
        MP4ReleaseMemory(bytes);
        EXPECT_EQ(start, MP4GetSampleTime(file, 1, row.id)) << row.when;
        EXPECT_EQ(size, MP4GetSampleSize(file, 1, row.id)) << row.when;
        EXPECT_EQ(MP4GetSampleIdFromTime(file, 1, row.when, false), row.id) << row.when;
    }
    // The track's end names the id after the last; beyond it nothing is there.
    EXPECT_EQ(MP4GetSampleIdFromTime(file, 1, 50 * 512, false), 51u);
    {
        LogCapture log;
        // One unit past the end, 25601, is where the lookup turns from id 51 to a logged failure
        // with id 0, which no sample has.
        EXPECT_EQ(MP4GetSampleIdFromTime(file, 1, 50 * 512 + 1, false), 0u);
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find("time out of range"), std::string::npos);
    }
    // With want-sync the next sync sample (a key frame every 12 frames).
    EXPECT_EQ(MP4GetSampleIdFromTime(file, 1, 512, true), 13u);
    // Time 0 falls in a sample that is itself a sync sample, so the search stays there. Time 512
    // falls in sample 2 and has to move on to 13.
    EXPECT_EQ(MP4GetSampleIdFromTime(file, 1, 0, true), 1u);
    // On the edited timeline the media starts 1024 units in (the B-frame delay).
    MP4Timestamp start = 0;
    MP4Duration duration = 0;
    // Edit time 0 is media time 1024, and 1024 / 512 = 2 whole samples lie before it, hence sample
    // 3. The start comes back on the edited timeline, as 0 and not 1024.
    EXPECT_EQ(MP4GetSampleIdFromEditTime(file, 1, 0, &start, &duration), 3u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(duration, 512u);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceSamples, EmptySampleReadsWithoutABuffer)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("empty.mp4"));
    ASSERT_NE(file, nullptr);
    MP4TrackId track = MP4AddSubtitleTrack(file, 1000, 320, 60);
    // Null data is accepted with size 0 alone; the same call with size 4 is refused below and adds
    // no sample, as the count of 1 after reopening confirms.
    ASSERT_TRUE(MP4WriteSample(file, track, nullptr, 0, 500, 0, true));
    {
        LogCapture log;
        EXPECT_FALSE(MP4WriteSample(file, track, nullptr, 4, 500, 0, true));
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find("no sample data"), std::string::npos) << log.errors()[0];
    }
    ASSERT_TRUE(MP4Close(file, 0));
    file = readOrFail(dir.file("empty.mp4"));
    uint8_t* bytes = nullptr;
    // Starts at a value other than 0 so that the 0 expected afterwards can only come from the
    // read.
    uint32_t size = 9;
    EXPECT_TRUE(MP4ReadSample(file, track, 1, &bytes, &size, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, track), 1u);
    EXPECT_TRUE(MP4Close(file, 0));
}

// ---- Writing ------------------------------------------------------------------------------------------

TEST(CInterfaceSamples, WrittenSamplesReadBackWithTheirTimesAndFlags)
{
    TempDir dir;
    std::string path = dir.file("written.mp4");
    MP4FileRef file = createOrFail(path);
    ASSERT_NE(file, nullptr);
    // The default duration is 3000 units of a 90000 scale. The final 3 is the size of the length
    // field less one, so the rows' samples begin with a four-byte length.
    MP4TrackId track = MP4AddH264VideoTrack(file, 90000, 3000, 64, 48, 66, 0xC0, 30, 3);
    struct Row {
        std::vector<uint8_t> bytes;
        MP4Duration duration;  // all ones: the default of 3000
        MP4Duration offset;
        bool sync;
        uint32_t flags;  // dependency flags, 0 for a plain write
    };
    const std::vector<Row> rows = {
        {{0, 0, 0, 2, 0x65, 0x88}, kAllOnes, 0, true, 0},
        {{0, 0, 0, 3, 0x41, 0x9A, 0x01}, kAllOnes, 6000, false, 0},
        {{0, 0, 0, 1, 0x01}, 3000, 0, false, 0x08},
        {{0, 0, 0, 2, 0x65, 0x89}, 1500, 0, true, 0x20},
    };
    for (const Row& row : rows) {
        // Both kinds of write go into one track: two plain samples first, then two with dependency
        // flags, so the flags start partway through.
        if (row.flags)
            ASSERT_TRUE(MP4WriteSampleDependency(file, track, row.bytes.data(), uint32_t(row.bytes.size()),
                                                 row.duration, row.offset, row.sync, row.flags));
        else
            ASSERT_TRUE(MP4WriteSample(file, track, row.bytes.data(), uint32_t(row.bytes.size()), row.duration,
                                       row.offset, row.sync));
    }
    // A sample still in the open chunk can be read while writing.
    uint8_t* early = nullptr;
    uint32_t earlySize = 0;
    ASSERT_TRUE(MP4ReadSample(file, track, 2, &early, &earlySize, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(early, early + earlySize), rows[1].bytes);
    MP4ReleaseMemory(early);
    // Offsets can be changed until the file is closed.
    EXPECT_TRUE(MP4SetSampleRenderingOffset(file, track, 3, 3000));
    // Three samples of 3000, two of them by the default, and one of 1500 make 10500. Changing an
    // offset leaves this sum alone.
    EXPECT_EQ(MP4GetTrackDuration(file, track), 3000u * 3 + 1500);
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    MP4Timestamp expectedStart = 0;
    // Kept apart from the rows because sample 3 was written with offset 0 and then changed to
    // 3000.
    const std::vector<MP4Duration> offsets = {0, 6000, 3000, 0};
    for (MP4SampleId id = 1; id <= rows.size(); id++) {
        const Row& row = rows[id - 1];
        SCOPED_TRACE("sample " + std::to_string(id));
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        MP4Timestamp start = 0;
        MP4Duration duration = 0, offset = 0;
        bool sync = false;
        ASSERT_TRUE(MP4ReadSample(file, track, id, &bytes, &size, &start, &duration, &offset, &sync));
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), row.bytes);
        MP4ReleaseMemory(bytes);
        EXPECT_EQ(start, expectedStart);
        EXPECT_EQ(duration, row.duration == kAllOnes ? 3000u : row.duration);
        EXPECT_EQ(offset, offsets[id - 1]);
        EXPECT_EQ(sync, row.sync);
        // A start is the sum of the durations before it: 0, 3000, 6000, 9000. The offsets play no
        // part in it.
        expectedStart += duration;
    }
    // The dependency flags went into the track's "sdtp", which only a
    // dependency write starts; a file with it is marked "avc1".
    EXPECT_TRUE(MP4HaveTrackAtom(file, track, "mdia.minf.stbl.sdtp"));
    EXPECT_NE(probeFormatTag(path, "compatible_brands").find("avc1"), std::string::npos);
    EXPECT_TRUE(MP4Close(file, 0));

    std::vector<Packet> packets = probePackets(path, "v:0");
    ASSERT_EQ(packets.size(), 4u);
    // ffprobe reads the same offsets independently of the library: pts less dts is 6000 for sample
    // 2 and the changed 3000 for sample 3.
    EXPECT_EQ(packets[1].pts - packets[1].dts, 6000);
    EXPECT_EQ(packets[2].pts - packets[2].dts, 3000);
    EXPECT_TRUE(packets[3].key);
    EXPECT_FALSE(packets[2].key);
}

// ---- Time conversion --------------------------------------------------------------------------------------

TEST(CInterfaceTime, ConversionsRoundDownExactlyOrHalfUpInDoublePrecision)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("time.mp4"));
    ASSERT_NE(file, nullptr);
    MP4TrackId track = MP4AddAudioTrack(file, 90000, 1024, 0x40);
    ASSERT_TRUE(MP4SetTimeScale(file, 600));
    struct Row {
        const char* what;
        // A callable, so that each conversion runs in the loop at the end, next to its own
        // message. The lambdas hold file and the tracks by reference, so the file must stay open
        // until that loop is done.
        std::function<uint64_t()> convert;
        uint64_t expected;
    };
    // A media time scale of 3 x 2^24: a third of a power of two has a
    // fraction of 2/3 or 1/3.
    MP4TrackId odd = MP4AddAudioTrack(file, 3u << 24, 1024, 0x40);
    // Each result is value * new scale / old scale. 89 * 1000 / 90000 is 0.99 and gives 0; 601 *
    // 1000 / 600 is 1001.67 and gives 1001. In the last two rows the product is 2^63, which fits
    // 64 bits, then 2^65, which does not; 2^41 / 3 = 733007751850.67 therefore rounds up to
    // ...851, where the exact path would round down.
    const std::vector<Row> rows = {
        {"track to ms", [&] { return MP4ConvertFromTrackDuration(file, track, 90000, 1000); }, 1000},
        {"track timestamp to ms rounds down", [&] { return MP4ConvertFromTrackTimestamp(file, track, 89, 1000); }, 0},
        {"ms to track", [&] { return MP4ConvertToTrackTimestamp(file, track, 1001, 1000); }, 90090},
        {"ms to track duration", [&] { return MP4ConvertToTrackDuration(file, track, 3, 1000); }, 270},
        {"movie to ms", [&] { return MP4ConvertFromMovieDuration(file, 601, 1000); }, 1001},
        {"equal scales keep all ones", [&] { return MP4ConvertFromTrackDuration(file, track, kAllOnes, 90000); },
         kAllOnes},
        {"scale 0 fails", [&] { return MP4ConvertToTrackDuration(file, track, 5, 0); }, kAllOnes},
        // 38 + 25 bits fit: exact, rounded down (2^39 / 3 = 183251937962.67).
        {"exact path", [&] { return MP4ConvertFromTrackDuration(file, odd, uint64_t(1) << 38, 1u << 25); },
         183251937962u},
        // 40 + 25 bits do not: double precision, rounded half up (2^41 / 3).
        {"double path", [&] { return MP4ConvertFromTrackDuration(file, odd, uint64_t(1) << 40, 1u << 25); },
         733007751851u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.convert(), row.expected) << row.what;
    EXPECT_TRUE(MP4Close(file, 0));
}

}  // namespace
