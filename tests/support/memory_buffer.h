// The file object's memory buffer as the tests and the fuzz targets use it:
// the bytes a writer puts there, and a reader run over given bytes. Both
// turn the buffer off again, also when the call throws, so that the file
// object serves the next write or read. No test framework here: the fuzz
// targets include it too.
#pragma once

#include <cstdint>
#include <vector>

#include "src/engine/file.h"
#include "src/util/array.h"

namespace vantrel::test {

// The bytes `write()` writes into the file's memory buffer.
template <class Write>
std::vector<uint8_t> writtenToMemory(mp4::impl::MP4File& file, Write&& write)
{
    file.EnableMemoryBuffer();
    uint8_t* p = nullptr;
    uint64_t n = 0;
    try {
        write();
    } catch (...) {
        file.DisableMemoryBuffer(&p, nullptr);
        ::MP4ReleaseMemory(p);
        throw;
    }
    file.DisableMemoryBuffer(&p, &n);
    std::vector<uint8_t> out(p, p + n);
    ::MP4ReleaseMemory(p);
    return out;
}

// Runs `read()` with the file reading from `data` (not copied); returns how
// many bytes it took. The bits of a partly read byte stay as the reader left
// them.
template <class Read>
uint64_t readFromMemory(mp4::impl::MP4File& file, uint8_t* data, uint64_t size, Read&& read)
{
    file.EnableMemoryBuffer(data, size);
    uint64_t taken = 0;
    try {
        read();
        taken = file.GetPosition();
    } catch (...) {
        file.DisableMemoryBuffer();
        throw;
    }
    file.DisableMemoryBuffer();
    return taken;
}

}  // namespace vantrel::test
