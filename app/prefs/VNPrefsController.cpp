/*
 * Keeps the state behind a preferences window: the chosen pane and its title, the table of
 * metadata sets, and the set whose information is open. The table model stores nothing and reads
 * the shared preset manager on each call, so a change there needs only a reset to show. The
 * manager's update signal leads to updateTableView, which first closes the open set and then
 * reloads. Closing is also the moment when edits are saved, so deleting, switching to another set
 * and destruction all pass through closePopOver. Default settings and the ratings country are
 * handled by functions that touch none of this state.
 */
#include "app/prefs/VNPrefsController.h"

#include <QAbstractTableModel>
#include <QVariantMap>

#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNPresetManager.h"
#include "metadata/VNRatings.h"

namespace {

// These identifiers tie together the allowed list, the labels and the panes; a new one has to be
// added to all three functions.
const QString kGeneral = QStringLiteral("TOOLBAR_GENERAL");
const QString kSets = QStringLiteral("TOOLBAR_SETS");
const QString kAdvanced = QStringLiteral("TOOLBAR_ADVANCED");
const QString kTLV = QStringLiteral("TOOLBAR_TLV");

}  // namespace

// The list of metadata sets: their names, and a column for the
// information button.
class VNPresetListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A table has no child rows, so a valid parent gets 0. Without this a view could take each
        // cell for a parent of the whole list again.
        return parent.isValid() ? 0 : int(VNPresetManager::sharedManager()->presets().size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto& presets = VNPresetManager::sharedManager()->presets();
        // The row is checked against the manager's present list, since an index made before a
        // removal may now lie past its end.
        if (index.column() != 0 || role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(presets.size()))
            return {};
        return presets[size_t(index.row())]->presetName();
    }
    void reload()
    {
        // Nothing stands between the two calls because the manager's list has already changed by
        // now. The reset makes attached views ask for rows and names again, and it also drops
        // their selection.
        beginResetModel();
        endResetModel();
    }
};

// ---- Registered settings ---------------------------------------------------------------------------------------

const std::vector<std::pair<QString, QString>>& VNPrefsController::registeredDefaults()
{
    // The film site's key is a setting the user fills in: no key is built
    // into the program.
    static const std::vector<std::pair<QString, QString>> defaults = {
        {QStringLiteral("VNSaveFormat"), QStringLiteral("m4v")},
        {QStringLiteral("defaultSaveFormat"), QStringLiteral("0")},
        {QStringLiteral("VNQueueOptimize"), QStringLiteral("YES")},
        {QStringLiteral("VNOrganizeAlternateGroups"), QStringLiteral("YES")},
        {QStringLiteral("VNAudioMixdown"), QStringLiteral("1")},
        {QStringLiteral("VNAudioBitrate"), QStringLiteral("96")},
        {QStringLiteral("VNAudioConvertAC3"), QStringLiteral("YES")},
        {QStringLiteral("VNAudioKeepAC3"), QStringLiteral("YES")},
        {QStringLiteral("VNSubtitleConvertBitmap"), QStringLiteral("YES")},
        {QStringLiteral("VNRatingsCountry"), QStringLiteral("All countries")},
        {QStringLiteral("mp464bitOffset"), QStringLiteral("NO")},
        {QStringLiteral("chaptersPreviewTrack"), QStringLiteral("YES")},
        {QStringLiteral("VNMetadataPreference|Movie"), QStringLiteral("TheMovieDB")},
        {QStringLiteral("VNMetadataPreference|Movie|iTunes Store|Language"), QStringLiteral("USA (English)")},
        {QStringLiteral("VNMetadataPreference|Movie|TheMovieDB|Language"), QStringLiteral("English")},
        {QStringLiteral("VNMetadataPreference|TV"), QStringLiteral("TheTVDB")},
        {QStringLiteral("VNMetadataPreference|TV|iTunes Store|Language"), QStringLiteral("USA (English)")},
        {QStringLiteral("VNMetadataPreference|TV|TheTVDB|Language"), QStringLiteral("English")},
        {QStringLiteral("TLVKey"), QString(QLatin1String(""))},
    };
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Switches and numbers are held as text too, such as "YES" and "96".
    return defaults;
}

void VNPrefsController::registerUserDefaults()
{
    registerUserDefaults(KRSettings::standard());
}

