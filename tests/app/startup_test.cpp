// The first start of the program: the registered settings are in place,
// the interface speaks Russian, and no document opens by itself.
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"
#include "app/common/VNQueueLink.h"
#include "app/document/VNDocument.h"
#include "app/document/VNDocumentParts.h"
#include "app/document/VNDocumentWindow.h"
#include "app/prefs/VNPrefsController.h"
#include "app/start/VNStartWindow.h"
#include "framework/store/KRSettings.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

// Runs the launch steps in the order of a real start, from empty settings up to the start window
// with its translated menu.
TEST(Startup, FirstStartHasDefaultsRussianInterfaceAndNoDocument)
{
    clearSettings();
    // With a language already stored, the check for ru_RU below would prove nothing.
    ASSERT_FALSE(KRSettings::standard().hasStoredValue(QStringLiteral("AppleLanguages")));
    forceInterfaceLanguage();
    // tr() takes its text at the moment of the call, so the translations must be installed before
    // the delegate builds its windows and menus.
    ASSERT_TRUE(installInterfaceTranslations());

    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    KRSettings& settings = KRSettings::standard();
    EXPECT_EQ(settings.value(QStringLiteral("AppleLanguages")).toStringList(), QStringList{QStringLiteral("ru_RU")});
    // Despite its name, the key is true once a first launch has taken place; the reminder test
    // sets it to play a second launch.
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("FirstLaunch")));
    // No date is stored, because the first launch does not ask for a donation.
    EXPECT_FALSE(settings.hasStoredValue(QStringLiteral("DonateAskDate")));
    // The defaults are registered as strings, and integerForKey() turns "1" and "96" into numbers.
    EXPECT_EQ(settings.integerForKey(QStringLiteral("VNAudioMixdown")), 1);
    EXPECT_EQ(settings.integerForKey(QStringLiteral("VNAudioBitrate")), 96);
    EXPECT_EQ(settings.stringForKey(QStringLiteral("VNSaveFormat")), QStringLiteral("m4v"));

    EXPECT_TRUE(delegate.documentController()->documents().isEmpty());
    // The start window may come up only after applicationDidFinishLaunching() has returned, so the
    // test lets events run until it is visible.
    ASSERT_TRUE(spinUntil([&] { return delegate.startWindow()->isVisible(); }));
    const QString fileMenu = delegate.startWindow()->menuBar()->actions().first()->text();
    // The ampersand marks the keyboard mnemonic and stays part of the action's text.
    EXPECT_EQ(fileMenu, QStringLiteral("&Файл"));
    saveScreenshot(delegate.startWindow(), QStringLiteral("start_window"));
}

namespace {

// Stands in for the import sheet: records the files each sheet was made
// for and shows an empty dialog.
struct RecordedSheets {
    // The maker is global and captures this object, so a RecordedSheets must stay where it was
    // made until its destructor replaces the maker.
    RecordedSheets()
    {
        VNDocumentParts::setImportSheetMaker(
            [this](QWidget* window, VNFileImportDelegate*, const QList<QUrl>& urls, KRError*) -> QDialog* {
                made.append(urls);
                // The document window becomes the parent and deletes the sheet with itself.
                auto* sheet = new QDialog(window);
                sheet->setObjectName(QStringLiteral("importSheet"));
                return sheet;
            });
    }
    // Puts the regular parts back, so that no later sheet calls into the destroyed recorder.
    ~RecordedSheets() { installDocumentParts(); }
    // One inner list for each sheet, in the order the sheets were made.
    QList<QList<QUrl>> made;
};

}  // namespace

// Takes one controller through an import, an MP4 opened twice and a file that fails, and checks
// the number of documents after each, so the steps depend on each other.
TEST(Startup, FilesOnTheCommandLineOpenAsImportsOrAsMp4Documents)
{
    clearSettings();
    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    RecordedSheets sheets;
    VNDocumentController* controller = delegate.documentController();

    // "vantrel film.mkv": an untitled document whose import sheet comes up
    // once the event loop turns.
    const QList<QUrl> files = filesFromArguments({QString::fromStdString(vantrel::test::fixture("app_film.mkv"))});
    ASSERT_EQ(files.size(), 1);
    controller->openFiles(files);
    ASSERT_EQ(controller->documents().size(), 1);
    VNDocument* imported = controller->documents().first();
    EXPECT_TRUE(imported->fileURL().isEmpty());
    EXPECT_EQ(imported->displayName(), QStringLiteral("Без названия"));
    // Nothing has turned the event loop since openFiles(), so a sheet recorded by now would have
    // been made too early.
    EXPECT_TRUE(sheets.made.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return sheets.made.size() == 1; }));
    EXPECT_EQ(sheets.made.first(), files);
    VNDocumentWindow* window = controller->windowForDocument(imported);
    ASSERT_NE(window, nullptr);
    // importWindow() can still be null after the maker has run, so the pointer is checked before
    // its visibility.
    ASSERT_TRUE(spinUntil([&] { return window->importWindow() && window->importWindow()->isVisible(); }));
    EXPECT_EQ(window->importWindow()->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(delegate.startWindow()->isVisible());
    // Rejecting the sheet does not close its document; the untitled one is still counted below.
    window->importWindow()->reject();

    // An MP4 opens as a document with its tracks; opened again, it is the
    // same document.
    KRError error;
    VNDocument* movie = controller->openDocumentWithContentsOfURL(fixtureUrl("app_movie_1080.mp4"), true, &error);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->mp4File()->tracksCount(), 4u);
    // The same pointer comes back, so callers may get a document that is already in use.
    EXPECT_EQ(controller->openDocumentWithContentsOfURL(fixtureUrl("app_movie_1080.mp4"), true, &error), movie);
    // Two documents: the untitled one from the import and the movie, which is counted once
    // although it was opened twice.
    EXPECT_EQ(controller->documents().size(), 2);

    // A file that is no MP4 does not open, with the system's status -4.
    VNDocument* broken = controller->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture("src_app_subtitles.srt"))), true, &error);
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(error.code(), -4);
    EXPECT_EQ(controller->documents().size(), 2);

    // The loop runs over a copy of the list, because closing a document changes the controller's
    // own.
    for (VNDocument* document : QList<VNDocument*>(controller->documents()))
        controller->closeDocument(document);
    // The start window was hidden while documents were open and returns when the last one closes.
    ASSERT_TRUE(spinUntil([&] { return delegate.startWindow()->isVisible(); }));
}

