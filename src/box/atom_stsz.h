// MP4StszAtom: "stsz", the sample sizes: one size shared by every sample,
// or, when that size is 0, a table of one size per sample.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4StszAtom : public MP4FullAtom {
public:
    explicit MP4StszAtom(MP4File& file);

    // The table is on disk only when the shared size is 0.
    void Read() override;
    void Write() override;

protected:
    MP4Integer32Property* m_pSampleSize;
    MP4TableProperty* m_pEntries;
};

}  // namespace mp4::impl
