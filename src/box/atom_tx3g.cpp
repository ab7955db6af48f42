/*
 * Lays out the fixed fields of the sample entry in their disk order and leaves reading to the base
 * class. A new box gets its values from the base class first, then the reserved runs are zeroed
 * and the data reference is set. That last step finds its field by position, so it depends on the
 * order in the constructor.
 */
#include "src/box/atom_tx3g.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4Tx3gAtom::MP4Tx3gAtom(MP4File& file) : MP4Atom(file, "tx3g")
{
    auto u8 = [this](const char* name) { AddProperty(new MP4Integer8Property(*this, name)); };
    auto u16 = [this](const char* name) { AddProperty(new MP4Integer16Property(*this, name)); };

    DeclareReserved("reserved1", 4);
    DeclareReserved("reserved2", 2);
    u16("dataReferenceIndex");
    AddProperty(new MP4Integer32Property(*this, "displayFlags"));
    u8("horizontalJustification");
    u8("verticalJustification");
    u8("bgColorRed");
    u8("bgColorGreen");
    u8("bgColorBlue");
    u8("bgColorAlpha");
    u16("defTextBoxTop");
    u16("defTextBoxLeft");
    u16("defTextBoxBottom");
    u16("defTextBoxRight");
    // The default style record.
    u16("startChar");
    u16("endChar");
    u16("fontID");
    u8("fontFace");
    u8("fontSize");
    u8("fontColorRed");
    u8("fontColorGreen");
    u8("fontColorBlue");
    u8("fontColorAlpha");

    DeclareChild("ftab");
}

void MP4Tx3gAtom::Generate()
{
    MP4Atom::Generate();
    ZeroReservedRuns(*this);
    // The two reserved runs are properties 0 and 1, which makes dataReferenceIndex property 2.
    static_cast<MP4Integer16Property*>(m_pProperties[2])->SetValue(1);
}

}  // namespace mp4::impl
