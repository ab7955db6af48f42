// Generic iTunes-style metadata items: every box of "moov.udta.meta.ilst",
// known or not, as a plain record (code, free-form meaning and name, one
// entry per "data" box). The tag storage and the cover art read and write
// items through these operations; the C interface wraps them in its guard.
//
// Records and lists are the C interface's own types (mp4/mp4.h). Every text,
// value and array they reach is a separate block of the C allocator, owned
// by the record or list. A record's handle names the item box it was read
// from, valid while that box stays in the tree.
//
// The operations throw library exceptions; none of them checks write access.
#pragma once

#include <cstdint>

#include "mp4/mp4.h"

namespace mp4::impl {
class MP4File;
}

namespace mp4::impl::itmf {

// A new record with a copy of the code's first four bytes (padded with NULs
// when the text is shorter) and `numData` zeroed data entries.
MP4ItmfItem* newItem(const char* code, uint32_t numData);
// Releases everything the record owns and zeroes its fields.
void clearItem(MP4ItmfItem* item);
// clearItem, then the record itself; null is ignored.
void freeItem(MP4ItmfItem* item);
// Every record of the list, its array and the list; null is ignored.
void freeItemList(MP4ItmfItemList* list);
// Releases the list's records and gives it `count` zeroed ones.
void resizeItemList(MP4ItmfItemList& list, uint32_t count);

// New lists (never null; empty without an item list), in list order.
MP4ItmfItemList* genericGetItems(MP4File& file);
// The items whose box type equals the code's first four bytes.
MP4ItmfItemList* genericGetItemsByCode(MP4File& file, const char* code);
// The "----" items whose meaning equals `meaning` byte for byte and, for a
// name that is neither null nor empty, whose name equals `name`.
MP4ItmfItemList* genericGetItemsByMeaning(MP4File& file, const char* meaning, const char* name);

// Appends a new item box made from the record as the last child of the item
// list, creating "udta.meta.ilst" below "moov" when missing. False for a
// null record. A record that cannot be written (a free-form item without a
// meaning, an entry without its value bytes) is refused with an exception
// before anything is added.
bool genericAddItem(MP4File& file, const MP4ItmfItem* item);
// Replaces the item box the record was read from, at its place in the list.
// False when the record has no handle or its box is not in the item list.
bool genericSetItem(MP4File& file, const MP4ItmfItem* item);
// Deletes the item box the record was read from. True once the item list
// exists and the record has a handle, whether or not the box was there.
bool genericRemoveItem(MP4File& file, const MP4ItmfItem* item);

}  // namespace mp4::impl::itmf
