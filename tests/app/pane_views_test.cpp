// The panes' widgets on the offscreen platform, driven by key clicks: what
// typing into a field does to the track, the refusals of the fields, the
// controls shown per track kind, and that an undo shows in the controls.
// Each pane leaves a screenshot in the build tree.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

#include "app/common/VNTableView.h"
#include "app/panes/VNChapterView.h"
#include "app/panes/VNSoundView.h"
#include "app/panes/VNVideoView.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/model/KRSubtitleTrack.h"
#include "tests/app/support/app_test_env.h"

namespace {

using F = VNVideoViewController;

// The original and new profile and level are the same pair, 100 and 40, so the pane opens with the
// profile left unchanged. Each test gets its own track and can change it freely.
std::shared_ptr<KRVideoTrack> fullHd()
{
    auto track = std::make_shared<KRVideoTrack>();
    track->setFormat(KRFormatNameH264);
    track->setName(QStringLiteral("Видео"));
    track->setWidth(1920);
    track->setHeight(1080);
    track->setTrackWidth(1920);
    track->setTrackHeight(1080);
    // Spacing of 1 to 1 and a display size equal to the coded size keep the ratio at 16:9, which
    // makes the scaled heights below easy to work out.
    track->setHSpacing(1);
    track->setVSpacing(1);
    track->setOrigProfile(100);
    track->setOrigLevel(40);
    track->setNewProfile(100);
    track->setNewLevel(40);
    return track;
}

// Selecting everything first makes the typed text replace the old value instead of being added to
// it. Return then commits the field, so the caller can check the track straight away.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The edits are pushed as width, horizontal spacing, vertical spacing and profile, and the undos
// at the end rely on that order.
TEST(PaneViews, VideoFieldsScaleRefuseAndFollowUndo)
{
    QUndoStack stack;
    auto track = fullHd();
    VNVideoView view(track, nullptr, &stack);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.preserveAspectRatio()->isChecked());
    EXPECT_TRUE(view.videoProfile()->isVisible());
    EXPECT_EQ(view.videoProfile()->itemText(0), "Current profile: High @ 4");
    EXPECT_FALSE(view.forcedSubs()->isVisible());

    // With the ratio preserved, the height follows the width: 1280 * 1080 / 1920 = 720. Both the
    // track and the other field have to show it.
    type(view.field(F::TrackWidth), "1280");
    EXPECT_EQ(track->trackWidth(), 1280.0f);
    EXPECT_EQ(track->trackHeight(), 720.0f);
    EXPECT_EQ(view.field(F::TrackHeight)->text(), "720");

    // A 0 is put back to the value the track has; a sign cannot be typed.
    type(view.field(F::TrackHeight), "0");
    EXPECT_EQ(view.field(F::TrackHeight)->text(), "720");
    type(view.field(F::HSpacing), "-4");
    EXPECT_EQ(track->hSpacing(), 4u);
    type(view.field(F::VSpacing), "3");
    EXPECT_EQ(track->vSpacing(), 3u);
    // The spacing is now 4 to 3, yet the height stays at 720: changing the pixel shape does not
    // rescale it.
    EXPECT_EQ(track->trackHeight(), 720.0f);
    // The width and the height that follows it count as one change, and the two spacings as one
    // each. The refused 0 pushes nothing.
    EXPECT_EQ(stack.count(), 3);

    // The entry is looked up by its data, so the test does not depend on the order of the list.
    // findData gives -1 for a missing entry, which the assertion stops before it is used as an
    // index.
    const int main31 = view.videoProfile()->findData(F::ProfileMain31);
    ASSERT_GE(main31, 0);
    view.videoProfile()->setCurrentIndex(main31);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to act as one.
    emit view.videoProfile()->activated(main31);
    EXPECT_EQ(track->newProfile(), 77);
    EXPECT_EQ(track->newLevel(), 31);
    vantrel::apptest::saveScreenshot(&view, "video_pane");

    // The first undo takes back the profile alone. The next three take back vertical spacing,
    // horizontal spacing and width, and the height returns with the width.
    stack.undo();
    EXPECT_EQ(view.videoProfile()->currentData().toInt(), int(F::ProfileUnchanged));
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(view.field(F::TrackWidth)->text(), "1920");
    EXPECT_EQ(view.field(F::TrackHeight)->text(), "1080");
    EXPECT_EQ(view.field(F::HSpacing)->text(), "1");
}

TEST(PaneViews, SubtitlePaneShowsTheForcedControls)
{
    QUndoStack stack;
    auto file = std::make_shared<KRFile>();
    auto subtitle = std::make_shared<KRSubtitleTrack>();
    subtitle->setName(QStringLiteral("Субтитры"));
    subtitle->setLanguage(QStringLiteral("Russian"));
    subtitle->setTrackWidth(640);
    subtitle->setTrackHeight(80);
    // The track joins the file before the view is built, and the list of forced tracks then offers
    // this same track as its second entry.
    file->addTrack(subtitle);
    VNVideoView view(subtitle, file, &stack);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.videoProfile()->isVisible());
    ASSERT_TRUE(view.forcedSubs()->isVisible());
    ASSERT_EQ(view.forced()->count(), 2);
    EXPECT_EQ(view.forced()->itemText(1), "NA - Субтитры - Russian");

    // Emitting activated does not move the combo box by itself, so the value read back from it
    // shows that the pane refreshed its control.
    emit view.forcedSubs()->activated(2);
    EXPECT_TRUE(subtitle->allSamplesAreForced());
    EXPECT_EQ(view.forcedSubs()->currentData().toInt(), 2);
    vantrel::apptest::saveScreenshot(&view, "subtitle_pane");
}

