// MP4Track, the reading half: from a sample id to its chunk, its place in a
// file, its size, times, composition offset, sync and dependency flags;
// reading a sample (or a piece of one) from the movie file or from a file
// named by a data reference; the sample at a time; whole chunks for the
// optimizer.
//
// Samples are mostly read in order, so every per-sample lookup keeps a
// cursor ("stts", "ctts", "stsc" rows and the offset within the current
// chunk): reading the next sample costs a few table reads however long the
// track is. Only a jump backwards walks a table from its first row again.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/io.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"

namespace mp4::impl {

using mp4::platform::io::MODE_READ;
using mp4::platform::io::pathIsFile;

namespace {

// The address of this byte is the inaccessible marker; it is only compared.
char g_inaccessibleMarker;

}  // namespace

File* MP4Track::InaccessibleFile()
{
    return reinterpret_cast<File*>(&g_inaccessibleMarker);
}

void MP4Track::CheckSampleId(uint32_t sampleId, const char* function)
{
    if (sampleId == 0)
        throw new Exception("sample id out of range", __FILE__, __LINE__, function);
}

void MP4Track::CheckReadRange(File* file, uint64_t offset, uint64_t size, const char* what)
{
    uint64_t fileSize = m_pFile->GetSize(file);
    if (offset > fileSize || size > fileSize - offset) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "%s at offset 0x%" PRIx64 " size %" PRIu64 " lies beyond the end of the file (%" PRIu64 " bytes)",
                      what, offset, size, fileSize);
        THROW_EXCEPTION(text);
    }
}

// ---- Reading samples --------------------------------------------------------------------

void MP4Track::ReadSample(uint32_t sampleId, uint8_t** ppBytes, uint32_t* pNumBytes, uint64_t* pStartTime,
                          uint64_t* pDuration, uint64_t* pRenderingOffset, bool* pIsSyncSample,
                          bool* pHasDependencyFlags, uint32_t* pDependencyFlags)
{
    if (sampleId == 0)
        THROW_EXCEPTION("sample id can't be zero");
    ASSERT(ppBytes);
    ASSERT(pNumBytes);

    if (pHasDependencyFlags)
        *pHasDependencyFlags = !m_dependencyFlags.empty();
    if (pDependencyFlags) {
        if (m_dependencyFlags.empty()) {
            *pDependencyFlags = 0;
        } else {
            if (sampleId > m_dependencyFlags.size())
                THROW_EXCEPTION("sample id > sdtp logsize");
            *pDependencyFlags = m_dependencyFlags[sampleId - 1];
        }
    }

    // A sample of the chunk still being collected is not on disk yet, nor
    // in "stsc" and the chunk offsets. The open chunk counts its samples,
    // not its bytes: one of samples without bytes has no buffer either.
    if (m_chunkSamples && sampleId >= m_writeSampleId - m_chunkSamples)
        WriteChunk();

    File* file = GetSampleFile(sampleId);
    if (file == InaccessibleFile())
        THROW_EXCEPTION("sample is located in an inaccessible file");

    uint64_t fileOffset = GetSampleFileOffset(sampleId);
    uint32_t sampleSize = GetSampleSize(sampleId);
    CheckReadRange(file, fileOffset, sampleSize, "sample");

    if (*ppBytes && *pNumBytes < sampleSize)
        THROW_EXCEPTION("sample buffer is too small");
    *pNumBytes = sampleSize;

    globalLog.printVerbose3("\"%s\": ReadSample: track %u id %u offset 0x%" PRIx64 " size %u (0x%x)",
                            m_pFile->GetLogName(), m_trackId, sampleId, fileOffset, sampleSize, sampleSize);

    bool allocated = false;
    if (!*ppBytes && sampleSize) {
        *ppBytes = static_cast<uint8_t*>(MP4Malloc(sampleSize));
        allocated = true;
    }

    uint64_t oldPosition = m_pFile->GetPosition(file);
    try {
        m_pFile->SetPosition(fileOffset, file);
        m_pFile->ReadBytes(*ppBytes, sampleSize, file);

        if (pStartTime || pDuration) {
            GetSampleTimes(sampleId, pStartTime, pDuration);
            globalLog.printVerbose3("\"%s\": ReadSample:  start %" PRIu64 " duration %" PRId64, m_pFile->GetLogName(),
                                    pStartTime ? *pStartTime : 0, int64_t(pDuration ? *pDuration : 0));
        }
        if (pRenderingOffset) {
            *pRenderingOffset = GetSampleRenderingOffset(sampleId);
            globalLog.printVerbose3("\"%s\": ReadSample:  renderingOffset %" PRId64, m_pFile->GetLogName(),
                                    int64_t(*pRenderingOffset));
        }
        if (pIsSyncSample) {
            *pIsSyncSample = IsSyncSample(sampleId);
            globalLog.printVerbose3("\"%s\": ReadSample:  isSyncSample %u", m_pFile->GetLogName(),
                                    unsigned(*pIsSyncSample));
        }
    } catch (Exception*) {
        if (allocated) {
            MP4ReleaseMemory(*ppBytes);
            *ppBytes = nullptr;
        }
        if (m_pFile->IsWriteMode())
            m_pFile->SetPosition(oldPosition, file);
        throw;
    }

    // Appending goes on where it was.
    if (m_pFile->IsWriteMode())
        m_pFile->SetPosition(oldPosition, file);
}

