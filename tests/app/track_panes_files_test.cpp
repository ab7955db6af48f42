// The panes' changes written into a real MP4 file and read back by ffprobe
// and by the box bytes: the pixel aspect, the H.264 profile and level in
// "avcC", the display size under the aspect lock, and a Cyrillic track
// name (read by mediainfo). The frames stay as they were.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUndoStack>

#include "app/panes/VNVideoViewController.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRVideoTrack.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;

// Returns the first stream ffprobe lists, as its JSON object. On no streams or unreadable output
// it returns an empty object, whose fields read as empty strings, so the caller's comparison fails
// instead of crashing. A nonzero exit is recorded with EXPECT, since a GoogleTest ASSERT cannot
// stand in a function that returns a value.
QJsonObject firstStream(const std::string& path)
{
    const CommandResult probe =
        run({"ffprobe", "-v", "error", "-show_streams", "-of", "json", path});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    const QJsonArray streams =
        QJsonDocument::fromJson(QByteArray::fromStdString(probe.out)).object().value("streams").toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

// The profile and level bytes of the first "avcC" box of the file.
std::pair<int, int> avcCProfileLevel(const std::string& path)
{
    const std::vector<uint8_t> bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("avcC");
    // The last byte read is at + 7, so at + 8 bytes must be there. The pair of -1 equals no pair
    // of byte values, so a missing box fails the comparison.
    if (at == std::string::npos || at + 8 > bytes.size())
        return {-1, -1};
    // After the type: configuration version, profile, compatibility, level.
    return {bytes[at + 5], bytes[at + 7]};
}

// Takes the first track in file order that is a video track, or null when the file has none.
std::shared_ptr<KRVideoTrack> firstVideo(const KRFile& file)
{
    for (const auto& track : file.tracks())
        if (auto video = std::dynamic_pointer_cast<KRVideoTrack>(track))
            return video;
    return nullptr;
}

TEST(TrackPanesFiles, PixelAspectProfileAndSizeSaveIntoTheFile)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "app_h264_1080.mp4");
    // Taken before anything opens the file for editing, to compare with the sums after the save.
    const std::string framesBefore = packetSumLines(path, {"0:v"});
    // Pins the starting values: the 77 and 31 read after the save can then come only from the
    // save.
    ASSERT_EQ(avcCProfileLevel(path), std::make_pair(100, 40));

    auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    ASSERT_TRUE(file);
    auto video = firstVideo(*file);
    ASSERT_TRUE(video);
    QUndoStack stack;
    VNVideoViewController pane(video, file, &stack);
    ASSERT_TRUE(pane.showsProfile());
    // Level 40 is shown as "4": a zero after the point is dropped.
    EXPECT_EQ(pane.profileItems().first().title, "Current profile: High @ 4");
    ASSERT_TRUE(pane.setPixelAspect(VNVideoViewController::HSpacing, 4));
    ASSERT_TRUE(pane.setPixelAspect(VNVideoViewController::VSpacing, 3));
    ASSERT_TRUE(pane.setProfileLevel(VNVideoViewController::ProfileMain31));
    // The aspect lock carries the height along: 1280 * 1080 / 1920 = 720, the height read back at
    // the end.
    ASSERT_TRUE(pane.setSize(VNVideoViewController::TrackWidth, 1280));
    // Four calls make four changes. The height that follows the width is part of the width's
    // change, not a fifth one.
    EXPECT_EQ(stack.count(), 4);

    KRError error;
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    // Lets go of the test's own reference; the checks that follow start again from the path.
    file.reset();

    const QJsonObject stream = firstStream(path);
    EXPECT_EQ(stream.value("sample_aspect_ratio").toString(), "4:3");
    EXPECT_EQ(stream.value("codec_name").toString(), "h264");
    EXPECT_EQ(avcCProfileLevel(path), std::make_pair(77, 31));
    // The box now names another profile and level than the frames were encoded with, so the stream
    // is decoded to see that it still plays without errors, and its packets are compared with
    // those from before.
    EXPECT_EQ(decodeErrors(path), "");
    EXPECT_EQ(packetSumLines(path, {"0:v"}), framesBefore);

    // A second reading through the model: the display size, the spacing and the profile must come
    // from the file, not from the objects that were edited.
    auto reread = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    ASSERT_TRUE(reread);
    auto again = firstVideo(*reread);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->trackWidth(), 1280.0f);
    EXPECT_EQ(again->trackHeight(), 720.0f);
    EXPECT_EQ(again->hSpacing(), 4u);
    EXPECT_EQ(again->vSpacing(), 3u);
    EXPECT_EQ(again->origProfile(), 77);
    EXPECT_EQ(again->origLevel(), 31);
}

TEST(TrackPanesFiles, ACyrillicTrackNameReadsBack)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "app_h264_1080.mp4");
    auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    ASSERT_TRUE(file);
    // Cyrillic letters take two bytes each in UTF-8, so a length counted in characters instead of
    // bytes would cut this name short.
    const QString name = QStringLiteral("Видео: режиссёрская версия");
    firstVideo(*file)->setName(name);
    KRError error;
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    file.reset();

    // ffprobe 5.1 does not read a track's "udta.name"; mediainfo does.
    const CommandResult info = run({"mediainfo", "--Output=JSON", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const QJsonArray tracks = QJsonDocument::fromJson(QByteArray::fromStdString(info.out))
                                  .object().value("media").toObject().value("track").toArray();
    // Collects the titles of the "Video" entries, leaving out the other kinds mediainfo lists.
    // Comparing with a list of one name also proves that there is exactly one such entry.
    QStringList titles;
    for (const QJsonValue& track : tracks)
        if (track.toObject().value("@type").toString() == "Video")
            titles << track.toObject().value("Title").toString();
    EXPECT_EQ(titles, QStringList{name});
    EXPECT_EQ(decodeErrors(path), "");
    auto reread = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    ASSERT_TRUE(reread);
    // The name must also survive the model's own reader, not just mediainfo's.
    EXPECT_EQ(firstVideo(*reread)->name(), name);
}

}  // namespace
