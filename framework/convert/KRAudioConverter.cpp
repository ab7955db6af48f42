// The mixdown header first: its record has a member that Qt's keywords would take.
#include "framework/convert/ChannelDownmix.h"
#include "framework/convert/KRAudioConverter.h"

#include <QDebug>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "framework/model/KRAudioTrack.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRSettings.h"
#include "framework/base/KRThread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kPcmBufferBytes = 32768;
constexpr int kAacFrame = 1024;
constexpr int32_t kRingMinimum = 256 * 1024;
constexpr int32_t kRingMaximum = 16 * 1024 * 1024;
// A source whose first packets all fail to decode is not this decoder's:
// after that many without one frame the conversion gives up.
constexpr uint64_t kRejectedBeforeGivingUp = 200;

// Layout codes the decoder thread hands the mixdown, by channel count.
uint32_t inputLayoutForChannels(uint32_t channels)
{
    switch (channels) {
    case 2: return 0x220020;
    case 3: return 0x220120;
    case 4: return 0x631031;
    case 5: return 0x832032;
    case 6: return 0x832132;
    default: return 0;
    }
}

// ---- Channel orders between libav's layouts and the mixdown's ----------------------------------------

// The identity (ChannelDownmix.h) of each channel of a libav layout, or -1
// for a channel the mixdown has no place for.
std::vector<int> identitiesOf(const AVChannelLayout& layout)
{
    const int count = layout.nb_channels;
    std::vector<int> ids(size_t(count), -1);
    // With side and back pairs both (7.1) the sides are the first surrounds.
    const bool sides = av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_LEFT) >= 0;
    for (int i = 0; i < count; ++i) {
        const AVChannel channel = av_channel_layout_channel_from_index(&layout, unsigned(i));
        int id = -1;
        if (count == 1) {
            id = kChannelCentre;
        } else {
            switch (channel) {
            case AV_CHAN_FRONT_CENTER: id = kChannelCentre; break;
            case AV_CHAN_FRONT_LEFT: id = kChannelLeft; break;
            case AV_CHAN_FRONT_RIGHT: id = kChannelRight; break;
            case AV_CHAN_LOW_FREQUENCY: id = kChannelLFE; break;
            case AV_CHAN_BACK_CENTER: id = kChannelLeftSurround; break;
            case AV_CHAN_SIDE_LEFT: id = kChannelLeftSurround; break;
            case AV_CHAN_SIDE_RIGHT: id = kChannelRightSurround; break;
            case AV_CHAN_BACK_LEFT: id = sides ? kChannelLeftSurround2 : kChannelLeftSurround; break;
            case AV_CHAN_BACK_RIGHT: id = sides ? kChannelRightSurround2 : kChannelRightSurround; break;
            default: break;
            }
        }
        ids[size_t(i)] = id;
    }
    return ids;
}

// The order in which the mixdown expects n channels (its standard order),
// or, for the AC-3 and True HD decoders' six channels, the order they
// deliver in (L R C LFE Ls Rs), which the decoder thread then reorders.
std::vector<int> partOrder(int channels, bool ac3Order)
{
    switch (channels) {
    case 1: return {kChannelCentre};
    case 2: return {kChannelLeft, kChannelRight};
    case 3: return {kChannelLeft, kChannelRight, kChannelLFE};
    case 4: return {kChannelCentre, kChannelLeft, kChannelRight, kChannelLeftSurround};
    case 5: return {kChannelCentre, kChannelLeft, kChannelRight, kChannelLeftSurround, kChannelRightSurround};
    case 6:
        if (ac3Order)
            return {kChannelLeft, kChannelRight, kChannelCentre, kChannelLFE, kChannelLeftSurround,
                    kChannelRightSurround};
        return {kChannelCentre, kChannelLeft, kChannelRight, kChannelLeftSurround, kChannelRightSurround,
                kChannelLFE};
    default: return {};
    }
}

// The libav layout that holds exactly the channels of partOrder(n).
AVChannelLayout libavLayoutFor(int channels)
{
    AVChannelLayout layout{};
    switch (channels) {
    case 1: layout = AV_CHANNEL_LAYOUT_MONO; break;
    case 2: layout = AV_CHANNEL_LAYOUT_STEREO; break;
    case 3: layout = AV_CHANNEL_LAYOUT_2POINT1; break;
    case 4: layout = AV_CHANNEL_LAYOUT_4POINT0; break;
    case 5: layout = AV_CHANNEL_LAYOUT_5POINT0_BACK; break;
    case 6: layout = AV_CHANNEL_LAYOUT_5POINT1_BACK; break;
    default: av_channel_layout_default(&layout, channels); break;
    }
    return layout;
}

// For each position of `wanted`, the channel of `layout` that holds that
// identity; empty when the layout does not hold exactly those channels.
std::vector<int> positionsFor(const AVChannelLayout& layout, const std::vector<int>& wanted)
{
    const std::vector<int> ids = identitiesOf(layout);
    if (ids.size() != wanted.size())
        return {};
    std::vector<int> positions;
    for (int identity : wanted) {
        const auto found = std::find(ids.begin(), ids.end(), identity);
        if (found == ids.end())
            return {};
        positions.push_back(int(found - ids.begin()));
    }
    return positions;
}

QString libavText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool waitUnless(const std::atomic<int32_t>& cancelled, std::chrono::microseconds pause)
{
    if (cancelled.load(std::memory_order_acquire) != 0)
        return false;
    std::this_thread::sleep_for(pause);
    return true;
}

}  // namespace

