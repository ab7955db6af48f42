// Matroska to MP4 end to end, against ffprobe and ffmpeg: the mkvmerge file
// of B-pyramid x264, AAC, AC-3 5.1, SRT, chapters and a title becomes an
// .m4v with the same streams, packets, decoded pictures, times, chapters
// and cues, in chunks of an eighth of a second; its zlib, bzip2 and
// header-stripped forms give the same file; DTS and VobSub pass through;
// a cancelled save leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "framework/model/KRFile.h"
#include "mp4/mp4.h"
#include "framework/mux/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "mkv_import_support.h"
#include "mkv_rewrite.h"
#include "support/pgs_writer.h"
#include "support/test_support.h"

using vantrel::test::fixture;
using vantrel::test::readFile;
using vantrel::test::run;
using vantrel::test::CommandResult;
using vantrel::test::TempDir;
using namespace vantrel::test::mkvimport;

namespace {

// The remux of mkvimp_full.mkv, made once for the tests that read it.
class MkvRemuxTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        output = dir->file("full.m4v");
        const RemuxResult result = remux(fixture("mkvimp_full.mkv"), output);
        ASSERT_TRUE(result.ok) << result.message;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;
    static std::string output;
};

TempDir* MkvRemuxTest::dir = nullptr;
std::string MkvRemuxTest::output;

std::string source()
{
    return fixture("mkvimp_full.mkv");
}

TEST_F(MkvRemuxTest, StreamsAreTheSourcesWithTheirSizesAndAspect)
{
    EXPECT_EQ(vantrel::test::decodeErrors(output), "");
    const auto video = probeStream(output, "v:0");
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(video.at("width"), "720");
    EXPECT_EQ(video.at("height"), "576");
    EXPECT_EQ(video.at("sample_aspect_ratio"), "64:45");
    EXPECT_EQ(video.at("display_aspect_ratio"), "16:9");
    EXPECT_EQ(video.at("profile"), probeStream(source(), "v:0").at("profile"));
    const auto aac = probeStream(output, "a:0");
    EXPECT_EQ(aac.at("codec_name"), "aac");
    EXPECT_EQ(aac.at("channels"), "2");
    EXPECT_EQ(aac.at("sample_rate"), "48000");
    const auto ac3 = probeStream(output, "a:1");
    EXPECT_EQ(ac3.at("codec_name"), "ac3");
    EXPECT_EQ(ac3.at("channels"), "6");
    EXPECT_EQ(ac3.at("channel_layout"), "5.1(side)");
    EXPECT_EQ(ac3.at("bit_rate"), "448000");
    EXPECT_EQ(probeStream(output, "s:0").at("codec_name"), "mov_text");
    EXPECT_EQ(run({"ffprobe", "-v", "error", "-show_entries", "format_tags=title,major_brand", "-of",
                   "default=noprint_wrappers=1", output})
                  .out,
              "TAG:major_brand=M4V \nTAG:title=Import fixture\n");
}

std::vector<std::string> md5s(const std::vector<ProbedPacket>& packets)
{
    std::vector<std::string> out;
    for (const auto& p : packets)
        out.push_back(p.md5);
    return out;
}

TEST_F(MkvRemuxTest, EveryStreamKeepsItsPackets)
{
    for (const char* stream : {"v:0", "a:0", "a:1"})
        EXPECT_EQ(md5s(probePackets(output, stream)), md5s(probePackets(source(), stream))) << stream;
}

TEST_F(MkvRemuxTest, DecodedPicturesAreTheSame)
{
    auto hashes = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines)
            out.push_back(line.substr(line.rfind(',') + 1));
        return out;
    };
    const auto decoded = hashes(frameSums(output, "v:0", true));
    EXPECT_EQ(decoded.size(), 144u);
    EXPECT_EQ(decoded, hashes(frameSums(source(), "v:0", true)));
}

std::vector<double> ptsSeconds(const std::string& path, const std::string& stream, double timeBase)
{
    std::vector<double> out;
    for (const auto& p : probePackets(path, stream))
        out.push_back(double(p.pts.value_or(-1)) * timeBase);
    return out;
}

