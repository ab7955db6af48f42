// The text, caption, system and hint sample entries and the metadata boxes:
// the bytes of generated boxes, layouts that depend on the parent, value
// boxes sized by their payload, the free-form and user-data boxes, Nero
// chapters and OMA DRM headers, read from literal bytes and written back.
#include <gtest/gtest.h>

#include <typeinfo>

#include "src/box/atoms.h"
#include "tests/src/box/textmeta_support.h"

namespace vantrel::test::tree {
namespace {

// Checks each box against literal bytes in two directions. The generating tests build a box under
// a chain of parents and compare what it writes with hexadecimal text; the reading tests place
// given bytes under such a chain, look at the fields, then write the box again and compare. The
// chain matters as much as the type, because the same four letters get another class or layout
// under another parent, so the constants here spell chains from the outermost box to the direct
// parent. Reading tests that go on to use the atom first assert that no error was reported, since
// a failed read leaves no atom to inspect.
const std::vector<std::string> kStsd = {"moov", "trak", "mdia", "minf", "stbl", "stsd"};
const std::vector<std::string> kGmhd = {"moov", "trak", "mdia", "minf", "gmhd"};
const std::vector<std::string> kMovieHnti = {"moov", "udta", "hnti"};
const std::vector<std::string> kMeta = {"moov", "udta", "meta"};
const std::vector<std::string> kIlst = {"moov", "udta", "meta", "ilst"};
const std::vector<std::string> kFreeform = {"moov", "udta", "meta", "ilst", "----"};
const std::vector<std::string> kCovr = {"moov", "udta", "meta", "ilst", "covr"};
const std::vector<std::string> kUdta = {"moov", "udta"};

// ---- Generated boxes ------------------------------------------------------------------

TEST(TextMetaGenerate, GeneratedBoxesHaveTheirDefaultBytes)
{
    // One row is a parent chain, a type and the full box, size field included. The spaces in the
    // hexadecimal text only separate fields.
    struct Case {
        std::vector<std::string> place;
        const char* type;
        std::string bytes;  // the whole box, hexadecimal
    };
    // Nine 32-bit values, 36 bytes. With the 8-byte header they give the 0x2c (44) in the size
    // field of the "text" row under "gmhd".
    const std::string matrix =
        "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000";
    // The leading size must equal the bytes that follow plus itself, so a changed field changes it
    // too. For "text" under "stsd" it is 8 of header, 6 + 2 + 4 + 4 + 35 of fields and 1 zero byte
    // for the empty name: 60, or 0x3c. "text", "rtp " and the name type beginning with 0xA9 appear
    // under two parents each to pin the choice of layout by parent.
    const Case cases[] = {
        {kStsd, "tx3g", "0000002e 74783367 000000000000 0001" + hex(zeros(30))},
        {kStsd, "text", "0000003c 74657874 000000000000 0001 00000001 00000001" + hex(zeros(35)) + "00"},
        {kGmhd, "text", "0000002c 74657874" + matrix},
        {kStsd, "c608", "00000010 63363038 000000000000 0001"},
        {kStsd, "href", "00000010 68726566 000000000000 0001"},
        {kStsd, "rtp ", "00000024 72747020 000000000000 0001 0001 0001 00000000 0000000c 74696d73 00000000"},
        {kMovieHnti, "rtp ", "0000000c 72747020 73647020"},
        {kUdta, "chpl", "00000011 6368706c 01000000 00 00000000"},
        {kMeta, "hdlr", "00000021 68646c72 00000000 00000000 6d646972 000000000000000000000000 00"},
        {kIlst, "\xA9nam", "00000008 a96e616d"},
        {kIlst, "----", "00000008 2d2d2d2d"},
        {kCovr, "data", "00000010 64617461 000000ff 00000000"},
        {kFreeform, "mean", "0000000c 6d65616e 00000000"},
        {kFreeform, "name", "0000000c 6e616d65 00000000"},
        {kUdta, "\xA9nam", "00000008 a96e616d"},
        {kStsd, "ftab", "0000000a 66746162 0000"},
        {{"moov", "trak", "mdia", "minf", "stbl", "stsd", "encv", "sinf", "schi", "odkm"}, "ohdr",
         "0000001c 6f686472" + hex(zeros(20))},
    };
    for (const Case& c : cases) {
        // A new tree for each row, so no box sees siblings left by an earlier one.
        GenerateInPlace g(c.place, c.type);
        ASSERT_EQ(g.error(), "<none>") << c.type;
        // The expected text goes through unhex and hex again, which drops its spaces and brings it
        // to the form that hex gives the written bytes.
        EXPECT_EQ(hex(g.written()), hex(unhex(c.bytes))) << c.place.back() << "." << c.type;
    }
}

TEST(TextMetaGenerate, SystemsEntryMakesItsEsdsAndHintEntryItsTimeScale)
{
    // The whole entry is not compared: the size field depends on the contents of the "esds" child,
    // so the check takes bytes 4 to 15 only, which are the type, six reserved zero bytes and the
    // data reference index 1.
    GenerateInPlace mp4s(kStsd, "mp4s");
    ASSERT_EQ(mp4s.error(), "<none>");
    ASSERT_EQ(mp4s.atom()->GetNumberOfChildAtoms(), 1u);
    EXPECT_STREQ(mp4s.atom()->GetChildAtom(0)->GetType(), "esds");
    Bytes head = mp4s.written();
    EXPECT_EQ(hex(Bytes(head.begin() + 4, head.begin() + 16)), "6d7034730000000000000001");

    // The hint entry's time scale, as the hint-track code reaches it.
    GenerateInPlace rtp(kStsd, "rtp ");
    // FindProperty hands back a pointer into the atom's own property, so setting a value through
    // it changes what the next write produces.
    MP4Property* p = nullptr;
    ASSERT_TRUE(rtp.atom()->FindProperty("rtp .tims.timeScale", &p));
    static_cast<MP4IntegerProperty*>(p)->SetValue(90000);
    // Skipping 48 hexadecimal digits skips 24 bytes: the 8-byte header and 16 bytes of entry
    // fields. What is left is the 12-byte "tims" box, with 90000 stored as 0x00015f90.
    EXPECT_EQ(hex(rtp.written()).substr(48), "0000000c74696d7300015f90");

    // A generated timed-text entry has no font table until the track builder adds one.
    GenerateInPlace tx3g(kStsd, "tx3g");
    EXPECT_EQ(tx3g.atom()->GetNumberOfChildAtoms(), 0u);
}

TEST(TextMetaGenerate, PortablePlayerUuidBoxIsTwentyEightBytes)
{
    // The empty file only supplies the file object an atom needs; the output goes to a memory
    // buffer.
    BytesFile f(Bytes{});
    // Built directly and written without a call to Generate, so the constructor alone has to set
    // up the content: 8 bytes of header, a 16-byte identifier and a 4-byte value make 28, or 0x1c.
    IPodUUIDAtom atom(f.file());
    EXPECT_EQ(hex(writeToMemory(f.file(), &atom)),
              "0000001c757569646b6840f25f244fc5ba39a51bcf0323f300000001");
}

TEST(TextMetaGenerate, ChapterListWithOneChapter)
{
    GenerateInPlace g(kUdta, "chpl");
    MP4Property* p = nullptr;
    ASSERT_TRUE(g.atom()->FindProperty("chpl.chapters", &p));
    MP4TableProperty* chapters = static_cast<MP4TableProperty*>(p);
    // The row count is normally read-only, so the lock is lifted just long enough to set it.
    // Setting the count does not fill the columns: the start time and the title each get their row
    // below, and all three must agree before the box is written.
    chapters->GetCountProperty()->MakeReadOnly(false);
    chapters->SetCount(1);
    chapters->GetCountProperty()->MakeReadOnly(true);
    static_cast<MP4Integer64Property*>(chapters->GetProperty(0))->AddValue(0);
    MP4StringProperty* title = static_cast<MP4StringProperty*>(chapters->GetProperty(1));
    title->SetCount(1);
    title->SetValue("Chapter One");
    // After the version and flags, one reserved byte and the 32-bit count of 1 comes the row:
    // eight bytes of start time, the length byte 11 and the 11 letters of the title, with no zero
    // byte after them.
    EXPECT_EQ(hex(g.written()), hex(cat({box("chpl", cat({unhex("0100000000 00000001"), zeros(8), {11},
                                                              text("Chapter One")}))})));

    // A title of 256 bytes does not fit its length byte: the write fails.
    title->SetValue(std::string(256, 'x').c_str());
    std::string error;
    try {
        // The library throws a pointer that the catcher owns, hence the delete. If nothing is
        // thrown, the error text stays empty and the comparison below fails.
        g.written();
    } catch (PlatformException* x) {
        error = x->what;
        delete x;
    }
    EXPECT_EQ(error, "Length is 256");
}

// Warnings and assertions of boxes whose layout depends on their parent.
TEST(TextMetaGenerate, TextAndRtpBoxesNeedAKnownParent)
{
    LogCapture log(MP4_LOG_VERBOSE1);
    struct Case {
        const char* type;
        const char* warning;
    };
    for (Case c : {Case{"text", "Generate: \"%s\": text atom in unexpected context, can not generate"},
                   Case{"rtp ", "Generate: \"%s\": rtp atom in unexpected context, can not generate"}}) {
        // Captured lines live in one static list, and the comparison below is with the complete
        // list of warnings, so those of the previous type must go first.
        log.clear();
        GenerateInPlace g({"moov", "udta"}, c.type);
        ASSERT_EQ(g.error(), "<none>") << c.type;
        char expected[512];
        // The warning carries the file's log name, which differs with each temporary file, so the
        // expected text is formatted at run time.
        std::snprintf(expected, sizeof(expected), c.warning, g.file().GetLogName());
        EXPECT_EQ(log.texts(MP4_LOG_WARNING), std::vector<std::string>{expected}) << c.type;
        // Without a layout the box gets no fields at all, yet it can still be written, as a bare
        // 8-byte header.
        EXPECT_EQ(g.atom()->GetNumberOfProperties(), 0u) << c.type;
        EXPECT_EQ(hex(g.written()), hex(box(c.type))) << c.type;

        BytesFile f(Bytes{});
        // With no parent at all the outcome is different: Generate asserts instead of warning,
        // because it has to look at the parent to choose a layout.
        std::unique_ptr<MP4Atom> orphan(MP4Atom::CreateAtom(f.file(), nullptr, c.type));
        EXPECT_EQ(thrownText([&] { orphan->Generate(); }), "assert failure: (m_pParentAtom)") << c.type;
    }
}

// ---- Timed text, text entries and font tables, read ---------------------------------------

Bytes textEntryFields()
{
    // reserved, data reference 1, display flags 2, justification 3, background
    // 4 5 6, text box 7 8 9 10, reserved, font 11, face 12, reserved, colour 13 14 15.
    return cat({zeros(6), be16(1), be32(2), be32(3), be16(4), be16(5), be16(6), be16(7), be16(8), be16(9),
                be16(10), zeros(8), be16(11), be16(12), zeros(3), be16(13), be16(14), be16(15)});
}

TEST(TextMetaRead, TextEntryNameForms)
{
    // The name follows 51 bytes of fixed fields and is found by its form. It is written back
    // zero-terminated whatever form it was read in, so the bytes written can differ from those
    // read.
    struct Case {
        const char* what;
        Bytes after;           // bytes after the 51 bytes of fields
        std::string name;      // as read
        Bytes writtenAfter;    // as written back after the fields
    };
    // The counted form is accepted when its length covers the rest of the box: 5, then five
    // letters, becomes five letters and a zero byte, again six bytes. An entry with no name grows
    // by one byte. In the unterminated row the first letter "A" would be a length of 65 with only
    // four bytes left, and no zero byte follows, so the name reads as empty and the five letters
    // are written after its terminator.
    const Case cases[] = {
        {"counted, to the box end", cat({{5}, text("Hello")}), "Hello", cat({text("Hello"), {0}})},
        {"zero-terminated", cat({text("Hello"), {0}}), "Hello", cat({text("Hello"), {0}})},
        {"none stored", {}, "", {0}},
        // ffmpeg's chapter entries: an empty name, then a font table and a bit rate box.
        {"followed by boxes", cat({{0}, box("ftab", unhex("0001 0001 00")), box("btrt", zeros(12))}), "",
         cat({{0}, box("ftab", unhex("0001 0001 00")), box("btrt", zeros(12))})},
        // No zero byte before the box end: not a name; the bytes stay as they are.
        {"unterminated", text("Arial"), "", cat({{0}, text("Arial")})},
    };
    for (const Case& c : cases) {
        // The same fields precede every form, so the checks on field values below also show that
        // the search for a name does not disturb what was read before it.
        Bytes entry = box("text", cat({textEntryFields(), c.after}));
        ReadInPlace r(entry, kStsd);
        ASSERT_EQ(r.error(), "<none>") << c.what;
        EXPECT_EQ(className(r.atom()), "MP4TextAtom");
        EXPECT_EQ(stringField(r.atom(), "name"), c.name) << c.what;
        EXPECT_EQ(intField(r.atom(), "dataReferenceIndex"), 1u) << c.what;
        EXPECT_EQ(intField(r.atom(), "textJustification"), 3u) << c.what;
        EXPECT_EQ(intField(r.atom(), "defTextBoxRight"), 10u) << c.what;
        EXPECT_EQ(intField(r.atom(), "fontFace"), 12u) << c.what;
        EXPECT_EQ(intField(r.atom(), "foreColorBlue"), 15u) << c.what;
        EXPECT_EQ(hex(r.written()), hex(box("text", cat({textEntryFields(), c.writtenAfter})))) << c.what;
    }
}

TEST(TextMetaRead, TextEntryTooShortForItsFieldsFails)
{
    Bytes fields = textEntryFields();
    // Forty of the 51 bytes stop right after the font number. The second box puts 24 more bytes in
    // the file, so the read has to fail at the end of its own box and not merely at the end of the
    // file. Only the start of the message is compared, which leaves the property name open.
    ReadInPlace r(cat({box("text", Bytes(fields.begin(), fields.begin() + 40)), box("zzzz", zeros(16))}), kStsd);
    EXPECT_EQ(r.error().rfind("atom 'text' is too small; overrun at property: ", 0), 0u) << r.error();
}

TEST(TextMetaRead, TextMediaInformationInGmhd)
{
    Bytes matrix = unhex("00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000");
    ReadInPlace r(box("text", matrix), kGmhd);
    ASSERT_EQ(r.error(), "<none>");
    // The matrix is held as one field of raw bytes and not as nine numbers, so the box has exactly
    // one property.
    EXPECT_EQ(hex(bytesField(r.atom(), "textData")), hex(matrix));
    EXPECT_EQ(r.atom()->GetNumberOfProperties(), 1u);
    EXPECT_EQ(hex(r.written()), hex(box("text", matrix)));
}

// A "text" box where neither layout applies is kept whole, and the reading of
// its parent goes on with the next box.
TEST(TextMetaRead, TextBoxInAnUnexpectedParentKeepsItsBytes)
{
    Bytes odd = box("text", text("some QuickTime text payload"));
    // The last box is a bare header, which covers an unexpected "text" box with nothing to keep.
    Bytes moov = box("moov", cat({odd, box("zzzz", text("next")), box("text")}));
    BytesFile f(moov);
    ASSERT_EQ(f.read(), "");
    MP4Atom* m = f.root()->GetChildAtom(0);
    ASSERT_EQ(m->GetNumberOfChildAtoms(), 3u);
    EXPECT_EQ(className(m->GetChildAtom(0)), "MP4TextAtom");
    EXPECT_EQ(hex(bytesField(m->GetChildAtom(0), "data")), hex(text("some QuickTime text payload")));
    EXPECT_STREQ(m->GetChildAtom(1)->GetType(), "zzzz");
    // Writing the parent instead of a single child also checks that all three boxes keep their
    // order and sizes.
    EXPECT_EQ(hex(writeToMemory(f.file(), m)), hex(moov));
}

TEST(TextMetaRead, TimedTextEntryWithFontTable)
{
    // As ffmpeg writes subtitles: the default style uses font 1, "Arial".
    Bytes fields = unhex(
        "000000000000 0001 00000000 01 ff 000000ff 0000 0000 0000 0000 0000 0000 0001 00 10 ffffffff");
    // Two fonts: number 1 with a counted name of five letters, and number 7 with a length of 0, so
    // that an empty name in the last row is covered.
    Bytes ftab = box("ftab", cat({be16(2), be16(1), {5}, text("Arial"), be16(7), {0}}));
    Bytes entry = box("tx3g", cat({fields, ftab, box("btrt", cat({be32(0), be32(223), be32(223)}))}));
    ReadInPlace r(entry, kStsd);
    ASSERT_EQ(r.error(), "<none>");
    EXPECT_EQ(intField(r.atom(), "verticalJustification"), 0xffu);
    EXPECT_EQ(intField(r.atom(), "bgColorAlpha"), 0xffu);
    EXPECT_EQ(intField(r.atom(), "fontID"), 1u);
    EXPECT_EQ(intField(r.atom(), "fontSize"), 0x10u);
    EXPECT_EQ(intField(r.atom(), "fontColorAlpha"), 0xffu);
    ASSERT_EQ(r.atom()->GetNumberOfChildAtoms(), 2u);

    MP4Property* p = nullptr;
    uint32_t row = 0;
    // An index in the path is returned through the row argument, and the column has to be asked
    // for that row. The path without an index further down finds the same kind of column, and the
    // caller names the row itself.
    ASSERT_TRUE(r.atom()->FindProperty("tx3g.ftab.fontEntries[1].fontID", &p, &row));
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(p)->GetValue(row), 7u);
    ASSERT_TRUE(r.atom()->FindProperty("tx3g.ftab.fontEntries.name", &p, &row));
    EXPECT_STREQ(static_cast<MP4StringProperty*>(p)->GetValue(0), "Arial");
    EXPECT_STREQ(static_cast<MP4StringProperty*>(p)->GetValue(1), "");
    EXPECT_EQ(hex(r.written()), hex(entry));
}

// ---- Hint entries and session descriptions ------------------------------------------------

TEST(TextMetaRead, SessionDescriptionFillsTheBoxWithoutAZeroByte)
{
    // The text has no length field or terminator: its length is whatever the box holds after the
    // four bytes of the format.
    std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=Movie\r\n";
    Bytes holder = box("rtp ", text("sdp " + sdp));
    ReadInPlace r(holder, kMovieHnti);
    ASSERT_EQ(r.error(), "<none>");
    EXPECT_EQ(stringField(r.atom(), "descriptionFormat"), "sdp ");
    EXPECT_EQ(stringField(r.atom(), "sdpText"), sdp);
    EXPECT_EQ(hex(r.written()), hex(holder));

    // A text appended later goes out with it, still without a zero byte.
    static_cast<MP4StringProperty*>(field(r.atom(), "sdpText"))->SetValue((sdp + "a=x\r\n").c_str());
    EXPECT_EQ(hex(r.written()), hex(box("rtp ", text("sdp " + sdp + "a=x\r\n"))));

    // With only the format present, zero bytes remain for the text. That must read as an empty
    // string and must not add a byte when written.
    ReadInPlace empty(box("rtp ", text("sdp ")), kMovieHnti);
    ASSERT_EQ(empty.error(), "<none>");
    EXPECT_EQ(stringField(empty.atom(), "sdpText"), "");
    EXPECT_EQ(hex(empty.written()), hex(box("rtp ", text("sdp "))));
}

TEST(TextMetaRead, HintSampleEntryWithItsOffsets)
{
    // The two offset boxes are optional children that a generated entry does not have; here they
    // follow "tims", and the order has to survive the round trip.
    Bytes entry = box("rtp ", cat({zeros(6), be16(1), be16(1), be16(1), be32(1450),
                                   box("tims", be32(90000)), box("tsro", be32(7)), box("snro", be32(9))}));
    ReadInPlace r(entry, kStsd);
    ASSERT_EQ(r.error(), "<none>");
    EXPECT_EQ(intField(r.atom(), "maxPacketSize"), 1450u);
    MP4Property* p = nullptr;
    ASSERT_TRUE(r.atom()->FindProperty("rtp .tsro.offset", &p));
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(p)->GetValue(), 7u);
    EXPECT_EQ(hex(r.written()), hex(entry));
}

