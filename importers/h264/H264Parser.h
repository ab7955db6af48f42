// Just enough of H.264 to cut a stream into access units, find its sync
// pictures, size its pictures and put them in presentation order: the
// sequence parameter set, the first fields of a slice header, the test for
// the first unit of a new access unit, and the picture order count.
//
// Every parser takes a NAL unit from its header byte on (no start code) and
// the stream's decoding state, and answers 0, or -1 when the unit cannot be
// parsed; on -1 the state is left as it was. Only the head of a unit is
// read: 2048 bytes of a parameter set, 512 of a slice.
#pragma once

#include "importers/h264/H264BitReader.h"

#include <cstdint>
#include <span>
#include <string>

// The syntax elements of the last sequence parameter set and slice header
// read, under their names in the standard, and what is derived from them.
// One per stream; a value-initialised state is the state before the stream.
struct H264DecodingState {
    // Sequence parameter set
    bool haveSps = false;
    uint8_t profile_idc = 0;
    uint8_t constraint_flags = 0;  // the byte between profile and level
    uint8_t level_idc = 0;
    uint32_t seq_parameter_set_id = 0;
    uint32_t chroma_format_idc = 1;  // 4:2:0 unless the profile says otherwise
    uint8_t separate_colour_plane_flag = 0;
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    uint8_t qpprime_y_zero_transform_bypass_flag = 0;
    uint8_t seq_scaling_matrix_present_flag = 0;
    uint32_t log2_max_frame_num_minus4 = 0;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    uint8_t delta_pic_order_always_zero_flag = 0;
    int32_t offset_for_non_ref_pic = 0;
    int32_t offset_for_top_to_bottom_field = 0;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    int32_t offset_for_ref_frame[256] = {};
    uint32_t max_num_ref_frames = 0;
    uint32_t pic_width_in_mbs_minus1 = 0;
    uint32_t pic_height_in_map_units_minus1 = 0;
    uint8_t frame_mbs_only_flag = 0;
    uint8_t mb_adaptive_frame_field_flag = 0;
    uint8_t direct_8x8_inference_flag = 0;
    uint8_t frame_cropping_flag = 0;
    uint32_t frame_crop_left_offset = 0;
    uint32_t frame_crop_right_offset = 0;
    uint32_t frame_crop_top_offset = 0;
    uint32_t frame_crop_bottom_offset = 0;
    uint8_t vui_parameters_present_flag = 0;
    uint8_t aspect_ratio_info_present_flag = 0;
    uint8_t aspect_ratio_idc = 0;
    uint16_t sar_width = 0;
    uint16_t sar_height = 0;

    // Picture parameter set: the flag that adds the bottom-field deltas to
    // slice headers is not read (the pictures' order does not depend on it),
    // so those fields are never read either.
    uint8_t bottom_field_pic_order_in_frame_present_flag = 0;

    // Picture size in pixels, cropping applied.
    uint32_t width = 0;
    uint32_t height = 0;

    // Last NAL unit and slice header
    uint8_t nal_ref_idc = 0;
    uint8_t nal_unit_type = 0;
    uint32_t slice_type = 0;
    uint32_t pic_parameter_set_id = 0;
    uint32_t frame_num = 0;
    uint8_t field_pic_flag = 0;
    uint8_t bottom_field_flag = 0;
    uint32_t idr_pic_id = 0;
    uint32_t pic_order_cnt_lsb = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    int32_t delta_pic_order_cnt[2] = {0, 0};

    // Picture order
    int64_t poc = 0;
    int64_t PicOrderCntMsb = 0;
    int64_t prevPicOrderCntMsb = 0;
    uint32_t prevPicOrderCntLsb = 0;
    uint32_t prevFrameNum = 0;
    int64_t FrameNumOffset = 0;
    int64_t prevFrameNumOffset = 0;

    // HRD parameters (readHrdParameters only)
    uint32_t cpb_cnt_minus1 = 0;
    uint32_t initial_cpb_removal_delay_length_minus1 = 0;
    uint32_t cpb_removal_delay_length_minus1 = 0;
    uint32_t dpb_output_delay_length_minus1 = 0;
    uint32_t time_offset_length = 0;
};

// Fills the sequence parameter set group and the picture size. Cropping
// takes all four offsets in the units of the chroma format; offsets that
// would leave no picture are ignored, as decoders ignore them. Refused:
// values out of the standard's range where the parse depends on them, and
// pictures wider or taller than 65535 pixels.
int parseSequenceParameterSet(std::span<const uint8_t> nal, H264DecodingState* state);
// Fills the slice group from a slice header (NAL unit types 1, 2 and 5);
// a slice before any sequence parameter set cannot be parsed.
int parseSliceHeader(std::span<const uint8_t> nal, H264DecodingState* state);
// Updates the state with one NAL unit. Answers 1 when the unit begins a new
// access unit, 0 when it continues the current one, -1 when its parameter
// set or slice header cannot be parsed.
int detectAccessUnitStart(std::span<const uint8_t> nal, H264DecodingState* state);

// Whether the state's unit is an IDR unit with an I or SI slice.
bool isIdrIntraSlice(const H264DecodingState& state);

// Reads the HRD parameters of a VUI, printing each field to standard output
// as "     <name>: <value>", and keeps the five lengths in the state.
void readHrdParameters(H264BitReader& reader, H264DecodingState* state);
// Reads the aspect-ratio part at the start of the VUI into the state.
void readAspectRatioInfo(H264BitReader& reader, H264DecodingState* state);
// The seq_parameter_set_id a picture parameter set refers to, or -1.
int parsePictureParameterSetSpsId(std::span<const uint8_t> nal);
// An SEI payload type or size: 255 for every 0xFF byte plus the first other
// byte; `used` receives the bytes taken. -1 when the bytes run out first.
int64_t readSeiValue(std::span<const uint8_t> bytes, size_t* used);

const char* sliceTypeName(const H264DecodingState& state);
const char* sliceTypeShortName(uint32_t sliceType);
// 4 for reference pictures, 8 otherwise, plus 0x40 for P and I slices of
// non-IDR units.
uint32_t sampleDependencyFlags(const H264DecodingState& state);
// Scans the NAL units of an Annex B buffer: an IDR unit, a sequence or
// picture parameter set answers true; the first other slice answers whether
// it is an I or SI slice.
bool accessUnitIsSync(std::span<const uint8_t> annexB);
// "H.264 <profile>@<level>", as the track panes show it.
std::string profileLevelName(uint8_t profile, uint8_t level);
