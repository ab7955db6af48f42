// Cover art: the images of a file's "covr" item in "moov.udta.meta.ilst",
// one "data" box per image, the image kind held as the box's basic type.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/mp4.h"

namespace mp4::impl {
class MP4File;
}

namespace mp4::impl::itmf {

// One image. With ownsBuffer the item owns `buffer` (released on reset and
// destruction, copied along with the item); otherwise it only points at
// bytes someone else keeps.
class CoverArtItem {
public:
    CoverArtItem() = default;
    CoverArtItem(const CoverArtItem& other);
    CoverArtItem(CoverArtItem&& other) noexcept;
    CoverArtItem& operator=(const CoverArtItem& other);
    CoverArtItem& operator=(CoverArtItem&& other) noexcept;
    ~CoverArtItem();

    // Back to a new item: undefined type, no bytes.
    void reset();

    // An MP4ItmfBasicType; MP4_ITMF_BT_UNDEFINED asks for the kind to be
    // detected from the bytes when the image is stored.
    int32_t type = MP4_ITMF_BT_UNDEFINED;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    bool ownsBuffer = false;
};

// The operations answer false on success and true on failure (a missing
// "covr", an index out of range, a child that is not a value box); box and
// property failures are thrown.
class CoverArtList {
public:
    using ItemList = std::vector<CoverArtItem>;

    // The images of the file's first "covr" item, each owning a copy of its
    // bytes, in box order; an empty list without one. Always false.
    static bool List(MP4File& file, ItemList& out);
    // A copy of the image at `index` (owning its bytes, null for none).
    static bool Get(MP4File& file, CoverArtItem& item, uint32_t index);
    // Stores the image in a new last "data" box of "covr" (made, with the
    // boxes above it, when missing).
    static bool Add(MP4File& file, const CoverArtItem& item);
    // Replaces the image at `index`.
    static bool Set(MP4File& file, const CoverArtItem& item, uint32_t index);
    // Deletes the image at `index` (and "covr" with its last image), or with
    // kAll the whole first "covr" item.
    static bool Remove(MP4File& file, uint32_t index = kAll);

    static constexpr uint32_t kAll = 0xFFFFFFFF;
};

}  // namespace mp4::impl::itmf
