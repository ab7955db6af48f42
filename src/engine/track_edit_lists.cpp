// MP4Track: the edit list ("trak.edts.elst") and the edited timeline.
//
// Edit e is row e - 1 of the four columns of "elst.entries"; the columns and
// "entryCount" always change together. Segment durations lie on the movie's
// timeline and media times on the track's; the sums and the lookup below use
// them as stored, without converting between the two time scales.
#include "src/engine/track.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mp4/mp4.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/memory_buffer.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The sum of two times, held at all ones instead of wrapping: an empty edit
// (media time all ones) plus an offset must stay beyond every sample.
uint64_t AddTimes(uint64_t a, uint64_t b)
{
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// The count of a table is read-only to everyone but the code that changes
// its rows together with it.
void StoreCount(MP4IntegerProperty* pCountProperty, uint64_t value)
{
    pCountProperty->SetPastReadOnly(value);
}

void PutBE(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The first sample from sampleId on whose "stts" row has a delta, or `last`
// when no such sample comes before it.
uint32_t NextSampleWithDuration(MP4IntegerProperty& counts, MP4IntegerProperty& deltas, uint32_t rows,
                                uint32_t sampleId, uint32_t last)
{
    uint64_t first = 1;  // the first sample of the row
    for (uint32_t row = 0; row < rows && first <= last; row++) {
        uint64_t count = counts.GetValue(row);
        if (deltas.GetValue(row) != 0 && first + count > sampleId)
            return uint32_t(std::min<uint64_t>(std::max<uint64_t>(first, sampleId), last));
        first += count;
    }
    return last;
}

}  // namespace

bool MP4Track::HasEditList()
{
    return m_pElstCountProperty && m_pElstMediaTimeProperty && m_pElstSegmentDurationProperty &&
           m_pElstMediaRateProperty && m_pElstReservedProperty;
}

uint32_t MP4Track::AddEdit(uint32_t editId)
{
    if (!HasEditList()) {
        // A new "edts" is generated with its "elst" (version 0, no edits).
        m_pFile->AddDescendantAtoms(m_pTrakAtom, "edts.elst");
        if (!BindEditListProperties())
            return 0;
    }

    if (editId == 0)
        editId = m_pElstCountProperty->GetValue(0) + 1;

    // An id beyond the end fails at the first insertion, before any column changes.
    m_pElstMediaTimeProperty->InsertValue(0, editId - 1);
    m_pElstSegmentDurationProperty->InsertValue(0, editId - 1);
    m_pElstMediaRateProperty->InsertValue(1, editId - 1);
    m_pElstReservedProperty->InsertValue(0, editId - 1);

    AdjustCount(m_pElstCountProperty);
    return editId;
}

void MP4Track::DeleteEdit(uint32_t editId)
{
    if (editId == 0)
        THROW_EXCEPTION("edit id can't be zero");
    if (!HasEditList() || m_pElstCountProperty->GetValue(0) == 0)
        THROW_EXCEPTION("no edits exist");

    m_pElstMediaTimeProperty->DeleteValue(editId - 1);
    m_pElstSegmentDurationProperty->DeleteValue(editId - 1);
    m_pElstMediaRateProperty->DeleteValue(editId - 1);
    m_pElstReservedProperty->DeleteValue(editId - 1);

    uint32_t count = m_pElstCountProperty->GetValue(0) - 1;
    StoreCount(m_pElstCountProperty, count);
    if (count != 0)
        return;

    // No edits left: the track loses its edit list, boxes and all.
    m_pElstCountProperty = nullptr;
    m_pElstMediaTimeProperty = nullptr;
    m_pElstSegmentDurationProperty = nullptr;
    m_pElstMediaRateProperty = nullptr;
    m_pElstReservedProperty = nullptr;
    if (MP4Atom* pEdtsAtom = m_pTrakAtom->FindAtom("trak.edts"))
        MP4File::DestroyChildAtom(m_pTrakAtom, pEdtsAtom);
}

uint64_t MP4Track::GetEditStart(uint32_t editId)
{
    if (editId == 0)
        return MP4_INVALID_TIMESTAMP;
    if (editId == 1)
        return 0;
    if (!HasEditList())
        return MP4_INVALID_TIMESTAMP;
    uint32_t count = m_pElstCountProperty->GetValue(0);
    if (count == 0 || editId - 1 > count)
        return MP4_INVALID_TIMESTAMP;

    uint64_t start = 0;
    for (uint32_t row = 0; row < editId - 1; row++)
        start = AddTimes(start, m_pElstSegmentDurationProperty->GetValue(row));
    return start;
}

uint64_t MP4Track::GetEditTotalDuration(uint32_t editId)
{
    if (!HasEditList())
        return MP4_INVALID_DURATION;
    uint32_t count = m_pElstCountProperty->GetValue(0);
    uint32_t last = editId ? editId : count;
    if (count == 0 || last > count)
        return MP4_INVALID_DURATION;

    uint64_t total = 0;
    for (uint32_t row = 0; row < last; row++)
        total = AddTimes(total, m_pElstSegmentDurationProperty->GetValue(row));
    return total;
}

uint32_t MP4Track::GetSampleIdFromEditTime(uint64_t when, uint64_t* pStartTime, uint64_t* pDuration)
{
    uint32_t count = HasEditList() ? m_pElstCountProperty->GetValue(0) : 0;
    if (count == 0) {
        uint32_t sampleId = GetSampleIdFromTime(when, false);
        if (pStartTime || pDuration)
            GetSampleTimes(sampleId, pStartTime, pDuration);
        return sampleId;
    }

    // The edit that holds `when`: a time exactly at an edit's end belongs to the next.
    uint64_t editStart = 0;
    uint64_t editEnd = 0;
    uint32_t row = 0;
    for (; row < count; row++) {
        editEnd = AddTimes(editStart, m_pElstSegmentDurationProperty->GetValue(row));
        if (editEnd > when)
            break;
        editStart = editEnd;
    }
    if (row == count)
        THROW_EXCEPTION("time out of range");

    uint64_t offsetInEdit = when - editStart;
    uint64_t mediaTime = AddTimes(m_pElstMediaTimeProperty->GetValue(row), offsetInEdit);

    uint32_t sampleId = GetSampleIdFromTime(mediaTime, false);
    uint64_t sampleStart = 0;
    uint64_t sampleDuration = 0;
    GetSampleTimes(sampleId, &sampleStart, &sampleDuration);
    // A sample of duration 0 takes no time: what plays at this media time is
    // the next sample that lasts. Handing out the empty one would give a
    // caller that advances by the duration no way forward. The walk goes
    // over whole "stts" rows: a row of empty samples may hold billions.
    uint32_t numSamples = GetNumberOfSamples();
    if (sampleDuration == 0 && sampleId < numSamples) {
        sampleId = NextSampleWithDuration(*m_pSttsSampleCountProperty, *m_pSttsSampleDeltaProperty,
                                          uint32_t(m_pSttsCountProperty->GetValue(0)), sampleId, numSamples);
        GetSampleTimes(sampleId, &sampleStart, &sampleDuration);
    }
    uint64_t offsetInSample = mediaTime - sampleStart;

    uint64_t start = when - std::min(offsetInEdit, offsetInSample);
    uint64_t duration;
    if (m_pElstMediaRateProperty->GetValue(row) == 0) {
        duration = m_pElstSegmentDurationProperty->GetValue(row);
    } else {
        // Where the sample ends on the edited timeline, cut at the edit's end.
        // When the media has run out (only empty samples from here on) the
        // last sample stands until the edit ends.
        uint64_t end = editEnd;
        if (sampleDuration > offsetInSample)
            end = std::min(editEnd, AddTimes(when, sampleDuration - offsetInSample));
        duration = end - start;
    }

    if (pStartTime)
        *pStartTime = start;
    if (pDuration)
        *pDuration = duration;
    globalLog.printVerbose2("\"%s\": GetSampleIdFromEditTime: when %llu sampleId %u start %llu duration %lld",
                            m_pFile->GetLogName(), (unsigned long long)when, sampleId, (unsigned long long)start,
                            (long long)duration);
    return sampleId;
}

bool MP4Track::EditListIsWide()
{
    return HasEditList() && m_pElstSegmentDurationProperty->GetType() == KindInteger64;
}

void MP4Track::WidenEditList()
{
    if (!HasEditList() || EditListIsWide())
        return;
    MP4Atom* pElstAtom = m_pTrakAtom->FindAtom("trak.edts.elst");
    ASSERT(pElstAtom);
    MP4Atom* pEdtsAtom = pElstAtom->GetParentAtom();
    ASSERT(pEdtsAtom);

    // The list as a version-1 box payload, read back into a new box: the
    // box class lays out its columns by the version it reads.
    uint32_t count = m_pElstCountProperty->GetValue(0);
    std::vector<uint8_t> payload;
    payload.reserve(8 + size_t(count) * 20);
    PutBE(payload, 1, 1);
    PutBE(payload, pElstAtom->CurrentFlags(), 3);
    PutBE(payload, count, 4);
    for (uint32_t row = 0; row < count; row++) {
        uint64_t mediaTime = m_pElstMediaTimeProperty->GetValue(row);
        if (mediaTime == UINT32_MAX)
            mediaTime = UINT64_MAX;  // an empty edit stays empty
        PutBE(payload, m_pElstSegmentDurationProperty->GetValue(row), 8);
        PutBE(payload, mediaTime, 8);
        PutBE(payload, m_pElstMediaRateProperty->GetValue(row), 2);
        PutBE(payload, m_pElstReservedProperty->GetValue(row), 2);
    }

    std::unique_ptr<MP4Atom> wideAtom(MP4Atom::CreateAtom(*m_pFile, pEdtsAtom, "elst"));
    wideAtom->SetParentAtom(pEdtsAtom);
    wideAtom->SetStart(0);
    wideAtom->SetSize(payload.size());
    wideAtom->SetEnd(payload.size());
    {
        MemoryBufferScope buffer(*m_pFile, payload.data(), payload.size());
        wideAtom->Read();
        buffer.Finish();
    }

    for (uint32_t i = 0; i < pEdtsAtom->GetNumberOfChildAtoms(); i++) {
        if (pEdtsAtom->GetChildAtom(i) == pElstAtom) {
            pEdtsAtom->DeleteChildAtom(i);
            pEdtsAtom->InsertChildAtom(wideAtom.get(), i);
            (void)wideAtom.release();  // the edit box's now
            break;
        }
    }
    delete pElstAtom;
    BindEditListProperties();
}

void MP4Track::RescaleEditDurations(uint32_t oldTimeScale, uint32_t newTimeScale)
{
    if (!HasEditList() || oldTimeScale == newTimeScale)
        return;
    uint32_t count = m_pElstCountProperty->GetValue(0);
    std::vector<uint64_t> durations(count);
    bool needsWide = false;
    for (uint32_t row = 0; row < count; row++) {
        durations[row] = MP4ConvertTime(m_pElstSegmentDurationProperty->GetValue(row), oldTimeScale, newTimeScale);
        needsWide |= durations[row] > UINT32_MAX;
    }
    if (needsWide)
        WidenEditList();
    for (uint32_t row = 0; row < count; row++)
        m_pElstSegmentDurationProperty->SetValue(durations[row], row);
}

}  // namespace mp4::impl
