// The typed field model of boxes and descriptors.
//
// Every field of a box (atom) or descriptor is an MP4Property. A property
// keeps one value per table row: outside a table it holds exactly one value
// (index 0); as a column of an MP4TableProperty it holds one value per row and
// the table reads, writes and dumps it row by row through the index argument.
// Boxes and descriptors own their properties and keep them in file order;
// dotted paths find them by name (names compare without regard to case).
//
// Reading is bounded: a property that allocates from a size or count read
// from the file first checks it against the bytes left in the innermost box
// being read (MP4File::GetBytesLeftToRead), so a damaged file fails with a
// clear error instead of a huge allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mp4/mp4.h"
#include "src/util/array.h"

namespace mp4::impl {

class MP4Atom;
class MP4Descriptor;
class MP4File;

// The result of MP4Property::GetType.
enum MP4PropertyKind {
    KindInteger8 = 0,        // MP4Integer8Property
    KindInteger16 = 1,       // MP4Integer16Property
    KindInteger24 = 2,       // MP4Integer24Property
    KindInteger32 = 3,       // MP4Integer32Property
    KindInteger64 = 4,       // MP4Integer64Property and MP4BitfieldProperty
    KindFloat32 = 5,         // MP4Float32Property
    KindString = 6,          // MP4StringProperty
    KindBytes = 7,           // MP4BytesProperty
    TableProperty = 8,       // MP4TableProperty
    DescriptorProperty = 9,  // MP4DescriptorProperty
    KindLanguageCode = 10,   // MP4LanguageCodeProperty
    KindBasicType = 11,      // MP4BasicTypeProperty
};

class MP4TableProperty;

class MP4Property {
public:
    // `name` must outlive the property (it is never copied); names are what
    // dotted paths match.
    MP4Property(MP4Atom& parentAtom, const char* name = nullptr);
    virtual ~MP4Property();
    MP4Property(const MP4Property&) = delete;
    MP4Property& operator=(const MP4Property&) = delete;

    MP4Atom& GetParentAtom() { return m_parentAtom; }
    const char* GetName() const { return m_name; }

    // A read-only field refuses SetValue (reading from a file still replaces it).
    bool IsReadOnly() const { return m_readOnly; }
    void MakeReadOnly(bool value = true) { m_readOnly = value; }

    // An implicit field is neither read nor written; its value is derived
    // elsewhere. It is dumped only when dumpImplicits is set.
    bool IsImplicit() const { return m_implicit; }
    void MakeImplicit(bool value = true) { m_implicit = value; }

    virtual MP4PropertyKind GetType() const = 0;

    // Number of values (table rows) and resizing of the value storage.
    virtual uint32_t GetCount() = 0;
    virtual void SetCount(uint32_t count) = 0;

    // Gives the field its generated value; nothing for the scalar kinds.
    virtual void Generate() {}

    virtual void Read(MP4File& file, uint32_t index = 0) = 0;
    virtual void Write(MP4File& file, uint32_t index = 0) = 0;
    virtual void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) = 0;

    // True when `name` (the remaining components of a dotted path) names this
    // property; the out index receives a table row where one is given.
    virtual bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);

    // The fewest bits one value of this field takes on file (0 when implicit
    // or when a value may take no bytes). Tables use it to check a row count
    // read from the file against the bytes left before allocating.
    virtual uint64_t GetMinimumBits() const = 0;

    // For a table column: the bytes one value takes on file when it is a
    // big-endian integer of whole bytes, else 0. A table whose columns all
    // have such a width moves its rows in one piece and converts them in
    // memory with the two calls below (values [first, first + count), this
    // column's bytes at the start of `bytes` and every `stride` bytes on).
    virtual uint32_t GetPlainByteWidth() const { return 0; }
    virtual void DecodeRows(const uint8_t* /*bytes*/, size_t /*stride*/, uint32_t /*first*/, uint32_t /*count*/) {}
    virtual void EncodeRows(uint8_t* /*bytes*/, size_t /*stride*/, uint32_t /*first*/, uint32_t /*count*/) {}
    // While a table keeps its rows as the bytes read (see MP4TableProperty),
    // its columns have no values of their own: the first use of any value
    // of any column takes the rows apart. Whether a column can wait so.
    virtual bool CanBeHeld() const { return false; }
    virtual void SetHeldBy(MP4TableProperty* /*pTable*/) {}