// ---- Byte ring ----------------------------------------------------------------------------------------

int byteFifoInit(sfifo_t* fifo, int32_t requestedSize)
{
    fifo->buffer.reset();
    fifo->size = 0;
    fifo->readpos.store(0);
    fifo->writepos.store(0);
    if (requestedSize <= 0 || requestedSize >= (1 << 30))
        return -12;
    int32_t size = 1;
    while (size <= requestedSize)
        size <<= 1;
    fifo->buffer.reset(new (std::nothrow) char[size_t(size)]);
    if (!fifo->buffer)
        return -12;
    fifo->size = size;
    return 0;
}

void byteFifoClose(sfifo_t* fifo)
{
    fifo->buffer.reset();
    fifo->size = 0;
}

int32_t byteFifoUsed(const sfifo_t* fifo)
{
    if (!fifo->buffer)
        return 0;
    return (fifo->writepos.load(std::memory_order_acquire) - fifo->readpos.load(std::memory_order_acquire)) &
           (fifo->size - 1);
}

int32_t byteFifoFree(const sfifo_t* fifo)
{
    if (!fifo->buffer)
        return 0;
    return (fifo->readpos.load(std::memory_order_acquire) - fifo->writepos.load(std::memory_order_acquire) - 1) &
           (fifo->size - 1);
}

int32_t byteFifoWrite(sfifo_t* fifo, const void* bytes, int32_t count)
{
    if (!fifo->buffer)
        return -19;
    const int32_t total = std::min(std::max(count, 0), byteFifoFree(fifo));
    const int32_t position = fifo->writepos.load(std::memory_order_relaxed);
    const int32_t first = std::min(total, fifo->size - position);
    std::memcpy(fifo->buffer.get() + position, bytes, size_t(first));
    std::memcpy(fifo->buffer.get(), static_cast<const char*>(bytes) + first, size_t(total - first));
    fifo->writepos.store((position + total) & (fifo->size - 1), std::memory_order_release);
    return total;
}

int32_t byteFifoRead(sfifo_t* fifo, void* destination, int32_t count)
{
    if (!fifo->buffer)
        return -19;
    const int32_t total = std::min(std::max(count, 0), byteFifoUsed(fifo));
    const int32_t position = fifo->readpos.load(std::memory_order_relaxed);
    const int32_t first = std::min(total, fifo->size - position);
    std::memcpy(destination, fifo->buffer.get() + position, size_t(first));
    std::memcpy(static_cast<char*>(destination) + first, fifo->buffer.get(), size_t(total - first));
    fifo->readpos.store((position + total) & (fifo->size - 1), std::memory_order_release);
    return total;
}

void byteFifoFlush(sfifo_t* fifo)
{
    fifo->readpos.store(0);
    fifo->writepos.store(0);
}

int32_t audioRingRequest(double sampleRate)
{
    const double wanted = sampleRate > 0 ? sampleRate * 0.5 * 4 * 23 : 0;
    return int32_t(std::clamp(wanted, double(kRingMinimum), double(kRingMaximum)));
}

// ---- Bit rates and versions ---------------------------------------------------------------------------

std::vector<std::pair<uint32_t, uint32_t>> aacApplicableBitRates(uint32_t channels, double sampleRate)
{
    channels = std::max(channels, 1u);
    // AAC LC carries at most 6144 bits per channel and frame of 1024 samples;
    // above 160 kbit/s per channel nothing is audibly gained.
    const double frameLimit = 6144.0 * std::max(sampleRate, 8000.0) / 1024.0;
    const auto highest = uint32_t(std::min(frameLimit, 160000.0)) * channels;
    const uint32_t lowest = 8000 * channels;
    return {{lowest, highest}, {highest, highest}};
}

uint32_t aacBitRateFor(int64_t kbitPerChannel, uint32_t channels, double sampleRate)
{
    if (kbitPerChannel <= 0)
        kbitPerChannel = 80;
    kbitPerChannel = std::min<int64_t>(kbitPerChannel, 100000);
    uint64_t rate = uint64_t(kbitPerChannel) * 1000 * std::max(channels, 1u);
    const auto ranges = aacApplicableBitRates(channels, sampleRate);
    if (ranges.front().first > rate)
        rate = ranges.front().first;
    if (rate > ranges.back().first)
        rate = ranges.back().first;
    return uint32_t(rate);
}

bool isVersionStringOlderThan(const QString& version, const QString& other)
{
    if (version < other)
        return true;
    return version.startsWith(other) && version.size() > other.size() && version.at(other.size()) == u'b';
}

// ---- The two codec stages -----------------------------------------------------------------------------

