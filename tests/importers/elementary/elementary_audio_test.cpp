// AC-3 and ADTS frames cut from raw streams: the frames equal ffmpeg's
// packets, the header fields equal what ffmpeg's MP4 muxer wrote into the
// dac3 box and the AudioSpecificConfig, damaged stretches are passed over,
// and the framings ffmpeg does not write (CRC, several blocks) are split.
#include "importers/elementary/Ac3Frames.h"
#include "importers/elementary/AdtsFrames.h"

#include "tests/importers/stream_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vantrel::test {
namespace {

// Collects frames until the reader answers something other than Frame. That final answer goes to
// last, which lets callers tell a whole stream (End) from one cut inside a frame (Truncated). The
// skipped count is read after the loop so that it covers the entire stream. Both outputs are
// optional.
std::vector<std::vector<uint8_t>> ac3Frames(ByteSource& source, Ac3FrameReader::Result* last = nullptr,
                                            uint64_t* skipped = nullptr)
{
    Ac3FrameReader reader(source);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame;
    Ac3FrameReader::Result r;
    while ((r = reader.nextFrame(&frame, nullptr)) == Ac3FrameReader::Result::Frame)
        frames.push_back(frame);
    if (last)
        *last = r;
    if (skipped)
        *skipped = reader.skippedBytes();
    return frames;
}

// The dac3 box body of an MP4 file (3 bytes), found by the independent walker.
std::vector<uint8_t> dac3Of(const std::string& mp4)
{
    // A box starts with a 4-byte size and a 4-byte type, so the body lies at offsets 8 to 10 and
    // the file must reach offset + 11. When no box is found the failure is recorded and three
    // zeros are returned, so the caller can still index d[0] to d[2].
    const std::vector<uint8_t> bytes = readFile(mp4);
    for (const WalkedBox& box : walkBoxes(mp4))
        if (box.type == "dac3" && box.offset + 11 <= bytes.size())
            return {bytes.begin() + long(box.offset) + 8, bytes.begin() + long(box.offset) + 11};
    ADD_FAILURE() << "no dac3 in " << mp4;
    return {0, 0, 0};
}

// The name is the stem shared by the raw .ac3 stream and the .mp4 whose dac3 box serves as
// reference.
struct Ac3Case {
    const char* name;
    uint32_t sampleRate;
    uint8_t acmod;  // from the channel layout
    uint8_t lfeon;
};

class Ac3FixtureTest : public ::testing::TestWithParam<Ac3Case> {};

// Checks one stream at three levels: the cut frames against ffmpeg's packets, the first frame's
// header against the case, and the configuration record made from that header against the MP4's
// dac3 box.
TEST_P(Ac3FixtureTest, FramesAndHeaderFieldsMatchFfmpeg)
{
    const Ac3Case& c = GetParam();
    const std::string path = fixture(std::string(c.name) + ".ac3");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    FileByteSource source(file);
    Ac3FrameReader::Result last;
    const auto frames = ac3Frames(source, &last);
    // Closing here is possible because the reader has run to its end and the frames are copies.
    std::fclose(file);
    EXPECT_EQ(last, Ac3FrameReader::Result::End);
    EXPECT_EQ(sumsOf(frames), ffmpegPackets(path));

    Ac3SyncFrameHeader h;
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(parseAc3SyncFrameHeader(frames[0], &h));
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.acmod, c.acmod);
    EXPECT_EQ(h.lfeon, c.lfeon);

    // dac3: fscod 2, bsid 5, bsmod 3, acmod 3, lfeon 1, bit_rate_code 5.
    const std::vector<uint8_t> d = dac3Of(fixture(std::string(c.name) + ".mp4"));
    // The three bytes form one big-endian 24-bit number, and the shifts count from its low end,
    // where 5 bits stay unused. For 10 11 40: bsid is (0x101140 >> 17) & 31 = 8, acmod is
    // (0x101140 >> 11) & 7 = 2 and the bit rate code is (0x101140 >> 5) & 31 = 10.
    const uint32_t bits = uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
    const std::vector<uint8_t> record = makeAc3ConfigurationRecord(h);
    // Six slots of 8 bytes, in the order of the dac3 fields. The assertion must stop the test on
    // another size, since the loop below indexes up to byte 47.
    ASSERT_EQ(record.size(), 48u);
    const uint32_t expected[6] = {bits >> 22, (bits >> 17) & 31, (bits >> 14) & 7,
                                  (bits >> 11) & 7, (bits >> 10) & 1, (bits >> 5) & 31};
    for (int slot = 0; slot < 6; ++slot) {
        // Slots are little-endian: reading from byte 7 down to byte 0 puts the first byte lowest,
        // so 02 followed by seven zeros gives 2.
        uint64_t value = 0;
        for (int b = 7; b >= 0; --b)
            value = value << 8 | record[size_t(slot) * 8 + size_t(b)];
        EXPECT_EQ(value, expected[slot]) << "slot " << slot;
    }
}