protected:
    // The name of the parent atom's file, for log lines.
    const char* LogFileName();

    MP4Atom& m_parentAtom;
    const char* m_name;
    bool m_readOnly = false;
    bool m_implicit = false;
};

// True for every integer kind, whatever its width (bit fields included).
constexpr bool IsIntegerKind(MP4PropertyKind kind)
{
    return kind >= KindInteger8 && kind <= KindInteger64;
}

inline bool IsIntegerKind(const MP4Property* pProperty)
{
    return IsIntegerKind(pProperty->GetType());
}

using MP4PropertyArray = MP4DynArray<MP4Property*>;

// The failure text of a field that would run past the end of its box.
std::string PropertyOverrunText(MP4Atom& atom, const char* name);

// The end of a run of `count` fields from `start` in a list of `size` (a
// count past the end, such as all ones, runs to the last); `start` itself
// when the run would begin past the end.
inline uint32_t PropertyRunEnd(uint32_t size, uint32_t start, uint32_t count)
{
    if (start >= size)
        return start;
    return count >= size - start ? size : start + count;
}

// The verbosity at which reading and writing trace a field: tables, which
// may hold many rows, only at the higher one.
inline MP4LogLevel TraceLevel(const MP4Property& property)
{
    return property.GetType() == TableProperty ? MP4_LOG_VERBOSE2 : MP4_LOG_VERBOSE1;
}

// ---- Lists that own what they hold -------------------------------------------
// The fields of a box, descriptor, record or table, the descriptors of a list
// and the children of a box are all arrays of pointers their holder deletes.

// Appends pItem to the list that is to own it; when the list cannot grow,
// pItem is deleted before the failure goes on, so nothing handed over leaks.
template <typename T>
void AddOwned(MP4DynArray<T*>& items, T* pItem)
{
    std::unique_ptr<T> item(pItem);
    items.Add(item.get());
    (void)item.release();  // the list's now
}

template <typename T>
void DeleteOwned(MP4DynArray<T*>& items)
{
    for (uint32_t i = 0; i < items.Size(); i++)
        delete items[i];
}

// Asks each item in order (a property, or a descriptor for its fields) and
// stops at the first that answers the name.
template <typename T>
bool FindInEach(MP4DynArray<T*>& items, const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    for (uint32_t i = 0; i < items.Size(); i++) {
        if (items[i]->FindProperty(name, ppProperty, pIndex))
            return true;
    }
    return false;
}

// ---- Integers ---------------------------------------------------------------

// The abstract base of the integer kinds; its value operations dispatch on
// GetType to the width of the concrete class.
class MP4IntegerProperty : public MP4Property {
public:
    uint64_t GetValue(uint32_t index = 0);
    // Keeps the low 8, 16, 32 (also for 24-bit fields) or 64 bits; refused
    // with PlatformException (13) on a read-only field.
    void SetValue(uint64_t value, uint32_t index = 0);
    // `index` may equal the count to append; neither tests read-only.
    void InsertValue(uint64_t value, uint32_t index);
    void DeleteValue(uint32_t index);
    // Value 0 plus `increment`, through SetValue.
    void AddToValue(int32_t increment);
    // Sets a value that the box's own layout decides (a count, a reserved
    // field) past the read-only mark; the field is read-only afterwards.
    void SetFixedValue(uint64_t value, uint32_t index = 0);
    // Sets a count that its table keeps read-only to everyone but the code
    // that changes its rows together with it; the mark stays as it was.
    void SetPastReadOnly(uint64_t value, uint32_t index = 0);

protected:
    MP4IntegerProperty(MP4Atom& parentAtom, const char* name) : MP4Property(parentAtom, name) {}
};

