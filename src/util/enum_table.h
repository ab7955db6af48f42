// MP4EnumTable: a table of enumeration values, each with a short name (the
// lookup key) and a long name (the display form), with lookups both ways.
// Instances are built once at program start and only read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace mp4::impl {

// A strict order of texts that ignores the case of a to z; bytes compare as
// signed 8-bit values after upper-casing, and a prefix orders first.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class MP4EnumTable {
public:
    struct Entry {
        int32_t value;
        const char* compactName;  // short name
        const char* name;         // long name
    };

    // `entries` ends with a row whose value is `undefined`; that row is not indexed.
    MP4EnumTable(const Entry* entries, int32_t undefined);
    MP4EnumTable(const MP4EnumTable&) = delete;
    MP4EnumTable& operator=(const MP4EnumTable&) = delete;

    // The long (longForm) or short name of `value`, else "UNDEFINED(<value>)".
    std::string& ValueToName(int32_t value, std::string& out, bool longForm = false) const;
    std::string ValueToName(int32_t value, bool longForm = false) const;

    // A value of the table named by `text`, or the undefined value.
    int32_t NameToValue(const std::string& text) const;

    // The rows before the end row, in table order.
    const Entry* entries() const { return m_entries; }
    uint32_t size() const { return m_size; }

    const int32_t undefined;

private:
    const Entry* m_entries;
    uint32_t m_size = 0;
    std::map<std::string, const Entry*, CaseInsensitiveLess> m_byName;
    std::map<int32_t, const Entry*> m_byValue;
};

// ISO 639-2 language codes: value k for row k, short name the three-letter
// code, long name the English name; undefined 0.
extern const MP4EnumTable LanguageCodeTable;

namespace itmf {
// Item data types of metadata "data" boxes; undefined 255.
extern const MP4EnumTable ItmfBasicTypeTable;
}  // namespace itmf

}  // namespace mp4::impl
