/*
 * Decodes each queued bitmap subtitle with libavcodec, paints its rectangles, has them recognised
 * as text and queues the result. initWithTrack() prepares the decoder, palette and recogniser and
 * starts the thread last; the format then picks one of two loops, which both end in emitSubtitle()
 * or emitEmpty(). Each source sample a loop takes is answered by one output sample of the same
 * duration, even when decoding fails, so the text track keeps the source's timing. The caller
 * feeds samples, calls setInputDone() after the last one, and drains the output until
 * encoderDone(). Atomic flags carry the end of input, the end of the thread and a failure between
 * threads.
 */
#include "framework/convert/KRBitmapSubConverter.h"

#include <QDebug>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/mux/KRFileImporter.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRFrameUtilities.h"
#include "framework/convert/KROCRWrapper.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/base/KRThread.h"
#include "framework/text/KRTx3gSample.h"
#include "framework/convert/KRVobSubPackets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace {

// Sixteen palette entries of four bytes each.
constexpr uint32_t kPaletteBytes = 64;

KRError converterError(const QString& description, const QString& suggestion)
{
    return makeFrameworkError(description, suggestion, KRErrorTrackWrite);
}

// Frees the thread's packet however its loop ends.
struct PacketRelease {
    // The destructor clears this copy of the pointer, not the loop's own variable, so declare it
    // right after the allocation and let it run at scope end. A null packet is accepted too.
    AVPacket* packet;
    ~PacketRelease() { av_packet_free(&packet); }
};

}  // namespace

KRBitmapSubConverter::KRBitmapSubConverter() = default;

std::shared_ptr<KRBitmapSubConverter> KRBitmapSubConverter::initWithTrack(KRSubtitleTrack& track, KRError* error)
{
    // Callers may pass a null error when they only need to know that there is no converter.
    auto fail = [&](const KRError& reason) -> std::shared_ptr<KRBitmapSubConverter> {
        if (error)
            *error = reason;
        return nullptr;
    };
    const QString& format = track.sourceFormat();
    AVCodecID codecId = AV_CODEC_ID_NONE;
    if (format == KRFormatNameVobSub)
        codecId = AV_CODEC_ID_DVD_SUBTITLE;
    else if (format == KRFormatNamePGS)
        codecId = AV_CODEC_ID_HDMV_PGS_SUBTITLE;
    else
        return fail(converterError(QStringLiteral("Unable to convert the subtitle track."),
                                   QStringLiteral("%1 subtitles are not pictures.").arg(format)));

    // The constructor is private, which rules out make_shared. From here on an early return
    // destroys a half-built converter, so the destructor has to cope with a missing thread,
    // subtitle or decoder context.
    std::shared_ptr<KRBitmapSubConverter> converter(new KRBitmapSubConverter());
    KRBitmapSubConverter& c = *converter;
    c._vobSub = codecId == AV_CODEC_ID_DVD_SUBTITLE;
    const AVCodec* codec = avcodec_find_decoder(codecId);
    c._avContext = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c._avContext || avcodec_open2(c._avContext, codec, nullptr) < 0) {
        qWarning("Error opening subtitle decoder");
        return fail(converterError(QStringLiteral("Unable to convert the subtitle track."),
                                   QStringLiteral("The %1 subtitle decoder could not be opened.").arg(format)));
    }
    // Zeroed, so that avsubtitle_free() finds no rectangles to release if nothing was ever
    // decoded. It comes from libavutil's allocator and must go back through av_freep().
    c._subtitle = static_cast<AVSubtitle*>(av_mallocz(sizeof(AVSubtitle)));
    if (!c._subtitle)
        return fail(converterError(QStringLiteral("Unable to convert the subtitle track."), QString()));

    // The palette of the cookie, when it holds one: the same for every
    // subpicture of the track.
    if (const std::shared_ptr<KRFileImporter> importer = track.muxerHelper()->importer.lock()) {
        const QByteArray cookie = importer->magicCookieForTrack(track);
        // A shorter cookie leaves the palette at zero, and bytes after the first 64 are ignored.
        // Entries are read little-endian whatever the host: bytes 10 20 30 00 (hex) become
        // 0x00302010.
        if (cookie.size() >= qsizetype(kPaletteBytes)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(cookie.constData());
            for (int i = 0; i < 16; ++i)
                c._paletteG[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                                 uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        }
    }

    c._ocr = std::make_unique<KROCRWrapper>(track.language());
    if (!c._ocr->isReady())
        return fail(converterError(
            QStringLiteral("Unable to convert the subtitle track."),
            QStringLiteral("The text recognition data could not be loaded from %1.").arg(c._ocr->dataPath())));

    // Started last, since the thread uses the decoder, palette and recogniser without a lock. It
    // holds a plain reference and does not keep the converter alive; the destructor therefore has
    // to wait for it.
    c._decoderThread = std::make_unique<KRThread>(
        c._vobSub ? QStringLiteral("VobSub Decoder") : QStringLiteral("PGS Decoder"), [&c] { c.threadMain(); });
    return converter;
}

