/*
 * Carries the program from the settings written before launch to the last write before exit.
 * Launch has two steps: the first makes the document controller the later steps rely on and
 * connects its signals, the second shows the donation reminder and the start window. Quitting goes
 * through terminate(), which asks applicationShouldTerminate() and then leaves, gives up, or waits
 * with _terminatePending set until the running writes have ended and retryTermination() tries
 * again. The flags _terminatePending, _quitConfirmed and _terminated carry the state from one
 * attempt to the next.
 */
#include "app/application/VNAppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "app/application/VNDocumentController.h"
#include "app/application/VNLogHandler.h"
#include "app/common/VNQueueLink.h"
#include "app/document/VNDocumentParts.h"
#include "app/prefs/VNPrefsController.h"
#include "app/start/VNStartWindow.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/store/KRSettings.h"
#include "services/VNServices.h"

namespace {

const QString kAppleLanguages = QStringLiteral("AppleLanguages");
const QString kFirstLaunch = QStringLiteral("FirstLaunch");
// Any stored value, even false, ends the reminder, because launch asks hasStoredValue() and not
// for the value itself.
const QString kWarningDonate = QStringLiteral("WarningDonate");
const QString kDonateAskDate = QStringLiteral("DonateAskDate");
// Only the key's presence counts: launch opens the queue window for any valid value, and quitting
// with the window hidden removes the key.
const QString kShowQueueWindow = QStringLiteral("VNShowQueueWindow");

// Seven days between two reminders.
constexpr qint64 kReminderInterval = 604800;

// A function-local static is built on first use, so setPrefsWindowMaker() may be called before a
// delegate exists, even during static initialisation.
std::function<QWidget*()>& prefsMaker()
{
    static std::function<QWidget*()> maker;
    return maker;
}

}  // namespace

void forceInterfaceLanguage()
{
    KRSettings& settings = KRSettings::standard();
    settings.setValue(kAppleLanguages, QStringList{QStringLiteral("ru_RU")});
    settings.synchronize();
}

bool installInterfaceTranslations()
{
    const QStringList languages = KRSettings::standard().value(kAppleLanguages).toStringList();
    // With no stored list the locale falls back to ru_RU, the same language
    // forceInterfaceLanguage() writes.
    const QLocale locale(languages.isEmpty() ? QStringLiteral("ru_RU") : languages.first());
    QLocale::setDefault(locale);

    // The translators are children of qApp, so the application object has to exist before this
    // function is called.
    auto* qtOwn = new QTranslator(qApp);
    if (qtOwn->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtOwn);
    else
        delete qtOwn;

    // Qt searches the translator installed last first, so the program's own texts win where both
    // translate the same key.
    auto* own = new QTranslator(qApp);
    if (own->load(locale, QStringLiteral("vantrel"), QStringLiteral("_"),
                  KRResourceLocator::resourcePath(QStringLiteral("translations")))) {
        QCoreApplication::installTranslator(own);
        return true;
    }
    delete own;
    return false;
}

void locateResources()
{
    KRResourceLocator::setResourcesFolder(KRResourceLocator::programResourcesFolder());
}

QList<QUrl> filesFromArguments(const QStringList& arguments)
{
    QList<QUrl> files;
    // A leading dash marks an option, so a file with such a name has to be passed with a path, as
    // ./-clip.mp4. Relative names are resolved against the current directory: movie.mp4 given in
    // /home/user becomes /home/user/movie.mp4.
    for (const QString& argument : arguments)
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            files.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
    return files;
}

