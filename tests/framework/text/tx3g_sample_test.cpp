// Timed-text samples: the bytes of each form, and what ffmpeg's mov_text
// decoder reads back from a movie of them.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "framework/text/KRTx3gSample.h"
#include "mp4/mp4.h"
#include "support/test_support.h"

using vantrel::test::hex;
using vantrel::test::run;
using vantrel::test::TempDir;
using vantrel::test::unhex;

namespace {

// Checks timed-text samples made from marked-up text, first as bytes and then through a real
// decoder. The byte tests compare hex strings: a 16-bit big-endian length, the UTF-8 text without
// its tags, then the optional boxes for styles, forced display and text position, in that order.
// The decoder test writes samples to a subtitle track, closes the movie so that ffmpeg can read
// it, and compares the ASS dialogue lines that come out.
std::string bytesOf(const KRSampleRef& sample)
{
    return hex(sample->data(), size_t(sample->size()));
}

std::string hexOf(const std::string& text)
{
    return hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Tx3gSample, BytesOfEachForm)
{
    // The box size 0x16 is 22 and counts the whole box: 4 bytes of size, 4 of type, 2 for the
    // number of runs and 12 for the one run. The run covers characters 0 to 4, the end not
    // included, which is the word "Bold".
    const std::string boldBox = "00000016" + hexOf("styl") + "0001" "0000" "0004" "0001" "01" "18"
                                "ffffffff";
    // Each row gives the arguments of makeTx3gSample and the whole sample expected from them. The
    // text box holds top, left, bottom and right: in a frame of 640 by 480 the top band ends at
    // 0x39, which is 57, and the bottom band runs from 0x1a6, which is 422, to 480. Position 0
    // selects the top band, while 1 and -3 both select the bottom one.
    struct Case {
        const char* what;
        const char* text;
        bool forced;
        bool textBox;
        float width, height;
        int32_t position;
        std::string bytes;
    } const cases[] = {
        {"plain text", "Hello", false, false, 0, 0, 0, "0005" + hexOf("Hello")},
        {"tags leave nothing", "<b></b><i></i>", false, false, 0, 0, 0, "0000"},
        {"bold run", "<b>Bold</b> text", false, false, 0, 0, 0,
         "0009" + hexOf("Bold text") + boldBox},
        {"colour run", "<font color=\"#ff8000\">Or</font>", false, false, 0, 0, 0,
         "0002" + hexOf("Or") + "00000016" + hexOf("styl") + "0001" "0000" "0002" "0001" "00" "18"
         "ff8000ff"},
        {"trailing line feeds go", "Hi\r\n\n\n", false, false, 0, 0, 0, "0002" + hexOf("Hi")},
        {"two lines stay", "one\r\ntwo", false, false, 0, 0, 0, "0007" + hexOf("one\ntwo")},
        {"three lines become one", "a\nb\rc\n", false, false, 0, 0, 0, "0005" + hexOf("a b c")},
        {"forced", "F", true, false, 0, 0, 0, "0001" + hexOf("F") + "00000008" + hexOf("frcd")},
        {"top band", "T", false, true, 640, 480, 0,
         "0001" + hexOf("T") + "00000010" + hexOf("tbox") + "0000" "0000" "0039" "0280"},
        {"bottom band", "T", false, true, 640, 480, 1,
         "0001" + hexOf("T") + "00000010" + hexOf("tbox") + "01a6" "0000" "01e0" "0280"},
        {"forced box before text box, after the styles", "<b>Bold</b> text", true, true, 640, 480,
         -3, "0009" + hexOf("Bold text") + boldBox + "00000008" + hexOf("frcd") + "00000010"
                 + hexOf("tbox") + "01a6" "0000" "01e0" "0280"},
        // Offsets count characters: the face before the bold word is one.
        {"characters, not UTF-16 units", "\xf0\x9f\x98\x80 <b>\xc3\xa9t\xc3\xa9</b>", false, false,
         0, 0, 0,
         "000a" "f09f988020c3a974c3a9" "00000016" + hexOf("styl") + "0001" "0002" "0005" "0001"
         "01" "18" "ffffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KRSampleRef sample = makeTx3gSample(7, QString::fromUtf8(c.text), 1234, c.forced,
                                                  c.textBox, c.width, c.height, c.position);
        // The expected string goes through unhex() and hex() so that both sides are in the
        // notation hex() writes, whatever its letter case.
        EXPECT_EQ(bytesOf(sample), hex(unhex(c.bytes)));
        EXPECT_EQ(sample->duration, 1234u);
        // makeTx3gSample takes no start time; the timestamp is expected to repeat the duration,
        // not to be 0.
        EXPECT_EQ(sample->timestamp, 1234u);
        EXPECT_EQ(sample->offset, 0);
        EXPECT_EQ(sample->trackId, 7u);
        EXPECT_TRUE(sample->isSync);
        // Forcedness travels in the box alone (the sample has no flag for it).
        EXPECT_EQ(bytesOf(sample).find(hexOf("frcd")) != std::string::npos, c.forced);
    }
}

// The two bytes are a text length of 0, with neither text nor boxes after them. In the decoder
// test below such a sample takes up the first second of the track and yields no dialogue line.
TEST(Tx3gSample, EmptySampleIsTwoZeroBytes)
{
    const KRSampleRef sample = makeEmptyTx3gSample(3, 500);
    EXPECT_EQ(bytesOf(sample), "0000");
    EXPECT_EQ(sample->duration, 500u);
    EXPECT_EQ(sample->timestamp, 500u);
    EXPECT_EQ(sample->offset, 0);
    EXPECT_EQ(sample->trackId, 3u);
    EXPECT_TRUE(sample->isSync);
}

// The 16-bit byte count: a longer text is cut on a character boundary and
// its runs are clipped to what is kept.
TEST(Tx3gSample, LongTextIsCutBelowTheCountOnACharacter)
{
    struct Case {
        const char* what;
        QString text;
        // Bytes of text after the two length bytes, at most 65535 because the length has 16 bits.
        size_t keptBytes;
        std::string styles;  // the style box after the text
    };
    const QString e = QString::fromUtf8("\xc3\xa9");     // two bytes
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");  // four bytes, two UTF-16 units
    // The cut falls on the last whole character that fits: two-byte characters stop at 65534, and
    // four-byte ones at 16383 * 4 = 65532. In the clipping row 65530 letters leave room for 5 of
    // the 10 bold ones, so the bold run is 0xfffa to 0xffff and the underlined "c" has no run
    // left. Two runs make a box of 10 + 2 * 12 = 34 bytes, or 0x22. In the last row 16383 faces
    // are kept, so the bold run goes from 3 to 0x3fff.
    const Case cases[] = {
        {"one byte a character", QString(70000, u'a'), 65535, ""},
        {"exactly the count", QString(65535, u'a'), 65535, ""},
        {"two bytes a character", e.repeated(40000), 65534, ""},
        {"four bytes a character", face.repeated(20000), 65532, ""},
        {"a run across the cut is clipped, one past it goes",
         "<i>" + QString(65530, u'a') + "</i><b>" + QString(10, u'b') + "</b><u>c</u>", 65535,
         "00000022" + hexOf("styl") + "0002" "0000fffa" "0001" "02" "18" "ffffffff"
         "fffafff" "f" "0001" "01" "18" "ffffffff"},
        {"runs count characters across the cut", face.repeated(3) + "<b>" + face.repeated(20000)
                                                     + "</b>",
         65532, "00000016" + hexOf("styl") + "0001" "0003" "3fff" "0001" "01" "18" "ffffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KRSampleRef sample = makeTx3gSample(1, c.text, 1, false, false, 0, 0, 0);
        ASSERT_GE(sample->size(), 2u);
        const size_t length = size_t(sample->data()[0]) << 8 | sample->data()[1];
        EXPECT_EQ(length, c.keptBytes);
        // This has to be an ASSERT: the lines below read `length` bytes of text and then the
        // styles, and would run past the sample if its size were wrong. The styles are hex, two
        // digits a byte, hence the division by 2.
        ASSERT_EQ(sample->size(), 2 + length + c.styles.size() / 2);
        // What is kept is whole characters of the text.
        const QString kept = QString::fromUtf8(reinterpret_cast<const char*>(sample->data() + 2), qsizetype(length));
        // A character cut in the middle would decode to U+FFFD, the replacement character.
        EXPECT_FALSE(kept.contains(QChar::ReplacementCharacter));
        EXPECT_EQ(hex(sample->data() + 2 + length, c.styles.size() / 2), hex(unhex(c.styles)));
    }
}

// ffmpeg's mov_text decoder reads the samples of a movie we write: the text,
// the styles as ASS overrides, the line breaks.
TEST(Tx3gSample, MovTextDecoderReadsTheSamples)
{
    TempDir dir;
    const std::string path = dir.file("tx3g.mp4");
    MP4FileRef file = MP4CreateWithDefaults(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    // With a time scale of 1000 the durations below are milliseconds. They add up to the start
    // times expected later: 0, 1, 2 and 3.5 seconds.
    const MP4TrackId track = MP4AddSubtitleTrack(file, 1000, 640, 480);
    ASSERT_NE(track, 0u);
    const std::vector<KRSampleRef> samples = {
        makeEmptyTx3gSample(1, 1000),
        makeTx3gSample(1, QStringLiteral("<b>Bold</b> and <i>italic</i>"), 1000, false, false, 0, 0,
                       0),
        makeTx3gSample(1, QString::fromUtf8("\xf0\x9f\x98\x80 <u>und\xc3\xa9r</u>\nline two"), 1500,
                       true, true, 640, 480, 1),
        makeTx3gSample(1, QStringLiteral("<font color=\"#ff0000\">Red</font> text"), 500, false,
                       false, 0, 0, 0),
    };
    for (const KRSampleRef& s : samples)
        ASSERT_TRUE(MP4WriteSample(file, track, s->data(), uint32_t(s->size()), s->duration, 0, true));
    ASSERT_TRUE(MP4Close(file, 0));

    const auto out = run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:s", "-c:s", "ass", "-f",
                          "ass", "-"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(out.err, "");
    std::vector<std::string> dialogue;
    // Each pass takes the rest of one line after "Dialogue: ", which is 10 characters long, and
    // drops a carriage return before the line feed so that the comparison does not depend on the
    // line ending.
    size_t at = 0;
    while ((at = out.out.find("Dialogue: ", at)) != std::string::npos) {
        size_t end = out.out.find('\n', at);
        if (end > at && out.out[end - 1] == '\r')
            --end;
        dialogue.push_back(out.out.substr(at + 10, end - at - 10));
        at = end;
    }
    // The decoder writes each run's size, colour and alpha after its face,
    // and ends a run with a reset.
    const std::string run = "{\\fs24}{\\1c&HFFFFFF&}{\\1a&H00&}";
    // There are three lines for four samples, as the empty one shows nothing. ASS writes colours
    // as blue, green, red, so #ff0000 appears as &HFF&. A run that reaches the end of the text,
    // such as "italic", has no reset after it.
    const std::vector<std::string> expected = {
        "0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}" + run + "Bold{\\r} and {\\i1}" + run
            + "italic",
        // The underline starts after the face and the blank: two characters.
        "0,0:00:02.00,0:00:03.50,Default,,0,0,0,,\xf0\x9f\x98\x80 {\\u1}" + run
            + "und\xc3\xa9r{\\r}\\Nline two",
        "0,0:00:03.50,0:00:04.00,Default,,0,0,0,,{\\fs24}{\\1c&HFF&}{\\1a&H00&}Red{\\r} text",
    };
    EXPECT_EQ(dialogue, expected) << out.out;
}

}  // namespace
