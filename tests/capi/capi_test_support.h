// Helpers of the C interface tests: the library log (captured by
// tests/support), outside tools (ffmpeg, ffprobe, mutagen, the box walker)
// as oracles over whole files, and reads of the box tree through the
// interface itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vantrel::test::capi {

// Fails the test (and returns null) when the file cannot be opened or created.
MP4FileRef readOrFail(const std::string& path);
MP4FileRef createOrFail(const std::string& path, uint32_t flags = 0);

// ffmpeg's frame sums of every stream, copied as stored (header lines too).
// With ignoreEditList the demuxer reads the tables without edit lists.
std::string frameSums(const std::string& path, bool ignoreEditList = false);
// One format tag as ffprobe reports it ("major_brand", "compatible_brands").
std::string probeFormatTag(const std::string& path, const std::string& tag);

// The codec configuration ffprobe reads for one stream ("v:0", "a:0").
std::vector<uint8_t> probeExtradata(const std::string& path, const std::string& stream);
// One stream field as ffprobe reports it ("width", "profile", "nb_frames").
std::string probeStreamField(const std::string& path, const std::string& stream, const std::string& field);

// The bytes of a whole file, for checks that a call changed nothing.
std::vector<uint8_t> fileBytes(const std::string& path);

inline std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// ffprobe's compact answer to -show_entries for one stream selection (or all
// streams for an empty selection), without section names.
inline std::string probeEntries(const std::string& path, const std::string& entries, const std::string& streams = "")
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (!streams.empty())
        argv.insert(argv.end(), {"-select_streams", streams});
    argv.insert(argv.end(), {"-show_entries", entries, "-of", "compact=p=0", path});
    CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return trimmed(r.out);
}

// The chapters as ffprobe reads them, one "start_time|end_time|title" line each.
inline std::vector<std::string> probeChapters(const std::string& path)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-show_chapters", "-show_entries",
                           "chapter=start_time,end_time:chapter_tags=title", "-of", "compact=p=0:nk=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::string line;
    for (char c : r.out) {
        if (c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The Nero chapters as mutagen reads them, one "<start seconds>|<title>" line
// each, or "error: ..." when mutagen refuses the file.
inline std::vector<std::string> mutagenChapters(const std::string& path)
{
    static const char* kScript =
        "import sys, mutagen.mp4\n"
        "try:\n"
        "    f = mutagen.mp4.MP4(sys.argv[1])\n"
        "    for c in (f.chapters or []):\n"
        "        sys.stdout.buffer.write(('%.3f|%s\\n' % (c.start, c.title)).encode('utf-8'))\n"
        "except Exception as e:\n"
        "    print('error: %s' % e)\n";
    CommandResult r = run({"/usr/bin/python3", "-c", kScript, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::string line;
    for (char c : r.out) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// ffmpeg's frame sums of the streams one map selects ("0:v", "0:a:0"), data
// lines only, so that files with other streams around them compare equal.
inline std::string streamSums(const std::string& path, const std::string& map, bool ignoreEditList = false)
{
    std::string out = packetSumLines(path, {map}, ignoreEditList);
    EXPECT_FALSE(out.empty()) << "no frames of " << map << " in " << path;
    return out;
}

// The boxes of one type, in file order, as the independent walker finds them.
inline std::vector<WalkedBox> boxesOfType(const std::string& path, const std::string& type)
{
    std::vector<WalkedBox> found;
    for (const WalkedBox& box : walkBoxes(path))
        if (box.type == type)
            found.push_back(box);
    return found;
}

// An integer field below a track, or fails the test.
inline uint64_t trackInteger(MP4FileRef file, MP4TrackId trackId, const std::string& path)
{
    uint64_t value = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, trackId, path.c_str(), &value)) << path;
    return value;
}

// The ids a track lists under one reference type ("tref.chap"), in order.
inline std::vector<uint32_t> referenceIds(MP4FileRef file, MP4TrackId trackId, const std::string& name)
{
    std::vector<uint32_t> ids;
    if (!MP4HaveTrackAtom(file, trackId, name.c_str()))
        return ids;
    uint64_t count = trackInteger(file, trackId, name + ".entryCount");
    for (uint64_t i = 0; i < count; i++)
        ids.push_back(uint32_t(trackInteger(file, trackId, name + ".entries[" + std::to_string(i) + "].trackId")));
    return ids;
}

// No track refers to a track that is gone: every id of every reference
// type names a track of the file.
inline void expectReferencesConsistent(MP4FileRef file)
{
    uint32_t tracks = MP4GetNumberOfTracks(file, nullptr, 0);
    for (uint16_t i = 0; i < tracks; i++) {
        MP4TrackId track = MP4FindTrackId(file, i, nullptr, 0);
        for (const char* type : {"tref.chap", "tref.hint", "tref.fall", "tref.folw", "tref.forc", "tref.mpod"})
            for (uint32_t id : referenceIds(file, track, type))
                EXPECT_NE(MP4FindTrackIndex(file, id), 0xFFFF) << "track " << track << " " << type << " -> " << id;
    }
}

}  // namespace vantrel::test::capi
