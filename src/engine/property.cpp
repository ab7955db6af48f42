// The field model: scalar, table, descriptor-list, language and basic-type
// properties. Every encoding goes through the byte and bit I/O of MP4File.
#include "src/engine/property.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "src/descriptor/descriptor.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/util/enum_table.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// Building a std::string from a null pointer is undefined, and a property may have no name, so the
// error texts take the name through here.
std::string NameText(const char* name)
{
    return name ? std::string(name) : std::string();
}

[[noreturn]] void ThrowOverrun(MP4Atom& atom, const char* name, const char* function)
{
    // Exceptions are thrown as heap pointers: a handler catches Exception* and takes ownership of
    // it, as MemoryBufferScope does.
    throw new Exception(PropertyOverrunText(atom, name), __FILE__, __LINE__, function);
}

// The character count of the counted string at the current position, as the
// string reader will take it, without consuming anything.
uint64_t PreviewCharacterCount(MP4File& file, bool expandedCount)
{
    // An expanded count is a run of bytes added up until one is below 255: 255, 255, 10 makes 520.
    // A plain count is the first byte alone.
    uint8_t counts[25];
    // The preview is cut to the bytes left, so it does not look beyond the box; with nothing left
    // the count is 0.
    uint32_t available = uint32_t(std::min<uint64_t>(expandedCount ? 25 : 1, file.GetBytesLeftToRead()));
    if (available == 0)
        return 0;
    file.PreviewBytes(counts, available);
    uint64_t count = 0;
    for (uint32_t i = 0; i < available; i++) {
        count += counts[i];
        if (!expandedCount || counts[i] != 255)
            break;
    }
    return count;
}

// A two-byte text of the property as wide characters, big-endian units.
std::wstring WideText(const char* text)
{
    std::wstring wide;
    if (!text)
        return wide;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    // Stops at a pair of zero bytes on an even offset, so the text must end in one; PadTwoByteText
    // provides it. The bytes 00 41 become the single character U+0041.
    for (size_t i = 0; p[2 * i] || p[2 * i + 1]; i++)
        wide.push_back(wchar_t((p[2 * i] << 8) | p[2 * i + 1]));
    return wide;
}

const char* TextOrNull(const char* text)
{
    // Handing a null pointer to %s is undefined, so an unset text is printed as a placeholder.
    return text ? text : "(null)";
}

}  // namespace

std::string PropertyOverrunText(MP4Atom& atom, const char* name)
{
    return std::string("atom '") + atom.GetType() + "' is too small; overrun at property: " + NameText(name);
}

// ---- MP4Property ---------------------------------------------------------------

MP4Property::MP4Property(MP4Atom& parentAtom, const char* name) : m_parentAtom(parentAtom), m_name(name) {}

MP4Property::~MP4Property() = default;

const char* MP4Property::LogFileName()
{
    return m_parentAtom.GetFile().GetLogName();
}

// A plain field matches its whole name, ignoring case. A name with an index or a further part does
// not match, and pIndex is left untouched; tables and descriptor lists override this to take names
// apart.
bool MP4Property::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    if (!name || !m_name)
        return false;
    if (strcasecmp(m_name, name) != 0)
        return false;
    globalLog.printVerbose1("\"%s\": FindProperty: matched %s", LogFileName(), name);
    *ppProperty = this;
    return true;
}

// ---- Integers ----------------------------------------------------------------------

namespace {

// Calls f with the property as its concrete width class; false for a kind
// outside the integers, which the caller reports as its own failure.
template <typename F>
bool WithWidth(MP4IntegerProperty& property, F&& f)
{
    // The casts rely on GetType naming the concrete class. Each case instantiates f for one width,
    // which is how the accessors below reach typed storage from the common integer base.
    switch (property.GetType()) {
    case KindInteger8:
        f(static_cast<MP4Integer8Property&>(property));
        return true;
    case KindInteger16:
        f(static_cast<MP4Integer16Property&>(property));
        return true;
    case KindInteger24:
        f(static_cast<MP4Integer24Property&>(property));
        return true;
    case KindInteger32:
        f(static_cast<MP4Integer32Property&>(property));
        return true;
    case KindInteger64:
        f(static_cast<MP4Integer64Property&>(property));
        return true;
    default:
        return false;
    }
}

// The value type of the width class that `sized` refers to.
template <typename Sized>
using ValueOf = typename std::remove_reference_t<Sized>::ValueType;

}  // namespace

// The callback writes into the local by reference, and the result is widened to 64 bits whatever
// the stored width is.
uint64_t MP4IntegerProperty::GetValue(uint32_t index)
{
    uint64_t value = 0;
    if (!WithWidth(*this, [&](auto& sized) { value = sized.GetValue(index); }))
        ASSERT(false);
    return value;
}

void MP4IntegerProperty::SetValue(uint64_t value, uint32_t index)
{
    // The value is cast to the storage type of the property, so callers keep it in range: 300 put
    // into an 8-bit property would be stored as 44.
    if (!WithWidth(*this, [&](auto& sized) { sized.SetValue(ValueOf<decltype(sized)>(value), index); }))
        ASSERT(false);
}

// Grows this one column only. The row count of a table is another property, which the caller
// adjusts, as AddTrackReferenceEntry does.
void MP4IntegerProperty::InsertValue(uint64_t value, uint32_t index)
{
    if (!WithWidth(*this, [&](auto& sized) { sized.InsertValue(ValueOf<decltype(sized)>(value), index); }))
        ASSERT(false);
}

void MP4IntegerProperty::DeleteValue(uint32_t index)
{
    if (!WithWidth(*this, [&](auto& sized) { sized.DeleteValue(index); }))
        ASSERT(false);
}

void MP4IntegerProperty::AddToValue(int32_t increment)
{
    // The increment is sign-extended and then added with unsigned wraparound, so a negative step
    // works: 5 plus -1 becomes 5 + (2^64 - 1), which is 4. Only row 0 is changed.
    SetValue(GetValue(0) + uint64_t(int64_t(increment)), 0);
}

// Leaves the property read-only whatever it was before, whereas SetPastReadOnly puts the earlier
// state back.
void MP4IntegerProperty::SetFixedValue(uint64_t value, uint32_t index)
{
    MakeReadOnly(false);
    SetValue(value, index);
    MakeReadOnly(true);
}

void MP4IntegerProperty::SetPastReadOnly(uint64_t value, uint32_t index)
{
    // The mark is remembered because this is used on counts both with and without it, and a
    // writable property must not come out locked.
    bool readOnly = IsReadOnly();
    MakeReadOnly(false);
    SetValue(value, index);
    MakeReadOnly(readOnly);
}

// The property must be an integer one, as the cast is unchecked. A table makes its count read-only
// when it is built, so an ordinary SetValue would throw; this goes past the mark and restores it.
void AdjustCount(MP4Property* pCount, int64_t delta)
{
    auto* pInteger = static_cast<MP4IntegerProperty*>(pCount);
    pInteger->SetPastReadOnly(uint64_t(int64_t(pInteger->GetValue()) + delta));
}

