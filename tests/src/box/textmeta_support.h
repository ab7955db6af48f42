// Helpers of the text, hint and metadata box tests: boxes read or generated
// in a given place of the tree, without the boxes around them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {

// The boxes above a box, outermost first, each placed under the one before
// and all ending at `end`: the factory and the classes see them as the
// box's parent and ancestors.
class Place {
public:
    Place(MP4File& file, const std::vector<std::string>& types, uint64_t end)
    {
        MP4Atom* parent = nullptr;
        for (const std::string& type : types) {
            MP4Atom* atom = MP4Atom::CreateAtom(file, parent, type.c_str());
            atom->SetParentAtom(parent);
            atom->SetEnd(end);
            chain_.emplace_back(atom);
            parent = atom;
        }
    }
    MP4Atom* parent() { return chain_.empty() ? nullptr : chain_.back().get(); }

private:
    std::vector<std::unique_ptr<MP4Atom>> chain_;
};

// A box made in a place of the tree: the file object, the boxes above it,
// the box itself and the text of what went wrong making it.
class InPlace {
public:
    // The exception's text, or "<none>" when the box was made.
    const std::string& error() const { return error_; }
    MP4Atom* atom() { return atom_.get(); }
    MP4File& file() { return file_.file(); }
    Bytes written() { return writeToMemory(file_.file(), atom_.get()); }

protected:
    InPlace(const Bytes& bytes, const std::vector<std::string>& place, uint64_t end)
        : file_(bytes), place_(file_.file(), place, end)
    {
    }

    BytesFile file_;
    Place place_;
    std::unique_ptr<MP4Atom> atom_;
    std::string error_;
};

// One box of `bytes` (at `offset`) read as a child of the innermost type of
// `place`.
class ReadInPlace : public InPlace {
public:
    ReadInPlace(const Bytes& bytes, const std::vector<std::string>& place, uint64_t offset = 0)
        : InPlace(bytes, place, bytes.size())
    {
        error_ = thrownText([&] {
            file_.file().SetPosition(offset);
            atom_.reset(MP4Atom::ReadAtom(file_.file(), place_.parent()));
        });
    }
};

// A new box of `type` made by the factory for the innermost type of
// `place`, placed there and generated.
class GenerateInPlace : public InPlace {
public:
    GenerateInPlace(const std::vector<std::string>& place, const char* type) : InPlace(Bytes{}, place, 0)
    {
        atom_.reset(MP4Atom::CreateAtom(file_.file(), place_.parent(), type));
        atom_->SetParentAtom(place_.parent());
        error_ = thrownText([&] { atom_->Generate(); });
    }
};

// A field of an atom by name (among its own fields, not its children's).
inline MP4Property* field(MP4Atom* atom, const char* name)
{
    for (uint32_t i = 0; i < atom->GetNumberOfProperties(); i++) {
        MP4Property* p = atom->GetProperty(i);
        if (p->GetName() && std::strcmp(p->GetName(), name) == 0)
            return p;
    }
    return nullptr;
}

inline uint64_t intField(MP4Atom* atom, const char* name)
{
    MP4Property* p = field(atom, name);
    EXPECT_NE(p, nullptr) << name;
    return p ? static_cast<MP4IntegerProperty*>(p)->GetValue() : 0;
}

inline std::string stringField(MP4Atom* atom, const char* name, uint32_t index = 0)
{
    MP4Property* p = field(atom, name);
    EXPECT_NE(p, nullptr) << name;
    const char* value = p ? static_cast<MP4StringProperty*>(p)->GetValue(index) : nullptr;
    return value ? value : "";
}

inline Bytes bytesField(MP4Atom* atom, const char* name)
{
    MP4Property* p = field(atom, name);
    EXPECT_NE(p, nullptr) << name;
    return p ? bytesValue(static_cast<MP4BytesProperty*>(p)) : Bytes{};
}

}  // namespace vantrel::test::tree
