// Generic items: item boxes of the item list to records and back.
#include "src/itmf/generic.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "src/box/atom_data.h"
#include "src/box/atom_mean.h"
#include "src/box/atom_name.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl::itmf {

namespace {

constexpr const char* kItemListPath = "moov.udta.meta.ilst";

// The first four bytes of a code, padded with NULs when the text is shorter;
// box types are compared and made from exactly these four bytes.
struct Code {
    char bytes[5] = {0, 0, 0, 0, 0};
    explicit Code(const char* text)
    {
        if (text)
            std::memcpy(bytes, text, strnlen(text, 4));
    }
    bool Names(MP4Atom& atom) const { return std::memcmp(atom.GetType(), bytes, 4) == 0; }
};

bool IsFreeForm(MP4Atom& atom)
{
    return std::memcmp(atom.GetType(), "----", 4) == 0;
}

bool IsFreeFormCode(const char* code)
{
    return code && strnlen(code, 4) == 4 && std::memcmp(code, "----", 4) == 0;
}

// A copy of bytes with a NUL after them, as an owned text.
char* CopyText(const uint8_t* bytes, uint32_t size)
{
    char* text = static_cast<char*>(MP4Malloc(size_t(size) + 1));
    if (size)
        std::memcpy(text, bytes, size);
    text[size] = '\0';
    return text;
}

// The value bytes of a "mean" or "name" child as a text.
char* ValueText(MP4BytesProperty& value)
{
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    value.GetValue(&bytes, &size);
    return CopyText(bytes, bytes ? size : 0);
}

// The child of `atom` with type `type`, or null.
MP4Atom* FindChildOfType(MP4Atom& atom, const char* type)
{
    for (uint32_t i = 0; i < atom.GetNumberOfChildAtoms(); i++) {
        MP4Atom* child = atom.GetChildAtom(i);
        if (std::memcmp(child->GetType(), type, 4) == 0)
            return child;
    }
    return nullptr;
}

bool BytesEqual(MP4BytesProperty& value, const char* text)
{
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    value.GetValue(&bytes, &size);
    size_t length = std::strlen(text);
    if (!bytes)
        size = 0;
    return size == length && (length == 0 || std::memcmp(bytes, text, length) == 0);
}

// Item box to record. The record is cleared first; the handle names the box.
void __itemAtomToModel(MP4Atom& atom, MP4ItmfItem& model)
{
    clearItem(&model);
    model.handle = &atom;
    model.code = CopyText(reinterpret_cast<const uint8_t*>(atom.GetType()), 4);

    if (IsFreeForm(atom)) {
        // A free-form item means nothing without its meaning: it comes back
        // bare, with neither meaning, name nor values.
        auto* mean = dynamic_cast<MP4MeanAtom*>(FindChildOfType(atom, "mean"));
        if (!mean)
            return;
        model.mean = ValueText(mean->value);
        if (auto* name = dynamic_cast<MP4NameAtom*>(FindChildOfType(atom, "name")))
            model.name = ValueText(name->value);
    }

    std::vector<MP4DataAtom*> data;
    for (uint32_t i = 0; i < atom.GetNumberOfChildAtoms(); i++) {
        if (auto* child = dynamic_cast<MP4DataAtom*>(atom.GetChildAtom(i)))
            data.push_back(child);
    }
    if (data.empty())
        return;

    model.dataEntries = static_cast<MP4ItmfItemData*>(MP4Malloc(sizeof(MP4ItmfItemData) * data.size()));
    std::memset(model.dataEntries, 0, sizeof(MP4ItmfItemData) * data.size());
    model.dataCount = uint32_t(data.size());
    for (size_t i = 0; i < data.size(); i++) {
        MP4DataAtom& box = *data[i];
        MP4ItmfItemData& entry = model.dataEntries[i];
        entry.typeSetIdentifier = box.typeSetIdentifier.GetValue();
        entry.typeCode = MP4ItmfBasicType(box.typeCode.GetValue());
        entry.locale = box.locale.GetValue();
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        box.metadata.GetValue(&bytes, &size);
        if (bytes && size) {
            entry.value = static_cast<uint8_t*>(MP4Malloc(size));
            std::memcpy(entry.value, bytes, size);
            entry.valueSize = size;
        }
    }
}

// What a record must hold to become a box: checked before anything is
// created, so that a refused record leaves the item list as it was.
void CheckWritable(const MP4ItmfItem& model)
{
    ASSERT(model.code);
    if (IsFreeFormCode(model.code))
        ASSERT(model.mean);
    ASSERT(model.dataCount == 0 || model.dataEntries);
    for (uint32_t i = 0; i < model.dataCount; i++)
        ASSERT(model.dataEntries[i].valueSize == 0 || model.dataEntries[i].value);
}

// A new child of `parent`, appended and generated.
MP4Atom& AppendChild(MP4File& file, MP4Atom& parent, const char* type)
{
    std::unique_ptr<MP4Atom> owned(MP4Atom::CreateAtom(file, &parent, type));
    owned->SetParentAtom(&parent);
    parent.AddChildAtom(owned.get());
    MP4Atom* child = owned.release();  // the parent's now
    child->Generate();
    return *child;
}

void SetText(MP4BytesProperty& value, const char* text)
{
    value.SetValue(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

// Record to item box: meaning and name of a free-form item, then one "data"
// box per entry, appended to the (empty, new) box.
void __itemModelToAtom(const MP4ItmfItem& model, MP4Atom& atom)
{
    MP4File& file = atom.GetFile();
    if (IsFreeForm(atom)) {
        ASSERT(model.mean);
        auto* mean = dynamic_cast<MP4MeanAtom*>(&AppendChild(file, atom, "mean"));
        ASSERT(mean);
        SetText(mean->value, model.mean);
        if (model.name) {
            auto* name = dynamic_cast<MP4NameAtom*>(&AppendChild(file, atom, "name"));
            ASSERT(name);
            SetText(name->value, model.name);
        }
    }
    for (uint32_t i = 0; i < model.dataCount; i++) {
        const MP4ItmfItemData& entry = model.dataEntries[i];
        auto* data = dynamic_cast<MP4DataAtom*>(&AppendChild(file, atom, "data"));
        ASSERT(data);
        data->typeReserved.SetValue(0);
        data->typeSetIdentifier.SetValue(entry.typeSetIdentifier);
        data->typeCode.SetValue(int32_t(uint8_t(entry.typeCode)));
        data->locale.SetValue(entry.locale);
        data->metadata.SetValue(entry.valueSize ? entry.value : nullptr, entry.valueSize);
    }
}

// A new item box of the record's code, inserted into the item list at
// `index` and filled; on failure the list is as it was.
void InsertItemBox(MP4File& file, MP4Atom& ilst, const MP4ItmfItem& model, uint32_t index)
{
    Code code(model.code);
    std::unique_ptr<MP4Atom> item(MP4Atom::CreateAtom(file, &ilst, code.bytes));
    item->SetParentAtom(&ilst);
    __itemModelToAtom(model, *item);
    ilst.InsertChildAtom(item.get(), index);
    (void)item.release();  // the list's now
}

// A list of one record per box, in the order given. The list is owned by
// the caller; a failure releases what was built and passes on.
MP4ItmfItemList* MakeList(const std::vector<MP4Atom*>& atoms)
{
    auto* list = static_cast<MP4ItmfItemList*>(MP4Malloc(sizeof(MP4ItmfItemList)));
    list->items = nullptr;
    list->count = 0;
    ScopeGuard release([list] { freeItemList(list); });
    resizeItemList(*list, uint32_t(atoms.size()));
    for (size_t i = 0; i < atoms.size(); i++)
        __itemAtomToModel(*atoms[i], list->items[i]);
    release.Dismiss();
    return list;
}

template <typename Keep>
MP4ItmfItemList* CollectItems(MP4File& file, Keep&& keep)
{
    std::vector<MP4Atom*> atoms;
    if (MP4Atom* ilst = file.FindAtom(kItemListPath)) {
        for (uint32_t i = 0; i < ilst->GetNumberOfChildAtoms(); i++) {
            MP4Atom* child = ilst->GetChildAtom(i);
            if (keep(*child))
                atoms.push_back(child);
        }
    }
    return MakeList(atoms);
}

// The position of the record's box among the item list's children, or -1.
// Boxes are compared by identity; the code must agree as well, so that a
// record can never name a box of another kind.
int64_t FindHandle(MP4Atom& ilst, const MP4ItmfItem& model)
{
    Code code(model.code);
    for (uint32_t i = 0; i < ilst.GetNumberOfChildAtoms(); i++) {
        MP4Atom* child = ilst.GetChildAtom(i);
        if (child == model.handle && code.Names(*child))
            return i;
    }
    return -1;
}

// The same in the file's item list, which comes back in ilst (null when the
// file has none; the position is then -1).
int64_t FindItemBox(MP4File& file, const MP4ItmfItem& model, MP4Atom*& ilst)
{
    ilst = file.FindAtom(kItemListPath);
    return ilst ? FindHandle(*ilst, model) : -1;
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------

MP4ItmfItem* newItem(const char* code, uint32_t numData)
{
    auto* item = static_cast<MP4ItmfItem*>(MP4Malloc(sizeof(MP4ItmfItem)));
    std::memset(item, 0, sizeof(MP4ItmfItem));
    ScopeGuard release([item] { freeItem(item); });
    Code copy(code);
    item->code = CopyText(reinterpret_cast<const uint8_t*>(copy.bytes), 4);
    if (numData) {
        size_t bytes = sizeof(MP4ItmfItemData) * size_t(numData);
        item->dataEntries = static_cast<MP4ItmfItemData*>(MP4Malloc(bytes));
        std::memset(item->dataEntries, 0, bytes);
        item->dataCount = numData;
    }
    release.Dismiss();
    return item;
}

void clearItem(MP4ItmfItem* item)
{
    if (!item)
        return;
    std::free(item->code);
    std::free(item->mean);
    std::free(item->name);
    if (item->dataEntries) {
        for (uint32_t i = 0; i < item->dataCount; i++)
            std::free(item->dataEntries[i].value);
        std::free(item->dataEntries);
    }
    std::memset(item, 0, sizeof(MP4ItmfItem));
}

void freeItem(MP4ItmfItem* item)
{
    if (!item)
        return;
    clearItem(item);
    std::free(item);
}

void freeItemList(MP4ItmfItemList* list)
{
    if (!list)
        return;
    resizeItemList(*list, 0);
    std::free(list);
}

void resizeItemList(MP4ItmfItemList& list, uint32_t count)
{
    if (list.items) {
        for (uint32_t i = 0; i < list.count; i++)
            clearItem(&list.items[i]);
        std::free(list.items);
    }
    list.items = nullptr;
    list.count = 0;
    if (count == 0)
        return;
    size_t bytes = sizeof(MP4ItmfItem) * size_t(count);
    list.items = static_cast<MP4ItmfItem*>(MP4Malloc(bytes));
    std::memset(list.items, 0, bytes);
    list.count = count;
}

// ---- Reading -------------------------------------------------------------------------------

MP4ItmfItemList* genericGetItems(MP4File& file)
{
    return CollectItems(file, [](MP4Atom&) { return true; });
}

MP4ItmfItemList* genericGetItemsByCode(MP4File& file, const char* code)
{
    Code wanted(code);
    return CollectItems(file, [&](MP4Atom& atom) { return wanted.Names(atom); });
}

MP4ItmfItemList* genericGetItemsByMeaning(MP4File& file, const char* meaning, const char* name)
{
    ASSERT(meaning);
    bool anyName = !name || !*name;
    return CollectItems(file, [&](MP4Atom& atom) {
        if (!IsFreeForm(atom))
            return false;
        auto* mean = dynamic_cast<MP4MeanAtom*>(FindChildOfType(atom, "mean"));
        if (!mean || !BytesEqual(mean->value, meaning))
            return false;
        if (anyName)
            return true;
        auto* nameAtom = dynamic_cast<MP4NameAtom*>(FindChildOfType(atom, "name"));
        return nameAtom && BytesEqual(nameAtom->value, name);
    });
}

// ---- Changing ------------------------------------------------------------------------------

bool genericAddItem(MP4File& file, const MP4ItmfItem* item)
{
    if (!item)
        return false;
    CheckWritable(*item);
    MP4Atom* ilst = file.FindAtom(kItemListPath);
    if (!ilst) {
        file.AddDescendantAtomsAt("moov", "udta.meta.ilst");
        ilst = file.FindAtom(kItemListPath);
        ASSERT(ilst);
    }
    InsertItemBox(file, *ilst, *item, ilst->GetNumberOfChildAtoms());
    return true;
}

bool genericSetItem(MP4File& file, const MP4ItmfItem* item)
{
    if (!item || !item->handle)
        return false;
    MP4Atom* ilst = nullptr;
    int64_t index = FindItemBox(file, *item, ilst);
    if (index < 0)
        return false;
    CheckWritable(*item);

    // The new box is built and placed first, then the old one goes, so that
    // a failure while building leaves the old item where it was.
    MP4Atom* old = ilst->GetChildAtom(uint32_t(index));
    InsertItemBox(file, *ilst, *item, uint32_t(index));
    ilst->DeleteChildAtom(uint32_t(index) + 1);
    delete old;
    return true;
}

bool genericRemoveItem(MP4File& file, const MP4ItmfItem* item)
{
    if (!item || !item->handle)
        return false;
    MP4Atom* ilst = nullptr;
    int64_t index = FindItemBox(file, *item, ilst);
    if (!ilst)
        return false;
    if (index >= 0) {
        MP4Atom* old = ilst->GetChildAtom(uint32_t(index));
        ilst->DeleteChildAtom(uint32_t(index));
        delete old;
    }
    return true;
}

}  // namespace mp4::impl::itmf
