// MP4FreeAtom: "free" and "skip", padding.
#include "src/box/atom_free.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "src/engine/file.h"

namespace mp4::impl {

bool IsFreeSpace(const MP4Atom* pAtom)
{
    return std::strcmp(pAtom->GetType(), "free") == 0 || std::strcmp(pAtom->GetType(), "skip") == 0;
}

MP4FreeAtom::MP4FreeAtom(MP4File& file, const char* type) : MP4Atom(file, type && *type ? type : "free") {}

void MP4FreeAtom::Read()
{
    Skip();
}

void MP4FreeAtom::Write()
{
    // Payload and an 8-byte header must fit the 32-bit size field.
    uint64_t payload = m_size;
    bool use64 = payload >= 0xFFFFFFF8ull;
    StartWrite(use64);
    static const uint8_t kZeros[4096] = {};
    for (uint64_t done = 0; done < payload;) {
        uint32_t n = uint32_t(std::min<uint64_t>(sizeof(kZeros), payload - done));
        m_file.WriteBytes(kZeros, n);
        done += n;
    }
    FinishWrite(use64);
}

}  // namespace mp4::impl