template <typename T, MP4PropertyKind Kind>
uint32_t MP4SizedIntegerProperty<T, Kind>::GetCount()
{
    // A column whose rows are still held in raw form answers with the table's row count, so asking
    // for the size does not decode anything.
    return m_pHeldBy ? m_pHeldBy->HeldRowCount() : m_values.Size();
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::ReleaseFromTable()
{
    // The table decodes the rows for all its columns at once, not just for this one, and sets
    // every column's link to the table back to null. The link must be set on entry.
    m_pHeldBy->ReleaseHeldRows();
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::SetCount(uint32_t count)
{
    // Held rows become ordinary values first; otherwise resizing would act on an empty list and a
    // later decode would undo it.
    Release();
    uint32_t old = m_values.Size();
    m_values.Resize(count);
    T* values = m_values.Data();
    // Only rows that are new get a zero. Rows that were there keep their values, and a smaller
    // count skips the loop.
    for (uint32_t i = old; i < count; i++)
        values[i] = 0;
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::SetValue(T value, uint32_t index)
{
    // Raw rows are let go before the write, since a value stored beside them would be lost when
    // they are decoded.
    Release();
    if (m_readOnly)
        throw new PlatformException("property is read-only: " + NameText(m_name), 13, __FILE__, __LINE__, "SetValue");
    m_values[index] = value;
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::Read(MP4File& file, uint32_t index)
{
    Release();
    // An implicit field has no bytes in the file, so neither Read nor Write moves the position for
    // it.
    if (m_implicit)
        return;
    // The width is chosen at compile time, leaving one branch per instantiation. The row must
    // exist already: a table sizes its columns before it reads them.
    if constexpr (Bits == 8)
        m_values[index] = file.ReadBE8();
    else if constexpr (Bits == 16)
        m_values[index] = file.ReadBE16();
    else if constexpr (Bits == 24)
        m_values[index] = file.ReadBE24();
    else if constexpr (Bits == 32)
        m_values[index] = file.ReadBE32();
    else
        m_values[index] = file.ReadBE64();
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::Write(MP4File& file, uint32_t index)
{
    Release();
    if (m_implicit)
        return;
    if constexpr (Bits == 8)
        file.WriteBE8(m_values[index]);
    else if constexpr (Bits == 16)
        file.WriteBE16(m_values[index]);
    else if constexpr (Bits == 24)
        file.WriteBE24(m_values[index]);
    else if constexpr (Bits == 32)
        file.WriteBE32(m_values[index]);
    else
        file.WriteBE64(m_values[index]);
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::DecodeRows(const uint8_t* bytes, size_t stride, uint32_t first, uint32_t count)
{
    // The sum is formed in 64 bits so that first plus count cannot wrap before it is compared.
    ASSERT(uint64_t(first) + count <= m_values.Size());
    T* values = m_values.Data() + first;
    // The pointer starts at this column's bytes in the first row and moves on by a whole row each
    // time. Big-endian bytes are shifted in from the left: 01 02 03 gives 0x010203, or 66051.
    for (uint32_t i = 0; i < count; i++, bytes += stride) {
        uint64_t value = 0;
        for (unsigned b = 0; b < Bits / 8; b++)
            value = value << 8 | bytes[b];
        values[i] = T(value);
    }
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::CopyValues(uint32_t first, uint32_t count, T* out)
{
    // The scratch block lives for this call only. A caller that goes through a table in slices
    // passes its own block to the other overload, which reuses it.
    std::unique_ptr<uint8_t[]> scratch;
    size_t scratchSize = 0;
    CopyValues(first, count, out, scratch, scratchSize);
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::CopyValues(uint32_t first, uint32_t count, T* out,
                                                  std::unique_ptr<uint8_t[]>& scratch, size_t& scratchSize)
{
    // A column that has its own values is copied directly. Otherwise the values are taken out of
    // the raw rows and the table goes on holding them, so a pass over it leaves memory use as it
    // was.
    if (!m_pHeldBy) {
        ASSERT(uint64_t(first) + count <= m_values.Size());
        std::copy_n(m_values.Data() + first, count, out);
        return;
    }
    ASSERT(uint64_t(first) + count <= m_pHeldBy->HeldRowCount());
    const size_t stride = m_pHeldBy->RowBytes();
    // In a table with two 32-bit columns the second has offset 4 and the stride is 8, so its value
    // in row 3 lies 28 bytes after the start of the rows.
    const uint8_t* bytes = m_pHeldBy->HeldRows(first, count, scratch, scratchSize) + m_pHeldBy->ColumnOffset(this);
    // Passes over whole sample tables come here a slice at a time: one
    // load and byte swap per value.
    for (uint32_t i = 0; i < count; i++, bytes += stride) {
        if constexpr (Bits == 16 || Bits == 32 || Bits == 64) {
            T value;
            // A column may begin at any byte offset, so the value is copied out and not read
            // through a typed pointer. The swap then turns file order into the order of a
            // little-endian host.
            std::memcpy(&value, bytes, sizeof(T));
            if constexpr (Bits == 16)
                out[i] = T(__builtin_bswap16(value));
            else if constexpr (Bits == 32)
                out[i] = T(__builtin_bswap32(value));
            else
                out[i] = T(__builtin_bswap64(value));
        } else {
            // The 8-bit and 24-bit widths have no swap of their own here, so they are put together
            // byte by byte.
            uint64_t value = 0;
            for (unsigned b = 0; b < Bits / 8; b++)
                value = value << 8 | bytes[b];
            out[i] = T(value);
        }
    }
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::EncodeRows(uint8_t* bytes, size_t stride, uint32_t first, uint32_t count)
{
    Release();
    ASSERT(uint64_t(first) + count <= m_values.Size());
    const T* values = m_values.Data() + first;
    for (uint32_t i = 0; i < count; i++, bytes += stride) {
        uint64_t value = values[i];
        // Fills the field from its last byte backwards, the reverse of DecodeRows: 66051 in 24
        // bits becomes 01 02 03.
        for (unsigned b = Bits / 8; b > 0; b--, value >>= 8)
            bytes[b - 1] = uint8_t(value);
    }
}

template <typename T, MP4PropertyKind Kind>
void MP4SizedIntegerProperty<T, Kind>::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    Release();
    if (m_implicit && !dumpImplicits)
        return;
    unsigned long long value = m_values[index];
    // One hex digit per four bits, so a 32-bit value is padded to 8 digits.
    int hexWidth = int(Bits / 4);
    // Row 0 is printed without an index, because a single field and the first row of a table look
    // the same from here.
    if (index != 0)
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s[%u] = %llu (0x%0*llx)", m_name, index, value, hexWidth, value);
    else
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = %llu (0x%0*llx)", m_name, value, hexWidth, value);
}

// The template bodies are in this source file, so each width used elsewhere has to be instantiated
// here. The 24-bit and 32-bit classes share uint32_t as storage and are told apart by their kind.
template class MP4SizedIntegerProperty<uint8_t, KindInteger8>;
template class MP4SizedIntegerProperty<uint16_t, KindInteger16>;
template class MP4SizedIntegerProperty<uint32_t, KindInteger24>;
template class MP4SizedIntegerProperty<uint32_t, KindInteger32>;
template class MP4SizedIntegerProperty<uint64_t, KindInteger64>;

MP4Integer8Property::MP4Integer8Property(MP4Atom& parentAtom, const char* name)
    : MP4SizedIntegerProperty(parentAtom, name)
{
}

MP4Integer16Property::MP4Integer16Property(MP4Atom& parentAtom, const char* name)
    : MP4SizedIntegerProperty(parentAtom, name)
{
}

MP4Integer24Property::MP4Integer24Property(MP4Atom& parentAtom, const char* name)
    : MP4SizedIntegerProperty(parentAtom, name)
{
}

MP4Integer32Property::MP4Integer32Property(MP4Atom& parentAtom, const char* name)
    : MP4SizedIntegerProperty(parentAtom, name)
{
}

MP4Integer64Property::MP4Integer64Property(MP4Atom& parentAtom, const char* name)
    : MP4SizedIntegerProperty(parentAtom, name)
{
}

// The value is stored as 64 bits whatever its width; m_numBits matters when it is read, written or
// printed.
MP4BitfieldProperty::MP4BitfieldProperty(MP4Atom& parentAtom, const char* name, uint8_t numBits)
    : MP4Integer64Property(parentAtom, name), m_numBits(numBits)
{
}

void MP4BitfieldProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    // Goes through the bit reader, where a field may end inside a byte and the rest stays pending
    // for the next one. Bit fields therefore have to be read in the order in which they lie in the
    // box.
    m_values[index] = file.ReadBits(m_numBits);
}

void MP4BitfieldProperty::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    file.WriteBits(m_values[index], m_numBits);
}

void MP4BitfieldProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    if (m_implicit && !dumpImplicits)
        return;
    unsigned long long value = m_values[index];
    // Rounded up to whole hex digits and never less than one: 4 bits take 1 digit, 5 bits take 2.
    int hexWidth = std::max(1, (m_numBits + 3) / 4);
    if (index != 0)
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s[%u] = %llu (0x%0*llx) <%u bits>", m_name, index, value, hexWidth,
                       value, unsigned(m_numBits));
    else
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = %llu (0x%0*llx) <%u bits>", m_name, value, hexWidth, value,
                       unsigned(m_numBits));
}

// ---- Float --------------------------------------------------------------------------

MP4Float32Property::MP4Float32Property(MP4Atom& parentAtom, const char* name) : MP4Property(parentAtom, name)
{
    // A new property holds one value, so a single field can use row 0 at once; a table sets the
    // count back to 0 when it takes the property in as a column.
    m_values.Add(0.0f);
}

void MP4Float32Property::SetCount(uint32_t count)
{
    uint32_t old = m_values.Size();
    m_values.Resize(count);
    for (uint32_t i = old; i < count; i++)
        m_values[i] = 0.0f;
}

void MP4Float32Property::SetValue(float value, uint32_t index)
{
    if (m_readOnly)
        throw new PlatformException("property is read-only: " + NameText(m_name), 13, __FILE__, __LINE__, "SetValue");
    m_values[index] = value;
}

void MP4Float32Property::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    // Read and Write test the two fixed-point flags in the same order, so a field is written in
    // the encoding it was read in. If neither is set, the field is an IEEE float.
    if (m_useFixed16)
        m_values[index] = file.ReadFixedPoint16();
    else if (m_useFixed32)
        m_values[index] = file.ReadFixedPoint32();
    else
        m_values[index] = file.ReadIeeeFloat();
}

void MP4Float32Property::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    if (m_useFixed16)
        file.WriteFixed16(m_values[index]);
    else if (m_useFixed32)
        file.WriteFixed32(m_values[index]);
    else
        file.WriteIeeeFloat(m_values[index]);
}

void MP4Float32Property::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    if (m_implicit && !dumpImplicits)
        return;
    double value = m_values[index];
    if (index != 0)
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s[%u] = %f", m_name, index, value);
    else
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = %f", m_name, value);
}