TEST_F(MkvRemuxTest, PresentationTimesAreTheSourcesFromZero)
{
    EXPECT_EQ(probeStream(output, "v:0").at("time_base"), "1/100000");
    const auto ours = ptsSeconds(output, "v:0", 1e-5);
    const auto theirs = ptsSeconds(source(), "v:0", 1e-3);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(*std::min_element(ours.begin(), ours.end()), 0.0);
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], 10.5e-6) << "packet " << i;
    EXPECT_EQ(probeStream(output, "v:0").at("start_time"), "0.000000");
    // Sound from 0 in whole frames of its own time scale.
    const auto aac = probePackets(output, "a:0");
    ASSERT_FALSE(aac.empty());
    EXPECT_EQ(*aac.front().pts, 0);
    for (size_t i = 0; i < aac.size(); ++i)
        EXPECT_EQ(*aac[i].pts, int64_t(1024 * i)) << i;
}

std::string chapters(const std::string& path)
{
    return run({"ffprobe", "-v", "error", "-show_chapters", "-show_entries", "chapter=start_time:chapter_tags=title",
                "-of", "csv", path})
        .out;
}

TEST_F(MkvRemuxTest, ChaptersAreTheSources)
{
    EXPECT_EQ(chapters(output), chapters(source()));
    EXPECT_NE(chapters(output).find("Конец"), std::string::npos);
}

// What a player shows for the track, in milliseconds: its duration as
// mediainfo reads it from the track's own tables.
int64_t trackDuration(const std::string& path, const char* kind)
{
    const auto out = run({"mediainfo", std::string("--Inform=") + kind + ";%Duration%", path});
    return std::stoll(out.out);
}

TEST_F(MkvRemuxTest, SubtitlesReadBackAsTheSourceCues)
{
    auto srt = run({"ffmpeg", "-v", "error", "-nostdin", "-i", output, "-map", "0:s", "-f", "srt", "-"}).out;
    // ffmpeg marks the sample entry's font size and ends lines with CR LF.
    for (const std::string tag : {"<font size=\"28\">", "</font>", "\r"})
        for (size_t at; (at = srt.find(tag)) != std::string::npos;)
            srt.erase(at, tag.size());
    // It also ends the last cue with the movie rather than with the cue's
    // sample; the track's own duration tells where that sample ends.
    const std::string lastEnd = "00:00:05,900";
    const size_t arrow = srt.rfind("--> ");
    ASSERT_NE(arrow, std::string::npos);
    srt.replace(arrow + 4, lastEnd.size(), lastEnd);
    EXPECT_EQ(trackDuration(output, "Text"), 5900);

    const auto bytes = readFile(fixture("mkvimp_src_subs.srt"));
    EXPECT_EQ(srt, std::string(bytes.begin(), bytes.end()) + "\n");
}

// The muxer closes a chunk at an eighth of a second of each track.
TEST_F(MkvRemuxTest, ChunksHoldAnEighthOfASecond)
{
    MP4FileRef file = MP4Read(output.c_str());
    ASSERT_TRUE(file);
    for (MP4TrackId id = 1; id <= 3; ++id) {
        uint64_t chunks = 0;
        ASSERT_TRUE(MP4GetTrackIntegerProperty(file, id, "mdia.minf.stbl.stco.entryCount", &chunks));
        const double seconds = double(MP4GetTrackDuration(file, id)) / MP4GetTrackTimeScale(file, id);
        EXPECT_NEAR(seconds / double(chunks), 0.125, 0.015) << "track " << id;
    }
    MP4Close(file, 0);
}

// A stream's packets, times and durations. The layout of chunks in the
// file follows the threads' timing and differs between two saves; ffmpeg
// ends the last subtitle packet at the next chunk of any track, so that
// one duration is left out.
std::vector<std::string> streamSums(const std::string& path, const std::string& stream)
{
    auto lines = frameSums(path, stream);
    if (stream[0] == 's' && !lines.empty()) {
        std::string& last = lines.back();
        const size_t pts = last.find(',', last.find(',') + 1);
        last.erase(pts, last.find(',', pts + 1) - pts);
    }
    return lines;
}

