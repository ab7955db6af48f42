// Helpers of the tags and generic item tests: the readings of mutagen,
// AtomicParsley and exiftool as plain maps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vantrel::test::tags {

// An item code as mutagen, AtomicParsley and the reports spell it: the byte
// 0xA9 as the character "©" in UTF-8.
inline std::string displayCode(const char* code)
{
    std::string out;
    for (int i = 0; i < 4 && code[i]; i++) {
        if (uint8_t(code[i]) == 0xA9)
            out += "\xC2\xA9";
        else
            out.push_back(code[i]);
    }
    return out;
}

// What mutagen reads from a file: for each key, its values in order, each
// as text: texts as they are (line feeds as "\n"), numbers in decimal,
// flags as 0 or 1, pairs as "index/total", covers as "format:hex",
// free-form values as "dataformat:hex".
using Readings = std::map<std::string, std::vector<std::string>>;

inline Readings mutagenTags(const std::string& path)
{
    static const char* const script = R"PY(
import sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
sys.stdout.reconfigure(encoding='utf-8', errors='backslashreplace')
f = MP4(sys.argv[1])
def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
for key, values in (f.tags or {}).items():
    for v in values if isinstance(values, list) else [values]:
        if isinstance(v, MP4Cover):
            out = '%d:%s' % (v.imageformat, bytes(v).hex())
        elif isinstance(v, MP4FreeForm):
            out = '%d:%s' % (v.dataformat, bytes(v).hex())
        elif isinstance(v, tuple):
            out = '%d/%d' % v
        elif isinstance(v, bool):
            out = str(int(v))
        elif isinstance(v, int):
            out = str(v)
        else:
            out = esc(str(v))
        print(esc(key) + '\t' + out)
)PY";
    CommandResult r = run({"/usr/bin/python3", "-c", script, path});
    EXPECT_EQ(r.exitCode, 0) << "mutagen failed on " << path << ": " << r.err;
    Readings tags;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            tags[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    return tags;
}

// What "AtomicParsley FILE -t" lists: each line 'Atom "<code>" contains:
// <value>' as code -> values (free-form items as "----" with
// "[mean;name] value").
inline Readings atomicParsleyTags(const std::string& path)
{
    CommandResult r = run({"AtomicParsley", path, "-t"});
    EXPECT_EQ(r.exitCode, 0) << "AtomicParsley failed on " << path << ": " << r.err;
    Readings tags;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t start = line.find("Atom \"");
        if (start == std::string::npos)
            continue;
        start += 6;
        size_t end = line.find('"', start);
        if (end == std::string::npos)
            continue;
        std::string code = line.substr(start, end - start);
        std::string rest = line.substr(end + 1);
        const std::string contains = " contains: ";
        size_t at = rest.find(contains);
        if (at == std::string::npos)
            continue;
        std::string value = rest.substr(at + contains.size());
        std::string prefix = rest.substr(0, at);
        if (!prefix.empty() && prefix[0] == ' ')
            prefix.erase(0, 1);
        tags[code].push_back(prefix.empty() ? value : prefix + " " + value);
    }
    return tags;
}

// What "exiftool -a -G1 -s" reports: "<group>:<tag>" -> values.
inline Readings exiftoolTags(const std::string& path)
{
    CommandResult r = run({"exiftool", "-a", "-G1", "-s", "-charset", "UTF8", path});
    EXPECT_EQ(r.exitCode, 0) << "exiftool failed on " << path << ": " << r.err;
    Readings tags;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // "[Group]   Tag      : value"
        if (line.empty() || line[0] != '[')
            continue;
        size_t close = line.find(']');
        size_t colon = line.find(" : ");
        if (close == std::string::npos || colon == std::string::npos)
            continue;
        std::string group = line.substr(1, close - 1);
        std::string tag = line.substr(close + 1, colon - close - 1);
        tag.erase(0, tag.find_first_not_of(' '));
        tag.erase(tag.find_last_not_of(' ') + 1);
        tags[group + ":" + tag].push_back(line.substr(colon + 3));
    }
    return tags;
}

// The types of the boxes directly inside the file's item list, in order.
inline std::vector<std::string> itemListTypes(const std::string& path)
{
    std::vector<WalkedBox> boxes = walkBoxes(path);
    std::vector<std::string> types;
    for (size_t i = 0; i < boxes.size(); i++) {
        if (boxes[i].type != "ilst")
            continue;
        for (size_t j = i + 1; j < boxes.size() && boxes[j].depth > boxes[i].depth; j++) {
            if (boxes[j].depth == boxes[i].depth + 1)
                types.push_back(boxes[j].type);
        }
        break;
    }
    return types;
}