// substr(7) cuts the "es_ac3_" prefix from the test name. What remains must be unique and made of
// letters, digits and underscores, as gtest demands of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Ac3FixtureTest,
    ::testing::Values(Ac3Case{"es_ac3_48k_stereo", 48000, 2, 0}, Ac3Case{"es_ac3_44k_51", 44100, 7, 1},
                      Ac3Case{"es_ac3_44k_stereo_640k", 44100, 2, 0},
                      Ac3Case{"es_ac3_32k_mono", 32000, 1, 0}, Ac3Case{"es_ac3_48k_21", 48000, 2, 1},
                      Ac3Case{"es_ac3_48k_31", 48000, 3, 1}, Ac3Case{"es_ac3_48k_quad", 48000, 6, 0}),
    [](const auto& info) { return std::string(info.param.name).substr(7); });

TEST(Ac3Frames, DamagedStretchesAreSkippedAndReadingGoesOn)
{
    const std::string path = fixture("es_ac3_48k_stereo.ac3");
    const std::vector<uint8_t> clean = readFile(path);
    const std::vector<PacketSum> packets = ffmpegPackets(path);
    ASSERT_GT(packets.size(), 6u);
    // The cuts at 3 * frameSize below hit a frame boundary only because the frames share one size:
    // 192 kbit/s over 1536 samples at 48 kHz is 768 bytes. At 44.1 kHz padding makes sizes vary,
    // so such a fixture would not do here.
    const size_t frameSize = packets[0].size;  // 192 kbit/s at 48 kHz: one size

    // Sync words that head no frame: a reserved frame size code, the
    // reserved rate 3, and an E-AC-3 bit stream id, between loose bytes.
    const std::vector<uint8_t> junk = unhex(
        "12 34 0b 77 00 00 3f 40 43 00 00 00"   // frmsizecod 63
        "0b 77 00 00 c4 40 43 00 00 00"         // fscod 3
        "0b 0b 77 00 00 08 80 43 00 00 00 ff"   // bsid 16
        "0b");
    // The byte after the sync word and CRC holds the rate in its top 2 bits and the size code in
    // the other 6: 3f is rate 0, code 63; c4 is rate 3, code 4. The next byte's top 5 bits are
    // bsid: 80 gives 16. Both insertions end in a lone 0b, directly before a real 0b 77. A search
    // that dropped two bytes after a failed match would lose that frame.
    std::vector<uint8_t> damaged(junk.begin(), junk.begin() + 3);
    damaged.insert(damaged.end(), clean.begin(), clean.begin() + long(3 * frameSize));
    damaged.insert(damaged.end(), junk.begin(), junk.end());
    damaged.insert(damaged.end(), clean.begin() + long(3 * frameSize), clean.end());

    // Reads of 3 and 7 bytes split sync words and headers between reads, while 4096 brings several
    // frames at once; the result must not depend on it.
    for (size_t chunk : {size_t(3), size_t(7), size_t(4096)}) {
        ChunkedSource source(damaged, chunk);
        uint64_t skipped = 0;
        Ac3FrameReader::Result last;
        EXPECT_EQ(sumsOf(ac3Frames(source, &last, &skipped)), packets) << "chunk " << chunk;
        EXPECT_EQ(last, Ac3FrameReader::Result::End);
        // 3 bytes before the first frame and 35 after the third: 38 in all. No byte of a good
        // frame may be counted.
        EXPECT_EQ(skipped, 3 + junk.size());
    }
}

