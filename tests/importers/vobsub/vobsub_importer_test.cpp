// VobSub pairs: the index's sections, the palette record, the time line of
// samples (gaps, overlaps), subpictures cut out of literal program-stream
// packs, and a two-language pair made by ffmpeg and mkvextract read back by
// ffmpeg from the MP4 the file object writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <unistd.h>

#include "framework/model/KRSubtitleTrack.h"
#include "importers/vobsub/KRVobSubImporter.h"
#include "tests/importers/standalone_test_support.h"
#include "support/pgs_writer.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// ---- The index ---------------------------------------------------------------------------------------

const char* const kHeader =
    "# VobSub index file, v7 (do not modify this line!)\n"
    "size: 720x480\n"
    "palette: 000000, ffffff, 808080, ff0000, 00ff00, 0000ff, 111111, 222222, 333333, 444444, "
    "555555, 666666, 777777, 888888, 999999, aaaaaa\n";

// Both sections are parsed from one string, with a data size of 0x2000 passed beside it, so no
// file is involved. Expected values below cover what the sections share, what each keeps for
// itself, and how delays and odd positions change a sample.
TEST(VobSubIndex, SectionsShareTheHeaderAndTakeTheirSamples)
{
    const QString text = QString::fromUtf8(kHeader) +
                         "\n"
                         "id: en, index: 0\n"
                         "timestamp: 00:00:01:000, filepos: 000000000\n"
                         "timestamp: 00:00:02:500, filepos: 000000800\n"
                         "# a comment\n"
                         "id: fr, index: 1\n"
                         "delay: 00:00:01:000\n"
                         "timestamp: 00:00:03:000, filepos: 000001000\n"
                         "timestamp: 00:00:04:000, filepos: 0000ffffff\n"
                         "delay: -00:00:00:500\n"
                         "timestamp: 00:00:05:000, filepos: 000001800\n"
                         "timestamp: 00:00:06:000\n"
                         "size: 1x1\n";
    // The second argument is the size of the data file and caps positions: ffffff in the fr
    // section is far above 0x2000 and comes back as 0x2000.
    const std::vector<VNVobSubTrack> tracks = parseVobSubIndex(text, 0x2000);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].language, "en");
    EXPECT_EQ(tracks[0].index, 0);
    EXPECT_EQ(tracks[1].language, "fr");
    EXPECT_EQ(tracks[1].index, 1);
    // Only lines before the first id line are shared. The "size: 1x1" at the end of the fr section
    // is not added, which is why both lists stay equal and stay at two lines.
    EXPECT_EQ(tracks[0].privateData, tracks[1].privateData);
    EXPECT_EQ(tracks[0].privateData.size(), 2);  // size and palette: not the comment

    // Reduces a track to pairs of time in milliseconds and byte offset, so that a whole section
    // can be compared in one expectation.
    auto samples = [](const VNVobSubTrack& t) {
        std::vector<std::pair<int64_t, int64_t>> s;
        for (const auto& x : t.samples)
            s.emplace_back(x.timeStamp, x.fileOffset);
        return s;
    };
    using P = std::vector<std::pair<int64_t, int64_t>>;
    // Positions are hexadecimal: 000000800 is byte 2048. No delay line stands in this section, so
    // 00:00:02:500 stays 2500.
    EXPECT_EQ(samples(tracks[0]), (P{{1000, 0}, {2500, 0x800}}));
    // The delay shifts what follows it; a position past the data file is
    // held at its end; a line without a position is no sample.
    EXPECT_EQ(samples(tracks[1]), (P{{4000, 0x1000}, {5000, 0x2000}, {4500, 0x1800}}));
    // A track's duration is the time of its last listed sample, not the greatest one: fr holds
    // 4000, 5000, 4500 and reports 4500. That 4500 also shows that a second delay replaces the
    // first, as 5000 - 500; adding both would give 5500.
    EXPECT_EQ(tracks[0].duration, 2500);
    EXPECT_EQ(tracks[1].duration, 4500);
}

