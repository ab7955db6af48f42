// x264 streams of every profile it writes, against ffprobe and ffmpeg: the
// picture size, profile and level of the sequence parameter set; the number
// of access units and their sync flags; the presentation order that the
// picture order counts give; the parameter sets of the configuration record.
#include "importers/h264/H264AccessUnitReader.h"
#include "importers/h264/H264AvcConfiguration.h"

#include "tests/importers/stream_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace vantrel::test {
namespace {

int profileIdcOf(const std::string& ffprobeName)
{
    static const std::map<std::string, int> names = {
        {"Baseline", 66},   {"Constrained Baseline", 66}, {"Main", 77},
        {"High", 100},      {"High 10", 110},             {"High 4:2:2", 122},
        {"High 4:4:4 Predictive", 244},
    };
    const auto it = names.find(ffprobeName);
    return it == names.end() ? -1 : it->second;
}

struct ReadStream {
    AvcConfigurationInfo info;
    std::vector<uint8_t> record;
    std::vector<H264AccessUnit> units;
};

ReadStream readStream(const std::string& path)
{
    ReadStream s;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return s;
    FileByteSource configSource(file);
    s.record = buildAvcConfiguration(configSource, &s.info);
    std::rewind(file);
    FileByteSource source(file);
    H264AccessUnitReader reader(source);
    for (H264AccessUnit unit; reader.next(&unit);)
        s.units.push_back(std::move(unit));
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.bytesRead(), readFile(path).size());
    std::fclose(file);
    return s;
}

// Decode indexes in presentation order: by picture order count within each
// stretch that an IDR picture opens.
std::vector<int> presentationOrder(const std::vector<H264AccessUnit>& units)
{
    std::vector<int> group(units.size());
    int g = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].idr && i > 0)
            ++g;
        group[i] = g;
    }
    std::vector<int> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(group[a], units[a].poc) < std::pair(group[b], units[b].poc);
    });
    return order;
}

// ffmpeg's decode index of each frame it outputs, in output order.
std::vector<int> ffmpegPresentationOrder(const std::string& path)
{
    const CommandResult r = run({"ffprobe", "-v", "error", "-show_frames", "-show_entries",
                                 "frame=coded_picture_number", "-of", "csv=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> order;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::isdigit(uint8_t(line[0])))
            order.push_back(std::stoi(line));
    return order;
}

std::vector<bool> ffmpegKeyFlags(const std::string& path)
{
    const CommandResult r = run({"ffprobe", "-v", "error", "-show_packets", "-show_entries",
                                 "packet=flags", "-of", "csv=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<bool> flags;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            flags.push_back(line[0] == 'K');
    return flags;
}

// The parameter sets of an avcC body, read here apart from the code under
// test. ffmpeg keeps the zero byte of a 4-byte start code at the end of the
// set before it; that byte is not part of the set and is left out here.
std::pair<std::vector<std::string>, std::vector<std::string>> parameterSetsOf(const std::vector<uint8_t>& r)
{
    std::vector<std::string> sps, pps;
    if (r.size() < 7)
        return {};
    size_t p = 6;
    auto take = [&](std::vector<std::string>& out) {
        const size_t n = size_t(r[p]) << 8 | r[p + 1];
        size_t end = n;
        while (end > 0 && r[p + 2 + end - 1] == 0)
            --end;
        out.push_back(hex(r.data() + p + 2, end));
        p += 2 + n;
    };
    for (int i = 0; i < (r[5] & 31); ++i)
        take(sps);
    const int ppsCount = r[p++];
    for (int i = 0; i < ppsCount; ++i)
        take(pps);
    return {sps, pps};
}

class H264StreamTest : public ::testing::TestWithParam<const char*> {};

TEST_P(H264StreamTest, AgreesWithFfprobe)
{
    const std::string path = fixture(std::string(GetParam()) + ".h264");
    const ReadStream s = readStream(path);
    const auto probe = probeStream(path, true);

    EXPECT_EQ(std::to_string(s.info.width), probe.at("width"));
    EXPECT_EQ(std::to_string(s.info.height), probe.at("height"));
    EXPECT_EQ(s.info.profile, profileIdcOf(probe.at("profile"))) << probe.at("profile");
    EXPECT_EQ(std::to_string(s.info.level), probe.at("level"));

    EXPECT_EQ(std::to_string(s.units.size()), probe.at("nb_read_frames"));
    std::vector<bool> sync;
    for (const H264AccessUnit& u : s.units)
        sync.push_back(u.sync);
    EXPECT_EQ(sync, ffmpegKeyFlags(path));
    EXPECT_EQ(presentationOrder(s.units), ffmpegPresentationOrder(path));

    // The record's parameter sets are the ones ffmpeg's MP4 muxer stores.
    TempDir dir;
    const std::string mp4 = dir.file("copy.mp4");
    const CommandResult copy = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-c", "copy", mp4});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    const std::vector<uint8_t> theirs = probeExtradata(mp4);
    ASSERT_GE(s.record.size(), 7u);
    ASSERT_GE(theirs.size(), 7u);
    EXPECT_EQ(hex(s.record.data(), 4), hex(theirs.data(), 4));
    EXPECT_EQ(parameterSetsOf(s.record), parameterSetsOf(theirs));
}

INSTANTIATE_TEST_SUITE_P(X264, H264StreamTest,
                         ::testing::Values("h264_baseline", "h264_main_bframes", "h264_high",
                                           "h264_high_slices", "h264_high10", "h264_high422",
                                           "h264_high444", "h264_high444_crop",
                                           "h264_crop420", "h264_mbaff", "h264_mbaff_crop",
                                           "h264_crop1080", "h264_main_cavlc", "h264_poc_type1"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

TEST(H264Streams, OrderCountsOfType1EqualThoseOfTheType0Source)
{
    const std::string source = fixture("h264_main_cavlc.h264");
    const std::string rewritten = fixture("h264_poc_type1.h264");
    // The fixture itself: ffmpeg shows the same frames in the same order.
    auto decoded = [](const std::string& path) {
        const CommandResult r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "framemd5", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string sums;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                sums += line.substr(line.rfind(',')) + "\n";
        return sums;
    };
    ASSERT_EQ(decoded(rewritten), decoded(source));

    const ReadStream a = readStream(source);
    const ReadStream b = readStream(rewritten);
    ASSERT_EQ(a.units.size(), b.units.size());
    for (size_t i = 0; i < a.units.size(); ++i)
        EXPECT_EQ(b.units[i].poc, a.units[i].poc) << "access unit " << i;
}

}  // namespace
}  // namespace vantrel::test
