// Format names and lists, the ESDS reader and writer, the Vorbis and FLAC
// cookies and the AC-3 channel table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/base/KRFormats.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;
using vantrel::test::hex;
using vantrel::test::readFile;
using vantrel::test::unhex;

// The extradata that `ffprobe -show_data` printed, as bytes.
std::vector<uint8_t> probedExtradata(const std::string& path)
{
    // A path that can't be opened yields no lines, so no digits are gathered; the callers check
    // the size of the result before they rely on it.
    std::ifstream in(path);
    std::string line, digits;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "extradata=") {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        // A dump line is an eight-digit offset, a colon and a blank, so the digits start at column
        // 10. The first line after the marker without that shape ends the dump, which keeps later
        // ffprobe output out of the bytes.
        const size_t colon = line.find(": ");
        if (line.size() < 10 || colon != 8)
            break;
        // Hexadecimal groups, then two blanks and the characters.
        digits += line.substr(10, line.find("  ", 10) - 10);
    }
    return unhex(digits);
}

// One atom of a cookie: the four characters of its type and the bytes after its eight-byte header.
struct Atom {
    std::string type;
    std::vector<uint8_t> payload;
};

// Splits a cookie into its atoms by following their sizes from one to the next. It also checks the
// framing, so a test that calls it fails on a bad size or on leftover bytes even if it looks only
// at the atoms.
std::vector<Atom> atoms(const QByteArray& cookie)
{
    std::vector<Atom> out;
    const auto* p = reinterpret_cast<const uint8_t*>(cookie.constData());
    size_t pos = 0;
    while (pos + 8 <= size_t(cookie.size())) {
        // The size is big-endian and counts its own eight header bytes: 0000000c is an atom with
        // four bytes of payload.
        const uint32_t size = (uint32_t(p[pos]) << 24) | (p[pos + 1] << 16) | (p[pos + 2] << 8) | p[pos + 3];
        EXPECT_GE(size, 8u);
        EXPECT_LE(pos + size, size_t(cookie.size()));
        // EXPECT records a failure but carries on, and ASSERT can't be used in a function that
        // returns a value. Without this break a size of 0 would loop forever and one that is too
        // large would read past the cookie.
        if (size < 8 || pos + size > size_t(cookie.size()))
            break;
        out.push_back({std::string(reinterpret_cast<const char*>(p + pos + 4), 4),
                       std::vector<uint8_t>(p + pos + 8, p + pos + size)});
        pos += size;
    }
    // One to seven bytes left at the end are too few for a header and stop the loop, so they show
    // up only here.
    EXPECT_EQ(pos, size_t(cookie.size()));
    return out;
}

TEST(FormatNames, TextsAndLists)
{
    EXPECT_EQ(KRFormatNameH264, "H.264");
    EXPECT_EQ(KRFormatNameTrueHD, "True HD");
    EXPECT_EQ(KRTrackTypeClosedCaption, "Closed Caption Track");
    EXPECT_EQ(KRTrackTypeTimeCode, "TimeCode Track");
    EXPECT_EQ(KRExtensionM4B, "m4b");

    // The two flags are independent: a format may be muxed, converted, both as for text, or
    // neither as for PCM.
    struct Case {
        const QString& format;
        bool mux;
        bool convert;
    } const cases[] = {
        {KRFormatNameText, true, true},
        {KRFormatNameH264, true, false},
        {KRFormatNameVobSub, true, false},
        {KRFormatNamePGS, false, true},
        {KRFormatNameTrueHD, false, true},
        {KRFormatNameHEAAC, false, false},
        {KRFormatNamePCM, false, false},
        {KRFormatNameMPEG2, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canMuxFormat(c.format), c.mux) << c.format.toStdString();
        EXPECT_EQ(mustConvertFormat(c.format), c.convert) << c.format.toStdString();
    }
    EXPECT_FALSE(mustConvertFormat("aac"));
    // This differs from the muxable "H.264" only in case, so format names are matched
    // case-sensitively, unlike the extensions in the next test.
    EXPECT_FALSE(canMuxFormat("h.264"));
}

