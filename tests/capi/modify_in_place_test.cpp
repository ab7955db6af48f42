// Tag edits in place as a tag editor makes them (MP4Modify, MP4TagsStore,
// MP4Close), judged by ffmpeg and mutagen: repeated edits keep the file's
// size and layout; an edit killed at any write, sync or truncation, or
// failing there (a full disk, an I/O error), leaves a file that ffmpeg reads
// with every stream and frame and the old or the new title, and the next
// two edits work; a reader in another process meets the old movie, the new
// one, or a clear failure. Set VANTREL_KILL_ROUNDS for more kills at random
// moments than the suite makes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "platform/io.h"
#include "tests/capi/capi_test_support.h"
#include "tests/capi/tags_test_support.h"

namespace vantrel::test::capi {
namespace {

struct Top {
    std::string type;
    uint64_t offset;
    uint64_t size;
};

// The top-level boxes by their headers, for checks made after every edit.
std::vector<Top> topBoxes(const std::string& path)
{
    std::vector<uint8_t> bytes = fileBytes(path);
    std::vector<Top> out;
    uint64_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8 |
                        bytes[at + 3];
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; i++)
                size = size << 8 | bytes[at + i];
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        out.push_back({std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8), at, size});
        if (size < 8)
            break;
        at += size;
    }
    return out;
}

std::vector<std::string> typesOf(const std::vector<Top>& boxes)
{
    std::vector<std::string> types;
    for (const Top& b : boxes)
        types.push_back(b.type);
    return types;
}

bool movieFirst(const std::string& path)
{
    for (const Top& b : topBoxes(path)) {
        if (b.type == "moov")
            return true;
        if (b.type == "mdat")
            return false;
    }
    return false;
}

// What ffmpeg makes of a file in one run: whether it read it, the frame
// sums of every stream (with their header lines), and the title.
struct View {
    int exitCode = -1;
    std::string frames;  // of the file's first two streams, as one sum
    int streams = 0;
    std::string title;
    std::string error;
};

View ffmpegView(const std::string& path, const std::string& scratch)
{
    View v;
    std::string metadata = scratch + ".ffmetadata";
    std::remove(metadata.c_str());
    CommandResult r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0", "-c", "copy", "-f",
                           "framemd5", "-", "-f", "ffmetadata", "-y", metadata});
    v.exitCode = r.exitCode;
    // The lines of the two streams the sources have (an edit may add a
    // third), summed again so that a failure message stays short.
    std::string lines;
    std::istringstream out(r.out);
    std::string line;
    while (std::getline(out, line)) {
        if (line.rfind("#media_type ", 0) == 0)
            v.streams++;
        if (line.rfind("0,", 0) == 0 || line.rfind("1,", 0) == 0 || line.rfind("#extradata 0", 0) == 0 ||
            line.rfind("#extradata 1", 0) == 0 || line.rfind("#codec_id 0", 0) == 0 || line.rfind("#codec_id 1", 0) == 0)
            lines += line + "\n";
    }
    v.frames = md5Hex(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    v.error = r.err;
    std::ifstream in(metadata);
    while (std::getline(in, line))
        if (line.rfind("title=", 0) == 0)
            v.title = line.substr(6);
    return v;
}

// What MP4Read finds: "<tracks> tracks, <title>", or "unreadable".
std::string ourView(const std::string& path)
{
    MP4FileRef file = MP4Read(path.c_str());
    if (!file)
        return "unreadable";
    const MP4Tags* tags = MP4TagsAlloc();
    std::string title = tags && MP4TagsFetch(tags, file) && tags->name ? tags->name : "";
    MP4TagsFree(tags);
    std::string view = std::to_string(MP4GetNumberOfTracks(file, nullptr, 0)) + " tracks, " + title;
    MP4Close(file, 0);
    return view;
}

// A made-up JPEG of `size` bytes.
std::vector<uint8_t> fakeJpeg(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = uint8_t(i * 31 + seed + i / 977);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    bytes[2] = 0xFF;
    bytes[size - 2] = 0xFF;
    bytes[size - 1] = 0xD9;
    return bytes;
}