TEST(Ac3Frames, CutLastFrameAndStreamWithoutSync)
{
    const std::vector<uint8_t> clean = readFile(fixture("es_ac3_48k_stereo.ac3"));
    // 100 bytes is less than one frame, so only the last frame is damaged. It is reported as
    // Truncated and not delivered, hence one frame fewer than ffmpeg's count for the whole file.
    const std::vector<uint8_t> cut(clean.begin(), clean.end() - 100);
    MemoryByteSource source(cut);
    Ac3FrameReader::Result last;
    const auto frames = ac3Frames(source, &last);
    EXPECT_EQ(last, Ac3FrameReader::Result::Truncated);
    EXPECT_EQ(frames.size(), ffmpegPackets(fixture("es_ac3_48k_stereo.ac3")).size() - 1);

    const std::vector<uint8_t> noise(5000, 0x5A);
    MemoryByteSource none(noise);
    Ac3FrameReader reader(none);
    Ac3SyncFrameHeader h;
    EXPECT_FALSE(reader.readAc3SyncFrameHeader(&h));
    // A two-byte sync word can start at 4999 places in 5000 bytes; the last byte starts none and
    // is not counted as skipped.
    EXPECT_EQ(reader.skippedBytes(), noise.size() - 1);
}

TEST(Ac3Frames, HeaderFields)
{
    struct Case {
        const char* header;  // from the sync word
        uint8_t fscod, frmsizecod, bsid, bsmod, acmod, lfeon;
        // In bytes, twice the word counts named in the cases.
        uint32_t frameSize;
    };
    // The fifth byte is fscod (2 bits) and frmsizecod (6), the sixth bsid (5) and bsmod (3). The
    // seventh starts with acmod (3), then come mix fields whose number depends on acmod, then
    // lfeon. So f1 = 111 10 00 1 has lfeon in bit 0 behind two mix fields, 64 = 011 00 1 00 in bit
    // 2 behind one, and 30 = 001 1 0000 in bit 4 behind none.
    const Case cases[] = {
        // 48 kHz, code 28 (384 kbit/s): 768 words; bsid 8, bsmod 0.
        {"0b 77 00 00 1c 40 f0", 0, 28, 8, 0, 7, 0, 1536},
        {"0b 77 00 00 1c 40 f1", 0, 28, 8, 0, 7, 1, 1536},
        // 3/0: the centre mix level puts lfeon at bit 2; 1/0 has no fields.
        {"0b 77 00 00 1c 43 64", 0, 28, 8, 3, 3, 1, 1536},
        {"0b 77 00 00 1c 40 30", 0, 28, 8, 0, 1, 1, 1536},
        // 44.1 kHz, code 37 (640 kbit/s, padded): 1394 words.
        {"0b 77 00 00 65 40 40", 1, 37, 8, 0, 2, 0, 2788},
    };
    // Each entry breaks a single rule, so a refusal points at one check. Size codes end at 37, the
    // second sync byte must be 77, and six bytes stop short of acmod.
    const char* refused[] = {
        "0b 77 00 00 c5 40 40",  // reserved rate
        "0b 77 00 00 26 40 40",  // frame size code 38
        "0b 77 00 00 1c 58 40",  // bsid 11
        "0b 78 00 00 1c 40 40",
        "0b 77 00 00 1c 40",     // too short
    };
    for (const char* header : refused)
        EXPECT_FALSE(parseAc3SyncFrameHeader(unhex(header), nullptr)) << header;
    for (const Case& c : cases) {
        Ac3SyncFrameHeader h;
        const std::vector<uint8_t> bytes = unhex(c.header);
        ASSERT_TRUE(parseAc3SyncFrameHeader(bytes, &h)) << c.header;
        EXPECT_EQ(h.fscod, c.fscod) << c.header;
        EXPECT_EQ(h.frmsizecod, c.frmsizecod) << c.header;
        // Size codes come in pairs per bit rate, so the low bit is dropped: 28 gives 14 and 37
        // gives 18.
        EXPECT_EQ(h.bitRateCode(), c.frmsizecod >> 1) << c.header;
        EXPECT_EQ(h.bsid, c.bsid) << c.header;
        EXPECT_EQ(h.bsmod, c.bsmod) << c.header;
        EXPECT_EQ(h.acmod, c.acmod) << c.header;
        EXPECT_EQ(h.lfeon, c.lfeon) << c.header;
        EXPECT_EQ(h.frameSize, c.frameSize) << c.header;
    }
}