void MP4Track::ReadSampleFragment(uint32_t sampleId, uint32_t offset, uint16_t length, uint8_t* pDest)
{
    if (sampleId == 0)
        THROW_EXCEPTION("invalid sample id");

    if (sampleId != m_fragmentSampleId) {
        MP4ReleaseMemory(m_fragmentSample);
        m_fragmentSample = nullptr;
        m_fragmentSampleSize = 0;
        m_fragmentSampleId = 0;
        ReadSample(sampleId, &m_fragmentSample, &m_fragmentSampleSize);
        m_fragmentSampleId = sampleId;
    }

    if (uint64_t(offset) + length > m_fragmentSampleSize)
        THROW_EXCEPTION("offset and/or length are too large");
    if (length)
        std::memcpy(pDest, m_fragmentSample + offset, length);
}

File* MP4Track::GetSampleFile(uint32_t sampleId)
{
    uint32_t stscIndex = GetSampleStscIndex(sampleId);
    uint32_t stsdIndex = uint32_t(m_pStscDescriptionIndexProperty->GetValue(stscIndex));

    if (m_sampleFileStsdIndex != 0 && m_sampleFileStsdIndex == stsdIndex)
        return m_sampleFile;

    MP4Atom* pStsdAtom = m_pTrakAtom->FindAtom("trak.mdia.minf.stbl.stsd");
    ASSERT(pStsdAtom);
    MP4Atom* pStsdEntryAtom = pStsdAtom->GetChildAtom(stsdIndex - 1);
    ASSERT(pStsdEntryAtom);

    MP4Property* pDrefIndexProperty = nullptr;
    if (!pStsdEntryAtom->FindProperty("*.dataReferenceIndex", &pDrefIndexProperty) || !pDrefIndexProperty ||
        pDrefIndexProperty->GetType() != KindInteger16)
        THROW_EXCEPTION("invalid stsd entry");
    uint32_t drefIndex = uint32_t(static_cast<MP4IntegerProperty*>(pDrefIndexProperty)->GetValue(0));

    MP4Atom* pDrefAtom = m_pTrakAtom->FindAtom("trak.mdia.minf.dinf.dref");
    ASSERT(pDrefAtom);
    MP4Atom* pUrlAtom = pDrefAtom->GetChildAtom(drefIndex - 1);
    ASSERT(pUrlAtom);

    File* result = nullptr;
    if (std::strcmp(pUrlAtom->GetType(), "url ") == 0 && !(pUrlAtom->CurrentFlags() & 1)) {
        MP4Property* pLocationProperty = nullptr;
        // The assertion's text is reported as it stands.
        // clang-format off
        ASSERT(pUrlAtom->FindProperty( "*.location", (MP4Property**)&pLocationProperty));
        // clang-format on
        ASSERT(pLocationProperty);
        const char* url = pLocationProperty->GetType() == KindString
                              ? static_cast<MP4StringProperty*>(pLocationProperty)->GetValue(0)
                              : nullptr;
        if (!url)
            url = "";
        globalLog.printVerbose3("\"%s\": dref url = %s", m_pFile->GetLogName(), url);

        // "file:" then the path; "file://host/path" and "file:///path" both
        // give /path. Anything else cannot be reached.
        const char* path = nullptr;
        if (std::strncmp(url, "file:", 5) == 0) {
            path = url + 5;
            if (std::strncmp(path, "//", 2) == 0)
                path = std::strchr(path + 2, '/');
        }

        result = InaccessibleFile();
        // Only a regular file: a data reference naming a device, a FIFO or a
        // directory would block or fail in odd ways when opened.
        if (path && *path && pathIsFile(path)) {
            File* external = new File(path, MODE_READ);
            if (external->open())
                delete external;
            else
                result = external;
        }
    }

    if (m_sampleFile && m_sampleFile != InaccessibleFile())
        delete m_sampleFile;
    m_sampleFileStsdIndex = stsdIndex;
    m_sampleFile = result;
    return result;
}

