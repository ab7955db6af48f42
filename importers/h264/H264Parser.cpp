/*
 * Reads the leading fields of H.264 NAL units into one H264DecodingState per stream and derives
 * access unit boundaries, picture size and picture order from them. The units of a stream go
 * through detectAccessUnitStart in stream order, because each slice is read with the field widths
 * of the last sequence parameter set and compared with the slice before it. When a new access unit
 * begins, values of the ended picture are carried over, and then the new slice's order count is
 * computed. Parsers work on a copy of the state and store it back on success. The remaining
 * functions turn slice types, profiles and SEI bytes into names, flags and numbers.
 */
#include "importers/h264/H264Parser.h"

#include "importers/h264/H264NalUnits.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kParameterSetHead = 2048;
constexpr size_t kSliceHead = 512;
constexpr uint64_t kMaxPictureSide = 65535;

// Profiles whose sequence parameter sets carry the chroma format, bit
// depths and scaling matrices.
bool hasChromaInfo(uint8_t profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
        return true;
    default:
        return false;
    }
}

// Used where later code relies on the range of a value, as a shift, a bit count, an array bound or
// a divisor of cases. The exception ends the whole parse and is turned into -1 by parseGuarded.
uint32_t readUeAtMost(H264BitReader& r, uint32_t max)
{
    const uint32_t v = r.readUe();
    if (v > max)
        throw H264BitstreamError("value out of range");
    return v;
}

