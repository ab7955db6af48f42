// Optimizing: the movie box comes before the media data, the other top-level
// boxes but free space follow it, every packet keeps its bytes, chunks are
// copied in order of their start time, the temporary file beside the source
// takes a name no other file has, carries the source's mode, replaces it
// only after success and is removed on failure; a destination that is the
// source, a fragmented source and a chunk offset that a 32-bit table cannot
// hold are errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/file_ops.h"
#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

using mp4::platform::io::MODE_READ;
using mp4::platform::io::ReplacementFile;

// The file object with the provider-taking optimizer in reach.
class ProvidedFile : public MP4File {
public:
    using MP4File::OptimizeThrough;
};

// Chunk offsets of every track, as our reader gives them.
std::vector<std::vector<uint64_t>> chunkOffsets(const std::string& path)
{
    MP4File file;
    LogCapture quiet(MP4_LOG_NONE);
    file.Read(path.c_str());
    std::vector<std::vector<uint64_t>> all;
    for (uint32_t t = 0; t < file.GetNumberOfTracks(); t++) {
        std::vector<uint64_t> offsets;
        std::string name = "moov.trak[" + std::to_string(t) + "].mdia.minf.stbl.stco.entries.chunkOffset";
        MP4Property* p = nullptr;
        if (!file.FindProperty(name.c_str(), &p)) {
            name = "moov.trak[" + std::to_string(t) + "].mdia.minf.stbl.co64.entries.chunkOffset";
            EXPECT_TRUE(file.FindProperty(name.c_str(), &p));
        }
        auto* column = static_cast<MP4IntegerProperty*>(p);
        for (uint32_t i = 0; i < column->GetCount(); i++)
            offsets.push_back(column->GetValue(i));
        all.push_back(offsets);
    }
    return all;
}

// The chunks of all tracks in file order, each named by its track's letter
// and its chunk number ("A1", "B2").
std::vector<std::string> chunkOrder(const std::string& path)
{
    std::vector<std::vector<uint64_t>> offsets = chunkOffsets(path);
    std::map<uint64_t, std::string> byOffset;
    for (size_t t = 0; t < offsets.size(); t++)
        for (size_t c = 0; c < offsets[t].size(); c++)
            byOffset[offsets[t][c]] = std::string(1, char('A' + t)) + std::to_string(c + 1);
    std::vector<std::string> order;
    for (auto& [offset, name] : byOffset)
        order.push_back(name);
    return order;
}

struct Source {
    const char* fixture;
    std::vector<std::string> before;
};

class OptimizeFixtureTest : public ::testing::TestWithParam<Source> {};

TEST_P(OptimizeFixtureTest, MovieFirstSamePacketsNoTemporaryFileLeft)
{
    TempDir dir;
    std::string path = dir.file("movie.mp4");
    copyFile(fixture(GetParam().fixture), path);
    ASSERT_EQ(topLevelTypes(path), GetParam().before);
    std::string sums = packetSums(path);
    std::vector<std::string> samples = ourSampleSums(path);

    {
        MP4File file;
        ASSERT_EQ(thrownText([&] { file.Optimize(path.c_str()); }), "<none>");
    }

    EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    EXPECT_EQ(packetSums(path), sums);
    EXPECT_EQ(ourSampleSums(path), samples);
    EXPECT_EQ(decodeErrors(path), "");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"movie.mp4"}));

    // Room for later edits right after the movie box.
    std::vector<WalkedBox> top = topLevel(path);
    EXPECT_EQ(top[2], (WalkedBox{"free", top[1].offset + top[1].size, 64 * 1024, 0}));

    // Every chunk lies in the one media data box, and chunks follow each
    // other in order of their start times.
    std::vector<std::vector<uint64_t>> offsets = chunkOffsets(path);
    MP4File file;
    file.Read(path.c_str());
    std::map<uint64_t, uint64_t> startByOffset;  // offset -> start time in the movie time scale
    for (uint32_t t = 0; t < file.GetNumberOfTracks(); t++) {
        MP4Track& track = *file.GetTrackAt(t);
        for (uint32_t c = 1; c <= track.GetNumberOfChunks(); c++) {
            uint64_t offset = offsets[t][c - 1];
            EXPECT_GE(offset, top[3].offset + 8);
            EXPECT_LE(offset + track.GetChunkSize(c), top[3].offset + top[3].size);
            startByOffset[offset] = MP4ConvertTime(track.GetChunkTime(c), track.GetMediaTimeScale(),
                                                   file.GetMovieTimeScale());
        }
    }
    uint64_t previous = 0;
    for (auto& [offset, start] : startByOffset) {
        EXPECT_GE(start, previous) << "chunk at " << offset;
        previous = start;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, OptimizeFixtureTest,
                         ::testing::Values(Source{"h264_aac.mp4", {"ftyp", "free", "mdat", "moov"}},
                                           Source{"h264_aac_faststart.mp4", {"ftyp", "moov", "free", "mdat"}},
                                           Source{"chapters.mp4", {"ftyp", "free", "mdat", "moov"}}),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             std::string n = info.param.fixture;
                             return n.substr(0, n.find('.'));
                         });

