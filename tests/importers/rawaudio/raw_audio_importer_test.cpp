// Raw AC-3 and ADTS AAC files through the importers and the file object into
// MP4: ffprobe reads the dac3 box and the AudioSpecificConfig as it reads
// the source, the packets equal ffmpeg's copy of the source, damage costs
// only the damaged frames; and the AAC writers give frames ffmpeg reads.
#include <gtest/gtest.h>

#include "framework/model/KRAudioTrack.h"
#include "importers/elementary/AdtsFrames.h"
#include "importers/rawaudio/AacStreamWriters.h"
#include "importers/rawaudio/KRAACImporter.h"
#include "importers/rawaudio/KRAC3Importer.h"
#include "tests/importers/standalone_test_support.h"
#include "tests/importers/stream_test_support.h"

namespace vantrel::test {
namespace {

// Remuxes raw AC-3 and ADTS AAC fixtures to MP4 and checks the result against ffmpeg and ffprobe,
// then tests the AAC writers and the bit buffer below them on their own. Packets are compared as
// ordered lists of size and MD5, so a lost, added or altered frame shows up as a mismatch. The
// damage tests overwrite one header byte of the fifth frame, read the samples straight from the
// importer and expect the source's list without entry 4. The writer tests go the other way, from
// imported blocks back to ADTS frames, and pin the configuration bytes as hex.
std::vector<PacketSum> sumsOfSamples(const std::vector<CollectedSample>& samples)
{
    std::vector<PacketSum> sums;
    for (const CollectedSample& s : samples)
        sums.push_back({s.data.size(), md5Hex(s.data)});
    return sums;
}

// The second file need not be the one that was remuxed: the AAC tests pass the stream whose
// packets the input holds. Values go through QVariant to text so that numbers and strings compare
// alike; a key missing on both sides compares as two empty strings and passes.
void expectSameStream(const std::string& ours, const std::string& source)
{
    const QJsonObject a = probeFirstStream(ours, "a:0");
    const QJsonObject b = probeFirstStream(source, "a:0");
    for (const char* key : {"codec_name", "profile", "sample_rate", "channels", "channel_layout"})
        EXPECT_EQ(a[key].toVariant().toString(), b[key].toVariant().toString()) << key;
    EXPECT_EQ(a["codec_tag_string"].toString(), b["codec_name"].toString() == "ac3" ? "ac-3" : "mp4a");
}

class Ac3ToMp4 : public testing::TestWithParam<const char*> {};

TEST_P(Ac3ToMp4, KeepsEveryFrameAndDescribesTheStreamAsTheSourceDoes)
{
    const std::string source = fixture(std::string(GetParam()) + ".ac3");
    TempDir dir;
    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(source, mp4, &why)) << why;
    EXPECT_EQ(decodeErrors(mp4), "");
    expectSameStream(mp4, source);
    // No bitstream filter here, unlike for AAC: an AC-3 sync frame goes into MP4 whole, header
    // included.
    EXPECT_EQ(ffmpegPackets(mp4), ffmpegPackets(source));

    const auto importer = importerFor(source);
    const auto& track = static_cast<const KRAudioTrack&>(*importer->tracks().front());
    EXPECT_EQ(std::to_string(track.channels()), probeStream(source).at("channels"));
    // With the sample rate as timescale, one tick is one audio sample, so frame durations stay
    // whole numbers.
    EXPECT_EQ(std::to_string(importer->timescaleForTrack(track)), probeStream(source).at("sample_rate"));
}

// substr(7) cuts the "es_ac3_" prefix: "es_ac3_48k_stereo" becomes "48k_stereo". What remains must
// be unique and hold only letters, digits and underscores, or GoogleTest rejects the name.
INSTANTIATE_TEST_SUITE_P(Streams, Ac3ToMp4,
                         testing::Values("es_ac3_48k_stereo", "es_ac3_44k_51", "es_ac3_32k_mono", "es_ac3_48k_21",
                                         "es_ac3_48k_31", "es_ac3_48k_quad"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

struct AacCase {
    const char* file;
    const char* sameBlocksAs;  // the stream whose packets it holds
};

class AacToMp4 : public testing::TestWithParam<AacCase> {};

TEST_P(AacToMp4, KeepsEveryBlockAndDescribesTheStreamAsTheSourceDoes)
{
    const std::string source = fixture(std::string(GetParam().file) + ".aac");
    const std::string original = fixture(std::string(GetParam().sameBlocksAs) + ".aac");
    TempDir dir;
    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(source, mp4, &why)) << why;
    EXPECT_EQ(decodeErrors(mp4), "");
    expectSameStream(mp4, original);
    // ffmpeg's packets of an ADTS file still carry their headers, while MP4 holds bare blocks;
    // aac_adtstoasc strips the headers so that the two lists can match.
    EXPECT_EQ(ffmpegPackets(mp4), ffmpegPackets(original, {"-bsf:a", "aac_adtstoasc"}));
}

INSTANTIATE_TEST_SUITE_P(Streams, AacToMp4,
                         testing::Values(AacCase{"es_aac_44k_stereo", "es_aac_44k_stereo"},
                                         AacCase{"es_aac_48k_mono", "es_aac_48k_mono"},
                                         AacCase{"es_aac_22k_51", "es_aac_22k_51"},
                                         AacCase{"es_aac_8k_mono", "es_aac_8k_mono"},
                                         // 9-byte headers, stripped with their CRC words.
                                         AacCase{"es_aac_44k_stereo_crc", "es_aac_44k_stereo"},
                                         // Three blocks a frame, split by their positions.
                                         AacCase{"es_aac_44k_stereo_blocks3_crc", "es_aac_44k_stereo"}),
                         [](const auto& info) { return std::string(info.param.file).substr(7); });

// ADTS stores block positions only in headers with a CRC. Without them the block boundaries inside
// a frame are unknown, so this file is refused while its _crc twin above is split.
TEST(AACImporter, FramesOfSeveralBlocksWithoutPositionsAreRefused)
{
    KRError error;
    EXPECT_EQ(importerFor(fixture("es_aac_44k_stereo_blocks3.aac"), &error), nullptr);
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), "The file could not be opened.");
}

