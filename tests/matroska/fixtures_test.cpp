// Files made by mkvmerge and ffmpeg, read through the standard file input and
// compared with what mkvtoolnix and ffprobe see in them: segment information,
// tracks, chapters, tags and attachments (mkvmerge -J, mkvextract), frame
// start times (mkvextract timestamps_v2) and frame bytes (ffprobe's MD5 of
// every packet).
#include "matroska/matroska_internal.h"
#include "mkv_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace vantrel::test;
using vantrel::test::mkv::Frame;
namespace tmkv = vantrel::test::mkv;

namespace {

// Holds an open parser and its stream for the length of a test. Copying is deleted because two
// copies would each hand the same pair to matroskaCloseFile.
struct StdFile {
    explicit StdFile(const std::string &path) {
        // The struct starts zeroed, so fp is null until a file is opened. There is no free in this
        // type: the pointer goes to matroskaCloseFile in the destructor.
        stream = static_cast<StdIoStream *>(calloc(1, sizeof(StdIoStream)));
        // Null when the file can't be opened or parsed, so tests check mf before they use it. The
        // stream stays readable after such a failure.
        mf = matroskaOpenFile(path.c_str(), stream);
    }
    // Also runs after a failed open, then with a null mf, and when an ASSERT leaves the test
    // early.
    ~StdFile() { matroskaCloseFile(mf, stream); }
    StdFile(const StdFile &) = delete;
    StdFile &operator=(const StdFile &) = delete;
    StdIoStream *stream;
    MatroskaFile *mf;
};

// The newline at the end of the text adds no empty line, but empty lines inside it are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string hexOf(const void *data, size_t size) { return hex(static_cast<const uint8_t *>(data), size); }

// Used to tell a segment UID that was never set, which has no pointer that could be null.
bool allZero(const uint8_t *bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

std::string flag(bool b) { return b ? "1" : "0"; }

// Writes the chapter and then, depth first, its children. The path is made of indexes from 0: the
// second child of the third chapter in the first edition is "0.2.1".
void describeChapter(const MatroskaChapter &c, const std::string &path, std::vector<std::string> &lines) {
    std::string displays;
    for (uint32_t i = 0; i < c.displays.count; ++i) {
        const MatroskaChapterDisplay &d = c.displays.items[i];
        // The bar stands between displays and not before the first, so two of them read
        // "eng/us:One|ger/de:Eins".
        displays += std::string(i ? "|" : "") + d.language + "/" + d.country + ":" + d.string;
    }
    lines.push_back("chapter " + path + " uid=" + std::to_string(c.uid) + " start=" + std::to_string(c.start) +
                    " end=" + std::to_string(c.end) + " hidden=" + flag(c.hidden) + " enabled=" + flag(c.enabled) +
                    " displays=" + displays);
    // Children come after their parent's line. The lists are compared as ordered text, so moving
    // this loop above the push_back would fail the comparison.
    for (uint32_t i = 0; i < c.children.count; ++i)
        describeChapter(c.children.items[i], path + "." + std::to_string(i), lines);
}

// The parser's view, in the oracle's lines.
std::vector<std::string> describe(MatroskaFile *mf) {
    // Line order, field order and spelling all have to match the oracle script's output, because
    // the two texts are compared whole. Duration has no line here; the test compares it
    // separately, with a tolerance.
    std::vector<std::string> lines;
    const MatroskaSegment *s = matroskaSegmentInfo(mf);
    // A string the file doesn't have is null and gets no line. Adding a null pointer to a
    // std::string would be undefined.
    if (s->title)
        lines.push_back(std::string("title=") + s->title);
    if (s->muxingApp)
        lines.push_back(std::string("muxing_app=") + s->muxingApp);
    if (s->writingApp)
        lines.push_back(std::string("writing_app=") + s->writingApp);
    if (!allZero(s->segmentUid, 16))
        lines.push_back("segment_uid=" + hexOf(s->segmentUid, 16));
    // Nanoseconds become whole seconds and the rest is dropped: 2500000000 gives 2.
    if (s->dateUtcValid)
        lines.push_back("date_utc=" + std::to_string(s->dateUtc / 1000000000));

    for (uint32_t i = 0; i < matroskaTrackCount(mf); ++i) {
        const TrackInfo *t = matroskaTrackAt(mf, i);
        // The first figure is the parser's index, counted from 0, and "number" is the one stored
        // in the file; the two can differ. A null name prints as empty, while codecId and language
        // are used unchecked and so must be set.
        std::string line = "track " + std::to_string(i) + " number=" + std::to_string(t->number) +
                           " uid=" + std::to_string(t->uid) + " type=" + std::to_string(t->type) + " codec=" + t->codecId +
                           " language=" + t->language + " name=" + (t->name ? t->name : "") +
                           " default=" + flag(t->isDefault) + " enabled=" + flag(t->enabled);
        // Zero means the track states no default duration, and the field is then left out, not
        // printed as 0.
        if (t->defaultDuration)
            line += " default_duration=" + std::to_string(t->defaultDuration);
        // Type 1 is video and type 2 is audio; other types get neither group of fields.
        if (t->type == 1)
            line += " pixels=" + std::to_string(t->video.pixelWidth) + "x" + std::to_string(t->video.pixelHeight) +
                    " display=" + std::to_string(t->video.displayWidth) + "x" + std::to_string(t->video.displayHeight);
        if (t->type == 2)
            line += " rate=" + std::to_string(matroskaFixedInt(t->audio.samplingFreq)) +
                    " channels=" + std::to_string(t->audio.channels);
        line += " private=" + hexOf(t->codecPrivate, t->codecPrivateSize);
        lines.push_back(line);
    }

    MatroskaChapter *editions;
    uint32_t editionCount;
    // Editions are the top level of the list and share the MatroskaChapter type with chapters.
    // Their children are the outermost chapters, so those are what describeChapter is given.
    matroskaChapterList(mf, &editions, &editionCount);
    for (uint32_t e = 0; e < editionCount; ++e) {
        const MatroskaChapter &ed = editions[e];
        lines.push_back("edition " + std::to_string(e) + " uid=" + std::to_string(ed.uid) + " hidden=" + flag(ed.hidden) +
                        " default=" + flag(ed.isDefault) + " ordered=" + flag(ed.ordered));
        for (uint32_t i = 0; i < ed.children.count; ++i)
            describeChapter(ed.children.items[i], std::to_string(e) + "." + std::to_string(i), lines);
    }

    MatroskaTagEntry *tags;
    uint32_t tagCount;
    matroskaTagList(mf, &tags, &tagCount);
    for (uint32_t t = 0; t < tagCount; ++t) {
        std::string targets;
        // Targets are written as type:uid with commas between them. A tag without targets ends in
        // a bare "targets=".
        for (uint32_t i = 0; i < tags[t].targets.count; ++i)
            targets += std::string(i ? "," : "") + std::to_string(tags[t].targets.items[i].type) + ":" +
                       std::to_string(tags[t].targets.items[i].uid);
        lines.push_back("tag " + std::to_string(t) + " targets=" + targets);
        for (uint32_t i = 0; i < tags[t].simpleTags.count; ++i) {
            const MatroskaSimpleTag &st = tags[t].simpleTags.items[i];
            lines.push_back("tag " + std::to_string(t) + " simple " + std::to_string(i) + " name=" + st.name +
                            " value=" + st.value + " language=" + st.language);
        }
    }

    MatroskaAttachment *attachments;
    uint32_t attachmentCount;
    matroskaAttachmentList(mf, &attachments, &attachmentCount);
    for (uint32_t a = 0; a < attachmentCount; ++a) {
        const MatroskaAttachment &at = attachments[a];
        // Name, MIME type and description may be null and print as empty. The content is not
        // compared here, only its length; AttachmentBytesAreWhereTheRecordSays looks at the bytes.
        lines.push_back("attachment " + std::to_string(a) + " name=" + (at.name ? at.name : "") +
                        " mime=" + (at.mimeType ? at.mimeType : "") + " description=" +
                        (at.description ? at.description : "") + " size=" + std::to_string(at.length) +
                        " uid=" + std::to_string(at.uid));
    }
    return lines;
}

// Makes one text of the lines, for which gtest prints a line by line difference when a comparison
// fails.
std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

// The frame's bytes as a player gets them: compression undone.
std::vector<uint8_t> frameBytes(FILE *fp, const TrackInfo *t, const Frame &f) {
    // f.size is the size as stored in the file, before any compression is undone. The reads go
    // through the caller's own FILE, so the parser's position is not disturbed.
    std::vector<uint8_t> raw(f.size);
    EXPECT_EQ(fseeko(fp, off_t(f.pos), SEEK_SET), 0);
    EXPECT_EQ(fread(raw.data(), 1, raw.size(), fp), raw.size());
    if (!t->compressed)
        return raw;
    // Algorithm 3 is header stripping: the settings hold bytes cut from the front of the frames.
    // With settings 0B 77, a stored frame 01 02 becomes 0B 77 01 02.
    if (t->compAlgo == 3) {
        const auto *prefix = static_cast<const uint8_t *>(t->compSettings);
        raw.insert(raw.begin(), prefix, prefix + t->compSettingsSize);
        return raw;
    }
    // Algorithm 0 is zlib, the one method left that this helper can undo.
    EXPECT_EQ(t->compAlgo, 0u);
    // The inflated size isn't stored with the frame, so this is a first guess: 500 stored bytes
    // get 4096, and 2000 get 8000.
    std::vector<uint8_t> out(std::max<size_t>(raw.size() * 4, 4096));
    for (;;) {
        // Has to be set again in each round, since uncompress takes the buffer size from it and
        // overwrites it with the length produced.
        uLongf size = out.size();
        int r = uncompress(out.data(), &size, raw.data(), uLong(raw.size()));
        // The buffer was too small: make it four times as large, 4096 to 16384 for example, and
        // inflate again from the start. Other results leave the loop.
        if (r == Z_BUF_ERROR) {
            out.resize(out.size() * 4);
            continue;
        }
        EXPECT_EQ(r, Z_OK);
        out.resize(size);
        return out;
    }
}

// ffprobe's packets: per stream, the MD5 of each packet's data in file order.
std::map<uint32_t, std::vector<std::string>> probeHashes(const std::string &path) {
    // With p=0 the section name is left out, so a packet's line begins with its first field,
    // codec_type, which the loop below looks for.
    CommandResult r = run({"ffprobe", "-v", "error", "-show_packets", "-show_data_hash", "md5", "-of", "compact=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A packet with side data goes on in a line that starts with '|'.
    std::vector<std::string> packets;
    for (const std::string &line : splitLines(r.out)) {
        if (line.rfind("codec_type=", 0) == 0)
            packets.push_back(line);
        else if (!line.empty() && line[0] == '|' && !packets.empty())
            packets.back() += line;
    }
    std::map<uint32_t, std::vector<std::string>> hashes;
    for (const std::string &line : packets) {
        std::map<std::string, std::string> fields;
        std::istringstream in(line);
        for (std::string kv; std::getline(in, kv, '|');) {
            // Splits at the first '=', so a value may contain more of them. Pieces without one,
            // such as the empty piece where two bars meet, are skipped.
            size_t eq = kv.find('=');
            if (eq != std::string::npos)
                fields[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        std::string hash = fields["data_hash"];
        // The hash comes with its method in front, as in "MD5:0123", and the part after the colon
        // is kept. Without a colon, npos + 1 wraps to 0 and the whole string stays. A packet
        // without a stream_index makes stoul throw, which fails the test.
        hashes[uint32_t(std::stoul(fields["stream_index"]))].push_back(hash.substr(hash.find(':') + 1));
    }
    return hashes;
}

// mkvextract's timestamps of one track's frames, in nanoseconds, sorted.
std::vector<uint64_t> extractTimestamps(const std::string &path, uint32_t track, const TempDir &dir) {
    // The track's index is part of the name, so one directory can serve all tracks of a file.
    std::string out = dir.file("ts" + std::to_string(track) + ".txt");
    CommandResult r = run({"mkvextract", path, "timestamps_v2", std::to_string(track) + ":" + out});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::ifstream in(out);
    std::vector<uint64_t> times;
    for (std::string line; std::getline(in, line);) {
        // Skips the heading that names the format, which starts with '#'.
        if (line.empty() || line[0] == '#')
            continue;
        size_t dot = line.find('.');
        uint64_t ms = std::stoull(line.substr(0, dot));
        std::string fraction = dot == std::string::npos ? "" : line.substr(dot + 1);
        // Padding on the right turns the digits after the point into nanoseconds within the
        // millisecond: "12.5" gives 12 and "500000", so 12500000. Working in integers avoids the
        // rounding a double would bring.
        fraction = (fraction + "000000").substr(0, 6);
        times.push_back(ms * 1000000 + std::stoull(fraction));
    }
    // The last line is where the last frame ends.
    if (!times.empty())
        times.pop_back();
    // Sorting comes after the pop, because the end mark is known only by being the last line. The
    // caller needs sorted times for its comparison and its binary search.
    std::sort(times.begin(), times.end());
    return times;
}

// Each name here runs through both TEST_P bodies below, so a new file also has to be one that the
// oracle script, mkvextract and ffprobe can read.
const char *const kFixtures[] = {
    "mkv_full.mkv",   "mkv_lacing_ebml.mkv",  "mkv_lacing_xiph.mkv", "mkv_blockgroups.mkv", "mkv_nolacing.mkv",
    "mkv_short_clusters.mkv", "mkv_nocues.mkv", "mkv_zlib.mkv",       "ff_cues_after.mkv",   "ff_pipe.mkv",
    "ff_vp8.webm",
};

class Fixture : public ::testing::TestWithParam<const char *> {};

TEST_P(Fixture, DescriptionAgreesWithMkvtoolnix) {
    std::string path = fixture(GetParam());
    StdFile f(path);
    ASSERT_NE(f.mf, nullptr);
    CommandResult r = run({VANTREL_PYTHON, std::string(VANTREL_SOURCE_DIR) + "/tests/matroska/mkv_oracle.py", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> theirs = splitLines(r.out);
    // The duration is taken out of the oracle's lines and compared on its own, since the two sides
    // need not agree to the nanosecond.
    auto duration = std::find_if(theirs.begin(), theirs.end(), [](const std::string &l) { return l.rfind("duration=", 0) == 0; });
    if (duration != theirs.end()) {
        // The parser measures the duration from the last video frames.
        uint64_t stored = std::stoull(duration->substr(9));
        uint64_t ours = matroskaSegmentInfo(f.mf)->duration;
        // The tolerance is 100 ms: for a stored 10000000000, values from 9900000000 to 10100000000
        // pass.
        EXPECT_NEAR(double(ours), double(stored), 100e6) << "duration";
        // describe() writes no duration line, so leaving this one in would make the texts differ.
        theirs.erase(duration);
    }
    EXPECT_EQ(joined(describe(f.mf)), joined(theirs));
}

TEST_P(Fixture, FramesAgreeWithMkvextractAndFfprobe) {
    std::string path = fixture(GetParam());
    StdFile f(path);
    ASSERT_NE(f.mf, nullptr);
    // Reads to the end of the file once; the time and the byte checks both use this list.
    std::vector<Frame> frames = tmkv::readFrames(f.mf);
    ASSERT_FALSE(frames.empty());
    const uint32_t n = matroskaTrackCount(f.mf);

    // Start times: those of mkvextract, counted from the first block.
    const int64_t firstBlock = int64_t(f.mf->firstClusterTimecode) * int64_t(matroskaSegmentInfo(f.mf)->timecodeScale);
    TempDir dir;
    for (uint32_t t = 0; t < n; ++t) {
        std::vector<uint64_t> exact, all;
        for (const Frame &fr : frames)
            if (fr.track == t) {
                all.push_back(fr.start);
                // A laced frame without a known start still counts in "all", so the frame totals
                // can be compared even where the times can't.
                if (!(fr.flags & frameStartInexact))
                    exact.push_back(fr.start);
            }
        std::vector<uint64_t> theirs;
        // mkvextract counts from 0 and the parser from the first block. With a first block at 40
        // ms, 60 ms becomes 20 ms, and 30 ms is clamped to 0 as the parser does. The order
        // survives this, so the list stays sorted for binary_search.
        for (uint64_t ts : extractTimestamps(path, t, dir))
            theirs.push_back(uint64_t(std::max<int64_t>(0, int64_t(ts) - firstBlock)));
        std::sort(exact.begin(), exact.end());
        ASSERT_EQ(all.size(), theirs.size()) << "track " << t;
        if (exact.size() == all.size()) {
            EXPECT_EQ(exact, theirs) << "track " << t;
        } else {
            // Laced frames whose start only the codec knows: the exact ones
            // are among mkvextract's.
            for (uint64_t s : exact)
                EXPECT_TRUE(std::binary_search(theirs.begin(), theirs.end(), s)) << "track " << t << " at " << s;
        }
    }

    // Bytes: the MD5 of every frame, track by track in file order.
    std::map<uint32_t, std::vector<std::string>> probed = probeHashes(path);
    // The parser's index of a track is taken to equal ffprobe's stream index, so the two maps can
    // share keys.
    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::map<uint32_t, std::vector<std::string>> ours;
    for (const Frame &fr : frames) {
        std::vector<uint8_t> bytes = frameBytes(fp, matroskaTrackAt(f.mf, fr.track), fr);
        ours[fr.track].push_back(tmkv::md5Hex(bytes.data(), bytes.size()));
    }
    fclose(fp);
    for (uint32_t t = 0; t < n; ++t) {
        // (ffprobe shows attached pictures as further streams.)
        const std::vector<std::string> &a = ours[t], &b = probed[t];
        EXPECT_EQ(a.size(), b.size()) << "frames of track " << t;
        // The form with four iterators stops at the end of the shorter list. Only the first
        // differing frame of a track is reported, and if one list just ends early, the size check
        // above has already said so.
        auto [mine, theirs] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (mine != a.end() && theirs != b.end())
            ADD_FAILURE() << "track " << t << " frame " << (mine - a.begin()) << ": " << *mine << " vs " << *theirs;
    }

    // A rewind replays the same frames.
    matroskaSeekTo(f.mf, 0, 0);
    // The first read left the parser at the end of the data, so this also shows that the seek
    // makes it deliver again after the end.
    EXPECT_EQ(tmkv::readFrames(f.mf), frames);
}

INSTANTIATE_TEST_SUITE_P(Made, Fixture, ::testing::ValuesIn(kFixtures), [](const auto &info) {
    std::string name = info.param;
    // Test names may hold only letters, digits and underscores: "mkv_full.mkv" becomes
    // "mkv_full_mkv". File names that differ only in replaced characters would clash. The cast
    // matters because isalnum is undefined for negative values.
    std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST(Fixtures, SectionsAfterTheClustersAreFoundThroughTheSeekHead) {
    StdFile f(fixture("ff_cues_after.mkv"));
    ASSERT_NE(f.mf, nullptr);
    // No frame has been read yet, so the cues must have been loaded by opening the file.
    EXPECT_GT(f.mf->cues.count, 1u);
    EXPECT_EQ(f.mf->cues.items[0].time, 0u);
}

TEST(Fixtures, SeekingInAFileWithoutCuesProbesForClusters) {
    StdFile f(fixture("mkv_nocues.mkv"));
    ASSERT_NE(f.mf, nullptr);
    std::vector<Frame> all = tmkv::readFrames(f.mf);
    // Reading the whole file adds no cues; they appear only with the seek below, which records the
    // clusters it finds.
    EXPECT_EQ(f.mf->cues.count, 0u);
    matroskaSeekTo(f.mf, 2000000000, 0);
    EXPECT_GT(f.mf->cues.count, 1u);
    std::vector<Frame> after = tmkv::readFrames(f.mf);
    std::vector<Frame> expected;
    for (const Frame &fr : all)
        if (fr.start >= 2000000000)
            expected.push_back(fr);
    // Orders by position in the file, which tells frames apart even when two tracks share a start
    // time. With equal keys std::sort could leave the two lists in different orders.
    auto byStart = [](const Frame &a, const Frame &b) { return a.pos < b.pos; };
    std::sort(after.begin(), after.end(), byStart);
    std::sort(expected.begin(), expected.end(), byStart);
    EXPECT_EQ(after, expected);
}

TEST(Fixtures, PipedFileHasAnOpenEndedSegment) {
    StdFile f(fixture("ff_pipe.mkv"));
    ASSERT_NE(f.mf, nullptr);
    // A segment of unknown size has no end to report, and the largest 64-bit value stands for
    // that.
    EXPECT_EQ(matroskaSegmentEnd(f.mf), ~uint64_t(0));
    EXPECT_EQ(matroskaTrackCount(f.mf), 2u);
}

TEST(Fixtures, AttachmentBytesAreWhereTheRecordSays) {
    StdFile f(fixture("mkv_full.mkv"));
    ASSERT_NE(f.mf, nullptr);
    MatroskaAttachment *list;
    uint32_t count;
    matroskaAttachmentList(f.mf, &list, &count);
    ASSERT_EQ(count, 1u);
    std::vector<uint8_t> file = readFile(fixture("mkv_full.mkv"));
    std::vector<uint8_t> original = readFile(fixture("mkv_src_cover.png"));
    // Must hold before the iterators below are formed, as going past the end of the vector is
    // undefined. The position counts from the start of the file, not of the segment.
    ASSERT_LE(list[0].position + list[0].length, file.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(list[0].position), file.begin() + long(list[0].position + list[0].length)),
              original);
}

TEST(Fixtures, CompressedTrackStreamInflatesFrames) {
    StdFile f(fixture("mkv_zlib.mkv"));
    ASSERT_NE(f.mf, nullptr);
    char message[256];
    CompressedStream *cs = compressedStreamOpen(f.mf, 0, message, sizeof message);
    ASSERT_NE(cs, nullptr) << message;
    // Index 9 doesn't exist. The refusal must leave cs usable, since it reads frames further down.
    EXPECT_EQ(compressedStreamOpen(f.mf, 9, message, sizeof message), nullptr);
    EXPECT_STREQ(message, "No such track.");
    {
        StdFile plain(fixture("mkv_nolacing.mkv"));
        EXPECT_EQ(compressedStreamOpen(plain.mf, 0, message, sizeof message), nullptr);
        EXPECT_STREQ(message, "Track is not compressed.");
        using namespace vantrel::test::mkv;
        // A track whose compression is header stripping, algorithm 3. frameBytes can undo it, but
        // the stream interface refuses it.
        Opened stripped = open(file(tracks({trackEntry(1, 2, "A_AC3", {el(0x6D80, {el(0x6240, {el(0x5034, {uintEl(0x4254, 3)})})})})}), {}));
        EXPECT_EQ(compressedStreamOpen(stripped.mf, 0, message, sizeof message), nullptr);
        EXPECT_STREQ(message, "Unsupported compression method.");
    }
    // Set bits leave tracks out, so ~1u keeps only track 0, the one cs was opened for.
    std::vector<Frame> frames = tmkv::readFrames(f.mf, ~1u);
    ASSERT_FALSE(frames.empty());
    FILE *fp = fopen(fixture("mkv_zlib.mkv").c_str(), "rb");
    for (size_t i = 0; i < 5 && i < frames.size(); ++i) {
        std::vector<uint8_t> expected = frameBytes(fp, matroskaTrackAt(f.mf, 0), frames[i]);
        compressedStreamStart(cs, frames[i].pos, frames[i].size);
        // The 100 spare bytes let output that is too long show up as a difference, and leave room
        // for the read that returns 0.
        std::vector<uint8_t> got(expected.size() + 100);
        int32_t n = 0, total = 0;
        // A read may return only part of the frame, so the pieces are gathered until 0 marks the
        // end. A negative result also stops the loop and is caught by the check that follows.
        while ((n = compressedStreamRead(cs, got.data() + total, uint32_t(got.size() - size_t(total)))) > 0)
            total += n;
        EXPECT_EQ(n, 0) << compressedStreamError(cs);
        got.resize(size_t(total));
        EXPECT_EQ(got, expected) << "frame " << i;
    }
    fclose(fp);
    // Closed by hand while f is still open, because cs was opened on f's parser.
    compressedStreamClose(cs);
}

TEST(StdioInput, FailuresAreReportedOnStandardError) {
    {
        // Capture has to start before the constructor runs, since the message is written during
        // the open.
        testing::internal::CaptureStderr();
        StdFile f("/nonexistent/file.mkv");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.mf, nullptr);
        EXPECT_EQ(err, "Can't open '/nonexistent/file.mkv': No such file or directory\n");
    }
    {
        TempDir dir;
        writeFile(dir.file("notes.txt"), std::string("just some text\n"));
        testing::internal::CaptureStderr();
        StdFile f(dir.file("notes.txt"));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.mf, nullptr);
        // The file did open here but failed to parse, and by then the open has given up its file
        // handle and cleared the pointer.
        EXPECT_EQ(f.stream->fp, nullptr);
        EXPECT_EQ(err, "Can't parse Matroska file: First element in file is not EBML\n");
    }
    // Closing nothing is allowed; the check is simply that the call returns.
    matroskaCloseFile(nullptr, nullptr);
}

}  // namespace
