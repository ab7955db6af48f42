// The preferences of the application: the registered settings (the
// defaults every setting falls back to, registered at every start before
// anything reads a setting) and the preferences window: a toolbar over
// four panes (general, metadata sets, advanced, the film site), the list
// of saved metadata sets with removal and a bubble that shows a set, and
// the country of the content ratings. Each control writes its setting as
// soon as it changes.
#pragma once

#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KRMetadata;
class KRSettings;
class QAbstractButton;
class QAction;
class QComboBox;

class QPushButton;
class QToolBar;
class VNPresetListModel;
class VNTableView;

class VNPrefsController : public QMainWindow {
    Q_OBJECT

public:
    // The defaults in the order they are registered, all as strings.
    static const std::vector<std::pair<QString, QString>>& registeredDefaults();
    // Registers them as the fallback values of the store (the application's
    // by default). A stored value still wins; removing it brings the
    // default back.
    static void registerUserDefaults();
    static void registerUserDefaults(KRSettings& settings);
    // Makes the window the application's preferences command opens.
    static void install();

    // What the information bubble of a set shows: the metadata editor's
    // view of it (without a maker, a list of the set's tags).
    using SetViewMaker = std::function<QWidget*(const std::shared_ptr<KRMetadata>& set, QWidget* parent)>;
    static void setSetViewMaker(SetViewMaker maker);
    // The metadata search's two maintenance buttons (forget the recent TV
    // series, empty the download cache) in the two places of the advanced
    // pane.
    using MaintenanceMaker = std::function<void(QWidget* recentSearchesPlace, QWidget* cachedMetadataPlace)>;
    static void setMaintenanceMaker(MaintenanceMaker maker);

    explicit VNPrefsController(QWidget* parent = nullptr);
    ~VNPrefsController() override;

    // The toolbar items, by identifier: "TOOLBAR_GENERAL", "TOOLBAR_SETS",
    // "TOOLBAR_ADVANCED", "TOOLBAR_TLV".
    static QStringList toolbarAllowedItemIdentifiers();
    QToolBar* toolbar() const { return _toolbar; }
    QAction* toolbarItem(const QString& identifier) const;
    // Shows the pane of the item (null: the general pane).
    void setPrefView(QAction* sender);
    QWidget* currentPane() const;
    QWidget* generalView() const { return _generalView; }
    QWidget* setsView() const { return _setsView; }
    QWidget* advancedView() const { return _advancedView; }
    QWidget* setsTLV() const { return _setsTLV; }

    // ---- The sets ---------------------------------------------------------------------
    VNTableView* tableView() const { return _tableView; }
    QPushButton* removeSet() const { return _removeSet; }
    void updateTableView();
    void deletePreset();
    // The information bubble of a row: opened, or closed when it shows that
    // row already.
    void toggleInfoWindow(int row);
    void closePopOver();
    QFrame* popover() const { return _popover; }
    int currentRow() const { return _currentRow; }

    // ---- Ratings -------------------------------------------------------------------------
    static QStringList ratingsCountries();
    // The ratings pop-up's choice.
    void updateRatingsCountry(const QString& country);
    QComboBox* ratingsCountryButton() const { return _ratingsCountry; }

private:
    QWidget* makeGeneralView();
    QWidget* makeSetsView();
    QWidget* makeAdvancedView();
    QWidget* makeTLVView();
    void bindCheckBox(QAbstractButton* box, const QString& key);
    void bindComboBox(QComboBox* box, const QString& key);

    QToolBar* _toolbar = nullptr;
    QWidget* _generalView = nullptr;
    QWidget* _advancedView = nullptr;
    QWidget* _setsView = nullptr;
    QWidget* _setsTLV = nullptr;
    QPointer<QFrame> _popover;
    QWidget* _controller = nullptr;  // the set's view inside the bubble
    int _currentRow = -1;
    VNTableView* _tableView = nullptr;
    VNPresetListModel* _presets = nullptr;
    QPushButton* _removeSet = nullptr;
    QComboBox* _ratingsCountry = nullptr;
};
