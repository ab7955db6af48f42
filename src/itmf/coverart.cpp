// Cover art in the "covr" item.
#include "src/itmf/coverart.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "src/box/atom_data.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/itmf/type.h"
#include "src/util/utilities.h"

namespace mp4::impl::itmf {

namespace {

// Add creates this same path in two pieces, "moov" and "udta.meta.ilst.covr", so a change here
// must be made there too, or its second lookup would miss the new box.
constexpr const char* kCoverPath = "moov.udta.meta.ilst.covr";

// Null for null or zero-length input, so an image without bytes never allocates.
uint8_t* CopyBytes(const uint8_t* bytes, uint32_t size)
{
    if (!bytes || !size)
        return nullptr;
    // The block comes from MP4Malloc because CoverArtItem::reset() later hands it to std::free.
    auto* copy = static_cast<uint8_t*>(MP4Malloc(size));
    std::memcpy(copy, bytes, size);
    return copy;
}

// The value box at `index` among the children of "covr", or null.
MP4DataAtom* ImageBox(MP4Atom& covr, uint32_t index)
{
    if (index >= covr.GetNumberOfChildAtoms())
        return nullptr;
    // The cast gives null for a child of another box type, so callers need one null check for both
    // a bad index and a wrong kind.
    return dynamic_cast<MP4DataAtom*>(covr.GetChildAtom(index));
}

// The value box at `index` of the file's "covr", or null.
MP4DataAtom* ImageBox(MP4File& file, uint32_t index)
{
    MP4Atom* covr = file.FindAtom(kCoverPath);
    return covr ? ImageBox(*covr, index) : nullptr;
}

// Takes a child out of its parent's list and deletes it with its subtree.
void DeleteChild(MP4Atom& parent, uint32_t index)
{
    // The pointer is fetched before the removal, since afterwards the same index names the next
    // child or none.
    MP4Atom* child = parent.GetChildAtom(index);
    parent.DeleteChildAtom(index);
    delete child;
}

// False when the atom is not among its parent's children.
bool DeleteFromParent(MP4Atom& atom)
{
    MP4Atom* parent = atom.GetParentAtom();
    return parent && MP4File::DestroyChildAtom(parent, &atom);
}

}  // namespace

// ---- CoverArtItem --------------------------------------------------------------------------

CoverArtItem::CoverArtItem(const CoverArtItem& other)
    : type(other.type),
      buffer(other.ownsBuffer ? CopyBytes(other.buffer, other.size) : other.buffer),
      size(other.size),
      ownsBuffer(other.ownsBuffer)
{
}

CoverArtItem::CoverArtItem(CoverArtItem&& other) noexcept
    : type(other.type), buffer(other.buffer), size(other.size), ownsBuffer(other.ownsBuffer)
{
    // Ownership is dropped before reset(), which would otherwise free the block this item has just
    // taken over.
    other.buffer = nullptr;
    other.ownsBuffer = false;
    other.reset();
}

CoverArtItem& CoverArtItem::operator=(const CoverArtItem& other)
{
    // On self-assignment reset() would clear type and size before they are read back from the same
    // object.
    if (this == &other)
        return *this;
    // The copy is made before the old bytes go, so that a failed allocation
    // leaves this item as it was.
    uint8_t* bytes = other.ownsBuffer ? CopyBytes(other.buffer, other.size) : other.buffer;
    reset();
    type = other.type;
    buffer = bytes;
    size = other.size;
    ownsBuffer = other.ownsBuffer;
    return *this;
}

CoverArtItem& CoverArtItem::operator=(CoverArtItem&& other) noexcept
{
    if (this == &other)
        return *this;
    reset();
    type = other.type;
    buffer = other.buffer;
    size = other.size;
    ownsBuffer = other.ownsBuffer;
    other.buffer = nullptr;
    other.ownsBuffer = false;
    other.reset();
    return *this;
}

CoverArtItem::~CoverArtItem()
{
    reset();
}

void CoverArtItem::reset()
{
    // Borrowed bytes are only forgotten. Clearing the fields below makes a second reset, such as
    // the destructor's, free nothing.
    if (ownsBuffer)
        std::free(buffer);
    type = MP4_ITMF_BT_UNDEFINED;
    buffer = nullptr;
    size = 0;
    ownsBuffer = false;
}

// ---- CoverArtList ----------------------------------------------------------------------------

bool CoverArtList::List(MP4File& file, ItemList& out)
{
    out.clear();
    MP4Atom* covr = file.FindAtom(kCoverPath);
    if (!covr)
        return false;
    // Filled aside and moved out at the end, so an exception from Get leaves the caller's list
    // empty rather than half filled.
    ItemList images;
    for (uint32_t i = 0; i < covr->GetNumberOfChildAtoms(); i++) {
        if (!dynamic_cast<MP4DataAtom*>(covr->GetChildAtom(i)))
            continue;
        // Get takes the child position, not the list position: for children data, other, data it
        // is called with 0 and 2, and the list ends up with two images.
        images.emplace_back();
        Get(file, images.back(), i);
    }
    out = std::move(images);
    return false;
}

bool CoverArtList::Get(MP4File& file, CoverArtItem& item, uint32_t index)
{
    // Cleared before the lookup, so a failed Get also leaves the item empty.
    item.reset();
    MP4DataAtom* data = ImageBox(file, index);
    if (!data)
        return true;

    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    data->metadata.GetValue(&bytes, &size);
    if (!bytes)
        size = 0;
    item.buffer = CopyBytes(bytes, size);
    item.size = size;
    // Set even when there are no bytes; freeing a null buffer does nothing.
    item.ownsBuffer = true;
    item.type = data->typeCode.GetValue();
    return false;
}

bool CoverArtList::Add(MP4File& file, const CoverArtItem& item)
{
    MP4Atom* covr = file.FindAtom(kCoverPath);
    if (!covr) {
        file.AddDescendantAtomsAt("moov", "udta.meta.ilst.covr");
        covr = file.FindAtom(kCoverPath);
        if (!covr)
            return true;
    }

    // A value box that holds no value at all is taken before a new one.
    for (uint32_t i = 0; i < covr->GetNumberOfChildAtoms(); i++) {
        MP4DataAtom* data = ImageBox(*covr, i);
        if (data && data->metadata.GetCount() == 0)
            return Set(file, item, i);
    }

    file.InsertChildAtom(covr, "data", covr->GetNumberOfChildAtoms());
    // The count is read again after the insertion: with two children before, the new box sits at
    // index 2 and the count is 3.
    return Set(file, item, covr->GetNumberOfChildAtoms() - 1);
}

bool CoverArtList::Set(MP4File& file, const CoverArtItem& item, uint32_t index)
{
    MP4DataAtom* data = ImageBox(file, index);
    if (!data)
        return true;

    const uint8_t* bytes = item.buffer;
    // A null buffer counts as zero bytes whatever size says, for detection as well as storage.
    uint32_t size = bytes ? item.size : 0;
    // Only an undefined type triggers detection; any other is stored as given, without a look at
    // the bytes.
    int32_t type = item.type == MP4_ITMF_BT_UNDEFINED ? detectImageType(bytes, size) : item.type;
    data->typeCode.SetValue(type);
    data->metadata.SetValue(bytes, size);
    return false;
}

bool CoverArtList::Remove(MP4File& file, uint32_t index)
{
    MP4Atom* covr = file.FindAtom(kCoverPath);
    if (!covr)
        return true;
    // Tested before the range check, which kAll would fail. The result is negated because
    // DeleteFromParent answers true on success.
    if (index == kAll)
        return !DeleteFromParent(*covr);
    if (index >= covr->GetNumberOfChildAtoms() || !covr->GetChildAtom(index))
        return true;
    DeleteChild(*covr, index);
    // The count covers children of any kind, so "covr" stays while one is left. After this
    // deletion covr must not be used again.
    if (covr->GetNumberOfChildAtoms() == 0)
        DeleteFromParent(*covr);
    return false;
}

}  // namespace mp4::impl::itmf
