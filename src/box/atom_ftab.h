// "ftab": the font table of a timed-text sample entry, font ids and names.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4FtabAtom : public MP4Atom {
public:
    explicit MP4FtabAtom(MP4File& file);
};

}  // namespace mp4::impl
