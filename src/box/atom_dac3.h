// MP4DAc3Atom: "dac3", the AC-3 configuration of an "ac-3" entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Three bytes of bit fields: sample-rate code, bit-stream id and mode,
// coding mode, LFE flag and bit-rate code. Its dump names what they mean.
class MP4DAc3Atom : public MP4Atom {
public:
    explicit MP4DAc3Atom(MP4File& file);
    void Read() override;
    void Dump(uint8_t indent, bool dumpImplicits) override;
};

}  // namespace mp4::impl
