/*
 * Keeps a list of chapters in start order and converts it to and from the file's chapter records.
 * Records hold durations while the list holds start times, so reading adds durations up and
 * writing takes differences, with the end of the movie closing the last chapter. Each editing
 * method goes through markChaptersEdited, and that flag makes writeToFile rebuild the chapters in
 * place of updating just the base fields. Methods that add a chapter or move one sort the list
 * again, so an index held from before may then point to another chapter.
 */
#include "framework/model/KRChapterTrack.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "framework/text/KRChapterText.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/text/KRTimeStrings.h"

namespace {

// The title of a chapter record: UTF-16 with a byte-order mark, or UTF-8.
QString recordTitle(const MP4ChapterRecord& record)
{
    // Unsigned bytes are needed for the test below: where char is signed, 0xFE would read as -2
    // and the mark would not be recognised.
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.title);
    // Caps the stated length at the size of the array, so a record that claims more is not read
    // past its end.
    const uint32_t length = std::min<uint32_t>(record.titleLength, sizeof(record.title));
    if (length >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QString title = utf16.decode(QByteArray(record.title, qsizetype(length)));
        // A byte-order mark that survives decoding would become an invisible first character of
        // the title.
        if (title.startsWith(QChar(0xFEFF)))
            title.remove(0, 1);
        return title;
    }
    // UTF-8 titles end at the first zero byte or at the end of the array. UTF-16 text can contain
    // zero bytes, which is why the branch above goes by the stated length.
    return QString::fromUtf8(record.title, qsizetype(strnlen(record.title, sizeof(record.title))));
}

// The UTF-8 bytes of a title, at most `limit` bytes, never cut inside a character.
QByteArray cutUtf8(const QString& text, qsizetype limit)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit)
        return bytes;
    // bytes[end] is the first byte to be dropped; while it is a continuation byte, the cut lies
    // inside a character and moves back. With a limit of 4, "abcé" is 61 62 63 C3 A9: index 4
    // holds A9, index 3 holds C3, so three bytes remain and the result is "abc".
    qsizetype end = limit;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        end--;
    bytes.truncate(end);
    return bytes;
}

KRError chapterError()
{
    return makeFrameworkError(QStringLiteral("Failed to mux chapters into mp4 file"), std::nullopt,
                              KRErrorTrackWrite);
}

}  // namespace

KRChapterTrack::KRChapterTrack()
{
    storeName(defaultName());
    setFormat(KRFormatNameText);
    storeLanguage(QStringLiteral("English"));
    setIsEdited(true);
    // Not being muxed is enough to send writeToFile down the path that builds the chapters anew.
    setMuxed(false);
    storeEnabled(false);
    setMediaType(KRTrackTypeText);
}

KRChapterTrack::KRChapterTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle)
    : KRTrack(sourceURL, trackId, fileHandle)
{
    // A missing or merely generic name gives way to the chapter track's own; a name the user chose
    // is kept.
    if (name().isNull() || name() == KRTrackTypeText || name() == localizedTrackKindName("Text Track"))
        storeName(defaultName());
    if (format().isNull())
        setFormat(KRFormatNameText);
    setMediaType(KRTrackTypeText);

    MP4ChapterRecord* records = nullptr;
    uint32_t count = 0;
    MP4GetChapters(fileHandle, &records, &count, MP4ChapterKindQuickTime);
    uint64_t start = 0;
    for (uint32_t i = 0; records && i < count; i++) {
        // Each start is the sum of the durations before it: durations of 60000 and 30000 ms give
        // starts of 0 and 60000. The first chapter therefore starts at 0.
        _chapters.push_back(std::make_shared<KRTextSample>(start, recordTitle(records[i])));
        start += records[i].duration;
    }
    MP4ReleaseMemory(records);
}

std::shared_ptr<KRChapterTrack> KRChapterTrack::initWithTextFile(const QUrl& url)
{
    auto track = std::make_shared<KRChapterTrack>();
    track->setSourceURL(url);
    track->_areChaptersEdited = true;
    // A file that cannot be read gives no chapters.
    QList<KRTextSampleRef> chapters;
    parseChapterTextFile(url.toLocalFile(), chapters);
    track->_chapters.assign(chapters.begin(), chapters.end());
    track->sortChapters();
    return track;
}

