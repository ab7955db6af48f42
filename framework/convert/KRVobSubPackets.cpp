/*
 * Joins the payloads of one subpicture unit out of MPEG program stream packets, and reads a unit's
 * control commands for its display times and its four colours. A unit begins with two big-endian
 * words: its size, which tells the extractor when to stop, and the offset of its first control
 * sequence, where both readers start. The functions keep no state between calls and work in the
 * caller's buffers.
 */
#include "framework/convert/KRVobSubPackets.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPadding = 0xBE;
constexpr uint8_t kPrivateStream2 = 0xBF;

uint32_t be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// Operand bytes of each control command.
int operandBytes(uint8_t command)
{
    switch (command) {
    case 0x00: case 0x01: case 0x02: return 0;
    case 0x03: case 0x04: return 2;
    case 0x05: return 6;
    case 0x06: return 4;
    // Also the answer for the end command 0xFF, so callers test for that one before they treat -1
    // as unknown.
    default: return -1;
    }
}

}  // namespace

// Returns the bytes written to out, also when it stops early at a malformed or cut packet or at a
// full buffer; in those cases consumed keeps the caller's value. With substream -1, the first
// private stream 1 packet decides which substream is collected.
size_t extractVobSubPacket(uint8_t* out, size_t capacity, const uint8_t* data, size_t length,
                           size_t* consumed, int substream)
{
    size_t pos = 0;
    size_t written = 0;
    size_t unitSize = 0;
    while (pos < length) {
        const size_t left = length - pos;
        const uint8_t* p = data + pos;
        if (left < 4 || p[0] != 0 || p[1] != 0 || p[2] != 1)
            return written;
        size_t packet;
        switch (p[3]) {
        case kPackHeader:
            if (left < 14)
                return written;
            // The low three bits of byte 13 count the stuffing bytes: 0xFA gives 14 + 2 = 16.
            packet = 14 + (p[13] & 7);
            break;
        case kPadding:
        case kPrivateStream2:
            if (left < 6)
                return written;
            packet = 6 + be16(p + 4);
            break;
        case kPrivateStream1: {
            if (left < 9)
                return written;
            const size_t pesLength = be16(p + 4);
            const size_t headerData = p[8];
            // Flags, header data length, the header data and the substream byte.
            if (6 + pesLength > left || pesLength < 3 + headerData + 1)
                return written;
            const int number = p[9 + headerData] & 0x1F;
            if (substream == -1)
                substream = number;
            if (number == substream) {
                // With pesLength 20 and headerData 5 this is 11 bytes, from p + 15 up to the
                // packet's end at 6 + 20. The check above keeps it from wrapping below zero.
                const size_t payload = pesLength - 3 - headerData - 1;
                if (payload > capacity - written)
                    return written;
                if (payload)
                    std::memcpy(out + written, p + 9 + headerData + 1, payload);
                written += payload;
                // The size may itself be split between packets, so it is read from the joined
                // output once two bytes are there.
                if (unitSize == 0 && written >= 2)
                    unitSize = be16(out);
            }
            packet = 6 + pesLength;
            break;
        }
        default:
            return written;
        }
        if (packet > left)
            return written;
        pos += packet;
        if (pos == length || (unitSize != 0 && written >= unitSize))
            break;
    }
    if (consumed)
        *consumed = pos;
    return written;
}

// False means a unit too short, an offset past its end or an unknown command. A chain that merely
// breaks off returns true with the times found so far, 0 for those not met.
bool readSpuDisplayTimes(const uint8_t* spu, size_t length, uint32_t* start, uint32_t* stop,
                         bool* forced)
{
    *start = 0;
    *stop = 0;
    *forced = false;
    if (length < 4)
        return false;
    size_t sequence = be16(spu + 2);
    if (sequence > length)
        return false;
    bool stopSeen = false;
    for (;;) {
        if (length - sequence < 5)
            return true;
        // Delays count units of 1024 ticks of the 90 kHz clock, so this gives milliseconds: 90
        // becomes 1024.
        const uint32_t delay = be16(spu + sequence) * 1024 / 90;
        const size_t next = be16(spu + sequence + 2);
        size_t p = sequence + 4;
        bool ended = false;
        while (!ended && p < length) {
            const uint8_t command = spu[p++];
            if (command == 0xFF) {
                ended = true;
                break;
            }
            const int operands = operandBytes(command);
            if (operands < 0)
                return false;
            if (command == 0x00)
                *forced = true;
            else if (command == 0x01)
                *start = delay;
            else if (command == 0x02) {
                *stop = delay;
                stopSeen = true;
            }
            p += size_t(operands);
        }
        // A chain must move on: a sequence that names itself, or one before
        // it, as the next is the last.
        if (!ended || stopSeen || next <= sequence || next > length)
            return true;
        sequence = next;
    }
}

// Reads the first control sequence only. Returns 0 when both a colour and an alpha command were
// met, otherwise -1; record words 4 to 16 stay zero.
int parseSpuControlSequence(const uint8_t* spu, size_t length, const uint32_t palette[16],
                            uint32_t record[17], bool* forced)
{
    std::memset(record, 0, 17 * sizeof(uint32_t));
    *forced = false;
    if (length < 4)
        return -1;
    uint32_t colours[4] = {};
    uint32_t alphas[4] = {};
    bool haveColours = false;
    bool haveAlphas = false;
    // Skips the sequence's delay and next offset, two bytes each. An offset past the end skips the
    // loop and ends in -1.
    size_t p = size_t(be16(spu + 2)) + 4;
    while (p < length) {
        const uint8_t command = spu[p];
        const int operands = operandBytes(command);
        if (command == 0xFF)
            break;
        if (operands < 0 || command == 0x02) {
            qWarning("!! Unknown control sequence 0x%02x  aborting (offset %x)", command, unsigned(p));
            break;
        }
        if (p + 1 + size_t(operands) > length)
            break;
        const uint8_t* o = spu + p + 1;
        switch (command) {
        case 0x00:
            *forced = true;
            break;
        case 0x03:
        case 0x04: {
            // The operand's nibbles name emphasis 2, emphasis 1, pattern and
            // background, in this order; record word 0 takes the last.
            const uint8_t nibble[4] = {uint8_t(o[1] & 15), uint8_t(o[1] >> 4), uint8_t(o[0] & 15),
                                       uint8_t(o[0] >> 4)};
            for (int i = 0; i < 4; ++i) {
                if (command == 0x03)
                    colours[i] = palette[nibble[i]] & 0x00FFFFFF;
                else
                    alphas[i] = uint32_t(nibble[i]) * 17;
            }
            (command == 0x03 ? haveColours : haveAlphas) = true;
            break;
        }
        default:
            break;
        }
        p += 1 + size_t(operands);
    }
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = alphas[i] << 24 | colours[i];
        // A fully transparent entry becomes plain 0, whatever its colour: alpha nibble 0 with
        // 0x00FF00 gives 0, while nibble 15 gives 15 * 17 = 255 and so 0xFF00FF00.
        record[i] = word < 0x01000000 ? 0 : word;
    }
    return haveColours && haveAlphas ? 0 : -1;
}
