// MP4Container: a plain record of fields outside the box tree.
#include "src/mp4container.h"

#include "src/impl.h"

namespace mp4::impl {

// Holds a list of properties and gives typed access to them by name. A getter or setter first runs
// the Find method of its kind, which throws when the name is unknown or the kind differs, and then
// uses the property and index it got back. Read, Write and Dump ignore names and walk the whole
// list in order, so list order is also the order of the fields in the file.
MP4Container::~MP4Container()
{
    DeleteOwned(m_pProperties);
}

void MP4Container::AddProperty(MP4Property* pProperty)
{
    ASSERT(pProperty);
    AddOwned(m_pProperties, pProperty);
}

bool MP4Container::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    // The getters and setters pass an uninitialised index, so it starts at 0 here in case the
    // lookup finds a property without writing one.
    if (pIndex)
        *pIndex = 0;
    return FindInEach(m_pProperties, name, ppProperty, pIndex);
}

void MP4Container::FindIntegerProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    if (!FindProperty(name, ppProperty, pIndex))
        THROW_EXCEPTION("no such property");
    // The kind check has to pass before callers may static_cast to MP4IntegerProperty. All five
    // integer widths are accepted, since values travel as uint64_t whatever their stored size.
    switch ((*ppProperty)->GetType()) {
    case KindInteger8:
    case KindInteger16:
    case KindInteger24:
    case KindInteger32:
    case KindInteger64:
        break;
    default:
        THROW_EXCEPTION("type mismatch");
    }
}

void MP4Container::FindFloatProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    if (!FindProperty(name, ppProperty, pIndex))
        THROW_EXCEPTION("no such property");
    if ((*ppProperty)->GetType() != KindFloat32)
        THROW_EXCEPTION("type mismatch");
}

void MP4Container::FindStringProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    if (!FindProperty(name, ppProperty, pIndex))
        THROW_EXCEPTION("no such property");
    if ((*ppProperty)->GetType() != KindString)
        THROW_EXCEPTION("type mismatch");
}

void MP4Container::FindBytesProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    if (!FindProperty(name, ppProperty, pIndex))
        THROW_EXCEPTION("no such property");
    if ((*ppProperty)->GetType() != KindBytes)
        THROW_EXCEPTION("type mismatch");
}

uint64_t MP4Container::GetIntegerValue(const char* name)
{
    MP4Property* pProperty;
    uint32_t index;
    FindIntegerProperty(name, &pProperty, &index);
    return static_cast<MP4IntegerProperty*>(pProperty)->GetValue(index);
}

void MP4Container::SetIntegerValue(const char* name, uint64_t value)
{
    MP4Property* pProperty;
    uint32_t index;
    FindIntegerProperty(name, &pProperty, &index);
    static_cast<MP4IntegerProperty*>(pProperty)->SetValue(value, index);
}

float MP4Container::GetFloatValue(const char* name)
{
    MP4Property* pProperty;
    uint32_t index;
    FindFloatProperty(name, &pProperty, &index);
    return static_cast<MP4Float32Property*>(pProperty)->GetValue(index);
}

void MP4Container::SetFloatValue(const char* name, float value)
{
    MP4Property* pProperty;
    uint32_t index;
    FindFloatProperty(name, &pProperty, &index);
    static_cast<MP4Float32Property*>(pProperty)->SetValue(value, index);
}

const char* MP4Container::GetStringValue(const char* name)
{
    MP4Property* pProperty;
    uint32_t index;
    FindStringProperty(name, &pProperty, &index);
    return static_cast<MP4StringProperty*>(pProperty)->GetValue(index);
}

void MP4Container::SetStringValue(const char* name, const char* value)
{
    MP4Property* pProperty;
    uint32_t index;
    FindStringProperty(name, &pProperty, &index);
    static_cast<MP4StringProperty*>(pProperty)->SetValue(value, index);
}

// Hands out a separate copy that the caller owns and frees with MP4ReleaseMemory. The outputs are
// assigned only after the lookup, so a missing name or wrong kind throws and leaves them
// untouched.
void MP4Container::GetBytesValue(const char* name, uint8_t** ppValue, uint32_t* pValueSize)
{
    MP4Property* pProperty;
    uint32_t index;
    FindBytesProperty(name, &pProperty, &index);
    uint8_t* value;
    uint32_t size;
    static_cast<MP4BytesProperty*>(pProperty)->GetValue(&value, &size, index);
    *ppValue = nullptr;
    *pValueSize = 0;
    // An empty value allocates nothing and leaves null and 0 in the outputs.
    if (value && size) {
        *ppValue = static_cast<uint8_t*>(MP4Malloc(size));
        std::memcpy(*ppValue, value, size);
        *pValueSize = size;
    }
}

void MP4Container::SetBytesValue(const char* name, const uint8_t* pValue, uint32_t valueSize)
{
    MP4Property* pProperty;
    uint32_t index;
    FindBytesProperty(name, &pProperty, &index);
    static_cast<MP4BytesProperty*>(pProperty)->SetValue(pValue, valueSize, index);
}

void MP4Container::Read(MP4File& file)
{
    // Index 0 is the single value of a plain field; a container has no rows to step through.
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Read(file, 0);
}

void MP4Container::Write(MP4File& file)
{
    uint32_t numProperties = m_pProperties.Size();
    // An empty container is not an error: it warns and writes no bytes, whereas Read and Dump pass
    // over it silently.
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
