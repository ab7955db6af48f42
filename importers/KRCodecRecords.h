// The fixed-size codec configuration records that importers hand to the
// muxer for formats whose MP4 sample entry is built from a few values: the
// 48-byte AC-3 record (fscod, bsid, bsmod, acmod, lfeon, bit-rate code,
// each an unsigned 64-bit little-endian slot) and the 64-byte VobSub
// palette (16 colours 0x00RRGGBB, each 32-bit little-endian).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

struct KRAc3Config {
    uint64_t fscod = 0;        // 0 to 3
    uint64_t bsid = 0;         // 0 to 31
    uint64_t bsmod = 0;        // 0 to 7
    uint64_t acmod = 0;        // 0 to 7
    uint64_t lfeon = 0;        // 0 or 1
    uint64_t bitRateCode = 0;  // 0 to 18
    bool operator==(const KRAc3Config&) const = default;
};

inline constexpr size_t KRAc3ConfigRecordSize = 48;
inline constexpr size_t KRVobSubPaletteRecordSize = 64;

// Reads the values of an AC-3 sync frame's start (at least 7 bytes from the
// sync word 0x0B77). False, leaving `config` alone, for bytes that do not
// start with the sync word, are too short, or carry a frame size code
// beyond the table (38 and up), whose bit-rate code no decoder knows.
bool readAc3SyncFrame(const uint8_t* frame, size_t size, KRAc3Config* config);

QByteArray makeAc3ConfigRecord(const KRAc3Config& config);
// The record of an AC-3 sync frame, or empty when the frame cannot be read.
QByteArray ac3ConfigRecordFromFrame(const uint8_t* frame, size_t size);
// The values of a record (48 bytes or more); false for a shorter one.
bool readAc3ConfigRecord(const QByteArray& record, KRAc3Config* config);

// The palette record of up to 16 colours 0x00RRGGBB; missing entries are 0.
QByteArray makeVobSubPaletteRecord(const uint32_t* colours, size_t count);
