// The logic of the chapter, video and sound panes over tracks made in the
// test: what each pane shows, the changes it makes (each one undoable change
// on the document's stack, none when the value stays), and the refusals
// that keep a track sound.
#include <gtest/gtest.h>

#include <QUndoStack>

#include "app/panes/VNChapterViewController.h"
#include "app/panes/VNSoundViewController.h"
#include "app/panes/VNVideoViewController.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/model/KRSubtitleTrack.h"

namespace {

using Video = VNVideoViewController;

// A track whose display size equals its sample size and whose new profile and level equal the
// original ones, so that a pane over it starts with no change pending.
std::shared_ptr<KRVideoTrack> h264Track(float width, float height)
{
    auto track = std::make_shared<KRVideoTrack>();
    track->setFormat(KRFormatNameH264);
    track->setWidth(uint64_t(width));
    track->setHeight(uint64_t(height));
    track->setTrackWidth(width);
    track->setTrackHeight(height);
    track->setOrigProfile(100);
    track->setOrigLevel(31);
    track->setNewProfile(100);
    track->setNewLevel(31);
    track->setMuxed(true);
    // Comes after the setters, so that an edited flag seen later in a test is the pane's doing.
    track->setIsEdited(false);
    return track;
}

TEST(VideoPane, AspectLockScalesTheHeightAndOneUndoTakesBothBack)
{
    QUndoStack stack;
    auto track = h264Track(1920, 1080);
    Video pane(track, nullptr, &stack);
    // Nothing has set the lock yet: a new pane starts with it on.
    ASSERT_TRUE(pane.preservesAspectRatio());

    // The new height is 1080 * 1280 / 1920 = 720. Both sizes go into one change, so the stack
    // holds 1, and one undo must restore both.
    EXPECT_TRUE(pane.setSize(Video::TrackWidth, 1280));
    EXPECT_EQ(track->trackWidth(), 1280.0f);
    EXPECT_EQ(track->trackHeight(), 720.0f);
    EXPECT_EQ(pane.fieldText(Video::TrackHeight), "720");
    EXPECT_TRUE(track->isEdited());
    EXPECT_EQ(stack.count(), 1);

    // The height never pulls the width along.
    EXPECT_TRUE(pane.setSize(Video::TrackHeight, 700));
    EXPECT_EQ(track->trackWidth(), 1280.0f);

    // The first undo takes the height from 700 back to 720, the second takes both sizes back to
    // 1920 by 1080. The edited flag returns to its state before the first change.
    stack.undo();
    stack.undo();
    EXPECT_EQ(track->trackWidth(), 1920.0f);
    EXPECT_EQ(track->trackHeight(), 1080.0f);
    EXPECT_FALSE(track->isEdited());
    EXPECT_TRUE(stack.isClean());

    // With the lock off, the same width leaves the height at 1080 instead of 720.
    pane.setPreservesAspectRatio(false);
    EXPECT_TRUE(pane.setSize(Video::TrackWidth, 1280));
    EXPECT_EQ(track->trackHeight(), 1080.0f);
}

TEST(VideoPane, SizesBelowOneAndAWidthOfZeroAreHandled)
{
    QUndoStack stack;
    // A width of 0 would be the divisor when the height is scaled, so this track checks that the
    // lock steps aside.
    auto track = h264Track(0, 480);
    Video pane(track, nullptr, &stack);

    // No width to scale by: the height stays as it is.
    EXPECT_TRUE(pane.setSize(Video::TrackWidth, 640));
    EXPECT_EQ(track->trackWidth(), 640.0f);
    EXPECT_EQ(track->trackHeight(), 480.0f);

    // Each refused value is tried on both display sizes and both spacings. The checks after the
    // loop show that nothing was stored, marked as changed or pushed.
    for (qint64 refused : {qint64(0), qint64(-1), qint64(-640)}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(pane.setSize(Video::TrackWidth, refused));
        EXPECT_FALSE(pane.setSize(Video::TrackHeight, refused));
        EXPECT_FALSE(pane.setPixelAspect(Video::HSpacing, refused));
        EXPECT_FALSE(pane.setPixelAspect(Video::VSpacing, refused));
    }
    // One past the 32-bit signed maximum, 2147483648. The addition is done in qint64, because in
    // int it would overflow.
    EXPECT_FALSE(pane.setPixelAspect(Video::HSpacing, qint64(INT32_MAX) + 1));
    EXPECT_EQ(track->trackWidth(), 640.0f);
    EXPECT_EQ(track->hSpacing(), 0u);
    EXPECT_FALSE(track->isChanged(KRVideoTrack::ChangedHSpacing));
    // The one change is the width of 640 set at the start.
    EXPECT_EQ(stack.count(), 1);

    // The same value again is no change.
    EXPECT_FALSE(pane.setSize(Video::TrackWidth, 640));
    // The sample width can be shown by fieldText() but not set: the call is refused and the stack
    // stays as it was.
    EXPECT_FALSE(pane.setSize(Video::SampleWidth, 100));
    EXPECT_EQ(stack.count(), 1);
}

TEST(VideoPane, FieldsShowTheTrack)
{
    auto track = h264Track(1920, 1080);
    // The width is shown as a 16-bit whole number: 70000.5 loses its fraction, and 70000 - 65536
    // leaves 4464.
    track->setTrackWidth(70000.5f);
    track->setHSpacing(4);
    track->setVSpacing(3);
    track->setOffsetX(12);
    // Reading the fields needs neither a file nor an undo stack, so both are null here.
    Video pane(track, nullptr, nullptr);
    EXPECT_EQ(pane.fieldText(Video::TrackWidth), "4464");
    EXPECT_EQ(pane.fieldText(Video::SampleWidth), "1920");
    EXPECT_EQ(pane.fieldText(Video::HSpacing), "4");
    EXPECT_EQ(pane.fieldText(Video::VSpacing), "3");
    EXPECT_EQ(pane.fieldText(Video::OffsetX), "12");
    EXPECT_EQ(pane.fieldText(Video::OffsetY), "0");
}

TEST(VideoPane, PixelAspectOffsetsAndGroupMarkOnlyWhatChanged)
{
    QUndoStack stack;
    auto track = h264Track(720, 576);
    Video pane(track, nullptr, &stack);

    // Each spacing has its own changed flag, and setting the horizontal one must not mark the
    // vertical one.
    EXPECT_TRUE(pane.setPixelAspect(Video::HSpacing, 16));
    EXPECT_EQ(track->hSpacing(), 16u);
    EXPECT_TRUE(track->isChanged(KRVideoTrack::ChangedHSpacing));
    EXPECT_FALSE(track->isChanged(KRVideoTrack::ChangedVSpacing));

    EXPECT_TRUE(pane.setSize(Video::OffsetY, 10));
    EXPECT_EQ(track->offsetY(), 10u);
    EXPECT_EQ(track->offsetX(), 0u);

    // The group keeps the low 8 bits: 257 - 256 = 1. Choosing 1 afterwards is therefore the same
    // value and no change, which leaves three changes: the spacing, the offset and the group.
    EXPECT_TRUE(pane.setAltenateGroup(257));
    EXPECT_EQ(track->alternate_group(), 1u);
    EXPECT_FALSE(pane.setAltenateGroup(1));
    EXPECT_EQ(pane.selectedAlternateGroup(), 1);
    EXPECT_EQ(stack.count(), 3);

    // Takes back the latest change, the group, which returns to 0.
    stack.undo();
    EXPECT_EQ(track->alternate_group(), 0u);
}

TEST(VideoPane, ProfileAndLevelTexts)
{
    struct Case {
        uint8_t level;
        const char* text;
    };
    // A known level is its number divided by ten, with a zero tenth left out: 31 gives "3.1" and
    // 30 gives "3". An unknown one is written in hexadecimal: 52 is 0x34, hence "34", while 9
    // looks the same in both bases.
    for (const Case c : {Case{31, "3.1"}, Case{11, "1.1"}, Case{30, "3"}, Case{9, "unknown level 9"},
                         Case{52, "unknown level 34"}})
        EXPECT_EQ(Video::levelText(c.level), c.text) << int(c.level);
    EXPECT_EQ(Video::profileName(144), "High 4:4:4");
    EXPECT_EQ(Video::profileName(244), "Unknown profile");

    auto track = h264Track(1920, 1080);
    Video pane(track, nullptr, nullptr);
    ASSERT_TRUE(pane.showsProfile());
    EXPECT_EQ(pane.profileItems().first().title, "Current profile: High @ 3.1");
    // The new profile and level still equal the original ones, which selects the unchanged item.
    EXPECT_EQ(pane.selectedProfileTag(), Video::ProfileUnchanged);

    // The profile and level are filled in here too, so what hides the menu is the format, not
    // missing values.
    auto mpeg4 = std::make_shared<KRVideoTrack>();
    mpeg4->setFormat(KRFormatNameMPEG4Visual);
    mpeg4->setOrigProfile(1);
    mpeg4->setOrigLevel(1);
    EXPECT_FALSE(Video(mpeg4, nullptr, nullptr).showsProfile());
}

TEST(VideoPane, ChoosingAProfileIsAChangeAndTheUnchangedItemIsNot)
{
    QUndoStack stack;
    auto track = h264Track(1920, 1080);
    Video pane(track, nullptr, &stack);

    // The choice sets the new profile and level, 77 and 31, and leaves the original ones alone;
    // that is how the unchanged item can find its way back to 100.
    EXPECT_TRUE(pane.setProfileLevel(Video::ProfileMain31));
    EXPECT_EQ(track->newProfile(), 77);
    EXPECT_EQ(track->newLevel(), 31);
    EXPECT_TRUE(track->isChanged(KRVideoTrack::ChangedProfile));
    EXPECT_EQ(pane.selectedProfileTag(), Video::ProfileMain31);
    EXPECT_EQ(stack.count(), 1);
    // Marks this point as clean, so that any change pushed by the next call would show in
    // isClean() as well as in the count.
    stack.setClean();

    // False here means that no undoable change was made, not that nothing happened: the new
    // profile goes from 77 back to 100. The stack keeps its one change and stays clean.
    EXPECT_FALSE(pane.setProfileLevel(Video::ProfileUnchanged));
    EXPECT_EQ(track->newProfile(), 100);
    EXPECT_EQ(track->newLevel(), 31);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_TRUE(stack.isClean());

    // A tag that belongs to no menu item is refused and pushes nothing.
    EXPECT_FALSE(pane.setProfileLevel(12345));
    EXPECT_EQ(stack.count(), 1);
}

TEST(VideoPane, ForcedSubtitlesAndTheForcedTrack)
{
    QUndoStack stack;
    auto file = std::make_shared<KRFile>();
    auto shown = std::make_shared<KRSubtitleTrack>();
    shown->setName(QStringLiteral("Full"));
    shown->setLanguage(QStringLiteral("English"));
    auto forced = std::make_shared<KRSubtitleTrack>();
    forced->setName(QStringLiteral("Forced"));
    forced->setLanguage(QStringLiteral("Russian"));
    file->addTrack(shown);
    file->addTrack(forced);
    // One track has an id and the other has none, to show both forms of the menu title: "4" and
    // "NA".
    forced->setId(4);
    shown->setSomeSamplesAreForced(true);
    shown->setAllSamplesAreForced(true);

    Video pane(shown, file, &stack);
    ASSERT_TRUE(pane.showsForced());
    // The menu value 2 stands for all samples forced. With both flags set, the stronger one
    // decides.
    EXPECT_EQ(pane.selectedForcedSubtitles(), 2);
    const QList<VNPaneMenuItem> items = pane.forcedTrackItems();
    // Two subtitle tracks give three items, because the first item stands for no track. The tag of
    // a track's item equals its place in this list, and the pane's own track is listed too.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].title, "NA - Full - English");
    EXPECT_EQ(items[2].title, "4 - Forced - Russian");
    EXPECT_EQ(items[2].tag, 2);

    // Going from 2 to 1 clears the flag for all samples and keeps the one for some. The same value
    // again, and 3, which is past the menu's values, are both refused.
    EXPECT_TRUE(pane.setForcedSubtitles(1));
    EXPECT_TRUE(shown->someSamplesAreForced());
    EXPECT_FALSE(shown->allSamplesAreForced());
    EXPECT_FALSE(pane.setForcedSubtitles(1));
    EXPECT_FALSE(pane.setForcedSubtitles(3));

    // Tag 2 is the second subtitle track. Choosing it again is no change, and 3 is past the last
    // item.
    EXPECT_TRUE(pane.setForcedTrack(2));
    EXPECT_EQ(shown->forcedTrack(), forced);
    EXPECT_EQ(pane.selectedForcedTrack(), 2);
    EXPECT_FALSE(pane.setForcedTrack(2));
    EXPECT_FALSE(pane.setForcedTrack(3));
    EXPECT_EQ(stack.count(), 2);

    // Undone after the forced track left the file, the redo finds nothing to point at.
    stack.undo();
    EXPECT_EQ(shown->forcedTrack(), nullptr);
    // Index 1 is the forced track, added second. The test still holds a reference to it, so the
    // track object is alive; it is its absence from the file that makes the redo leave the pointer
    // null.
    file->removeTrackAtIndex(1);
    stack.redo();
    EXPECT_EQ(shown->forcedTrack(), nullptr);

    // A video track in the same file gets no forced menu, although the file has subtitle tracks.
    EXPECT_FALSE(Video(h264Track(10, 10), file, nullptr).showsForced());
}

TEST(SoundPane, FallbackOnlyForAc3AmongAacTracks)
{
    QUndoStack stack;
    auto file = std::make_shared<KRFile>();
    auto ac3 = std::make_shared<KRAudioTrack>();
    ac3->setFormat(KRFormatNameAC3);
    auto aac = std::make_shared<KRAudioTrack>();
    aac->setFormat(KRFormatNameAAC);
    aac->setName(QStringLiteral("Stereo"));
    aac->setLanguage(QStringLiteral("English"));
    auto alac = std::make_shared<KRAudioTrack>();
    alac->setFormat(KRFormatNameALAC);
    auto subtitle = std::make_shared<KRSubtitleTrack>();
    // The order matters for the tags below: they count the items a menu offers, not the tracks of
    // the file.
    for (const KRTrackRef& t : std::vector<KRTrackRef>{ac3, aac, alac, subtitle})
        file->addTrack(t);

    VNSoundViewController pane(ac3, file, &stack);
    ASSERT_TRUE(pane.offersFallback());
    const QList<VNPaneMenuItem> items = pane.fallbackItems();
    // The first item stands for no fallback and the second is the AAC track. The ALAC track is
    // left out.
    ASSERT_EQ(items.size(), 2);
    // A track without an id reads "na" here, in lower case, while the forced-track menu of the
    // video pane writes "NA".
    EXPECT_EQ(items[1].title, "na - Stereo - English");
    // Again one item for none, and then the subtitle track.
    EXPECT_EQ(pane.followsItems().size(), 2);

    EXPECT_TRUE(pane.setFallbackTrack(1));
    EXPECT_EQ(ac3->fallbackTrack(), aac);
    EXPECT_EQ(pane.selectedFallback(), 1);
    // Tag 1 means the subtitle track in this menu and the AAC track in the fallback menu, so a tag
    // must be used with the menu it came from.
    EXPECT_TRUE(pane.setFollowsTrack(1));
    EXPECT_EQ(ac3->followsTrack(), subtitle);
    EXPECT_TRUE(pane.setFallbackTrack(0));
    EXPECT_EQ(ac3->fallbackTrack(), nullptr);
    // There is no fallback left to clear, so this is no change. The three on the stack are the
    // fallback set, the followed track and the fallback cleared.
    EXPECT_FALSE(pane.setFallbackTrack(0));
    EXPECT_EQ(stack.count(), 3);
    stack.undo();
    EXPECT_EQ(ac3->fallbackTrack(), aac);

    // For an AAC track the menu has just the item for none, so tag 1, valid in the other pane, is
    // past its end and refused.
    VNSoundViewController aacPane(aac, file, &stack);
    EXPECT_FALSE(aacPane.offersFallback());
    EXPECT_EQ(aacPane.fallbackItems().size(), 1);
    EXPECT_FALSE(aacPane.setFallbackTrack(1));
}

TEST(SoundPane, AVolumeDragIsOneChange)
{
    QUndoStack stack;
    auto track = std::make_shared<KRAudioTrack>();
    track->setIsEdited(false);
    VNSoundViewController pane(track, nullptr, &stack);
    EXPECT_EQ(pane.volumeSliderValue(), 100);
    // Marks the start of a drag. The values set until the next such call merge into one change on
    // the stack.
    pane.beginVolumeChange();
    // Each new value is applied at once and returns true, yet the three share one undo step. The
    // slider counts in percent, the track in fractions: 50 is 0.5.
    for (int value : {90, 75, 50})
        EXPECT_TRUE(pane.setTrackVolume(value));
    EXPECT_FALSE(pane.setTrackVolume(50));
    EXPECT_FLOAT_EQ(track->volume(), 0.5f);
    EXPECT_EQ(stack.count(), 1);
    // A second drag is a change of its own.
    pane.beginVolumeChange();
    EXPECT_TRUE(pane.setTrackVolume(40));
    EXPECT_EQ(stack.count(), 2);
    // The first undo goes from 0.4 to 0.5, the second from 0.5 straight to the 1.0 from before the
    // first drag, skipping 0.75 and 0.9.
    stack.undo();
    stack.undo();
    EXPECT_FLOAT_EQ(track->volume(), 1.0f);
    EXPECT_FALSE(track->isEdited());
    // Redoing a merged drag applies its last value, 0.5, not its first, 0.9.
    stack.redo();
    EXPECT_FLOAT_EQ(track->volume(), 0.5f);

    EXPECT_TRUE(pane.setAltenateGroup(2));
    EXPECT_EQ(track->alternate_group(), 2u);
}

// Two chapters, at 10 seconds and at 10 minutes, with an undo stack beside them. Each test makes
// its own pane; as the last member it is destroyed first, before the stack and the track it works
// on.
class ChapterPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        track = std::make_shared<KRChapterTrack>();
        track->addChapter(QStringLiteral("Opening"), 10000);
        track->addChapter(QStringLiteral("Ending"), 600000);
        track->setIsEdited(false);
    }
    // Reads the cell through the table model's index() and data(), as a view would.
    QString cell(int row, int column) const
    {
        return pane->data(pane->index(row, column)).toString();
    }
    std::shared_ptr<KRChapterTrack> track;
    QUndoStack stack;
    std::unique_ptr<VNChapterViewController> pane;
};