enum class Art { Keep, Add, Remove };

// One edit as a tag editor makes it, or with samples of a new track as a
// save that adds a track does; false when any step failed.
bool editTags(const std::string& path, const std::string& title, Art art = Art::Keep,
              const char* trackName = nullptr, bool addTrack = false)
{
    MP4FileRef file = MP4Modify(path.c_str());
    if (!file)
        return false;
    if (addTrack) {
        MP4TrackId track = MP4AddULawAudioTrack(file, 8000);
        std::vector<uint8_t> samples(160, 0x7F);
        for (int i = 0; i < 30 && track; i++) {
            samples[0] = uint8_t(i);
            if (!MP4WriteSample(file, track, samples.data(), 160, MP4_INVALID_DURATION, 0, true))
                track = 0;
        }
        if (!track) {
            MP4Close(file, 0);
            return false;
        }
    }
    const MP4Tags* tags = MP4TagsAlloc();
    bool ok = tags && MP4TagsFetch(tags, file) && MP4TagsSetName(tags, title.c_str());
    std::vector<uint8_t> jpeg = fakeJpeg(100 * 1024, uint8_t(title.size()));
    MP4TagsArtwork artwork = {jpeg.data(), uint32_t(jpeg.size()), MP4_ART_JPEG};
    if (ok && art == Art::Add)
        ok = MP4TagsAddArtwork(tags, &artwork);
    if (ok && art == Art::Remove)
        while (ok && tags->artworkCount > 0)
            ok = MP4TagsRemoveArtwork(tags, 0);
    ok = ok && MP4TagsStore(tags, file);
    MP4TagsFree(tags);
    if (ok && trackName)
        ok = MP4SetTrackName(file, MP4FindTrackId(file, 1, nullptr, 0), trackName);
    return MP4Close(file, 0) && ok;
}

// ffmpeg's movie-last file, its movie-first form, that form with its media
// data reaching to the end of the file (size 0, as some recorders write),
// and the movie-last file after MP4Optimize (with room after the movie box).
// The long ones are two minutes, whose sample tables an edit leaves in the
// file and copies from there into the new movie box.
enum class Source { MovieLast, MovieFirst, OpenEnded, Optimized, LongMovieLast, LongOptimized };

const char* sourceName(Source s)
{
    switch (s) {
    case Source::MovieLast:
        return "MovieLast";
    case Source::MovieFirst:
        return "MovieFirst";
    case Source::OpenEnded:
        return "OpenEnded";
    case Source::Optimized:
        return "Optimized";
    case Source::LongMovieLast:
        return "LongMovieLast";
    case Source::LongOptimized:
        return "LongOptimized";
    }
    return "";
}

std::string makeSource(const TempDir& dir, Source s)
{
    std::string path = dir.file("movie.mp4");
    bool first = s == Source::MovieFirst || s == Source::OpenEnded;
    bool isLong = s == Source::LongMovieLast || s == Source::LongOptimized;
    std::vector<uint8_t> bytes =
        readFile(fixture(isLong ? "h264_aac_long.mp4" : first ? "h264_aac_faststart.mp4" : "h264_aac.mp4"));
    if (s == Source::OpenEnded) {
        std::vector<Top> top;
        writeFile(path, bytes);
        top = topBoxes(path);
        EXPECT_EQ(top.back().type, "mdat");
        std::memset(&bytes[top.back().offset], 0, 4);
    }
    writeFile(path, bytes);
    if (s == Source::Optimized || s == Source::LongOptimized)
        EXPECT_TRUE(MP4Optimize(path.c_str(), nullptr));
    return path;
}

// ---- Repeated edits ----------------------------------------------------------------------------

class RepeatedEdits : public ::testing::TestWithParam<Source> {};

