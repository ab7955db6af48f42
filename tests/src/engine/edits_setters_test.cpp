// The setters of track and movie facts, read back by ffprobe where it shows
// them and by our reader after the file is closed and opened again:
// language, name, media time scale, decoder configuration, the writers of
// samples and their guard, the movie time scale, the profile levels of the
// initial object descriptor and the session SDP text.
#include <gtest/gtest.h>

#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// A copy of a fixture, opened for modification while the object lives.
class ModifiedCopy {
public:
    // Works on a copy because Modify writes into the file it opens, and the fixture is shared by
    // other tests. The result is kept in ok_ instead of being asserted, since the ASSERT macros
    // return from the function and cannot be used in a constructor. A test therefore has to check
    // ok() before it touches file().
    explicit ModifiedCopy(const std::string& name)
    {
        path_ = dir_.file(name);
        copyFile(fixture(name), path_);
        file_ = std::make_unique<MP4File>();
        ok_ = file_->Modify(path_.c_str());
    }
    bool ok() const { return ok_; }
    MP4File& file() { return *file_; }
    // Turns a position in the movie into the id the setters expect. In h264_aac.mp4 the tests take
    // position 0 as the video track and position 1 as the audio track.
    uint32_t trackId(uint32_t index) { return file_->GetTrackAt(index)->GetId(); }
    // Closes the file and opens it again for reading.
    MP4File& reopen()
    {
        // Close must come first, as it writes the changes to disk. Replacing the object then
        // destroys the old one, so references from file() and property pointers taken earlier are
        // dead after this call; use the returned reference instead.
        file_->Close();
        file_ = std::make_unique<MP4File>();
        file_->Read(path_.c_str());
        return *file_;
    }
    const std::string& path() const { return path_; }

private:
    // Members are destroyed in reverse order, so declaring the folder first keeps it in place
    // until file_ is gone.
    TempDir dir_;
    std::string path_;
    std::unique_ptr<MP4File> file_;
    bool ok_ = false;
};

TEST(TrackSetters, LanguageReadsBackInFfprobe)
{
    ModifiedCopy copy("h264_aac.mp4");
    ASSERT_TRUE(copy.ok());
    EXPECT_TRUE(copy.file().SetTrackLanguage(copy.trackId(1), "rus"));
    EXPECT_TRUE(copy.file().SetTrackLanguage(copy.trackId(0), "fra"));
    // An unknown id is reported by an exception, not by a false result.
    EXPECT_EQ(thrownText([&] { copy.file().SetTrackLanguage(9, "eng"); }), "Track id 9 doesn't exist");
    copy.reopen();
    EXPECT_EQ(probeLanguage(copy.path(), 1), "rus");
    EXPECT_EQ(probeLanguage(copy.path(), 0), "fra");
    // Three letters of the code and the terminating zero.
    char code[4] = {};
    EXPECT_TRUE(copy.file().GetTrackLanguage(copy.trackId(1), code));
    EXPECT_STREQ(code, "rus");
    // The track id is valid here, so the refusal comes from the read mode that reopen() left the
    // file in.
    EXPECT_EQ(thrownText([&] { copy.file().SetTrackLanguage(copy.trackId(1), "eng"); }),
              "operation not permitted in read mode");
}

TEST(TrackSetters, NameIsStoredAndAnEmptyNameIsDropped)
{
    ModifiedCopy copy("h264_aac.mp4");
    ASSERT_TRUE(copy.ok());
    // This reference is good only until reopen() below, which destroys the object behind it. After
    // that the test uses back.
    MP4File& f = copy.file();
    // No name box yet: it is made.
    EXPECT_EQ(f.FindTrackAtom(copy.trackId(0), "udta.name"), nullptr);
    // Cyrillic letters take two bytes each in UTF-8, so the comparison after reopening shows that
    // the bytes pass through unchanged.
    EXPECT_TRUE(f.SetTrackName(copy.trackId(0), "Видео"));
    EXPECT_TRUE(f.SetTrackName(copy.trackId(1), "Commentary"));
    // The track has a name at this point, so setting an empty one has to remove it. The lookup
    // then returns false instead of handing out an empty string.
    EXPECT_TRUE(f.SetTrackName(copy.trackId(1), ""));
    char* name = nullptr;
    EXPECT_FALSE(f.GetTrackName(copy.trackId(1), &name));

    MP4File& back = copy.reopen();
    ASSERT_TRUE(back.GetTrackName(copy.trackId(0), &name));
    EXPECT_STREQ(name, "Видео");
    // The getter hands out memory that the caller releases. The pointer is cleared as well, so
    // that the last check can tell that a failed lookup hands out nothing.
    MP4ReleaseMemory(name);
    name = nullptr;
    EXPECT_FALSE(back.GetTrackName(copy.trackId(1), &name));
    EXPECT_EQ(name, nullptr);
}

