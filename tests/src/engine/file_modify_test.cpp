// Modifying a file in place: track edits keep every packet's bytes and the
// file's layout and size (the movie box goes back to its own place, through
// a copy at the end when it grew); media data is added only with samples;
// opening for modification repairs what an interrupted edit left, and a
// file in such a state reads as it is.
#include <gtest/gtest.h>

#include "src/util/enum_table.h"
#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// The edits a user makes in place: the first track's language and the
// second track's name (none: the name goes).
void editTracks(MP4File& file, const std::string& name = "Stereo")
{
    MP4Property* pLanguage = nullptr;
    ASSERT_TRUE(file.FindProperty("moov.trak[0].mdia.mdhd.language", &pLanguage));
    static_cast<MP4LanguageCodeProperty*>(pLanguage)->SetValue(LanguageCodeTable.NameToValue("fra"));

    if (name.empty()) {
        MP4Atom* pTrak = file.FindAtom("moov.trak[1]");
        if (MP4Atom* pUdta = file.FindAtom("moov.trak[1].udta"))
            ASSERT_TRUE(MP4File::DestroyChildAtom(pTrak, pUdta));
        return;
    }
    file.AddDescendantAtoms(file.FindAtom("moov.trak[1]"), "udta.name");
    file.SetBytesProperty("moov.trak[1].udta.name.value", reinterpret_cast<const uint8_t*>(name.data()),
                          uint32_t(name.size()));
}

std::string trackName(const std::string& path, uint32_t index)
{
    MP4File file;
    LogCapture quiet(MP4_LOG_NONE);
    file.Read(path.c_str());
    char* name = nullptr;
    if (!file.GetTrackName(file.GetTrackAt(index)->GetId(), &name))
        return "<none>";
    std::string result = name;
    MP4ReleaseMemory(name);
    return result;
}

uint64_t sizeOfMovie(const std::string& path)
{
    for (const WalkedBox& b : topLevel(path))
        if (b.type == "moov")
            return b.size;
    return 0;
}

