// The AC-3 configuration record read from a sync frame, and the palette record.
#include <gtest/gtest.h>

#include <vector>

#include "importers/KRCodecRecords.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;
using vantrel::test::readFile;

KRAc3Config frameConfig(std::vector<uint8_t> bytes, bool* ok = nullptr)
{
    KRAc3Config config;
    const bool read = readAc3SyncFrame(bytes.data(), bytes.size(), &config);
    if (ok)
        *ok = read;
    return config;
}

TEST(CodecRecords, ReadsTheValuesOfASyncFrame)
{
    struct Case {
        std::vector<uint8_t> frame;
        KRAc3Config expected;  // fscod, bsid, bsmod, acmod, lfeon, bit-rate code
    };
    const Case cases[] = {
        // bsid 8, bsmod 0; acmod 7 has centre and surround levels: lfeon is bit 0.
        {{0x0B, 0x77, 0, 0, 0x1E, 0x40, 0xF0}, {0, 8, 0, 7, 0, 15}},
        {{0x0B, 0x77, 0, 0, 0x1E, 0x40, 0xF1}, {0, 8, 0, 7, 1, 15}},
        // acmod 2 has the surround mode: lfeon is bit 2.
        {{0x0B, 0x77, 0, 0, 0x54, 0x43, 0x44}, {1, 8, 3, 2, 1, 10}},
        // acmod 1 has none of them: lfeon is bit 4; fscod 2, code 37.
        {{0x0B, 0x77, 0, 0, 0xA5, 0x47, 0x30}, {2, 8, 7, 1, 1, 18}},
        // acmod 3 and 4 have one field each.
        {{0x0B, 0x77, 0, 0, 0x00, 0x48, 0x64}, {0, 9, 0, 3, 1, 0}},
        {{0x0B, 0x77, 0, 0, 0x00, 0x48, 0x80}, {0, 9, 0, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(frameConfig(c.frame, &ok), c.expected) << vantrel::test::hex(c.frame);
        EXPECT_TRUE(ok);
    }
}

TEST(CodecRecords, RefusesWhatIsNoSyncFrameOrHasNoBitRate)
{
    const std::vector<std::vector<uint8_t>> refused = {
        {0x0B, 0x77, 0, 0, 0x26, 0x40},        // too short for acmod
        {0x0B, 0x78, 0, 0, 0x1E, 0x40, 0xF0},  // no sync word
        {0x0B, 0x77, 0, 0, 0x26, 0x40, 0xF0},  // frame size code 38
        {0x0B, 0x77, 0, 0, 0x3F, 0x40, 0xF0},  // frame size code 63
    };
    for (const auto& frame : refused) {
        bool ok = true;
        frameConfig(frame, &ok);
        EXPECT_FALSE(ok) << vantrel::test::hex(frame);
        EXPECT_TRUE(ac3ConfigRecordFromFrame(frame.data(), frame.size()).isEmpty());
    }
}

TEST(CodecRecords, FramesMadeByFfmpegGiveTheirRateModeAndLfe)
{
    struct Case {
        const char* file;
        KRAc3Config expected;
    };
    // 448 and 192 kbit/s are entries 15 and 10 of the rate table.
    const Case cases[] = {
        {"importers_ac3_51_448k.ac3", {0, 8, 0, 7, 1, 15}},
        {"importers_ac3_20_192k.ac3", {1, 8, 0, 2, 0, 10}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = readFile(fixture(c.file));
        const QByteArray record = ac3ConfigRecordFromFrame(stream.data(), stream.size());
        ASSERT_EQ(size_t(record.size()), KRAc3ConfigRecordSize) << c.file;
        KRAc3Config config;
        ASSERT_TRUE(readAc3ConfigRecord(record, &config));
        EXPECT_EQ(config, c.expected) << c.file;
    }
}

TEST(CodecRecords, RecordsHoldLittleEndianSlots)
{
    const QByteArray ac3 = makeAc3ConfigRecord({1, 8, 2, 7, 1, 18});
    EXPECT_EQ(ac3.toHex(),
              "0100000000000000" "0800000000000000" "0200000000000000"
              "0700000000000000" "0100000000000000" "1200000000000000");
    EXPECT_FALSE(readAc3ConfigRecord(ac3.left(40), nullptr));

    const uint32_t colours[] = {0x00FF8000, 0x00000001};
    const QByteArray palette = makeVobSubPaletteRecord(colours, 2);
    ASSERT_EQ(palette.size(), 64);
    EXPECT_EQ(palette.left(8).toHex(), "0080ff0001000000");
    EXPECT_EQ(palette.mid(8), QByteArray(56, '\0'));
}

}  // namespace