// The list's values are dropped, but they have to be decoded, because the number of codes present
// depends on them. Once next becomes 0 the rest of the list repeats the last value and has no bits
// in the stream. A first delta of -8 gives (8 - 8 + 256) % 256 = 0, so that list takes a single
// code whatever its size.
void skipScalingList(H264BitReader& r, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int32_t delta = r.readSe();
            if (delta < -128 || delta > 127)
                throw H264BitstreamError("scaling list delta out of range");
            // Adding 256 keeps the left operand of % from going negative: last 8 with delta -10
            // gives 254, not -2.
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

// The fields have no length or tag, so each must be read in stream order with its exact coding,
// even when its value is not kept. One skipped or misjudged field shifts everything after it.
void readSps(H264BitReader& r, H264DecodingState& s)
{
    s.profile_idc = uint8_t(r.readBits(8));
    s.constraint_flags = uint8_t(r.readBits(8));
    s.level_idc = uint8_t(r.readBits(8));
    s.seq_parameter_set_id = readUeAtMost(r, 31);

    // These values apply when the profile carries no chroma information. They are set explicitly
    // because the state may still hold those of an earlier parameter set.
    s.chroma_format_idc = 1;
    s.separate_colour_plane_flag = 0;
    s.bit_depth_luma_minus8 = 0;
    s.bit_depth_chroma_minus8 = 0;
    s.qpprime_y_zero_transform_bypass_flag = 0;
    s.seq_scaling_matrix_present_flag = 0;
    if (hasChromaInfo(s.profile_idc)) {
        s.chroma_format_idc = readUeAtMost(r, 3);
        if (s.chroma_format_idc == 3)
            s.separate_colour_plane_flag = r.readFlag();
        s.bit_depth_luma_minus8 = readUeAtMost(r, 6);
        s.bit_depth_chroma_minus8 = readUeAtMost(r, 6);
        s.qpprime_y_zero_transform_bypass_flag = r.readFlag();
        s.seq_scaling_matrix_present_flag = r.readFlag();
        if (s.seq_scaling_matrix_present_flag) {
            // 4:4:4 adds 8x8 lists for the two chroma planes.
            const int lists = s.chroma_format_idc != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i)
                if (r.readFlag())
                    skipScalingList(r, i < 6 ? 16 : 64);
        }
    }

    // The limit of 12 means that frame_num takes 4 to 16 bits in readSlice, and the same holds for
    // pic_order_cnt_lsb below. computePoc shifts by the same sums.
    s.log2_max_frame_num_minus4 = readUeAtMost(r, 12);
    s.pic_order_cnt_type = readUeAtMost(r, 2);
    // Fields of the order count types not in use are cleared, so nothing from a previous parameter
    // set reaches computePoc.
    s.log2_max_pic_order_cnt_lsb_minus4 = 0;
    s.delta_pic_order_always_zero_flag = 0;
    s.offset_for_non_ref_pic = 0;
    s.offset_for_top_to_bottom_field = 0;
    s.num_ref_frames_in_pic_order_cnt_cycle = 0;
    std::fill(std::begin(s.offset_for_ref_frame), std::end(s.offset_for_ref_frame), 0);
    if (s.pic_order_cnt_type == 0) {
        s.log2_max_pic_order_cnt_lsb_minus4 = readUeAtMost(r, 12);
    } else if (s.pic_order_cnt_type == 1) {
        s.delta_pic_order_always_zero_flag = r.readFlag();
        s.offset_for_non_ref_pic = r.readSe();
        s.offset_for_top_to_bottom_field = r.readSe();
        // The limit of 255 keeps the loop below within the 256 entries of offset_for_ref_frame.
        s.num_ref_frames_in_pic_order_cnt_cycle = readUeAtMost(r, 255);
        for (uint32_t i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle; ++i)
            s.offset_for_ref_frame[i] = r.readSe();
    }

    s.max_num_ref_frames = r.readUe();
    r.readFlag();  // gaps_in_frame_num_value_allowed_flag
    s.pic_width_in_mbs_minus1 = r.readUe();
    s.pic_height_in_map_units_minus1 = r.readUe();
    s.frame_mbs_only_flag = r.readFlag();
    s.mb_adaptive_frame_field_flag = s.frame_mbs_only_flag ? 0 : r.readFlag();
    s.direct_8x8_inference_flag = r.readFlag();

    // With field coding allowed, a map unit covers two macroblock rows, so the height doubles: 34
    // map units give 34 * 16 * 2 = 1088 rows, as 68 do for frame-only streams.
    const uint64_t fieldFactor = 2 - s.frame_mbs_only_flag;
    // Widened to 64 bits before the addition and multiplication, so that a huge coded value
    // reaches the size check below instead of wrapping to a small one.
    uint64_t width = (uint64_t(s.pic_width_in_mbs_minus1) + 1) * 16;
    uint64_t height = (uint64_t(s.pic_height_in_map_units_minus1) + 1) * 16 * fieldFactor;
    // The limit applies to the coded size, before cropping. It also ensures that the final width
    // and height fit their 32-bit fields.
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        throw H264BitstreamError("picture too large");

    s.frame_cropping_flag = r.readFlag();
    s.frame_crop_left_offset = s.frame_crop_right_offset = 0;
    s.frame_crop_top_offset = s.frame_crop_bottom_offset = 0;
    if (s.frame_cropping_flag) {
        s.frame_crop_left_offset = r.readUe();
        s.frame_crop_right_offset = r.readUe();
        s.frame_crop_top_offset = r.readUe();
        s.frame_crop_bottom_offset = r.readUe();
        // Crop units: chroma samples, and frame rows for field coding.
        uint64_t unitX = 1;
        uint64_t unitY = fieldFactor;
        // Separately coded colour planes are cropped like monochrome: one sample across, and one
        // row or one field pair down.
        const uint32_t chromaArrayType = s.separate_colour_plane_flag ? 0 : s.chroma_format_idc;
        if (chromaArrayType != 0) {
            unitX = chromaArrayType == 3 ? 1 : 2;
            unitY = (chromaArrayType == 1 ? 2 : 1) * fieldFactor;
        }
        // For a frame-only 4:2:0 stream of 68 map units, a bottom offset of 4 gives cropY = 2 * 4
        // = 8, and the height becomes 1088 - 8 = 1080. The sums are 64-bit, so large offsets
        // cannot wrap past the comparison below.
        const uint64_t cropX =
            unitX * (uint64_t(s.frame_crop_left_offset) + s.frame_crop_right_offset);
        const uint64_t cropY =
            unitY * (uint64_t(s.frame_crop_top_offset) + s.frame_crop_bottom_offset);
        if (cropX < width && cropY < height) {
            width -= cropX;
            height -= cropY;
        }
    }
    s.width = uint32_t(width);
    s.height = uint32_t(height);

    s.vui_parameters_present_flag = r.readFlag();
    // Cleared here because readAspectRatioInfo returns early when the information is absent and
    // sets the width and height just for the extended case.
    s.aspect_ratio_info_present_flag = 0;
    s.aspect_ratio_idc = 0;
    s.sar_width = s.sar_height = 0;
    if (s.vui_parameters_present_flag)
        readAspectRatioInfo(r, &s);
    s.haveSps = true;
}

