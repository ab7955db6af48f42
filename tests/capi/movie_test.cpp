// Movie-wide values and property access by path through the C interface:
// the movie time scale and duration, the profile levels with the fallback of
// the visual level to an MPEG-4 Visual configuration, a track's elementary
// stream description, and the path getters and setters.
#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// A track's media keeps its own clock (48000 here) while the movie's duration is counted in the
// movie time scale, 1000 at first. The test fixes what the setter does to the two: it changes the
// units and leaves the stored duration number alone, so a caller who wants the same length in
// seconds has to convert the duration too.
TEST(CInterfaceMovie, TimeScaleChangesAloneAndRefusesZero)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("scale.mp4"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetTimeScale(file), 1000u);
    MP4TrackId track = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    const uint8_t frame[] = {0x21, 0x10};
    // The samples carry no duration of their own and take the track's fixed 1024. 47 of them make
    // 48128 media units; 48128 * 1000 / 48000 is 1002.67, and the expected 1002 shows that the
    // conversion to movie units rounds down.
    for (int i = 0; i < 47; i++)
        ASSERT_TRUE(MP4WriteSample(file, track, frame, sizeof(frame), MP4_INVALID_DURATION, 0, true));
    MP4Duration duration = MP4GetDuration(file);
    EXPECT_EQ(duration, 47u * 1024 * 1000 / 48000);

    {
        LogCapture log;
        // A zero scale would make every conversion divide by zero. The refusal must log exactly
        // one error, and the check after this block makes sure that the old scale of 1000 survived
        // it.
        EXPECT_FALSE(MP4SetTimeScale(file, 0));
        ASSERT_EQ(log.errors().size(), 1u) << log.all();
        EXPECT_NE(log.errors()[0].find("invalid value"), std::string::npos) << log.errors()[0];
    }
    EXPECT_EQ(MP4GetTimeScale(file), 1000u);

    // Nothing is rescaled: 1002 units meant about 1.002 s at 1000 per second and mean 1.67 s at
    // 600.
    EXPECT_TRUE(MP4SetTimeScale(file, 600));
    EXPECT_EQ(MP4GetTimeScale(file), 600u);
    EXPECT_EQ(MP4GetDuration(file), duration);  // the same number, now read in the new units
    // The last argument is the scale wanted for the result: 600 units at 600 per second are one
    // second, so 1000 in milliseconds.
    EXPECT_EQ(MP4ConvertFromMovieDuration(file, 600, 1000), 1000u);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceMovie, PathGettersReadWhatTheNamedGettersRead)
{
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    uint64_t duration = 0, timeScale = 0;
    ASSERT_TRUE(MP4GetIntegerProperty(file, "moov.mvhd.duration", &duration));
    ASSERT_TRUE(MP4GetIntegerProperty(file, "moov.mvhd.timeScale", &timeScale));
    EXPECT_EQ(duration, MP4GetDuration(file));
    EXPECT_EQ(timeScale, MP4GetTimeScale(file));
    // ffprobe's duration of the movie, in seconds.
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    ASSERT_EQ(r.exitCode, 0);
    // ffprobe prints decimal seconds, so the quotient is compared within a millisecond and not for
    // equality.
    EXPECT_NEAR(double(duration) / double(timeScale), std::stod(r.out), 0.001);

    const char* brand = nullptr;
    ASSERT_TRUE(MP4GetStringProperty(file, "ftyp.majorBrand", &brand));
    // The string is compared while the file is still open and is not released here, unlike the
    // buffers that the bytes getters hand out.
    EXPECT_EQ(std::string(brand), probeFormatTag(path, "major_brand"));

    float rate = 0;
    ASSERT_TRUE(MP4GetFloatProperty(file, "moov.mvhd.rate", &rate));
    // The field is 16.16 fixed point, in which normal speed is 0x00010000, so an exact comparison
    // with 1.0 holds.
    EXPECT_EQ(rate, 1.0f);

    // "[n]" picks the n-th box of a type and the n-th value of a field.
    uint64_t secondId = 0;
    // Indexes count from zero in the path and in MP4FindTrackId alike, so both sides of the
    // comparison name the second track.
    ASSERT_TRUE(MP4GetIntegerProperty(file, "moov.trak[1].tkhd.trackId", &secondId));
    EXPECT_EQ(secondId, MP4FindTrackId(file, 1, nullptr, 0));
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceMovie, HaveAtomAnswersWithoutALogLine)
{
    TempDir dir;
    MP4FileRef created = createOrFail(dir.file("plain.mp4"));
    MP4FileRef tagged = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(created, nullptr);
    ASSERT_NE(tagged, nullptr);
    // Capturing starts after both files are open, so their own messages do not count, and it
    // reaches down to the info level: a missing box is an ordinary answer and must not be logged
    // even there.
    LogCapture log(MP4_LOG_INFO);
    EXPECT_FALSE(MP4HaveAtom(created, "moov.udta.meta.ilst"));
    EXPECT_TRUE(MP4HaveAtom(tagged, "moov.udta.meta.ilst"));
    EXPECT_TRUE(MP4HaveAtom(tagged, "moov.trak[1].mdia.minf.smhd"));
    // The file has two tracks, at indexes 0 and 1, so index 2 is the first one past the end.
    EXPECT_FALSE(MP4HaveAtom(tagged, "moov.trak[2]"));
    EXPECT_TRUE(MP4HaveAtom(tagged, ""));
    EXPECT_TRUE(MP4HaveAtom(tagged, nullptr));
    EXPECT_TRUE(log.lines().empty()) << log.all();
    EXPECT_TRUE(MP4Close(tagged, 0));
    EXPECT_TRUE(MP4Close(created, 0));
}

