/*
 * Packs codec settings into fixed-size little-endian records and reads the AC-3 one back. AC-3
 * values come from the bit fields of a sync frame, pass through KRAc3Config and end in six 8-byte
 * slots, whose order the writer and the reader must share.
 */
#include "importers/KRCodecRecords.h"

#include <algorithm>

namespace {

// AC-3 frame size codes run from 0 to 37: 19 bit rates, two codes each.
constexpr uint8_t kFrameSizeCodes = 38;

// Shifting makes the byte order independent of the machine's own.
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
    // Seven bytes are needed because the last fields read lie in frame[6].
    if (!frame || size < 7 || frame[0] != 0x0B || frame[1] != 0x77)
        return false;
    const uint8_t frameSizeCode = frame[4] & 0x3F;
    if (frameSizeCode >= kFrameSizeCodes)
        return false;
    KRAc3Config read;
    read.fscod = frame[4] >> 6;
    // Neighbouring codes share a bit rate, so 28 and 29 both give 14.
    read.bitRateCode = frameSizeCode >> 1;
    read.bsid = frame[5] >> 3;
    read.bsmod = frame[5] & 0x07;
    read.acmod = frame[6] >> 5;
    // Two-bit fields between acmod and lfeon, each present only for some
    // channel modes: centre mix level, surround mix level, surround mode.
    int lfeBit = 4;
    // acmod fills the top three bits, which puts lfeon at bit 4 when no field lies between. Each
    // field present moves it down two: acmod 2 gives bit 2, acmod 7 gives bit 0. No mode has more
    // than two, so the bit stays in this byte.
    if ((read.acmod & 1) && read.acmod != 1)
        lfeBit -= 2;
    if (read.acmod & 4)
        lfeBit -= 2;
    if (read.acmod == 2)
        lfeBit -= 2;
    read.lfeon = (frame[6] >> lfeBit) & 1;
    // A null config just checks the frame.
    if (config)
        *config = read;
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
    // Longer records pass, and the extra bytes are ignored.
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
    // More than 16 colours would write past the 64 bytes. Null colours leave the palette all zero.
    count = std::min<size_t>(count, 16);
    for (size_t i = 0; i < count && colours; ++i)
        putLittleEndian(record.data() + 4 * i, colours[i] & 0x00FFFFFF, 4);
    return record;
}
