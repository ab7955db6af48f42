// The keyed archive: values and nested objects come back as written, and a
// damaged or hostile archive is refused with an error instead of making
// objects or values the reading code did not ask for.
#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QPoint>
#include <functional>

#include "framework/store/KRKeyedArchiver.h"
#include "support/test_support.h"

namespace {

// A small hierarchy standing in for the track classes: a base archived under
// its own name and two derived classes, one holding a nested list.
class Shape {
public:
    // Makes Shape polymorphic, which the typeid check and the dynamic_pointer_casts in the tests
    // depend on.
    virtual ~Shape() = default;
    static QString classArchiveName() { return QStringLiteral("Shape"); }
    // The static name can be had without an object; this virtual one follows the real type, so a
    // Circle held through a Shape pointer gives "Circle" and not "Shape". A derived class has to
    // supply both.
    virtual QString archiveClassName() const { return classArchiveName(); }
    // Base and derived classes write into the same keyed object, so a derived class must not reuse
    // the keys taken here.
    virtual void encodeWithCoder(KRKeyedArchiver& coder) const
    {
        coder.encodeInt32(QStringLiteral("ShapeVersion"), 2);
        coder.encodeString(QStringLiteral("name"), name);
        coder.encodeInt64(QStringLiteral("id"), id);
    }
    // Reads by key, so the types and key strings have to match encodeWithCoder. A key that is
    // absent gives null or 0 and is no failure; a value of another type makes the whole read fail.
    virtual void initWithCoder(KRKeyedUnarchiver& coder)
    {
        name = coder.decodeString(QStringLiteral("name"));
        id = coder.decodeInt64(QStringLiteral("id"));
    }
    QString name;
    qint64 id = 0;
};

class Circle : public Shape {
public:
    static QString classArchiveName() { return QStringLiteral("Circle"); }
    QString archiveClassName() const override { return classArchiveName(); }
    void encodeWithCoder(KRKeyedArchiver& coder) const override
    {
        // The base call writes name and id; without it a Circle would come back with its radius
        // alone.
        Shape::encodeWithCoder(coder);
        coder.encodeDouble(QStringLiteral("radius"), radius);
    }
    void initWithCoder(KRKeyedUnarchiver& coder) override
    {
        Shape::initWithCoder(coder);
        radius = coder.decodeDouble(QStringLiteral("radius"));
    }
    double radius = 0;
};

class Group : public Shape {
public:
    static QString classArchiveName() { return QStringLiteral("Group"); }
    QString archiveClassName() const override { return classArchiveName(); }
    void encodeWithCoder(KRKeyedArchiver& coder) const override
    {
        Shape::encodeWithCoder(coder);
        // Members are objects themselves, and a Group may hold Groups, so writing recurses through
        // encodeWithCoder for as many levels as the tree has.
        coder.encodeObjectList(QStringLiteral("members"), members);
    }
    void initWithCoder(KRKeyedUnarchiver& coder) override
    {
        Shape::initWithCoder(coder);
        // The first template argument is the pointer type of the result, the others are the
        // classes accepted in the list; that is why Shape stands twice. A new subclass has to be
        // added here and in Record::initWithCoder, or archives holding it are refused.
        members = coder.decodeObjectListOfClasses<Shape, Shape, Circle, Group>(QStringLiteral("members"));
    }
    std::vector<std::shared_ptr<Shape>> members;
};

// Every kind of value the archive holds, in one object.
struct Record {
    // Record has no virtual archiveClassName as Shape does: it is not used through a base pointer,
    // so the static name is enough.
    static QString classArchiveName() { return QStringLiteral("Record"); }
    void encodeWithCoder(KRKeyedArchiver& c) const
    {
        c.encodeInt32(QStringLiteral("i32"), i32);
        c.encodeInt64(QStringLiteral("i64"), i64);
        c.encodeBool(QStringLiteral("flag"), flag);
        c.encodeFloat(QStringLiteral("volume"), volume);
        c.encodeString(QStringLiteral("text"), text);
        c.encodeString(QStringLiteral("empty"), empty);
        // A null string has to stay distinct from the empty one written just before it; the round
        // trip test checks both.
        c.encodeString(QStringLiteral("none"), none);
        c.encodeData(QStringLiteral("bytes"), bytes);
        c.encodeUrl(QStringLiteral("url"), url);
        c.encodeDate(QStringLiteral("date"), date);
        c.encodeImage(QStringLiteral("picture"), picture);
        c.encodeStringList(QStringLiteral("names"), names);
        c.encodeVariantMap(QStringLiteral("dict"), dict);
        c.encodeObject(QStringLiteral("shape"), shape);
    }
    // Returns true even after a decode call met a bad value. The refusal tests still get no
    // object, so the failure is carried by the unarchiver and not by this result.
    bool initWithCoder(KRKeyedUnarchiver& c)
    {
        i32 = c.decodeInt32(QStringLiteral("i32"));
        i64 = c.decodeInt64(QStringLiteral("i64"));
        flag = c.decodeBool(QStringLiteral("flag"));
        volume = c.decodeFloat(QStringLiteral("volume"));
        text = c.decodeString(QStringLiteral("text"));
        empty = c.decodeString(QStringLiteral("empty"));
        none = c.decodeString(QStringLiteral("none"));
        bytes = c.decodeData(QStringLiteral("bytes"));
        url = c.decodeUrl(QStringLiteral("url"));
        date = c.decodeDate(QStringLiteral("date"));
        picture = c.decodeImage(QStringLiteral("picture"));
        names = c.decodeStringList(QStringLiteral("names"));
        dict = c.decodeVariantMap(QStringLiteral("dict"));
        // Same rule as for Group's members: result type first, then the accepted classes. Record
        // is not among them, so a Record under this key is refused.
        shape = c.decodeObjectOfClasses<Shape, Shape, Circle, Group>(QStringLiteral("shape"));
        return true;
    }
    // The integers and the flag differ from what a missing key reads as (0 and false), so a lost
    // key shows up as a mismatch in the round trip.
    qint32 i32 = -7;
    // 2^40 is 1099511627776, which does not survive a detour through 32 bits.
    qint64 i64 = qint64(1) << 40;
    bool flag = true;
    // 0.75 is exact in binary, so the test can compare with plain equality.
    float volume = 0.75f;
    QString text = QStringLiteral("Дорожка ✓");
    QString empty = QStringLiteral("");
    QString none;
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and be empty.
    QByteArray bytes = QByteArray("\x00\x01\xff", 3);
    // The space in the path checks that URL escaping survives the way there and back.
    QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a file.mkv"));
    // UTC keeps the value independent of the time zone of the machine running the test.
    QDateTime date = QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7), Qt::UTC);
    QImage picture;
    QStringList names{QStringLiteral("name"), QStringLiteral("language")};
    QVariantMap dict;
    std::shared_ptr<Shape> shape;
};

