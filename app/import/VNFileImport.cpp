/*
 * Opens the chosen files through importers and offers their tracks as a table: a heading row for
 * each opened file, then its tracks, each with a check mark and an action. Three lists run in
 * parallel by row number (rows, checks, actions) and must keep the same length. Choices made in
 * the table stay in these lists until addTracks writes them to the tracks and hands those to the
 * delegate. The sheet ends once, by addTracks or closeWindow, and afterwards both do nothing.
 */
#include "app/import/VNFileImport.h"

#include <QFile>
#include <QFont>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <typeinfo>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRFileImporterBase.h"
#include "importers/KRImporterFactory.h"

namespace {

// The kinds the sheet tells apart: the exact class of the track.
enum class Kind { Video, RawH264Video, Subtitle, ClosedCaption, Audio, Chapter, Other };

// For a reference to a polymorphic object typeid gives the class it really has, so a track of a
// derived class does not match its base. The static_cast in addTracks relies on this.
template <class T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

// Raw streams and other video share one track class, so the last suffix of the source file
// decides: "clip.H264" counts as raw, "clip.h264.mov" does not.
bool isRawH264Source(const KRTrack& track)
{
    const QString extension = QFileInfo(track.sourceURL().path()).suffix();
    return extension.compare(QLatin1String("264"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String("h264"), Qt::CaseInsensitive) == 0;
}

Kind kindOf(const KRTrack& track)
{
    if (isExactly<KRVideoTrack>(track))
        return isRawH264Source(track) ? Kind::RawH264Video : Kind::Video;
    if (isExactly<KRSubtitleTrack>(track))
        return Kind::Subtitle;
    if (isExactly<KRClosedCaptionTrack>(track))
        return Kind::ClosedCaption;
    if (isExactly<KRAudioTrack>(track))
        return Kind::Audio;
    if (isExactly<KRChapterTrack>(track))
        return Kind::Chapter;
    return Kind::Other;
}

// The frame rates offered for a raw H.264 stream, as items and as the codes
// the raw importer reads from the track's source id.
struct FrameRate {
    const char* title;
    int code;
};
// A row's action number is the position in this table, not the code: action 3 is 29.97 and ends as
// id 2997. Position 0 is also the fallback in addTracks, so a change of order changes which rate
// that is.
constexpr FrameRate kFrameRates[] = {
    {"23.976", 2398}, {"24", 24}, {"25", 25}, {"29.97", 2997},
    {"30", 30},       {"50", 50}, {"59.94", 5994}, {"60", 60},
};

// The mixdowns of the audio items 1 to 5; 5 keeps the channels.
QString mixdownForAction(int action)
{
    // addTracks deals with actions 0 and 6 itself before it asks here. A number outside the list,
    // which a stored setting could hold, gets the same mixdown as action 1.
    switch (action) {
    case 1:
        return KRAudioTrack::MixdownDolbyProLogicII;
    case 2:
        return QStringLiteral("VNDolbyMixdown");
    case 3:
        return QStringLiteral("VNStereoMixdown");
    case 4:
        return QStringLiteral("VNMonoMixdown");
    case 5:
        return QString();
    default:
        return KRAudioTrack::MixdownDolbyProLogicII;
    }
}

// A track qualifies if its format can go into the file as it is or is one that gets converted.
// Check marks, defaults and the final hand-over all use this one test.
bool canBeTaken(const KRTrack& track)
{
    return canMuxFormat(track.format()) || mustConvertFormat(track.format());
}

}  // namespace

QString VNFileImport::columnIdentifier(int column)
{
    switch (column) {
    case ColumnCheck:
        return QStringLiteral("check");
    case ColumnTrackId:
        return QStringLiteral("trackId");
    case ColumnTrackName:
        return QStringLiteral("trackName");
    case ColumnTrackInfo:
        return QStringLiteral("trackInfo");
    case ColumnTrackDuration:
        return QStringLiteral("trackDuration");
    case ColumnTrackLanguage:
        return QStringLiteral("trackLanguage");
    case ColumnTrackAction:
        return QStringLiteral("trackAction");
    default:
        return QString();
    }
}

VNFileImport::VNFileImport(VNFileImportDelegate* delegate, const QList<QUrl>& fileURLs)
    : _fileURLs(fileURLs), _delegate(delegate)
{
}

VNFileImport::~VNFileImport() = default;

// A file without an importer is skipped and the others still get their rows; null comes back only
// when no file could be opened, which includes an empty list. The defaults are set last because
// they need the complete rows.
std::unique_ptr<VNFileImport> VNFileImport::initWithDelegate(VNFileImportDelegate* delegate,
                                                             const QList<QUrl>& fileURLs, KRError* error,
                                                             KRSettings* settings)
{
    std::unique_ptr<VNFileImport> sheet(new VNFileImport(delegate, fileURLs));
    for (const QUrl& url : fileURLs) {
        std::shared_ptr<KRFileImporterBase> importer = KRImporterFactory::importerForURL(url, error);
        if (!importer)
            continue;
        const QString fileName = QFileInfo(url.toLocalFile()).fileName();
        const QString extension = QFileInfo(fileName).suffix();
        for (const KRTrackRef& track : importer->tracks()) {
            // Only tracks without a known language are renamed. "Film.en.srt" gives the name
            // "Film.en", and the language comes from the ".en." part if the language table lists
            // that code.
            if (track->language().toLower() != QLatin1String("unknown"))
                continue;
            QString name = fileName;
            if (!extension.isEmpty())
                name.remove(u'.' + extension);
            track->setName(name);
            track->setLanguage(detectSingleTrackLanguage(fileName));
        }
        // The heading row has a file name and no track, the rows after it a track and no file
        // name. A null track is what marks a heading everywhere else.
        sheet->_tracks.push_back(Row{fileName, nullptr});
        for (const KRTrackRef& track : importer->tracks())
            sheet->_tracks.push_back(Row{QString(), track});
        // The importers are kept after their tracks are read because the metadata is fetched from
        // the first of them when the sheet ends.
        sheet->_fileImporters.push_back(std::move(importer));
    }
    if (sheet->_fileImporters.empty())
        return nullptr;
    sheet->awakeFromNib(settings ? *settings : KRSettings::standard());
    return sheet;
}

void VNFileImport::awakeFromNib(const KRSettings& settings)
{
    _importCheckArray.clear();
    _actionArray.clear();
    for (const Row& row : _tracks) {
        if (!row.track) {
            // The heading's entries are placeholders that keep the lists aligned with the row
            // numbers; addTracks passes over the row as it has no track.
            _importCheckArray.push_back(true);
            _actionArray.push_back(0);
            continue;
        }
        _importCheckArray.push_back(canBeTaken(*row.track));
        _actionArray.push_back(defaultAction(*row.track, settings));
    }
    // Metadata is imported by default whenever the first opened file has some.
    _importMetadata = metadataAvailable();
}

// Returns a position in the list that actionItems makes for the track. The order of the tests
// matters: the AC-3 settings come before the general conversion rule, so an AC-3 track reaches
// that rule only while its conversion is switched off.
int VNFileImport::defaultAction(const KRTrack& track, const KRSettings& settings) const
{
    const QString& format = track.format();
    if (format == KRFormatNameAC3 && settings.boolForKey(QStringLiteral("VNAudioConvertAC3"))) {
        const auto* audio = dynamic_cast<const KRAudioTrack*>(&track);
        // An AC-3 track that already has a fallback track is passed through, whatever the keep and
        // mixdown settings say.
        if (audio && audio->fallbackTrack())
            return 0;
        if (settings.boolForKey(QStringLiteral("VNAudioKeepAC3")))
            return 6;
        return int(settings.integerForKey(QStringLiteral("VNAudioMixdown")));
    }
    if (format == KRFormatNameDTS)
        return 1;
    // Action 1 in a subtitle list is Tx3g. With the setting off, a VobSub track goes on to the
    // general rule below.
    if (format == KRFormatNameVobSub && settings.boolForKey(QStringLiteral("VNSubtitleConvertBitmap")))
        return 1;
    if (mustConvertFormat(format)) {
        // Here a derived class counts as audio or chapter too, unlike in kindOf, which wants the
        // exact class.
        if (dynamic_cast<const KRAudioTrack*>(&track))
            return int(settings.integerForKey(QStringLiteral("VNAudioMixdown")));
        if (dynamic_cast<const KRChapterTrack*>(&track))
            return 0;
        return 1;
    }
    return 0;
}

// ---- Rows ------------------------------------------------------------------------------

bool VNFileImport::isGroupRow(int row) const
{
    return row >= 0 && row < rowCount() && !_tracks[size_t(row)].track;
}

// Null means either a heading or a row outside the table; isGroupRow tells the two apart.
KRTrackRef VNFileImport::trackAtRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return _tracks[size_t(row)].track;
}

