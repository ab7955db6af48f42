// MP4File: finishing and closing a file that was created or modified,
// optimizing (movie box first, chunks interleaved by time) and dumping.
//
// A modified file is finished by the in-place protocol of file_modify.cpp.
// An optimized file is written beside the file it replaces (the source, or
// a named destination) and takes its name only when it is complete and on
// storage; on any failure nothing of it is left and the source is untouched.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "platform/file_ops.h"
#include "platform/io.h"
#include "src/box/atoms.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

using mp4::platform::io::isOwnReplacement;
using mp4::platform::io::lastErrorCode;
using mp4::platform::io::lastErrorText;
using mp4::platform::io::MODE_CREATE;
using mp4::platform::io::MODE_READ;
using mp4::platform::io::renamePath;
using mp4::platform::io::ReplacementFile;
using mp4::platform::io::samePath;
using mp4::platform::io::StandardFileProvider;

namespace {

// Takes the box out of its parent's children and deletes it with its subtree.
void RemoveAtom(MP4Atom* pAtom)
{
    MP4Atom* pParent = pAtom->GetParentAtom();
    ASSERT(pParent);
    if (!MP4File::DestroyChildAtom(pParent, pAtom))
        ASSERT(false);
}

}  // namespace

// ---- Finishing and closing ------------------------------------------------------------------

void MP4File::FinishWrite(uint32_t flags)
{
    // Empty metadata boxes are dropped: an item list without items, a
    // "meta" holding nothing but its handler, an empty movie name, and the
    // user-data box when nothing is left in it.
    if (MP4Atom* pIlst = FindAtom("moov.udta.meta.ilst"); pIlst && pIlst->GetNumberOfChildAtoms() == 0)
        RemoveAtom(pIlst);
    if (MP4Atom* pMeta = FindAtom("moov.udta.meta")) {
        uint32_t n = pMeta->GetNumberOfChildAtoms();
        if (n == 0 || (n == 1 && std::strcmp(pMeta->GetChildAtom(0)->GetType(), "hdlr") == 0))
            RemoveAtom(pMeta);
    }
    if (MP4Atom* pName = FindAtom("moov.udta.name")) {
        MP4Property* pValue = nullptr;
        FindBytesProperty("moov.udta.name.value", &pValue);
        if (static_cast<MP4BytesProperty*>(pValue)->GetValueSize(0) == 0)
            RemoveAtom(pName);
    }
    if (MP4Atom* pUdta = FindAtom("moov.udta"); pUdta && pUdta->GetNumberOfChildAtoms() == 0)
        RemoveAtom(pUdta);

    // Every track writes its open chunk and completes its tables.
    for (uint32_t i = 0; i < m_pTracks.Size(); i++)
        m_pTracks[i]->FinishWrite(flags);

    if (m_modifying) {
        FinishModifiedWrite();
        return;
    }
    m_pRootAtom->FinishWrite();

    // A layout that ends before the old end of the file: the tail is covered
    // by a free box rather than cut off (a gap below 8 bytes gets an 8-byte
    // box and the file grows by the difference).
    uint64_t position = GetPosition();
    uint64_t size = GetSize();
    if (position < size) {
        uint64_t gap = size - position;
        std::unique_ptr<MP4Atom> freeAtom(MP4Atom::CreateAtom(*this, nullptr, "free"));
        freeAtom->SetSize(gap >= 8 ? gap - 8 : 0);
        freeAtom->SetParentAtom(m_pRootAtom);
        m_pRootAtom->AddChildAtom(freeAtom.get());
        MP4Atom* pFreeAtom = freeAtom.release();  // the root's now
        pFreeAtom->Write();
    }
}

void MP4File::Close(uint32_t flags)
{
    if (m_file) {
        if (m_file->mode() != MODE_READ) {
            SetIntegerProperty("moov.mvhd.modificationTime", MP4TimestampNow());
            FinishWrite(flags);
            // The last buffered bytes reach the system here: a failure to
            // write them is a failure of the close, not a silent loss.
            if (m_file->close())
                THROW_PLATFORM_EXCEPTION("close of \"" + GetFilename() + "\" failed: " + lastErrorText(),
                                         lastErrorCode());
        }
        delete m_file;
    }
    m_file = nullptr;
}

void MP4File::Dump(bool dumpImplicits)
{
    globalLog.dump(0, MP4_LOG_VERBOSE1, "\"%s\": Dumping meta-information...", GetFilename().c_str());
    ASSERT(m_pRootAtom);
    m_pRootAtom->Dump(0, dumpImplicits);
}

// ---- Optimizing ------------------------------------------------------------------------------

void MP4File::Rename(const char* oldFileName, const char* newFileName)
{
    if (renamePath(oldFileName, newFileName))
        THROW_PLATFORM_EXCEPTION(lastErrorText(), lastErrorCode());
}

