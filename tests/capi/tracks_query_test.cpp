// Track queries through the C interface on files made by ffmpeg, with ffprobe
// as the oracle: the track list by type and object type, the kind, codec,
// timing, size and rate of each track, the H.264 and AAC configurations, and
// the path getters and setters below a track.
#include <algorithm>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// All 64 bits set is how the 64-bit duration getters say they have no answer: the samples of a
// track differ in length, or the edit asked for is past the last one.
constexpr uint64_t kAllOnes = ~uint64_t(0);

// ---- The track list ---------------------------------------------------------------------------------

TEST(CInterfaceTrackList, TracksAreCountedAndFoundByTypeAndObjectType)
{
    // MPEG-4 Visual, AAC LC, AAC LTP, AC-3, tx3g.
    MP4FileRef file = readOrFail(fixture("tracks_multi.mp4"));
    ASSERT_NE(file, nullptr);
    // One question to MP4GetNumberOfTracks. A null type takes in tracks of every type, and subtype
    // 0 leaves the object type untested.
    struct Row {
        const char* type;
        uint8_t subType;
        uint32_t count;
    };
    // The rows add up: 1 video, 3 sound and 1 subtitle track make the 5 of the first row. "video"
    // and "vide" name the same type, and a type with no track counts 0 instead of failing.
    const std::vector<Row> rows = {
        {nullptr, 0, 5}, {"video", 0, 1}, {"vide", 0x20, 1}, {"vide", 0x21, 0},
        {"soun", 0, 3},  {"sbtl", 0, 1},    {"sbtl", 7, 1},    // the subtype only tests audio and video
        {"text", 0, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MP4GetNumberOfTracks(file, row.type, row.subType), row.count)
            << (row.type ? row.type : "(any)") << " " << int(row.subType);

    // The index starts at 0 and counts just the tracks that match. The ids here run from 1 (video)
    // through 2, 3 and 4 (sound) to 5 (subtitles), so index 1 among "soun" is track 3, while index
    // 4 among all tracks is track 5.
    EXPECT_EQ(MP4FindTrackId(file, 0, nullptr, 0), 1u);
    EXPECT_EQ(MP4FindTrackId(file, 4, nullptr, 0), 5u);
    EXPECT_EQ(MP4FindTrackId(file, 0, "soun", 0), 2u);
    EXPECT_EQ(MP4FindTrackId(file, 1, "soun", 0), 3u);
    EXPECT_EQ(MP4FindTrackId(file, 2, "sound", 0), 4u);
    // With an object type the index runs over the tracks of that object type: 2 and 3 match 0x40,
    // so index 1 is still track 3.
    EXPECT_EQ(MP4FindTrackId(file, 1, "soun", 0x40), 3u);
    {
        LogCapture log;
        // The three sound tracks have indexes 0 to 2, so 3 is the first index out of range. The
        // answer is id 0 together with one error line that names the index and the type.
        EXPECT_EQ(MP4FindTrackId(file, 3, "soun", 0), 0u);
        ASSERT_EQ(log.errors().size(), 1u) << log.all();
        EXPECT_NE(log.errors()[0].find("Track index doesn't exist - track 3 type soun"), std::string::npos)
            << log.errors()[0];
        // Without this the line of the lookup above would still be counted, and the size below
        // would be 2.
        log.clear();
        EXPECT_EQ(MP4FindTrackId(file, 5, nullptr, 0), 0u);
        EXPECT_EQ(log.errors().size(), 1u) << log.all();
    }
    // The opposite direction, from an id to its zero-based place in the file. An id that is not
    // there gives 0xFFFF, because 0 is a real index.
    EXPECT_EQ(MP4FindTrackIndex(file, 1), 0);
    EXPECT_EQ(MP4FindTrackIndex(file, 5), 4);
    EXPECT_EQ(MP4FindTrackIndex(file, 6), 0xFFFF);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceTrackList, ObjectTypeCountSkipsAudioTracksWithoutADescription)
{
    // Two AAC tracks and an AC-3 track, whose entry has no "esds": it is
    // not MPEG-4 audio, and must not stop the count.
    MP4FileRef file = readOrFail(fixture("tracks_multi.mp4"));
    ASSERT_NE(file, nullptr);
    uint32_t count = 0;
    // Both results are copied out of the block so they can be checked once the capture is over.
    std::vector<std::string> errors;
    {
        LogCapture log;
        count = MP4GetNumberOfTracks(file, "audio", 0x40);
        errors = log.errors();
    }
    // Three sound tracks less the AC-3 one leaves 2. The empty error list matters as much: passing
    // over a track of another kind is not an error.
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(errors.empty());
    // Finding the second MPEG-4 audio track passes over the AC-3 one too.
    EXPECT_NE(MP4FindTrackId(file, 1, "audio", 0x40), 0u);
    EXPECT_TRUE(MP4Close(file, 0));
}

// ---- Kind, codec and timing against ffprobe --------------------------------------------------------------

TEST(CInterfaceTrackFacts, EveryTrackReadsAsFfprobeSeesIt)
{
    for (const char* name : {"h264_aac.mp4", "tracks_multi.mp4", "tracks_h264_aac.mp4"}) {
        SCOPED_TRACE(name);
        std::string path = fixture(name);
        MP4FileRef file = readOrFail(path);
        ASSERT_NE(file, nullptr);
        uint32_t tracks = MP4GetNumberOfTracks(file, nullptr, 0);
        ASSERT_GT(tracks, 0u);
        // The loop index serves twice: as the library's track index, and as ffprobe's stream
        // number. The comparison therefore relies on both sides listing the tracks in the same
        // order. The track id is used for library calls alone.
        for (uint16_t i = 0; i < tracks; i++) {
            MP4TrackId id = MP4FindTrackId(file, i, nullptr, 0);
            std::string stream = std::to_string(i);
            SCOPED_TRACE("track " + std::to_string(id));
            std::string type = MP4GetTrackType(file, id);
            std::string kind = probeStreamField(path, stream, "codec_type");
            // Whatever ffprobe calls neither video nor audio is expected to be "sbtl". That holds
            // for the files listed above; a fixture with another kind of track would need its own
            // case here.
            EXPECT_EQ(type, kind == "video" ? "vide" : kind == "audio" ? "soun" : "sbtl");
            EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, id)), probeStreamField(path, stream, "codec_tag_string"));
            // ffprobe prints the time base as a fraction, so a time scale of 12800 is compared as
            // "1/12800".
            EXPECT_EQ("1/" + std::to_string(MP4GetTrackTimeScale(file, id)), probeStreamField(path, stream, "time_base"));
            EXPECT_EQ(std::to_string(MP4GetTrackNumberOfSamples(file, id)), probeStreamField(path, stream, "nb_frames"));
            uint64_t mdhdDuration = 0;
            EXPECT_TRUE(MP4GetTrackIntegerProperty(file, id, "mdia.mdhd.duration", &mdhdDuration));
            EXPECT_EQ(MP4GetTrackDuration(file, id), mdhdDuration);
            // Converting a duration into the time scale it already has must give the same number
            // back, with nothing lost to rounding.
            EXPECT_EQ(MP4ConvertFromTrackDuration(file, id, MP4GetTrackDuration(file, id), MP4GetTrackTimeScale(file, id)),
                      mdhdDuration);
            if (type == "vide") {
                EXPECT_EQ(std::to_string(MP4GetTrackVideoWidth(file, id)), probeStreamField(path, stream, "width"));
                EXPECT_EQ(std::to_string(MP4GetTrackVideoHeight(file, id)), probeStreamField(path, stream, "height"));
                // A track without audio channels answers -1, which cannot be mistaken for a count.
                EXPECT_EQ(MP4GetTrackAudioChannels(file, id), -1);
            }
        }
        EXPECT_TRUE(MP4Close(file, 0));
    }
}

