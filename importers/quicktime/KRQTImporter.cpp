/*
 * Reads a QuickTime movie, describes its tracks and metadata, and hands its samples, timing and
 * edits on to the output file. open loads the movie and builds the track list straight away; the
 * per-track queries later find the source track again by its source id. startReading hangs a
 * MovDemuxHelper on each input track and starts the demux thread, which sends one track after
 * another and notes each track's smallest display offset in its helper. cleanUp waits for that
 * thread and then rewrites the output's edits, moved by the same offset, so the shift in demux and
 * the one in cleanUp must stay equal. The methods use _sourceFile without a null check and so need
 * an open that succeeded.
 */
#include "importers/quicktime/KRQTImporter.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/base/KRMacRoman.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/quicktime/QTMetadataKeys.h"

// Where one input track stands in the copy.
struct MovDemuxHelper {
    // Together with totalSampleNumber this serves the progress figure; it stays below the total
    // when a track breaks off early.
    uint32_t currentSampleId = 0;    // samples sent so far
    uint64_t totalSampleNumber = 0;  // the media's sample count
    // Set by the table scan in demux and read by cleanUp once the thread has ended. Only a
    // negative value has an effect: both places treat a positive minimum as no shift.
    int64_t minDisplayOffset = 0;    // the smallest display offset, media units
    uint64_t currentTime = 0;        // the decode durations sent, summed
};

namespace {

constexpr uint32_t kFormatLinearPCM = qtFourCC("lpcm");
// Flags of a linear PCM stream description.
constexpr uint32_t kPCMFlagIsBigEndian = 2;
constexpr uint32_t kPCMFlagIsSignedInteger = 4;
constexpr uint32_t kPCMFlagIsPacked = 8;

// A rendering offset as the library hands it over: 64-bit, where the
// negative offsets of a version-1 table arrive as their 32-bit pattern.
int64_t signedOffset(MP4Duration offset)
{
    // A 32-bit pattern above INT32_MAX is a negative number: 0xFFFFFC18 becomes -1000. Values that
    // fit INT32_MAX pass unchanged, and so does a negative one already extended to 64 bits,
    // through the plain cast below.
    if (offset > INT32_MAX && offset <= UINT32_MAX)
        return int64_t(int32_t(uint32_t(offset)));
    return int64_t(offset);
}

// The bytes of a track's samples, over the samples the movie counts.
uint64_t sampleDataSize(MP4FileRef handle, const QTTrack& track)
{
    // With one size for all samples a multiplication is enough, widened to 64 bits first so that a
    // large track does not overflow; otherwise the table is walked sample by sample.
    if (track.constantSampleSize > 0)
        return uint64_t(track.sampleCount) * track.constantSampleSize;
    uint64_t total = 0;
    // Sample ids start at 1, so the last one equals the sample count.
    for (MP4SampleId id = 1; id <= track.sampleCount; ++id)
        total += MP4GetSampleSize(handle, track.trackId, id);
    return total;
}

}  // namespace

// movieLoaded dereferences _sourceFile, so it may run only after the null check. The caller may
// pass no error object; the failure is then told by the return value alone.
bool KRQTImporter::open(KRError* error)
{
    QString reason;
    _sourceFile = QTMovie::open(_fileURL.toLocalFile(), &reason);
    if (!_sourceFile) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("The movie could not be opened."), reason, KRErrorFile);
        return false;
    }
    movieLoaded();
    return true;
}