// Oversized words and numbers must neither stop the parser nor lose the lines after them. Each
// timestamp line has a different defect except the last, which is well formed.
TEST(VobSubIndex, HostileLinesAreReadWithinBounds)
{
    const QString longWord(100000, u'x');
    const QString text = "id: " + longWord + ", index: 99999999999999\n"
                         "timestamp: " + longWord + ", filepos: " + QString(5000, u'f') + "\n"
                         "timestamp: 00:00:01:000, filepos: zz\n"
                         "timestamp: 00:00:01:000, filepos: 10\n";
    // With a data size of 100, the position of 5000 hex digits has to be held at 100 rather than
    // wrap to some small number.
    const std::vector<VNVobSubTrack> tracks = parseVobSubIndex(text, 100);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].language.size(), longWord.size());
    // Three timestamp lines give two samples: "zz" is no hexadecimal number, so its line is
    // dropped, whereas an unreadable time keeps its line and counts as 0.
    ASSERT_EQ(tracks[0].samples.size(), 2u);
    EXPECT_EQ(tracks[0].samples[0].timeStamp, 0);  // an unreadable time
    EXPECT_EQ(tracks[0].samples[0].fileOffset, 100);
    // Position "10" is hexadecimal as well, hence 16.
    EXPECT_EQ(tracks[0].samples[1].fileOffset, 16);
}

TEST(VobSubIndex, ThePaletteRecordHoldsTheLastPaletteLine)
{
    // Joins every four bytes of the record into one number, lowest byte first, so that an entry
    // can be compared with the colour as the index writes it.
    auto record = [](const QStringList& lines) {
        const QByteArray r = vobSubPaletteRecord(lines);
        std::vector<uint32_t> words;
        // The cast to uint8_t comes before widening because char may be signed: 0xFF would
        // otherwise become 0xFFFFFFFF and spill into the other three bytes. The loop condition
        // leaves out an incomplete group at the end.
        for (qsizetype i = 0; i + 4 <= r.size(); i += 4)
            words.push_back(uint32_t(uint8_t(r[i])) | uint32_t(uint8_t(r[i + 1])) << 8 |
                            uint32_t(uint8_t(r[i + 2])) << 16 | uint32_t(uint8_t(r[i + 3])) << 24);
        return words;
    };
    // Without a palette line the record is empty, which is different from sixteen zero entries.
    EXPECT_TRUE(vobSubPaletteRecord({"size: 720x480"}).isEmpty());
    const auto full = record(QString::fromUtf8(kHeader).split(u'\n'));
    ASSERT_EQ(full.size(), 16u);
    EXPECT_EQ(full[1], 0xFFFFFFu);
    EXPECT_EQ(full[3], 0xFF0000u);
    EXPECT_EQ(full[15], 0xAAAAAAu);
    // Fewer than sixteen values: the rest are 0.
    const auto shortLine = record({"palette: 123456, abcdef", "palette: 00ff00, 0000ff, 10"});
    // The second palette line replaces the first as a whole. Its third value, 10, is read as
    // hexadecimal 0x10, and entry 3 is 0 although only thirteen values are absent, because the
    // record keeps its full length of sixteen.
    ASSERT_EQ(shortLine.size(), 16u);
    EXPECT_EQ(shortLine[0], 0x00FF00u);
    EXPECT_EQ(shortLine[1], 0x0000FFu);
    EXPECT_EQ(shortLine[2], 0x10u);
    EXPECT_EQ(shortLine[3], 0u);
}

// ---- The time line -----------------------------------------------------------------------------------

