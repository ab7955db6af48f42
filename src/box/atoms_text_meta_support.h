// Small steps shared by the text, system, hint and metadata box classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/owned.h"

namespace mp4::impl {

// Appends a new field to the atom and hands it back, so that a class can bind
// a typed reference member to it in its initializer list.
template <class P, class... Args>
P& DeclareField(MP4Atom& atom, Args&&... args)
{
    P* pProperty = new P(atom, std::forward<Args>(args)...);
    atom.AddProperty(pProperty);
    return *pProperty;
}

// Gives every reserved run of a box (a read-only bytes field whose name
// begins with "reserved") its zero bytes again, lifting the read-only mark
// for the moment it takes.
inline void ZeroReservedRuns(MP4Atom& atom)
{
    for (uint32_t i = 0; i < atom.GetNumberOfProperties(); i++) {
        MP4Property* pProperty = atom.GetProperty(i);
        if (pProperty->GetType() != KindBytes || !pProperty->IsReadOnly() || !pProperty->GetName() ||
            std::strncmp(pProperty->GetName(), "reserved", 8) != 0)
            continue;
        MP4BytesProperty* pReserved = static_cast<MP4BytesProperty*>(pProperty);
        uint32_t size = pReserved->GetValueSize();
        std::string zeros(size, '\0');
        pReserved->SetFixedValue(reinterpret_cast<const uint8_t*>(zeros.data()), size);
    }
}

// Sizes the value field of a box that ends in one: the payload less the
// bytes of the fields before it. A payload too short for those fields, or a
// value too large to hold, fails the read before anything is allocated.
inline void SizeValueToPayload(MP4Atom& atom, MP4BytesProperty* pValue, uint32_t fixedPart)
{
    uint64_t payload = atom.GetSize();
    if (payload < fixedPart)
        THROW_EXCEPTION(std::string("atom '") + atom.GetType() + "' is too small; its payload of " +
                        std::to_string(payload) + " bytes cannot hold its " + std::to_string(fixedPart) +
                        " bytes of fields before " + (pValue->GetName() ? pValue->GetName() : "its value"));
    uint64_t valueSize = payload - fixedPart;
    if (valueSize > UINT32_MAX)
        THROW_EXCEPTION(std::string("atom '") + atom.GetType() + "' is too large; its value of " +
                        std::to_string(valueSize) + " bytes cannot be held in memory");
    pValue->SetValueSize(uint32_t(valueSize));
}

// Reads `size` bytes at the current position as the value of a text field;
// as for any C string, a zero byte among them ends the text.
inline void ReadTextField(MP4File& file, MP4StringProperty* pText, uint32_t size)
{
    MP4Block<char> text = MP4AllocBlock<char>(size_t(size) + 1);
    file.ReadBytes(reinterpret_cast<uint8_t*>(text.get()), size);
    text.get()[size] = '\0';
    pText->SetValue(text.get());
}

// Keeps the bytes from the current position to the box end in a bytes field
// of that name (added after the other fields when the box has none yet), so
// that a box read without a layout for them writes them back unchanged.
// Nothing is added when no bytes are left.
inline void KeepRestOfBox(MP4Atom& atom, const char* name)
{
    MP4BytesProperty* pRest = nullptr;
    for (uint32_t i = 0; i < atom.GetNumberOfProperties(); i++) {
        MP4Property* pProperty = atom.GetProperty(i);
        if (pProperty->GetType() == KindBytes && pProperty->GetName() && std::strcmp(pProperty->GetName(), name) == 0)
            pRest = static_cast<MP4BytesProperty*>(pProperty);
    }
    MP4File& file = atom.GetFile();
    uint64_t position = file.GetPosition();
    uint64_t rest = position < atom.GetEnd() ? atom.GetEnd() - position : 0;
    if (rest == 0 && !pRest)
        return;
    if (rest > UINT32_MAX)
        THROW_EXCEPTION(std::string("atom '") + atom.GetType() + "' is too large; " + std::to_string(rest) +
                        " bytes at its end cannot be held in memory");
    if (!pRest) {
        pRest = new MP4BytesProperty(atom, name);
        atom.AddProperty(pRest);
    }
    pRest->SetValueSize(uint32_t(rest));
    pRest->Read(file);
}

}  // namespace mp4::impl