// ---- Sizes and offsets ------------------------------------------------------------------

uint32_t MP4Track::SharedSizeFrames(uint32_t sharedSize) const
{
    // Uncompressed PCM counts its sizes in sample frames (QuickTime writes
    // 1, this library the frames of each sample). ffmpeg writes the size of
    // one frame in bytes instead, for samples of one frame each: a shared
    // size equal to the bytes per frame is that one frame. The writer never
    // stores that value for samples of as many frames (it keeps their sizes
    // in the table), so the reading is the same for every file.
    if (m_bytesPerSample > 1 && sharedSize == m_bytesPerSample)
        return 1;
    return sharedSize;
}

uint32_t MP4Track::FixedSampleBytes()
{
    uint32_t fixedSize = m_pStszFixedSizeProperty ? m_pStszFixedSizeProperty->GetValue(0) : 0;
    return SharedSizeFrames(fixedSize) * m_bytesPerSample;
}

uint32_t MP4Track::GetSampleSize(uint32_t sampleId)
{
    CheckSampleId(sampleId, "GetSampleSize");
    if (sampleId > GetNumberOfSamples())
        THROW_EXCEPTION("sample id out of range");

    if (uint32_t fixedSize = FixedSampleBytes())
        return fixedSize;
    if (m_stszSampleBits == 4) {
        uint8_t value = uint8_t(m_pStszSampleSizeProperty->GetValue((sampleId - 1) / 2));
        uint32_t size = (sampleId & 1) ? (value >> 4) : (value & 0x0F);
        return size * m_bytesPerSample;
    }
    return uint32_t(m_pStszSampleSizeProperty->GetValue(sampleId - 1)) * m_bytesPerSample;
}