// Changes the row count of a table (an integer property), which the table
// keeps read-only: only the code that adds or removes the rows changes the
// count with them.
void AdjustCount(MP4Property* pCount, int64_t delta = 1);

// The shared storage, value operations and file form of one integer width:
// Bits bits big-endian on file (24 held in 32, the top byte dropped on write).
template <typename T, MP4PropertyKind Kind>
class MP4SizedIntegerProperty : public MP4IntegerProperty {
public:
    using ValueType = T;
    static constexpr unsigned Bits = Kind == KindInteger24 ? 24 : unsigned(sizeof(T) * 8);

    MP4PropertyKind GetType() const override { return Kind; }
    uint32_t GetCount() override;
    // Rows added here start at 0.
    void SetCount(uint32_t count) override;

    T GetValue(uint32_t index = 0)
    {
        Release();
        return m_values[index];
    }
    // All values as stored, GetCount() of them, for a pass over many.
    const T* Values()
    {
        Release();
        return m_values.Data();
    }
    // Values [first, first + count) into `out`, for a pass over many that
    // leaves rows held as bytes as they are (GetValue and Values take them
    // apart).
    void CopyValues(uint32_t first, uint32_t count, T* out);
    // The same reading held rows through `scratch` (grown as needed), which
    // a caller that comes back for the next slice keeps.
    void CopyValues(uint32_t first, uint32_t count, T* out, std::unique_ptr<uint8_t[]>& scratch,
                    size_t& scratchSize);
    // The same for a pass that sets many: what SetValue does to each,
    // without its checks (the caller keeps to the count and to a field
    // that is not read-only).
    T* ValuesToSet()
    {
        Release();
        return m_values.Data();
    }
    void SetValue(T value, uint32_t index = 0);
    void InsertValue(T value, uint32_t index)
    {
        Release();
        m_values.Insert(value, index);
    }
    void DeleteValue(uint32_t index)
    {
        Release();
        m_values.Delete(index);
    }
    void AddValue(T value)
    {
        Release();
        m_values.Add(value);
    }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    // "name = value (0x...)" with as many hex digits as the width has.
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override { return m_implicit ? 0 : Bits; }
    uint32_t GetPlainByteWidth() const override { return Bits / 8; }
    void DecodeRows(const uint8_t* bytes, size_t stride, uint32_t first, uint32_t count) override;
    void EncodeRows(uint8_t* bytes, size_t stride, uint32_t first, uint32_t count) override;
    bool CanBeHeld() const override { return GetPlainByteWidth() > 0; }
    void SetHeldBy(MP4TableProperty* pTable) override { m_pHeldBy = pTable; }

protected:
    MP4SizedIntegerProperty(MP4Atom& parentAtom, const char* name) : MP4IntegerProperty(parentAtom, name)
    {
        m_values.Add(0);
    }

    // Takes the rows apart when the table still holds them as bytes.
    void Release()
    {
        if (m_pHeldBy)
            ReleaseFromTable();
    }
    void ReleaseFromTable();

    MP4DynArray<T> m_values;
    MP4TableProperty* m_pHeldBy = nullptr;  // the table that holds the rows as bytes, while it does
};

class MP4Integer8Property : public MP4SizedIntegerProperty<uint8_t, KindInteger8> {
public:
    MP4Integer8Property(MP4Atom& parentAtom, const char* name);
};

class MP4Integer16Property : public MP4SizedIntegerProperty<uint16_t, KindInteger16> {
public:
    MP4Integer16Property(MP4Atom& parentAtom, const char* name);
};

// 24 bits on file, held in 32; the top byte is dropped on write.
class MP4Integer24Property : public MP4SizedIntegerProperty<uint32_t, KindInteger24> {
public:
    MP4Integer24Property(MP4Atom& parentAtom, const char* name);
};

