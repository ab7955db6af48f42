// "hdlr" directly inside "meta": the handler of the iTunes-style metadata,
// of handler type "mdir".
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4ItmfHdlrAtom : public MP4FullAtom {
public:
    // Made ready to write: version 0, flags 0, 4 zero bytes, "mdir", 12 zero
    // bytes and an empty name (one zero byte).
    explicit MP4ItmfHdlrAtom(MP4File& file);
    // Sizes the name to the payload less the 24 bytes before it.
    void Read() override;

    MP4Integer32Property& reserved1;
    MP4BytesProperty& handlerType;
    MP4BytesProperty& reserved2;
    MP4BytesProperty& name;
};

}  // namespace mp4::impl