// One conversion stage over libavcodec: the decoder with its resampler, or
// the AAC encoder. Each is used by its own thread only once started.
struct KRAudioConverter::Stage {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    AVChannelLayout resamplerIn{};
    int resamplerInRate = 0;
    int resamplerInFormat = -1;
    AVChannelLayout outLayout{};
    std::vector<int> order;  // decoded channel index for each delivered position
    int channels = 0;        // delivered (decoder) or taken (encoder) channels
    int rate = 0;
    bool ac3Order = false;
    std::vector<float> resampled;  // the resampler's output of one frame, kept for the next
    std::vector<float> pending;    // decoded frames not yet handed out
    size_t pendingFrames = 0;
    size_t pendingStart = 0;
    bool inputEnded = false;
    bool decoderEnded = false;
    // Packets the decoder rejected: those not yet made up for with silence,
    // all of them, and why the first one was rejected. The silence of a
    // rejected packet is as long as the next decoded frame (at the end, the
    // last one), in delivered frames; a decoded frame waits in `held` while
    // the silence before it goes out.
    uint64_t rejected = 0;
    uint64_t rejectedTotal = 0;
    QString rejectReason;
    uint64_t decodedFrames = 0;
    uint64_t lastFrameLength = 0;
    uint64_t silenceOwed = 0;
    AVFrame* held = nullptr;
    bool holding = false;
    // Encoder: PCM frames taken from the source (with the silence).
    uint64_t framesEncoded = 0;
    std::vector<float> planar;  // encoder staging, one plane per channel
    std::vector<float> interleaved;
    QString error;

