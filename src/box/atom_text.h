// "text": two boxes share the type. Inside "stsd" it is the QuickTime text
// sample entry; inside the generic media header "gmhd" of a text or chapter
// track it is the text media information (a display matrix). The layout is
// taken from the parent at the first Generate or Read, so the parent must be
// set before either runs.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4TextAtom : public MP4Atom {
public:
    explicit MP4TextAtom(MP4File& file);

    void Generate() override;
    // In "stsd" the name may be stored counted (a length byte) instead of
    // zero-terminated; it is written back zero-terminated. Bytes after the
    // name, and the whole payload in any other parent, are kept as they
    // stand and written back unchanged.
    void Read() override;

protected:
    void AddSampleEntryFields();
    void AddMediaInfoFields();
    void ReadSampleEntry();

    bool m_hasLayout = false;
};

}  // namespace mp4::impl
