/*
 * Writes and reads keyed archives held as nested CBOR maps. On both sides a stack holds the open
 * objects: the root map at the bottom, the innermost object on top, and plain keys go to or come
 * from the top. Values travel through type-checked encode and decode methods, while variants are
 * converted recursively. Errors are sticky: the first one is kept, later writes are dropped and
 * later reads find nothing, so a caller can run through all its keys and look at the error once at
 * the end. A begun object must be ended before its parent's keys are used again.
 */
#include "framework/store/KRKeyedArchiver.h"

#include <algorithm>

#include <QCborParserError>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <limits>

#include "framework/model/KRImageCodec.h"

namespace {

// These entries share a map with the caller's own keys, which is why checkKey refuses names that
// begin with a dollar sign.
const QString kArchiverKey = QStringLiteral("$archiver");
const QString kVersionKey = QStringLiteral("$version");
const QString kClassKey = QStringLiteral("$class");
const QString kArchiverName = QStringLiteral("KRKeyedArchiver");
// The reader accepts exactly this number, so raising it makes archives written earlier unreadable
// unless parse learns to take both.
constexpr qint64 kArchiveVersion = 1;

// A picture: PNG bytes under a tag of our own (a private-use number).
constexpr QCborTag kImageTag = QCborTag(0x4B52496D67ULL);  // "KRImg"

// Nesting limits: objects in objects, and lists and maps in property-list
// values. Real archives nest a few levels; hostile ones are refused before
// the recursion gets deep.
constexpr int kMaxObjectDepth = 32;
// Counted from 0 at the outermost value, so a value at depth 64 is still taken and one at depth 65
// fails, in writing as in reading.
constexpr int kMaxValueDepth = 64;

KRError readError(const QString& detail)
{
    return makeFrameworkError(QStringLiteral("The archive could not be read."), detail,
                              KRErrorArchiveRead);
}

KRError writeError(const QString& detail)
{
    return makeFrameworkError(QStringLiteral("The archive could not be written."), detail,
                              KRErrorArchiveWrite);
}

}  // namespace

// ---- KRKeyedArchiver -------------------------------------------------------------

KRKeyedArchiver::KRKeyedArchiver()
{
    QCborMap root;
    // The root carries the archiver's name and version where an object carries its class; parse
    // checks both before it lets any key be read.
    root.insert(kArchiverKey, kArchiverName);
    root.insert(kVersionKey, kArchiveVersion);
    _stack.push_back(root);
}

// Only the first error is kept, because later ones are usually consequences of it.
void KRKeyedArchiver::failWithError(const KRError& error)
{
    if (_failed)
        return;
    _failed = true;
    _error = error;
}

// Gate of the encode methods: false once the archive has failed, and false with a new error for a
// reserved key. Without it a caller's "$class" would overwrite the class name that beginObject
// stored in the same map.
bool KRKeyedArchiver::checkKey(const QString& key)
{
    if (_failed)
        return false;
    if (key.startsWith(QLatin1Char('$'))) {
        failWithError(writeError(QStringLiteral("The key “%1” is reserved.").arg(key)));
        return false;
    }
    return true;
}

// Stores into the innermost open object; a key used twice in one object keeps the later value. The
// check here matters for values whose conversion failed after checkKey had passed.
void KRKeyedArchiver::put(const QString& key, const QCborValue& value)
{
    if (!_failed)
        _stack.back().insert(key, value);
}

void KRKeyedArchiver::encodeInt32(const QString& key, qint32 value)
{
    if (checkKey(key))
        put(key, qint64(value));
}

void KRKeyedArchiver::encodeInt64(const QString& key, qint64 value)
{
    if (checkKey(key))
        put(key, value);
}

void KRKeyedArchiver::encodeBool(const QString& key, bool value)
{
    if (checkKey(key))
        put(key, value);
}

void KRKeyedArchiver::encodeDouble(const QString& key, double value)
{
    if (checkKey(key))
        put(key, value);
}

