// The box tree: reading headers in all their forms with the structural checks
// and their log lines, the tree of real files against the independent walker,
// lookups by dotted path, dumps, writing and rewriting in place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

using mp4::platform::io::MODE_MODIFY;

// ---- Real files against the walker --------------------------------------------------

// Walker boxes that lie inside a box our tree keeps as opaque bytes are not in
// the tree (yet): such a box has no children of ours and a "data" field.
bool insideOpaque(const WalkedBox& b, MP4Atom* root)
{
    // The stack starts at the root and gathers the children of each box taken from it. The order
    // of the visits doesn't matter, because one covering box settles the answer.
    std::vector<MP4Atom*> pending{root};
    while (!pending.empty()) {
        MP4Atom* a = pending.back();
        pending.pop_back();
        // The opaque box itself has to stay in the comparison, so only offsets behind its first 8
        // header bytes count. For a box at 100 that ends at 140, offsets 108 to 139 are inside,
        // while 100 is the box and 140 its next sibling. The root is left out of the test, since
        // it would cover the whole file.
        if (a != root && a->IsUnknownType() && b.offset >= a->GetStart() + 8 && b.offset < a->GetEnd())
            return true;
        for (uint32_t i = 0; i < a->GetNumberOfChildAtoms(); i++)
            pending.push_back(a->GetChildAtom(i));
    }
    return false;
}

// Failure messages show boxes as type@offset+size/depth, unprintable type
// bytes escaped, so that a list mismatch names the boxes that differ.
TEST(WalkedBoxPrinter, TypeOffsetSizeAndDepth)
{
    EXPECT_EQ(::testing::PrintToString(WalkedBox{"moov", 56024, 3041, 0}), "moov@56024+3041/0");
    // The hex escape in the source ends at the n, which is no hex digit, so the literal holds the
    // four type bytes that are expected.
    EXPECT_EQ(::testing::PrintToString(WalkedBox{"\xA9nam", 8, 25, 2}), "\\xa9nam@8+25/2");
    // The type is built by length because a literal of zero bytes, taken as a C string, would end
    // at its first byte and give an empty type.
    EXPECT_EQ(::testing::PrintToString(WalkedBox{std::string(4, '\0'), 57978, 8, 8}),
              "\\x00\\x00\\x00\\x00@57978+8/8");
    // The backslash can be printed but is escaped too, as \x5c. Otherwise a type holding a real
    // backslash could be mistaken for one with an escaped byte.
    EXPECT_EQ(::testing::PrintToString(std::vector<WalkedBox>{{"url ", 1, 12, 6}, {"a\\b", 2, 8, 0}}),
              "{ url @1+12/6, a\\x5cb@2+8/0 }");
}

// The parameter is the name of a fixture file, so each file becomes a test of its own and a
// failure in one doesn't hide the others.
class FixtureTreeTest : public ::testing::TestWithParam<const char*> {};

// Two properties are checked on the same tree: it lists the boxes the walker finds, in the same
// order, and what it doesn't understand is kept byte for byte. The second check reads the file
// again on its own, so it doesn't depend on the library's reading.
TEST_P(FixtureTreeTest, TreeMatchesWalkerAndUnknownBoxesKeepTheirBytes)
{
    std::string path = fixture(GetParam());
    MP4File file;
    file.Open(path.c_str(), mp4::platform::io::MODE_READ);
    ASSERT_EQ(thrownText([&] { file.ReadFromFile(); }), "<none>");
    MP4Atom* root = file.FindAtom(nullptr);

    std::vector<WalkedBox> ours = treeBoxes(root);
    std::vector<WalkedBox> theirs;
    // The walker goes on into boxes that the tree keeps whole, so what it finds there is dropped
    // before the lists are compared.
    for (const WalkedBox& b : walkBoxes(path))
        if (!insideOpaque(b, root))
            theirs.push_back(b);
    // Two empty lists would match, so a walker that finds nothing must fail here.
    ASSERT_FALSE(theirs.empty());
    // Element by element, so that a mismatch names the first box that differs.
    EXPECT_THAT(ours, ::testing::ElementsAreArray(theirs));

    // Every opaque box holds exactly its payload from the file.
    Bytes all = readFile(path);
    std::vector<MP4Atom*> pending{root};
    while (!pending.empty()) {
        MP4Atom* a = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < a->GetNumberOfChildAtoms(); i++)
            pending.push_back(a->GetChildAtom(i));
        // An opaque box without payload has no "data" field at all, so there is nothing to
        // compare, and asking for its last field would fail the next assertion.
        if (a == root || !a->IsUnknownType() || a->GetSize() == 0)
            continue;
        // The count is unsigned: with no fields, the subtraction in the next line would wrap to a
        // huge index.
        ASSERT_GT(a->GetNumberOfProperties(), 0u);
        MP4Property* data = a->GetProperty(a->GetNumberOfProperties() - 1);
        // The cast to a bytes property below rests on this name, so the test stops here when
        // another field comes last.
        ASSERT_STREQ(data->GetName(), "data");
        uint8_t* value;
        uint32_t size;
        static_cast<MP4BytesProperty*>(data)->GetValue(&value, &size);
        // Counting back from the end gives the start of the payload whatever the length of the
        // header. A box with a 16-byte header that ends at 20 and has 4 payload bytes gives 16,
        // where start plus 8 would point into its size field.
        uint64_t payloadStart = a->GetEnd() - a->GetSize();
        // The length has to be right before the bytes are compared, as memcmp reads that many from
        // both buffers.
        ASSERT_EQ(size, a->GetSize());
        EXPECT_EQ(0, std::memcmp(value, all.data() + payloadStart, size)) << a->GetType() << " at " << a->GetStart();
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTreeTest, ::testing::ValuesIn(kTreeFixtures), fixtureTestName);

