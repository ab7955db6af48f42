#include "framework/base/KRFrameUtilities.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

int32_t clampComponent(double value)
{
    // Truncate toward zero first, then clamp.
    const auto truncated = static_cast<int64_t>(value);
    return static_cast<int32_t>(std::clamp<int64_t>(truncated, 0, 255));
}

// The room stops growing once it reaches this size.
constexpr uint64_t kRoomLimit = 10000000;
// The produced size must fit the signed 32-bit payload size.
constexpr uint64_t kMaxOutput = std::numeric_limits<int32_t>::max();

enum class StepResult { More, Ended, Failed };

// The growth loop shared by both decompressors: `step(out, room)` lets the
// decoder fill the output after what it has produced so far, up to `room`.
// Answers the output buffer once the stream ended, else null.
template <typename Step>
uint8_t* decompressGrowing(int32_t inputSize, Step step)
{
    uint8_t* out = nullptr;
    uint64_t room = static_cast<uint64_t>(inputSize);
    for (;;) {
        room = std::min(room * 3, kMaxOutput);
        auto* grown = static_cast<uint8_t*>(std::realloc(out, room));
        if (!grown) {
            std::free(out);
            return nullptr;
        }
        out = grown;
        const StepResult result = step(out, room);
        if (result == StepResult::Ended)
            return out;
        if (result == StepResult::Failed || room >= kRoomLimit) {
            std::free(out);
            return nullptr;
        }
    }
}

}  // namespace

int32_t convertYuvToRgb(int32_t ycbcr)
{
    const double Y = (ycbcr >> 16) & 0xFF;
    const double Cb = (ycbcr >> 8) & 0xFF;
    const double Cr = ycbcr & 0xFF;

    const double y = 1.164 * (Y - 16);
    const double u = Cb - 128;
    const double v = Cr - 128;
    const double b = 2.018 * u + y;
    const double r = 1.596 * v + y;
    const double g = (-0.813 * v + y) + (-0.391 * u);

    return (clampComponent(b) << 16) | (clampComponent(g) << 8) | clampComponent(r);
}

int32_t convertRgbToYuv(int32_t rgb)
{
    const double R = (rgb >> 16) & 0xFF;
    const double G = (rgb >> 8) & 0xFF;
    const double B = rgb & 0xFF;

    const double cb = (-0.148 * R + 128) + (-0.291 * G) + 0.439 * B;
    const double cr = (0.439 * R + 128) + (-0.368 * G) + (-0.071 * B);
    const double y = (0.257 * R + 16) + 0.504 * G + 0.098 * B;

    return (clampComponent(y) << 16) | (clampComponent(cr) << 8) | clampComponent(cb);
}

uint8_t* growPaddedBuffer(uint8_t* buffer, uint32_t* allocatedSize, size_t neededSize)
{
    // The current decoders read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past
    // a packet, so that much padding is zeroed after the needed size.
    unsigned int size = *allocatedSize;
    av_fast_padded_malloc(&buffer, &size, neededSize);
    *allocatedSize = size;
    return buffer;
}

bool inflateFramePayload(uint8_t** payload, int32_t* size)
{
    if (!payload || !*payload || !size || *size <= 0)
        return false;
    z_stream stream{};
    stream.next_in = *payload;
    stream.avail_in = static_cast<uInt>(*size);
    if (inflateInit(&stream) != Z_OK)
        return false;

    uint8_t* out = decompressGrowing(*size, [&](uint8_t* buffer, uint64_t room) {
        stream.next_out = buffer + stream.total_out;
        stream.avail_out = static_cast<uInt>(room - stream.total_out);
        switch (inflate(&stream, Z_NO_FLUSH)) {
        case Z_STREAM_END: return StepResult::Ended;
        case Z_OK: return StepResult::More;
        default: return StepResult::Failed;
        }
    });
    const uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    if (!out)
        return false;
    std::free(*payload);
    *payload = out;
    *size = static_cast<int32_t>(produced);
    return true;
}

bool bunzipFramePayload(uint8_t** payload, int32_t* size)
{
    if (!payload || !*payload || !size || *size <= 0)
        return false;
    bz_stream stream{};
    stream.next_in = reinterpret_cast<char*>(*payload);
    stream.avail_in = static_cast<unsigned int>(*size);
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;

    auto producedSoFar = [&stream] {
        return (static_cast<uint64_t>(stream.total_out_hi32) << 32) | stream.total_out_lo32;
    };
    uint8_t* out = decompressGrowing(*size, [&](uint8_t* buffer, uint64_t room) {
        const uint64_t produced = producedSoFar();
        stream.next_out = reinterpret_cast<char*>(buffer + produced);
        stream.avail_out = static_cast<unsigned int>(room - produced);
        switch (BZ2_bzDecompress(&stream)) {
        case BZ_STREAM_END: return StepResult::Ended;
        case BZ_OK:
            // bzip2 answers OK for a truncated stream too; with all input
            // used and room left over, more room would not help.
            return stream.avail_in == 0 && stream.avail_out > 0 ? StepResult::Failed
                                                                  : StepResult::More;
        default: return StepResult::Failed;
        }
    });
    const uint64_t produced = producedSoFar();
    BZ2_bzDecompressEnd(&stream);
    if (!out)
        return false;
    std::free(*payload);
    *payload = out;
    *size = static_cast<int32_t>(produced);
    return true;
}
