// Reading a whole file: the trak-id list and the track list built from the
// tree (traks that make no track, object-descriptor tracks), the cached
// movie header, finding tracks by id, opening through a caller's
// callbacks, the write guard, and the memory buffer the file object owns
// or merely borrows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine {
namespace {

// The file object with its lists in view.
class InspectedFile : public MP4File {
public:
    using MP4File::m_odTrackId;
    using MP4File::m_trakIdList;
};

TrackTables plainTrack(uint32_t trackId, const std::string& handler = "soun")
{
    TrackTables t;
    t.trackId = trackId;
    t.handler = handler;
    t.sizes = {3, 4};
    t.stts = {{2, 10}};
    t.stsc = {{1, 2, 1}};
    return t;
}

TEST(GenerateTracks, TraksThatMakeNoTrackKeepTheirPlaceInTheTrakIdList)
{
    TrackTables noHeader = plainTrack(1);
    noHeader.omitTkhd = true;
    TrackTables noStsc = plainTrack(2);
    noStsc.omitStsc = true;
    TrackTables good = plainTrack(3, "vide");
    TempDir dir;
    std::string path = dir.file("m.mp4");
    writeFile(path, buildMovie({noHeader, noStsc, good}));

    LogCapture log(MP4_LOG_ERROR);
    InspectedFile file;
    ASSERT_EQ(thrownText([&] { file.Read(path.c_str()); }), "<none>");
    ASSERT_EQ(file.m_trakIdList.Size(), 3u);
    EXPECT_EQ(file.m_trakIdList[0], 0u);  // no "tkhd": no id
    EXPECT_EQ(file.m_trakIdList[1], 2u);  // an id, but no track object
    EXPECT_EQ(file.m_trakIdList[2], 3u);
    ASSERT_EQ(file.GetNumberOfTracks(), 1u);
    EXPECT_EQ(file.GetTrackAt(0)->GetId(), 3u);
    EXPECT_STREQ(file.GetTrackAt(0)->GetType(), "vide");
    EXPECT_EQ(log.count("invalid track"), 1u);

    EXPECT_EQ(file.FindTrackIndex(3), 0u);
    EXPECT_EQ(file.FindTrakAtomIndex(3), 2u);
    EXPECT_EQ(file.FindTrakAtomIndex(2), 1u);
    EXPECT_STREQ(file.MakeTrackName(3, "mdia.mdhd.timeScale"), "moov.trak[2].mdia.mdhd.timeScale");
    EXPECT_STREQ(file.MakeTrackName(3, nullptr), "moov.trak[2]");
    EXPECT_EQ(thrownText([&] { file.FindTrackIndex(2); }), "Track id 2 doesn't exist");
    EXPECT_EQ(thrownText([&] { file.FindTrackIndex(7); }), "Track id 7 doesn't exist");
    EXPECT_EQ(thrownText([&] { file.FindTrakAtomIndex(0); }), "Track id 0 doesn't exist");
    EXPECT_EQ(thrownText([&] { file.GetTrackTimeScale(7); }), "Track id 7 doesn't exist");
}

TEST(GenerateTracks, TheFirstObjectDescriptorTrackIsTheOne)
{
    TempDir dir;
    std::string path = dir.file("m.mp4");
    writeFile(path, buildMovie({plainTrack(4, "odsm"), plainTrack(5, "soun"), plainTrack(6, "odsm")}));
    LogCapture log(MP4_LOG_WARNING);
    InspectedFile file;
    file.Read(path.c_str());
    EXPECT_EQ(file.GetNumberOfTracks(), 3u);
    EXPECT_EQ(file.m_odTrackId, 4u);
    EXPECT_EQ(log.count("GenerateTracks: \"" + path + "\": multiple OD tracks present"), 1u);
}

TEST(ReadFile, OpeningFailures)
{
    TempDir dir;
    std::string missing = dir.file("missing.mp4");
    MP4File a;
    EXPECT_EQ(thrownText([&] { a.Read(missing.c_str()); }), "open(" + missing + ") failed: No such file or directory");

    // What cannot be read at any position is refused at once, with its reason
    // (a FIFO with no writer held the open forever).
    std::string fifo = dir.file("pipe.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& c : {std::pair<std::string, std::string>{fifo, "not a regular file"},
                          {dir.path(), "Is a directory"}}) {
        MP4File f;
        EXPECT_EQ(thrownText([&] { f.Read(c.first.c_str()); }), "open(" + c.first + ") failed: " + c.second);
    }

    // No movie header: the first cached field is missing.
    std::string noMvhd = dir.file("nomvhd.mp4");
    writeFile(noMvhd, cat({box("ftyp", cat({text("isom"), be32(0)})), box("moov")}));
    MP4File b;
    EXPECT_EQ(thrownText([&] { b.Read(noMvhd.c_str()); }), "no such property - moov.mvhd.modificationTime");

    // One object opens one file.
    std::string ok = dir.file("ok.mp4");
    writeFile(ok, buildMovie({plainTrack(1)}));
    MP4File c;
    c.Read(ok.c_str());
    EXPECT_EQ(thrownText([&] { c.Read(ok.c_str()); }), "assert failure: (!m_file)");
}

