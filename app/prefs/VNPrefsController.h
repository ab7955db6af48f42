// The preferences of the application: the registered settings (the
// defaults every setting falls back to, registered at every start before
// anything reads a setting) and the logic of the preferences window: the
// pane each toolbar item shows and the title it gives the window, the list
// of saved metadata sets with removal and the set whose information is
// shown, and the country of the content ratings.
//
// It needs no widgets; the window (VNPrefsWindow) shows the panes, binds
// their controls to their settings and hands it the user's commands.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class KRMetadata;
class KRSettings;
class QAbstractItemModel;
class VNPresetListModel;

class VNPrefsController : public QObject {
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

    // The panes.
    enum Pane { GeneralPane, SetsPane, AdvancedPane, TLVPane };
    // The toolbar items, by identifier: "TOOLBAR_GENERAL", "TOOLBAR_SETS",
    // "TOOLBAR_ADVANCED", "TOOLBAR_TLV".
    static QStringList toolbarAllowedItemIdentifiers();
    // An item's label, through the localisation table; null for an
    // identifier that is none of them.
    static QString toolbarItemLabel(const QString& identifier);
    // The pane of an item; the general one for any other identifier.
    static Pane paneForIdentifier(const QString& identifier);

    explicit VNPrefsController(QObject* parent = nullptr);
    ~VNPrefsController() override;

    // ---- The panes ----------------------------------------------------------------------
    // The pane of the toolbar item chosen (empty: none, the general pane).
    // The window's title becomes the item's label, or without one the label
    // of the item the toolbar has selected.
    void setPrefView(const QString& identifier);
    Pane currentPane() const { return _currentPane; }
    QString title() const { return _title; }
    QString selectedItemIdentifier() const { return _selectedItem; }

    // ---- The sets -----------------------------------------------------------------------
    // The list of metadata sets: their names in column 0, column 1 for the
    // information button of each row.
    QAbstractItemModel* setsModel() const;
    // Reads the list again (the open information closed first).
    void updateTableView();
    // Removes the set of the row (none: -1, nothing happens).
    void deletePreset(int row);
    // Shows the information of a row's set, or closes it when it shows that
    // row already.
    void toggleInfoWindow(int row);
    // Closes the information shown, keeping what was changed in the set.
    void closePopOver();
    bool isInfoWindowShown() const { return _infoSet != nullptr; }
    // The set whose information is shown, and its row.
    const std::shared_ptr<KRMetadata>& infoSet() const { return _infoSet; }
    int currentRow() const { return _currentRow; }

    // ---- Ratings -------------------------------------------------------------------------
    static QStringList ratingsCountries();
    // The ratings pop-up's choice.
    void updateRatingsCountry(const QString& country);

signals:
    // The title or the pane changed (emitted at every choice of a pane).
    void prefViewChanged();
    // The sets list was read again.
    void setsReloaded();
    void infoWindowOpened();
    void infoWindowClosed();

private:
    Pane _currentPane = GeneralPane;
    QString _title;
    QString _selectedItem;
    VNPresetListModel* _sets = nullptr;
    std::shared_ptr<KRMetadata> _infoSet;
    int _currentRow = -1;
};