// Records every answer of the reader, the closing End or Truncated included, so results holds one
// entry more than there were frames. An Unsplittable answer is recorded and reading goes on. The
// blocks are copied because the same frame object is handed to the reader again.
std::vector<std::vector<uint8_t>> adtsBlocks(ByteSource& source, std::vector<AdtsFrameReader::Result>* results,
                                             AdtsHeader* first = nullptr)
{
    AdtsFrameReader reader(source);
    std::vector<std::vector<uint8_t>> blocks;
    AdtsFrameReader::Frame frame;
    for (;;) {
        const AdtsFrameReader::Result r = reader.nextFrame(&frame);
        results->push_back(r);
        if (r == AdtsFrameReader::Result::End || r == AdtsFrameReader::Result::Truncated)
            break;
        // True only on the first pass, and only if the caller hands in an empty results vector.
        if (first && results->size() == 1)
            *first = frame.header;
        for (auto block : frame.blocks)
            blocks.emplace_back(block.begin(), block.end());
    }
    return blocks;
}

// name and source differ for the CRC streams: these carry the blocks of the plain stream in
// another framing, so the plain stream supplies the expected packets and configuration.
struct AdtsCase {
    const char* name;
    const char* source;  // the stream the blocks come from, made by ffmpeg
    uint32_t sampleRate;
    uint8_t channels;
};

class AdtsFixtureTest : public ::testing::TestWithParam<AdtsCase> {};

TEST_P(AdtsFixtureTest, BlocksEqualFfmpegPacketsAndConfigEqualsItsConfig)
{
    const AdtsCase& c = GetParam();
    const std::string path = fixture(std::string(c.name) + ".aac");
    const std::string source = fixture(std::string(c.source) + ".aac");
    const std::vector<uint8_t> bytes = readFile(path);
    // Reads of 1000 bytes fall at arbitrary points of a frame, so headers and blocks may be split
    // between reads.
    ChunkedSource input(bytes, 1000);
    std::vector<AdtsFrameReader::Result> results;
    AdtsHeader first;
    const auto blocks = adtsBlocks(input, &results, &first);
    EXPECT_EQ(results.back(), AdtsFrameReader::Result::End);
    // All answers but the closing one must be Frame; a single Unsplittable would fail here.
    EXPECT_EQ(std::count(results.begin(), results.end(), AdtsFrameReader::Result::Frame),
              long(results.size() - 1));
    // The aac_adtstoasc filter strips the ADTS headers, which leaves ffmpeg's packets as bare
    // blocks comparable with the reader's.
    EXPECT_EQ(sumsOf(blocks), ffmpegPackets(source, {"-bsf:a", "aac_adtstoasc"}));

    EXPECT_EQ(first.sampleRate, c.sampleRate);
    EXPECT_EQ(first.channelConfig, c.channels);
    EXPECT_EQ(ascFromAdtsHeader(first), probeExtradata(fixture(std::string(c.source) + ".m4a")));
}

// The three-block stream can be split here because its CRC variant carries block positions in the
// header. The prefix "es_aac_" is again 7 characters.
INSTANTIATE_TEST_SUITE_P(
    Streams, AdtsFixtureTest,
    ::testing::Values(AdtsCase{"es_aac_44k_stereo", "es_aac_44k_stereo", 44100, 2},
                      AdtsCase{"es_aac_48k_mono", "es_aac_48k_mono", 48000, 1},
                      AdtsCase{"es_aac_22k_51", "es_aac_22k_51", 22050, 6},
                      AdtsCase{"es_aac_8k_mono", "es_aac_8k_mono", 8000, 1},
                      AdtsCase{"es_aac_44k_stereo_crc", "es_aac_44k_stereo", 44100, 2},
                      AdtsCase{"es_aac_44k_stereo_blocks3_crc", "es_aac_44k_stereo", 44100, 2}),
    [](const auto& info) { return std::string(info.param.name).substr(7); });

