/*
 * Turns each tag or flag change into a pair of functions, one that applies it and one that puts
 * the old values back, and runs the pair through a QUndoStack. Old values have to be captured
 * before anything is stored, because the undo half works from that copy alone. After a push, undo
 * or redo, the row names are rebuilt from the metadata and signals tell the views to reload. The
 * other coded values and the artwork list are written straight to the metadata and reported to the
 * document. Paste, presets and the built-in sets all end in the same add() call, so each gives at
 * most one undo step.
 */
#include "app/metadata/VNMovieViewController.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUndoCommand>
#include <algorithm>

#include "app/document/VNDocument.h"
#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "metadata/VNPresetManager.h"
#include "metadata/VNRatings.h"

namespace {

// One undoable change of the tags or flags of a metadata set. It puts the
// set's edited mark back as it was when undone.
class VNMetadataEdit : public QUndoCommand {
public:
    // With alreadyApplied set, the first redo() does nothing. QUndoStack::push() calls redo() at
    // once, which would otherwise store a second time what the caller has stored already.
    VNMetadataEdit(const QString& text, std::shared_ptr<KRMetadata> metadata, std::function<void()> apply,
                   std::function<void()> revert, bool alreadyApplied)
        : QUndoCommand(text), _metadata(std::move(metadata)), _apply(std::move(apply)), _revert(std::move(revert)),
          _skipFirstRedo(alreadyApplied)
    {
    }

    // Must be called before the command is pushed, with the mark as it stood before the change;
    // otherwise undo would put back the default, false.
    void setWasEdited(bool edited) { _wasEdited = edited; }

    void redo() override
    {
        // Only the call made by the push is skipped. The flag is then cleared, so a redo after an
        // undo really applies the change.
        if (_skipFirstRedo) {
            _skipFirstRedo = false;
            return;
        }
        _apply();
    }

    void undo() override
    {
        // The mark is restored last, so it ends as it was before the change whatever the calls
        // inside _revert do to it.
        _revert();
        _metadata->setIsEdited(_wasEdited);
    }

private:
    // Shared ownership keeps the metadata alive for as long as the command sits on a stack, even
    // after the controller is gone.
    std::shared_ptr<KRMetadata> _metadata;
    std::function<void()> _apply;
    std::function<void()> _revert;
    bool _skipFirstRedo = false;
    bool _wasEdited = false;
};

// What a name held before a change: its value, or nothing.
struct HeldValue {
    QString name;
    QVariant value;  // invalid: the name was absent
};

// Undo half of the tag changes. A name that held an empty text has a valid QVariant and is set
// again; only a name that was absent is removed.
void putBack(KRMetadata& metadata, const QList<HeldValue>& held, const QString& ratingCode)
{
    for (const HeldValue& entry : held) {
        if (entry.value.isValid())
            metadata.setTag(entry.value, entry.name);
        else
            metadata.removeTagForKey(entry.name);
    }
    // Written after the tags, so the code ends as captured even if setting or removing a tag
    // touches it.
    metadata.setRatingiTunesCode(ratingCode);
}

// Takes a copy of the present values. QVariantMap::value() gives an invalid QVariant for a missing
// key, and that is how absence is recorded for putBack().
QList<HeldValue> heldValues(const KRMetadata& metadata, const QStringList& names)
{
    QList<HeldValue> held;
    for (const QString& name : names)
        held.append({name, metadata.tagsDict().value(name)});
    return held;
}

// The rating text without its kind: "movie: PG-13" gives "PG-13".
QString ratingText(qint64 index)
{
    const VNRatings* ratings = VNRatings::defaultManager();
    if (!ratings)
        return QString::number(index);
    // In "movie: PG-13" the separator is found at 5, so the text from 7 on is returned. A text
    // without a separator is returned whole.
    const QString text = ratings->ratingsTLV().value(index);
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    return colon < 0 ? text : text.mid(colon + 2);
}

// Reverse of ratingText() for pasted or typed text. With no ratings list to search, the answer is
// kUnknownIndex.
qint64 ratingIndexForText(const QString& text)
{
    const VNRatings* ratings = VNRatings::defaultManager();
    return ratings ? ratings->ratingIndexForStringCode(text) : VNRatings::kUnknownIndex;
}

// The filter for both paste formats. The comparison is exact, so a name in another letter case or
// with blanks around it is not taken.
bool isWritableName(const QString& name)
{
    return KRMetadata::writableMetadata().contains(name);
}

// A rating kept as a number, a pasted or typed one as its row.
QVariant ratingValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return qint64(ratingIndexForText(value.toString()));
    return value.toLongLong();
}

}  // namespace