// ---- String ---------------------------------------------------------------------------

MP4StringProperty::MP4StringProperty(MP4Atom& parentAtom, const char* name, bool useCountedFormat, bool useUnicode,
                                     bool arrayMode)
    : MP4Property(parentAtom, name),
      m_arrayMode(arrayMode),
      m_useCountedFormat(useCountedFormat),
      m_useUnicode(useUnicode)
{
    // Row 0 exists from the start and holds null, which means that no text is set.
    m_values.Add(nullptr);
}

MP4StringProperty::~MP4StringProperty()
{
    // Each text is a block of its own belonging to the property, so every way of dropping a row
    // has to release it.
    for (uint32_t i = 0; i < m_values.Size(); i++)
        MP4ReleaseMemory(m_values[i]);
}

void MP4StringProperty::SetCount(uint32_t count)
{
    uint32_t old = m_values.Size();
    // The texts in the rows that go are released before Resize, because their pointers are gone
    // afterwards.
    for (uint32_t i = count; i < old; i++)
        MP4ReleaseMemory(m_values[i]);
    m_values.Resize(count);
    for (uint32_t i = old; i < count; i++)
        m_values[i] = nullptr;
}

void MP4StringProperty::SetValue(const char* value, uint32_t index)
{
    if (m_readOnly)
        THROW_PLATFORM_EXCEPTION("property " + NameText(m_name) + "is read-only", 13);

    char* copy = nullptr;
    // A fixed-length field gets a block one byte longer than the field, all zeros. With length 4,
    // "ab" becomes 61 62 00 00 and a closing zero; a longer text is cut at 4. A null value gives a
    // field of zeros, not a null slot.
    if (m_fixedLength) {
        copy = static_cast<char*>(MP4Malloc(size_t(m_fixedLength) + 1));
        std::memset(copy, 0, size_t(m_fixedLength) + 1);
        if (value)
            std::strncpy(copy, value, m_fixedLength);
    } else if (value) {
        size_t length = std::strlen(value);
        copy = static_cast<char*>(MP4Malloc(length + 1));
        std::memcpy(copy, value, length + 1);
    }
    if (copy && m_useUnicode)
        copy = PadTwoByteText(copy, m_fixedLength ? m_fixedLength : std::strlen(copy));
    char*& slot = m_values[index];  // checks the index before the old text goes
    // The old text goes only after the new one has been copied, so a caller may pass in the
    // property's present value.
    MP4ReleaseMemory(slot);
    slot = copy;
}

char* MP4StringProperty::PadTwoByteText(char* text, size_t textLength)
{
    // Three zero bytes end the text as a 16-bit unit whether its length is
    // odd or even, so a dump never reads past the block.
    char* padded = static_cast<char*>(MP4Realloc(text, textLength + 3));
    // Why three: a text of 3 bytes gets zeros at offsets 3, 4 and 5, and the unit at 4 and 5 ends
    // it. With two zeros that unit would reach past the block.
    std::memset(padded + textLength, 0, 3);
    return padded;
}

char* MP4StringProperty::ReadBoundedCString(MP4File& file)
{
    // Byte by byte, as the file's own C-string reader, but never past the
    // bytes left in the box: an unterminated text fails at the box end.
    uint64_t left = file.GetBytesLeftToRead();
    // Starts small and doubles, so memory grows with the bytes really read and not with what the
    // box claims.
    uint32_t capacity = 64;
    uint32_t length = 0;
    MP4Block<char> text = MP4AllocBlock<char>(capacity);
    for (;;) {
        // Null tells the caller that the box ended before a zero byte came. The block frees itself
        // on this way out.
        if (length >= left)
            return nullptr;
        uint8_t c;
        file.ReadBytes(&c, 1);
        // Grown one byte early: at 63 characters the 64-byte block becomes 128, so the store below
        // has room.
        if (length + 1 >= capacity) {
            capacity *= 2;
            MP4ResizeBlock(text, capacity);
        }
        text.get()[length++] = char(c);
        if (c == 0)
            break;
    }
    // Trimmed to the length counted so far, which includes the closing zero. Ownership then passes
    // to the caller.
    MP4ResizeBlock(text, length);
    return text.release();
}

void MP4StringProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    // In array mode one call handles every row and the index is ignored; otherwise exactly the row
    // asked for is read. Write uses the same rule.
    uint32_t first = m_arrayMode ? 0 : index;
    uint32_t last = m_arrayMode ? m_values.Size() : index + 1;
    for (uint32_t row = first; row < last; row++) {
        char*& slot = m_values[row];
        // Released and set to null before anything is read, so a read that throws leaves an empty
        // row and not a pointer that would be released twice.
        MP4ReleaseMemory(slot);
        slot = nullptr;
        if (m_useCountedFormat) {
            // The count has to be looked at before the reader consumes it: two-byte text may
            // contain zero bytes, so its length cannot be measured afterwards.
            uint64_t count = m_useUnicode ? PreviewCharacterCount(file, m_useExpandedCount) : 0;
            char* text = file.ReadCountedString(m_useUnicode ? 2 : 1, m_useExpandedCount, uint8_t(m_fixedLength));
            if (m_useUnicode && text) {
                uint8_t fixed = uint8_t(m_fixedLength);
                // One byte of a fixed-size field is taken by the count, so with a size of 32 a
                // count of 40 is treated as 31.
                if (fixed && count > uint64_t(fixed) - 1)
                    count = fixed - 1;
                text = PadTwoByteText(text, size_t(count) * 2);
            }
            slot = text;
        } else if (m_fixedLength) {
            // Checked before the block is allocated, so a field that would cross the end of its
            // box fails without reading bytes of the next one.
            if (m_fixedLength > file.GetBytesLeftToRead())
                ThrowOverrun(m_parentAtom, m_name, "Read");
            char* block = static_cast<char*>(MP4Malloc(size_t(m_fixedLength) + 3));
            std::memset(block, 0, size_t(m_fixedLength) + 3);
            // The row owns the block before the read starts, so the block is not lost if the read
            // throws. The three spare zero bytes end both one-byte and two-byte text.
            slot = block;
            file.ReadBytes(reinterpret_cast<uint8_t*>(block), m_fixedLength);
        } else {
            char* text = ReadBoundedCString(file);
            if (!text)
                ThrowOverrun(m_parentAtom, m_name, "Read");
            if (m_useUnicode)
                text = PadTwoByteText(text, std::strlen(text));
            slot = text;
        }
    }
}

