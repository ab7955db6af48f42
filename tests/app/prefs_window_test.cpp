// The preferences window on Qt's offscreen platform: its toolbar and panes,
// a setting changed there reaching the next import sheet, the ratings
// country, and the list of metadata sets with its information bubble.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/import/VNFileImport.h"
#include "app/metadata/VNMovieView.h"
#include "app/prefs/VNPrefsController.h"
#include "app/prefs/VNPrefsWindow.h"
#include "app/common/VNTableView.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "metadata/VNPresetManager.h"
#include "metadata/VNRatings.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

namespace {

// Gives a test cleared settings, the registered defaults and a window already exposed. The preset
// and ratings managers are shared objects that outlive a test, so TearDown() has to undo by hand
// what a test left in them.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the window is built, so that its controls start from the registered
        // defaults and not from what an earlier test stored.
        clearSettings();
        VNPrefsController::registerUserDefaults();
        window = std::make_unique<VNPrefsWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window is destroyed before the shared list of sets is emptied, so nothing in it can
        // react to the removals.
        window.reset();
        VNPresetManager* presets = VNPresetManager::sharedManager();
        // The list is asked again on each pass and the first set is taken, so the shift of the
        // later indexes does not matter.
        while (!presets->presets().empty())
            presets->removePresetAtIndex(0);
        clearSettings();
        // Has to follow clearSettings(): the shared ratings object would otherwise keep the
        // country a test chose, and the next test would start with a shortened list.
        if (VNRatings* ratings = VNRatings::defaultManager())
            ratings->updateRatingsCountry();
    }

    std::unique_ptr<VNPrefsWindow> window;
};

}  // namespace

