// MP4File: construction and destruction; the rest of the file object lives
// in the mp4file_*.cpp sources by role.
#include "src/impl.h"

namespace mp4::impl {

MP4File::MP4File() = default;

MP4File::~MP4File()
{
    delete m_file;
}

}  // namespace mp4::impl
