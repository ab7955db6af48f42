// Helpers of the descriptor tests: descriptor bytes built from hex, and
// descriptor lists read from and written to the file object's memory buffer.
#pragma once

#include <functional>
#include <string>

#include "src/descriptor/mpeg4_descriptors.h"
#include "tests/src/box/tree_support.h"

namespace vantrel::test::descriptors {

using namespace vantrel::test::tree;

// A descriptor as the library writes it: tag, the four-byte length, payload.
inline Bytes D(uint8_t tag, const Bytes& payload = {})
{
    uint32_t n = uint32_t(payload.size());
    Bytes out = {tag, uint8_t(0x80 | ((n >> 21) & 0x7F)), uint8_t(0x80 | ((n >> 14) & 0x7F)),
                 uint8_t(0x80 | ((n >> 7) & 0x7F)), uint8_t(n & 0x7F)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes H(const std::string& hexText)
{
    return unhex(hexText);
}

// A file object and an "esds" atom to parent the descriptors; bytes are read
// and written through the file's memory buffer.
class DescriptorTest : public ::testing::Test {
protected:
    DescriptorTest() : file_(Bytes{}), atom_(file_.file(), "esds") {}

    MP4File& file() { return file_.file(); }

    Bytes written(const std::function<void(MP4File&)>& write)
    {
        return writtenToMemory(file(), [&] { write(file()); });
    }

    // Reads from `bytes` as if they were the rest of a box; returns how many
    // bytes the reader took.
    uint64_t readFrom(Bytes bytes, const std::function<void(MP4File&)>& read)
    {
        bytes_ = std::move(bytes);
        return readFromMemory(file(), bytes_.data(), bytes_.size(), [&] { read(file()); });
    }

    MP4Property* property(MP4DescriptorProperty& list, const char* path, uint32_t* pIndex = nullptr)
    {
        MP4Property* p = nullptr;
        uint32_t index = 0;
        if (!list.FindProperty(path, &p, &index))
            return nullptr;
        if (pIndex)
            *pIndex = index;
        return p;
    }

    // The bytes of a bytes field (or of a text as stored).
    Bytes bytesOf(MP4DescriptorProperty& list, const char* path)
    {
        uint32_t index = 0;
        MP4Property* p = property(list, path, &index);
        if (!p || p->GetType() != KindBytes) {
            ADD_FAILURE() << "no bytes property " << path;
            return {};
        }
        uint8_t* value = nullptr;
        uint32_t size = 0;
        static_cast<MP4BytesProperty*>(p)->GetValue(&value, &size, index);
        return value ? Bytes(value, value + size) : Bytes(size, 0);
    }

    BytesFile file_;
    MP4StandardAtom atom_;
    Bytes bytes_;
};

}  // namespace vantrel::test::descriptors