VNAppDelegate::VNAppDelegate(QObject* parent) : QObject(parent)
{
    _actions.openDocument = new QAction(tr("&Open…"), this);
    _actions.openDocument->setShortcut(QKeySequence::Open);
    _actions.quit = new QAction(tr("&Quit"), this);
    _actions.quit->setShortcut(QKeySequence::Quit);
    // The role lets Qt move the command into the application menu on macOS.
    _actions.quit->setMenuRole(QAction::QuitRole);
    _actions.showBatchWindow = new QAction(tr("&Batch Queue"), this);
    _actions.showPrefsWindow = new QAction(tr("&Preferences…"), this);
    _actions.showPrefsWindow->setShortcut(QKeySequence::Preferences);
    _actions.help = new QAction(tr("Vantrel &Help"), this);
    _actions.donate = new QAction(tr("&Donate…"), this);

    // The controller is made later than the actions, in applicationWillFinishLaunching(); until
    // then the command does nothing.
    connect(_actions.openDocument, &QAction::triggered, this, [this] {
        if (_documentController)
            _documentController->openDocument(QApplication::activeWindow());
    });
    connect(_actions.quit, &QAction::triggered, this, &VNAppDelegate::terminate);
    connect(_actions.showBatchWindow, &QAction::triggered, this, &VNAppDelegate::showBatchWindow);
    connect(_actions.showPrefsWindow, &QAction::triggered, this, &VNAppDelegate::showPrefsWindow);
    connect(_actions.help, &QAction::triggered, this, &VNAppDelegate::help);
    connect(_actions.donate, &QAction::triggered, this, &VNAppDelegate::donate);
}

// _prefsWindow is a QPointer and reads null if the window was destroyed earlier, so the delete
// then has no effect. The document controller is a child object and goes afterwards, in QObject's
// destructor.
VNAppDelegate::~VNAppDelegate()
{
    delete _startWindow;
    delete _prefsWindow;
}

void VNAppDelegate::setPrefsWindowMaker(std::function<QWidget*()> maker)
{
    prefsMaker() = std::move(maker);
}

QUrl VNAppDelegate::supportPage()
{
    return QUrl(QStringLiteral("https://vantrel.org/forum"));
}

QUrl VNAppDelegate::donationPage()
{
    return QUrl(QStringLiteral("https://vantrel.org/donate"));
}

// ---- Launch ---------------------------------------------------------------------------------------------

void VNAppDelegate::applicationWillFinishLaunching()
{
    _documentController = new VNDocumentController(this);
    // Each document window takes this pointer when it is made, so it is set before any document
    // can be opened.
    _documentController->setApplicationActions(&_actions);
    VNPrefsController::registerUserDefaults();
    installServices();
    installDocumentParts();

    VNQueueLink* queue = VNQueueLink::shared();
    if (queue && KRSettings::standard().value(kShowQueueWindow).isValid())
        queue->showWindow();

    // The Debug flag is read here, once: the library logs from other threads.
    installLibraryLogCallback(debugSettingPresent());

    // Closing the last window must not end the program: the start window takes over then, and
    // leaving has to pass through terminate() so that writes are stopped and the state is saved.
    QApplication::setQuitOnLastWindowClosed(false);
    _startWindow = new VNStartWindow(this);
    connect(_documentController, &VNDocumentController::documentsChanged, this, &VNAppDelegate::updateStartWindow);
    // Any save that ends may be the one a pending quit is waiting for.
    connect(_documentController, &VNDocumentController::saveFinished, this, &VNAppDelegate::retryTermination);
    _actions.showBatchWindow->setEnabled(queue != nullptr);
    // The maker has to be set before this point, since setPrefsWindowMaker() does not enable the
    // command itself.
    _actions.showPrefsWindow->setEnabled(bool(prefsMaker()));
}

// Works from its arguments alone, without settings or clock. If the last reminder was 604799
// seconds ago nothing shows; at 604800 it shows with the box. A date in the future gives a
// negative span and shows nothing. On a second launch with no date stored it shows without the
// box.
VNAppDelegate::DonationReminder VNAppDelegate::donationReminder(bool notFirstLaunch, bool warningDonateSet,
                                                                const QDateTime& lastAsked, const QDateTime& now)
{
    DonationReminder reminder;
    if (warningDonateSet || !notFirstLaunch)
        return reminder;
    if (lastAsked.isValid()) {
        const qint64 since = lastAsked.secsTo(now);
        if (since < kReminderInterval)
            return reminder;
    }
    reminder.show = true;
    // The box comes from the second reminder on.
    reminder.suppressionBox = lastAsked.isValid();
    return reminder;
}