void readSlice(H264BitReader& r, uint8_t nalType, H264DecodingState& s)
{
    // The width of frame_num and the presence of several later fields come from the parameter set.
    // Without this check the defaults of a fresh state would be taken for real widths.
    if (!s.haveSps)
        throw H264BitstreamError("slice before any sequence parameter set");
    // Not kept, but it has to be read to reach the slice type behind it.
    r.readUe();  // first_mb_in_slice
    s.slice_type = readUeAtMost(r, 9);
    s.pic_parameter_set_id = readUeAtMost(r, 255);
    if (s.separate_colour_plane_flag)
        r.readBits(2);  // colour_plane_id
    s.frame_num = r.readBits(s.log2_max_frame_num_minus4 + 4);
    s.field_pic_flag = 0;
    s.bottom_field_flag = 0;
    // A stream of frames alone has no field flags in its slice headers, so reading them would
    // consume bits of the next field.
    if (!s.frame_mbs_only_flag) {
        s.field_pic_flag = r.readFlag();
        if (s.field_pic_flag)
            s.bottom_field_flag = r.readFlag();
    }
    s.idr_pic_id = 0;
    // The field exists in IDR slices alone, which is why the NAL unit type is passed in.
    if (nalType == h264::kNalIdrSlice)
        s.idr_pic_id = readUeAtMost(r, 65535);
    // Reset first, so that samePicture and computePoc never see an earlier slice's values for
    // fields this header does not carry.
    s.pic_order_cnt_lsb = 0;
    s.delta_pic_order_cnt_bottom = 0;
    s.delta_pic_order_cnt[0] = s.delta_pic_order_cnt[1] = 0;
    if (s.pic_order_cnt_type == 0)
        s.pic_order_cnt_lsb = r.readBits(s.log2_max_pic_order_cnt_lsb_minus4 + 4);
    else if (s.pic_order_cnt_type == 1 && !s.delta_pic_order_always_zero_flag)
        s.delta_pic_order_cnt[0] = r.readSe();
}

