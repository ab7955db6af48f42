/*
 * Builds the track list, chapters and metadata of a Matroska file when it is opened, and later
 * walks its frames once to turn them into samples for a sink. Both phases share one parser with
 * one reading position and one skip mask. The scans made while opening therefore rewind to 0 when
 * they are done, and demux, which does not seek, starts from there. In the demux pass audio goes
 * straight to the sink, video waits in a window until its timing is known, and subtitles go
 * through a timeline or serializer kept in the track's helper.
 */
#include "importers/matroska/MatroskaSource.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

#include <sys/stat.h>

extern "C" {
#include <libavutil/rational.h>
}

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/text/KRTimeStrings.h"
#include "framework/text/KRTx3gSample.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/matroska/MatroskaCodecs.h"
#include "importers/matroska/MatroskaFrameReader.h"
#include "importers/text/SubtitleFormats.h"

namespace {

constexpr uint8_t kTypeVideo = 1;
constexpr uint8_t kTypeAudio = 2;
constexpr uint8_t kTypeSubtitle = 17;
// The parser reads at most 32 tracks; its masks hold one bit per index.
constexpr uint32_t kMaxTracks = 32;
// The parser counts in nanoseconds, the track model and the subtitle lines in milliseconds.
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;
// Subtitle tracks count in milliseconds, and an MP4 track's media duration
// holds 32 bits: no cue ends later than that.
constexpr uint64_t kLatestCueEnd = uint64_t(UINT32_MAX) * kNanosecondsPerMillisecond;

uint32_t allTracksBut(uint32_t index)
{
    // A set bit means the track is skipped: index 2 gives 0xFFFFFFFB, which lets track 2 alone
    // through. The modulo keeps the shift below 32, beyond which it would be undefined.
    return ~(1u << (index % kMaxTracks));
}

bool codecIs(const TrackInfo& track, const char* codecId)
{
    return track.codecId && std::strcmp(track.codecId, codecId) == 0;
}

template <typename T>
bool standsIn(const std::vector<KRTrackRef>& tracks)
{
    // Compares the exact dynamic type, so a track of a class derived from T does not count.
    // readTracks uses this to leave the first audio and the first subtitle track enabled and
    // switch the later ones off.
    return std::any_of(tracks.begin(), tracks.end(), [](const KRTrackRef& t) {
        const KRTrack& track = *t;
        return typeid(track) == typeid(T);
    });
}

QString trackName(const TrackInfo& track)
{
    if (!track.name || !track.name[0])
        return QString();
    return QString::fromUtf8(track.name);
}

KRSampleRef sampleWithBytes(uint8_t* data, uint32_t size, uint32_t trackId)
{
    // The frame reader's buffer becomes the sample's: no copy.
    KRSampleRef sample = KRSampleBuffer::adopt(data, size, KRSampleBuffer::releaseAllocated);
    sample->trackId = trackId;
    return sample;
}

}  // namespace

std::unique_ptr<MatroskaSource> MatroskaSource::open(const QString& path)
{
    std::unique_ptr<MatroskaSource> source(new MatroskaSource);
    source->_ioStream = static_cast<StdIoStream*>(std::calloc(1, sizeof(StdIoStream)));
    if (!source->_ioStream)
        return nullptr;
    const QByteArray name = path.toUtf8();
    source->_matroskaFile = matroskaOpenFile(name.constData(), source->_ioStream);
    if (!source->_matroskaFile)
        return nullptr;
    struct stat info {};
    // Has to be known before readTracks, which may already read an AC-3 frame: a frame that
    // reaches past this size is refused.
    if (fstat(fileno(source->_ioStream->fp), &info) == 0)
        source->_fileSize = uint64_t(info.st_size);

    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    source->readTracks(url);
    source->readChapters(url);
    source->readMetadata();

    source->_segmentEnd = matroskaSegmentInfo(source->_matroskaFile)->duration;
    bool subtitles = false;
    bool others = false;
    for (uint32_t i = 0; i < matroskaTrackCount(source->_matroskaFile); ++i) {
        const uint8_t type = matroskaTrackAt(source->_matroskaFile, i)->type;
        subtitles = subtitles || type == kTypeSubtitle;
        others = others || type == kTypeVideo || type == kTypeAudio;
    }
    // The reader counts from the first block. With pictures or sound that
    // is where the movie starts; a file of subtitles alone (".mks") starts
    // at 0, and its first cue keeps its place.
    if (subtitles && !others)
        source->_subtitleOrigin = matroskaFirstBlockTime(source->_matroskaFile);
    return source;
}