// Fifty edits: titles alternately longer and shorter, an artwork added and
// later removed, a track renamed. No media data box is ever added, the file
// is never more than 64 KiB larger than after the first edit, the frames
// stay, and outside readers see the last title.
TEST_P(RepeatedEdits, FiftyEditsKeepTheSizeAndTheFrames)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string path = makeSource(dir, GetParam());
    std::string frames = frameSums(path);
    size_t mediaBoxes = 0;
    for (const Top& b : topBoxes(path))
        mediaBoxes += b.type == "mdat";
    uint64_t afterFirst = 0;
    std::string title;
    for (int round = 0; round < 50; round++) {
        title = (round % 2 ? "A title much longer than the one before it, round " : "Round ") + std::to_string(round);
        Art art = round == 10 ? Art::Add : round == 25 ? Art::Remove : Art::Keep;
        const char* name = round == 30 ? "Main video" : nullptr;
        ASSERT_TRUE(editTags(path, title, art, name)) << round;
        std::vector<Top> top = topBoxes(path);
        size_t media = 0;
        for (const Top& b : top)
            media += b.type == "mdat";
        ASSERT_EQ(media, mediaBoxes) << round;
        uint64_t size = top.empty() ? 0 : top.back().offset + top.back().size;
        ASSERT_EQ(size, fileBytes(path).size()) << round;
        if (round == 0)
            afterFirst = size;
        // With its 64 KiB of room an optimized file keeps its movie box
        // first through text edits; the 100 KiB artwork moves it behind the
        // media data, and removing it brings it back.
        if (GetParam() == Source::Optimized || GetParam() == Source::LongOptimized)
            EXPECT_EQ(movieFirst(path), round < 10 || round >= 25) << round;
    }
    uint64_t size = fileBytes(path).size();
    EXPECT_LE(size, afterFirst + 64 * 1024);
    EXPECT_EQ(frameSums(path), frames);
    EXPECT_EQ(probeFormatTag(path, "title"), title);
    tags::Readings mutagen = tags::mutagenTags(path);
    EXPECT_EQ(mutagen["\xC2\xA9nam"], std::vector<std::string>{title});
    EXPECT_EQ(mutagen.count("covr"), 0u);
    EXPECT_EQ(decodeErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, RepeatedEdits,
                         ::testing::Values(Source::MovieLast, Source::MovieFirst, Source::Optimized,
                                           Source::LongMovieLast, Source::LongOptimized),
                         [](const ::testing::TestParamInfo<Source>& info) { return sourceName(info.param); });

// Samples appended in place to a stored track of a long movie, whose
// tables the edit read only when the first sample came: the old packets
// stay as they were (sizes, times, bytes) and the new ones follow them.
// The data sums of a stream's packets, all of them (the edit list, which
// the edit leaves as it was, would hide the new ones).
std::vector<std::string> allPacketSums(const std::string& path, const std::string& map)
{
    std::vector<std::string> sums;
    std::istringstream lines(packetSumLines(path, {map}, true));
    for (std::string line; std::getline(lines, line);)
        sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

TEST(LongMovie, SamplesAppendedToAStoredTrackFollowItsOwn)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string path = makeSource(dir, Source::LongMovieLast);
    std::vector<std::string> audioBefore = allPacketSums(path, "0:a");
    std::string videoBefore = packetSumLines(path, {"0:v"});
    ASSERT_GT(audioBefore.size(), 4000u);

    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    uint32_t count = MP4GetTrackNumberOfSamples(file, audio);
    ASSERT_EQ(count, audioBefore.size());
    // The first twenty audio frames once more.
    for (MP4SampleId id = 1; id <= 20; id++) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        MP4Duration duration = 0;
        ASSERT_TRUE(MP4ReadSample(file, audio, id, &bytes, &size, nullptr, &duration, nullptr, nullptr));
        bool written = MP4WriteSample(file, audio, bytes, size, duration, 0, true);
        MP4ReleaseMemory(bytes);
        ASSERT_TRUE(written) << id;
    }
    ASSERT_TRUE(MP4Close(file, 0));

    std::vector<std::string> audioAfter = allPacketSums(path, "0:a");
    ASSERT_EQ(audioAfter.size(), audioBefore.size() + 20);
    EXPECT_TRUE(std::equal(audioBefore.begin(), audioBefore.end(), audioAfter.begin()));
    EXPECT_TRUE(std::equal(audioAfter.begin() + long(count), audioAfter.end(), audioBefore.begin()));
    EXPECT_EQ(packetSumLines(path, {"0:v"}), videoBefore);
}