// The picture order count of the state's slice (H.264 clause 8.2.1).
void computePoc(H264DecodingState& s)
{
    // Uses nal_unit_type and nal_ref_idc as well as the slice fields, so detectAccessUnitStart
    // sets both before calling. The prev* fields must describe the picture before this one. They
    // change only when an access unit begins or at an IDR slice, so every slice of a picture gets
    // the same result.
    const bool idr = s.nal_unit_type == h264::kNalIdrSlice;
    const bool reference = s.nal_ref_idc != 0;
    const bool frame = s.frame_mbs_only_flag || !s.field_pic_flag;
    const bool bottomField = !frame && s.bottom_field_flag;
    const int64_t maxFrameNum = int64_t(1) << (s.log2_max_frame_num_minus4 + 4);

    if (idr) {
        s.prevPicOrderCntMsb = 0;
        s.prevPicOrderCntLsb = 0;
        s.FrameNumOffset = 0;
    } else {
        s.FrameNumOffset = s.prevFrameNumOffset;
        // frame_num wraps at maxFrameNum, and a smaller value than before is taken as one wrap.
        // With maxFrameNum 16, going from 15 to 0 adds 16 to the offset, so offset plus frame_num
        // continues from 15 to 16.
        if (s.frame_num < s.prevFrameNum)
            s.FrameNumOffset += maxFrameNum;
    }

    int64_t top = 0;
    int64_t bottom = 0;
    switch (s.pic_order_cnt_type) {
    case 0: {
        const int64_t maxLsb = int64_t(1) << (s.log2_max_pic_order_cnt_lsb_minus4 + 4);
        const int64_t lsb = s.pic_order_cnt_lsb;
        const int64_t prevLsb = s.prevPicOrderCntLsb;
        // The stream carries just the low bits of the count; a jump of about half the range is
        // read as a wrap. With maxLsb 16 and a previous count of 14, an lsb of 2 is 12 lower, so
        // the high part grows by 16 and top is 18. In the other direction, 2 followed by 14 lowers
        // the high part by 16 and gives -2.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
            s.PicOrderCntMsb = s.prevPicOrderCntMsb + maxLsb;
        else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
            s.PicOrderCntMsb = s.prevPicOrderCntMsb - maxLsb;
        else
            s.PicOrderCntMsb = s.prevPicOrderCntMsb;
        top = s.PicOrderCntMsb + lsb;
        bottom = frame ? top + s.delta_pic_order_cnt_bottom : s.PicOrderCntMsb + lsb;
        break;
    }
    case 1: {
        const uint32_t cycle = s.num_ref_frames_in_pic_order_cnt_cycle;
        // Stays 0 when the cycle is empty, so the division and remainder by cycle below are not
        // reached with a zero divisor.
        int64_t absFrameNum = cycle != 0 ? s.FrameNumOffset + s.frame_num : 0;
        if (!reference && absFrameNum > 0)
            --absFrameNum;
        int64_t expected = 0;
        if (absFrameNum > 0) {
            int64_t deltaPerCycle = 0;
            for (uint32_t i = 0; i < cycle; ++i)
                deltaPerCycle += s.offset_for_ref_frame[i];
            // Whole cycles are multiplied and the remainder is summed. With offsets {2, 4} and
            // absFrameNum 5, there are 4 / 2 = 2 full cycles of 6 and inCycle is 0, so expected is
            // 12 + 2 = 14.
            const int64_t cycles = (absFrameNum - 1) / cycle;
            const int64_t inCycle = (absFrameNum - 1) % cycle;
            expected = cycles * deltaPerCycle;
            for (int64_t i = 0; i <= inCycle; ++i)
                expected += s.offset_for_ref_frame[i];
        }
        if (!reference)
            expected += s.offset_for_non_ref_pic;
        top = expected + s.delta_pic_order_cnt[0];
        if (frame)
            bottom = top + s.offset_for_top_to_bottom_field + s.delta_pic_order_cnt[1];
        else
            bottom = expected + s.offset_for_top_to_bottom_field + s.delta_pic_order_cnt[0];
        break;
    }
    default: {
        int64_t value = 0;
        // Here output order equals decoding order. Doubling leaves room for a non-reference
        // picture just below the reference picture of the same number: frame_num 3 with no offset
        // gives 6 for a reference and 5 otherwise.
        if (!idr)
            value = 2 * (s.FrameNumOffset + s.frame_num) - (reference ? 0 : 1);
        top = bottom = value;
        break;
    }
    }

    // A frame is ordered by its earlier field, a single field by its own count.
    if (frame)
        s.poc = std::min(top, bottom);
    else
        s.poc = bottomField ? bottom : top;
}

// Compares two slice headers, and any difference listed here means a new picture. Other
// differences, such as slice_type, may occur between slices of one picture and are not tested.
bool samePicture(const H264DecodingState& a, const H264DecodingState& b)
{
    if (a.frame_num != b.frame_num || a.field_pic_flag != b.field_pic_flag)
        return false;
    // The values may differ within a picture as long as both are nonzero: 3 against 2 passes, 1
    // against 0 separates.
    if (a.nal_ref_idc != b.nal_ref_idc && (a.nal_ref_idc == 0 || b.nal_ref_idc == 0))
        return false;
    if (a.pic_order_cnt_type != b.pic_order_cnt_type)
        return false;
    if (a.pic_order_cnt_type == 0 && (a.pic_order_cnt_lsb != b.pic_order_cnt_lsb ||
                                      a.delta_pic_order_cnt_bottom != b.delta_pic_order_cnt_bottom))
        return false;
    if (a.pic_order_cnt_type == 1 && (a.delta_pic_order_cnt[0] != b.delta_pic_order_cnt[0] ||
                                      a.delta_pic_order_cnt[1] != b.delta_pic_order_cnt[1]))
        return false;
    // Adjacent IDR pictures can agree in frame_num and order count fields, so their ids tell them
    // apart.
    if (a.nal_unit_type == h264::kNalIdrSlice && b.nal_unit_type == h264::kNalIdrSlice &&
        a.idr_pic_id != b.idr_pic_id)
        return false;
    return true;
}

