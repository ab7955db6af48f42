// Modifying a file in place: track edits keep every packet's bytes, the new
// movie box goes after the new media data while the old one becomes free
// space only at the end of a successful close, and a failure or a crash at
// any point before that leaves the original file readable with all its
// tracks (by ffmpeg and by our own reader).
#include <gtest/gtest.h>

#include "tests/src/engine_file_support.h"

namespace vantrel::test::engine_file {
namespace {

// The file object with the stage hook in reach.
class HookedFile : public MP4File {
public:
    static void SetStageHook(void (*hook)(const char*)) { s_modifyStageHook = hook; }
};

// The edits a user makes in place: the first track's language and the
// second track's name.
void editTracks(MP4File& file)
{
    MP4Property* pLanguage = nullptr;
    ASSERT_TRUE(file.FindProperty("moov.trak[0].mdia.mdhd.language", &pLanguage));
    static_cast<MP4LanguageCodeProperty*>(pLanguage)->SetValue(LanguageCodeTable.NameToValue("fra"));

    file.AddDescendantAtoms(file.FindAtom("moov.trak[1]"), "udta.name");
    const char name[] = "Stereo";
    file.SetBytesProperty("moov.trak[1].udta.name.value", reinterpret_cast<const uint8_t*>(name), 6);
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

struct Layout {
    const char* fixture;
    std::vector<std::string> before;
    std::vector<std::string> after;
    size_t oldMoovIndex;  // where the old movie box stands, before and after
};

class ModifyLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ModifyLayoutTest, TrackEditsKeepThePacketsAndRetireTheOldMovieBox)
{
    const Layout& c = GetParam();
    TempDir dir;
    std::string path = dir.file("edit.mp4");
    copyFile(fixture(c.fixture), path);
    ASSERT_EQ(topLevelTypes(path), c.before);
    std::string sums = packetSums(path, true);
    std::vector<std::string> samples = ourSampleSums(path);
    WalkedBox oldMoov = topLevel(path)[c.oldMoovIndex];
    uint64_t oldSize = readFile(path).size();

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

