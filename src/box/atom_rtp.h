// "rtp ": two boxes share the type. Inside "stsd" it is the RTP hint sample
// entry with its time scale ("tims") and offsets ("tsro", "snro"); inside the
// hint information "hnti" of the movie's user data it holds the session
// description (SDP) of the movie. The layout is taken from the parent at the
// first Generate or Read, so the parent must be set before either runs.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4RtpAtom : public MP4Atom {
public:
    explicit MP4RtpAtom(MP4File& file);

    void Generate() override;
    void Read() override;
    // Under "hnti" the SDP text fills the box to its end, with no zero byte.
    void Write() override;

protected:
    void AddHintSampleEntryLayout();
    void AddSessionDescriptionFields();
    void ReadHntiType();

    bool m_hasLayout = false;
};

}  // namespace mp4::impl