// Maps a sample description's four-character code to a format name. Codes shorter than four
// letters are padded with spaces, and the space is part of the key. Several codes share one name,
// and movieLoaded compares against these names, for instance to tell a text track stored under the
// "vide" media type.
QString KRQTImporter::formatForDataFormat(uint32_t dataFormat)
{
    static const QHash<uint32_t, QString> names = {
        {qtFourCC(".mp1"), KRFormatNameMP3},         {qtFourCC(".mp2"), KRFormatNameMP3},
        {qtFourCC(".mp3"), KRFormatNameMP3},         {qtFourCC("SRT "), KRFormatNameText},
        {qtFourCC("text"), KRFormatNameText},        {qtFourCC("SSA "), KRFormatNameSSA},
        {qtFourCC("SVQ1"), KRFormatNameSorenson},    {qtFourCC("SVQ3"), KRFormatNameSorenson3},
        {qtFourCC("aac "), KRFormatNameAAC},         {qtFourCC("mp4a"), KRFormatNameAAC},
        {qtFourCC("aach"), KRFormatNameHEAAC},       {qtFourCC("aacp"), KRFormatNameHEAAC},
        {qtFourCC("ac-3"), KRFormatNameAC3},         {qtFourCC("alac"), KRFormatNameALAC},
        {qtFourCC("apch"), KRFormatNameProRes},      {qtFourCC("apcn"), KRFormatNameProRes},
        {qtFourCC("apco"), KRFormatNameProRes},      {qtFourCC("apcs"), KRFormatNameProRes},
        {qtFourCC("ap4h"), KRFormatNameProRes},      {qtFourCC("avc1"), KRFormatNameH264},
        {qtFourCC("c608"), KRFormatNameCEA608},      {qtFourCC("dvc "), KRFormatNameDV},
        {qtFourCC("dvcp"), KRFormatNameDV},          {qtFourCC("jpeg"), KRFormatNamePhotoJPEG},
        {qtFourCC("lpcm"), KRFormatNamePCM},         {qtFourCC("raw "), KRFormatNamePCM},
        {qtFourCC("sowt"), KRFormatNamePCM},         {qtFourCC("twos"), KRFormatNamePCM},
        {qtFourCC("m2v1"), KRFormatNameMPEG2},       {qtFourCC("mjpa"), KRFormatNameMotionJPEG},
        {qtFourCC("mjpb"), KRFormatNameMotionJPEG},  {qtFourCC("mp4v"), KRFormatNameMPEG4Visual},
        {qtFourCC("png "), KRFormatNamePNG},         {qtFourCC("rle "), KRFormatNameAnimation},
        {qtFourCC("samr"), KRFormatNameAMRNarrowBand}, {qtFourCC("tmcd"), KRFormatNameTimeCode},
        {qtFourCC("tx3g"), KRFormatNameTx3g},
    };
    // The Windows wave formats: "ms" and the format tag.
    if ((dataFormat >> 16) == 0x6D73) {
        // The low 16 bits are the tag, so the whole code 0x6D730055 is MP3 and 0x6D732000 is AC-3.
        // Any other tag falls through to the table, which has no "ms" entries, and comes out as
        // "Unknown".
        if ((dataFormat & 0xFFFF) == 0x0055)
            return KRFormatNameMP3;
        if ((dataFormat & 0xFFFF) == 0x2000)
            return KRFormatNameAC3;
    }
    return names.value(dataFormat, QStringLiteral("Unknown"));
}

// The code is first looked up as a QuickTime language number; only when that gives "Unknown" is it
// taken as three packed letters.
QString KRQTImporter::languageForCode(uint16_t code)
{
    const KRLanguage& byQuickTime = languageByQuickTimeCode(code);
    if (QString::fromUtf8(byQuickTime.englishName) != QLatin1String("Unknown"))
        return QString::fromUtf8(byQuickTime.englishName);
    // Each letter takes five bits, counted from 0x60. The code 0x15C7 splits into 5, 14 and 7,
    // which gives "eng".
    const char letters[4] = {char(((code >> 10) & 0x1F) + 0x60), char(((code >> 5) & 0x1F) + 0x60),
                             char((code & 0x1F) + 0x60), 0};
    return QString::fromUtf8(languageByIso6392(letters).englishName);
}

// Derives the pixel's shape from the size shown and the size stored, as a reduced horizontal to
// vertical ratio. A picture stored as 720x576 and shown as 1024x576 gives 1024*576 to 576*720,
// reduced to 64:45. A zero in any of the four sizes answers {0, 0}, which the caller takes as "set
// nothing".
std::pair<uint64_t, uint64_t> KRQTImporter::pixelAspect(uint64_t cleanWidth, uint64_t cleanHeight, uint64_t width,
                                                        uint64_t height)
{
    uint64_t h = cleanWidth * height;
    uint64_t v = cleanHeight * width;
    if (h == 0 || v == 0)
        return {0, 0};
    const uint64_t divisor = std::gcd(h, v);
    h /= divisor;
    v /= divisor;
    // Keep both within 16 bits and a half, as the picture boxes take them.
    while (h > 65536 || v > 65536) {
        // Rounding up keeps a side of 1 at 1, so neither side can reach 0 however often the pair
        // is halved. The ratio is only approximate after this step.
        h = (h + 1) / 2;
        v = (v + 1) / 2;
    }
    return {h, v};
}

