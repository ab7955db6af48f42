/*
 * Turns the tracks of a transport stream into importer tracks and their packets into samples for
 * the muxer. open reads the asset, which the other methods then rely on; startReading makes one
 * AVFDemuxHelper per usable track and starts the demux thread. The thread unwraps each packet's
 * 33-bit times, converts them to the track's time scale, splits AAC and AC-3 packets into frames,
 * and holds each sample until the next one of its track shows how long it lasts. The helper closes
 * jumps in the timestamps and records what stretch was shown. cleanUp waits for the thread and
 * then writes the edit lists from the helpers.
 */
#include "importers/mpegts/KRAVFImporter.h"

// Built only where libavformat is there to read transport streams.
#ifdef VANTREL_HAVE_AVFORMAT

#include <QHash>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/model/KRAudioTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/elementary/Ac3Frames.h"
#include "importers/elementary/AdtsFrames.h"
#include "importers/h264/H264AvcConfiguration.h"
#include "importers/h264/H264NalUnits.h"
#include "importers/quicktime/QTMovie.h"

namespace {

constexpr int64_t kTransportTimeScale = 90000;
// 2^33 ticks of 1/90000 s last about 26.5 hours, so a long recording, or one whose clock started
// high, can pass the wrap.
constexpr int64_t kWrap = int64_t(1) << 33;  // transport stream times count 33 bits

// The step from one 33-bit time to the next, taken as the shorter way round.
int64_t wrappedDelta(int64_t from, int64_t to)
{
    // The remainder has the sign of the difference, so it is first brought into 0..kWrap-1, and
    // the upper half then stands for steps back. From 8589934000 to 3000 the result is 3592,
    // across the wrap; from 6000 to 3000 it is -3000.
    int64_t delta = (to - from) % kWrap;
    if (delta < 0)
        delta += kWrap;
    if (delta >= kWrap / 2)
        delta -= kWrap;
    return delta;
}

int64_t rescale(int64_t value, int64_t from, int64_t to)
{
    if (from == to || from == 0)
        return value;
    // The product of a long time and a time scale can exceed 64 bits, so it is formed in 128.
    const __int128 product = __int128(value) * to;
    __int128 result = product / from;
    // Division truncates toward zero, which would make the steps around 0 uneven. Going from 90000
    // to 48000, a value of -1 is about -0.53; it truncates to 0 and is then lowered to -1.
    if (product % from != 0 && product < 0)
        result -= 1;  // round toward minus infinity, so steps stay even
    return int64_t(result);
}

// One sample on its way: its bytes, sync flag and source times, until the
// next sample of its track gives its duration.
struct PendingSample {
    KRSampleRef bytes;
    bool sync = false;
    AVFDemuxHelper::Timing timing;
};

// What the demux thread keeps per input track.
struct TrackReader {
    uint32_t sourceId = 0;
    uint32_t subType = 0;
    int64_t timeScale = kTransportTimeScale;
    // 0 for video and subtitles, and for audio whose frame length is unknown. It decides in demux
    // whether a packet is split into frames, and where the step for untimed packets comes from.
    int64_t frameDuration = 0;  // audio: samples per frame, in the time scale
    std::shared_ptr<AVFDemuxHelper> helper;
    bool started = false;
    // The last 33-bit time, against which the next one is measured. It advances together with
    // unwrappedDecode, which adds up the steps and therefore neither wraps nor starts at the
    // stream's own clock.
    int64_t lastRawDecode = 0;
    int64_t unwrappedDecode = 0;  // from the first decoding time on, 1/90000 s
    bool pending = false;
    PendingSample sample;
    // Needed only for a track's final sample, which has no successor to give its duration.
    int64_t lastPacketDuration = 0;
    // How far a packet without times follows the one before, 1/90000 s.
    int64_t untimedStep = 0;
};

// An H.264 access unit as MP4 samples hold it: each NAL unit behind a
// 4-byte length, the access unit delimiters left out. Sync when it holds
// an IDR slice.
KRSampleRef lengthPrefixed(std::span<const uint8_t> annexB, bool* idr)
{
    // Works in two passes: the first adds up the room needed, the second writes. Both must skip
    // exactly the same units, or the second would write past the room that was reserved.
    const std::vector<std::span<const uint8_t>> units = splitAnnexB(annexB);
    size_t total = 0;
    for (std::span<const uint8_t> unit : units)
        if (!unit.empty() && nalUnitType(unit[0]) != h264::kNalAccessUnitDelimiter)
            total += 4 + unit.size();
    // Written in place into the sample's own room.
    KRSampleRef sample = KRSampleBuffer::withRoom(total);
    uint8_t* at = sample->data();
    *idr = false;
    for (std::span<const uint8_t> unit : units) {
        // An empty unit has no header byte, so its emptiness is tested before unit[0] is read.
        if (unit.empty() || nalUnitType(unit[0]) == h264::kNalAccessUnitDelimiter)
            continue;
        if (nalUnitType(unit[0]) == h264::kNalIdrSlice)
            *idr = true;
        // The length goes out most significant byte first: a unit of 300 bytes is preceded by 00
        // 00 01 2C.
        const uint32_t length = uint32_t(unit.size());
        *at++ = uint8_t(length >> 24);
        *at++ = uint8_t(length >> 16);
        *at++ = uint8_t(length >> 8);
        *at++ = uint8_t(length);
        std::memcpy(at, unit.data(), unit.size());
        at += unit.size();
    }
    return sample;
}

}  // namespace