TEST(CInterfaceTrackFacts, AudioChannelsAreTheSampleEntrysCount)
{
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    // The library is asked by track id and ffprobe by stream kind: track 2 is the first audio
    // stream of this file, "a:0".
    EXPECT_EQ(std::to_string(MP4GetTrackAudioChannels(file, 2)), probeStreamField(path, "a:0", "channels"));
    EXPECT_TRUE(MP4Close(file, 0));
    // The "ac-3" entry names its count differently: no channel field.
    file = readOrFail(fixture("ac3_stereo.mp4"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetTrackAudioChannels(file, 1), -1);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceTrackFacts, FrameRateAndFixedDurationFollowTheTables)
{
    // 50 frames over 2 seconds, each 512 units; the AAC track's last frame
    // is shorter, so its time table has two rows.
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(file, nullptr);
    // 50 frames in 2 seconds make 25 a second; equally, 12800 units a second at 512 a frame make
    // 25.
    EXPECT_DOUBLE_EQ(MP4GetTrackVideoFrameRate(file, 1), 25.0);
    EXPECT_EQ(MP4GetTrackFixedSampleDuration(file, 1), 512u);
    uint64_t rows = 0;
    // Confirms the fixture before relying on it: with a single row in the time table the samples
    // would share one duration, and the check below would be asking about something else.
    ASSERT_TRUE(MP4GetTrackIntegerProperty(file, 2, "mdia.minf.stbl.stts.entryCount", &rows));
    ASSERT_EQ(rows, 2u);
    EXPECT_EQ(MP4GetTrackFixedSampleDuration(file, 2), kAllOnes);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceTrackFacts, BitRateIsTheStatedOneOrTheMeanOverTheDuration)
{
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    LogCapture log;
    // H.264 states none: the sizes over the media duration in milliseconds.
    uint64_t bytes = 0;
    // Sample ids start at 1, so the loop has to include the count itself to reach the last sample.
    for (MP4SampleId s = 1; s <= MP4GetTrackNumberOfSamples(file, 1); s++)
        bytes += MP4GetSampleSize(file, 1, s);
    uint64_t ms = MP4ConvertFromTrackDuration(file, 1, MP4GetTrackDuration(file, 1), 1000);
    ASSERT_EQ(ms, 2000u);
    // The factor 8000 is 8 bits a byte times 1000 milliseconds a second. For example, 10000 bytes
    // over 2000 ms give 40000 bits a second. The division is in whole numbers and drops any
    // remainder, and ms was checked above, so it is not 0.
    EXPECT_EQ(MP4GetTrackBitRate(file, 1), bytes * 8000 / ms);
    EXPECT_EQ(std::to_string(MP4GetTrackBitRate(file, 1)), probeStreamField(path, "v:0", "bit_rate"));
    // AAC states its mean rate in the elementary stream description.
    uint64_t stated = 0;
    ASSERT_TRUE(MP4GetTrackIntegerProperty(file, 2, "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.avgBitrate", &stated));
    // A stated rate of 0 would not show that the getter prefers the stated value, so the fixture
    // must carry a real one.
    ASSERT_NE(stated, 0u);
    EXPECT_EQ(MP4GetTrackBitRate(file, 2), stated);
    EXPECT_TRUE(log.errors().empty()) << log.all();
    EXPECT_TRUE(MP4Close(file, 0));

    // A track with no samples yet has no duration and no rate.
    TempDir dir;
    MP4FileRef created = createOrFail(dir.file("empty.mp4"));
    // The track is described but no sample is written, so both size and duration are 0. The rate
    // getters must answer 0 here without dividing by that duration.
    MP4TrackId video = MP4AddH264VideoTrack(created, 90000, 3000, 64, 48, 66, 0, 30, 3);
    EXPECT_EQ(MP4GetTrackBitRate(created, video), 0u);
    EXPECT_DOUBLE_EQ(MP4GetTrackVideoFrameRate(created, video), 0.0);
    EXPECT_TRUE(MP4Close(created, 0));
}

TEST(CInterfaceTrackFacts, AudioObjectTypeComesFromTheDecoderConfiguration)
{
    // Two rows expect type 0 for different reasons, and the log tells them apart: the AC-3 track
    // lacks the description and logs an error, while the video track has one that is not audio and
    // stays silent.
    struct Row {
        const char* file;
        MP4TrackId track;
        uint8_t type;
        bool logs;  // a track without an elementary stream description
    };
    const std::vector<Row> rows = {
        {"h264_aac.mp4", 2, 2, false},      // LC
        {"tracks_multi.mp4", 3, 4, false},  // LTP
        {"ac3_stereo.mp4", 1, 0, true},
        {"tracks_multi.mp4", 1, 0, false},  // MPEG-4 Visual: not MPEG-4 audio
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.track));
        MP4FileRef file = readOrFail(fixture(row.file));
        ASSERT_NE(file, nullptr);
        LogCapture log;
        EXPECT_EQ(MP4GetTrackAudioMpeg4Type(file, row.track), row.type);
        // Comparing the two flags checks both directions: a missing error fails the test just as
        // an unexpected one does.
        EXPECT_EQ(!log.errors().empty(), row.logs) << log.all();
        EXPECT_TRUE(MP4Close(file, 0));
    }
}

