// Test-side writer of H.264 syntax: sequence parameter sets and slice
// headers built field by field from the standard's syntax tables, with the
// emulation-prevention bytes a real stream carries. For literal cases no
// encoder makes (cycles of order offsets, 4:4:4 scaling lists, monochrome
// cropping, hostile sizes).
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::test {

class H264BitWriter {
public:
    void u(unsigned n, uint64_t v)
    {
        for (unsigned i = n; i-- > 0;)
            bits.push_back((v >> i) & 1);
    }
    void flag(bool v) { u(1, v ? 1 : 0); }
    void ue(uint64_t v)
    {
        const uint64_t code = v + 1;
        unsigned n = 0;
        while ((code >> n) > 1)
            ++n;
        u(n, 0);
        u(n + 1, code);
    }
    void se(int64_t v) { ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }

    // The NAL unit: header byte, then the escaped bytes of the bits with
    // the stop bit and alignment.
    std::vector<uint8_t> nal(uint8_t header) const
    {
        std::vector<uint8_t> b = bits;
        b.push_back(1);
        while (b.size() % 8)
            b.push_back(0);
        std::vector<uint8_t> out = {header};
        unsigned zeros = 0;
        for (size_t i = 0; i < b.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t k = 0; k < 8; ++k)
                byte = uint8_t(byte << 1 | b[i + k]);
            if (zeros >= 2 && byte <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

    std::vector<uint8_t> bits;
};

struct SpsFields {
    uint8_t profile = 66;
    uint8_t constraints = 0;
    uint8_t level = 30;
    uint64_t spsId = 0;
    uint64_t chromaFormat = 1;  // written for the profiles that carry it
    bool separatePlanes = false;
    bool scalingMatrix = false;  // every list present, with a few deltas
    uint64_t log2MaxFrameNumMinus4 = 0;
    uint64_t pocType = 0;
    uint64_t log2MaxPocLsbMinus4 = 0;
    bool deltaAlwaysZero = false;
    int64_t offsetForNonRefPic = 0;
    int64_t offsetForTopToBottomField = 0;
    std::vector<int64_t> offsetsForRefFrame;
    uint64_t cycleLength = ~uint64_t(0);  // the written count; the offsets' count when unset
    uint64_t widthInMbsMinus1 = 19;         // 320
    uint64_t heightInMapUnitsMinus1 = 14;   // 240 for frames
    bool frameMbsOnly = true;
    bool crop = false;
    uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    bool vui = false;
    uint8_t aspectRatioIdc = 0;
    uint16_t sarWidth = 0, sarHeight = 0;
};

inline bool profileHasChromaInfo(uint8_t p)
{
    for (uint8_t q : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144})
        if (p == q)
            return true;
    return false;
}

inline std::vector<uint8_t> makeSps(const SpsFields& f)
{
    H264BitWriter w;
    w.u(8, f.profile);
    w.u(8, f.constraints);
    w.u(8, f.level);
    w.ue(f.spsId);
    if (profileHasChromaInfo(f.profile)) {
        w.ue(f.chromaFormat);
        if (f.chromaFormat == 3)
            w.flag(f.separatePlanes);
        w.ue(0);  // bit_depth_luma_minus8
        w.ue(0);  // bit_depth_chroma_minus8
        w.flag(false);
        w.flag(f.scalingMatrix);
        if (f.scalingMatrix) {
            const int lists = f.chromaFormat != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                w.flag(true);
                // Deltas 5, -3, then zeros: the scale stays non-zero, so
                // every entry of the list is written.
                const int size = i < 6 ? 16 : 64;
                for (int j = 0; j < size; ++j)
                    w.se(j == 0 ? 5 : j == 1 ? -3 : 0);
            }
        }
    }
    w.ue(f.log2MaxFrameNumMinus4);
    w.ue(f.pocType);
    if (f.pocType == 0) {
        w.ue(f.log2MaxPocLsbMinus4);
    } else if (f.pocType == 1) {
        w.flag(f.deltaAlwaysZero);
        w.se(f.offsetForNonRefPic);
        w.se(f.offsetForTopToBottomField);
        w.ue(f.cycleLength != ~uint64_t(0) ? f.cycleLength : f.offsetsForRefFrame.size());
        for (int64_t o : f.offsetsForRefFrame)
            w.se(o);
    }
    w.ue(1);  // max_num_ref_frames
    w.flag(false);
    w.ue(f.widthInMbsMinus1);
    w.ue(f.heightInMapUnitsMinus1);
    w.flag(f.frameMbsOnly);
    if (!f.frameMbsOnly)
        w.flag(true);  // mb_adaptive_frame_field_flag
    w.flag(true);      // direct_8x8_inference_flag
    w.flag(f.crop);
    if (f.crop) {
        w.ue(f.cropLeft);
        w.ue(f.cropRight);
        w.ue(f.cropTop);
        w.ue(f.cropBottom);
    }
    w.flag(f.vui);
    if (f.vui) {
        w.flag(f.aspectRatioIdc != 0);
        if (f.aspectRatioIdc) {
            w.u(8, f.aspectRatioIdc);
            if (f.aspectRatioIdc == 255) {
                w.u(16, f.sarWidth);
                w.u(16, f.sarHeight);
            }
        }
        for (int i = 0; i < 8; ++i)
            w.flag(false);  // the rest of the VUI absent
    }
    return w.nal(0x67);
}

struct SliceFields {
    uint8_t nalType = 1;
    uint8_t refIdc = 2;
    uint64_t firstMb = 0;
    uint64_t sliceType = 0;  // P
    uint64_t frameNum = 0;
    bool fieldPic = false;
    bool bottomField = false;
    uint64_t idrPicId = 0;
    uint64_t pocLsb = 0;
    int64_t deltaPoc0 = 0;
};

// A slice header for the stream whose sequence parameter set `sps` describes,
// followed by a few bits of slice data.
inline std::vector<uint8_t> makeSlice(const SpsFields& sps, const SliceFields& f)
{
    H264BitWriter w;
    w.ue(f.firstMb);
    w.ue(f.sliceType);
    w.ue(0);  // pic_parameter_set_id
    if (sps.separatePlanes)
        w.u(2, 0);
    w.u(unsigned(sps.log2MaxFrameNumMinus4 + 4), f.frameNum);
    if (!sps.frameMbsOnly) {
        w.flag(f.fieldPic);
        if (f.fieldPic)
            w.flag(f.bottomField);
    }
    if (f.nalType == 5)
        w.ue(f.idrPicId);
    if (sps.pocType == 0)
        w.u(unsigned(sps.log2MaxPocLsbMinus4 + 4), f.pocLsb);
    else if (sps.pocType == 1 && !sps.deltaAlwaysZero)
        w.se(f.deltaPoc0);
    w.u(12, 0xA5C);  // stands in for the rest of the slice
    return w.nal(uint8_t(f.refIdc << 5 | f.nalType));
}

}  // namespace vantrel::test
