// The subtitle and chapter text readers over arbitrary bytes: the
// character-set guess and loader, the SRT, SAMI and chapter parsers, the
// serializer drained, SSA dialogue conversion and the tx3g builder over what
// they give; the Scenarist caption reader and the VobSub index reader with
// the time line of its samples. Seeded with the text files of make_text.sh
// and make_standalone.sh.
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>

#include "framework/text/KRChapterText.h"
#include "framework/text/KRSubtitleText.h"
#include "framework/text/KRTx3gSample.h"
#include "fuzz_support.h"
#include "importers/cc/KRCCImporter.h"
#include "importers/text/SubtitleFormats.h"
#include "importers/vobsub/KRVobSubImporter.h"

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void drain(VNSubSerializer& serializer)
{
    serializer.setFinished(true);
    while (std::optional<VNSubLine> packet = serializer.getSerializedPacket())
        makeTx3gSample(1, packet->line, packet->end_time - packet->begin_time, packet->forced != 0,
                       true, 640, 480, int32_t(packet->top));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessage), true);
    (void)quiet;
    static const std::string path = vantrel::fuzz::ProcessFilePath("text");
    if (!vantrel::fuzz::WriteInput(path, data, size))
        return 0;
    const QString file = QString::fromStdString(path);

    VNSubSerializer srt;
    uint64_t duration = 0;
    parseSrtFile(file, srt, duration);
    drain(srt);
    for (int classNumber : {1, 2}) {
        VNSubSerializer sami;
        parseSmiFile(file, sami, classNumber);
        drain(sami);
    }
    QList<KRTextSampleRef> chapters;
    parseChapterTextFile(file, chapters);
    // Every reader of the file is done: a stopped worker leaves nothing in /tmp.
    std::remove(path.c_str());

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    makeTx3gSample(1, convertSsaDialogue(text), 1, false, false, 0, 0, 0);
    makeTx3gSample(1, convertSsaOverrides(text), 1, false, false, 0, 0, 0);

    if (const auto captions = readSccCaptions(text))
        for (const SccCaption& caption : *captions)
            makeCdatSample(caption.pairs);
    for (const VNVobSubTrack& track : parseVobSubIndex(text, int64_t(size))) {
        vobSubPaletteRecord(track.privateData);
        VobSubTimeline timeline;
        for (size_t i = 0; i < track.samples.size(); ++i) {
            const int64_t begin = track.samples[i].timeStamp;
            const int64_t end = i + 1 < track.samples.size() ? track.samples[i + 1].timeStamp : begin + 1000;
            if (end > begin)
                timeline.add(begin, end, QByteArray(4, 'u'));
        }
        timeline.finish();
    }
    parseSubtitleTime(text, 1000, true);
    favoursWindows1252(reinterpret_cast<const char*>(data), size);
    return 0;
}
