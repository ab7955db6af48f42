#include "importers/mp4/KRMp4Importer.h"

#include <QFile>
#include <algorithm>

#include "framework/model/KRFile.h"
#include "framework/base/KRFrameUtilities.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"

namespace {

// Every source track advances by this much source time per pass of the
// demux loop, so the tracks reach the muxer interleaved.
constexpr uint64_t kFirstWindowSeconds = 1;
constexpr uint64_t kWindowStepSeconds = 3;

// Where one input track stands in the copy.
struct MP4DemuxHelper {
    MP4TrackId sourceId = 0;
    uint32_t currentSampleId = 0;  // the last sample read; ids start at 1
    uint64_t totalSampleNumber = 0;
    uint64_t currentTime = 0;  // start time of the last sample read
    uint64_t timeScale = 0;
    bool done = false;
};

bool sameType(const char* type, const char* wanted)
{
    return type && QByteArray(type).compare(wanted, Qt::CaseInsensitive) == 0;
}

// How far the conversion back from Y'CbCr can land from the colour that was
// converted (at most 4 per component; a little more is searched).
constexpr int kPaletteSearch = 6;

// The colour (0x00RRGGBB) of one stored palette entry: 0, Y, Cr, Cb, as
// the muxer writes them. Both conversions cut their results, so the plain
// conversion back gives a colour that converts to other bytes, and the
// palette would drift on every pass through an MP4 file. Near the plain
// answer lies a colour that converts to exactly the stored bytes (the one
// the muxer was given, or its twin); the nearest such is taken, so a
// palette written again is written unchanged.
uint32_t paletteColour(uint8_t y, uint8_t cr, uint8_t cb)
{
    const uint32_t bgr = uint32_t(convertYuvToRgb(int32_t(uint32_t(y) << 16 | uint32_t(cb) << 8 | cr)));
    const int r0 = int(bgr & 0xFF);
    const int g0 = int(bgr >> 8 & 0xFF);
    const int b0 = int(bgr >> 16 & 0xFF);
    const uint32_t stored = uint32_t(y) << 16 | uint32_t(cr) << 8 | cb;
    uint32_t best = uint32_t(r0) << 16 | uint32_t(g0) << 8 | uint32_t(b0);
    int bestDistance = -1;
    for (int r = std::max(r0 - kPaletteSearch, 0); r <= std::min(r0 + kPaletteSearch, 255); ++r) {
        for (int g = std::max(g0 - kPaletteSearch, 0); g <= std::min(g0 + kPaletteSearch, 255); ++g) {
            for (int b = std::max(b0 - kPaletteSearch, 0); b <= std::min(b0 + kPaletteSearch, 255); ++b) {
                const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                if (uint32_t(convertRgbToYuv(int32_t(rgb))) != stored)
                    continue;
                const int distance = (r - r0) * (r - r0) + (g - g0) * (g - g0) + (b - b0) * (b - b0);
                if (bestDistance < 0 || distance < bestDistance) {
                    best = rgb;
                    bestDistance = distance;
                }
            }
        }
    }
    return best;
}

// Where the track's presentation ends, in its own time scale: the latest
// end of its last samples (reordered frames put the latest a few samples
// before the last one).
MP4Duration presentationEnd(MP4FileRef file, MP4TrackId trackId)
{
    constexpr uint32_t kReorderReach = 32;
    const uint32_t count = MP4GetTrackNumberOfSamples(file, trackId);
    MP4Duration end = 0;
    for (uint32_t sample = count > kReorderReach ? count - kReorderReach + 1 : 1; sample <= count; ++sample) {
        const MP4Timestamp start = MP4GetSampleTime(file, trackId, sample);
        const MP4Duration duration = MP4GetSampleDuration(file, trackId, sample);
        const MP4Duration offset = MP4GetSampleRenderingOffset(file, trackId, sample);
        if (start == MP4_INVALID_TIMESTAMP || duration == MP4_INVALID_DURATION)
            continue;
        end = std::max(end, start + (offset == MP4_INVALID_DURATION ? 0 : offset) + duration);
    }
    return end;
}

}  // namespace

bool KRMp4Importer::open(KRError* error)
{
    const std::shared_ptr<KRFile> file = KRFile::initWithExistingFile(_fileURL, nullptr);
    if (!file) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("The movie could not be opened."),
                                        QStringLiteral("The file is not a mp4 file."), KRErrorFile);
        return false;
    }
    setTracks(file->tracks());
    setMetadata(file->metadata());
    return true;
}