// A null string writes no entry, so it reads back as a missing key, while an empty but non-null
// one is stored. The null test comes first, so a null value under a reserved key is no error
// either.
void KRKeyedArchiver::encodeString(const QString& key, const QString& value)
{
    if (!value.isNull() && checkKey(key))
        put(key, value);
}

void KRKeyedArchiver::encodeData(const QString& key, const QByteArray& value)
{
    if (!value.isNull() && checkKey(key))
        put(key, value);
}

// Unlike texts and data, an empty URL is left out altogether, null or not.
void KRKeyedArchiver::encodeUrl(const QString& key, const QUrl& value)
{
    if (!value.isEmpty() && checkKey(key))
        put(key, QCborValue(value));
}

void KRKeyedArchiver::encodeDate(const QString& key, const QDateTime& value)
{
    if (!value.isNull() && checkKey(key))
        put(key, QCborValue(value));
}

void KRKeyedArchiver::encodeImage(const QString& key, const QImage& value)
{
    if (value.isNull() || !checkKey(key))
        return;
    const QByteArray png = encodePng(value);
    if (png.isEmpty()) {
        failWithError(writeError(QStringLiteral("The picture under “%1” could not be encoded.").arg(key)));
        return;
    }
    // The tag keeps pictures apart from plain data: decodeData refuses a tagged value, and
    // decodeImage refuses bytes without the tag.
    put(key, QCborValue(kImageTag, png));
}

// An empty list is still written, so containsValueForKey can tell it from a list that was never
// encoded.
void KRKeyedArchiver::encodeStringList(const QString& key, const QStringList& value)
{
    if (!checkKey(key))
        return;
    QCborArray list;
    for (const QString& text : value)
        list.append(text);
    put(key, list);
}

// Turns a variant into CBOR by its exact meta type, recursing into lists and maps. Several types
// share one stored form, so the original is not always restored: a float comes back as a double, a
// string list as a variant list and a hash as a map. A type without a case fails the whole archive
// rather than being dropped.
QCborValue KRKeyedArchiver::variantValue(const QVariant& value, int depth)
{
    if (depth > kMaxValueDepth) {
        failWithError(writeError(QStringLiteral("A value nests too deeply.")));
        return {};
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Integers are stored through qint64, so 9223372036854775807 is accepted, while
        // 9223372036854775808 leaves the switch and ends in the error below instead of turning
        // negative.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            break;
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QUrl:
        return QCborValue(value.toUrl());
    case QMetaType::QDateTime:
        return QCborValue(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QCborArray list;
        for (const QVariant& entry : value.toList()) {
            // An invalid variant has no stored form here. Leaving it out would shift the entries
            // after it, so the list is refused.
            if (!entry.isValid()) {
                failWithError(writeError(QStringLiteral("A list holds an empty value.")));
                return {};
            }
            list.append(variantValue(entry, depth + 1));
            // Stops at the first failed entry; the incomplete list is discarded, since put stores
            // nothing after a failure.
            if (_failed)
                return {};
        }
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QCborMap map;
        const QVariantMap entries = value.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!it.value().isValid()) {
                failWithError(writeError(QStringLiteral("A map holds an empty value under “%1”.").arg(it.key())));
                return {};
            }
            map.insert(it.key(), variantValue(it.value(), depth + 1));
            if (_failed)
                return {};
        }
        return map;
    }
    default:
        break;
    }
    failWithError(writeError(
        QStringLiteral("A value of type “%1” cannot be archived.").arg(QString::fromLatin1(value.typeName()))));
    return {};
}

void KRKeyedArchiver::encodeVariant(const QString& key, const QVariant& value)
{
    if (!value.isValid() || !checkKey(key))
        return;
    const QCborValue encoded = variantValue(value, 0);
    // After a failed conversion this value is undefined, but put ignores it because the archive is
    // already marked as failed.
    put(key, encoded);
}

void KRKeyedArchiver::encodeVariantMap(const QString& key, const QVariantMap& value)
{
    encodeVariant(key, QVariant(value));
}