// The figures a close works out from the sample tables (the decoder
// configuration's buffer size and bit rates) come from tables that an edit
// left in the file: they are those of the packets ffprobe lists.
TEST(LongMovie, AnEditWorksOutTheBitRatesOfThePacketsFromTablesLeftInTheFile)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string path = makeSource(dir, Source::LongMovieLast);
    ASSERT_TRUE(editTags(path, "Only the title changes"));

    CommandResult r = run({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-select_streams", "a:0",
                           "-show_entries", "packet=duration,size", "-of", "csv=p=0", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> durations;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        durations.push_back(std::stoull(line.substr(0, comma)));
        sizes.push_back(uint32_t(std::stoul(line.substr(comma + 1))));
    }
    ASSERT_GT(sizes.size(), 4000u);

    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    const uint64_t timeScale = MP4GetTrackTimeScale(file, audio);
    auto field = [&](const char* name) {
        uint64_t value = 0;
        std::string path = std::string("mdia.minf.stbl.stsd.*.esds.decConfigDescr.") + name;
        EXPECT_TRUE(MP4GetTrackIntegerProperty(file, audio, path.c_str(), &value)) << name;
        return value;
    };
    uint64_t total = 0, duration = 0;
    for (size_t i = 0; i < sizes.size(); i++) {
        total += sizes[i];
        duration += durations[i];
    }
    EXPECT_EQ(field("bufferSizeDB"), *std::max_element(sizes.begin(), sizes.end()));
    EXPECT_EQ(field("maxBitrate"), maxBitrateStepByStep(sizes, durations, timeScale));
    EXPECT_EQ(field("avgBitrate"), uint64_t(std::ceil(double(total) * 8.0 * double(timeScale) / double(duration))));
    MP4Close(file, 0);
}

// ---- Interrupted edits -------------------------------------------------------------------------

// What the fault hook does at the chosen call.
enum class Fault { Kill, IoError, DiskFull };

struct Interruption {
    Source source;
    Fault fault;
    bool addTrack = false;  // the interrupted edit also adds a track with samples
};

int g_calls = 0;
int g_faultAt = 0;
Fault g_fault = Fault::Kill;

int countingHook(const char*)
{
    if (++g_calls != g_faultAt)
        return 0;
    switch (g_fault) {
    case Fault::Kill:
        raise(SIGKILL);  // as the process dies: buffers and all
        return 0;
    case Fault::IoError:
        return EIO;
    case Fault::DiskFull:
        return ENOSPC;
    }
    return 0;
}

