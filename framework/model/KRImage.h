// One piece of artwork: a cover image of a file's metadata or the preview
// image of a chapter. It holds encoded bytes (read from an MP4 file, a
// download or a dropped file), a local file to read them from when first
// needed, or a ready-made picture; the picture is decoded from the bytes on
// first use and kept.
//
// Only local files are ever read here: a remote URL gives no bytes, so a save
// never blocks on the network (the metadata services download artwork and
// hand the bytes over). Decoding is bounded (KRImageCodec.h).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>

class KRKeyedArchiver;
class KRKeyedUnarchiver;

// The artwork types, as the MP4 cover-art box knows them.
enum KRImageType : qint32 {
    KRImageTypeUndefined = 0,
    KRImageTypeBMP = 1,
    KRImageTypeGIF = 2,
    KRImageTypeJPEG = 3,
    KRImageTypePNG = 4,
};

class KRImage {
public:
    KRImage() = default;  // an empty image, as the unarchiver makes it
    // An image whose bytes are read from the URL when first needed.
    KRImage(const QUrl& url, qint32 type);
    // A picture only: type 0, no bytes.
    explicit KRImage(const QImage& image);
    // Keeps the encoded bytes.
    KRImage(const QByteArray& data, qint32 type);
    // Copies the bytes.
    KRImage(const void* bytes, quint64 length, qint32 type);

    KRImage(const KRImage&) = delete;
    KRImage& operator=(const KRImage&) = delete;

    // The picture in the bytes; null when they are no picture (or one beyond
    // the allocation limit).
    static QImage imageFromData(const QByteArray& data);

    QUrl url() const { return _url; }
    qint32 type() const { return _type; }
    // The bytes; when there are none but a local file URL, the file is read
    // once and kept. Null when there is nothing to read or reading fails.
    QByteArray data() const;
    // The picture; made once from data() and kept. Null without bytes.
    QImage image() const;
    // Whether bytes are held (without loading them).
    bool hasData() const;

    // Answers as an item of an image view.
    static QString imageRepresentationType() { return QStringLiteral("QImage"); }
    QImage imageRepresentation() const { return image(); }
    QString imageUID() const;

    static QString classArchiveName() { return QStringLiteral("KRImage"); }
    void encodeWithCoder(KRKeyedArchiver& coder) const;
    void initWithCoder(KRKeyedUnarchiver& coder);

private:
    QUrl _url;
    qint32 _type = KRImageTypeUndefined;
    // Filled lazily from any thread that asks (the editor and the save).
    mutable std::mutex _lock;
    mutable QByteArray _data;
    mutable QImage _image;
    mutable bool _dataLoaded = false;  // the URL has been read (or found unreadable)
    mutable bool _imageDecoded = false;
};
