// MP4AvcCAtom: "avcC", the AVC decoder configuration of an H.264 entry.
#pragma once

#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

// A table of parameter sets: a 16-bit length column and a bytes column
// whose row holds that many bytes. Reading sizes each row's bytes from the
// length just read; writing is the table's own (length, then the bytes as
// held), so whoever changes a row keeps both columns equal.
class SizeTableProperty : public MP4TableProperty {
public:
    SizeTableProperty(MP4Atom& parentAtom, const char* name, MP4IntegerProperty* pCountProperty)
        : MP4TableProperty(parentAtom, name, pCountProperty)
    {
    }

    void ReadRow(MP4File& file, uint32_t index) override;
};

// Profile, compatibility, level, the NAL length size and the sequence and
// picture parameter sets.
class MP4AvcCAtom : public MP4Atom {
public:
    explicit MP4AvcCAtom(MP4File& file);
    void Generate() override;
    // The fields above, then bytes the layout does not describe (the
    // chroma and bit-depth tail of High profiles) kept as they were read.
    void Read() override;

    // Fills `target`, another "avcC" (possibly of another file), as a copy of
    // this one: profile, compatibility, level, length size and every
    // parameter set. The target's two counts are read-only afterwards.
    void Clone(MP4AvcCAtom* target);

    // The record's extension for High profiles (chroma format and bit
    // depths, no extended sequence parameter sets), which readers expect
    // after the parameter sets of such a stream. Nothing changes when the
    // record already carries bytes after its layout.
    void SetHighProfileExtension(uint8_t chromaFormat, uint8_t bitDepthLumaMinus8, uint8_t bitDepthChromaMinus8);
};

}  // namespace mp4::impl