KRBitmapSubConverter::~KRBitmapSubConverter()
{
    // The thread must have ended before anything below is freed: it decodes from _codecData into
    // _subtitle through _avContext.
    cancel();
    av_free(_codecData);
    if (_subtitle) {
        avsubtitle_free(_subtitle);
        av_freep(&_subtitle);
    }
    avcodec_free_context(&_avContext);
}

// ---- Pictures and texts -------------------------------------------------------------------------------

QImage KRBitmapSubConverter::vobSubRectangleImage(const uint8_t* indexes, int lineSize, int width, int height,
                                                  const uint32_t* palette)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Rows are lineSize bytes apart, which can be more than width. The offset is computed as
        // ptrdiff_t so that a large picture does not overflow int.
        const uint8_t* source = indexes + ptrdiff_t(y) * lineSize;
        // Indexes are not checked, so the palette needs an entry for every byte value that occurs;
        // emitSubtitle() passes 256. The top byte is replaced by full opacity: 0x40FFFFFF is
        // painted as 0xFFFFFFFF.
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | (palette[source[x]] & 0x00FFFFFFu);  // the contrast byte is not drawn
    }
    return image;
}

QImage KRBitmapSubConverter::pgsRectangleImage(const uint8_t* indexes, int lineSize, int width, int height,
                                               const uint32_t* palette)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* source = indexes + ptrdiff_t(y) * lineSize;
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = palette[source[x]];
            // Any opacity above zero is painted solid, and only zero turns black: 0x01FFFFFF
            // becomes white, while 0x00FFFFFF becomes black instead of showing its hidden colour.
            row[x] = (colour >> 24) != 0 ? (0xFF000000u | (colour & 0x00FFFFFFu)) : 0xFF000000u;
        }
    }
    return image;
}

// Skipping empty texts avoids blank lines: "A", "" and "B" give two lines. With no text at all the
// result is empty, which emitSubtitle() takes as the sign to queue an empty sample.
QString KRBitmapSubConverter::joinRectangleTexts(const QStringList& texts)
{
    QStringList lines;
    for (const QString& text : texts)
        if (!text.isEmpty())
            lines.append(text);
    return lines.join(QLatin1Char('\n'));
}

// Stands in for a subtitle that gave no text. Dropping the sample instead would lose its duration
// and move all later subtitles earlier.
void KRBitmapSubConverter::emitEmpty(const KRSampleRef& source)
{
    _outputSamplesBuffer.enqueue(makeEmptyTx3gSample(source->trackId, source->duration));
}

void KRBitmapSubConverter::emitSubtitle(const KRSampleRef& source, bool vobSub, const uint32_t colours[4],
                                        bool haveColours, bool forced)
{
    // The pictures in reading order, top to bottom.
    std::vector<AVSubtitleRect*> rects(_subtitle->rects, _subtitle->rects + _subtitle->num_rects);
    // Rectangles on the same row go left to right: (x 50, y 10), (x 5, y 10), (x 0, y 2) are read
    // as the third, the second, the first.
    std::stable_sort(rects.begin(), rects.end(), [](const AVSubtitleRect* a, const AVSubtitleRect* b) {
        return a && b && (a->y < b->y || (a->y == b->y && a->x < b->x));
    });
    QStringList texts;
    for (AVSubtitleRect* rect : rects) {
        // data[0] holds the pixel indexes and data[1] the palette; without both, or with an empty
        // area, there is nothing to recognise.
        if (!rect || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1])
            continue;
        // A full table of 256, so that any 8-bit pixel index stays inside it. Entries past
        // nb_colors remain zero, and the clamp keeps the copy within the table whatever count the
        // decoder reports.
        uint32_t palette[256] = {};
        std::memcpy(palette, rect->data[1], size_t(std::clamp(rect->nb_colors, 0, 256)) * sizeof(uint32_t));
        QImage image;
        // For VobSub the four colours from the control sequence replace the decoder's first four
        // entries; if that sequence could not be parsed, the decoder's own palette is used.
        if (vobSub) {
            if (haveColours)
                for (int k = 0; k < 4; ++k)
                    palette[k] = colours[k];
            image = vobSubRectangleImage(rect->data[0], rect->linesize[0], rect->w, rect->h, palette);
        } else {
            // One forced rectangle makes the whole text sample forced, since all rectangles end up
            // in a single sample.
            if (rect->flags & AV_SUBTITLE_FLAG_FORCED)
                forced = true;
            image = pgsRectangleImage(rect->data[0], rect->linesize[0], rect->w, rect->h, palette);
        }
        texts.append(_ocr->performOCROnImage(image));
    }
    const QString text = joinRectangleTexts(texts);
    if (text.isEmpty())
        emitEmpty(source);
    else
        _outputSamplesBuffer.enqueue(makeTx3gSample(source->trackId, text, source->duration, forced, false, 0, 0, 0));
}