TEST(TextMetaRead, RtpBoxInAnUnexpectedParentKeepsItsBytes)
{
    LogCapture log(MP4_LOG_VERBOSE1);
    Bytes odd = box("rtp ", text("not a hint entry"));
    ReadInPlace r(odd, {"moov", "udta"});
    ASSERT_EQ(r.error(), "<none>");
    // The warning is the sign that neither layout was applied. Equal bytes alone would not show
    // it, since a layout that was applied could also write back what it read.
    EXPECT_TRUE(log.contains("rtp atom in unexpected context, can not read"));
    EXPECT_EQ(hex(r.written()), hex(odd));
}

// ---- Value boxes of the item list -------------------------------------------------------------

TEST(TextMetaRead, ValueBoxesAreSizedByTheirPayload)
{
    // The last field of each box has no stored length: it takes the payload left after the fixed
    // fields. The row names that field, because it differs between the classes.
    struct Case {
        std::vector<std::string> place;
        std::string type;
        Bytes payload;
        const char* valueField;
        Bytes value;
    };
    // "data" has 8 fixed bytes and "hdlr" 24, so the rows with exactly that much must give an
    // empty value. "name" shows the effect of the parent: in a free-form item four bytes precede
    // the value, in "udta" none do, and all ten letters of "Track name" belong to it.
    const Case cases[] = {
        {kCovr, "data", unhex("0000000d 00000000"), "metadata", {}},
        {kCovr, "data", cat({unhex("0000000d 00000000"), text("\xff\xd8\xff")}), "metadata", text("\xff\xd8\xff")},
        {{"moov", "udta", "meta", "ilst", "\xA9nam"}, "data", cat({unhex("00000001 00000000"), text("Title")}),
         "metadata", text("Title")},
        {kMeta, "hdlr", cat({zeros(8), text("mdirappl"), zeros(8), text("handler")}), "name", text("handler")},
        {kMeta, "hdlr", cat({zeros(8), text("mdir"), zeros(12)}), "name", {}},
        {kFreeform, "mean", cat({zeros(4), text("com.apple.iTunes")}), "value", text("com.apple.iTunes")},
        {kFreeform, "name", cat({zeros(4), text("iTunNORM")}), "value", text("iTunNORM")},
        {kUdta, "name", text("Track name"), "value", text("Track name")},
        {kUdta, "\xA9" "day", text("\x00\x04\x15\xc7" "2011"), "value", text("\x00\x04\x15\xc7" "2011")},
        {{"trak", "udta"}, "ptv ", zeros(3), "value", zeros(3)},
    };
    for (const Case& c : cases) {
        Bytes b = box(c.type, c.payload);
        ReadInPlace r(b, c.place);
        ASSERT_EQ(r.error(), "<none>") << c.type;
        EXPECT_EQ(hex(bytesField(r.atom(), c.valueField)), hex(c.value)) << c.place.back() << "." << c.type;
        // Equal bytes also mean that an empty value stays empty: a handler name that was not
        // stored does not come back as a zero byte, although a generated "hdlr" has one.
        EXPECT_EQ(hex(r.written()), hex(b)) << c.type;
    }
}

