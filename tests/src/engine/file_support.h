// Helpers of the tests of creating, modifying, finishing and optimizing
// files: the outside oracles over whole files (ffmpeg's packet sums of every
// stream, its error output when decoding), the top-level layout as the
// independent walker sees it, and a child process for failures and crashes
// that must not take the test runner with them.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>

#include "src/engine/file.h"
#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine_file {

using namespace vantrel::test::engine;

// ffmpeg's MD5 of every packet, copied as stored. Exact: its whole output
// for every stream ("-map 0"), in its order. Otherwise the video, audio and
// subtitle streams, one after the other (within a stream in decoding
// order), so that a file whose chunks were interleaved anew compares equal;
// data streams are left out there, as whether ffmpeg hands out the packets
// of a chapter track depends on where its samples lie.
inline std::string packetSums(const std::string& path, bool exact = false)
{
    if (exact) {
        CommandResult r =
            run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    std::map<std::string, std::string> byStream;
    std::stringstream ss(packetSumLines(path, {"0:v?", "0:a?", "0:s?"}));
    std::string line;
    while (std::getline(ss, line))
        byStream[line.substr(0, line.find(','))] += line + "\n";
    std::string sums;
    for (auto& [stream, lines] : byStream)
        sums += lines;
    return sums;
}

// The language ffprobe reports for stream `index`.
inline std::string probeLanguage(const std::string& path, int index)
{
    auto streams = probeStreams(path);
    if (size_t(index) >= streams.size())
        return "<no stream>";
    auto it = streams[size_t(index)].find("tags.language");
    return it == streams[size_t(index)].end() ? "" : it->second;
}

inline std::vector<WalkedBox> topLevel(const std::string& path)
{
    std::vector<WalkedBox> top;
    for (const WalkedBox& b : walkBoxes(path))
        if (b.depth == 0)
            top.push_back(b);
    return top;
}

inline std::vector<std::string> topLevelTypes(const std::string& path)
{
    std::vector<std::string> types;
    for (const WalkedBox& b : topLevel(path))
        types.push_back(b.type);
    return types;
}

// The version byte of the first box of that type in the file, -1 when
// there is none.
inline int versionOf(const std::string& path, const std::string& type)
{
    Bytes bytes = readFile(path);
    for (const WalkedBox& b : walkBoxes(path))
        if (b.type == type)
            return bytes[b.offset + 8];
    return -1;
}

inline void copyFile(const std::string& from, const std::string& to)
{
    writeFile(to, readFile(from));
}

// Runs `body` in a child process and returns its exit code, or 128 plus the
// signal that ended it. The child never returns into the test runner.
inline int runInChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child process: lets files grow to at most `limit` bytes, so that the
// first write beyond fails as on a full disk.
inline void limitFileSize(uint64_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{rlim_t(limit), rlim_t(limit)};
    setrlimit(RLIMIT_FSIZE, &r);
}

// The track language of a file as our reader sees it ("" when it cannot read the file).
inline std::string ourLanguage(const std::string& path, uint32_t trackIndex)
{
    MP4File file;
    LogCapture quiet(MP4_LOG_NONE);
    if (thrownText([&] { file.Read(path.c_str()); }) != "<none>")
        return "";
    if (trackIndex >= file.GetNumberOfTracks())
        return "";
    char code[4] = {};
    file.GetTrackLanguage(file.GetTrackAt(trackIndex)->GetId(), code);
    return code;
}

// Every sample of every track as our reader gives it, as one MD5 per sample.
inline std::vector<std::string> ourSampleSums(const std::string& path)
{
    MP4File file;
    LogCapture quiet(MP4_LOG_NONE);
    std::vector<std::string> sums;
    std::string error = thrownText([&] {
        file.Read(path.c_str());
        for (uint32_t t = 0; t < file.GetNumberOfTracks(); t++) {
            MP4Track& track = *file.GetTrackAt(t);
            for (uint32_t s = 1; s <= track.GetNumberOfSamples(); s++) {
                uint8_t* bytes = nullptr;
                uint32_t size = 0;
                track.ReadSample(s, &bytes, &size);
                sums.push_back(md5Hex(bytes, size));
                MP4ReleaseMemory(bytes);
            }
        }
    });
    if (error != "<none>")
        sums.push_back("error: " + error);
    return sums;
}

}  // namespace vantrel::test::engine_file
