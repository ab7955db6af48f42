/*
 * Turns the text of a caption file into a gapless run of samples whose durations carry the timing.
 * The demux thread loads and normalises the text, readSccCaptions() makes captions with frame
 * numbers and lengths out of it, and demux() wraps each one as a sample and queues it. The parsing
 * functions keep no state between calls and need no importer.
 */
#include "importers/cc/KRCCImporter.h"

#include <QStringList>
#include <cstdlib>
#include <cstring>

#include "framework/base/KRFormats.h"
#include "framework/text/KRSubtitleText.h"
#include "framework/model/KRSubtitleTrack.h"

namespace {

constexpr uint32_t kTimeScale = 30000;
constexpr uint64_t kFrameUnits = 1001;
constexpr uint64_t kLastCaptionFrames = 6;
// Nine digits reach at most 999,999,999, which fits in 32 bits, so readNumber() needs no overflow
// test.
constexpr int kMaxFieldDigits = 9;

// Digits at `at` (at most kMaxFieldDigits of them, and at least one).
bool readNumber(QStringView text, qsizetype& at, uint32_t* value)
{
    const qsizetype begin = at;
    uint32_t v = 0;
    while (at < text.size() && at - begin < kMaxFieldDigits && text[at] >= u'0' && text[at] <= u'9')
        v = v * 10 + uint32_t(text[at++].unicode() - u'0');
    // A tenth digit fails the field here instead of being left for the next one to read. On
    // failure `at` has still moved past the digits read.
    if (at == begin || (at < text.size() && text[at] >= u'0' && text[at] <= u'9'))
        return false;
    *value = v;
    return true;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isSeparator(QChar c)
{
    return c == u',' || c == u'.' || c == u':' || c == u';';
}

}  // namespace

std::optional<SccTimeCode> parseSccTimeCode(QStringView field)
{
    SccTimeCode code;
    qsizetype at = 0;
    if (!readNumber(field, at, &code.hours) || at >= field.size() || field[at++] != u':')
        return std::nullopt;
    if (!readNumber(field, at, &code.minutes) || at >= field.size() || field[at++] != u':')
        return std::nullopt;
    if (!readNumber(field, at, &code.seconds))
        return std::nullopt;
    const qsizetype separators = at;
    // A run of several separators is accepted, and one semicolon anywhere in it sets drop-frame:
    // "00:00:10;05" and "00:00:10:;05" both do.
    while (at < field.size() && isSeparator(field[at])) {
        if (field[at] == u';')
            code.dropFrame = true;
        ++at;
    }
    if (at == separators || !readNumber(field, at, &code.frames))
        return std::nullopt;
    return code;
}

uint64_t sccFrameNumber(const SccTimeCode& code, bool dropFrame)
{
    const uint64_t totalMinutes = uint64_t(code.hours) * 60 + code.minutes;
    const uint64_t nominal =
        code.frames + 30 * uint64_t(code.seconds) + 1800 * uint64_t(code.minutes) + 108000 * uint64_t(code.hours);
    if (!dropFrame)
        return nominal;
    // Two labels go for each minute except every tenth. For 00:01:00;02 the nominal count is 1802
    // and 2 * (1 - 0) = 2 are dropped, giving 1800; for 00:10:00;00 it is 18000 - 2 * (10 - 1) =
    // 17982.
    const uint64_t dropped = 2 * (totalMinutes - totalMinutes / 10);
    return nominal > dropped ? nominal - dropped : 0;
}

QByteArray sccWordBytes(QStringView words)
{
    QByteArray pairs;
    qsizetype at = 0;
    while (at < words.size()) {
        while (at < words.size() && words[at].isSpace())
            ++at;
        const qsizetype begin = at;
        while (at < words.size() && !words[at].isSpace())
            ++at;
        if (at == begin)
            break;
        const QStringView word = words.mid(begin, at - begin);
        // -1 stands for a missing digit too, so a short word such as "94" takes the same branch as
        // one with a bad character, while "9420" gives 0x94 0x20.
        int digits[4] = {-1, -1, -1, -1};
        for (qsizetype i = 0; i < 4 && i < word.size(); ++i)
            digits[i] = hexDigit(word[i]);
        if (digits[0] < 0 || digits[1] < 0 || digits[2] < 0 || digits[3] < 0) {
            pairs.append(char(0x80)).append(char(0x80));
            continue;
        }
        pairs.append(char(digits[0] << 4 | digits[1])).append(char(digits[2] << 4 | digits[3]));
    }
    return pairs;
}

std::optional<std::vector<SccCaption>> readSccCaptions(const QString& text)
{
    const qsizetype firstEnd = text.indexOf(u'\n');
    if (QStringView(text).left(firstEnd < 0 ? text.size() : firstEnd) != QLatin1String("Scenarist_SCC V1.0"))
        return std::nullopt;

    struct Entry {
        std::optional<SccTimeCode> code;
        QString words;
    };
    // Time codes are collected first and converted in a second pass, because a semicolon on a late
    // line changes the frame numbers of the lines before it.
    std::vector<Entry> entries;
    bool dropFrame = false;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> fields = line.split(u'\t', Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        Entry entry{parseSccTimeCode(fields.front()), fields.back().toString()};
        if (entry.code && entry.code->dropFrame)
            dropFrame = true;
        entries.push_back(std::move(entry));
    }

    std::vector<SccCaption> captions;
    captions.reserve(entries.size());
    uint64_t previous = 0;
    for (const Entry& entry : entries) {
        uint64_t frame = entry.code ? sccFrameNumber(*entry.code, dropFrame) : 0;
        // A time code before the one above would make that line's duration
        // negative; held at it, the line lasts no time and the later lines
        // keep their own times.
        if (!captions.empty() && frame < previous)
            frame = previous;
        previous = frame;
        captions.push_back({frame, 0, sccWordBytes(entry.words)});
    }
    // A line's length is known only once the next start is fixed. Starts 10, 40, 25 were held to
    // 10, 40, 40 above, so the lengths become 30, 0 and 6.
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i].frames = i + 1 < captions.size() ? captions[i + 1].frame - captions[i].frame : kLastCaptionFrames;
    return captions;
}