TEST_F(Preferences, TheToolbarShowsFourPanesAndSwitchesBetweenThem)
{
    QStringList labels;
    for (QAction* action : window->toolbar()->actions())
        labels.append(action->text());
    // Compared as an ordered list, so a pane moved in the toolbar fails here as well as one
    // missing or renamed.
    EXPECT_EQ(labels, QStringList({"Главные", "Наборы", "Расширенные", "Tolvane"}));
    EXPECT_EQ(window->currentPane(), window->generalView());
    EXPECT_EQ(window->windowTitle(), "Главные");
    saveScreenshot(window.get(), "prefs_general");

    struct Case {
        const char* identifier;
        QWidget* pane;
        const char* title;
        const char* screenshot;
    };
    // The general pane comes last because the window opens on it: as the first row its trigger
    // would switch nothing.
    const Case cases[] = {
        {"TOOLBAR_SETS", window->setsView(), "Наборы", "prefs_sets"},
        {"TOOLBAR_ADVANCED", window->advancedView(), "Расширенные", "prefs_advanced"},
        {"TOOLBAR_TLV", window->setsTLV(), "Tolvane", "prefs_tolvane"},
        {"TOOLBAR_GENERAL", window->generalView(), "Главные", "prefs_general_again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        QAction* item = window->toolbarItem(c.identifier);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(window->currentPane(), c.pane);
        EXPECT_TRUE(c.pane->isVisible());
        EXPECT_EQ(window->windowTitle(), c.title);
        saveScreenshot(window.get(), c.screenshot);
        // The pane shown already: nothing moves.
        const QRect frame = window->geometry();
        item->trigger();
        EXPECT_EQ(window->geometry(), frame);
    }
    // The metadata search's buttons in their places.
    window->toolbarItem("TOOLBAR_ADVANCED")->trigger();
    // The button is looked up inside its placeholder, not in the whole pane, so one that exists
    // but was put elsewhere fails.
    auto* place = window->advancedView()->findChild<QWidget*>("clearRecentSearchesPlace");
    ASSERT_NE(place, nullptr);
    auto* clear = place->findChild<QPushButton*>("clearRecentSearches");
    ASSERT_NE(clear, nullptr);
    // A value is stored first. Without it the check after the click would pass even if the button
    // did nothing.
    setSetting("Previously used TV series", QStringList{"Lost"});
    clear->click();
    EXPECT_FALSE(KRSettings::standard().hasStoredValue("Previously used TV series"));
    auto* cachePlace = window->advancedView()->findChild<QWidget*>("deleteCachedMetadataPlace");
    ASSERT_NE(cachePlace, nullptr);
    EXPECT_NE(cachePlace->findChild<QPushButton*>("deleteCachedMetadata"), nullptr);
}

// Each pane's picture fills the toolbar's icon size and sits in its middle,
// whatever sizes the style has it in.
TEST_F(Preferences, EveryToolbarPictureHasTheToolbarsIconSizeAndIsCentred)
{
    const QSize size = window->toolbar()->iconSize();
    for (QAction* action : window->toolbar()->actions()) {
        SCOPED_TRACE(action->objectName().toStdString());
        const QImage picture = action->icon().pixmap(size).toImage();
        // The size is the pixel size divided by the device pixel ratio, so 64 pixels at ratio 2
        // count as 32. The measurements below stay in raw pixels.
        ASSERT_EQ(picture.deviceIndependentSize().toSize(), size);
        // The painted part: its box is large and in the middle.
        QRect painted;
        // The box starts as a null rectangle and grows by one pixel at a time. A wholly
        // transparent picture leaves it null, with width 0, and fails the size check.
        for (int y = 0; y < picture.height(); y++)
            for (int x = 0; x < picture.width(); x++)
                if (qAlpha(picture.pixel(x, y)) > 0)
                    painted |= QRect(x, y, 1, 1);
        // The longer side decides, so a wide or a tall drawing passes too: in a picture of 32
        // pixels it must reach 24.
        EXPECT_GE(std::max(painted.width(), painted.height()), picture.width() * 3 / 4);
        // The right edge of a QRect is left + width - 1, so a centred box has left + right equal
        // to the picture's width - 1. For 32 pixels a box from 4 to 27 gives 31. A shift by one
        // pixel changes the sum by 2, which is the tolerance.
        EXPECT_LE(std::abs((painted.left() + painted.right()) - (picture.width() - 1)), 2);
        EXPECT_LE(std::abs((painted.top() + painted.bottom()) - (picture.height() - 1)), 2);
    }
    window->toolbarItem("TOOLBAR_ADVANCED")->trigger();
    saveScreenshot(window->toolbar(), "prefs_toolbar");
}

// Closed as the desktop closes such windows.
TEST_F(Preferences, EscapeAndCtrlWCloseTheWindow)
{
    const QKeySequence keys[] = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : keys) {
        SCOPED_TRACE(key.toString().toStdString());
        // The key of the pass before has closed the window, so it is shown and activated again; a
        // shortcut needs an active window.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keySequence(window.get(), key);
        EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, std::chrono::milliseconds(2000)));
    }
}

TEST_F(Preferences, SwitchingAC3ConversionOffChangesTheNextImportSheet)
{
    const QUrl film = QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture("app_import_film.mkv")));
    // Makes a new sheet on each call, so it sees the settings as they are at that moment. Returns
    // the action of the first AC-3 row, or -1 without a sheet or such a row. EXPECT_TRUE is used
    // because a fatal assertion cannot return from a function with a value, hence the sheet test
    // in the loop.
    const auto ac3Action = [&] {
        KRError error;
        std::unique_ptr<VNFileImport> sheet = VNFileImport::initWithDelegate(nullptr, {film}, &error);
        EXPECT_TRUE(sheet);
        for (int row = 0; sheet && row < sheet->rowCount(); ++row)
            if (sheet->trackAtRow(row) && sheet->trackAtRow(row)->format() == "AC-3")
                return sheet->action(row);
        return -1;
    };
    EXPECT_EQ(ac3Action(), 6);  // "AAC + AC-3"

    auto* box = window->generalView()->findChild<QCheckBox*>("VNAudioConvertAC3");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(KRSettings::standard().stringForKey("VNAudioConvertAC3"), "NO");
    EXPECT_EQ(ac3Action(), 0);  // passed through

    // A pop-up writes the value of its item.
    auto* bitrate = window->generalView()->findChild<QComboBox*>("VNAudioBitrate");
    ASSERT_NE(bitrate, nullptr);
    EXPECT_EQ(bitrate->currentData().toString(), "96");
    const int at128 = bitrate->findData("128");
    bitrate->setCurrentIndex(at128);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
    emit bitrate->activated(at128);
    EXPECT_EQ(KRSettings::standard().integerForKey("VNAudioBitrate"), 128);
}