MatroskaSource::~MatroskaSource()
{
    // Also runs when open gives up halfway; after a failed matroskaOpenFile the file passed here
    // is null and the stream is the one allocated in open.
    matroskaCloseFile(_matroskaFile, _ioStream);
}

const TrackInfo* MatroskaSource::trackInfo(uint32_t sourceId) const
{
    return _matroskaFile ? matroskaTrackAt(_matroskaFile, sourceId) : nullptr;
}

bool MatroskaSource::readFrame(const TrackInfo& track, uint64_t filePos, uint32_t size, uint8_t** data,
                               uint32_t* length)
{
    return readMatroskaFrame(_ioStream, track, filePos, size, _fileSize, data, length);
}

// Reads a frame for the demux pass and keeps account of the ones that fail, so that one bad frame
// costs that frame and not the whole pass. The totals are reported at the end of demux.
bool MatroskaSource::readDemuxFrame(const TrackInfo& track, uint64_t start, uint64_t filePos, uint32_t size,
                                    uint8_t** data, uint32_t* length)
{
    const char* failure = nullptr;
    if (readMatroskaFrame(_ioStream, track, filePos, size, _fileSize, data, length, &failure))
        return true;
    if (_lost.count++ == 0)
        _lost.reason = QString::fromUtf8(failure);
    // The first failure is not always the earliest in time, because video frames are read later
    // than the parser reports them; hence the minimum, while the reason stays that of the first
    // failure.
    _lost.firstTime = std::min(_lost.firstTime, start);
    return false;
}

// ---- Opening ------------------------------------------------------------------------------

void MatroskaSource::readTracks(const QUrl& url)
{
    const MatroskaSegment* segment = matroskaSegmentInfo(_matroskaFile);
    const uint32_t count = matroskaTrackCount(_matroskaFile);
    // This scan runs over the frames of all tracks and moves the reader, so it is done once, ahead
    // of the loop.
    const std::vector<uint64_t> lengths = copyGuessedTrackDataLength();
    // One slot for each parser index, so that magicCookieForTrack can look a record up by source
    // id; slots of other codecs stay empty.
    _ac3Records.assign(count, QByteArray());

    for (uint32_t i = 0; i < count; ++i) {
        const TrackInfo& info = *matroskaTrackAt(_matroskaFile, i);
        KRTrackRef track;
        if (info.type == kTypeSubtitle) {
            auto subtitle = std::make_shared<KRSubtitleTrack>();
            subtitle->setAlternate_group(2);
            if (standsIn<KRSubtitleTrack>(_tracks))
                subtitle->setEnabled(false);
            track = subtitle;
        } else if (info.type == kTypeAudio) {
            auto audio = std::make_shared<KRAudioTrack>();
            audio->setChannels(info.audio.channels);
            audio->setAlternate_group(1);
            if (standsIn<KRAudioTrack>(_tracks))
                audio->setEnabled(false);
            track = audio;
        } else if (info.type == kTypeVideo) {
            auto video = std::make_shared<KRVideoTrack>();
            const MatroskaVideoInfo& v = info.video;
            video->setWidth(v.pixelWidth);
            video->setHeight(v.pixelHeight);
            int num = 0;
            int den = 0;
            // The pixel aspect ratio is the display ratio divided by the ratio of the stored
            // picture. For 720x576 shown at 1024x576 this is 1024*576 : 576*720, reduced to 64:45,
            // and the track width below becomes 64 * 720 / 45 = 1024. The 64-bit operands keep the
            // products from overflowing an int, and a zero display size leaves the width unscaled.
            av_reduce(&num, &den, int64_t(v.displayWidth) * v.pixelHeight, int64_t(v.displayHeight) * v.pixelWidth,
                      65536);
            video->setHSpacing(uint64_t(num));
            video->setVSpacing(uint64_t(den));
            if (num > 0 && den > 0)
                video->setTrackWidth(float(uint64_t(num) * v.pixelWidth / uint64_t(den)));
            else
                video->setTrackWidth(float(v.pixelWidth));
            video->setTrackHeight(float(v.pixelHeight));
            track = video;
        } else {
            // Other track types get no entry in _tracks, but their parser index stays used up.
            continue;
        }

        track->setFormat(matroskaCodecIDToHumanReadableName(info));
        // The id is the parser's index and not the position in _tracks; the two differ once a
        // track has been passed over. Lookups through trackInfo need this index.
        track->setId(i);
        track->setSourceURL(url);
        track->setDataLength(i < lengths.size() ? lengths[i] : 0);
        if (info.type == kTypeAudio) {
            // Passing a null record tells firstFrame to find the start time without reading the
            // frame's bytes.
            QByteArray* record = codecIs(info, "A_AC3") ? &_ac3Records[i] : nullptr;
            track->setStartOffset(int64_t(firstFrame(i, record)));
        }
        // In the avcC record, byte 1 is the profile and byte 3 the level, so at least four bytes
        // must be there.
        if (track->format() == KRFormatNameH264 && info.codecPrivateSize >= 4) {
            auto& video = static_cast<KRVideoTrack&>(*track);
            const auto* avcC = static_cast<const uint8_t*>(info.codecPrivate);
            video.setOrigProfile(avcC[1]);
            video.setNewProfile(avcC[1]);
            video.setOrigLevel(avcC[3]);
            video.setNewLevel(avcC[3]);
        }
        // The segment's nanoseconds are cut to whole milliseconds before the track's own scale is
        // applied: 90500900000 ns with a scale of 1 gives 90500.
        const double duration =
            double(segment->duration / kNanosecondsPerMillisecond) * double(matroskaFixedInt(info.timecodeScale));
        track->setDuration(duration > 0 ? uint64_t(duration) : 0);
        // Ends up as the longest track duration in milliseconds, which demux uses to work out its
        // progress.
        _fileDuration = std::max(_fileDuration, track->duration());
        if (const QString name = trackName(info); !name.isEmpty())
            track->setName(name);
        track->setLanguage(QString::fromUtf8(languageByIso6392(info.language).englishName));
        _tracks.push_back(track);
    }
    // firstFrame leaves the mask set to a single track, so it is cleared for whoever reads next.
    matroskaSkipTracks(_matroskaFile, 0);
}

