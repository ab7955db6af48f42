// Cutting an Annex B stream into NAL units, from a byte source that hands
// out its bytes in pieces of every size and from memory; the cost of a unit
// far larger than the buffer; the AVC configuration record's checks.
#include "importers/h264/H264AvcConfiguration.h"
#include "importers/h264/H264NalUnits.h"

#include "h264_bit_writer.h"
#include "tests/importers/stream_test_support.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

// startCode is the length of the start code in front of the unit, with any extra zeros before it
// counted in.
struct Unit {
    std::string nal;  // hex, from the header byte
    size_t startCode;
    bool operator==(const Unit&) const = default;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Unit.
void PrintTo(const Unit& u, std::ostream* os)
{
    *os << u.startCode << ":" << u.nal;
}

// Each unit is turned into hex before the next call replaces the current one. nextNalUnit answers
// false both at the end and on failure, so failed() is checked afterwards to tell them apart.
std::vector<Unit> unitsOf(ByteSource& source)
{
    H264NalStream stream(source, H264NalStream::kDefaultMaxUnitSize, 16);
    std::vector<Unit> units;
    while (stream.nextNalUnit()) {
        const H264NalUnit& u = stream.current();
        units.push_back({hex(u.nal().data(), u.nal().size()), u.startCodeSize});
    }
    EXPECT_FALSE(stream.failed());
    return units;
}

TEST(H264NalStream, UnitsWhateverTheReadSizes)
{
    struct Case {
        const char* name;
        const char* stream;
        std::vector<Unit> units;
    };
    // In the first case ab cd is dropped because it precedes any start code, and the zeros after
    // 68 33 count towards the next start code: four zeros and 01 make 5. The empty unit yields no
    // entry, the final zeros are no part of 06 77, and the emulation byte 03 stays in the unit.
    const Case cases[] = {
        {"start codes of 3, 4 and 5 bytes, trailing zeros, an empty unit, emulation bytes",
         "ab cd 00 00 01 67 11 22 00 00 00 01 68 33 00 00 00 00 01 65 44 00 00 03 01 55"
         " 00 00 01 00 00 01 06 77 00 00",
         {{"671122", 3}, {"6833", 4}, {"654400000301" "55", 5}, {"0677", 3}}},
        {"a unit that ends in a split start code", "00 00 01 09 f0 00 00 01 41",
         {{"09f0", 3}, {"41", 3}}},
        {"zeros that are not a start code", "00 00 01 65 00 00 02 00 00 00 02 01",
         {{"6500000200000002" "01", 3}}},
        {"no start code", "67 00 00 02 11 00 01", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = unhex(c.stream);
        // Small odd sizes put the read boundary at every place inside a start code; 64 delivers
        // each of these streams in a single read.
        for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(64)}) {
            ChunkedSource source(bytes, chunk);
            EXPECT_EQ(unitsOf(source), c.units) << "chunk " << chunk;
        }
        std::vector<Unit> split;
        // The in-memory splitter yields spans without a start code size, so 0 is stored and only
        // the bytes are compared.
        for (std::span<const uint8_t> u : splitAnnexB(bytes))
            split.push_back({hex(u.data(), u.size()), 0});
        ASSERT_EQ(split.size(), c.units.size());
        for (size_t i = 0; i < split.size(); ++i)
            EXPECT_EQ(split[i].nal, c.units[i].nal);
    }
}

TEST(H264NalStream, StartCodeHelpers)
{
    EXPECT_TRUE(hasStartCode(unhex("00 00 01 65")));
    EXPECT_TRUE(hasStartCode(unhex("00 00 00 01")));
    EXPECT_FALSE(hasStartCode(unhex("00 00 02")));
    EXPECT_FALSE(hasStartCode(unhex("00 00")));
    // The search passes over the start code at the beginning and answers where the next one
    // begins, its leading zero included. With no further code the answer is the input's size, here
    // 6; a code that is not at the beginning is found at its own offset.
    EXPECT_EQ(findNextStartCode(unhex("00 00 01 65 11 00 00 00 01 41")), 5u);
    EXPECT_EQ(findNextStartCode(unhex("00 00 01 65 11 22")), 6u);
    EXPECT_EQ(findNextStartCode(unhex("65 00 00 01")), 1u);
    // Each start code becomes a 4-byte big-endian length. The zero after 68 ce is dropped, so both
    // lengths are 2.
    EXPECT_EQ(hex(annexBToLengthPrefixed(unhex("00 00 00 01 67 42 00 00 01 68 ce 00"))),
              "000000026742" "0000000268ce");
}

