// Artwork images: lazy loading from local files only, bounded decoding, and
// the archive forms (bytes with their type, or the picture).
#include <gtest/gtest.h>

#include <QCborMap>
#include <QCborValue>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <zlib.h>

#include "framework/model/KRImage.h"
#include "framework/store/KRKeyedArchiver.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;

// A file that can't be opened records a failure but does not stop the test: the caller goes on
// with an empty array.
QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

// ffprobe's width and height of a picture file.
QSize probedSize(const std::string& path)
{
    // Takes the first stream of the JSON. The Qt lookups fall back to empty values, so output
    // without a stream ends as QSize(0, 0) and not as a crash.
    auto r = vantrel::test::run({"ffprobe", "-v", "error", "-show_streams", "-of", "json", path});
    const QJsonObject s = QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
                              .object()
                              .value(QStringLiteral("streams"))
                              .toArray()
                              .at(0)
                              .toObject();
    return QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
}

// Appends one PNG chunk: length, four-letter type, body, CRC. The length counts the body alone,
// while the CRC covers type and body, which is why those two are joined first.
void appendChunk(QByteArray& png, const char* type, const QByteArray& body)
{
    // PNG numbers are big-endian, so the highest byte goes out first: 300 becomes 00 00 01 2C.
    auto be32 = [&](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(char((v >> shift) & 0xFF));
    };
    be32(quint32(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    png.append(typed);
    be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

// A valid PNG header that claims a picture of width x height RGBA pixels,
// followed by a few rows of data only.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v >> shift) & 0xFF));
    // The explicit length is needed because the literal holds zero bytes, where a plain C string
    // would end. With the two sizes this makes the 13 bytes of an IHDR body.
    header.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    appendChunk(png, "IHDR", header);
    // Four rows, each a filter byte (0, none) and 4 bytes per pixel. Width 64 gives 4 * 257 = 1028
    // bytes, the whole of a 64 x 4 picture; width 30000 gives 480004 bytes, a tiny part of what a
    // 30000-row header promises.
    QByteArray rows(4 * (width * 4 + 1), '\0');
    // compressBound gives the largest possible result. compress then stores the real length in
    // size, and the buffer is cut to it so that no padding ends up in the chunk.
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
             uLong(rows.size()));
    packed.resize(qsizetype(size));
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

// Returns the archive's map for the root object. Anything of another shape reads as an empty map,
// so a check that a key is absent needs a check for a present key beside it.
QCborMap archivedMap(const KRImage& image)
{
    const QByteArray bytes = KRKeyedArchiver::archivedDataWithRootObject(image);
    return QCborValue::fromCbor(bytes).toMap().value(QStringLiteral("root")).toMap();
}

TEST(Image, DecodesJpegAndPngBytesAtTheSizeTheOracleGives)
{
    for (const char* name : {"src_cover.jpg", "src_cover.png"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        // Both files are labelled JPEG here, so the PNG decodes only if its content decides the
        // format and not the type passed in.
        KRImage image(fileBytes(path), KRImageTypeJPEG);
        EXPECT_EQ(image.image().size(), probedSize(path));
    }
}

TEST(Image, AsksForThePictureTwiceButDecodesOnce)
{
    KRImage image(fileBytes(fixture("src_cover.jpg")), KRImageTypeJPEG);
    const QImage first = image.image();
    ASSERT_FALSE(first.isNull());
    // Copies of a QImage that share their pixels have the same cache key, while a second decode
    // would make a new one. Equal sizes or pixels would not show the difference.
    EXPECT_EQ(image.image().cacheKey(), first.cacheKey());
}

TEST(Image, LoadsALocalFileOnceWhenItsBytesAreFirstNeeded)
{
    vantrel::test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("cover.png"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture("src_cover.png")), path));
    KRImage image(QUrl::fromLocalFile(path), KRImageTypePNG);
    EXPECT_FALSE(image.hasData());
    const QByteArray bytes = image.data();
    EXPECT_EQ(bytes, fileBytes(path.toStdString()));
    // With the file gone a second read would fail, so the checks below can pass only on bytes held
    // by the image. The picture, too, is first asked for after this point and comes from those
    // bytes.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(image.data(), bytes);  // kept, not read again
    EXPECT_EQ(image.image().size(), QSize(48, 32));
}

TEST(Image, GivesNothingForAMissingFileARemoteUrlOrBytesThatAreNoPicture)
{
    vantrel::test::TempDir dir;
    KRImage missing(QUrl::fromLocalFile(QString::fromStdString(dir.file("gone.jpg"))), KRImageTypeJPEG);
    EXPECT_TRUE(missing.data().isNull());
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_TRUE(missing.imageRepresentation().isNull());

    // A remote URL is never fetched here: the call answers at once with
    // nothing (192.0.2.1 is an address that answers nobody).
    QElapsedTimer timer;
    timer.start();
    KRImage remote(QUrl(QStringLiteral("http://192.0.2.1/cover.jpg")), KRImageTypeJPEG);
    EXPECT_TRUE(remote.data().isNull());
    EXPECT_TRUE(remote.image().isNull());
    EXPECT_LT(timer.elapsed(), 1000);

    KRImage folder(QUrl::fromLocalFile(QString::fromStdString(dir.path())), KRImageTypeJPEG);
    EXPECT_TRUE(folder.data().isNull());

    KRImage junk(QByteArray("not a picture"), KRImageTypeJPEG);
    EXPECT_TRUE(junk.image().isNull());
}

TEST(Image, RefusesAPictureWhoseHeaderAsksForMoreMemoryThanTheLimit)
{
    // The control case: the same builder with a small size must decode, which shows that its
    // signature, chunks and checksums are accepted.
    const QByteArray small = pngClaiming(64, 4);
    EXPECT_EQ(KRImage::imageFromData(small).size(), QSize(64, 4));
    // 30000 x 30000 RGBA would need 3.6 GB.
    EXPECT_TRUE(KRImage::imageFromData(pngClaiming(30000, 30000)).isNull());
}

TEST(Image, ArchivesBytesWithTheirTypeOrElseThePicture)
{
    const QByteArray jpeg = fileBytes(fixture("src_cover.jpg"));
    KRImage fromBytes(jpeg.constData(), quint64(jpeg.size()), KRImageTypeJPEG);
    const QCborMap bytesMap = archivedMap(fromBytes);
    EXPECT_TRUE(bytesMap.contains(QStringLiteral("KRImage_Data")));
    EXPECT_FALSE(bytesMap.contains(QStringLiteral("KRImage")));
    auto back = KRKeyedUnarchiver::unarchivedObject<KRImage>(KRKeyedArchiver::archivedDataWithRootObject(fromBytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data(), jpeg);
    EXPECT_EQ(back->type(), KRImageTypeJPEG);

    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    KRImage fromPicture(picture);
    const QCborMap pictureMap = archivedMap(fromPicture);
    EXPECT_TRUE(pictureMap.contains(QStringLiteral("KRImage")));
    EXPECT_FALSE(pictureMap.contains(QStringLiteral("KRImage_Data")));
    // An image made from a picture has no stored format, and its type is archived as 0.
    EXPECT_EQ(pictureMap.value(QStringLiteral("KRImageType")).toInteger(), 0);
    back = KRKeyedUnarchiver::unarchivedObject<KRImage>(KRKeyedArchiver::archivedDataWithRootObject(fromPicture));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasData());
    // QImage's comparison takes the pixel format into account, and the picture may come back in
    // another one, so it is converted before comparing.
    EXPECT_EQ(back->image().convertToFormat(QImage::Format_RGB32), picture);

    // An image archived from a URL before its bytes were loaded comes back
    // with neither bytes nor picture.
    KRImage unloaded(QUrl::fromLocalFile(QStringLiteral("/nowhere/cover.jpg")), KRImageTypeJPEG);
    back = KRKeyedUnarchiver::unarchivedObject<KRImage>(KRKeyedArchiver::archivedDataWithRootObject(unloaded));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->data().isNull());
    EXPECT_TRUE(back->image().isNull());
    EXPECT_EQ(back->type(), KRImageTypeJPEG);
}

}  // namespace
