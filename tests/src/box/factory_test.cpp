// The atom factory: which class a type becomes, by its parent and ancestors
// first and by the type table after. Context classes are checked against the
// registries: a registered class must be the one made; until it is, the type
// falls back to its own class.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "src/box/atom_registry.h"
#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

bool registered(const char* key)
{
    for (const AtomClassEntry* table :
         {kTreeAtomClasses, kHeaderAtomClasses, kSampleEntryAtomClasses, kTextMetaAtomClasses}) {
        for (const AtomClassEntry* e = table; e->key; e++)
            if (std::strcmp(e->key, key) == 0)
                return true;
    }
    return false;
}

class FactoryTest : public ::testing::Test {
protected:
    FactoryTest() : file_(Bytes{}) {}

    // A chain of parents, outermost first, each placed under the one before.
    MP4Atom* chain(std::initializer_list<const char*> types)
    {
        MP4Atom* parent = nullptr;
        for (const char* type : types) {
            MP4Atom* atom = MP4Atom::CreateAtom(file_.file(), parent, type);
            atom->SetParentAtom(parent);
            keep_.emplace_back(atom);
            parent = atom;
        }
        return parent;
    }

    std::string made(MP4Atom* parent, const char* type)
    {
        std::unique_ptr<MP4Atom> atom(MP4Atom::CreateAtom(file_.file(), parent, type));
        return className(atom.get());
    }

    BytesFile file_;
    std::vector<std::unique_ptr<MP4Atom>> keep_;
};

TEST_F(FactoryTest, ContextRulesComeBeforeTheTypeTable)
{
    struct Case {
        std::initializer_list<const char*> parents;
        const char* type;
        const char* contextKey;  // the rule that must choose the class
        const char* contextClass;
    };
    const Case cases[] = {
        {{"moov", "udta", "meta", "ilst"}, "\xA9nam", MP4_CONTEXT_ILST_ITEM, "MP4ItemAtom"},
        {{"moov", "udta", "meta", "ilst"}, "data", MP4_CONTEXT_ILST_ITEM, "MP4ItemAtom"},
        {{"moov", "udta", "meta", "ilst"}, "xid ", MP4_CONTEXT_ILST_ITEM, "MP4ItemAtom"},
        {{"meta", "ilst", "covr"}, "data", MP4_CONTEXT_ITEM_DATA, "MP4DataAtom"},
        {{"ilst", "----"}, "data", MP4_CONTEXT_ITEM_DATA, "MP4DataAtom"},
        {{"ilst", "----"}, "mean", MP4_CONTEXT_FREEFORM_MEAN, "MP4MeanAtom"},
        {{"ilst", "----"}, "name", MP4_CONTEXT_FREEFORM_NAME, "MP4NameAtom"},
        {{"moov", "udta", "meta"}, "hdlr", MP4_CONTEXT_META_HDLR, "MP4ItmfHdlrAtom"},
        {{"moov", "udta"}, "hnti", MP4_CONTEXT_UDTA_HNTI, "MP4HntiAtom"},
        {{"trak", "udta"}, "hinf", MP4_CONTEXT_UDTA_HINF, "MP4HinfAtom"},
        {{"moov", "udta"}, "\xA9nam", MP4_CONTEXT_UDTA_ELEMENT, "MP4UdtaElementAtom"},
        {{"trak", "udta"}, "name", MP4_CONTEXT_UDTA_ELEMENT, "MP4UdtaElementAtom"},
        {{"udta"}, "ptv ", MP4_CONTEXT_UDTA_ELEMENT, "MP4UdtaElementAtom"},
        {{"stsd", "alac"}, "alac", MP4_CONTEXT_ALAC_ALAC, "MP4ALACAtom"},
    };
    for (const Case& c : cases) {
        MP4Atom* parent = chain(c.parents);
        std::string expected = registered(c.contextKey) ? c.contextClass : made(nullptr, c.type);
        EXPECT_EQ(made(parent, c.type), expected) << c.contextKey << " " << c.type;
    }
}