class MP4Integer32Property : public MP4SizedIntegerProperty<uint32_t, KindInteger32> {
public:
    MP4Integer32Property(MP4Atom& parentAtom, const char* name);
};

class MP4Integer64Property : public MP4SizedIntegerProperty<uint64_t, KindInteger64> {
public:
    MP4Integer64Property(MP4Atom& parentAtom, const char* name);
};

// A column read front to back (or by a cursor that only moves on) a slice
// at a time, leaving rows held as bytes as they are: the passes that a
// change of tags makes over a sample table at the close.
template <typename Property>
class MP4ColumnReader {
public:
    using T = typename Property::ValueType;
    explicit MP4ColumnReader(Property& column) : m_column(column), m_count(column.GetCount()) {}
    uint32_t Count() const { return m_count; }
    T At(uint32_t index)
    {
        if (index - m_from >= m_filled) [[unlikely]]
            Fill(index);
        return m_slice[index - m_from];
    }

private:
    static constexpr uint32_t kSlice = 2048;
    void Fill(uint32_t index)
    {
        if (index >= m_count)
            ThrowIllegalIndex(index, m_count, __FILE__, __LINE__, "operator[]");
        m_from = index;
        m_filled = std::min(kSlice, m_count - index);
        m_column.CopyValues(m_from, m_filled, m_slice, m_scratch, m_scratchSize);
    }
    Property& m_column;
    std::unique_ptr<uint8_t[]> m_scratch;  // the rows of a slice read from the file
    size_t m_scratchSize = 0;
    uint32_t m_count;
    uint32_t m_from = 0, m_filled = 0;
    T m_slice[kSlice];
};

// numBits (1 to 64) bits on file, most significant first; kind KindInteger64.
class MP4BitfieldProperty : public MP4Integer64Property {
public:
    MP4BitfieldProperty(MP4Atom& parentAtom, const char* name, uint8_t numBits);
    uint8_t GetNumBits() const { return m_numBits; }
    void SetNumBits(uint8_t numBits) { m_numBits = numBits; }
    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override { return m_implicit ? 0 : m_numBits; }
    // Bits, not bytes: read and written value by value.
    uint32_t GetPlainByteWidth() const override { return 0; }
    bool CanBeHeld() const override { return false; }

protected:
    uint8_t m_numBits;
};

// ---- Float -------------------------------------------------------------------

// 8.8 fixed point (UseFixed16), else 16.16 (UseFixed32), else IEEE single.
class MP4Float32Property : public MP4Property {
public:
    MP4Float32Property(MP4Atom& parentAtom, const char* name);
    MP4PropertyKind GetType() const override { return KindFloat32; }
    uint32_t GetCount() override { return m_values.Size(); }
    void SetCount(uint32_t count) override;  // new rows start at 0.0

    float GetValue(uint32_t index = 0) { return m_values[index]; }
    void SetValue(float value, uint32_t index = 0);

    bool IsFixed16Format() const { return m_useFixed16; }
    void UseFixed16Format(bool value = true) { m_useFixed16 = value; }
    bool IsFixed32Format() const { return m_useFixed32; }
    void UseFixed32Format(bool value = true) { m_useFixed32 = value; }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override { return m_implicit ? 0 : m_useFixed16 ? 16 : 32; }

protected:
    bool m_useFixed16 = false;
    bool m_useFixed32 = false;
    MP4DynArray<float> m_values;
};

// ---- String ------------------------------------------------------------------

// A NUL-terminated, fixed-length or counted (length byte first) text per row.
// In array mode the property reads, writes and dumps all its rows at once
// (such as the compatible brands of a file type box).
class MP4StringProperty : public MP4Property {
public:
    MP4StringProperty(MP4Atom& parentAtom, const char* name, bool useCountedFormat = false, bool useUnicode = false,
                      bool arrayMode = false);
    ~MP4StringProperty() override;

