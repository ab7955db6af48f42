// MP4D263Atom: "d263", the H.263 decoder information of an "s263" entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Vendor, decoder version, level and profile, and an optional "bitr" box
// that is dropped on write while both of its rates are 0.
class MP4D263Atom : public MP4Atom {
public:
    explicit MP4D263Atom(MP4File& file);
    ~MP4D263Atom() override;
    void Generate() override;
    void Write() override;

protected:
    // The "bitr" taken out of the tree, kept alive until this box goes: a
    // caller that measured or wrote the subtree may still hold its address.
    MP4Atom* m_pDroppedBitrAtom = nullptr;
};

}  // namespace mp4::impl
