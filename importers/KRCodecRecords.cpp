#include "importers/KRCodecRecords.h"

#include <algorithm>

#include "importers/elementary/Ac3Frames.h"

namespace {

void putLittleEndian(char* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = char(uint8_t(value >> (8 * i)));
}

uint64_t getLittleEndian(const char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | uint8_t(at[i]);
    return value;
}

}  // namespace

bool readAc3SyncFrame(const uint8_t* frame, size_t size, KRAc3Config* config)
{
    Ac3SyncFrameHeader header;
    if (!frame || !parseAc3SyncFrameHeader({frame, size}, &header))
        return false;
    if (config)
        *config = {header.fscod, header.bsid, header.bsmod, header.acmod, header.lfeon, header.bitRateCode()};
    return true;
}

QByteArray makeAc3ConfigRecord(const KRAc3Config& config)
{
    QByteArray record(int(KRAc3ConfigRecordSize), '\0');
    const uint64_t values[] = {config.fscod, config.bsid, config.bsmod, config.acmod, config.lfeon,
                               config.bitRateCode};
    for (int i = 0; i < 6; ++i)
        putLittleEndian(record.data() + 8 * i, values[i], 8);
    return record;
}

QByteArray ac3ConfigRecordFromFrame(const uint8_t* frame, size_t size)
{
    KRAc3Config config;
    if (!readAc3SyncFrame(frame, size, &config))
        return {};
    return makeAc3ConfigRecord(config);
}

bool readAc3ConfigRecord(const QByteArray& record, KRAc3Config* config)
{
    if (size_t(record.size()) < KRAc3ConfigRecordSize)
        return false;
    const char* at = record.constData();
    config->fscod = getLittleEndian(at, 8);
    config->bsid = getLittleEndian(at + 8, 8);
    config->bsmod = getLittleEndian(at + 16, 8);
    config->acmod = getLittleEndian(at + 24, 8);
    config->lfeon = getLittleEndian(at + 32, 8);
    config->bitRateCode = getLittleEndian(at + 40, 8);
    return true;
}

QByteArray makeVobSubPaletteRecord(const uint32_t* colours, size_t count)
{
    QByteArray record(int(KRVobSubPaletteRecordSize), '\0');
    count = std::min<size_t>(count, 16);
    for (size_t i = 0; i < count && colours; ++i)
        putLittleEndian(record.data() + 4 * i, colours[i] & 0x00FFFFFF, 4);
    return record;
}