// The fill has three different channel values, so swapped channels would show, and the single red
// pixel in the bottom row would reveal rows in the wrong order.
QImage smallPicture()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    image.setPixel(1, 1, qRgb(255, 0, 0));
    return image;
}

// Sets the three fields that the member initialisers leave empty: picture, dict and shape.
Record fullRecord()
{
    Record r;
    r.picture = smallPicture();
    // One entry for each of several variant kinds, with containers inside the map. 5000000000 is
    // above the 32-bit range, so "big" fails the comparison if integers are narrowed.
    r.dict = {{QStringLiteral("Name"), QStringLiteral("Title")},
              {QStringLiteral("Rating"), 3},
              {QStringLiteral("big"), qint64(5000000000)},
              {QStringLiteral("ratio"), 1.5},
              {QStringLiteral("on"), true},
              {QStringLiteral("raw"), QByteArray("ab")},
              {QStringLiteral("list"), QVariantList{1, QStringLiteral("two")}},
              {QStringLiteral("nested"), QVariantMap{{QStringLiteral("KR64BitData"), true}}}};
    auto group = std::make_shared<Group>();
    group->name = QStringLiteral("group");
    auto circle = std::make_shared<Circle>();
    circle->name = QStringLiteral("circle");
    // Above 2147483647, the largest signed 32-bit value, so id has to travel as 64 bits.
    circle->id = 4000000000;
    circle->radius = 2.5;
    auto plain = std::make_shared<Shape>();
    plain->name = QStringLiteral("plain");
    // A Group inside a Group, so that the list decoding has to call itself.
    auto inner = std::make_shared<Group>();
    inner->members = {std::make_shared<Circle>()};
    group->members = {circle, plain, inner};
    r.shape = group;
    return r;
}