uint64_t MP4Track::GetSampleFileOffset(uint32_t sampleId)
{
    CheckSampleId(sampleId, "GetSampleFileOffset");
    uint32_t stscIndex = GetSampleStscIndex(sampleId);
    uint32_t firstChunk = uint32_t(m_pStscFirstChunkProperty->GetValue(stscIndex));
    uint32_t samplesPerChunk = uint32_t(m_pStscSamplesPerChunkProperty->GetValue(stscIndex));
    uint32_t firstSample = uint32_t(m_pStscFirstSampleProperty->GetValue(stscIndex));

    // The row was checked on the way: samplesPerChunk is not 0 and
    // firstSample is at most sampleId.
    uint32_t n = sampleId - firstSample;
    uint64_t chunkId64 = uint64_t(firstChunk) + n / samplesPerChunk;
    if (chunkId64 > UINT32_MAX)
        THROW_EXCEPTION("sample id out of range");
    uint32_t chunkId = uint32_t(chunkId64);
    uint32_t positionInChunk = n % samplesPerChunk;
    uint64_t chunkOffset = m_pChunkOffsetProperty->GetValue(chunkId - 1);

    // The sizes of the samples before this one in its chunk, from the last
    // sample looked up when it lies earlier in the same chunk.
    uint32_t fromSample = sampleId - positionInChunk;
    uint64_t offset = chunkOffset;
    if (m_offsetCacheSampleId && m_offsetCacheChunkId == chunkId && m_offsetCacheChunkOffset == chunkOffset &&
        m_offsetCacheSampleId >= fromSample && m_offsetCacheSampleId <= sampleId) {
        fromSample = m_offsetCacheSampleId;
        offset = m_offsetCacheOffset;
    }

    uint64_t before = 0;
    uint32_t fixedSize = FixedSampleBytes();
    if (fixedSize != 0 && fromSample < sampleId) {
        // Every sample has the same size: no walk over the chunk.
        GetSampleSize(sampleId - 1);  // refuses ids beyond the table
        before = uint64_t(sampleId - fromSample) * fixedSize;
    } else {
        for (uint32_t id = fromSample; id < sampleId; id++)
            before += GetSampleSize(id);
    }
    if (__builtin_add_overflow(offset, before, &offset))
        THROW_EXCEPTION("sample offset out of range");

    m_offsetCacheSampleId = sampleId;
    m_offsetCacheChunkId = chunkId;
    m_offsetCacheChunkOffset = chunkOffset;
    m_offsetCacheOffset = offset;
    return offset;
}

// ---- Sample-to-chunk ------------------------------------------------------------------------

void MP4Track::CheckStscRow(uint32_t row)
{
    // Rows below the mark were checked already; rows are checked in order,
    // each against the one before it.
    while (m_stscCheckedRows <= row) {
        uint32_t r = m_stscCheckedRows;
        uint32_t samplesPerChunk = uint32_t(m_pStscSamplesPerChunkProperty->GetValue(r));
        if (samplesPerChunk == 0)
            THROW_EXCEPTION("sample-to-chunk entry " + std::to_string(r) + " has no samples per chunk");
        if (r > 0) {
            uint64_t firstChunk = m_pStscFirstChunkProperty->GetValue(r);
            uint64_t prevFirstChunk = m_pStscFirstChunkProperty->GetValue(r - 1);
            uint64_t prevFirstSample = m_pStscFirstSampleProperty->GetValue(r - 1);
            uint64_t prevSamplesPerChunk = m_pStscSamplesPerChunkProperty->GetValue(r - 1);
            // Each row must start at a later chunk, and the first sample
            // derived for it must not have wrapped around 32 bits.
            if (firstChunk <= prevFirstChunk || prevFirstSample + (firstChunk - prevFirstChunk) * prevSamplesPerChunk !=
                                                    m_pStscFirstSampleProperty->GetValue(r))
                THROW_EXCEPTION("sample-to-chunk entries out of order at entry " + std::to_string(r));
        }
        m_stscCheckedRows = r + 1;
    }
}

uint32_t MP4Track::FindStscRow(uint32_t id, bool byChunk, const char* function)
{
    MP4IntegerProperty* pKey = byChunk ? m_pStscFirstChunkProperty : m_pStscFirstSampleProperty;
    uint32_t numStscs = m_pStscCountProperty->GetValue(0);

    uint32_t stscIndex = 0;
    if (m_stscCacheIndex < numStscs && m_stscCacheIndex < m_stscCheckedRows && pKey->GetValue(m_stscCacheIndex) <= id) {
        stscIndex = m_stscCacheIndex;
    } else {
        CheckStscRow(0);
        if (pKey->GetValue(0) > id) {
            m_stscCacheIndex = 0;
            throw new Exception("assert failure: (stscIndex != 0)", __FILE__, __LINE__, function);
        }
    }
    while (stscIndex + 1 < numStscs) {
        CheckStscRow(stscIndex + 1);
        if (pKey->GetValue(stscIndex + 1) > id)
            break;
        stscIndex++;
    }
    m_stscCacheIndex = stscIndex;
    return stscIndex;
}