// A null undoStack makes the controller create and own one, so the later code can push in the same
// way for both cases. The row names are filled here without a signal, as nothing can be connected
// to the new object yet.
VNMovieViewController::VNMovieViewController(std::shared_ptr<KRMetadata> metadata, VNDocument* document,
                                             QUndoStack* undoStack, QObject* parent)
    : QObject(parent), _metadata(std::move(metadata)), _document(document), _undoStack(undoStack)
{
    if (!_undoStack) {
        _ownStack = std::make_unique<QUndoStack>();
        _undoStack = _ownStack.get();
    }
    // Undo and redo change values behind the rows' backs.
    connect(_undoStack.data(), &QUndoStack::indexChanged, this, &VNMovieViewController::refreshFromStack);
    _tagsArray = sortedTagNames(_metadata->tagsDict());
}

// _tagsArray is declared after _ownStack and is therefore destroyed before it. Without the
// disconnect, a signal from the dying stack would run refreshFromStack() on a list that no longer
// exists.
VNMovieViewController::~VNMovieViewController()
{
    // A stack of its own clears itself as it goes, and says so.
    if (_undoStack)
        disconnect(_undoStack, nullptr, this, nullptr);
}

// Runs on every index change of the stack, including steps that other users of a shared stack
// push. Which kind of step it was is not known here, so both the tags and the codes are announced.
void VNMovieViewController::refreshFromStack()
{
    _tagsArray = sortedTagNames(_metadata->tagsDict());
    emit tagsChanged();
    emit codesChanged();
}

// For changes that make no undo step. The pointer is null for metadata without a document, and
// becomes null when the document is deleted, so the call is then left out.
void VNMovieViewController::recordDocumentChange()
{
    if (_document)
        _document->updateChangeCount(VNChangeType::Done);
}

// Takes ownership of the command: the stack keeps it after a push, and the path without a stack
// deletes it. The caller must not use the pointer afterwards.
void VNMovieViewController::pushEdit(QUndoCommand* edit)
{
    if (_undoStack) {
        _undoStack->push(edit);
        return;
    }
    // Without a stack (its document has gone) the change is made alone.
    edit->redo();
    delete edit;
}

// Common path for changes that can be stored without asking whether they are accepted. An edit
// that may be refused is handled in updateMetadata() instead.
void VNMovieViewController::pushChange(const QString& text, std::function<void()> apply,
                                       std::function<void()> revert, bool alreadyApplied)
{
    auto* edit = new VNMetadataEdit(text, _metadata, std::move(apply), std::move(revert), alreadyApplied);
    // Read before the push, since the push runs the change and the mark is set to true right after
    // it.
    edit->setWasEdited(_metadata->isEdited());
    // Pushing applies the change (unless it is in already).
    pushEdit(edit);
    _metadata->setIsEdited(true);
    // A push has already caused one refresh through indexChanged. This call covers the case
    // without a stack, where no such signal comes.
    refreshFromStack();
}

// ---- Rows --------------------------------------------------------------------------------------

QStringList VNMovieViewController::sortedTagNames(const QVariantMap& tags)
{
    // The position in this list is the sort key. A name that is not in it gets the list's size as
    // its key: with 40 listed names the keys run from 0 to 39 and an unlisted name gets 40.
    const QStringList& order = KRMetadata::availableMetadata();
    QStringList names = tags.keys();
    // Unlisted names all compare as equal, so the stable sort leaves them in the key order of the
    // map, which is alphabetical.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const qsizetype ia = order.indexOf(a);
        const qsizetype ib = order.indexOf(b);
        return (ia < 0 ? order.size() : ia) < (ib < 0 ? order.size() : ib);
    });
    return names;
}

// The row is turned into a name and the value read fresh from the metadata, so _tagsArray holds no
// values that could go stale. QList::value() accepts a row out of range and gives an empty name.
QVariant VNMovieViewController::valueForRow(int row) const
{
    return _metadata->tagsDict().value(_tagsArray.value(row));
}

