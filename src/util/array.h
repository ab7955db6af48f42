// MP4DynArray: the library's growable array of plain values. Element access
// fails on a bad index; storage doubles on growth and never shrinks on Delete.
// An array of pointers never frees what its elements point to.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "src/util/exception.h"
#include "src/util/utilities.h"

extern "C" void MP4ReleaseMemory(void* pointer);

namespace mp4::impl {

// The failure of an access past the `count` elements of an array or a
// table column (errno 34, out of range), located where it was found.
[[noreturn]] inline void ThrowIllegalIndex(uint32_t index, uint32_t count, const char* file, int line,
                                           const char* function)
{
    throw new PlatformException("illegal array index: " + std::to_string(index) + " of " + std::to_string(count), 34,
                                file, line, function);
}

template <typename T>
class MP4DynArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved bytewise");

public:
    MP4DynArray() = default;
    ~MP4DynArray() { MP4ReleaseMemory(m_elements); }
    MP4DynArray(const MP4DynArray&) = delete;
    MP4DynArray& operator=(const MP4DynArray&) = delete;

    uint32_t Size() const { return m_numElements; }
    uint32_t Capacity() const { return m_maxNumElements; }

    T& operator[](uint32_t index)
    {
        CheckIndex(index, "operator[]");
        return m_elements[index];
    }
    const T& operator[](uint32_t index) const
    {
        CheckIndex(index, "operator[]");
        return m_elements[index];
    }

    void Insert(T value, uint32_t index)
    {
        if (index > m_numElements)
            throw new PlatformException("illegal array index", 34, __FILE__, __LINE__, "Insert");
        if (m_numElements == m_maxNumElements) {
            uint32_t larger = m_numElements > 1 ? m_numElements : 1;
            if (larger > UINT32_MAX / 2)
                throw new PlatformException("illegal array index", 34, __FILE__, __LINE__, "Insert");
            uint32_t capacity = larger * 2;
            m_elements = static_cast<T*>(MP4Realloc(m_elements, size_t(capacity) * sizeof(T)));
            m_maxNumElements = capacity;
        }
        std::memmove(m_elements + index + 1, m_elements + index, size_t(m_numElements - index) * sizeof(T));
        m_elements[index] = value;
        m_numElements++;
    }

    void Add(T value) { Insert(value, m_numElements); }

    void Delete(uint32_t index)
    {
        CheckIndex(index, "Delete");
        m_numElements--;
        if (index < m_numElements)
            std::memmove(m_elements + index, m_elements + index + 1, size_t(m_numElements - index) * sizeof(T));
    }

    // The elements, for work over many of them at once (Size() of them).
    T* Data() { return m_elements; }

    // Count and capacity both become n; new elements are not initialised.
    void Resize(uint32_t n)
    {
        T* grown = static_cast<T*>(MP4Realloc(m_elements, size_t(n) * sizeof(T)));
        // A block reallocated to 0 bytes may come back as null or as a block
        // of its own; either way the array owns it now.
        m_elements = grown;
        m_numElements = n;
        m_maxNumElements = n;
    }

private:
    void CheckIndex(uint32_t index, const char* function) const
    {
        if (index >= m_numElements)
            ThrowIllegalIndex(index, m_numElements, __FILE__, __LINE__, function);
    }

    uint32_t m_numElements = 0;
    uint32_t m_maxNumElements = 0;
    T* m_elements = nullptr;
};

}  // namespace mp4::impl