namespace {

// The chunk offset column of a track: "stco" (32-bit) or "co64".
MP4IntegerProperty* ChunkOffsets(MP4Track& track, bool* is32)
{
    MP4Atom* pTrak = track.GetTrakAtom();
    MP4Property* pProperty = nullptr;
    if (pTrak->FindProperty("trak.mdia.minf.stbl.stco.entries.chunkOffset", &pProperty))
        *is32 = true;
    else if (pTrak->FindProperty("trak.mdia.minf.stbl.co64.entries.chunkOffset", &pProperty))
        *is32 = false;
    ASSERT(pProperty);
    return static_cast<MP4IntegerProperty*>(pProperty);
}

uint64_t TotalChunkBytes(MP4File& file)
{
    uint64_t total = 0;
    for (uint32_t t = 0; t < file.GetNumberOfTracks(); t++) {
        MP4Track& track = *file.GetTrackAt(t);
        uint32_t chunks = track.GetNumberOfChunks();
        for (uint32_t c = 1; c <= chunks; c++)
            total += track.GetChunkSize(c);
    }
    return total;
}

// One chunk to copy, in target order.
struct ChunkCopy {
    MP4IntegerProperty* offsets;
    uint32_t chunkId;
    uint32_t size;
    uint64_t sourceOffset;
    uint64_t targetOffset;
};

// Copies the chunks as ranges of the source file: chunks that lie one after
// the other in the source go in one copy, which the file layer makes inside
// the kernel where it can.
class ChunkCopier {
public:
    ChunkCopier(MP4File& file, File* source, File* target) : m_file(file), m_source(source), m_target(target) {}

    void Copy(uint64_t sourceOffset, uint64_t size)
    {
        if (size == 0)
            return;
        if (m_pendingSize && sourceOffset == m_pendingStart + m_pendingSize) {
            m_pendingSize += size;
            return;
        }
        Finish();
        m_pendingStart = sourceOffset;
        m_pendingSize = size;
    }

    void Finish()
    {
        if (m_pendingSize)
            m_file.CopyFileRange(m_source, m_pendingStart, m_pendingSize, m_target);
        m_pendingSize = 0;
    }

private:
    MP4File& m_file;
    File* m_source;
    File* m_target;
    uint64_t m_pendingStart = 0;  // a source range still to be copied
    uint64_t m_pendingSize = 0;
};

}  // namespace

void MP4File::CopyChunksInterleaved(File* pSrcFile, File* pDstFile)
{
    uint32_t numTracks = m_pTracks.Size();
    std::vector<uint32_t> nextChunk(numTracks, 1);
    std::vector<uint32_t> chunkCount(numTracks);
    std::vector<uint64_t> nextStart(numTracks, UINT64_MAX);
    std::vector<MP4IntegerProperty*> offsets(numTracks);
    std::vector<bool> offsets32(numTracks);
    for (uint32_t t = 0; t < numTracks; t++) {
        chunkCount[t] = m_pTracks[t]->GetNumberOfChunks();
        bool is32 = false;
        offsets[t] = ChunkOffsets(*m_pTracks[t], &is32);
        offsets32[t] = is32;
    }

    // The order: the chunk that starts first on the movie's time line; on a
    // tie the track earlier in the list, except that a hint track goes
    // before the tracks it ties with.
    uint32_t movieTimeScale = GetMovieTimeScale();
    uint64_t sourceSize = GetSize(pSrcFile);
    uint64_t position = GetPosition(pDstFile);
    std::vector<ChunkCopy> plan;
    for (;;) {
        uint32_t best = UINT32_MAX;
        uint64_t bestStart = UINT64_MAX;
        for (uint32_t t = 0; t < numTracks; t++) {
            if (nextChunk[t] > chunkCount[t])
                continue;
            MP4Track& track = *m_pTracks[t];
            if (nextStart[t] == UINT64_MAX)
                nextStart[t] =
                    MP4ConvertTime(track.GetChunkTime(nextChunk[t]), track.GetMediaTimeScale(), movieTimeScale);
            if (best == UINT32_MAX || nextStart[t] < bestStart ||
                (nextStart[t] == bestStart && std::strcmp(track.GetType(), "hint") == 0)) {
                best = t;
                bestStart = nextStart[t];
            }
        }
        if (best == UINT32_MAX)
            break;

        MP4Track& track = *m_pTracks[best];
        uint32_t chunkId = nextChunk[best];
        uint32_t size = track.GetChunkSize(chunkId);
        uint64_t sourceOffset = offsets[best]->GetValue(chunkId - 1);
        if (sourceOffset > sourceSize || size > sourceSize - sourceOffset) {
            char text[200];
            std::snprintf(text, sizeof(text),
                          "chunk %u of track %u at offset 0x%" PRIx64
                          " size %u lies beyond the end of the file (%" PRIu64 " bytes)",
                          chunkId, track.GetId(), sourceOffset, size, sourceSize);
            THROW_EXCEPTION(text);
        }
        // A 32-bit table cannot hold a position past 4 GiB: that is an error,
        // never a truncated offset pointing at other data.
        if (offsets32[best] && position > UINT32_MAX) {
            char text[200];
            std::snprintf(text, sizeof(text),
                          "chunk %u of track %u would lie at offset 0x%" PRIx64
                          ", beyond what its 32-bit chunk offset table (stco) can hold",
                          chunkId, track.GetId(), position);
            THROW_PLATFORM_EXCEPTION(text, EOVERFLOW);
        }
        plan.push_back({offsets[best], chunkId, size, sourceOffset, position});
        position += size;

        nextChunk[best]++;
        nextStart[best] = UINT64_MAX;
    }

    // The whole plan is checked before a byte moves; then one pass copies.
    ChunkCopier copier(*this, pSrcFile, pDstFile);
    for (const ChunkCopy& c : plan)
        copier.Copy(c.sourceOffset, c.size);
    copier.Finish();
    for (const ChunkCopy& c : plan)
        c.offsets->SetValue(c.targetOffset, c.chunkId - 1);
    m_file = pDstFile;
}