// Gives offset and size of each frame within the packet and copies nothing. AAC frames lose their
// ADTS header, whose content goes into the codec configuration instead: two frames of 207 and 307
// bytes with 7-byte headers give (7, 200) and (214, 300). AC-3 frames stay whole.
std::vector<std::pair<size_t, size_t>> avfAudioFrames(uint32_t subType, const uint8_t* data, size_t size)
{
    std::vector<std::pair<size_t, size_t>> frames;
    size_t at = 0;
    bool framed = false;  // the packet starts with a frame header
    if (subType == qtFourCC("aac ") || subType == qtFourCC("aach")) {
        while (at < size) {
            AdtsHeader header;
            const std::span<const uint8_t> rest(data + at, size - at);
            if (!parseAdtsHeader(rest, &header))
                break;
            // Set before the length is checked, so that a packet whose only frame is cut short
            // yields no frame at all, instead of being passed on whole by the fallback at the end.
            framed = true;
            if (header.frameLength > rest.size())
                break;
            const std::span<const uint8_t> frame = rest.first(header.frameLength);
            if (header.rawDataBlocks <= 1) {
                frames.emplace_back(at + header.headerLength, header.frameLength - header.headerLength);
            } else {
                // An ADTS frame may carry several raw data blocks, and each becomes a frame of its
                // own. The blocks point into the packet, so the distance from its start is the
                // offset. If the split fails, the frame is skipped and the walk goes on behind it.
                std::vector<std::span<const uint8_t>> blocks;
                if (splitAdtsFrame(frame, header, &blocks))
                    for (std::span<const uint8_t> block : blocks)
                        frames.emplace_back(size_t(block.data() - data), block.size());
            }
            at += header.frameLength;
        }
    } else if (subType == qtFourCC("ac-3")) {
        while (at < size) {
            Ac3SyncFrameHeader header;
            const std::span<const uint8_t> rest(data + at, size - at);
            // A frame size of 0 would leave the position where it is and make the loop endless.
            if (!parseAc3SyncFrameHeader(rest, &header) || header.frameSize == 0)
                break;
            framed = true;
            if (header.frameSize > rest.size())
                break;
            frames.emplace_back(at, header.frameSize);
            at += header.frameSize;
        }
    }
    // Without a recognised header at its start, or for a codec that is not split here, the whole
    // packet counts as one frame.
    if (!framed)
        frames.emplace_back(0, size);
    return frames;
}

// ---- The timeline of a track --------------------------------------------------

AVFDemuxHelper::AVFDemuxHelper(uint32_t timeScale, int64_t maxStep)
    : _timeScale(timeScale)
    , _maxStep(maxStep)
{
}

