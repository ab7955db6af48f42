// MP4FtypAtom: "ftyp", the file type box: a major brand, a minor version and
// the compatible brands, which run to the end of the box without a count.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4FtypAtom : public MP4Atom {
public:
    explicit MP4FtypAtom(MP4File& file);

    // Major brand "mp42", minor version 0, compatible brands "mp42" and "isom".
    void Generate() override;
    // The number of compatible brands follows from the payload size.
    void Read() override;
    // A box that was read too short for its fields stays that short while
    // the fields it lacked hold nothing.
    void Write() override;

protected:
    MP4StringProperty* m_pMajorBrand;
    MP4Integer32Property* m_pMinorVersion;
    MP4StringProperty* m_pCompatibleBrands;
};

}  // namespace mp4::impl