TEST(CInterfaceMovie, PathSettersChangeTheFieldAndRefuseOtherKinds)
{
    TempDir dir;
    std::string path = dir.file("set.mp4");
    MP4FileRef file = createOrFail(path);
    ASSERT_NE(file, nullptr);
    MP4TrackId track = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    ASSERT_NE(track, 0u);

    // With a single track in the file, 7 is not a value that counting tracks would give. Reading
    // it back after the close shows that finishing the file keeps what the caller set.
    EXPECT_TRUE(MP4SetIntegerProperty(file, "moov.mvhd.nextTrackId", 7));
    // One half is exact in the field's 8.8 fixed point (0x0080), which lets the read-back below
    // compare for equality.
    EXPECT_TRUE(MP4SetFloatProperty(file, "moov.mvhd.volume", 0.5f));
    EXPECT_TRUE(MP4SetStringProperty(file, "ftyp.majorBrand", "isom"));
    const uint8_t name[] = {'S', 'o', 'u', 'n', 'd'};
    EXPECT_TRUE(MP4SetBytesProperty(file, "moov.trak[0].udta.name.value", name, sizeof(name)));
    {
        LogCapture log;
        // Three refusals: a number for a string field, a string for a number field, and a field
        // that does not exist. Each logs one error, in call order, so the indexes below match the
        // calls.
        EXPECT_FALSE(MP4SetIntegerProperty(file, "ftyp.majorBrand", 1));
        EXPECT_FALSE(MP4SetStringProperty(file, "moov.mvhd.timeScale", "x"));
        EXPECT_FALSE(MP4SetFloatProperty(file, "moov.mvhd.noSuchField", 1));
        std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 3u) << log.all();
        EXPECT_NE(errors[0].find("type mismatch - property ftyp.majorBrand type "), std::string::npos) << errors[0];
        EXPECT_NE(errors[1].find("type mismatch - property moov.mvhd.timeScale type "), std::string::npos);
        EXPECT_NE(errors[2].find("no such property - moov.mvhd.noSuchField"), std::string::npos) << errors[2];
    }
    // Closing writes the changes out; the getters below use a new handle and so see what reached
    // the file, not values kept in memory.
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    uint64_t next = 0;
    float volume = 0;
    const char* brand = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(MP4GetIntegerProperty(file, "moov.mvhd.nextTrackId", &next));
    EXPECT_TRUE(MP4GetFloatProperty(file, "moov.mvhd.volume", &volume));
    EXPECT_TRUE(MP4GetStringProperty(file, "ftyp.majorBrand", &brand));
    EXPECT_TRUE(MP4GetBytesProperty(file, "moov.trak[0].udta.name.value", &bytes, &size));
    EXPECT_EQ(next, 7u);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(std::string(brand), "isom");
    // The value is raw bytes with a separate length and no terminator, so it is compared by size.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), std::vector<uint8_t>(name, name + sizeof(name)));
    MP4ReleaseMemory(bytes);
    EXPECT_EQ(probeFormatTag(path, "major_brand"), "isom");
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceMovie, EmptyBytesFieldGivesNullAndZero)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("empty.mp4"));
    ASSERT_NE(file, nullptr);
    // A new audio track has an empty name until the file is finished.
    ASSERT_NE(MP4AddAudioTrack(file, 48000, 1024, 0x40), 0u);
    // Both outputs start with values that cannot be right, so a call that succeeded without
    // setting them would fail the checks. An empty field counts as success, with null and 0.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 9;
    EXPECT_TRUE(MP4GetBytesProperty(file, "moov.trak[0].udta.name.value", &bytes, &size));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(MP4Close(file, 0));
}