TEST(Startup, ImportsAreChosenByExtensionInAnyCase)
{
    // Only the extension of the file name counts. "/f/mkv" has no extension at all, and in
    // "/f.mkv/a.mp4" the ".mkv" belongs to the folder. The MP4 kinds are not imports, as they open
    // as documents.
    const std::pair<const char*, bool> cases[] = {
        {"/f/film.mkv", true},  {"/f/FILM.MKV", true}, {"/f/a.mka", true}, {"/f/a.mks", true},
        {"/f/clip.mov", true},  {"/f/a.m4v", false},   {"/f/a.mp4", false}, {"/f/a.m4a", false},
        {"/f/mkv", false},      {"/f.mkv/a.mp4", false},
    };
    for (const auto& [path, import] : cases)
        EXPECT_EQ(VNDocumentController::opensAsImport(QUrl::fromLocalFile(QString::fromLatin1(path))), import) << path;
}

TEST(Startup, RegisteredDefaultsAreStringsAndAStoredValueWinsUntilRemoved)
{
    clearSettings();
    VNPrefsController::registerUserDefaults();
    KRSettings& settings = KRSettings::standard();
    // Goes through the whole table, so a default added later as a number or a bool fails here and
    // is named by its key.
    for (const auto& [key, value] : VNPrefsController::registeredDefaults()) {
        EXPECT_EQ(settings.value(key).typeId(), QMetaType::QString) << key.toStdString();
        EXPECT_EQ(settings.stringForKey(key), value) << key.toStdString();
        // A registered default can be read like a setting but does not count as stored; code that
        // asks hasStoredValue() relies on this difference.
        EXPECT_FALSE(settings.hasStoredValue(key));
    }
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("VNAudioConvertAC3")));
    EXPECT_FALSE(settings.boolForKey(QStringLiteral("mp464bitOffset")));
    EXPECT_EQ(settings.stringForKey(QStringLiteral("VNMetadataPreference|TV|TheTVDB|Language")), QStringLiteral("English"));
    settings.setValue(QStringLiteral("VNAudioMixdown"), QStringLiteral("4"));
    EXPECT_EQ(settings.integerForKey(QStringLiteral("VNAudioMixdown")), 4);
    settings.removeObjectForKey(QStringLiteral("VNAudioMixdown"));
    // Removing the stored "4" uncovers the registered default of 1 again.
    EXPECT_EQ(settings.integerForKey(QStringLiteral("VNAudioMixdown")), 1);
}

// The rule is a static function that is given the current time, so its limits can be tested to the
// second without waiting or changing the clock.
TEST(Startup, DonationReminderComesOnTheSecondLaunchThenWeeklyWithItsBox)
{
    // A fixed moment, so that the cases do not depend on the day the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
    struct Case {
        // notFirst, warningSet and lastAsked go in; show and box are expected back. A week is 7 *
        // 24 * 3600 = 604800 seconds: one second less does not ask, exactly a week does. A date in
        // the future does not ask either, and warningSet silences the reminder even after ten
        // weeks. The box comes only when there was an earlier reminder.
        bool notFirst, warningSet;
        QDateTime lastAsked;
        bool show, box;
    } cases[] = {
        {false, false, QDateTime(), false, false},
        {true, false, QDateTime(), true, false},
        {true, false, now.addSecs(-604799), false, false},
        {true, false, now.addSecs(-604800), true, true},
        {true, false, now.addSecs(3600), false, false},
        {true, true, now.addSecs(-10 * 604800), false, false},
    };
    for (const Case& c : cases) {
        const auto reminder = VNAppDelegate::donationReminder(c.notFirst, c.warningSet, c.lastAsked, now);
        EXPECT_EQ(reminder.show, c.show) << c.lastAsked.toString().toStdString();
        EXPECT_EQ(reminder.suppressionBox, c.box) << c.lastAsked.toString().toStdString();
    }
}

