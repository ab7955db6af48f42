// The outside oracles of the engine tests: ffprobe's packets and streams of
// a file and ffmpeg's MD5 of every packet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantrel::test {

struct Packet {
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    uint64_t size = 0;
    uint64_t pos = 0;
    bool key = false;
    bool operator==(const Packet&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Packet& p)
{
    return os << "{pts " << p.pts << " dts " << p.dts << " dur " << p.duration << " size " << p.size << " pos "
              << p.pos << (p.key ? " K}" : "}");
}

inline std::vector<std::string> splitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ','))
        fields.push_back(field);
    return fields;
}

// ffprobe's packets of stream `index`, in the order the file stores them,
// edit lists ignored: decoding times and sizes straight from the tables.
inline std::vector<Packet> probePackets(const std::string& path, int index)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-select_streams", std::to_string(index),
                           "-show_entries", "packet=pts,dts,duration,size,pos,flags", "-of", "csv", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Packet> packets;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line)) {
        std::vector<std::string> f = splitCsv(line);
        if (f.size() < 7 || f[0] != "packet")
            continue;
        Packet p;
        p.pts = std::stoll(f[1]);
        p.dts = std::stoll(f[2]);
        // A sample of duration 0 (the last one of a text track) has none.
        p.duration = f[3] == "N/A" ? 0 : std::stoll(f[3]);
        p.size = std::stoull(f[4]);
        p.pos = std::stoull(f[5]);
        p.key = f[6].find('K') != std::string::npos;
        packets.push_back(p);
    }
    return packets;
}

// ffmpeg's MD5 of every packet of stream `index`, copied as stored.
inline std::vector<std::string> frameMd5s(const std::string& path, int index)
{
    CommandResult r = run({"ffmpeg", "-v", "error", "-nostdin", "-ignore_editlist", "1", "-i", path, "-map",
                           "0:" + std::to_string(index), "-c", "copy", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> sums;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash[, side data ...]
        std::vector<std::string> f = splitCsv(line);
        if (f.size() < 6)
            continue;
        std::string sum = f[5];
        sum.erase(0, sum.find_first_not_of(' '));
        sums.push_back(sum);
    }
    return sums;
}

// ffprobe's view of the streams: one map of fields per stream.
inline std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-show_entries",
                           "stream=index,codec_type,codec_name,codec_tag_string,time_base,duration_ts,nb_frames,"
                           "profile,channels,extradata:stream_tags=language:stream_disposition=attached_pic",
                           "-show_data", "-of", "flat", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::map<std::string, std::string>> streams;
    std::stringstream ss(r.out);
    std::string line;
    std::string dataKey;
    while (std::getline(ss, line)) {
        // streams.stream.0.codec_type="video"
        if (line.rfind("streams.stream.", 0) != 0)
            continue;
        size_t dot = line.find('.', 15);
        size_t eq = line.find('=');
        if (dot == std::string::npos || eq == std::string::npos)
            continue;
        size_t index = std::stoul(line.substr(15, dot - 15));
        if (streams.size() <= index)
            streams.resize(index + 1);
        std::string key = line.substr(dot + 1, eq - dot - 1);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        streams[index][key] = value;
    }
    return streams;
}

// The codec configuration ffprobe reports for stream `index` (its extradata).
inline std::vector<uint8_t> probeExtradata(const std::string& path, int index)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-select_streams", std::to_string(index), "-show_entries",
                           "stream=extradata", "-show_data", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Lines of "00000000: 0164 000b ffe1 ...  .d......": the hex columns
    // lie between the offset and the text.
    std::vector<uint8_t> data;
    std::stringstream ss(r.out);
    std::string line;
    bool inData = false;
    while (std::getline(ss, line)) {
        if (line.rfind("extradata=", 0) == 0) {
            inData = true;
            continue;
        }
        if (!inData)
            continue;
        if (line.size() < 10 || line[8] != ':')
            break;
        std::vector<uint8_t> row = unhex(line.substr(10, 40));
        data.insert(data.end(), row.begin(), row.end());
    }
    return data;
}

}  // namespace vantrel::test