uint32_t MP4Track::GetSampleStscIndex(uint32_t sampleId)
{
    CheckSampleId(sampleId, "GetSampleStscIndex");
    if (m_pStscCountProperty->GetValue(0) == 0)
        THROW_EXCEPTION("No data chunks exist");
    return FindStscRow(sampleId, false, "GetSampleStscIndex");
}

uint32_t MP4Track::GetChunkStscIndex(uint32_t chunkId)
{
    ASSERT(chunkId);
    uint32_t numStscs = m_pStscCountProperty->GetValue(0);
    ASSERT(numStscs > 0);
    return FindStscRow(chunkId, true, "GetChunkStscIndex");
}

uint32_t MP4Track::GetNumberOfChunks()
{
    return m_pChunkOffsetProperty->GetCount();
}

namespace {

// The first sample of a chunk, from its "stsc" row.
uint32_t ChunkFirstSample(uint32_t chunkId, uint64_t firstChunk, uint64_t samplesPerChunk, uint64_t firstSample)
{
    uint64_t sampleId = firstSample + (chunkId - firstChunk) * samplesPerChunk;
    if (sampleId > UINT32_MAX)
        THROW_EXCEPTION("sample id out of range");
    return uint32_t(sampleId);
}

}  // namespace

uint64_t MP4Track::GetChunkTime(uint32_t chunkId)
{
    uint32_t stscIndex = GetChunkStscIndex(chunkId);
    uint32_t sampleId = ChunkFirstSample(chunkId, m_pStscFirstChunkProperty->GetValue(stscIndex),
                                         m_pStscSamplesPerChunkProperty->GetValue(stscIndex),
                                         m_pStscFirstSampleProperty->GetValue(stscIndex));
    uint64_t chunkTime = 0;
    GetSampleTimes(sampleId, &chunkTime, nullptr);
    return chunkTime;
}

uint32_t MP4Track::GetChunkSize(uint32_t chunkId)
{
    uint32_t stscIndex = GetChunkStscIndex(chunkId);
    uint32_t samplesPerChunk = uint32_t(m_pStscSamplesPerChunkProperty->GetValue(stscIndex));
    uint32_t sampleId = ChunkFirstSample(chunkId, m_pStscFirstChunkProperty->GetValue(stscIndex), samplesPerChunk,
                                         m_pStscFirstSampleProperty->GetValue(stscIndex));
    uint64_t lastSampleId = uint64_t(sampleId) + samplesPerChunk - 1;
    if (lastSampleId > UINT32_MAX)
        THROW_EXCEPTION("sample id out of range");

    uint64_t chunkSize = 0;
    uint32_t fixedSize = FixedSampleBytes();
    if (fixedSize != 0) {
        GetSampleSize(uint32_t(lastSampleId));  // refuses ids beyond the table
        chunkSize = uint64_t(samplesPerChunk) * fixedSize;
    } else {
        for (uint64_t id = sampleId; id <= lastSampleId; id++)
            chunkSize += GetSampleSize(uint32_t(id));
    }
    if (chunkSize > UINT32_MAX)
        THROW_EXCEPTION("chunk " + std::to_string(chunkId) + " is larger than 4 GB");
    return uint32_t(chunkSize);
}

