// Fuzzes the H.264 parser: NAL units read in pieces of a size the input
// picks, every unit through the access-unit test, the access-unit reader,
// the avcC record of the first parameter sets, and the memory cutter.
#include "importers/h264/H264AccessUnitReader.h"
#include "importers/h264/H264AvcConfiguration.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds the input to the H.264 code through a byte source that returns short reads, so that units
// and start codes get split across reads. The NAL stream and the access-unit reader each get a
// fresh source over the same bytes, and the helpers for whole buffers then take those bytes in one
// piece.
class PieceSource final : public ByteSource {
public:
    PieceSource(const uint8_t* data, size_t size, size_t piece) : _data(data), _size(size), _piece(piece) {}
    size_t read(uint8_t* buffer, size_t size) override
    {
        // The smallest of the request, the piece size and what is left: 25 bytes in pieces of 10
        // come as 10, 10, 5 and then 0, which marks the end.
        const size_t n = std::min({size, _piece, _size - _at});
        if (n)
            std::memcpy(buffer, _data + _at, n);
        _at += n;
        return n;
    }

private:
    // Borrowed, so the input must outlive the source.
    const uint8_t* _data;
    size_t _size;
    size_t _piece;
    size_t _at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks a piece of 1 to 64 bytes, 130 for example giving 130 % 64 + 1 = 3. The
    // + 1 matters, as a piece of 0 would look like the end of the input.
    const size_t piece = size_t(data[0] % 64) + 1;
    ++data;
    --size;

    {
        PieceSource source(data, size, piece);
        H264NalStream stream(source, 1 << 20, 16);
        // One state for the whole stream, since each unit is judged against those before it.
        H264DecodingState state;
        std::vector<uint8_t> sps, pps;
        while (stream.nextNalUnit()) {
            const std::span<const uint8_t> nal = stream.current().nal();
            detectAccessUnitStart(nal, &state);
            const uint8_t type = nalUnitType(nal[0]);
            if (type == h264::kNalSps && sps.empty())
                sps.assign(nal.begin(), nal.end());
            if (type == h264::kNalPps && pps.empty()) {
                pps.assign(nal.begin(), nal.end());
                parsePictureParameterSetSpsId(nal);
            }
        }
        if (!sps.empty() && !pps.empty()) {
            const std::span<const uint8_t> s[] = {sps};
            const std::span<const uint8_t> p[] = {pps};
            AvcConfigurationInfo info;
            makeAvcConfiguration(s, p, &info);
        }
    }
    {
        PieceSource source(data, size, piece);
        H264AccessUnitReader reader(source);
        H264AccessUnit unit;
        for (int i = 0; i < 10000 && reader.next(&unit); ++i) {
        }
    }
    const std::span<const uint8_t> bytes(data, size);
    annexBToLengthPrefixed(bytes);
    accessUnitIsSync(bytes);
    findNextStartCode(bytes);
    return 0;
}
