// Helpers of the framework's file, track and chapter tests: small MP4 files
// made through the library's C interface, edit lists as plain rows, and
// ffprobe and mediainfo as outside oracles.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/mutagen_tags.h"

namespace vantrel::test::file {

// One edit of an edit list.
struct Edit {
    uint64_t mediaStart;
    uint64_t duration;
    bool operator==(const Edit&) const = default;
};
std::vector<Edit> edits(MP4FileRef file, MP4TrackId trackId);
std::string describe(const std::vector<Edit>& list);

// A new file (movie time scale 600) holding one sound track of the time
// scale with `samples` one-byte samples of `sampleDuration` each; the handle
// is open for writing. Null (and a test failure) when it cannot be made.
MP4FileRef createWithSoundTrack(const std::string& path, uint32_t timeScale, uint32_t samples,
                                uint64_t sampleDuration, MP4TrackId* trackId);

// ffprobe's JSON of the file for the given sections ("-show_streams",
// "-show_chapters"); extra arguments come first ("-ignore_editlist", "1").
QJsonObject probe(const std::string& path, const std::vector<std::string>& arguments);
// The earliest packet presentation time of every stream, in seconds, as
// ffprobe plays the file (with its edit lists, or without them).
std::vector<double> firstPresentationTimes(const std::string& path, bool ignoreEditList);
// mediainfo's tracks (its JSON "track" array), the general track first.
QJsonArray mediainfoTracks(const std::string& path);
// The tags mutagen reads (support/mutagen_tags.h).
using vantrel::test::mutagenTags;
// AtomicParsley's "-t" listing, one "Atom "xxxx" contains: value" per line.
std::string atomicParsleyTags(const std::string& path);
// The SHA-256 of a file's bytes, in hexadecimal.
std::string sha256(const std::string& path);

}  // namespace vantrel::test::file