void MP4Track::ReadChunk(uint32_t chunkId, uint8_t** ppChunk, uint32_t* pChunkSize)
{
    ASSERT(chunkId);
    ASSERT(ppChunk);
    ASSERT(pChunkSize);

    uint64_t chunkOffset = m_pChunkOffsetProperty->GetValue(chunkId - 1);
    *pChunkSize = GetChunkSize(chunkId);
    CheckReadRange(nullptr, chunkOffset, *pChunkSize, "chunk");
    *ppChunk = static_cast<uint8_t*>(MP4Malloc(*pChunkSize));

    globalLog.printVerbose3("\"%s\": ReadChunk: track %u id %u offset 0x%" PRIx64 " size %u (0x%x)",
                            m_pFile->GetLogName(), m_trackId, chunkId, chunkOffset, *pChunkSize, *pChunkSize);

    uint64_t oldPosition = m_pFile->GetPosition();
    try {
        m_pFile->SetPosition(chunkOffset);
        m_pFile->ReadBytes(*ppChunk, *pChunkSize);
    } catch (Exception*) {
        MP4ReleaseMemory(*ppChunk);
        *ppChunk = nullptr;
        if (m_pFile->IsWriteMode())
            m_pFile->SetPosition(oldPosition);
        throw;
    }
    if (m_pFile->IsWriteMode())
        m_pFile->SetPosition(oldPosition);
}

void MP4Track::RewriteChunk(uint32_t chunkId, const uint8_t* pChunk, uint32_t chunkSize)
{
    // The new place must fit the offset column before anything is written:
    // a 32-bit "stco" would keep a wrapped offset.
    uint64_t chunkOffset = m_pFile->GetPosition();
    CheckChunkOffset(chunkOffset);
    m_pFile->WriteBytes(pChunk, chunkSize);
    m_pChunkOffsetProperty->SetValue(chunkOffset, chunkId - 1);
    globalLog.printVerbose3("\"%s\": RewriteChunk: track %u id %u offset 0x%" PRIx64 " size %u (0x%x)",
                            m_pFile->GetLogName(), m_trackId, chunkId, chunkOffset, chunkSize, chunkSize);
}

// ---- Times ---------------------------------------------------------------------------------

void MP4Track::GetSampleTimes(uint32_t sampleId, uint64_t* pStartTime, uint64_t* pDuration)
{
    CheckSampleId(sampleId, "GetSampleTimes");
    uint32_t numStts = m_pSttsCountProperty->GetValue(0);

    uint32_t sttsIndex;
    uint32_t sid;
    uint64_t elapsed;
    if (m_sttsCacheFirstSample != 0 && m_sttsCacheFirstSample <= sampleId) {
        sttsIndex = m_sttsCacheIndex;
        sid = m_sttsCacheFirstSample;
        elapsed = m_sttsCacheStart;
    } else {
        m_sttsCacheIndex = 0;
        sttsIndex = 0;
        sid = 1;
        elapsed = 0;
    }

    for (; sttsIndex < numStts; sttsIndex++) {
        uint32_t sampleCount = uint32_t(m_pSttsSampleCountProperty->GetValue(sttsIndex));
        uint32_t sampleDelta = uint32_t(m_pSttsSampleDeltaProperty->GetValue(sttsIndex));
        if (uint64_t(sid) + sampleCount - 1 >= sampleId) {
            if (pStartTime)
                *pStartTime = elapsed + uint64_t(sampleId - sid) * sampleDelta;
            if (pDuration)
                *pDuration = sampleDelta;
            m_sttsCacheIndex = sttsIndex;
            m_sttsCacheFirstSample = sid;
            m_sttsCacheStart = elapsed;
            return;
        }
        elapsed += uint64_t(sampleCount) * sampleDelta;
        // Past 2^32 samples no id can lie further on.
        if (uint64_t(sid) + sampleCount > UINT32_MAX)
            break;
        sid += sampleCount;
    }
    THROW_EXCEPTION("sample id out of range");
}