TEST(FormatNames, ImportableExtensions)
{
    const QStringList list = importableExtensions();
    // List equality covers the order too, so moving an entry fails this as much as adding or
    // dropping one.
    EXPECT_EQ(list, (QStringList{"scc", "smi", "txt", "m4v", "mp4", "m4a", "mov", "mts", "m2ts", "mkv",
                                 "mka", "mks", "h264", "264", "idx", "aac", "ac3", "srt"}));
    EXPECT_TRUE(isImportableExtension("M2TS"));
    EXPECT_TRUE(isImportableExtension("Mkv"));
    // An extension constant exists for m4b, yet it isn't in the importable list.
    EXPECT_FALSE(isImportableExtension("m4b"));
    EXPECT_FALSE(isImportableExtension("webm"));
    EXPECT_FALSE(isImportableExtension(""));
}

TEST(Ac3Channels, ChannelCountAndLayoutTag)
{
    // The layout column holds only the upper 16 bits of the expected tag; the channel count fills
    // the lower 16. Every mode from 0 to 7 appears at least once.
    struct Case {
        uint64_t acmod, lfe;
        uint32_t channels, layout;
    } const cases[] = {
        {7, 1, 6, 121}, {7, 0, 5, 117}, {2, 0, 2, 101}, {1, 1, 2, 149}, {1, 0, 1, 100},
        {0, 0, 2, 101}, {0, 1, 3, 133}, {3, 1, 4, 136}, {4, 0, 3, 131}, {5, 1, 5, 137},
        {6, 0, 4, 132}, {6, 7, 5, 135},  // any non-zero flag counts
    };
    for (const auto& c : cases) {
        uint32_t channels = 0, tag = 0;
        ASSERT_TRUE(ac3ChannelsForMode(c.acmod, c.lfe, &channels, &tag));
        EXPECT_EQ(channels, c.channels) << c.acmod << "/" << c.lfe;
        // For mode 7 with the flag set this is (121 << 16) \| 6 = 7929862. The flag adds one
        // channel whatever its value: mode 6 has 4 channels, and 5 with a flag of 7.
        EXPECT_EQ(tag, (c.layout << 16) | c.channels) << c.acmod << "/" << c.lfe;
    }
    // Mode 8 lies past the last valid one. The 77s show that a refused call leaves both outputs as
    // they were.
    uint32_t channels = 77, tag = 77;
    EXPECT_FALSE(ac3ChannelsForMode(8, 0, &channels, &tag));
    EXPECT_EQ(channels, 77u);
    EXPECT_EQ(tag, 77u);
}

// One call of composeEsds and the bytes it must give. The flag audio selects the pair 40 15 rather
// than 20 11, and prefix puts four zero bytes in front that no descriptor size counts.
struct EsdsCase {
    const char* what;
    std::vector<uint8_t> info;
    uint16_t esId;
    bool audio;
    bool prefix;
    const char* expected;  // hexadecimal; blanks ignored
};

