/*
 * Creates MP4 tracks for the working tracks the format can hold, then moves their samples from the
 * importers into the file until every active track is done, something fails or the save is
 * cancelled. addTrack collects the tracks, setup must follow because it stores the file handle and
 * fills the list of active tracks, and work then serves only that list. Setup reports failure
 * through its error argument, whereas work records its failures for failureReason to turn into an
 * error afterwards. A track that MP4 has no form for counts as skipped rather than failed, and
 * skipReason explains it.
 */
#include "framework/mux/KRMP4Muxer.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRFrameUtilities.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRTrack.h"
#include "framework/model/KRVideoTrack.h"

namespace {

// The loop's pacing: a short sleep per pass and a bounded take per track,
// so that every track advances in step and the queues stay small.
constexpr std::chrono::microseconds kPassPause{1000};
// A track with a long backlog gives up its turn after 100 samples, so it cannot keep the others
// waiting.
constexpr int kSamplesPerPass = 100;
// With a pause of at least 1 ms per pass, 200 passes take at least 0.2 s, so the delegate hears of
// progress at most about five times a second.
constexpr uint64_t kProgressEveryPasses = 200;

// Object types of the elementary stream descriptors.
constexpr uint8_t kMpeg4VisualType = 0x20;
constexpr uint8_t kMpeg4AudioType = 0x40;
constexpr uint8_t kDtsType = 0xA9;

// Bytes 1 to 4 are handed to the library in createH264Track and byte 5 holds the count of sequence
// sets, so a shorter record cannot be used at all.
constexpr size_t kMinimumAvcRecord = 6;

// Chunks of an eighth of a second; a time scale below 8 would give chunks
// of no duration, which the library cannot close, so they hold one unit.
MP4Duration chunkDuration(uint32_t timescale)
{
    // Integer division: 90000 / 8 gives 11250 units, while 4 / 8 gives 0 and is raised to 1.
    return std::max<MP4Duration>(timescale / 8, 1);
}
constexpr size_t kAc3RecordSize = 48;
// Sixteen colours of 4 bytes each.
constexpr size_t kPaletteRecordSize = 64;

// Compares the exact class. Subtitle and caption tracks build on KRVideoTrack, so a dynamic_cast
// would take them for video tracks.
template <class T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

// A frame size as the library takes it: the whole part, cut to 16 bits.
uint16_t cut16(double value)
{
    // The negated comparison also catches NaN, for which value >= 0 is false. The upper bound is
    // 2^32, because converting a double beyond the range of uint32_t is undefined.
    if (!(value >= 0) || value >= 4294967296.0)
        return 0;
    // The second cast wraps rather than clamps: 1920.7 gives 1920, but 65537 gives 1.
    return uint16_t(uint32_t(value));
}

uint32_t bigEndian16(const uint8_t* at)
{
    return uint32_t(at[0]) << 8 | at[1];
}

// The parameter sets of an avcC record: the count of sequence parameter
// sets in the low 5 bits of byte 5, each set a 16-bit length and its
// bytes, then one byte counting the picture parameter sets, each likewise.
// False when a count or a length runs past the record.
struct ParameterSets {
    // The pointers refer into the record itself, so its QByteArray must outlive the sets and stay
    // unmodified.
    std::vector<std::pair<const uint8_t*, uint16_t>> sequence;
    std::vector<std::pair<const uint8_t*, uint16_t>> picture;
};

// On false the sets may already hold the entries read before the damage, so the caller must not
// use them.
bool parseAvcRecord(const QByteArray& record, ParameterSets* sets)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
    const size_t size = size_t(record.size());
    if (size < kMinimumAvcRecord)
        return false;
    // The first length follows the count in byte 5. From here on at never passes size, so the
    // unsigned size - at cannot wrap around.
    size_t at = 6;
    auto readSets = [&](size_t count, std::vector<std::pair<const uint8_t*, uint16_t>>* into) {
        for (size_t i = 0; i < count; ++i) {
            if (size - at < 2)
                return false;
            const uint32_t length = bigEndian16(bytes + at);
            at += 2;
            // With a 20-byte record and at now 8, 12 bytes remain: a length of 12 fits and one of
            // 13 is refused.
            if (size - at < length)
                return false;
            into->emplace_back(bytes + at, uint16_t(length));
            at += length;
        }
        return true;
    };
    // The mask drops the top three bits, so 0xE1 means one set.
    if (!readSets(bytes[5] & 0x1F, &sets->sequence))
        return false;
    // A record that ends right after its sequence sets fails, because the count of picture sets
    // must be present even when it is 0.
    if (size - at < 1)
        return false;
    const size_t pictureCount = bytes[at++];
    // Bytes after the last picture set are not looked at, so a record with trailing data is
    // accepted.
    return readSets(pictureCount, &sets->picture);
}