// ---- H.264 configuration ------------------------------------------------------------------------------------

TEST(CInterfaceTrackFacts, H264ConfigurationMatchesTheDecoderRecord)
{
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    // ffprobe's extradata is the whole "avcC" record.
    std::vector<uint8_t> avcC = probeExtradata(path, "v:0");
    // The code below reads bytes up to index 4 and copies the first five, so a short record has to
    // stop the test here.
    ASSERT_GT(avcC.size(), 8u);

    uint8_t profile = 0, level = 0;
    uint32_t lengthSize = 0;
    ASSERT_TRUE(MP4GetTrackH264ProfileLevel(file, 1, &profile, &level));
    ASSERT_TRUE(MP4GetTrackH264LengthSize(file, 1, &lengthSize));
    // In the record, byte 0 is the version, byte 1 the profile, byte 2 the compatibility flags and
    // byte 3 the level.
    EXPECT_EQ(profile, avcC[1]);
    EXPECT_EQ(level, avcC[3]);
    EXPECT_EQ(std::to_string(level), probeStreamField(path, "v:0", "level"));
    // The low two bits of byte 4 hold the length size minus one, so bits 11 mean lengths of 4
    // bytes. The other six bits are reserved and masked off.
    EXPECT_EQ(lengthSize, uint32_t(avcC[4] & 3) + 1);

    uint8_t** seq = nullptr;
    uint32_t* seqSizes = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSizes = nullptr;
    // The call hands out two lists of parameter sets with a parallel list of sizes for each. A
    // null pointer ends a list, and the caller has to release each set as well as the four arrays.
    ASSERT_TRUE(MP4GetTrackH264SeqPictHeaders(file, 1, &seq, &seqSizes, &pict, &pictSizes));
    ASSERT_TRUE(seq && seqSizes && pict && pictSizes);
    // The record as the parameter sets rebuild it: one SPS, one PPS.
    ASSERT_NE(seq[0], nullptr);
    // A second set would make the counts written into the rebuilt record wrong, so the test stops
    // unless the list ends after one.
    ASSERT_EQ(seq[1], nullptr);
    EXPECT_EQ(seqSizes[1], 0u);
    ASSERT_NE(pict[0], nullptr);
    ASSERT_EQ(pict[1], nullptr);
    std::vector<uint8_t> rebuilt(avcC.begin(), avcC.begin() + 5);
    // The low five bits hold the number of sequence sets and the top three are reserved ones: 0xE0
    // with a count of 1 is 0xE1. The picture set count further down is a plain byte.
    rebuilt.push_back(0xE1);
    // Set sizes are 16 bits with the high byte first: a size of 0x0119 is written as 01 19.
    rebuilt.push_back(uint8_t(seqSizes[0] >> 8));
    rebuilt.push_back(uint8_t(seqSizes[0]));
    rebuilt.insert(rebuilt.end(), seq[0], seq[0] + seqSizes[0]);
    rebuilt.push_back(1);
    rebuilt.push_back(uint8_t(pictSizes[0] >> 8));
    rebuilt.push_back(uint8_t(pictSizes[0]));
    rebuilt.insert(rebuilt.end(), pict[0], pict[0] + pictSizes[0]);
    // Some profiles put further fields after the picture sets, so just the part that was rebuilt
    // is compared. The minimum keeps the range inside the record; if the rebuilt bytes are longer,
    // the strings differ and the test fails without reading past the end.
    EXPECT_EQ(hex(std::vector<uint8_t>(avcC.begin(), avcC.begin() + std::min(avcC.size(), rebuilt.size()))),
              hex(rebuilt));
    // The sets go first, because their pointers are stored in the arrays released after them.
    MP4ReleaseMemory(seq[0]);
    MP4ReleaseMemory(pict[0]);
    MP4ReleaseMemory(seq);
    MP4ReleaseMemory(seqSizes);
    MP4ReleaseMemory(pict);
    MP4ReleaseMemory(pictSizes);

    // An AAC track answers true with nothing.
    seq = reinterpret_cast<uint8_t**>(1);
    pict = reinterpret_cast<uint8_t**>(1);
    EXPECT_TRUE(MP4GetTrackH264SeqPictHeaders(file, 2, &seq, &seqSizes, &pict, &pictSizes));
    EXPECT_EQ(seq, nullptr);
    EXPECT_EQ(seqSizes, nullptr);
    EXPECT_EQ(pict, nullptr);
    EXPECT_EQ(pictSizes, nullptr);
    EXPECT_TRUE(MP4Close(file, 0));
}