TEST(TextMetaRead, DataBoxFieldsThroughTheTypedMembers)
{
    ReadInPlace r(box("data", cat({unhex("0001 02 0e 00000409"), text("\x89PNG")})), kCovr);
    ASSERT_EQ(r.error(), "<none>");
    // The cast gives null when the factory chose another class, so the test stops here before it
    // touches the typed members.
    MP4DataAtom* data = dynamic_cast<MP4DataAtom*>(r.atom());
    ASSERT_NE(data, nullptr);
    // The eight fixed bytes split into 2, 1, 1 and 4: 0x0001, then 0x02, then 0x0e for the type
    // code, then 0x00000409 for the locale.
    EXPECT_EQ(data->typeReserved.GetValue(), 1u);
    EXPECT_EQ(data->typeSetIdentifier.GetValue(), 2u);
    EXPECT_EQ(data->typeCode.GetValue(), MP4_ITMF_BT_PNG);
    EXPECT_EQ(data->locale.GetValue(), 0x409u);
    EXPECT_EQ(hex(bytesValue(&data->metadata)), hex(text("\x89PNG")));

    // A value set later takes its own size.
    data->typeCode.SetValue(MP4_ITMF_BT_UTF8);
    // The size passed in replaces the four bytes found by the read. The new value has 11, so the
    // box grows from 20 to 27 bytes, and its size field must follow.
    data->metadata.SetValue(reinterpret_cast<const uint8_t*>("longer text"), 11);
    EXPECT_EQ(hex(r.written()), hex(box("data", cat({unhex("0001 02 01 00000409"), text("longer text")}))));
}

