// One timed text entry: a chapter (start time in milliseconds and its title),
// optionally with a preview picture.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KRImage;
class KRKeyedArchiver;
class KRKeyedUnarchiver;

// The fields may be read and changed from different threads (a preview image
// is set on the saving thread while the interface shows the title), so each
// access is atomic on its own. Text samples are shared (std::shared_ptr).
class KRTextSample {
public:
    // Timestamp 0, no title, no image.
    KRTextSample() = default;
    KRTextSample(uint64_t timestamp, QString title, std::shared_ptr<KRImage> image = nullptr);
    KRTextSample(const KRTextSample& other);
    KRTextSample& operator=(const KRTextSample& other);

    uint64_t timestamp() const { return _timestamp.load(std::memory_order_relaxed); }
    void setTimestamp(uint64_t timestamp) { _timestamp.store(timestamp, std::memory_order_relaxed); }

    // A null string when the sample has no title.
    QString title() const;
    void setTitle(const QString& title);

    std::shared_ptr<KRImage> image() const;
    void setImage(std::shared_ptr<KRImage> image);

    // Order by timestamp alone: negative when this one starts earlier, positive
    // when later, 0 for the same time.
    int compare(const KRTextSample& other) const;

    // The archive keeps the timestamp ("timestamp") and the title ("title"),
    // not the image, under no version key.
    static QString classArchiveName() { return QStringLiteral("KRTextSample"); }
    void encodeWithCoder(KRKeyedArchiver& coder) const;
    void initWithCoder(KRKeyedUnarchiver& coder);

private:
    std::atomic<uint64_t> _timestamp{0};
    mutable std::mutex _lock;  // guards the title and the image
    QString _title;
    std::shared_ptr<KRImage> _image;
};

using KRTextSampleRef = std::shared_ptr<KRTextSample>;
