// MP4Container: a plain record of fields outside the box tree.
#include "src/engine/container.h"

#include <cstring>
#include <memory>

#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"

namespace mp4::impl {

// Keeps an ordered list of properties and gives access to them by name as integers, floats,
// strings or bytes. A value call passes the matching Find...Property call to Found, which runs it
// and casts the result; the kind check in FindOfKind is what makes that cast valid. Lookup also
// yields a row index, which the value call hands on to the property. Read, Write and Dump go
// through the list in the order of the AddProperty calls, so that order is the layout of the
// record. The container owns its properties and deletes them here.
MP4Container::~MP4Container()
{
    DeleteOwned(m_pProperties);
}

// Takes over the property: the destructor deletes it, so the caller must not. Fields have to be
// added in the order they lie in the file.
void MP4Container::AddProperty(MP4Property* pProperty)
{
    ASSERT(pProperty);
    AddOwned(m_pProperties, pProperty);
}

bool MP4Container::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    // Cleared before the search, so a name that selects no table row leaves the caller with row 0
    // and not an unset value.
    if (pIndex)
        *pIndex = 0;
    return FindInEach(m_pProperties, name, ppProperty, pIndex);
}

namespace {

// The search of the Find...Property calls, for a property of a kind from
// `first` to `last`: the failures carry the name of the call that was made.
void FindOfKind(MP4Container& container, const char* name, MP4Property** ppProperty, uint32_t* pIndex,
                MP4PropertyKind first, MP4PropertyKind last, const char* function)
{
    if (!container.FindProperty(name, ppProperty, pIndex))
        throw new Exception("no such property", __FILE__, __LINE__, function);
    // Read only after the search succeeded, since *ppProperty need not be set before that.
    MP4PropertyKind kind = (*ppProperty)->GetType();
    // Relies on the order of the MP4PropertyKind values: the integer kinds must lie together from
    // KindInteger8 to KindInteger64. A single kind is asked for by passing it as both ends.
    if (kind < first || kind > last)
        throw new Exception("type mismatch", __FILE__, __LINE__, function);
}

using FindCall = void (MP4Container::*)(const char*, MP4Property**, uint32_t*);

// The property a value call works on, through the Find...Property call of its kind.
template <typename P>
P* Found(MP4Container& container, FindCall find, const char* name, uint32_t& index)
{
    // May start unset, because the find call either fills it or throws.
    MP4Property* pProperty;
    (container.*find)(name, &pProperty, &index);
    // Unchecked cast: P must be the class that fits the kinds `find` accepts.
    return static_cast<P*>(pProperty);
}

}  // namespace

void MP4Container::FindIntegerProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindInteger8, KindInteger64, "FindIntegerProperty");
}

void MP4Container::FindFloatProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindFloat32, KindFloat32, "FindFloatProperty");
}

void MP4Container::FindStringProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindString, KindString, "FindStringProperty");
}

void MP4Container::FindBytesProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindBytes, KindBytes, "FindBytesProperty");
}

uint64_t MP4Container::GetIntegerValue(const char* name)
{
    uint32_t index;
    return Found<MP4IntegerProperty>(*this, &MP4Container::FindIntegerProperty, name, index)->GetValue(index);
}

void MP4Container::SetIntegerValue(const char* name, uint64_t value)
{
    uint32_t index;
    Found<MP4IntegerProperty>(*this, &MP4Container::FindIntegerProperty, name, index)->SetValue(value, index);
}

float MP4Container::GetFloatValue(const char* name)
{
    uint32_t index;
    return Found<MP4Float32Property>(*this, &MP4Container::FindFloatProperty, name, index)->GetValue(index);
}

void MP4Container::SetFloatValue(const char* name, float value)
{
    uint32_t index;
    Found<MP4Float32Property>(*this, &MP4Container::FindFloatProperty, name, index)->SetValue(value, index);
}

const char* MP4Container::GetStringValue(const char* name)
{
    uint32_t index;
    return Found<MP4StringProperty>(*this, &MP4Container::FindStringProperty, name, index)->GetValue(index);
}

void MP4Container::SetStringValue(const char* name, const char* value)
{
    uint32_t index;
    Found<MP4StringProperty>(*this, &MP4Container::FindStringProperty, name, index)->SetValue(value, index);
}

// Hands out a copy from MP4Malloc, which the caller must free. An empty value gives null and size
// 0; if the lookup throws, both outputs stay as they were.
void MP4Container::GetBytesValue(const char* name, uint8_t** ppValue, uint32_t* pValueSize)
{
    uint32_t index;
    MP4BytesProperty* pProperty = Found<MP4BytesProperty>(*this, &MP4Container::FindBytesProperty, name, index);
    uint8_t* value;
    uint32_t size;
    pProperty->GetValue(&value, &size, index);
    *ppValue = nullptr;
    *pValueSize = 0;
    if (value && size) {
        *ppValue = static_cast<uint8_t*>(MP4Malloc(size));
        std::memcpy(*ppValue, value, size);
        *pValueSize = size;
    }
}

void MP4Container::SetBytesValue(const char* name, const uint8_t* pValue, uint32_t valueSize)
{
    uint32_t index;
    Found<MP4BytesProperty>(*this, &MP4Container::FindBytesProperty, name, index)->SetValue(pValue, valueSize, index);
}

void MP4Container::Read(MP4File& file)
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Read(file, 0);
}

void MP4Container::Write(MP4File& file)
{
    // An empty container logs a warning and writes nothing, without failing.
    uint32_t numProperties = m_pProperties.Size();
    if (numProperties == 0) {
        WARNING(numProperties == 0);
        return;
    }
    for (uint32_t i = 0; i < numProperties; i++)
        m_pProperties[i]->Write(file, 0);
}

void MP4Container::Dump(uint8_t indent, bool dumpImplicits)
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Dump(indent, dumpImplicits, 0);
}

}  // namespace mp4::impl