void MatroskaSource::readChapters(const QUrl& url)
{
    MatroskaChapter* chapters = nullptr;
    uint32_t count = 0;
    if (matroskaChapterList(_matroskaFile, &chapters, &count) == 0 || !chapters)
        return;
    auto track = std::make_shared<KRChapterTrack>();
    track->setSourceURL(url);
    track->setDuration(matroskaSegmentInfo(_matroskaFile)->duration / kNanosecondsPerMillisecond);
    // The entries of the list are editions and their children the chapters; further editions are
    // not looked at.
    const MatroskaChapter& edition = chapters[0];
    for (uint32_t j = 0; j < edition.children.count; ++j) {
        const MatroskaChapter& chapter = edition.children.items[j];
        // The first chapter is moved to 0 so that the chapters cover the movie from its beginning.
        // A later one that falls on 0 ms would share that place and is dropped: starts of 2000, 0
        // and 60000 ms become 0 and 60000.
        const uint64_t time = j == 0 ? 0 : chapter.start / kNanosecondsPerMillisecond;
        if (j > 0 && time == 0)
            continue;
        QString title;
        if (chapter.displays.count > 0 && chapter.displays.items[0].string)
            title = QString::fromUtf8(chapter.displays.items[0].string);
        // The number is the entry's place in the edition, counting dropped ones, so the third
        // entry is "Chapter 3" even when the second was left out.
        if (title.isEmpty())
            title = QStringLiteral("Chapter %1").arg(j + 1);
        track->addChapter(title, time);
    }
    _tracks.push_back(track);
}