// Translates a sample description into a stream description. magicCookieForTrack chooses its
// branch by the formatID set here, so a change of an id here also changes which cookie a track
// gets.
KRAudioStreamDescription KRQTImporter::streamDescription(const QTSampleDescription& d)
{
    KRAudioStreamDescription asbd;
    asbd.sampleRate = d.sampleRate;
    asbd.channelsPerFrame = d.channels;
    asbd.bitsPerChannel = d.sampleSize;
    switch (d.dataFormat) {
    case qtFourCC("mp4a"):
        // "mp4a" is renamed to "aac ", the id the cookie code asks for. The sample size has no
        // meaning for compressed audio and is cleared.
        asbd.formatID = qtFourCC("aac ");
        asbd.framesPerPacket = 1024;
        asbd.bitsPerChannel = 0;
        break;
    case qtFourCC("sowt"):
    case qtFourCC("twos"):
    case qtFourCC("raw "):
    case qtFourCC("lpcm"): {
        asbd.formatID = kFormatLinearPCM;
        if (d.dataFormat == qtFourCC("lpcm")) {
            // "lpcm" brings its own flags in the description; for the older codes below they
            // follow from the code and the sample size.
            asbd.formatFlags = d.formatSpecificFlags;
        } else {
            // With 16-bit samples "twos" ends at 8 + 4 + 2 = 14 and "sowt" at 8 + 4 = 12, while
            // "raw " stays at 8. At 8 bits or less byte order has no meaning, so "twos" does not
            // get the big-endian flag.
            asbd.formatFlags = kPCMFlagIsPacked;
            if (d.dataFormat != qtFourCC("raw "))  // 8-bit "raw " is unsigned
                asbd.formatFlags |= kPCMFlagIsSignedInteger;
            if (d.dataFormat == qtFourCC("twos") && d.sampleSize > 8)
                asbd.formatFlags |= kPCMFlagIsBigEndian;
        }
        asbd.framesPerPacket = 1;
        // A description that gives no frame size has it computed, with each sample rounded up to
        // whole bytes: two channels of 20 bits make 2 * ((20 + 7) / 8) = 6 bytes. A PCM packet
        // holds one frame, so both byte counts are the same.
        uint32_t frameBytes = d.bytesPerFrame;
        if (frameBytes == 0)
            frameBytes = uint32_t(d.channels) * ((uint32_t(d.sampleSize) + 7) / 8);
        asbd.bytesPerFrame = frameBytes;
        asbd.bytesPerPacket = frameBytes;
        break;
    }
    default:
        // Other codes keep their own value as the format id, which is how "ac-3", "alac" and the
        // "ms" form of AC-3 reach their branches in magicCookieForTrack.
        asbd.formatID = d.dataFormat;
        break;
    }
    return asbd;
}

// Builds the AC-3 record from the channel layout and sample rate of the description, without
// reading a sync frame. Without a layout the answer is empty.
QByteArray KRQTImporter::ac3RecordFromLayout(const QTSampleDescription& description)
{
    const std::optional<QTChannelLayout> layout = qtChannelLayout(description);
    if (!layout)
        return {};
    // The low 16 bits of a layout tag hold its channel count. When the tag has no known bitmap,
    // six channels are taken as 5.1 (63 sets the six lowest bits, centre and LFE among them); for
    // other counts no centre or LFE is assumed.
    const uint32_t count = layout->tag & 0xFFFF;
    uint32_t bitmap = 0;
    if (!qtChannelBitmapForLayoutTag(layout->tag, &bitmap))
        bitmap = count == 6 ? 63 : 0;
    KRAc3Config config;
    config.lfeon = (bitmap >> 3) & 1;
    // acmod counts the full-range channels only, so the LFE is taken off first: 5.1 has count 6
    // and lfeon 1, which leaves 5 and ends at acmod 7.
    const uint32_t n = count - uint32_t(config.lfeon);
    const bool centre = (bitmap & 4) != 0;
    switch (n) {
    case 1:
        config.acmod = 1;
        break;
    case 2:
        config.acmod = 2;
        break;
    case 3:
        // Three channels are either left, centre and right (3) or left, right and one surround
        // (4); the centre bit decides. Four channels are told apart in the same way.
        config.acmod = centre ? 3 : 4;
        break;
    case 4:
        config.acmod = centre ? 5 : 6;
        break;
    default:
        config.acmod = 7;
        break;
    }
    if (description.sampleRate == 48000)
        config.fscod = 0;
    else if (description.sampleRate == 44100)
        config.fscod = 1;
    else if (description.sampleRate == 32000)
        config.fscod = 2;
    else
        config.fscod = 3;
    // These three values are constants and are not derived from the stream.
    config.bsid = 8;
    config.bsmod = 0;
    config.bitRateCode = 15;
    return makeAc3ConfigRecord(config);
}

