#include "framework/convert/KRChaptersPreview.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageWriter>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/base/KRThread.h"
#include "framework/model/KRTrack.h"
#include "framework/model/KRVideoTrack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr uint64_t kGrabDelayMs = 1800;
constexpr int kMaximumWidth = 640;
constexpr uint8_t kHigh10Profile = 110;

template <class T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* path)
{
    uint64_t value = 0;
    return MP4GetTrackIntegerProperty(file, id, path, &value) ? value : 0;
}

// Re-wires the main track's chapter references: the chapter track, then
// the preview track.
void wireReferences(MP4FileRef file, MP4TrackId mainId, MP4TrackId chapterId, MP4TrackId previewId)
{
    MP4RemoveAllTrackReferences(file, "tref.chap", mainId);
    MP4AddTrackReference(file, "tref.chap", chapterId, mainId);
    MP4AddTrackReference(file, "tref.chap", previewId, mainId);
}

// The main picture: the first video stream that is not a still image (a
// preview or cover track of JPEG pictures); -1 when there is none.
int mainPicture(const AVFormatContext* format)
{
    int chosen = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (stream->codecpar->codec_id == AV_CODEC_ID_MJPEG && chosen >= 0)
            continue;
        if (chosen < 0 || format->streams[chosen]->codecpar->codec_id == AV_CODEC_ID_MJPEG)
            chosen = int(i);
    }
    return chosen;
}

QByteArray jpegData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