QString VNMovieViewController::displayValue(const QString& name, const QVariant& value)
{
    // A rating is normally a number that selects a row of the ratings list. One held as text has
    // no row to look up and is shown as it is.
    if (name == QLatin1String("Rating") && value.typeId() != QMetaType::QString) {
        const VNRatings* ratings = VNRatings::defaultManager();
        return ratings ? ratings->ratings().value(value.toLongLong()) : value.toString();
    }
    return value.toString();
}

QString VNMovieViewController::displayValueForRow(int row) const
{
    return displayValue(_tagsArray.value(row), valueForRow(row));
}

// ---- Tags --------------------------------------------------------------------------------------

void VNMovieViewController::add(const QVariantMap& tags, const QString& actionName)
{
    // An empty map would otherwise leave an undo step that does nothing.
    if (tags.isEmpty())
        return;
    // With "Name" holding "A" and "Genre" absent, adding both and undoing sets "Name" back to "A"
    // and removes "Genre".
    const QList<HeldValue> before = heldValues(*_metadata, tags.keys());
    const QString codeBefore = _metadata->ratingiTunesCode();
    // The functions capture this copy of the pointer and not the controller, because the command
    // can outlive it on the document's stack.
    const std::shared_ptr<KRMetadata> metadata = _metadata;
    pushChange(
        actionName,
        [metadata, tags] {
            for (auto it = tags.begin(); it != tags.end(); ++it)
                metadata->setTag(it.value(), it.key());
        },
        [metadata, before, codeBefore] { putBack(*metadata, before, codeBefore); }, false);
}

// Only the keys of the map count. The values that undo restores come from the metadata itself
// through heldValues(), not from the argument.
void VNMovieViewController::remove(const QVariantMap& tags)
{
    if (tags.isEmpty())
        return;
    const QList<HeldValue> before = heldValues(*_metadata, tags.keys());
    const QString codeBefore = _metadata->ratingiTunesCode();
    const std::shared_ptr<KRMetadata> metadata = _metadata;
    pushChange(
        QStringLiteral("Delete"),
        [metadata, tags] {
            for (const QString& name : tags.keys())
                metadata->removeTagForKey(name);
        },
        [metadata, before, codeBefore] { putBack(*metadata, before, codeBefore); }, false);
}

// A name already present is refused, since add() would replace its value with an empty text.
bool VNMovieViewController::addTag(const QString& name)
{
    if (name.isEmpty() || _metadata->tagsDict().contains(name))
        return false;
    add({{name, QString()}});
    return true;
}

// Rows are resolved to names before anything is removed, so the removal cannot shift the rows
// still to be read. Repeated rows fall together in the map, and rows out of range are skipped.
void VNMovieViewController::removeRows(const QList<int>& rows)
{
    QVariantMap tags;
    for (int row : rows) {
        const QString name = _tagsArray.value(row);
        if (!name.isEmpty())
            tags.insert(name, _metadata->tagsDict().value(name));
    }
    remove(tags);
}

// Stores first and records afterwards, because the result of setTag() decides whether there is a
// step at all. A refused value returns false and leaves nothing to undo.
bool VNMovieViewController::updateMetadata(const QVariant& value, const QString& name)
{
    const QList<HeldValue> before = heldValues(*_metadata, {name});
    const QString codeBefore = _metadata->ratingiTunesCode();
    // Has to be read before setTag(), so that undo restores the mark from before the edit.
    const bool wasEdited = _metadata->isEdited();
    // The special names (a genre among them) store whatever they get: an
    // edit that changes nothing leaves no step for any name.
    if (before.first().value.isValid() && before.first().value == value)
        return false;
    if (!_metadata->setTag(value, name))
        return false;
    const std::shared_ptr<KRMetadata> metadata = _metadata;
    // The last argument tells the command that the value is in already, so the push does not store
    // it again.
    auto* edit = new VNMetadataEdit(
        QStringLiteral("Editing"), metadata, [metadata, value, name] { metadata->setTag(value, name); },
        [metadata, before, codeBefore] { putBack(*metadata, before, codeBefore); }, true);
    edit->setWasEdited(wasEdited);
    pushEdit(edit);
    refreshFromStack();
    return true;
}

// The index is passed as a number, not as text, so displayValue() looks it up in the ratings list.
bool VNMovieViewController::setRatingIndex(qint64 index)
{
    return updateMetadata(QVariant::fromValue(index), QStringLiteral("Rating"));
}

// ---- Sets --------------------------------------------------------------------------------------