// Places a sample on a gapless output timeline and answers the duration of the sample before it;
// the first sample gets no answer. Output decoding times always increase, since a step that is
// zero, negative or above _maxStep is replaced by the last good one, or by 1 if there was none.
std::optional<int64_t> AVFDemuxHelper::addSample(int64_t decodeTime, int64_t presentationTime, Timing* timing)
{
    std::optional<int64_t> previousDuration;
    if (_started) {
        const int64_t step = decodeTime + _correctionValue - _lastOutputDecode;
        if (step > 0 && step <= _maxStep) {
            previousDuration = step;
            _lastStep = step;
        } else {
            // The timestamps jumped: the sample before keeps the step before
            // it, the timeline goes on from its end, and the place and the
            // new correction are kept for the edits.
            const int64_t kept = _lastStep > 0 ? _lastStep : 1;
            previousDuration = kept;
            // The correction is worked out afresh from the source time, not added to the old one.
            // With decoding times 0, 3000, 6000, 906000 and a limit of 90000, the last step is
            // refused: 6000 + 3000 - 906000 = -897000, which puts the sample at 9000. The next
            // one, at 909000, is again a normal step of 3000.
            _correctionValue = _lastOutputDecode + kept - decodeTime;
            // Stored with its sign turned, so that a source time minus the stored value gives the
            // output time: 906000 - 897000 = 9000.
            _discontinuity.push_back({presentationTime, -_correctionValue, _timeScale});
            std::fprintf(stderr,
                         "We found a timestamp discontinuity\nCurrent presentationTimeStamp: %lld\n"
                         "Making an adjustment of %lld\n",
                         static_cast<long long>(presentationTime), static_cast<long long>(-_correctionValue));
        }
    }
    const int64_t outputDecode = decodeTime + _correctionValue;
    // The presentation time gets the same correction as the decoding time, which keeps the
    // distance between them as the source had it.
    const int64_t outputPresentation = presentationTime + _correctionValue;
    // Smallest and largest are tracked over all samples, because with reordered pictures neither
    // the first nor the last one decoded needs to be the first or last one shown.
    if (!_started || outputPresentation < _firstPresentation)
        _firstPresentation = outputPresentation;
    if (!_started || outputPresentation > _lastPresentation)
        _lastPresentation = outputPresentation;
    _started = true;
    _lastOutputDecode = outputDecode;
    timing->outputDecodeTime = outputDecode;
    timing->presentationOffset = presentationTime - decodeTime;
    timing->sourcePresentationTime = presentationTime;
    return previousDuration;
}

// Answers at least 1, so the final sample never ends up with a duration of zero.
int64_t AVFDemuxHelper::lastDuration(int64_t known) const
{
    if (known > 0)
        return known;
    return _lastStep > 0 ? _lastStep : 1;
}

// To be called once the last sample has been added. With the last decoding time at 9000, the
// latest presentation at 12000 and a duration of 3000, the end is 15000. Without any sample the
// end is left as it was.
void AVFDemuxHelper::finish(int64_t lastDuration)
{
    // Reordered pictures end after the last decoded one: the end is that of
    // the picture shown last.
    if (_started)
        _end = std::max(_lastOutputDecode, _lastPresentation) + lastDuration;
}

// Searches from the newest jump back, so the latest one recorded before the time wins. The
// comparison is strict: the sample at which a jump was found does not yet count as being after it.
// Before any jump the correction is 0.
int64_t AVFDemuxHelper::correctionBefore(int64_t sourceTime) const
{
    for (auto it = _discontinuity.rbegin(); it != _discontinuity.rend(); ++it)
        if (it->presentationTime < sourceTime)
            return it->correction;
    return 0;
}

// ---- The importer ---------------------------------------------------------------