// A save to a new file syncs it whole only before it takes its name, after
// the pictures. Its media data goes to storage meanwhile, on a thread of
// its own, so that the decoders start at once and the sync then has little
// left to wait for: starting the writeback of a gigabyte blocks for the
// better part of a second while the device's queue fills, and the device's
// flush of it takes as long again. Only a head start: a failure here is
// the final sync's to report.
std::unique_ptr<KRThread> startSync(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    try {
        return std::make_unique<KRThread>(QStringLiteral("Preview Sync"), [name] {
            int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            ::fdatasync(fd);
            ::close(fd);
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
}

}  // namespace

// ---- Frames -------------------------------------------------------------------------------------------

KRFrameGrabber::KRFrameGrabber(const QString& path, int decoderThreads)
{
    if (!openFile(path))
        return;
    // An MP4 file's header says all a decoder needs to start; only when it
    // leaves the main picture's codec or size unknown are the streams read
    // into to learn them (which costs the decoding of their first frames
    // before any picture can start).
    _stream = mainPicture(_format);
    if (_stream < 0 || _format->streams[_stream]->codecpar->codec_id == AV_CODEC_ID_NONE ||
        _format->streams[_stream]->codecpar->width <= 0 || _format->streams[_stream]->codecpar->height <= 0) {
        if (avformat_find_stream_info(_format, nullptr) < 0)
            return;
        _stream = mainPicture(_format);
    }
    if (_stream < 0)
        return;
    // Kept for the decoders of other threads, as they were before any
    // packet was read (reading may still change the stream's own).
    _probed = avcodec_parameters_alloc();
    if (!_probed || avcodec_parameters_copy(_probed, _format->streams[_stream]->codecpar) < 0)
        return;
    _probedTimeBase[0] = _format->streams[_stream]->time_base.num;
    _probedTimeBase[1] = _format->streams[_stream]->time_base.den;
    openDecoder(decoderThreads);
}

KRFrameGrabber::KRFrameGrabber(const QString& path, const KRFrameGrabber& probed, int decoderThreads)
{
    if (!probed.isOpen() || !openFile(path))
        return;
    if (unsigned(probed._stream) >= _format->nb_streams)
        return;
    AVStream* stream = _format->streams[probed._stream];
    // The same file: the same stream in the same time base.
    if (stream->codecpar->codec_id != probed._probed->codec_id || stream->time_base.num != probed._probedTimeBase[0] ||
        stream->time_base.den != probed._probedTimeBase[1])
        return;
    _stream = probed._stream;
    if (avcodec_parameters_copy(stream->codecpar, probed._probed) < 0)
        return;
    openDecoder(decoderThreads);
}

bool KRFrameGrabber::openFile(const QString& path)
{
    if (avformat_open_input(&_format, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) {
        _format = nullptr;
        return false;
    }
    return true;
}

void KRFrameGrabber::openDecoder(int decoderThreads)
{
    for (unsigned i = 0; i < _format->nb_streams; ++i)
        _format->streams[i]->discard = int(i) == _stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodecParameters* parameters = _format->streams[_stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return;
    _decoder = avcodec_alloc_context3(codec);
    if (!_decoder || avcodec_parameters_to_context(_decoder, parameters) < 0) {
        avcodec_free_context(&_decoder);
        return;
    }
    // Each picture costs the decoding of the frames from the key frame
    // before it: several frames in flight at once.
    _decoder->thread_count = std::max(0, decoderThreads);
    _decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(_decoder, codec, nullptr) < 0) {
        avcodec_free_context(&_decoder);
        return;
    }
}

KRFrameGrabber::~KRFrameGrabber()
{
    sws_freeContext(_scaler);
    avcodec_free_context(&_decoder);
    avcodec_parameters_free(&_probed);
    avformat_close_input(&_format);
}

void KRFrameGrabber::setCleanAperture(double width, double height, double horizontalOffset, double verticalOffset)
{
    _clapWidth = width;
    _clapHeight = height;
    _clapX = horizontalOffset;
    _clapY = verticalOffset;
}

void KRFrameGrabber::setPixelAspect(uint32_t horizontal, uint32_t vertical)
{
    _hSpacing = horizontal;
    _vSpacing = vertical;
}

QImage KRFrameGrabber::picture(const AVFrame& frame)
{
    // The clean aperture, centred on the frame and moved by its offsets.
    int left = 0, top = 0, width = frame.width, height = frame.height;
    if (_clapWidth > 0 && _clapHeight > 0 && _clapWidth <= frame.width && _clapHeight <= frame.height) {
        width = int(std::lround(_clapWidth));
        height = int(std::lround(_clapHeight));
        left = std::clamp(int(std::lround((frame.width - _clapWidth) / 2 + _clapX)), 0, frame.width - width);
        top = std::clamp(int(std::lround((frame.height - _clapHeight) / 2 + _clapY)), 0, frame.height - height);
    }
    // Chroma planes are cut at even positions.
    left &= ~1;
    top &= ~1;
    double aspect = 1;
    if (_hSpacing > 0 && _vSpacing > 0)
        aspect = double(_hSpacing) / _vSpacing;
    else if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0)
        aspect = av_q2d(frame.sample_aspect_ratio);
    int displayWidth = std::max(1, int(std::lround(width * aspect)));
    int displayHeight = height;
    // Scaled down here, in one step from the decoded frame.
    if (_maximumWidth > 0 && displayWidth > _maximumWidth) {
        displayHeight = std::max(1, int(double(height) * _maximumWidth / displayWidth));
        displayWidth = _maximumWidth;
    }

    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!descriptor)
        return QImage();
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int p = 0; p < 4 && frame.data[p]; ++p) {
        const bool chroma = (p == 1 || p == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        const int x = chroma ? (left >> descriptor->log2_chroma_w) : left;
        const int y = chroma ? (top >> descriptor->log2_chroma_h) : top;
        int pixelStep = descriptor->comp[0].step;
        for (int c = 0; c < descriptor->nb_components; ++c)
            if (descriptor->comp[c].plane == p)
                pixelStep = descriptor->comp[c].step;
        planes[p] = frame.data[p] + ptrdiff_t(y) * frame.linesize[p] + ptrdiff_t(x) * pixelStep;
        strides[p] = frame.linesize[p];
    }
    _scaler = sws_getCachedContext(_scaler, width, height, AVPixelFormat(frame.format), displayWidth, displayHeight,
                                   AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!_scaler)
        return QImage();
    QImage image(displayWidth, displayHeight, QImage::Format_RGB32);
    uint8_t* out[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(_scaler, planes, strides, 0, height, out, outStrides);
    return image;
}

int KRFrameGrabber::framesBefore(uint64_t milliseconds)
{
    if (!isOpen())
        return 0;
    AVStream* stream = _format->streams[_stream];
    const int64_t target = av_rescale_q(int64_t(milliseconds), AVRational{1, 1000}, stream->time_base);
    // The entry a seek lands on (the first one when the time comes before
    // every key frame), then every entry up to the time.
    const int count = avformat_index_get_entries_count(stream);
    const int key = std::max(0, av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD));
    int end = key;
    while (end < count && avformat_index_get_entry(stream, end)->timestamp <= target)
        ++end;
    return end - key;
}

bool KRFrameGrabber::seekBefore(int64_t target)
{
    if (av_seek_frame(_format, _stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(_format, _stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(_decoder);
    return true;
}

QImage KRFrameGrabber::imageAt(uint64_t milliseconds)
{
    if (!isOpen())
        return QImage();
    AVStream* stream = _format->streams[_stream];
    const int64_t target = av_rescale_q(int64_t(milliseconds), AVRational{1, 1000}, stream->time_base);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* shown = av_frame_alloc();
    QImage image;
    if (!packet || !frame || !shown || !seekBefore(target)) {
        av_frame_free(&shown);
        av_frame_free(&frame);
        av_packet_free(&packet);
        return image;
    }
    auto timeOf = [](const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; };

    // First the packets alone, from the key frame at or before the time:
    // the frame shown then is the last one at or before it, or, when the
    // key frame is already later, the first one. Frames leave a decoder in
    // time order, and a frame is decoded after at most 16 that are shown
    // after it (the most reordering H.264 allows), so once 17 packets past
    // the time have come, no later one can be the shown frame.
    const int reordering = std::max(16, stream->codecpar->video_delay);
    int64_t shownTime = AV_NOPTS_VALUE;
    int64_t shownDuration = 0;
    int64_t firstTime = AV_NOPTS_VALUE;
    int64_t firstDuration = 0;
    int later = 0;
    while (later <= reordering && av_read_frame(_format, packet) >= 0) {
        if (packet->stream_index == _stream) {
            const int64_t time = timeOf(*packet);
            if (time != AV_NOPTS_VALUE && time <= target) {
                if (shownTime == AV_NOPTS_VALUE || time > shownTime) {
                    shownTime = time;
                    shownDuration = packet->duration;
                }
            } else {
                ++later;
                if (time != AV_NOPTS_VALUE && (firstTime == AV_NOPTS_VALUE || time < firstTime)) {
                    firstTime = time;
                    firstDuration = packet->duration;
                }
            }
        }
        av_packet_unref(packet);
    }
    // Past the last frame's end there is no picture.
    const bool beyondEnd = later == 0 && shownTime != AV_NOPTS_VALUE && shownDuration > 0 &&
                           shownTime + shownDuration <= target;
    if (shownTime == AV_NOPTS_VALUE) {
        shownTime = firstTime;
        shownDuration = firstDuration;
    }

    // Then decode from the key frame again up to that frame and no further:
    // what it needs comes before it, and draining the decoder gives it out
    // at once, with no frames after it decoded for nothing. Of the frames
    // before it, those that no frame refers to are not needed either (in
    // H.264 a frame says so itself, nal_ref_idc 0, so skipping them changes
    // no other frame); in the usual stream with B-frames that is every
    // other frame.
    // (Should the decoder time its frames otherwise, the last frame at or
    // before the time is taken, or else the first one.)
    bool haveShown = false;
    bool exact = false;
    auto receive = [&] {
        bool any = false;
        while (avcodec_receive_frame(_decoder, frame) == 0) {
            any = true;
            const int64_t time = frame->best_effort_timestamp;
            const bool take = time == shownTime ? !exact : !exact && (!haveShown || time == AV_NOPTS_VALUE ||
                                                                      time <= target);
            if (take) {
                exact = time == shownTime;
                av_frame_unref(shown);
                av_frame_move_ref(shown, frame);
                haveShown = true;
            }
            av_frame_unref(frame);
        }
        return any;
    };
    const bool skipUnreferenced = stream->codecpar->codec_id == AV_CODEC_ID_H264;
    if (!beyondEnd && shownTime != AV_NOPTS_VALUE && seekBefore(target)) {
        bool sent = false;
        while (!sent && av_read_frame(_format, packet) >= 0) {
            if (packet->stream_index == _stream) {
                sent = timeOf(*packet) == shownTime;
                if (skipUnreferenced)
                    _decoder->skip_frame = sent ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
                while (avcodec_send_packet(_decoder, packet) == AVERROR(EAGAIN) && receive()) {
                }
                receive();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(_decoder, nullptr);
        receive();
        _decoder->skip_frame = AVDISCARD_DEFAULT;
    }
    if (haveShown)
        image = picture(*shown);
    av_frame_free(&shown);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return image;
}

namespace {

// The main track's clean aperture and pixel aspect as the open file stores
// them, for every decoder to cut and shape its frames by.
struct FrameShape {
    bool cleanAperture = false;
    double width = 0, height = 0, horizontalOffset = 0, verticalOffset = 0;
    bool pixelAspect = false;
    uint32_t horizontal = 0, vertical = 0;

    void applyTo(KRFrameGrabber& grabber) const
    {
        if (cleanAperture)
            grabber.setCleanAperture(width, height, horizontalOffset, verticalOffset);
        if (pixelAspect)
            grabber.setPixelAspect(horizontal, vertical);
    }
};

// The track the pictures come from: the main track, or else the file's
// first video track (0 without a file).
MP4TrackId pictureTrack(MP4FileRef file, uint32_t mainTrackId)
{
    if (!file)
        return 0;
    return mainTrackId ? mainTrackId : locateFirstVideoTrack(file);
}

FrameShape frameShape(MP4FileRef file, MP4TrackId video)
{
    FrameShape shape;
    if (video && MP4HaveTrackAtom(file, video, "mdia.minf.stbl.stsd.*.clap")) {
        auto ratio = [&](const char* n, const char* d) {
            const uint64_t denominator = trackInteger(file, video, d);
            return denominator ? double(int32_t(trackInteger(file, video, n))) / double(denominator) : 0.0;
        };
        shape.cleanAperture = true;
        shape.width = ratio("mdia.minf.stbl.stsd.*.clap.cleanApertureWidthN",
                            "mdia.minf.stbl.stsd.*.clap.cleanApertureWidthD");
        shape.height = ratio("mdia.minf.stbl.stsd.*.clap.cleanApertureHeightN",
                             "mdia.minf.stbl.stsd.*.clap.cleanApertureHeightD");
        shape.horizontalOffset = ratio("mdia.minf.stbl.stsd.*.clap.horizOffN", "mdia.minf.stbl.stsd.*.clap.horizOffD");
        shape.verticalOffset = ratio("mdia.minf.stbl.stsd.*.clap.vertOffN", "mdia.minf.stbl.stsd.*.clap.vertOffD");
    }
    if (video && MP4HaveTrackAtom(file, video, "mdia.minf.stbl.stsd.*.pasp")) {
        shape.pixelAspect = true;
        shape.horizontal = uint32_t(trackInteger(file, video, "mdia.minf.stbl.stsd.*.pasp.hSpacing"));
        shape.vertical = uint32_t(trackInteger(file, video, "mdia.minf.stbl.stsd.*.pasp.vSpacing"));
    }
    return shape;
}

// How the cores are shared among the pictures. A picture needs the frames
// from its key frame on, one after another: each of a decoder's threads
// waits for the rows of the frame before it, and few frames overlap at the
// start and end of each picture, so one decoder keeps its threads only
// partly busy. Pictures decoded side by side, each by a decoder of its own,
// fill each other's waits; together they run about twice as many threads
// as there are cores, so that the waits leave no core idle. Several threads
// to a decoder also speed up the picture farthest from its key frame,
// which the others cannot help with. Fewer pictures than decoders get more
// threads each, up to what frame threading still gains from.
struct CoreSharing {
    int decoders = 1;
    int threadsEach = 1;
};

CoreSharing shareCores(size_t pictures, uint64_t pixels)
{
    constexpr int kMostThreadsEach = 16;
    constexpr uint64_t kFullHd = 1920 * 1088;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    // Every thread holds a frame of its own: twice the cores up to full HD,
    // fewer for larger frames (never fewer than the cores), so that a 4K
    // film takes no more memory than one thread a core did; as many as
    // cores when the size is not known.
    int threads = cores;
    if (pixels > 0)
        threads = std::max<int>(cores, int(2 * uint64_t(cores) * std::min(kFullHd, kFullHd * kFullHd / pixels) / kFullHd));
    CoreSharing sharing;
    sharing.decoders = int(std::clamp<size_t>(pictures, 1, size_t((cores + 1) / 2)));
    sharing.threadsEach = std::clamp((threads + sharing.decoders - 1) / sharing.decoders, 1, kMostThreadsEach);
    return sharing;
}

// The pictures at the times, cut and shaped by the main track's clean
// aperture and pixel aspect as the open file stores them (none when
// `file` is null). Each decoder takes the dearest picture nobody has taken
// yet and puts it in that picture's slot, so a picture far from its key
// frame holds up only its own decoder, and the slots come out in the order
// of the times whatever order the decoders take and finish them in.
std::vector<QImage> grabPreviewImages(const QString& path, MP4FileRef file, const std::vector<uint64_t>& chapterTimes,
                                      uint32_t mainTrackId, int maximumWidth)
{
    std::vector<QImage> images(chapterTimes.size());
    if (images.empty())
        return images;
    // Waited for however this function is left.
    const std::unique_ptr<KRThread> sync = startSync(path);
    const MP4TrackId video = pictureTrack(file, mainTrackId);
    const uint64_t pixels =
        video ? uint64_t(MP4GetTrackVideoWidth(file, video)) * MP4GetTrackVideoHeight(file, video) : 0;
    const CoreSharing sharing = shareCores(images.size(), pixels);
    // The calling thread's decoder is opened first: a movie that cannot be
    // decoded starts no thread.
    KRFrameGrabber own(path, sharing.threadsEach);
    if (!own.isOpen())
        return images;
    const FrameShape shape = frameShape(file, video);
    own.setMaximumWidth(maximumWidth);
    shape.applyTo(own);

    // The dearest pictures first: one far from its key frame, taken last,
    // would keep its decoder busy long after the others have run out of
    // work. Pictures that cost the same keep the order of their times.
    std::vector<int> cost(images.size());
    for (size_t i = 0; i < cost.size(); ++i)
        cost[i] = own.framesBefore(chapterTimes[i] + kGrabDelayMs);
    std::vector<size_t> order(images.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });

    std::atomic<size_t> next{0};
    // Raised when a decoder fails: the others stop before their next picture.
    std::atomic<bool> stop{false};
    // One slot per decoder, each written only by its own thread.
    std::vector<std::exception_ptr> failures(size_t(sharing.decoders));
    auto decode = [&](KRFrameGrabber& grabber, std::exception_ptr& failure) {
        try {
            for (size_t n = next.fetch_add(1); n < order.size() && !stop.load(); n = next.fetch_add(1))
                images[order[n]] = grabber.imageAt(chapterTimes[order[n]] + kGrabDelayMs);
        } catch (...) {
            failure = std::current_exception();
            stop.store(true);
        }
    };
    {
        std::vector<std::unique_ptr<KRThread>> helpers;
        // Every helper is waited for, however this scope is left.
        const auto joinHelpers = qScopeGuard([&] {
            stop.store(true);
            helpers.clear();
        });
        for (int d = 1; d < sharing.decoders; ++d) {
            std::exception_ptr* failure = &failures[size_t(d)];
            try {
                helpers.push_back(std::make_unique<KRThread>(QStringLiteral("Preview Decoder"), [&, failure] {
                    try {
                        KRFrameGrabber grabber(path, own, sharing.threadsEach);
                        // A decoder that cannot open leaves its share to the others.
                        if (!grabber.isOpen())
                            return;
                        grabber.setMaximumWidth(maximumWidth);
                        shape.applyTo(grabber);
                        decode(grabber, *failure);
                    } catch (...) {
                        *failure = std::current_exception();
                        stop.store(true);
                    }
                }));
            } catch (const std::system_error&) {
                // No more threads to be had: the decoders there are take all.
                break;
            }
        }
        decode(own, failures[0]);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return images;
}

}  // namespace

std::vector<QImage> generatePreviewImages(const QString& path, const std::vector<uint64_t>& chapterTimes,
                                          uint32_t mainTrackId, int maximumWidth)
{
    MP4FileRef file = MP4Read(path.toLocal8Bit().constData());
    std::vector<QImage> images = grabPreviewImages(path, file, chapterTimes, mainTrackId, maximumWidth);
    if (file)
        MP4Close(file, 0);
    return images;
}

// ---- The preview track --------------------------------------------------------------------------------

bool createChaptersPreview(KRFile& file)
{
    std::shared_ptr<KRTrack> chapterTrack;
    std::shared_ptr<KRTrack> mainTrack;
    uint32_t previewId = 0;
    bool decodable = true;
    for (const auto& track : file.tracks()) {
        if (!chapterTrack && isExactly<KRChapterTrack>(*track))
            chapterTrack = track;
        if (!mainTrack && isExactly<KRVideoTrack>(*track) && track->format() != KRFormatNamePhotoJPEG)
            mainTrack = track;
        if (!previewId && track->format() == KRFormatNamePhotoJPEG)
            previewId = track->Id();
        if (track->format() == KRFormatNameH264 && isExactly<KRVideoTrack>(*track) &&
            static_cast<const KRVideoTrack&>(*track).origProfile() == kHigh10Profile)
            decodable = false;
    }
    if (!mainTrack && !file.tracks().empty())
        mainTrack = file.tracks().front();
    if (!chapterTrack || !mainTrack || chapterTrack->Id() == 0)
        return false;
    const QString path = file.URL().toLocalFile();

    if (previewId || !decodable) {
        if (previewId) {
            if (MP4FileRef handle = MP4Modify(path.toLocal8Bit().constData())) {
                wireReferences(handle, mainTrack->Id(), chapterTrack->Id(), previewId);
                MP4Close(handle, 0);
            }
        }
        return false;
    }

    // The chapters as the file holds them: one picture per written chapter
    // sample, at its start, grabbed while the file is open for its tables.
    std::vector<uint64_t> times;
    std::vector<MP4Duration> durations;
    std::vector<QImage> images;
    uint32_t chapterScale = 0;
    if (MP4FileRef handle = MP4Read(path.toLocal8Bit().constData())) {
        const MP4TrackId chapterId = chapterTrack->Id();
        chapterScale = MP4GetTrackTimeScale(handle, chapterId);
        const uint32_t samples = MP4GetTrackNumberOfSamples(handle, chapterId);
        for (uint32_t s = 1; s <= samples && chapterScale; ++s) {
            const MP4Timestamp start = MP4GetSampleTime(handle, chapterId, s);
            const MP4Duration duration = MP4GetSampleDuration(handle, chapterId, s);
            if (start == MP4_INVALID_TIMESTAMP || duration == MP4_INVALID_DURATION)
                break;
            times.push_back(uint64_t(double(start) * 1000.0 / chapterScale + 0.5));
            durations.push_back(duration);
        }
        if (!times.empty())
            images = grabPreviewImages(path, handle, times, mainTrack->Id(), kMaximumWidth);
        MP4Close(handle, 0);
    }
    if (times.empty())
        return false;
    const auto first = std::find_if(images.begin(), images.end(), [](const QImage& i) { return !i.isNull(); });
    if (first == images.end())
        return false;

    MP4FileRef handle = MP4Modify(path.toLocal8Bit().constData());
    if (!handle)
        return false;
    // The size of the first picture, at most 640 wide.
    float width = float(first->width());
    float height = float(first->height());
    if (width > kMaximumWidth) {
        height = height * float(kMaximumWidth) / width;
        width = kMaximumWidth;
    }
    const QSize size{int(width), int(height)};
    const MP4TrackId preview = MP4AddJpegVideoTrack(handle, chapterScale, MP4_INVALID_DURATION, uint16_t(size.width()),
                                                    uint16_t(size.height()));
    if (preview == MP4_INVALID_TRACK_ID) {
        MP4Close(handle, 0);
        return false;
    }
    MP4SetTrackLanguage(handle, preview, languageByEnglishName(mainTrack->language()).iso6392);
    MP4SetTrackIntegerProperty(handle, preview, "tkhd.layer", 1);
    setTrackDisabledFlag(handle, preview);

    QImage black(size, QImage::Format_RGB32);
    black.fill(Qt::black);
    for (size_t i = 0; i < times.size(); ++i) {
        QImage picture = black;
        if (!images[i].isNull())
            picture = images[i].scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
        QByteArray jpeg = jpegData(picture);
        if (jpeg.isEmpty())
            jpeg = jpegData(black);
        MP4WriteSample(handle, preview, reinterpret_cast<const uint8_t*>(jpeg.constData()), uint32_t(jpeg.size()),
                       durations[i], 0, true);
    }
    wireReferences(handle, mainTrack->Id(), chapterTrack->Id(), preview);
    cloneEditList(handle, chapterTrack->Id(), preview);
    MP4Close(handle, 0);
    return true;
}
