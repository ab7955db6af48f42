// A copy of every track of an ffmpeg-made H.264 + AAC file, made through the
// C interface alone: the tracks are built anew from what the interface reads
// of the source (the H.264 configuration with its parameter sets and pixel
// aspect ratio, the AAC object type and decoder configuration), and every
// sample is read and written with its duration, composition offset and sync
// flag, and the edit lists are carried over. ffmpeg must decode the copy
// without a word, and its packets, their times (on the edited timeline) and
// the codec configurations must equal the source's.
#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

uint64_t trackInt(MP4FileRef file, MP4TrackId track, const char* path)
{
    uint64_t value = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, track, path, &value)) << path;
    return value;
}

// A new H.264 track configured like the source's.
MP4TrackId copyH264Track(MP4FileRef src, MP4TrackId id, MP4FileRef dst)
{
    uint8_t profile = 0, level = 0;
    uint32_t lengthSize = 0;
    EXPECT_TRUE(MP4GetTrackH264ProfileLevel(src, id, &profile, &level));
    EXPECT_TRUE(MP4GetTrackH264LengthSize(src, id, &lengthSize));
    uint8_t compatibility = uint8_t(trackInt(src, id, "mdia.minf.stbl.stsd.avc1.avcC.profile_compatibility"));
    MP4TrackId copy = MP4AddH264VideoTrack(dst, MP4GetTrackTimeScale(src, id), MP4_INVALID_DURATION,
                                           MP4GetTrackVideoWidth(src, id), MP4GetTrackVideoHeight(src, id), profile,
                                           compatibility, level, uint8_t(lengthSize - 1));
    EXPECT_NE(copy, 0u);

    uint8_t** seq = nullptr;
    uint32_t* seqSizes = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSizes = nullptr;
    EXPECT_TRUE(MP4GetTrackH264SeqPictHeaders(src, id, &seq, &seqSizes, &pict, &pictSizes));
    for (uint32_t i = 0; seq && seq[i]; i++) {
        MP4AddH264SequenceParameterSet(dst, copy, seq[i], uint16_t(seqSizes[i]));
        MP4ReleaseMemory(seq[i]);
    }
    for (uint32_t i = 0; pict && pict[i]; i++) {
        MP4AddH264PictureParameterSet(dst, copy, pict[i], uint16_t(pictSizes[i]));
        MP4ReleaseMemory(pict[i]);
    }
    MP4ReleaseMemory(seq);
    MP4ReleaseMemory(seqSizes);
    MP4ReleaseMemory(pict);
    MP4ReleaseMemory(pictSizes);

    if (MP4HaveTrackAtom(src, id, "mdia.minf.stbl.stsd.avc1.pasp"))
        EXPECT_EQ(MP4AddPixelAspectRatio(dst, copy,
                                         uint32_t(trackInt(src, id, "mdia.minf.stbl.stsd.avc1.pasp.hSpacing")),
                                         uint32_t(trackInt(src, id, "mdia.minf.stbl.stsd.avc1.pasp.vSpacing"))),
                  copy);
    return copy;
}

// A new MPEG-4 audio track configured like the source's.
MP4TrackId copyAacTrack(MP4FileRef src, MP4TrackId id, MP4FileRef dst)
{
    MP4TrackId copy = MP4AddAudioTrack(dst, MP4GetTrackTimeScale(src, id), MP4GetSampleDuration(src, id, 1),
                                       MP4GetTrackEsdsObjectTypeId(src, id));
    EXPECT_NE(copy, 0u);
    uint8_t* config = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(MP4GetTrackESConfiguration(src, id, &config, &size));
    EXPECT_TRUE(MP4SetTrackESConfiguration(dst, copy, config, size));
    MP4ReleaseMemory(config);
    EXPECT_TRUE(MP4SetTrackIntegerProperty(dst, copy, "mdia.minf.stbl.stsd.mp4a.channels",
                                           uint64_t(MP4GetTrackAudioChannels(src, id))));
    return copy;
}