void MP4File::Optimize(const char* srcFileName, const char* dstFileName)
{
    OptimizeThrough(srcFileName, dstFileName, nullptr, nullptr);
}

void MP4File::OptimizeThrough(const char* srcFileName, const char* dstFileName,
                              const MP4ProviderCallbacks* srcCallbacks, const MP4ProviderCallbacks* dstCallbacks)
{
    ASSERT(srcFileName);
    std::string source = srcFileName;
    bool replace = !dstFileName || !*dstFileName;
    // Creating the destination would truncate the source before its chunks
    // are read when both are one file, whatever the names say (a hard link,
    // a symbolic link, another spelling of the path): refused before
    // anything is opened. Optimizing in place is asked for by giving no
    // destination.
    if (!replace && samePath(source, dstFileName))
        THROW_EXCEPTION("cannot optimize \"" + source + "\" into \"" + dstFileName +
                        "\": the destination is the source file itself; give no destination to optimize in place");

    // The result is written beside the file it replaces (the source, or a
    // named destination) and takes its name only when it is complete, so a
    // failure leaves neither a partial file nor a temporary one. A caller's
    // callbacks for the destination write it themselves, and so does a
    // destination that is itself a replacement this process is writing:
    // its maker puts it in place.
    std::string target = replace ? source : std::string(dstFileName);
    bool throughReplacement = replace || (!dstCallbacks && !isOwnReplacement(target));
    ReplacementFile replacement;
    File* pSrcFile = nullptr;
    // A failure at any step closes both files and removes what was written.
    ScopeGuard onFailure([&] {
        m_rangeSource = nullptr;
        if (m_file != pSrcFile)
            delete m_file;
        delete pSrcFile;
        m_file = nullptr;
        replacement.abandon();
    });
    Open(source.c_str(), MODE_READ, srcCallbacks);
    ReadFromFile();
    // The samples of a fragmented file lie in its movie fragments, which
    // the chunk copy does not know: the result would keep the samples of
    // the movie box alone. Refused before anything is written.
    const char* fragments = m_pRootAtom->FindChild("moof") ? "a movie fragment box (moof)"
                            : FindAtom("moov.mvex")        ? "a movie extends box (moov.mvex)"
                                                           : nullptr;
    if (fragments)
        THROW_EXCEPTION("cannot optimize \"" + source + "\": it is a fragmented file (it has " + fragments + ")");
    CacheProperties();
    pSrcFile = m_file;
    m_file = nullptr;

    // Media data of 4 GiB or more needs the 64-bit header whatever the
    // source's boxes used (several media data boxes become one).
    if (TotalChunkBytes(*this) > UINT32_MAX - 16)
        m_createFlags |= 0x1;

    if (throughReplacement) {
        int fd = -1;
        if (replacement.create(target) || (fd = replacement.writerDescriptor()) < 0) {
            int code = lastErrorCode();
            THROW_PLATFORM_EXCEPTION(FileFailureText(("cannot create a file beside \"" + target + "\"").c_str(), code),
                                     code);
        }
        m_file = new File(target, MODE_CREATE, new StandardFileProvider(fd, true));
        if (m_file->open())
            THROW_EXCEPTION("open(" + target + ") failed");
    } else {
        Open(target.c_str(), MODE_CREATE, dstCallbacks);
    }
    SetIntegerProperty("moov.mvhd.modificationTime", MP4TimestampNow());
    // Large payloads of the kept top-level boxes were left in the source.
    m_rangeSource = pSrcFile;
    m_pRootAtom->StartOptimalWrite();
    CopyChunksInterleaved(pSrcFile, m_file);
    m_pRootAtom->FinishOptimalWrite();
    m_rangeSource = nullptr;

    if (m_file->close()) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(FileFailureText(("close of \"" + target + "\" failed").c_str(), code), code);
    }
    delete m_file;
    m_file = nullptr;
    delete pSrcFile;
    pSrcFile = nullptr;

    // On storage, then under the target's name.
    if (throughReplacement && replacement.commit()) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(
            FileFailureText(("cannot put the optimized file in the place of \"" + target + "\"").c_str(), code), code);
    }
    onFailure.Dismiss();
}

}  // namespace mp4::impl
