// Fuzz target of the saved queue: the bytes as the queue's archive, read as
// the queue reads it at start-up (a list of items, each with its file
// object: tracks of every kind with their references and chapters, the
// tracks to be deleted, the tags), every item and file object asked what
// the queue window and the worker ask, then written out and read again.
// Whatever is refused must be refused cleanly; whatever is taken must
// write out and read back.
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

#include "app/queue/VNQueueItem.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRFile.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRTrack.h"

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

const QString kRootKey = QStringLiteral("root");

void readFile(KRFile& file)
{
    (void)file.duration();
    (void)file.dataSize();
    (void)file.tracksWithMediaType(QStringLiteral("vide"));
    if (const std::shared_ptr<KRChapterTrack> chapters = file.chapters())
        (void)chapters->description();
    for (const auto* list : {&file.tracks(), &file.tracksToBeDeleted()})
        for (const std::shared_ptr<KRTrack>& track : *list) {
            (void)track->description();
            (void)track->formatSummary();
            (void)track->timeString();
            (void)track->copy();
        }
    if (const std::shared_ptr<KRMetadata> metadata = file.metadata())
        (void)metadata->tagsDict().size();
    file.reconnectReferences();
}

std::vector<VNQueueItemRef> decode(const QByteArray& bytes, bool* ok)
{
    KRKeyedUnarchiver unarchiver(bytes);
    std::vector<VNQueueItemRef> items;
    if (!unarchiver.failed() && unarchiver.containsValueForKey(kRootKey))
        items = unarchiver.decodeObjectList<VNQueueItem>(kRootKey);
    *ok = !unarchiver.failed() && unarchiver.containsValueForKey(kRootKey);
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ok = false;
    const std::vector<VNQueueItemRef> items = decode(bytes, &ok);
    if (!ok)
        return 0;
    for (const VNQueueItemRef& item : items) {
        (void)item->URL();
        (void)item->destURL();
        (void)item->attributes();
        (void)item->statusText();
        if (const std::shared_ptr<KRFile> file = item->mp4File())
            readFile(*file);
    }

    KRKeyedArchiver archiver;
    archiver.encodeObjectList(kRootKey, items);
    KRError error;
    const QByteArray again = archiver.encodedData(&error);
    if (again.isEmpty())
        std::abort();
    bool okAgain = false;
    const std::vector<VNQueueItemRef> itemsAgain = decode(again, &okAgain);
    if (!okAgain || itemsAgain.size() != items.size())
        std::abort();
    return 0;
}