const QStringList& VNMovieViewController::movieSet()
{
    // The order here does not decide the order of the rows: the names go through a map and are
    // then placed by sortedTagNames().
    static const QStringList names{"Name",  "Artist",   "Album",        "Genre",       "Release Date",
                                   "Track #", "Disk #", "Cast",         "Director",    "Screenwriters",
                                   "Description", "Long Description", "Rating", "Copyright"};
    return names;
}

const QStringList& VNMovieViewController::tvShowSet()
{
    static const QStringList names{"Name",         "Artist",        "Album",       "Release Date",
                                   "Track #",      "Disk #",        "TV Show",     "TV Episode #",
                                   "TV Network",   "TV Episode ID", "TV Season",   "Genre",
                                   "Description",  "Long Description"};
    return names;
}

// The media kind is stored directly and is not part of the undo step, so undoing the insertion
// takes out the new names and leaves the kind. Any other number returns before a signal or a
// change.
void VNMovieViewController::addMetadataSet(int which)
{
    QStringList names;
    switch (which) {
    case 0:
        names = KRMetadata::writableMetadata();
        break;
    case 1:
        names = movieSet();
        _metadata->setMediaKind(9);
        break;
    case 2:
        names = tvShowSet();
        _metadata->setMediaKind(10);
        break;
    default:
        return;
    }
    emit codesChanged();
    QVariantMap missing;
    for (const QString& name : names) {
        // Names already present are left out, so their values are kept. If none is missing, add()
        // gets an empty map and makes no step.
        if (!_metadata->tagsDict().contains(name))
            missing.insert(name, QString());
    }
    add(missing);
}

QStringList VNMovieViewController::presetNames()
{
    QStringList names;
    for (const auto& preset : VNPresetManager::sharedManager()->presets())
        names.append(preset->presetName());
    return names;
}

// The tags go in last, as one undoable step. The artwork and the codes before them are stored
// directly and stay when that step is undone.
bool VNMovieViewController::applySet(int index)
{
    auto& presets = VNPresetManager::sharedManager()->presets();
    // The sign is tested first, because a negative index turned into size_t would become a very
    // large number.
    if (index < 0 || size_t(index) >= presets.size())
        return false;
    const std::shared_ptr<KRMetadata> preset = presets[size_t(index)];
    const QVariantMap tags = preset->tagsDict();
    if (!preset->artworks().empty()) {
        // The pointers are copied, not the pictures, so the preset and the edited metadata share
        // the same KRImage objects. Artwork already present is kept.
        for (const auto& artwork : preset->artworks())
            _metadata->artworks().push_back(artwork);
        _metadata->setIsArtworkEdited(true);
        emit artworkChanged();
    }
    _metadata->setMediaKind(preset->mediaKind());
    _metadata->setHdVideo(preset->hdVideo());
    _metadata->setGapless(preset->gapless());
    _metadata->setPodcast(preset->podcast());
    _metadata->setContentRating(preset->contentRating());
    emit codesChanged();
    add(tags);
    return true;
}

bool VNMovieViewController::saveSet(const QString& name)
{
    // Set first, because newSetFromExistingMetadata() is handed only the metadata and no separate
    // name.
    _metadata->setPresetName(name);
    return VNPresetManager::sharedManager()->newSetFromExistingMetadata(*_metadata);
}

// ---- Codes -------------------------------------------------------------------------------------

const QList<QPair<QString, int>>& VNMovieViewController::mediaKindItems()
{
    static const QList<QPair<QString, int>> items{
        {tr("Home Video"), 0}, {tr("Music"), 1},    {tr("Audiobook"), 2}, {tr("Music Video"), 6},
        {tr("Movie"), 9},      {tr("TV Show"), 10}, {tr("Booklet"), 11},  {tr("Ringtone"), 14},
        {tr("Podcast"), 21},   {tr("iTunes U"), 23},
    };
    return items;
}

const QList<QPair<QString, int>>& VNMovieViewController::contentRatingItems()
{
    static const QList<QPair<QString, int>> items{{tr("None"), 0}, {tr("Clean"), 2}, {tr("Explicit"), 4}};
    return items;
}

const QList<QPair<QString, int>>& VNMovieViewController::hdVideoItems()
{
    static const QList<QPair<QString, int>> items{{tr("No"), 0}, {tr("720p"), 1}, {tr("1080p"), 2}};
    return items;
}