    ~Stage()
    {
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerIn);
        av_channel_layout_uninit(&outLayout);
        av_packet_free(&packet);
        av_frame_free(&held);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }

    // ---- Decoding ----

    // Points the resampler at the frame's format, rate and layout, and
    // chooses the layout it delivers so that the channels can be put in
    // the mixdown's order.
    bool prepareResampler(const AVFrame& decoded)
    {
        AVChannelLayout in{};
        if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoded.ch_layout.nb_channels == 0)
            av_channel_layout_default(&in, decoded.ch_layout.nb_channels ? decoded.ch_layout.nb_channels : channels);
        else
            av_channel_layout_copy(&in, &decoded.ch_layout);
        if (resampler && resamplerInRate == decoded.sample_rate && resamplerInFormat == decoded.format &&
            av_channel_layout_compare(&in, &resamplerIn) == 0) {
            av_channel_layout_uninit(&in);
            return true;
        }
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerIn);
        resamplerIn = in;
        resamplerInRate = decoded.sample_rate;
        resamplerInFormat = decoded.format;

        // Keep the source's own layout where it holds just the channels the
        // mixdown knows for that count; otherwise let the resampler bring
        // it to that count's layout.
        av_channel_layout_uninit(&outLayout);
        const std::vector<int> wanted = partOrder(channels, ac3Order);
        if (channels <= 6 && in.nb_channels == channels && !positionsFor(in, wanted).empty())
            av_channel_layout_copy(&outLayout, &in);
        else
            outLayout = libavLayoutFor(channels);
        if (channels <= 6) {
            order = positionsFor(outLayout, wanted);
        } else {
            order.clear();
            for (int i = 0; i < channels; ++i)
                order.push_back(i);
        }
        if (int(order.size()) != channels) {
            error = QStringLiteral("no channel order for %1 channels").arg(channels);
            return false;
        }
        const int status = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLT, rate, &in,
                                               AVSampleFormat(decoded.format), decoded.sample_rate, 0, nullptr);
        if (status < 0 || swr_init(resampler) < 0) {
            error = QStringLiteral("resampler: %1").arg(libavText(status));
            return false;
        }
        return true;
    }

    // Resamples the frame (or, without one, what the resampler still holds)
    // into `pending`, in the delivered order.
    bool convertFrame(const AVFrame* decoded)
    {
        if (!resampler)
            return true;
        const int inSamples = decoded ? decoded->nb_samples : 0;
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room < 0) {
            error = QStringLiteral("resampler: %1").arg(libavText(room));
            return false;
        }
        resampled.resize(size_t(room + 1) * size_t(channels));
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(resampled.data())};
        const int got = swr_convert(resampler, outPlanes, room + 1,
                                    decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                    inSamples);
        if (got < 0) {
            error = QStringLiteral("resampler: %1").arg(libavText(got));
            return false;
        }
        // Drop what was handed out already, then append in the delivered order.
        if (pendingStart > 0) {
            pending.erase(pending.begin(), pending.begin() + ptrdiff_t(pendingStart * size_t(channels)));
            pendingStart = 0;
        }
        const size_t base = pending.size();
        pending.resize(base + size_t(got) * size_t(channels));
        for (int f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c)
                pending[base + size_t(f) * size_t(channels) + size_t(c)] =
                    resampled[size_t(f) * size_t(channels) + size_t(order[size_t(c)])];
        pendingFrames += size_t(got);
        return true;
    }

    // Up to `wanted` frames of interleaved float into `out`; 0 at the end of
    // the stream, -1 on an error (in `error`). `pull` gives the next source
    // packet, or null at the end of the input.
    // Appends `frames` frames of silence to `pending`.
    void appendSilence(size_t frames)
    {
        if (pendingStart > 0) {
            pending.erase(pending.begin(), pending.begin() + ptrdiff_t(pendingStart * size_t(channels)));
            pendingStart = 0;
        }
        pending.resize(pending.size() + frames * size_t(channels), 0.0f);
        pendingFrames += frames;
    }

    // The length of a decoded frame in delivered frames (at `rate`).
    uint64_t deliveredLength(const AVFrame& decoded) const
    {
        if (decoded.sample_rate <= 0 || decoded.sample_rate == rate)
            return uint64_t(std::max(decoded.nb_samples, 0));
        return uint64_t(av_rescale(decoded.nb_samples, rate, decoded.sample_rate));
    }

    // A packet the decoder turned down: skipped, and made up for with
    // silence, unless the decoder cannot go on (no memory), or nothing of
    // the source decodes at all. False then, with the error.
    bool reject(int status)
    {
        if (status == AVERROR(ENOMEM)) {
            error = QStringLiteral("decoding: %1").arg(libavText(status));
            return false;
        }
        ++rejected;
        if (rejectedTotal++ == 0)
            rejectReason = libavText(status);
        if (decodedFrames == 0 && rejected >= kRejectedBeforeGivingUp) {
            error = QStringLiteral("decoding: %1; no frame of the source could be decoded").arg(libavText(status));
            return false;
        }
        return true;
    }

    template <class Pull>
    int fill(float* out, int wanted, Pull&& pull)
    {
        while (pendingFrames < size_t(wanted)) {
            // Silence for the rejected packets comes before the frame after them.
            if (silenceOwed > 0) {
                const uint64_t frames = std::min<uint64_t>(silenceOwed, uint64_t(wanted) - pendingFrames);
                appendSilence(size_t(frames));
                silenceOwed -= frames;
                continue;
            }
            if (holding) {
                holding = false;
                const bool ready = prepareResampler(*held) && convertFrame(held);
                av_frame_unref(held);
                if (!ready)
                    return -1;
                continue;
            }
            if (decoderEnded)
                break;
            int status = avcodec_receive_frame(context, frame);
            if (status == 0) {
                ++decodedFrames;
                lastFrameLength = deliveredLength(*frame);
                if (rejected > 0) {
                    if (!held && !(held = av_frame_alloc())) {
                        error = QStringLiteral("out of memory");
                        return -1;
                    }
                    silenceOwed = rejected * lastFrameLength;
                    rejected = 0;
                    av_frame_move_ref(held, frame);
                    holding = true;
                    continue;
                }
                const bool ready = prepareResampler(*frame) && convertFrame(frame);
                av_frame_unref(frame);
                if (!ready)
                    return -1;
                continue;
            }
            if (status == AVERROR_EOF) {
                decoderEnded = true;
                if (!convertFrame(nullptr))
                    return -1;
                if (rejected > 0) {
                    if (decodedFrames == 0) {
                        error = QStringLiteral("decoding: %1; no frame of the source could be decoded")
                                    .arg(rejectReason);
                        return -1;
                    }
                    silenceOwed = rejected * lastFrameLength;
                    rejected = 0;
                }
                continue;
            }
            if (status != AVERROR(EAGAIN)) {
                // The frame that failed is gone; decoding goes on after it.
                if (!reject(status))
                    return -1;
                continue;
            }
            if (inputEnded) {
                error = QStringLiteral("the decoder asks for input after its end");
                return -1;
            }
            KRSampleRef sample = pull();
            if (!sample) {
                inputEnded = true;
                status = avcodec_send_packet(context, nullptr);
            } else {
                if (sample->size() == 0 || sample->size() > uint64_t(INT32_MAX))
                    continue;
                av_packet_unref(packet);
                if (av_new_packet(packet, int(sample->size())) < 0) {
                    error = QStringLiteral("out of memory");
                    return -1;
                }
                std::memcpy(packet->data, sample->data(), size_t(sample->size()));
                status = avcodec_send_packet(context, packet);
                // A packet the decoder turns down here is dropped by it.
                if (status < 0 && status != AVERROR_EOF && status != AVERROR(EAGAIN)) {
                    if (!reject(status))
                        return -1;
                    continue;
                }
            }
            if (status < 0 && status != AVERROR_EOF) {
                error = QStringLiteral("decoding: %1").arg(libavText(status));
                return -1;
            }
        }
        const size_t frames = std::min(pendingFrames, size_t(wanted));
        if (frames == 0)
            return 0;
        std::memcpy(out, pending.data() + pendingStart * size_t(channels), frames * size_t(channels) * sizeof(float));
        pendingStart += frames;
        pendingFrames -= frames;
        if (pendingFrames == 0) {
            pending.clear();
            pendingStart = 0;
        }
        return int(frames);
    }

    // ---- Encoding ----

    // The next AAC packet into `out`: 1, 0 after the last one, -1 on an
    // error. `pull` (destination, frames) gives up to that many interleaved
    // PCM frames in the standard order, 0 at the end of the input.
    template <class Pull>
    int nextPacket(std::vector<uint8_t>& out, Pull&& pull)
    {
        for (;;) {
            int status = avcodec_receive_packet(context, packet);
            if (status == 0) {
                out.assign(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
                return 1;
            }
            if (status == AVERROR_EOF)
                return 0;
            if (status != AVERROR(EAGAIN)) {
                error = QStringLiteral("encoding: %1").arg(libavText(status));
                return -1;
            }
            if (inputEnded) {
                error = QStringLiteral("the encoder asks for input after its end");
                return -1;
            }
            const int frameSize = context->frame_size > 0 ? context->frame_size : kAacFrame;
            interleaved.resize(size_t(frameSize) * size_t(channels));
            int have = 0;
            while (have < frameSize) {
                const int got = pull(interleaved.data() + size_t(have) * size_t(channels), frameSize - have);
                if (got <= 0) {
                    inputEnded = true;
                    break;
                }
                have += got;
            }
            framesEncoded += uint64_t(have);
            if (have > 0) {
                av_frame_unref(frame);
                frame->nb_samples = have;
                frame->format = context->sample_fmt;
                frame->sample_rate = context->sample_rate;
                av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
                if (av_frame_get_buffer(frame, 0) < 0) {
                    error = QStringLiteral("out of memory");
                    return -1;
                }
                for (int c = 0; c < channels; ++c) {
                    auto* plane = reinterpret_cast<float*>(frame->extended_data[order[size_t(c)]]);
                    for (int f = 0; f < have; ++f)
                        plane[f] = interleaved[size_t(f) * size_t(channels) + size_t(c)];
                }
                status = avcodec_send_frame(context, frame);
                if (status < 0) {
                    error = QStringLiteral("encoding: %1").arg(libavText(status));
                    return -1;
                }
            }
            if (inputEnded) {
                status = avcodec_send_frame(context, nullptr);
                if (status < 0 && status != AVERROR_EOF) {
                    error = QStringLiteral("encoding: %1").arg(libavText(status));
                    return -1;
                }
            }
        }
    }
};

