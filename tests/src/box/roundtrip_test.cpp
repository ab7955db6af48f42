// Reading a file and writing its boxes back gives the same bytes: the movie
// box and every other top-level box but the media data, for every fixture.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

class RoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTripTest, TopLevelBoxesWriteBackByteForByte)
{
    std::string path = fixture(GetParam());
    uint32_t countedNames = 0;
    Bytes original = withNulTerminatedHandlerNames(path, readFile(path), &countedNames);
    // Only QuickTime writes counted handler names.
    EXPECT_EQ(countedNames > 0, std::string(GetParam()).ends_with(".mov"));
    MP4File file;
    file.Open(path.c_str(), mp4::platform::io::MODE_READ);
    ASSERT_EQ(thrownText([&] { file.ReadFromFile(); }), "<none>");
    MP4Atom* root = file.FindAtom(nullptr);

    bool sawMoov = false;
    for (uint32_t i = 0; i < root->GetNumberOfChildAtoms(); i++) {
        MP4Atom* atom = root->GetChildAtom(i);
        std::string type(atom->GetType(), 4);
        if (type == "mdat")
            continue;  // media data is written by the engine, not by the tree
        sawMoov |= type == "moov";
        uint64_t start = atom->GetStart(), end = atom->GetEnd();
        Bytes written = writeToMemory(file, atom);
        ASSERT_EQ(written.size(), end - start) << type << " at " << start;
        auto [ours, theirs] = std::mismatch(written.begin(), written.end(), original.begin() + long(start));
        if (ours != written.end()) {
            uint64_t at = start + uint64_t(ours - written.begin());
            size_t n = std::min<size_t>(16, size_t(written.end() - ours));
            ADD_FAILURE() << type << " at " << start << " differs from file offset " << at << ": wrote "
                          << hex(&*ours, n) << ", file holds " << hex(&*theirs, n);
        }
    }
    EXPECT_TRUE(sawMoov);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripTest, ::testing::ValuesIn(kTreeFixtures), fixtureTestName);

}  // namespace
}  // namespace vantrel::test::tree
