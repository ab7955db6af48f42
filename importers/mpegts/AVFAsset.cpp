/*
 * Reads an MPEG transport stream through libavformat in two separate openings of the file. The
 * asset opens it with parsers on, turns the streams known then into tracks, and reads on until the
 * audio and video tracks have a first frame and, for H.264, their parameter sets, or until a limit
 * is reached. The reader opens it with parsers off and holds one packet back per stream, because
 * only the next packet of that stream shows that the held one is complete. Both derive a track's
 * ID from a stream by the same rule, so IDs taken from the asset select streams in the reader.
 * Times leave both in units of 1/90000 s.
 */
#include "importers/mpegts/AVFAsset.h"

// Built only where libavformat is there to read transport streams.
#ifdef VANTREL_HAVE_AVFORMAT

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "importers/h264/H264NalUnits.h"
#include "importers/quicktime/QTMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// How far the opening looks for each track's first frame and parameter
// sets: a stream that shows none by then is listed without them.
constexpr int kMaxProbePackets = 4000;
// Checked against the read position in the file, not against the sizes of the packets returned, so
// stretches of the file that yield no packet count too. Whichever of the two limits is met first
// ends the probe.
constexpr int64_t kMaxProbeBytes = int64_t(32) << 20;
constexpr uint32_t kTransportTimeScale = 90000;
// The largest PES packet the reader joins from libavformat's pieces: far
// above any picture of a real stream, and a bound on what a damaged stream
// that never begins another PES packet makes it hold.
constexpr size_t kMaxJoinedPacket = size_t(64) << 20;

// A codec that is not listed gives 0, and its track is still listed with that code. The importer
// picks codec records and sample formats by these codes, so a new code needs its counterpart
// there.
uint32_t subTypeFor(const AVCodecParameters& codec)
{
    switch (codec.codec_id) {
    case AV_CODEC_ID_H264:
        return qtFourCC("avc1");
    case AV_CODEC_ID_AAC:
        return (codec.profile == FF_PROFILE_AAC_HE || codec.profile == FF_PROFILE_AAC_HE_V2) ? qtFourCC("aach")
                                                                                             : qtFourCC("aac ");
    case AV_CODEC_ID_AC3:
        return qtFourCC("ac-3");
    case AV_CODEC_ID_MP1:
        return qtFourCC(".mp1");
    case AV_CODEC_ID_MP2:
        return qtFourCC(".mp2");
    case AV_CODEC_ID_MP3:
        return qtFourCC(".mp3");
    case AV_CODEC_ID_MPEG1VIDEO:
        return qtFourCC("mp1v");
    case AV_CODEC_ID_MPEG2VIDEO:
        return qtFourCC("mp2v");
    case AV_CODEC_ID_MPEG4:
        return qtFourCC("mp4v");
    case AV_CODEC_ID_PCM_BLURAY:
        return qtFourCC("lpcm");
    default:
        return 0;
    }
}

AVFMediaType mediaTypeFor(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return AVFMediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
        return AVFMediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return AVFMediaType::Subtitle;
    default:
        return AVFMediaType::Other;
    }
}

// Opens the stream and, unless it delivers `wholePackets`, learns its
// tracks. Whole packets are the stream's own (one per PES packet, which
// holds one picture or a few sound frames), not cut up by libavformat's
// parsers, which cost most of the demuxer's time; the reader splits sound
// frames itself, and finds its tracks as the stream's program tables
// announce them.
AVFormatContext* openTransportStream(const QString& path, bool wholePackets)
{
    // The demuxer is named instead of detected. A null format would make avformat_open_input guess
    // one, so a library built without this demuxer has to fail here.
    const AVInputFormat* mpegts = av_find_input_format("mpegts");
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    if (wholePackets)
        av_dict_set(&options, "fflags", "+noparse", 0);
    const int opened = mpegts ? avformat_open_input(&context, QFile::encodeName(path).constData(), mpegts, &options)
                              : -1;
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike. A failed open has already freed the context, which is why the
    // next return closes nothing.
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    // The packets read here to learn the codecs are buffered by libavformat and come out of
    // av_read_frame again, so the probe still sees the stream from its start. From here on the
    // context is open and a failure must close it.
    if (!wholePackets && avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return nullptr;
    }
    return context;
}