// ---- The threads --------------------------------------------------------------------------------------

KRSampleRef KRBitmapSubConverter::nextInputSample()
{
    for (;;) {
        // A null result alone does not end the loop; the wait is repeated until _readerDone is set
        // as well.
        if (KRSampleRef sample = _inputSamplesBuffer.dequeAndWait())
            return sample;
        // Done only when the queue is still empty once the input has
        // ended: a last sample may have come before the flag.
        if (_readerDone.load(std::memory_order_acquire) != 0)
            return _inputSamplesBuffer.deque();
    }
}

void KRBitmapSubConverter::threadMain()
{
    // Running out of memory must not escape the thread function, which would end the process. The
    // loops' packets are released during unwinding.
    try {
        _vobSub ? vobSubThreadMain() : pgsThreadMain();
    } catch (const std::bad_alloc&) {
        // The error is written before the release store of _failed, so a caller that sees the flag
        // in failed() also sees the complete error.
        _failure = converterError(QStringLiteral("Unable to convert the subtitle track."),
                                  QStringLiteral("There was not enough memory for its text samples."));
        _failed.store(true, std::memory_order_release);
        // The importer may wait for room in the input: it is let go.
        _inputSamplesBuffer.cancel();
    }
    // Set on the failure path too, or a caller polling encoderDone() would never finish. As it
    // follows _failed, whoever sees the end of the thread can also see that it failed.
    _encoderDone.store(1, std::memory_order_release);
}

bool KRBitmapSubConverter::failed(KRError* error) const
{
    if (!_failed.load(std::memory_order_acquire))
        return false;
    if (error)
        *error = _failure;
    return true;
}

void KRBitmapSubConverter::vobSubThreadMain()
{
    AVPacket* packet = av_packet_alloc();
    PacketRelease release{packet};
    while (KRSampleRef sample = nextInputSample()) {
        // The size must fit the packet's int with room left for padding. Three bytes or fewer
        // cannot hold a subpicture unit, and without a packet every sample simply becomes empty.
        if (!packet || sample->size() <= 3 || sample->size() > uint64_t(INT32_MAX) - 64) {
            emitEmpty(sample);
            continue;
        }
        // A working copy: the source sample may be shared with other tracks
        // and is never changed.
        const size_t needed = size_t(sample->size()) + 2;
        // Kept in a local first, so that a failed growth does not overwrite _codecData with null.
        // The buffer is reused from sample to sample.
        uint8_t* grown = growPaddedBuffer(_codecData, &_bufferSize, needed);
        if (!grown) {
            emitEmpty(sample);
            continue;
        }
        _codecData = grown;
        size_t unitSize = 0;
        // A subpicture unit starts with its own 16-bit big-endian length, which is never zero,
        // while a program-stream pack starts with 00 00 01. A unit of 0x0123 bytes begins 01 23
        // and is copied as it is.
        if (sample->data()[0] != 0 || sample->data()[1] != 0) {
            std::memcpy(_codecData, sample->data(), size_t(sample->size()));
            unitSize = size_t(sample->size());
        } else {
            // Program-stream packs: the first substream's unit.
            unitSize =
                extractVobSubPacket(_codecData, _bufferSize, sample->data(), size_t(sample->size()), nullptr, -1);
        }
        if (unitSize < 4) {
            emitEmpty(sample);
            continue;
        }
        // libavcodec may read past the end of its input, so the bytes after the unit are cleared
        // of what an earlier, longer sample left there. The minimum keeps the clearing inside the
        // buffer.
        std::memset(_codecData + unitSize, 0, std::min<size_t>(AV_INPUT_BUFFER_PADDING_SIZE, _bufferSize - unitSize));

        av_packet_unref(packet);
        packet->data = _codecData;
        packet->size = int(unitSize);
        int gotSubtitle = 0;
        const int result = avcodec_decode_subtitle2(_avContext, _subtitle, &gotSubtitle, packet);
        // The packet only borrowed _codecData. Detaching it leaves no pointer behind to a buffer
        // that the next sample may move.
        packet->data = nullptr;
        packet->size = 0;
        if (result < 0 || !gotSubtitle) {
            qWarning("Error decoding DVD subtitle %d / %ld", result, long(unitSize));
            emitEmpty(sample);
            continue;
        }

        uint32_t record[17] = {};
        bool forced = false;
        // The control sequence is parsed from the same unit the decoder got, with the track
        // palette resolving its colours. The first four words of the record are the ones
        // emitSubtitle() paints with.
        const bool haveColours = parseSpuControlSequence(_codecData, unitSize, _paletteG, record, &forced) == 0;
        // Either source can mark the subtitle as forced: the control sequence or a flag on one of
        // the decoder's rectangles.
        for (unsigned i = 0; i < _subtitle->num_rects; ++i)
            if (_subtitle->rects[i] && (_subtitle->rects[i]->flags & AV_SUBTITLE_FLAG_FORCED))
                forced = true;
        emitSubtitle(sample, true, record, haveColours, forced);
        // The same AVSubtitle is filled again for the next sample, so its rectangles are released
        // once their texts have been queued.
        avsubtitle_free(_subtitle);
    }
}

