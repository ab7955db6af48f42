// The presentation order of an H.264 stream's pictures from their picture
// order counts: pictures are held in decode order until 16 are waiting,
// then the one with the smallest count leaves, so reordering up to that
// depth comes out right. An IDR picture empties the buffer first, since no
// picture reorders across it. What it records per decode index is the
// picture's presentation index, and the deepest position a picture left
// from (`size_min`), by which every composition offset is shifted so that
// none is negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kDpbCapacity = 16;

struct h264_dpb {
    struct {
        int64_t size_min = 0;         // the reorder depth found so far
        int64_t next = 0;             // decode index of the next picture
        int cnt = 0;                  // pictures held
        int64_t idx[kDpbCapacity + 1] = {};
        int64_t poc[kDpbCapacity + 1] = {};
    } dpb;
    int64_t cnt = 0;             // pictures output so far
    std::vector<int64_t> frame;  // decode index -> presentation index, -1 unknown
    size_t cnt_max() const { return frame.size(); }
};

void dpbInit(h264_dpb* h);
void dpbFree(h264_dpb* h);
// The next picture in decode order.
void dpbPush(h264_dpb* h, int64_t poc, bool idr);
// Lets one picture leave: without flushing only once the buffer is full.
void dpbOutput(h264_dpb* h, bool flush);
void dpbFlush(h264_dpb* h);
// Composition minus decode time of a picture, in frames: its presentation
// index less its decode index, plus the reorder depth; 0 for a picture not
// yet output.
int64_t dpbRenderingOffset(const h264_dpb* h, int64_t decodeIndex);