// Checks with EXPECT because ASSERT cannot be used in a function that returns a value; on failure
// the caller goes on with the empty bytes.
QByteArray archiveOf(const Record& r)
{
    KRError error;
    QByteArray bytes = KRKeyedArchiver::archivedDataWithRootObject(r, &error);
    EXPECT_FALSE(bytes.isEmpty()) << error.localizedRecoverySuggestion().toStdString();
    return bytes;
}

TEST(KeyedArchive, GivesBackEveryKindOfValueAndNestedObjectsOfTheirOwnClass)
{
    const Record in = fullRecord();
    KRError error;
    auto out = KRKeyedUnarchiver::unarchivedObject<Record>(archiveOf(in), &error);
    // ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(out) << error.localizedRecoverySuggestion().toStdString();
    EXPECT_EQ(out->i32, in.i32);
    EXPECT_EQ(out->i64, in.i64);
    EXPECT_EQ(out->flag, in.flag);
    EXPECT_EQ(out->volume, in.volume);
    EXPECT_EQ(out->text, in.text);
    EXPECT_FALSE(out->empty.isNull());
    EXPECT_TRUE(out->empty.isEmpty());
    EXPECT_TRUE(out->none.isNull());
    EXPECT_EQ(out->bytes, in.bytes);
    EXPECT_EQ(out->url, in.url);
    EXPECT_EQ(out->date, in.date);
    // The decoded picture may have another pixel format, and QImage counts images of different
    // formats as unequal, so it is converted first. Equality then also means that the stored
    // picture lost nothing.
    EXPECT_EQ(out->picture.convertToFormat(QImage::Format_RGB32), in.picture);
    EXPECT_EQ(out->names, in.names);
    // QVariant compares integers of different widths by value, so this checks the numbers and not
    // the exact integer type that came back.
    EXPECT_EQ(out->dict, in.dict);

    auto group = std::dynamic_pointer_cast<Group>(out->shape);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "group");
    ASSERT_EQ(group->members.size(), 3u);
    auto circle = std::dynamic_pointer_cast<Circle>(group->members[0]);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->name, "circle");
    EXPECT_EQ(circle->id, 4000000000);
    EXPECT_EQ(circle->radius, 2.5);
    const Shape& second = *group->members[1];
    // A cast to Shape would succeed for a Circle too; only comparing the type itself proves that
    // the plain Shape came back as exactly that.
    EXPECT_EQ(typeid(second), typeid(Shape));
    auto inner = std::dynamic_pointer_cast<Group>(group->members[2]);
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->members.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<Circle>(inner->members[0]));
}