TEST_F(ChapterPane, ClockTimesAreShownAndRead)
{
    pane = std::make_unique<VNChapterViewController>(track, &stack);
    // The last field is hundredths of a second: 10000 ms is 10 seconds and no hundredths.
    EXPECT_EQ(cell(0, VNChapterViewController::ColumnTime), "0:00:10:00");
    EXPECT_EQ(cell(1, VNChapterViewController::ColumnTitle), "Ending");

    // 1 minute 30 seconds and 50 hundredths are 90000 + 500 = 90500 ms.
    EXPECT_TRUE(pane->setData(pane->index(0, VNChapterViewController::ColumnTime), "0:01:30:50"));
    EXPECT_EQ(track->chapterAtIndex(0)->timestamp(), 90500u);
    EXPECT_EQ(cell(0, VNChapterViewController::ColumnTime), "0:01:30:50");
    // Entering the shown text again changes nothing.
    EXPECT_FALSE(pane->setData(pane->index(0, VNChapterViewController::ColumnTime), "0:01:30:50"));
    EXPECT_EQ(stack.count(), 1);

    // Times sort the chapters: the first one moved past the second.
    EXPECT_TRUE(pane->setTimeText(0, "0:11"));
    EXPECT_EQ(track->chapterAtIndex(0)->title(), "Ending");
    EXPECT_EQ(track->chapterAtIndex(1)->timestamp(), 660000u);

    // Past a day the hours run on, so that taking the shown text again
    // keeps the chapter where it is.
    track->addChapter(QStringLiteral("Late"), 25ull * 3600 * 1000);
    // The late chapter was added to the track directly, not through the pane, so a new pane is
    // made over the three chapters.
    pane = std::make_unique<VNChapterViewController>(track, &stack);
    EXPECT_EQ(cell(2, VNChapterViewController::ColumnTime), "25:00:00:00");
    EXPECT_FALSE(pane->setTimeText(2, cell(2, VNChapterViewController::ColumnTime)));
}

