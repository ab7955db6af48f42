// MP4Container: an ordered list of typed fields outside the box tree, read,
// written and dumped in order and found by name with a kind check. The RTP
// hint sample classes derive from it.
#pragma once

#include <cstdint>

#include "src/engine/property.h"

namespace mp4::impl {

class MP4Container {
public:
    MP4Container() = default;
    virtual ~MP4Container();  // deletes every property
    MP4Container(const MP4Container&) = delete;
    MP4Container& operator=(const MP4Container&) = delete;

    void AddProperty(MP4Property* pProperty);
    uint32_t GetNumberOfProperties() { return m_pProperties.Size(); }
    MP4Property* GetProperty(uint32_t index) { return m_pProperties[index]; }

    // The first property that answers the name; the index is reset to 0 first.
    bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);

    // The same search, the answering property of the asked kind: else
    // Exception "type mismatch"; none answers: Exception "no such property".
    void FindIntegerProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    void FindFloatProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    void FindStringProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    void FindBytesProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);

    uint64_t GetIntegerValue(const char* name);
    void SetIntegerValue(const char* name, uint64_t value);
    float GetFloatValue(const char* name);
    void SetFloatValue(const char* name, float value);
    // The property's own text, not a copy.
    const char* GetStringValue(const char* name);
    void SetStringValue(const char* name, const char* value);
    // A new copy from MP4Malloc (none for an empty value); the caller releases it.
    void GetBytesValue(const char* name, uint8_t** ppValue, uint32_t* pValueSize);
    void SetBytesValue(const char* name, const uint8_t* pValue, uint32_t valueSize);

    virtual void Read(MP4File& file);
    virtual void Write(MP4File& file);
    virtual void Dump(uint8_t indent, bool dumpImplicits);

protected:
    MP4PropertyArray m_pProperties;
};

}  // namespace mp4::impl