KRError creationError(const QString& reason)
{
    return makeFrameworkError(QStringLiteral("Failed to create track"), reason, KRErrorTrackWrite);
}

QString trackLabel(const KRTrack& track)
{
    return QStringLiteral("%1 track \"%2\"").arg(track.format(), track.name());
}

// The lock and the maker are function-local statics, built on first use, so setConverterMaker
// works even when it is called during the static initialisation of another file.
std::mutex& makerLock()
{
    static std::mutex lock;
    return lock;
}

KRMP4Muxer::ConverterMaker& converterMaker()
{
    static KRMP4Muxer::ConverterMaker maker;
    return maker;
}

}  // namespace

KRMP4Muxer::KRMP4Muxer(KRMuxerDelegate* delegate)
    : _delegate(delegate)
{
}

KRMP4Muxer::~KRMP4Muxer() = default;

void KRMP4Muxer::install()
{
    // The lambda captures nothing, so the registration does not depend on any muxer object staying
    // alive.
    KRMuxer::setFactory(
        [](KRMuxerDelegate* delegate) -> std::unique_ptr<KRMuxer> { return std::make_unique<KRMP4Muxer>(delegate); });
}

// An empty maker is accepted; setup then fails with its own error for a track that needs a
// converter.
void KRMP4Muxer::setConverterMaker(ConverterMaker maker)
{
    std::lock_guard guard(makerLock());
    converterMaker() = std::move(maker);
}

// Null pointers are dropped here, which lets the loops over the working tracks dereference them
// without a check.
void KRMP4Muxer::addTrack(const std::shared_ptr<KRTrack>& track)
{
    // Chapter tracks write themselves.
    if (track && !isExactly<KRChapterTrack>(*track))
        _workingTracks.push_back(track);
}

// Only raises an atomic flag, so another thread may call it. The loop in work sees it at the end
// of the current pass and stops the importers itself.
void KRMP4Muxer::cancel()
{
    _cancelled.fetch_add(1, std::memory_order_acq_rel);
}

bool KRMP4Muxer::isCancelled() const
{
    return _cancelled.load(std::memory_order_acquire) != 0;
}

bool KRMP4Muxer::failureReason(KRError* error) const
{
    // One pass can record both kinds of failure, when a converter fails and a later track's write
    // fails too; the converter's error is then the one reported. After a plain cancel neither flag
    // is set and the answer is false.
    if (_trackFailed) {
        if (error)
            *error = _trackFailure;
        return true;
    }
    if (_writeFailed) {
        if (error) {
            // Media data past 4 GB that 32-bit chunk offsets cannot reach.
            if (_writeErrorCode == EOVERFLOW)
                *error = makeFourGigabyteError();
            else
                *error = makeFrameworkError(
                    QStringLiteral("Failed to write samples into the mp4 file"),
                    _writeErrorCode != 0 ? std::optional<QString>(systemReasonText(_writeErrorCode)) : std::nullopt,
                    KRErrorTrackWrite);
        }
        return true;
    }
    return false;
}

// Compares addresses, so it must be asked with the very object that was added. A track that was
// not skipped gets a null string.
QString KRMP4Muxer::skipReason(const KRTrack& track) const
{
    for (const auto& [skipped, reason] : _skipped)
        if (skipped == &track)
            return reason;
    return QString();
}

// ---- Setup ---------------------------------------------------------------------------------------------