TEST(TrackSetters, TimeScaleRefusesZero)
{
    ModifiedCopy copy("h264_aac.mp4");
    ASSERT_TRUE(copy.ok());
    uint32_t audio = copy.trackId(1);
    // Zero is refused before anything is stored: the next line still finds the fixture's 44100.
    EXPECT_EQ(thrownText([&] { copy.file().SetTrackTimeScale(audio, 0); }), "invalid value");
    EXPECT_EQ(copy.file().GetTrackTimeScale(audio), 44100u);
    copy.file().SetTrackTimeScale(audio, 48000);
    EXPECT_EQ(copy.file().GetTrackTimeScale(audio), 48000u);
}

TEST(TrackSetters, DecoderConfigurationIsAddedOrReplaced)
{
    TempDir dir;
    std::string path = dir.file("config.m4a");
    // The first 5 bits are the object type, the next 4 the index of the sampling rate and the next
    // 4 the channels. 0x12 0x10 gives 2, 4 and 2; 0x11 0x90 gives 2, 3 and 2, so the two differ in
    // the rate alone.
    const Bytes config = {0x12, 0x10};  // AAC LC, 44100 Hz, stereo
    const Bytes other = {0x11, 0x90};   // AAC LC, 48000 Hz, stereo
    {
        // The inner scope finishes the file before ffprobe reads it from disk.
        MP4File f;
        f.CreateWithDefaults(path.c_str());
        uint32_t id = f.AddAudioTrack(44100, 1024, 0x40);
        // A new track has no decoder-specific descriptor: one is made.
        f.SetTrackESConfiguration(id, config.data(), uint32_t(config.size()));
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        f.GetTrackESConfiguration(id, &bytes, &size);
        EXPECT_EQ(Bytes(bytes, bytes + size), config);
        MP4ReleaseMemory(bytes);
        // Setting it again replaces the bytes.
        f.SetTrackESConfiguration(id, other.data(), uint32_t(other.size()));
        f.GetTrackESConfiguration(id, &bytes, &size);
        EXPECT_EQ(Bytes(bytes, bytes + size), other);
        MP4ReleaseMemory(bytes);
        // Puts back the bytes that agree with the 44100 Hz track. ffprobe must find these and not
        // the 48000 Hz ones, so the last call is the one that counts.
        f.SetTrackESConfiguration(id, config.data(), uint32_t(config.size()));

        uint32_t text = f.AddSubtitleTrack(1000, 320, 60);
        // A subtitle track has no place for a decoder configuration, and the setter throws instead
        // of making one.
        EXPECT_EQ(thrownText([&] { f.SetTrackESConfiguration(text, config.data(), 2); }), "no such property");
        f.Close();
    }
    EXPECT_EQ(probeExtradata(path, 0), config);
    EXPECT_EQ(probeStreams(path)[0]["channels"], "2");
}

TEST(SampleWriters, PassTheGuardAndMarkTheMovieChanged)
{
    ModifiedCopy copy("h264_aac.mp4");
    ASSERT_TRUE(copy.ok());
    MP4File& f = copy.file();
    uint32_t audio = copy.trackId(1);
    uint32_t count = f.GetTrackNumberOfSamples(audio);
    MP4Property* modified = nullptr;
    // The pointer leads into the live tree, so the later GetValue sees what the sample writer
    // stored. The value 5 is far in the past: if the write did not stamp the header, the
    // comparison with the current time would fail.
    f.FindIntegerProperty("moov.mvhd.modificationTime", &modified);
    static_cast<MP4IntegerProperty*>(modified)->SetValue(5);

    const uint8_t bytes[6] = {0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c};
    f.WriteSample(audio, bytes, sizeof(bytes), 1024, 0, true);
    uint64_t now = MP4TimestampNow();
    uint64_t stamp = static_cast<MP4IntegerProperty*>(modified)->GetValue();
    // The clock is read after the write, so the stamp may lag behind it. Two seconds of delay are
    // allowed.
    EXPECT_GE(stamp + 2, now);
    f.WriteSampleDependency(audio, bytes, sizeof(bytes), 1024, 0, true, 0x10);
    EXPECT_EQ(f.GetTrackNumberOfSamples(audio), count + 2);

    uint32_t video = copy.trackId(0);
    // The offset is read back twice, here from the open file and again after reopening, so both
    // the change in memory and the stored one are checked.
    f.SetSampleRenderingOffset(video, 2, 512);
    EXPECT_EQ(f.GetSampleRenderingOffset(video, 2), 512u);

    MP4File& back = copy.reopen();
    EXPECT_EQ(back.GetTrackNumberOfSamples(audio), count + 2);
    EXPECT_EQ(back.GetSampleRenderingOffset(video, 2), 512u);
    // The name in each row is also the expected function of the exception, so the guard has to
    // report the method that was called and not a shared helper.
    const struct {
        const char* name;
        std::function<void()> call;
    } refused[] = {
        {"WriteSample", [&] { back.WriteSample(audio, bytes, sizeof(bytes), 1024, 0, true); }},
        {"WriteSampleDependency", [&] { back.WriteSampleDependency(audio, bytes, sizeof(bytes), 1024, 0, true, 0); }},
        {"SetSampleRenderingOffset", [&] { back.SetSampleRenderingOffset(video, 2, 0); }},
    };
    for (const auto& r : refused) {
        std::string function;
        // The engine throws pointers, so the handler catches a pointer and deletes it. If nothing
        // is thrown, function stays empty and the comparison below fails.
        try {
            r.call();
        } catch (Exception* x) {
            EXPECT_EQ(x->what, "operation not permitted in read mode") << r.name;
            function = x->function;
            delete x;
        }
        EXPECT_EQ(function, r.name);
    }
    // Compared with the count before the refused calls: they must not have added a sample before
    // throwing.
    EXPECT_EQ(back.GetTrackNumberOfSamples(audio), count + 2);
}