    MP4PropertyKind GetType() const override { return KindString; }
    uint32_t GetCount() override { return m_values.Size(); }
    void SetCount(uint32_t count) override;  // new rows are null

    // The stored text (owned by the property) or null.
    const char* GetValue(uint32_t index = 0) { return m_values[index]; }
    // A copy of `value`; with a fixed length, at most that many bytes in a
    // zero-filled block of fixed length + 1.
    void SetValue(const char* value, uint32_t index = 0);

    bool IsCountedFormat() const { return m_useCountedFormat; }
    void SetCountedFormat(bool value) { m_useCountedFormat = value; }
    bool IsExpandedCountFormat() const { return m_useExpandedCount; }
    void UseExpandedCount(bool value = true) { m_useExpandedCount = value; }
    bool IsUnicode() const { return m_useUnicode; }
    void UseTwoByteCharacters(bool value = true) { m_useUnicode = value; }
    uint32_t GetFixedLength() const { return m_fixedLength; }
    void FixLength(uint32_t fixedLength) { m_fixedLength = fixedLength; }
    bool IsArrayMode() const { return m_arrayMode; }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override;

protected:
    // A NUL-terminated text that must end before the read limit; null when it does not.
    static char* ReadBoundedCString(MP4File& file);
    // Two-byte texts get zero bytes enough after them to end as 16-bit units.
    static char* PadTwoByteText(char* text, size_t used);

    bool m_arrayMode;
    bool m_useCountedFormat;
    bool m_useExpandedCount = false;
    bool m_useUnicode;
    uint32_t m_fixedLength = 0;
    MP4DynArray<char*> m_values;
};

// ---- Bytes -------------------------------------------------------------------

class MP4BytesProperty : public MP4Property {
public:
    // The single value starts as a zero-filled block of valueSize bytes (null
    // for 0); rows added by SetCount get defaultValueSize.
    MP4BytesProperty(MP4Atom& parentAtom, const char* name, uint32_t valueSize = 0, uint32_t defaultValueSize = 0);
    ~MP4BytesProperty() override;

    MP4PropertyKind GetType() const override { return KindBytes; }
    uint32_t GetCount() override { return m_values.Size(); }
    void SetCount(uint32_t count) override;  // new rows are null with the default size

    // The block (owned by the property, or null) and its recorded size. A
    // value kept as a file range (SetFileRange) is loaded on this call.
    void GetValue(uint8_t** ppValue, uint32_t* pValueSize, uint32_t index = 0);
    // A copy of the bytes; with a fixed value size the bytes are copied to
    // the start of the fixed block.
    void SetValue(const uint8_t* pValue, uint32_t valueSize, uint32_t index = 0);
    // Sets bytes that the box's own layout decides (reserved runs) past the
    // read-only mark; the field is read-only afterwards.
    void SetFixedValue(const uint8_t* pValue, uint32_t valueSize);

    uint32_t GetValueSize(uint32_t index = 0) { return m_valueSizes[index]; }
    void SetValueSize(uint32_t valueSize, uint32_t index = 0);
    uint32_t GetFixedSize() const { return m_fixedValueSize; }
    void FixValueSize(uint32_t fixedSize);

    // Keeps the single value, `size` bytes, where it lies in the file instead
    // of loading it: Read notes the position and skips the bytes, Write copies
    // them from the file piece by piece, GetValue loads them. Used for large
    // payloads of boxes of unknown type.
    void KeepInFile(uint64_t size);
    bool IsInFile() const { return m_inFile; }
    uint64_t GetInFileSize() const { return m_inFileSize; }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override;

protected:
    void LoadFileRange();
    void DropFileRange();

    uint32_t m_fixedValueSize = 0;
    uint32_t m_defaultValueSize;
    MP4DynArray<uint32_t> m_valueSizes;
    MP4DynArray<uint8_t*> m_values;

    bool m_inFile = false;
    uint64_t m_inFileStart = 0;
    uint64_t m_inFileSize = 0;
};

