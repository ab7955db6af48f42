// The keyed archive in which saved objects (file, tracks, metadata, text
// samples, images, queue items) write and read themselves.
//
// An archive is one CBOR map. Each object is a nested map of its own keys
// plus "$class", the name it is archived under. Reading is typed: every
// decode call says what the key may hold (an integer, a text, an object of
// one of the listed classes...), and a key that holds anything else, a
// class outside the list, or bytes that are not a whole archive fail the
// read with an error. The data never chooses which class is made: a class
// name in the archive only picks among the classes the caller allows.
//
// An absent key reads as nothing: 0, NO, a null string or object, an empty
// list. The first failure is kept; later calls answer nothing, and the
// caller's top-level read gives null with that error.
//
// An archivable class C provides
//   static QString classArchiveName();               // e.g. "KRImage"
//   void encodeWithCoder(KRKeyedArchiver&) const;     // virtual in a hierarchy
//   void initWithCoder(KRKeyedUnarchiver&);          // or bool; fills a new C
// and is default-constructible (std::make_shared<C>()). A class that stands
// for derived classes also provides a virtual
//   QString archiveClassName() const;                // the dynamic class's name
// so that a derived object is archived under its own name. Keys starting
// with "$" are the archive's own and refused.
#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <concepts>
#include <memory>
#include <type_traits>
#include <vector>

#include "framework/base/KRError.h"

// Codes of the "KRError" domain for archives.
enum KRArchiveErrorCode : qint32 {
    KRErrorArchiveRead = 140,   // damaged, truncated or hostile archive; unreadable file
    KRErrorArchiveWrite = 141,  // a value that cannot be archived; the file cannot be written
};

// The largest archive file read (a queue or preset archive is far smaller).
inline constexpr qint64 KRArchiveMaxFileSize = qint64(512) * 1024 * 1024;

class KRKeyedArchiver;
class KRKeyedUnarchiver;

template <class T>
concept KRArchivable = requires(const T& object, KRKeyedArchiver& coder) {
    { T::classArchiveName() } -> std::convertible_to<QString>;
    object.encodeWithCoder(coder);
};

template <class T>
concept KRUnarchivable = KRArchivable<T> && std::default_initializable<T> &&
                         requires(T& object, KRKeyedUnarchiver& coder) { object.initWithCoder(coder); };

class KRKeyedArchiver {
public:
    KRKeyedArchiver();

    void encodeInt32(const QString& key, qint32 value);
    void encodeInt64(const QString& key, qint64 value);
    void encodeBool(const QString& key, bool value);
    void encodeDouble(const QString& key, double value);
    void encodeFloat(const QString& key, float value) { encodeDouble(key, value); }
    // A null string, data, URL, date or image writes nothing (reads back null).
    void encodeString(const QString& key, const QString& value);
    void encodeData(const QString& key, const QByteArray& value);
    void encodeUrl(const QString& key, const QUrl& value);
    void encodeDate(const QString& key, const QDateTime& value);
    // The picture as PNG bytes.
    void encodeImage(const QString& key, const QImage& value);
    void encodeStringList(const QString& key, const QStringList& value);
    // Property-list values: bool, integers, floating point, text, data, URL,
    // date, and lists and string-keyed maps of these. An invalid QVariant
    // writes nothing; any other type fails the archive.
    void encodeVariant(const QString& key, const QVariant& value);
    void encodeVariantMap(const QString& key, const QVariantMap& value);

    template <KRArchivable T>
    void encodeObject(const QString& key, const T& object);
    template <KRArchivable T>
    void encodeObject(const QString& key, const std::shared_ptr<T>& object)
    {
        if (object)
            encodeObject(key, *object);
    }
    // Null entries of the list are left out.
    template <KRArchivable T>
    void encodeObjectList(const QString& key, const std::vector<std::shared_ptr<T>>& objects);

    // Fails the archive (the first failure is kept).
    void failWithError(const KRError& error);
    bool failed() const { return _failed; }
    KRError error() const { return _error; }

