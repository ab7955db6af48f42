/*
 * Turns decode order into presentation indexes. A push appends the picture to two parallel arrays,
 * then lets the lowest count leave once 16 are held, so at most 15 stay between pushes. After the
 * last push a flush has to number the pictures still held before offsets are read.
 */
#include "importers/rawh264/H264ReorderBuffer.h"

#include <algorithm>

namespace {

// The presentation-index array grows by this much past the index it must hold.
constexpr size_t kFrameArrayStep = 1000;

}  // namespace

void dpbInit(h264_dpb* h)
{
    *h = h264_dpb{};
}

void dpbFree(h264_dpb* h)
{
    h->frame.clear();
    h->frame.shrink_to_fit();
}

void dpbPush(h264_dpb* h, int64_t poc, bool idr)
{
    if (idr)
        dpbFlush(h);
    h->dpb.idx[h->dpb.cnt] = h->dpb.next;
    h->dpb.poc[h->dpb.cnt] = poc;
    ++h->dpb.cnt;
    ++h->dpb.next;
    dpbOutput(h, false);
}

void dpbOutput(h264_dpb* h, bool flush)
{
    if (h->dpb.cnt == 0 || (!flush && h->dpb.cnt < kDpbCapacity))
        return;
    int chosen = 0;
    for (int i = 1; i < h->dpb.cnt; ++i)
        if (h->dpb.poc[i] < h->dpb.poc[chosen])
            chosen = i;
    const int64_t decodeIndex = h->dpb.idx[chosen];
    if (size_t(decodeIndex) >= h->frame.size())
        h->frame.resize(size_t(decodeIndex) + kFrameArrayStep, -1);
    h->frame[size_t(decodeIndex)] = h->cnt++;
    h->dpb.size_min = std::max<int64_t>(h->dpb.size_min, chosen);
    std::copy(h->dpb.idx + chosen + 1, h->dpb.idx + h->dpb.cnt, h->dpb.idx + chosen);
    std::copy(h->dpb.poc + chosen + 1, h->dpb.poc + h->dpb.cnt, h->dpb.poc + chosen);
    --h->dpb.cnt;
}

void dpbFlush(h264_dpb* h)
{
    while (h->dpb.cnt > 0)
        dpbOutput(h, true);
}

// Counts 0, 8, 4 in decode order, then a flush: the pictures leave as 0, 2, 1 and size_min becomes
// 1, so their offsets are 1, 2 and 0 frames.
int64_t dpbRenderingOffset(const h264_dpb* h, int64_t decodeIndex)
{
    if (decodeIndex < 0 || decodeIndex >= h->cnt)
        return 0;
    if (size_t(decodeIndex) >= h->frame.size() || h->frame[size_t(decodeIndex)] < 0)
        return h->dpb.size_min;
    return h->dpb.size_min + (h->frame[size_t(decodeIndex)] - decodeIndex);
}
