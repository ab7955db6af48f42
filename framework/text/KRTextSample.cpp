/*
 * Stores, copies, compares and archives a timed text entry whose title and image share one mutex,
 * while the timestamp is an atomic read outside it. The mutex is not recursive, so a method that
 * holds it works on the fields directly, and the archive methods go through the accessors and hold
 * nothing themselves.
 */
#include "framework/text/KRTextSample.h"

#include "framework/store/KRKeyedArchiver.h"

KRTextSample::KRTextSample(uint64_t timestamp, QString title, std::shared_ptr<KRImage> image)
    : _timestamp(timestamp), _title(std::move(title)), _image(std::move(image))
{
}

KRTextSample::KRTextSample(const KRTextSample& other) : _timestamp(other.timestamp())
{
    // Only the source needs locking, because no other thread can know an object still under
    // construction.
    std::lock_guard guard(other._lock);
    _title = other._title;
    _image = other._image;
}

KRTextSample& KRTextSample::operator=(const KRTextSample& other)
{
    if (this == &other)
        return *this;
    setTimestamp(other.timestamp());
    // The source's values pass through locals so that the two mutexes are never held together; a =
    // b on one thread and b = a on another could otherwise deadlock.
    QString title;
    std::shared_ptr<KRImage> image;
    {
        std::lock_guard guard(other._lock);
        title = other._title;
        image = other._image;
    }
    std::lock_guard guard(_lock);
    _title = std::move(title);
    _image = std::move(image);
    return *this;
}

QString KRTextSample::title() const
{
    std::lock_guard guard(_lock);
    return _title;
}

void KRTextSample::setTitle(const QString& title)
{
    std::lock_guard guard(_lock);
    _title = title;
}

std::shared_ptr<KRImage> KRTextSample::image() const
{
    std::lock_guard guard(_lock);
    return _image;
}

void KRTextSample::setImage(std::shared_ptr<KRImage> image)
{
    std::lock_guard guard(_lock);
    _image = std::move(image);
}

int KRTextSample::compare(const KRTextSample& other) const
{
    const uint64_t mine = timestamp();
    const uint64_t theirs = other.timestamp();
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

void KRTextSample::encodeWithCoder(KRKeyedArchiver& coder) const
{
    coder.encodeInt64(QStringLiteral("timestamp"), qint64(timestamp()));
    coder.encodeString(QStringLiteral("title"), title());
}

void KRTextSample::initWithCoder(KRKeyedUnarchiver& coder)
{
    // An image set earlier stays, since only timestamp and title are replaced.
    setTimestamp(uint64_t(coder.decodeInt64(QStringLiteral("timestamp"))));
    setTitle(coder.decodeString(QStringLiteral("title")));
}