struct Placed {
    // Times are in milliseconds. A sample is described by start and length, not by start and end,
    // so a subpicture from 1000 to 1500 is written {1000, 500, false}.
    int64_t begin, duration;
    bool empty;
    // Memberwise equality is what lets EXPECT_EQ compare whole vectors of these.
    bool operator==(const Placed&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Placed. With it a failed comparison prints "1000+500 gap" instead of raw bytes.
void PrintTo(const Placed& p, std::ostream* os)
{
    *os << p.begin << "+" << p.duration << (p.empty ? " gap" : "");
}

TEST(VobSubTimeline, GapsAreFilledAndOverlapsCut)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> subpictures;  // begin, end
        std::vector<Placed> samples;
    };
    // In "inside", the second subpicture would be moved to 3000, where the first ends, but it ends
    // at 2500 itself and so vanishes. In "same begin" the second is moved from 1000 to 2000 and
    // keeps the 1000 ms up to its end at 3000. A negative begin is cut to 0, so -500 to 700 leaves
    // 700 ms.
    const Case cases[] = {
        {"gaps before and between", {{1000, 2000}, {4000, 5000}},
         {{0, 1000, true}, {1000, 1000, false}, {2000, 2000, true}, {4000, 1000, false}}},
        {"back to back", {{0, 1000}, {1000, 1500}}, {{0, 1000, false}, {1000, 500, false}}},
        // The earlier one ends where the later one begins: no gap.
        {"overlap", {{1000, 6120}, {3000, 4024}}, {{0, 1000, true}, {1000, 2000, false}, {3000, 1024, false}}},
        // The later one begins no later than the earlier: it starts where
        // that one ends, or goes when it ends there too.
        {"same begin", {{1000, 2000}, {1000, 3000}}, {{0, 1000, true}, {1000, 1000, false}, {2000, 1000, false}}},
        {"inside", {{1000, 3000}, {500, 2500}}, {{0, 1000, true}, {1000, 2000, false}}},
        {"before the start", {{-500, 700}}, {{0, 700, false}}},
    };
    for (const Case& c : cases) {
        // The timeline carries the end of what came before from one call to the next, so each case
        // needs its own.
        VobSubTimeline timeline;
        std::vector<Placed> placed;
        // One call can yield several samples, such as a gap and a subpicture, or none at all. They
        // are gathered in order of arrival, and the end result does not depend on which call
        // delivered them.
        auto take = [&](const std::vector<VobSubTimedSample>& s) {
            for (const auto& x : s)
                placed.push_back({x.begin, x.duration, x.unit.isEmpty()});
        };
        // Every real sample gets the same non-empty bytes, so an empty unit can only be a gap the
        // timeline put in.
        for (const auto& [begin, end] : c.subpictures)
            take(timeline.add(begin, end, QByteArray("unit")));
        // How long a subpicture lasts can depend on the one after it, so the samples are complete
        // only after finish has been called.
        take(timeline.finish());
        EXPECT_EQ(placed, c.samples) << c.name;
    }
}

// ---- Literal subpictures -----------------------------------------------------------------------------

// A subpicture unit with a start control sequence at `startDelay` and, when
// given, a stop sequence at `stopDelay` (delays in 1024/90 ms units).
std::vector<uint8_t> makeUnit(uint16_t startDelay, std::optional<uint16_t> stopDelay, size_t pixels = 8)
{
    // Four bytes of header, filled in at the end, then filler standing where the pixel data goes.
    // The control sequences begin right after it: with 8 filler bytes at offset 12.
    std::vector<uint8_t> u(4 + pixels, 0x11);
    const size_t first = u.size();
    // Writes a 16-bit value, high byte first, over two bytes that must already exist; it does not
    // grow the vector. That is why zeros are inserted before each call.
    auto be16 = [&](size_t at, uint16_t v) {
        u[at] = uint8_t(v >> 8);
        u[at + 1] = uint8_t(v);
    };
    const std::vector<uint8_t> commands = {0x03, 0x01, 0x23, 0x04, 0xFF, 0xF0, 0x05, 0, 0, 0, 0, 0, 0,
                                           0x06, 0, 4, 0, 6, 0x01, 0xFF};
    // The offset of the stop sequence is worked out before it is written: 4 bytes of delay and
    // link plus 20 of commands. With 8 filler bytes it is 12 + 24 = 36.
    const size_t second = first + 4 + commands.size();
    u.insert(u.end(), {0, 0, 0, 0});
    be16(first, startDelay);
    // The second word of a sequence links to the next one. The last sequence links to itself, so
    // without a stop delay the first sequence points at its own offset.
    be16(first + 2, uint16_t(stopDelay ? second : first));
    u.insert(u.end(), commands.begin(), commands.end());
    if (stopDelay) {
        u.insert(u.end(), {0, 0, 0, 0, 0x02, 0xFF});
        be16(second, *stopDelay);
        be16(second + 2, uint16_t(second));
    }
    // The total size can be stored only now that nothing more is appended: 42 bytes with a stop
    // sequence and 8 filler bytes, 36 without. Sizes and offsets have 16 bits, so a unit has to
    // stay below 65536 bytes.
    be16(0, uint16_t(u.size()));
    be16(2, uint16_t(first));
    return u;
}

