// MP4Track: the finish of a track that was written, and the size and bit
// rate statistics it records. When its file is finished the track writes
// the chunk it is still collecting, stores its dependency bytes as "sdtp",
// fills the buffer size and the bit rates of an "esds" decoder configuration
// from its own tables, and drops a track name that holds nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"

namespace mp4::impl {

void MP4Track::FinishWrite(uint32_t options)
{
    FinishSdtp();

    // The last chunk, however short. A 4-bit "stz2" needs nothing more: the
    // byte of an odd last size went into the table with that size, its low
    // half 0 as the pad.
    WriteChunk();

    MP4IntegerProperty* pBufferSize =
        FindIntegerField(m_pTrakAtom, "trak.mdia.minf.stbl.stsd.*.esds.decConfigDescr.bufferSizeDB");
    // Bit 0 of the options keeps the bit rates the caller set.
    const bool bitRates = !(options & 0x01);
    MP4IntegerProperty* pMaxBitrate =
        bitRates ? FindIntegerField(m_pTrakAtom, "trak.mdia.minf.stbl.stsd.*.esds.decConfigDescr.maxBitrate") : nullptr;
    MP4IntegerProperty* pAvgBitrate =
        bitRates ? FindIntegerField(m_pTrakAtom, "trak.mdia.minf.stbl.stsd.*.esds.decConfigDescr.avgBitrate") : nullptr;
    // The size figures of both fields come from one pass over the sizes.
    const SizeStatistics sizes = pBufferSize || pAvgBitrate ? GetSizeStatistics() : SizeStatistics{};

    // A 24-bit field: a larger sample says "as large as it gets" rather
    // than a wrapped, too small buffer.
    if (pBufferSize)
        pBufferSize->SetValue(std::min<uint32_t>(sizes.largest, 0xFFFFFF), 0);
    if (pMaxBitrate)
        pMaxBitrate->SetValue(GetMaxBitrate(), 0);
    if (pAvgBitrate)
        pAvgBitrate->SetValue(AvgBitrateOf(sizes.total), 0);

    // An empty track name goes, and its "udta" with it when nothing else
    // was in there.
    MP4Property* pNameValue = nullptr;
    if (m_pTrakAtom->FindProperty("trak.udta.name.value", &pNameValue) && pNameValue &&
        pNameValue->GetType() == KindBytes && static_cast<MP4BytesProperty*>(pNameValue)->GetValueSize(0) == 0) {
        MP4Atom* pNameAtom = m_pTrakAtom->FindAtom("trak.udta.name");
        MP4Atom* pUdtaAtom = pNameAtom ? pNameAtom->GetParentAtom() : nullptr;
        if (pUdtaAtom) {
            MP4File::DestroyChildAtom(pUdtaAtom, pNameAtom);
            if (pUdtaAtom->GetNumberOfChildAtoms() == 0 && pUdtaAtom->GetParentAtom())
                MP4File::DestroyChildAtom(pUdtaAtom->GetParentAtom(), pUdtaAtom);
        }
    }
}

void MP4Track::FinishSdtp()
{
    if (m_dependencyFlags.empty())
        return;
    // Samples written here after the last one with flags get 0 ("unknown"),
    // so that every byte stays with its sample.
    if (m_writeSampleId > 1)
        AlignDependencyFlags();
    if (m_dependencyFlags.empty())
        return;

    MP4Atom* pSdtpAtom = m_pTrakAtom->FindAtom("trak.mdia.minf.stbl.sdtp");
    if (!pSdtpAtom)
        pSdtpAtom = AddAtom("trak.mdia.minf.stbl", "sdtp");
    MP4Property* pData = nullptr;
    if (pSdtpAtom->FindProperty("sdtp.data", &pData) && pData && pData->GetType() == KindBytes)
        static_cast<MP4BytesProperty*>(pData)->SetValue(m_dependencyFlags.data(), uint32_t(m_dependencyFlags.size()),
                                                        0);

    // Dependency bytes are an extension of the AVC file format: the file
    // names that brand among its compatible ones, once.
    MP4Atom* pFtypAtom = m_pFile->FindAtom("ftyp");
    MP4Property* pBrands = nullptr;
    if (!pFtypAtom || !pFtypAtom->FindProperty("ftyp.compatibleBrands", &pBrands) || !pBrands ||
        pBrands->GetType() != KindString)
        return;
    MP4StringProperty* pCompatibleBrands = static_cast<MP4StringProperty*>(pBrands);
    uint32_t count = pCompatibleBrands->GetCount();
    for (uint32_t i = 0; i < count; i++) {
        const char* brand = pCompatibleBrands->GetValue(i);
        if (brand && std::strcmp(brand, "avc1") == 0)
            return;
    }
    pCompatibleBrands->SetCount(count + 1);
    pCompatibleBrands->SetValue("avc1", count);
}

// ---- Statistics -------------------------------------------------------------------------------

MP4Track::SizeStatistics MP4Track::GetSizeStatistics()
{
    // Sizes as the reader takes them (a PCM shared size of one frame's
    // bytes is one frame), in one pass for both figures.
    SizeStatistics stats;
    uint64_t maxSize = 0, total = 0;
    uint32_t fixedSize = m_pStszFixedSizeProperty ? SharedSizeFrames(m_pStszFixedSizeProperty->GetValue(0)) : 0;
    if (fixedSize != 0) {
        maxSize = fixedSize;
        total = uint64_t(fixedSize) * GetNumberOfSamples();
    } else if (m_stszSampleBits == 4 && !m_pStszFixedSizeProperty) {
        // Two sizes in each byte.
        uint32_t count = GetNumberOfSamples();
        uint32_t values = m_pStszSampleSizeProperty->GetCount();
        for (uint32_t i = 0; i < values; i++) {
            uint64_t byte = m_pStszSampleSizeProperty->GetValue(i);
            maxSize = std::max(maxSize, byte >> 4);
            total += byte >> 4;
            if (uint64_t(i) * 2 + 1 < count) {
                maxSize = std::max(maxSize, byte & 0x0F);
                total += byte & 0x0F;
            }
        }
    } else if (auto* pSizes = dynamic_cast<MP4Integer32Property*>(m_pStszSampleSizeProperty)) {
        // Sizes still held as bytes stay so: a change of tags finishes
        // every track and needs no other value of the table.
        MP4ColumnReader<MP4Integer32Property> sizes(*pSizes);
        for (uint32_t i = 0; i < sizes.Count(); i++) {
            uint32_t size = sizes.At(i);
            maxSize = std::max<uint64_t>(maxSize, size);
            total += size;
        }
    } else {
        uint32_t values = m_pStszSampleSizeProperty->GetCount();
        for (uint32_t i = 0; i < values; i++) {
            uint64_t size = m_pStszSampleSizeProperty->GetValue(i);
            maxSize = std::max(maxSize, size);
            total += size;
        }
    }
    stats.largest = uint32_t(std::min<uint64_t>(maxSize * m_bytesPerSample, UINT32_MAX));
    stats.total = total * m_bytesPerSample;
    return stats;
}

uint32_t MP4Track::GetMaxSampleSize()
{
    return GetSizeStatistics().largest;
}

uint64_t MP4Track::GetTotalOfSampleSizes()
{
    return GetSizeStatistics().total;
}

uint32_t MP4Track::GetAvgBitrate()
{
    return AvgBitrateOf(GetTotalOfSampleSizes());
}

uint32_t MP4Track::AvgBitrateOf(uint64_t total)
{
    uint64_t duration = GetDuration();
    if (duration == 0)
        return 0;
    double bits = double(total) * 8.0 * double(GetMediaTimeScale()) / double(duration);
    return uint32_t(uint64_t(std::ceil(bits)));
}

uint32_t MP4Track::GetMaxBitrate()
{
    // A window of one second that moves on by at most one sample per step.
    // For each sample that starts beyond the window, the bytes in the
    // window less the part of the last sample that the formula below takes
    // off become a candidate.
    uint64_t timeScale = GetMediaTimeScale();
    uint32_t count = GetNumberOfSamples();
    // Without a time scale the window has no length.
    if (timeScale == 0 || count == 0)
        return 0;

    // Sizes and start times in sample order, straight from the tables: the
    // same values the lookups give (a track of an hour holds hundreds of
    // thousands of samples, and this runs at every finish). Two walks of
    // the time to sample rows: one for the sample reached, one for the
    // window's first sample.
    auto* pSizes = dynamic_cast<MP4Integer32Property*>(m_pStszSampleSizeProperty);
    const uint32_t fixedSize = FixedSampleBytes();
    const bool directSizes = !fixedSize && m_stszSampleBits == 32 && pSizes && pSizes->GetCount() >= count;

    // A walk of the start times; the step to the next row of the table
    // stays out of the way of the one every sample takes.
    struct Times {
        MP4IntegerProperty* pCounts;
        MP4IntegerProperty* pDeltas;
        uint32_t numStts;
        uint32_t row = 0;
        uint64_t leftInRow = 0;
        uint64_t delta = 0;
        uint64_t next = 0;

        // The start time of the next sample of the walk.
        uint64_t startOfNext()
        {
            if (leftInRow == 0) [[unlikely]]
                nextRow();
            uint64_t start = next;
            next += delta;
            leftInRow--;
            return start;
        }
        void nextRow()
        {
            while (leftInRow == 0) {
                if (row >= numStts)
                    THROW_EXCEPTION("sample id out of range");
                leftInRow = uint32_t(pCounts->GetValue(row));
                delta = uint32_t(pDeltas->GetValue(row));
                row++;
            }
        }
    };
    const uint32_t numStts = uint32_t(m_pSttsCountProperty->GetValue(0));

    // The window holds samples first to id. One loop for each way of
    // getting a size, so that the loop of every sample holds no call.
    auto largestWindow = [&](auto sizeOf, auto frontSizeOf) {
        Times reached{m_pSttsSampleCountProperty, m_pSttsSampleDeltaProperty, numStts};
        Times front = reached;
        uint32_t first = 1;
        uint64_t windowStart = 0;
        uint32_t windowBytes = 0;
        uint32_t best = 0;
        uint64_t prevStart = 0;
        uint32_t prevSize = 0;

        for (uint32_t id = 1; id <= count; id++) {
            uint32_t size = sizeOf(id);
            uint64_t start = reached.startOfNext();
            if (id == 1)
                front.startOfNext();  // the window's first sample, at 0

            if (start < windowStart + timeScale) {
                windowBytes += size;
            } else {
                // The part taken off is at most the previous sample, which
                // is in the window, and the candidate beats the best so far
                // only when that part is less than what the window holds
                // beyond the best: a product tells, and the division is
                // made for a new best only. Where the product could wrap,
                // or the window holds less than that sample, the candidate
                // is worked out in full.
                uint64_t duration = start - prevStart;
                if (duration != 0) {
                    // The previous sample starts within the window or
                    // beyond its end; beyond it, none of it lies inside.
                    uint64_t inside = windowStart + timeScale > prevStart ? windowStart + timeScale - prevStart : 0;
                    if (duration > UINT32_MAX || windowBytes < prevSize) {
                        uint32_t part = uint32_t((inside * prevSize + duration - 1) / duration);
                        uint32_t candidate = windowBytes - part;
                        if (candidate > best)
                            best = candidate;
                    } else if (windowBytes > best && inside * prevSize <= uint64_t(windowBytes - best - 1) * duration) {
                        best = windowBytes - uint32_t((inside * prevSize + duration - 1) / duration);
                    }
                }
                windowBytes = windowBytes + size - frontSizeOf(first);
                first++;
                windowStart = front.startOfNext();
            }
            prevStart = start;
            prevSize = size;
        }
        return best;
    };
    uint32_t best = 0;
    if (fixedSize) {
        auto same = [fixedSize](uint32_t) { return fixedSize; };
        best = largestWindow(same, same);
    } else if (directSizes) {
        // The sizes a slice at a time, as the table holds them (rows still
        // held as bytes stay so): one reader for the sample reached, one
        // for the window's first sample.
        MP4ColumnReader<MP4Integer32Property> reached(*pSizes), front(*pSizes);
        const uint32_t bytesPerSample = m_bytesPerSample;
        auto reachedSize = [&](uint32_t id) { return reached.At(id - 1) * bytesPerSample; };
        auto frontSize = [&](uint32_t id) { return front.At(id - 1) * bytesPerSample; };
        best = largestWindow(reachedSize, frontSize);
    } else {
        auto lookUp = [this](uint32_t id) { return GetSampleSize(id); };
        best = largestWindow(lookUp, lookUp);
    }
    return best * 8;
}

}  // namespace mp4::impl