    // The finished archive; empty with the error when encoding failed.
    QByteArray encodedData(KRError* error = nullptr) const;
    // Writes the finished archive atomically (a temporary file beside the
    // path, renamed over it only when all is written): a failure leaves any
    // old file unchanged.
    bool writeToFile(const QString& path, KRError* error = nullptr) const;

    // One object as the whole archive, under the key "root".
    template <KRArchivable T>
    static QByteArray archivedDataWithRootObject(const T& object, KRError* error = nullptr);

private:
    bool checkKey(const QString& key);
    void put(const QString& key, const QCborValue& value);
    QCborValue variantValue(const QVariant& value, int depth);
    void beginObject(const QString& className);
    QCborMap endObject();
    template <KRArchivable T>
    QCborMap objectMap(const T& object);

    std::vector<QCborMap> _stack;  // the root map, then every object being written
    bool _failed = false;
    KRError _error;
};

class KRKeyedUnarchiver {
public:
    // Parses the archive; a damaged one leaves the unarchiver failed.
    explicit KRKeyedUnarchiver(const QByteArray& archive);
    // Reads an archive file; an unreadable or oversized file fails.
    static KRKeyedUnarchiver fromFile(const QString& path);

    bool containsValueForKey(const QString& key) const;

    qint32 decodeInt32(const QString& key);
    qint64 decodeInt64(const QString& key);
    bool decodeBool(const QString& key);
    double decodeDouble(const QString& key);  // an integer is taken too
    float decodeFloat(const QString& key) { return float(decodeDouble(key)); }
    QString decodeString(const QString& key);
    QByteArray decodeData(const QString& key);
    QUrl decodeUrl(const QString& key);
    QDateTime decodeDate(const QString& key);
    // Bytes that are no picture, or a picture beyond the allocation limit,
    // fail the read.
    QImage decodeImage(const QString& key);
    QStringList decodeStringList(const QString& key);
    QVariant decodeVariant(const QString& key);
    QVariantMap decodeVariantMap(const QString& key);

    template <KRUnarchivable T>
    std::shared_ptr<T> decodeObject(const QString& key)
    {
        return decodeObjectOfClasses<T, T>(key);
    }
    // An object of one of Classes (each derived from Base, or Base itself).
    template <class Base, KRUnarchivable... Classes>
    std::shared_ptr<Base> decodeObjectOfClasses(const QString& key);
    template <KRUnarchivable T>
    std::vector<std::shared_ptr<T>> decodeObjectList(const QString& key)
    {
        return decodeObjectListOfClasses<T, T>(key);
    }
    template <class Base, KRUnarchivable... Classes>
    std::vector<std::shared_ptr<Base>> decodeObjectListOfClasses(const QString& key);

    // Fails the read (the first failure is kept): for a decoder that finds
    // values it cannot take.
    void failWithError(const KRError& error);
    void failWithDescription(const QString& what);
    bool failed() const { return _failed; }
    KRError error() const { return _error; }

    // The object under "root" of a whole archive; null with the error when
    // anything in it could not be read.
    template <KRUnarchivable T>
    static std::shared_ptr<T> unarchivedObject(const QByteArray& archive, KRError* error = nullptr);

private:
    KRKeyedUnarchiver() = default;
    void parse(const QByteArray& archive);
    // The value under the key, or undefined when absent (or already failed).
    QCborValue valueFor(const QString& key) const;
    void wrongType(const QString& key, const char* expected);
    QVariant variantFrom(const QCborValue& value, const QString& key, int depth);
    // Enters the object map under the key when its class is one of the
    // names; answers the index of the name, or -1 (absent or refused).
    int beginObject(const QCborValue& value, const QString& key, const QStringList& names);
    void endObject();
    template <class Base, KRUnarchivable... Classes>
    std::shared_ptr<Base> objectFrom(const QCborValue& value, const QString& key);
    template <KRUnarchivable C>
    std::shared_ptr<C> makeObject();

    std::vector<QCborMap> _stack;
    bool _failed = false;
    KRError _error;
};

// ---- templates ---------------------------------------------------------------

