/*
 * Opens and creates files through the C API for the tests, and asks ffmpeg and ffprobe what they
 * find in the results. Failures are recorded with EXPECT, so a helper still returns: the caller
 * may get a null handle, or whatever the tool printed before it failed.
 */
#include "capi_test_support.h"

#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace vantrel::test::capi {

MP4FileRef readOrFail(const std::string& path)
{
    MP4FileRef file = MP4Read(path.c_str());
    EXPECT_NE(file, nullptr) << "cannot read " << path;
    return file;
}

MP4FileRef createOrFail(const std::string& path, uint32_t flags)
{
    MP4FileRef file = MP4CreateWithDefaults(path.c_str(), flags);
    EXPECT_NE(file, nullptr) << "cannot create " << path;
    return file;
}

// One checksum line for each packet of all streams, copied without decoding.
std::string frameSums(const std::string& path, bool ignoreEditList)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin"};
    // This is an option of the input, so it has to stand before "-i".
    if (ignoreEditList)
        argv.insert(argv.end(), {"-ignore_editlist", "1"});
    argv.insert(argv.end(), {"-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"});
    CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

std::string probeFormatTag(const std::string& path, const std::string& tag)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag, "-of",
                           "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return trimmed(r.out);
}

std::vector<uint8_t> probeExtradata(const std::string& path, const std::string& stream)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "stream=extradata",
                           "-show_data", "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Lines of "<offset>: <hex groups>  <characters>" after "extradata=".
    std::vector<uint8_t> bytes;
    std::stringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(": ");
        // The offset is 8 hexadecimal digits, so a data line has its first ": " at index 8; other
        // lines are skipped.
        if (line.rfind("extradata", 0) == 0 || colon != 8)
            continue;
        // A full line holds 16 bytes as 8 groups of 4 digits and a space, 8 * 5 = 40 columns. The
        // cut keeps the characters after them from being read as hex; the padding of a short line
        // is skipped as spaces.
        std::string hexPart = line.substr(colon + 2, 40);
        for (size_t i = 0; i + 1 < hexPart.size();) {
            if (hexPart[i] == ' ') {
                i++;
                continue;
            }
            bytes.push_back(uint8_t(std::stoi(hexPart.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}

std::string probeStreamField(const std::string& path, const std::string& stream, const std::string& field)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "stream=" + field,
                           "-of", "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return trimmed(r.out);
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    return readFile(path);
}

}  // namespace vantrel::test::capi