TEST(TextMetaRead, ValueBoxShorterThanItsFixedFieldsFails)
{
    struct Case {
        std::vector<std::string> place;
        const char* type;
        size_t payload;
        const char* error;
    };
    // The first three payloads are one byte short of the fixed fields, the closest failing
    // neighbours of the empty values accepted above; the last has no payload at all. The size has
    // to be checked before the subtraction, since an unsigned 7 - 8 would wrap to a huge length.
    const Case cases[] = {
        {kCovr, "data", 7, "atom 'data' is too small; its payload of 7 bytes cannot hold its 8 bytes of fields "
                           "before metadata"},
        {kMeta, "hdlr", 23, "atom 'hdlr' is too small; its payload of 23 bytes cannot hold its 24 bytes of fields "
                            "before name"},
        {kFreeform, "mean", 3, "atom 'mean' is too small; its payload of 3 bytes cannot hold its 4 bytes of "
                               "fields before value"},
        {kFreeform, "name", 0, "atom 'name' is too small; its payload of 0 bytes cannot hold its 4 bytes of "
                               "fields before value"},
    };
    for (const Case& c : cases) {
        ReadInPlace r(box(c.type, zeros(c.payload)), c.place);
        EXPECT_EQ(r.error(), c.error) << c.type;
        EXPECT_EQ(r.atom(), nullptr);
    }
}

