// MP4Descriptor: the MPEG-4 descriptor base, and the descriptor factory.
#include "src/mp4descriptor.h"

#include "src/impl.h"
#include "src/mp4atom.h"

namespace mp4::impl {

// Reads, writes and dumps a record made of a tag byte, a length and a list of properties.
// ReadHeader records where the payload starts and how long it is, and ReadProperties measures the
// bytes left from those two, so the header must come first. Read splits the properties at
// m_readMutatePoint and calls Mutate between the halves, so the later ones can depend on values
// already read. CreateDescriptor picks the class for a tag and currently keeps the payload as raw
// bytes.
MP4Descriptor::MP4Descriptor(MP4Atom& parentAtom, uint8_t tag) : m_parentAtom(parentAtom), m_tag(tag) {}

MP4Descriptor::~MP4Descriptor()
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        delete m_pProperties[i];
}

// Ownership passes with the call: if the list cannot grow, the property is deleted before the
// exception goes on, so callers can pass a fresh new expression.
void MP4Descriptor::AddProperty(MP4Property* pProperty)
{
    ASSERT(pProperty);
    try {
        m_pProperties.Add(pProperty);
    } catch (...) {
        delete pProperty;
        throw;
    }
}

bool MP4Descriptor::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
        if (m_pProperties[i]->FindProperty(name, ppProperty, pIndex))
            return true;
    }
    return false;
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
    // Tag 0 means not known yet and takes the tag from the file; otherwise the file must carry the
    // expected tag.
    if (m_tag == 0)
        m_tag = tag;
    else
        ASSERT(tag == m_tag);
    m_size = file.ReadExpandableLength();
    m_start = file.GetPosition();
    globalLog.printVerbose1("\"%s\": ReadDescriptor: tag 0x%02x data size %u (0x%x)", file.GetLogName(),
                            unsigned(m_tag), m_size, m_size);
}

void MP4Descriptor::Read(MP4File& file)
{
    // Descriptors nest inside descriptors: each level counts against the
    // reader's nesting limit. The bound on the bytes stays the box's.
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    ReadProperties(file, 0, m_readMutatePoint);
    Mutate();
    ReadProperties(file, m_readMutatePoint);
    // Drops unread bits of the last byte, so the next bit field starts on a fresh byte.
    file.ResetReadBits();
}

void MP4Descriptor::ReadProperties(MP4File& file, uint32_t startIndex, uint32_t count)
{
    uint32_t numProperties = m_pProperties.Size();
    if (startIndex >= numProperties)
        return;
    // Compares with the properties left instead of adding first, which could wrap. With 5
    // properties, start 2 and count UINT32_MAX, 3 are left and end is 5; the plain sum would be 1.
    uint32_t end = count >= numProperties - startIndex ? numProperties : startIndex + count;
    for (uint32_t i = startIndex; i < end; i++) {
        MP4Property* pProperty = m_pProperties[i];
        // Signed so that an overrun shows as negative: start 100, size 20 and position 123 give
        // -3.
        int32_t remaining = int32_t(uint32_t(m_start + m_size - file.GetPosition()));
        if (pProperty->GetType() == DescriptorProperty) {
            // A nested descriptor list may be absent: with no bytes left it is skipped, otherwise
            // it is limited to what remains.
            if (remaining > 0) {
                static_cast<MP4DescriptorProperty*>(pProperty)->SetSizeLimit(uint64_t(remaining));
                pProperty->Read(file);
            }
            continue;
        }
        // Exactly 0 bytes left is allowed, so an empty byte field can still be read.
        if (remaining < 0) {
            globalLog.printError("%s: \"%s\": Overran descriptor, tag %u data size %u property %u", "ReadProperties",
                                 file.GetLogName(), unsigned(m_tag), m_size, i);
            throw new Exception("overran descriptor", __FILE__, __LINE__, "ReadProperties");
        }
        pProperty->Read(file);
        MP4LogLevel threshold = pProperty->GetType() == TableProperty ? MP4_LOG_VERBOSE2 : MP4_LOG_VERBOSE1;
        if (globalLog.verbosity >= threshold)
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
    // Reserves the length field, as the size is unknown until the properties are written. Both
    // calls pass compact as false, so the final length fills the same bytes.
    file.WriteMpegLength(0, false);
    uint64_t dataStart = file.GetPosition();
    for (uint32_t i = 0; i < numProperties; i++)
        m_pProperties[i]->Write(file);
    // Flushes a partly filled byte first, so that it counts in the length.
    file.FillPendingBits(false);
    uint64_t endPosition = file.GetPosition();
    uint64_t length = endPosition - dataStart;
    file.SetPosition(lengthPosition);
    // A length the four bytes cannot hold is refused by the writer.
    file.WriteMpegLength(uint32_t(length > UINT32_MAX ? UINT32_MAX : length), false);
    // Returns to the end, or the next write would overwrite the payload.
    file.SetPosition(endPosition);
}

void MP4Descriptor::WriteToMemory(MP4File& file, uint8_t** ppBytes, uint64_t* pNumBytes)
{
    file.EnableMemoryBuffer();
    try {
        Write(file);
    } catch (...) {
        // The buffer must be switched off on failure too, or later file operations would keep
        // going to memory.
        uint8_t* partial = nullptr;
        file.DisableMemoryBuffer(&partial, nullptr);
        MP4ReleaseMemory(partial);
        throw;
    }
    file.DisableMemoryBuffer(ppBytes, pNumBytes);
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

// ---- Factory -------------------------------------------------------------------

namespace {

// A descriptor kept as its payload bytes ("data"), so that a descriptor list
// reads and writes back unchanged until the class of its tag does better.
class MP4OpaqueDescriptor : public MP4Descriptor {
public:
    MP4OpaqueDescriptor(MP4Atom& parentAtom, uint8_t tag) : MP4Descriptor(parentAtom, tag)
    {
        AddProperty(new MP4BytesProperty(parentAtom, "data"));
    }

    void Read(MP4File& file) override
    {
        MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
        ReadHeader(file);
        // The byte count is known only after ReadHeader and must be set before ReadProperties.
        // Index 0 is the property added by the constructor.
        static_cast<MP4BytesProperty*>(m_pProperties[0])->SetValueSize(m_size);
        ReadProperties(file);
    }
};

}  // namespace

// Returns a new object the caller owns, or null for a forbidden tag. Its ReadHeader reads the tag
// again, so reading has to start on the tag byte.
MP4Descriptor* CreateDescriptor(MP4Atom& parentAtom, uint8_t tag)
{
    // The MPEG-4 descriptor classes (object, elementary stream, decoder and
    // sync layer configuration, OCI, QoS) come in by tag here; until one
    // does, a descriptor keeps its bytes.
    switch (tag) {
    case 0x00:
    case 0xFF:
        return nullptr;  // forbidden tags
    default:
        return new MP4OpaqueDescriptor(parentAtom, tag);
    }
}

}  // namespace mp4::impl