void MP4StringProperty::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    uint32_t first = m_arrayMode ? 0 : index;
    uint32_t last = m_arrayMode ? m_values.Size() : index + 1;
    for (uint32_t row = first; row < last; row++) {
        const char* value = m_values[row];
        if (m_useCountedFormat) {
            file.WriteCountedString(value, m_useUnicode ? 2 : 1, m_useExpandedCount, m_fixedLength);
        } else if (m_fixedLength) {
            // An unset value keeps the field's layout: fixed-length zero bytes.
            if (value) {
                // Writes the full field and not just the text, so the block must hold at least
                // that many bytes; SetValue and Read allocate it that way for a fixed-length
                // field.
                file.WriteBytes(reinterpret_cast<const uint8_t*>(value), m_fixedLength);
            } else {
                for (uint32_t i = 0; i < m_fixedLength; i++)
                    file.WriteBE8(0);
            }
        } else {
            file.WriteCString(value);
        }
    }
}

void MP4StringProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    if (m_implicit && !dumpImplicits)
        return;
    if (m_arrayMode) {
        // All rows or none: below the second verbosity level a single line stands in for the whole
        // array.
        if (globalLog.verbosity < MP4_LOG_VERBOSE2) {
            globalLog.dump(indent, MP4_LOG_VERBOSE1, "<table entries suppressed>");
            return;
        }
        uint32_t count = m_values.Size();
        globalLog.dump(indent, MP4_LOG_VERBOSE2, "%s (size=%u)", m_name, count);
        for (uint32_t row = 0; row < count; row++) {
            if (m_useUnicode)
                globalLog.dump(indent, MP4_LOG_VERBOSE2, "%s[%u] = %ls", m_name, row, WideText(m_values[row]).c_str());
            else
                globalLog.dump(indent, MP4_LOG_VERBOSE2, "%s[%u] = %s", m_name, row, TextOrNull(m_values[row]));
        }
        return;
    }
    // Room for the longest index, "[4294967295]", which is 12 characters and the closing zero. It
    // stays empty for row 0.
    char suffix[16] = "";
    if (index != 0)
        std::snprintf(suffix, sizeof(suffix), "[%u]", index);
    if (m_useUnicode)
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s%s = %ls", m_name, suffix, WideText(m_values[index]).c_str());
    else
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s%s = %s", m_name, suffix, TextOrNull(m_values[index]));
}

// A lower bound on the bits a row takes in the file. MP4TableProperty::Read divides the bytes left
// by the sum of these, so a figure that is too high would refuse valid tables.
uint64_t MP4StringProperty::GetMinimumBits() const
{
    if (m_implicit)
        return 0;
    if (m_fixedLength)
        return uint64_t(m_fixedLength) * 8;
    return 8;  // a count byte, or the terminating zero
}

// ---- Bytes ------------------------------------------------------------------------------

MP4BytesProperty::MP4BytesProperty(MP4Atom& parentAtom, const char* name, uint32_t valueSize, uint32_t defaultValueSize)
    : MP4Property(parentAtom, name), m_defaultValueSize(defaultValueSize)
{
    // The block stays in its owner until both lists have taken their entry, because the destructor
    // does not run if the constructor throws. A size of 0 leaves the value null.
    MP4Block<> block;
    if (valueSize) {
        block = MP4AllocBlock(valueSize);
        std::memset(block.get(), 0, valueSize);
    }
    m_values.Add(block.get());
    m_valueSizes.Add(valueSize);
    (void)block.release();  // the value list's now
}

MP4BytesProperty::~MP4BytesProperty()
{
    for (uint32_t i = 0; i < m_values.Size(); i++)
        MP4ReleaseMemory(m_values[i]);
}

void MP4BytesProperty::SetCount(uint32_t count)
{
    // A new count also ends the link to the file, so row 0 is an ordinary in-memory row from here
    // on.
    DropFileRange();
    uint32_t old = m_values.Size();
    for (uint32_t i = count; i < old; i++)
        MP4ReleaseMemory(m_values[i]);
    m_values.Resize(count);
    m_valueSizes.Resize(count);
    for (uint32_t i = old; i < count; i++) {
        m_values[i] = nullptr;
        // A new row has no bytes yet but does have a size, and Read uses that size to know how
        // much to fetch.
        m_valueSizes[i] = m_defaultValueSize;
    }
}

void MP4BytesProperty::GetValue(uint8_t** ppValue, uint32_t* pValueSize, uint32_t index)
{
    // Row 0 may still lie in the file and is fetched on first demand. The pointer handed out
    // belongs to the property and is good until the value changes.
    if (m_inFile && index == 0)
        LoadFileRange();
    *ppValue = m_values[index];
    *pValueSize = m_valueSizes[index];
}

void MP4BytesProperty::SetValue(const uint8_t* pValue, uint32_t valueSize, uint32_t index)
{
    if (m_readOnly)
        THROW_PLATFORM_EXCEPTION("property " + NameText(m_name) + "is read-only", 13);
    uint8_t*& slot = m_values[index];
    // Without this, GetValue and Write would go on using the bytes in the file and ignore the new
    // value.
    if (index == 0)
        DropFileRange();
    if (m_fixedValueSize) {
        if (valueSize > m_fixedValueSize)
            THROW_EXCEPTION(std::string(m_parentAtom.GetType()) + "." + NameText(m_name) + " value size " +
                            std::to_string(valueSize) + " exceeds fixed value size " +
                            std::to_string(m_fixedValueSize));
        // A row in a fixed-size property gets its full zeroed block the first time it is set and
        // keeps that block afterwards.
        if (!slot) {
            slot = static_cast<uint8_t*>(MP4Malloc(m_fixedValueSize));
            std::memset(slot, 0, m_fixedValueSize);
            m_valueSizes[index] = m_fixedValueSize;
        }
        // Overwrites the front of the block only: with a fixed size of 16, setting 4 bytes leaves
        // bytes 4 to 15 as they were. A null value changes nothing in the block.
        if (pValue)
            std::memcpy(slot, pValue, valueSize);
        return;
    }
    uint8_t* copy = nullptr;
    if (pValue && valueSize) {
        copy = static_cast<uint8_t*>(MP4Malloc(valueSize));
        std::memcpy(copy, pValue, valueSize);
    }
    // The copy is complete by now, so the new value may lie inside the old block. A null or empty
    // value leaves the row null.
    MP4ReleaseMemory(slot);
    slot = copy;
    m_valueSizes[index] = pValue ? valueSize : 0;
}

void MP4BytesProperty::SetFixedValue(const uint8_t* pValue, uint32_t valueSize)
{
    MakeReadOnly(false);
    SetValue(pValue, valueSize);
    MakeReadOnly(true);
}

void MP4BytesProperty::SetValueSize(uint32_t valueSize, uint32_t index)
{
    if (m_fixedValueSize)
        THROW_EXCEPTION("can't change size of fixed sized property");
    uint8_t*& slot = m_values[index];
    if (index == 0)
        DropFileRange();
    // For a row without bytes only the size is recorded, which is how the length of a coming Read
    // is set. A row with bytes is resized, and what it gains is filled with zeros.
    if (slot) {
        uint32_t old = m_valueSizes[index];
        slot = static_cast<uint8_t*>(MP4Realloc(slot, valueSize));
        if (slot && valueSize > old)
            std::memset(slot + old, 0, valueSize - old);
    }
    m_valueSizes[index] = valueSize;
}