TEST(PaneViews, SoundPaneVolumeAndFallback)
{
    QUndoStack stack;
    auto file = std::make_shared<KRFile>();
    auto ac3 = std::make_shared<KRAudioTrack>();
    ac3->setFormat(KRFormatNameAC3);
    ac3->setName(QStringLiteral("Dolby Digital"));
    auto aac = std::make_shared<KRAudioTrack>();
    aac->setFormat(KRFormatNameAAC);
    aac->setName(QStringLiteral("Стерео"));
    file->addTrack(ac3);
    file->addTrack(aac);
    VNSoundView view(ac3, file, &stack);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.volume()->value(), 100);
    ASSERT_TRUE(view.fallback()->isEnabled());
    // The file holds two tracks, but the track being shown is not offered as its own fallback: the
    // second entry is the AAC track.
    ASSERT_EQ(view.fallback()->count(), 2);
    EXPECT_EQ(view.fallback()->itemText(1), "na - Стерео - Unknown");

    // The steps of a drag are one change; each key press is one.
    view.volume()->setSliderDown(true);
    emit view.volume()->sliderPressed();
    for (int value : {90, 80, 70})
        view.volume()->setValue(value);
    // Letting go makes Qt emit sliderReleased, which ends the drag. The slider counts in
    // hundredths, so 70 is a volume of 0.7.
    view.volume()->setSliderDown(false);
    EXPECT_FLOAT_EQ(ac3->volume(), 0.7f);
    EXPECT_EQ(stack.count(), 1);
    view.volume()->setFocus();
    QTest::keyClick(view.volume(), Qt::Key_PageDown);
    QTest::keyClick(view.volume(), Qt::Key_PageDown);
    EXPECT_LT(ac3->volume(), 0.7f);
    EXPECT_EQ(stack.count(), 3);
    // These two undos take back the key presses and leave only the drag applied. Choosing the
    // fallback then pushes a new change, which makes QUndoStack drop the two undone ones, so the
    // stack holds the drag and the fallback.
    stack.undo();
    stack.undo();
    emit view.fallback()->activated(1);
    EXPECT_EQ(ac3->fallbackTrack(), aac);
    vantrel::apptest::saveScreenshot(&view, "sound_pane");

    stack.undo();
    EXPECT_EQ(view.fallback()->currentIndex(), 0);
    stack.undo();
    EXPECT_EQ(view.volume()->value(), 100);

    // The AAC track gets no fallback, although the file has another track that could be listed.
    VNSoundView aacView(aac, file, &stack);
    EXPECT_FALSE(aacView.fallback()->isEnabled());
}

TEST(PaneViews, ChapterPaneEditsTimesAndRemovesOnlyASelectedRow)
{
    QUndoStack stack;
    auto chapters = std::make_shared<KRChapterTrack>();
    // Times are in milliseconds, so 65000 is 1:05 and 600000 is 10:00.
    chapters->addChapter(QStringLiteral("Пролог"), 0);
    chapters->addChapter(QStringLiteral("Погоня"), 65000);
    chapters->addChapter(QStringLiteral("Финал"), 600000);
    VNChapterView view(chapters, &stack);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    VNTableView* table = view.chapterTableView();
    EXPECT_FALSE(view.removeChapterButton()->isEnabled());

    // Edit the second chapter's time in place.
    table->setFocus();
    const QModelIndex time = view.controller().index(1, VNChapterViewController::ColumnTime);
    table->setCurrentIndex(time);
    table->edit(time);
    // An item view makes its cell editor a child of the viewport, so that is where to look for it.
    // The editor exists only while a cell is being edited.
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "0:01:30:50");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on the next turn
    // One minute and thirty seconds give 90000, and the last part, 50, adds 500.
    EXPECT_EQ(chapters->chapterAtIndex(1)->timestamp(), 90500u);
    EXPECT_EQ(stack.count(), 1);
    vantrel::apptest::saveScreenshot(&view, "chapter_pane");

    // clearSelection leaves the current index where it was, so this checks that the button and
    // Return go by the selection and not by the current cell.
    table->clearSelection();
    EXPECT_FALSE(view.removeChapterButton()->isEnabled());
    // Return edits the selected row's title, and does nothing without one.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(table->isEditingCell());
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(table->isEditingCell());
    EXPECT_EQ(table->currentIndex().column(), int(VNChapterViewController::ColumnTitle));
    // Escape goes to the editor, not the table, and drops the edit, so the title stays and nothing
    // is pushed on the stack.
    QTest::keyClick(table->viewport()->findChild<QLineEdit*>(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(chapters->chapterAtIndex(0)->title(), "Пролог");
    table->selectRow(2);
    ASSERT_TRUE(view.removeChapterButton()->isEnabled());
    QTest::mouseClick(view.removeChapterButton(), Qt::LeftButton);
    EXPECT_EQ(chapters->chapterCount(), 2);
    QTest::mouseClick(view.addChapterButton(), Qt::LeftButton);
    EXPECT_EQ(chapters->chapterCount(), 3);
    // The new chapter lands between the two that were left. The stack then holds three changes:
    // the edited time, the removal and the addition.
    EXPECT_EQ(chapters->chapterAtIndex(1)->title(), "Chapter");
    EXPECT_EQ(stack.count(), 3);
}

}  // namespace
