// MP4EntryListAtom: the base of "dref" and "stsd", whose entries are child
// boxes: version and flags, a count of the entries, then one box per entry.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4EntryListAtom : public MP4FullAtom {
public:
    // Declares version, flags and the read-only "entryCount"; the subclass
    // declares the entry types.
    MP4EntryListAtom(MP4File& file, const char* type);

    // A count that disagrees with the entry boxes read is set to their number.
    void Read() override;

protected:
    MP4Integer32Property* m_pEntryCount;
};

}  // namespace mp4::impl