// The unit in program-stream packs: a pack header and a private stream 1
// packet of substream `substream` per piece of at most `piece` bytes.
std::vector<uint8_t> packUnit(const std::vector<uint8_t>& unit, int substream = 0, size_t piece = 2000)
{
    std::vector<uint8_t> out;
    // The piece size must be above 0, or the loop would not advance. A unit of 6034 bytes gives
    // pieces of 2000, 2000, 2000 and 34.
    for (size_t at = 0; at < unit.size(); at += piece) {
        const size_t n = std::min(piece, unit.size() - at);
        const uint8_t pack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0x03, 0xFF, 0xF8};
        out.insert(out.end(), pack, pack + 14);
        // The length field counts what follows it: 3 bytes of flags and header size, 5 of time
        // stamp, 1 for the substream number, then the piece. A piece of 2000 gives 2009, stored as
        // 0x07 0xD9.
        const size_t length = 3 + 5 + 1 + n;
        // Each packet repeats the same five time stamp bytes, so the times the tests expect can
        // come only from the index. Pack header and packet header add 29 bytes to a piece, which
        // makes 71 bytes of a 42-byte unit.
        const uint8_t pes[] = {0, 0, 1, 0xBD, uint8_t(length >> 8), uint8_t(length), 0x81, 0x80, 5,
                               0x21, 0, 1, 0, 1, uint8_t(0x20 + substream)};
        out.insert(out.end(), pes, pes + sizeof pes);
        out.insert(out.end(), unit.begin() + at, unit.begin() + at + n);
    }
    return out;
}

struct Subpicture {
    const char* time;
    // An entry without a unit still gets an index line and 40 bytes of data, but these hold no
    // pack start code.
    std::vector<uint8_t> unit;  // empty: no data (a damaged entry)
};

// Writes an index of one section and its data file; answers the index path.
std::string writePair(const TempDir& dir, const std::vector<Subpicture>& subpictures, const char* extra = "")
{
    std::vector<uint8_t> sub;
    std::ostringstream idx;
    // The extra text goes in front of the id line, so a delay given there is already in force when
    // the section starts.
    idx << kHeader << extra << "id: en, index: 0\n";
    for (const Subpicture& s : subpictures) {
        char line[96];
        // The position is taken before the data is appended, so it is where this subpicture
        // starts. It is printed in hexadecimal: after one packed unit of 71 bytes the next line
        // says 000000047.
        std::snprintf(line, sizeof line, "timestamp: %s, filepos: %09zx\n", s.time, sub.size());
        idx << line;
        const std::vector<uint8_t> packed = s.unit.empty() ? std::vector<uint8_t>(40, 0xEE) : packUnit(s.unit);
        sub.insert(sub.end(), packed.begin(), packed.end());
    }
    // Index and data file differ only in their extension. Just the index path is returned, and the
    // importer has to find the other file from it.
    writeFile(dir.file("subs.idx"), idx.str());
    writeFile(dir.file("subs.sub"), sub);
    return dir.file("subs.idx");
}