// Every child of the item list is an item with "mean", "name" and "data";
// "name" is a user-data element only in "udta"; the 44 element types.
TEST(TextMetaRead, ItemsAndUserDataElementsByPlace)
{
    Bytes item = box("----", cat({box("mean", cat({zeros(4), text("com.example")})),
                                   box("name", cat({zeros(4), text("KEY")})),
                                   box("data", cat({unhex("00000001 00000000"), text("v1")})),
                                   box("data", cat({unhex("00000001 00000000"), text("v2")}))}));
    for (const char* type : {"----", "xid ", "zz!z"}) {
        Bytes b = item;
        // The type sits right after the four size bytes. Overwriting it there keeps the children
        // and the size, so only the item's type varies between rounds.
        std::memcpy(b.data() + 4, type, 4);
        ReadInPlace r(b, kIlst);
        ASSERT_EQ(r.error(), "<none>") << type;
        EXPECT_EQ(className(r.atom()), "MP4ItemAtom") << type;
        ASSERT_EQ(r.atom()->GetNumberOfChildAtoms(), 4u) << type;
        // Mean and name boxes belong to free-form items only.
        bool freeform = std::strcmp(type, "----") == 0;
        EXPECT_EQ(className(r.atom()->GetChildAtom(0)), freeform ? "MP4MeanAtom" : "MP4StandardAtom") << type;
        EXPECT_EQ(className(r.atom()->GetChildAtom(1)), freeform ? "MP4NameAtom" : "MP4StandardAtom") << type;
        EXPECT_EQ(className(r.atom()->GetChildAtom(3)), "MP4DataAtom") << type;
        EXPECT_EQ(hex(r.written()), hex(b)) << type;
    }

    // The literals are split after 0xA9 because a hexadecimal escape takes in every hexadecimal
    // digit that follows: joined to "day", it would swallow the "d" and the "a" as well.
    const char* const elements[] = {
        "\xA9" "arg", "\xA9" "ark", "\xA9" "cok", "\xA9" "com", "\xA9" "cpy", "\xA9" "day", "\xA9" "dir",
        "\xA9" "ed1", "\xA9" "ed2", "\xA9" "ed3", "\xA9" "ed4", "\xA9" "ed5", "\xA9" "ed6", "\xA9" "ed7",
        "\xA9" "ed8", "\xA9" "ed9", "\xA9" "fmt", "\xA9" "inf", "\xA9" "isr", "\xA9" "lab", "\xA9" "lal",
        "\xA9" "mak", "\xA9" "nak", "\xA9" "nam", "\xA9" "pdk", "\xA9" "phg", "\xA9" "prd", "\xA9" "prf",
        "\xA9" "prk", "\xA9" "prl", "\xA9" "req", "\xA9" "snk", "\xA9" "snm", "\xA9" "src", "\xA9" "swf",
        "\xA9" "swk", "\xA9" "swr", "\xA9" "wrt", "Allf", "name", "LOOP", "ptv ", "SelO", "WLOC",
    };
    BytesFile f(Bytes{});
    // Atoms are only created here, never read: the factory decides from the type and the parent
    // passed to it. The two places own the parents and must outlive the loop.
    Place udta(f.file(), kUdta, 0);
    Place ilstItem(f.file(), {"moov", "udta", "meta", "ilst", "\xA9nam"}, 0);
    for (const char* type : elements) {
        // CreateAtom does not attach the new atom to the parent, so the test owns it and frees it
        // at the end of each round.
        std::unique_ptr<MP4Atom> a(MP4Atom::CreateAtom(f.file(), udta.parent(), type));
        EXPECT_EQ(className(a.get()), "MP4UdtaElementAtom") << type;
        EXPECT_STREQ(a->GetType(), type);
        // Below an item list no user-data rule applies.
        std::unique_ptr<MP4Atom> b(MP4Atom::CreateAtom(f.file(), ilstItem.parent(), type));
        EXPECT_NE(className(b.get()), "MP4UdtaElementAtom") << type;
    }
    // Types outside the list must not be taken for elements, including "NAME", which differs from
    // a listed type only in case.
    for (const char* type : {"\xA9" "ART", "NAME", "hnti", "hinf", "chpl", "meta", "\xA9" "too"}) {
        std::unique_ptr<MP4Atom> a(MP4Atom::CreateAtom(f.file(), udta.parent(), type));
        EXPECT_NE(className(a.get()), "MP4UdtaElementAtom") << type;
    }
}