// ---- Edits --------------------------------------------------------------------------------------------------

TEST(CInterfaceTrackFacts, EditCountAndTotalDuration)
{
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetTrackNumberOfEdits(file, 1), 1u);
    uint64_t segment = 0;
    ASSERT_TRUE(MP4GetTrackIntegerProperty(file, 1, "edts.elst.entries[0].segmentDuration", &segment));
    // Edit 0 asks for the total of the whole list, and edit n for the total up to and including
    // edit n. With a single edit both give its segment duration, and 2 is past the end. Edit ids
    // start at 1, whereas the index in the property path starts at 0.
    EXPECT_EQ(MP4GetTrackEditTotalDuration(file, 1, 0), segment);
    EXPECT_EQ(MP4GetTrackEditTotalDuration(file, 1, 1), segment);
    EXPECT_EQ(MP4GetTrackEditTotalDuration(file, 1, 2), kAllOnes);
    EXPECT_TRUE(MP4Close(file, 0));

    // A track without an edit list: 0 edits, asked without a line.
    TempDir dir;
    MP4FileRef created = createOrFail(dir.file("noedits.mp4"));
    MP4TrackId track = MP4AddAudioTrack(created, 48000, 1024, 0x40);
    LogCapture log;
    EXPECT_EQ(MP4GetTrackNumberOfEdits(created, track), 0u);
    EXPECT_TRUE(log.errors().empty()) << log.all();
    EXPECT_EQ(MP4GetTrackEditTotalDuration(created, track, 0), kAllOnes);
    EXPECT_TRUE(MP4Close(created, 0));
}