namespace kr_archive_detail {
template <class T>
QString archiveNameOf(const T& object)
{
    if constexpr (requires { { object.archiveClassName() } -> std::convertible_to<QString>; })
        return object.archiveClassName();
    else
        return T::classArchiveName();
}
}  // namespace kr_archive_detail

template <KRArchivable T>
QCborMap KRKeyedArchiver::objectMap(const T& object)
{
    beginObject(kr_archive_detail::archiveNameOf(object));
    object.encodeWithCoder(*this);
    return endObject();
}

template <KRArchivable T>
void KRKeyedArchiver::encodeObject(const QString& key, const T& object)
{
    if (!checkKey(key))
        return;
    const QCborMap map = objectMap(object);
    put(key, map);
}

template <KRArchivable T>
void KRKeyedArchiver::encodeObjectList(const QString& key,
                                       const std::vector<std::shared_ptr<T>>& objects)
{
    if (!checkKey(key))
        return;
    QCborArray list;
    for (const auto& object : objects) {
        if (object)
            list.append(objectMap(*object));
    }
    put(key, list);
}

template <KRArchivable T>
QByteArray KRKeyedArchiver::archivedDataWithRootObject(const T& object, KRError* error)
{
    KRKeyedArchiver archiver;
    archiver.encodeObject(QStringLiteral("root"), object);
    return archiver.encodedData(error);
}

template <KRUnarchivable C>
std::shared_ptr<C> KRKeyedUnarchiver::makeObject()
{
    auto object = std::make_shared<C>();
    if constexpr (std::is_same_v<decltype(object->initWithCoder(*this)), bool>) {
        if (!object->initWithCoder(*this) && !_failed)
            failWithDescription(QStringLiteral("An object of class “%1” could not be read.")
                                    .arg(C::classArchiveName()));
    } else {
        object->initWithCoder(*this);
    }
    return object;
}

template <class Base, KRUnarchivable... Classes>
std::shared_ptr<Base> KRKeyedUnarchiver::objectFrom(const QCborValue& value, const QString& key)
{
    static_assert((std::is_base_of_v<Base, Classes> && ...), "every class must be a Base");
    const QStringList names{Classes::classArchiveName()...};
    const int index = beginObject(value, key, names);
    if (index < 0)
        return nullptr;
    std::shared_ptr<Base> result;
    int i = 0;
    // The class at the matching position makes the object.
    (void)((i++ == index ? (result = makeObject<Classes>(), true) : false) || ...);
    endObject();
    if (_failed)
        return nullptr;
    return result;
}

template <class Base, KRUnarchivable... Classes>
std::shared_ptr<Base> KRKeyedUnarchiver::decodeObjectOfClasses(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return nullptr;
    return objectFrom<Base, Classes...>(value, key);
}

template <class Base, KRUnarchivable... Classes>
std::vector<std::shared_ptr<Base>> KRKeyedUnarchiver::decodeObjectListOfClasses(const QString& key)
{
    const QCborValue value = valueFor(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray()) {
        wrongType(key, "a list of objects");
        return {};
    }
    std::vector<std::shared_ptr<Base>> result;
    const QCborArray list = value.toArray();
    result.reserve(size_t(list.size()));
    for (const QCborValue& entry : list) {
        auto object = objectFrom<Base, Classes...>(entry, key);
        if (_failed)
            return {};
        if (!object) {
            wrongType(key, "a list of objects");
            return {};
        }
        result.push_back(std::move(object));
    }
    return result;
}

template <KRUnarchivable T>
std::shared_ptr<T> KRKeyedUnarchiver::unarchivedObject(const QByteArray& archive, KRError* error)
{
    KRKeyedUnarchiver unarchiver(archive);
    auto object = unarchiver.decodeObject<T>(QStringLiteral("root"));
    if (!unarchiver.failed() && !object)
        unarchiver.failWithDescription(QStringLiteral("The archive holds no object."));
    if (unarchiver.failed()) {
        if (error)
            *error = unarchiver.error();
        return nullptr;
    }
    return object;
}