KRMp4Importer::~KRMp4Importer()
{
    if (_fileHandle)
        MP4Close(_fileHandle, 0);
}

bool KRMp4Importer::openSource()
{
    if (!_fileHandle)
        _fileHandle = MP4Read(QFile::encodeName(_fileURL.toLocalFile()).constData());
    return _fileHandle != nullptr;
}

uint32_t KRMp4Importer::timescaleForTrack(const KRTrack& track)
{
    return _fileHandle ? MP4GetTrackTimeScale(_fileHandle, track.sourceId()) : 0;
}

KRFrameSize KRMp4Importer::sizeForTrack(const KRTrack& track)
{
    if (const auto* video = dynamic_cast<const KRVideoTrack*>(&track))
        return {float(video->width()), float(video->height())};
    return {};
}

QByteArray KRMp4Importer::magicCookieForTrack(const KRTrack& track)
{
    if (!openSource())
        return {};
    const MP4TrackId id = track.sourceId();
    const char* type = MP4GetTrackType(_fileHandle, id);
    const char* entry = MP4GetTrackMediaDataName(_fileHandle, id);

    if (sameType(type, "soun")) {
        if (sameType(entry, "ac-3")) {
            static const char* const fields[] = {
                "mdia.minf.stbl.stsd.ac-3.dac3.fscod", "mdia.minf.stbl.stsd.ac-3.dac3.bsid",
                "mdia.minf.stbl.stsd.ac-3.dac3.bsmod", "mdia.minf.stbl.stsd.ac-3.dac3.acmod",
                "mdia.minf.stbl.stsd.ac-3.dac3.lfeon", "mdia.minf.stbl.stsd.ac-3.dac3.bit_rate_code"};
            uint64_t values[6] = {};
            for (int i = 0; i < 6; ++i)
                MP4GetTrackIntegerProperty(_fileHandle, id, fields[i], &values[i]);
            return makeAc3ConfigRecord({values[0], values[1], values[2], values[3], values[4], values[5]});
        }
        if (sameType(entry, "alac")) {
            if (!MP4HaveTrackAtom(_fileHandle, id, "mdia.minf.stbl.stsd.alac.alac"))
                return {};
            uint8_t* cookie = nullptr;
            uint32_t size = 0;
            QByteArray bytes;
            if (MP4GetTrackBytesProperty(_fileHandle, id, "mdia.minf.stbl.stsd.alac.alac.AppleLosslessMagicCookie",
                                         &cookie, &size))
                bytes = QByteArray(reinterpret_cast<const char*>(cookie), qsizetype(size));
            MP4ReleaseMemory(cookie);
            return bytes;
        }
        uint8_t* config = nullptr;
        uint32_t size = 0;
        QByteArray bytes;
        if (MP4GetTrackESConfiguration(_fileHandle, id, &config, &size) && config)
            bytes = QByteArray(reinterpret_cast<const char*>(config), qsizetype(size));
        MP4ReleaseMemory(config);
        return bytes;
    }
    if (sameType(type, "subp"))
        return paletteRecord(id);
    if (sameType(type, "vide") && sameType(entry, "avc1"))
        return avcRecord(id);
    return {};
}

QByteArray KRMp4Importer::paletteRecord(MP4TrackId id)
{
    uint8_t* config = nullptr;
    uint32_t size = 0;
    if (!MP4GetTrackESConfiguration(_fileHandle, id, &config, &size) || !config) {
        MP4ReleaseMemory(config);
        return {};
    }
    // Only the entries the configuration holds; the rest stay 0.
    uint32_t colours[16] = {};
    const uint32_t entries = std::min<uint32_t>(size / 4, 16);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* at = config + 4 * i;
        colours[i] = paletteColour(at[1], at[2], at[3]);
    }
    MP4ReleaseMemory(config);
    return makeVobSubPaletteRecord(colours, 16);
}