TEST(VobSubImporter, SubpicturesBecomeSamplesWithEmptySamplesBetween)
{
    // 450 units of 1024/90 ms are 5120 ms; 90 are 1024 ms.
    const std::vector<uint8_t> fiveSeconds = makeUnit(0, 450);
    // The start delay counts as well as the stop delay: at an index time of 1000 this unit is
    // shown from 1512 to 2536, so its sample is 1024 ms long and not 1536.
    const std::vector<uint8_t> large = makeUnit(45, 135, 6000);  // 512 ms to 1536 ms, in four packs
    struct Case {
        const char* name;
        std::vector<Subpicture> subpictures;
        const char* extra;
        std::vector<Placed> samples;
    };
    // In "damaged entry skipped" the entry at 2000 leaves no trace: the first subpicture ends at
    // 1000 + 1024 = 2024, and one gap of 1976 ms reaches to 4000. In "no stop" the dropped last
    // entry adds no gap either, so the track ends at 4024.
    const Case cases[] = {
        {"stop delay", {{"00:00:10:000", fiveSeconds}}, "", {{0, 10000, true}, {10000, 5120, false}}},
        {"delay line", {{"00:00:10:000", fiveSeconds}}, "delay: 00:00:01:000\n",
         {{0, 11000, true}, {11000, 5120, false}}},
        {"several packs", {{"00:00:01:000", large}}, "", {{0, 1512, true}, {1512, 1024, false}}},
        // Without a stop command a subpicture lasts until the next one; the
        // last one without it is dropped.
        {"no stop", {{"00:00:01:000", makeUnit(0, {})}, {"00:00:03:000", makeUnit(0, 90)}, {"00:00:09:000", makeUnit(0, {})}},
         "", {{0, 1000, true}, {1000, 2000, false}, {3000, 1024, false}}},
        {"overlap", {{"00:00:01:000", fiveSeconds}, {"00:00:03:000", makeUnit(0, 90)}}, "",
         {{0, 1000, true}, {1000, 2000, false}, {3000, 1024, false}}},
        {"damaged entry skipped", {{"00:00:01:000", makeUnit(0, 90)}, {"00:00:02:000", {}}, {"00:00:04:000", makeUnit(0, 90)}},
         "", {{0, 1000, true}, {1000, 1024, false}, {2024, 1976, true}, {4000, 1024, false}}},
    };
    for (const Case& c : cases) {
        // The file names are fixed, so each case writes into a directory of its own.
        TempDir dir;
        const auto importer = importerFor(writePair(dir, c.subpictures, c.extra));
        ASSERT_TRUE(importer) << c.name;
        const auto samples = readAllSamples(importer)[0];
        std::vector<Placed> placed;
        for (const auto& s : samples) {
            // A gap is stored as two zero bytes, not as a sample of no bytes; that pair is what
            // marks a sample as empty here.
            placed.push_back({int64_t(s.timestamp), int64_t(s.duration), s.data == std::vector<uint8_t>{0, 0}});
            EXPECT_TRUE(s.sync);
        }
        EXPECT_EQ(placed, c.samples) << c.name;
        // Each subpicture sample is its unit, exactly.
        for (const auto& s : samples) {
            if (s.data.size() <= 2)
                continue;
            // Gaps and dropped entries shift the positions, so sample and entry numbers do not
            // match. The bytes are therefore looked up among all units of the case.
            bool known = false;
            for (const Subpicture& sp : c.subpictures)
                known = known || s.data == sp.unit;
            EXPECT_TRUE(known) << c.name << ": a sample of " << s.data.size() << " bytes";
        }
    }
}