QByteArray makeCdatSample(const QByteArray& pairs)
{
    QByteArray data;
    // The big-endian size counts its own four bytes and the type: two pairs give 8 + 4 = 12, no
    // pairs give 8.
    const uint32_t size = uint32_t(8 + pairs.size());
    data.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    data.append("cdat", 4);
    data.append(pairs);
    return data;
}

namespace {

KRSampleRef makeSample(uint32_t trackId, const QByteArray& data, uint64_t duration)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(data.constData(), size_t(data.size()));
    sample->duration = duration;
    sample->offset = 0;
    sample->timestamp = 0;
    sample->trackId = trackId;
    sample->isSync = 1;
    return sample;
}

}  // namespace

KRCCImporter::KRCCImporter(KRImporterKey key, const QUrl& url)
    : KRFileImporterBase(key, url)
{
    auto track = std::make_shared<KRClosedCaptionTrack>();
    track->setFormat(KRFormatNameCEA608);
    track->setSourceURL(url);
    tracks().push_back(track);
}

uint32_t KRCCImporter::timescaleForTrack(const KRTrack&)
{
    return kTimeScale;
}

KRFrameSize KRCCImporter::sizeForTrack(const KRTrack& track)
{
    const auto* video = dynamic_cast<const KRVideoTrack*>(&track);
    return video ? KRFrameSize{video->trackWidth(), video->trackHeight()} : KRFrameSize{};
}

void KRCCImporter::startReading()
{
    KRFileImporterBase::startReading();
    startDemuxThread(QStringLiteral("Closed Caption Demuxer"), [this] { demux(); });
}

void KRCCImporter::demux()
{
    const uint32_t trackId = inputTracks().empty() ? 0 : inputTracks().back()->sourceId();
    // The signature must match the whole first line and lines are split at line feeds alone, so a
    // carriage return left in would get the file refused.
    const std::optional<QString> text = normalizeLineEndings(loadSubtitleText(_fileURL.toLocalFile()));
    const std::optional<std::vector<SccCaption>> captions = text ? readSccCaptions(*text) : std::nullopt;
    if (captions && !captions->empty()) {
        // Samples leave with timestamp 0, so the time before the first caption has to be filled by
        // an empty sample: a start at frame 60 gives 60 * 1001 = 60060 units, 2.002 seconds.
        if (captions->front().frame > 0)
            enqueue(makeSample(trackId, makeCdatSample({}), captions->front().frame * kFrameUnits));
        size_t emitted = 0;
        for (const SccCaption& caption : *captions) {
            if (isCancelled())
                break;
            enqueue(makeSample(trackId, makeCdatSample(caption.pairs), caption.frames * kFrameUnits));
            ++emitted;
            setProgress(float(emitted) / float(captions->size()) * 100);
        }
    }
    // Reached after a normal end, a cancel, and a file that gave no captions alike.
    setDone(true);
}