void copyEdits(MP4FileRef src, MP4TrackId id, MP4FileRef dst, MP4TrackId copy)
{
    uint32_t edits = MP4GetTrackNumberOfEdits(src, id);
    for (MP4EditId e = 1; e <= edits; e++)
        EXPECT_EQ(MP4AddTrackEdit(dst, copy, 0, MP4GetTrackEditMediaStart(src, id, e),
                                  MP4GetTrackEditDuration(src, id, e), MP4GetTrackEditDwell(src, id, e) == 1),
                  e);
    EXPECT_EQ(MP4GetTrackNumberOfEdits(dst, copy), edits);
}

void copySamples(MP4FileRef src, MP4TrackId id, MP4FileRef dst, MP4TrackId copy)
{
    uint32_t count = MP4GetTrackNumberOfSamples(src, id);
    ASSERT_GT(count, 0u);
    for (MP4SampleId s = 1; s <= count; s++) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        MP4Duration duration = 0, offset = 0;
        bool sync = false;
        ASSERT_TRUE(MP4ReadSample(src, id, s, &bytes, &size, nullptr, &duration, &offset, &sync)) << s;
        bool written = MP4WriteSample(dst, copy, bytes, size, duration, offset, sync);
        MP4ReleaseMemory(bytes);
        ASSERT_TRUE(written) << s;
    }
}

TEST(CInterfaceRemux, CopyOfEveryTrackKeepsEveryPacket)
{
    std::string source = fixture("h264_aac.mp4");
    TempDir dir;
    std::string target = dir.file("copy.mp4");

    MP4FileRef src = readOrFail(source);
    ASSERT_NE(src, nullptr);
    MP4FileRef dst = MP4CreateEx(target.c_str(), 0, 1, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(dst, nullptr);
    ASSERT_TRUE(MP4SetTimeScale(dst, MP4GetTimeScale(src)));

    LogCapture log(MP4_LOG_WARNING);
    uint32_t tracks = MP4GetNumberOfTracks(src, nullptr, 0);
    ASSERT_EQ(tracks, 2u);
    for (uint16_t i = 0; i < tracks; i++) {
        MP4TrackId id = MP4FindTrackId(src, i, nullptr, 0);
        std::string entry = MP4GetTrackMediaDataName(src, id);
        MP4TrackId copy = 0;
        if (entry == "avc1")
            copy = copyH264Track(src, id, dst);
        else if (entry == "mp4a")
            copy = copyAacTrack(src, id, dst);
        ASSERT_NE(copy, 0u) << entry;
        copySamples(src, id, dst, copy);
        copyEdits(src, id, dst, copy);
        EXPECT_EQ(MP4GetTrackDuration(dst, copy), MP4GetTrackDuration(src, id)) << entry;
    }
    ASSERT_TRUE(MP4Close(dst, 0));
    ASSERT_TRUE(MP4Close(src, 0));
    EXPECT_TRUE(log.lines().empty()) << log.all();

    EXPECT_EQ(decodeErrors(target), "");
    // The H.264 decoder record is rebuilt from its fields and parameter sets,
    // with the High-profile extension (chroma format, bit depths) that
    // follows from the sequence parameter set: the same record as x264's.
    std::vector<uint8_t> sourceRecord = probeExtradata(source, "v:0");
    std::vector<uint8_t> copyRecord = probeExtradata(target, "v:0");
    ASSERT_EQ(sourceRecord[1], 100);  // High profile
    EXPECT_EQ(hex(copyRecord), hex(sourceRecord));
    std::string sums = frameSums(target);
    EXPECT_NE(sums.find("#extradata 1"), std::string::npos) << sums;
    EXPECT_EQ(sums, frameSums(source));
    EXPECT_EQ(probeStreamField(target, "v:0", "sample_aspect_ratio"), probeStreamField(source, "v:0", "sample_aspect_ratio"));
}

}  // namespace
