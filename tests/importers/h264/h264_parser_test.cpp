// The H.264 bit reader, sequence parameter sets, slice headers, access-unit
// boundaries and picture order counts, on literal units built field by
// field (tests/importers/h264/h264_bit_writer.h).
#include "importers/h264/H264AccessUnitReader.h"
#include "importers/h264/H264BitReader.h"
#include "importers/h264/H264NalUnits.h"
#include "importers/h264/H264Parser.h"

#include "h264_bit_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::test {
namespace {

// Writes H.264 fields as literal bits and compares what the importer's parser makes of them with
// values worked out by hand. The checks climb in layers: single codes and fixed-width reads,
// removal of escape bytes, whole sequence parameter sets, then runs of units in which one
// H264DecodingState carries the earlier parameter set and picture numbering into the next answer.
// Order therefore matters inside a run, since a slice can be read only after its parameter set.
// Parser calls answer 0 or 1 when they succeed and -1 when they refuse a unit, and several tests
// check that a refusal leaves the state as it was.
std::vector<uint8_t> bitsToBytes(const std::string& bits)
{
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

// A code is n zeros, a one, then n more bits, worth 2^n - 1 plus those bits. For 00111, n is 2 and
// the value 3 + 3 = 6. The signed reading maps odd values to positive and even ones to negative
// numbers, so 6 becomes -3 and 3 becomes 2.
TEST(H264BitReader, ExpGolombCodes)
{
    struct Case {
        const char* bits;
        int64_t ue;  // -1: the code throws
        int64_t se;
    };
    const Case cases[] = {
        {"1", 0, 0},
        {"010", 1, 1},
        {"011", 2, -1},
        {"00111", 6, -3},
        {"00100", 3, 2},
        // 31 leading zeros: the largest code, 2^32 - 2.
        {"0000000000000000000000000000000" "1" "1111111111111111111111111111111",
         4294967294, -2147483647},
        // 32 leading zeros: no 32-bit value.
        {"00000000000000000000000000000000" "1" "00000000000000000000000000000000", -1, -1},
        {"00000001", -1, -1},  // the code runs past the data
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = bitsToBytes(c.bits);
        // Pad with bits that are not part of the code, so that running out
        // of data is what the last case tests.
        const size_t usable = std::string(c.bits).size();
        // Two readers over the same bytes, because each read moves its own position and both
        // readings must start at bit 0.
        H264BitReader ue(std::span<const uint8_t>(bytes).first((usable + 7) / 8));
        H264BitReader se(std::span<const uint8_t>(bytes).first((usable + 7) / 8));
        // Only the unsigned read is tried on a code that must throw; the se column of such a row
        // is not looked at.
        if (c.ue < 0) {
            EXPECT_THROW(ue.readUe(), H264BitstreamError) << c.bits;
            continue;
        }
        EXPECT_EQ(ue.readUe(), uint32_t(c.ue)) << c.bits;
        // The position must equal the length of the code, not of the bytes: after "1" it is 1,
        // although bitsToBytes filled the byte up with seven zero bits.
        EXPECT_EQ(ue.bitPosition(), usable) << c.bits;
        EXPECT_EQ(se.readSe(), c.se) << c.bits;
    }
}

TEST(H264BitReader, FixedFieldsAndBounds)
{
    const std::vector<uint8_t> bytes = unhex("a5 0f f0 12 34 56 78");
    H264BitReader r(bytes);
    EXPECT_EQ(r.readBits(0), 0u);
    EXPECT_EQ(r.readBits(3), 5u);
    // The field crosses a byte border: the last five bits of a5 (00101) and the first four of 0f
    // (0000) give 001010000, which is 0x50.
    EXPECT_EQ(r.readBits(9), 0x50u);
    // A full 32-bit read that starts in the middle of a byte, at bit 12, so it draws on five
    // bytes. It ends at bit 44 of 56.
    EXPECT_EQ(r.readBits(32), 0xff012345u);
    EXPECT_THROW(r.readBits(33), H264BitstreamError);
    // Twelve bits are left, so 13 is one too many. The next read still gets all twelve as 0x678,
    // which shows that a refused read does not move the position.
    EXPECT_THROW(r.readBits(13), H264BitstreamError);
    EXPECT_EQ(r.readBits(12), 0x678u);
    EXPECT_THROW(r.readFlag(), H264BitstreamError);
}

TEST(H264BitReader, EmulationPreventionBytesAreRemoved)
{
    struct Case {
        const char* nal;  // header byte first
        // Counts payload bytes after the header byte: with a limit of 2, 67 11 22 33 yields 11 22.
        size_t limit;
        const char* rbsp;
    };
    // A 03 is dropped only after two zero bytes, also when it is the last byte of the unit. In 67
    // 00 03 00 00 03 the first 03 follows a single zero and stays, while the final one goes.
    const Case cases[] = {
        {"67 00 00 03 01", 100, "00 00 01"},
        {"67 00 00 03 00 00 03 00", 100, "00 00 00 00 00"},
        // After a removed byte the zero count starts again.
        {"67 00 00 03 03", 100, "00 00 03"},
        {"67 00 03 00 00 03", 100, "00 03 00 00"},
        {"67 11 22 33", 2, "11 22"},
        {"67", 100, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(unescapeRbsp(unhex(c.nal), c.limit)), hex(unhex(c.rbsp))) << c.nal;
}

struct SpsCase {
    const char* name;
    SpsFields fields;
    // What parseSequenceParameterSet must return. With -1 the width and height below are not
    // compared and keep their zeros.
    int answer;
    uint32_t width = 0, height = 0;
};

// Starts from the default SpsFields, a 320x240 picture, and lets the caller change only what its
// case is about. Each call returns a fresh copy, so cases cannot affect one another.
SpsFields sps(auto edit)
{
    SpsFields f;
    edit(f);
    return f;
}

TEST(H264SequenceParameterSet, SizesAndRefusals)
{
    // Sizes come from macroblocks of 16 samples, less the crop offsets multiplied by a unit that
    // depends on chroma format and field coding. The limits are tested close to the edge where
    // possible: 4097 macroblocks make 65552 samples, just past 65535, and a cycle of 255 offsets
    // passes where 256 is refused.
    const SpsCase cases[] = {
        {"baseline 320x240", sps([](SpsFields&) {}), 0, 320, 240},
        {"1920x1088 with a bottom crop of 4", sps([](SpsFields& f) {
             // (119 + 1) * 16 = 1920 wide and (67 + 1) * 16 = 1088 high. One crop unit is two rows
             // in 4:2:0, so an offset of 4 removes 8 and leaves 1080.
             f.widthInMbsMinus1 = 119;
             f.heightInMapUnitsMinus1 = 67;
             f.crop = true;
             f.cropBottom = 4;
         }),
         0, 1920, 1080},
        // All four offsets, in the crop units of each chroma format.
        {"4:2:0 all offsets", sps([](SpsFields& f) {
             // Units are 2 by 2 here: (1 + 2) * 2 = 6 columns and (3 + 4) * 2 = 14 rows go.
             f.crop = true;
             f.cropLeft = 1, f.cropRight = 2, f.cropTop = 3, f.cropBottom = 4;
         }),
         0, 320 - 6, 240 - 14},
        {"4:2:0 field coding", sps([](SpsFields& f) {
             f.profile = 100;
             // Without frame-only macroblocks a map unit covers two macroblock rows, so (7 + 1) *
             // 16 * 2 = 256. The vertical crop unit doubles as well, from 2 to 4 rows: (1 + 3) * 4
             // = 16.
             f.frameMbsOnly = false;
             f.heightInMapUnitsMinus1 = 7;  // 256 rows
             f.crop = true;
             f.cropLeft = 1, f.cropRight = 2, f.cropTop = 1, f.cropBottom = 3;
         }),
         0, 320 - 6, 256 - 16},
        {"monochrome", sps([](SpsFields& f) {
             f.profile = 100;
             // With no chroma planes there is no subsampling to respect, so the offsets count
             // single samples: 3 columns and 7 rows.
             f.chromaFormat = 0;
             f.crop = true;
             f.cropLeft = 1, f.cropRight = 2, f.cropTop = 3, f.cropBottom = 4;
         }),
         0, 320 - 3, 240 - 7},
        {"4:2:2", sps([](SpsFields& f) {
             f.profile = 122;
             // 4:2:2 halves chroma only horizontally, which makes the unit 2 columns by 1 row.
             f.chromaFormat = 2;
             f.crop = true;
             f.cropLeft = 1, f.cropRight = 2, f.cropTop = 3, f.cropBottom = 4;
         }),
         0, 320 - 6, 240 - 7},
        {"4:4:4", sps([](SpsFields& f) {
             f.profile = 244;
             f.chromaFormat = 3;
             f.crop = true;
             f.cropLeft = 1, f.cropRight = 2, f.cropTop = 3, f.cropBottom = 4;
         }),
         0, 320 - 3, 240 - 7},
        {"4:4:4 separate planes crop like monochrome", sps([](SpsFields& f) {
             f.profile = 244;
             f.chromaFormat = 3;
             // Planes coded separately have a unit of one sample, and field coding doubles it
             // vertically: (1 + 2) * 2 = 6 rows.
             f.separatePlanes = true;
             f.frameMbsOnly = false;
             f.heightInMapUnitsMinus1 = 7;
             f.crop = true;
             f.cropTop = 1, f.cropBottom = 2;
         }),
         0, 320, 256 - 6},
        // Scaling matrices change nothing about the size: 8 lists, and 12
        // for 4:4:4.
        {"High with scaling matrix", sps([](SpsFields& f) {
             f.profile = 100;
             // The crop fields come after the scaling lists in the unit, so the right height
             // proves that the lists were read to their exact end.
             f.scalingMatrix = true;
             f.crop = true;
             f.cropBottom = 4;
         }),
         0, 320, 232},
        {"High 4:4:4 with twelve scaling lists", sps([](SpsFields& f) {
             f.profile = 244;
             f.chromaFormat = 3;
             f.scalingMatrix = true;
             f.crop = true;
             f.cropBottom = 4;
         }),
         0, 320, 236},
        {"POC type 1 with a cycle of 255", sps([](SpsFields& f) {
             f.pocType = 1;
             f.offsetsForRefFrame.assign(255, 2);
         }),
         0, 320, 240},
        {"extended aspect ratio", sps([](SpsFields& f) {
             f.vui = true;
             f.aspectRatioIdc = 255;
             f.sarWidth = 4, f.sarHeight = 3;
         }),
         0, 320, 240},
        // Offsets that leave no picture are ignored, as decoders ignore them.
        {"crop as wide as the picture", sps([](SpsFields& f) {
             f.crop = true;
             // (80 + 80) * 2 = 320 would leave a width of 0, so the full size is reported and the
             // set is still accepted.
             f.cropLeft = 80, f.cropRight = 80;
         }),
         0, 320, 240},
        {"crop offsets near 2^32", sps([](SpsFields& f) {
             f.crop = true;
             // In 32-bit arithmetic the doubled sum would wrap to 4294967288, and 240 minus that
             // to 248 rows. The expected 240 holds only if the oversized crop is recognised.
             f.cropTop = 4294967294u, f.cropBottom = 4294967294u;
         }),
         0, 320, 240},
        {"width in macroblocks near 2^32", sps([](SpsFields& f) { f.widthInMbsMinus1 = 4294967294u; }),
         -1},
        {"wider than 65535", sps([](SpsFields& f) { f.widthInMbsMinus1 = 4096; }), -1},
        {"log2_max_frame_num_minus4 13", sps([](SpsFields& f) { f.log2MaxFrameNumMinus4 = 13; }), -1},
        {"log2_max_pic_order_cnt_lsb_minus4 13", sps([](SpsFields& f) { f.log2MaxPocLsbMinus4 = 13; }),
         -1},
        {"POC type 3", sps([](SpsFields& f) { f.pocType = 3; }), -1},
        {"POC cycle of 256", sps([](SpsFields& f) {
             f.pocType = 1;
             f.offsetsForRefFrame.assign(256, 1);
         }),
         -1},
        {"POC cycle longer than its offsets", sps([](SpsFields& f) {
             f.pocType = 1;
             // Declares 200 offsets while only two are written, so the count that was read cannot
             // be relied on to match the data.
             f.cycleLength = 200;
             f.offsetsForRefFrame = {1, 2};
         }),
         -1},
        {"chroma format 4", sps([](SpsFields& f) {
             // The chroma format is written only for certain profiles, so the case needs one of
             // them for the bad value to reach the parser.
             f.profile = 100;
             f.chromaFormat = 4;
         }),
         -1},
        {"sps id 32", sps([](SpsFields& f) { f.spsId = 32; }), -1},
    };
    for (const SpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case; otherwise haveSps from an earlier success would defeat the
        // check after a refusal.
        H264DecodingState state;
        const std::vector<uint8_t> nal = makeSps(c.fields);
        ASSERT_EQ(parseSequenceParameterSet(nal, &state), c.answer);
        if (c.answer != 0) {
            EXPECT_FALSE(state.haveSps);  // left as it was
            continue;
        }
        EXPECT_EQ(state.width, c.width);
        EXPECT_EQ(state.height, c.height);
        EXPECT_EQ(state.profile_idc, c.fields.profile);
        EXPECT_EQ(state.level_idc, c.fields.level);
        if (c.fields.aspectRatioIdc == 255) {
            EXPECT_EQ(state.sar_width, 4);
            EXPECT_EQ(state.sar_height, 3);
        }
    }
}

TEST(H264SequenceParameterSet, EveryProfileWithChromaInfoReadsIt)
{
    // 4:2:2 with a crop of one chroma sample per side: the width loses 4
    // only when the chroma fields were read.
    for (uint8_t profile : {100, 110, 122, 144, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135}) {
        SpsFields f;
        f.profile = profile;
        f.chromaFormat = 2;
        f.crop = true;
        f.cropLeft = f.cropRight = 1;
        // One top unit is a single row in 4:2:2 but two in 4:2:0, so a height of 239 rather than
        // 238 shows which format the parser used.
        f.cropTop = 1;
        H264DecodingState state;
        ASSERT_EQ(parseSequenceParameterSet(makeSps(f), &state), 0) << int(profile);
        EXPECT_EQ(state.chroma_format_idc, 2u) << int(profile);
        EXPECT_EQ(state.width, 316u) << int(profile);
        EXPECT_EQ(state.height, 239u) << int(profile);
    }
}

TEST(H264SequenceParameterSet, CutShortLeavesTheStateAlone)
{
    SpsFields f;
    f.crop = true;
    f.cropBottom = 4;
    std::vector<uint8_t> nal = makeSps(f);
    H264DecodingState state;
    ASSERT_EQ(parseSequenceParameterSet(nal, &state), 0);
    const H264DecodingState before = state;
    SpsFields other = f;
    // The cut set describes a picture (39 + 1) * 16 = 640 wide. A parser that stored fields while
    // reading could leave that width behind, whereas the state must still hold the 320x232 of the
    // first set.
    other.widthInMbsMinus1 = 39;
    std::vector<uint8_t> cut = makeSps(other);
    cut.resize(cut.size() - 2);
    EXPECT_EQ(parseSequenceParameterSet(cut, &state), -1);
    EXPECT_EQ(state.width, before.width);
    EXPECT_EQ(state.height, before.height);
    EXPECT_EQ(parseSequenceParameterSet({}, &state), -1);
}

// A stream of literal units through detectAccessUnitStart.
struct Step {
    std::vector<uint8_t> nal;
    // Expected answer of detectAccessUnitStart: 1 when the unit begins a new access unit, 0 when
    // it belongs to the current one, -1 when it cannot be parsed.
    int answer;
    int64_t poc;  // checked for slices
};

// Feeds all steps through one state, so each answer depends on the units before it. Every step
// needs at least one byte, as the unit type is taken from nal[0]. The poc of a step that is not a
// slice is ignored.
void runSteps(const std::vector<Step>& steps)
{
    H264DecodingState state;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(detectAccessUnitStart(s.nal, &state), s.answer) << "unit " << i;
        if (isSliceNalUnit(nalUnitType(s.nal[0])) && s.answer >= 0) {
            EXPECT_EQ(state.poc, s.poc) << "unit " << i;
        }
    }
}

const std::vector<uint8_t> kAud = {0x09, 0xF0};
const std::vector<uint8_t> kSei = {0x06, 0x05, 0x01, 0x00, 0x80};

TEST(H264AccessUnits, PocType0WithFourBitLsb)
{
    // A fall of the lsb by 8 or more, half its range, counts as a wrap. From 12 to 2 it falls by
    // 10, so 16 is added: 16 + 2 = 18. The next step, from 2 to 9, is below 8 and stays in the
    // same stretch: 16 + 9 = 25.
    SpsFields f;  // log2_max_pic_order_cnt_lsb 4: lsb runs 0..15
    const auto slice = [&](uint8_t type, uint64_t frameNum, uint64_t lsb, uint64_t firstMb = 0) {
        SliceFields s;
        s.nalType = type;
        s.sliceType = type == 5 ? 7 : 5;
        s.frameNum = frameNum;
        s.pocLsb = lsb;
        s.firstMb = firstMb;
        return makeSlice(f, s);
    };
    runSteps({
        {makeSps(f), 0, 0},
        {slice(5, 0, 0), 0, 0},
        {slice(5, 0, 0, 40), 0, 0},  // a second slice of the same picture
        {slice(1, 1, 6), 1, 6},
        {slice(1, 2, 12), 1, 12},
        {kSei, 1, 0},  // an SEI after a slice opens the next access unit
        {slice(1, 3, 2), 0, 18},   // the lsb wrapped
        {kAud, 1, 0},
        {kAud, 1, 0},  // a delimiter always starts one
        {slice(1, 4, 9), 0, 25},
        {slice(5, 0, 0), 1, 0},  // an IDR starts counting again
    });
}

TEST(H264AccessUnits, PocType1CycleAndNonReferencePictures)
{
    SpsFields f;
    f.pocType = 1;
    f.offsetForNonRefPic = -5;
    // One cycle adds 3 + 1 = 4. For absFrameNum 15, the 14 frames before it make 7 whole cycles,
    // and the first offset of the next gives 28 + 3 = 31. For 16 both offsets are used up, which
    // gives 32.
    f.offsetsForRefFrame = {3, 1};
    f.log2MaxFrameNumMinus4 = 0;  // frame_num wraps after 15
    const auto slice = [&](uint8_t type, uint8_t ref, uint64_t frameNum, int64_t delta) {
        SliceFields s;
        s.nalType = type;
        s.refIdc = ref;
        s.frameNum = frameNum;
        s.deltaPoc0 = delta;
        return makeSlice(f, s);
    };
    // Expected order counts: cycles of (3, 1); absFrameNum = frame_num plus
    // 16 per wrap, one less for non-reference pictures, which also add -5.
    runSteps({
        {makeSps(f), 0, 0},
        {slice(5, 3, 0, 0), 0, 0},
        {slice(1, 2, 1, 0), 1, 3},
        {slice(1, 0, 2, 0), 1, 3 - 5},  // absFrameNum 1
        {slice(1, 2, 2, 1), 1, 4 + 1},
        {slice(1, 2, 15, 0), 1, 7 * 4 + 3},   // absFrameNum 15
        {slice(1, 2, 0, 0), 1, 8 * 4},        // wrapped: absFrameNum 16
        {slice(1, 2, 1, -2), 1, 8 * 4 + 3 - 2},
    });
}

TEST(H264AccessUnits, PocType2AndFrameNumWrap)
{
    SpsFields f;
    // Order counts follow decoding order: twice the unwrapped frame_num, less one for a
    // non-reference picture. Two pictures share frame_num 2 and are told apart by refIdc going
    // from 0 to 2, with counts 3 and 4. After the wrap, frame_num 0 stands for 16 and gives 32.
    f.pocType = 2;
    const auto slice = [&](uint8_t type, uint8_t ref, uint64_t frameNum) {
        SliceFields s;
        s.nalType = type;
        s.refIdc = ref;
        s.frameNum = frameNum;
        return makeSlice(f, s);
    };
    runSteps({
        {makeSps(f), 0, 0},
        {slice(5, 3, 0), 0, 0},
        {slice(1, 2, 1), 1, 2},
        {slice(1, 0, 2), 1, 3},
        {slice(1, 2, 2), 1, 4},
        {slice(1, 2, 15), 1, 30},
        {slice(1, 2, 0), 1, 32},
        {slice(1, 0, 1), 1, 33},
    });
}

TEST(H264AccessUnits, FieldsOfOneFramePair)
{
    SpsFields f;
    f.profile = 77;
    // Slice headers carry the field flags only when the parameter set allows field coding, so
    // without this line the top and bottom fields could not be expressed.
    f.frameMbsOnly = false;
    f.heightInMapUnitsMinus1 = 7;
    const auto field = [&](uint8_t type, uint64_t frameNum, bool bottom, uint64_t lsb) {
        SliceFields s;
        s.nalType = type;
        s.frameNum = frameNum;
        s.fieldPic = true;
        s.bottomField = bottom;
        s.pocLsb = lsb;
        return makeSlice(f, s);
    };
    SliceFields mbaff;
    mbaff.frameNum = 2;
    mbaff.pocLsb = 8;
    runSteps({
        {makeSps(f), 0, 0},
        {field(5, 0, false, 0), 0, 0},
        {field(5, 0, true, 0), 0, 0},  // the bottom field stays in the access unit
        {field(1, 1, false, 4), 1, 4},
        {field(1, 1, true, 5), 1, 5},  // another lsb: a new picture
        {makeSlice(f, mbaff), 1, 8},   // a frame picture
    });
}

TEST(H264AccessUnits, UnitsThatCannotBeParsed)
{
    SpsFields f;
    SliceFields s;
    H264DecodingState state;
    // A slice before any sequence parameter set.
    EXPECT_EQ(detectAccessUnitStart(makeSlice(f, s), &state), -1);
    // A refused slice is not recorded as the previous unit. Its header cannot be read without the
    // parameter set, which gives the widths of frame_num and the lsb.
    EXPECT_EQ(state.nal_unit_type, 0);
    ASSERT_EQ(detectAccessUnitStart(makeSps(f), &state), 0);
    std::vector<uint8_t> cut = makeSlice(f, s);
    cut.resize(2);
    EXPECT_EQ(detectAccessUnitStart(cut, &state), -1);
    // The last accepted unit was the parameter set, so its type must still be there after the
    // shortened slice.
    EXPECT_EQ(state.nal_unit_type, h264::kNalSps);
    std::vector<uint8_t> badSps = makeSps(f);
    badSps.resize(3);
    EXPECT_EQ(detectAccessUnitStart(badSps, &state), -1);
    // A damaged parameter set does not discard the good one received earlier.
    EXPECT_TRUE(state.haveSps);
    EXPECT_EQ(detectAccessUnitStart({}, &state), -1);
}

TEST(H264AccessUnits, ReaderKeepsParameterSetsInsideTheSamples)
{
    SpsFields f;
    const auto slice = [&](uint8_t type, uint64_t sliceType, uint64_t frameNum, uint64_t lsb) {
        SliceFields s;
        s.nalType = type;
        s.sliceType = sliceType;
        s.frameNum = frameNum;
        s.pocLsb = lsb;
        return makeSlice(f, s);
    };
    const std::vector<uint8_t> sps = makeSps(f);
    const std::vector<uint8_t> pps = unhex("68 ce 38 80");
    // The units of each access unit in stream order. The second pair of parameter sets must open
    // the third access unit, not trail the second, and must stay in its data.
    const std::vector<std::vector<std::vector<uint8_t>>> expected = {
        {kSei, sps, pps, slice(5, 7, 0, 0)},
        {slice(1, 0, 1, 4)},
        {sps, pps, slice(1, 0, 2, 8)},
        {slice(5, 0, 0, 0)},  // IDR, but a P slice: not a sync sample
    };
    std::vector<uint8_t> stream;
    for (const auto& unit : expected)
        for (const auto& nal : unit) {
            // The stream separates units with start codes, while the reader's output is expected
            // to put a 4-byte big-endian length before each one instead.
            stream.insert(stream.end(), {0, 0, 0, 1});
            stream.insert(stream.end(), nal.begin(), nal.end());
        }
    MemoryByteSource source(stream);
    H264AccessUnitReader reader(source);
    const bool sync[] = {true, false, false, false};
    const int64_t poc[] = {0, 4, 8, 0};
    for (size_t i = 0; i < expected.size(); ++i) {
        H264AccessUnit au;
        ASSERT_TRUE(reader.next(&au)) << i;
        std::vector<uint8_t> data;
        for (const auto& nal : expected[i]) {
            const uint32_t n = uint32_t(nal.size());
            data.insert(data.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            data.insert(data.end(), nal.begin(), nal.end());
        }
        EXPECT_EQ(hex(au.data), hex(data)) << i;
        EXPECT_EQ(au.sync, sync[i]) << i;
        EXPECT_EQ(au.poc, poc[i]) << i;
    }
    H264AccessUnit au;
    // No later unit closes the last access unit, so the reader has to hand it out at the end of
    // the data and report the end only on the following call.
    EXPECT_FALSE(reader.next(&au));
    EXPECT_EQ(reader.bytesRead(), stream.size());
}

TEST(H264Names, SliceTypesAndProfiles)
{
    H264DecodingState s;
    const struct {
        uint8_t nalType, refIdc;
        uint32_t sliceType;
        const char* name;
    } slices[] = {
        {5, 3, 7, "IDR"}, {5, 3, 5, "UNK"}, {1, 2, 0, "P"}, {1, 0, 6, "B"},
        {1, 2, 1, "BREF"}, {1, 2, 7, "I"}, {1, 0, 3, "SP"}, {1, 0, 9, "SI"}, {1, 0, 10, "UNK"},
    };
    for (const auto& c : slices) {
        s.nal_unit_type = c.nalType;
        s.nal_ref_idc = c.refIdc;
        s.slice_type = c.sliceType;
        EXPECT_STREQ(sliceTypeName(s), c.name) << int(c.nalType) << "/" << c.sliceType;
    }
    // The level is ten times its printed number, and a zero after the point is dropped: 41 prints
    // as 4.1 and 30 as 3. Unknown values are printed in hexadecimal, so level 52 shows as 34 and
    // profile 118 as 76.
    EXPECT_EQ(profileLevelName(100, 41), "H.264 High@4.1");
    EXPECT_EQ(profileLevelName(66, 30), "H.264 Baseline@3");
    EXPECT_EQ(profileLevelName(244, 52), "H.264 High 4:4:4 Predictive@unknown level 34");
    EXPECT_EQ(profileLevelName(118, 40), "H.264 Unknown Profile 76@4");
}

TEST(H264Sei, PayloadValues)
{
    size_t used = 0;
    EXPECT_EQ(readSeiValue(unhex("05 ff"), &used), 5);
    EXPECT_EQ(used, 1u);
    // Each ff adds 255 and reading goes on until a byte that is not ff: 255 + 255 + 3 = 513 from
    // three bytes, with the 00 after them left unread. Data that ends on ff has no closing byte
    // and gives -1.
    EXPECT_EQ(readSeiValue(unhex("ff ff 03 00"), &used), 513);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(readSeiValue(unhex("ff ff"), &used), -1);
}

}  // namespace
}  // namespace vantrel::test