QByteArray KRMp4Importer::avcRecord(MP4TrackId id)
{
    uint8_t profile = 0;
    uint8_t level = 0;
    uint32_t lengthSize = 0;
    if (!MP4GetTrackH264ProfileLevel(_fileHandle, id, &profile, &level) ||
        !MP4GetTrackH264LengthSize(_fileHandle, id, &lengthSize))
        return {};
    uint64_t compatibility = 0;
    MP4GetTrackIntegerProperty(_fileHandle, id, "mdia.minf.stbl.stsd.*[0].avcC.profile_compatibility",
                               &compatibility);

    uint8_t** sequence = nullptr;
    uint32_t* sequenceSizes = nullptr;
    uint8_t** picture = nullptr;
    uint32_t* pictureSizes = nullptr;
    if (!MP4GetTrackH264SeqPictHeaders(_fileHandle, id, &sequence, &sequenceSizes, &picture, &pictureSizes))
        return {};

    QByteArray record;
    record.append(char(1));
    record.append(char(profile));
    record.append(char(uint8_t(compatibility)));
    record.append(char(level));
    record.append(char(uint8_t(lengthSize - 1) & 0x03));
    // The record counts at most 31 sequence and 255 picture parameter sets,
    // each at most 65535 bytes long.
    auto appendSets = [&record](uint8_t** sets, const uint32_t* sizes, size_t most) {
        std::vector<std::pair<uint8_t*, uint32_t>> kept;
        for (size_t i = 0; sets && sizes && sets[i] && sizes[i]; ++i)
            if (sizes[i] <= 0xFFFF && kept.size() < most)
                kept.emplace_back(sets[i], sizes[i]);
        record.append(char(kept.size()));
        for (const auto& [set, size] : kept) {
            record.append(char(size >> 8)).append(char(size));
            record.append(reinterpret_cast<const char*>(set), qsizetype(size));
        }
    };
    appendSets(sequence, sequenceSizes, 31);
    appendSets(picture, pictureSizes, 255);

    for (size_t i = 0; sequence && sequence[i]; ++i)
        MP4ReleaseMemory(sequence[i]);
    for (size_t i = 0; picture && picture[i]; ++i)
        MP4ReleaseMemory(picture[i]);
    MP4ReleaseMemory(sequence);
    MP4ReleaseMemory(sequenceSizes);
    MP4ReleaseMemory(picture);
    MP4ReleaseMemory(pictureSizes);
    return record;
}

void KRMp4Importer::startReading()
{
    openSource();
    KRFileImporterBase::startReading();
    startDemuxThread(QStringLiteral("MP4 Demuxer"), [this] { demux(); });
}

void KRMp4Importer::demux()
{
    if (!_fileHandle) {
        setDone();
        return;
    }
    std::vector<MP4DemuxHelper> states;
    uint64_t totalSamples = 0;
    for (const auto& track : inputTracks()) {
        MP4DemuxHelper state;
        state.sourceId = track->sourceId();
        state.totalSampleNumber = MP4GetTrackNumberOfSamples(_fileHandle, state.sourceId);
        state.timeScale = MP4GetTrackTimeScale(_fileHandle, state.sourceId);
        // Without a time scale the samples have no place in the windows.
        state.done = state.timeScale == 0 || state.totalSampleNumber == 0;
        totalSamples += state.totalSampleNumber;
        states.push_back(state);
    }
    const uint64_t movieScale = MP4GetTimeScale(_fileHandle);
    const MP4Duration movieDuration = MP4GetDuration(_fileHandle);
    const bool durationKnown = movieScale != 0 && movieDuration != 0 && movieDuration != MP4_INVALID_DURATION;

    uint64_t window = kFirstWindowSeconds;
    auto finished = [&states] {
        return std::all_of(states.begin(), states.end(), [](const MP4DemuxHelper& s) { return s.done; });
    };
    while (!finished() && !isCancelled()) {
        uint64_t readSamples = 0;
        for (MP4DemuxHelper& state : states) {
            while (!state.done && !isCancelled()) {
                // At or past the window's end (divided, so no product overflows).
                if (state.currentTime / state.timeScale >= window)
                    break;
                // Past the last sample the read would only fail (and log it).
                if (state.currentSampleId >= state.totalSampleNumber) {
                    state.done = true;
                    break;
                }
                uint8_t* bytes = nullptr;
                uint32_t size = 0;
                MP4Timestamp start = 0;
                MP4Duration duration = 0;
                MP4Duration renderingOffset = 0;
                bool sync = false;
                if (!MP4ReadSample(_fileHandle, state.sourceId, state.currentSampleId + 1, &bytes, &size, &start,
                                   &duration, &renderingOffset, &sync)) {
                    MP4ReleaseMemory(bytes);
                    state.done = true;
                    addReadWarning(QStringLiteral("track %1 ends at sample %2 of %3, which could not be read")
                                       .arg(state.sourceId)
                                       .arg(state.currentSampleId + 1)
                                       .arg(state.totalSampleNumber));
                    break;
                }
                // The library's buffer becomes the sample's: no copy.
                KRSampleRef sample = KRSampleBuffer::adopt(bytes, size, MP4ReleaseMemory);
                sample->duration = duration;
                sample->offset = int64_t(renderingOffset);
                sample->timestamp = start;
                sample->isSync = sync ? 1 : 0;
                sample->trackId = state.sourceId;
                enqueue(sample);
                state.currentSampleId++;
                state.currentTime = start;
                readSamples++;
            }
        }
        if (durationKnown)
            setProgress(float(std::min(100.0, double(window) * double(movieScale) / double(movieDuration) * 100.0)));
        else if (totalSamples > 0) {
            uint64_t read = 0;
            for (const MP4DemuxHelper& state : states)
                read += state.currentSampleId;
            setProgress(float(double(read) / double(totalSamples) * 100.0));
        }
        window += kWindowStepSeconds;
        // A pass that read nothing moves the window straight to the second
        // after the earliest track's last sample, so a long gap in a source
        // costs no empty passes.
        if (readSamples == 0) {
            uint64_t next = UINT64_MAX;
            for (const MP4DemuxHelper& state : states)
                if (!state.done)
                    next = std::min(next, state.currentTime / state.timeScale + 1);
            if (next != UINT64_MAX)
                window = std::max(window, next);
        }
    }
    setDone();
}