// ---- Track properties by path -------------------------------------------------------------------------------------

TEST(CInterfaceTrackProperties, PathsBelowTheTrackReadAndWriteItsFields)
{
    TempDir dir;
    std::string path = dir.file("props.mp4");
    // MP4Modify writes to the file it opens, so the test works on a copy and leaves the shared
    // fixture as it was.
    writeFile(path, fileBytes(fixture("h264_aac.mp4")));
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);

    uint64_t flags = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, 2, "tkhd.flags", &flags));
    EXPECT_EQ(flags, 3u);  // enabled, in movie
    const char* handler = nullptr;
    EXPECT_TRUE(MP4GetTrackStringProperty(file, 2, "mdia.hdlr.handlerType", &handler));
    EXPECT_EQ(std::string(handler), "soun");
    // The star stands for the sample entry whatever its name, so the path need not say which codec
    // the track uses.
    EXPECT_TRUE(MP4HaveTrackAtom(file, 1, "mdia.minf.stbl.stsd.*.pasp"));
    // A null path asks about the track itself.
    EXPECT_TRUE(MP4HaveTrackAtom(file, 1, nullptr));
    EXPECT_FALSE(MP4HaveTrackAtom(file, 2, "mdia.minf.stbl.stsd.*.pasp"));
    {
        LogCapture log;
        uint64_t untouched = 7;
        // The handler type is read as a string above, so asking for it as an integer must fail and
        // leave the caller's variable alone.
        EXPECT_FALSE(MP4GetTrackIntegerProperty(file, 2, "mdia.hdlr.handlerType", &untouched));
        EXPECT_EQ(untouched, 7u);
        ASSERT_EQ(log.errors().size(), 1u);
        // The message gives the full path from the root. Track id 2 shows up as trak[1], since the
        // path counts tracks from 0.
        EXPECT_NE(log.errors()[0].find("type mismatch - property moov.trak[1].mdia.hdlr.handlerType type "),
                  std::string::npos)
            << log.errors()[0];
    }

    // The flags were 3, that is 1 (enabled) plus 2 (in movie); writing 1 clears the second.
    EXPECT_TRUE(MP4SetTrackIntegerProperty(file, 2, "tkhd.flags", 1));
    EXPECT_TRUE(MP4SetTrackFloatProperty(file, 2, "tkhd.volume", 0.5f));
    EXPECT_TRUE(MP4SetTrackIntegerProperty(file, 1, "mdia.minf.stbl.stsd.*.pasp.hSpacing", 4));
    EXPECT_TRUE(MP4SetTrackIntegerProperty(file, 1, "mdia.minf.stbl.stsd.*.pasp.vSpacing", 3));
    // The changes have to be on disk before ffprobe and the second reading look at them, so the
    // close must succeed for the rest to mean anything.
    ASSERT_TRUE(MP4Close(file, 0));

    // An outside reader sees the two spacings as one ratio, horizontal to vertical.
    EXPECT_EQ(probeStreamField(path, "v:0", "sample_aspect_ratio"), "4:3");
    file = readOrFail(path);
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, 2, "tkhd.flags", &flags));
    EXPECT_EQ(flags, 1u);
    float volume = 0;
    EXPECT_TRUE(MP4GetTrackFloatProperty(file, 2, "tkhd.volume", &volume));
    // Exact comparison is fine for this value: the volume is stored as 8.8 fixed point, where 0.5
    // is 0x0080 with nothing rounded.
    EXPECT_EQ(volume, 0.5f);
    EXPECT_TRUE(MP4Close(file, 0));
}

}  // namespace
