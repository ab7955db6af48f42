// What the elementary-stream tests share: a byte source that hands out its
// bytes in small pieces (so every reader meets refills at awkward places),
// ffmpeg's packet list of a file as the oracle, and ffprobe's fields of a
// file's first stream.
#pragma once

#include "importers/elementary/ByteSource.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {

// Gives at most `chunk` bytes per read.
class ChunkedSource final : public ByteSource {
public:
    ChunkedSource(std::span<const uint8_t> bytes, size_t chunk) : _bytes(bytes), _chunk(chunk) {}
    size_t read(uint8_t* buffer, size_t size) override
    {
        const size_t n = std::min({size, _chunk, _bytes.size() - _position});
        if (n)
            std::memcpy(buffer, _bytes.data() + _position, n);
        _position += n;
        return n;
    }

private:
    std::span<const uint8_t> _bytes;
    size_t _chunk;
    size_t _position = 0;
};

// One packet of `ffmpeg -f framemd5`: its size and the MD5 of its bytes.
struct PacketSum {
    uint64_t size = 0;
    std::string md5;
    bool operator==(const PacketSum&) const = default;
};

inline void PrintTo(const PacketSum& p, std::ostream* os)
{
    *os << p.size << ":" << p.md5;
}

// ffmpeg's packets of the file's first stream, copied as stored, with the
// extra arguments before the output (a bitstream filter, say).
inline std::vector<PacketSum> ffmpegPackets(const std::string& path,
                                            const std::vector<std::string>& extra = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-i", path,
                                     "-map", "0:0", "-c", "copy"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-f", "framemd5", "-"});
    const CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    std::vector<PacketSum> packets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash[, side data...]
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, ',');)
            fields.push_back(f.substr(f.find_first_not_of(' ')));
        if (fields.size() >= 6)
            packets.push_back({std::stoull(fields[4]), fields[5]});
    }
    return packets;
}

// ffprobe's `key=value` fields of the first stream (show_streams), plus
// nb_read_frames when counting is asked for.
inline std::map<std::string, std::string> probeStream(const std::string& path, bool countFrames = false)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "0", "-show_streams"};
    if (countFrames)
        argv.push_back("-count_frames");
    argv.push_back(path);
    const CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return fields;
}

// The extradata of the file's first stream as ffprobe dumps it.
inline std::vector<uint8_t> probeExtradata(const std::string& path)
{
    const CommandResult r = run({"ffprobe", "-v", "error", "-select_streams", "0", "-show_streams",
                                 "-show_data", path});
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    // "extradata=" then lines "00000000: 0164 000d ...  text", up to an empty line.
    std::vector<uint8_t> bytes;
    std::istringstream lines(r.out);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "extradata=") {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (line.size() < 10 || line[8] != ':')
            break;
        const std::string hexPart = line.substr(10, 40);
        const std::vector<uint8_t> row = unhex(hexPart);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

inline std::vector<PacketSum> sumsOf(const std::vector<std::vector<uint8_t>>& packets)
{
    std::vector<PacketSum> sums;
    for (const auto& p : packets)
        sums.push_back({p.size(), md5Hex(p)});
    return sums;
}

}  // namespace vantrel::test
