// MP4EnumTable and the case-insensitive order of its name index.
#include "src/util/enum_table.h"

#include <cstddef>
#include <sstream>
#include <type_traits>
#include <utility>

namespace mp4::impl {

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++) {
        // Upper-cased in the C locale, compared as signed 8-bit values: bytes
        // 0x80 and above order before every ASCII byte.
        unsigned char ua = static_cast<unsigned char>(a[i]);
        unsigned char ub = static_cast<unsigned char>(b[i]);
        int8_t ca = static_cast<int8_t>(ua >= 'a' && ua <= 'z' ? ua - ('a' - 'A') : ua);
        int8_t cb = static_cast<int8_t>(ub >= 'a' && ub <= 'z' ? ub - ('a' - 'A') : ub);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

MP4EnumTable::MP4EnumTable(const Entry* entries, int32_t undefined_) : undefined(undefined_), m_entries(entries)
{
    for (const Entry* e = entries; e->value != undefined; e++) {
        // emplace keeps an entry that is already there: the earlier row wins.
        m_byName.emplace(e->compactName, e);
        m_byValue.emplace(e->value, e);
        m_size++;
    }
}

std::string& MP4EnumTable::ValueToName(int32_t value, std::string& out, bool longForm) const
{
    auto it = m_byValue.find(value);
    if (it != m_byValue.end())
        out = longForm ? it->second->name : it->second->compactName;
    else
        out = "UNDEFINED(" + std::to_string(value) + ")";
    return out;
}

std::string MP4EnumTable::ValueToName(int32_t value, bool longForm) const
{
    std::string out;
    ValueToName(value, out, longForm);
    return out;
}

int32_t MP4EnumTable::NameToValue(const std::string& text) const
{
    // A decimal number that names a value of the table; it counts only when
    // it takes the whole text ("12", not "12 " or "0x10").
    {
        std::istringstream in(text);
        int32_t number;
        in >> number;
        if (in.rdstate() == std::ios_base::eofbit) {
            auto it = m_byValue.find(number);
            if (it != m_byValue.end())
                return it->second->value;
        }
    }

    // A short name, whatever the case of its letters.
    auto it = m_byName.find(text);
    if (it != m_byName.end())
        return it->second->value;

    // The one short name that begins with the text (case counts here).
    const Entry* found = nullptr;
    uint32_t matches = 0;
    for (const auto& [name, entry] : m_byName) {
        if (name.compare(0, text.size(), text) == 0) {
            found = entry;
            matches++;
        }
    }
    if (matches == 1)
        return found->value;
    return undefined;
}

}  // namespace mp4::impl
