// MP4SdtpAtom: "sdtp", the independent and disposable samples: one byte of
// dependency flags per sample, filling the box after version and flags.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4SdtpAtom : public MP4FullAtom {
public:
    explicit MP4SdtpAtom(MP4File& file);

    // The number of bytes follows from the payload size.
    void Read() override;

protected:
    MP4BytesProperty* m_pData;
};

}  // namespace mp4::impl