TEST(VobSubImporter, OffersOneTrackPerSectionWithItsPalette)
{
    TempDir dir;
    // Both sections name the same position, so one packed unit serves two tracks and only language
    // and time tell them apart.
    writeFile(dir.file("two.idx"), std::string(kHeader) +
                                       "id: de, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n"
                                       "id: ja, index: 1\ntimestamp: 00:00:02:000, filepos: 000000000\n");
    writeFile(dir.file("two.sub"), packUnit(makeUnit(0, 90)));
    const auto importer = importerFor(dir.file("two.idx"));
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->tracks().size(), 2u);
    const char* languages[] = {"German", "Japanese"};
    for (uint32_t i = 0; i < 2; ++i) {
        const KRTrack& track = *importer->tracks()[i];
        EXPECT_EQ(track.Id(), i);
        EXPECT_EQ(track.format(), "VobSub");
        EXPECT_EQ(track.language(), languages[i]);
        // Both tracks carry the same alternate group, which marks them as alternatives of which a
        // player shows one.
        EXPECT_EQ(track.alternate_group(), 2u);
        // As in the parser, the duration is the time of the section's last entry: 1000 and 2000,
        // without the 1024 ms for which the subpicture is shown.
        EXPECT_EQ(track.duration(), 1000u * (i + 1));
        importer->tracks()[i]->setSourceId(i);
        const QByteArray record = importer->magicCookieForTrack(track);
        // Sixteen palette entries of four bytes. Byte 4 opens the second entry, ffffff, while the
        // first entry is all zero, so 0xFF there shows that the header's palette arrived in its
        // order.
        ASSERT_EQ(record.size(), 64);
        EXPECT_EQ(uint8_t(record[4]), 0xFF);
    }
}

TEST(VobSubImporter, AnIndexWithoutItsDataFileOrSectionsFailsWithCode100)
{
    TempDir dir;
    // This index is complete but has no data file beside it. The next one has its data file but no
    // id line, and missing.idx is never written; all three must end in the same error.
    writeFile(dir.file("lonely.idx"), std::string(kHeader) + "id: en, index: 0\n");
    writeFile(dir.file("empty.idx"), std::string(kHeader));
    writeFile(dir.file("empty.sub"), std::string());
    for (const char* name : {"lonely.idx", "empty.idx", "missing.idx"}) {
        // Declared inside the loop so that an error left by one name cannot satisfy the check of
        // the next.
        KRError error;
        EXPECT_EQ(createImporter<KRVobSubImporter>(QUrl::fromLocalFile(QString::fromStdString(dir.file(name))), &error),
                  nullptr)
            << name;
        EXPECT_EQ(error.code(), KRErrorFile) << name;
        EXPECT_EQ(error.localizedRecoverySuggestion(), "The file is not a idx file, or it does not contain any subtitles.");
    }
}

TEST(VobSubImporter, ReadsEachSubpictureByItsRangeInAHugeDataFile)
{
    // Far past the subpictures the data file is a hole of 3 GiB: a reader
    // that took the whole file, or the whole rest of it for the last
    // subpicture, would not get through.
    TempDir dir;
    const std::string idx = writePair(dir, {{"00:00:01:000", makeUnit(0, 90)}, {"00:00:03:000", makeUnit(0, 90)}});
    // Truncating to a greater length extends the file without storing the new bytes. The cast
    // comes before the shift because 3 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(dir.file("subs.sub").c_str(), off_t(3) << 30), 0);
    const auto importer = importerFor(idx);
    ASSERT_TRUE(importer);
    const auto samples = readAllSamples(importer)[0];
    // Gap, subpicture, gap, subpicture: 0 to 1000, to 2024, to 3000, to 4024. The last one ends by
    // its own stop delay, however much data follows it.
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[3].timestamp, 3000u);
    EXPECT_EQ(samples[3].duration, 1024u);
}

// ---- Against ffmpeg ------------------------------------------------------------------------------------

struct FramePacket {
    int64_t ptsMs;
    uint64_t size;
    std::string md5;
};