bool KRMp4Importer::cleanUp(MP4FileRef file)
{
    // The demux thread is done with the source.
    waitForDemuxThread();
    if (!_fileHandle || !file)
        return true;
    const uint32_t writtenScale = MP4GetTimeScale(file);
    // Edit durations count in the movie's time scale. A movie header that
    // gives 0 leaves them without a length: nothing is divided by it. The
    // first edit that shows media keeps its start and lasts, in the track's
    // own scale, to the end of the track's presentation (so the one edit
    // such files have, a start delay, stays right); the lengths of the
    // others cannot be known, and they are left out rather than written
    // with an invalid one.
    const bool movieScaleKnown = MP4GetTimeScale(_fileHandle) != 0;
    for (const auto& track : outputTracks()) {
        const MP4TrackId source = track->sourceId();
        const MP4TrackId written = track->Id();
        if (written == MP4_INVALID_TRACK_ID)
            continue;
        const uint32_t edits = MP4GetTrackNumberOfEdits(_fileHandle, source);
        if (edits > 0) {
            uint64_t total = 0;
            uint32_t added = 0;
            for (MP4EditId edit = 1; edit <= edits; ++edit) {
                const MP4Timestamp mediaStart = MP4GetTrackEditMediaStart(_fileHandle, source, edit);
                MP4Duration duration = MP4_INVALID_DURATION;
                if (movieScaleKnown) {
                    duration = MP4ConvertFromMovieDuration(
                        _fileHandle, MP4GetTrackEditDuration(_fileHandle, source, edit), writtenScale);
                } else if (added == 0 && mediaStart != MP4_INVALID_TIMESTAMP) {
                    const MP4Duration end = presentationEnd(_fileHandle, source);
                    if (end > mediaStart)
                        duration = MP4ConvertFromTrackDuration(_fileHandle, source, end - mediaStart, writtenScale);
                }
                if (duration == MP4_INVALID_DURATION)
                    continue;
                const bool dwell = MP4GetTrackEditDwell(_fileHandle, source, edit) == 1;
                MP4AddTrackEdit(file, written, MP4_INVALID_EDIT_ID, mediaStart, duration, dwell);
                total += duration;
                added++;
            }
            if (added > 0) {
                MP4SetTrackIntegerProperty(file, written, "tkhd.duration", total);
                continue;
            }
        }
        const MP4Duration offset = MP4GetSampleRenderingOffset(file, written, 1);
        if (offset != 0 && offset != MP4_INVALID_DURATION) {
            const MP4Duration duration = MP4ConvertFromTrackDuration(
                _fileHandle, source, MP4GetTrackDuration(_fileHandle, source), writtenScale);
            MP4AddTrackEdit(file, written, MP4_INVALID_EDIT_ID, offset, duration, false);
        }
    }
    return true;
}
