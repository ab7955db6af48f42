// Helpers of the track-creation, builder and remux tests: the outside
// oracles over whole files (ffmpeg's per-packet and decoded frame sums, its
// error output, the tracks mediainfo and mkvmerge see), a writable file
// object that exposes its track lists, and the bytes of one box of a tree.
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "src/engine/track.h"
#include "tests/src/box/tree_support.h"
#include "tests/src/engine/oracle_support.h"

namespace vantrel::test::tracks {

using namespace vantrel::test::tree;

// A file object whose track lists the tests may look at.
class TestFile : public MP4File {
public:
    uint32_t TrakIdCount() const { return m_trakIdList.Size(); }
    uint32_t TrakIdAt(uint32_t i) const { return m_trakIdList[i]; }
    uint32_t ODTrackId() const { return m_odTrackId; }
};

// A new file, created with a file-type box and (when asked) an initial
// object descriptor; the caller adds tracks and closes it.
inline void createFile(MP4File& file, const std::string& path, uint32_t flags = 0, bool addIods = true)
{
    file.Create(path.c_str(), flags, true, addIods, nullptr, 0, nullptr, 0);
}

// ffmpeg's frame checksums of a file: with copy, one line per packet as
// stored (dts, pts, duration, size, MD5); without, one line per decoded
// frame; and the header that names each stream's time base, codec and
// picture or sound format. The decoder configurations are compared on their
// own (probeExtradata).
inline std::string frameSums(const std::string& path, bool copy, const std::vector<std::string>& maps)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
    for (const std::string& m : maps) {
        argv.push_back("-map");
        argv.push_back(m);
    }
    if (copy) {
        argv.push_back("-c");
        argv.push_back("copy");
    }
    argv.insert(argv.end(), {"-f", "framemd5", "-"});
    CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    // The software line names the ffmpeg that wrote the sums, not the file.
    std::stringstream in(r.out);
    std::string line, sums;
    while (std::getline(in, line))
        if (line.rfind("#software", 0) != 0 && line.rfind("#extradata", 0) != 0)
            sums += line + "\n";
    return sums;
}

// The decoder configuration ("extradata") ffprobe finds for each stream.
inline std::vector<Bytes> probeExtradata(const std::string& path)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "stream=index,extradata", "-show_data", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Bytes> all;
    std::stringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "[STREAM]") {
            all.emplace_back();
            continue;
        }
        // "00000010: fb01 1000 0003 ...  ascii": the hex groups between the
        // colon and the two blanks before the text.
        size_t colon = line.find(": ");
        if (all.empty() || colon != 8)
            continue;
        std::string groups = line.substr(colon + 2, line.find("  ", colon + 2) - colon - 2);
        Bytes bytes = unhex(groups);
        all.back().insert(all.back().end(), bytes.begin(), bytes.end());
    }
    return all;
}

// Runs a small python3 program over a tool's JSON output and returns what it prints.
inline std::string summarizeJson(const std::vector<std::string>& tool, const std::string& program)
{
    CommandResult r = run(tool);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    TempDir dir;
    std::string json = dir.file("out.json");
    writeFile(json, r.out);
    CommandResult s = run({VANTREL_PYTHON, "-c", program, json});
    EXPECT_EQ(s.exitCode, 0) << s.err;
    return s.out;
}

// The tracks mediainfo sees: not the general part, which names the brands,
// nor the menu it makes of the movie's own chapter list ("chpl").
inline std::string mediainfoTracks(const std::string& path)
{
    return summarizeJson({"mediainfo", "--Output=JSON", path}, R"(
import json, sys
j = json.load(open(sys.argv[1]))
for t in j['media']['track']:
    if t['@type'] == 'General' or (t['@type'] == 'Menu' and 'Format' not in t):
        continue
    keys = ('@type', 'Format', 'Format_Profile', 'Format_Level', 'CodecID', 'Language', 'Width', 'Height',
            'PixelAspectRatio', 'SamplingRate', 'Channels', 'BitDepth', 'FrameCount', 'Duration')
    print(' '.join('%s=%s' % (k, t[k]) for k in keys if k in t))
)");
}

// The tracks and chapters mkvmerge sees.
inline std::string mkvmergeTracks(const std::string& path)
{
    return summarizeJson({"mkvmerge", "-J", path}, R"(
import json, sys
j = json.load(open(sys.argv[1]))
for t in j['tracks']:
    p = t['properties']
    keys = ('language', 'pixel_dimensions', 'audio_channels', 'audio_sampling_frequency', 'audio_bits_per_sample',
            'enabled_track')
    print(t['type'], t['codec'], ' '.join('%s=%s' % (k, p[k]) for k in keys if k in p))
print('chapters', j.get('chapters'))
)");
}

// The bytes a box writes (header included), found by its path from the root.
inline Bytes boxBytes(MP4File& file, const std::string& path)
{
    MP4Atom* atom = file.FindAtom(path.c_str());
    EXPECT_NE(atom, nullptr) << path;
    return atom ? writeToMemory(file, atom) : Bytes{};
}

// The type of every child of a box, in order.
inline std::vector<std::string> childTypes(MP4Atom* atom)
{
    std::vector<std::string> types;
    if (atom)
        for (uint32_t i = 0; i < atom->GetNumberOfChildAtoms(); i++)
            types.push_back(atom->GetChildAtom(i)->GetType());
    return types;
}

}  // namespace vantrel::test::tracks