// The member pointers choose the getter and setter, so the three codes share one rule: an equal
// value marks nothing, a new one marks the metadata and the document. No signal is sent; the
// result is what tells the caller.
bool VNMovieViewController::changeCode(int code, uint8_t (KRMetadata::*stored)() const,
                                       void (KRMetadata::*store)(uint8_t))
{
    KRMetadata& metadata = *_metadata;
    // The code is cut to eight bits before the comparison as well as before storing, so both see
    // the same number; 265 would count as 9.
    if (uint8_t(code) == (metadata.*stored)())
        return false;
    (metadata.*store)(uint8_t(code));
    metadata.setIsEdited(true);
    recordDocumentChange();
    return true;
}

bool VNMovieViewController::changeMediaKind(int code)
{
    return changeCode(code, &KRMetadata::mediaKind, &KRMetadata::setMediaKind);
}

bool VNMovieViewController::changeContentRating(int code)
{
    return changeCode(code, &KRMetadata::contentRating, &KRMetadata::setContentRating);
}

bool VNMovieViewController::changeHdVideo(int code)
{
    return changeCode(code, &KRMetadata::hdVideo, &KRMetadata::setHdVideo);
}

// Handles both boxes, with gapless choosing which one. Unlike the other codes these go through
// pushChange(), so a refresh also announces the old state after an undo.
bool VNMovieViewController::changeFlag(bool on, bool gapless)
{
    const uint8_t before = gapless ? _metadata->gapless() : _metadata->podcast();
    const uint8_t after = on ? 1 : 0;
    if (before == after)
        return false;
    const std::shared_ptr<KRMetadata> metadata = _metadata;
    // Captures the metadata pointer and the choice by value, so the copies inside the command work
    // without the controller.
    auto store = [metadata, gapless](uint8_t value) {
        if (gapless)
            metadata->setGapless(value);
        else
            metadata->setPodcast(value);
    };
    pushChange(
        gapless ? QStringLiteral("Check Gapless") : QStringLiteral("Check Podast"),
        [metadata, store, after] {
            store(after);
            // Needed for a redo: the undo before it has put the old mark back, and pushChange()
            // sets the mark only for the first run.
            metadata->setIsEdited(true);
        },
        [store, before] { store(before); }, false);
    return true;
}

bool VNMovieViewController::changeGapless(bool on)
{
    return changeFlag(on, true);
}

bool VNMovieViewController::changePodcast(bool on)
{
    return changeFlag(on, false);
}

// ---- Clipboard ---------------------------------------------------------------------------------

QMimeData* VNMovieViewController::mimeDataForRows(const QList<int>& rows) const
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QString text;
    QJsonObject tags;
    // Walks from the highest row down, so rows 0 and 2 give the line of row 2 first. The order
    // shows only in the text, as a JSON object keeps its keys sorted.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        const QString name = _tagsArray.value(*it);
        if (name.isEmpty())
            continue;
        const QVariant value = _metadata->tagsDict().value(name);
        // The text form gives a rating as its text, which a paste reads back.
        const QString shown = name == QLatin1String("Rating") && value.typeId() != QMetaType::QString
                                  ? ratingText(value.toLongLong())
                                  : value.toString();
        text += QStringLiteral("%1: %2\n").arg(name, shown);
        // Here a rating stays a number, while the text form above carries its wording.
        tags.insert(name, QJsonValue::fromVariant(value));
    }
    auto* data = new QMimeData;
    data->setData(VNMetadataPasteboardType, QJsonDocument(tags).toJson(QJsonDocument::Compact));
    data->setText(text);
    return data;
}

QVariantMap VNMovieViewController::tagsFromPasteboardData(const QByteArray& data)
{
    QVariantMap tags;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Data that is not valid JSON gives a null document, which is no object either, so both cases
    // end in an empty map.
    if (!document.isObject())
        return tags;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isWritableName(it.key()))
            continue;
        const QJsonValue value = it.value();
        if (value.isString()) {
            tags.insert(it.key(), value.toString());
        } else if (value.isDouble()) {
            const double number = value.toDouble();
            // JSON has one number type, so whole numbers are turned back into integers: 5 becomes
            // a qint64, 2.5 stays a double. Booleans, nulls, arrays and objects are dropped.
            if (number == double(qint64(number)))
                tags.insert(it.key(), qint64(number));
            else
                tags.insert(it.key(), number);
        }
    }
    // Done after the loop so that a rating given as text and one given as a number both end as an
    // integer index.
    if (tags.contains(QStringLiteral("Rating")))
        tags.insert(QStringLiteral("Rating"), ratingValue(tags.value(QStringLiteral("Rating"))));
    return tags;
}