TEST(KeyedArchive, AbsentKeysReadAsNothingWithoutFailing)
{
    Shape empty;
    // The unarchiver starts at the top level of the archive, where the object sits under "root";
    // the keys below are looked up there and not inside the Shape.
    KRKeyedUnarchiver unarchiver(KRKeyedArchiver::archivedDataWithRootObject(empty));
    EXPECT_EQ(unarchiver.decodeInt32(QStringLiteral("missing")), 0);
    EXPECT_FALSE(unarchiver.decodeBool(QStringLiteral("missing")));
    EXPECT_TRUE(unarchiver.decodeString(QStringLiteral("missing")).isNull());
    EXPECT_TRUE(unarchiver.decodeImage(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(unarchiver.decodeObject<Shape>(QStringLiteral("missing")));
    EXPECT_TRUE(unarchiver.decodeObjectList<Shape>(QStringLiteral("missing")).empty());
    // Absence is not an error, unlike a present value of the wrong type, so new keys can be read
    // from archives that lack them.
    EXPECT_FALSE(unarchiver.failed());
    EXPECT_TRUE(unarchiver.containsValueForKey(QStringLiteral("root")));
    EXPECT_FALSE(unarchiver.containsValueForKey(QStringLiteral("bookmark")));
}

// An archive whose root Record has one key replaced by a hostile value.
QByteArray withValue(const QString& key, const QCborValue& value)
{
    // toMap() hands out copies, so the changed root has to be inserted back into top or the change
    // would be lost. Everything else stays as the archiver wrote it, which leaves the replaced
    // value as the one cause of a refusal.
    QCborMap top = QCborValue::fromCbor(archiveOf(fullRecord())).toMap();
    QCborMap root = top.value(QStringLiteral("root")).toMap();
    root.insert(key, value);
    top.insert(QStringLiteral("root"), root);
    return QCborValue(top).toCbor();
}

// The smallest object that can be read: a class name and no values, since absent keys are
// accepted.
QCborMap objectMap(const char* className)
{
    QCborMap map;
    map.insert(QStringLiteral("$class"), QString::fromLatin1(className));
    return map;
}

// Wraps the number 1 in depth lists: nestedLists(2) is [[1]].
QCborValue nestedLists(int depth)
{
    QCborValue value(1);
    for (int i = 0; i < depth; ++i)
        value = QCborArray{value};
    return value;
}

// Builds from the inside out and yields depth + 1 Groups: nestedGroups(0) is a single empty Group,
// nestedGroups(2) a Group in a Group in a Group.
QCborValue nestedGroups(int depth)
{
    QCborMap value = objectMap("Group");
    for (int i = 0; i < depth; ++i) {
        QCborMap outer = objectMap("Group");
        outer.insert(QStringLiteral("members"), QCborArray{value});
        value = outer;
    }
    return value;
}

TEST(KeyedArchive, RefusesValuesOfAnotherTypeThanTheKeyHolds)
{
    struct Case {
        const char* what;
        QString key;
        QCborValue value;
    };
    const QByteArray notAPicture("not a picture");
    // Every row replaces one key of a valid archive. 2^33 would become 0 if cut to 32 bits, and
    // 3.8e24 does not fit 64 bits either, so both need a range check before conversion. A null
    // text is refused although an absent one reads as null. Of the two picture rows, the first
    // lacks the picture tag, while the second has a tag but bytes that are no image.
    const std::vector<Case> cases = {
        {"text for a 32-bit integer", QStringLiteral("i32"), QCborValue(QStringLiteral("7"))},
        {"64-bit value for a 32-bit integer", QStringLiteral("i32"), QCborValue(qint64(1) << 33)},
        {"huge double for a 32-bit integer", QStringLiteral("i32"), QCborValue(3.8e24)},
        {"bool for an integer", QStringLiteral("i64"), QCborValue(true)},
        {"double for an integer", QStringLiteral("i64"), QCborValue(1.5)},
        {"integer for a bool", QStringLiteral("flag"), QCborValue(1)},
        {"text for a number", QStringLiteral("volume"), QCborValue(QStringLiteral("0.5"))},
        {"data for a text", QStringLiteral("text"), QCborValue(QByteArray("abc"))},
        {"null for a text", QStringLiteral("text"), QCborValue(nullptr)},
        {"text for data", QStringLiteral("bytes"), QCborValue(QStringLiteral("abc"))},
        {"text for a URL", QStringLiteral("url"), QCborValue(QStringLiteral("file:///x"))},
        {"text for a date", QStringLiteral("date"), QCborValue(QStringLiteral("2012-03-04"))},
        {"plain bytes for a picture", QStringLiteral("picture"), QCborValue(notAPicture)},
        {"undecodable picture", QStringLiteral("picture"),
         QCborValue(QCborTag(0x4B52496D67ULL), notAPicture)},
        {"integer in a list of texts", QStringLiteral("names"), QCborArray{QStringLiteral("a"), 2}},
        {"list for a map", QStringLiteral("dict"), QCborArray{1}},
        {"map keyed by integers", QStringLiteral("dict"), QCborMap{{1, 2}}},
        {"undefined value inside a map", QStringLiteral("dict"),
         QCborMap{{QStringLiteral("a"), QCborValue(QCborSimpleType(99))}}},
        {"lists nested without end", QStringLiteral("dict"),
         QCborMap{{QStringLiteral("a"), nestedLists(200)}}},
        {"text for an object", QStringLiteral("shape"), QCborValue(QStringLiteral("Circle"))},
        {"object without a class", QStringLiteral("shape"), QCborMap{{QStringLiteral("name"), 1}}},
        {"class not allowed under the key", QStringLiteral("shape"), objectMap("Record")},
        {"class unknown to the program", QStringLiteral("shape"), objectMap("QProcess")},
        {"wrong type inside a nested object", QStringLiteral("shape"),
         [] {
             // Circle is allowed under "shape", so the refusal has to come from the radius: an
             // error inside a nested object fails the whole archive.
             QCborMap circle = objectMap("Circle");
             circle.insert(QStringLiteral("radius"), QStringLiteral("wide"));
             return QCborValue(circle);
         }()},
        {"text in a list of objects", QStringLiteral("shape"),
         [] {
             // The first member is valid. The list must not come back with just that one and the
             // bad entry dropped.
             QCborMap group = objectMap("Group");
             group.insert(QStringLiteral("members"), QCborArray{objectMap("Circle"), QStringLiteral("x")});
             return QCborValue(group);
         }()},
        {"objects nested without end", QStringLiteral("shape"), nestedGroups(100)},
    };
    for (const Case& c : cases) {
        // The loop goes on after a failed EXPECT, so the trace tells which row it belongs to.
        SCOPED_TRACE(c.what);
        KRError error;
        auto out = KRKeyedUnarchiver::unarchivedObject<Record>(withValue(c.key, c.value), &error);
        EXPECT_FALSE(out);
        EXPECT_EQ(error.domain(), KRErrorDomain);
        EXPECT_EQ(error.code(), KRErrorArchiveRead);
        EXPECT_FALSE(error.localizedRecoverySuggestion().isEmpty());
    }
}

// The counterpart to the refusal of nestedGroups(100): 21 Groups within each other must pass, so
// the depth limit has to lie between the two.
TEST(KeyedArchive, ObjectsNestedAFewLevelsDeepAreRead)
{
    KRError error;
    auto out = KRKeyedUnarchiver::unarchivedObject<Record>(withValue(QStringLiteral("shape"), nestedGroups(20)),
                                                            &error);
    EXPECT_TRUE(out) << error.localizedRecoverySuggestion().toStdString();
}

TEST(KeyedArchive, RefusesEveryCutOfAnArchiveAndBytesThatAreNoArchive)
{
    const QByteArray whole = archiveOf(fullRecord());
    // Tries every proper prefix, from no bytes to all but the last one; the whole archive itself
    // is left out because it is valid.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        KRError error;
        // ASSERT stops at the first bad length instead of repeating the failure for the many that
        // follow.
        ASSERT_FALSE(KRKeyedUnarchiver::unarchivedObject<Record>(whole.left(length), &error)) << length;
        ASSERT_EQ(error.code(), KRErrorArchiveRead) << length;
    }
    // The one-byte case follows a complete archive, so the reader must notice what comes after the
    // end. The plain map has a proper root but nothing else of what the archiver adds. The last
    // case is a valid archive whose root is a Shape where a Record is asked for.
    const std::vector<std::pair<const char*, QByteArray>> others = {
        {"trailing bytes", whole + QByteArray("\x00", 1)},
        {"a plain CBOR map", QCborValue(QCborMap{{QStringLiteral("root"), objectMap("Record")}}).toCbor()},
        {"a newer format", [&] {
             // Changes the version and nothing else, so the number alone must lead to the refusal.
             QCborMap top = QCborValue::fromCbor(whole).toMap();
             top.insert(QStringLiteral("$version"), 2);
             return QCborValue(top).toCbor();
         }()},
        {"a list", QCborValue(QCborArray{1, 2}).toCbor()},
        {"text", QByteArray("<?xml version=\"1.0\"?><plist/>")},
        {"another root class", KRKeyedArchiver::archivedDataWithRootObject(Shape())},
    };
    for (const auto& [what, bytes] : others) {
        KRError error;
        EXPECT_FALSE(KRKeyedUnarchiver::unarchivedObject<Record>(bytes, &error)) << what;
        EXPECT_EQ(error.code(), KRErrorArchiveRead) << what;
    }
}

// The write side refuses what the read side could not give back, so the error appears on saving
// and not later on loading.
TEST(KeyedArchive, RefusesToWriteValuesItCannotReadBack)
{
    struct Bad {
        static QString classArchiveName() { return QStringLiteral("Bad"); }
        void encodeWithCoder(KRKeyedArchiver& c) const
        {
            // A good value goes first, so that the failure after it must discard what has already
            // been encoded.
            c.encodeInt32(QStringLiteral("fine"), 1);
            c.encodeVariant(QStringLiteral("point"), value);
        }
        QVariant value;
    };
    // The second case hides the empty value inside a list, so containers must be checked element
    // by element. The third is a valid QVariant holding nullptr, which differs from the empty
    // QVariant() in the second.
    const std::vector<std::pair<const char*, QVariant>> cases = {
        {"a point", QVariant(QPoint(1, 2))},
        {"an empty value in a list", QVariantList{1, QVariant()}},
        {"a null placeholder", QVariant::fromValue(nullptr)},
    };
    for (const auto& [what, value] : cases) {
        KRError error;
        // Empty bytes are the sign of failure here; the error gives the reason.
        EXPECT_TRUE(KRKeyedArchiver::archivedDataWithRootObject(Bad{value}, &error).isEmpty()) << what;
        EXPECT_EQ(error.code(), KRErrorArchiveWrite) << what;
    }
    KRKeyedArchiver archiver;
    // "$class" is where an object's map keeps its class name, so a value under that key would
    // clash with it. The failure is read from the archiver afterwards.
    archiver.encodeInt32(QStringLiteral("$class"), 1);
    EXPECT_TRUE(archiver.failed());
}

TEST(KeyedArchive, WritesItsFileAtomicallyAndReadsItBack)
{
    vantrel::test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("queue.vnqueue"));
    // Used directly and not through archivedDataWithRootObject, so the caller picks the key, and
    // the root can be a list instead of a single object.
    KRKeyedArchiver archiver;
    std::vector<std::shared_ptr<Shape>> items{std::make_shared<Circle>(), std::make_shared<Shape>()};
    archiver.encodeObjectList(QStringLiteral("root"), items);
    KRError error;
    ASSERT_TRUE(archiver.writeToFile(path, &error)) << error.localizedRecoverySuggestion().toStdString();

    KRKeyedUnarchiver unarchiver = KRKeyedUnarchiver::fromFile(path);
    // Group is missing from the accepted classes because the list written above holds just a
    // Circle and a Shape.
    auto back = unarchiver.decodeObjectListOfClasses<Shape, Shape, Circle>(QStringLiteral("root"));
    EXPECT_FALSE(unarchiver.failed());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<Circle>(back[0]));

    // A failed write leaves no partial file and reports why.
    const QString missingFolder = QString::fromStdString(dir.file("gone/queue.vnqueue"));
    // The folder "gone" was not created, so the file cannot be made there. The archiver is the one
    // that has just written successfully, which shows that a later failure is still reported.
    EXPECT_FALSE(archiver.writeToFile(missingFolder, &error));
    EXPECT_EQ(error.code(), KRErrorArchiveWrite);
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A file that cannot be read gives an unarchiver that has already failed, not an exception, so
    // callers have to ask failed() to tell it from an archive with absent keys.
    KRKeyedUnarchiver missing = KRKeyedUnarchiver::fromFile(QString::fromStdString(dir.file("none")));
    EXPECT_TRUE(missing.failed());
    EXPECT_EQ(missing.error().code(), KRErrorArchiveRead);
}

}  // namespace