struct Layout {
    const char* fixture;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class ModifyLayoutTest : public ::testing::TestWithParam<Layout> {};

// A movie-last file keeps its layout, its movie box where it stood and its
// size but for what the movie box grew. ffmpeg's movie-first file has only
// 8 bytes of free space after its movie box, too little for the new name:
// the movie box moves to the end and its place becomes free space.
TEST_P(ModifyLayoutTest, TrackEditsKeepThePacketsAndTheLayout)
{
    const Layout& c = GetParam();
    TempDir dir;
    std::string path = dir.file("edit.mp4");
    copyFile(fixture(c.fixture), path);
    ASSERT_EQ(topLevelTypes(path), c.before);
    std::string sums = packetSums(path, true);
    std::vector<std::string> samples = ourSampleSums(path);
    std::vector<WalkedBox> before = topLevel(path);
    uint64_t oldSize = readFile(path).size();
    uint64_t oldMoov = sizeOfMovie(path);

    {
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        editTracks(file);
        ASSERT_EQ(thrownText([&] { file.Close(); }), "<none>");
    }

    EXPECT_EQ(packetSums(path, true), sums);
    EXPECT_EQ(ourSampleSums(path), samples);
    EXPECT_EQ(decodeErrors(path), "");
    EXPECT_EQ(probeLanguage(path, 0), "fra");
    EXPECT_EQ(ourLanguage(path, 0), "fra");
    EXPECT_EQ(trackName(path, 1), "Stereo");

    std::vector<WalkedBox> after = topLevel(path);
    ASSERT_EQ(topLevelTypes(path), c.after);
    uint64_t newMoov = sizeOfMovie(path);
    uint64_t size = readFile(path).size();
    EXPECT_EQ(after.back().offset + after.back().size, size);
    if (c.before.back() == "moov") {
        EXPECT_EQ(after.back().offset, before.back().offset);
        EXPECT_EQ(size, oldSize - oldMoov + newMoov);
    } else {
        // The old place became free space beside the free box after it.
        EXPECT_EQ(after[1], (WalkedBox{"free", before[1].offset, before[1].size, 0}));
        EXPECT_EQ(after[2], before[2]);
        EXPECT_EQ(size, oldSize + newMoov);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ModifyLayoutTest,
    ::testing::Values(Layout{"chapters.mp4", {"ftyp", "free", "mdat", "moov"}, {"ftyp", "free", "mdat", "moov"}},
                      Layout{"h264_aac.mp4", {"ftyp", "free", "mdat", "moov"}, {"ftyp", "free", "mdat", "moov"}},
                      Layout{"h264_aac_faststart.mp4",
                             {"ftyp", "moov", "free", "mdat"},
                             {"ftyp", "free", "free", "mdat", "moov"}}),
    [](const ::testing::TestParamInfo<Layout>& info) {
        std::string n = info.param.fixture;
        return n.substr(0, n.find('.'));
    });

// Edits that make the movie box larger and smaller in turn: a movie box
// too large for its place in ffmpeg's movie-first file goes to the end,
// and back to its place (now free space) once it fits there again; the
// file never takes more room than the movie box needs, and its media data
// never moves.
TEST(Modify, AMovieBoxThatFitsItsOldPlaceAgainGoesBackThere)
{
    TempDir dir;
    std::string path = dir.file("twice.mp4");
    copyFile(fixture("h264_aac_faststart.mp4"), path);
    std::string sums = packetSums(path, true);
    uint64_t originalSize = readFile(path).size();
    WalkedBox media = topLevel(path)[3];
    ASSERT_EQ(media.type, "mdat");
    for (const std::string name : {"A much longer name than before", "", "Another long name", ""}) {
        SCOPED_TRACE(name);
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        editTracks(file, name);
        file.Close();
        EXPECT_EQ(trackName(path, 1), name.empty() ? "<none>" : name);
        std::vector<std::string> types = topLevelTypes(path);
        uint64_t size = readFile(path).size();
        if (name.empty()) {
            EXPECT_EQ(types, (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
            EXPECT_EQ(size, originalSize);
        } else {
            EXPECT_EQ(types, (std::vector<std::string>{"ftyp", "free", "free", "mdat", "moov"}));
            EXPECT_EQ(size, originalSize + sizeOfMovie(path));
        }
        EXPECT_EQ(topLevel(path)[3], media);
    }
    EXPECT_EQ(packetSums(path, true), sums);
    EXPECT_EQ(decodeErrors(path), "");
}

TEST(Modify, FilesItCannotModifyAreLeftAlone)
{
    Bytes mvhd = fullBox("mvhd", 0, cat({zeros(12), be32(1000), zeros(80)}));
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;  // "" for a false result
    };
    std::vector<Case> cases = {
        {"no movie box", cat({box("ftyp", text("isom")), box("mdat", text("data"))}), ""},
        {"movie box in capitals", cat({box("ftyp", text("isom")), box("MOOV", mvhd), box("mdat")}),
         "assert failure: (i != -1)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file("m.mp4");
        writeFile(path, c.bytes);
        LogCapture log(MP4_LOG_WARNING);
        {
            MP4File file;
            bool result = true;
            EXPECT_EQ(thrownText([&] { result = file.Modify(path.c_str()); }),
                      c.error.empty() ? "<none>" : c.error)
                << c.name;
            if (c.error.empty()) {
                EXPECT_FALSE(result) << c.name;
                EXPECT_TRUE(log.contains("Modify: \"" + path + "\": no moov atom, can't modify")) << c.name;
            }
        }
        EXPECT_EQ(readFile(path), c.bytes) << c.name;
    }
}

// What an interrupted edit (of this engine, of its earlier form, or a disk
// that filled up) leaves: our reader takes such a file as it is, and the
// next modification repairs it before it writes anything else.
TEST(Modify, WhatAnInterruptedEditLeftIsRepairedAtTheNextOpen)
{
    const std::string source = fixture("h264_aac.mp4");
    const Bytes original = readFile(source);
    std::vector<WalkedBox> top = topLevel(source);
    ASSERT_EQ(topLevelTypes(source), (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
    const WalkedBox moov = top[3];
    Bytes movie(original.begin() + long(moov.offset), original.end());
    Bytes halfMovie(movie.begin(), movie.begin() + long(movie.size() / 2));
    std::string sums = packetSums(source, true);
    std::string language = probeLanguage(source, 0);

    struct Case {
        const char* name;
        Bytes tail;              // appended to the fixture
        uint64_t keptOfTail;     // bytes of it the repair keeps
        std::string warning;     // the repair's log line, "" for none
    };
    std::vector<Case> cases = {
        {"open media data to the end", cat({rawBox(0, "mdat", zeros(500)), halfMovie}), 0, "are cut off"},
        {"open free space to the end", cat({rawBox(0, "free", zeros(300)), halfMovie}), 0, "are cut off"},
        {"media data nothing refers to", box("mdat", zeros(700)), 0, "are cut off"},
        {"a second movie box", cat({box("mdat", zeros(64)), movie}), 0, "a second movie box"},
        {"zeros after the last box", zeros(4096), 0, "are cut off"},
        {"a partial box header", Bytes{0, 0, 1}, 0, "are cut off"},
        {"a box the file ends inside", cat({be32(5000), text("free"), zeros(100)}), 0, "are cut off"},
        {"padding only", box("free", zeros(120)), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("left.mp4");
        writeFile(path, cat({original, c.tail}));

        // Read as it is: every track, the packets as they were.
        EXPECT_EQ(ourLanguage(path, 0), language);
        EXPECT_EQ(ourSampleSums(path), ourSampleSums(source));
        EXPECT_EQ(packetSums(path, true), sums);

        LogCapture log(MP4_LOG_WARNING);
        {
            MP4File file;
            ASSERT_TRUE(file.Modify(path.c_str()));
            editTracks(file);
            ASSERT_EQ(thrownText([&] { file.Close(); }), "<none>");
        }
        if (c.warning.empty())
            EXPECT_FALSE(log.contains("interrupted edit"));
        else
            EXPECT_TRUE(log.contains(c.warning));
        EXPECT_EQ(packetSums(path, true), sums);
        EXPECT_EQ(decodeErrors(path), "");
        EXPECT_EQ(probeLanguage(path, 0), "fra");
        EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
        EXPECT_EQ(readFile(path).size(), moov.offset + sizeOfMovie(path));
    }
}

// Media data reaching to the end of the file (size 0) that the tracks refer
// to is a file as some recorders write it, not a leftover: it stays, and
// gets its size before anything goes after it (a movie box written after
// it would lie inside it).
TEST(Modify, MediaDataToTheEndThatTracksReferToStays)
{
    TempDir dir;
    std::string path = dir.file("recorder.mp4");
    Bytes bytes = readFile(fixture("h264_aac_faststart.mp4"));
    std::vector<WalkedBox> top = topLevel(fixture("h264_aac_faststart.mp4"));
    ASSERT_EQ(top.back().type, "mdat");
    std::memcpy(&bytes[top.back().offset], be32(0).data(), 4);
    writeFile(path, bytes);
    std::string sums = packetSums(path, true);
    LogCapture log(MP4_LOG_WARNING);
    {
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        editTracks(file, "");
        ASSERT_EQ(thrownText([&] { file.Close(); }), "<none>");
    }
    EXPECT_FALSE(log.contains("interrupted edit"));
    EXPECT_EQ(packetSums(path, true), sums);
    EXPECT_EQ(probeLanguage(path, 0), "fra");
    EXPECT_EQ(readFile(path).size(), bytes.size());
    EXPECT_EQ(topLevel(path).back(), top.back());
    Bytes after = readFile(path);
    EXPECT_EQ(hex(Bytes(after.begin() + long(top.back().offset), after.begin() + long(top.back().offset) + 4)),
              hex(be32(uint32_t(top.back().size))));
}

TEST(Modify, A64BitMediaDataHeaderGivesA64BitNewMediaDataBox)
{
    TempDir dir;
    std::string path = dir.file("large.mp4");
    // The fixture with its media data box in the 16-byte header form.
    EditFile edit(fixture("h264_aac.mp4"));
    Bytes source = edit.original();
    std::vector<WalkedBox> top = topLevel(fixture("h264_aac.mp4"));
    ASSERT_EQ(top[2].type, "mdat");
    Bytes converted(source.begin(), source.begin() + long(top[2].offset));
    Bytes header = cat({be32(1), text("mdat"), be64(top[2].size + 8)});
    converted.insert(converted.end(), header.begin(), header.end());
    converted.insert(converted.end(), source.begin() + long(top[2].offset + 8), source.end());
    writeFile(path, converted);
    // The chunk offsets move by the 8 bytes of the longer header.
    {
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        for (uint32_t t = 0; t < 2; t++) {
            MP4Property* p = nullptr;
            std::string name = "moov.trak[" + std::to_string(t) + "].mdia.minf.stbl.stco.entries.chunkOffset";
            ASSERT_TRUE(file.FindProperty(name.c_str(), &p));
            auto* offsets = static_cast<MP4IntegerProperty*>(p);
            for (uint32_t i = 0; i < offsets->GetCount(); i++)
                offsets->SetValue(offsets->GetValue(i) + 8, i);
        }
        // A track added now gets 64-bit chunk offsets.
        uint32_t added = file.AddULawAudioTrack(8000);
        Bytes samples(160, 0x7f);
        file.GetTrack(added)->WriteSample(samples.data(), 160);
        file.Close();
    }
    std::string sums = packetSums(fixture("h264_aac.mp4"));
    EXPECT_EQ(packetSums(path).substr(0, sums.size()), sums);
    EXPECT_EQ(decodeErrors(path), "");
    size_t co64 = 0;
    for (const WalkedBox& b : walkBoxes(path))
        co64 += b.type == "co64";
    EXPECT_EQ(co64, 1u);
    // The new media data follows the old movie box, now free space (too
    // small for the larger movie box, which goes to the end).
    std::vector<WalkedBox> after = topLevel(path);
    ASSERT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "free", "mdat", "moov"}));
    EXPECT_EQ(after[4].size, 16u + 160);
    Bytes bytes = readFile(path);
    EXPECT_EQ(hex(Bytes(bytes.begin() + long(after[4].offset), bytes.begin() + long(after[4].offset + 16))),
              hex(cat({be32(1), text("mdat"), be64(16 + 160)})));
}

}  // namespace
}  // namespace vantrel::test::engine_file