TEST(AACImporter, AFileWithoutAdtsFramesGivesNoImporter)
{
    TempDir dir;
    // A run of 0x5A holds neither the 0xFFF sync of ADTS nor the 0x0B77 of AC-3.
    writeFile(dir.file("noise.aac"), std::vector<uint8_t>(5000, 0x5A));
    KRError error;
    EXPECT_EQ(importerFor(dir.file("noise.aac"), &error), nullptr);
    EXPECT_EQ(error.code(), KRErrorFile);
}

// Unlike the AAC importer, which gives no importer for such a file, this one still offers its
// track; the cookie and the sample list are what stay empty.
TEST(AC3Importer, AFileWithoutSyncFramesGivesATrackWithoutRecordOrSamples)
{
    TempDir dir;
    writeFile(dir.file("noise.ac3"), std::vector<uint8_t>(5000, 0x5A));
    const auto importer = importerFor(dir.file("noise.ac3"));
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->tracks().size(), 1u);
    EXPECT_EQ(importer->tracks()[0]->format(), "AC-3");
    EXPECT_TRUE(importer->magicCookieForTrack(*importer->tracks()[0]).isEmpty());
    const auto samples = readAllSamples(importer);
    // Both outcomes pass: no entry for the track at all, or an entry with an empty list.
    EXPECT_TRUE(samples.empty() || samples.begin()->second.empty());
}

// A damaged frame costs that frame: reading goes on at the next sync word
// instead of ending the track there.
TEST(RawAudioImporters, ADamagedFrameIsPassedOverAndTheRestKept)
{
    struct Case {
        const char* name;
        const char* fixtureName;
        const char* extension;
        size_t frameSize;  // constant in these streams
        size_t byte;       // within the damaged frame
        uint8_t value;
    };
    const Case cases[] = {
        // 192 kbit/s at 48 kHz: 768-byte frames; frame size code 63.
        {"AC-3 frame size code", "es_ac3_48k_stereo", ".ac3", 768, 4, 0x3F},
        // Sample-rate code 3, which no AC-3 stream may use.
        {"AC-3 sample-rate code 3", "es_ac3_48k_stereo", ".ac3", 768, 4, 0xC0 | 0x18},
    };
    for (const Case& c : cases) {
        const std::string source = fixture(std::string(c.fixtureName) + c.extension);
        std::vector<uint8_t> bytes = readFile(source);
        const std::vector<PacketSum> packets = ffmpegPackets(source);
        // Guards the access to packets[4] here and the erase further down.
        ASSERT_GT(packets.size(), 10u);
        ASSERT_EQ(packets[4].size, c.frameSize) << c.name;
        // Frame 4 starts at 4 * 768 = 3072, so byte 3076 changes. It holds the sample-rate code in
        // its top two bits and the frame size code in the low six: 0x3F means rate code 0 with
        // size code 63. The sync word stays intact, so the frame has to be rejected by its header
        // fields.
        bytes[4 * c.frameSize + c.byte] = c.value;
        TempDir dir;
        const std::string damaged = dir.file(std::string("damaged") + c.extension);
        writeFile(damaged, bytes);

        const auto importer = importerFor(damaged);
        ASSERT_TRUE(importer) << c.name;
        std::vector<PacketSum> expected = packets;
        expected.erase(expected.begin() + 4);
        EXPECT_EQ(sumsOfSamples(readAllSamples(importer)[0]), expected) << c.name;
    }
}