// ---- Nero chapters ----------------------------------------------------------------------------------

TEST(TextMetaRead, NeroChapterList)
{
    // As ffmpeg writes it: version 1, then the count, then start times in 100 ns and counted titles.
    Bytes chpl = box("chpl", cat({unhex("01000000 00 00000002"), be64(0), {7}, text("Opening"), be64(8000000),
                                  {11}, text("Second part")}));
    ReadInPlace r(chpl, kUdta);
    ASSERT_EQ(r.error(), "<none>");
    EXPECT_EQ(className(r.atom()), "MP4ChplAtom");
    MP4Property* p = nullptr;
    uint32_t row = 0;
    // Row 1 is the second chapter. Its start of 8000000 units of 100 ns is 0.8 seconds, and
    // reading it correctly depends on the first title's length byte, since titles vary in size and
    // the rows have no fixed stride.
    ASSERT_TRUE(r.atom()->FindProperty("chpl.chapters[1].starttime", &p, &row));
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(p)->GetValue(row), 8000000u);
    ASSERT_TRUE(r.atom()->FindProperty("chpl.chapters[1].title", &p, &row));
    EXPECT_STREQ(static_cast<MP4StringProperty*>(p)->GetValue(row), "Second part");
    EXPECT_EQ(hex(r.written()), hex(chpl));

    // A count the box cannot hold fails before anything is allocated.
    ReadInPlace bad(box("chpl", unhex("01000000 00 7fffffff")), kUdta);
    EXPECT_NE(bad.error().find("atom 'chpl' is too small; table chapters has 2147483647 rows"), std::string::npos)
        << bad.error();
}

