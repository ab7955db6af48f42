// Subtitle and closed-caption tracks: reading and writing the tx3g display
// fields and the forced reference, and the SRT export with its style tags,
// checked against ffmpeg's own SRT of the same track.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRSubtitleTrack.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::run;
using vantrel::test::TempDir;

// High byte first, the byte order of the MP4 fields built here.
QByteArray be16(uint16_t v)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(v >> 8);
    bytes[1] = char(v);
    return bytes;
}

QByteArray be32(uint32_t v)
{
    return be16(uint16_t(v >> 16)) + be16(uint16_t(v));
}

// The size counts the 8 header bytes as well as the payload, so an empty box has size 8. The type
// must have four characters, as that many are read from it.
QByteArray box(const char* type, const QByteArray& payload)
{
    return be32(uint32_t(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// Start is the first styled character and end is one past the last, so {0, 5} covers "Hello". The
// flags are 1 for bold, 2 for italic and 4 for underline.
struct Run {
    uint16_t start, end;
    uint8_t flags;
    rgba_color color;
};

// Writes 12 bytes for each record after a 2-byte count. The count can be given separately to claim
// more records than follow; 0xFFFF stands for the true number.
QByteArray styl(const std::vector<Run>& runs, uint16_t count = 0xFFFF)
{
    QByteArray payload = be16(count == 0xFFFF ? uint16_t(runs.size()) : count);
    for (const Run& r : runs)
        payload += be16(r.start) + be16(r.end) + be16(1) + char(r.flags) + char(18) + char(r.color.r) +
                   char(r.color.g) + char(r.color.b) + char(r.color.a);
    return box("styl", payload);
}

// The leading length covers the text bytes only, and the boxes follow straight after the text.
QByteArray tx3g(const QByteArray& text, const QByteArray& boxes = {})
{
    return be16(uint16_t(text.size())) + text + boxes;
}

// Also passed to the export as the default colour, so white runs get no font tag and red ones do.
const rgba_color kWhite{255, 255, 255, 255};
const rgba_color kRed{255, 0, 0, 255};

// The text of the one cue a sample gives ("" for none), after its time line.
std::string cueText(const QByteArray& sample, std::string* timeLine = nullptr)
{
    // 1000 ticks at a timescale of 1000 make the cue last one second, which the expected time
    // lines rely on.
    const QString srt = srtTextFromTx3gSamples({{sample, 1000}}, 1000, kWhite);
    if (srt.isEmpty())
        return "";
    const QStringList lines = srt.split(u'\n');
    if (timeLine)
        *timeLine = lines.value(1).toStdString();
    QString text = srt.section(u'\n', 2);
    // Takes off just the two line feeds that end a cue, so a line feed belonging to the text stays
    // visible to the checks.
    text.chop(2);
    return text.toStdString();
}

TEST(SrtExport, CueNumbersAndTimesCountOnlySamplesWithText)
{
    // The empty second sample gets no cue number, but its second still passes: "three" is cue 2
    // and starts at 2 seconds. The last sample has 500 ticks, so it ends at 3.5 seconds.
    const QString srt = srtTextFromTx3gSamples(
        {{tx3g("one"), 1000}, {tx3g(""), 1000}, {tx3g("three"), 1000}, {tx3g("four\n"), 500}}, 1000, kWhite);
    EXPECT_EQ(srt.toStdString(),
              "1\n00:00:00,000 --> 00:00:01,000\none\n\n"
              "2\n00:00:02,000 --> 00:00:03,000\nthree\n\n"
              "3\n00:00:03,000 --> 00:00:03,500\nfour\n\n");
}

TEST(SrtExport, StyleRecordsBecomeTags)
{
    struct Case {
        const char* name;
        QByteArray sample;
        const char* text;
    };
    // Runs of the same style are joined when they touch or when one character lies between them:
    // {0, 2} and {3, 8} become one bold stretch that takes in the "c" at 2, while {0, 2} and {5,
    // 8} stay apart. The box cut to 14 bytes keeps its header and count but only 4 of the 12 bytes
    // of its record, so it gives no tag.
    const Case cases[] = {
        {"bold word", tx3g("Hello world", styl({{0, 5, 1, kWhite}})), "<b>Hello</b> world"},
        {"adjacent runs", tx3g("Hello world", styl({{0, 5, 1, kWhite}, {5, 11, 1, kWhite}})), "<b>Hello world</b>"},
        {"a gap of two", tx3g("abcdefghij", styl({{0, 2, 1, kWhite}, {5, 8, 1, kWhite}})),
         "<b>ab</b>cde<b>fgh</b>ij"},
        {"a gap of one", tx3g("abcdefghij", styl({{0, 2, 1, kWhite}, {3, 8, 1, kWhite}})), "<b>abcdefgh</b>ij"},
        {"italic and underline", tx3g("one and two", styl({{0, 3, 2, kWhite}, {8, 11, 4, kWhite}})),
         "<i>one</i> and <u>two</u>"},
        {"colour", tx3g("Hello world", styl({{0, 5, 0, kRed}})), "<font color=\"#ff0000\">Hello</font> world"},
        {"one line feed dropped", tx3g("line\n"), "line"},
        {"of two, one kept", tx3g("line\n\n"), "line\n"},
        {"UTF-16 with a byte-order mark", tx3g(QByteArray("\xFE\xFF\x00H\x00i\x04\x4F", 8)), "Hiя"},
        {"little-endian UTF-16", tx3g(QByteArray("\xFF\xFEH\x00i\x00", 6)), "Hi"},
        {"not UTF-8", tx3g("\xC3\x28"), ""},
        // Fields are held to the sample's bytes.
        {"text length beyond the sample", be16(200) + "Hello", "Hello"},
        {"more records than the box holds", tx3g("Hello world", styl({{0, 5, 1, kWhite}}, 900)),
         "<b>Hello</b> world"},
        {"a record beyond the text", tx3g("Hi", styl({{0, 40, 1, kWhite}})), "Hi"},
        {"a box cut short", tx3g("Hi", styl({{0, 2, 1, kWhite}}).left(14)), "Hi"},
        {"a zero box size ends the scan", tx3g("Hi", be32(0) + "free" + styl({{0, 2, 1, kWhite}})), "Hi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cueText(c.sample), c.text) << c.name;

    // Box sizes below the header end the scan; nothing is read beyond.
    for (uint32_t size = 1; size < 8; size++) {
        // A size from 1 to 7 cannot even cover the header, so stepping by it would land inside the
        // same box; the scan has to stop and leave the text unstyled.
        const QByteArray sample = tx3g("Hi", be32(size) + "styl" + be16(1));
        EXPECT_EQ(cueText(sample), "Hi") << size;
    }
}

TEST(SrtExport, ForcedAndTopPlacedCues)
{
    std::string timeLine;
    // The four numbers are top, left, bottom and right, so this box lies at the upper edge from 0
    // to 40.
    const QByteArray top = box("tbox", be16(0) + be16(0) + be16(40) + be16(320));
    EXPECT_EQ(cueText(tx3g("Sign", top + box("frcd", {})), &timeLine), "Sign");
    // "X1:0" marks the cue as placed at the top and "!!!" marks it as forced; both go on the time
    // line and leave the text alone.
    EXPECT_EQ(timeLine, "00:00:00,000 --> 00:00:01,000 X1:0 !!!");
    // A box that ends exactly at the sample's end is read too.
    EXPECT_EQ(cueText(tx3g("Sign", box("frcd", {})), &timeLine), "Sign");
    EXPECT_EQ(timeLine, "00:00:00,000 --> 00:00:01,000 !!!");
    // A box that starts at 200 is not at the top, so the time line carries no placement mark.
    const QByteArray low = box("tbox", be16(200) + be16(0) + be16(240) + be16(320));
    EXPECT_EQ(cueText(tx3g("Low", low), &timeLine), "Low");
    EXPECT_EQ(timeLine, "00:00:00,000 --> 00:00:01,000");
}

// ffmpeg's SRT of the same mov_text track has the same cues; it breaks
// lines with CR LF, and would drop font colours, so those are set aside.
TEST(SrtExport, AgreesWithFfmpegOnAMovTextTrack)
{
    const std::string path = fixture("file_movie.mp4");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    KRSubtitleTrack track(QUrl::fromLocalFile(QString::fromStdString(path)), 5, file);
    // The file is closed before the export, which therefore has to open the source again by its
    // URL and cannot lean on this handle.
    MP4Close(file, 0);
    EXPECT_EQ(track.format(), QStringLiteral("Tx3g"));
    EXPECT_EQ(track.mediaType(), QStringLiteral("Subtitle Track"));

    TempDir dir;
    const QString out = QString::fromStdString(dir.file("out.srt"));
    KRError error;
    ASSERT_TRUE(track.exportToURL(QUrl::fromLocalFile(out), &error)) << error.localizedDescription().toStdString();
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString ours = QString::fromUtf8(written.readAll());
    // ffmpeg's encoder keeps the faces of the SRT it was made from, not its colours.
    EXPECT_TRUE(ours.contains(QStringLiteral("<b>Hello</b> world"))) << ours.toStdString();
    EXPECT_TRUE(ours.contains(QStringLiteral("<i>Second</i> red\nline two"))) << ours.toStdString();

    const auto ffmpeg = run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:s:0", "-f", "srt", "-"});
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    QString theirs = QString::fromStdString(ffmpeg.out);
    theirs.remove(u'\r');
    QString plain = ours;
    // Only the font tags are taken out, so bold and italic tags, cue numbers and times are still
    // compared exactly.
    plain.remove(QRegularExpression(QStringLiteral("</?font[^>]*>")));
    EXPECT_EQ(plain.toStdString(), theirs.toStdString());
}

TEST(SrtExport, AFileThatCannotBeOpenedGivesNoError)
{
    KRSubtitleTrack track;
    track.setSourceURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/movie.mp4")));
    track.setId(1);
    KRError error;
    TempDir dir;
    EXPECT_FALSE(track.exportToURL(QUrl::fromLocalFile(QString::fromStdString(dir.file("x.srt"))), &error));
    // The export returns false without filling in the error, so a caller has to go by the return
    // value.
    EXPECT_TRUE(error.domain().isEmpty());
}

TEST(SubtitleTrack, DisplayFlagsForcedReferenceAndTextBox)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    auto subs = std::make_shared<KRSubtitleTrack>(url, 5, file);
    EXPECT_FALSE(subs->verticalPlacement());
    subs->setVerticalPlacement(true);
    EXPECT_FALSE(subs->isEdited());  // placement alone marks nothing
    subs->setAllSamplesAreForced(true);
    // The reference points back at track 5 itself, which is enough here because only the id is
    // written.
    auto forced = std::make_shared<KRSubtitleTrack>(url, 5, file);  // any track with an id
    subs->setForcedTrack(forced);
    subs->setTrackWidth(300);
    subs->setTrackHeight(36);
    ASSERT_TRUE(subs->writeToFile(file, nullptr));
    uint64_t flags = 0, bottom = 0;
    ASSERT_TRUE(MP4GetTrackIntegerProperty(file, 5, "mdia.minf.stbl.stsd.tx3g.displayFlags", &flags));
    ASSERT_TRUE(MP4GetTrackIntegerProperty(file, 5, "mdia.minf.stbl.stsd.tx3g.defTextBoxBottom", &bottom));
    // 0x20000000 for the vertical placement and 0x80000000 for all samples forced add up to this
    // value; 0x40000000, for some samples forced, stays clear.
    EXPECT_EQ(flags, 0xA0000000u);
    // The bottom of the default text box follows the track height set above.
    EXPECT_EQ(bottom, 36u);
    uint64_t reference = 0;
    ASSERT_TRUE(MP4GetTrackIntegerProperty(file, 5, "tref.forc.entries.trackId", &reference));
    EXPECT_EQ(reference, 5u);
    // Closing writes the changes to disk, so the second track object below reads what was really
    // stored.
    ASSERT_TRUE(MP4Close(file, 0));

    file = MP4Read(path.c_str());
    KRSubtitleTrack back(url, 5, file);
    EXPECT_TRUE(back.verticalPlacement());
    EXPECT_TRUE(back.allSamplesAreForced());
    EXPECT_FALSE(back.someSamplesAreForced());
    EXPECT_EQ(back.forcedTrackId(), 5u);
    EXPECT_EQ(back.height(), 36u);
    MP4Close(file, 0);
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

// VobSub subtitles are pictures and have no tx3g entry, so the display fields have nowhere to go.
TEST(SubtitleTrack, AVobSubTrackKeepsTheVideoTypeAndWritesNoTextFields)
{
    TempDir dir;
    const std::string path = dir.file("vobsub.mp4");
    MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(file, nullptr);
    const MP4TrackId id = MP4AddSubpicTrack(file, 90000, 720, 576);
    ASSERT_NE(id, 0u);
    KRSubtitleTrack track(QUrl::fromLocalFile(QString::fromStdString(path)), int32_t(id), file);
    EXPECT_EQ(track.format(), QStringLiteral("VobSub"));
    EXPECT_EQ(track.mediaType(), QStringLiteral("Video Track"));
    track.setAllSamplesAreForced(true);
    // Writing has to succeed although a forced flag is set, and it must skip the text fields
    // instead of adding a tx3g atom.
    ASSERT_TRUE(track.writeToFile(file, nullptr));
    EXPECT_FALSE(MP4HaveTrackAtom(file, id, "mdia.minf.stbl.stsd.tx3g"));
    MP4Close(file, 0);
}

}  // namespace