void VNPrefsController::registerUserDefaults(KRSettings& settings)
{
    QVariantMap map;
    // The map holds one value for each key, so if a key were listed twice the later entry would
    // win.
    for (const auto& [key, value] : registeredDefaults())
        map.insert(key, value);
    settings.registerDefaults(map);
}

// ---- The panes -----------------------------------------------------------------------------------------------

QStringList VNPrefsController::toolbarAllowedItemIdentifiers()
{
    return {kGeneral, kSets, kAdvanced, kTLV};
}

QString VNPrefsController::toolbarItemLabel(const QString& identifier)
{
    if (identifier == kGeneral)
        return tr("Главные");
    if (identifier == kSets)
        return tr("Наборы");
    if (identifier == kAdvanced)
        return tr("Расширенные");
    if (identifier == kTLV)
        return tr("Tolvane");
    return QString();
}

VNPrefsController::Pane VNPrefsController::paneForIdentifier(const QString& identifier)
{
    if (identifier == kAdvanced)
        return AdvancedPane;
    if (identifier == kSets)
        return SetsPane;
    if (identifier == kTLV)
        return TLVPane;
    // Takes in the general identifier as well as an empty or unknown one, so there is always a
    // pane to show.
    return GeneralPane;
}

VNPrefsController::VNPrefsController(QObject* parent) : QObject(parent), _selectedItem(kGeneral)
{
    // The controller is the model's parent and deletes it with itself.
    _sets = new VNPresetListModel(this);
    connect(VNPresetManager::sharedManager(), &VNPresetManager::presetManagerUpdated, this,
            &VNPrefsController::updateTableView);
}

VNPrefsController::~VNPrefsController()
{
    // An information view still open at the end has its edits saved this way.
    closePopOver();
}

void VNPrefsController::setPrefView(const QString& identifier)
{
    // The toolbar selects the item it was chosen by.
    if (!identifier.isEmpty())
        _selectedItem = identifier;
    // Read after the selection is set, so that the title belongs to the new item. The signal comes
    // last, when item, title and pane are all in place.
    _title = toolbarItemLabel(_selectedItem);
    _currentPane = paneForIdentifier(identifier);
    emit prefViewChanged();
}

// ---- The sets ------------------------------------------------------------------------------------------

QAbstractItemModel* VNPrefsController::setsModel() const
{
    return _sets;
}

void VNPrefsController::updateTableView()
{
    // Closed before the reload, because the row remembered for the open set may stand for another
    // set once the list has changed.
    closePopOver();
    _sets->reload();
    emit setsReloaded();
}

void VNPrefsController::deletePreset(int row)
{
    if (row < 0)
        return;
    // Saves the open set's edits while the list is still whole. The close inside updateTableView
    // then finds nothing open and does nothing.
    closePopOver();
    VNPresetManager::sharedManager()->removePresetAtIndex(row);
    updateTableView();
}

void VNPrefsController::toggleInfoWindow(int row)
{
    // _currentRow keeps its value after closing, so _infoSet is what tells whether something is
    // open. Three calls with row 2 therefore open, close and open again.
    if (row == _currentRow && _infoSet) {
        closePopOver();
        return;
    }
    auto& presets = VNPresetManager::sharedManager()->presets();
    if (row < 0 || row >= int(presets.size()))
        return;
    // Comes after the range check, so a row outside the list leaves an open set as it is. Only one
    // set is open at a time, and the previous one is saved before the new one takes its place.
    closePopOver();
    _currentRow = row;
    _infoSet = presets[size_t(row)];
    emit infoWindowOpened();
}

void VNPrefsController::closePopOver()
{
    // Makes repeated calls harmless: without an open set there is neither a save nor a signal.
    if (!_infoSet)
        return;
    // What was changed in the set's view is kept.
    VNPresetManager::sharedManager()->savePresets();
    _infoSet = nullptr;
    emit infoWindowClosed();
}

// ---- Ratings -------------------------------------------------------------------------------------------------

QStringList VNPrefsController::ratingsCountries()
{
    VNRatings* ratings = VNRatings::defaultManager();
    // Without a ratings manager the list still offers one entry, the one for all countries.
    return ratings ? ratings->ratingsCountries() : QStringList{VNAllCountries};
}

void VNPrefsController::updateRatingsCountry(const QString& country)
{
    // Stored before the manager is told to update, so the new country is already in the settings
    // by then. Without a manager the choice is still kept.
    KRSettings::standard().setValue(VNRatingsCountry, country);
    if (VNRatings* ratings = VNRatings::defaultManager())
        ratings->updateRatingsCountry();
}