void MatroskaSource::readMetadata()
{
    auto metadata = std::make_shared<KRMetadata>();
    const MatroskaSegment* segment = matroskaSegmentInfo(_matroskaFile);
    // Set ahead of the tags, so a TITLE tag, which uses the same key, is applied after the
    // segment's title.
    if (segment->title)
        metadata->setTag(QString::fromUtf8(segment->title), QStringLiteral("Name"));

    MatroskaTagEntry* tags = nullptr;
    uint32_t count = 0;
    matroskaTagList(_matroskaFile, &tags, &count);
    if (count > 0 && tags) {
        static const struct {
            const char* name;
            const char* key;
        } kTagKeys[] = {
            {"TITLE", "Name"},          {"DATE_RELEASED", "Release Date"}, {"COMMENT", "Comments"},
            {"DIRECTOR", "Director"},   {"COPYRIGHT", "Copyright"},        {"ARTIST", "Artist"},
        };
        // Takes the first tag entry alone. Names must match the table exactly, case included, and
        // others are ignored.
        const MatroskaTagEntry& first = tags[0];
        for (uint32_t i = 0; i < first.simpleTags.count; ++i) {
            const MatroskaSimpleTag& tag = first.simpleTags.items[i];
            if (!tag.name || !tag.value)
                continue;
            for (const auto& known : kTagKeys) {
                if (std::strcmp(tag.name, known.name) == 0)
                    metadata->setTag(QString::fromUtf8(tag.value), QString::fromLatin1(known.key));
            }
        }
    }
    if (!metadata->tagsDict().isEmpty())
        _metadata = metadata;
}

// Estimates the bytes of each track from the opening part of the file instead of reading it all.
// Frames are added up until one starts at or after 1/64 of the duration, then each sum is scaled
// by how often the covered time fits into the whole. With a duration of 6400 s the limit is 100 s;
// a track with 5 MB up to a last start of 100 s is put at 5 * 64 = 320 MB. Without a duration the
// loop does not run and the lengths are 0.
std::vector<uint64_t> MatroskaSource::copyGuessedTrackDataLength()
{
    const uint32_t count = matroskaTrackCount(_matroskaFile);
    if (count == 0)
        return {};
    std::vector<uint64_t> bytes(count, 0);
    std::vector<uint64_t> lastStart(count, 0);
    const uint64_t duration = matroskaSegmentInfo(_matroskaFile)->duration;
    const uint64_t limit = duration / 64;

    uint32_t track = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t filePos = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    uint64_t previousStart = 0;
    while (previousStart < limit &&
           matroskaNextFrame(_matroskaFile, 0, &track, &start, &end, &filePos, &size, &flags) == 0) {
        if (track < count) {
            bytes[track] += size;
            lastStart[track] = start;
        }
        // Tested after the frame has been counted, so the frame that reaches the limit is still
        // part of the sums.
        previousStart = start;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The guard avoids a division by zero for a track with no frame, or just one at 0, whose
        // sum stays unscaled. The division drops the fraction, so the factor is a whole number.
        if (lastStart[i] != 0)
            bytes[i] *= duration / lastStart[i];
    }
    matroskaSeekTo(_matroskaFile, 0, 0);
    return bytes;
}

// Returns the start of the track's first frame in milliseconds, or 0 when it has none, and on
// request makes the AC-3 record from that same frame. It changes the skip mask and rewinds the
// reader, so it must not run in the middle of a demux pass.
uint64_t MatroskaSource::firstFrame(uint32_t index, QByteArray* ac3Record)
{
    const uint32_t mask = allTracksBut(index);
    matroskaSkipTracks(_matroskaFile, mask);
    uint32_t track = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t filePos = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    uint64_t startMs = 0;
    if (matroskaNextFrame(_matroskaFile, mask, &track, &start, &end, &filePos, &size, &flags) == 0) {
        startMs = start / kNanosecondsPerMillisecond;
        uint8_t* data = nullptr;
        uint32_t length = 0;
        // The record is looked for, not required: without memory for the
        // frame the track has none, as when the frame cannot be read.
        bool read = false;
        try {
            read = ac3Record && readFrame(*matroskaTrackAt(_matroskaFile, track), filePos, size, &data, &length);
        } catch (const std::bad_alloc&) {
        }
        if (read) {
            *ac3Record = ac3ConfigRecordFromFrame(data, length);
            // No sample adopts this buffer, so it is freed here.
            std::free(data);
        }
    }
    matroskaSeekTo(_matroskaFile, 0, 0);
    return startMs;
}

// ---- Answers for the muxer ----------------------------------------------------------------

uint32_t MatroskaSource::timescaleForTrack(uint32_t sourceId) const
{
    const TrackInfo* track = trackInfo(sourceId);
    return track ? matroskaTimescale(*track) : 0;
}

