/*
 * Turns a DVD subtitle index and its data file into timed samples. Opening parses the index text
 * into sections, each with a list of time stamps and file offsets, and makes one subtitle track
 * per section. Reading starts a thread that walks the selected tracks one after another, cuts a
 * subpicture out of the data file for each entry and passes it through a per-track timeline that
 * removes overlaps and fills gaps. The timeline holds the newest subpicture back, so it has to be
 * flushed when a track ends. Times stay in milliseconds from the index to the samples.
 */
#include "importers/vobsub/KRVobSubImporter.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/text/KRSubtitleText.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/convert/KRVobSubPackets.h"
#include "importers/KRCodecRecords.h"

Q_LOGGING_CATEGORY(lcVobSub, "vantrel.importers.vobsub")

namespace {

// A subpicture unit's 16-bit size bounds it; the packs that carry one are
// read from its first pack on, at most this far (other substreams may lie
// between its packs).
constexpr size_t kMaxUnitSize = 65535;
constexpr int64_t kMaxSubpictureSpan = int64_t(1) << 20;

// Hexadecimal digits at `at`, at most `maxDigits` of them; none is no value.
std::optional<uint64_t> readHex(QStringView text, qsizetype& at, int maxDigits)
{
    // The prefix is skipped before begin is taken, so it does not count towards maxDigits.
    if (at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X'))
        at += 2;
    const qsizetype begin = at;
    uint64_t value = 0;
    while (at < text.size() && at - begin < maxDigits) {
        const char16_t c = text[at].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // Each digit adds four bits, so the 16 digits callers allow just fill 64 bits. "1A" gives
        // 1, then 1 << 4 | 10 = 26.
        value = value << 4 | uint64_t(digit);
        ++at;
    }
    if (at == begin)
        return std::nullopt;
    return value;
}

// May leave at equal to the text's size, so callers test the bound before they read a character.
void skipBlanks(QStringView text, qsizetype& at)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
}

// The word at `at` (up to a blank or the end).
QStringView readWord(QStringView text, qsizetype& at)
{
    skipBlanks(text, at);
    const qsizetype begin = at;
    while (at < text.size() && !text[at].isSpace())
        ++at;
    // The view points into the caller's text and is empty when only blanks were left; whoever
    // keeps the word longer has to copy it.
    return text.mid(begin, at - begin);
}

// A decimal number with an optional sign, at most nine digits.
std::optional<int> readDecimal(QStringView text, qsizetype& at)
{
    skipBlanks(text, at);
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    const qsizetype begin = at;
    int value = 0;
    // Nine digits reach 999999999 at most, which fits an int with either sign.
    while (at < text.size() && at - begin < 9 && text[at] >= u'0' && text[at] <= u'9')
        value = value * 10 + (text[at++].unicode() - u'0');
    if (at == begin)
        return std::nullopt;
    return negative ? -value : value;
}

// Reads the high byte first, whatever the machine's own order: 0x0A 0x3C gives 2620.
uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// The casts to unsigned rely on VobSubTimeline, which answers no begin below 0 and no duration
// below 1.
KRSampleRef makeSample(uint32_t trackId, const QByteArray& unit, const VobSubTimedSample& timed)
{
    // A gap is a unit of two zero bytes.
    static constexpr uint8_t kGap[2] = {};
    KRSampleRef sample = unit.isEmpty() ? KRSampleBuffer::copyOf(kGap, sizeof kGap)
                                        : KRSampleBuffer::copyOf(unit.constData(), size_t(unit.size()));
    sample->duration = uint64_t(timed.duration);
    sample->timestamp = uint64_t(timed.begin);
    sample->offset = 0;
    sample->trackId = trackId;
    sample->isSync = 1;
    return sample;
}

}  // namespace

VNVobSubTrack::VNVobSubTrack(QStringList privateData, QString language, int index)
    : privateData(std::move(privateData)), language(std::move(language)), index(index)
{
}

void VNVobSubTrack::addSample(const VNVobSubSample& sample)
{
    samples.push_back(sample);
    // The last entry added decides, even when an earlier one has a later time.
    duration = sample.timeStamp;
}