bool wantsFirstFrame(const AVFAssetTrack& track)
{
    return track.mediaType == AVFMediaType::Video || track.mediaType == AVFMediaType::Audio;
}

// Decides when the probe may stop. Subtitle and other tracks count as done at once, since a sparse
// subtitle stream would otherwise keep the probe reading up to its limits.
bool probed(const AVFAssetTrack& track)
{
    if (!wantsFirstFrame(track))
        return true;
    if (track.firstFrame.isEmpty())
        return false;
    if (track.mediaSubType == qtFourCC("avc1"))
        return !track.sequenceParameterSets.empty() && !track.pictureParameterSets.empty();
    return true;
}

// Keeps the first SPS and the first PPS that comes after it. Units in the order PPS, SPS, PPS give
// the SPS and the second PPS. The pair may also be spread over several packets, as the track keeps
// what earlier calls found.
void collectParameterSets(AVFAssetTrack& track, std::span<const uint8_t> bytes)
{
    for (std::span<const uint8_t> unit : splitAnnexB(bytes)) {
        if (unit.empty())
            continue;
        const uint8_t type = nalUnitType(unit[0]);
        // A deep copy, because the unit points into a packet that the probe releases before it
        // reads the next one.
        const QByteArray set(reinterpret_cast<const char*>(unit.data()), qsizetype(unit.size()));
        if (type == h264::kNalSps && track.sequenceParameterSets.empty())
            track.sequenceParameterSets.push_back(set);
        else if (type == h264::kNalPps && track.pictureParameterSets.empty() &&
                 !track.sequenceParameterSets.empty())
            track.pictureParameterSets.push_back(set);
    }
}

}  // namespace