// The sizes nest. With two bytes of info, tag 4 holds 13 fixed bytes plus a 4-byte tag 5, so 17
// (0x11); tag 3 holds 3 + 19 + 3 = 25 (0x19). Without info the tag 5 descriptor is left out
// altogether, not written with size 0, and the two sizes drop to 13 and 21.
TEST(Esds, ComposedByteForByte)
{
    const EsdsCase cases[] = {
        {"two bytes of audio info", {0x12, 0x10}, 1, true, false,
         "03 19 0001 00  04 11 40 15 000000 00000000 00000000  05 02 1210  06 01 02"},
        {"with version and flags", {0x12, 0x10}, 1, true, true,
         "00000000 03 19 0001 00  04 11 40 15 000000 00000000 00000000  05 02 1210  06 01 02"},
        {"no info", {}, 2, true, false,
         "03 15 0002 00  04 0d 40 15 000000 00000000 00000000  06 01 02"},
        {"visual", {0xAA}, 0x0102, false, false,
         "03 18 0102 00  04 10 20 11 000000 00000000 00000000  05 01 aa  06 01 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t total = 0;
        uint8_t* esds = composeEsds(c.info.data(), uint32_t(c.info.size()), &total, c.esId, c.audio, c.prefix);
        ASSERT_NE(esds, nullptr);
        EXPECT_EQ(hex(esds, total), hex(unhex(c.expected)));
        // The caller owns the returned buffer and must release it with free, not delete.
        std::free(esds);
    }
}

TEST(Esds, LongInfoTakesTwoSizeBytesAndReadsBack)
{
    std::vector<uint8_t> info(200);
    // Multiplying by 7 gives 200 different byte values, so a lost, repeated or shifted byte can't
    // go unnoticed in the comparison.
    for (size_t i = 0; i < info.size(); ++i)
        info[i] = uint8_t(i * 7 + 1);
    uint32_t total = 0;
    uint8_t* esds = composeEsds(info.data(), 200, &total, 1, true, true);
    ASSERT_NE(esds, nullptr);
    // 4 + tag 3 (size 225 in 2 bytes) + 225
    ASSERT_EQ(total, 4u + 3 + 225);
    // Sizes carry seven bits per byte, and a set high bit means another byte follows: 81 61 is 1 *
    // 128 + 97 = 225. That is 3 bytes of id and flags, 219 for tag 4 and 3 for tag 6.
    EXPECT_EQ(hex(esds + 4, 3), "038161");
    // Offset 10 is 4 bytes of version and flags, 3 of tag and size, then 3 of id and flags. The
    // 216 is 13 fixed bytes plus 203 for tag 5, which therefore starts at 10 + 3 + 13 = 26.
    EXPECT_EQ(hex(esds + 10, 3), "048158");  // decoder configuration: 216
    EXPECT_EQ(hex(esds + 26, 3), "058148");  // decoder specific info: 200

    uint8_t* config = nullptr;
    uint32_t length = 0;
    // A return of 0 doesn't mean that a config was found, since the tests without one expect 0 as
    // well. Only the length and the pointer tell.
    EXPECT_EQ(extractDecoderConfig(esds, total, &config, &length, true), 0);
    ASSERT_EQ(length, 200u);
    EXPECT_EQ(std::vector<uint8_t>(config, config + length), info);
    // The config is an allocation of its own, not a pointer into esds, so each is freed
    // separately.
    std::free(config);
    std::free(esds);
}

TEST(Esds, ReadsTheDecoderConfigOfAnFfmpegFile)
{
    const std::string path = fixture("config_aac.m4a");
    const std::vector<uint8_t> file = readFile(path);
    std::vector<uint8_t> box;
    for (const auto& b : vantrel::test::walkBoxes(path)) {
        // The type is accepted as text or as the hexadecimal of the same four characters. Skipping
        // eight bytes drops the box size and type but keeps version and flags, hence the true
        // passed to extractDecoderConfig.
        if (b.type == "esds" || b.type == "65736473")
            box.assign(file.begin() + long(b.offset) + 8, file.begin() + long(b.offset + b.size));
    }
    ASSERT_FALSE(box.empty()) << "no esds box";
    const std::vector<uint8_t> expected = probedExtradata(fixture("config_aac.extradata.txt"));
    ASSERT_FALSE(expected.empty());

    uint8_t* config = nullptr;
    uint32_t length = 0;
    extractDecoderConfig(box.data(), box.size(), &config, &length, true);
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(hex(config, length), hex(expected));
    std::free(config);

    // Every shorter cut of the box ends inside some descriptor: nothing is
    // found and nothing is read past the cut.
    for (size_t cut = 0; cut < box.size(); ++cut) {
        // The copy is exactly as long as the cut, so the rest of the box doesn't lie behind it in
        // the same buffer.
        std::vector<uint8_t> head(box.begin(), box.begin() + long(cut));
        uint8_t* partial = nullptr;
        // Starting at 99 shows that the length is really set to 0 when nothing is found.
        uint32_t partialLength = 99;
        extractDecoderConfig(head.data(), head.size(), &partial, &partialLength, true);
        if (partialLength == 0)
            continue;
        // A cut after the decoder specific info still finds all of it.
        EXPECT_EQ(hex(partial, partialLength), hex(expected)) << "cut at " << cut;
        std::free(partial);
    }
}

TEST(Esds, ExtractFindsNothingWithoutItsDescriptors)
{
    // Each input breaks the path from tag 3 through tag 4 to tag 5 at a different point. In the
    // third, tag 5 claims 0x7f = 127 bytes where two are left.
    struct Case {
        const char* what;
        const char* bytes;
        bool versionFlags;
    } const cases[] = {
        {"second descriptor is not 4", "03 19 0001 00  05 11 40 15 000000 00000000 00000000  05 02 1210", false},
        {"no tag 5", "03 15 0002 00  04 0d 40 15 000000 00000000 00000000  06 01 02", false},
        {"info longer than the bytes", "03 19 0001 00  04 11 40 15 000000 00000000 00000000  05 7f 1210", false},
        {"empty", "", false},
        {"only version and flags", "00000000", true},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = unhex(c.bytes);
        uint8_t* config = nullptr;
        // A non-zero start proves that the call resets the length; the pointer has to stay null,
        // so there is nothing to free.
        uint32_t length = 5;
        EXPECT_EQ(extractDecoderConfig(bytes.data(), bytes.size(), &config, &length, c.versionFlags), 0);
        EXPECT_EQ(length, 0u) << c.what;
        EXPECT_EQ(config, nullptr) << c.what;
    }
}

TEST(Esds, HonoursTheOptionalFieldsOfTheEsDescriptor)
{
    // Flags 0xE0: depends on stream 7, a 3-byte URL and an OCR stream.
    const std::vector<uint8_t> esds =
        unhex("03 20 0001 e0 0007 03 616263 0009  04 11 40 15 000000 00000000 00000000  05 02 1190  06 01 02");
    // The optional fields put 2 + 4 + 2 = 8 bytes between the flags and tag 4. A reader that
    // didn't skip them would meet 00 where it needs 04 and find no config.
    uint8_t* config = nullptr;
    uint32_t length = 0;
    extractDecoderConfig(esds.data(), esds.size(), &config, &length, false);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(hex(config, 2), "1190");
    std::free(config);
}

TEST(VorbisCookie, SplitsTheHeadersOfAnFfmpegTrack)
{
    const std::vector<uint8_t> laced = probedExtradata(fixture("config_vorbis.extradata.txt"));
    ASSERT_GT(laced.size(), 40u);
    // The count byte holds the number of packets less one. The sizes of the first two follow it,
    // and the third packet takes what is left.
    ASSERT_EQ(laced[0], 2);  // three packets
    const QByteArray cookie = composeVorbisCookie(laced.size(), laced.data());
    ASSERT_FALSE(cookie.isNull());
    const std::vector<Atom> list = atoms(cookie);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].type, "oCtN");
    EXPECT_EQ(hex(list[0].payload), "00000000");
    const struct {
        const char* type;
        uint8_t packetType;
    } headers[] = {{"vCtH", 1}, {"vCt#", 3}, {"vCtC", 5}};
    size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        const Atom& a = list[1 + i];
        EXPECT_EQ(a.type, headers[i].type);
        // This has to stop the test, because the next lines read the type byte and the six
        // characters after it.
        ASSERT_GE(a.payload.size(), 7u);
        EXPECT_EQ(a.payload[0], headers[i].packetType);
        EXPECT_EQ(std::string(a.payload.begin() + 1, a.payload.begin() + 7), "vorbis");
        total += a.payload.size();
    }
    EXPECT_EQ(list[1].payload.size(), 30u);  // the identification header
    // The setup header runs to the end of the data.
    EXPECT_EQ(list[3].payload.back(), laced.back());
    // The count byte and the size bytes aren't copied to any atom, so the payloads add up to less
    // than the input.
    EXPECT_LT(total, laced.size());
}