TEST(AACImporter, AFrameWithASamplingIndexWithoutRateIsPassedOver)
{
    const std::string source = fixture("es_aac_44k_stereo.aac");
    std::vector<uint8_t> bytes = readFile(source);
    // The fifth frame's header: sampling index 13.
    size_t at = 0;
    // AAC frames vary in length, so the fifth is reached by adding up the lengths of the four
    // before it.
    for (int frame = 0; frame < 4; ++frame)
        at += adtsGetFrameLength(bytes.data() + at);
    // Mask 0x3C covers the four index bits; the profile, private and channel bits around them are
    // kept. For example, 0x50 (AAC LC, index 4) becomes 0x74. The frame length lies in later bytes
    // and stays right.
    bytes[at + 2] = uint8_t((bytes[at + 2] & ~0x3C) | 13 << 2);
    TempDir dir;
    writeFile(dir.file("damaged.aac"), bytes);

    const auto importer = importerFor(dir.file("damaged.aac"));
    ASSERT_TRUE(importer);
    std::vector<PacketSum> expected = ffmpegPackets(source, {"-bsf:a", "aac_adtstoasc"});
    expected.erase(expected.begin() + 4);
    EXPECT_EQ(sumsOfSamples(readAllSamples(importer)[0]), expected);
}

// ---- Writers ------------------------------------------------------------------------------------------

TEST(AacWriters, AdtsFramesOfABlockStreamReadAsTheSource)
{
    const std::string source = fixture("es_aac_48k_mono.aac");
    const auto importer = importerFor(source);
    ASSERT_TRUE(importer);
    std::vector<uint8_t> rewritten;
    // The named copy keeps the blocks alive through the loop; looping over the subscripted
    // temporary directly could leave a dangling reference.
    const std::vector<CollectedSample> blocks = readAllSamples(importer)[0];
    for (const CollectedSample& block : blocks) {
        BitBuffer frame;
        ASSERT_TRUE(makeAdtsFrame(0, 1, 48000, 1, block.data, &frame));
        // The position counts bits: a header of 7 bytes, without CRC, plus the block.
        ASSERT_EQ(frame.position(), (block.data.size() + 7) * 8);
        rewritten.insert(rewritten.end(), frame.bytes(), frame.bytes() + block.data.size() + 7);
    }
    TempDir dir;
    writeFile(dir.file("rewritten.aac"), rewritten);
    // No filter on either side, so the rewritten headers must match the source's too.
    EXPECT_EQ(ffmpegPackets(dir.file("rewritten.aac")), ffmpegPackets(source));
    EXPECT_EQ(decodeErrors(dir.file("rewritten.aac")), "");

    BitBuffer tooLong;
    // The ADTS length field has 13 bits and counts the header: 8184 + 7 = 8191 just fits, 8185 + 7
    // = 8192 does not.
    EXPECT_FALSE(makeAdtsFrame(0, 1, 48000, 1, std::vector<uint8_t>(8185), &tooLong));
    EXPECT_TRUE(makeAdtsFrame(0, 1, 48000, 1, std::vector<uint8_t>(8184), &tooLong));
}

TEST(AacWriters, BitBufferRefusesToGoPastItsCapacity)
{
    uint8_t bytes[2] = {};
    BitBuffer bits;
    bits.Attach(bytes, 2);
    bits.PutBits(0x5, 3);
    bits.PutBits(0x1FFF, 13);
    // 101 followed by thirteen ones is 1011 1111 1111 1111.
    EXPECT_EQ(hex(bytes, 2), "bfff");
    EXPECT_THROW(bits.PutBits(1, 1), BitBufferOverflow);
    // Attaching again moves the position back to the start and leaves the bytes as written.
    bits.Attach(bytes, 2);
    EXPECT_EQ(bits.GetBits(4), 0xBu);
    EXPECT_THROW(bits.GetBits(33), BitBufferOverflow);
    EXPECT_THROW(bits.GetBits(13), BitBufferOverflow);
    // The refused reads moved nothing: the 12 bits left after the first four are still there.
    EXPECT_EQ(bits.GetBits(12), 0xFFFu);

    BitBuffer own;
    own.Allocate(3);
    own.PutBits(1, 1);
    own.PutBytes(bytes, 2);  // off a byte boundary
    // A one bit, then bf ff shifted right by one: 17 bits in use and seven zero bits behind them,
    // too few for the next byte.
    EXPECT_EQ(hex(own.bytes(), 3), "dfff80");
    EXPECT_THROW(own.PutBytes(bytes, 1), BitBufferOverflow);
}

TEST(AacWriters, ConfigurationForms)
{
    // HE-AAC at 44.1 kHz stereo: an AAC LC core at 22.05 kHz signalling SBR
    // at twice the rate.
    EXPECT_EQ(hex(makeHeAacAudioSpecificConfig(1, 22050, 2)), "139056e5a0");
    EXPECT_EQ(hex(makeHeAacAudioSpecificConfig(1, 24000, 2)), "131056e598");
    // 0x1210 is object type 2, index 4 (44100 Hz) and two channels, the same stream the last call
    // describes by numbers. The expected bytes hold these 16 bits after 9 leading bits in the
    // first form and after 15 in the second.
    const uint8_t asc[] = {0x12, 0x10};
    EXPECT_EQ(hex(makeLatmConfigFromAsc(asc)), "800908003fc0");
    EXPECT_EQ(hex(makeLatmConfig(1, 44100, 2)), "400024203fc0");
}

}  // namespace
}  // namespace vantrel::test