bool KRAVFImporter::open(KRError*)
{
    // The asset exists even for a stream that could not be read; it then has no tracks, and
    // opening succeeds with an empty list.
    _localAsset = AVFAsset::assetWithPath(_fileURL.toLocalFile());

    std::vector<KRTrackRef> list;
    for (const AVFAssetTrack& source : _localAsset->tracks()) {
        KRTrackRef track;
        switch (source.mediaType) {
        case AVFMediaType::Video: {
            auto video = std::make_shared<KRVideoTrack>();
            // The display size: the pixels stretched by their aspect.
            double displayWidth = source.width;
            if (source.pixelAspectH > 0 && source.pixelAspectV > 0) {
                // Only the display width is stretched; the stored width and height stay in pixels.
                // A 1440 pixel wide picture with an aspect of 4:3 is shown 1920 wide.
                displayWidth = double(source.width) * source.pixelAspectH / source.pixelAspectV;
                video->setHSpacing(source.pixelAspectH);
                video->setVSpacing(source.pixelAspectV);
            }
            video->setTrackWidth(float(displayWidth));
            video->setTrackHeight(float(source.height));
            video->setWidth(source.width);
            video->setHeight(source.height);
            track = video;
            break;
        }
        case AVFMediaType::Audio: {
            auto audio = std::make_shared<KRAudioTrack>();
            uint32_t channels = source.channels;
            uint32_t tag = 0;
            KRAc3Config ac3;
            // For AC-3 the channel mode in the first frame gives both the channel count and the
            // layout. If that frame is missing or unreadable, the layout is chosen from the count
            // libavformat reported.
            if (source.mediaSubType == qtFourCC("ac-3") &&
                readAc3SyncFrame(reinterpret_cast<const uint8_t*>(source.firstFrame.constData()),
                                 size_t(source.firstFrame.size()), &ac3))
                ac3ChannelsForMode(ac3.acmod, ac3.lfeon, &channels, &tag);
            else
                tag = qtLayoutTagForChannels(channels);
            audio->setChannels(channels > 0 ? channels : 1);
            audio->setChannelLayoutTag(tag);
            audio->setSourceChannels(audio->channels());
            track = audio;
            break;
        }
        case AVFMediaType::Subtitle:
            track = std::make_shared<KRSubtitleTrack>();
            break;
        case AVFMediaType::Other:
            track = std::make_shared<KRTrack>();
            break;
        }
        track->setFormat(formatForSubType(source.mediaSubType));
        track->setId(source.trackID);
        track->setSourceURL(_fileURL);
        track->setDataLength(source.totalSampleDataLength);
        const QByteArray language = source.languageCode.toLatin1();
        track->setLanguage(QString::fromUtf8(languageByIso6392(language.constData()).englishName));
        track->setDuration(uint64_t(std::max<int64_t>(source.duration, 0) / kTransportTimeScale * 1000));
        track->setEnabled(true);
        track->setIsEdited(false);
        list.push_back(track);
    }
    setTracks(std::move(list));
    convertMetadata();
    return true;
}

void KRAVFImporter::convertMetadata()
{
    // A transport stream carries none of the tags the tables know.
    setMetadata(std::make_shared<KRMetadata>());
}