QByteArray MatroskaSource::magicCookieForTrack(uint32_t sourceId) const
{
    const TrackInfo* track = trackInfo(sourceId);
    if (!track)
        return QByteArray();
    const auto* codecPrivate = static_cast<const char*>(track->codecPrivate);
    const uint32_t privateSize = codecPrivate ? track->codecPrivateSize : 0;
    // Applies to the two long AAC ids when they bring no CodecPrivate; a plain A_AAC track in that
    // state falls through to the empty result at the end.
    if ((codecIs(*track, "A_AAC/MPEG4/LC") || codecIs(*track, "A_AAC/MPEG2/LC")) && privateSize == 0)
        return QByteArray("\x11\x90", 2);
    // Answered from the record kept while opening, so asking for it does not move the reader.
    if (codecIs(*track, "A_AC3"))
        return sourceId < _ac3Records.size() ? _ac3Records[sourceId] : QByteArray();
    if (codecIs(*track, "S_VOBSUB"))
        return vobSubPaletteRecord(reinterpret_cast<const uint8_t*>(codecPrivate), privateSize);
    return QByteArray(codecPrivate ? codecPrivate : "", qsizetype(privateSize));
}

// ---- The demux pass -----------------------------------------------------------------------

void MatroskaSource::demux(const std::vector<std::shared_ptr<MatroskaDemuxHelper>>& helpers, const DemuxSink& sink)
{
    // Plain pointers for quick lookup by parser index; the caller's vector keeps the helpers alive
    // during the pass.
    MatroskaDemuxHelper* byIndex[kMaxTracks] = {};
    // Starts with every track skipped and clears a bit for each helper: helpers for tracks 0 and 2
    // leave 0xFFFFFFFA.
    uint32_t mask = ~0u;
    for (const auto& helper : helpers) {
        if (helper->sourceId < kMaxTracks && trackInfo(helper->sourceId)) {
            byIndex[helper->sourceId] = helper.get();
            mask &= allTracksBut(helper->sourceId);
        }
    }
    matroskaSkipTracks(_matroskaFile, mask);
    // The reader keeps the last message it stored; one that is new after
    // the pass is the error that ended it.
    const QString earlierError = QString::fromUtf8(matroskaLastError(_matroskaFile));
    // A fresh account, so the warnings at the end speak of this pass alone.
    _lost = LostFrames();
    uint64_t lastTime = 0;

    uint32_t index = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t filePos = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    while (!sink.cancelled() &&
           matroskaNextFrame(_matroskaFile, mask, &index, &start, &end, &filePos, &size, &flags) == 0) {
        // Percent of the file: by time, or by position when no track has a
        // duration.
        float percent = 0;
        // Nanoseconds over milliseconds is a million times the ratio, so dividing by 10000 leaves
        // percent: 30 s into 60 s is 30000000000 / 60000 / 10000 = 50. The division is done in
        // integers, so the value moves in whole steps.
        if (_fileDuration)
            percent = float(start / _fileDuration / 10000);
        else if (_fileSize)
            percent = float(double(filePos) * 100.0 / double(_fileSize));
        sink.progress(std::min(percent, 100.0f));
        // Start times can step back where video frames are stored in decoding order, so the
        // furthest one is kept for the message about a cut file.
        lastTime = std::max(lastTime, start);

        MatroskaDemuxHelper* helper = index < kMaxTracks ? byIndex[index] : nullptr;
        const TrackInfo* track = trackInfo(index);
        if (!helper || !track)
            continue;
        if (track->type == kTypeAudio) {
            uint8_t* data = nullptr;
            uint32_t length = 0;
            if (!readDemuxFrame(*track, start, filePos, size, &data, &length))
                continue;
            // From here the sample owns the bytes, so nothing in this branch frees them.
            KRSampleRef sample = sampleWithBytes(data, length, helper->sourceId);
            sample->duration = UINT64_MAX;  // the MP4 track's fixed duration
            sample->timestamp = start;
            sample->isSync = 1;
            sink.enqueue(sample);
        } else if (track->type == kTypeVideo) {
            // A video frame's decode duration and offset depend on its neighbours, so the window
            // first notes where the frame lies. The step it gives back may belong to an earlier
            // frame, whose bytes are read only then; this keeps waiting frames cheap in memory.
            helper->window.add(MatroskaSample{start, end, filePos, size, flags});
            if (auto step = helper->window.next())
                sendVideoStep(*helper, *track, *step, sink);
        } else if (track->type == kTypeSubtitle) {
            demuxSubtitle(*helper, *track, start, end, filePos, size, sink);
        }
    }
    // Remembered before the remaining samples are sent: a pass that was stopped on purpose has not
    // seen the whole file and gives no warnings below.
    const bool cancelled = sink.cancelled();
    const QString parseError = QString::fromUtf8(matroskaLastError(_matroskaFile));

    for (const auto& helper : helpers) {
        const TrackInfo* track = trackInfo(helper->sourceId);
        if (!track)
            continue;
        if (track->type == kTypeVideo) {
            // Tells the window that no further frame will come, so the loop can draw the frames it
            // was still holding back.
            helper->window.finish();
            while (!sink.cancelled()) {
                auto step = helper->window.next();
                if (!step)
                    break;
                sendVideoStep(*helper, *track, *step, sink);
            }
        } else if (helper->vobSub) {
            // Tells the timeline that no further picture follows, now that the last one has been
            // added.
            helper->vobSub->finish();
        } else if (helper->ss) {
            flushText(*helper, sink);
        }
    }

    // What the pass could not read: the tracks keep the rest, and the save
    // says what is missing.
    if (!sink.warn || cancelled)
        return;
    auto at = [](uint64_t nanoseconds) {
        return subtitleTimestampString(int64_t(nanoseconds / kNanosecondsPerMillisecond), 1000, '.');
    };
    // A segment that claims more bytes than the file has: the file was cut.
    const uint64_t segmentEnd = matroskaSegmentEnd(_matroskaFile);
    // An end of all ones stands for a segment of unknown size and is not compared. A cut file is
    // checked for first because it explains lost frames by itself; their reason is then added to
    // the one message instead of making a second.
    if (segmentEnd != ~uint64_t{0} && segmentEnd > _fileSize) {
        QString text = QStringLiteral("it ends early (%1 of its %2 bytes are there); reading stopped at %3")
                           .arg(_fileSize)
                           .arg(segmentEnd)
                           .arg(at(lastTime));
        if (_lost.count > 0)
            text += QStringLiteral(" (%1)").arg(_lost.reason);
        sink.warn(text);
    } else if (_lost.count == 1) {
        sink.warn(QStringLiteral("the frame at %1 could not be read (%2)").arg(at(_lost.firstTime), _lost.reason));
    } else if (_lost.count > 1) {
        sink.warn(QStringLiteral("%1 frames from %2 on could not be read (%3)")
                      .arg(_lost.count)
                      .arg(at(_lost.firstTime), _lost.reason));
    }
    // Independent of the messages above, so a pass can give both a count of unreadable frames and
    // the parser's error. The comparison with the earlier text keeps an error from before the pass
    // from being reported again.
    if (!parseError.isEmpty() && parseError != earlierError)
        // The parser may have gone on after the damage or stopped there.
        sink.warn(QStringLiteral("frames were lost where it is damaged (%1)").arg(parseError));
}