// The edit in a child process, stopped or failing at its `at`-th write,
// sync or truncation; 0 when it succeeded.
int faultedEdit(const std::string& path, const std::string& title, int at, Fault fault, bool addTrack)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        MP4SetLogVerbosity(MP4_LOG_NONE);
        g_calls = 0;
        g_faultAt = at;
        g_fault = fault;
        mp4::platform::io::testFaultHook = countingHook;
        _exit(editTags(path, title, Art::Keep, nullptr, addTrack) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The calls of one uninterrupted edit of a copy of the file.
int callsOfAnEdit(const std::string& path, const std::string& title, const TempDir& dir, bool addTrack)
{
    std::string copy = dir.file("count.mp4");
    writeFile(copy, readFile(path));
    g_calls = 0;
    g_faultAt = 0;
    mp4::platform::io::testFaultHook = countingHook;
    bool ok = editTags(copy, title, Art::Keep, nullptr, addTrack);
    mp4::platform::io::testFaultHook = nullptr;
    EXPECT_TRUE(ok);
    return g_calls;
}

class InterruptedEdits : public ::testing::TestWithParam<Interruption> {};

// After the interrupted edit and after each of two normal ones: ffmpeg
// reads every stream with the same frames, and the title is one written.
TEST_P(InterruptedEdits, TheFileSurvivesAndTheNextEditsWork)
{
    const Interruption& c = GetParam();
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string original = makeSource(dir, c.source);
    ASSERT_TRUE(editTags(original, "The old title"));
    View before = ffmpegView(original, dir.file("view"));
    ASSERT_EQ(before.exitCode, 0) << before.error;
    ASSERT_EQ(before.title, "The old title");

    int calls = callsOfAnEdit(original, "The new and longer title", dir, c.addTrack);
    ASSERT_GT(calls, 3);
    std::string path = dir.file("edit.mp4");
    for (int at = 1; at <= calls; at++) {
        SCOPED_TRACE("fault at call " + std::to_string(at) + " of " + std::to_string(calls));
        writeFile(path, readFile(original));
        int code = faultedEdit(path, "The new and longer title", at, c.fault, c.addTrack);
        EXPECT_EQ(code, c.fault == Fault::Kill ? 128 + SIGKILL : 1);

        // The old movie, or (a kill after the commit) the new one.
        View v = ffmpegView(path, dir.file("view"));
        ASSERT_EQ(v.exitCode, 0) << v.error;
        EXPECT_EQ(v.frames, before.frames);
        bool edited = v.title == "The new and longer title";
        EXPECT_TRUE(v.title == "The old title" || edited) << v.title;
        EXPECT_EQ(v.streams, edited && c.addTrack ? 3 : 2);
        // Our own reader takes the file as it is, before any repair.
        EXPECT_EQ(ourView(path), std::to_string(v.streams) + " tracks, " + v.title);
        for (const char* title : {"A second edit", "The third edit, longer than the second one"}) {
            ASSERT_TRUE(editTags(path, title)) << title;
            View after = ffmpegView(path, dir.file("view"));
            ASSERT_EQ(after.exitCode, 0) << after.error;
            EXPECT_EQ(after.frames, before.frames) << title;
            EXPECT_EQ(after.title, title);
        }
        // Nothing an interrupted edit left stays behind.
        if (!c.addTrack)
            EXPECT_EQ(typesOf(topBoxes(path)), typesOf(topBoxes(original)));
    }
}

// Kills at random moments, from outside, while an edit runs.
TEST(InterruptedEdits, KillsAtRandomMomentsLeaveAReadableFile)
{
    int rounds = 6;
    if (const char* env = std::getenv("VANTREL_KILL_ROUNDS"))
        rounds = std::max(1, std::atoi(env));
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string original = makeSource(dir, Source::MovieLast);
    ASSERT_TRUE(editTags(original, "The old title"));
    View before = ffmpegView(original, dir.file("view"));
    ASSERT_EQ(before.exitCode, 0);
    std::string path = dir.file("edit.mp4");
    writeFile(path, readFile(original));

    std::mt19937 random(20240611);
    std::set<std::string> written = {"The old title"};
    for (int round = 0; round < rounds; round++) {
        std::string title = "Title of round " + std::to_string(round) + std::string(size_t(round % 7) * 9, '+');
        written.insert(title);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            MP4SetLogVerbosity(MP4_LOG_NONE);
            for (;;)
                editTags(path, title);
        }
        usleep(useconds_t(std::uniform_int_distribution<int>(200, 20000)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        View v = ffmpegView(path, dir.file("view"));
        ASSERT_EQ(v.exitCode, 0) << "round " << round << ": " << v.error;
        EXPECT_EQ(v.frames, before.frames) << round;
        EXPECT_TRUE(written.count(v.title)) << round << ": " << v.title;
    }
    ASSERT_TRUE(editTags(path, "After the kills"));
    View after = ffmpegView(path, dir.file("view"));
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.title, "After the kills");
    EXPECT_EQ(fileBytes(path).size(), fileBytes(original).size() + (std::string("After the kills").size() -
                                                                      std::string("The old title").size()));
}

// A disk that fills up, as a file-size limit: every limit leaves the file
// readable and the next edit works.
TEST(InterruptedEdits, AFullDiskAtEveryStepLeavesAReadableFile)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string original = makeSource(dir, Source::MovieLast);
    View before = ffmpegView(original, dir.file("view"));
    uint64_t size = fileBytes(original).size();
    std::string path = dir.file("edit.mp4");
    for (uint64_t room : {0, 8, 100, 2000, 4000}) {
        SCOPED_TRACE("room " + std::to_string(room));
        writeFile(path, readFile(original));
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{rlim_t(size + room), rlim_t(size + room)};
            setrlimit(RLIMIT_FSIZE, &r);
            MP4SetLogVerbosity(MP4_LOG_NONE);
            _exit(editTags(path, "A title that will not fit the room there is, surely not") ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        View v = ffmpegView(path, dir.file("view"));
        ASSERT_EQ(v.exitCode, 0) << v.error;
        EXPECT_EQ(v.frames, before.frames);
        ASSERT_TRUE(editTags(path, "Room enough"));
        EXPECT_EQ(ffmpegView(path, dir.file("view")).title, "Room enough");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InterruptedEdits,
    ::testing::Values(Interruption{Source::MovieLast, Fault::Kill}, Interruption{Source::MovieLast, Fault::IoError},
                      Interruption{Source::MovieLast, Fault::DiskFull}, Interruption{Source::MovieFirst, Fault::Kill},
                      Interruption{Source::MovieFirst, Fault::DiskFull}, Interruption{Source::OpenEnded, Fault::Kill},
                      Interruption{Source::Optimized, Fault::Kill},
                      Interruption{Source::Optimized, Fault::IoError},
                      Interruption{Source::MovieLast, Fault::Kill, true},
                      Interruption{Source::Optimized, Fault::DiskFull, true},
                      Interruption{Source::LongMovieLast, Fault::Kill},
                      Interruption{Source::LongOptimized, Fault::IoError},
                      Interruption{Source::LongOptimized, Fault::Kill, true}),
    [](const ::testing::TestParamInfo<Interruption>& info) {
        const char* fault = info.param.fault == Fault::Kill      ? "Kill"
                            : info.param.fault == Fault::IoError ? "IoError"
                                                                 : "DiskFull";
        return std::string(sourceName(info.param.source)) + fault + (info.param.addTrack ? "WithSamples" : "");
    });

// ---- Readers in another process ---------------------------------------------------------------

// While one process edits, another reads the file over and over: it gets
// both tracks with a title that was written, or a failure, never a handle
// with fewer tracks (before, many such reads found no track at all).
TEST(ReadersDuringEdits, GetTheOldOrTheNewMovieOrAFailure)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string path = makeSource(dir, Source::MovieLast);
    ASSERT_TRUE(editTags(path, "Title 0"));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    pid_t reader = fork();
    if (reader == 0) {
        close(report[0]);
        MP4SetLogVerbosity(MP4_LOG_NONE);
        int good = 0, failed = 0, wrong = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && access((path + ".done").c_str(), F_OK) != 0) {
            MP4FileRef file = MP4Read(path.c_str());
            if (!file) {
                failed++;
                continue;
            }
            const MP4Tags* tags = MP4TagsAlloc();
            bool fetched = MP4TagsFetch(tags, file);
            bool titled = fetched && tags->name && std::strncmp(tags->name, "Title ", 6) == 0;
            if (MP4GetNumberOfTracks(file, nullptr, 0) == 2 && titled)
                good++;
            else
                wrong++;
            MP4TagsFree(tags);
            MP4Close(file, 0);
        }
        int counts[3] = {good, failed, wrong};
        (void)!write(report[1], counts, sizeof counts);
        _exit(0);
    }
    close(report[1]);
    for (int i = 1; i <= 150; i++)
        ASSERT_TRUE(editTags(path, "Title " + std::to_string(i) + std::string(size_t(i % 5) * 40, '.')));
    writeFile(path + ".done", std::string());
    int counts[3] = {0, 0, 0};
    EXPECT_EQ(read(report[0], counts, sizeof counts), ssize_t(sizeof counts));
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_GT(counts[0], 0) << "good reads";
    EXPECT_EQ(counts[2], 0) << "reads that took a movie without its tracks or title; " << counts[1] << " failed";
}

}  // namespace
}  // namespace vantrel::test::capi