// Opens a nested object that receives the keys encoded from now on. The stack holds the root too,
// so 32 nested objects are accepted and the 33rd fails. The map is pushed even then, so that the
// matching endObject pops this object and not its parent.
void KRKeyedArchiver::beginObject(const QString& className)
{
    if (_stack.size() > size_t(kMaxObjectDepth))
        failWithError(writeError(QStringLiteral("Objects nest too deeply.")));
    QCborMap map;
    map.insert(kClassKey, className);
    _stack.push_back(map);
}

// Closes the innermost object and hands its map to the caller. The parent does not contain the
// object until that map is stored in it. Each call needs an earlier beginObject, or it would
// remove the root.
QCborMap KRKeyedArchiver::endObject()
{
    QCborMap map = _stack.back();
    _stack.pop_back();
    return map;
}

QByteArray KRKeyedArchiver::encodedData(KRError* error) const
{
    if (_failed) {
        if (error)
            *error = _error;
        return {};
    }
    // Only the root is serialised, so an object that is still open is not part of the result.
    return QCborValue(_stack.front()).toCbor();
}

bool KRKeyedArchiver::writeToFile(const QString& path, KRError* error) const
{
    const QByteArray bytes = encodedData(error);
    // Empty bytes can only mean failure, because even an archive without keys holds the name and
    // version entries; encodedData has then already set the error.
    if (bytes.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing archive as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The system's reason is taken before cancelWriting touches the file object again.
        if (error)
            *error = writeError(QStringLiteral("“%1”: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

// ---- KRKeyedUnarchiver -----------------------------------------------------------

KRKeyedUnarchiver::KRKeyedUnarchiver(const QByteArray& archive)
{
    parse(archive);
}

// Returns an unarchiver in every case; a file that cannot be opened or is too large shows up as
// its stored error, and reads from it then give defaults.
KRKeyedUnarchiver KRKeyedUnarchiver::fromFile(const QString& path)
{
    KRKeyedUnarchiver unarchiver;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unarchiver.failWithError(readError(QStringLiteral("“%1”: %2").arg(path, file.errorString())));
        return unarchiver;
    }
    if (file.size() > KRArchiveMaxFileSize) {
        unarchiver.failWithError(readError(QStringLiteral("“%1” is too large to be an archive.").arg(path)));
        return unarchiver;
    }
    // Read at the file's own size (a read of the whole limit would allocate
    // it every time), then whatever a growing file still holds, up to the
    // limit.
    QByteArray bytes = file.read(file.size());
    // Reads in steps of at most 1 MiB and up to one byte past the limit. With the limit's number
    // of bytes already held, the next read asks for exactly 1 byte; if it arrives, the file is too
    // large.
    while (bytes.size() <= KRArchiveMaxFileSize) {
        const QByteArray more = file.read(std::min<qint64>(1 << 20, KRArchiveMaxFileSize + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() > KRArchiveMaxFileSize) {
        unarchiver.failWithError(readError(QStringLiteral("“%1” is too large to be an archive.").arg(path)));
        return unarchiver;
    }
    unarchiver.parse(bytes);
    return unarchiver;
}

// Checks the archive from the outside in and pushes the root only when everything fits. After a
// failure the stack stays empty, which valueFor treats as having no keys.
void KRKeyedUnarchiver::parse(const QByteArray& archive)
{
    QCborParserError parseError;
    const QCborValue root = QCborValue::fromCbor(archive, &parseError);
    if (parseError.error != QCborError::NoError) {
        failWithDescription(QStringLiteral("The archive is damaged or cut short at byte %1 (%2).")
                                .arg(parseError.offset)
                                .arg(parseError.errorString()));
        return;
    }
    // The decoder stops after one complete value, so data appended to a valid archive shows only
    // as an offset short of the size.
    if (parseError.offset != archive.size()) {
        failWithDescription(QStringLiteral("Bytes follow the end of the archive."));
        return;
    }
    if (!root.isMap()) {
        failWithDescription(QStringLiteral("The data is not an archive."));
        return;
    }
    const QCborMap map = root.toMap();
    // A missing or non-text entry converts to an empty string here, so it fails the comparison
    // like a wrong name does.
    if (map.value(kArchiverKey).toString() != kArchiverName) {
        failWithDescription(QStringLiteral("The data is not an archive."));
        return;
    }
    const QCborValue version = map.value(kVersionKey);
    if (!version.isInteger() || version.toInteger() != kArchiveVersion) {
        failWithDescription(QStringLiteral("The archive has a format version this program does not read."));
        return;
    }
    _stack.push_back(map);
}

void KRKeyedUnarchiver::failWithError(const KRError& error)
{
    if (_failed)
        return;
    _failed = true;
    _error = error;
}

void KRKeyedUnarchiver::failWithDescription(const QString& what)
{
    failWithError(readError(what));
}

// Looks only in the innermost open object, never in its parents. Undefined stands for a missing
// key, and also for any key after a failure, so decode methods fall back to their defaults without
// raising a second error.
QCborValue KRKeyedUnarchiver::valueFor(const QString& key) const
{
    if (_failed || _stack.empty())
        return QCborValue(QCborValue::Undefined);
    return _stack.back().value(key);
}

bool KRKeyedUnarchiver::containsValueForKey(const QString& key) const
{
    return !valueFor(key).isUndefined();
}

void KRKeyedUnarchiver::wrongType(const QString& key, const char* expected)
{
    failWithDescription(QStringLiteral("The value under “%1” is not %2.").arg(key, QLatin1String(expected)));
}

// A missing key gives 0, whereas a stored value of another type or out of range fails the archive:
// 2147483647 is returned, 2147483648 is an error and not a wrapped number.
qint32 KRKeyedUnarchiver::decodeInt32(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return 0;
    // toInteger() of a double converts it, which is undefined beyond 64 bits:
    // ask for the type first.
    const qint64 number = value.isInteger() ? value.toInteger() : 0;
    if (!value.isInteger() || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max()) {
        wrongType(key, "a 32-bit integer");
        return 0;
    }
    return qint32(number);
}

qint64 KRKeyedUnarchiver::decodeInt64(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return 0;
    if (!value.isInteger()) {
        wrongType(key, "an integer");
        return 0;
    }
    return value.toInteger();
}

bool KRKeyedUnarchiver::decodeBool(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return false;
    if (!value.isBool()) {
        wrongType(key, "a boolean");
        return false;
    }
    return value.toBool();
}

double KRKeyedUnarchiver::decodeDouble(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return 0;
    // Whole numbers stored as integers are accepted too; beyond 2^53 the conversion may round.
    if (value.isInteger())
        return double(value.toInteger());
    if (!value.isDouble()) {
        wrongType(key, "a number");
        return 0;
    }
    return value.toDouble();
}

QString KRKeyedUnarchiver::decodeString(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    if (!value.isString()) {
        wrongType(key, "a text");
        return {};
    }
    QString text = value.toString();
    // Null is left to mean a missing key, matching encodeString, which writes nothing for a null
    // string; decodeData does the same for bytes.
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

QByteArray KRKeyedUnarchiver::decodeData(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    if (!value.isByteArray()) {
        wrongType(key, "data");
        return {};
    }
    QByteArray bytes = value.toByteArray();
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QUrl KRKeyedUnarchiver::decodeUrl(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    if (!value.isUrl()) {
        wrongType(key, "a URL");
        return {};
    }
    return value.toUrl();
}

QDateTime KRKeyedUnarchiver::decodeDate(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    if (!value.isDateTime()) {
        wrongType(key, "a date");
        return {};
    }
    return value.toDateTime();
}

QImage KRKeyedUnarchiver::decodeImage(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    // The tag is compared before the content, so bytes stored by encodeData are never handed to
    // the picture decoder.
    if (!value.isTag() || value.tag() != kImageTag || !value.taggedValue().isByteArray()) {
        wrongType(key, "a picture");
        return {};
    }
    QImage image = decodeImageBounded(value.taggedValue().toByteArray());
    if (image.isNull())
        wrongType(key, "a picture that can be decoded");
    return image;
}

QStringList KRKeyedUnarchiver::decodeStringList(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray()) {
        wrongType(key, "a list of texts");
        return {};
    }
    QStringList result;
    for (const QCborValue& entry : value.toArray()) {
        if (!entry.isString()) {
            wrongType(key, "a list of texts");
            // One entry of another type refuses the whole list, so callers never get a shortened
            // one.
            return {};
        }
        result.append(entry.toString());
    }
    return result;
}

// The reverse of variantValue. The key is the outermost one at every depth and serves only for
// error messages, so an error deep inside a list names the key the list is stored under.
QVariant KRKeyedUnarchiver::variantFrom(const QCborValue& value, const QString& key, int depth)
{
    if (depth > kMaxValueDepth) {
        failWithDescription(QStringLiteral("The value under “%1” nests too deeply.").arg(key));
        return {};
    }
    switch (value.type()) {
    case QCborValue::False:
    case QCborValue::True:
        return value.toBool();
    case QCborValue::Integer: {
        const qint64 number = value.toInteger();
        // The archive does not record the integer's original width, so the size decides:
        // 2147483647 comes back as int, 2147483648 as qint64. Callers should convert the variant
        // instead of comparing its type.
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return number;
    }
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return value.toString();
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::Url:
        return value.toUrl();
    case QCborValue::DateTime:
        return value.toDateTime();
    case QCborValue::Array: {
        QVariantList list;
        for (const QCborValue& entry : value.toArray()) {
            list.append(variantFrom(entry, key, depth + 1));
            // Decoding starts only on an archive without an error, so a failure seen here comes
            // from this entry; the partial list is dropped.
            if (_failed)
                return {};
        }
        return list;
    }
    case QCborValue::Map: {
        QVariantMap map;
        const QCborMap entries = value.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            // CBOR allows keys of any type, but QVariantMap has only text keys, so other keys are
            // refused rather than converted.
            if (!it.key().isString()) {
                wrongType(key, "a map keyed by texts");
                return {};
            }
            map.insert(it.key().toString(), variantFrom(it.value(), key, depth + 1));
            if (_failed)
                return {};
        }
        return map;
    }
    default:
        wrongType(key, "a property-list value");
        return {};
    }
}

QVariant KRKeyedUnarchiver::decodeVariant(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    return variantFrom(value, key, 0);
}

QVariantMap KRKeyedUnarchiver::decodeVariantMap(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    // Checked before the conversion, since toMap on a variant of another kind would quietly give
    // an empty map.
    if (!value.isMap()) {
        wrongType(key, "a map");
        return {};
    }
    return variantFrom(value, key, 0).toMap();
}

// Opens a stored object for reading if its class is among the names allowed at this place, and
// returns the position in that list: with names A and B, an object of class B gives 1. On -1
// nothing was pushed, so endObject must be called only after a result of 0 or more.
int KRKeyedUnarchiver::beginObject(const QCborValue& value, const QString& key, const QStringList& names)
{
    if (_failed)
        return -1;
    if (!value.isMap()) {
        wrongType(key, "an object");
        return -1;
    }
    // The same bound as in writing, root included, so whatever nesting the archiver accepts can be
    // read back.
    if (_stack.size() > size_t(kMaxObjectDepth)) {
        failWithDescription(QStringLiteral("Objects nest too deeply under “%1”.").arg(key));
        return -1;
    }
    const QCborMap map = value.toMap();
    const QCborValue className = map.value(kClassKey);
    const int index = className.isString() ? int(names.indexOf(className.toString())) : -1;
    if (index < 0) {
        failWithDescription(QStringLiteral("The object under “%1” is of a class that may not stand there (%2).")
                                .arg(key, className.isString() ? className.toString() : QStringLiteral("none")));
        return -1;
    }
    _stack.push_back(map);
    return index;
}

// Returns to the parent's keys. Keys of the closed object that were not read are ignored without
// an error.
void KRKeyedUnarchiver::endObject()
{
    _stack.pop_back();
}