// ffmpeg's packets of every stream of a file, by stream index, with the
// file's own times (not moved to start at 0).
std::map<int, std::vector<FramePacket>> framePackets(const std::string& path)
{
    // The framemd5 output has header lines starting with '#', then one comma-separated line per
    // packet, with times in units of the stream's time base.
    const std::string out = ffmpegOutput({"-copyts", "-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"});
    std::map<int, std::pair<int64_t, int64_t>> timeBase;
    std::map<int, std::vector<FramePacket>> packets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int stream = 0;
        long long num = 0, den = 0;
        // This test has to come before the one that skips '#' lines, as the time base is itself
        // such a line. "#tb 0: 1/1000" stores {1, 1000} for stream 0.
        if (std::sscanf(line.c_str(), "#tb %d: %lld/%lld", &stream, &num, &den) == 3) {
            timeBase[stream] = {num, den};
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream parts(line);
        // The columns are padded with blanks, which are cut off in front so that the hash compares
        // equal whatever its column width.
        for (std::string x; std::getline(parts, x, ',');)
            f.push_back(x.substr(x.find_first_not_of(' ')));
        if (f.size() < 6)
            continue;
        stream = std::stoi(f[0]);
        const auto [n, d] = timeBase[stream];
        // Columns 2, 4 and 5 are presentation time, size and hash. Multiplying before dividing
        // keeps the milliseconds: 90000 in units of 1/90000 gives 1000. The rest of the division
        // is dropped, so times can be off by up to 1 ms. The time base line has to come first, or
        // the divisor would be 0.
        packets[stream].push_back({std::stoll(f[2]) * 1000 * n / d, std::stoull(f[4]), f[5]});
    }
    return packets;
}

TEST(VobSubAgainstFfmpeg, TwoLanguagesGiveTwoTracksWithTheSamePacketsAndTimes)
{
    TempDir dir;
    // The second and third English cues touch at 6000, so that pair must come out without a gap,
    // while the other cues are apart. Both languages begin after 0.
    const std::vector<PgsCue> english = {{1000, 2500, "Hello there"}, {4000, 6000, "Second sentence"},
                                         {6000, 7000, "Right after"}, {9500, 11000, "The last one"}};
    const std::vector<PgsCue> french = {{500, 1500, "Bonjour"}, {3000, 5200, "Deuxieme phrase"},
                                        {8000, 9000, "La fin"}};
    ASSERT_TRUE(writePgsFile(dir.file("en.sup"), english));
    ASSERT_TRUE(writePgsFile(dir.file("fr.sup"), french));
    // The pair is built in steps: ffmpeg turns both streams into DVD subtitles in one Matroska
    // file, mkvextract writes an index and data file per track, and the script joins these into a
    // single pair.
    ffmpegOutput({"-copyts", "-i", dir.file("en.sup"), "-i", dir.file("fr.sup"), "-map", "0", "-map", "1", "-c:s", "dvdsub",
                  "-metadata:s:0", "language=eng", "-metadata:s:1", "language=fre", dir.file("both.mkv")});
    const CommandResult extract = run({"mkvextract", dir.file("both.mkv"), "tracks", "0:" + dir.file("en.idx"),
                                       "1:" + dir.file("fr.idx")});
    ASSERT_EQ(extract.exitCode, 0) << extract.out << extract.err;
    const CommandResult merge = run({VANTREL_PYTHON, std::string(VANTREL_SOURCE_DIR) + "/tests/fixtures/vobsub_merge.py",
                                     dir.file("pair.idx"), dir.file("en.idx"), dir.file("fr.idx")});
    ASSERT_EQ(merge.exitCode, 0) << merge.err;

    const auto importer = importerFor(dir.file("pair.idx"));
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->tracks().size(), 2u);
    EXPECT_EQ(importer->tracks()[0]->language(), "English");
    EXPECT_EQ(importer->tracks()[1]->language(), "French");

    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(dir.file("pair.idx"), mp4, &why)) << why;

    // ffmpeg reads the same pair directly, which gives the reference for packets and times
    // independent of the importer.
    const auto theirs = framePackets(dir.file("pair.idx"));
    const auto ours = framePackets(mp4);
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_EQ(ours.size(), 2u);
    const std::vector<PgsCue>* cues[] = {&english, &french};
    for (int stream = 0; stream < 2; ++stream) {
        const std::vector<FramePacket>& all = ours.at(stream);
        std::vector<FramePacket> shown;
        // Holds the start of the preceding packet, so the check below asks that times do not run
        // backwards, with 1 ms allowed for rounding.
        int64_t previousEnd = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            // Samples follow each other; the 2-byte ones are the gaps.
            EXPECT_GE(all[i].ptsMs, previousEnd - 1) << "stream " << stream << " packet " << i;
            if (all[i].size > 2)
                shown.push_back(all[i]);
            else if (i + 1 < all.size())
                EXPECT_GT(all[i + 1].size, 2u) << "two gaps in a row, stream " << stream;
            previousEnd = all[i].ptsMs;
        }
        // With the gaps taken out, the packets shown line up one to one with ffmpeg's packets and
        // with the cues. The counts are asserted first because the loop indexes all three lists by
        // the same number.
        const std::vector<FramePacket>& expected = theirs.at(stream);
        ASSERT_EQ(shown.size(), expected.size()) << "stream " << stream;
        ASSERT_EQ(shown.size(), cues[stream]->size()) << "stream " << stream;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].md5, expected[i].md5) << "stream " << stream << " subpicture " << i;
            EXPECT_EQ(shown[i].size, expected[i].size) << "stream " << stream << " subpicture " << i;
            EXPECT_NEAR(shown[i].ptsMs, expected[i].ptsMs, 1) << "stream " << stream << " subpicture " << i;
            // Comparing with the cue as well catches a shift that ffmpeg's reading of the index
            // would share.
            EXPECT_NEAR(shown[i].ptsMs, (*cues[stream])[i].startMs, 1) << "stream " << stream << " subpicture " << i;
        }
    }
}