std::vector<VNVobSubTrack> parseVobSubIndex(const QString& text, int64_t subFileSize)
{
    std::vector<VNVobSubTrack> tracks;
    QStringList privateData;
    bool inHeader = true;
    int64_t delay = 0;
    // The lines are views into text, so what a track keeps is copied with toString.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.size() <= 2 || line.startsWith(u'#'))
            continue;
        const bool isId = line.startsWith(QLatin1String("id: "));
        const bool isDelay = line.startsWith(QLatin1String("delay: "));
        const bool isTimestamp = line.startsWith(QLatin1String("timestamp: "));
        if (inHeader && !isId && !isDelay && !isTimestamp) {
            privateData.append(line.toString());
            continue;
        }
        // The header ends for good here. Later lines of other kinds match none of the branches
        // below and are ignored.
        inHeader = false;
        if (isTimestamp) {
            qsizetype at = 11;
            QStringView time = readWord(line, at);
            if (time.endsWith(u','))
                time.chop(1);
            // The search starts behind the time word. An entry without a position, or one before
            // the first "id: " line, has nowhere to go and is dropped.
            const qsizetype filepos = line.indexOf(QLatin1String("filepos:"), at);
            if (filepos < 0 || tracks.empty())
                continue;
            at = filepos + 8;
            skipBlanks(line, at);
            const std::optional<uint64_t> position = readHex(line, at, 16);
            if (!position)
                continue;
            // Compared as unsigned before the cast, since a 16-digit position could turn negative
            // as int64_t. An entry held at the file's size is later skipped by demux, as no data
            // follows it.
            const int64_t offset = *position > uint64_t(subFileSize) ? subFileSize : int64_t(*position);
            tracks.back().addSampleTime(int64_t(parseSubtitleTime(time, 1000, true)) + delay, offset);
        } else if (isDelay) {
            // Added to the time stamps that follow, until another delay line replaces it.
            delay = parseSubtitleTime(line.mid(7).trimmed(), 1000, true);
        } else if (isId) {
            qsizetype at = 4;
            QStringView language = readWord(line, at);
            if (language.endsWith(u','))
                language.chop(1);
            int index = 0;
            const qsizetype indexAt = line.indexOf(QLatin1String("index:"), at);
            if (indexAt >= 0) {
                at = indexAt + 6;
                index = readDecimal(line, at).value_or(0);
            }
            // Each section gets the header lines gathered so far; they are complete, because this
            // line kind ends the header.
            tracks.emplace_back(privateData, language.toString(), index);
        }
    }
    return tracks;
}

QByteArray vobSubPaletteRecord(const QStringList& privateData)
{
    QByteArray record;
    for (const QString& line : privateData) {
        if (!line.startsWith(QLatin1String("palette: ")))
            continue;
        uint32_t colours[16] = {};
        size_t count = 0;
        const QStringView rest = QStringView(line).mid(9);
        qsizetype at = 0;
        // Stops at 16 colours, at a missing value or at a missing comma, keeping what was read.
        // "palette: 0000ff, 00ff00" fills two entries and leaves 14 at 0.
        while (count < 16) {
            skipBlanks(rest, at);
            const std::optional<uint64_t> value = readHex(rest, at, 16);
            if (!value)
                break;
            colours[count++] = uint32_t(*value);
            skipBlanks(rest, at);
            if (at >= rest.size() || rest[at] != u',')
                break;
            ++at;
        }
        // Overwritten for each palette line, which is how the last one wins.
        record = makeVobSubPaletteRecord(colours, 16);
    }
    return record;
}

// ---- Timeline -------------------------------------------------------------------------------------------