// Without CRC a header has no block positions, so a frame with several blocks cannot be divided.
// The reader must answer Unsplittable for it and continue with the next frame, not end the stream.
TEST(AdtsFrames, SeveralBlocksWithoutPositionsAreRefused)
{
    const std::vector<uint8_t> bytes = readFile(fixture("es_aac_44k_stereo_blocks3.aac"));
    const size_t sourceFrames = ffmpegPackets(fixture("es_aac_44k_stereo.aac")).size();
    MemoryByteSource input(bytes);
    std::vector<AdtsFrameReader::Result> results;
    adtsBlocks(input, &results);
    // Groups of three, the last group holding what is left.
    const size_t groups = (sourceFrames + 2) / 3;
    ASSERT_EQ(results.size(), groups + 1);
    EXPECT_EQ(results.back(), AdtsFrameReader::Result::End);
    // A remainder of 1 leaves a single block, which needs no position and is read as a normal
    // Frame. A remainder of 2 or 0 leaves two or three blocks.
    const auto lastGroup = sourceFrames % 3 == 1 ? AdtsFrameReader::Result::Frame
                                                 : AdtsFrameReader::Result::Unsplittable;
    for (size_t i = 0; i + 1 < groups; ++i)
        EXPECT_EQ(results[i], AdtsFrameReader::Result::Unsplittable) << i;
    EXPECT_EQ(results[groups - 1], lastGroup);
}

TEST(AdtsFrames, HeaderFields)
{
    struct Case {
        const char* header;
        uint32_t sampleRate, headerLength, frameLength;
        uint8_t blocks;
        const char* asc;
    };
    // In 50 80 the profile is 1, the rate index 4 and the channel configuration 2. The 13-bit
    // frame length spans three bytes: 40 << 3 gives 0x200, and the top 3 bits of 1f add 0. The
    // last 2 bits of the seventh byte are the block count less one, so ff means four. With CRC the
    // header is 7 + 2 * (blocks - 1) + 2 bytes: 9 for one block, 15 for four.
    const Case cases[] = {
        // MPEG-4, no CRC, LC, 44.1 kHz, two channels, 0x200 bytes.
        {"ff f1 50 80 40 1f fc", 44100, 7, 0x200, 1, "12 10"},
        // The same with CRC, and with CRC and four blocks.
        {"ff f0 50 80 40 1f fc 00 00", 44100, 9, 0x200, 1, "12 10"},
        {"ff f0 50 80 40 1f ff 00 80 01 00 01 80 00 00", 44100, 15, 0x200, 4, "12 10"},
        // MPEG-2 id, 7350 Hz (index 12), one channel.
        {"ff f9 70 40 40 1f fc", 7350, 7, 0x200, 1, "16 08"},
    };
    // The frame length includes the header, so df >> 5 = 6 is shorter than the 7-byte header and
    // ff >> 5 = 7 leaves nothing behind it. The last entry announces four blocks but has 9 of its
    // 15 header bytes.
    const char* refused[] = {
        "ff f1 74 80 40 1f fc",        // index 13
        "ff f1 7c 80 40 1f fc",        // index 15
        "ff f3 50 80 40 1f fc",        // layer 1
        "ff f1 50 80 00 df fc",        // frame length 6
        "ff f1 50 80 00 ff fc",        // frame length 7: no block
        "ff f0 50 80 40 1f ff 00 80",  // block positions missing
    };
    for (const char* header : refused)
        EXPECT_FALSE(parseAdtsHeader(unhex(header), nullptr)) << header;
    for (const Case& c : cases) {
        AdtsHeader h;
        const std::vector<uint8_t> bytes = unhex(c.header);
        ASSERT_TRUE(parseAdtsHeader(bytes, &h)) << c.header;
        EXPECT_EQ(h.sampleRate, c.sampleRate) << c.header;
        EXPECT_EQ(h.headerLength, c.headerLength) << c.header;
        EXPECT_EQ(h.frameLength, c.frameLength) << c.header;
        EXPECT_EQ(h.rawDataBlocks, c.blocks) << c.header;
        // The object type is the ADTS profile plus one: 2, index 4 and 2 channels pack as 00010
        // 0100 0010 000, which is 12 10. Passing the expected text through unhex and hex removes
        // its spaces.
        EXPECT_EQ(hex(ascFromAdtsHeader(h)), hex(unhex(c.asc))) << c.header;
    }
}