// What the next picture's order count builds on: the values of the picture
// that just ended (`previous`).
void carryOver(const H264DecodingState& previous, H264DecodingState& next)
{
    // The high and low parts of the order count are carried from reference pictures alone, so a
    // non-reference picture does not move the point from which the next wrap is judged. With type
    // 2, a non-reference picture carries nothing over, and the next frame_num is still compared
    // with that of the picture before it.
    const bool reference = previous.nal_ref_idc != 0;
    if (previous.pic_order_cnt_type == 2 && !reference)
        return;
    next.prevFrameNumOffset = previous.FrameNumOffset;
    next.prevFrameNum = previous.frame_num;
    if (reference) {
        next.prevPicOrderCntLsb = previous.pic_order_cnt_lsb;
        next.prevPicOrderCntMsb = previous.PicOrderCntMsb;
    }
}

// Shared frame of the two state-filling parsers. The parse callback fills a copy, which is stored
// back after it returns, so an exception halfway through leaves the caller's state untouched. Just
// H264BitstreamError becomes -1; other exceptions pass through.
template <typename Parse>
int parseGuarded(std::span<const uint8_t> nal, size_t head, H264DecodingState* state, Parse parse)
{
    if (nal.empty() || !state)
        return -1;
    try {
        const std::vector<uint8_t> rbsp = unescapeRbsp(nal, head);
        H264BitReader reader(rbsp);
        H264DecodingState copy = *state;
        parse(reader, copy);
        *state = copy;
        return 0;
    } catch (const H264BitstreamError&) {
        return -1;
    }
}

}  // namespace

int parseSequenceParameterSet(std::span<const uint8_t> nal, H264DecodingState* state)
{
    return parseGuarded(nal, kParameterSetHead, state,
                        [](H264BitReader& r, H264DecodingState& s) { readSps(r, s); });
}

int parseSliceHeader(std::span<const uint8_t> nal, H264DecodingState* state)
{
    // The type is taken before parseGuarded checks for an empty unit, hence the test here; the 0
    // is never used, as parseGuarded refuses such a unit. The state's own nal_unit_type and
    // nal_ref_idc are not updated by this function.
    const uint8_t type = nal.empty() ? 0 : nalUnitType(nal[0]);
    return parseGuarded(nal, kSliceHead, state,
                        [type](H264BitReader& r, H264DecodingState& s) { readSlice(r, type, s); });
}

int detectAccessUnitStart(std::span<const uint8_t> nal, H264DecodingState* state)
{
    if (nal.empty() || !state)
        return -1;
    const uint8_t type = nalUnitType(nal[0]);
    // After a picture's slices, the first unit that is not a slice opens the next access unit, and
    // the units up to and including the next slice then continue it. For slice, SEI, SPS, slice,
    // the last three answer 1, 0, 0.
    const bool previousWasSlice = isSliceNalUnit(state->nal_unit_type);

    // Partitions B and C carry no slice header; they follow partition A of
    // their own picture.
    if (type == h264::kNalPartitionB || type == h264::kNalPartitionC)
        return 0;

    // All changes go into the copy, while *state still describes the previous unit for samePicture
    // and carryOver. Every return of -1 leaves before the copy is stored.
    H264DecodingState copy = *state;
    copy.nal_ref_idc = nalRefIdc(nal[0]);
    copy.nal_unit_type = type;

    int answer;
    if (type == h264::kNalSps) {
        if (parseSequenceParameterSet(nal, &copy) != 0)
            return -1;
        answer = previousWasSlice ? 1 : 0;
    } else if (type >= h264::kNalAccessUnitDelimiter && type <= h264::kNalEndOfStream) {
        // These units mark a boundary by themselves, so they answer 1 whatever came before, even
        // as the first unit of a stream.
        answer = 1;
    } else if (!isSliceNalUnit(type)) {
        answer = previousWasSlice ? 1 : 0;
    } else {
        if (parseSliceHeader(nal, &copy) != 0)
            return -1;
        // Headers are compared just when the previous unit was a slice. Otherwise the unit in
        // between has already answered for the boundary.
        answer = previousWasSlice && !samePicture(*state, copy) ? 1 : 0;
    }

    // Has to come before computePoc, which builds on the prev* values written here. It reads
    // *state, as the copy already holds the new slice's fields.
    if (answer == 1)
        carryOver(*state, copy);
    if (isSliceNalUnit(type))
        computePoc(copy);
    *state = copy;
    return answer;
}