QVariantMap VNMovieViewController::tagsFromText(const QString& text)
{
    // The first part stops at the first colon, so "Album: Live: One" gives the name "Album" and
    // the value "Live: One" after trimming. A dot does not match a line break, so a line without a
    // colon is passed over.
    static const QRegularExpression line(QStringLiteral("(.*?):(.*?)\n"),
                                         QRegularExpression::CaseInsensitiveOption);
    QVariantMap tags;
    // The added line break lets the last line match when the text does not end in one.
    auto matches = line.globalMatch(text + QLatin1Char('\n'));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured(1);
        QString value = match.captured(2);
        // Blanks and tabs only: the value may end in other white space.
        qsizetype start = 0;
        qsizetype end = value.size();
        while (start < end && (value[start] == QLatin1Char(' ') || value[start] == QLatin1Char('\t')))
            start++;
        while (end > start && (value[end - 1] == QLatin1Char(' ') || value[end - 1] == QLatin1Char('\t')))
            end--;
        value = value.mid(start, end - start);
        if (!isWritableName(name))
            continue;
        // The text is looked up in the ratings list, so the tag holds an index as it does after a
        // choice in the table. If a name occurs twice, the later line wins.
        if (name.toLower() == QLatin1String("rating"))
            tags.insert(name, qint64(ratingIndexForText(value)));
        else
            tags.insert(name, value);
    }
    return tags;
}

bool VNMovieViewController::paste(const QMimeData* data)
{
    if (!data)
        return false;
    QVariantMap tags;
    // The text is a fallback for data that lacks the private format. It is not tried when the
    // private format is there but yields no tags.
    if (data->hasFormat(VNMetadataPasteboardType))
        tags = tagsFromPasteboardData(data->data(VNMetadataPasteboardType));
    else if (data->hasText())
        tags = tagsFromText(data->text());
    if (tags.isEmpty())
        return false;
    add(tags);
    return true;
}

// ---- Artwork -----------------------------------------------------------------------------------

int VNMovieViewController::artworkCount() const
{
    return int(_metadata->artworks().size());
}

// destination counts positions in the list before anything is taken out. Moving 0 and 2 of A B C D
// to 3 leaves B D; two of the moved items stood below 3, so they go in at 1 and the result is B A
// C D.
void VNMovieViewController::moveArtworks(const QList<int>& indexes, int destination)
{
    auto& artworks = _metadata->artworks();
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // A repeated index would add the picture twice and then erase a neighbour as well.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::shared_ptr<KRImage>> moved;
    int below = 0;
    for (int index : sorted) {
        if (index < 0 || size_t(index) >= artworks.size())
            continue;
        moved.push_back(artworks[size_t(index)]);
        if (index < destination)
            below++;
    }
    if (moved.empty())
        return;
    // Erasing from the highest index down keeps the lower indexes pointing at the right items.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (*it >= 0 && size_t(*it) < artworks.size())
            artworks.erase(artworks.begin() + *it);
    }
    // Limits the place to the shortened list, so a destination below zero means the start and one
    // past the end means the end.
    const size_t at = size_t(std::clamp(destination - below, 0, int(artworks.size())));
    artworks.insert(artworks.begin() + qsizetype(at), moved.begin(), moved.end());
    _metadata->setIsEdited(true);
    _metadata->setIsArtworkEdited(true);
    recordDocumentChange();
    emit artworkChanged();
}

// Sorted, without repeats and erased from the highest down, for the same reason as in
// moveArtworks(). If no index is in range, nothing is marked and no signal goes out.
void VNMovieViewController::removeArtworks(const QList<int>& indexes)
{
    auto& artworks = _metadata->artworks();
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    bool removed = false;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (*it >= 0 && size_t(*it) < artworks.size()) {
            artworks.erase(artworks.begin() + *it);
            removed = true;
        }
    }
    if (!removed)
        return;
    _metadata->setIsEdited(true);
    _metadata->setIsArtworkEdited(true);
    recordDocumentChange();
    emit artworkChanged();
}