bool KRMP4Muxer::setup(MP4FileRef fileHandle, KRError* error)
{
    // work writes through this same handle, so the file must stay open until it has returned.
    _fileHandle = fileHandle;
    bool succeeded = true;
    auto fail = [&](const KRError& reason) {
        // The first failure is the one reported; setup goes on with the rest.
        if (succeeded && error)
            *error = reason;
        succeeded = false;
    };

    for (const auto& track : _workingTracks) {
        muxer_helper* helper = track->muxerHelper();
        // The helper refers to the importer weakly. A track whose importer is gone is passed over,
        // with neither an error nor a skip reason, and the lock keeps a living one alive for this
        // turn of the loop.
        const std::shared_ptr<KRFileImporter> importer = helper->importer.lock();
        if (!importer)
            continue;
        const QByteArray cookie = importer->magicCookieForTrack(*track);
        const uint32_t timescale = importer->timescaleForTrack(*track);

        const bool bitmapSubtitles = track->sourceFormat() == KRFormatNameVobSub ||
                                     track->sourceFormat() == KRFormatNamePGS;
        // Sound and bitmap subtitles get a converter object. Text subtitles have their format
        // switched to Tx3g instead, and this must happen before createTrack, which picks the kind
        // of MP4 track from the format.
        const bool wantsConverter = track->needConversion() &&
                                    (isExactly<KRAudioTrack>(*track) ||
                                     (isExactly<KRSubtitleTrack>(*track) && bitmapSubtitles));
        // Text subtitles are converted sample by sample into timed text.
        if (track->needConversion() && isExactly<KRSubtitleTrack>(*track) && !bitmapSubtitles)
            track->setFormat(KRFormatNameTx3g);

        bool skipped = false;
        QString reason;
        const MP4TrackId id = createTrack(*track, *importer, cookie, timescale, &skipped, &reason);
        if (skipped) {
            _skipped.emplace_back(track.get(), reason);
            continue;
        }
        if (id == MP4_INVALID_TRACK_ID) {
            fail(creationError(reason));
            continue;
        }

        if (wantsConverter) {
            ConverterMaker maker;
            {
                // The maker is copied under the lock and called after its release, so building a
                // converter does not hold up setConverterMaker.
                std::lock_guard guard(makerLock());
                maker = converterMaker();
            }
            KRError converterError;
            std::shared_ptr<KRConverterProtocol> converter = maker ? maker(*track, &converterError) : nullptr;
            if (!converter) {
                // A code of 0 means that the maker gave no reason, or that there is no maker, so a
                // general message is made here.
                if (converterError.code() == 0) {
                    const bool audio = isExactly<KRAudioTrack>(*track);
                    converterError = makeFrameworkError(
                        audio ? QStringLiteral("Unable to convert the audio track.")
                              : QStringLiteral("Unable to convert the subtitle track."),
                        QStringLiteral("There is no converter for the %1 track \"%2\".")
                            .arg(track->sourceFormat().isEmpty() ? track->format() : track->sourceFormat(),
                                 track->name()),
                        audio ? KRErrorAudioConverter : KRErrorTrackWrite);
                }
                fail(converterError);
            }
            helper->converter = std::move(converter);
        }

        // This must come before work calls startReading, since only output tracks are read and get
        // a sample queue.
        importer->setActiveTrack(track);
        MP4SetTrackDurationPerChunk(_fileHandle, id, chunkDuration(timescale));
        // From here on the track carries the id the file gave it, which work uses to write its
        // samples.
        track->setId(id);
        _activeTracks.push_back(track);
    }
    return succeeded;
}