// Without a format description the name is empty; a code that is not in the table is called
// "Unknown". The table is built on the first call and shared by later ones.
QString KRAVFImporter::formatForSubType(uint32_t subType, bool hasDescription)
{
    if (!hasDescription)
        return QString();
    static const QHash<uint32_t, QString> names = {
        {qtFourCC(".mp1"), KRFormatNameMP3},     {qtFourCC(".mp2"), KRFormatNameMP3},
        {qtFourCC(".mp3"), KRFormatNameMP3},     {qtFourCC("SRT "), KRFormatNameText},
        {qtFourCC("text"), KRFormatNameText},    {qtFourCC("SSA "), KRFormatNameSSA},
        {qtFourCC("SVQ3"), KRFormatNameSorenson3}, {qtFourCC("aac "), KRFormatNameAAC},
        {qtFourCC("aach"), KRFormatNameHEAAC},   {qtFourCC("aacp"), KRFormatNameHEAAC},
        {qtFourCC("ac-3"), KRFormatNameAC3},     {0x6D732000u, KRFormatNameAC3},
        {qtFourCC("alac"), KRFormatNameALAC},    {qtFourCC("apch"), KRFormatNameProRes},
        {qtFourCC("apcn"), KRFormatNameProRes},  {qtFourCC("apco"), KRFormatNameProRes},
        {qtFourCC("apcs"), KRFormatNameProRes},  {qtFourCC("ap4h"), KRFormatNameProRes},
        {qtFourCC("atcc"), QStringLiteral("ATSC/52 part-4")},
        {qtFourCC("avc1"), KRFormatNameH264},    {qtFourCC("c608"), KRFormatNameCEA608},
        {qtFourCC("c708"), KRFormatNameCEA708},  {qtFourCC("cn32"), KRFormatNameTimeCode},
        {qtFourCC("cn64"), KRFormatNameTimeCode}, {qtFourCC("tc64"), KRFormatNameTimeCode},
        {qtFourCC("tmcd"), KRFormatNameTimeCode}, {qtFourCC("dv5n"), QStringLiteral("DVCPro")},
        {qtFourCC("dv5p"), QStringLiteral("DVCPro")}, {qtFourCC("dvpp"), QStringLiteral("DVCPro")},
        {qtFourCC("dvc "), KRFormatNameDV},      {qtFourCC("dvcp"), KRFormatNameDV},
        {qtFourCC("dvh2"), QStringLiteral("DVCProHD")}, {qtFourCC("dvh3"), QStringLiteral("DVCProHD")},
        {qtFourCC("dvh5"), QStringLiteral("DVCProHD")}, {qtFourCC("dvh6"), QStringLiteral("DVCProHD")},
        {qtFourCC("dvhp"), QStringLiteral("DVCProHD")}, {qtFourCC("dvhq"), QStringLiteral("DVCProHD")},
        {qtFourCC("ima4"), QStringLiteral("IMA 4:1")}, {qtFourCC("jpeg"), KRFormatNamePhotoJPEG},
        {qtFourCC("lpcm"), KRFormatNamePCM},     {qtFourCC("mp1v"), KRFormatNameMPEG1},
        {qtFourCC("mp2v"), KRFormatNameMPEG2},   {qtFourCC("mp4v"), KRFormatNameMPEG4Visual},
        {qtFourCC("png "), KRFormatNamePNG},     {qtFourCC("samr"), KRFormatNameAMRNarrowBand},
        {qtFourCC("tx3g"), KRFormatNameTx3g},
    };
    return names.value(subType, QStringLiteral("Unknown"));
}

// Audio counts in samples, so a frame of 1024 samples lasts exactly 1024 units with nothing to
// round. A sample rate that is not known gives 0, and startReading then leaves the track out.
uint32_t KRAVFImporter::timescaleForTrack(const KRTrack& track)
{
    const AVFAssetTrack* source = _localAsset->trackWithTrackID(track.sourceId());
    if (!source)
        return 0;
    if (source->mediaType == AVFMediaType::Audio)
        return source->sampleRate;
    return source->naturalTimeScale;
}

// The stored pixel size, not the display size with the pixel aspect applied. Tracks other than
// video get an empty size.
KRFrameSize KRAVFImporter::sizeForTrack(const KRTrack& track)
{
    if (const auto* video = dynamic_cast<const KRVideoTrack*>(&track))
        return {float(video->width()), float(video->height())};
    return {};
}

// Builds the record from what the asset's probe collected, so it needs neither the demux thread
// nor another look at the file. A track the asset does not know gives an empty record.
QByteArray KRAVFImporter::magicCookieForTrack(const KRTrack& track)
{
    const AVFAssetTrack* source = _localAsset->trackWithTrackID(track.sourceId());
    if (!source)
        return {};
    const auto* frame = reinterpret_cast<const uint8_t*>(source->firstFrame.constData());
    const size_t frameSize = size_t(source->firstFrame.size());
    switch (source->mediaSubType) {
    case qtFourCC("avc1"): {
        // The spans only point at the asset's own byte arrays, which stay unchanged while the
        // record is built.
        std::vector<std::span<const uint8_t>> sps;
        std::vector<std::span<const uint8_t>> pps;
        for (const QByteArray& set : source->sequenceParameterSets)
            sps.emplace_back(reinterpret_cast<const uint8_t*>(set.constData()), size_t(set.size()));
        for (const QByteArray& set : source->pictureParameterSets)
            pps.emplace_back(reinterpret_cast<const uint8_t*>(set.constData()), size_t(set.size()));
        const std::vector<uint8_t> record = makeAvcConfiguration(sps, pps);
        return QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
    }
    case qtFourCC("aac "):
    case qtFourCC("aach"): {
        // The headers are cut from the AAC samples, so the profile, rate and channels they state
        // must be carried by this configuration. Audio that does not begin with an ADTS header
        // uses the stream's own codec data.
        AdtsHeader header;
        if (!parseAdtsHeader({frame, frameSize}, &header))
            return source->extradata;
        const std::vector<uint8_t> config = ascFromAdtsHeader(header);
        return QByteArray(reinterpret_cast<const char*>(config.data()), qsizetype(config.size()));
    }
    case qtFourCC("ac-3"):
        return ac3ConfigRecordFromFrame(frame, frameSize);
    default:
        return source->extradata;
    }
}