// ---- Table -------------------------------------------------------------------

// Rows of parallel column properties. The row count lives in a separate
// integer property of the same box (declared before the table, not owned by
// it); the constructor makes that property read-only.
class MP4TableProperty : public MP4Property {
public:
    MP4TableProperty(MP4Atom& parentAtom, const char* name, MP4IntegerProperty* pCountProperty);
    ~MP4TableProperty() override;

    MP4PropertyKind GetType() const override { return TableProperty; }

    // Appends a column (not a table or descriptor list) and empties it.
    void AddProperty(MP4Property* pProperty);
    MP4Property* GetProperty(uint32_t index) { return m_pProperties[index]; }
    uint32_t GetCount() override;
    void SetCount(uint32_t count) override;
    uint32_t GetNumberOfColumns() { return m_pProperties.Size(); }
    MP4IntegerProperty* GetCountProperty() { return m_pCountProperty; }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr) override;
    // Tables hold no single value of their own.
    uint64_t GetMinimumBits() const override { return 0; }

    virtual void ReadRow(MP4File& file, uint32_t index);
    virtual void WriteRow(MP4File& file, uint32_t index);

protected:
    // The fewest bits one row takes on file: the sum over the columns.
    uint64_t GetMinimumRowBits() const;
    // Whether every row is whole bytes of plain integers (the sample
    // tables), which Read and Write then move a slice of rows at a time.
    bool MovesRowsWhole();
    void MoveRowsWhole(MP4File& file, uint32_t numEntries, bool reading);
    // Whether a table of that many rows keeps them as read (RowBytes: the
    // bytes of one row on file; implicit columns take none).
    bool HoldsRows(uint32_t numEntries);

public:
    // A large table of plain integers keeps the rows it read as those bytes
    // until a value of one of its columns is used; written before that, it
    // writes the same bytes again. A change of tags never takes the sample
    // tables apart this way. The row count the bytes hold, and the call
    // that takes them apart (from the first use of a value).
    uint32_t HeldRowCount() const { return m_heldCount; }
    void ReleaseHeldRows();
    // While an edit holds its file (MP4File::KeepsTablesInFile) the rows
    // are not even read: they stay in the file, are read when a value is
    // used, and go from the file straight into the new movie box.
    bool IsHolding() const { return m_heldRows || m_heldInFile; }
    // For a pass over many values that leaves the rows held: the bytes of
    // held rows [first, first + count), from memory or read into `scratch`
    // (grown as needed), and where a column's bytes stand in a row.
    const uint8_t* HeldRows(uint32_t first, uint32_t count, std::unique_ptr<uint8_t[]>& scratch, size_t& scratchSize);
    size_t ColumnOffset(const MP4Property* pColumn);
    size_t RowBytes();
    // After the new movie box went to `boxStart`: rows still in the file
    // are read from where that box holds them from then on.
    void MoveHeldRows(uint64_t boxStart);

protected:
    std::unique_ptr<uint8_t[]> m_heldRows;  // the rows as read, while held in memory
    bool m_heldInFile = false;              // held, and still in the file at m_heldFileStart
    uint64_t m_heldFileStart = 0;
    uint64_t m_heldWrittenAt = UINT64_MAX;  // where the last write of the movie box put them
    uint32_t m_heldCount = 0;
    size_t m_heldBytes = 0;
    // Reads rows held in the file into memory.
    void LoadHeldRows();
    // Whether Read, Write and Dump have rows to go through: not for an
    // implicit table, nor (with a warning) for one without columns.
    bool HasColumnsToVisit();

    MP4IntegerProperty* m_pCountProperty;
    MP4PropertyArray m_pProperties;
};

// ---- Descriptor list ---------------------------------------------------------