TEST(VorbisCookie, LacingMustFitTheBytesGiven)
{
    // Packets of 3 and 256 (255 + 1) bytes, then the rest.
    std::vector<uint8_t> laced = {2, 3, 255, 1};
    for (int i = 0; i < 3 + 256 + 5; ++i)
        laced.push_back(uint8_t(i));
    // The input has 268 bytes: 4 of lacing and 264 of packets. A size is a run of bytes added up
    // until one is below 255, so 255, 1 is 256, and the last packet gets 264 - 3 - 256 = 5.
    const QByteArray cookie = composeVorbisCookie(laced.size(), laced.data());
    ASSERT_EQ(cookie.size(), 12 + 8 + 3 + 8 + 256 + 8 + 5);
    const auto* bytes = reinterpret_cast<const uint8_t*>(cookie.constData());
    EXPECT_EQ(hex(bytes, 23), "0000000c" "6f43744e" "00000000" "0000000b" "76437448" "000102");
    EXPECT_EQ(hex(bytes + 23, 8), "00000108" "76437423");
    // The filler wraps at 256, so the last packet, with indexes 259 to 263, reads 03 to 07.
    EXPECT_EQ(hex(bytes + 23 + 8 + 256, 13), "0000000d" "76437443" "0304050607");
    const std::vector<Atom> list = atoms(cookie);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(std::equal(list[2].payload.begin(), list[2].payload.end(), laced.begin() + 4 + 3));

    // Bad lacing must give a null array, not a cookie with fewer atoms. The first case claims 400
    // bytes and has 3; the second never reaches a size byte below 255.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } const bad[] = {
        {"lacing claims more than given", {2, 200, 200, 1, 2, 3}},
        {"lacing runs off the end", {2, 255, 255}},
        {"fewer than three packets", {1, 2, 1, 2, 3}},
        {"count byte only", {2}},
    };
    for (const auto& c : bad)
        EXPECT_TRUE(composeVorbisCookie(c.bytes.size(), c.bytes.data()).isNull()) << c.what;
    EXPECT_TRUE(composeVorbisCookie(0, laced.data()).isNull());
}