void MP4BytesProperty::FixValueSize(uint32_t fixedSize)
{
    // SetValueSize refuses to work on a fixed-size property, so the old limit is lifted while the
    // rows are resized and the new one is set last.
    m_fixedValueSize = 0;
    for (uint32_t i = 0; i < m_values.Size(); i++)
        SetValueSize(fixedSize, i);
    m_fixedValueSize = fixedSize;
}

void MP4BytesProperty::KeepInFile(uint64_t size)
{
    // One value only: the payload of a box, kept where it lies in the file.
    SetCount(1);
    MP4ReleaseMemory(m_values[0]);
    m_values[0] = nullptr;
    // The 32-bit size list cannot hold a very large payload, so it gets a capped figure; the
    // member with the full 64-bit size is the one used for reading and writing.
    m_valueSizes[0] = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
    m_inFile = true;
    // The start is not known yet. Read fills it in with the position at which it meets the
    // payload.
    m_inFileStart = 0;
    m_inFileSize = size;
}

void MP4BytesProperty::DropFileRange()
{
    m_inFile = false;
    m_inFileStart = 0;
    m_inFileSize = 0;
}

void MP4BytesProperty::LoadFileRange()
{
    // Sizes in memory are 32 bits wide, so a larger payload can be copied from file to file but
    // not loaded.
    if (m_inFileSize > UINT32_MAX)
        THROW_EXCEPTION(std::string("atom '") + m_parentAtom.GetType() + "' property " + NameText(m_name) + " of " +
                        std::to_string(m_inFileSize) + " bytes is too large to load");
    uint32_t size = uint32_t(m_inFileSize);
    // The bytes are read into a block of their own first. If that fails, the property still refers
    // to the file and can be asked again.
    MP4Block<> block = MP4AllocBlock(size);
    m_parentAtom.GetFile().ReadFileRange(m_inFileStart, block.get(), size);
    MP4ReleaseMemory(m_values[0]);
    m_values[0] = block.release();
    m_valueSizes[0] = size;
    DropFileRange();
}

void MP4BytesProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    if (m_inFile && index == 0) {
        // Tested before the position moves, so that a payload claiming more than its box holds is
        // not skipped past the end.
        if (m_inFileSize > file.GetBytesLeftToRead())
            ThrowOverrun(m_parentAtom, m_name, "Read");
        m_inFileStart = file.GetPosition();
        // The payload is only stepped over; the next property carries on right behind it.
        file.SetPosition(m_inFileStart + m_inFileSize);
        return;
    }
    uint32_t size = m_valueSizes[index];
    // The size may have been set from what the file says, so it is compared with the bytes left
    // before that much memory is asked for.
    if (size > file.GetBytesLeftToRead())
        ThrowOverrun(m_parentAtom, m_name, "Read");
    uint8_t*& slot = m_values[index];
    MP4ReleaseMemory(slot);
    slot = nullptr;
    if (size == 0)
        return;
    slot = static_cast<uint8_t*>(MP4Malloc(size));
    file.ReadBytes(slot, size);
}

void MP4BytesProperty::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    // Applies to row 0 as long as nobody has loaded or replaced the value; after that the bytes in
    // memory are written.
    if (m_inFile && index == 0) {
        // Copied from the file, never loaded whole.
        file.WriteFileRange(m_inFileStart, m_inFileSize);
        return;
    }
    uint8_t* value = m_values[index];
    uint32_t size = m_valueSizes[index];
    if (value && size)
        file.WriteBytes(value, size);
}

void MP4BytesProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    if (m_implicit && !dumpImplicits)
        return;
    if (globalLog.verbosity < MP4_LOG_VERBOSE1)
        return;  // nothing would print; a value kept in the file is not loaded for nothing

    uint8_t* value;
    uint32_t size;
    MP4Block<> borrowed;  // the head of a value kept in the file
    if (m_inFile && index == 0 && globalLog.verbosity < MP4_LOG_VERBOSE2) {
        size = m_valueSizes[0];
        uint32_t head = uint32_t(std::min<uint64_t>(m_inFileSize, 256));
        borrowed = MP4AllocBlock(head);
        m_parentAtom.GetFile().ReadFileRange(m_inFileStart, borrowed.get(), head);
        value = borrowed.get();
    } else {
        GetValue(&value, &size, index);
    }

    if (size == 0 || !value) {
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = <%u bytes>", m_name, size);
    } else if (size <= 16) {
        // The longest line needs 70 bytes: a space, 16 times 3 for the hex, two spaces and a bar,
        // 16 characters, a bar and the closing zero.
        char rendering[16 * 3 + 16 + 8];
        char* p = rendering;
        *p++ = ' ';
        for (uint32_t i = 0; i < size; i++)
            p += std::snprintf(p, 4, " %02x", value[i]);
        *p++ = ' ';
        *p++ = ' ';
        *p++ = '|';
        for (uint32_t i = 0; i < size; i++)
            *p++ = std::isprint(value[i]) ? char(value[i]) : '.';
        *p++ = '|';
        *p = '\0';
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = <%u bytes>%s", m_name, size, rendering);
    } else {
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = <%u bytes>", m_name, size);
        // The values of metadata items are shown whole; cover art is not.
        bool showAll = false;
        MP4Atom* item = m_parentAtom.GetParentAtom();
        if (item && item->GetParentAtom() && std::strcmp(item->GetParentAtom()->GetType(), "ilst") == 0 &&
            std::strcmp(item->GetType(), "covr") != 0)
            showAll = true;
        if (size < 256 || globalLog.verbosity >= MP4_LOG_VERBOSE2)
            showAll = true;
        uint32_t shown = showAll ? size : 256;
        globalLog.hexDump(indent, MP4_LOG_VERBOSE1, value, shown, "%s", m_name);
        if (!showAll)
            globalLog.dump(indent, MP4_LOG_VERBOSE1, "<remaining bytes supressed>");
    }
}

uint64_t MP4BytesProperty::GetMinimumBits() const
{
    if (m_implicit)
        return 0;
    // A fixed size takes precedence; otherwise the size given to new rows counts, because that is
    // what a table row will read.
    return uint64_t(m_fixedValueSize ? m_fixedValueSize : m_defaultValueSize) * 8;
}

// ---- Table ------------------------------------------------------------------------------

MP4TableProperty::MP4TableProperty(MP4Atom& parentAtom, const char* name, MP4IntegerProperty* pCountProperty)
    : MP4Property(parentAtom, name), m_pCountProperty(pCountProperty)
{
    if (m_pCountProperty)
        m_pCountProperty->MakeReadOnly();
}

MP4TableProperty::~MP4TableProperty()
{
    // Frees the columns only. The count is a property beside the table and is not the table's to
    // delete.
    DeleteOwned(m_pProperties);
}

void MP4TableProperty::AddProperty(MP4Property* pProperty)
{
    ASSERT(pProperty);
    // A column has to hold one value per row, so neither a table nor a descriptor list may be
    // nested in this way.
    ASSERT(pProperty->GetType() != TableProperty);
    ASSERT(pProperty->GetType() != DescriptorProperty);
    AddOwned(m_pProperties, pProperty);
    // A new property starts with one value, but a new table has no rows, so the column is emptied.
    pProperty->SetCount(0);
}

uint32_t MP4TableProperty::GetCount()
{
    // The count property decides, not the length of a column, so the two must be kept in step by
    // whoever adds or removes rows.
    return uint32_t(m_pCountProperty->GetValue(0));
}

void MP4TableProperty::SetCount(uint32_t count)
{
    m_pCountProperty->SetValue(count, 0);
}

uint64_t MP4TableProperty::GetMinimumRowBits() const
{
    uint64_t bits = 0;
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        bits += m_pProperties[i]->GetMinimumBits();
    return bits;
}

// The common gate of Read, Write and Dump. An implicit table is passed over even by a dump that
// asks for implicit fields, and a table without columns gives a warning.
bool MP4TableProperty::HasColumnsToVisit()
{
    if (m_implicit)
        return false;
    uint32_t numProperties = m_pProperties.Size();
    if (numProperties == 0) {
        WARNING(numProperties == 0);
        return false;
    }
    return true;
}