namespace {

struct DecoderChoice {
    AVCodecID codec = AV_CODEC_ID_NONE;
    bool xiph = false;  // a decoder of the Xiph formats (FLAC)
};

// The libav decoder of a source format; PCM by its stream description
// (linear PCM of 16-bit little-endian integers when it has none).
DecoderChoice decoderForFormat(const QString& format, const KRAudioStreamDescription& pcm)
{
    if (format == KRFormatNameAAC)
        return {AV_CODEC_ID_AAC};
    if (format == KRFormatNameALAC)
        return {AV_CODEC_ID_ALAC};
    if (format == KRFormatNameVorbis)
        return {AV_CODEC_ID_VORBIS};
    if (format == KRFormatNameFLAC)
        return {AV_CODEC_ID_FLAC, true};
    if (format == KRFormatNameAC3)
        return {AV_CODEC_ID_AC3};
    if (format == KRFormatNameDTS)
        return {AV_CODEC_ID_DTS};
    if (format == KRFormatNameMP3)
        return {AV_CODEC_ID_MP3};
    if (format == KRFormatNameTrueHD)
        return {AV_CODEC_ID_TRUEHD};
    if (format == KRFormatNamePCM) {
        constexpr uint32_t kFloat = 1, kBigEndian = 2;
        const bool isFloat = pcm.formatFlags & kFloat;
        const bool big = pcm.formatFlags & kBigEndian;
        switch (pcm.formatID ? pcm.bitsPerChannel : 16) {
        case 8: return {AV_CODEC_ID_PCM_U8};
        case 16: return {big ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE};
        case 24: return {big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE};
        case 32:
            if (isFloat)
                return {big ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE};
            return {big ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE};
        case 64: return {big ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE};
        default: return {};
        }
    }
    return {};
}

// The decoder configuration libav takes for the format: the Matroska and
// MP4 importers' cookies are the codec private data it reads as they are,
// but for ALAC, whose decoder wants the cookie inside its 12-byte atom head.
QByteArray decoderExtradata(const QString& format, const QByteArray& cookie)
{
    if (format == KRFormatNameALAC && cookie.size() == 24)
        return QByteArray("\0\0\0\x24" "alac\0\0\0\0", 12) + cookie;
    if (format == KRFormatNameALAC && cookie.size() == 28)  // with the box's version and flags
        return QByteArray("\0\0\0\x24" "alac", 8) + cookie;
    return cookie;
}

// The decoder of a format is missing. The description is the program's
// own ("Perian is not installed.", for FLAC "XiphQT is not installed.");
// the suggestion says what this system lacks: libavcodec's decoder of the
// format, which Debian ships in libavcodec59 (every decoder the converter
// uses is one of libavcodec's own) and in libavcodec-extra59, which
// replaces it with more codecs.
KRError missingComponentError(const QString& format, const DecoderChoice& choice)
{
    QString suggestion;
    if (choice.codec == AV_CODEC_ID_NONE) {
        suggestion = QStringLiteral("Vantrel has no audio decoder for %1.").arg(format);
    } else {
        suggestion = QStringLiteral("Vantrel decodes %1 audio with the libavcodec decoder \"%2\", which the "
                                    "libavcodec of this system does not have. The Debian package libavcodec59 "
                                    "provides it, as does libavcodec-extra59, which can take its place: install "
                                    "or reinstall one of them.")
                         .arg(format, QString::fromUtf8(avcodec_get_name(choice.codec)));
    }
    return makeFrameworkError(choice.xiph ? QStringLiteral("XiphQT is not installed.")
                                          : QStringLiteral("Perian is not installed."),
                              suggestion, KRErrorAudioConverter);
}

std::mutex& decoderLookupLock()
{
    static std::mutex lock;
    return lock;
}

KRDecoderLookup& decoderLookup()
{
    static KRDecoderLookup lookup;
    return lookup;
}

// libavcodec's decoder of the codec, unless a lookup set for a test says
// this system has none.
const AVCodec* findDecoder(AVCodecID codec)
{
    if (codec == AV_CODEC_ID_NONE)
        return nullptr;
    KRDecoderLookup lookup;
    {
        std::lock_guard guard(decoderLookupLock());
        lookup = decoderLookup();
    }
    if (lookup && !lookup(QString::fromUtf8(avcodec_get_name(codec))))
        return nullptr;
    return avcodec_find_decoder(codec);
}

KRError unknownConverterError()
{
    return makeFrameworkError(QStringLiteral("Unknown Error."),
                              QStringLiteral("Something went wrong in the audio converter"), KRErrorAudioConverter);
}

}  // namespace