// Makes a framework track for each source track, with the class chosen by media type, and replaces
// the track list at the end. A text track that is not the chapter track gets no entry, so
// positions in the list need not match those in the movie; source tracks are therefore found by
// id.
void KRQTImporter::movieLoaded()
{
    _chapterId = int32_t(_sourceFile->chapterTrackId());
    convertMetadata();

    std::vector<KRTrackRef> list;
    for (const QTTrack& source : _sourceFile->tracks()) {
        // A track without a sample description is still listed, with the format "Unknown"; the
        // branches below test the description before they read from it.
        const uint32_t dataFormat = source.description ? source.description->dataFormat : 0;
        const QString format = source.description ? formatForDataFormat(dataFormat)
                                                  : QStringLiteral("Unknown");
        const auto [cleanWidth, cleanHeight] = source.cleanDimensions();
        KRTrackRef track;
        if (source.mediaType == qtFourCC("vide")) {
            if (format == KRFormatNameText) {
                auto subtitle = std::make_shared<KRSubtitleTrack>();
                subtitle->setTrackWidth(80);
                track = subtitle;
            } else {
                auto video = std::make_shared<KRVideoTrack>();
                video->setTrackWidth(float(cleanWidth));
                video->setTrackHeight(float(cleanHeight));
                if (source.description) {
                    const QTSampleDescription& d = *source.description;
                    video->setWidth(d.width);
                    video->setHeight(d.height);
                    const auto pasp = d.extension(qtFourCC("pasp"));
                    const auto clap = d.extension(qtFourCC("clap"));
                    // Reads a big-endian 32-bit number without checking bounds. The size tests
                    // before its uses cover this: "pasp" is read up to byte 8 and "clap" up to
                    // byte 32, and a shorter box is passed over.
                    auto be32 = [](const QByteArray& b, qsizetype at) {
                        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                               uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
                    };
                    if (pasp && pasp->size() >= 8) {
                        video->setHSpacing(be32(*pasp, 0));
                        video->setVSpacing(be32(*pasp, 4));
                    }
                    if (clap && clap->size() >= 32) {
                        video->cleanApertureWidthN = be32(*clap, 0);
                        video->cleanApertureWidthD = be32(*clap, 4);
                        video->cleanApertureHeightN = be32(*clap, 8);
                        video->cleanApertureHeightD = be32(*clap, 12);
                        video->horizOffN = be32(*clap, 16);
                        video->horizOffD = be32(*clap, 20);
                        video->vertOffN = be32(*clap, 24);
                        video->vertOffD = be32(*clap, 28);
                    }
                    // The spacing is derived only where the file says nothing itself: the mere
                    // presence of a "pasp" or "clap" box turns this off, even if the box was too
                    // short to be read above.
                    if (!pasp && !clap && uint64_t(cleanWidth) != d.width) {
                        const auto [h, v] = pixelAspect(uint64_t(cleanWidth), uint64_t(cleanHeight), d.width,
                                                        d.height);
                        if (h != 0 && v != 0) {
                            video->setHSpacing(h);
                            video->setVSpacing(v);
                        }
                    }
                }
                track = video;
            }
        } else if (source.mediaType == qtFourCC("soun")) {
            auto audio = std::make_shared<KRAudioTrack>();
            const std::optional<QTChannelLayout> layout =
                source.description ? qtChannelLayout(*source.description) : std::nullopt;
            if (layout) {
                audio->setChannelLayoutTag(layout->tag);
                // The tag 0x650002, for example, means 2 channels. A tag with 0 in its low half
                // does not carry a count, and the number of channel descriptions is used in its
                // place.
                const uint32_t channels = layout->tag & 0xFFFF;
                audio->setChannels(channels != 0 ? channels : layout->descriptions);
            } else {
                std::fprintf(stderr, "Error: unable to read the sound description, guessing 1 channel\n");
                audio->setChannels(1);
            }
            // Set after the branches above, so that the source count also covers the guessed
            // single channel.
            audio->setSourceChannels(audio->channels());
            track = audio;
        } else if (source.mediaType == qtFourCC("text")) {
            // Only the chapter track becomes a track; another text track
            // (subtitles, as ffmpeg writes them with the "text" tag) is
            // passed over, and said so.
            if (source.trackId != _sourceFile->chapterTrackId()) {
                std::fprintf(stderr, "QuickTime: text track %u is not the movie's chapter track and is left out\n",
                             unsigned(source.trackId));
                continue;
            }
            auto chapters = std::make_shared<KRChapterTrack>();
            for (const QTChapter& chapter : _sourceFile->chapters()) {
                // A chapter without a time scale is dropped, since its start could not be divided
                // into seconds. With one, a start of 1500 at 600 units a second is 2.5 seconds,
                // stored as 2500 milliseconds.
                if (chapter.timeScale == 0)
                    continue;
                const float seconds = float(chapter.startValue) / float(chapter.timeScale);
                chapters->addChapter(chapter.title, uint64_t(seconds * 1000.0f));
            }
            track = chapters;
        } else if (source.mediaType == qtFourCC("sbtl")) {
            auto subtitle = std::make_shared<KRSubtitleTrack>();
            subtitle->setTrackWidth(float(cleanWidth));
            subtitle->setTrackHeight(float(cleanHeight));
            subtitle->setWidth(uint64_t(cleanWidth));
            subtitle->setHeight(uint64_t(cleanHeight));
            track = subtitle;
        } else if (source.mediaType == qtFourCC("clcp")) {
            track = std::make_shared<KRClosedCaptionTrack>();
        } else {
            track = std::make_shared<KRTrack>();
        }
        // From here on the settings are common to all track classes. The id set here is the
        // source's, under which the later methods find the track again.
        track->setFormat(format);
        track->setId(source.trackId);
        track->setSourceURL(_fileURL);
        if (!source.name.isEmpty())
            track->setName(decodeTrackName(source.name));
        track->setLanguage(languageForCode(source.language));
        track->setEnabled(source.enabled);
        if (source.timeScale != 0)
            track->setDuration(source.mediaDuration / source.timeScale * 1000);
        // For a track with varying sample sizes this walks the whole size table, so opening a long
        // movie takes time in proportion to its samples.
        track->setDataLength(sampleDataSize(_sourceFile->handle(), source));
        // Comes after the setters, so that values read from the file do not leave the track marked
        // as edited.
        track->setIsEdited(false);
        list.push_back(track);
    }
    setTracks(std::move(list));
}