// Returns MP4_INVALID_TRACK_ID in two different cases, with the reason filled in for both: when
// *skipped is set, the format has no place for the track and the save goes on without it;
// otherwise creation failed and setup reports an error.
MP4TrackId KRMP4Muxer::createTrack(KRTrack& track, KRFileImporter& importer, const QByteArray& cookie,
                                   uint32_t timescale, bool* skipped, QString* reason)
{
    const QString& format = track.format();
    const auto* bytes = reinterpret_cast<const uint8_t*>(cookie.constData());
    const auto cookieSize = uint32_t(cookie.size());

    // Which row of the table the track takes; a track with none, or whose
    // record is too short for its row, gets no MP4 track.
    enum class Row { None, H264, Mpeg4Visual, PhotoJpeg, Aac, Ac3, Alac, Dts, Tx3g, VobSub, ClosedCaption };
    Row row = Row::None;
    // The class is tested before the format, so a format counts only in its own kind of track:
    // AC-3 in a video track finds no row.
    if (isExactly<KRVideoTrack>(track)) {
        if (format == KRFormatNameH264 && cookie.size() >= qsizetype(kMinimumAvcRecord))
            row = Row::H264;
        else if (format == KRFormatNameMPEG4Visual)
            row = Row::Mpeg4Visual;
        else if (format == KRFormatNamePhotoJPEG)
            row = Row::PhotoJpeg;
    } else if (isExactly<KRAudioTrack>(track)) {
        if (format == KRFormatNameAAC)
            row = Row::Aac;
        else if (format == KRFormatNameAC3 && cookie.size() >= qsizetype(kAc3RecordSize))
            row = Row::Ac3;
        else if (format == KRFormatNameALAC)
            row = Row::Alac;
        else if (format == KRFormatNameDTS)
            row = Row::Dts;
    } else if (isExactly<KRSubtitleTrack>(track)) {
        if (format == KRFormatNameTx3g)
            row = Row::Tx3g;
        else if (format == KRFormatNameVobSub && cookie.size() >= qsizetype(kPaletteRecordSize))
            row = Row::VobSub;
    } else if (isExactly<KRClosedCaptionTrack>(track)) {
        row = Row::ClosedCaption;
    }
    if (row == Row::None) {
        *skipped = true;
        // The configuration comes from the source (for AC-3 from its first
        // frame), so a short one means the source has none to give.
        if (format == KRFormatNameH264 && isExactly<KRVideoTrack>(track))
            *reason = QStringLiteral("the source gives no H.264 configuration (avcC) for it");
        else if (format == KRFormatNameAC3 && isExactly<KRAudioTrack>(track))
            *reason = QStringLiteral("the source holds no AC-3 frame to read its configuration from");
        else if (format == KRFormatNameVobSub && isExactly<KRSubtitleTrack>(track))
            *reason = QStringLiteral("the source gives no VobSub palette for it");
        else
            *reason = QStringLiteral("MP4 files have no form for %1 in a track of this kind")
                          .arg(format.isEmpty() ? QStringLiteral("its format") : format);
        // Leaving before the time scale is checked means that a track MP4 cannot hold is skipped,
        // not failed, even when its scale is 0.
        return MP4_INVALID_TRACK_ID;
    }
    // Every sample duration and chunk length is counted in this scale.
    if (timescale == 0) {
        *reason = QStringLiteral("The source gives no time scale for the %1.").arg(trackLabel(track));
        return MP4_INVALID_TRACK_ID;
    }

    MP4TrackId id = MP4_INVALID_TRACK_ID;
    switch (row) {
    case Row::H264:
        return createH264Track(track, importer, cookie, timescale, reason);
    case Row::Mpeg4Visual: {
        const auto& video = static_cast<const KRVideoTrack&>(track);
        MP4SetVideoProfileLevel(_fileHandle, 3);
        // MP4_INVALID_DURATION declares no fixed sample duration; work passes a duration with each
        // sample.
        id = MP4AddVideoTrack(_fileHandle, timescale, MP4_INVALID_DURATION, uint16_t(video.width()),
                              uint16_t(video.height()), kMpeg4VisualType);
        if (id != MP4_INVALID_TRACK_ID && cookieSize > 0)
            MP4SetTrackESConfiguration(_fileHandle, id, bytes, cookieSize);
        break;
    }
    case Row::PhotoJpeg: {
        const auto& video = static_cast<const KRVideoTrack&>(track);
        id = MP4AddJpegVideoTrack(_fileHandle, timescale, MP4_INVALID_DURATION, uint16_t(video.width()),
                                  uint16_t(video.height()));
        break;
    }
    case Row::Aac:
        // An AAC frame holds 1024 samples and the scale is the sample rate, so at 48000 each frame
        // lasts 1024 units, about 21.3 ms.
        id = MP4AddAudioTrack(_fileHandle, timescale, 1024, kMpeg4AudioType);
        // A converted track gets the encoder's configuration after the loop.
        if (id != MP4_INVALID_TRACK_ID && !track.needConversion() && cookieSize > 0)
            MP4SetTrackESConfiguration(_fileHandle, id, bytes, cookieSize);
        break;
    case Row::Ac3:
        // Six 8-byte little-endian slots; the low byte of each is the value.
        id = MP4AddAC3AudioTrack(_fileHandle, timescale, bytes[0], bytes[8], bytes[16], bytes[24], bytes[32],
                                 bytes[40]);
        break;
    case Row::Alac:
        id = MP4AddALACAudioTrack(_fileHandle, timescale);
        if (id != MP4_INVALID_TRACK_ID && cookieSize > 0)
            MP4SetTrackBytesProperty(_fileHandle, id, "mdia.minf.stbl.stsd.alac.alac.AppleLosslessMagicCookie",
                                     bytes, cookieSize);
        break;
    case Row::Dts:
        id = MP4AddAudioTrack(_fileHandle, timescale, 512, kDtsType);
        if (id != MP4_INVALID_TRACK_ID)
            MP4SetTrackIntegerProperty(_fileHandle, id, "mdia.minf.stbl.stsd.*.channels",
                                       static_cast<const KRAudioTrack&>(track).channels());
        break;
    case Row::Tx3g:
        id = createTx3gTrack(track, timescale);
        break;
    case Row::VobSub: {
        id = MP4AddSubpicTrack(_fileHandle, timescale, 640, 480);
        if (id == MP4_INVALID_TRACK_ID)
            break;
        // 0x00RRGGBB little-endian entries become 0, Y, Cr, Cb.
        uint8_t palette[kPaletteRecordSize];
        // 16 entries of 4 bytes make 64, the size the row choice already required of the cookie,
        // so no read passes its end.
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t* entry = bytes + 4 * i;
            // The entry 33 22 11 00 becomes 0x112233; its fourth byte is left out.
            const int32_t rgb = int32_t(uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16);
            const uint32_t yuv = uint32_t(convertRgbToYuv(rgb));
            palette[4 * i] = 0;
            palette[4 * i + 1] = uint8_t(yuv >> 16);
            palette[4 * i + 2] = uint8_t(yuv >> 8);
            palette[4 * i + 3] = uint8_t(yuv);
        }
        MP4SetTrackESConfiguration(_fileHandle, id, palette, sizeof palette);
        break;
    }
    case Row::ClosedCaption:
        id = createClosedCaptionTrack(track, importer, timescale);
        break;
    // Already answered above; it is listed so that the switch names every Row value.
    case Row::None:
        break;
    }
    // The rows that break out of the switch share this message, while createH264Track returns with
    // a reason of its own.
    if (id == MP4_INVALID_TRACK_ID)
        *reason = QStringLiteral("The MP4 file did not take the %1.").arg(trackLabel(track));
    return id;
}