// Returns false for anything that gives no usable picture, and the list is then unchanged. Marking
// and signalling are left to the caller, so a batch is reported once.
bool VNMovieViewController::addArtwork(const VNArtworkSource& source)
{
    std::shared_ptr<KRImage> artwork;
    if (const auto* url = std::get_if<QUrl>(&source)) {
        if (!url->isLocalFile())
            return false;
        const QString path = url->toLocalFile();
        QFile file(path);
        // The test for a regular file comes before the open, so a folder or a device is never
        // opened.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return false;
        // A cover larger than this is no cover.
        constexpr qint64 kMaxArtworkBytes = 64 * 1024 * 1024;
        // Checked before reading, so an oversized file is not loaded into memory. A file of
        // exactly 64 MiB is still accepted.
        if (file.size() > kMaxArtworkBytes)
            return false;
        const QByteArray bytes = file.readAll();
        // Typed from its name and the bytes read, not by reading the file again.
        const QString type = QMimeDatabase().mimeTypeForFileNameAndData(path, bytes).name();
        if (type == QLatin1String("image/jpeg") || type == QLatin1String("image/png")) {
            // The decoded picture serves only as a test here. The bytes of the file are what is
            // kept, so the image is not compressed again.
            if (KRImage::imageFromData(bytes).isNull())
                return false;
            artwork = std::make_shared<KRImage>(
                bytes, type == QLatin1String("image/jpeg") ? KRImageTypeJPEG : KRImageTypePNG);
        } else {
            const QImage picture = KRImage::imageFromData(bytes);
            if (picture.isNull())
                return false;
            artwork = std::make_shared<KRImage>(picture);
        }
    } else if (const auto* picture = std::get_if<QImage>(&source)) {
        if (picture->isNull())
            return false;
        artwork = std::make_shared<KRImage>(*picture);
    } else if (const auto* image = std::get_if<std::shared_ptr<KRImage>>(&source)) {
        artwork = *image;
    }
    if (!artwork)
        return false;
    _metadata->artworks().push_back(std::move(artwork));
    return true;
}

int VNMovieViewController::addArtworks(const QList<VNArtworkSource>& sources)
{
    int added = 0;
    for (const VNArtworkSource& source : sources)
        added += addArtwork(source) ? 1 : 0;
    // One mark and one signal for the whole batch, and none when every source was refused.
    if (added > 0) {
        _metadata->setIsArtworkEdited(true);
        _metadata->setIsEdited(true);
        recordDocumentChange();
        emit artworkChanged();
    }
    return added;
}

QImage VNMovieViewController::artworkImage(int index) const
{
    const auto& artworks = _metadata->artworks();
    // An index out of range and an empty pointer both give a null QImage, which
    // mimeDataForArtworks() relies on.
    if (index < 0 || size_t(index) >= artworks.size() || !artworks[size_t(index)])
        return QImage();
    return artworks[size_t(index)]->image();
}

// Returns nullptr when there is no picture to offer; otherwise the caller owns the result.
QMimeData* VNMovieViewController::mimeDataForArtworks(const QList<int>& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    const QImage picture = artworkImage(*std::min_element(indexes.begin(), indexes.end()));
    if (picture.isNull())
        return nullptr;
    auto* data = new QMimeData;
    data->setImageData(picture);
    return data;
}

QList<VNArtworkSource> VNMovieViewController::artworkSourcesFromMimeData(const QMimeData* data)
{
    QList<VNArtworkSource> sources;
    if (!data)
        return sources;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // Only the type is checked at this point. Whether the file can be decoded is found out
            // in addArtwork().
            if (url.isLocalFile() && QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name().startsWith(
                                         QLatin1String("image/")))
                sources.append(url);
        }
    }
    // Also reached when the URLs were not local image files, as when a picture is dragged from a
    // web page together with its address.
    if (sources.isEmpty()) {
        // Picture bytes as the clipboard offers them, decoded within the limit.
        for (const char* type : {"image/tiff", "image/png", "image/jpeg"}) {
            if (!data->hasFormat(QLatin1String(type)))
                continue;
            const QImage picture = KRImage::imageFromData(data->data(QLatin1String(type)));
            if (!picture.isNull()) {
                sources.append(picture);
                // The formats are alternatives for one picture, so the first that decodes is
                // enough; going on would add the same cover again.
                break;
            }
        }
    }
    // Last resort for data that offers a picture only through Qt's own image conversion.
    if (sources.isEmpty() && data->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(data->imageData());
        if (!picture.isNull())
            sources.append(picture);
    }
    return sources;
}