void VNAppDelegate::applicationDidFinishLaunching()
{
    KRSettings& settings = KRSettings::standard();
    const bool notFirst = settings.boolForKey(kFirstLaunch);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const DonationReminder reminder = donationReminder(notFirst, settings.hasStoredValue(kWarningDonate),
                                                       settings.value(kDonateAskDate).toDateTime(), now);
    if (reminder.show) {
        // Stored before the box opens, so the interval runs from the showing, whatever the user
        // answers.
        settings.setValue(kDonateAskDate, now);
        QMessageBox alert(QMessageBox::Information, tr("Vantrel"), tr("Support Vantrel"));
        alert.setObjectName(QStringLiteral("donationReminder"));
        alert.setInformativeText(
            tr(" A lot of time and effort have gone into development, coding, and refinement. If you enjoy "
               "using it, please consider showing your appreciation with a donation."));
        QPushButton* donateButton = alert.addButton(tr("Donate"), QMessageBox::AcceptRole);
        QPushButton* nope = alert.addButton(tr("Nope"), QMessageBox::RejectRole);
        alert.setDefaultButton(donateButton);
        // Pressing Escape or closing the box counts as this answer.
        alert.setEscapeButton(nope);
        QCheckBox* box = nullptr;
        if (reminder.suppressionBox) {
            box = new QCheckBox(tr("Don't ask me about this ever again."));
            alert.setCheckBox(box);
        }
        alert.exec();
        if (alert.clickedButton() == donateButton)
            linkDonate();
        // Once the box was offered, the reminder is done with.
        if (box)
            settings.setValue(kWarningDonate, box->isChecked());
    }
    // Written only after the reminder was decided from the old value: the first run just leaves
    // the mark, and the second is the first that can ask.
    if (!notFirst)
        settings.setValue(kFirstLaunch, true);
    settings.synchronize();
    updateStartWindow();
}

// Shows the start window while no document is listed. After _terminated is set it does nothing, so
// a document going away during the exit cannot bring back the window terminate() has hidden.
void VNAppDelegate::updateStartWindow()
{
    if (!_startWindow || _terminated)
        return;
    if (_documentController->documents().isEmpty())
        _startWindow->show();
    else
        _startWindow->hide();
}

// ---- Quitting ----------------------------------------------------------------------------------------------

bool VNAppDelegate::anythingWriting() const
{
    VNQueueLink* queue = VNQueueLink::shared();
    return (_documentController && _documentController->hasSavingDocuments()) || (queue && queue->isWriting());
}

// Works in stages: consent to losing the queue, stopping the writes, closing the documents. After
// Later the whole method runs again from the top, so each stage has to cope with being repeated.
VNAppDelegate::TerminateReply VNAppDelegate::applicationShouldTerminate()
{
    VNQueueLink* queue = VNQueueLink::shared();
    if (!_quitConfirmed && queue && queue->status() == 1) {
        QMessageBox alert(QMessageBox::Critical, tr("Vantrel"), tr("Are you sure you want to quit Vantrel?"));
        alert.setObjectName(QStringLiteral("quitAlert"));
        alert.setInformativeText(tr("Your current queue will be lost. Do you want to quit anyway?"));
        QPushButton* quit = alert.addButton(tr("Quit"), QMessageBox::AcceptRole);
        alert.addButton(tr("Don't Quit"), QMessageBox::RejectRole);
        alert.setDefaultButton(quit);
        alert.exec();
        // Compared with the Quit button rather than the other one, so every other way of leaving
        // the box keeps the program running.
        if (alert.clickedButton() != quit)
            return TerminateReply::Cancel;
        // Remembered for the pass that follows once the writes have stopped, so one quit asks
        // about the queue only once.
        _quitConfirmed = true;
    }
    // Whatever writes a user's file is stopped first; quitting goes on once
    // it has ended, while the event loop keeps turning.
    if (anythingWriting()) {
        // Set before anything is stopped: a save that ends during cancelSaves() already reaches
        // retryTermination(), which ignores it unless a quit is pending.
        _terminatePending = true;
        _documentController->cancelSaves();
        // Tested separately, because anythingWriting() may have been true for a document's save
        // alone.
        if (queue && queue->isWriting())
            queue->stopWriting([this] { retryTermination(); });
        return TerminateReply::Later;
    }
    if (!_documentController->closeAllDocuments()) {
        // A refusal withdraws the whole quit, so the next attempt asks about the queue again.
        _quitConfirmed = false;
        return TerminateReply::Cancel;
    }
    return TerminateReply::Now;
}