std::vector<VobSubTimedSample> VobSubTimeline::add(int64_t begin, int64_t end, QByteArray unit)
{
    std::vector<VobSubTimedSample> settled;
    if (_havePending) {
        const int64_t pendingEnd = _pending.begin + _pending.duration;
        // With 1000 to 4000 pending, a subpicture from 3000 to 5000 cuts the pending one to a
        // duration of 2000. One from 1000 to 6000 instead starts at 4000 and lasts 2000.
        if (begin < pendingEnd) {
            if (begin > _pending.begin) {
                _pending.duration = begin - _pending.begin;
                // Has to follow the cut: if the new subpicture is dropped below, the next gap must
                // start where the shortened one now ends.
                _previousEnd = begin;
            } else {
                begin = pendingEnd;
            }
        }
        settled.push_back(std::move(_pending));
        _havePending = false;
    }
    // Matters when nothing was pending, such as a first subpicture that a negative delay moves
    // before 0: from -300 to 900 becomes 0 to 900.
    if (begin < _previousEnd)
        begin = _previousEnd;
    if (end <= begin)
        return settled;
    // _previousEnd starts at 0, so a first subpicture at 1000 is preceded by an empty sample of
    // 1000.
    if (begin > _previousEnd)
        settled.push_back({_previousEnd, begin - _previousEnd, {}});
    _pending = {begin, end - begin, std::move(unit)};
    _havePending = true;
    _previousEnd = end;
    return settled;
}

// Clears the pending flag, so a second call answers nothing.
std::vector<VobSubTimedSample> VobSubTimeline::finish()
{
    std::vector<VobSubTimedSample> settled;
    if (_havePending)
        settled.push_back(std::move(_pending));
    _havePending = false;
    return settled;
}

// ---- Importer -------------------------------------------------------------------------------------------

bool KRVobSubImporter::open(KRError* error)
{
    if (readIndex())
        return true;
    if (error)
        *error = makeFrameworkError(QStringLiteral("The file could not be opened."),
                                    QStringLiteral("The file is not a idx file, or it does not contain any subtitles."),
                                    KRErrorFile);
    return false;
}

bool KRVobSubImporter::readIndex()
{
    const QString path = _fileURL.toLocalFile();
    const QFileInfo index(path);
    // Only the last suffix is replaced: "film.en.idx" leads to "film.en.sub".
    const QString base = index.path() + u'/' + index.completeBaseName() + u'.';
    _subPath = base + QStringLiteral("sub");
    // On a case-sensitive file system "FILM.IDX" may sit beside "FILM.SUB", so an upper-case index
    // suffix allows the upper-case name.
    if (!QFileInfo::exists(_subPath) && index.suffix() == index.suffix().toUpper())
        _subPath = base + QStringLiteral("SUB");

    const std::optional<QString> text = normalizeLineEndings(loadSubtitleText(path));
    const QFileInfo sub(_subPath);
    if (!text || text->isEmpty() || !sub.isFile()) {
        qCWarning(lcVobSub, "Exception occurred while importing VobSub");
        return false;
    }
    _VobSubTracks = parseVobSubIndex(*text, sub.size());

    for (size_t i = 0; i < _VobSubTracks.size(); ++i) {
        const VNVobSubTrack& section = _VobSubTracks[i];
        auto track = std::make_shared<KRSubtitleTrack>();
        track->setFormat(KRFormatNameVobSub);
        track->setSourceURL(_fileURL);
        track->setAlternate_group(2);
        // The id is the section's position in _VobSubTracks, the vector that the cookie and demux
        // lookups index by sourceId.
        track->setId(uint32_t(i));
        const QByteArray code = section.language.toLatin1();
        track->setLanguage(QString::fromUtf8(languageByIso6391(code.constData()).englishName));
        // A negative delay can put the last time stamp below 0, which would become a huge unsigned
        // number without the limit.
        track->setDuration(uint64_t(std::max<int64_t>(section.duration, 0)));
        tracks().push_back(track);
    }
    return !tracks().empty();
}

uint32_t KRVobSubImporter::timescaleForTrack(const KRTrack&)
{
    // Matches the milliseconds that makeSample stores unconverted; changing one requires changing
    // the other.
    return 1000;
}

KRFrameSize KRVobSubImporter::sizeForTrack(const KRTrack& track)
{
    const auto* video = dynamic_cast<const KRVideoTrack*>(&track);
    return video ? KRFrameSize{video->trackWidth(), video->trackHeight()} : KRFrameSize{};
}

QByteArray KRVobSubImporter::magicCookieForTrack(const KRTrack& track)
{
    if (track.sourceId() >= _VobSubTracks.size())
        return {};
    return vobSubPaletteRecord(_VobSubTracks[track.sourceId()].privateData);
}

