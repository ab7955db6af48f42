// Hostile input: damaged sizes, counts and nesting give a library exception
// with a clear text, never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// One damaged file and the failure it must give. The text is compared whole, so the type, offset
// and size in it are checked too.
struct HostileCase {
    const char* name;
    Bytes bytes;
    std::string error;  // the exception's text
};

// gtest finds this by argument-dependent lookup and shows the name of a failed case instead of the
// struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTest, FailsWithAClearText)
{
    BytesFile f(GetParam().bytes);
    LogCapture quiet(MP4_LOG_NONE);
    EXPECT_EQ(f.read(), GetParam().error);
    EXPECT_EQ(f.root(), nullptr);  // no half-read tree stays behind
    EXPECT_EQ(f.file().GetReadDepth(), 0u);
}

// Builds from the innermost box outwards, each wrap adding an 8-byte header: depth 3 gives 24
// bytes with headers at 0, 8 and 16, and depth 0 gives none.
Bytes nested(const char* type, int depth)
{
    Bytes inner;
    for (int i = 0; i < depth; i++)
        inner = box(type, inner);
    return inner;
}

// Some cases put a box after the damaged one with bytes an unbounded read would accept: the 4000
// zeros after "stco" could fill its 1000 four-byte rows, and the zero bytes of the size after
// "burl" would end its string. In the last case headers lie 8 bytes apart, so the 101st box, the
// first past 100 levels, starts at 800 = 0x320.
const HostileCase kCases[] = {
    {"size2", cat({box("free"), rawBox(2, "zzzz", zeros(8))}),
     "atom 'zzzz' at offset 0x8 has an invalid size 2, smaller than its 8-byte header"},
    {"size7_nested", box("moov", rawBox(7, "trak", zeros(8))),
     "atom 'trak' at offset 0x8 has an invalid size 7, smaller than its 8-byte header"},
    {"largesize_below_header", cat({rawBox(1, "mdat"), be64(15), zeros(8)}),
     "atom 'mdat' at offset 0x0 has an invalid size 15, smaller than its 16-byte header"},
    {"largesize_header_past_parent", cat({box("moov", cat({rawBox(1, "trak"), be32(0)})), box("free", zeros(8))}),
     "atom 'trak' at offset 0x8: its header runs past the end of its parent"},
    {"uuid_smaller_than_its_header", cat({be32(20), text("uuid"), zeros(16)}),
     "atom 'uuid' at offset 0x0 has an invalid size 20, smaller than its 24-byte header"},
    {"uuid_size_zero", cat({be32(0), text("uuid"), zeros(16)}),
     "atom 'uuid' at offset 0x0 has an invalid size 0, smaller than its 24-byte header"},
    {"table_count_all_ones", box("moov", box("stts", cat({zeros(4), be32(0xFFFFFFFF), be32(1), be32(2)}))),
     "atom 'stts' is too small; table entries has 4294967295 rows but only 8 bytes are left"},
    {"table_count_past_parent",
     cat({box("moov", box("stco", cat({zeros(4), be32(1000)}))), box("free", zeros(4000))}),
     "atom 'stco' is too small; table entries has 1000 rows but only 0 bytes are left"},
    {"trun_count_all_ones",
     box("moof", box("traf", box("trun", cat({be32(0x000300), be32(0xFFFFFFFF), zeros(16)})))),
     "atom 'trun' is too small; table samples has 4294967295 rows but only 16 bytes are left"},
    {"string_without_terminator", cat({box("burl", text("http://a")), box("free", text("b"))}),
     "atom 'burl' is too small; overrun at property: base_url"},
    {"bytes_past_box", box("smhd", zeros(6)), "atom 'smhd' is too small; overrun at property: reserved"},
    {"fields_past_box", cat({box("mfhd", zeros(6)), box("free")}),
     "atom 'mfhd' is too small; overrun at property: sequenceNumber"},
    {"truncated_field", cat({be32(16), text("mfhd"), zeros(4)}), "not enough bytes, reached end-of-file"},
    {"nested_thousands_deep", nested("moov", 5000), "boxes nested deeper than 100 levels at offset 0x320"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, HostileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInput, DeepNestingJustInsideTheLimitReads)
{
    BytesFile f(nested("moov", int(MP4Atom::kMaxReadDepth)));
    LogCapture quiet(MP4_LOG_NONE);
    ASSERT_EQ(f.read(), "");
    MP4Atom* atom = f.root();
    uint32_t depth = 0;
    // The root counts as depth 0 and each step down adds one; the innermost box has no children
    // and ends the loop.
    while (atom->GetNumberOfChildAtoms() == 1) {
        atom = atom->GetChildAtom(0);
        depth++;
    }
    EXPECT_EQ(depth, MP4Atom::kMaxReadDepth);
    EXPECT_EQ(atom->GetDepth(), MP4Atom::kMaxReadDepth);
}

TEST(HostileInput, SizeZeroInsideAParentReachesOnlyToItsEnd)
{
    // "moov" takes 8 + 8 + 4 = 20 bytes, so "zzzz" must end at 20. Reaching to the end of the file
    // instead would swallow "free".
    BytesFile f(cat({box("moov", rawBox(0, "zzzz", text("abcd"))), box("free", zeros(100))}));
    LogCapture log(MP4_LOG_ERROR);
    ASSERT_EQ(f.read(), "");
    MP4Atom* zzzz = f.file().FindAtom("moov.zzzz");
    ASSERT_TRUE(zzzz);
    EXPECT_EQ(zzzz->GetEnd(), 20u);
    EXPECT_TRUE(zzzz->HasInvalidSize());
    EXPECT_EQ(f.root()->GetNumberOfChildAtoms(), 2u);
    EXPECT_EQ(log.count("invalid atom size, extends outside parent atom"), 1u);
}

// Every fixture cut short at many places: it reads or fails with a library
// exception; the boxes it keeps never reach past the end of what is there.
TEST(HostileInput, TruncatedFixturesReadOrFailCleanly)
{
    LogCapture quiet(MP4_LOG_NONE);
    for (const char* name : {"h264_aac.mp4", "h264_aac_faststart.mp4", "h264_aac_fragmented.mp4", "tagged.m4a"}) {
        Bytes whole = readFile(fixture(name));
        // Gives at most 97 cuts per file: 9700 bytes make a step of 101. The added 1 keeps the
        // step above zero for files under 97 bytes.
        size_t step = whole.size() / 97 + 1;
        for (size_t length = 1; length < whole.size(); length += step) {
            BytesFile f(Bytes(whole.begin(), whole.begin() + long(length)));
            try {
                f.file().ReadFromFile();
            } catch (Exception* x) {
                // The library throws pointers, so whoever catches one must delete it.
                delete x;
                continue;
            } catch (...) {
                ADD_FAILURE() << name << " cut at " << length << " threw something else";
                continue;
            }
            // A cut that still reads must not keep box sizes that count the missing bytes.
            for (const WalkedBox& b : treeBoxes(f.root()))
                ASSERT_LE(b.offset + b.size, length) << name << " cut at " << length << ": " << b.type;
        }
    }
}

}  // namespace
}  // namespace vantrel::test::tree