    // The old movie box became a free box of the same place and size, all
    // zeros; the new media data (empty) and the new movie box follow the
    // old end of the file.
    std::vector<WalkedBox> top = topLevel(path);
    ASSERT_EQ(topLevelTypes(path), c.after);
    EXPECT_EQ(top[c.oldMoovIndex], (WalkedBox{"free", oldMoov.offset, oldMoov.size, 0}));
    Bytes bytes = readFile(path);
    EXPECT_EQ(Bytes(bytes.begin() + long(oldMoov.offset + 8), bytes.begin() + long(oldMoov.offset + oldMoov.size)),
              zeros(oldMoov.size - 8));
    const WalkedBox& mdat = top[top.size() - 2];
    EXPECT_EQ(mdat, (WalkedBox{"mdat", oldSize, 8, 0}));
    EXPECT_EQ(top.back().offset + top.back().size, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ModifyLayoutTest,
    ::testing::Values(Layout{"chapters.mp4",
                             {"ftyp", "free", "mdat", "moov"},
                             {"ftyp", "free", "mdat", "free", "mdat", "moov"},
                             3},
                      Layout{"h264_aac.mp4",
                             {"ftyp", "free", "mdat", "moov"},
                             {"ftyp", "free", "mdat", "free", "mdat", "moov"},
                             3},
                      Layout{"h264_aac_faststart.mp4",
                             {"ftyp", "moov", "free", "mdat"},
                             {"ftyp", "free", "free", "mdat", "mdat", "moov"},
                             1}),
    [](const ::testing::TestParamInfo<Layout>& info) {
        std::string n = info.param.fixture;
        return n.substr(0, n.find('.'));
    });

TEST(Modify, ASecondModifyAfterTheFirstKeepsThePackets)
{
    TempDir dir;
    std::string path = dir.file("twice.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    std::string sums = packetSums(path, true);
    for (int round = 0; round < 2; round++) {
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        editTracks(file);
        file.Close();
    }
    EXPECT_EQ(packetSums(path, true), sums);
    EXPECT_EQ(decodeErrors(path), "");
    EXPECT_EQ(topLevelTypes(path),
              (std::vector<std::string>{"ftyp", "free", "mdat", "free", "mdat", "free", "mdat", "moov"}));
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
        {"two movie boxes", cat({box("ftyp", text("isom")), box("moov", mvhd), box("mdat"), box("moov", mvhd)}),
         "Badly formed mp4 file, multiple moov atoms"},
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
    std::vector<WalkedBox> after = topLevel(path);
    ASSERT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "free", "mdat", "moov"}));
    EXPECT_EQ(after[4].size, 16u + 160);
    Bytes bytes = readFile(path);
    EXPECT_EQ(hex(Bytes(bytes.begin() + long(after[4].offset), bytes.begin() + long(after[4].offset + 16))),
              hex(cat({be32(1), text("mdat"), be64(16 + 160)})));
}

// ---- Failures and crashes before the end of the close ------------------------------------

struct Interruption {
    const char* name;
    const char* stage;     // the hook stage at which the process dies, or null
    int64_t sizeLimit;     // bytes the file may grow by before writes fail, or -1
    bool edited;           // whether the reader then finds the edited movie box
};

class ModifyInterruptionTest : public ::testing::TestWithParam<Interruption> {};

TEST_P(ModifyInterruptionTest, TheFileStaysReadableWithAllItsTracks)
{
    const Interruption& c = GetParam();
    for (const char* source : {"h264_aac.mp4", "h264_aac_faststart.mp4"}) {
        SCOPED_TRACE(source);
        TempDir dir;
        std::string path = dir.file("edit.mp4");
        copyFile(fixture(source), path);
        std::string sums = packetSums(path, true);
        std::vector<std::string> samples = ourSampleSums(path);
        std::string language = probeLanguage(path, 0);
        uint64_t size = readFile(path).size();

        int code = runInChild([&] {
            if (c.sizeLimit >= 0)
                limitFileSize(size + uint64_t(c.sizeLimit));
            static const char* stopAt;
            stopAt = c.stage;
            HookedFile::SetStageHook([](const char* stage) {
                if (stopAt && std::strcmp(stage, stopAt) == 0)
                    _exit(10);  // the process dies here, buffers and all
            });
            LogCapture quiet(MP4_LOG_NONE);
            MP4File file;
            if (!file.Modify(path.c_str()))
                return 1;
            editTracks(file);
            if (!c.stage && c.sizeLimit < 0)
                _exit(11);  // a crash between the edits and the close
            std::string error = thrownText([&] { file.Close(); });
            return error == "<none>" ? 0 : 12;
        });
        EXPECT_EQ(code, c.sizeLimit >= 0 ? 12 : c.stage ? 10 : 11);

        EXPECT_EQ(decodeErrors(path), "");
        EXPECT_EQ(packetSums(path, true), sums);
        EXPECT_EQ(ourSampleSums(path), samples);
        EXPECT_EQ(probeLanguage(path, 0), c.edited ? "fra" : language);
        EXPECT_EQ(ourLanguage(path, 0), c.edited ? "fra" : language);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, ModifyInterruptionTest,
    ::testing::Values(Interruption{"CrashBeforeClose", nullptr, -1, false},
                      Interruption{"CrashWithTheNewMovieWritten", "new movie written", -1, false},
                      Interruption{"CrashWithTheMediaDataClosed", "media data closed", -1, false},
                      Interruption{"CrashWithTheOldMovieRetired", "old movie retired", -1, true},
                      Interruption{"DiskFullAtTheMediaDataHeader", nullptr, 0, false},
                      Interruption{"DiskFullInTheNewMovieBox", nullptr, 1000, false}),
    [](const ::testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::test::engine_file