TEST(H264NalStream, AHugeUnitCostsLinearTime)
{
    // A 5 MB intra picture between two small units, read 4096 bytes at a
    // time: every byte is searched once and moved at most once.
    std::vector<uint8_t> stream = unhex("00 00 00 01 67 42 c0 1e 00 00 00 01 65");
    const size_t pictureStart = stream.size() - 1;
    const size_t pictureSize = 5u << 20;
    // Starts at 1 because the header byte 65 is already in place. The zeros stand alone, so no
    // start code arises inside the picture. The last index, 5242879, leaves 5 modulo 7, so the
    // picture ends in a non-zero byte; a final zero would be taken for part of the next start
    // code.
    for (size_t i = 1; i < pictureSize; ++i)
        stream.push_back(i % 7 == 0 ? 0 : uint8_t(i % 251 + 1));
    const std::vector<uint8_t> tail = unhex("00 00 01 41 9a");
    stream.insert(stream.end(), tail.begin(), tail.end());

    ChunkedSource source(stream, 4096);
    H264NalStream nal(source);
    ASSERT_TRUE(nal.nextNalUnit());
    ASSERT_TRUE(nal.nextNalUnit());
    EXPECT_EQ(nal.current().nal().size(), pictureSize);
    // The position is that of the unit's 4-byte start code, not of its header byte: 12 - 4 = 8.
    EXPECT_EQ(nal.unitPosition(), pictureStart - 4);
    EXPECT_TRUE(std::equal(nal.current().nal().begin(), nal.current().nal().end(),
                           stream.begin() + long(pictureStart)));
    ASSERT_TRUE(nal.nextNalUnit());
    EXPECT_EQ(hex(nal.current().nal().data(), nal.current().nal().size()), "419a");
    EXPECT_FALSE(nal.nextNalUnit());
    // The picture takes about 1280 reads. Searching or moving it anew after each one would cost
    // many times the stream's size, which these counts would show without measuring time.
    EXPECT_LE(nal.bytesSearched(), stream.size());
    EXPECT_LE(nal.bytesMoved(), stream.size());
}

TEST(H264NalStream, AUnitLargerThanTheLimitEndsTheStream)
{
    std::vector<uint8_t> stream = unhex("00 00 01 67 42 00 00 01 65");
    stream.resize(stream.size() + 300000, 0x55);
    MemoryByteSource source(stream);
    // The limit is 100000 bytes and the second unit has 300001. The small unit before it is still
    // delivered, and after the failure further calls keep answering false.
    H264NalStream nal(source, 100000);
    ASSERT_TRUE(nal.nextNalUnit());
    EXPECT_FALSE(nal.nextNalUnit());
    EXPECT_TRUE(nal.failed());
    EXPECT_FALSE(nal.nextNalUnit());
}

TEST(H264AvcConfiguration, RecordLayoutAndRefusals)
{
    SpsFields f;
    f.profile = 100;
    f.constraints = 0x0C;
    f.level = 41;
    // 120 macroblocks of 16 are 1920 wide and 68 are 1088 high. Cropping counts in steps of 2
    // lines for 4:2:0 frames, so 4 removes 8 and leaves 1080.
    f.widthInMbsMinus1 = 119;
    f.heightInMapUnitsMinus1 = 67;
    f.crop = true;
    f.cropBottom = 4;
    const std::vector<uint8_t> sps = makeSps(f);
    const std::vector<uint8_t> pps = unhex("68 ee 3c 80");
    const std::span<const uint8_t> one[] = {sps};
    const std::span<const uint8_t> ppsOne[] = {pps};

    AvcConfigurationInfo info;
    const std::vector<uint8_t> record = makeAvcConfiguration(one, ppsOne, &info);
    std::vector<uint8_t> expected = {1, 100, 0x0C, 41, 3, 1, 0, uint8_t(sps.size())};
    expected.insert(expected.end(), sps.begin(), sps.end());
    expected.insert(expected.end(), {1, 0, 4});
    expected.insert(expected.end(), pps.begin(), pps.end());
    EXPECT_EQ(hex(record), hex(expected));
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.height, 1080u);
    EXPECT_EQ(info.profile, 100);
    EXPECT_EQ(info.level, 41);

    // Lengths in the record have 16 bits, so 70000 bytes cannot be stored. The three-byte set ends
    // before its level, and 32 sets exceed the 5-bit count, which ends at 31.
    const std::vector<uint8_t> big(70000, 0x68);
    const std::vector<uint8_t> cutSps(sps.begin(), sps.begin() + 3);
    // One set of zero bytes, a different case from the empty list tried first below.
    const std::span<const uint8_t> none[1] = {};
    const std::span<const uint8_t> ppsAsSps[] = {pps};
    const std::span<const uint8_t> tooBig[] = {big};
    const std::span<const uint8_t> cut[] = {cutSps};
    std::vector<std::span<const uint8_t>> manySps(32, sps);
    EXPECT_TRUE(makeAvcConfiguration({}, ppsOne).empty());
    EXPECT_TRUE(makeAvcConfiguration(one, {}).empty());
    EXPECT_TRUE(makeAvcConfiguration(none, ppsOne).empty());
    EXPECT_TRUE(makeAvcConfiguration(ppsAsSps, ppsOne).empty());
    EXPECT_TRUE(makeAvcConfiguration(one, one).empty());
    EXPECT_TRUE(makeAvcConfiguration(one, tooBig).empty());
    EXPECT_TRUE(makeAvcConfiguration(cut, ppsOne).empty());
    EXPECT_TRUE(makeAvcConfiguration(manySps, ppsOne).empty());
}

// The stream ends without a picture parameter set, so no record can be made and the answer is
// empty.
TEST(H264AvcConfiguration, StreamWithoutPictureParameterSet)
{
    SpsFields f;
    std::vector<uint8_t> stream = {0, 0, 0, 1};
    const std::vector<uint8_t> sps = makeSps(f);
    stream.insert(stream.end(), sps.begin(), sps.end());
    MemoryByteSource source(stream);
    EXPECT_TRUE(buildAvcConfiguration(source).empty());
}

}  // namespace
}  // namespace vantrel::test