TEST(ReadFile, MovieHeaderFieldsAreCached)
{
    MovieFile movie(buildMovie({plainTrack(1)}));
    ASSERT_EQ(movie.open(), "");
    MP4File& file = movie.file();
    EXPECT_EQ(file.GetMovieTimeScale(), 1000u);
    EXPECT_EQ(file.GetDuration(), 0u);
    // Raised, never lowered (no write guard: the writer calls it per sample).
    file.UpdateMovieDuration(500);
    EXPECT_EQ(file.GetDuration(), 500u);
    file.UpdateMovieDuration(200);
    EXPECT_EQ(file.GetDuration(), 500u);
    EXPECT_EQ(file.GetIntegerProperty("moov.mvhd.duration"), 500u);
}

TEST(ReadFile, ChangesAreRefusedInReadMode)
{
    MovieFile movie(buildMovie({plainTrack(1)}));
    ASSERT_EQ(movie.open(), "");
    MP4File& file = movie.file();
    try {
        file.SetIntegerProperty("moov.mvhd.timeScale", 600);
        ADD_FAILURE() << "no exception";
    } catch (mp4::impl::Exception* x) {
        EXPECT_EQ(x->what, "operation not permitted in read mode");
        EXPECT_EQ(x->function, "SetIntegerProperty");
        delete x;
    }
    EXPECT_EQ(file.GetMovieTimeScale(), 1000u);
}

// The caller's callbacks, over the standard C stream.
struct CallbackLog {
    static inline int opens = 0;
    static inline int reads = 0;
};

MP4ProviderCallbacks stdioCallbacks()
{
    MP4ProviderCallbacks cb{};
    cb.open = [](const char* name, int mode) -> void* {
        CallbackLog::opens++;
        return mode == 1 ? std::fopen(name, "rb") : nullptr;
    };
    cb.seek = [](void* h, uint64_t pos) -> int { return std::fseek(static_cast<FILE*>(h), long(pos), SEEK_SET); };
    cb.read = [](void* h, void* buf, uint64_t size, uint64_t* got, uint64_t) -> int {
        CallbackLog::reads++;
        *got = std::fread(buf, 1, size, static_cast<FILE*>(h));
        return 0;
    };
    cb.write = [](void*, const void*, uint64_t, uint64_t*, uint64_t) -> int { return 1; };
    cb.close = [](void* h) -> int { return std::fclose(static_cast<FILE*>(h)); };
    return cb;
}

TEST(ReadFile, ThroughTheCallersCallbacks)
{
    std::string path = fixture("tracks_h264_aac.mp4");
    MP4ProviderCallbacks cb = stdioCallbacks();
    CallbackLog::opens = CallbackLog::reads = 0;
    MP4File file;
    ASSERT_EQ(thrownText([&] { file.Read(path.c_str(), &cb); }), "<none>");
    EXPECT_EQ(CallbackLog::opens, 1);
    EXPECT_GT(CallbackLog::reads, 0);
    ASSERT_EQ(file.GetNumberOfTracks(), 2u);
    std::vector<std::string> sums = frameMd5s(path, 1);
    uint8_t* p = nullptr;
    uint32_t size = 0;
    file.ReadSample(file.GetTrackAt(1)->GetId(), 5, &p, &size);
    EXPECT_EQ(md5Hex(p, size), sums[4]);
    MP4ReleaseMemory(p);
}

// A buffer the object allocated goes with the object; a caller's block is
// the caller's (the sanitizers report a leak or a double release).
TEST(MemoryBuffer, TheObjectReleasesOnlyWhatItAllocated)
{
    {
        MP4File file;
        file.EnableMemoryBuffer();
        file.WriteBE32(0x01020304);
    }
    uint8_t* own = static_cast<uint8_t*>(MP4Malloc(16));
    {
        MP4File file;
        file.EnableMemoryBuffer(own, 16);
        EXPECT_EQ(file.ReadBE8(), own[0]);
    }
    MP4ReleaseMemory(own);
    {
        // Handed out by DisableMemoryBuffer, the block is the caller's.
        MP4File file;
        file.EnableMemoryBuffer();
        file.WriteBE16(7);
        uint8_t* out = nullptr;
        uint64_t n = 0;
        file.DisableMemoryBuffer(&out, &n);
        EXPECT_EQ(n, 2u);
        MP4ReleaseMemory(out);
    }
}

// A file that shrinks while it is open: the samples now beyond its end
// fail, every other sample still reads (one failed read poisoned the handle
// before, "seek failed: errno: 0" for every later one).
TEST(ReadFile, AFailedSampleReadLeavesTheOtherSamplesReadable)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tracks_multi.mp4");  // larger than the read buffer
    MP4File file;
    file.Read(path.c_str());
    MP4Track& video = *file.GetTrackAt(0);
    uint32_t last = video.GetNumberOfSamples();
    auto sample = [&](uint32_t id) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        video.ReadSample(id, &bytes, &size);
        std::string sum = md5Hex(bytes, size);
        MP4ReleaseMemory(bytes);
        return sum;
    };
    std::string first = sample(1);
    ASSERT_EQ(::truncate(path.c_str(), off_t(video.GetSampleFileOffset(last))), 0);
    EXPECT_NE(thrownText([&] { sample(last); }), "<none>");
    EXPECT_EQ(sample(1), first);
    EXPECT_EQ(thrownText([&] { sample(2); }), "<none>");
}

}  // namespace
}  // namespace vantrel::test::engine