bool isIdrIntraSlice(const H264DecodingState& s)
{
    if (s.nal_unit_type != h264::kNalIdrSlice)
        return false;
    return s.slice_type == 2 || s.slice_type == 4 || s.slice_type == 7 || s.slice_type == 9;
}

// Unlike the parse functions it catches nothing: H264BitstreamError reaches the caller, and fields
// already stored or printed stay so.
void readHrdParameters(H264BitReader& r, H264DecodingState* s)
{
    s->cpb_cnt_minus1 = readUeAtMost(r, 31);
    std::printf("     cpb_cnt_minus1: %u\n", s->cpb_cnt_minus1);
    const uint32_t bitRateScale = r.readBits(4);
    std::printf("     bit_rate_scale: %u\n", bitRateScale);
    const uint32_t cpbSizeScale = r.readBits(4);
    std::printf("     cpb_size_scale: %u\n", cpbSizeScale);
    // The count is stored minus one, so the loop runs 1 to 32 times. The rates and sizes are
    // printed but not kept.
    for (uint32_t i = 0; i <= s->cpb_cnt_minus1; ++i) {
        const uint32_t bitRate = r.readUe();
        std::printf("     bit_rate_value_minus1[%u]: %u\n", i, bitRate);
        const uint32_t cpbSize = r.readUe();
        std::printf("     cpb_size_value_minus1[%u]: %u\n", i, cpbSize);
        const uint32_t cbr = r.readBits(1);
        std::printf("     cbr_flag[%u]: %u\n", i, cbr);
    }
    s->initial_cpb_removal_delay_length_minus1 = r.readBits(5);
    std::printf("     initial_cpb_removal_delay_length_minus1: %u\n",
                s->initial_cpb_removal_delay_length_minus1);
    s->cpb_removal_delay_length_minus1 = r.readBits(5);
    std::printf("     cpb_removal_delay_length_minus1: %u\n", s->cpb_removal_delay_length_minus1);
    s->dpb_output_delay_length_minus1 = r.readBits(5);
    std::printf("     dpb_output_delay_length_minus1: %u\n", s->dpb_output_delay_length_minus1);
    s->time_offset_length = r.readBits(5);
    std::printf("     time_offset_length: %u\n", s->time_offset_length);
}

void readAspectRatioInfo(H264BitReader& r, H264DecodingState* s)
{
    s->aspect_ratio_info_present_flag = r.readFlag();
    if (!s->aspect_ratio_info_present_flag)
        return;
    s->aspect_ratio_idc = uint8_t(r.readBits(8));
    if (s->aspect_ratio_idc == 255) {  // Extended_SAR
        s->sar_width = uint16_t(r.readBits(16));
        s->sar_height = uint16_t(r.readBits(16));
    }
}

int parsePictureParameterSetSpsId(std::span<const uint8_t> nal)
{
    // The result is 0 to 31 on success, so -1 cannot be mistaken for an id.
    if (nal.empty())
        return -1;
    try {
        const std::vector<uint8_t> rbsp = unescapeRbsp(nal, kParameterSetHead);
        H264BitReader r(rbsp);
        readUeAtMost(r, 255);  // pic_parameter_set_id
        return int(readUeAtMost(r, 31));
    } catch (const H264BitstreamError&) {
        return -1;
    }
}