// ---- The converter ------------------------------------------------------------------------------------

KRAudioConverter::KRAudioConverter() = default;

void KRAudioConverter::setDecoderLookup(KRDecoderLookup lookup)
{
    std::lock_guard guard(decoderLookupLock());
    decoderLookup() = std::move(lookup);
}

std::shared_ptr<KRAudioConverter> KRAudioConverter::initWithTrack(KRAudioTrack& track, const QString& mixdownType,
                                                                  KRError* error)
{
    auto fail = [&](const KRError& reason) -> std::shared_ptr<KRAudioConverter> {
        if (error)
            *error = reason;
        return nullptr;
    };
    const std::shared_ptr<KRFileImporter> importer = track.muxerHelper()->importer.lock();
    if (!importer)
        return fail(unknownConverterError());

    std::shared_ptr<KRAudioConverter> converter(new KRAudioConverter());
    KRAudioConverter& c = *converter;
    c._sampleRate = importer->timescaleForTrack(track);
    c._inputChannelsCount = track.sourceChannels();
    c._outputChannelCount = std::min(track.channels(), c._inputChannelsCount);
    // Without a rate or channels there is nothing to decode into.
    if (c._sampleRate < 1 || c._inputChannelsCount == 0 || c._outputChannelCount == 0)
        return fail(unknownConverterError());

    const uint32_t sourceChannels = c._inputChannelsCount;
    if (mixdownType == QLatin1String("VNMonoMixdown") && sourceChannels >= 2) {
        c._downmixType = kMixdownMono;
        c._outputChannelCount = 1;
    } else if (mixdownType == QLatin1String("VNStereoMixdown") && sourceChannels >= 3) {
        c._downmixType = kMixdownStereo;
        c._outputChannelCount = 2;
    } else if (mixdownType == QLatin1String("VNDolbyMixdown") && sourceChannels >= 3) {
        c._downmixType = kMixdownDolby;
        c._outputChannelCount = 2;
    } else if (mixdownType == KRAudioTrack::MixdownDolbyProLogicII && sourceChannels >= 3) {
        c._downmixType = kMixdownDolbyPlII;
        c._outputChannelCount = 2;
    }

    const QString& format = track.sourceFormat();
    c._trackLabel = track.name().isEmpty() ? QStringLiteral("the %1 track").arg(format)
                                           : QStringLiteral("the %1 track \"%2\"").arg(format, track.name());
    if (const QString source = QFileInfo(track.sourceURL().toLocalFile()).fileName(); !source.isEmpty())
        c._trackLabel += QStringLiteral(" of \"%1\"").arg(source);
    const bool ac3Order = (format == KRFormatNameTrueHD || format == KRFormatNameAC3) && sourceChannels == 6;
    c._ichanmap = ac3Order ? &ac3ChannelMap() : &standardChannelMap();
    c._layout = ac3Order ? 0x832132 : 0;

    const QByteArray cookie = importer->magicCookieForTrack(track);
    const KRAudioStreamDescription pcm =
        format == KRFormatNamePCM ? importer->audioDescriptionForTrack(track) : KRAudioStreamDescription{};

    // The decoding stage. It delivers the source's channels; a mixdown only
    // knows sources of up to six, so a larger one is first brought to 5.1,
    // and without a mixdown the output's own count is delivered.
    const DecoderChoice choice = decoderForFormat(format, pcm);
    const AVCodec* codec = findDecoder(choice.codec);
    if (!codec)
        return fail(missingComponentError(format, choice));
    auto decoder = std::make_unique<Stage>();
    decoder->context = avcodec_alloc_context3(codec);
    decoder->frame = av_frame_alloc();
    decoder->packet = av_packet_alloc();
    if (!decoder->context || !decoder->frame || !decoder->packet)
        return fail(unknownConverterError());
    decoder->rate = int(std::min(c._sampleRate, double(INT32_MAX)));
    decoder->ac3Order = ac3Order;
    const bool mixes = c._downmixType != 0 && sourceChannels >= 2;
    if (mixes)
        decoder->channels = int(std::min(sourceChannels, 6u));
    else
        decoder->channels = int(c._outputChannelCount);
    decoder->context->sample_rate = decoder->rate;
    av_channel_layout_default(&decoder->context->ch_layout, int(std::min(sourceChannels, 64u)));
    if (format == KRFormatNamePCM && pcm.formatID != 0 && pcm.sampleRate > 0)
        decoder->context->sample_rate = int(pcm.sampleRate);
    const QByteArray extradata = decoderExtradata(format, cookie);
    if (!extradata.isEmpty()) {
        decoder->context->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!decoder->context->extradata)
            return fail(unknownConverterError());
        std::memcpy(decoder->context->extradata, extradata.constData(), size_t(extradata.size()));
        decoder->context->extradata_size = int(extradata.size());
    }
    decoder->context->thread_count = 1;
    if (const int status = avcodec_open2(decoder->context, codec, nullptr); status < 0) {
        qWarning("Converter error: %s", qPrintable(libavText(status)));
        return fail(unknownConverterError());
    }

    // The encoding stage: AAC LC with the decoder specific info as its
    // global header, the bit rate of the setting.
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return fail(unknownConverterError());
    auto encoder = std::make_unique<Stage>();
    encoder->context = avcodec_alloc_context3(aac);
    encoder->frame = av_frame_alloc();
    encoder->packet = av_packet_alloc();
    if (!encoder->context || !encoder->frame || !encoder->packet)
        return fail(unknownConverterError());
    encoder->channels = int(c._outputChannelCount);
    encoder->rate = decoder->rate;
    encoder->outLayout = libavLayoutFor(encoder->channels);
    if (encoder->channels <= 6) {
        encoder->order = positionsFor(encoder->outLayout, partOrder(encoder->channels, false));
    } else {
        for (int i = 0; i < encoder->channels; ++i)
            encoder->order.push_back(i);
    }
    if (int(encoder->order.size()) != encoder->channels)
        return fail(unknownConverterError());
    c._bitRate = aacBitRateFor(KRSettings::standard().integerForKey(QStringLiteral("VNAudioBitrate")),
                               c._outputChannelCount, c._sampleRate);
    AVCodecContext* e = encoder->context;
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->sample_rate = encoder->rate;
    av_channel_layout_copy(&e->ch_layout, &encoder->outLayout);
    e->bit_rate = c._bitRate;
    e->profile = FF_PROFILE_AAC_LOW;
    e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    e->time_base = AVRational{1, encoder->rate};
    e->thread_count = 1;
    if (const int status = avcodec_open2(e, aac, nullptr); status < 0) {
        qWarning("Encoder converter init failed: %s", qPrintable(libavText(status)));
        return fail(unknownConverterError());
    }
    // The priming the encoder puts before the source (1024 for AAC), which
    // the written track's edit skips.
    c._encoderDelay = uint64_t(std::max(e->initial_padding, 0));
    if (e->extradata && e->extradata_size > 0)
        c._outputMagicCookie = QByteArray(reinterpret_cast<const char*>(e->extradata), e->extradata_size);
    else
        qWarning("err Get Cookie From AudioConverter");

    if (byteFifoInit(&c._fifo, audioRingRequest(c._sampleRate)) != 0)
        return fail(unknownConverterError());
    c._decoder = std::move(decoder);
    c._encoder = std::move(encoder);

    // Both threads start here, so that the converter alone owns them.
    c._encoderThread = std::make_unique<KRThread>(QStringLiteral("AAC Encoder"), [&c] { c.encoderThreadMain(); });
    c._decoderThread = std::make_unique<KRThread>(QStringLiteral("Audio Decoder"), [&c] { c.decoderThreadMain(); });
    return converter;
}