// Collects tags from several places, and the order of the steps sets which one prevails: the
// common user data keys give way to iTunes items, while the QuickTime metadata and then the
// remaining user data keys are set without that test.
void KRQTImporter::convertMetadata()
{
    // The movie's iTunes-style items, as the framework reads them from any
    // MP4 family file.
    auto metadata = std::make_shared<KRMetadata>(_fileURL, _sourceFile->handle());
    // A snapshot taken before any tag is added. The test below therefore looks at the iTunes items
    // alone and not at tags set by an earlier key in the same loop.
    const QVariantMap fromITunes = metadata->tagsDict();

    // Where the user data holds several items of one type, the last one counts. No value means
    // that the type does not occur, which differs from an item with empty text.
    auto last = [this](uint32_t type) -> std::optional<QString> {
        std::optional<QString> found;
        for (const QTUserDataItem& item : _sourceFile->userData())
            if (item.type == type)
                found = item.text;
        return found;
    };
    // The common keys stand below the iTunes items: they only fill what
    // those left empty.
    for (const QTUserDataKey& key : qtCommonUserDataKeys())
        if (const auto value = last(key.type); value && !fromITunes.contains(key.tag))
            metadata->setTag(*value, key.tag);
    for (const auto& [tag, value] : qtQuickTimeMetadata(_fileURL.toLocalFile()))
        metadata->setTag(value, tag);
    for (const QTUserDataKey& key : qtUserDataKeys())
        if (const auto value = last(key.type))
            metadata->setTag(*value, key.tag);
    // Cleared after the last setTag, for the same reason as with the tracks.
    metadata->setIsEdited(false);
    setMetadata(metadata);
}

// Looks up by sourceId, which stays the id in the input movie; the track's Id is used in cleanUp
// for the written track. The result can be null, and the callers test for it.
const QTTrack* KRQTImporter::sourceTrack(const KRTrack& track) const
{
    return _sourceFile->trackWithTrackID(track.sourceId());
}

uint32_t KRQTImporter::timescaleForTrack(const KRTrack& track)
{
    const QTTrack* source = sourceTrack(track);
    return source ? source->timeScale : 0;
}

// Gives the stored pixel size, not the track width at which the picture is shown. Tracks that are
// not a KRVideoTrack or derived from it get an empty size.
KRFrameSize KRQTImporter::sizeForTrack(const KRTrack& track)
{
    if (const auto* video = dynamic_cast<const KRVideoTrack*>(&track))
        return {float(video->width()), float(video->height())};
    return {};
}