// Remuxed twice, a compressed form and the plain file give the same
// streams and chapters.
void expectSameOutput(const std::string& plainOutput, const std::string& other)
{
    for (const char* stream : {"v:0", "a:0", "a:1", "s:0"})
        EXPECT_EQ(streamSums(other, stream), streamSums(plainOutput, stream)) << stream;
    EXPECT_EQ(chapters(other), chapters(plainOutput));
}

TEST_F(MkvRemuxTest, ZlibTracksGiveTheSameFile)
{
    for (const char* name : {"mkvimp_zlib.mkv", "mkvimp_zlib_nolacing.mkv"}) {
        const std::string out = dir->file(std::string(name) + ".m4v");
        const RemuxResult result = remux(fixture(name), out);
        ASSERT_TRUE(result.ok) << name << ": " << result.message;
        expectSameOutput(output, out);
    }
}

// Written by the test's own writer (without chapters), plain and
// compressed; the plain copy is the mkvmerge file's streams again.
TEST_F(MkvRemuxTest, Bzip2AndHeaderStrippedTracksGiveTheSameFile)
{
    std::map<std::string, std::string> outputs;
    for (auto [compression, name] : {std::pair{Compression::None, "plain"}, std::pair{Compression::Bzip2, "bzip2"},
                                     std::pair{Compression::HeaderStripping, "stripped"}}) {
        const std::string mkv = dir->file(std::string(name) + ".mkv");
        ASSERT_EQ(rewriteCompressed(source(), mkv, compression), "") << name;
        outputs[name] = dir->file(std::string(name) + ".m4v");
        const RemuxResult result = remux(mkv, outputs[name]);
        ASSERT_TRUE(result.ok) << name << ": " << result.message;
    }
    for (const char* stream : {"v:0", "a:0", "a:1", "s:0"})
        EXPECT_EQ(streamSums(outputs["plain"], stream), streamSums(output, stream)) << stream;
    for (const char* name : {"bzip2", "stripped"})
        for (const char* stream : {"v:0", "a:0", "a:1", "s:0"})
            EXPECT_EQ(streamSums(outputs[name], stream), streamSums(outputs["plain"], stream)) << name << " " << stream;
}

TEST(MkvRemux, MpegFourVisualPassesThrough)
{
    TempDir dir;
    const std::string src = fixture("mkvimp_mpeg4.mkv");
    const std::string out = dir.file("mpeg4.mp4");
    const RemuxResult result = remux(src, out);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(probeStream(out, "v:0").at("codec_name"), "mpeg4");
    EXPECT_EQ(md5s(probePackets(out, "v:0")), md5s(probePackets(src, "v:0")));
    auto hashes = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines)
            out.push_back(line.substr(line.rfind(',') + 1));
        return out;
    };
    // The presentation times are the Matroska file's (mkvmerge gave it
    // other times than the MP4 file it read had).
    const auto ours = probePackets(out, "v:0");
    const auto theirs = probePackets(src, "v:0");
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(*ours[i].pts, *theirs[i].pts * 100) << i;
    // ffmpeg loses pictures decoding the Matroska file (it has no decode
    // times to go by); the MP4 file that mkvmerge read is the reference.
    const auto decoded = hashes(frameSums(out, "v:0", true));
    EXPECT_EQ(decoded.size(), 75u);
    EXPECT_EQ(decoded, hashes(frameSums(fixture("mkvimp_src_mpeg4.mp4"), "v:0", true)));
}