// A run of MPEG-4 descriptors whose tags lie in [tagsStart, tagsEnd].
class MP4DescriptorProperty : public MP4Property {
public:
    // A tagsEnd of 0 means tagsStart.
    MP4DescriptorProperty(MP4Atom& parentAtom, const char* name = nullptr, uint8_t tagsStart = 0, uint8_t tagsEnd = 0,
                          bool mandatory = false, bool onlyOne = false);
    ~MP4DescriptorProperty() override;

    MP4PropertyKind GetType() const override { return DescriptorProperty; }

    void SetTags(uint8_t tagsStart, uint8_t tagsEnd = 0);
    uint8_t GetTagsStart() const { return m_tagsStart; }
    uint8_t GetTagsEnd() const { return m_tagsEnd; }
    // Bytes the list may take when read; 0 = no limit beyond the box's end.
    void SetSizeLimit(uint64_t sizeLimit) { m_sizeLimit = sizeLimit; }
    bool IsMandatory() const { return m_mandatory; }
    bool IsOnlyOne() const { return m_onlyOne; }

    uint32_t GetCount() override { return m_pDescriptors.Size(); }
    void SetCount(uint32_t count) override;
    MP4Descriptor* GetDescriptor(uint32_t index) { return m_pDescriptors[index]; }

    // Makes a descriptor of `tag` (within the range), appends and returns it.
    MP4Descriptor* AddDescriptor(uint8_t tag);
    // Deletes the descriptor at index.
    void RemoveDescriptor(uint32_t index);

    // When mandatory and only one: adds and generates one descriptor of tagsStart.
    void Generate() override;
    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr) override;
    uint64_t GetMinimumBits() const override { return 0; }

    // The descriptor factory by tag; null when the tag makes none.
    virtual MP4Descriptor* NewDescriptor(MP4Atom& parentAtom, uint8_t tag);

protected:
    uint8_t m_tagsStart;
    uint8_t m_tagsEnd;
    uint64_t m_sizeLimit = 0;
    bool m_mandatory;
    bool m_onlyOne;
    MP4DynArray<MP4Descriptor*> m_pDescriptors;
};

// ---- Language code -------------------------------------------------------------

// The packed ISO 639-2 language of media headers: a pad bit and three 5-bit
// letters. The value is a value of LanguageCodeTable. Exactly one value.
class MP4LanguageCodeProperty : public MP4Property {
public:
    MP4LanguageCodeProperty(MP4Atom& parentAtom, const char* name, int32_t language);
    MP4LanguageCodeProperty(MP4Atom& parentAtom, const char* name, const char* code);

    MP4PropertyKind GetType() const override { return KindLanguageCode; }
    uint32_t GetCount() override { return 1; }
    void SetCount(uint32_t) override {}

    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t language)
    {
        m_value = language;
        m_keepReadField = false;
    }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override { return m_implicit ? 0 : 16; }

    // The 16-bit field of a language value (0 when it has no three-letter code).
    static uint16_t Pack(int32_t language);
    // The field as it will be written.
    uint16_t GetPackedField() const { return m_keepReadField ? m_readField : Pack(m_value); }

protected:
    int32_t m_value;
    // A field read from a file is written back as it was until the value is
    // set, so letters outside the table (local-use codes such as "qaa", or
    // QuickTime's unspecified 0x7FFF) survive a rewrite for other changes.
    uint16_t m_readField = 0;
    bool m_keepReadField = false;
};

// ---- Metadata basic type -------------------------------------------------------

// The one-byte value type of a metadata "data" box (ItmfBasicTypeTable).
class MP4BasicTypeProperty : public MP4Property {
public:
    MP4BasicTypeProperty(MP4Atom& parentAtom, const char* name, int32_t basicType);

    MP4PropertyKind GetType() const override { return KindBasicType; }
    uint32_t GetCount() override { return 1; }
    void SetCount(uint32_t) override {}

    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t basicType) { m_value = basicType; }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;
    uint64_t GetMinimumBits() const override { return m_implicit ? 0 : 8; }

protected:
    int32_t m_value;
};

}  // namespace mp4::impl