// Two tracks: A with chunks at 0, 1 and 2 seconds, B at 0, 0.5, 1 and 1.5
// seconds, laid out track after track in the source.
std::vector<TrackTables> twoTracks()
{
    TrackTables a;
    a.trackId = 1;
    a.sizes = {10, 11, 12};
    a.stts = {{3, 1000}};
    a.stsc = {{1, 1, 1}};
    TrackTables b;
    b.trackId = 2;
    b.sizes = {5, 6, 7, 8};
    b.stts = {{4, 500}};
    b.stsc = {{1, 1, 1}};
    return {a, b};
}

TEST(Optimize, ChunksAreInterleavedByStartTime)
{
    TempDir dir;
    std::string path = dir.file("two.mp4");
    writeFile(path, buildMovie(twoTracks()));
    ASSERT_EQ(chunkOrder(path), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2", "B3", "B4"}));
    std::vector<std::string> samples = ourSampleSums(path);

    MP4File file;
    file.Optimize(path.c_str());
    EXPECT_EQ(chunkOrder(path), (std::vector<std::string>{"A1", "B1", "B2", "A2", "B3", "B4", "A3"}));
    EXPECT_EQ(ourSampleSums(path), samples);
    // The media data holds the chunks back to back.
    std::vector<WalkedBox> top = topLevel(path);
    ASSERT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    EXPECT_EQ(top[3].size, 8u + 33 + 26);
    EXPECT_EQ(chunkOffsets(path)[0][0], top[3].offset + 8);
}

TEST(Optimize, ChunksLargerThanTheCopyBufferAndManySmallOnes)
{
    // A chunk of 9 MiB between small ones, and a second track of 300 small
    // chunks spread over the same time.
    TrackTables big;
    big.trackId = 1;
    big.sizes = {100, 9u << 20, 50};
    big.stts = {{3, 1000}};
    big.stsc = {{1, 1, 1}};
    TrackTables small;
    small.trackId = 2;
    small.sizes = std::vector<uint32_t>(300, 7);
    small.stts = {{300, 10}};
    small.stsc = {{1, 1, 1}};
    TempDir dir;
    std::string path = dir.file("big.mp4");
    writeFile(path, buildMovie({big, small}));
    std::vector<std::string> samples = ourSampleSums(path);
    MP4File file;
    file.Optimize(path.c_str());
    EXPECT_EQ(ourSampleSums(path), samples);
    EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    std::vector<std::string> order = chunkOrder(path);
    ASSERT_EQ(order.size(), 303u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), (std::vector<std::string>{"A1", "B1", "B2"}));
    EXPECT_EQ(order[101], "A2");  // at 1 s, after B1 to B100 (0 to 0.99 s)
}

TEST(Optimize, AHintTrackGoesBeforeTheTrackItTiesWith)
{
    std::vector<TrackTables> tracks = twoTracks();
    tracks[1].handler = "hint";
    TempDir dir;
    std::string path = dir.file("hint.mp4");
    writeFile(path, buildMovie(tracks));
    LogCapture quiet(MP4_LOG_NONE);
    MP4File probe;
    probe.Read(path.c_str());
    if (probe.GetNumberOfTracks() != 2)
        GTEST_SKIP() << "hint tracks are not read as tracks yet";
    MP4File file;
    file.Optimize(path.c_str());
    EXPECT_EQ(chunkOrder(path), (std::vector<std::string>{"B1", "A1", "B2", "B3", "A2", "B4", "A3"}));
}