// The walked boxes of one type, in file order.
inline std::vector<WalkedBox> boxesOfType(const std::string& path, const std::string& type)
{
    std::vector<WalkedBox> out;
    for (const WalkedBox& box : walkBoxes(path)) {
        if (box.type == type)
            out.push_back(box);
    }
    return out;
}

// The first data entry's bytes of the file's first item with the code.
struct StoredValue {
    bool found = false;
    int basicType = -1;
    std::vector<uint8_t> bytes;
};

inline StoredValue storedValue(MP4FileRef file, const char* code)
{
    StoredValue value;
    MP4ItmfItemList* list = MP4ItmfGetItemsByCode(file, code);
    if (!list) {
        ADD_FAILURE() << "no item list";
        return value;
    }
    if (list->count > 0 && list->items[0].dataCount > 0) {
        const MP4ItmfItemData& data = list->items[0].dataEntries[0];
        value.found = true;
        value.basicType = int(data.typeCode);
        if (data.value)
            value.bytes.assign(data.value, data.value + data.valueSize);
    }
    MP4ItmfFreeItemList(list);
    return value;
}

}  // namespace vantrel::test::tags

namespace vantrel::test::tags {

// The library's log lines at level 1 while it lives, as texts (the handler
// and the verbosity before it come back afterwards).
class ErrorLog {
public:
    ErrorLog() : capture_(MP4_LOG_ERROR) {}

    std::vector<std::string> lines() const { return capture_.errors(); }
    std::string all() const
    {
        std::string out;
        for (const std::string& line : lines())
            out += line + "\n";
        return out;
    }

private:
    LogCapture capture_;
};

// ffmpeg's frame sums of the audio and video streams as stored, to show that
// a tag change left the media alone (cover art, which ffmpeg shows as
// picture streams, is left out).
inline std::string frameSums(const std::string& path)
{
    return packetSumLines(path, {"0:a?", "0:V?"});
}

// A tags record for the length of a scope.
struct TagsRecord {
    const MP4Tags* tags = MP4TagsAlloc();
    TagsRecord() { EXPECT_NE(tags, nullptr); }
    ~TagsRecord() { MP4TagsFree(tags); }
    TagsRecord(const TagsRecord&) = delete;
    TagsRecord& operator=(const TagsRecord&) = delete;
};

// Fetches the tags of a file opened for reading.
inline bool fetchFrom(const MP4Tags* tags, const std::string& path)
{
    MP4FileRef file = MP4Read(path.c_str());
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return false;
    }
    bool fetched = MP4TagsFetch(tags, file);
    MP4Close(file, 0);
    return fetched;
}

// Opens for modification, stores the record and closes: true when all three worked.
inline bool storeInto(const MP4Tags* tags, const std::string& path)
{
    MP4FileRef file = MP4Modify(path.c_str());
    if (!file) {
        ADD_FAILURE() << "cannot modify " << path;
        return false;
    }
    bool stored = MP4TagsStore(tags, file);
    bool closed = MP4Close(file, 0);
    return stored && closed;
}

}  // namespace vantrel::test::tags

