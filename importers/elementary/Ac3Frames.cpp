#include "importers/elementary/Ac3Frames.h"

#include <cstring>

namespace {

// ATSC A/52 frame size code table: 16-bit words per sync frame at 48, 44.1
// and 32 kHz. At 44.1 kHz the odd code of each pair carries one padding word.
constexpr uint16_t kFrameWords[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},
    {96, 104, 144},     {96, 105, 144},     {112, 121, 168},    {112, 122, 168},
    {128, 139, 192},    {128, 140, 192},    {160, 174, 240},    {160, 175, 240},
    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},    {224, 244, 336},
    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},
    {512, 557, 768},    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},
    {768, 835, 1152},   {768, 836, 1152},   {896, 975, 1344},   {896, 976, 1344},
    {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728}, {1152, 1254, 1728},
    {1280, 1393, 1920}, {1280, 1394, 1920},
};

constexpr uint32_t kSampleRates[4] = {48000, 44100, 32000, 0};

constexpr uint8_t kHighestAc3Bsid = 10;

}  // namespace

uint32_t ac3FrameSizeInWords(uint8_t fscod, uint8_t frmsizecod)
{
    if (fscod > 2 || frmsizecod >= 38)
        return 0;
    return kFrameWords[frmsizecod][fscod];
}

bool parseAc3SyncFrameHeader(std::span<const uint8_t> bytes, Ac3SyncFrameHeader* header)
{
    if (bytes.size() < 7 || bytes[0] != 0x0B || bytes[1] != 0x77)
        return false;
    Ac3SyncFrameHeader h;
    h.fscod = bytes[4] >> 6;
    h.frmsizecod = bytes[4] & 0x3F;
    h.bsid = bytes[5] >> 3;
    h.bsmod = bytes[5] & 7;
    h.acmod = bytes[6] >> 5;
    // The optional two-bit fields between acmod and lfeon: the centre mix
    // level (three front channels), the surround mix level (surround
    // channels) and the Dolby surround mode (2/0).
    int lfeBit = 4;
    if ((h.acmod & 1) && h.acmod != 1)
        lfeBit -= 2;
    if (h.acmod & 4)
        lfeBit -= 2;
    if (h.acmod == 2)
        lfeBit -= 2;
    h.lfeon = (bytes[6] >> lfeBit) & 1;

    const uint32_t words = ac3FrameSizeInWords(h.fscod, h.frmsizecod);
    if (words == 0 || h.bsid > kHighestAc3Bsid)
        return false;
    h.sampleRate = kSampleRates[h.fscod];
    h.frameSize = words * 2;
    if (header)
        *header = h;
    return true;
}

std::vector<uint8_t> makeAc3ConfigurationRecord(const Ac3SyncFrameHeader& header)
{
    const uint8_t values[6] = {header.fscod, header.bsid,  header.bsmod,
                               header.acmod, header.lfeon, header.bitRateCode()};
    std::vector<uint8_t> record(48, 0);
    for (int i = 0; i < 6; ++i)
        record[size_t(i) * 8] = values[i];  // little-endian: the low byte first
    return record;
}

bool Ac3FrameReader::readAc3SyncFrameHeader(Ac3SyncFrameHeader* header)
{
    for (;;) {
        if (!_buffer.ensure(kAc3HeaderSize) && _buffer.size() < 2)
            return false;
        const uint8_t* p = _buffer.data();
        const size_t n = _buffer.size();
        if (p[0] == 0x0B && p[1] == 0x77) {
            if (n < kAc3HeaderSize)
                return false;  // a sync word too close to the end to hold a header
            if (parseAc3SyncFrameHeader({p, n}, header))
                return true;
            // A sync word that heads no valid frame: resynchronise after it.
            _buffer.consume(1);
            ++_skipped;
            continue;
        }
        // Skip to the next candidate 0x0B (the byte after a 0x0B may start
        // another sync word, so only the first byte is passed over).
        const void* next = std::memchr(p + 1, 0x0B, n - 1);
        const size_t skip = next ? size_t(static_cast<const uint8_t*>(next) - p) : n - 1;
        _buffer.consume(skip);
        _skipped += skip;
        if (!next && !_buffer.fill() && _buffer.size() < 2)
            return false;
    }
}

Ac3FrameReader::Result Ac3FrameReader::nextFrame(std::vector<uint8_t>* frame,
                                                 Ac3SyncFrameHeader* header)
{
    Ac3SyncFrameHeader h;
    if (!readAc3SyncFrameHeader(&h))
        return Result::End;
    if (!_buffer.ensure(h.frameSize)) {
        _buffer.consume(_buffer.size());
        return Result::Truncated;
    }
    frame->assign(_buffer.data(), _buffer.data() + h.frameSize);
    _buffer.consume(h.frameSize);
    if (header)
        *header = h;
    return Result::Frame;
}