// Answers the decoder's setup data in the form each format needs: the decoder configuration out of
// the "esds" for MPEG-4 video and AAC, the "avcC" box as it is for H.264, a built record for AC-3
// and a trimmed cookie for ALAC. An empty array means that there is none.
QByteArray KRQTImporter::magicCookieForTrack(const KRTrack& track)
{
    const QTTrack* source = sourceTrack(track);
    if (!source || !source->description)
        return {};
    const QTSampleDescription& d = *source->description;
    if (source->mediaType == qtFourCC("vide")) {
        if (d.dataFormat == qtFourCC("mp4v")) {
            const auto esds = d.extension(qtFourCC("esds"));
            if (!esds)
                return {};
            // The buffer handed out belongs to this method: its bytes are copied into the array
            // before it is freed. Starting from null and 0 makes the result empty, and the free
            // harmless, when no configuration is handed out.
            uint8_t* config = nullptr;
            uint32_t length = 0;
            extractDecoderConfig(reinterpret_cast<const uint8_t*>(esds->constData()), size_t(esds->size()), &config,
                                 &length, true);
            QByteArray bytes(reinterpret_cast<const char*>(config), qsizetype(length));
            std::free(config);
            return bytes;
        }
        if (d.dataFormat == qtFourCC("avc1"))
            return d.extension(qtFourCC("avcC")).value_or(QByteArray());
        return {};
    }
    if (source->mediaType != qtFourCC("soun"))
        return {};
    const KRAudioStreamDescription asbd = streamDescription(d);
    // This covers "mp4a", which streamDescription renames, as well as a track whose own code is
    // "aac ".
    if (asbd.formatID == qtFourCC("aac ")) {
        // The cookie holds the elementary stream descriptor, on its own or
        // inside the "wave" box; the descriptor's own box is looked for.
        QByteArray esds = d.extension(qtFourCC("esds")).value_or(QByteArray());
        if (esds.isEmpty())
            if (const auto wave = d.extension(qtFourCC("wave")))
                esds = qtReadBoxes(*wave, 0)[qtFourCC("esds")];
        if (esds.isEmpty())
            return {};
        uint8_t* config = nullptr;
        uint32_t length = 0;
        extractDecoderConfig(reinterpret_cast<const uint8_t*>(esds.constData()), size_t(esds.size()), &config,
                             &length, true);
        QByteArray bytes(reinterpret_cast<const char*>(config), qsizetype(length));
        std::free(config);
        return bytes;
    }
    // The second id is the "ms" form of AC-3, 0x6D732000, which streamDescription passes on
    // unchanged.
    if (asbd.formatID == qtFourCC("ac-3") || asbd.formatID == (0x6D730000u | 0x2000))
        return ac3RecordFromLayout(d);
    if (asbd.formatID == qtFourCC("alac")) {
        QByteArray cookie = qtMagicCookie(d);
        // Removes 24 bytes in front and 8 at the end: a cookie of 56 bytes leaves the 24 in the
        // middle. At 49 bytes 17 remain; a shorter cookie is passed on whole.
        if (cookie.size() >= 49)
            cookie = cookie.mid(24, cookie.size() - 24 - 8);
        return cookie;
    }
    return {};
}

// Tracks that are not audio in the source, or not found there, are left to the base class. An
// audio track without a sample description gives an empty stream description.
KRAudioStreamDescription KRQTImporter::audioDescriptionForTrack(const KRTrack& track)
{
    const QTTrack* source = sourceTrack(track);
    if (!source || source->mediaType != qtFourCC("soun"))
        return KRFileImporterBase::audioDescriptionForTrack(track);
    if (!source->description) {
        std::fprintf(stderr, "Error: unable to read the audio stream basic description\n");
        return {};
    }
    return streamDescription(*source->description);
}

void KRQTImporter::startReading()
{
    KRFileImporterBase::startReading();
    // The reading states hang on the input tracks before the thread starts,
    // so that only the thread changes them and cleanUp finds them.
    std::vector<std::pair<MP4TrackId, std::shared_ptr<MovDemuxHelper>>> helpers;
    for (const KRTrackRef& track : inputTracks()) {
        // A reference, so that the assignment below stores the helper in the track itself, where
        // cleanUp looks for it. The state is cast back to MovDemuxHelper without a check, so
        // nothing of another type may be put there for these tracks.
        auto& state = track->muxerHelper()->demuxState;
        if (!state) {
            auto helper = std::make_shared<MovDemuxHelper>();
            const QTTrack* source = _sourceFile->trackWithTrackID(track->sourceId());
            // A total of 0, also used when the source track is not found, turns off the progress
            // computation in demux and with it a division by zero.
            helper->totalSampleNumber = source ? source->sampleCount : 0;
            state = helper;
        }
        helpers.emplace_back(track->sourceId(), std::static_pointer_cast<MovDemuxHelper>(state));
    }
    // The list is captured by value, so the thread shares ownership of the helpers and does not
    // depend on this method's local variables.
    startDemuxThread(QStringLiteral("QuickTime Demuxer"), [this, helpers] { demux(helpers); });
}