// ---- Header forms --------------------------------------------------------------------

TEST(AtomHeader, LargeSizeFormHasSixteenByteHeader)
{
    // A size field of 1 means that the real size follows the type as 64 bits. The 20 covers the
    // whole box: 4 + 4 + 8 header bytes and 4 of payload.
    BytesFile f(cat({rawBox(1, "zzzz"), be64(20), text("abcd")}));
    ASSERT_EQ(f.read(), "");
    MP4Atom* a = f.root()->GetChildAtom(0);
    EXPECT_TRUE(a->GetLargesizeMode());
    // GetSize counts the payload alone, 20 - 16 = 4, while GetEnd is an offset in the file.
    EXPECT_EQ(a->GetSize(), 4u);
    EXPECT_EQ(a->GetEnd(), 20u);
}

TEST(AtomHeader, UuidKeepsItsExtendedTypeAndWritesItBack)
{
    Bytes ext = unhex("6b6840f25f244fc5ba39a51bcf0323f3");
    // The 40 is made up of 8 bytes of size and type, 16 of extended type and 16 of payload. The
    // extended type therefore belongs to the header, and the size checked below is 40 - 24 = 16.
    Bytes bytes = cat({be32(40), text("uuid"), ext, text("0123456789abcdef")});
    BytesFile f(bytes);
    ASSERT_EQ(f.read(), "");
    MP4Atom* a = f.root()->GetChildAtom(0);
    EXPECT_EQ(a->GetSize(), 16u);
    // The extended type is 16 raw bytes without a terminator, so it is copied by length.
    EXPECT_EQ(Bytes(a->GetExtendedType(), a->GetExtendedType() + 16), ext);
    EXPECT_EQ(hex(writeToMemory(f.file(), a)), hex(bytes));
}

TEST(AtomHeader, TopLevelSizeZeroReachesToTheEndOfTheFile)
{
    // The free box fills bytes 0 to 7 and the header of mdat bytes 8 to 15. The 11 payload bytes
    // then run to the end of the file at 27.
    BytesFile f(cat({box("free"), rawBox(0, "mdat", text("sample data"))}));
    ASSERT_EQ(f.read(), "");
    MP4Atom* mdat = f.root()->GetChildAtom(1);
    EXPECT_STREQ(mdat->GetType(), "mdat");
    EXPECT_EQ(mdat->GetSize(), 11u);
    EXPECT_EQ(mdat->GetEnd(), 27u);
    // A size of zero is a regular form at the top level, so the end worked out for it must not
    // mark the box as damaged.
    EXPECT_FALSE(mdat->HasInvalidSize());
}

