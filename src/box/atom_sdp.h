// MP4SdpAtom: "sdp ", a hint track's SDP text, the whole payload without a
// terminator.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4SdpAtom : public MP4Atom {
public:
    explicit MP4SdpAtom(MP4File& file);

    // The payload up to the box end becomes the text.
    void Read() override;
    // The text with its exact length; one zero byte when it is empty.
    void Write() override;

protected:
    MP4StringProperty* m_pSdpText;
};

}  // namespace mp4::impl