void MP4TableProperty::Read(MP4File& file, uint32_t index)
{
    ASSERT(index == 0);
    if (!HasColumnsToVisit())
        return;
    // From here there are three ways to read: large tables of plain columns are kept as raw rows,
    // smaller ones are decoded in slices, and the rest is read value by value.
    uint32_t numEntries = GetCount();

    // The count comes from the file: before anything is sized by it, the rows
    // it claims must fit in the bytes left in the box.
    uint64_t rowBits = std::max<uint64_t>(GetMinimumRowBits(), 8);
    uint64_t left = file.GetBytesLeftToRead();
    // With 100 bytes left and rows of 64 bits, 800 / 64 allows 12 rows, so a count of 13 is
    // refused. The floor of 8 bits per row above rules out a division by zero and rows that cost
    // nothing.
    if (numEntries > 0 && uint64_t(numEntries) > left * 8 / rowBits)
        THROW_EXCEPTION(std::string("atom '") + m_parentAtom.GetType() + "' is too small; table " + NameText(m_name) +
                        " has " + std::to_string(numEntries) + " rows but only " + std::to_string(left) +
                        " bytes are left");

    // Rows read before are let go of first.
    ReleaseHeldRows();
    if (MovesRowsWhole() && HoldsRows(numEntries)) {
        size_t bytes = size_t(numEntries) * RowBytes();
        // If the file keeps its tables on disk, only the place of the rows is noted and the
        // position moves behind them. The rows are fetched when someone asks for values.
        if (file.KeepsTablesInFile()) {
            m_heldInFile = true;
            m_heldFileStart = file.GetPosition();
            file.SetPosition(m_heldFileStart + bytes);
        } else {
            std::unique_ptr<uint8_t[]> rows(new uint8_t[bytes]);
            for (size_t done = 0; done < bytes;) {
                // Split into pieces of at most 1 GiB, because the length of one read is a 32-bit
                // number.
                uint32_t piece = uint32_t(std::min<size_t>(bytes - done, size_t(1) << 30));
                file.ReadBytes(rows.get() + done, piece);
                done += piece;
            }
            // Taken over only when every piece has arrived, so a failed read leaves the table
            // holding nothing.
            m_heldRows = std::move(rows);
        }
        m_heldBytes = bytes;
        m_heldCount = numEntries;
        // A column with no bytes on file (one that the box works out from
        // the others) has values of its own from the start.
        for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
            if (m_pProperties[i]->IsImplicit())
                m_pProperties[i]->SetCount(numEntries);
            else
                m_pProperties[i]->SetHeldBy(this);
        }
        return;
    }
    // The columns get their length before any value is read, because reading stores into rows that
    // must already exist.
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->SetCount(numEntries);
    if (MovesRowsWhole()) {
        MoveRowsWhole(file, numEntries, true);
        return;
    }
    // Row by row is for columns whose width varies, such as strings, and for table classes derived
    // from this one.
    for (uint32_t row = 0; row < numEntries; row++)
        ReadRow(file, row);
}

// The width of one row in the file. Implicit columns add nothing, so two 32-bit columns give 8
// even if a third, implicit one stands beside them.
size_t MP4TableProperty::RowBytes()
{
    size_t rowBytes = 0;
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        if (!m_pProperties[i]->IsImplicit())
            rowBytes += m_pProperties[i]->GetPlainByteWidth();
    return rowBytes;
}

// With rows of 8 bytes, 512 rows reach the limit of 4096 bytes and are held, while 511 are decoded
// at once.
bool MP4TableProperty::HoldsRows(uint32_t numEntries)
{
    // Worth it for a table of some size only; every column, implicit ones
    // too, must be able to wait for its values.
    if (uint64_t(numEntries) * RowBytes() < 4096)
        return false;
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        if (!m_pProperties[i]->CanBeHeld())
            return false;
    return true;
}

void MP4TableProperty::LoadHeldRows()
{
    // Nothing to do if the rows are already in memory or none are held.
    if (!m_heldInFile)
        return;
    std::unique_ptr<uint8_t[]> rows(new uint8_t[m_heldBytes]);
    MP4File& file = m_parentAtom.GetFile();
    for (size_t done = 0; done < m_heldBytes;) {
        uint32_t piece = uint32_t(std::min<size_t>(m_heldBytes - done, size_t(1) << 30));
        file.ReadFileRange(m_heldFileStart + done, rows.get() + done, piece);
        done += piece;
    }
    m_heldRows = std::move(rows);
    // Cleared last: if a read above throws, the rows still count as lying in the file.
    m_heldInFile = false;
}

const uint8_t* MP4TableProperty::HeldRows(uint32_t first, uint32_t count, std::unique_ptr<uint8_t[]>& scratch,
                                          size_t& scratchSize)
{
    // The range must lie within the rows held, and the table must still be holding them; once
    // released, the values are found in the columns.
    ASSERT(IsHolding() && uint64_t(first) + count <= m_heldCount);
    const size_t rowBytes = RowBytes();
    // The pointer leads either into the table's own block or into the caller's scratch block, so
    // it is good only until the rows are released or the scratch block is used again.
    if (m_heldRows)
        return m_heldRows.get() + size_t(first) * rowBytes;
    const size_t bytes = size_t(count) * rowBytes;
    // The scratch block only ever grows, so a pass in equal slices allocates once.
    if (scratchSize < bytes) {
        scratch.reset(new uint8_t[bytes]);
        scratchSize = bytes;
    }
    m_parentAtom.GetFile().ReadFileRange(m_heldFileStart + size_t(first) * rowBytes, scratch.get(), uint32_t(bytes));
    return scratch.get();
}

// The bytes in front of the column within one row: with widths 4, 4 and 2 the third column starts
// at 8. A column that is not in this table trips the assert.
size_t MP4TableProperty::ColumnOffset(const MP4Property* pColumn)
{
    size_t offset = 0;
    for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
        if (m_pProperties[i] == pColumn)
            return offset;
        if (!m_pProperties[i]->IsImplicit())
            offset += m_pProperties[i]->GetPlainByteWidth();
    }
    ASSERT(false);
    return 0;
}

void MP4TableProperty::MoveHeldRows(uint64_t boxStart)
{
    // Write notes where it put the rows, counted from the start of the box it was writing. Once
    // that box lies at boxStart the rows are found at the sum: 1000 plus 240 gives 1240.
    if (m_heldInFile && m_heldWrittenAt != UINT64_MAX)
        m_heldFileStart = boxStart + m_heldWrittenAt;
    // Back to "not written", so that a second call without a new write does not move the start
    // again.
    m_heldWrittenAt = UINT64_MAX;
}

void MP4TableProperty::ReleaseHeldRows()
{
    if (!IsHolding())
        return;
    // Rows still in the file are loaded while the table still counts as holding them, so a failure
    // here loses nothing.
    LoadHeldRows();
    // The rows and their count move to locals and the held state is cleared before any column is
    // touched, so nothing the columns call can start a second release.
    std::unique_ptr<uint8_t[]> rows = std::move(m_heldRows);
    uint32_t count = m_heldCount;
    m_heldCount = 0;
    m_heldBytes = 0;
    // The columns have their own values again from here on; as read row by
    // row, every column (implicit ones too) has a value per row.
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->SetHeldBy(nullptr);
    // Comes after all columns have been unlinked, because SetCount on a column that is still
    // linked would call back into this method. Implicit columns got their rows in Read and may
    // have been filled since, so they are left out.
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        if (!m_pProperties[i]->IsImplicit())
            m_pProperties[i]->SetCount(count);
    size_t rowBytes = RowBytes();
    size_t offset = 0;
    for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
        MP4Property* pColumn = m_pProperties[i];
        if (pColumn->IsImplicit())
            continue;
        // Each column picks its own bytes out of the interleaved rows: it starts at its offset and
        // steps by the row width.
        pColumn->DecodeRows(rows.get() + offset, rowBytes, 0, count);
        offset += pColumn->GetPlainByteWidth();
    }
}