// The bytes FF FF 05 give 255 + 255 + 5 = 515 with 3 bytes used. An empty span, or one made up of
// 0xFF bytes, gives -1 and reports its full length as used. `used` may be null.
int64_t readSeiValue(std::span<const uint8_t> bytes, size_t* used)
{
    int64_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        value += bytes[i];
        if (bytes[i] != 0xFF) {
            if (used)
                *used = i + 1;
            return value;
        }
    }
    if (used)
        *used = bytes.size();
    return -1;
}

const char* sliceTypeName(const H264DecodingState& s)
{
    // In an IDR unit the name tells whether the slice is intra; a P or B type there yields "UNK".
    if (s.nal_unit_type == h264::kNalIdrSlice)
        return isIdrIntraSlice(s) ? "IDR" : "UNK";
    if (s.slice_type > 9)
        return "UNK";
    switch (s.slice_type % 5) {
    case 0: return "P";
    case 1: return s.nal_ref_idc ? "BREF" : "B";
    case 2: return "I";
    case 3: return "SP";
    default: return "SI";
    }
}

const char* sliceTypeShortName(uint32_t sliceType)
{
    static const char* const names[5] = {"P", "B", "I", "SP", "SI"};
    return sliceType > 9 ? "UNK" : names[sliceType % 5];
}

uint32_t sampleDependencyFlags(const H264DecodingState& s)
{
    uint32_t flags = s.nal_ref_idc ? 4 : 8;
    const uint32_t kind = s.slice_type % 5;
    if (s.nal_unit_type != h264::kNalIdrSlice && s.slice_type <= 9 && (kind == 0 || kind == 2))
        flags |= 0x40;
    return flags;
}

bool accessUnitIsSync(std::span<const uint8_t> annexB)
{
    // The first unit that decides ends the scan; others, such as SEI, are passed over. A buffer
    // without a deciding unit is not a sync unit.
    for (std::span<const uint8_t> unit : splitAnnexB(annexB)) {
        const uint8_t type = nalUnitType(unit[0]);
        if (type == h264::kNalIdrSlice || type == h264::kNalSps || type == h264::kNalPps)
            return true;
        if (!isSliceNalUnit(type))
            continue;
        // Reads the two leading fields directly, since parseSliceHeader would need a state with a
        // sequence parameter set. A header that cannot be read counts as not sync.
        try {
            const std::vector<uint8_t> rbsp = unescapeRbsp(unit, kSliceHead);
            H264BitReader r(rbsp);
            r.readUe();  // first_mb_in_slice
            const uint32_t sliceType = r.readUe();
            return sliceType <= 9 && (sliceType % 5 == 2 || sliceType % 5 == 4);
        } catch (const H264BitstreamError&) {
            return false;
        }
    }
    return false;
}

std::string profileLevelName(uint8_t profile, uint8_t level)
{
    const char* name = nullptr;
    switch (profile) {
    case 66: name = "Baseline"; break;
    case 77: name = "Main"; break;
    case 88: name = "Extended"; break;
    case 100: name = "High"; break;
    case 110: name = "High 10"; break;
    case 122: name = "High 4:2:2"; break;
    case 144: name = "High 4:4:4"; break;
    case 244: name = "High 4:4:4 Predictive"; break;
    default: break;
    }
    char profileText[32];
    if (name)
        std::snprintf(profileText, sizeof profileText, "%s", name);
    else
        std::snprintf(profileText, sizeof profileText, "Unknown Profile %x", profile);

    char levelText[32];
    switch (level) {
    case 10: case 20: case 30: case 40: case 50:
        std::snprintf(levelText, sizeof levelText, "%u", level / 10u);
        break;
    case 11: case 12: case 13: case 21: case 22: case 31: case 32: case 41: case 42: case 51:
        std::snprintf(levelText, sizeof levelText, "%u.%u", level / 10u, level % 10u);
        break;
    default:
        std::snprintf(levelText, sizeof levelText, "unknown level %x", level);
        break;
    }
    return std::string("H.264 ") + profileText + "@" + levelText;
}