TEST_F(FactoryTest, NoContextRuleAppliesOutsideItsPlace)
{
    // Each of these takes its type's own class: what the type becomes with no parent.
    struct Case {
        std::initializer_list<const char*> parents;
        const char* type;
    };
    const Case cases[] = {
        {{"ilst", "\xA9nam"}, "mean"},      // mean/name only in a "----" item
        {{"moov", "trak"}, "name"},         // a user-data element only in udta
        {{"moov"}, "hdlr"},                 // the metadata handler only in meta
        {{"udta", "meta", "ilst", "\xA9nam", "data"}, "hdlr"},
        {{"stsd", "mp4a"}, "alac"},         // the configuration box only in an alac entry
        {{"alac"}, "chan"},
    };
    for (const Case& c : cases) {
        MP4Atom* parent = chain(c.parents);
        EXPECT_EQ(made(parent, c.type), made(nullptr, c.type)) << c.type;
    }
}

TEST_F(FactoryTest, TypeTableAndTheCatchAll)
{
    BytesFile f(Bytes{});
    std::unique_ptr<MP4Atom> root(MP4Atom::CreateAtom(f.file(), nullptr, nullptr));
    EXPECT_EQ(className(root.get()), "MP4RootAtom");
    EXPECT_STREQ(root->GetType(), "");

    EXPECT_EQ(made(nullptr, "tfhd"), "MP4TfhdAtom");
    EXPECT_EQ(made(nullptr, "trun"), "MP4TrunAtom");
    EXPECT_EQ(made(nullptr, "\xA9nam"), "MP4StandardAtom");  // no context without a parent

    struct Case {
        const char* type;
        bool unknown;
        const char* className;
    };
    const Case cases[] = {
        {"MP4A", true, "MP4StandardAtom"},
        {"uuid", true, "MP4StandardAtom"},
        {"", true, "MP4StandardAtom"},
        {"zzzz", true, "MP4StandardAtom"},
        {"stco", false, "MP4StandardFullAtom"},
        {"moov", false, "MP4StandardAtom"},
        {"ilst", false, "MP4StandardAtom"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MP4Atom> atom(MP4Atom::CreateAtom(f.file(), nullptr, c.type));
        EXPECT_EQ(className(atom.get()), c.className) << c.type;
        EXPECT_EQ(atom->IsUnknownType(), c.unknown) << c.type;
        EXPECT_EQ(std::string(atom->GetType()), std::string(c.type)) << c.type;
    }
}

TEST_F(FactoryTest, EveryCatalogueFullBoxIsKnownAndBeginsWithVersionAndFlags)
{
    // A row naming a type the catalogue's switch lacks would read that box as
    // opaque bytes; the two must agree.
    int rows = 0;
    for (const AtomClassEntry* e = kTreeAtomClasses; e->key; e++) {
        if (e->create != &CreateGivenType<MP4StandardFullAtom>)
            continue;
        rows++;
        std::unique_ptr<MP4Atom> atom(MP4Atom::CreateAtom(file_.file(), nullptr, e->key));
        EXPECT_EQ(className(atom.get()), "MP4StandardFullAtom") << e->key;
        EXPECT_FALSE(atom->IsUnknownType()) << e->key;
        ASSERT_GE(atom->GetNumberOfProperties(), 2u) << e->key;
        EXPECT_STREQ(atom->GetProperty(0)->GetName(), "version") << e->key;
        EXPECT_STREQ(atom->GetProperty(1)->GetName(), "flags") << e->key;
    }
    EXPECT_GT(rows, 0);
}

TEST_F(FactoryTest, UuidBoxesAreOpaqueWithTheirExtendedType)
{
    Bytes ext = unhex("000102030405060708090a0b0c0d0e0f");
    BytesFile f(cat({be32(28), text("uuid"), ext, text("abcd")}));
    ASSERT_EQ(f.read(), "");
    MP4Atom* uuid = f.root()->GetChildAtom(0);
    EXPECT_EQ(className(uuid), "MP4StandardAtom");
    EXPECT_TRUE(uuid->IsUnknownType());
    EXPECT_EQ(hex(uuid->GetExtendedType(), 16), hex(ext));
    MP4Property* data;
    ASSERT_TRUE(f.file().FindProperty("uuid.data", &data));
    EXPECT_EQ(static_cast<MP4BytesProperty*>(data)->GetValueSize(), 4u);
}

}  // namespace
}  // namespace vantrel::test::tree