// True if every column with bytes in the file has a fixed plain width, so that all rows are
// equally long. A width of 0 marks a column without one. A table with nothing but implicit columns
// is refused too, as MoveRowsWhole divides by the row width.
bool MP4TableProperty::MovesRowsWhole()
{
    // A table of another class has rows of its own making.
    if (typeid(*this) != typeid(MP4TableProperty))
        return false;
    size_t rowBytes = 0;
    for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
        MP4Property* pColumn = m_pProperties[i];
        if (pColumn->IsImplicit())
            continue;
        uint32_t width = pColumn->GetPlainByteWidth();
        if (width == 0)
            return false;
        rowBytes += width;
    }
    return rowBytes > 0;
}

void MP4TableProperty::MoveRowsWhole(MP4File& file, uint32_t numEntries, bool reading)
{
    // The same bytes as row by row, column by column: a sample table of a
    // long movie holds hundreds of thousands of rows, which go through the
    // file's I/O a slice at a time instead of a value at a time.
    const size_t rowBytes = RowBytes();
    // A slice is 64 KiB of whole rows: rows of 12 bytes give 5461 to a slice. A row wider than
    // that still gets a slice of one.
    const uint32_t rowsPerSlice = uint32_t(std::max<size_t>(1, (size_t(1) << 16) / rowBytes));
    const uint32_t sliceRows = std::min(rowsPerSlice, numEntries);
    std::unique_ptr<uint8_t[]> slice(new uint8_t[size_t(sliceRows) * rowBytes]);
    for (uint32_t first = 0; first < numEntries;) {
        // The last slice takes what remains, so the block is never filled beyond the rows that
        // exist.
        uint32_t count = std::min(rowsPerSlice, numEntries - first);
        const uint32_t bytes = uint32_t(size_t(count) * rowBytes);
        if (reading)
            file.ReadBytes(slice.get(), bytes);
        size_t offset = 0;
        for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
            MP4Property* pColumn = m_pProperties[i];
            if (pColumn->IsImplicit())
                continue;
            if (reading)
                pColumn->DecodeRows(slice.get() + offset, rowBytes, first, count);
            else
                pColumn->EncodeRows(slice.get() + offset, rowBytes, first, count);
            offset += pColumn->GetPlainByteWidth();
        }
        // Written only after every column has put its bytes into the slice, since the rows
        // interleave them.
        if (!reading)
            file.WriteBytes(slice.get(), bytes);
        first += count;
    }
}

void MP4TableProperty::ReadRow(MP4File& file, uint32_t index)
{
    // The file stores complete rows one after another, so every column is read for this row before
    // the next row begins.
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Read(file, index);
}

void MP4TableProperty::Write(MP4File& file, uint32_t index)
{
    ASSERT(index == 0);
    if (!HasColumnsToVisit())
        return;
    uint32_t numEntries = GetCount();
    // Rows still held as read go out as they came in, unless the row count
    // changed without them (which the row by row path below reports).
    if (m_heldInFile && m_heldCount == numEntries) {
        // The writes of a movie box go to memory or to another file, never
        // over the rows themselves.
        m_heldWrittenAt = file.GetPosition();
        // Goes from file to destination without being decoded. The position noted above lets
        // MoveHeldRows find the rows again in their new place.
        file.WriteFileRange(m_heldFileStart, m_heldBytes);
        return;
    }
    // Rows held in memory are written as they are and stay held afterwards.
    if (m_heldRows && m_heldCount == numEntries) {
        for (size_t done = 0; done < m_heldBytes;) {
            uint32_t piece = uint32_t(std::min<size_t>(m_heldBytes - done, size_t(1) << 30));
            file.WriteBytes(m_heldRows.get() + done, piece);
            done += piece;
        }
        return;
    }
    // Reached with held rows only if the count no longer agrees with them; the columns then get
    // real values so that they can be compared with the count.
    ReleaseHeldRows();
    if (m_pProperties[0]->GetCount() != numEntries) {
        globalLog.printError("%s: \"%s\": %s %s \"%s\"table entries %u doesn't match count %u", "Write", LogFileName(),
                             m_parentAtom.GetType(), m_name, m_pProperties[0]->GetName(), m_pProperties[0]->GetCount(),
                             numEntries);
        ASSERT(m_pProperties[0]->GetCount() == numEntries);
    }
    if (MovesRowsWhole()) {
        // A column short of rows fails as it would row by row: at the first
        // value missing.
        uint32_t shortest = numEntries;
        for (uint32_t i = 0; i < m_pProperties.Size(); i++)
            if (!m_pProperties[i]->IsImplicit())
                shortest = std::min(shortest, m_pProperties[i]->GetCount());
        // Checked before the first slice goes out, so a column that is too short fails before any
        // row has been written.
        if (shortest < numEntries)
            ThrowIllegalIndex(shortest, shortest, __FILE__, __LINE__, "operator[]");
        MoveRowsWhole(file, numEntries, false);
        return;
    }
    for (uint32_t row = 0; row < numEntries; row++)
        WriteRow(file, row);
}

void MP4TableProperty::WriteRow(MP4File& file, uint32_t index)
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Write(file, index);
}

void MP4TableProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    ASSERT(index == 0);
    if (!HasColumnsToVisit())
        return;
    uint32_t numProperties = m_pProperties.Size();
    uint32_t numEntries = GetCount();
    for (uint32_t row = 0; row < numEntries; row++) {
        for (uint32_t i = 0; i < numProperties; i++) {
            // A column shorter than the count (a table being built) ends the dump.
            if (row >= m_pProperties[i]->GetCount())
                return;
            // An integer column prints from its own values, so dumping a table that holds raw rows
            // decodes it.
            m_pProperties[i]->Dump(uint8_t(indent + 1), dumpImplicits, row);
        }
    }
}

// Takes the first part of the name for itself. "entries" is the table, "entries.trackId" a column,
// and "entries[2].trackId" the same column with 2 passed out as the row. "entries[2]" alone
// matches nothing, because a row is not a property.
bool MP4TableProperty::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    ASSERT(m_name);
    if (!MP4NameFirstCompare(m_name, name))
        return false;

    uint32_t index;
    bool haveIndex = MP4NameFirstIndex(name, &index);
    if (haveIndex) {
        if (index >= GetCount())
            return false;
        // Set before the rest of the name is matched, so it may hold a new value even if the
        // search then fails.
        if (pIndex)
            *pIndex = index;
    }
    globalLog.printVerbose1("FindProperty: matched %s", name);

    const char* rest = MP4NameRest(name);
    if (rest)
        return FindInEach(m_pProperties, rest, ppProperty, pIndex);
    if (haveIndex)
        return false;
    *ppProperty = this;
    return true;
}

// ---- Descriptor list ---------------------------------------------------------------------

MP4DescriptorProperty::MP4DescriptorProperty(MP4Atom& parentAtom, const char* name, uint8_t tagsStart, uint8_t tagsEnd,
                                             bool mandatory, bool onlyOne)
    : MP4Property(parentAtom, name), m_mandatory(mandatory), m_onlyOne(onlyOne)
{
    SetTags(tagsStart, tagsEnd);
}

MP4DescriptorProperty::~MP4DescriptorProperty()
{
    DeleteOwned(m_pDescriptors);
}

void MP4DescriptorProperty::SetTags(uint8_t tagsStart, uint8_t tagsEnd)
{
    m_tagsStart = tagsStart;
    // An end of 0 means that the list takes the single tag tagsStart.
    m_tagsEnd = tagsEnd ? tagsEnd : tagsStart;
}

void MP4DescriptorProperty::SetCount(uint32_t count)
{
    // Only ever shrinks in practice: the slots dropped lose their descriptors,
    // the slots added hold none.
    uint32_t old = m_pDescriptors.Size();
    for (uint32_t i = count; i < old; i++)
        delete m_pDescriptors[i];
    m_pDescriptors.Resize(count);
    for (uint32_t i = old; i < count; i++)
        m_pDescriptors[i] = nullptr;
}