KRAudioConverter::~KRAudioConverter()
{
    cancel();
    byteFifoClose(&_fifo);
}

bool KRAudioConverter::stopping() const
{
    return _cancelled.load(std::memory_order_acquire) != 0;
}

void KRAudioConverter::fail(const QString& reason)
{
    {
        std::lock_guard guard(_stateLock);
        if (!_failed.load()) {
            qWarning("Audio conversion failed: %s", qPrintable(reason));
            _failure = makeFrameworkError(QStringLiteral("Unknown Error."),
                                          QStringLiteral("Something went wrong in the audio converter (%1).")
                                              .arg(reason),
                                          KRErrorAudioConverter);
        }
    }
    _failed.store(true, std::memory_order_release);
    // Neither thread waits for the other any longer.
    _cancelled.fetch_add(1, std::memory_order_acq_rel);
    _fileReaderDone.store(1, std::memory_order_release);
}

QStringList KRAudioConverter::warnings() const
{
    std::lock_guard guard(_stateLock);
    if (_skippedPackets == 0)
        return {};
    if (_skippedPackets == 1)
        return {QStringLiteral("1 audio frame of %1 could not be decoded and was replaced by silence of its "
                               "length (%2).")
                    .arg(_trackLabel, _skipReason)};
    return {QStringLiteral("%1 audio frames of %2 could not be decoded and were replaced by silence of their "
                           "length (%3).")
                .arg(_skippedPackets)
                .arg(_trackLabel, _skipReason)};
}

bool KRAudioConverter::failed(KRError* error) const
{
    if (!_failed.load(std::memory_order_acquire))
        return false;
    if (error) {
        std::lock_guard guard(_stateLock);
        *error = _failure;
    }
    return true;
}

