// MP4Descriptor: the MPEG-4 descriptor base.
#include "src/descriptor/descriptor.h"

#include <cstdio>
#include <memory>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/memory_buffer.h"
#include "src/util/exception.h"
#include "src/util/log.h"

namespace mp4::impl {

// Holds one MPEG-4 descriptor as an ordered list of owned properties and reads, writes and dumps
// it. Read takes the header first, which fixes m_start and m_size, and then the fields in runs,
// with Mutate between the runs so that flags already read can hide later fields. Write and Dump
// call Mutate again, so flags changed in memory decide what is put out. Derived classes supply the
// field list in their constructors and override Mutate or ReadFields where the layout varies.
MP4Descriptor::MP4Descriptor(MP4Atom& parentAtom, uint8_t tag) : m_parentAtom(parentAtom), m_tag(tag) {}

MP4Descriptor::~MP4Descriptor()
{
    DeleteOwned(m_pProperties);
}

// Takes ownership. The order of the calls is the file order, and it also gives each property the
// index that Mutate overrides rely on.
void MP4Descriptor::AddProperty(MP4Property* pProperty)
{
    ASSERT(pProperty);
    AddOwned(m_pProperties, pProperty);
}

bool MP4Descriptor::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    return FindInEach(m_pProperties, name, ppProperty, pIndex);
}

void MP4Descriptor::Generate()
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Generate();
}

void MP4Descriptor::ReadHeader(MP4File& file)
{
    globalLog.printVerbose1("\"%s\": ReadDescriptor: pos = 0x%llx", file.GetLogName(),
                            static_cast<unsigned long long>(file.GetPosition()));
    uint8_t tag = file.ReadBE8();
    // Tag 0 accepts whatever the file holds and keeps it; a tag already set must match, so a
    // descriptor cannot be filled from one of another kind.
    if (m_tag == 0)
        m_tag = tag;
    else
        ASSERT(tag == m_tag);
    m_size = file.ReadExpandableLength();
    // Taken after the length bytes, however many there were, so m_start + m_size is the end of the
    // payload.
    m_start = file.GetPosition();
    globalLog.printVerbose1("\"%s\": ReadDescriptor: tag 0x%02x data size %u (0x%x)", file.GetLogName(),
                            unsigned(m_tag), m_size, m_size);
    // The length comes from the file: before any field or list is sized by
    // it, the payload must fit in what is left of the box being read.
    if (m_size > file.GetBytesLeftToRead()) {
        char text[128];
        std::snprintf(text, sizeof(text), "descriptor tag 0x%02x of %u bytes runs past the end of its box (%llu left)",
                      unsigned(m_tag), m_size, static_cast<unsigned long long>(file.GetBytesLeftToRead()));
        THROW_EXCEPTION(text);
    }
}

void MP4Descriptor::Read(MP4File& file)
{
    // Descriptors nest inside descriptors: each level counts against the
    // reader's nesting limit. The bound on the bytes stays the box's.
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    ReadFields(file);
    file.ResetReadBits();
}

void MP4Descriptor::ReadFields(MP4File& file)
{
    // A mutation point of 5 reads fields 0 to 4 here and the rest after Mutate. With the default
    // of 0 nothing is read before it.
    ReadProperties(file, 0, m_readMutatePoint);
    Mutate();
    ReadProperties(file, m_readMutatePoint);
}

void MP4Descriptor::ReadProperties(MP4File& file, uint32_t startIndex, uint32_t count)
{
    uint32_t end = PropertyRunEnd(m_pProperties.Size(), startIndex, count);
    for (uint32_t i = startIndex; i < end; i++) {
        MP4Property* pProperty = m_pProperties[i];
        // The conversion to a signed number makes an overrun negative: with m_start 100, m_size 20
        // and the position at 123, remaining is -3.
        int32_t remaining = int32_t(uint32_t(m_start + m_size - file.GetPosition()));
        if (pProperty->GetType() == DescriptorProperty) {
            // A list with no payload left is skipped without an error, which is how trailing
            // optional lists may be absent. Otherwise the limit keeps the list from taking in
            // bytes that follow this descriptor.
            if (remaining > 0) {
                static_cast<MP4DescriptorProperty*>(pProperty)->SetSizeLimit(uint64_t(remaining));
                pProperty->Read(file);
            }
            continue;
        }
        if (remaining < 0) {
            globalLog.printError("%s: \"%s\": Overran descriptor, tag %u data size %u property %u", "ReadProperties",
                                 file.GetLogName(), unsigned(m_tag), m_size, i);
            throw new Exception("overran descriptor", __FILE__, __LINE__, "ReadProperties");
        }
        pProperty->Read(file);
        if (globalLog.verbosity >= TraceLevel(*pProperty))
            pProperty->Dump(0, true);
    }
}

void MP4Descriptor::Write(MP4File& file)
{
    Mutate();
    uint32_t numProperties = m_pProperties.Size();
    if (numProperties == 0) {
        WARNING(numProperties == 0);
        return;
    }
    file.WriteBE8(m_tag);
    uint64_t lengthPosition = file.GetPosition();
    // Holds the place of the length, which is known only after the fields are written. Both calls
    // pass false so that the final length has the same width and does not run into the data.
    file.WriteMpegLength(0, false);
    uint64_t dataStart = file.GetPosition();
    for (uint32_t i = 0; i < numProperties; i++)
        m_pProperties[i]->Write(file);
    // Must come before the end position is taken, so that a last, partly filled byte is counted in
    // the length.
    file.FillPendingBits(false);
    uint64_t endPosition = file.GetPosition();
    uint64_t length = endPosition - dataStart;
    file.SetPosition(lengthPosition);
    // A length the four bytes cannot hold is refused by the writer.
    file.WriteMpegLength(uint32_t(length > UINT32_MAX ? UINT32_MAX : length), false);
    // Goes back behind the payload; otherwise the next write would land on the first field.
    file.SetPosition(endPosition);
}

void MP4Descriptor::WriteToMemory(MP4File& file, uint8_t** ppBytes, uint64_t* pNumBytes)
{
    MemoryBufferScope buffer(file);
    Write(file);
    buffer.Finish(ppBytes, pNumBytes);
}

void MP4Descriptor::Dump(uint8_t indent, bool dumpImplicits)
{
    Mutate();
    uint32_t numProperties = m_pProperties.Size();
    if (numProperties == 0) {
        WARNING(numProperties == 0);
        return;
    }
    for (uint32_t i = 0; i < numProperties; i++)
        m_pProperties[i]->Dump(indent, dumpImplicits);
}

uint8_t MP4Descriptor::GetDepth()
{
    return m_parentAtom.GetDepth();
}

// CreateDescriptor, the factory by tag, is defined with the descriptor classes
// (mpeg4_descriptors.cpp).

}  // namespace mp4::impl
