// MP4File: edit lists, conversions between time scales, the duration per
// chunk and copying single samples between tracks and files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mp4/mp4.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The integer field of an edit, found through its path.
MP4IntegerProperty* FindEditField(MP4File& file, const char* path, uint32_t* pIndex)
{
    MP4Property* pProperty = nullptr;
    file.FindIntegerProperty(path, &pProperty, pIndex);
    return static_cast<MP4IntegerProperty*>(pProperty);
}

uint64_t GetEditField(MP4File& file, uint32_t trackId, uint32_t editId, const char* name)
{
    const char* path = file.MakeTrackEditName(trackId, editId, name);
    uint32_t index = 0;
    return FindEditField(file, path, &index)->GetValue(index);
}

// Stores a field of an edit. A 32-bit column (a version-0 list) that cannot
// hold the value gets the whole list moved to version 1 first, so no high
// bits are lost. An empty edit's media time (all ones) keeps its meaning in
// 32 bits and needs no move.
void SetEditField(MP4File& file, uint32_t trackId, uint32_t editId, const char* name, uint64_t value)
{
    const char* path = file.MakeTrackEditName(trackId, editId, name);
    file.CheckWriteAccess(__FILE__, __LINE__, "SetIntegerProperty");
    uint32_t index = 0;
    MP4IntegerProperty* pField = FindEditField(file, path, &index);

    bool emptyEditTime = std::strcmp(name, "mediaTime") == 0 && value == UINT64_MAX;
    if (pField->GetType() == KindInteger32 && value > UINT32_MAX && !emptyEditTime) {
        file.GetTrack(trackId)->WidenEditList();
        path = file.MakeTrackEditName(trackId, editId, name);
        pField = FindEditField(file, path, &index);
    }
    pField->SetValue(value, index);
}

// One sample read for a copy: its bytes (freed with the object) and what
// goes over with them. Durations and offsets go over as they are, in the
// source track's units; a duration other than MP4_INVALID_DURATION replaces
// the sample's own.
struct CopiedSample {
    uint8_t* pBytes = nullptr;
    uint32_t numBytes = 0;
    uint64_t duration = 0;
    uint64_t renderingOffset = 0;
    bool isSyncSample = false;
    bool hasDependencyFlags = false;
    uint32_t dependencyFlags = 0;

    CopiedSample(MP4Track& track, uint32_t sampleId, uint64_t newDuration)
    {
        track.ReadSample(sampleId, &pBytes, &numBytes, nullptr, &duration, &renderingOffset, &isSyncSample,
                         &hasDependencyFlags, &dependencyFlags);
        if (newDuration != MP4_INVALID_DURATION)
            duration = newDuration;
    }
    ~CopiedSample() { std::free(pBytes); }
    CopiedSample(const CopiedSample&) = delete;
    CopiedSample& operator=(const CopiedSample&) = delete;

    // Writes the given bytes (the sample's own or what was made of them) as
    // this sample to dstTrackId of dstFile, with the source's dependency
    // flags when it has them.
    void WriteAs(MP4File& dstFile, uint32_t dstTrackId, const uint8_t* pData, uint32_t dataSize) const
    {
        if (hasDependencyFlags)
            dstFile.WriteSampleDependency(dstTrackId, pData, dataSize, duration, renderingOffset, isSyncSample,
                                          dependencyFlags);
        else
            dstFile.WriteSample(dstTrackId, pData, dataSize, duration, renderingOffset, isSyncSample);
    }
};

}  // namespace

// ---- Conversions ---------------------------------------------------------------------------

uint64_t MP4File::ConvertFromMovieDuration(uint64_t duration, uint32_t timeScale)
{
    return MP4ConvertTime(duration, GetMovieTimeScale(), timeScale);
}

uint64_t MP4File::ConvertFromTrackTimestamp(uint32_t trackId, uint64_t timestamp, uint32_t timeScale)
{
    return MP4ConvertTime(timestamp, GetTrack(trackId)->GetMediaTimeScale(), timeScale);
}

uint64_t MP4File::ConvertToTrackTimestamp(uint32_t trackId, uint64_t timestamp, uint32_t timeScale)
{
    return MP4ConvertTime(timestamp, timeScale, GetTrack(trackId)->GetMediaTimeScale());
}

uint64_t MP4File::ConvertToTrackDuration(uint32_t trackId, uint64_t duration, uint32_t timeScale)
{
    return MP4ConvertTime(duration, timeScale, GetTrack(trackId)->GetMediaTimeScale());
}

// ---- Edit lists ----------------------------------------------------------------------------

uint32_t MP4File::AddTrackEdit(uint32_t trackId, uint32_t editId)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    return GetTrack(trackId)->AddEdit(editId);
}

void MP4File::DeleteTrackEdit(uint32_t trackId, uint32_t editId)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    GetTrack(trackId)->DeleteEdit(editId);
}