TEST(Optimize, ATrackWithoutChunksAndAFileWithoutAny)
{
    std::vector<TrackTables> tracks = twoTracks();
    TrackTables empty;
    empty.trackId = 3;
    empty.stsc = {};
    tracks.push_back(empty);
    TempDir dir;
    std::string path = dir.file("some.mp4");
    writeFile(path, buildMovie(tracks));
    std::vector<std::string> samples = ourSampleSums(path);
    MP4File file;
    file.Optimize(path.c_str());
    EXPECT_EQ(ourSampleSums(path), samples);

    std::string none = dir.file("none.mp4");
    writeFile(none, buildMovie({empty}));
    MP4File other;
    other.Optimize(none.c_str());
    std::vector<WalkedBox> top = topLevel(none);
    ASSERT_EQ(topLevelTypes(none), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    EXPECT_EQ(top[3].size, 8u);
}

TEST(Optimize, IntoADestinationTheSourceStaysAsItWas)
{
    TempDir dir;
    std::string source = dir.file("source.mp4");
    std::string target = dir.file("target.mp4");
    copyFile(fixture("h264_aac.mp4"), source);
    Bytes before = readFile(source);
    MP4File file;
    file.Optimize(source.c_str(), target.c_str());
    EXPECT_EQ(readFile(source), before);
    EXPECT_EQ(topLevelTypes(target), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    EXPECT_EQ(packetSums(target), packetSums(source));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4", "target.mp4"}));
}

TEST(Optimize, ADestinationThatIsTheSourceFileIsRefused)
{
    TempDir dir;
    std::string source = dir.file("source.mp4");
    copyFile(fixture("h264_aac.mp4"), source);
    Bytes before = readFile(source);
    ASSERT_EQ(link(source.c_str(), dir.file("hard.mp4").c_str()), 0);
    ASSERT_EQ(symlink("source.mp4", dir.file("soft.mp4").c_str()), 0);
    std::string folder = dir.path().substr(dir.path().rfind('/') + 1);
    // One file under every kind of name: only the device and inode tell.
    for (const std::string& same : {source, dir.path() + "/./source.mp4", dir.path() + "//source.mp4",
                                    dir.path() + "/../" + folder + "/source.mp4", dir.file("hard.mp4"),
                                    dir.file("soft.mp4")}) {
        MP4File file;
        EXPECT_EQ(thrownText([&] { file.Optimize(source.c_str(), same.c_str()); }),
                  "cannot optimize \"" + source + "\" into \"" + same +
                      "\": the destination is the source file itself; give no destination to optimize in place")
            << same;
        EXPECT_EQ(md5Hex(readFile(source)), md5Hex(before)) << same;
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"hard.mp4", "soft.mp4", "source.mp4"}))
            << same;
    }
    // A name that only resembles the source's is another file.
    MP4File file;
    ASSERT_EQ(thrownText([&] { file.Optimize(source.c_str(), dir.file("source.mp4.opt").c_str()); }), "<none>");
    EXPECT_EQ(readFile(source), before);
    EXPECT_EQ(topLevelTypes(dir.file("source.mp4.opt")), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
}

// The movie of `movie` (its last box) with one more child box.
Bytes withInMovie(const Bytes& movie, const Bytes& child)
{
    std::vector<EditBox> top = parseBoxes(movie, 0, movie.size());
    EXPECT_EQ(top.back().type, "moov");
    EditBox extra;
    extra.type = std::string(reinterpret_cast<const char*>(&child[4]), 4);
    extra.payload.assign(child.begin() + 8, child.end());
    top.back().children.push_back(extra);
    Bytes out;
    for (const EditBox& b : top)
        out = cat({out, b.bytes()});
    return out;
}

TEST(Optimize, AFragmentedFileIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::function<Bytes()> source;
        const char* reason;
    };
    Bytes trex = fullBox("trex", 0, cat({be32(1), be32(1), zeros(12)}));
    Bytes moof = box("moof", fullBox("mfhd", 0, be32(1)));
    const Case cases[] = {
        {"ffmpeg's fragmented file", [] { return readFile(fixture("h264_aac_fragmented.mp4")); },
         "a movie fragment box (moof)"},
        {"movie extends box only", [&] { return withInMovie(buildMovie(twoTracks()), box("mvex", trex)); },
         "a movie extends box (moov.mvex)"},
        {"movie fragment only", [&] { return cat({buildMovie(twoTracks()), moof, box("mdat", text("more"))}); },
         "a movie fragment box (moof)"},
    };
    for (const Case& c : cases) {
        for (bool toDestination : {false, true}) {
            TempDir dir;
            std::string path = dir.file("source.mp4");
            Bytes bytes = c.source();
            writeFile(path, bytes);
            std::string target = dir.file("target.mp4");
            LogCapture quiet(MP4_LOG_NONE);
            MP4File file;
            std::string error =
                thrownText([&] { file.Optimize(path.c_str(), toDestination ? target.c_str() : nullptr); });
            EXPECT_EQ(error, "cannot optimize \"" + path + "\": it is a fragmented file (it has " + c.reason + ")")
                << c.name;
            EXPECT_EQ(md5Hex(readFile(path)), md5Hex(bytes)) << c.name;
            EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"})) << c.name << toDestination;
        }
    }
}