// Reached from the controller's saveFinished and from the queue's stop callback. With two saves
// running, the end of the first still finds anythingWriting() true and leaves the quit pending;
// the end of the second lets it go on.
void VNAppDelegate::retryTermination()
{
    if (!_terminatePending)
        return;
    // From the event loop, once the save that ended has left the stack.
    QTimer::singleShot(0, this, [this] {
        // Several ends can queue several timers; once one of them has cleared the flag, the rest
        // return here.
        if (!_terminatePending || anythingWriting())
            return;
        // Cleared first, because terminate() returns at once while a quit is pending.
        _terminatePending = false;
        terminate();
    });
}

void VNAppDelegate::applicationWillTerminate()
{
    KRSettings& settings = KRSettings::standard();
    VNQueueLink* queue = VNQueueLink::shared();
    if (queue && queue->isWindowVisible())
        settings.setValue(kShowQueueWindow, QStringLiteral("YES"));
    else
        settings.removeObjectForKey(kShowQueueWindow);
    // The save stands before the Debug test in the condition, so the queue is written either way
    // and only the message depends on the setting.
    if (queue && !queue->saveQueueToDisk() && debugSettingPresent())
        qWarning("Failed to save queue to disk!");
    settings.synchronize();
}

// Ignores the command while an earlier quit waits for writes and once the exit has begun, so the
// steps below run once.
void VNAppDelegate::terminate()
{
    if (_terminated || _terminatePending)
        return;
    switch (applicationShouldTerminate()) {
    case TerminateReply::Cancel:
    case TerminateReply::Later:
        return;
    case TerminateReply::Now:
        break;
    }
    // Set before terminating() is emitted, so a slot that calls terminate() again returns at once.
    _terminated = true;
    applicationWillTerminate();
    emit terminating();
    // Closing the documents emptied the list before _terminated was set, which may have brought
    // the start window up.
    if (_startWindow)
        _startWindow->hide();
    QCoreApplication::quit();
}

// ---- Commands ---------------------------------------------------------------------------------------------------

void VNAppDelegate::showBatchWindow()
{
    if (VNQueueLink* queue = VNQueueLink::shared())
        queue->showWindow();
}

void VNAppDelegate::showPrefsWindow()
{
    // The window is kept after the first use. If it has been destroyed the QPointer is null and a
    // new one is made; a maker that returns null leaves the command without effect.
    if (!_prefsWindow && prefsMaker())
        _prefsWindow = prefsMaker()();
    if (!_prefsWindow)
        return;
    _prefsWindow->show();
    // show() alone would leave a window that is already visible behind the others.
    _prefsWindow->raise();
    _prefsWindow->activateWindow();
}

void VNAppDelegate::help()
{
    QDesktopServices::openUrl(supportPage());
}

// Shared by the Donate command and the reminder's button.
void VNAppDelegate::linkDonate()
{
    QDesktopServices::openUrl(donationPage());
}

void VNAppDelegate::donate()
{
    linkDonate();
}