QString VNFileImport::fileNameAtRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return _tracks[size_t(row)].fileName;
}

bool VNFileImport::isChecked(int row) const
{
    return row >= 0 && row < rowCount() && _importCheckArray[size_t(row)];
}

bool VNFileImport::isCheckable(int row) const
{
    const KRTrackRef track = trackAtRow(row);
    return track && canBeTaken(*track);
}

// The result says whether the row accepts a check mark, not whether it changed: setting the same
// state again returns true and emits nothing. isCheckable also rejects rows out of range, so the
// list access below stays within bounds.
bool VNFileImport::setChecked(int row, bool checked)
{
    if (!isCheckable(row))
        return false;
    if (_importCheckArray[size_t(row)] != checked) {
        _importCheckArray[size_t(row)] = checked;
        const QModelIndex cell = index(row, ColumnCheck);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
    return true;
}

int VNFileImport::action(int row) const
{
    return row >= 0 && row < rowCount() ? _actionArray[size_t(row)] : 0;
}

// The order of the items is a contract: defaultAction returns these positions and addTracks acts
// on them, so a new item in the middle would shift the meaning of the later ones. Passthru stays
// in the list but disabled when the format must be converted, which keeps the positions the same
// for each format.
QList<VNImportAction> VNFileImport::actionItems(int row) const
{
    const KRTrackRef track = trackAtRow(row);
    if (!track)
        return {};
    const QString passthru = QStringLiteral("Passthru");
    const bool needsConversion = mustConvertFormat(track->format());
    switch (kindOf(*track)) {
    case Kind::RawH264Video: {
        QList<VNImportAction> items;
        for (const FrameRate& rate : kFrameRates)
            items.append({QString::fromLatin1(rate.title), rate.code, true});
        return items;
    }
    case Kind::Video:
        return {{passthru, 0, canMuxFormat(track->format())}};
    case Kind::Subtitle:
        return {{passthru, 0, !needsConversion}, {QStringLiteral("Tx3g"), 1, true}};
    case Kind::ClosedCaption:
    case Kind::Chapter:
        return {{passthru, 0, true}};
    case Kind::Audio:
        return {
            {passthru, 0, !needsConversion},
            {QStringLiteral("AAC - Dolby Pro Logic II"), 1, true},
            {QStringLiteral("AAC - Dolby Pro Logic"), 2, true},
            {QStringLiteral("AAC - Stereo"), 3, true},
            {QStringLiteral("AAC - Mono"), 4, true},
            {QStringLiteral("AAC - Multi-channel"), 5, true},
            {QStringLiteral("AAC + AC-3"), 6, true},
        };
    case Kind::Other:
        break;
    }
    return {};
}

// The index is a position in actionItems. Headings and rows out of range have an empty list and
// are refused by the size test, before the action list is touched. As with setChecked, choosing
// the current action again succeeds without a signal.
bool VNFileImport::setAction(int row, int index)
{
    const QList<VNImportAction> items = actionItems(row);
    if (index < 0 || index >= items.size() || !items[index].enabled)
        return false;
    if (_actionArray[size_t(row)] != index) {
        _actionArray[size_t(row)] = index;
        // The parameter hides the model's index method, hence the explicit this.
        const QModelIndex cell = this->index(row, ColumnTrackAction);
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

bool VNFileImport::metadataAvailable() const
{
    // Only the first file that opened is asked, so metadata in later files is not offered.
    return !_fileImporters.empty() && _fileImporters.front()->metadata() != nullptr;
}

void VNFileImport::setImportsMetadata(bool import)
{
    _importMetadata = import && metadataAvailable();
}

// ---- Ending the sheet ----------------------------------------------------------------------

void VNFileImport::addTracks()
{
    if (_ended)
        return;
    // Collected in row order. A checked AC-3 track with action 6 followed by a checked subtitle
    // gives three entries: the AAC companion, the AC-3 track and the subtitle.
    std::vector<KRTrackRef> tracks;
    for (int row = 0; row < rowCount(); ++row) {
        const KRTrackRef track = trackAtRow(row);
        if (!track || !_importCheckArray[size_t(row)] || !canBeTaken(*track))
            continue;
        const int a = _actionArray[size_t(row)];
        const Kind kind = kindOf(*track);
        if (kind == Kind::Audio) {
            auto& audio = static_cast<KRAudioTrack&>(*track);
            // Passthru clears the conversion flag explicitly and resets the mixdown, so earlier
            // values on the track do not carry over.
            if (a == 0) {
                audio.setMixdownType(KRAudioTrack::MixdownDolbyProLogicII);
                audio.setNeedConversion(false);
            } else if (a == 6) {
                // The AAC copy plays where AC-3 cannot; the AC-3 track
                // stays as its fallback-bearing original, disabled.
                tracks.push_back(audio.makeAACCompanion());
                audio.setEnabled(false);
            } else {
                audio.setNeedConversion(true);
                audio.setMixdownType(mixdownForAction(a));
            }
        } else if (kind == Kind::Subtitle) {
            // Action 0 leaves the flag as the importer set it.
            if (a != 0)
                track->setNeedConversion(true);
        } else if (kind == Kind::RawH264Video) {
            const bool known = a >= 0 && a < int(std::size(kFrameRates));
            // The chosen rate travels in the track id. Action 2 writes 25; a number outside the
            // table writes 2398, the first entry.
            track->setId(uint32_t(known ? kFrameRates[a].code : kFrameRates[0].code));
        }
        tracks.push_back(track);
    }
    const std::shared_ptr<KRMetadata> metadata =
        _importMetadata && metadataAvailable() ? _fileImporters.front()->metadata() : nullptr;
    // The delegate must get the tracks before endSheet, which forgets it.
    if (_delegate)
        _delegate->importDoneWithTracks(tracks, metadata);
    endSheet();
}

void VNFileImport::closeWindow()
{
    if (_ended)
        return;
    endSheet();
}

void VNFileImport::endSheet()
{
    // Both fields are set before the signal, so a slot that calls addTracks or closeWindow again
    // returns at once. The signal carries the same value after adding and after closing, so a
    // listener cannot tell the two apart by it.
    _ended = true;
    _delegate = nullptr;
    emit sheetDidEnd(1);
}

// ---- Language from a file name -----------------------------------------------------------

QString VNFileImport::detectSingleTrackLanguage(const QString& fileName)
{
    const QString unknown = QStringLiteral("Unknown");
    QFile resource(KRResourceLocator::resourcePath(QStringLiteral("fileLngAutoDetect.json")));
    if (!resource.open(QIODevice::ReadOnly))
        return unknown;
    const QJsonDocument document = QJsonDocument::fromJson(resource.readAll());
    if (!document.isArray())
        return unknown;

    // Codes are stored in lower case to match the lookup below. If a code occurs twice, the later
    // entry's language replaces the earlier one.
    QHash<QString, QString> languageByCode;
    QStringList alternatives;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const QString code = object.value(QLatin1String("countryCode")).toString().toLower();
        const QString language = object.value(QLatin1String("language")).toString();
        if (code.isEmpty() || language.isEmpty())
            continue;
        languageByCode.insert(code, language);
        // A code is text to find, never a pattern of its own.
        alternatives.append(QRegularExpression::escape(code));
    }
    // Without codes the group would be empty and match any two delimiters in a row.
    if (alternatives.isEmpty())
        return unknown;

    // A code needs a dot or opening bracket before it and a dot or closing bracket after it. If
    // "en" is listed, "Film.en.srt" and "Film [EN].srt" match but "Garden.srt" does not. The
    // closing delimiter also keeps "en" from matching the start of ".eng.".
    const QRegularExpression pattern(
        QStringLiteral("[\\.\\(\\[](%1)[\\.\\)\\]]").arg(alternatives.join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator matches = pattern.globalMatch(fileName);
    while (matches.hasNext()) {
        const QString code = matches.next().captured(1).toLower();
        // Matches come from left to right, so the first code in the name wins.
        if (const auto found = languageByCode.constFind(code); found != languageByCode.cend())
            return *found;
    }
    return unknown;
}

// ---- The table's data source ------------------------------------------------------------

int VNFileImport::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCount();
}

int VNFileImport::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VNFileImport::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    const KRTrackRef track = trackAtRow(row);
    // A heading shows its file name in the name column, in bold, and leaves the other cells empty.
    if (!track) {
        if (index.column() != ColumnTrackName)
            return QVariant();
        if (role == Qt::DisplayRole)
            return fileNameAtRow(row);
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    }
    // These two columns answer roles other than display, so they come before the display-only test
    // below.
    switch (index.column()) {
    case ColumnCheck:
        if (role == Qt::CheckStateRole)
            return isChecked(row) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case ColumnTrackAction: {
        const QList<VNImportAction> items = actionItems(row);
        const int chosen = action(row);
        if (role == Qt::EditRole)
            return chosen;
        // The stored number may have no item, as when a default of 1 meets a track of kind Other,
        // whose list is empty; the cell is then blank.
        if (role == Qt::DisplayRole)
            return chosen >= 0 && chosen < items.size() ? items[chosen].title : QString();
        return QVariant();
    }
    default:
        break;
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case ColumnTrackId:
        return QString::asprintf("%d", int(track->Id()));
    case ColumnTrackName:
        return track->name();
    case ColumnTrackInfo:
        return track->format();
    case ColumnTrackDuration:
        return track->timeString();
    case ColumnTrackLanguage:
        return track->language();
    default:
        return QVariant();
    }
}

// Values pass through setChecked and setAction, so an edit obeys the same refusals as a direct
// call. Only the full check state counts as checked, and the action arrives as its position.
bool VNFileImport::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (index.column() == ColumnCheck && role == Qt::CheckStateRole)
        return setChecked(index.row(), value.toInt() == Qt::Checked);
    if (index.column() == ColumnTrackAction && role == Qt::EditRole)
        return setAction(index.row(), value.toInt());
    return false;
}

Qt::ItemFlags VNFileImport::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings cannot be selected, and only their name cell is enabled.
    if (isGroupRow(index.row()))
        return index.column() == ColumnTrackName ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    // The check cell of a track that cannot be taken gets no flags at all, while its other cells
    // can still be selected.
    if (index.column() == ColumnCheck)
        return isCheckable(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Kinds without actions get no editor, since there would be nothing to choose.
    if (index.column() == ColumnTrackAction && !actionItems(index.row()).isEmpty())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant VNFileImport::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColumnCheck:
        return QString();
    case ColumnTrackId:
        return tr("ID");
    case ColumnTrackName:
        return tr("Name");
    case ColumnTrackInfo:
        return tr("Format");
    case ColumnTrackDuration:
        return tr("Duration");
    case ColumnTrackLanguage:
        return tr("Language");
    case ColumnTrackAction:
        return tr("Action");
    default:
        return QVariant();
    }
}