TEST(MkvRemux, DtsAndVobSubPassThrough)
{
    TempDir dir;
    const std::string src = fixture("mkvimp_dts_vobsub.mkv");
    const std::string out = dir.file("dts.mp4");
    const RemuxResult result = remux(src, out);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(probeStream(out, "a:0").at("codec_name"), "dts");
    EXPECT_EQ(md5s(probePackets(out, "a:0")), md5s(probePackets(src, "a:0")));
    EXPECT_EQ(probeStream(out, "s:0").at("codec_name"), "dvd_subtitle");

    // The pictures at their times, each shown until the next one starts at
    // the latest; 2-byte empty samples in between.
    std::vector<std::tuple<int64_t, int64_t, std::string>> pictures;
    for (const auto& p : probePackets(out, "s:0"))
        if (p.size > 2)
            pictures.emplace_back(*p.pts, p.duration, p.md5);
    const auto sourcePackets = probePackets(src, "s:0");
    ASSERT_EQ(pictures.size(), 3u);
    ASSERT_EQ(sourcePackets.size(), 3u);
    // The second lasts 796 ms in the source, past the third's start: cut.
    // (ffmpeg ends the last one with the movie; the track's duration says
    // where it ends.)
    const int64_t ends[] = {1501, 2500};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(pictures[i]), *sourcePackets[i].pts) << i;
        if (i < 2)
            EXPECT_EQ(std::get<0>(pictures[i]) + std::get<1>(pictures[i]), ends[i]) << i;
        EXPECT_EQ(std::get<2>(pictures[i]), sourcePackets[i].md5) << i;
    }
    EXPECT_NEAR(trackDuration(out, "Text"), 3501, 2) << "to the movie time scale's precision";
    EXPECT_EQ(vantrel::test::decodeErrors(out), "");
}

// SSA dialogue is converted: its bold, italic and underline become
// timed-text styles (ffmpeg writes them back as tags), other override codes
// go, "\N" breaks the line.
TEST(MkvRemux, SsaDialogueBecomesStyledTimedText)
{
    TempDir dir;
    const std::string out = dir.file("ssa.m4a");
    const auto driven = run({vantrel::test::remuxDriver(), "--convert", fixture("mkvimp_ssa.mka"), out});
    ASSERT_EQ(driven.exitCode, 0) << driven.err;
    EXPECT_EQ(probeStream(out, "s:0").at("codec_name"), "mov_text");
    auto srt = run({"ffmpeg", "-v", "error", "-nostdin", "-i", out, "-map", "0:s", "-f", "srt", "-"}).out;
    // (The font size is the sample entry's, 5% of a 480-line frame.)
    for (const std::string tag : {"<font size=\"24\">", "</font>", "\r"})
        for (size_t at; (at = srt.find(tag)) != std::string::npos;)
            srt.erase(at, tag.size());
    // The last cue ends with the movie in ffmpeg's reading (see above).
    const size_t arrow = srt.rfind("--> ");
    ASSERT_NE(arrow, std::string::npos);
    srt.replace(arrow + 4, 12, "00:00:04,500");
    EXPECT_EQ(srt, "1\n00:00:00,500 --> 00:00:01,500\nPlain <b>bold</b> end\n\n"
                   "2\n00:00:02,000 --> 00:00:03,000\n<i>Italic</i> and <u>under</u>\n\n"
                   "3\n00:00:03,500 --> 00:00:04,500\nMoved\nsecond row\n\n");
}

// ffmpeg turns PGS pictures into DVD subpictures whose blocks last
// 4294967295 ms (a PGS picture has no end of its own), more than an MP4
// track's times hold. Such a cue ends with the segment: the save succeeds,
// with or without conversion, and the track ends where the movie does.
TEST(MkvRemux, CuesWithoutAnEndOfTheirOwnEndWithTheSegment)
{
    TempDir dir;
    const std::string sup = dir.file("subs.sup");
    ASSERT_TRUE(vantrel::test::writePgsFile(sup,
                                            {{500, 1500, QStringLiteral("The first line"), false, {}},
                                             {3000, 4000, QStringLiteral("The second line"), false, {}}},
                                            {720, 480, 22}));
    const std::string pgs = dir.file("pgs.mkv");
    CommandResult made = run({"mkvmerge", "-q", "-o", pgs, fixture("conv_small_video.mp4"), sup});
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    const std::string source = dir.file("dvdsub.mkv");
    made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", pgs, "-map", "0", "-c:v", "copy", "-c:s", "dvdsub",
                "-f", "matroska", source});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto cues = probePackets(source, "s:0");
    ASSERT_EQ(cues.size(), 2u);
    ASSERT_EQ(cues.back().duration, 4294967295) << "the fixture's last cue has no end of its own";
    // (ffmpeg's segment duration takes that cue's end in; the reader
    // measures a segment with pictures by its last picture.)
    int64_t segmentEnd = 0;
    for (const auto& p : probePackets(source, "v:0"))
        segmentEnd = std::max(segmentEnd, *p.pts + p.duration);
    ASSERT_EQ(segmentEnd, 7000);

    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "converted" : "as they are");
        const std::string out = dir.file(convert ? "converted.mp4" : "vobsub.mp4");
        std::vector<std::string> arguments = {source, out};
        if (convert)
            arguments.insert(arguments.begin(), "--convert");
        const CommandResult r = run([&] {
            std::vector<std::string> argv = {vantrel::test::remuxDriver()};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return argv;
        }());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(vantrel::test::decodeErrors(out), "");
        EXPECT_EQ(probeStream(out, "s:0").at("codec_name"), convert ? "mov_text" : "dvd_subtitle");
        int64_t end = 0;
        int64_t lastStart = -1;
        for (const auto& p : probePackets(out, "s:0")) {
            end = *p.pts + p.duration;
            if (p.size > 2)
                lastStart = *p.pts;
        }
        EXPECT_EQ(lastStart, *cues.back().pts);
        EXPECT_NEAR(double(end), double(segmentEnd), 1);
    }
}

