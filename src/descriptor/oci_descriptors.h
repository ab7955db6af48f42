// Object content information (OCI) descriptors, tags 0x40-0x5F: content
// classification, keywords, rating, language, short and expanded texts,
// creators, creation dates, camera parameters and the tags nobody defined.
// Three of them (and every creator row) choose 8-bit or 16-bit characters for
// their texts from an isUTF8String flag in the data; the texts are kept as
// the bytes read.
#pragma once

#include <cstdint>

#include "src/descriptor/descriptor.h"
#include "src/engine/property.h"

namespace mp4::impl {

// A counted text of an OCI descriptor, of 8-bit or 16-bit characters as the
// descriptor's flag says. The texts are kept as the bytes read. A 16-bit text
// is written with the count of its 16-bit units (up to a 0x0000 unit), so it
// comes back whole even though its bytes hold zeros.
//
// Every text held ends in the zero padding of a 16-bit text, whatever its
// width: the string field keeps its two-byte flag set (so that whatever stores
// a text pads it), and the width of the text is a field of its own that this
// class applies only while it reads, writes or dumps a row.
class MP4OCIStringProperty : public MP4StringProperty {
public:
    MP4OCIStringProperty(MP4Atom& parentAtom, const char* name, bool expandedCount = false);

    bool IsTwoByteText() const { return m_twoByteText; }
    void UseTwoByteText(bool twoByte) { m_twoByteText = twoByte; }

    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;

protected:
    bool m_twoByteText = false;
};

// The creators of a creator descriptor: every row has its own character width.
class MP4CreatorTableProperty : public MP4TableProperty {
public:
    MP4CreatorTableProperty(MP4Atom& parentAtom, const char* name, MP4IntegerProperty* pCountProperty);

    void ReadRow(MP4File& file, uint32_t index) override;
    void WriteRow(MP4File& file, uint32_t index) override;
    // Rows are dumped each with its own character width.
    void Dump(uint8_t indent, bool dumpImplicits, uint32_t index = 0) override;

protected:
    void UseRowWidth(uint32_t index);
};

// 0x40: classification entity and table, then the classification data.
class MP4ContentClassDescriptor : public MP4Descriptor {
public:
    explicit MP4ContentClassDescriptor(MP4Atom& parentAtom);
    void Read(MP4File& file) override;
};

// 0x41: a language and a list of keywords.
class MP4KeywordDescriptor : public MP4Descriptor {
public:
    explicit MP4KeywordDescriptor(MP4Atom& parentAtom);
    void Mutate() override;
};

// 0x42: rating entity and criteria, then the rating information.
class MP4RatingDescriptor : public MP4Descriptor {
public:
    explicit MP4RatingDescriptor(MP4Atom& parentAtom);
    void Read(MP4File& file) override;
};

// 0x43: a three-letter language code.
class MP4LanguageDescriptor : public MP4Descriptor {
public:
    explicit MP4LanguageDescriptor(MP4Atom& parentAtom);
};

// 0x44: an event name and text.
class MP4ShortTextDescriptor : public MP4Descriptor {
public:
    explicit MP4ShortTextDescriptor(MP4Atom& parentAtom);
    void Mutate() override;
};

// 0x45: described items and a text of any length.
class MP4ExpandedTextDescriptor : public MP4Descriptor {
public:
    explicit MP4ExpandedTextDescriptor(MP4Atom& parentAtom);
    void Mutate() override;
};

// 0x46 content creator names, 0x48 OCI creator names.
class MP4CreatorDescriptor : public MP4Descriptor {
public:
    MP4CreatorDescriptor(MP4Atom& parentAtom, uint8_t tag);
};

// 0x47 content creation date, 0x49 OCI creation date: 40 bits.
class MP4CreationDescriptor : public MP4Descriptor {
public:
    MP4CreationDescriptor(MP4Atom& parentAtom, uint8_t tag);
};

// 0x4A: SMPTE camera position parameters.
class MP4SmpteCameraDescriptor : public MP4Descriptor {
public:
    explicit MP4SmpteCameraDescriptor(MP4Atom& parentAtom);
};

// 0x4B-0x5F: kept as the payload bytes; the tag is set by MakeOCIDescriptor
// (0 until then, which takes the tag from the file).
class MP4UnknownOCIDescriptor : public MP4Descriptor {
public:
    explicit MP4UnknownOCIDescriptor(MP4Atom& parentAtom);
    void Read(MP4File& file) override;
};

// The OCI class for a tag, carrying that tag; null outside 0x40-0x5F.
MP4Descriptor* MakeOCIDescriptor(MP4Atom& parentAtom, uint8_t tag);

}  // namespace mp4::impl