TEST(Startup, SecondLaunchShowsTheReminderWithoutItsBoxAndStoresTheDate)
{
    clearSettings();
    setSetting(QStringLiteral("FirstLaunch"), true);
    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // Starts as true, so the check below also fails if the alert is never reached.
    bool hadBox = true;
    // The alert blocks applicationDidFinishLaunching() until it is closed. The timer is therefore
    // set beforehand and fires inside the alert's own event loop.
    QTimer::singleShot(0, [&] {
        QMessageBox* alert = nullptr;
        spinUntil([&] {
            alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return alert && alert->objectName() == QStringLiteral("donationReminder");
        });
        // In a lambda this leaves only the lambda; the test itself goes on.
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Поддержите Vantrel"));
        hadBox = alert->checkBox() != nullptr;
        saveScreenshot(alert, QStringLiteral("donation_reminder"));
        // Closes the alert as Escape would, which lets the blocked launch call return.
        alert->escapeButton()->click();
    });
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(hadBox);
    // The date is stored although the user only dismissed the alert, and the weekly interval
    // counts from it. WarningDonate stays unset, since there was no box to tick.
    EXPECT_TRUE(KRSettings::standard().value(QStringLiteral("DonateAskDate")).toDateTime().isValid());
    EXPECT_FALSE(KRSettings::standard().hasStoredValue(QStringLiteral("WarningDonate")));
}

namespace {

// A queue that works or idles as the test says.
class FakeQueue : public VNQueueLink {
public:
    // With 1 the delegate asks before it quits, with 3 it quits without a question.
    int status() const override { return working ? 1 : 3; }
    void showWindow() override { shown++; }
    bool isWindowVisible() const override { return visible; }
    void addItem(const std::shared_ptr<KRFile>&, const QUrl&, const QVariantMap&) override {}
    bool saveQueueToDisk() override
    {
        saved++;
        return true;
    }
    bool isWriting() const override { return false; }
    // Reports the stop before returning, so terminate() need not wait for a worker and its signal
    // can be counted right after the call.
    void stopWriting(std::function<void()> stopped) override { stopped(); }

    bool working = false;
    bool visible = false;
    int shown = 0;
    int saved = 0;
};

// Answers the quit alert with the button of that title.
void answerQuitAlert(const QString& button)
{
    // Must be called before terminate(), which blocks while the alert is open. The title is
    // captured by value because this function has returned by the time the timer fires.
    QTimer::singleShot(0, [button] {
        QMessageBox* alert = nullptr;
        spinUntil([&] {
            alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return alert && alert->objectName() == QStringLiteral("quitAlert");
        });
        ASSERT_NE(alert, nullptr);
        // Buttons are found by their visible text, so the titles must match the interface
        // language. If none matches, nothing is clicked and the alert stays open.
        for (QAbstractButton* candidate : alert->buttons())
            if (candidate->text() == button)
                candidate->click();
    });
}

}  // namespace

// Two delegates in turn play two runs of the program, sharing one queue and the settings. The
// counters of the queue run on across both.
TEST(Startup, QuittingWhileTheQueueWorksAsksAndTheQueueWindowIsRemembered)
{
    clearSettings();
    FakeQueue queue;
    VNQueueLink::install(&queue);
    setSetting(QStringLiteral("VNShowQueueWindow"), QStringLiteral("YES"));
    {
        VNAppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        EXPECT_EQ(queue.shown, 1);
        QSignalSpy terminating(&delegate, &VNAppDelegate::terminating);

        queue.working = true;
        answerQuitAlert(QStringLiteral("Не выходить"));
        delegate.terminate();
        // A refused quit must not announce the end, or listeners would shut down in a program that
        // goes on.
        EXPECT_EQ(terminating.count(), 0);

        answerQuitAlert(QStringLiteral("Выйти"));
        delegate.terminate();
        EXPECT_EQ(terminating.count(), 1);
        // One save over both calls to terminate(): the refused quit and the accepted one do not
        // each write the queue.
        EXPECT_EQ(queue.saved, 1);
        // The queue window was closed: the next start does not show it.
        EXPECT_FALSE(KRSettings::standard().hasStoredValue(QStringLiteral("VNShowQueueWindow")));
    }
    {
        VNAppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        // Still 1 from the first run, as the setting had been removed when that run quit.
        EXPECT_EQ(queue.shown, 1);
        // An idle queue raises no alert, so no answer is prepared for this quit.
        queue.working = false;
        queue.visible = true;
        QSignalSpy terminating(&delegate, &VNAppDelegate::terminating);
        delegate.terminate();
        EXPECT_EQ(terminating.count(), 1);
        // The window counts as visible this time, so the quit stores the setting again for the
        // next start.
        EXPECT_EQ(KRSettings::standard().stringForKey(QStringLiteral("VNShowQueueWindow")), QStringLiteral("YES"));
    }
    // The link points to a local object, so it is removed before that object goes out of scope.
    VNQueueLink::install(nullptr);
    clearSettings();
}
