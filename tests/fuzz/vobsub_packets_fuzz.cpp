// Fuzzes the VobSub packet functions: a subpicture unit assembled from
// arbitrary packs into an output of a size the input picks, then its display
// times and colours, and the same readers on the raw bytes.
#include "framework/convert/KRVobSubPackets.h"

#include <QtGlobal>

#include <vector>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessage), true);
    (void)quiet;
    if (size < 2)
        return 0;
    const size_t capacity = size_t(data[0]) << 4 | (data[1] & 15);
    data += 2;
    size -= 2;

    std::vector<uint8_t> unit(capacity);
    size_t consumed = 0;
    const size_t n = extractVobSubPacket(unit.data(), unit.size(), data, size, &consumed, -1);
    unit.resize(n);

    uint32_t palette[16] = {};
    uint32_t record[17];
    uint32_t start, stop;
    bool forced;
    for (const std::vector<uint8_t>& spu : {unit, std::vector<uint8_t>(data, data + size)}) {
        readSpuDisplayTimes(spu.data(), spu.size(), &start, &stop, &forced);
        parseSpuControlSequence(spu.data(), spu.size(), palette, record, &forced);
    }
    return 0;
}