// Eight zero bytes are no box: a file that begins with them is refused at
// once (a 16 MB file of zeros made a box and a line of output per 8 bytes,
// a sparse one grew without limit); elsewhere the rest of the parent is
// passed over with one warning. QuickTime's terminator (a size of 8 and a
// zero type) stays a box.
TEST(AtomHeader, EightZeroBytesAreNoBox)
{
    TempDir dir;
    std::string zerosPath = dir.file("zeros.mp4");
    // truncate needs an existing file, so an empty one is written first. Growing it then yields
    // zeros without storing them.
    writeFile(zerosPath, Bytes{});
    // The cast comes before the shift because shifting a 32-bit int by 34 places is undefined.
    ASSERT_EQ(::truncate(zerosPath.c_str(), off_t(1) << 34), 0);  // 16 GiB, sparse
    MP4File zerosFile;
    // The refusal must come without output, so stdout is captured around the read and has to be
    // empty afterwards.
    testing::internal::CaptureStdout();
    EXPECT_EQ(thrownText([&] { zerosFile.Read(zerosPath.c_str()); }),
              "not an MP4 file: \"" + zerosPath + "\" does not begin with a box (its first eight bytes are zeros)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> topLevel;
        std::string warning;
    };
    // This is as long as the eight zero bytes of the case before it and differs only in its size
    // field, which makes it a box.
    Bytes terminator = cat({be32(8), zeros(4)});
    // Both offsets are 16: two empty boxes of 8 bytes in the first case, the header of moov and
    // zzzz in the second. The 16 bytes passed over inside moov are the zeros and yyyy, so a proper
    // box behind the zeros is lost as well, but the free box after moov is still read.
    std::vector<Case> cases = {
        {"zeros after the boxes", cat({box("free"), box("skip"), zeros(4000)}), {"free", "skip"},
         "no box at offset 0x10 (eight zero bytes): the 4000 bytes to the end of the file are passed over"},
        {"zeros inside a box", cat({box("moov", cat({box("zzzz"), zeros(8), box("yyyy")})), box("free")}),
         {"moov", "free"}, "no box at offset 0x10 (eight zero bytes): the 16 bytes to the end of moov are passed over"},
        {"a terminator", cat({box("moov", cat({box("zzzz"), terminator, box("yyyy")})), box("free")}),
         {"moov", "free"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytesFile f(c.bytes);
        // The capture has to exist before the read, since the warnings are logged during it.
        LogCapture log(MP4_LOG_WARNING);
        ASSERT_EQ(f.read(), "");
        std::vector<std::string> types;
        for (uint32_t i = 0; i < f.root()->GetNumberOfChildAtoms(); i++)
            types.push_back(f.root()->GetChildAtom(i)->GetType());
        EXPECT_EQ(types, c.topLevel);
        MP4Atom* moov = f.root()->FindAtom("moov");
        // The first case has no moov. In the others, reading stops at the zeros and leaves zzzz
        // alone, or passes the terminator as a child and reaches yyyy, which makes three.
        if (moov)
            EXPECT_EQ(moov->GetNumberOfChildAtoms(), c.warning.empty() ? 3u : 1u);
        if (c.warning.empty())
            EXPECT_FALSE(log.contains("passed over"));
        else
            EXPECT_TRUE(log.contains("ReadAtom: \"" + f.path() + "\": " + c.warning));
    }
}

TEST(AtomHeader, AFileOfTinyBoxesIsRefusedPastABound)
{
    Bytes many;
    // The loop runs to the bound inclusive, so it builds one box more than is allowed.
    for (uint32_t i = 0; i <= MP4Atom::kMaxTopLevelBoxes; i++) {
        Bytes b = box("free");
        many.insert(many.end(), b.begin(), b.end());
    }
    BytesFile f(many);
    EXPECT_EQ(f.read(), "\"" + f.path() + "\" has more than 100000 top-level boxes");
    // Dropping the first 8 bytes removes exactly one box. The file then holds as many as the
    // bound, which is still accepted.
    BytesFile fits(Bytes(many.begin() + 8, many.end()));
    EXPECT_EQ(fits.read(), "");
}

TEST(AtomHeader, ChildReachingPastItsParentEndsWithTheParent)
{
    // moov of 8 + 20 bytes whose child says 120 bytes.
    Bytes child = cat({be32(120), text("zzzz"), zeros(12)});
    // The child starts at 8 and claims to end at 8 + 120 = 128, but moov ends at 28. Its end is
    // cut to 28, which leaves 28 - 8 - 8 = 12 bytes of payload.
    BytesFile f(cat({box("moov", child), box("free")}));
    LogCapture log(MP4_LOG_ERROR);
    ASSERT_EQ(f.read(), "");
    MP4Atom* zzzz = f.root()->FindAtom("moov.zzzz");
    ASSERT_TRUE(zzzz);
    EXPECT_EQ(zzzz->GetEnd(), 28u);
    EXPECT_EQ(zzzz->GetSize(), 12u);
    // The corrected extent doesn't hide the damage: the box stays marked, so callers can tell it
    // from one whose size was right.
    EXPECT_TRUE(zzzz->HasInvalidSize());
    // Reading goes on at the end of the parent, so the box after moov is found despite the wrong
    // size.
    EXPECT_EQ(f.root()->GetChildAtom(1)->GetStart(), 28u);
    // One damaged box gives one message, and the count has to hold before the first entry is read.
    ASSERT_EQ(log.texts(MP4_LOG_ERROR).size(), 1u);
    EXPECT_EQ(log.texts(MP4_LOG_ERROR)[0],
              "ReadAtom: \"" + f.path() +
                  "\": invalid atom size, extends outside parent atom - skipping to end of \"moov\" \"zzzz\" 128 vs 28");
}

// A box of any type that expects children, read straight from the file.
class ContainerAtom : public MP4Atom {
public:
    // The declared child lets zzzz be read as an expected box whatever type is passed in. The type
    // still matters, because trailing bytes are judged by it.
    ContainerAtom(MP4File& file, const char* type) : MP4Atom(file, type) { DeclareChild("zzzz"); }
    // Takes the place of the header reading for a box at offset 0 with an 8-byte header. The
    // extent must be set and the file positioned behind the header before Read, which starts at
    // the content. The size is that of the whole box and must be at least 8, or the subtraction
    // wraps.
    void ReadAt(uint64_t size)
    {
        SetStart(0);
        SetEnd(size);
        SetSize(size - 8);
        GetFile().SetPosition(8);
        Read();
    }
};

TEST(AtomHeader, TrailingBytesOfUdtaAndOtherBoxes)
{
    struct Case {
        const char* type;
        Bytes tail;
        const char* warning;  // null: none
    };
    // A tail shorter than 8 bytes can't hold a box header. Four bytes at the end of udta are taken
    // as an end value and are silent when zero; the same four zeros in moov count as extra bytes,
    // and so do three bytes in udta.
    for (const Case& c : {Case{"udta", zeros(4), nullptr},
                          Case{"udta", be32(7), "In udta atom, end value is not zero 7"},
                          Case{"moov", zeros(4), "In moov atom, extra 4 bytes at end of atom"},
                          Case{"udta", zeros(3), "In udta atom, extra 3 bytes at end of atom"}}) {
        Bytes bytes = box(c.type, cat({box("zzzz"), c.tail}));
        BytesFile f(bytes);
        ContainerAtom atom(f.file(), c.type);
        LogCapture log(MP4_LOG_WARNING);
        atom.ReadAt(bytes.size());
        EXPECT_EQ(atom.GetNumberOfChildAtoms(), 1u);
        // The position ends behind the tail even when it was warned about, so a following box
        // would be read from its right place.
        EXPECT_EQ(f.file().GetPosition(), bytes.size());
        if (c.warning) {
            ASSERT_EQ(log.texts().size(), 1u) << c.warning;
            EXPECT_EQ(log.texts()[0], "ReadChildAtoms: \"" + f.path() + "\": " + c.warning);
        } else {
            EXPECT_TRUE(log.texts().empty());
        }
    }
}

TEST(AtomHeader, ChildDeclarationsWarnAboutRepeatsAndMissingOnes)
{
    // moov expects one mvhd (mandatory) and one mvex: three mvex, no mvhd,
    // and a track header (version 0, 84 bytes) where moov expects none.
    BytesFile f(box("moov", cat({box("mvex"), box("mvex"), box("mvex"), box("tkhd", zeros(84))})));
    LogCapture log(MP4_LOG_VERBOSE1);
    ASSERT_EQ(f.read(), "");
    std::string prefix = "ReadChildAtoms: \"" + f.path() + "\": In atom ";
    // The first mvex is the one expected; the second and the third each give a message.
    EXPECT_EQ(log.count(prefix + "moov multiple child atoms mvex"), 2u);
    EXPECT_EQ(log.count(prefix + "moov missing child atom mvhd"), 1u);
    EXPECT_EQ(log.count(prefix + "moov missing child atom trak"), 1u);
    // tkhd is not expected in moov; mvex (known) misses its trex.
    EXPECT_EQ(log.count(prefix + "mvex missing child atom trex"), 3u);
    // The messages don't change the tree: repeated and unexpected boxes are kept as children.
    EXPECT_EQ(f.root()->GetChildAtom(0)->GetNumberOfChildAtoms(), 4u);
}

TEST(AtomHeader, UnknownTypesKeepTheirPayloadOrNothing)
{
    LogCapture log(MP4_LOG_VERBOSE1);
    BytesFile f(cat({box("zzzz"), box("abc!", text("payload"))}));
    ASSERT_EQ(f.read(), "");
    MP4Atom* empty = f.root()->GetChildAtom(0);
    EXPECT_TRUE(empty->IsUnknownType());
    // With no payload there is no "data" field, not an empty one. Code that looks for the field
    // must allow for that.
    EXPECT_EQ(empty->GetNumberOfProperties(), 0u);
    EXPECT_EQ(hex(writeToMemory(f.file(), empty)), "000000087a7a7a7a");
    EXPECT_TRUE(log.contains("Info: atom type zzzz is unknown"));
    EXPECT_TRUE(log.contains("ReadAtom: \"" + f.path() + "\": atom type abc! is suspect"));
    // A type reported as suspect is still kept, and the box is written back with the same bytes.
    EXPECT_EQ(hex(writeToMemory(f.file(), f.root()->GetChildAtom(1))), hex(box("abc!", text("payload"))));
}

TEST(AtomHeader, LargeUnknownPayloadStaysInTheFileUntilNeeded)
{
    Bytes payload(3 << 20);
    // The first term repeats every 256 bytes, so the second adds one for each 4096: byte 0 is 0
    // and byte 4096 is 1. Pieces copied twice or in the wrong order therefore show up, unless they
    // are a multiple of 1 MiB apart.
    for (size_t i = 0; i < payload.size(); i++)
        payload[i] = uint8_t(i * 7 + (i >> 12));
    Bytes inMoov(2 << 20, 0x5A);
    Bytes bytes = cat({box("ftyp", text("isom")), box("zzzz", payload), box("moov", box("yyyy", inMoov))});
    BytesFile f(bytes);
    ASSERT_EQ(f.read(), "");

    MP4Property* p = nullptr;
    ASSERT_TRUE(f.file().FindProperty("zzzz.data", &p));
    MP4BytesProperty* data = static_cast<MP4BytesProperty*>(p);
    // This and the write below must come before GetValue, which loads the payload and ends the
    // state being tested.
    EXPECT_TRUE(data->IsInFile());
    EXPECT_EQ(data->GetInFileSize(), payload.size());

    // A box inside moov is loaded: moov's place in the file is reused when
    // the file is modified.
    ASSERT_TRUE(f.file().FindProperty("moov.yyyy.data", &p));
    // These 2 MiB are loaded during reading, so it is the place inside moov that decides here.
    EXPECT_FALSE(static_cast<MP4BytesProperty*>(p)->IsInFile());

    // Written back piece by piece from the file, then loaded on request.
    MP4Atom* zzzz = f.root()->GetChildAtom(1);
    Bytes written = writeToMemory(f.file(), zzzz);
    EXPECT_TRUE(written == box("zzzz", payload));
    uint8_t* value;
    uint32_t size;
    data->GetValue(&value, &size);
    ASSERT_EQ(size, payload.size());
    EXPECT_EQ(0, std::memcmp(value, payload.data(), size));
    // Asking for the value has changed the property: from now on it holds the bytes in memory.
    EXPECT_FALSE(data->IsInFile());
}

// ---- Paths ------------------------------------------------------------------------------

class AtomPathTest : public ::testing::Test {
protected:
    // moov: two trak with a tref, an stts of 5 rows, an esds with one
    // elementary stream descriptor (ES_ID 1, no optional fields) holding a
    // decoder configuration (AAC, audio) with three bytes of decoder specific
    // information, whose length has the four-byte form, and a predefined sync
    // layer configuration.
    AtomPathTest()
        : f_(box("moov", cat({box("trak", box("tref")), box("trak"),
                              box("stts", cat({zeros(4), be32(5), be32(1), be32(10), be32(2), be32(20), be32(3),
                                               be32(30), be32(4), be32(40), be32(5), be32(50)})),
                              box("esds", cat({zeros(4), unhex("03 1d 0001 00"
                                                               "   04 15 40 15 000000 00000000 00000000"
                                                               "      05 80808003 aabbcc"
                                                               "   06 01 02")}))})))
    {
        // The ASSERT macros return from the function, which a constructor doesn't allow. After a
        // failed read the test body therefore still runs.
        EXPECT_EQ(f_.read(), "");
    }
    BytesFile f_;
};

TEST_F(AtomPathTest, AtomsByPathWithIndexWildcardAndCase)
{
    MP4Atom* root = f_.root();
    MP4Atom* moov = root->GetChildAtom(0);
    char path[64];
    std::snprintf(path, sizeof(path), "moov.trak[%u]", 1u);
    // The index counts from zero among the children of that type, so [1] is the second trak. [2]
    // finds nothing, although moov has a third child.
    EXPECT_EQ(f_.file().FindAtom(path), moov->GetChildAtom(1));
    std::snprintf(path, sizeof(path), "moov.trak[%u]", 2u);
    EXPECT_EQ(f_.file().FindAtom(path), nullptr);
    // Letter case is ignored, and a step without an index takes the first match, here the trak
    // that holds the tref.
    EXPECT_EQ(f_.file().FindAtom("MOOV.TRAK.TREF"), moov->GetChildAtom(0)->GetChildAtom(0));
    // With the wildcard the index counts children of every type: after the two trak boxes, number
    // 2 is stts.
    EXPECT_EQ(f_.file().FindAtom("moov.*[2]"), moov->GetChildAtom(2));
    EXPECT_EQ(f_.file().FindAtom(""), root);
    EXPECT_EQ(f_.file().FindAtom("trak"), nullptr);  // paths from the root begin at the top level
    // A search that starts at a box other than the root begins with the name of that box itself.
    EXPECT_EQ(moov->FindAtom("moov.trak.tref"), moov->GetChildAtom(0)->GetChildAtom(0));
}

TEST_F(AtomPathTest, PropertiesByPathWithTableRows)
{
    MP4Property* p = nullptr;
    // A value that no lookup here returns, so that the 2 checked below must have been written by
    // FindProperty.
    uint32_t index = 99;
    EXPECT_FALSE(f_.file().FindProperty("moov.trak", &p, &index));  // names only atoms
    // The row in brackets isn't part of the property found: the lookup gives the whole column and
    // hands the row back in index. Row 2 of the pairs 1/10, 2/20, 3/30 has the delta 30.
    ASSERT_TRUE(f_.file().FindProperty("moov.stts.entries[2].sampleDelta", &p, &index));
    EXPECT_STREQ(p->GetName(), "sampleDelta");
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(p)->GetValue(index), 30u);
    // The table has 5 rows, so row 7 is simply not found; nothing is thrown.
    EXPECT_FALSE(f_.file().FindProperty("moov.stts.entries[7].sampleDelta", &p, &index));
    ASSERT_TRUE(f_.file().FindProperty("moov.stts.entries", &p, &index));
    EXPECT_EQ(p->GetType(), TableProperty);
    // A row without a column names no property, while the table as a whole can be found.
    EXPECT_FALSE(f_.file().FindProperty("moov.stts.entries[2]", &p, &index));
    EXPECT_EQ(f_.file().GetIntegerProperty("moov.stts.ENTRYCOUNT"), 5u);
    // A descriptor list without a name passes the path on to its descriptors,
    // a named one to the descriptors it holds.
    EXPECT_EQ(f_.file().GetIntegerProperty("moov.esds.ESID"), 1u);
    ASSERT_TRUE(f_.file().FindProperty("moov.esds.decConfigDescr.decSpecificInfo.info", &p, &index));
    EXPECT_EQ(p->GetType(), KindBytes);
    EXPECT_FALSE(f_.file().FindProperty("moov.esds.decConfigDescr.nothing", &p, &index));
}

TEST_F(AtomPathTest, TypedFindersAndTheWriteGuard)
{
    // The box mvhd is missing from this moov. The wording of the errors differs between the
    // finders, and each form is fixed here.
    EXPECT_EQ(thrownText([&] { f_.file().GetIntegerProperty("moov.mvhd.timeScale"); }),
              "no such property - moov.mvhd.timeScale");
    uint8_t* value;
    uint32_t size;
    EXPECT_EQ(thrownText([&] { f_.file().GetBytesProperty("moov.mvhd.timeScale", &value, &size); }),
              "no such property moov.mvhd.timeScale");
    EXPECT_EQ(thrownText([&] { f_.file().GetBytesProperty("moov.stts.entryCount", &value, &size); }),
              "type mismatch - property moov.stts.entryCount - type 3");
    EXPECT_EQ(thrownText([&] { f_.file().GetStringProperty("moov.stts.version"); }),
              "type mismatch - property moov.stts.version type 0");
    // The file is open for reading, so the setter refuses before it changes the field, and the
    // version read next is still 0.
    EXPECT_EQ(thrownText([&] { f_.file().SetIntegerProperty("moov.stts.version", 1); }),
              "operation not permitted in read mode");
    EXPECT_EQ(f_.file().GetIntegerProperty("moov.stts.version"), 0u);
    f_.file().GetBytesProperty("moov.esds.decConfigDescr.decSpecificInfo.info", &value, &size);
    EXPECT_EQ(hex(value, size), "aabbcc");
    // GetBytesProperty of the file hands over a buffer that the caller has to release.
    MP4ReleaseMemory(value);
}

// ---- Dump ---------------------------------------------------------------------------------

TEST_F(AtomPathTest, DumpPrintsTypesWithPathsAndFieldsOneLevelDeeper)
{
    MP4Atom* moov = f_.root()->GetChildAtom(0);
    {
        // At this level the rows of a table are replaced by one line; the second block raises the
        // level to see them.
        LogCapture log(MP4_LOG_VERBOSE1);
        moov->Dump(0, false);
        // Each level of the tree indents by one space. Fields narrower than a byte show their
        // width: the byte 0x15 of the decoder configuration splits into the bits 000101, 0 and 1,
        // which are streamType 5, upStream 0 and reserved 1.
        std::vector<std::string> expected = {
            "type moov (moov)",
            " type trak (moov.trak)",
            "  type tref (moov.trak.tref)",
            " type trak (moov.trak)",
            " type stts (moov.stts)",
            "  version = 0 (0x00)",
            "  flags = 0 (0x000000)",
            "  entryCount = 5 (0x00000005)",
            "  <table entries suppressed>",
            " type esds (moov.esds)",
            "  version = 0 (0x00)",
            "  flags = 0 (0x000000)",
            // The descriptor's fields at the box's field level; a named list
            // prints its name and its descriptors' fields one level deeper.
            // Fields the flags leave out (dependsOnESID, URL, OCRESID, the
            // sync layer fields a predefined configuration fixes) are not shown.
            "  ESID = 1 (0x0001)",
            "  streamDependenceFlag = 0 (0x0) <1 bits>",
            "  URLFlag = 0 (0x0) <1 bits>",
            "  OCRstreamFlag = 0 (0x0) <1 bits>",
            "  streamPriority = 0 (0x00) <5 bits>",
            "  decConfigDescr",
            "   objectTypeId = 64 (0x40)",
            "   streamType = 5 (0x05) <6 bits>",
            "   upStream = 0 (0x0) <1 bits>",
            "   reserved = 1 (0x1) <1 bits>",
            "   bufferSizeDB = 0 (0x000000) <24 bits>",
            "   maxBitrate = 0 (0x00000000)",
            "   avgBitrate = 0 (0x00000000)",
            "   decSpecificInfo",
            "    info = <3 bytes>  aa bb cc  |...|",
            "   profileLevelIndicationIndexDescr",
            "  slConfigDescr",
            "   predefined = 2 (0x02)",
            "  ipiPtr",
            "  ipIds",
            "  ipmpDescrPtr",
            "  langDescr",
            "  qosDescr",
            "  regDescr",
            "  extDescr",
        };
        EXPECT_THAT(log.texts(), ::testing::ElementsAreArray(expected));
    }
    {
        LogCapture log(MP4_LOG_VERBOSE2);
        moov->GetChildAtom(2)->Dump(0, false);
        std::vector<std::string> texts = log.texts();
        // Four lines for the type, version, flags and entry count, then two columns for each of
        // the 5 rows.
        ASSERT_EQ(texts.size(), 4u + 10u);
        EXPECT_EQ(texts[4], "  sampleCount = 1 (0x00000001)");
        EXPECT_EQ(texts[5], "  sampleDelta = 10 (0x0000000a)");
        EXPECT_EQ(texts[6], "  sampleCount[1] = 2 (0x00000002)");
    }
}

// ---- Depth, versions -------------------------------------------------------------------------

TEST_F(AtomPathTest, DepthVersionAndAncestors)
{
    MP4Atom* tref = f_.file().FindAtom("moov.trak.tref");
    EXPECT_EQ(f_.root()->GetDepth(), 0u);
    // The root counts as 0, so moov is 1, trak 2 and tref 3.
    EXPECT_EQ(tref->GetDepth(), 3u);
    EXPECT_TRUE(tref->InsideAtomOfType("moov"));
    EXPECT_FALSE(tref->InsideAtomOfType("mdia"));
    MP4Atom* stts = f_.file().FindAtom("moov.stts");
    // Assigning these changes the box in memory and works on a file opened for reading, unlike the
    // property setters of the file.
    stts->AssignVersion(1);
    stts->AssignFlags(0x123456);
    EXPECT_EQ(stts->CurrentVersion(), 1u);
    EXPECT_EQ(stts->CurrentFlags(), 0x123456u);
    EXPECT_EQ(tref->CurrentVersion(), 0u);  // no fields at all
    // The root matches whatever type is asked for, while a null type matches no ordinary box such
    // as stts.
    EXPECT_TRUE(f_.root()->MatchesType("anything"));
    EXPECT_FALSE(stts->MatchesType(nullptr));
}

// ---- Writing -----------------------------------------------------------------------------------

TEST(AtomWrite, SizeIsPatchedAndA32BitHeaderStopsAt4GiB)
{
    struct Case {
        uint64_t payload;
        bool fits;
    };
    // The size field counts the 8 header bytes too. The first payload gives 0xFFFFFFFF, the
    // largest value 32 bits hold; one byte more gives 0x100000000, which must be refused and not
    // cut to zero.
    for (Case c : {Case{0xFFFFFFFFull - 8, true}, Case{0xFFFFFFFFull - 7, false}}) {
        // Declared before the file, the directory is destroyed after it.
        TempDir dir;
        MP4File file;
        std::string path = dir.file("big.mp4");
        file.Open(path.c_str(), mp4::platform::io::MODE_CREATE);
        MP4StandardAtom atom(file, "zzzz");
        atom.StartWrite(false);
        // A sparse file: the box's payload is skipped over, not written.
        file.SetPosition(8 + c.payload - 1);
        file.WriteBE8(0);
        std::string error = thrownText([&] { atom.FinishWrite(false); });
        if (c.fits) {
            EXPECT_EQ(error, "<none>");
            file.SetPosition(0);
            EXPECT_EQ(file.ReadBE32(), 0xFFFFFFFFu);
            EXPECT_EQ(atom.GetSize(), c.payload);
        } else {
            EXPECT_EQ(error, "32bit data chunk overflow  - 0");
        }
    }
}

TEST(AtomWrite, SixtyFourBitFormPatchesTheLargeSize)
{
    BytesFile f(Bytes{});
    MP4StandardAtom atom(f.file(), "mdat");
    // The buffer has to be on before StartWrite, so that the header and the later patch of its
    // size both go to memory.
    f.file().EnableMemoryBuffer();
    atom.StartWrite(true);
    f.file().WriteBytes(text("data").data(), 4);
    // The flag must be the one given to StartWrite, because it decides which size field is
    // patched. Here the 32-bit field stays 1 and the 64-bit one becomes 16 + 4 = 20.
    atom.FinishWrite(true);
    uint8_t* p;
    uint64_t n;
    // The written bytes pass to the caller here, who releases them at the end.
    f.file().DisableMemoryBuffer(&p, &n);
    EXPECT_EQ(hex(p, n), hex(cat({be32(1), text("mdat"), be64(20), text("data")})));
    EXPECT_EQ(atom.GetSize(), 4u);
    MP4ReleaseMemory(p);
}

TEST(AtomWrite, RewriteInPlaceRefusesABoxOfAnotherSize)
{
    // The box takes 8 header bytes, 4 of version and flags, 4 of count and 8 for its row: 24 in
    // all. The free box follows directly, so any growth would run into it.
    Bytes stts = box("stts", cat({zeros(4), be32(1), be32(7), be32(9)}));
    Bytes bytes = cat({stts, box("free", zeros(4))});
    BytesFile f(bytes, MODE_MODIFY);
    ASSERT_EQ(f.read(), "");
    MP4Atom* atom = f.root()->GetChildAtom(0);

    // Same size: written over its place.
    MP4Property* p;
    uint32_t index;
    ASSERT_TRUE(f.file().FindProperty("stts.entries.sampleDelta", &p, &index));
    // The new value comes first, then the row. The length of the box doesn't change.
    static_cast<MP4IntegerProperty*>(p)->SetValue(11, 0);
    atom->RewriteInPlace();
    Bytes expected = cat({box("stts", cat({zeros(4), be32(1), be32(7), be32(11)})), box("free", zeros(4))});
    EXPECT_EQ(hex(readFile(f.path())), hex(expected));

    // One more row would overwrite the free box: refused, nothing written.
    MP4TableProperty* table = nullptr;
    ASSERT_TRUE(f.file().FindProperty("stts.entries", &p, &index));
    table = static_cast<MP4TableProperty*>(p);
    // The count is read-only, so it has to be unlocked before SetCount.
    table->GetCountProperty()->MakeReadOnly(false);
    table->SetCount(2);
    // Each column needs a second value to agree with the count of 2. The box now takes 24 + 8 = 32
    // bytes.
    static_cast<MP4IntegerProperty*>(table->GetProperty(0))->InsertValue(1, 1);
    static_cast<MP4IntegerProperty*>(table->GetProperty(1))->InsertValue(1, 1);
    EXPECT_EQ(thrownText([&] { atom->RewriteInPlace(); }),
              "atom 'stts' at offset 0x0 cannot be rewritten in place: it takes 32 bytes, its place holds 24");
    EXPECT_EQ(hex(readFile(f.path())), hex(expected));
    // The refusal also leaves the recorded place alone, so the box still describes what the file
    // holds.
    EXPECT_EQ(atom->GetEnd(), 24u);
}

TEST(AtomGenerate, MandatorySingleChildrenAreMade)
{
    struct Case {
        const char* type;
        std::vector<std::string> children;
    };
    // Only children that are mandatory and allowed once are made. So moov gets no trak, and mvex
    // stays empty although reading one without a trex logs it as missing.
    for (const Case& c : {Case{"moov", {"mvhd"}}, Case{"dinf", {"dref"}}, Case{"meta", {"hdlr", "ilst"}},
                          Case{"minf", {"dinf", "stbl"}}, Case{"trak", {"tkhd", "mdia"}}, Case{"mvex", {}}}) {
        BytesFile f(Bytes{});
        // Created without a parent, the box belongs to no tree, and the test has to delete it.
        MP4Atom* atom = MP4Atom::CreateAtom(f.file(), nullptr, c.type);
        atom->Generate();
        std::vector<std::string> children;
        for (uint32_t i = 0; i < atom->GetNumberOfChildAtoms(); i++) {
            children.push_back(atom->GetChildAtom(i)->GetType());
            EXPECT_EQ(atom->GetChildAtom(i)->GetParentAtom(), atom);
        }
        EXPECT_EQ(children, c.children) << c.type;
        delete atom;
    }
}

TEST(AtomGenerate, DescriptorListsOfEsdsIodsAndImif)
{
    struct Case {
        const char* type;
        uint32_t descriptors;
    };
    for (Case c : {Case{"esds", 1}, Case{"iods", 1}, Case{"imif", 0}}) {
        BytesFile f(Bytes{});
        MP4Atom* atom = MP4Atom::CreateAtom(f.file(), nullptr, c.type);
        atom->Generate();
        // Version and flags are fields 0 and 1, so the descriptor list is field 2.
        MP4Property* list = atom->GetProperty(2);
        ASSERT_EQ(list->GetType(), DescriptorProperty);
        EXPECT_EQ(list->GetCount(), c.descriptors) << c.type;
        // An empty list has no descriptor 0 to ask for. Where one was made, it carries the first
        // tag of the range the list accepts.
        if (c.descriptors)
            EXPECT_EQ(static_cast<MP4DescriptorProperty*>(list)->GetDescriptor(0)->GetTag(),
                      static_cast<MP4DescriptorProperty*>(list)->GetTagsStart());
        delete atom;
    }
}

TEST(AtomFile, TreePlacementByPath)
{
    BytesFile f(box("moov", box("mvhd", zeros(100))));  // a version 0 movie header
    ASSERT_EQ(f.read(), "");
    // The moov already there is used and the missing levels below it are created. The box at the
    // end of the path is returned.
    MP4Atom* ilst = f.file().AddDescendantAtomsAt("", "moov.udta.meta.ilst");
    ASSERT_TRUE(ilst);
    EXPECT_EQ(ilst, f.file().FindAtom("moov.udta.meta.ilst"));
    // A path that exists in full adds nothing and gives the same box again.
    EXPECT_EQ(f.file().AddDescendantAtomsAt("", "moov.udta.meta.ilst"), ilst);
    MP4Atom* meta = f.file().FindAtom("moov.udta.meta");
    // Making meta generates its ilst, and the last step of the path then finds that one. A second
    // ilst would make three children.
    ASSERT_EQ(meta->GetNumberOfChildAtoms(), 2u);  // hdlr and ilst, made by generation
    EXPECT_STREQ(meta->GetChildAtom(0)->GetType(), "hdlr");
    EXPECT_EQ(thrownText([&] { f.file().AddChildAtom("moov.nothing", "free"); }), "assert failure: (pParentAtom)");
    EXPECT_EQ(thrownText([&] { f.file().AddDescendantAtomsAt("nothing", "free"); }),
              "assert failure: (pAncestorAtom)");
    // At this point moov has two children, mvhd and udta, so position 9 is past the end.
    EXPECT_EQ(thrownText([&] { f.file().InsertChildAtom(f.file().FindAtom("moov"), "free", 9); }),
              "illegal array index");
}

}  // namespace
}  // namespace vantrel::test::tree

