/*
 * Supplies artwork as encoded bytes or as a decoded picture and keeps what it obtains, with one
 * mutex guarding the kept state. image() goes to data() for the bytes, data() may read the local
 * file, and the bounded decoder makes the picture. Archives carry the bytes when they are held and
 * the picture otherwise.
 */
#include "framework/model/KRImage.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

#include "framework/model/KRImageCodec.h"
#include "framework/store/KRKeyedArchiver.h"

namespace {

const QString kDataKey = QStringLiteral("KRImage_Data");
const QString kImageKey = QStringLiteral("KRImage");
const QString kTypeKey = QStringLiteral("KRImageType");

// A local artwork file's bytes; null for anything but a readable regular file.
QByteArray readLocalFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return bytes;
}

}  // namespace

KRImage::KRImage(const QUrl& url, qint32 type)
    : _url(url)
    , _type(type)
{
}

KRImage::KRImage(const QImage& image)
    : _image(image)
    , _imageDecoded(!image.isNull())
{
}

KRImage::KRImage(const QByteArray& data, qint32 type)
    : _type(type)
    , _data(data)
{
}

KRImage::KRImage(const void* bytes, quint64 length, qint32 type)
    : _type(type)
{
    // A null pointer or a length beyond qsizetype leaves _data null, so the image counts as having
    // no bytes.
    if (bytes && length <= quint64(std::numeric_limits<qsizetype>::max()))
        _data = QByteArray(static_cast<const char*>(bytes), qsizetype(length));
}

QImage KRImage::imageFromData(const QByteArray& data)
{
    return decodeImageBounded(data);
}

bool KRImage::hasData() const
{
    std::lock_guard guard(_lock);
    return !_data.isNull();
}

QByteArray KRImage::data() const
{
    std::lock_guard guard(_lock);
    if (_data.isNull() && !_dataLoaded && !_url.isEmpty()) {
        // Set before the read, so that a failed read is not tried again on the next call.
        _dataLoaded = true;
        _data = readLocalFile(_url);
    }
    return _data;
}

QImage KRImage::image() const
{
    {
        std::lock_guard guard(_lock);
        if (_imageDecoded || !_image.isNull())
            return _image;
    }
    // The lock is dropped first because data() takes the same mutex, which is not recursive.
    // Decoding runs unlocked too, so two threads may both decode; the first to store its picture
    // wins and both return that one.
    const QByteArray bytes = data();
    QImage decoded = bytes.isEmpty() ? QImage() : imageFromData(bytes);
    std::lock_guard guard(_lock);
    if (!_imageDecoded) {
        _imageDecoded = true;
        _image = decoded;
    }
    return _image;
}

QString KRImage::imageUID() const
{
    return QStringLiteral("KRImage 0x%1").arg(quintptr(this), 0, 16);
}

void KRImage::encodeWithCoder(KRKeyedArchiver& coder) const
{
    std::lock_guard guard(_lock);
    if (!_data.isNull())
        coder.encodeData(kDataKey, _data);
    else
        coder.encodeImage(kImageKey, _image);
    coder.encodeInt32(kTypeKey, _type);
}

void KRImage::initWithCoder(KRKeyedUnarchiver& coder)
{
    std::lock_guard guard(_lock);
    _image = coder.decodeImage(kImageKey);
    _imageDecoded = !_image.isNull();
    _data = coder.decodeData(kDataKey);
    _type = coder.decodeInt32(kTypeKey);
}
