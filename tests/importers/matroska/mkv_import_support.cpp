/*
 * Runs ffprobe, ffmpeg and the remux driver as child processes and turns their text output into
 * values that tests can compare. The probe functions read key=value lines, and frameSums keeps
 * ffmpeg's per-frame lines almost as they are. A probe that exits with an error fails the current
 * test but still returns what was parsed, whereas remux hands its outcome to the caller, since
 * some tests expect it to fail. No state is kept between calls.
 */
#include "mkv_import_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"

namespace vantrel::test::mkvimport {

namespace {

// "N/A" is how ffprobe prints a time it does not know. Other text that does not begin with a
// number makes std::stoll throw, which ends the test.
std::optional<int64_t> number(const std::string& text)
{
    if (text.empty() || text == "N/A")
        return std::nullopt;
    return std::stoll(text);
}

}  // namespace

std::vector<ProbedPacket> probePackets(const std::string& path, const std::string& streams)
{
    const auto out = run({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                          "packet=pts,dts,duration,size,flags,data_hash", "-show_data_hash", "md5", "-of",
                          "default=noprint_wrappers=0", path});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    std::vector<ProbedPacket> packets;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        // The opening line of a section starts a new packet, and the key lines after it fill that
        // one. The closing "[/PACKET]" has no '=' and is skipped below.
        if (line == "[PACKET]") {
            packets.emplace_back();
            continue;
        }
        const size_t eq = line.find('=');
        // Also keeps packets.back() from being called before the first packet exists.
        if (packets.empty() || eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        ProbedPacket& p = packets.back();
        // An unknown pts or dts stays empty, so it differs from a time of 0, while an unknown
        // duration or size becomes 0. Flags such as "K__" mark a key frame by their first letter,
        // and "MD5:" is cut off the hash.
        if (key == "pts")
            p.pts = number(value);
        else if (key == "dts")
            p.dts = number(value);
        else if (key == "duration")
            p.duration = number(value).value_or(0);
        else if (key == "size")
            p.size = uint64_t(number(value).value_or(0));
        else if (key == "flags")
            p.key = !value.empty() && value[0] == 'K';
        else if (key == "data_hash")
            p.md5 = value.rfind("MD5:", 0) == 0 ? value.substr(4) : value;
    }
    return packets;
}

std::map<std::string, std::string> probeStream(const std::string& path, const std::string& stream)
{
    const auto out = run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_streams", path});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        // The first value of a key wins, so if the selection matches several streams, a later one
        // does not overwrite the values of the first. Only the first '=' splits the line; a value
        // may contain more.
        if (eq != std::string::npos && !values.count(line.substr(0, eq)))
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string md5Of(const KRSampleBuffer& sample)
{
    return md5Hex(sample.data(), size_t(sample.size()));
}

RemuxResult remux(const std::string& source, const std::string& target)
{
    // Only exit status 0 counts as ok. The driver's status 2, a file written with a warning, is
    // reported as not ok too, so tests of warnings run the driver themselves.
    const CommandResult out = run({remuxDriver(), source, target});
    return {out.exitCode == 0, out.err};
}

std::vector<std::string> frameSums(const std::string& path, const std::string& stream, bool decode)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:" + stream};
    // Decoded pictures in the decoder's order, none dropped or repeated for
    // their times.
    argv.insert(argv.end(), decode ? std::initializer_list<std::string>{"-fps_mode", "passthrough"}
                                   : std::initializer_list<std::string>{"-c", "copy"});
    argv.insert(argv.end(), {"-f", "framemd5", "-"});
    const auto out = run(argv);
    EXPECT_EQ(out.exitCode, 0) << path << ": " << out.err;
    std::vector<std::string> lines;
    std::istringstream in(out.out);
    for (std::string line; std::getline(in, line);) {
        // Lines starting with '#' are the header of the framemd5 format, not frames.
        if (line.empty() || line[0] == '#')
            continue;
        // The first column is the stream index: "0, 512, 512" becomes " 512, 512", with the space
        // kept. The times, durations and sizes stay in the line, so they are compared along with
        // the hash.
        const size_t comma = line.find(',');
        lines.push_back(comma == std::string::npos ? line : line.substr(comma + 1));
    }
    return lines;
}

}  // namespace vantrel::test::mkvimport