// A file of subtitles only starts at 0, not at its first cue: an empty
// sample comes first and every cue plays at its time, in a new file and
// added to an MP4 file in place.
TEST(MkvRemux, ASubtitleOnlyFileKeepsItsLeadingGap)
{
    TempDir dir;
    const std::string srt = dir.file("late.srt");
    {
        std::ofstream out(srt);
        out << "1\n00:00:05,000 --> 00:00:06,000\nAt five\n\n2\n00:00:08,000 --> 00:00:09,500\nAt eight\n";
    }
    struct Case {
        const char* name;
        std::string input;     // what mkvmerge makes the .mks of
        int64_t firstCue;      // milliseconds
        std::string expectedSrt;
    };
    const Case cases[] = {
        {"text", srt, 5000,
         "1\n00:00:05,000 --> 00:00:06,000\nAt five\n\n2\n00:00:08,000 --> 00:00:09,500\nAt eight\n\n"},
        {"VobSub", fixture("mkvimp_src_vobsub.idx"), 500, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mks = dir.file(std::string(c.name) + ".mks");
        const CommandResult made = run({"mkvmerge", "-q", "-o", mks, c.input});
        ASSERT_EQ(made.exitCode, 0) << made.err << made.out;

        const std::string fresh = dir.file(std::string(c.name) + ".mp4");
        const std::string updated = vantrel::test::copyFixture(dir, "conv_small_video.mp4",
                                                               std::string(c.name) + "_updated.mp4");
        ASSERT_EQ(run({vantrel::test::remuxDriver(), mks, fresh}).exitCode, 0);
        const CommandResult r = run({vantrel::test::remuxDriver(), "--update", mks, updated});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& out : {fresh, updated}) {
            SCOPED_TRACE(out);
            const auto packets = probePackets(out, "s:0");
            ASSERT_GE(packets.size(), 2u);
            EXPECT_EQ(*packets[0].pts, 0);
            EXPECT_EQ(packets[0].size, 2u) << "an empty sample first";
            EXPECT_EQ(packets[0].duration, c.firstCue);
            EXPECT_EQ(*packets[1].pts, c.firstCue);
            EXPECT_GT(packets[1].size, 2u);
            if (!c.expectedSrt.empty()) {
                auto text = run({"ffmpeg", "-v", "error", "-nostdin", "-i", out, "-map", "0:s", "-f", "srt", "-"}).out;
                for (const std::string tag : {"\r"})
                    for (size_t at; (at = text.find(tag)) != std::string::npos;)
                        text.erase(at, tag.size());
                // (Font tags of the sample entry's size aside.)
                for (size_t at; (at = text.find("<font")) != std::string::npos;)
                    text.erase(at, text.find('>', at) + 1 - at);
                for (size_t at; (at = text.find("</font>")) != std::string::npos;)
                    text.erase(at, 7);
                // ffmpeg ends the last cue with the movie.
                const size_t arrow = text.rfind("--> ");
                ASSERT_NE(arrow, std::string::npos);
                text.replace(arrow + 4, 12, "00:00:09,500");
                EXPECT_EQ(text, c.expectedSrt);
            }
        }
    }
}

