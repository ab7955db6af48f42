// What the importer derives from track entries: format names, time scales
// and the VobSub palette from CodecPrivate texts that are not
// NUL-terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "importers/matroska/MatroskaCodecs.h"
#include "support/test_support.h"

namespace {

// Builds the smallest track entry the codec functions need. The codec ID is stored as a pointer
// and not copied, so the text must outlive the track; the string literals used here do.
TrackInfo trackOf(uint8_t type, const char* codecId, int32_t rate = 0)
{
    TrackInfo track;
    // Fields not set below are zero, so a result cannot depend on leftover stack bytes.
    std::memset(&track, 0, sizeof track);
    track.type = type;
    track.codecId = const_cast<char*>(codecId);
    // The sampling frequency is fixed point with 32 fraction bits: 44100 is stored as 44100 *
    // 2^32. The rate is widened to 64 bits before the shift, since shifting a 32-bit value by 32
    // is undefined.
    if (type == 2)
        track.audio.samplingFreq = int64_t(rate) << 32;
    return track;
}

TEST(MatroskaCodecs, FormatNamesAndTimeScales)
{
    struct Case {
        uint8_t type;
        const char* codecId;
        int32_t rate;
        const char* format;
        uint32_t timescale;
    };
    // Video gets 100000 and subtitles 1000 whatever the codec; audio uses its sampling rate. AC-3
    // is the exception: 32000 is kept, but 0 and 22050 both become 48000. A codec ID without a
    // readable name, such as V_VP9 or A_OPUS, comes back unchanged.
    const Case cases[] = {
        {1, "V_MPEG4/ISO/AVC", 0, "H.264", 100000},
        {1, "V_MPEG4/ISO/ASP", 0, "MPEG-4 Visual", 100000},
        {1, "V_VP9", 0, "V_VP9", 100000},
        {2, "A_AAC/MPEG4/LC", 44100, "AAC", 44100},
        {2, "A_AC3", 0, "AC-3", 48000},
        {2, "A_AC3", 22050, "AC-3", 48000},
        {2, "A_AC3", 32000, "AC-3", 32000},
        {2, "A_DTS", 48000, "DTS", 48000},
        {2, "A_TRUEHD", 48000, "True HD", 48000},
        {2, "A_OPUS", 48000, "A_OPUS", 48000},
        {17, "S_TEXT/UTF8", 0, "Text", 1000},
        {17, "S_TEXT/ASS", 0, "SSA", 1000},
        {17, "S_VOBSUB", 0, "VobSub", 1000},
        {17, "S_HDMV/PGS", 0, "PGS", 1000},
    };
    for (const Case& c : cases) {
        const TrackInfo track = trackOf(c.type, c.codecId, c.rate);
        EXPECT_EQ(matroskaCodecIDToHumanReadableName(track).toStdString(), c.format) << c.codecId;
        EXPECT_EQ(matroskaTimescale(track), c.timescale) << c.codecId << " at " << c.rate;
    }
    // A track entry may have no codec ID at all; the null pointer must give a name and not be read
    // as text.
    EXPECT_EQ(matroskaCodecIDToHumanReadableName(trackOf(1, nullptr)).toStdString(), "Unknown");
}

// Turns the record back into 16 numbers, so that the tests can compare colours instead of bytes.
std::vector<uint32_t> palette(const std::string& text)
{
    // Copied into a buffer of exactly its length: nothing after it is read.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    const QByteArray record = vobSubPaletteRecord(bytes.data(), bytes.size());
    EXPECT_EQ(record.size(), 64);
    std::vector<uint32_t> out(16);
    // The entries are copied in the machine's own byte order, so the record is expected to hold
    // native 32-bit values.
    std::memcpy(out.data(), record.constData(), 64);
    return out;
}

TEST(MatroskaCodecs, VobSubPaletteFromCodecPrivate)
{
    // The palette comes after two other lines, so the parser has to find its key inside the text
    // rather than at the start.
    const std::string idx =
        "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\n"
        "palette: 000000, f0f0f0, cccccc, 999999, 3333fa, 1111bb, fa3333, bb1111, 33fa33, 11bb11, "
        "fafa33, bbbb11, 33fafa, 11bbbb, fa33fa, bb11bb\n";
    const auto full = palette(idx);
    EXPECT_EQ(full[0], 0u);
    EXPECT_EQ(full[1], 0xf0f0f0u);
    EXPECT_EQ(full[15], 0xbb11bbu);

    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> first;  // the leading entries; the rest are 0
    };
    // Values are hexadecimal, with or without "0x" and spaces: "1, 0x2,abc" gives 1, 2 and 0xabc.
    // Reading stops at the first thing that is not a number, so in "10, zz, 30" the 30 is dropped
    // and not moved up to the second entry.
    const Case cases[] = {
        {"three, then the text ends", "palette: 1, 0x2,abc", {1, 2, 0xabc}},
        {"ends inside a value", "palette: 123456, ff", {0x123456, 0xff}},
        {"ends after a comma", "palette: 10, 20,", {0x10, 0x20}},
        {"not a number", "palette: 10, zz, 30", {0x10}},
        {"no palette line", "size: 720x576\n", {}},
        {"nothing after the key", "palette:", {}},
    };
    for (const Case& c : cases) {
        // All 16 entries are compared, so a stray value after the expected ones fails the case as
        // well.
        std::vector<uint32_t> expected(16, 0);
        std::copy(c.first.begin(), c.first.end(), expected.begin());
        EXPECT_EQ(palette(c.text), expected) << c.name;
    }
    // Without any CodecPrivate the record still has its full 64 bytes, all zero, rather than being
    // empty.
    EXPECT_EQ(vobSubPaletteRecord(nullptr, 0), QByteArray(64, '\0'));
}

}  // namespace