// Reads the bytes of a frame whose timing the window has settled and sends it on as a sample.
void MatroskaSource::sendVideoStep(MatroskaDemuxHelper& helper, const TrackInfo& track, const MatroskaVideoStep& step,
                                   const DemuxSink& sink)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // On failure the function leaves before the window and the counters are told, so they cover
    // just the frames that became samples.
    if (!readDemuxFrame(track, step.frame.startTime, step.frame.filePos, step.frame.frameSize, &data, &length))
        return;
    KRSampleRef sample = sampleWithBytes(data, length, helper.sourceId);
    sample->duration = step.duration;
    sample->offset = step.offset;
    sample->timestamp = step.frame.startTime;
    sample->isSync = (step.frame.frameFlags & frameIsKey) ? 1 : 0;
    helper.window.written(step);
    helper.samplesWritten++;
    // Reordered video can have negative offsets; the lowest one tells how far they must be shifted
    // for none to stay below 0.
    helper.minDisplayOffset = std::min(helper.minDisplayOffset, step.offset);
    sink.enqueue(sample);
}

// Moves a cue from the reader's time to movie time and bounds it. In a subtitle-only file whose
// first block is at 5 s, a cue read as 0 to 2 s becomes 5 to 7 s; with pictures or sound the
// origin is 0 and the times stay.
void MatroskaSource::placeCue(uint64_t& start, uint64_t& end) const
{
    // Some writers give a cue that has no end of its own the longest
    // duration a block can hold (ffmpeg: 4294967295 ms); it ends with the
    // segment instead.
    if (_segmentEnd && start < _segmentEnd && end > _segmentEnd)
        end = _segmentEnd;
    const uint64_t origin = std::min(_subtitleOrigin, kLatestCueEnd);
    // Limiting each time to the room left before adding the origin means the sum can neither
    // overflow nor pass kLatestCueEnd. A cue wholly beyond that point ends up with equal start and
    // end.
    const uint64_t room = kLatestCueEnd - origin;
    start = std::min(start, room) + origin;
    end = std::min(end, room) + origin;
}