// Goes over each track's table twice, first for the smallest display offset and then for the
// samples, because the shift must be known before the first sample leaves. A sample that cannot be
// read ends its own track with a warning, and the next track is still read.
void KRQTImporter::demux(const std::vector<std::pair<MP4TrackId, std::shared_ptr<MovDemuxHelper>>>& helpers)
{
    MP4FileRef handle = _sourceFile->handle();
    const size_t n = helpers.size();
    size_t tablesRead = 0;
    for (size_t k = 0; k < n && !isCancelled(); ++k) {
        const MP4TrackId id = helpers[k].first;
        MovDemuxHelper& helper = *helpers[k].second;
        const QTTrack* source = _sourceFile->trackWithTrackID(id);
        if (!source)
            continue;
        const uint32_t count = source->sampleCount;
        // The smallest display offset of the table. MP4 rendering offsets
        // cannot be negative: when the smallest is, every sample goes out
        // that much later and the edits follow them (cleanUp). Offsets
        // that are all positive stay as they are: no edit could take back
        // a shift of them where an edit starts at the media's beginning,
        // and without one the pictures would show early.
        bool first = true;
        for (MP4SampleId j = 1; j <= count; ++j) {
            // Offsets of -1000, 0 and 1000 give a minimum of -1000. The samples then leave with 0,
            // 1000 and 2000, and cleanUp moves an edit that starts at 0 to 1000, so the same
            // picture is shown first.
            const int64_t offset = signedOffset(MP4GetSampleRenderingOffset(handle, id, j));
            if (first || offset < helper.minDisplayOffset)
                helper.minDisplayOffset = offset;
            first = false;
        }
        for (MP4SampleId j = 1; j <= count; ++j) {
            if (isCancelled())
                break;
            // The table's size is checked against the file before any
            // memory is taken for it: a damaged table must not make us
            // allocate gigabytes.
            const uint32_t size = MP4GetSampleSize(handle, id, j);
            if (uint64_t(size) > _sourceFile->fileSize()) {
                std::fprintf(stderr, "QuickTime Demuxer: sample %u of track %u is larger than the file\n", j, id);
                addReadWarning(QStringLiteral("track %1 ends at sample %2 of %3, which is larger than the file")
                                   .arg(id)
                                   .arg(j)
                                   .arg(count));
                break;
            }
            // The library reads into the sample's own room.
            KRSampleRef sample = KRSampleBuffer::withRoom(size);
            uint8_t* bytes = sample->data();
            // Passed in as the room available and returned as the number of bytes read, to which
            // the sample is shrunk afterwards.
            uint32_t read = size;
            MP4Timestamp start = 0;
            MP4Duration duration = 0;
            MP4Duration renderingOffset = 0;
            bool sync = false;
            if (!MP4ReadSample(handle, id, j, &bytes, &read, &start, &duration, &renderingOffset, &sync)) {
                addReadWarning(QStringLiteral("track %1 ends at sample %2 of %3, which could not be read")
                                   .arg(id)
                                   .arg(j)
                                   .arg(count));
                break;
            }
            helper.currentSampleId++;
            // Added before the timestamp is taken, so the timestamp includes the sample's own
            // duration: two samples of 1001 get 1001 and 2002. The start time the library reports
            // is not used.
            helper.currentTime += duration;
            sample->shrink(read);
            sample->duration = duration;
            // The minimum is clamped to 0, so a table with only positive offsets passes unchanged,
            // and a shifted offset cannot fall below 0.
            sample->offset = signedOffset(renderingOffset) - std::min<int64_t>(helper.minDisplayOffset, 0);
            sample->timestamp = helper.currentTime;
            sample->isSync = sync ? 1 : 0;
            sample->trackId = id;
            enqueue(sample);
            // Each track has an equal share of the bar whatever its length: halfway through the
            // second of two tracks this is 50 / 2 + 1 / 2 * 100 = 75.
            if (helper.totalSampleNumber > 0)
                setProgress(float(helper.currentSampleId) / float(helper.totalSampleNumber) * 100.0f / float(n) +
                            float(tablesRead) / float(n) * 100.0f);
        }
        // Also counted when the track ended early, so the next track's progress starts at its full
        // share.
        tablesRead++;
    }
    // Reached after a cancel and after read errors as well, so the end of reading is signalled in
    // those cases too.
    setDone();
}