void KRVobSubImporter::startReading()
{
    KRFileImporterBase::startReading();
    // The thread works through a plain this pointer, so the importer must outlive it.
    startDemuxThread(QStringLiteral("VobSub Demuxer"), [this] { demux(); });
}

void KRVobSubImporter::demux()
{
    std::FILE* file = std::fopen(QFile::encodeName(_subPath).constData(), "rb");
    if (!file) {
        // Done is set on this path too, so reading ends with no samples instead of staying open.
        setDone(true);
        return;
    }
    // Stays 0 when the seek fails, and then every entry is skipped as lying past the end.
    int64_t fileSize = 0;
    if (fseeko(file, 0, SEEK_END) == 0)
        fileSize = int64_t(ftello(file));

    std::vector<uint8_t> packs;
    std::vector<uint8_t> unit(kMaxUnitSize + 1);
    const size_t n = inputTracks().size();
    for (size_t j = 0; j < n && !isCancelled(); ++j) {
        const KRTrackRef& track = inputTracks()[j];
        if (track->sourceId() >= _VobSubTracks.size())
            continue;
        const std::vector<VNVobSubSample>& samples = _VobSubTracks[track->sourceId()].samples;
        const size_t d = samples.size();
        // A fresh timeline per track, since each track's samples start again from 0.
        VobSubTimeline timeline;
        auto send = [&](const std::vector<VobSubTimedSample>& settled) {
            for (const VobSubTimedSample& timed : settled)
                enqueue(makeSample(track->sourceId(), timed.unit, timed));
        };
        for (size_t k = 0; k < d && !isCancelled(); ++k) {
            // Each track owns an equal share: entry 5 of 10 in the second of two tracks gives 25 +
            // 50 = 75.
            setProgress(float(k) / float(d) * 100.f / float(n) + float(j) / float(n) * 100.f);
            // Only the subpicture's own range is read.
            const int64_t from = samples[k].fileOffset;
            // A subpicture's range runs to the next entry's offset, or to the file's end for the
            // last. Equal or descending offsets leave no range and the entry is skipped.
            const int64_t to = k + 1 < d ? samples[k + 1].fileOffset : fileSize;
            if (to <= from || from >= fileSize)
                continue;
            const int64_t span = std::min({to - from, fileSize - from, kMaxSubpictureSpan});
            packs.resize(size_t(span));
            if (fseeko(file, off_t(from), SEEK_SET) != 0)
                continue;
            // A short read is possible, so got, not the buffer's size, bounds the extraction.
            const size_t got = std::fread(packs.data(), 1, packs.size(), file);

            const size_t written = extractVobSubPacket(unit.data(), unit.size(), packs.data(), got, nullptr, -1);
            if (written < 4)
                continue;
            // The unit begins with its own total size, which is compared with the bytes actually
            // gathered.
            const size_t unitSize = be16(unit.data());
            // A unit whose packs end before it does cannot be shown.
            if (unitSize < 4 || written < unitSize)
                continue;
            uint32_t start = 0, stop = 0;
            bool forced = false;
            if (!readSpuDisplayTimes(unit.data(), unitSize, &start, &stop, &forced))
                continue;

            int64_t begin = samples[k].timeStamp + start;
            int64_t end = samples[k].timeStamp + stop;
            int64_t length = int64_t(stop) - int64_t(start);
            // Without a stop after the start, the subpicture shows until the next entry's time
            // stamp: at 10000 with start 0 and the next at 12500 it lasts 2500. The last entry has
            // no such limit and is dropped.
            if (length <= 0) {
                if (k + 1 >= d)
                    continue;
                end = samples[k + 1].timeStamp;
                length = end - begin;
                if (length <= 0)
                    continue;
            }
            // QByteArray copies the bytes, which it must, because the unit buffer is reused for
            // the next entry.
            send(timeline.add(begin, end,
                              QByteArray(reinterpret_cast<const char*>(unit.data()), qsizetype(unitSize))));
        }
        // Sends the subpicture still held back; without it each track would lose its last one. It
        // also runs after a cancel.
        send(timeline.finish());
    }
    std::fclose(file);
    setProgress(100);
    setDone(true);
}
