// Helpers of the importers' tests that write MP4 files: the remux driver,
// ffprobe's view of a file (streams, chapters, packets), ffmpeg's packet
// sums per stream, and edit lists read through the library.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/test_support.h"

namespace vantrel::test::remux {

// Runs vantrel-remux with the arguments.
CommandResult runDriver(const std::vector<std::string>& arguments);

// ffprobe's JSON of the file for the given sections (extra arguments first).
QJsonObject probe(const std::string& path, const std::vector<std::string>& arguments);
// ffprobe's streams of the file.
QJsonArray streams(const std::string& path);
// "start|end|title" per chapter, times in milliseconds.
std::vector<std::string> chapters(const std::string& path);
// The stream selections of every stream but data streams, by type and
// index within the type ("0:v:0", "0:a:1", "0:s:0").
std::vector<std::string> mediaStreamMaps(const std::string& path);
// The MD5 column of one stream's packets (support/test_support.h).
using vantrel::test::packetDataSums;
// The MD5 column alone of ffmpeg's framemd5 of one stream decoded: every
// picture or block of sound, whatever its time.
std::vector<std::string> decodedFrameSums(const std::string& path, const std::string& map);

// ffprobe's "pts|dts|duration|size" of every packet of one stream (by its
// index), as the file stores them.
std::vector<std::string> packetTimes(const std::string& path, int streamIndex);

// One edit of an edit list, as the library reads it.
struct Edit {
    int64_t mediaStart;
    uint64_t duration;  // movie time scale
    bool operator==(const Edit&) const = default;
};
std::vector<Edit> edits(MP4FileRef file, MP4TrackId trackId);
std::string describe(const std::vector<Edit>& list);

}  // namespace vantrel::test::remux