void KRAudioConverter::decoderThreadMain()
{
    Stage& stage = *_decoder;
    const int channels = stage.channels;
    const int framesPerCall = int(kPcmBufferBytes / (4 * uint32_t(channels)));
    std::vector<float> pcm(size_t(framesPerCall) * size_t(channels));

    ChannelDownmix* downmix = nullptr;
    if (_downmixType != 0 && channels >= 2 && channels <= 6)
        downmix = downmixCreate(inputLayoutForChannels(uint32_t(channels)), _downmixType);
    const int mixedChannels = downmix ? downmix->outputChannels : channels;
    if (downmix && uint32_t(mixedChannels) != _outputChannelCount) {
        downmixFree(&downmix);
        fail(QStringLiteral("the mixdown gives %1 channels, not %2").arg(mixedChannels).arg(_outputChannelCount));
    }
    std::vector<float> mixed(downmix ? size_t(framesPerCall) * size_t(mixedChannels) : 0);

    // The next source packet: waits while the queue is empty and more may
    // come; null once the input is done (looked at again after the done
    // flag, so a last sample stored before it is not left behind) or the
    // conversion stops.
    auto pull = [this]() -> KRSampleRef {
        for (;;) {
            if (KRSampleRef sample = _inputSamplesBuffer.deque())
                return sample;
            if (_fileReaderDone.load(std::memory_order_acquire) != 0 || stopping())
                return _inputSamplesBuffer.deque();
            // The wait takes a sample that came in meanwhile: it is the
            // next one, and dropping it would lose a packet of the source.
            if (KRSampleRef sample = _inputSamplesBuffer.dequeAndWait())
                return sample;
        }
    };
    // Writes the whole chunk, waiting while the ring is full; false when
    // the conversion stops first.
    auto write = [this](const float* data, size_t frames, int width) {
        const auto bytes = int32_t(frames * size_t(width) * sizeof(float));
        while (byteFifoFree(&_fifo) < bytes)
            if (!waitUnless(_cancelled, 5000us))
                return false;
        byteFifoWrite(&_fifo, data, bytes);
        return true;
    };

    while (!stopping()) {
        const int frames = stage.fill(pcm.data(), framesPerCall, pull);
        if (frames < 0) {
            qWarning("Error converterDec: %s", qPrintable(stage.error));
            fail(stage.error);
            break;
        }
        if (frames == 0)
            break;
        if (_ichanmap != &standardChannelMap() && channels == 6)
            channelRemap(*_ichanmap, standardChannelMap(), _layout, pcm.data(), size_t(frames));
        if (downmix) {
            downmixRun(downmix, mixed.data(), pcm.data(), size_t(frames));
            if (!write(mixed.data(), size_t(frames), mixedChannels))
                break;
        } else if (!write(pcm.data(), size_t(frames), channels)) {
            break;
        }
    }
    downmixFree(&downmix);
    {
        std::lock_guard guard(_stateLock);
        _skippedPackets = stage.rejectedTotal;
        _skipReason = stage.rejectReason;
    }
    _readerDone.store(true, std::memory_order_release);
}

void KRAudioConverter::encoderThreadMain()
{
    Stage& stage = *_encoder;
    const int32_t frameBytes = int32_t(sizeof(float)) * stage.channels;

    // Whole PCM frames from the ring: waits while it is empty and the
    // decoder goes on; 0 only once the decoder has ended and the ring is
    // empty, or the conversion stops.
    auto pull = [&](float* destination, int frames) -> int {
        for (;;) {
            const int32_t available = byteFifoUsed(&_fifo) / frameBytes;
            if (available > 0) {
                const int32_t take = std::min<int32_t>(available, frames);
                byteFifoRead(&_fifo, destination, take * frameBytes);
                return take;
            }
            if (_readerDone.load(std::memory_order_acquire)) {
                if (byteFifoUsed(&_fifo) >= frameBytes)
                    continue;
                return 0;
            }
            if (!waitUnless(_cancelled, 500us))
                return 0;
        }
    };

    std::vector<uint8_t> packet;
    uint64_t packets = 0;
    while (!stopping()) {
        // Four AAC frames of PCM, or whatever is left at the end.
        while (byteFifoUsed(&_fifo) < frameBytes * kAacFrame * 4 && !_readerDone.load(std::memory_order_acquire))
            if (!waitUnless(_cancelled, 500us))
                break;
        if (stopping())
            break;
        const int status = stage.nextPacket(packet, pull);
        if (status < 0) {
            qWarning("Error converterEnc: %s", qPrintable(stage.error));
            fail(stage.error);
            break;
        }
        if (status == 0 || stopping())
            break;
        // Memory for the sample that cannot be had is the converter's
        // failure, which ends the save with its error.
        KRSampleRef sample;
        try {
            sample = KRSampleBuffer::copyOf(packet.data(), packet.size());
        } catch (const std::bad_alloc&) {
            fail(QStringLiteral("out of memory"));
            break;
        }
        sample->duration = kAacFrame;
        sample->offset = 0;
        sample->timestamp = packets;
        sample->isSync = 1;
        sample->trackId = 0;
        while (_outputSamplesBuffer.isFull() && waitUnless(_cancelled, 500us)) {
        }
        _outputSamplesBuffer.enqueue(sample);
        ++packets;
    }
    _encodedFrames.store(stage.framesEncoded, std::memory_order_release);
    _encoderDone.store(true, std::memory_order_release);
}

void KRAudioConverter::addSample(KRSampleRef sample)
{
    _inputSamplesBuffer.enqueue(sample);
}

KRSampleRef KRAudioConverter::copyEncodedSample()
{
    return _outputSamplesBuffer.deque();
}

void KRAudioConverter::setInputDone()
{
    _fileReaderDone.store(1, std::memory_order_release);
}

bool KRAudioConverter::encoderDone()
{
    return _encoderDone.load(std::memory_order_acquire) && _outputSamplesBuffer.isEmpty();
}

QByteArray KRAudioConverter::magicCookie()
{
    std::lock_guard guard(_stateLock);
    return _outputMagicCookie;
}

void KRAudioConverter::joinThreads()
{
    std::lock_guard guard(_joinLock);
    if (_decoderThread)
        _decoderThread->join();
    if (_encoderThread)
        _encoderThread->join();
}

void KRAudioConverter::cancel()
{
    _cancelled.fetch_add(1, std::memory_order_acq_rel);
    _fileReaderDone.store(1, std::memory_order_release);
    _inputSamplesBuffer.cancel();
    _outputSamplesBuffer.cancel();
    joinThreads();
}
