// Shared by the Matroska importer's tests: ffprobe's packets of a stream as
// the outside reference, and the samples a demux pass hands out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/mux/KRSampleBuffer.h"

namespace vantrel::test::mkvimport {

struct ProbedPacket {
    std::optional<int64_t> pts;  // in the stream's time base
    std::optional<int64_t> dts;
    int64_t duration = 0;
    uint64_t size = 0;
    bool key = false;
    std::string md5;
};

// Every packet of the streams ffprobe selects with `streams` ("v:0", "a:1",
// "s"), in file order, times in the stream's time base.
std::vector<ProbedPacket> probePackets(const std::string& path, const std::string& streams);

// One stream's values: "codec_name", "width", "sample_aspect_ratio",
// "time_base"..., as ffprobe -show_streams gives them.
std::map<std::string, std::string> probeStream(const std::string& path, const std::string& stream);

std::string md5Of(const KRSampleBuffer& sample);

// vantrel-remux SOURCE TARGET: a new MP4 file with every track of the
// source whose format can be muxed, its chapters and its tags.
struct RemuxResult {
    bool ok = false;
    std::string message;  // the driver's standard error
};
RemuxResult remux(const std::string& source, const std::string& target);

// Lines of `ffmpeg -f framemd5` for one stream, with the stream index
// column dropped (so streams of two files compare); `decode` decodes
// instead of copying packets, and keeps every picture in decoding order.
std::vector<std::string> frameSums(const std::string& path, const std::string& stream, bool decode = false);

}  // namespace vantrel::test::mkvimport
