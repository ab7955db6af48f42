// MP4Stz2Atom: "stz2", the compact sample sizes: one size per sample in 4,
// 8 or 16 bits. With 4 bits a table row holds the sizes of two samples.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

// A table whose rows each hold two values of its count: n counted items
// take (n + 1) / 2 rows, and n rows stand for 2n items.
class MP4HalfSizeTableProperty : public MP4TableProperty {
public:
    MP4HalfSizeTableProperty(MP4Atom& parentAtom, const char* name, MP4IntegerProperty* pCountProperty);

    uint32_t GetCount() override;
    void SetCount(uint32_t count) override;
};

class MP4Stz2Atom : public MP4FullAtom {
public:
    explicit MP4Stz2Atom(MP4File& file);

    // The field size read decides the kind of the table and its width.
    void Read() override;

protected:
    MP4Integer8Property* m_pFieldSize;
    MP4Integer32Property* m_pSampleCount;
};

}  // namespace mp4::impl