// ---- OMA DRM headers -------------------------------------------------------------------------------

TEST(TextMetaRead, OmaDrmHeaders)
{
    // The three texts are stored back to back without terminators, and their lengths sit together
    // in the fixed fields. The extra bytes lie inside the box but outside every length.
    struct Case {
        const char* what;
        Bytes fields;
        std::string contentId, rightsIssuer;
        Bytes textual, extra;
    };
    // Twenty bytes: version and flags, two single bytes, the 64-bit plaintext length and then the
    // lengths of the content id, the rights issuer and the textual headers, in the order in which
    // the texts follow.
    auto fields = [](uint16_t a, uint16_t b, uint16_t c) {
        return cat({unhex("00000000 01 02"), be64(123456), be16(a), be16(b), be16(c)});
    };
    // The textual headers contain a zero byte in the second row, so they are compared as bytes; as
    // a string they would end after the "a".
    const Case cases[] = {
        {"empty texts", fields(0, 0, 0), "", "", {}, {}},
        {"three texts", fields(3, 5, 4), "cid", "http:", Bytes{'a', 0, 'b', '\n'}, {}},
        {"more bytes after them", fields(1, 0, 2), "x", "", text("hh"), text("trailing")},
    };
    for (const Case& c : cases) {
        Bytes payload = cat({c.fields, text(c.contentId), text(c.rightsIssuer), c.textual});
        Bytes ohdr = box("ohdr", cat({payload, c.extra}));
        // In its key-management box, followed by another box that must still be read.
        Bytes odkm = box("odkm", cat({zeros(4), ohdr, box("zzzz", text("next"))}));
        BytesFile f(odkm);
        ASSERT_EQ(f.read(), "") << c.what;
        MP4Atom* a = f.root()->GetChildAtom(0)->GetChildAtom(0);
        ASSERT_EQ(className(a), "MP4OhdrAtom");
        EXPECT_EQ(intField(a, "EncryptionMethod"), 1u);
        EXPECT_EQ(intField(a, "PlaintextLength"), 123456u);
        EXPECT_EQ(stringField(a, "ContentID"), c.contentId) << c.what;
        EXPECT_EQ(stringField(a, "RightsIssuerURL"), c.rightsIssuer) << c.what;
        EXPECT_EQ(hex(bytesField(a, "TextualHeaders")), hex(c.textual)) << c.what;
        // Finding the next box shows that the reader moved to the end of "ohdr" and not just past
        // its last text; otherwise "trailing" would be taken for a box header.
        EXPECT_STREQ(f.root()->GetChildAtom(0)->GetChildAtom(1)->GetType(), "zzzz") << c.what;
        // The extra bytes are not kept: the written box holds only the fields and the three texts,
        // and its size shrinks to match.
        EXPECT_EQ(hex(writeToMemory(f.file(), a)), hex(box("ohdr", payload))) << c.what;
    }

    // A length that runs past the box fails the read.
    ReadInPlace r(box("ohdr", cat({fields(9, 0, 0), text("short")})), {"odkm"});
    EXPECT_EQ(r.error(), "atom 'ohdr' is too small; overrun at property: ContentID");
}

}  // namespace
}  // namespace vantrel::test::tree