TEST_F(Preferences, TheRatingsCountryChangesTheListButNotStoredRatings)
{
    VNRatings* ratings = VNRatings::defaultManager();
    ASSERT_NE(ratings, nullptr);
    const QStringList all = ratings->ratings();
    // The index counts in the list of all countries, so it and the stored rating are taken before
    // the country changes.
    const qint64 fsk12 = all.indexOf("Germany movie & TV: FSK 12");
    ASSERT_GT(fsk12, 0);
    const VNStoredRating stored = ratings->storedRating(fsk12);
    ASSERT_FALSE(stored.code.isEmpty());
    KRMetadata document;
    ratings->applyRating(document, fsk12);

    QComboBox* countries = window->ratingsCountryButton();
    EXPECT_EQ(countries->currentText(), "All countries");
    const int russia = countries->findText("Russia");
    ASSERT_GE(russia, 0);
    countries->setCurrentIndex(russia);
    // As with activated(), a change made from code does not send this signal.
    emit countries->textActivated("Russia");
    EXPECT_EQ(KRSettings::standard().stringForKey("VNRatingsCountry"), "Russia");
    const QStringList shown = ratings->ratings();
    EXPECT_LT(shown.size(), all.size());
    EXPECT_TRUE(shown.contains("Russia movie & TV: 12+"));
    EXPECT_FALSE(shown.contains("Germany movie & TV: FSK 12"));

    // The file's rating keeps its index and the code it stands for: the
    // lists of another country do not re-point it.
    EXPECT_EQ(document.tagsDict().value("Rating").toLongLong(), fsk12);
    EXPECT_EQ(document.ratingiTunesCode(), stored.code);
    // The German rating is not in the Russian list, so the lookup falls back to the unknown entry
    // instead of some rating at the same position.
    EXPECT_EQ(ratings->currentIndex(stored), ratings->unknownIndex());
    // The box itself is not moved and still shows Russia, so the text carried by the signal has to
    // be what counts.
    emit countries->textActivated("All countries");
    EXPECT_EQ(ratings->ratings(), all);
    EXPECT_EQ(ratings->currentIndex(stored), fsk12);
}

TEST_F(Preferences, TheSetsListShowsChangesAndItsInformationBubble)
{
    window->toolbarItem("TOOLBAR_SETS")->trigger();
    VNPresetManager* presets = VNPresetManager::sharedManager();
    // The sets are added while the window is already open, so the table has to follow the shared
    // manager to reach two rows.
    for (const char* name : {"Films", "Series"}) {
        KRMetadata set;
        set.setPresetName(name);
        set.setTag(QString("Studio %1").arg(name), "Studio");
        ASSERT_TRUE(presets->newSetFromExistingMetadata(set));
    }
    VNTableView* table = window->tableView();
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "Films");
    EXPECT_FALSE(window->removeSet()->isEnabled());

    // The information buttons are named by row: info0 for the first set, info1 for the second.
    auto* info = table->findChild<QToolButton*>("info0");
    ASSERT_NE(info, nullptr);
    info->click();
    ASSERT_NE(window->popover(), nullptr);
    EXPECT_TRUE(window->popover()->isVisible());
    // The set in the metadata editor's view.
    auto* editor = window->popover()->findChild<VNMovieView*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->controller().metadata(), presets->presets()[0]);
    saveScreenshot(window->popover(), "prefs_set_information");
    info->click();  // the same row again: closed
    EXPECT_EQ(window->popover(), nullptr);
    // Opened again so that the click on the second row finds a bubble to replace.
    info->click();
    table->findChild<QToolButton*>("info1")->click();  // another row: replaced
    ASSERT_NE(window->popover(), nullptr);
    EXPECT_EQ(window->prefs().currentRow(), 1);

    // Deleting the set shown closes its bubble first.
    table->selectRow(1);
    // Without a selected row the button was disabled; selecting one enables it.
    EXPECT_TRUE(window->removeSet()->isEnabled());
    window->removeSet()->click();
    EXPECT_EQ(window->popover(), nullptr);
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(presets->presets().size(), 1u);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "Films");
}