TEST(AdtsFrames, BlockPositionsOutsideTheFrameAreRefused)
{
    // Two CRC-protected blocks in a 20-byte frame: header 11 bytes, the
    // second block at the given offset from the first.
    auto frameWithPosition = [](uint16_t position) {
        // 02 << 3 plus 9f >> 5 is 16 + 4 = 20 bytes, and fd ends in 01, which means two blocks.
        // The position is appended big-endian; resize then fills the CRC and the blocks.
        std::vector<uint8_t> f = unhex("ff f0 50 80 02 9f fd");
        f.push_back(uint8_t(position >> 8));
        f.push_back(uint8_t(position));
        f.resize(20, 0x11);
        return f;
    };
    std::vector<std::span<const uint8_t>> blocks;
    AdtsHeader h;
    // After the 11-byte header 9 bytes remain, and each block is followed by a 2-byte CRC.
    // Position 4 gives a first block of 4 - 2 = 2 bytes and a second of 9 - 4 - 2 = 3.
    const std::vector<uint8_t> good = frameWithPosition(4);
    ASSERT_TRUE(parseAdtsHeader(good, &h));
    ASSERT_EQ(h.frameLength, 20u);
    ASSERT_TRUE(splitAdtsFrame(good, h, &blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 2u);
    EXPECT_EQ(blocks[1].size(), 3u);
    // 0 leaves no room for the first CRC, 2 leaves an empty first block, 8 leaves one byte for the
    // second block and its CRC, and 0xFFFF lies far outside. The header still parses each time:
    // positions are checked only when splitting.
    for (uint16_t bad : {uint16_t(0), uint16_t(2), uint16_t(8), uint16_t(0xFFFF)}) {
        const std::vector<uint8_t> f = frameWithPosition(bad);
        ASSERT_TRUE(parseAdtsHeader(f, &h));
        EXPECT_FALSE(splitAdtsFrame(f, h, &blocks)) << bad;
    }
}

TEST(AdtsFrames, RefusedHeadersAreSkipped)
{
    const std::string path = fixture("es_aac_48k_mono.aac");
    // 17 bytes: a header with rate index 13, a stray ff before a header with frame length 6, and a
    // last ff right before the first real header. The search must resume one byte after a refused
    // start to find it.
    std::vector<uint8_t> bytes = unhex("ff f1 74 80 40 1f fc  ff ff f1 50 80 00 df fc  00 ff");
    const size_t junk = bytes.size();
    const std::vector<uint8_t> clean = readFile(path);
    bytes.insert(bytes.end(), clean.begin(), clean.end());
    MemoryByteSource input(bytes);
    AdtsFrameReader reader(input);
    AdtsHeader h;
    ASSERT_TRUE(reader.readAdtsHeader(&h));
    EXPECT_EQ(h.sampleRate, 48000u);
    // The position is the start of the accepted header, so reading the header does not consume the
    // frame.
    EXPECT_EQ(reader.position(), junk);
}

TEST(AudioSpecificConfig, Fields)
{
    struct Case {
        const char* asc;
        uint8_t objectType, index;
        uint32_t rate, frameLength;
    };
    // The fields are 5 bits of object type, 4 of rate index, 4 of channels, then the frame-length
    // flag. 11 94 reads 00010 0011 0010 1: index 3, two channels, flag set, hence 960 instead of
    // 1024. A single byte holds the object type but only 3 of the 4 index bits, so the other
    // answers are 0.
    const Case cases[] = {
        {"12 10", 2, 4, 44100, 1024},
        {"11 94", 2, 3, 48000, 960},
        // index 15: an explicit 24-bit rate (44 100 = 0x00AC44), then the
        // channels and the frame-length flag (set).
        {"17 80 56 22 14", 2, 15, 44100, 960},
        {"12", 2, 0, 0, 0},  // too short for the rate
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> asc = unhex(c.asc);
        EXPECT_EQ(ascGetObjectType(asc), c.objectType) << c.asc;
        EXPECT_EQ(ascGetSamplingRateIndex(asc), c.index) << c.asc;
        EXPECT_EQ(ascGetSamplingRate(asc), c.rate) << c.asc;
        EXPECT_EQ(ascGetFrameLength(asc), c.frameLength) << c.asc;
    }
    // The first argument is the ADTS profile, not the object type: 1 is written as 2.
    EXPECT_EQ(hex(makeAudioSpecificConfig(1, 44100, 2)), "1210");
    // Only an exact table rate has an index; 44000 is not rounded to 44100 but gives 15, the value
    // that announces an explicit rate.
    EXPECT_EQ(findSamplingRateIndex(44000), 15);
}

}  // namespace
}  // namespace vantrel::test