// Every failure says why, and leaves no file.
TEST(MkvRemux, FailuresSayWhy)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string source;
        std::string message;
    };
    const Case cases[] = {
        // VP9 and Opus are in neither format list: nothing to write.
        {"webm", vantrel::test::copyFixture(dir, "mkvimp_vp9.webm", "vp9.mkv"),
         "vantrel-remux: There is nothing to write. No track of the source can be written to an MP4 file "
         "(V_VP9, A_OPUS).\n"},
        {"not matroska", vantrel::test::copyFixture(dir, "mkvimp_src_video.mp4", "video.mkv"),
         "vantrel-remux: The movie could not be opened. The file is not a matroska file.\n"},
    };
    for (const Case& c : cases) {
        const std::string out = dir.file(std::string(c.name) + ".mp4");
        const RemuxResult result = remux(c.source, out);
        EXPECT_FALSE(result.ok) << c.name;
        // The parser's own line on standard error comes first.
        ASSERT_GE(result.message.size(), c.message.size()) << c.name;
        EXPECT_EQ(result.message.substr(result.message.size() - c.message.size()), c.message) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}

// A file cut short, as an interrupted copy leaves it, gives what it holds:
// the save succeeds, every stream's packets are the first ones of the whole
// file's, and the cut reaches the caller as a warning (the file object's:
// save_warnings_threads_test.cpp), which the driver prints with exit
// status 2 (1 stays "failed").
TEST(MkvRemux, AFileCutShortIsWrittenWithAWarning)
{
    TempDir dir;
    const std::string out = dir.file("cut.m4v");
    const vantrel::test::CommandResult r = run({vantrel::test::remuxDriver(), fixture("mkvimp_cut.mkv"), out});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vantrel-remux: warning: \"mkvimp_cut.mkv\" could not be read whole: it ends early "
                         "(500000 of its "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(Unexpected EOF while reading frame). The tracks keep what was read.\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(vantrel::test::decodeErrors(out), "");
    for (const char* stream : {"v:0", "a:0", "a:1"}) {
        const std::vector<std::string> written = md5s(probePackets(out, stream));
        const std::vector<std::string> whole = md5s(probePackets(source(), stream));
        EXPECT_GT(written.size(), whole.size() / 4) << stream;
        ASSERT_LT(written.size(), whole.size()) << stream;
        EXPECT_TRUE(std::equal(written.begin(), written.end(), whole.begin())) << stream;
    }
}

// A cluster the parser cannot read past costs the frames it held: the save
// keeps the others and says that frames were lost where the file is damaged.
TEST(MkvRemux, AClusterThatCannotBeReadIsAWarning)
{
    TempDir dir;
    const std::string out = dir.file("damaged.m4v");
    const vantrel::test::CommandResult r =
        run({vantrel::test::remuxDriver(), fixture("mkvimp_badcluster.mkv"), out});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vantrel-remux: warning: \"mkvimp_badcluster.mkv\" could not be read whole: frames were "
                         "lost where it is damaged ("),
              std::string::npos)
        << r.err;
    const size_t written = probePackets(out, "v:0").size();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, probePackets(source(), "v:0").size());
}

// Cancelled at its first progress report, the save answers NO and the new
// file is gone.
class CancellingDelegate : public KRFileDelegate {
public:
    bool answersProgressStatus() const override { return true; }
    void progressStatus(float) override
    {
        if (file)
            file->cancel();
        ++reports;
    }
    KRFile* file = nullptr;
    int reports = 0;
};

TEST(MkvRemux, CancelledSaveLeavesNoFile)
{
    TempDir dir;
    const std::string out = dir.file("cancelled.m4v");
    KRImporterFactory::install();
    KRMP4Muxer::install();
    auto importer = KRImporterFactory::importerForURL(
        QUrl::fromLocalFile(QString::fromStdString(fixture("mkvimp_full.mkv"))), nullptr);
    ASSERT_TRUE(importer);
    CancellingDelegate delegate;
    KRFile file(&delegate);
    delegate.file = &file;
    for (const auto& track : importer->tracks())
        file.addTrack(track);
    KRError error;
    EXPECT_FALSE(file.writeToUrl(QUrl::fromLocalFile(QString::fromStdString(out)), {}, &error));
    EXPECT_GE(delegate.reports, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

}  // namespace