// Never answers null: when the stream cannot be opened, the asset has its path and file size but
// no tracks. Otherwise it lists one track per stream in stream order, then probes for first
// frames, and last works out the common start time.
std::unique_ptr<AVFAsset> AVFAsset::assetWithPath(const QString& path)
{
    auto asset = std::make_unique<AVFAsset>();
    asset->_path = path;
    asset->_fileSize = uint64_t(QFileInfo(path).size());
    AVFormatContext* context = openTransportStream(path, false);
    if (!context)
        return asset;

    // Its length records how many streams there were when the tracks were listed. The context's
    // own count can grow while packets are read, so later lookups are bounded by this vector and
    // not by nb_streams.
    std::vector<int> trackIndexByStream(context->nb_streams, -1);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters& codec = *stream->codecpar;
        AVFAssetTrack track;
        // AVFAssetReader::mapNewStreams repeats this rule. The two must stay alike, or the reader
        // would not find the tracks that were chosen from the asset.
        track.trackID = stream->id > 0 ? uint32_t(stream->id) : i + 1;
        track.mediaType = mediaTypeFor(codec.codec_type);
        track.mediaSubType = subTypeFor(codec);
        track.naturalTimeScale = kTransportTimeScale;
        if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0))
            track.languageCode = QString::fromUtf8(language->value);
        track.width = uint32_t(std::max(codec.width, 0));
        track.height = uint32_t(std::max(codec.height, 0));
        if (codec.sample_aspect_ratio.num > 0 && codec.sample_aspect_ratio.den > 0) {
            track.pixelAspectH = uint32_t(codec.sample_aspect_ratio.num);
            track.pixelAspectV = uint32_t(codec.sample_aspect_ratio.den);
        }
        track.sampleRate = uint32_t(std::max(codec.sample_rate, 0));
        track.channels = uint32_t(std::max(codec.ch_layout.nb_channels, 0));
        track.framesPerPacket = uint32_t(std::max(codec.frame_size, 0));
        // An AC-3 sync frame holds six blocks of 256 samples, so the count is fixed whatever the
        // codec parameters say. The importer uses it as the duration of each frame.
        if (codec.codec_id == AV_CODEC_ID_AC3)
            track.framesPerPacket = 1536;
        if (codec.extradata && codec.extradata_size > 0)
            track.extradata = QByteArray(reinterpret_cast<const char*>(codec.extradata), codec.extradata_size);
        // Times in 1/90000 s whatever the stream's own base says.
        const AVRational base = stream->time_base;
        const AVRational transport{1, int(kTransportTimeScale)};
        if (stream->start_time != AV_NOPTS_VALUE) {
            track.firstPresentationTime = av_rescale_q(stream->start_time, base, transport);
            track.timesKnown = true;
        }
        // The stream's own duration comes first; the container's, counted in microseconds, stands
        // in for it. With neither, the duration stays 0 and no data length is estimated.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            track.duration = av_rescale_q(stream->duration, base, transport);
        else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
            track.duration = av_rescale_q(context->duration, AV_TIME_BASE_Q, transport);
        // Bits per second become bytes, times the seconds: 192000 bit/s over 900000 ticks is 24000
        // * 10 = 240000 bytes.
        if (codec.bit_rate > 0 && track.duration > 0)
            track.totalSampleDataLength = uint64_t(double(codec.bit_rate) / 8.0 * double(track.duration) /
                                                   double(kTransportTimeScale));
        trackIndexByStream[i] = int(asset->_tracks.size());
        asset->_tracks.push_back(std::move(track));
    }

    // The first frames: what the codec records are built from.
    AVPacket* packet = av_packet_alloc();
    // Kept apart from the time itself, since 0 is a valid first decoding time.
    std::vector<bool> haveDecodeTime(asset->_tracks.size(), false);
    for (int read = 0; packet && read < kMaxProbePackets; ++read) {
        if (context->pb && avio_tell(context->pb) > kMaxProbeBytes)
            break;
        // Starts out true, so an asset without any video or audio track ends the probe before a
        // packet is read.
        bool all = true;
        for (const AVFAssetTrack& track : asset->_tracks)
            all = all && probed(track);
        if (all)
            break;
        if (av_read_frame(context, packet) < 0)
            break;
        // The demuxer adds a stream when a program table announces it,
        // also after the tracks were listed (a second program further on,
        // two streams joined): such a stream is not one of the asset's
        // tracks and is left out, here and by the reader.
        const int index = packet->stream_index >= 0 && size_t(packet->stream_index) < trackIndexByStream.size()
                              ? trackIndexByStream[size_t(packet->stream_index)]
                              : -1;
        if (index >= 0 && packet->size > 0) {
            AVFAssetTrack& track = asset->_tracks[size_t(index)];
            const AVRational base = context->streams[packet->stream_index]->time_base;
            if (!haveDecodeTime[size_t(index)]) {
                // The decoding time is preferred; a packet that carries only a presentation time
                // is taken to be decoded at that time. A packet with neither leaves the question
                // to the track's next one.
                const int64_t first = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                if (first != AV_NOPTS_VALUE) {
                    track.firstDecodeTime = av_rescale_q(first, base, AVRational{1, int(kTransportTimeScale)});
                    haveDecodeTime[size_t(index)] = true;
                    if (!track.timesKnown) {
                        track.firstPresentationTime = track.firstDecodeTime;
                        track.timesKnown = true;
                    }
                }
            }
            if (track.firstFrame.isEmpty())
                track.firstFrame = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
            // Testing the PPS alone is enough: collectParameterSets accepts a PPS only once the
            // SPS is there, so a PPS means that the pair is complete.
            if (track.mediaSubType == qtFourCC("avc1") && track.pictureParameterSets.empty())
                collectParameterSets(track, {packet->data, size_t(packet->size)});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (context->nb_streams > trackIndexByStream.size())
        std::fprintf(stderr, "Transport stream: %u stream(s) that begin after the tracks were read are left out\n",
                     unsigned(context->nb_streams - trackIndexByStream.size()));
    avformat_close_input(&context);

    // Without this flag the initial 0 of _startTime would win over every positive time. With video
    // first shown at 126000 and audio at 129600 the start is 126000. Subtitle and other tracks
    // have no say in it.
    bool first = true;
    for (const AVFAssetTrack& track : asset->_tracks) {
        if (!track.timesKnown || !wantsFirstFrame(track))
            continue;
        if (first || track.firstPresentationTime < asset->_startTime)
            asset->_startTime = track.firstPresentationTime;
        first = false;
    }
    return asset;
}

// The pointer leads into the asset's own list and is valid as long as the asset lives. Should two
// tracks share an ID, the first one is found.
const AVFAssetTrack* AVFAsset::trackWithTrackID(uint32_t trackID) const
{
    for (const AVFAssetTrack& track : _tracks)
        if (track.trackID == trackID)
            return &track;
    return nullptr;
}

// Also cleans up after a readerWithPath that failed halfway, as the libavformat and libavcodec
// calls used here accept null pointers. Held owns its packet through a bare pointer, so the
// packets are freed one by one.
AVFAssetReader::~AVFAssetReader()
{
    for (Held& held : _held)
        av_packet_free(&held.packet);
    av_packet_free(&_out);
    av_packet_free(&_packet);
    avformat_close_input(&_context);
}

std::unique_ptr<AVFAssetReader> AVFAssetReader::readerWithPath(const QString& path,
                                                               const std::set<uint32_t>& trackIDs)
{
    std::unique_ptr<AVFAssetReader> reader(new AVFAssetReader());
    reader->_context = openTransportStream(path, true);
    reader->_packet = av_packet_alloc();
    reader->_out = av_packet_alloc();
    if (!reader->_context || !reader->_packet || !reader->_out)
        return nullptr;
    reader->_wanted = trackIDs;
    reader->mapNewStreams();
    return reader;
}

// Goes on where the last call stopped, so each stream is judged once, and leaves _trackIDByStream
// and _held equally long. Since resizing _held can move its elements, nextPacket takes its
// reference to a slot only after this call.
void AVFAssetReader::mapNewStreams()
{
    for (unsigned i = unsigned(_trackIDByStream.size()); i < _context->nb_streams; ++i) {
        AVStream* stream = _context->streams[i];
        const uint32_t id = stream->id > 0 ? uint32_t(stream->id) : i + 1;
        // A second stream on a track's PID (a program table that changed
        // what it carries) is not that track.
        const bool taken = std::find(_trackIDByStream.begin(), _trackIDByStream.end(), id) != _trackIDByStream.end();
        if (_wanted.count(id) && !taken) {
            _trackIDByStream.push_back(id);
        } else {
            // 0 is free to mean "not read", because the rule above yields IDs from 1 up.
            _trackIDByStream.push_back(0);
            stream->discard = AVDISCARD_ALL;  // nobody reads it
        }
    }
    _held.resize(_trackIDByStream.size());
}

// Moves the held packet to _out, which leaves the slot blank with size 0, the mark for "nothing
// held". Releasing the former _out is what ends the life of the bytes given out by the previous
// call.
bool AVFAssetReader::deliver(size_t stream, AVFPacket* out)
{
    Held& held = _held[stream];
    av_packet_unref(_out);
    av_packet_move_ref(_out, held.packet);
    _outJoined.clear();
    std::swap(_outJoined, held.joined);

    const AVRational base = _context->streams[stream]->time_base;
    const AVRational transport{1, int(kTransportTimeScale)};
    out->trackID = _trackIDByStream[stream];
    // A packet that came in one piece is handed out from its own buffer without a copy. The joined
    // bytes include the first piece, so they replace the packet's data entirely; times and flags
    // still come from that first piece.
    if (_outJoined.empty()) {
        out->data = _out->data;
        out->size = size_t(_out->size);
    } else {
        out->data = _outJoined.data();
        out->size = _outJoined.size();
    }
    out->hasPts = _out->pts != AV_NOPTS_VALUE;
    out->hasDts = _out->dts != AV_NOPTS_VALUE;
    out->pts = out->hasPts ? av_rescale_q(_out->pts, base, transport) : 0;
    out->dts = out->hasDts ? av_rescale_q(_out->dts, base, transport) : 0;
    out->duration = _out->duration > 0 ? av_rescale_q(_out->duration, base, transport) : 0;
    out->key = (_out->flags & AV_PKT_FLAG_KEY) != 0;
    return true;
}

// Called again and again at the end of the file, it empties one slot each time. An unknown
// position is -1 and becomes the largest unsigned value: positions 5000, 1880 and -1 come out as
// 1880, 5000, -1.
bool AVFAssetReader::deliverEarliest(AVFPacket* out)
{
    std::optional<size_t> earliest;
    for (size_t i = 0; i < _held.size(); ++i) {
        const AVPacket* packet = _held[i].packet;
        if (packet && packet->size > 0 &&
            (!earliest || uint64_t(packet->pos) < uint64_t(_held[*earliest].packet->pos)))
            earliest = i;
    }
    return earliest && deliver(*earliest, out);
}

bool AVFAssetReader::nextPacket(AVFPacket* out)
{
    av_packet_unref(_out);
    while (!_atEnd) {
        av_packet_unref(_packet);
        // A read error counts as the end, just like the real end of the file. _atEnd stays set, so
        // later calls go straight to the packets still held.
        if (av_read_frame(_context, _packet) < 0) {
            _atEnd = true;
            break;
        }
        const int index = _packet->stream_index;
        if (index >= 0 && size_t(index) >= _trackIDByStream.size())
            mapNewStreams();
        // The first packet of a newly announced stream was read before mapNewStreams could mark
        // that stream as discarded, so unwanted packets have to be dropped here too.
        if (index < 0 || size_t(index) >= _trackIDByStream.size() || _trackIDByStream[size_t(index)] == 0)
            continue;
        // An empty packet must not be held, because size 0 marks a free slot.
        if (_packet->size <= 0)
            continue;
        Held& held = _held[size_t(index)];
        if (!held.packet && !(held.packet = av_packet_alloc()))
            return false;
        if (held.packet->size > 0) {
            // A piece of the held PES packet comes without times of its own
            // and from the same place in the file: the PES packet's start.
            const size_t sofar = held.joined.empty() ? size_t(held.packet->size) : held.joined.size();
            // An unknown position is refused, since two packets at -1 would look like neighbours.
            // For a picture of 500 KiB in pieces of 200, 200 and 100, sofar is 200 and then 400,
            // and joined ends up with 500. A piece that would exceed the limit is treated as a
            // packet of its own.
            const bool piece = _packet->pos >= 0 && _packet->pos == held.packet->pos &&
                               _packet->pts == AV_NOPTS_VALUE && _packet->dts == AV_NOPTS_VALUE &&
                               sofar + size_t(_packet->size) <= kMaxJoinedPacket;
            if (piece) {
                if (held.joined.empty())
                    held.joined.assign(held.packet->data, held.packet->data + held.packet->size);
                held.joined.insert(held.joined.end(), _packet->data, _packet->data + _packet->size);
                continue;
            }
            // A new PES packet: the held one is whole.
            deliver(size_t(index), out);
            // deliver has to run first: moving a packet overwrites the target without releasing
            // it, so the slot must be blank by now.
            av_packet_move_ref(held.packet, _packet);
            return true;
        }
        av_packet_move_ref(held.packet, _packet);
    }
    return deliverEarliest(out);
}

uint64_t AVFAssetReader::position() const
{
    return _context && _context->pb ? uint64_t(std::max<int64_t>(avio_tell(_context->pb), 0)) : 0;
}

#endif  // VANTREL_HAVE_AVFORMAT