// Top-level boxes other than free space and media data are the user's: they
// follow the movie box and its padding in their order in the source, byte
// for byte.
TEST(Optimize, EveryOtherTopLevelBoxIsKeptInItsOrder)
{
    Bytes uuid = box("uuid", cat({text("0123456789abcdef"), text("small payload")}));
    // Larger than what reading holds in memory: its bytes stay in the source
    // until they are copied.
    Bytes bigUuid(8 + 16 + (3u << 19));
    for (size_t i = 0; i < bigUuid.size(); i++)
        bigUuid[i] = uint8_t(i * 7 + i / 4096);
    std::memcpy(bigUuid.data(), cat({be32(uint32_t(bigUuid.size())), text("uuid")}).data(), 8);
    Bytes pdin = fullBox("pdin", 0, cat({be32(100000), be32(2000)}));
    Bytes meta = fullBox("meta", 0,
                         cat({fullBox("hdlr", 0, cat({zeros(4), text("ID32"), zeros(12), Bytes{0}})),
                              fullBox("ID32", 0, cat({be16(0x15c7), text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 0}}))}));
    Bytes unknown = box("zzzz", text("who knows"));
    Bytes udta = box("udta", box("\xA9nam", cat({be16(5), be16(0x55c4), text("title")})));

    struct Case {
        const char* name;
        std::function<Bytes()> source;
        std::vector<std::string> expected;  // top level after optimizing
        std::vector<Bytes> kept;            // the boxes between the movie and the media data
    };
    const Case cases[] = {
        {"after the movie",
         [&] {
             return cat({buildMovie(twoTracks()), pdin, box("free", zeros(10)), uuid, meta, box("skip"), unknown, udta,
                         bigUuid, box("ftyp", cat({text("qt  "), be32(0)}))});
         },
         {"ftyp", "moov", "free", "pdin", "uuid", "meta", "zzzz", "udta", "uuid", "mdat"},
         {pdin, uuid, meta, unknown, udta, bigUuid}},
        {"before the media data and after the movie",
         [&] {
             // ffmpeg's 8-byte "free" before the media data becomes a box of
             // unknown type; nothing moves.
             Bytes movie = readFile(fixture("h264_aac.mp4"));
             EXPECT_EQ(std::string(movie.begin() + 36, movie.begin() + 40), "free");
             std::memcpy(&movie[36], "zzzz", 4);
             return cat({movie, uuid});
         },
         {"ftyp", "moov", "free", "zzzz", "uuid", "mdat"},
         {box("zzzz"), uuid}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file("source.mp4");
        writeFile(path, c.source());
        std::vector<std::string> samples = ourSampleSums(path);
        std::string sums = packetSums(path);
        LogCapture quiet(MP4_LOG_NONE);
        MP4File file;
        ASSERT_EQ(thrownText([&] { file.Optimize(path.c_str()); }), "<none>") << c.name;

        EXPECT_EQ(topLevelTypes(path), c.expected) << c.name;
        Bytes written = readFile(path);
        std::vector<WalkedBox> top = topLevel(path);
        std::vector<std::string> kept;
        for (size_t i = 3; i + 1 < top.size(); i++)
            kept.push_back(md5Hex(Bytes(written.begin() + long(top[i].offset),
                                        written.begin() + long(top[i].offset + top[i].size))));
        std::vector<std::string> expectedKept;
        for (const Bytes& b : c.kept)
            expectedKept.push_back(md5Hex(b));
        EXPECT_EQ(kept, expectedKept) << c.name;
        EXPECT_EQ(ourSampleSums(path), samples) << c.name;
        EXPECT_EQ(packetSums(path), sums) << c.name;
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"})) << c.name;
    }
}