uint32_t MP4Track::GetSampleIdFromTime(uint64_t when, bool wantSyncSample)
{
    uint32_t numStts = m_pSttsCountProperty->GetValue(0);
    if (numStts == 0)
        THROW_EXCEPTION("time out of range");

    uint32_t sid = 1;
    uint64_t elapsed = 0;
    for (uint32_t sttsIndex = 0; sttsIndex < numStts; sttsIndex++) {
        uint32_t sampleCount = uint32_t(m_pSttsSampleCountProperty->GetValue(sttsIndex));
        uint32_t sampleDelta = uint32_t(m_pSttsSampleDeltaProperty->GetValue(sttsIndex));
        if (sampleDelta == 0 && sttsIndex < numStts - 1)
            globalLog.printWarning("%s: \"%s\": Zero sample duration, stts entry %u", "GetSampleIdFromTime",
                                   m_pFile->GetLogName(), sttsIndex);

        uint64_t d = uint64_t(sampleCount) * sampleDelta;
        if (when - elapsed <= d) {
            uint32_t sampleId = sid;
            if (sampleDelta)
                sampleId = uint32_t(sid + (when - elapsed) / sampleDelta);
            if (wantSyncSample && m_pStssCountProperty)
                return GetNextSyncSample(sampleId);
            return sampleId;
        }
        elapsed += d;
        sid += sampleCount;
    }
    THROW_EXCEPTION("time out of range");
}

uint32_t MP4Track::GetSampleCttsIndex(uint32_t sampleId, uint32_t* pFirstSampleId)
{
    CheckSampleId(sampleId, "GetSampleCttsIndex");
    uint32_t numCtts = m_pCttsCountProperty->GetValue(0);

    uint32_t cttsIndex;
    uint32_t sid;
    if (m_cttsCacheFirstSample != 0 && m_cttsCacheFirstSample <= sampleId) {
        cttsIndex = m_cttsCacheIndex;
        sid = m_cttsCacheFirstSample;
    } else {
        m_cttsCacheIndex = 0;
        cttsIndex = 0;
        sid = 1;
    }

    for (; cttsIndex < numCtts; cttsIndex++) {
        uint32_t sampleCount = uint32_t(m_pCttsSampleCountProperty->GetValue(cttsIndex));
        if (uint64_t(sid) + sampleCount - 1 >= sampleId) {
            if (pFirstSampleId)
                *pFirstSampleId = sid;
            m_cttsCacheIndex = cttsIndex;
            m_cttsCacheFirstSample = sid;
            return cttsIndex;
        }
        if (uint64_t(sid) + sampleCount > UINT32_MAX)
            break;
        sid += sampleCount;
    }
    THROW_EXCEPTION("sample id out of range");
}

uint64_t MP4Track::GetSampleRenderingOffset(uint32_t sampleId)
{
    CheckSampleId(sampleId, "GetSampleRenderingOffset");
    if (!m_pCttsCountProperty || m_pCttsCountProperty->GetValue(0) == 0)
        return 0;
    uint32_t cttsIndex = GetSampleCttsIndex(sampleId);
    return uint32_t(m_pCttsSampleOffsetProperty->GetValue(cttsIndex));
}

bool MP4Track::IsSyncSample(uint32_t sampleId)
{
    CheckSampleId(sampleId, "IsSyncSample");
    if (!m_pStssCountProperty)
        return true;

    int64_t low = 0;
    int64_t high = int64_t(m_pStssCountProperty->GetValue(0)) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        uint64_t syncSampleId = m_pStssSampleProperty->GetValue(uint32_t(middle));
        if (sampleId == syncSampleId)
            return true;
        if (sampleId > syncSampleId)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

uint32_t MP4Track::GetNextSyncSample(uint32_t sampleId)
{
    CheckSampleId(sampleId, "GetNextSyncSample");
    if (!m_pStssCountProperty)
        return sampleId;
    uint32_t numStss = m_pStssCountProperty->GetValue(0);
    for (uint32_t stssIndex = 0; stssIndex < numStss; stssIndex++) {
        uint32_t syncSampleId = uint32_t(m_pStssSampleProperty->GetValue(stssIndex));
        if (syncSampleId >= sampleId)
            return syncSampleId;
    }
    return 0;
}

uint64_t MP4Track::ToMovieDuration(uint64_t duration)
{
    uint32_t mediaTimeScale = GetMediaTimeScale();
    if (mediaTimeScale == 0)
        THROW_EXCEPTION("division by zero");
    return duration * m_pFile->GetMovieTimeScale() / mediaTimeScale;
}

}  // namespace mp4::impl