void KRBitmapSubConverter::pgsThreadMain()
{
    AVPacket* packet = av_packet_alloc();
    PacketRelease release{packet};
    // Declared outside the loop so that its memory is reused. Should it fail to grow, the
    // exception ends the loop and threadMain() turns it into the converter's error.
    std::vector<uint8_t> padded;
    while (KRSampleRef sample = nextInputSample()) {
        if (!packet || sample->size() == 0 || sample->size() > uint64_t(INT32_MAX) - 64) {
            emitEmpty(sample);
            continue;
        }
        padded.assign(sample->data(), sample->data() + sample->size());
        // The zeroed tail is the padding libavcodec requires after its input; packet->size below
        // leaves it out.
        padded.resize(size_t(sample->size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        av_packet_unref(packet);
        packet->data = padded.data();
        packet->size = int(sample->size());
        int gotSubtitle = 0;
        const int result = avcodec_decode_subtitle2(_avContext, _subtitle, &gotSubtitle, packet);
        packet->data = nullptr;
        packet->size = 0;
        // A PGS subtitle without rectangles is normal: it clears the screen. It becomes an empty
        // sample, and what the decoder filled in is still freed.
        if (result < 0 || !gotSubtitle || _subtitle->num_rects == 0) {
            if (gotSubtitle)
                avsubtitle_free(_subtitle);
            emitEmpty(sample);
            continue;
        }
        // Only fills the parameter: PGS pictures use the palette of their own rectangle, and
        // forced is found from the rectangles' flags.
        const uint32_t none[4] = {};
        emitSubtitle(sample, false, none, false, false);
        avsubtitle_free(_subtitle);
    }
}

// ---- The protocol -------------------------------------------------------------------------------------

void KRBitmapSubConverter::addSample(KRSampleRef sample)
{
    _inputSamplesBuffer.enqueue(sample);
}

KRSampleRef KRBitmapSubConverter::copyEncodedSample()
{
    return _outputSamplesBuffer.deque();
}

// Call it after the last addSample(): once the flag is set, the thread ends as soon as it finds
// the input queue empty.
void KRBitmapSubConverter::setInputDone()
{
    _readerDone.store(1, std::memory_order_release);
}

bool KRBitmapSubConverter::encoderDone()
{
    // The flag is tested first. Once it is set the thread adds nothing more, so an empty queue
    // seen afterwards stays empty; in the other order a last sample could slip in between the two
    // tests.
    return _encoderDone.load(std::memory_order_acquire) != 0 && _outputSamplesBuffer.isEmpty();
}

void KRBitmapSubConverter::joinThread()
{
    // cancel() can be called by the owner and runs again in the destructor; the lock keeps two
    // callers from joining at once. There is no thread when initWithTrack() gave up early.
    std::lock_guard guard(_joinLock);
    if (_decoderThread)
        _decoderThread->join();
}

void KRBitmapSubConverter::cancel()
{
    // The flag goes first, so that a null from the cancelled input queue ends nextInputSample()
    // instead of sending it round again. Both queues are cancelled before the join, as the thread
    // could otherwise still be waiting in one of them.
    _readerDone.store(1, std::memory_order_release);
    _inputSamplesBuffer.cancel();
    _outputSamplesBuffer.cancel();
    joinThread();
}