QString KRChapterTrack::defaultName() const
{
    return QStringLiteral("Chapter Track");
}

void KRChapterTrack::sortChapters()
{
    // The sort is stable, so chapters that compare equal keep their order and one just appended
    // lands behind its equals.
    std::stable_sort(_chapters.begin(), _chapters.end(),
                     [](const KRTextSampleRef& a, const KRTextSampleRef& b) { return a->compare(*b) < 0; });
}

void KRChapterTrack::markChaptersEdited()
{
    setIsEdited(true);
    _areChaptersEdited = true;
}

qsizetype KRChapterTrack::addChapter(const QString& title, uint64_t timestamp)
{
    return addChapter(title, nullptr, timestamp);
}

qsizetype KRChapterTrack::addChapter(const QString& title, const std::shared_ptr<KRImage>& image,
                                     uint64_t timestamp)
{
    auto chapter = std::make_shared<KRTextSample>(timestamp, title, image);
    _chapters.push_back(chapter);
    sortChapters();
    markChaptersEdited();
    // Sorting may have moved the new chapter away from the end, so its place is looked up by
    // object.
    return indexOfChapter(chapter);
}

qsizetype KRChapterTrack::insertChapter(const KRTextSampleRef& chapter)
{
    _chapters.push_back(chapter);
    sortChapters();
    markChaptersEdited();
    return indexOfChapter(chapter);
}

void KRChapterTrack::removeChapterAtIndex(qsizetype index)
{
    removeChaptersAtIndexes({index});
}

void KRChapterTrack::removeChaptersAtIndexes(const QList<qsizetype>& indexes)
{
    // The indexes all refer to the list as it was before the call. Building a second list keeps
    // them valid throughout, so their order and any duplicates make no difference.
    std::vector<KRTextSampleRef> kept;
    kept.reserve(_chapters.size());
    for (size_t i = 0; i < _chapters.size(); i++)
        if (!indexes.contains(qsizetype(i)))
            kept.push_back(_chapters[i]);
    _chapters = std::move(kept);
    markChaptersEdited();
}

void KRChapterTrack::setTimestamp(uint64_t timestamp, const KRTextSampleRef& chapter)
{
    chapter->setTimestamp(timestamp);
    sortChapters();
    markChaptersEdited();
}

void KRChapterTrack::setTitle(const QString& title, const KRTextSampleRef& chapter)
{
    chapter->setTitle(title);
    markChaptersEdited();
}

qsizetype KRChapterTrack::indexOfChapter(const KRTextSampleRef& chapter) const
{
    // Compares pointers, not contents: another sample with the same title and time is not found.
    const auto it = std::find(_chapters.begin(), _chapters.end(), chapter);
    return it == _chapters.end() ? -1 : qsizetype(it - _chapters.begin());
}

