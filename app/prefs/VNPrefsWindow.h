// The preferences window: a toolbar over four panes (general, metadata
// sets, advanced, the film site), each control bound to its setting and
// writing it as soon as it changes, the list of saved metadata sets with
// its information bubble, and the ratings-country pop-up. Which pane, which
// set and what a command does are VNPrefsController's; the window shows
// them and hands it the user's commands.
#pragma once

#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/prefs/VNPrefsController.h"

class KRMetadata;
class QAbstractButton;
class QAction;
class QComboBox;
class QPushButton;
class QToolBar;
class VNTableView;

class VNPrefsWindow : public QMainWindow {
    Q_OBJECT

public:
    // What the information bubble of a set shows: the metadata editor's
    // view of it (without a maker, a list of the set's tags).
    using SetViewMaker = std::function<QWidget*(const std::shared_ptr<KRMetadata>& set, QWidget* parent)>;
    static void setSetViewMaker(SetViewMaker maker);
    // The metadata search's two maintenance buttons (forget the recent TV
    // series, empty the download cache) in the two places of the advanced
    // pane.
    using MaintenanceMaker = std::function<void(QWidget* recentSearchesPlace, QWidget* cachedMetadataPlace)>;
    static void setMaintenanceMaker(MaintenanceMaker maker);

    // Makes this window the one the application's preferences command opens.
    static void install();

    explicit VNPrefsWindow(QWidget* parent = nullptr);
    ~VNPrefsWindow() override;

    VNPrefsController& prefs() const { return *_prefs; }

    QToolBar* toolbar() const { return _toolbar; }
    QAction* toolbarItem(const QString& identifier) const;
    // Shows the pane of the item (null: the general pane).
    void setPrefView(QAction* sender);
    QWidget* currentPane() const;
    QWidget* generalView() const { return _generalView; }
    QWidget* setsView() const { return _setsView; }
    QWidget* advancedView() const { return _advancedView; }
    QWidget* setsTLV() const { return _setsTLV; }

    VNTableView* tableView() const { return _tableView; }
    QPushButton* removeSet() const { return _removeSet; }
    // The information bubble while it is open.
    QFrame* popover() const { return _popover; }
    QComboBox* ratingsCountryButton() const { return _ratingsCountry; }

private:
    QWidget* makeGeneralView();
    QWidget* makeSetsView();
    QWidget* makeAdvancedView();
    QWidget* makeTLVView();
    void bindCheckBox(QAbstractButton* box, const QString& key);
    void bindComboBox(QComboBox* box, const QString& key);
    QWidget* paneWidget(VNPrefsController::Pane pane) const;
    void showPrefView();
    void showSets();
    void openPopOver();
    void closePopOver();

    std::unique_ptr<VNPrefsController> _prefs;
    QToolBar* _toolbar = nullptr;
    QWidget* _generalView = nullptr;
    QWidget* _advancedView = nullptr;
    QWidget* _setsView = nullptr;
    QWidget* _setsTLV = nullptr;
    QPointer<QFrame> _popover;
    QWidget* _controller = nullptr;  // the set's view inside the bubble
    VNTableView* _tableView = nullptr;
    QPushButton* _removeSet = nullptr;
    QComboBox* _ratingsCountry = nullptr;
};