// Null for a source whose time scale was 0, and for all of them before startReading has run.
std::shared_ptr<AVFDemuxHelper> KRAVFImporter::demuxHelper(uint32_t sourceId) const
{
    const auto it = _helpers.find(sourceId);
    return it == _helpers.end() ? nullptr : it->second;
}

void KRAVFImporter::startReading()
{
    KRFileImporterBase::startReading();
    // The timelines are made here, so that cleanUp finds them whatever the
    // thread did.
    if (_helpers.empty()) {
        // Made only once: another call to startReading keeps the existing timelines, and cleanUp
        // looks at the same objects that the thread filled.
        for (const KRTrackRef& track : inputTracks()) {
            const uint32_t scale = timescaleForTrack(*track);
            if (scale == 0)
                continue;
            // A step longer than a second is a jump, not a duration.
            auto helper = std::make_shared<AVFDemuxHelper>(scale, int64_t(scale));
            _helpers[track->sourceId()] = helper;
            track->muxerHelper()->demuxState = helper;
        }
    }
    // The thread gets its own copy of the map and so shares ownership of the helpers. The importer
    // is captured by bare pointer and has to outlive the thread.
    startDemuxThread(QStringLiteral("AVFoundation Demuxer"), [this, helpers = _helpers] { demux(helpers); });
}

