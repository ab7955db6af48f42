// The AVC decoder configuration record (the body of an avcC box) that an MP4
// H.264 track carries, built from a stream's parameter sets.
#pragma once

#include "importers/elementary/ByteSource.h"

#include <cstdint>
#include <span>
#include <vector>

// What the first sequence parameter set says about the pictures.
struct AvcConfigurationInfo {
    uint32_t width = 0;   // pixels, cropping applied
    uint32_t height = 0;
    uint8_t profile = 0;  // profile_idc
    uint8_t level = 0;    // level_idc
};

// The record for the given parameter sets, each from its NAL header on:
// version 1, the first SPS's profile, constraint and level bytes, the byte 3
// (4-byte NAL lengths), the count of sequence parameter sets, each behind a
// 16-bit length, then the count of picture parameter sets and each of them.
// Empty when the sets cannot make a record: no SPS or no PPS, a set of the
// wrong NAL type, one longer than 65535 bytes, more than 31 SPS or 255 PPS,
// or a first SPS that does not parse.
std::vector<uint8_t> makeAvcConfiguration(std::span<const std::span<const uint8_t>> sps,
                                          std::span<const std::span<const uint8_t>> pps,
                                          AvcConfigurationInfo* info = nullptr);

// The record of a raw stream: its first sequence parameter set and the first
// picture parameter set after it. Empty when the stream ends first or the
// sets cannot make a record.
std::vector<uint8_t> buildAvcConfiguration(ByteSource& source, AvcConfigurationInfo* info = nullptr);
