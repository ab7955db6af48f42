// MemoryBufferScope: a file's reads and writes redirected to memory for as
// long as the scope lives, to read a box or a descriptor from bytes or to
// write one into bytes.
#pragma once

#include <cstdint>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/util/exception.h"
#include "src/util/owned.h"

namespace mp4::impl {

// The redirection ends on every way out, exceptions included: a failure
// while bytes are read or written must never leave the file object reading
// and writing memory, keep a block nobody frees, or leave bits of a cut-short
// bit field pending for the file's own next read or write. Finish hands the
// written bytes over on success; a block the scope allocated and nobody took
// is freed.
class MemoryBufferScope {
public:
    // With pBytes: reading those bytes (still owned by the caller). Without:
    // a new block to write into.
    explicit MemoryBufferScope(MP4File& file, uint8_t* pBytes = nullptr, uint64_t numBytes = 0)
        : m_file(file), m_ownsBlock(pBytes == nullptr)
    {
        file.EnableMemoryBuffer(pBytes, numBytes);
    }

    ~MemoryBufferScope()
    {
        if (!m_active)
            return;
        m_file.ResetReadBits();
        if (m_ownsBlock) {
            try {
                m_file.FillPendingBits();
            } catch (Exception* x) {
                OwnedException ignored(x);
            }
        }
        uint8_t* pBlock = nullptr;
        try {
            m_file.DisableMemoryBuffer(&pBlock, nullptr);
        } catch (Exception* x) {
            OwnedException ignored(x);
        }
        if (m_ownsBlock)
            MP4ReleaseMemory(pBlock);
    }

    MemoryBufferScope(const MemoryBufferScope&) = delete;
    MemoryBufferScope& operator=(const MemoryBufferScope&) = delete;

    // Ends the redirection. The bytes written go to *ppBytes (the caller's
    // to release) or, without ppBytes, are freed; *pNumBytes gets their count.
    void Finish(uint8_t** ppBytes = nullptr, uint64_t* pNumBytes = nullptr)
    {
        m_active = false;
        uint8_t* pBlock = nullptr;
        m_file.DisableMemoryBuffer(&pBlock, pNumBytes);
        if (ppBytes)
            *ppBytes = pBlock;
        else if (m_ownsBlock)
            MP4ReleaseMemory(pBlock);
    }

private:
    MP4File& m_file;
    bool m_ownsBlock;
    bool m_active = true;
};

}  // namespace mp4::impl
