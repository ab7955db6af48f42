// What the batch queue's tests share: a folder of sources made from the
// generated fixtures, a controller over a queue file of the test's own,
// running it to its end, and ffprobe's view of a written file.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "app/queue/VNQueueController.h"
#include "tests/support/test_support.h"

namespace vantrel::apptest {

// A source folder "src", an output folder "out" and the queue file, in a
// temporary folder of the test.
struct QueueFolders {
    vantrel::test::TempDir dir;
    QString src() const;
    QString out() const;
    QString queueFile() const;
    // Copies a fixture into the source folder under the name.
    QUrl source(const char* fixture, const QString& name) const;
    // A file of the bytes in the source folder.
    QUrl writeSource(const QString& name, const QByteArray& bytes) const;
};

// A controller with its queue in the folders, the output folder chosen,
// and a power assertion that only counts.
std::unique_ptr<VNQueueController> makeQueue(const QueueFolders& folders, int* assertions = nullptr);

// Starts a run and turns the event loop until it has ended; false when it
// did not end in time.
bool runToEnd(VNQueueController& queue);

// ffprobe's streams of the file ("codec_type", "codec_name", "channels",
// "tags"...), in order, and its format tags.
QList<QJsonObject> probeStreams(const QString& path);
QJsonObject probeFormatTags(const QString& path);

}  // namespace vantrel::apptest