// Body of the demux thread. There is no early return: with no tracks, a file that cannot be opened
// again or a cancelled import, the loop ends or is skipped, and the closing steps still run, so
// whoever waits for the end is told of it.
void KRAVFImporter::demux(std::map<uint32_t, std::shared_ptr<AVFDemuxHelper>> helpers)
{
    std::map<uint32_t, TrackReader> readers;
    std::set<uint32_t> ids;
    for (const auto& [id, helper] : helpers) {
        const AVFAssetTrack* source = _localAsset->trackWithTrackID(id);
        if (!source)
            continue;
        TrackReader reader;
        reader.sourceId = id;
        reader.subType = source->mediaSubType;
        reader.timeScale = helper->timeScale();
        if (source->mediaType == AVFMediaType::Audio)
            reader.frameDuration = source->framesPerPacket;
        reader.helper = helper;
        readers.emplace(id, reader);
        ids.insert(id);
    }
    std::unique_ptr<AVFAssetReader> assetReader =
        ids.empty() ? nullptr : AVFAssetReader::readerWithPath(_localAsset->path(), ids);
    const uint64_t fileSize = _localAsset->fileSize();

    // Hands the waiting sample of a track on with its duration.
    auto send = [this](TrackReader& reader, int64_t duration) {
        // Nothing waits before a track's first sample, nor for a track that delivered none, so the
        // final round may call this for every reader.
        if (!reader.pending)
            return;
        KRSampleRef sample = std::move(reader.sample.bytes);
        sample->duration = uint64_t(std::max<int64_t>(duration, 0));
        sample->offset = reader.sample.timing.presentationOffset;
        // A reference into the waiting sample: it must be read before reader.sample is reset
        // below.
        const AVFDemuxHelper::Timing& timing = reader.sample.timing;
        // The time at which the sample is shown on the corrected timeline. The field is unsigned,
        // so a time before 0 is raised to 0 instead of turning into a huge value.
        sample->timestamp = uint64_t(std::max<int64_t>(timing.outputDecodeTime + timing.presentationOffset, 0));
        sample->isSync = reader.sample.sync ? 1 : 0;
        sample->trackId = reader.sourceId;
        reader.sample = PendingSample();
        reader.pending = false;
        enqueue(sample);
    };
    auto add = [&send](TrackReader& reader, KRSampleRef bytes, bool sync, int64_t decode, int64_t presentation) {
        AVFDemuxHelper::Timing timing;
        // The new sample's time completes the one before it. That one has to be sent before
        // reader.sample is overwritten, or its bytes would be lost.
        const std::optional<int64_t> before = reader.helper->addSample(decode, presentation, &timing);
        if (before)
            send(reader, *before);
        reader.sample = {std::move(bytes), sync, timing};
        reader.pending = true;
    };

    uint64_t packets = 0;
    AVFPacket packet;
    // The packet's bytes last only until the next call, so each branch below copies them into a
    // sample. Cancelling takes effect between two packets.
    while (assetReader && !isCancelled() && assetReader->nextPacket(&packet)) {
        const auto it = readers.find(packet.trackID);
        if (it == readers.end())
            continue;
        TrackReader& reader = it->second;
        int64_t unwrappedPresentation = 0;
        if (!packet.hasDts && !packet.hasPts) {
            // A packet may leave its times out: it follows the one before
            // by that one's length. Before the first timed one it has no
            // place at all.
            if (!reader.started)
                continue;
            // Both counters move together, so the next timed packet is measured from the assumed
            // time. After a raw time of 10000 and a step of 3000 the base is 13000, and a packet
            // at 16000 adds 3000, not 6000.
            reader.unwrappedDecode += reader.untimedStep;
            reader.lastRawDecode += reader.untimedStep;
            unwrappedPresentation = reader.unwrappedDecode;
        } else {
            const int64_t rawDecode = packet.hasDts ? packet.dts : packet.pts;
            const int64_t before = reader.unwrappedDecode;
            // Every track's decoding times begin at 0 with its own first timed packet. The
            // distance between the tracks is lost here; cleanUp restores it with an empty edit.
            if (!reader.started) {
                reader.started = true;
                reader.unwrappedDecode = 0;
            } else {
                reader.unwrappedDecode += wrappedDelta(reader.lastRawDecode, rawDecode);
                // Only a forward step is remembered, so a jump back does not become the step for
                // untimed packets. Audio with a known frame length sets its step from the number
                // of frames further down.
                if (reader.frameDuration == 0 && reader.unwrappedDecode > before)
                    reader.untimedStep = reader.unwrappedDecode - before;
            }
            reader.lastRawDecode = rawDecode;
            // The offset is also taken the shorter way round, as the presentation time can already
            // have wrapped while the decoding time has not. With only one of the two times
            // present, presentation equals decoding.
            unwrappedPresentation =
                reader.unwrappedDecode + (packet.hasPts && packet.hasDts ? wrappedDelta(packet.dts, packet.pts) : 0);
        }
        // The running total is converted, not the single step, so rounding errors do not add up
        // over a long track.
        const int64_t decode = rescale(reader.unwrappedDecode, kTransportTimeScale, reader.timeScale);
        const int64_t presentation = rescale(unwrappedPresentation, kTransportTimeScale, reader.timeScale);
        if (packet.duration > 0)
            reader.lastPacketDuration = rescale(packet.duration, kTransportTimeScale, reader.timeScale);

        if (reader.subType == qtFourCC("avc1")) {
            bool idr = false;
            KRSampleRef bytes = lengthPrefixed({packet.data, packet.size}, &idr);
            add(reader, std::move(bytes), idr || packet.key, decode, presentation);
        } else if (reader.frameDuration > 0) {
            // Several frames of one packet become as many samples, one frame
            // duration apart; each frame lies within the packet's bytes.
            int64_t k = 0;
            // At 48000 Hz with 1024 samples per frame, a packet at 4800 with three frames gives
            // samples at 4800, 5824 and 6848. Each counts as a sync sample.
            for (const auto& [offset, size] : avfAudioFrames(reader.subType, packet.data, packet.size)) {
                add(reader, KRSampleBuffer::copyOf(packet.data + offset, size), true, decode + k * reader.frameDuration,
                    presentation + k * reader.frameDuration);
                ++k;
            }
            // The packet's length in stream units, for a following packet without times: three
            // frames of 1024 samples at 48000 Hz are 3072 * 90000 / 48000 = 5760.
            reader.untimedStep = rescale(k * reader.frameDuration, reader.timeScale, kTransportTimeScale);
        } else {
            add(reader, KRSampleBuffer::copyOf(packet.data, packet.size), packet.key, decode, presentation);
        }
        // Progress is reported at every 64th packet that gets this far. An unknown file size of 0
        // is tested first, which avoids dividing by it.
        if (fileSize > 0 && (++packets & 63) == 0)
            setProgress(float(std::min(100.0, double(assetReader->position()) / double(fileSize) * 100.0)));
    }
    // The last sample of each track: the frame duration of audio, else the
    // packet's own duration or the step before it.
    for (auto& [id, reader] : readers) {
        const int64_t known = reader.frameDuration > 0 ? reader.frameDuration : reader.lastPacketDuration;
        const int64_t duration = reader.helper->lastDuration(known);
        // Done for a cancelled import too, so the timeline has its end either way; only the
        // waiting sample is then dropped instead of queued.
        reader.helper->finish(duration);
        if (isCancelled()) {
            reader.sample = PendingSample();
            reader.pending = false;
        } else {
            send(reader, duration);
        }
    }
    setProgress(100);
    setDone();
}

