// Image kinds by signature.
#include "src/itmf/type.h"

#include <cstring>

namespace mp4::impl::itmf {

// Compares the leading bytes with the signature table in order, so the first match wins; null, too
// short or unmatched input gives MP4_ITMF_BT_IMPLICIT.
MP4ItmfBasicType detectImageType(const uint8_t* buffer, uint32_t size)
{
    if (!buffer)
        return MP4_ITMF_BT_IMPLICIT;
    for (const ImageSignature* s = ItmfImageSignatureTable; s->type != MP4_ITMF_BT_UNDEFINED; s++) {
        if (size >= s->size && std::memcmp(buffer, s->data, s->size) == 0)
            return MP4ItmfBasicType(s->type);
    }
    return MP4_ITMF_BT_IMPLICIT;
}

}  // namespace mp4::impl::itmf