bool KRChapterTrack::writeToFile(MP4FileRef fileHandle, KRError* error)
{
    if (!fileHandle) {
        if (error)
            *error = chapterError();
        return false;
    }
    if ((isEdited() && _areChaptersEdited) || !muxed()) {
        // The old chapters go first, in both forms, and the id is cleared because the track it
        // named is gone. An empty list ends a few lines below with id 0 and success, which is how
        // chapters are removed from a file.
        MP4DeleteChapters(fileHandle, MP4ChapterKindAny, Id());
        refreshNextTrackId(fileHandle);
        setId(0);

        // The chapters end with the first video track, or with track 1 when the movie has no
        // video.
        MP4TrackId reference = locateFirstVideoTrack(fileHandle);
        if (reference == 0)
            reference = 1;
        if (_chapters.empty())
            return true;

        // Records carry no start time, so the first one begins at 0 whatever the list says. If the
        // first chapter starts at 5000 ms, a filler of 5000 ms holds it in place; the filler stays
        // in the list afterwards.
        if (_chapters.front()->timestamp() != 0)
            _chapters.insert(_chapters.begin(), std::make_shared<KRTextSample>(0, QStringLiteral("Chapter 0")));

        const uint32_t movieScale = MP4GetTimeScale(fileHandle);
        if (movieScale == 0) {
            // No time scale, no movie duration to end the last chapter at.
            if (error)
                *error = chapterError();
            return false;
        }
        const uint64_t trackEnd =
            MP4ConvertFromTrackDuration(fileHandle, reference, MP4GetTrackDuration(fileHandle, reference), 1000);
        uint64_t movieDuration = 0;
        MP4GetIntegerProperty(fileHandle, "moov.mvhd.duration", &movieDuration);
        const double movieEnd = double(movieDuration) * 1000.0 / double(movieScale);
        // Both ends are in milliseconds, and the earlier one counts: a movie duration of 54000 at
        // scale 600 is 90000 ms. Converting a double beyond the 64-bit range is undefined in C++,
        // so huge values are replaced by the maximum.
        const uint64_t endLimit = std::min<uint64_t>(trackEnd, movieEnd >= 1.8e19 ? UINT64_MAX : uint64_t(movieEnd));

        std::vector<MP4ChapterRecord> records;
        records.reserve(_chapters.size());
        for (size_t i = 0; i < _chapters.size(); i++) {
            const uint64_t start = _chapters[i]->timestamp();
            if (start > endLimit)
                break;
            MP4ChapterRecord record{};
            // One byte less than the array leaves the zeroed record with a terminating zero.
            const QByteArray title = cutUtf8(_chapters[i]->title(), sizeof(record.title) - 1);
            std::memcpy(record.title, title.constData(), size_t(title.size()));
            record.titleLength = uint32_t(title.size());
            // A chapter is the last if none follows or the next one starts past the end. With
            // starts of 0, 60000 and 120000 and an end of 90000, the second lasts 30000 ms and the
            // third is not written. The first start is 0, so at least one record results.
            bool last = i + 1 == _chapters.size();
            if (!last && _chapters[i + 1]->timestamp() > endLimit)
                last = true;
            record.duration = last ? endLimit - start : _chapters[i + 1]->timestamp() - start;
            records.push_back(record);
            if (last)
                break;
        }

        // Old references are cleared before the new chapters are set, so the lookup that follows
        // finds the track just made. Finding none is treated as a failure.
        clearChapterReferences(fileHandle);
        MP4SetChapters(fileHandle, records.data(), uint32_t(records.size()), MP4ChapterKindAny);
        setId(chapterReferenceTrack(fileHandle));
        if (Id() == 0) {
            if (error)
                *error = chapterError();
            return false;
        }
        // The chapter track is new in the file: it takes every base field,
        // not only the changed ones, or its name and language would be lost.
        setMuxed(false);
        const bool written = KRTrack::writeToFile(fileHandle, error);
        setMuxed(true);
        return written;
    }
    // The chapters themselves are unchanged, so a new name or language is written without
    // rebuilding them.
    if (Id() != 0)
        return KRTrack::writeToFile(fileHandle, error);
    return true;
}

bool KRChapterTrack::exportToURL(const QUrl& url, KRError* error) const
{
    QString text;
    for (size_t n = 0; n < _chapters.size(); n++) {
        const QString number = QString::asprintf("%02lu", static_cast<unsigned long>(n));
        // The three values go in with a single arg call, which replaces the markers in one pass; a
        // title that contains "%1" is therefore left as it is. Numbers have at least two digits: 3
        // becomes "03" and 100 stays "100".
        text += QStringLiteral("CHAPTER%1=%2\nCHAPTER%1NAME=%3\n")
                    .arg(number, subtitleTimestampString(int64_t(_chapters[n]->timestamp()), 1000, '.'),
                         _chapters[n]->title());
    }
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and renames it on commit, so an export that fails
    // partway leaves an earlier file intact.
    QSaveFile out(url.toLocalFile());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = KRError(QStringLiteral("QFileDevice"), qint32(out.error()),
                             {{KRLocalizedDescriptionKey, out.errorString()}});
        return false;
    }
    return true;
}

std::shared_ptr<KRTrack> KRChapterTrack::makeEmpty() const
{
    return std::make_shared<KRChapterTrack>();
}

void KRChapterTrack::encodeWithCoder(KRKeyedArchiver& coder) const
{
    KRTrack::encodeWithCoder(coder);
    coder.encodeObjectList(QStringLiteral("chapters"), _chapters);
}

void KRChapterTrack::initWithCoder(KRKeyedUnarchiver& coder)
{
    KRTrack::initWithCoder(coder);
    _chapters = coder.decodeObjectList<KRTextSample>(QStringLiteral("chapters"));
    _areChaptersEdited = false;
}
