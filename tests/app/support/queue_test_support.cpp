/*
 * Gives queue tests their folders, a controller set up on them, a blocking run and a look at the
 * written files through ffprobe. Sources are placed in one folder and the controller writes to
 * another, both under the same temporary folder, so the QueueFolders object must outlive the
 * controller made from it. A run turns the event loop through spinUntil(), so it belongs on the
 * application's main thread.
 */
#include "tests/app/support/queue_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "tests/app/support/app_test_env.h"

namespace vantrel::apptest {

QString QueueFolders::src() const
{
    const QString path = QString::fromStdString(dir.file("src"));
    QDir().mkpath(path);
    return path;
}

QString QueueFolders::out() const
{
    const QString path = QString::fromStdString(dir.file("out"));
    QDir().mkpath(path);
    return path;
}

QString QueueFolders::queueFile() const
{
    // Unlike src() and out(), this only names a path and creates no folder.
    return QString::fromStdString(dir.file("data/queue.vnqueue"));
}

QUrl QueueFolders::source(const char* fixture, const QString& name) const
{
    const QString path = QDir(src()).filePath(name);
    // QFile::copy() refuses to overwrite, so an earlier file of that name goes first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(vantrel::test::fixture(fixture)), path)) << fixture;
    return QUrl::fromLocalFile(path);
}

QUrl QueueFolders::writeSource(const QString& name, const QByteArray& bytes) const
{
    const QString path = QDir(src()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // The file is flushed and closed as the local QFile is destroyed, so the caller finds it
    // complete.
    return QUrl::fromLocalFile(path);
}

std::unique_ptr<VNQueueController> makeQueue(const QueueFolders& folders, int* assertions)
{
    auto queue = std::make_unique<VNQueueController>(folders.queueFile());
    queue->setDestination(QUrl::fromLocalFile(folders.out()));
    queue->setCustomDestination(true);
    // The counter is captured as a pointer and must outlive the controller; null means no
    // counting. The returned integer is just a non-null token to hold.
    queue->setPowerAssertionMaker([assertions](const QString&) -> std::shared_ptr<void> {
        if (assertions)
            ++*assertions;
        return std::make_shared<int>(1);
    });
    return queue;
}

bool runToEnd(VNQueueController& queue)
{
    queue.start();
    // Both must hold, since the status can change while the worker is still busy. The limit is two
    // minutes.
    return spinUntil([&] { return queue.status() != VNQueueWorking && !queue.isWorkerBusy(); },
                     std::chrono::milliseconds(120000));
}

namespace {

QJsonObject probe(const QString& path)
{
    const vantrel::test::CommandResult result =
        vantrel::test::run({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path.toStdString()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Output that is not valid JSON becomes an empty object, so callers then get empty results and
    // no crash.
    return QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
}

}  // namespace

QList<QJsonObject> probeStreams(const QString& path)
{
    QList<QJsonObject> streams;
    for (const QJsonValue& stream : probe(path).value(QStringLiteral("streams")).toArray())
        streams.append(stream.toObject());
    return streams;
}

QJsonObject probeFormatTags(const QString& path)
{
    return probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
}

}  // namespace vantrel::apptest
