// Video and sound tracks: what they read from ffmpeg's files and what their
// writers change, checked with ffprobe and the library's own reading.
#include <gtest/gtest.h>

#include <QCborMap>

#include "tests/framework/file_test_support.h"
#include "framework/base/KRAudioSpecificConfig.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRVideoTrack.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::TempDir;

// A failed read is not reported here and gives 0, so a missing property shows up in the caller's
// comparison with a nonzero value.
uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* path)
{
    uint64_t value = 0;
    MP4GetTrackIntegerProperty(file, id, path, &value);
    return value;
}

// Asks ffprobe for the first video stream, which makes the check independent of the library that
// wrote the file. A missing stream or field ends as an empty string, because Qt's JSON lookups
// give undefined values instead of failing.
std::string sampleAspect(const std::string& path)
{
    const QJsonObject stream = vantrel::test::file::probe(path, {"-show_streams", "-select_streams", "v:0"})
                                   .value("streams")
                                   .toArray()
                                   .at(0)
                                   .toObject();
    return stream.value("sample_aspect_ratio").toString().toStdString();
}

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

TEST(AudioSpecificConfig, ChannelConfigurationIsReadWithinTheBytesGiven)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t channels;
    };
    // The channel field normally follows 5 bits of type and 4 bits of rate index. With the rate
    // spelled out in 24 more bits it starts after 33 bits, in the fifth byte. Four bytes of that
    // form end before it, so the answer must be 0 and not a read past the buffer.
    const Case cases[] = {
        {{0x11, 0x90}, 2},                    // AAC LC, 48 kHz, stereo
        {{0x12, 0x08}, 1},                    // 44.1 kHz, mono
        {{0x11, 0xB0}, 6},                    // 5.1
        {{0x17, 0x80, 0xBB, 0x80, 0x10}, 2},  // explicit 48000 Hz in 24 bits, stereo in the fifth byte
        {{0x17, 0x80, 0xBB, 0x80}, 0},        // the explicit form cut short
        {{0x11}, 0},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelConfigFromAudioSpecificConfig(c.bytes.data(), c.bytes.size()), c.channels)
            << vantrel::test::hex(c.bytes);
    // A null pointer gives 0 even when the length claims that there are bytes.
    EXPECT_EQ(channelConfigFromAudioSpecificConfig(nullptr, 5), 0);
}

TEST(VideoTrack, ReadsSizeAspectProfileAndLevel)
{
    const std::string path = fixture("file_movie.mp4");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    KRVideoTrack video(urlOf(path), 1, file);
    EXPECT_EQ(video.format(), QStringLiteral("H.264"));
    EXPECT_EQ(video.mediaType(), QStringLiteral("Video Track"));
    EXPECT_EQ(video.width(), 320u);
    EXPECT_EQ(video.height(), 240u);
    EXPECT_EQ(video.hSpacing(), 32u);
    EXPECT_EQ(video.vSpacing(), 27u);
    EXPECT_EQ(video.origProfile(), 100);  // High, as ffprobe reports
    EXPECT_EQ(video.origLevel(), 13);
    // The new profile starts out equal to the one read, and reading sets no change mark, so
    // opening a track and saving it does not count as an edit.
    EXPECT_EQ(video.newProfile(), 100);
    EXPECT_FALSE(video.isEdited());
    MP4Close(file, 0);

    file = MP4Read(fixture("file_video_nopasp.mp4").c_str());
    ASSERT_NE(file, nullptr);
    KRVideoTrack plain(QUrl(), 1, file);
    // Without an aspect box in the file the spacing falls back to 1:1, never to 0, which the
    // writer takes as "write none".
    EXPECT_EQ(plain.hSpacing(), 1u);
    EXPECT_EQ(plain.vSpacing(), 1u);
    MP4Close(file, 0);
}