namespace vantrel::test::tags {

// One of the 70 items of the record as mutagen prints it: a text as it is, a
// number in decimal, a pair as "index/total"; "" when the field is null.
struct RecordItem {
    const char* code;
    std::string (*render)(const MP4Tags&);
};

#define VANTREL_TEXT_ITEM(code, field) \
    RecordItem { code, [](const MP4Tags& t) { return t.field ? std::string(t.field) : std::string(); } }
#define VANTREL_NUMBER_ITEM(code, field) \
    RecordItem { code, [](const MP4Tags& t) { return t.field ? std::to_string(*t.field) : std::string(); } }
#define VANTREL_PAIR_ITEM(code, field)                                                                    \
    RecordItem                                                                                            \
    {                                                                                                     \
        code, [](const MP4Tags& t) {                                                                      \
            return t.field ? std::to_string(t.field->index) + "/" + std::to_string(t.field->total)        \
                           : std::string();                                                               \
        }                                                                                                 \
    }

inline const std::vector<RecordItem>& recordItems()
{
    static const std::vector<RecordItem> items = {
        VANTREL_TEXT_ITEM("\xA9nam", name),
        VANTREL_TEXT_ITEM("\xA9" "ART", artist),
        VANTREL_TEXT_ITEM("aART", albumArtist),
        VANTREL_TEXT_ITEM("\xA9" "alb", album),
        VANTREL_TEXT_ITEM("\xA9grp", grouping),
        VANTREL_TEXT_ITEM("\xA9wrt", composer),
        VANTREL_TEXT_ITEM("\xA9" "cmt", comments),
        VANTREL_TEXT_ITEM("\xA9gen", genre),
        VANTREL_NUMBER_ITEM("gnre", genreType),
        VANTREL_TEXT_ITEM("\xA9" "day", releaseDate),
        VANTREL_PAIR_ITEM("trkn", track),
        VANTREL_PAIR_ITEM("disk", disk),
        VANTREL_NUMBER_ITEM("tmpo", tempo),
        VANTREL_NUMBER_ITEM("cpil", compilation),
        VANTREL_TEXT_ITEM("\xA9st3", trackSubTitle),
        VANTREL_TEXT_ITEM("\xA9" "des", songDescription),
        VANTREL_TEXT_ITEM("\xA9" "ard", artDirector),
        VANTREL_TEXT_ITEM("\xA9" "arg", arranger),
        VANTREL_TEXT_ITEM("\xA9" "aut", lyricist),
        VANTREL_TEXT_ITEM("\xA9" "cak", acknowledgement),
        VANTREL_TEXT_ITEM("\xA9" "con", conductor),
        VANTREL_TEXT_ITEM("\xA9lnt", linearNotes),
        VANTREL_TEXT_ITEM("\xA9mak", recordCompany),
        VANTREL_TEXT_ITEM("\xA9ope", originalArtist),
        VANTREL_TEXT_ITEM("\xA9phg", phonogramRights),
        VANTREL_TEXT_ITEM("\xA9prd", producer),
        VANTREL_TEXT_ITEM("\xA9prf", performer),
        VANTREL_TEXT_ITEM("\xA9pub", publisher),
        VANTREL_TEXT_ITEM("\xA9sne", soundEngineer),
        VANTREL_TEXT_ITEM("\xA9sol", soloist),
        VANTREL_TEXT_ITEM("\xA9src", credits),
        VANTREL_TEXT_ITEM("\xA9thx", thanks),
        VANTREL_TEXT_ITEM("\xA9url", onlineExtras),
        VANTREL_TEXT_ITEM("\xA9xpd", executiveProducer),
        VANTREL_TEXT_ITEM("tvsh", tvShow),
        VANTREL_TEXT_ITEM("tvnn", tvNetwork),
        VANTREL_TEXT_ITEM("tven", tvEpisodeID),
        VANTREL_NUMBER_ITEM("tvsn", tvSeason),
        VANTREL_NUMBER_ITEM("tves", tvEpisode),
        VANTREL_TEXT_ITEM("desc", description),
        VANTREL_TEXT_ITEM("ldes", longDescription),
        VANTREL_TEXT_ITEM("sdes", seriesDescription),
        VANTREL_TEXT_ITEM("\xA9lyr", lyrics),
        VANTREL_TEXT_ITEM("sonm", sortName),
        VANTREL_TEXT_ITEM("soar", sortArtist),
        VANTREL_TEXT_ITEM("soaa", sortAlbumArtist),
        VANTREL_TEXT_ITEM("soal", sortAlbum),
        VANTREL_TEXT_ITEM("soco", sortComposer),
        VANTREL_TEXT_ITEM("sosn", sortTVShow),
        VANTREL_TEXT_ITEM("cprt", copyright),
        VANTREL_TEXT_ITEM("\xA9too", encodingTool),
        VANTREL_TEXT_ITEM("\xA9" "enc", encodedBy),
        VANTREL_TEXT_ITEM("purd", purchaseDate),
        VANTREL_NUMBER_ITEM("itnu", iTunesU),
        VANTREL_NUMBER_ITEM("pcst", podcast),
        VANTREL_TEXT_ITEM("keyw", keywords),
        VANTREL_TEXT_ITEM("catg", category),
        VANTREL_NUMBER_ITEM("hdvd", hdVideo),
        VANTREL_NUMBER_ITEM("stik", mediaType),
        VANTREL_NUMBER_ITEM("rtng", contentRating),
        VANTREL_NUMBER_ITEM("pgap", gapless),
        VANTREL_TEXT_ITEM("apID", iTunesAccount),
        VANTREL_NUMBER_ITEM("akID", iTunesAccountType),
        VANTREL_NUMBER_ITEM("sfID", iTunesCountry),
        VANTREL_NUMBER_ITEM("cnID", contentID),
        VANTREL_NUMBER_ITEM("atID", artistID),
        VANTREL_NUMBER_ITEM("plID", playlistID),
        VANTREL_NUMBER_ITEM("geID", genreID),
        VANTREL_NUMBER_ITEM("cmID", composerID),
        VANTREL_TEXT_ITEM("xid ", xid),
    };
    return items;
}

#undef VANTREL_TEXT_ITEM
#undef VANTREL_NUMBER_ITEM
#undef VANTREL_PAIR_ITEM

}  // namespace vantrel::test::tags