// ---- Profile levels -------------------------------------------------------------------------------

TEST(CInterfaceMovie, ProfileLevelsReadBackFromTheObjectDescriptor)
{
    TempDir dir;
    std::string path = dir.file("levels.mp4");
    MP4FileRef file = createOrFail(path);
    ASSERT_NE(file, nullptr);
    // Five different values, so that a setter or getter that reached a neighbouring level's field
    // would show.
    EXPECT_TRUE(MP4SetODProfileLevel(file, 0x10));
    EXPECT_TRUE(MP4SetSceneProfileLevel(file, 0x11));
    EXPECT_TRUE(MP4SetGraphicsProfileLevel(file, 0x12));
    MP4SetVideoProfileLevel(file, 0x15);
    MP4SetAudioProfileLevel(file, 0x0F);
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    EXPECT_EQ(MP4GetODProfileLevel(file), 0x10);
    EXPECT_EQ(MP4GetSceneProfileLevel(file), 0x11);
    EXPECT_EQ(MP4GetGraphicsProfileLevel(file), 0x12);
    // Track 0 means no track, so the level can come from the descriptor alone; the raw property
    // read below confirms where it is stored.
    EXPECT_EQ(MP4GetVideoProfileLevel(file, 0), 0x15);
    EXPECT_EQ(MP4GetAudioProfileLevel(file), 0x0F);
    uint64_t raw = 0;
    EXPECT_TRUE(MP4GetIntegerProperty(file, "moov.iods.visualProfileLevelId", &raw));
    EXPECT_EQ(raw, 0x15u);
    EXPECT_TRUE(MP4Close(file, 0));
}