TEST(VideoTrack, PixelAspectIsAddedThenRewritten)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_video_nopasp.mp4");
    struct Step {
        uint64_t h, v;
        const char* ffprobe;
    };
    // Each save changes the aspect; a zero spacing writes none.
    const Step steps[] = {{32, 27, "32:27"}, {8, 9, "8:9"}, {0, 9, "8:9"}, {4, 0, "8:9"}};
    for (const Step& step : steps) {
        // Each step opens the file anew and builds a new track, so it starts from what the step
        // before stored. The first step has to add the box; the second finds one to change.
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        KRVideoTrack video(urlOf(path), 1, file);
        video.setHSpacing(step.h);
        video.setVSpacing(step.v);
        ASSERT_TRUE(video.writeToFile(file, nullptr));
        // ffprobe reads the file by its path, so the handle must be closed before the aspect is
        // checked.
        ASSERT_TRUE(MP4Close(file, 0));
        EXPECT_EQ(sampleAspect(path), step.ffprobe) << step.h << ":" << step.v;
    }
    // One box, rewritten in place.
    int boxes = 0;
    // The comparison adds 1 for each matching box. A writer that added a box on every save would
    // end with more than one, and ffprobe's answer alone might not show it.
    for (const auto& box : vantrel::test::walkBoxes(path))
        boxes += box.type == "pasp";
    EXPECT_EQ(boxes, 1);
    // The box added to the sample description moves and resizes what surrounds it, so a full
    // decode checks that the samples are still found.
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST(VideoTrack, HeaderMatrixProfileAndLevel)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // A translation of 12.5 pixels, and another profile in the file.
    uint8_t* matrix = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(MP4GetTrackBytesProperty(file, 1, "tkhd.matrix", &matrix, &size));
    ASSERT_EQ(size, 36u);
    // The matrix belongs to the library, so it is copied for editing and the original is released.
    std::vector<uint8_t> edited(matrix, matrix + size);
    MP4ReleaseMemory(matrix);
    // Bytes 24 to 27 are the seventh of the nine 32-bit values, the horizontal shift in 16.16
    // fixed point: 0x000C is 12 and 0x8000 is one half.
    edited[24] = 0x00, edited[25] = 0x0C, edited[26] = 0x80, edited[27] = 0x00;
    ASSERT_TRUE(MP4SetTrackBytesProperty(file, 1, "tkhd.matrix", edited.data(), 36));

    // The order matters: the model is built after the matrix edit and before the profile edit
    // below. It therefore knows the shift, but still holds profile 100 while the file says 77.
    KRVideoTrack video(urlOf(path), 1, file);
    // The half pixel is dropped on reading, so 12.5 becomes 12.
    EXPECT_EQ(video.offsetX(), 12u);
    ASSERT_TRUE(MP4SetTrackIntegerProperty(file, 1, "mdia.minf.stbl.stsd.*[0].avcC.AVCProfileIndication", 77));
    // The original profile again: marked "False", still written.
    video.setNewProfile(video.origProfile());
    // The mark tells by its presence that the field was set, and by its value whether it differs
    // from the original. The writer has to go by the presence, or the 77 in the file would stay.
    EXPECT_EQ(video.updatedProperty().value(KRVideoTrack::ChangedProfile).toString(), QStringLiteral("False"));
    video.setNewLevel(31);
    EXPECT_EQ(video.updatedProperty().value(KRVideoTrack::ChangedLevel).toString(), QStringLiteral("True"));
    ASSERT_TRUE(video.writeToFile(file, nullptr));
    uint8_t profile = 0, level = 0;
    ASSERT_TRUE(MP4GetTrackH264ProfileLevel(file, 1, &profile, &level));
    EXPECT_EQ(profile, 100);
    EXPECT_EQ(level, 31);
    // A successful write makes the stored level the new original, so later changes are compared
    // with 31 and not with 13.
    EXPECT_EQ(video.origLevel(), 31);
    ASSERT_TRUE(MP4GetTrackBytesProperty(file, 1, "tkhd.matrix", &matrix, &size));
    // The writer builds the shift from the model's whole 12, so the fraction that was in the file
    // is gone after a save.
    EXPECT_EQ(vantrel::test::hex(matrix + 24, 4), "000c0000");  // whole pixels only
    MP4ReleaseMemory(matrix);

    // A track that is not H.264 leaves "avcC" alone whatever it holds.
    KRVideoTrack other(urlOf(path), 1, file);
    // The format is changed in the model alone and the file's track stays H.264. The profile of 66
    // would reach the file if the writer looked for the box instead of checking the format.
    other.setFormat(QStringLiteral("MPEG-4 Visual"));
    other.setNewProfile(66);
    ASSERT_TRUE(other.writeToFile(file, nullptr));
    ASSERT_TRUE(MP4GetTrackH264ProfileLevel(file, 1, &profile, &level));
    EXPECT_EQ(profile, 100);

    // Without a display size only the base fields are written.
    KRVideoTrack sizeless(urlOf(path), 1, file);
    // A width of 0 makes the writer skip the video fields even though both spacings are set. The
    // file keeps its spacing of 32, while the name is still stored and the write succeeds.
    sizeless.setTrackWidth(0);
    sizeless.setHSpacing(4);
    sizeless.setVSpacing(3);
    sizeless.setName(QStringLiteral("Main"));
    ASSERT_TRUE(sizeless.writeToFile(file, nullptr));
    EXPECT_EQ(trackInteger(file, 1, "mdia.minf.stbl.stsd.*.pasp.hSpacing"), 32u);
    char* name = nullptr;
    ASSERT_TRUE(MP4GetTrackName(file, 1, &name));
    EXPECT_STREQ(name, "Main");
    MP4ReleaseMemory(name);
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST(AudioTrack, ChannelsAndLayoutsOfFfmpegTracks)
{
    const std::string path = fixture("file_movie.mp4");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    const QJsonArray streams = vantrel::test::file::probe(path, {"-show_streams"}).value("streams").toArray();
    uint32_t ac3Tag = 0, ac3Channels = 0;
    // The expected layout tag comes from the library's own AC-3 mapping, so the test compares the
    // track reader with that function and not with a fixed number.
    ASSERT_TRUE(ac3ChannelsForMode(7, 1, &ac3Channels, &ac3Tag));
    struct Row {
        MP4TrackId id;
        const char* format;
        uint32_t layoutTag;
    };
    const Row rows[] = {{2, "AAC", 0}, {3, "AC-3", ac3Tag}, {4, "ALAC", 0}};
    for (const Row& row : rows) {
        KRAudioTrack audio(urlOf(path), int32_t(row.id), file);
        EXPECT_EQ(audio.format().toStdString(), row.format);
        EXPECT_EQ(audio.mediaType(), QStringLiteral("Sound Track"));
        // ffprobe's streams count from 0 and the track ids of this fixture from 1, so id 3 is
        // compared with stream 2.
        EXPECT_EQ(int(audio.channels()), streams.at(int(row.id) - 1).toObject().value("channels").toInt())
            << row.format;
        EXPECT_EQ(audio.channelLayoutTag(), row.layoutTag) << row.format;
        EXPECT_FLOAT_EQ(audio.volume(), 1.0f);
        EXPECT_EQ(audio.formatSummary().toStdString(),
                  std::string(row.format) + ", " + std::to_string(audio.channels()) + " ch");
    }
    MP4Close(file, 0);
}