TEST(MovieSetters, TimeScaleRefusesZero)
{
    ModifiedCopy copy("h264_aac.mp4");
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(thrownText([&] { copy.file().SetTimeScale(0); }), "invalid value");
    copy.file().SetTimeScale(90000);
    EXPECT_EQ(copy.reopen().GetMovieTimeScale(), 90000u);
}

TEST(MovieSetters, ProfileLevelsReadBack)
{
    ModifiedCopy copy("mpeg4_aac.mp4");  // written with an initial object descriptor
    ASSERT_TRUE(copy.ok());
    MP4File& f = copy.file();
    // Five different values, so a setter or getter that used a neighbour's field would show up in
    // the comparison.
    f.SetODProfileLevel(0x11);
    f.SetSceneProfileLevel(0x12);
    f.SetVideoProfileLevel(0x13);
    f.SetAudioProfileLevel(0x14);
    f.SetGraphicsProfileLevel(0x15);
    MP4File& back = copy.reopen();
    EXPECT_EQ(back.GetODProfileLevel(), 0x11);
    EXPECT_EQ(back.GetSceneProfileLevel(), 0x12);
    EXPECT_EQ(back.GetVideoProfileLevel(), 0x13);
    EXPECT_EQ(back.GetAudioProfileLevel(), 0x14);
    EXPECT_EQ(back.GetGraphicsProfileLevel(), 0x15);
    EXPECT_EQ(thrownText([&] { back.SetAudioProfileLevel(2); }), "operation not permitted in read mode");

    ModifiedCopy plain("h264_aac.mp4");
    ASSERT_TRUE(plain.ok());
    // This fixture has no initial object descriptor. The setter does not create one, and the
    // message names the full property path it looked for.
    EXPECT_EQ(thrownText([&] { plain.file().SetVideoProfileLevel(1); }),
              "no such property - moov.iods.visualProfileLevelId");
}

TEST(MovieSetters, SessionSdpIsCreatedAndAppended)
{
    ModifiedCopy copy("h264_aac.mp4");
    ASSERT_TRUE(copy.ok());
    MP4File& f = copy.file();
    // Appending needs text that is already there; SetSessionSdp is the call that creates the
    // boxes. The box name "rtp " ends in a space because box types have four characters, hence the
    // gap before ".sdpText".
    EXPECT_EQ(thrownText([&] { f.AppendSessionSdp("a=x\r\n"); }),
              "no such property - moov.udta.hnti.rtp .sdpText");
    f.SetSessionSdp("v=0\r\n");
    f.AppendSessionSdp("s=Vantrel\r\n");
    // The two texts are joined with nothing between them, so each piece must bring its own line
    // end.
    EXPECT_STREQ(f.GetSessionSdp(), "v=0\r\ns=Vantrel\r\n");
    MP4File& back = copy.reopen();
    EXPECT_STREQ(back.GetSessionSdp(), "v=0\r\ns=Vantrel\r\n");
    EXPECT_EQ(thrownText([&] { back.SetSessionSdp("v=1\r\n"); }), "operation not permitted in read mode");
}

}  // namespace
}  // namespace vantrel::test::engine_file
