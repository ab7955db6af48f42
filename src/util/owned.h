// Ownership without hand-written clean-up: a block of the library's
// allocator that goes back on every path, the library's thrown exceptions
// owned by the catch that takes them, and a guard that runs a clean-up at
// the end of a scope unless it is dismissed.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "mp4/mp4.h"
#include "src/util/exception.h"
#include "src/util/utilities.h"

namespace mp4::impl {

// A block from MP4Malloc/MP4Realloc (or handed over by a caller of the C
// interface), released with MP4ReleaseMemory. release() hands it on.
struct MP4BlockRelease {
    void operator()(void* p) const noexcept { MP4ReleaseMemory(p); }
};
template <typename T = uint8_t>
using MP4Block = std::unique_ptr<T, MP4BlockRelease>;

// A new block of `count` elements.
template <typename T = uint8_t>
MP4Block<T> MP4AllocBlock(size_t count)
{
    return MP4Block<T>(static_cast<T*>(MP4Malloc(count * sizeof(T))));
}

// Resizes the block; when that fails (MP4Realloc throws) the block is still
// the caller's, unchanged.
template <typename T>
void MP4ResizeBlock(MP4Block<T>& block, size_t count)
{
    T* resized = static_cast<T*>(MP4Realloc(block.get(), count * sizeof(T)));
    (void)block.release();
    block.reset(resized);
}

// The engine throws its exceptions by pointer; the catch that takes one owns
// it through this and never has to delete it.
using OwnedException = std::unique_ptr<Exception>;

// Runs `cleanUp` when the scope ends, on every path, unless dismissed first.
template <typename F>
class ScopeGuard {
public:
    explicit ScopeGuard(F cleanUp) : m_cleanUp(std::move(cleanUp)) {}
    ~ScopeGuard()
    {
        if (m_armed)
            m_cleanUp();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void Dismiss() { m_armed = false; }

private:
    F m_cleanUp;
    bool m_armed = true;
};

}  // namespace mp4::impl
