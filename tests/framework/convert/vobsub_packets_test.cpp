// Subpicture units cut from VobSub program-stream packs, their display
// times and colours: literal packs for every way a pack can be wrong, and a
// real .idx/.sub pair (sentences drawn by the PGS writer, turned into DVD
// subtitles by ffmpeg and extracted by mkvextract) against ffmpeg's packets.
#include "framework/convert/KRVobSubPackets.h"

#include "support/pgs_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vantrel::test {
namespace {

// A private stream 1 packet of one substream with `payload`, and `extra`
// header data bytes.
std::vector<uint8_t> pes(int substream, const std::vector<uint8_t>& payload, uint8_t extra = 5)
{
    // The length field counts everything after itself: three header bytes, the header data, the
    // substream byte and the payload. Four payload bytes with the default `extra` give 3 + 5 + 1 +
    // 4 = 13, and the six bytes up to the end of the length field make the whole packet 19.
    const size_t length = 3 + extra + 1 + payload.size();
    std::vector<uint8_t> p = {0, 0, 1, 0xBD, uint8_t(length >> 8), uint8_t(length), 0x81, 0x80, extra};
    // The filler 0x21 is also the id byte of substream 1, so a reader that misjudged the header
    // data length would take a packet of substream 0 for one of substream 1.
    p.insert(p.end(), extra, 0x21);
    p.push_back(uint8_t(0x20 | substream));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A 14-byte pack header plus its stuffing. The low three bits of the last fixed byte hold the
// stuffing count, so `stuffing` must be 0 to 7: 2 gives 0xFA and 16 bytes, while 8 would announce
// none and still append eight.
std::vector<uint8_t> packHeader(uint8_t stuffing)
{
    std::vector<uint8_t> p = unhex("00 00 01 ba 44 00 04 00 04 01 01 89 c3");
    p.push_back(uint8_t(0xF8 | stuffing));
    p.insert(p.end(), stuffing, 0xFF);
    return p;
}

// A padding packet of 6 + `n` bytes, whose content belongs to no substream and has to be stepped
// over by its length.
std::vector<uint8_t> padding(size_t n)
{
    std::vector<uint8_t> p = {0, 0, 1, 0xBE, uint8_t(n >> 8), uint8_t(n)};
    p.insert(p.end(), n, 0xFF);
    return p;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VobSubPackets, UnitAssembledFromItsPackets)
{
    // A 10-byte unit in two packets of substream 0, with packets of
    // substream 1, pack headers and padding between them, and more after.
    const std::vector<uint8_t> unit0 = unhex("00 0a 00 06 aa bb 00 00 00 ff");
    const std::vector<uint8_t> unit1 = unhex("00 06 00 02 cc ff");
    const std::vector<uint8_t> first(unit0.begin(), unit0.begin() + 4);
    const std::vector<uint8_t> second(unit0.begin() + 4, unit0.end());
    const std::vector<uint8_t> stream = cat({packHeader(2), pes(0, first), pes(1, unit1), padding(7),
                                              packHeader(0), pes(0, second), pes(0, unhex("99 99"))});
    // The unit is complete at the end of its second packet, byte 16 + 19 + 21 + 13 + 14 + 21 = 104
    // of 121. The 17-byte packet after it belongs to the same substream and must stay unread.
    const size_t unitEnd = stream.size() - pes(0, unhex("99 99")).size();

    struct Case {
        const char* name;
        int substream;
        std::vector<uint8_t> unit;
        size_t consumed;
    };
    // Substream -1 locks onto the first one met, here 0. Substream 1 is complete in its only
    // packet, so its walk stops at 16 + 19 + 21 = 56; a missing substream walks the whole input
    // and yields no bytes.
    const Case cases[] = {
        {"the first substream met", -1, unit0, unitEnd},
        {"substream 0", 0, unit0, unitEnd},
        {"substream 1", 1, unit1, packHeader(2).size() + pes(0, first).size() + pes(1, unit1).size()},
        {"a substream that is not there", 5, {}, stream.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is larger than either unit and prefilled, so a returned size that counts
        // bytes never written shows up as ee in the comparison.
        std::vector<uint8_t> out(64, 0xEE);
        size_t consumed = 12345;
        const size_t n = extractVobSubPacket(out.data(), out.size(), stream.data(), stream.size(), &consumed,
                                             c.substream);
        out.resize(n);
        EXPECT_EQ(hex(out), hex(c.unit));
        EXPECT_EQ(consumed, c.consumed);
    }
}

// A pack that cannot be walked gives 0 bytes and leaves `consumed` as it was. Empty input also
// gives 0 bytes but does report `consumed`, which is how a caller tells the two apart.
TEST(VobSubPackets, DamagedPacksEndTheWalkWithinBounds)
{
    // This packet is 23 bytes long and its length field holds 17, so `good.size() - 5` is 18, the
    // smallest length that runs past the input.
    const std::vector<uint8_t> good = pes(0, unhex("00 08 00 04 01 02 ff ff"));
    auto withLength = [&](uint16_t length) {
        std::vector<uint8_t> p = good;
        p[4] = uint8_t(length >> 8);
        p[5] = uint8_t(length);
        return p;
    };
    // Byte 8 is the header data length; 200 would put the payload's start far outside a packet
    // whose length is 17.
    auto withHeaderData = [&](uint8_t n) {
        std::vector<uint8_t> p = good;
        p[8] = n;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        size_t capacity;
        size_t written;
        bool consumedReported;
    };
    // A unit that does not fit is not cut to size: 8 bytes into a capacity of 7 writes none. A
    // stream id the walk does not handle, such as e0, stops it too, even with a good packet behind
    // it.
    const Case cases[] = {
        {"a whole unit", good, 64, 8, true},
        {"a packet longer than the input", withLength(0x4000), 64, 0, false},
        {"a packet one byte longer than the input", withLength(uint16_t(good.size() - 5)), 64, 0, false},
        {"a packet shorter than its own header", withLength(5), 64, 0, false},
        {"header data longer than the packet", withHeaderData(200), 64, 0, false},
        {"a payload larger than the output", good, 7, 0, false},
        {"a cut pack header", unhex("00 00 01 ba 44 00 04 00"), 64, 0, false},
        {"a cut padding packet", unhex("00 00 01 be 00 10 ff"), 64, 0, false},
        {"a video packet", cat({unhex("00 00 01 e0 00 02 00 00"), good}), 64, 0, false},
        {"no start code", cat({unhex("00 00 02 bd"), good}), 64, 0, false},
        {"three bytes", unhex("00 00 01"), 64, 0, false},
        {"nothing", {}, 64, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is exactly as large as the capacity, so ASan sees any
        // write past it.
        std::vector<uint8_t> out(c.capacity);
        // A value no case could report, since the inputs are at most a few dozen bytes; finding it
        // unchanged means that the function did not write it.
        size_t consumed = 99999;
        EXPECT_EQ(extractVobSubPacket(out.data(), out.size(), c.stream.data(), c.stream.size(), &consumed, -1),
                  c.written);
        EXPECT_EQ(consumed != 99999, c.consumedReported);
    }
}

// A unit of four bytes of pixel data and the given control sequences, the
// first at offset 8 (the offsets inside the literals count from the unit's
// start).
std::vector<uint8_t> spuWith(const std::string& sequences)
{
    std::vector<uint8_t> spu = unhex("00 00 00 08 11 22 33 44");
    const std::vector<uint8_t> tail = unhex(sequences);
    spu.insert(spu.end(), tail.begin(), tail.end());
    // The size goes in last because it covers the appended sequences: six bytes of them make a
    // unit of 14, stored as 00 0e.
    spu[0] = uint8_t(spu.size() >> 8);
    spu[1] = uint8_t(spu.size());
    return spu;
}

// Each control sequence is a 16-bit delay, the 16-bit offset of the next sequence, then commands
// up to ff. The chain ends at a sequence whose next offset does not lead forward, which is why the
// single sequences here name offset 8, their own.
TEST(VobSubPackets, DisplayTimes)
{
    struct Case {
        const char* name;
        std::string sequences;  // from offset 8
        bool ok;
        uint32_t start, stop;
        bool forced;
    };
    // A delay unit is 1024/90 ms, rounded down: 450 units are 5120 ms, and 9 units are 102.4, so
    // 102. In the first case the first sequence fills bytes 8 to 31, so the next one starts at
    // 0x20. A missing stop is reported as 0, and a truncated sequence keeps what was read before
    // the cut, but an unknown command fails the unit because its operand length cannot be known.
    const Case cases[] = {
        {"start at 0, stop after 450 units (5120 ms)",
         "0000 0020 01 03 3210 04 fff0 05 000000000000 06 00000000 ff"
         " 01c2 0020 02 ff", true, 0, 5120, false},
        {"forced, start after 9 units", "0009 0008 00 01 ff", true, 102, 0, true},
        {"no stop command", "0000 0008 01 ff", true, 0, 0, false},
        // 0xFFFF units are 745 642 ms, more than 16 bits hold.
        {"a long stop delay", "0000 000e 01 ff ffff 000e 02 ff", true, 0, 745642, false},
        {"a chain that points back", "0000 000e 01 ff 0d05 0008 ff", true, 0, 0, false},
        {"a sequence that names itself after a start", "0000 0008 01 ff", true, 0, 0, false},
        {"ends inside a sequence", "0000 0008 01 05 0000", true, 0, 0, false},
        {"an unknown command", "0000 0008 01 07 ff", false, 0, 0, false},
        {"fewer than 5 bytes after the first sequence", "0000", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> spu = spuWith(c.sequences);
        // Both begin at 1 so that an expected 0 has to be written by the function.
        uint32_t start = 1, stop = 1;
        bool forced = false;
        EXPECT_EQ(readSpuDisplayTimes(spu.data(), spu.size(), &start, &stop, &forced), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(forced, c.forced);
    }
    // The unit is 14 bytes long, and this moves the offset of its first control sequence to 0x40,
    // which is 64. The call after it passes 3 bytes, fewer than the size and offset fields take.
    std::vector<uint8_t> beyond = spuWith("0000 0008 01 ff");
    beyond[3] = 0x40;
    uint32_t start, stop;
    bool forced;
    EXPECT_FALSE(readSpuDisplayTimes(beyond.data(), beyond.size(), &start, &stop, &forced));
    EXPECT_FALSE(readSpuDisplayTimes(beyond.data(), 3, &start, &stop, &forced));
}

// The answer is 0 only when both a colour and an alpha command were read. Otherwise it is -1 and
// all 17 words of the record are still cleared.
TEST(VobSubPackets, ColoursOfTheFirstControlSequence)
{
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i)
        palette[i] = 0x010101 * (i * 16) | 0xAB000000;  // a stray top byte is not alpha

    struct Case {
        const char* name;
        std::string sequences;
        int answer;
        uint32_t colours[4];
        bool forced;
    };
    // Alpha nibbles are doubled into a byte, so 8 becomes 0x88. In the second case 4567 with f8f0
    // gives word 3 palette entry 4, opaque, and word 2 entry 5 at 0x88. Word 0 selects entry 7
    // with alpha 0 and comes out as plain 0, its colour dropped with its alpha.
    const Case cases[] = {
        // Colour nibbles e2 e1 p b = 3 2 1 0, alpha nibbles f f f 0.
        {"colours and alphas", "0000 0008 01 03 3210 04 fff0 05 000000000000 06 00000000 ff", 0,
         {0, 0xFF101010, 0xFF202020, 0xFF303030}, false},
        {"forced, a second colour command wins", "0000 0008 00 03 3210 03 4567 04 f8f0 ff", 0,
         {0, 0xFF606060, 0x88505050, 0xFF404040}, true},
        {"no alpha command", "0000 0008 01 03 3210 ff", -1, {0, 0, 0, 0}, false},
        {"the stop command ends the sequence", "0000 0008 02 03 3210 04 ffff ff", -1, {0, 0, 0, 0}, false},
        {"an operand cut short", "0000 0008 03 3210 04 ff", -1, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> spu = spuWith(c.sequences);
        uint32_t record[17];
        // The record and the flag start with wrong values, so each word and the flag must be
        // written even when parsing fails.
        std::fill(std::begin(record), std::end(record), 0xDEADBEEF);
        bool forced = !c.forced;
        EXPECT_EQ(parseSpuControlSequence(spu.data(), spu.size(), palette, record, &forced), c.answer);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(record[i], c.colours[i]) << "word " << i;
        for (int i = 4; i < 17; ++i)
            EXPECT_EQ(record[i], 0u) << "word " << i;
        EXPECT_EQ(forced, c.forced);
    }
    uint32_t record[17];
    bool forced;
    const std::vector<uint8_t> spu = spuWith("0000 0008 01 ff");
    EXPECT_EQ(parseSpuControlSequence(spu.data(), 3, palette, record, &forced), -1);
}

// One "timestamp:" line of an index.
struct IndexEntry {
    int64_t ms;
    // Byte offset into the .sub file of the pack where this picture begins.
    uint64_t filepos;
};

struct Index {
    uint32_t palette[16] = {};
    std::vector<IndexEntry> entries;
};

Index readIndex(const std::string& path)
{
    Index index;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        unsigned h, m, s, ms;
        unsigned long long pos;
        // The file position is hexadecimal, the time decimal: 00:01:02:500 becomes ((0 * 60 + 1) *
        // 60 + 2) * 1000 + 500 = 62500. Lines that do not yield all five values are passed over.
        if (std::sscanf(line.c_str(), "timestamp: %u:%u:%u:%u, filepos: %llx", &h, &m, &s, &ms, &pos) == 5)
            index.entries.push_back({((int64_t(h) * 60 + m) * 60 + s) * 1000 + ms, pos});
        if (line.rfind("palette: ", 0) == 0) {
            std::istringstream values(line.substr(9));
            for (int i = 0; i < 16; ++i) {
                std::string v;
                std::getline(values, v, ',');
                // `stoul` skips the space after each comma and throws on an empty field, so a
                // palette of fewer than 16 colours ends the test with an exception instead of
                // leaving zeros.
                index.palette[i] = uint32_t(std::stoul(v, nullptr, 16));
            }
        }
    }
    return index;
}

TEST(VobSubPackets, RealSubpicturesEqualFfmpegsPackets)
{
    TempDir dir;
    const std::vector<PgsCue> cues = {
        {1000, 2500, QStringLiteral("The quick brown fox")},
        {4000, 5200, QStringLiteral("jumps over the lazy dog.")},
        {7000, 9999, QStringLiteral("Pack my box with five dozen liquor jugs")},
    };
    ASSERT_TRUE(writePgsFile(dir.file("subs.sup"), cues));
    // The clearing display sets end the cues; the times stay as written.
    const CommandResult mux = run({"ffmpeg", "-v", "error", "-nostdin", "-fix_sub_duration", "-copyts", "-i",
                                   dir.file("subs.sup"), "-c:s", "dvdsub", dir.file("subs.mkv")});
    ASSERT_EQ(mux.exitCode, 0) << mux.err;
    const CommandResult extract =
        run({"mkvextract", "tracks", dir.file("subs.mkv"), "0:" + dir.file("subs.idx")});
    ASSERT_EQ(extract.exitCode, 0) << extract.out << extract.err;

    const Index index = readIndex(dir.file("subs.idx"));
    const std::vector<uint8_t> sub = readFile(dir.file("subs.sub"));
    ASSERT_EQ(index.entries.size(), cues.size());

    std::vector<std::string> ours;
    for (size_t i = 0; i < index.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const uint64_t begin = index.entries[i].filepos;
        // A picture's packs run up to the next entry's position, and the last one's to the end of
        // the file.
        const uint64_t end = i + 1 < index.entries.size() ? index.entries[i + 1].filepos : sub.size();
        // These two checks keep `end - begin` from wrapping around and the read inside `sub`.
        ASSERT_LE(begin, end);
        ASSERT_LE(end, sub.size());
        // A unit's size field has 16 bits, so no unit can be longer than 65535 bytes.
        std::vector<uint8_t> unit(65536);
        size_t consumed = 0;
        const size_t n = extractVobSubPacket(unit.data(), unit.size(), sub.data() + begin, end - begin,
                                             &consumed, -1);
        ASSERT_GE(n, 4u);
        unit.resize(n);
        EXPECT_EQ((size_t(unit[0]) << 8 | unit[1]), n);
        ours.push_back(md5Hex(unit));

        uint32_t start, stop;
        bool forced;
        ASSERT_TRUE(readSpuDisplayTimes(unit.data(), unit.size(), &start, &stop, &forced));
        EXPECT_FALSE(forced);
        EXPECT_EQ(start, 0u);
        // One delay unit is about 11.4 ms, so the stored duration can miss the cue's by nearly
        // that much.
        EXPECT_NEAR(double(stop), double(cues[i].endMs - cues[i].startMs), 12.0);
        EXPECT_NEAR(double(index.entries[i].ms), double(cues[i].startMs), 1.0);

        // The text's white fill and black outline, opaque; the background
        // transparent.
        uint32_t record[17];
        ASSERT_EQ(parseSpuControlSequence(unit.data(), unit.size(), index.palette, record, &forced), 0);
        bool white = false, black = false;
        for (int w = 0; w < 4; ++w) {
            const uint32_t rgb = record[w] & 0xFFFFFF;
            if ((record[w] >> 24) == 0xFF) {
                // The sum of three channels, so the limits are averages: above 200 counts as
                // white, below 56 as black. Opaque words in between, from smoothed edges, count as
                // neither.
                const int grey = int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
                white |= grey > 3 * 200;
                black |= grey < 3 * 56;
            }
        }
        EXPECT_TRUE(white);
        EXPECT_TRUE(black);
        EXPECT_EQ(record[0], 0u);
    }

    const CommandResult theirs =
        run({"ffmpeg", "-v", "error", "-nostdin", "-i", dir.file("subs.idx"), "-map", "0:s", "-c", "copy", "-f",
             "framemd5", "-"});
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    std::vector<std::string> sums;
    std::istringstream lines(theirs.out);
    // Lines with # are framemd5's header; in the others the checksum is the last field. Comparing
    // the whole lists also checks the number and order of the units.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(ours, sums);
}

}  // namespace
}  // namespace vantrel::test