bool KRAVFImporter::cleanUp(MP4FileRef file)
{
    // Has to come first: the thread changes the helpers without a lock, and their end times are
    // set only as it finishes.
    waitForDemuxThread();
    const uint32_t movieScale = MP4GetTimeScale(file);
    if (!file || movieScale == 0)
        return true;
    // Every written track of a source gets the edits of its segment.
    for (const KRTrackRef& track : outputTracks()) {
        const MP4TrackId written = track->Id();
        const AVFAssetTrack* source = _localAsset->trackWithTrackID(track->sourceId());
        const std::shared_ptr<AVFDemuxHelper> helper = demuxHelper(track->sourceId());
        if (written == MP4_INVALID_TRACK_ID || !source || !helper)
            continue;
        const uint32_t scale = helper->timeScale();
        // Without a time scale a segment's duration cannot be converted.
        if (scale == 0)
            continue;
        // Deleting the first edit moves the others down, so it is number 1 each time. A deletion
        // that fails ends the loop, which would otherwise never finish.
        while (MP4GetTrackNumberOfEdits(file, written) > 0)
            if (!MP4DeleteTrackEdit(file, written, 1))
                break;
        uint64_t total = 0;
        // The stretch before the track starts on the stream's timeline.
        const int64_t lead = source->firstPresentationTime - _localAsset->startTime();
        if (lead > 0) {
            const uint64_t duration = uint64_t(double(movieScale) / double(kTransportTimeScale) * double(lead));
            if (duration > 0) {
                // An invalid media time marks an empty edit, which shows nothing for its duration.
                // Edits are appended, so this one must be added before the edit that plays the
                // track.
                MP4AddTrackEdit(file, written, MP4_INVALID_EDIT_ID, MP4_INVALID_TIMESTAMP, duration, false);
                total += duration;
            }
        }
        // The track from its first picture or sound shown to its end.
        const int64_t sourceStart = helper->firstPresentation();
        // Zero or less when the track delivered no samples; it then gets no playing edit.
        const int64_t shown = helper->endTime() - sourceStart;
        if (shown > 0) {
            const int64_t correction = helper->correctionBefore(sourceStart);
            // Edit durations count in the movie's time scale, while the media start of an edit
            // counts in the track's own.
            const uint64_t duration = uint64_t(double(movieScale) / double(scale) * double(shown));
            const int64_t mediaStart = std::max<int64_t>(sourceStart - correction, 0);
            MP4AddTrackEdit(file, written, MP4_INVALID_EDIT_ID, MP4Timestamp(mediaStart), duration, false);
            total += duration;
        }
        // The track header's duration is the sum of its edits in the movie's time scale, so it has
        // to follow them. With no edit written it is left alone.
        if (total > 0)
            MP4SetTrackIntegerProperty(file, written, "tkhd.duration", total);
    }
    return true;
}

#endif  // VANTREL_HAVE_AVFORMAT