uint64_t MP4File::GetTrackNumberOfEdits(uint32_t trackId)
{
    return GetTrackIntegerValue(trackId, "edts.elst.entryCount");
}

uint64_t MP4File::GetTrackEditTotalDuration(uint32_t trackId, uint32_t editId)
{
    return GetTrack(trackId)->GetEditTotalDuration(editId);
}

uint64_t MP4File::GetTrackEditStart(uint32_t trackId, uint32_t editId)
{
    return GetTrack(trackId)->GetEditStart(editId);
}

char* MP4File::MakeTrackEditName(uint32_t trackId, uint32_t editId, const char* name)
{
    char* trakName = MakeTrackName(trackId, nullptr);
    if (!m_editPathBuffer) {
        m_editPathBuffer = static_cast<char*>(std::malloc(1024));
        if (!m_editPathBuffer)
            return nullptr;
    }
    std::snprintf(m_editPathBuffer, 1024, "%s.edts.elst.entries[%u].%s", trakName, unsigned(editId - 1), name);
    return m_editPathBuffer;
}

uint64_t MP4File::GetTrackEditMediaStart(uint32_t trackId, uint32_t editId)
{
    return GetEditField(*this, trackId, editId, "mediaTime");
}

void MP4File::SetTrackEditMediaStart(uint32_t trackId, uint32_t editId, uint64_t startTime)
{
    SetEditField(*this, trackId, editId, "mediaTime", startTime);
}

uint64_t MP4File::GetTrackEditDuration(uint32_t trackId, uint32_t editId)
{
    return GetEditField(*this, trackId, editId, "segmentDuration");
}

void MP4File::SetTrackEditDuration(uint32_t trackId, uint32_t editId, uint64_t duration)
{
    SetEditField(*this, trackId, editId, "segmentDuration", duration);
}

bool MP4File::GetTrackEditDwell(uint32_t trackId, uint32_t editId)
{
    return GetEditField(*this, trackId, editId, "mediaRate") == 0;
}

void MP4File::SetTrackEditDwell(uint32_t trackId, uint32_t editId, bool dwell)
{
    SetEditField(*this, trackId, editId, "mediaRate", dwell ? 0 : 1);
}

uint32_t MP4File::GetSampleIdFromEditTime(uint32_t trackId, uint64_t when, uint64_t* pStartTime, uint64_t* pDuration)
{
    return GetTrack(trackId)->GetSampleIdFromEditTime(when, pStartTime, pDuration);
}

// ---- Duration per chunk ----------------------------------------------------------------------

uint64_t MP4File::GetTrackDurationPerChunk(uint32_t trackId)
{
    return GetTrack(trackId)->GetDurationPerChunk();
}

void MP4File::AssignTrackDurationPerChunk(uint32_t trackId, uint64_t duration)
{
    GetTrack(trackId)->SetDurationPerChunk(duration);
}

// ---- Copying samples ---------------------------------------------------------------------------

void MP4File::CopyTrackSample(uint32_t srcTrackId, uint32_t srcSampleId, MP4File* dstFile, uint32_t dstTrackId,
                              uint64_t duration)
{
    CopiedSample sample(*GetTrack(srcTrackId), srcSampleId, duration);
    if (!dstFile)
        dstFile = this;
    if (dstTrackId == 0)
        dstTrackId = srcTrackId;
    sample.WriteAs(*dstFile, dstTrackId, sample.pBytes, sample.numBytes);
}

void MP4File::EncAndCopySample(MP4File* srcFile, uint32_t srcTrackId, uint32_t srcSampleId,
                               EncryptSampleCallback callback, uint32_t callbackValue, MP4File* dstFile,
                               uint32_t dstTrackId, uint64_t duration)
{
    ASSERT(srcFile);
    // Checked before the sample is read, so a refusal leaves no buffer behind.
    ASSERT(callback);
    CopiedSample sample(*srcFile->GetTrack(srcTrackId), srcSampleId, duration);
    if (!dstFile)
        dstFile = srcFile;
    if (dstTrackId == 0)
        dstTrackId = srcTrackId;

    uint32_t encryptedSize = 0;
    uint8_t* pEncrypted = nullptr;
    if (callback(callbackValue, sample.numBytes, sample.pBytes, &encryptedSize, &pEncrypted) != 0)
        globalLog.printError("%s(%s,%s) Can't encrypt the sample and add its header %u", "EncAndCopySample",
                             srcFile->GetLogName(), dstFile->GetLogName(), srcSampleId);
    // The callback's block comes from the system allocator, which is what
    // MP4ReleaseMemory gives back to.
    MP4Block<> encrypted(pEncrypted);
    sample.WriteAs(*dstFile, dstTrackId, encrypted.get(), encryptedSize);
}

}  // namespace mp4::impl