// With no object descriptor in the file, the getter looks in the given track's decoder
// configuration for the bytes 00 00 01 B0 and returns the byte after them, or 0 when there is none
// to return.
TEST(CInterfaceMovie, VisualLevelFallsBackToTheStartCodeOfAnMpeg4VisualConfiguration)
{
    struct Row {
        const char* what;
        uint8_t objectType;
        std::vector<uint8_t> config;
        MP4TrackId ask;  // 0: no track given
        uint8_t level;
    };
    // In the second row the code starts at offset 1, so the level is the 3 at offset 5 and the
    // later 8 is ignored. In the third nothing follows the code, and in the fourth B5 is another
    // code, so both give 0.
    const std::vector<Row> rows = {
        {"level after the start code", 0x20, {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00, 0x00, 0x01, 0xB5}, 1, 0xF5},
        {"first of two start codes", 0x20, {0x01, 0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB0, 0x08}, 1, 3},
        {"start code ends the configuration", 0x20, {0x00, 0x00, 0x01, 0xB0}, 1, 0},
        {"no start code", 0x20, {0x00, 0x00, 0x01, 0xB5, 0x09}, 1, 0},
        {"not MPEG-4 Visual", 0x21, {0x00, 0x00, 0x01, 0xB0, 0xF5}, 1, 0},
        {"no track given", 0x20, {0x00, 0x00, 0x01, 0xB0, 0xF5}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        // The fourth argument, 0, leaves out the "iods" box, which is what forces the fallback.
        MP4FileRef file = MP4CreateEx(dir.file("v.mp4").c_str(), 0, 1, 0, nullptr, 0, nullptr, 0);
        ASSERT_NE(file, nullptr);
        MP4TrackId track = MP4AddVideoTrack(file, 90000, 3000, 64, 48, row.objectType);
        // The rows ask for track 1 by number, so the new track must have that id.
        ASSERT_EQ(track, 1u);
        ASSERT_TRUE(MP4SetTrackESConfiguration(file, track, row.config.data(), uint32_t(row.config.size())));
        LogCapture log;
        EXPECT_EQ(MP4GetVideoProfileLevel(file, row.ask), row.level);
        // The missing descriptor field is logged once, as its own message.
        ASSERT_GE(log.errors().size(), 1u) << log.all();
        EXPECT_NE(log.errors()[0].find("no such property - moov.iods.visualProfileLevelId"), std::string::npos)
            << log.errors()[0];
        // Row by row, also where no level is found, the search through the configuration must add
        // no error of its own.
        EXPECT_EQ(log.errors().size(), 1u) << log.all();
        EXPECT_TRUE(MP4Close(file, 0));
    }
}

// ---- A track's elementary stream description ---------------------------------------------------------------

TEST(CInterfaceMovie, EsDescriptionIsFoundInTheEntryOrOneBoxDeeper)
{
    // The ".mov" fixture keeps its "esds" inside the "wave" box of the entry.
    for (const char* name : {"h264_aac.mp4", "h264_aac.mov"}) {
        SCOPED_TRACE(name);
        std::string path = fixture(name);
        MP4FileRef file = readOrFail(path);
        ASSERT_NE(file, nullptr);
        MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
        ASSERT_NE(audio, 0u);
        // Finding the box one level deeper must not leave an error from the first place looked in.
        LogCapture log;
        EXPECT_EQ(MP4GetTrackEsdsObjectTypeId(file, audio), 0x40);
        uint8_t* config = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(MP4GetTrackESConfiguration(file, audio, &config, &size));
        EXPECT_EQ(std::vector<uint8_t>(config, config + size), probeExtradata(path, "a:0"));
        MP4ReleaseMemory(config);
        // The type is the top five bits of the configuration: a first byte of 0x11, for instance,
        // gives 0x11 >> 3 = 2.
        EXPECT_EQ(MP4GetTrackAudioMpeg4Type(file, audio), 2);  // AAC LC
        EXPECT_TRUE(log.errors().empty()) << log.all();
        EXPECT_TRUE(MP4Close(file, 0));
    }
}

TEST(CInterfaceMovie, EsConfigurationIsReplacedWithoutTheWriteCheck)
{
    TempDir dir;
    std::string path = dir.file("config.mp4");
    // The test works on a copy, so the shared fixture cannot change whatever the setter does.
    writeFile(path, fileBytes(fixture("h264_aac.mp4")));
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    const uint8_t config[] = {0x11, 0x90, 0x56, 0xE5, 0x00};
    EXPECT_TRUE(MP4SetTrackESConfiguration(file, 2, config, sizeof(config)));
    uint8_t* stored = nullptr;
    uint32_t size = 0;
    // Read through the same handle, this shows the value held in memory and says nothing about the
    // file on disk.
    ASSERT_TRUE(MP4GetTrackESConfiguration(file, 2, &stored, &size));
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + size), std::vector<uint8_t>(config, config + sizeof(config)));
    MP4ReleaseMemory(stored);
    {
        // An H.264 track has no elementary stream description.
        LogCapture log;
        EXPECT_FALSE(MP4SetTrackESConfiguration(file, 1, config, sizeof(config)));
        ASSERT_EQ(log.errors().size(), 1u) << log.all();
        EXPECT_NE(log.errors()[0].find("no such property"), std::string::npos) << log.errors()[0];
    }
    EXPECT_TRUE(MP4Close(file, 0));
}

}  // namespace