TEST(FlacCookie, OneAtomPerMetadataBlockOfAnFfmpegFile)
{
    const std::vector<uint8_t> file = readFile(fixture("config_flac.flac"));
    const std::vector<uint8_t> streamInfo = probedExtradata(fixture("config_flac.extradata.txt"));
    ASSERT_EQ(streamInfo.size(), 34u);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "fLaC");
    // The whole file: the walk must stop at the last metadata block and never
    // take frames for blocks.
    const QByteArray cookie = composeFlacCookie(file.size(), file.data());
    const std::vector<Atom> list = atoms(cookie);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].type, "oCtN");
    EXPECT_EQ(list[1].type, "fCtS");
    // Unlike the Vorbis atoms, these keep the source's own header in the payload: a type byte and
    // a three-byte length, here 0x22 = 34, before the block data.
    EXPECT_EQ(hex(list[1].payload), "00000022" + hex(streamInfo));
    // Blocks lie back to back after the four-byte marker, so adding up the payload sizes gives the
    // place of each one in the file.
    size_t pos = 4;
    for (size_t i = 1; i < list.size(); ++i) {
        const std::vector<uint8_t>& p = list[i].payload;
        EXPECT_TRUE(std::equal(p.begin(), p.end(), file.begin() + long(pos))) << "block " << i;
        // The low seven bits of the first byte are the block type, with 0 for STREAMINFO; the high
        // bit marks the last block.
        EXPECT_EQ(list[i].type, (p[0] & 0x7F) == 0 ? "fCtS" : "fCtM");
        EXPECT_EQ((p[0] & 0x80) != 0, i + 1 == list.size()) << "only the last block is marked last";
        pos += p.size();
    }
}

TEST(FlacCookie, StopsAtTheLastBlockAndAtShortData)
{
    // A last-block STREAMINFO followed by more blocks: exactly two atoms.
    std::vector<uint8_t> data = unhex("664c6143 80000002 abcd 04000001 ee");
    std::vector<Atom> list = atoms(composeFlacCookie(data.size(), data.data()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(hex(list[1].payload), "80000002abcd");

    // A block that claims more bytes than there are is left out.
    data = unhex("664c6143 00000002 abcd 04ffffff 0102");
    list = atoms(composeFlacCookie(data.size(), data.data()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].type, "fCtS");

    // Data too short for the marker still gives a cookie with the oCtN atom alone, while a size of
    // 0 gives a null array.
    data = unhex("664c");
    list = atoms(composeFlacCookie(data.size(), data.data()));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(composeFlacCookie(0, data.data()).isNull());
}

TEST(CursorWriters, StoreBigEndianAndAdvance)
{
    // Each writer returns the position just past what it stored, so the calls chain: 4 + 2 + 2
    // bytes leave the cursor at 8.
    uint8_t buffer[10] = {};
    uint8_t* cursor = writeUInt32At(buffer, 0x01020304);
    cursor = writeUInt16At(cursor, 0x0506);
    cursor = writeBytesAt(cursor, "\x07\x08", 2);
    EXPECT_EQ(cursor, buffer + 8);
    EXPECT_EQ(hex(buffer, 8), "0102030405060708");
}

}  // namespace
