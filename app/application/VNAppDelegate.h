// The application shell: what happens before and after launch, the
// application's own commands (open, quit, queue, preferences, help,
// donation), the donation reminder, and quitting, which first stops every
// save and queue item writing a user's file and waits for them without
// blocking the interface thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/common/VNApplicationActions.h"

class QWidget;
class VNDocumentController;
class VNStartWindow;

// Sets the interface language of this run ("AppleLanguages" = ("ru_RU"))
// and writes the settings at once.
void forceInterfaceLanguage();
// Loads the interface's translations for the forced language (the
// program's own and Qt's) and makes it the default locale; answers whether
// the program's own were found.
bool installInterfaceTranslations();
// The resources of the running program: beside it in a build tree, in its
// prefix's data folder once installed.
void locateResources();
// The files named on the command line (options left out), as absolute
// file URLs.
QList<QUrl> filesFromArguments(const QStringList& arguments);

class VNAppDelegate : public QObject {
    Q_OBJECT

public:
    explicit VNAppDelegate(QObject* parent = nullptr);
    ~VNAppDelegate() override;

    VNDocumentController* documentController() const { return _documentController; }
    const VNApplicationActions& actions() const { return _actions; }
    // The window shown while no document is open: the application's menus
    // and a place to drop files.
    VNStartWindow* startWindow() const { return _startWindow; }

    // Before launch finishes: the document controller, the registered
    // settings, the queue window when it was open at the last quit, the
    // library's log.
    void applicationWillFinishLaunching();
    // After launch: the donation reminder, the first-launch mark.
    void applicationDidFinishLaunching();
    // No untitled document opens by itself.
    bool applicationShouldOpenUntitledFile() const { return false; }

    enum class TerminateReply { Now, Cancel, Later };
    // Whether the program may quit now; Later while saves or queue items
    // are being stopped (quitting goes on by itself once they have ended).
    TerminateReply applicationShouldTerminate();
    // The presets, the queue window's state and the queue archive.
    void applicationWillTerminate();
    // The Quit command.
    void terminate();
    bool isTerminationPending() const { return _terminatePending; }

    // Commands.
    void showBatchWindow();
    void showPrefsWindow();
    void help();
    void linkDonate();
    void donate();

    // The preferences window, made on first use by the preferences issue's
    // code (none: the command is disabled).
    static void setPrefsWindowMaker(std::function<QWidget*()> maker);

    // Whether the donation reminder is due, and with its check box.
    struct DonationReminder {
        bool show = false;
        bool suppressionBox = false;
    };
    static DonationReminder donationReminder(bool notFirstLaunch, bool warningDonateSet,
                                             const QDateTime& lastAsked, const QDateTime& now);

    static QUrl supportPage();
    static QUrl donationPage();

signals:
    // The program is about to leave its event loop.
    void terminating();

private:
    void updateStartWindow();
    void retryTermination();
    bool anythingWriting() const;

    VNDocumentController* _documentController = nullptr;
    VNApplicationActions _actions;
    VNStartWindow* _startWindow = nullptr;
    QPointer<QWidget> _prefsWindow;
    bool _terminatePending = false;
    bool _quitConfirmed = false;
    bool _terminated = false;
};