TEST(Optimize, TheReplacedFileKeepsItsPermissions)
{
    TempDir dir;
    std::string source = dir.file("source.mp4");
    copyFile(fixture("h264_aac.mp4"), source);
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    MP4File file;
    file.Optimize(source.c_str());
    struct stat st;
    ASSERT_EQ(stat(source.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Named replacements ("<folder>/.<name>.vantrel-<number>.tmp") in `dir`.
std::vector<std::string> replacementFiles(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& n : folderEntries(dir))
        if (n.find(".vantrel-") != std::string::npos && n.size() > 4 && n.substr(n.size() - 4) == ".tmp")
            found.push_back(n);
    return found;
}

// The optimizer's file beside the source is written through the descriptor
// that made it. Unnamed where the file system allows, it has no name anyone
// could swap; named, a name swapped for a symbolic link while it is written
// is refused at the end instead of being renamed over the source.
TEST(Optimize, TheFileBesideTheSourceIsWrittenThroughItsOwnDescriptor)
{
    static std::string g_dir;
    static std::string g_victim;
    static std::vector<std::string> g_seen;
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        TempDir dir;
        g_dir = dir.path();
        g_victim = dir.file("victim.txt");
        std::string path = dir.file("source.mp4");
        copyFile(fixture("h264_aac.mp4"), path);
        writeFile(g_victim, std::string("another file"));
        Bytes before = readFile(path);
        g_seen.clear();
        ReplacementFile::s_allowUnnamed = !named;
        // At the first write: what lies in the folder, and a swap of any
        // replacement's name for a link to the victim.
        mp4::platform::io::testFaultHook = [](const char*) -> int {
            if (!g_seen.empty())
                return 0;
            g_seen = folderEntries(g_dir);
            for (const std::string& name : replacementFiles(g_dir)) {
                std::string full = g_dir + "/" + name;
                rename(full.c_str(), (full + ".moved").c_str());
                symlink(g_victim.c_str(), full.c_str());
            }
            return 0;
        };
        MP4File file;
        std::string error = thrownText([&] { file.Optimize(path.c_str()); });
        mp4::platform::io::testFaultHook = nullptr;
        ReplacementFile::s_allowUnnamed = true;
        EXPECT_EQ(readFile(g_victim), text("another file"));
        if (!named) {
            EXPECT_EQ(g_seen, (std::vector<std::string>{"source.mp4", "victim.txt"}));
            EXPECT_EQ(error, "<none>");
            EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
        } else {
            ASSERT_EQ(replacementFiles(g_dir).size(), 1u);  // the link
            EXPECT_EQ(error, "cannot put the optimized file in the place of \"" + path + "\": File exists");
            EXPECT_EQ(md5Hex(readFile(path)), md5Hex(before));
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
        }
    }
}

// A run that dies in the middle of writing (a file-size limit whose signal
// is not caught: no clean-up runs) leaves the source whole. Unnamed, it
// leaves nothing; named, it leaves its file under the source's mode, and
// the next optimize of that file removes it.
TEST(Optimize, WhatAKilledRunLeftBesideTheSourceGoesWithTheNextRun)
{
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        TempDir dir;
        std::string path = dir.file("source.mp4");
        copyFile(fixture("h264_aac.mp4"), path);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        Bytes before = readFile(path);
        std::string sums = packetSums(path);
        for (int run = 0; run < 3; run++) {
            int code = runInChild([&] {
                ReplacementFile::s_allowUnnamed = !named;
                umask(022);
                rlimit none{0, 0};
                setrlimit(RLIMIT_CORE, &none);
                std::signal(SIGXFSZ, SIG_DFL);
                rlimit r{4000, 4000};
                setrlimit(RLIMIT_FSIZE, &r);
                MP4File file;
                file.Optimize(path.c_str());
                return 0;
            });
            EXPECT_EQ(code, 128 + SIGXFSZ);
        }
        EXPECT_EQ(md5Hex(readFile(path)), md5Hex(before));
        std::vector<std::string> left = replacementFiles(dir.path());
        if (!named) {
            EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"}));
            continue;
        }
        // Each run removed what the one before it left.
        ASSERT_EQ(left.size(), 1u);
        struct stat st;
        ASSERT_EQ(stat(dir.file(left[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        ReplacementFile::s_allowUnnamed = false;
        MP4File file;
        EXPECT_EQ(thrownText([&] { file.Optimize(path.c_str()); }), "<none>");
        ReplacementFile::s_allowUnnamed = true;
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"}));
        EXPECT_EQ(packetSums(path), sums);
    }
}

// Into a named destination: a failure leaves no partial file (ffprobe could
// open one before) and a destination that was there before stays as it was.
TEST(Optimize, AFailedOptimizeIntoADestinationLeavesNothingOfIt)
{
    TempDir dir;
    std::string path = dir.file("source.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    for (bool existing : {false, true}) {
        std::string target = dir.file("target.mp4");
        std::remove(target.c_str());
        if (existing)
            writeFile(target, std::string("the user's older file"));
        int code = runInChild([&] {
            limitFileSize(20000);
            LogCapture quiet(MP4_LOG_NONE);
            MP4File file;
            return thrownText([&] { file.Optimize(path.c_str(), target.c_str()); }) == "<none>" ? 0 : 12;
        });
        EXPECT_EQ(code, 12);
        if (existing) {
            EXPECT_EQ(readFile(target), text("the user's older file"));
            EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4", "target.mp4"}));
        } else {
            EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"}));
        }
    }
}

TEST(Optimize, ASourceNamedWithoutAFolderIsOptimizedInTheCurrentFolder)
{
    TempDir dir;
    copyFile(fixture("h264_aac.mp4"), dir.file("a.mp4"));
    std::string sums = packetSums(dir.file("a.mp4"));
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::string error = thrownText([] {
        MP4File file;
        file.Optimize("a.mp4");
    });
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(error, "<none>");
    EXPECT_EQ(packetSums(dir.file("a.mp4")), sums);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a.mp4"}));
}

// ---- Failures -----------------------------------------------------------------------------

struct Failure {
    const char* name;
    std::function<Bytes()> source;  // null: the file is missing
    std::string error;              // a prefix of the exception's text
};

class OptimizeFailureTest : public ::testing::TestWithParam<Failure> {};

TEST_P(OptimizeFailureTest, TheSourceIsUntouchedAndNoTemporaryFileStays)
{
    const Failure& c = GetParam();
    TempDir dir;
    std::string path = dir.file("source.mp4");
    Bytes bytes;
    if (c.source) {
        bytes = c.source();
        writeFile(path, bytes);
    }
    LogCapture quiet(MP4_LOG_NONE);
    MP4File file;
    std::string error = thrownText([&] { file.Optimize(path.c_str()); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    if (c.source) {
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"}));
    } else {
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptimizeFailureTest,
    ::testing::Values(
        Failure{"MissingSource", nullptr, "open("},
        Failure{"ChunkBeyondTheEnd",
                [] {
                    std::vector<TrackTables> tracks = twoTracks();
                    tracks[1].writeMedia = false;
                    tracks[1].chunkOffsets = std::vector<uint64_t>{40, 45, 50, 100000};
                    return buildMovie(tracks);
                },
                "chunk 4 of track 2 at offset 0x186a0 size 8 lies beyond the end of the file"},
        Failure{"NoMediaData",
                [] {
                    Bytes movie = buildMovie(twoTracks());
                    // The same movie with its media data box renamed.
                    std::memcpy(&movie[24 + 4], "junk", 4);
                    return movie;
                },
                "assert failure: (false)"},
        Failure{"NoMovieHeader", [] { return cat({box("ftyp", text("isom")), box("mdat"), box("moov")}); },
                "no such property - moov.mvhd.modificationTime"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(Optimize, AWriteFailureLeavesTheSourceAndNoTemporaryFile)
{
    TempDir dir;
    std::string path = dir.file("source.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    Bytes before = readFile(path);
    for (uint64_t limit : {uint64_t(0), uint64_t(4000), before.size() - 100}) {
        int code = runInChild([&] {
            limitFileSize(limit);
            LogCapture quiet(MP4_LOG_NONE);
            MP4File file;
            return thrownText([&] { file.Optimize(path.c_str()); }) == "<none>" ? 0 : 12;
        });
        EXPECT_EQ(code, 12) << limit;
        EXPECT_EQ(readFile(path), before) << limit;
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"source.mp4"})) << limit;
    }
}

// ---- Chunk offsets past 4 GiB --------------------------------------------------------------

// A source of more than 4 GiB that exists only as its boxes: the media data
// reads as whatever the buffer held, and the target swallows what it is given.
struct VirtualFiles {
    Bytes head;  // "ftyp" and the 16-byte "mdat" header
    Bytes moov;
    uint64_t moovAt = 0;
    uint64_t written = 0;

    static VirtualFiles* current;
    struct Handle {
        bool target;
        uint64_t position = 0;
    };
    static MP4ProviderCallbacks callbacks()
    {
        MP4ProviderCallbacks c{};
        c.open = [](const char* name, int) -> void* {
            return new Handle{std::string(name).find("target") != std::string::npos};
        };
        c.seek = [](void* h, uint64_t position) {
            static_cast<Handle*>(h)->position = position;
            return 0;
        };
        c.read = [](void* h, void* buffer, uint64_t size, uint64_t* transferred, uint64_t) {
            Handle& handle = *static_cast<Handle*>(h);
            uint8_t* out = static_cast<uint8_t*>(buffer);
            for (uint64_t i = 0; i < size;) {
                uint64_t at = handle.position + i;
                if (at < current->head.size()) {
                    out[i] = current->head[at];
                    i++;
                } else if (at >= current->moovAt && at < current->moovAt + current->moov.size()) {
                    out[i] = current->moov[at - current->moovAt];
                    i++;
                } else {
                    // Media data: left as it is, and skipped in one step.
                    uint64_t next = at < current->moovAt ? current->moovAt : UINT64_MAX;
                    i = std::min(size, i + (next - at));
                }
            }
            handle.position += size;
            *transferred = size;
            return 0;
        };
        c.write = [](void* h, const void*, uint64_t size, uint64_t* transferred, uint64_t) {
            static_cast<Handle*>(h)->position += size;
            current->written += size;
            *transferred = size;
            return 0;
        };
        c.close = [](void* h) {
            delete static_cast<Handle*>(h);
            return 0;
        };
        return c;
    }
};
VirtualFiles* VirtualFiles::current = nullptr;

TEST(Optimize, AChunkOffsetBeyond32BitsIsAnErrorNotATruncation)
{
    // One track whose two chunks end just below 4 GiB in the source: once
    // the movie box stands before them, the second one lies beyond.
    const uint64_t secondChunk = 0xFFFFFF00ull;
    TrackTables t;
    t.sizes = {uint32_t(secondChunk - 40), 200};
    t.stts = {{2, 1000}};
    t.stsc = {{1, 1, 1}};
    t.writeMedia = false;
    t.chunkOffsets = std::vector<uint64_t>{40, secondChunk};
    Bytes built = buildMovie({t});
    VirtualFiles files;
    for (const EditBox& b : parseBoxes(built, 0, built.size()))
        if (b.type == "moov")
            files.moov = b.bytes();
    ASSERT_FALSE(files.moov.empty());
    files.moovAt = secondChunk + 200;
    files.head = cat({box("ftyp", cat({text("isom"), be32(0)})), be32(1), text("mdat"), be64(files.moovAt - 16)});
    ASSERT_EQ(files.head.size(), 32u);
    VirtualFiles::current = &files;

    // The provider needs a name whose size the file layer can learn: a
    // sparse file of the virtual source's size.
    TempDir dir;
    std::string source = dir.file("source.mp4");
    writeFile(source, Bytes{});
    ASSERT_EQ(truncate(source.c_str(), off_t(files.moovAt + files.moov.size())), 0);

    MP4ProviderCallbacks callbacks = VirtualFiles::callbacks();
    LogCapture quiet(MP4_LOG_NONE);  // the built sound entry has no "esds"
    ProvidedFile file;
    std::string error = thrownText(
        [&] { file.OptimizeThrough(source.c_str(), dir.file("target.mp4").c_str(), &callbacks, &callbacks); });
    // In the target: "ftyp" (16 bytes), the movie box, its padding, a
    // 16-byte media data header, then the first chunk.
    uint64_t expected = 16 + files.moov.size() + 64 * 1024 + 16 + (secondChunk - 40);
    ASSERT_GT(expected, uint64_t(UINT32_MAX));
    char offset[32];
    std::snprintf(offset, sizeof(offset), "%llx", static_cast<unsigned long long>(expected));
    EXPECT_EQ(error, std::string("chunk 2 of track 1 would lie at offset 0x") + offset +
                         ", beyond what its 32-bit chunk offset table (stco) can hold");
    // Nothing of the media data was copied before the plan was refused.
    EXPECT_LT(files.written, 1u << 20);
}

}  // namespace
}  // namespace vantrel::test::engine_file