TEST(AudioTrack, ReferencesAreWrittenClearedAndKeptThroughTheArchive)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    const QUrl url = urlOf(path);
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // These tracks are held in shared pointers because a fallback is passed to setFallbackTrack as
    // one.
    auto aac = std::make_shared<KRAudioTrack>(url, 2, file);
    auto ac3 = std::make_shared<KRAudioTrack>(url, 3, file);
    auto alac = std::make_shared<KRAudioTrack>(url, 4, file);

    // AC-3 falls back to AAC; AAC follows the subtitle track (id 5).
    ac3->setFallbackTrack(aac);
    ASSERT_TRUE(ac3->writeToFile(file, nullptr));
    EXPECT_EQ(trackInteger(file, 3, "tref.fall.entries.trackId"), 2u);
    // The write also brings the track's stored fallback id in line with the object it refers to.
    EXPECT_EQ(ac3->fallbackTrackId(), 2u);
    // A second write must replace the reference: the entry read back is 4, no longer 2.
    ac3->setFallbackTrack(alac);
    ASSERT_TRUE(ac3->writeToFile(file, nullptr));
    EXPECT_EQ(trackInteger(file, 3, "tref.fall.entries.trackId"), 4u);

    // A fallback that is itself new in this save (no id yet) writes nothing.
    auto fresh = std::make_shared<KRAudioTrack>();
    aac->setFallbackTrack(fresh);
    // The save still succeeds when the fallback has no id; it just leaves out the reference, which
    // would otherwise point to no track.
    ASSERT_TRUE(aac->writeToFile(file, nullptr));
    EXPECT_FALSE(MP4HaveTrackAtom(file, 2, "tref.fall"));

    // A track new in the file writes volume and references without marks.
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.folw", 5, 2));
    KRAudioTrack added(url, 2, file);
    added.setMuxed(false);
    // The model read a volume of 1.0 before this line. Finding 1.0 again after the write shows
    // that the volume was stored without a change mark.
    ASSERT_TRUE(MP4SetTrackFloatProperty(file, 2, "tkhd.volume", 0.25f));
    ASSERT_TRUE(added.writeToFile(file, nullptr));
    EXPECT_EQ(trackInteger(file, 2, "tref.folw.entries.trackId"), 5u);
    float volume = 0;
    ASSERT_TRUE(MP4GetTrackFloatProperty(file, 2, "tkhd.volume", &volume));
    EXPECT_FLOAT_EQ(volume, 1.0f);
    ASSERT_TRUE(MP4Close(file, 0));

    // Read back, archived and unarchived: both ids survive, and a write
    // with the change marks of the reading keeps the file's references.
    file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    auto withRefs = std::make_shared<KRAudioTrack>(url, 3, file);
    // Track 4 is the target of the second fallback written above, now read from the reopened file.
    EXPECT_EQ(withRefs->fallbackTrackId(), 4u);
    auto follower = std::make_shared<KRAudioTrack>(url, 2, file);
    EXPECT_EQ(follower->followsTrackId(), 5u);
    follower->setSourceChannels(6);
    KRError error;
    auto archivedFollower = KRKeyedUnarchiver::unarchivedObject<KRAudioTrack>(
        KRKeyedArchiver::archivedDataWithRootObject(*follower), &error);
    auto archivedFallback = KRKeyedUnarchiver::unarchivedObject<KRAudioTrack>(
        KRKeyedArchiver::archivedDataWithRootObject(*withRefs), &error);
    ASSERT_NE(archivedFollower, nullptr);
    ASSERT_NE(archivedFallback, nullptr);
    EXPECT_EQ(archivedFollower->followsTrackId(), 5u);
    EXPECT_EQ(archivedFollower->sourceChannels(), 6u);
    EXPECT_EQ(archivedFollower->channels(), follower->channels());
    EXPECT_EQ(archivedFallback->fallbackTrackId(), 4u);
    // The archive holds the id of the fallback and not the track object, so the pointer is null
    // until someone sets it again.
    EXPECT_EQ(archivedFallback->fallbackTrack(), nullptr);
    archivedFollower->setMuxed(false);  // writes every reference, as a new track would
    archivedFallback->setMuxed(false);
    ASSERT_TRUE(archivedFollower->writeToFile(file, nullptr));
    ASSERT_TRUE(archivedFallback->writeToFile(file, nullptr));
    // Both unarchived tracks have ids but no reference objects. A writer that looked at the
    // objects alone would take the references as cleared and remove them from the file.
    EXPECT_EQ(trackInteger(file, 2, "tref.folw.entries.trackId"), 5u);
    EXPECT_EQ(trackInteger(file, 3, "tref.fall.entries.trackId"), 4u);

    // Clearing the fallback removes the reference.
    withRefs->setFallbackTrack(nullptr);
    ASSERT_TRUE(withRefs->writeToFile(file, nullptr));
    EXPECT_FALSE(MP4HaveTrackAtom(file, 3, "tref.fall"));

    // A copy keeps the ids, not the reference objects.
    follower->setFallbackTrack(alac);
    const auto copy = std::static_pointer_cast<KRAudioTrack>(follower->copy());
    EXPECT_EQ(copy->fallbackTrack(), nullptr);
    EXPECT_EQ(copy->followsTrackId(), 5u);
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST(AudioTrack, AACCompanionIsAProLogicIICopyToConvertAndTheFallback)
{
    auto ac3 = std::make_shared<KRAudioTrack>();
    ac3->setFormat(KRFormatNameAC3);
    ac3->setName(QStringLiteral("Director's commentary"));
    ac3->setChannels(6);
    // The AC-3 track gets a different mixdown first. That shows both that the companion replaces
    // the value it was copied with and that the original's own setting is not touched.
    ac3->setMixdownType(QStringLiteral("VNStereoMixdown"));

    // The call does two things: it returns the new track, and it makes that track the fallback of
    // the one it is called on.
    const std::shared_ptr<KRAudioTrack> companion = ac3->makeAACCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_NE(companion, ac3);
    EXPECT_TRUE(companion->needConversion());
    // Saved queues and settings hold the key as this text.
    EXPECT_EQ(companion->mixdownType(), "VNDolbyPlIIMixdown");
    // The literal is compared with the constant too, so changing the constant fails here before it
    // could make saved values unreadable.
    EXPECT_EQ(KRAudioTrack::MixdownDolbyProLogicII, "VNDolbyPlIIMixdown");
    // Format and channel count still describe the AC-3 source, since the companion is only marked
    // for conversion and nothing has been converted yet.
    EXPECT_EQ(companion->format(), KRFormatNameAC3);
    EXPECT_EQ(companion->name(), ac3->name());
    EXPECT_EQ(companion->channels(), 6u);
    // The companion must not have a fallback of its own; one pointing back to the AC-3 track would
    // tie the two shared pointers into a cycle.
    EXPECT_EQ(companion->fallbackTrack(), nullptr);

    // The AC-3 track stays as it was, with the companion as its fallback.
    EXPECT_EQ(ac3->fallbackTrack(), companion);
    EXPECT_FALSE(ac3->needConversion());
    EXPECT_EQ(ac3->mixdownType(), "VNStereoMixdown");
    EXPECT_TRUE(ac3->enabled());
}

}  // namespace