namespace vantrel::test::tree {
namespace {

TEST(AtomFile, OpeningReadingTwiceAndSixtyFourBitHeaders)
{
    MP4File missing;
    EXPECT_EQ(thrownText([&] { missing.Open("/nonexistent/file.mp4", mp4::platform::io::MODE_READ); }),
              "open(/nonexistent/file.mp4) failed: No such file or directory");
    // A file object that was never opened has no name to give, and asking throws an exception.
    EXPECT_EQ(thrownText([&] { MP4File().GetFilename(); }), "assert failure: (m_file)");

    // A media data box and a movie header with 64-bit sizes switch on the
    // settings new boxes of the same kind are written with.
    BytesFile f(cat({rawBox(1, "mvhd"), be64(16 + 100), zeros(100), rawBox(1, "mdat"), be64(20), text("data")}));
    // The settings are off after opening; it is the reading that turns them on.
    EXPECT_FALSE(f.file().Wants64Bit("mdat"));
    ASSERT_EQ(f.read(), "");
    EXPECT_TRUE(f.file().Wants64Bit("mdat"));
    // The settings also cover types that this file doesn't contain, such as stbl and tkhd, while
    // moov stays with 32 bits.
    EXPECT_TRUE(f.file().Wants64Bit("stbl"));
    EXPECT_TRUE(f.file().Wants64Bit("tkhd"));
    EXPECT_FALSE(f.file().Wants64Bit("moov"));
    // A second read is refused because the tree is already there. The text contains __null because
    // NULL is expanded before the condition becomes a string, so it depends on the compiler's
    // definition of NULL.
    EXPECT_EQ(f.read(), "assert failure: (m_pRootAtom == __null)");
    EXPECT_FALSE(f.file().IsWriteMode());
}

}  // namespace
}  // namespace vantrel::test::tree