MP4Descriptor* MP4DescriptorProperty::NewDescriptor(MP4Atom& parentAtom, uint8_t tag)
{
    return CreateDescriptor(parentAtom, tag);
}

MP4Descriptor* MP4DescriptorProperty::AddDescriptor(uint8_t tag)
{
    // The range covers both ways in: Read has already tested the tag, while other callers must
    // pass one that the list accepts. The list owns the descriptor returned.
    ASSERT(tag >= m_tagsStart && tag <= m_tagsEnd);
    MP4Descriptor* pDescriptor = NewDescriptor(m_parentAtom, tag);
    ASSERT(pDescriptor);
    AddOwned(m_pDescriptors, pDescriptor);
    return pDescriptor;
}

void MP4DescriptorProperty::RemoveDescriptor(uint32_t index)
{
    MP4Descriptor* pDescriptor = m_pDescriptors[index];
    // Taken out of the list before it is deleted, so the list does not hold a dead pointer at any
    // time.
    m_pDescriptors.Delete(index);
    delete pDescriptor;
}

void MP4DescriptorProperty::Generate()
{
    // Only a list that must hold exactly one descriptor gets one by default, made with the first
    // tag of its range. Optional and repeatable lists start empty.
    if (m_mandatory && m_onlyOne) {
        MP4Descriptor* pDescriptor = AddDescriptor(m_tagsStart);
        pDescriptor->Generate();
    }
}

void MP4DescriptorProperty::Read(MP4File& file, uint32_t index)
{
    ASSERT(index == 0);
    if (m_implicit)
        return;
    uint64_t start = file.GetPosition();
    for (;;) {
        // A limit of 0 means none. It is tested between descriptors, so one that begins before the
        // limit is still read whole.
        if (m_sizeLimit && file.GetPosition() >= start + m_sizeLimit)
            break;
        // The list ends with its box: the byte after it belongs to another box.
        if (file.GetBytesLeftToRead() == 0)
            break;
        uint8_t tag;
        file.PreviewBytes(&tag, 1);
        // The tag has only been previewed, so a descriptor that does not belong to this list is
        // left in place for whatever property reads next.
        if (tag < m_tagsStart || tag > m_tagsEnd)
            break;
        MP4Descriptor* pDescriptor = AddDescriptor(tag);
        pDescriptor->Read(file);
    }
    // A missing or surplus descriptor is reported but does not stop the file from being read.
    if (m_mandatory && m_pDescriptors.Size() == 0)
        globalLog.printWarning("%s: \"%s\": Mandatory descriptor 0x%02x missing", "Read", LogFileName(),
                               unsigned(m_tagsStart));
    else if (m_onlyOne && m_pDescriptors.Size() > 1)
        globalLog.printWarning("%s: \"%s\": Descriptor 0x%02x has more than one instance", "Read", LogFileName(),
                               unsigned(m_tagsStart));
}

void MP4DescriptorProperty::Write(MP4File& file, uint32_t index)
{
    ASSERT(index == 0);
    if (m_implicit)
        return;
    for (uint32_t i = 0; i < m_pDescriptors.Size(); i++)
        m_pDescriptors[i]->Write(file);
}

void MP4DescriptorProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    ASSERT(index == 0);
    if (m_implicit && !dumpImplicits)
        return;
    // A list without a name prints no heading, and its descriptors stay at the level of the box.
    if (m_name) {
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s", m_name);
        indent++;
    }
    for (uint32_t i = 0; i < m_pDescriptors.Size(); i++)
        m_pDescriptors[i]->Dump(indent, dumpImplicits);
}

bool MP4DescriptorProperty::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    // A list without a name is invisible in paths, so the whole name goes to its descriptors. A
    // named list first uses up its own part.
    if (!m_name || m_name[0] == '\0')
        return FindInEach(m_pDescriptors, name, ppProperty, pIndex);
    if (!MP4NameFirstCompare(m_name, name))
        return false;

    uint32_t descrIndex;
    bool haveIndex = MP4NameFirstIndex(name, &descrIndex);
    if (haveIndex && descrIndex >= GetCount())
        return false;
    globalLog.printVerbose1("\"%s\": matched %s", LogFileName(), name);

    const char* rest = MP4NameRest(name);
    if (rest) {
        // With an index only that descriptor is searched, as in "esIds[2].id"; without one the
        // descriptors are tried in turn. The descriptor's index is not passed out through pIndex.
        if (haveIndex)
            return m_pDescriptors[descrIndex]->FindProperty(rest, ppProperty, pIndex);
        return FindInEach(m_pDescriptors, rest, ppProperty, pIndex);
    }
    // "esIds[1]" with nothing behind it names a descriptor and not a property, so it is not a
    // match.
    if (haveIndex)
        return false;
    *ppProperty = this;
    return true;
}

// ---- Language code -------------------------------------------------------------------------

MP4LanguageCodeProperty::MP4LanguageCodeProperty(MP4Atom& parentAtom, const char* name, int32_t language)
    : MP4Property(parentAtom, name), m_value(language)
{
}

MP4LanguageCodeProperty::MP4LanguageCodeProperty(MP4Atom& parentAtom, const char* name, const char* code)
    : MP4Property(parentAtom, name), m_value(LanguageCodeTable.NameToValue(code ? code : ""))
{
}

uint16_t MP4LanguageCodeProperty::Pack(int32_t language)
{
    std::string code;
    LanguageCodeTable.ValueToName(language, code, false);
    // The field has room for three letters of 5 bits each, so a name of any other length is packed
    // as 0.
    if (code.size() != 3)
        return 0;
    // Keeps the low 5 bits of each letter. For "eng" these are 5, 14 and 7, and 5 * 1024 + 14 * 32
    // + 7 gives 5575, or 0x15C7.
    return uint16_t(((code[0] & 0x1F) << 10) | ((code[1] & 0x1F) << 5) | (code[2] & 0x1F));
}

void MP4LanguageCodeProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    uint16_t data = uint16_t(file.ReadBits(16));
    char code[4];
    // Undoes the packing: setting 0x60 turns 5 back into 0x65, the letter "e". The codes are
    // therefore always read as lower case.
    code[0] = char(((data >> 10) & 0x1F) | 0x60);
    code[1] = char(((data >> 5) & 0x1F) | 0x60);
    code[2] = char((data & 0x1F) | 0x60);
    code[3] = '\0';
    m_value = LanguageCodeTable.NameToValue(code);
    // The raw field is remembered beside the decoded value, because a code that the language table
    // does not know cannot be packed again from that value.
    m_readField = data;
    m_keepReadField = true;
}

void MP4LanguageCodeProperty::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    file.WriteBits(GetPackedField(), 16);
}

// Prints whether or not the field is implicit, and shows the same packed field that Write puts
// out.
void MP4LanguageCodeProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    std::string name;
    LanguageCodeTable.ValueToName(m_value, name, true);
    globalLog.dump(indent, MP4_LOG_VERBOSE2, "%s = %s (0x%04x)", m_name, name.c_str(), unsigned(GetPackedField()));
}

// ---- Basic type ------------------------------------------------------------------------------

MP4BasicTypeProperty::MP4BasicTypeProperty(MP4Atom& parentAtom, const char* name, int32_t basicType)
    : MP4Property(parentAtom, name), m_value(basicType)
{
}

void MP4BasicTypeProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    m_value = int32_t(file.ReadBits(8));
}

void MP4BasicTypeProperty::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    // Only the low 8 bits fit in the file, so a negative value such as -1 is written as 0xFF.
    file.WriteBits(uint64_t(m_value) & 0xFF, 8);
}

void MP4BasicTypeProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    std::string name;
    itmf::ItmfBasicTypeTable.ValueToName(m_value, name, true);
    globalLog.dump(indent, MP4_LOG_VERBOSE1, "%s = %s (0x%02x)", m_name, name.c_str(), unsigned(m_value));
}

}  // namespace mp4::impl
