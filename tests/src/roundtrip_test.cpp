// Reading a file and writing its boxes back gives the same bytes: the movie
// box and every other top-level box but the media data, for every fixture.
#include <gtest/gtest.h>

#include "tests/src/tree_support.h"

namespace vantrel::test::tree {
namespace {

class RoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTripTest, TopLevelBoxesWriteBackByteForByte)
{
    std::string path = fixture(GetParam());
    Bytes original = readFile(path);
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
        EXPECT_TRUE(std::equal(written.begin(), written.end(), original.begin() + long(start)))
            << type << " at " << start << " differs";
    }
    EXPECT_TRUE(sawMoov);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripTest,
                         ::testing::Values("h264_aac.mp4", "h264_aac_faststart.mp4", "h264_aac_fragmented.mp4",
                                           "h264_aac.mov", "mov_text.mp4", "chapters.mp4", "aac_plain.m4a",
                                           "tagged.m4a"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(uint8_t(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace vantrel::test::tree