TEST_F(ChapterPane, TitlesAddAndRemoveAreUndoable)
{
    pane = std::make_unique<VNChapterViewController>(track, &stack);
    // The title it already has is no change, so it is not counted in the three below.
    EXPECT_FALSE(pane->setTitle(0, "Opening"));
    EXPECT_TRUE(pane->setData(pane->index(0, VNChapterViewController::ColumnTitle), "Начало"));
    EXPECT_EQ(track->chapterAtIndex(0)->title(), "Начало");
    EXPECT_TRUE(track->areChaptersEdited());

    // The new chapter starts at time 0 and so sorts before the one at 10 seconds: the returned row
    // is 0, and the renamed chapter moves down to row 1.
    EXPECT_EQ(pane->addChapter(), 0);
    EXPECT_EQ(cell(0, VNChapterViewController::ColumnTitle), "Chapter");
    EXPECT_EQ(cell(0, VNChapterViewController::ColumnTime), "0:00:00:00");
    EXPECT_EQ(pane->rowCount(), 3);

    // No selection (-1) and rows past the end remove nothing.
    EXPECT_FALSE(pane->removeChapter(-1));
    EXPECT_FALSE(pane->removeChapter(3));
    // Keeps a handle to the renamed chapter, to check after the undo that the same object came
    // back and not a copy with equal values.
    const KRTextSampleRef removed = track->chapterAtIndex(1);
    EXPECT_TRUE(pane->removeChapter(1));
    EXPECT_EQ(pane->rowCount(), 2);
    // The title, the added chapter and the removal; the refused calls pushed nothing.
    EXPECT_EQ(stack.count(), 3);

    // Undoing the removal puts the same chapter back, so the title change
    // before it still undoes.
    stack.undo();
    EXPECT_EQ(track->chapterAtIndex(1), removed);
    // After the removal is undone, these two take back the added chapter and then the title, in
    // the reverse order of the changes.
    stack.undo();
    stack.undo();
    EXPECT_EQ(pane->rowCount(), 2);
    EXPECT_EQ(cell(0, VNChapterViewController::ColumnTitle), "Opening");
    EXPECT_FALSE(track->isEdited());
    EXPECT_FALSE(VNChapterViewController::canRemove(-1));
    EXPECT_TRUE(VNChapterViewController::canRemove(0));
}

}  // namespace