// An index of many sections: every section becomes its own MP4 track, in
// the index's order, holding its own subpicture at its own time.
TEST(VobSubAgainstFfmpeg, ManySectionsGiveOneTrackEachWithItsOwnSubpicture)
{
    // The multiplier 37 used below has no common factor with 60, so the sections take each second
    // from 1 to 60 exactly once. Another count has to keep that property for the times to stay
    // distinct.
    constexpr int sections = 60;
    TempDir dir;
    std::vector<uint8_t> sub;
    std::ostringstream idx;
    idx << kHeader;
    std::vector<std::vector<uint8_t>> units;
    for (int i = 0; i < sections; ++i) {
        // Units of their own sizes, at times that run back and forth.
        units.push_back(makeUnit(0, 90, size_t(8 + i)));
        // The times run 1, 38, 15 and so on. Section 47 reaches second 60, which the index has to
        // write as minute 1, second 0; hence the division and remainder below.
        const int second = 1 + (i * 37) % sections;
        char line[96];
        std::snprintf(line, sizeof line, "id: en, index: %d\ntimestamp: 00:%02d:%02d:000, filepos: %09zx\n", i,
                      second / 60, second % 60, sub.size());
        idx << line;
        // Unit sizes rise from 42 to 101 bytes, one per section. All sections have the same
        // language, so size and time are what identify a track.
        const std::vector<uint8_t> packed = packUnit(units.back());
        sub.insert(sub.end(), packed.begin(), packed.end());
    }
    writeFile(dir.file("many.idx"), idx.str());
    writeFile(dir.file("many.sub"), sub);

    const std::string mp4 = dir.file("many.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(dir.file("many.idx"), mp4, &why)) << why;
    const auto packets = framePackets(mp4);
    ASSERT_EQ(packets.size(), size_t(sections));
    for (int i = 0; i < sections; ++i) {
        SCOPED_TRACE("section " + std::to_string(i));
        const std::vector<FramePacket>& stream = packets.at(i);
        // No section starts at second 0, so each track opens with exactly one gap before its
        // subpicture.
        ASSERT_EQ(stream.size(), 2u) << "a gap, then the subpicture";
        EXPECT_EQ(stream[0].size, 2u);
        EXPECT_EQ(stream[1].size, units[size_t(i)].size());
        // The times are whole seconds, so no rounding tolerance is needed here.
        EXPECT_EQ(stream[1].ptsMs, int64_t(1 + (i * 37) % sections) * 1000);
    }
}

}  // namespace
}  // namespace vantrel::test