// Carries the source's edits over to the written tracks, converted to the output's movie time
// scale, and sets each track header's duration to match. A track passed over by one of the early
// steps keeps the edits it already has.
bool KRQTImporter::cleanUp(MP4FileRef file)
{
    // Must come first: the thread writes minDisplayOffset and reads through the same source handle
    // that is used below.
    waitForDemuxThread();
    MP4FileRef handle = _sourceFile->handle();
    const uint32_t sourceScale = _sourceFile->movieTimeScale();
    const uint32_t writtenScale = MP4GetTimeScale(file);
    // Without a movie time scale the edits' durations mean nothing: the
    // written tracks keep the edits the muxer gave them.
    if (!file || sourceScale == 0 || writtenScale == 0)
        return true;
    for (const KRTrackRef& track : outputTracks()) {
        const MP4TrackId source = track->sourceId();
        const MP4TrackId written = track->Id();
        // Passes over tracks that were not written to the output and those whose source id this
        // movie does not know. After this test the lookup by source id further down cannot give
        // null.
        if (written == MP4_INVALID_TRACK_ID || !_sourceFile->trackWithTrackID(source))
            continue;
        // Stays 0, meaning no shift, when the input track or its reading state does not exist.
        int64_t minDisplayOffset = 0;
        if (const KRTrackRef input = inputTrackWithTrackID(source); input && input->hasMuxerHelper())
            if (const auto helper = std::static_pointer_cast<MovDemuxHelper>(input->muxerHelper()->demuxState))
                minDisplayOffset = helper->minDisplayOffset;

        struct Edit {
            // In media units, or -1 for an empty edit, which shows nothing for its duration.
            int64_t mediaStart;
            uint64_t duration;  // source movie time scale
            bool dwell;
        };
        std::vector<Edit> list;
        const uint32_t count = MP4GetTrackNumberOfEdits(handle, source);
        for (MP4EditId e = 1; e <= count; ++e) {
            const MP4Timestamp start = MP4GetTrackEditMediaStart(handle, source, e);
            const MP4Duration duration = MP4GetTrackEditDuration(handle, source, e);
            if (duration == MP4_INVALID_DURATION || duration == 0)
                continue;
            // An empty edit can arrive as the library's 64-bit invalid time or as the 32-bit
            // pattern of -1; both become -1 here.
            const bool empty = start == MP4_INVALID_TIMESTAMP || start == 0xFFFFFFFFu;
            list.push_back({empty ? -1 : int64_t(start), duration, MP4GetTrackEditDwell(handle, source, e) == 1});
        }
        // A track without an edit list plays its whole media once, as one
        // edit from the media's start would say. That edit is written only
        // when it has a shift to hide; otherwise the track stays without
        // one, as in the source: ffmpeg's reader moves the first picture of
        // reordered video to the start of an edit list, which would show it
        // early by its display offset.
        const bool plain = count == 0 && minDisplayOffset >= 0;
        if (count == 0) {
            const QTTrack* from = _sourceFile->trackWithTrackID(source);
            if (from->timeScale == 0)
                continue;
            // Edit durations count in the movie's time scale, so the media duration is converted
            // before it joins the list, where the entries are all rescaled alike.
            const uint64_t duration = MP4ConvertFromTrackDuration(handle, source, from->mediaDuration, sourceScale);
            if (duration == 0 || duration == MP4_INVALID_DURATION)
                continue;
            list.push_back({0, duration, false});
        }
        // Deletes the first edit again and again, since the remaining ones move up. The break
        // prevents an endless loop when a deletion fails. The tests that can skip the track lie
        // before this point, so its old edits are not lost without a replacement having been
        // worked out.
        while (MP4GetTrackNumberOfEdits(file, written) > 0)
            if (!MP4DeleteTrackEdit(file, written, 1))
                break;
        uint64_t total = 0;
        // No edit is written for such a track, but its duration is still needed for the track
        // header; the emptied list makes the loop below do nothing.
        if (plain) {
            for (const Edit& edit : list)
                total += uint32_t(double(edit.duration) / double(sourceScale) * double(writtenScale));
            list.clear();
        }
        for (const Edit& edit : list) {
            // An empty edit is not shifted: its -1 must stay as it is, because the cast to
            // MP4Timestamp below turns it back into the invalid time that marks the edit as empty.
            int64_t mediaStart = edit.mediaStart;
            // Samples with negative display offsets went out later by the
            // smallest of them; the edit follows them.
            if (minDisplayOffset < 0 && mediaStart != -1)
                mediaStart -= minDisplayOffset;
            // Converts through seconds: 5000 units at 1000 a second become 3000 at 600. The cast
            // cuts off a fraction of a unit.
            const uint64_t duration =
                uint32_t(double(edit.duration) / double(sourceScale) * double(writtenScale));
            // The invalid edit id appends the edit, so the source's order is kept.
            MP4AddTrackEdit(file, written, MP4_INVALID_EDIT_ID, MP4Timestamp(mediaStart), duration, edit.dwell);
            total += duration;
        }
        // The header gets the sum of the durations as rounded for the edits, not a separately
        // converted total, so the two agree exactly.
        MP4SetTrackIntegerProperty(file, written, "tkhd.duration", total);
    }
    return true;
}