void MatroskaSource::demuxSubtitle(MatroskaDemuxHelper& helper, const TrackInfo& track, uint64_t start, uint64_t end,
                                   uint64_t filePos, uint32_t size, const DemuxSink& sink)
{
    // Done before the read, so that a cue that cannot be read is reported at its place in the
    // movie.
    placeCue(start, end);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!readDemuxFrame(track, start, filePos, size, &data, &length))
        return;
    if (codecIs(track, "S_VOBSUB")) {
        // Made with the first cue, so a track without any keeps a null pointer, which the end of
        // demux tests. The timeline gets the sink's enqueue and sends its samples through it.
        if (!helper.vobSub)
            helper.vobSub = std::make_unique<MatroskaVobSubTimeline>(sink.enqueue);
        helper.vobSub->add(sampleWithBytes(data, length, helper.sourceId), start, end);
        return;
    }
    if (codecIs(track, "S_HDMV/PGS")) {
        if (!helper.pgs)
            helper.pgs = std::make_unique<MatroskaPgsTimeline>(sink.enqueue);
        // Just the start is passed on here; the block's end plays no part in the placing of these
        // pictures.
        helper.pgs->add(sampleWithBytes(data, length, helper.sourceId), start);
        return;
    }
    // Text.
    if (!helper.ss)
        helper.ss = std::make_unique<VNSubSerializer>();
    // The text is copied out of the buffer, which can therefore be freed at once.
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(length));
    std::free(data);
    if (codecIs(track, "S_TEXT/ASS") || codecIs(track, "S_TEXT/SSA"))
        text = convertSsaDialogue(text);
    // An empty text adds no line. The casts to 32 bits lose nothing, since placeCue keeps both
    // times within UINT32_MAX milliseconds.
    if (!text.isEmpty())
        helper.ss->addLine(VNSubLine(text, uint32_t(start / kNanosecondsPerMillisecond),
                                     uint32_t(end / kNanosecondsPerMillisecond)));
}

// Sends the text cues, which were collected during the whole pass, as one run of samples. The
// serializer hands them out as consecutive packets, and a packet holding a lone line feed becomes
// an empty sample that fills the time between texts.
void MatroskaSource::flushText(MatroskaDemuxHelper& helper, const DemuxSink& sink)
{
    // Has to come before the first packet is asked for: it tells the serializer that no line will
    // be added any more.
    helper.ss->setFinished(true);
    while (!helper.ss->isEmpty() && !sink.cancelled()) {
        const std::optional<VNSubLine> line = helper.ss->getSerializedPacket();
        // Without this exit, a serializer that is not empty but has no packet to give would keep
        // the loop running forever.
        if (!line)
            break;
        const uint64_t duration = line->end_time - line->begin_time;
        KRSampleRef sample = line->line == QLatin1String("\n")
                                 ? makeEmptyTx3gSample(helper.sourceId, duration)
                                 : makeTx3gSample(helper.sourceId, line->line, duration, false, false, 0, 0, 0);
        // The time is advanced before it is stored, so the timestamp is the end of the sample:
        // durations of 1000 and 2000 ms from 0 give timestamps of 1000 and 3000.
        helper.current_time += duration;
        sample->timestamp = helper.current_time;
        sink.enqueue(sample);
    }
}
