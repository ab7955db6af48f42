#include "framework/model/KRImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

QImage decodeImageBounded(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAllocationLimit(KRImageAllocationLimitMB);
    // Qt checks the limit only where the handler allocates through it; the
    // size from the header is checked here as well, before decoding.
    const QSize size = reader.size();
    if (size.isValid()) {
        const qint64 bytesNeeded = qint64(size.width()) * size.height() * 4;
        if (bytesNeeded > qint64(KRImageAllocationLimitMB) * 1024 * 1024)
            return {};
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QByteArray encodePng(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}