MP4TrackId KRMP4Muxer::createH264Track(KRTrack& track, KRFileImporter& importer, const QByteArray& cookie,
                                       uint32_t timescale, QString* reason)
{
    // The sets are checked before anything is created: a record that
    // claims more than it holds would make a track no decoder can start.
    ParameterSets sets;
    if (!parseAvcRecord(cookie, &sets)) {
        *reason = QStringLiteral("The H.264 configuration of track \"%1\" is damaged.").arg(track.name());
        return MP4_INVALID_TRACK_ID;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(cookie.constData());
    // The frame size comes from the importer, not from the width and height of the track object as
    // in the other video rows.
    const KRFrameSize size = importer.sizeForTrack(track);
    // Bytes 1 to 4 of the record are the profile, the compatibility flags, the level and the byte
    // that holds the size of the NAL unit lengths.
    const MP4TrackId id = MP4AddH264VideoTrack(_fileHandle, timescale, MP4_INVALID_DURATION, cut16(size.width),
                                               cut16(size.height), bytes[1], bytes[2], bytes[3], bytes[4]);
    if (id == MP4_INVALID_TRACK_ID) {
        *reason = QStringLiteral("The MP4 file did not take the %1.").arg(trackLabel(track));
        return id;
    }
    // The sets point into the cookie, which setup holds for the whole call. Their order in the
    // record is kept.
    for (const auto& [set, length] : sets.sequence)
        MP4AddH264SequenceParameterSet(_fileHandle, id, set, length);
    for (const auto& [set, length] : sets.picture)
        MP4AddH264PictureParameterSet(_fileHandle, id, set, length);
    MP4SetVideoProfileLevel(_fileHandle, 0x15);
    return id;
}

// Searches the working tracks rather than the active ones, so it finds the video track even when
// setup has not reached it yet.
const KRTrack* KRMP4Muxer::firstWorkingVideoTrack() const
{
    for (const auto& track : _workingTracks)
        if (isExactly<KRVideoTrack>(*track))
            return track.get();
    return nullptr;
}

void KRMP4Muxer::textFrameSize(uint16_t* width, uint16_t* height) const
{
    // The first source with a size wins: the display size of the video track being saved, then the
    // first video track in the file, then 640 x 480. A display width of 0 moves on to the file.
    // The static_cast holds because firstWorkingVideoTrack returns only exact KRVideoTrack
    // objects.
    if (const auto* video = static_cast<const KRVideoTrack*>(firstWorkingVideoTrack())) {
        if (video->trackWidth() != 0) {
            *width = cut16(video->trackWidth());
            *height = cut16(video->trackHeight());
            return;
        }
    }
    const MP4TrackId fileVideo = locateFirstVideoTrack(_fileHandle);
    if (fileVideo != MP4_INVALID_TRACK_ID) {
        *width = pixelAspectWidth(_fileHandle, fileVideo);
        *height = MP4GetTrackVideoHeight(_fileHandle, fileVideo);
        return;
    }
    *width = 640;
    *height = 480;
}

MP4TrackId KRMP4Muxer::createTx3gTrack(KRTrack& track, uint32_t timescale)
{
    auto& subtitles = static_cast<KRSubtitleTrack&>(track);
    const bool placement = subtitles.verticalPlacement();
    uint16_t width = 0;
    uint16_t height = 0;
    textFrameSize(&width, &height);
    // With placement the box covers the whole picture. Otherwise it takes the track's own height,
    // or 15 percent of the picture when that is 0: 1080 x 0.15 = 162.
    const double boxHeight =
        placement ? height : (subtitles.trackHeight() != 0 ? double(subtitles.trackHeight()) : height * 0.15);

    const MP4TrackId id = MP4AddSubtitleTrack(_fileHandle, timescale, width, cut16(boxHeight));
    if (id == MP4_INVALID_TRACK_ID)
        return id;
    MP4SetTrackDurationPerChunk(_fileHandle, id, chunkDuration(timescale));
    MP4SetTrackIntegerProperty(_fileHandle, id, "tkhd.alternate_group", 2);
    // The layer is a signed field and lower layers lie nearer the viewer, so -1 puts the text in
    // front of a picture on layer 0.
    MP4SetTrackIntegerProperty(_fileHandle, id, "tkhd.layer", uint64_t(int64_t(-1)));

    // The values share no bits, so adding them works like OR: placement with every sample forced
    // gives 0x20000000 + 0xC0000000 = 0xE0000000. The flag for some forced samples is tested first
    // and wins if both are set.
    uint32_t displayFlags = placement ? 0x20000000 : 0;
    if (subtitles.someSamplesAreForced())
        displayFlags += 0x40000000;
    else if (subtitles.allSamplesAreForced())
        displayFlags += 0xC0000000;
    MP4SetTrackIntegerProperty(_fileHandle, id, "mdia.minf.stbl.stsd.tx3g.displayFlags", displayFlags);

    struct Field {
        const char* name;
        // Signed, so that the table can hold -1; the loop below casts it to the unsigned type the
        // library takes.
        int64_t value;
    };
    // In timed text a horizontal 1 centres the text and a vertical -1 sets it at the bottom. The
    // background is fully transparent and the font opaque white, with a size of 5 percent of the
    // picture height: 1080 gives 54.
    const Field fields[] = {
        {"mdia.minf.stbl.stsd.tx3g.horizontalJustification", 1},
        {"mdia.minf.stbl.stsd.tx3g.verticalJustification", -1},
        {"mdia.minf.stbl.stsd.tx3g.bgColorRed", 0},
        {"mdia.minf.stbl.stsd.tx3g.bgColorGreen", 0},
        {"mdia.minf.stbl.stsd.tx3g.bgColorBlue", 0},
        {"mdia.minf.stbl.stsd.tx3g.bgColorAlpha", 0},
        {"mdia.minf.stbl.stsd.tx3g.defTextBoxBottom", int64_t(cut16(boxHeight))},
        {"mdia.minf.stbl.stsd.tx3g.defTextBoxRight", width},
        {"mdia.minf.stbl.stsd.tx3g.fontSize", int64_t(height * 0.05)},
        {"mdia.minf.stbl.stsd.tx3g.fontColorRed", 255},
        {"mdia.minf.stbl.stsd.tx3g.fontColorGreen", 255},
        {"mdia.minf.stbl.stsd.tx3g.fontColorBlue", 255},
        {"mdia.minf.stbl.stsd.tx3g.fontColorAlpha", 255},
    };
    for (const Field& field : fields)
        MP4SetTrackIntegerProperty(_fileHandle, id, field.name, uint64_t(field.value));

    // Without placement the text sits in a band at the bottom of the picture.
    if (!placement) {
        uint8_t* matrix = nullptr;
        uint32_t matrixSize = 0;
        if (MP4GetTrackBytesProperty(_fileHandle, id, "tkhd.matrix", &matrix, &matrixSize) && matrixSize >= 36) {
            // The band starts at 85 percent of the height in 16.16 fixed point: for 1080 that is
            // 918 x 65536 = 0x03960000. With the default box of 162 it ends at 918 + 162 = 1080,
            // the bottom edge. Bytes 28 to 31 hold the y translation, most significant byte first.
            const auto translation = uint32_t(int64_t(height * 0.85 * 65536));
            matrix[28] = uint8_t(translation >> 24);
            matrix[29] = uint8_t(translation >> 16);
            matrix[30] = uint8_t(translation >> 8);
            matrix[31] = uint8_t(translation);
            MP4SetTrackBytesProperty(_fileHandle, id, "tkhd.matrix", matrix, matrixSize);
        }
        MP4ReleaseMemory(matrix);
    }
    // The track takes over the size it was created with, in place of the one it had before.
    subtitles.setTrackWidth(width);
    subtitles.setTrackHeight(float(cut16(boxHeight)));
    return id;
}

MP4TrackId KRMP4Muxer::createClosedCaptionTrack(KRTrack& track, KRFileImporter& importer, uint32_t timescale)
{
    const KRFrameSize size = importer.sizeForTrack(track);
    double width = size.width;
    double height = size.height;
    // The display size of a video track being saved replaces the importer's size, even when it is
    // 0; the fallback below then takes over.
    if (const auto* video = static_cast<const KRVideoTrack*>(firstWorkingVideoTrack())) {
        width = video->trackWidth();
        height = video->trackHeight();
    }
    uint16_t w = cut16(width);
    uint16_t h = cut16(height);
    // Only the width decides, but both values are replaced together, so they come from the same
    // source.
    if (w == 0) {
        const MP4TrackId fileVideo = locateFirstVideoTrack(_fileHandle);
        if (fileVideo != MP4_INVALID_TRACK_ID) {
            w = pixelAspectWidth(_fileHandle, fileVideo);
            h = MP4GetTrackVideoHeight(_fileHandle, fileVideo);
        } else {
            w = 640;
            h = 480;
        }
    }
    return MP4AddCCTrack(_fileHandle, timescale, w, h);
}

// ---- The loop ------------------------------------------------------------------------------------------

void KRMP4Muxer::work()
{
    // Without active tracks the importers are not even started.
    if (_activeTracks.empty())
        return;

    // One importer may feed several tracks, so each is listed once and started, asked for progress
    // and ended once. These shared pointers also keep the importers alive until work returns, as
    // the helpers hold them only weakly.
    std::vector<std::shared_ptr<KRFileImporter>> importers;
    for (const auto& track : _activeTracks) {
        std::shared_ptr<KRFileImporter> importer = track->muxerHelper()->importer.lock();
        if (importer && std::find(importers.begin(), importers.end(), importer) == importers.end())
            importers.push_back(std::move(importer));
    }
    for (const auto& importer : importers)
        importer->startReading();

    for (uint64_t pass = 0;; ++pass) {
        std::this_thread::sleep_for(kPassPause);
        // The count starts again in each pass, so the loop completes only in a pass that finds all
        // active tracks done together.
        size_t done = 0;
        for (const auto& track : _activeTracks) {
            for (int i = 0; i < kSamplesPerPass && !_writeFailed; ++i) {
                // Null only ends this track's turn, as its next sample may simply not be ready
                // yet. The end of the track is read from the helper's done flag below.
                const KRSampleRef sample = track->copyNextSample();
                if (!sample)
                    break;
                if (!MP4WriteSample(_fileHandle, track->Id(), sample->data(), uint32_t(sample->size()),
                                    sample->duration, sample->offset, sample->isSync != 0)) {
                    // The first failure ends the loop: the next writes would
                    // only fail (and log) the same way.
                    _writeErrorCode = MP4GetLastErrorCode();
                    _writeFailed = true;
                    // Raising the cancel flag sends the code after the loop down its cancel path,
                    // so the importers are stopped instead of cleaning up the file.
                    _cancelled.store(1, std::memory_order_release);
                }
            }
            if (_writeFailed)
                break;
            // A converter that could not go on leaves its track short: the
            // save stops with the converter's error rather than keep it.
            const auto& converter = track->muxerHelper()->converter;
            // Testing _trackFailed first keeps a later failure from overwriting the error already
            // stored in _trackFailure.
            if (converter && !_trackFailed && converter->failed(&_trackFailure)) {
                _trackFailed = true;
                _cancelled.store(1, std::memory_order_release);
            }
            if (track->muxerHelper()->done)
                ++done;
        }
        // An importer that could not go on leaves its tracks short just the
        // same. It says so before it is done, so the pass that sees its
        // tracks end sees the error too.
        for (const auto& importer : importers) {
            if (!_trackFailed && !_writeFailed && importer->failed(&_trackFailure)) {
                _trackFailed = true;
                _cancelled.store(1, std::memory_order_release);
            }
        }
        // Failures raise the cancel flag too, so this one test covers a caller's cancel, a failed
        // write and a failed track.
        if (isCancelled() || done == _activeTracks.size())
            break;
        // Pass 0 reports as well, so the delegate hears at once. The figure is the plain mean over
        // the importers, 100 and 50 giving 75, and the check for an empty list keeps the division
        // from having a zero divisor.
        if (pass % kProgressEveryPasses == 0 && _delegate && !importers.empty()) {
            float sum = 0;
            for (const auto& importer : importers)
                sum += importer->progress();
            _delegate->progressStatus(sum / float(importers.size()));
        }
    }

    for (const auto& track : _activeTracks) {
        const auto& converter = track->muxerHelper()->converter;
        // Supplies the configuration that createTrack left out for converted sound. A converter
        // that has none to give says so through answersMagicCookie and is passed over.
        if (converter && track->needConversion() && isExactly<KRAudioTrack>(*track) &&
            converter->answersMagicCookie()) {
            const QByteArray cookie = converter->magicCookie();
            MP4SetTrackESConfiguration(_fileHandle, track->Id(),
                                       reinterpret_cast<const uint8_t*>(cookie.constData()), uint32_t(cookie.size()));
        }
    }
    for (const auto& importer : importers) {
        // cancelReading waits for the demux thread to end, while cleanUp may still change the file
        // and so is kept for a loop that ran to its end.
        if (isCancelled())
            importer->cancelReading();
        else
            importer->cleanUp(_fileHandle);
    }
    // Every reader and converter has ended: what they went past is final.
    auto gather = [this](const QStringList& texts) {
        // The same sentence can come from several importers or converters; it is kept once, in the
        // order of first appearance.
        for (const QString& text : texts)
            if (!_warnings.contains(text))
                _warnings.append(text);
    };
    for (const auto& importer : importers)
        gather(importer->warnings());
    for (const auto& track : _activeTracks) {
        const auto& converter = track->muxerHelper()->converter;
        if (!converter)
            continue;
        gather(converter->warnings());
        // A track without a delay gets no entry, and a cancelled or failed run records none at
        // all.
        if (!isCancelled() && converter->encoderDelay() > 0)
            _encoderDelays.push_back({track, converter->encoderDelay(), converter->convertedLength()});
    }
}
