// Text, hint and metadata boxes of files written by ffmpeg, AtomicParsley and
// mutagen: each box of these classes read where it stands in the file and
// written back, the whole movie box written back, item values against what
// mutagen reads, Nero chapters against ffprobe.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "src/box/atoms.h"
#include "tests/src/box/textmeta_support.h"

namespace vantrel::test::tree {
namespace {

// A box of a file as the walker found it, with the types of the boxes above it.
struct PlacedBox {
    // Offsets in here count from the start of the file, so they can be used directly as indexes
    // into the bytes that readFile returns.
    WalkedBox box;
    // Outermost type first and the direct parent last; empty for a top-level box. ReadInPlace
    // takes this list as it is to rebuild the ancestors.
    std::vector<std::string> place;
};

// Turns the walker's flat list into boxes with their ancestry. It relies on a box being listed
// before the boxes inside it and on depth growing by one per level.
std::vector<PlacedBox> placedBoxes(const std::string& path)
{
    std::vector<PlacedBox> out;
    std::vector<std::string> stack;
    for (const WalkedBox& b : walkBoxes(path)) {
        // Cuts the stack back to the ancestors of this box. After moov (depth 0), udta (1) and
        // meta (2) the stack holds all three; a following box at depth 1 shrinks it to {moov},
        // which is then that box's place. The copy into the result has to come before the box's
        // own type is pushed, or a box would count as its own parent.
        stack.resize(b.depth);
        out.push_back({b, stack});
        stack.push_back(b.type);
    }
    return out;
}

// A single byte, not the two-byte UTF-8 form of the sign, because box types are four raw bytes.
const std::string kCopyright = "\xA9";

// Whether the box is one of this family's classes in that place.
bool IsTextMetaBox(const PlacedBox& b)
{
    // One branch makes a temporary, so the conditional yields a string of its own and the
    // reference keeps it alive to the end of the function. A top-level box gets an empty parent,
    // which matches none of the cases below.
    const std::string& parent = b.place.empty() ? std::string() : b.place.back();
    const std::string& type = b.box.type;
    // The parent has to be part of the test because the same four letters name different boxes:
    // text is a sample entry under stsd and a media header box under gmhd. Types shorter than four
    // letters are padded, hence the space in "rtp ".
    if (parent == "stsd")
        return type == "tx3g" || type == "text" || type == "c608" || type == "mp4s" || type == "href" ||
               type == "rtp ";
    if (parent == "gmhd")
        return type == "text";
    // Searching backwards from position 0 can match at position 0 and nowhere else, so the rfind
    // call is a prefix test: every type under udta that begins with the 0xA9 byte is taken,
    // whatever its other three bytes are.
    if (parent == "udta")
        return type == "meta" || type == "chpl" || type == "name" || type.rfind(kCopyright, 0) == 0;
    return false;
}

// Where the last top-level media data box ends.
uint64_t mdatEnd(const std::vector<PlacedBox>& boxes)
{
    // Stays 0 when the file has no top-level mdat; with several, the last one in file order wins.
    uint64_t end = 0;
    for (const PlacedBox& b : boxes)
        if (b.box.depth == 0 && b.box.type == "mdat")
            end = b.box.offset + b.box.size;
    return end;
}

// Does no range check: offset + size must not exceed the size of `all`. The callers pass ranges
// that were found in the same file.
Bytes slice(const Bytes& all, uint64_t offset, uint64_t size)
{
    return Bytes(all.begin() + offset, all.begin() + offset + size);
}

// ---- Each box where it stands ----------------------------------------------------------------

class TextMetaBoxesOfFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(TextMetaBoxesOfFiles, ReadWhereTheyStandAndWrittenBackUnchanged)
{
    std::string path = fixture(GetParam());
    Bytes all = readFile(path);
    std::vector<WalkedBox> walked = walkBoxes(path);
    uint32_t checked = 0;
    for (const PlacedBox& b : placedBoxes(path)) {
        if (!IsTextMetaBox(b))
            continue;
        // The whole file is handed over and the reader is set to the box's offset, so the
        // positions the atoms report are file positions and can be compared with the walker's.
        ReadInPlace r(all, b.place, b.box.offset);
        // Has to stop the test here, since the atom stays null when reading threw and the next
        // lines use it.
        ASSERT_EQ(r.error(), "<none>") << b.box.type << " at " << b.box.offset;

        // The box and the boxes inside it, as the walker sees them.
        std::vector<WalkedBox> ours{{b.box.type, r.atom()->GetStart(), r.atom()->GetEnd() - r.atom()->GetStart(), 0}};
        // The box itself was entered by hand at depth 0, so its children start at depth 1.
        collectBoxes(r.atom(), 1, ours);
        std::vector<WalkedBox> theirs;
        for (const WalkedBox& w : walked) {
            // Picks the boxes that start within this box's range and counts their depth from it:
            // for a meta at depth 2, the meta becomes 0 and its hdlr, at 3, becomes 1. That
            // matches the numbering used for our own list.
            if (w.offset >= b.box.offset && w.offset < b.box.offset + b.box.size && w.depth >= b.box.depth)
                theirs.push_back({w.type, w.offset, w.size, w.depth - b.box.depth});
        }
        EXPECT_EQ(ours, theirs) << b.box.type << " at " << b.box.offset;
        // Compared as hexadecimal text so that a failure prints readable bytes.
        EXPECT_EQ(hex(r.written()), hex(slice(all, b.box.offset, b.box.size))) << b.box.type << " at "
                                                                               << b.box.offset;
        checked++;
    }
    // Without this a fixture that holds no box of the family would pass with nothing checked.
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextMetaBoxesOfFiles,
                         ::testing::Values("mov_text.mp4", "chapters.mp4", "tagged.m4a", "h264_aac.mov",
                                           "tm_atomicparsley.m4a", "tm_mutagen.m4a", "tm_c608.mov",
                                           "tm_rtphint.mp4"),
                         fixtureTestName);

// QuickTime text entries whose name is missing or not a name: nothing is
// lost, and the name goes back as one zero byte right after the fields.
TEST(TextMetaFiles, QuickTimeTextEntriesKeepTheirBytes)
{
    for (const char* name : {"tm_qt_chapters.mov", "tm_qt_text.mov"}) {
        std::string path = fixture(name);
        Bytes all = readFile(path);
        uint32_t checked = 0;
        for (const PlacedBox& b : placedBoxes(path)) {
            // Leaves out the text box under gmhd, which shares the type but is not a sample entry.
            if (b.box.type != "text" || b.place.back() != "stsd")
                continue;
            ReadInPlace r(all, b.place, b.box.offset);
            ASSERT_EQ(r.error(), "<none>") << name;
            Bytes expected = slice(all, b.box.offset, b.box.size);
            // The name byte belongs after the 8-byte box header and 51 bytes of fields, at index
            // 59. In a box of exactly 59 bytes that is the end; in a longer one the bytes that
            // follow move up by one.
            expected.insert(expected.begin() + 8 + 51, 0);
            // The size is big-endian in the first four bytes, so index 3 is its lowest byte: 0x3B
            // (59) becomes 0x3C (60). There is no carry, so this holds for sizes whose low byte is
            // below 0xFF.
            expected[3]++;
            EXPECT_EQ(hex(r.written()), hex(expected)) << name;

            // What we write reads back to the same box.
            Bytes again = r.written();
            // The buffer now holds just the box, so it is read at the default offset 0. Writing it
            // a second time must change nothing, which shows that the zero byte is added once and
            // not on each pass.
            ReadInPlace r2(again, b.place);
            ASSERT_EQ(r2.error(), "<none>") << name;
            EXPECT_EQ(hex(r2.written()), hex(again)) << name;
            checked++;
        }
        EXPECT_EQ(checked, 1u) << name;
    }
}

// ---- The whole movie box ----------------------------------------------------------------------

class TextMetaMovieRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(TextMetaMovieRoundTrip, MovieBoxIsWrittenBackByteForByte)
{
    std::string path = fixture(GetParam());
    MP4File file;
    file.Open(path.c_str(), mp4::platform::io::MODE_READ);
    ASSERT_EQ(thrownText([&] { file.ReadFromFile(); }), "<none>");
    MP4Atom* moov = file.FindAtom("moov");
    ASSERT_NE(moov, nullptr);
    // The expected bytes come from a separate read of the file; the library contributes just the
    // start and end of the box.
    Bytes all = readFile(path);
    Bytes original = slice(all, moov->GetStart(), moov->GetEnd() - moov->GetStart());
    EXPECT_EQ(hex(writeToMemory(file, moov)), hex(original));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextMetaMovieRoundTrip,
                         ::testing::Values("mov_text.mp4", "tagged.m4a", "chapters.mp4", "tm_atomicparsley.m4a",
                                           "tm_mutagen.m4a", "tm_rtphint.mp4"),
                         fixtureTestName);

// ---- Item values against mutagen -----------------------------------------------------------------

// One value as mutagen reads it: its kind (text, int, pair, cover, free), the
// value as text or hexadecimal bytes, and the image or data format of covers
// and free-form values (for text of a genre item: its ID3 number + 1).
struct OracleValue {
    // Text, cover and free values are hexadecimal, while int and pair values are plain decimal
    // such as 128 or 5/12. compareValue depends on this split.
    std::string kind, value;
    int extra = 0;
};

// Prints one tab-separated line per value. Keys and texts go out as hexadecimal because they may
// hold spaces or non-ASCII bytes, and an empty value becomes "-" so that the line still has four
// fields for the whitespace-splitting reader. Covers and free-form values are tested before the
// last branch, which expects a str to encode. Python's bool is an int, so flags come out as 1 or
// 0. The raw string leaves \xa9 for Python to interpret.
const char* const kMutagenScript = R"PY(
import sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen._constants import GENRES
for key, values in MP4(sys.argv[1]).tags.items():
    if not isinstance(values, list):
        values = [values]
    for v in values:
        if isinstance(v, MP4Cover):
            kind, val, extra = 'cover', bytes(v).hex(), int(v.imageformat)
        elif isinstance(v, MP4FreeForm):
            kind, val, extra = 'free', bytes(v).hex(), int(v.dataformat)
        elif isinstance(v, tuple):
            kind, val, extra = 'pair', '%d/%d' % v, 0
        elif isinstance(v, int):
            kind, val, extra = 'int', str(int(v)), 0
        else:
            kind, val = 'text', v.encode('utf-8').hex()
            extra = GENRES.index(v) + 1 if key == '\xa9gen' and v in GENRES else 0
        print(key.encode('latin-1').hex(), kind, val or '-', extra, sep='\t')
)PY";

std::map<std::string, std::vector<OracleValue>> mutagenValues(const std::string& path)
{
    CommandResult r = run({"/usr/bin/python3", "-c", kMutagenScript, path});
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. A failed run leaves the map empty or partial.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::vector<OracleValue>> out;
    std::istringstream lines(r.out);
    std::string keyHex;
    OracleValue v;
    while (lines >> keyHex >> v.kind >> v.value >> v.extra) {
        // Undoes the script's placeholder for an empty value.
        if (v.value == "-")
            v.value.clear();
        Bytes key = unhex(keyHex);
        out[std::string(key.begin(), key.end())].push_back(v);
    }
    return out;
}

struct OurValue {
    int32_t typeCode;
    Bytes bytes;
};

std::string textOf(MP4BytesProperty& p)
{
    Bytes b = bytesValue(&p);
    return std::string(b.begin(), b.end());
}

// The item list of the file's movie metadata, read where it stands.
std::map<std::string, std::vector<OurValue>> ourValues(const std::string& path)
{
    std::map<std::string, std::vector<OurValue>> out;
    Bytes all = readFile(path);
    for (const PlacedBox& b : placedBoxes(path)) {
        // The full path is compared, so a meta box in a track's udta or directly under moov is
        // left out.
        if (b.box.type != "meta" || b.place != std::vector<std::string>{"moov", "udta"})
            continue;
        ReadInPlace r(all, b.place, b.box.offset);
        EXPECT_EQ(r.error(), "<none>");
        MP4Atom* hdlr = r.atom()->FindAtom("meta.hdlr");
        MP4ItmfHdlrAtom* handler = dynamic_cast<MP4ItmfHdlrAtom*>(hdlr);
        EXPECT_NE(handler, nullptr);
        if (handler)
            EXPECT_EQ(textOf(handler->handlerType), "mdir");
        MP4Atom* ilst = r.atom()->FindAtom("meta.ilst");
        if (!ilst)
            return out;
        for (uint32_t i = 0; i < ilst->GetNumberOfChildAtoms(); i++) {
            MP4Atom* item = ilst->GetChildAtom(i);
            // Built from exactly four bytes, to match the first four bytes of the keys that
            // mutagen reports.
            std::string key(item->GetType(), 4);
            // Free-form items all share one type, so the key is extended the way mutagen does it,
            // for example ----:com.example:ORIGIN.
            if (key == "----") {
                MP4MeanAtom* mean = dynamic_cast<MP4MeanAtom*>(item->FindAtom("----.mean"));
                MP4NameAtom* name = dynamic_cast<MP4NameAtom*>(item->FindAtom("----.name"));
                EXPECT_TRUE(mean && name);
                if (mean && name)
                    key += ":" + textOf(mean->value) + ":" + textOf(name->value);
            }
            // The cast passes over mean, name and other children that are not data boxes. Several
            // data boxes in one item become several values under one key, in file order; an item
            // with no data box adds no key.
            for (uint32_t j = 0; j < item->GetNumberOfChildAtoms(); j++) {
                MP4DataAtom* data = dynamic_cast<MP4DataAtom*>(item->GetChildAtom(j));
                if (data)
                    out[key].push_back({data->typeCode.GetValue(), bytesValue(&data->metadata)});
            }
        }
    }
    return out;
}

// Reads up to 8 bytes as a two's complement number, whatever their count; an empty input gives 0.
// More than 8 bytes would lose the leading ones, so callers check the length.
int64_t bigEndianSigned(const Bytes& b)
{
    uint64_t v = 0;
    for (uint8_t byte : b)
        v = v << 8 | byte;
    unsigned bits = unsigned(b.size() * 8);
    // Extends the sign when the top bit of the stored width is set: FF 38 reads as 65336 with bits
    // = 16, and filling the upper 48 bits gives -200, while 00 80 stays 128. Widths of 0 and 64
    // are excluded because shifting a 64-bit value by 64 or more is undefined, and 8 bytes already
    // fill the result.
    if (bits > 0 && bits < 64 && (v >> (bits - 1)) & 1)
        v |= ~uint64_t(0) << bits;
    return int64_t(v);
}

// Empty when the two agree, else what differs.
std::string compareValue(const std::string& key, const OurValue& ours, const OracleValue& theirs)
{
    std::ostringstream why;
    if (theirs.kind == "text") {
        // The file stores a number while mutagen reports a name, so the number is compared with
        // the name's list index + 1: bytes 00 12 are 18, which is index 17, Rock. A name outside
        // the list has extra 0.
        if (key == "gnre") {
            if (ours.bytes.size() != 2 || bigEndianSigned(ours.bytes) != theirs.extra)
                why << "genre " << hex(ours.bytes) << " vs number " << theirs.extra;
        } else if ((ours.typeCode != MP4_ITMF_BT_UTF8 && ours.typeCode != MP4_ITMF_BT_IMPLICIT) ||
                   hex(ours.bytes) != theirs.value) {
            // AtomicParsley stores addresses as implicit bytes; mutagen reads them as text.
            why << "text type " << ours.typeCode << " " << hex(ours.bytes) << " vs " << theirs.value;
        }
    } else if (theirs.kind == "int") {
        // Compares the numbers and not the bytes, so the stored width does not matter: 00 80 and
        // 00 00 00 80 both give 128.
        if (ours.bytes.empty() || ours.bytes.size() > 8 || std::to_string(bigEndianSigned(ours.bytes)) != theirs.value)
            why << "integer " << hex(ours.bytes) << " vs " << theirs.value;
    } else if (theirs.kind == "pair") {
        const Bytes& b = ours.bytes;
        // The number and the total are 16-bit big-endian values at bytes 2 and 4: 00 00 00 05 00
        // 0c 00 00 gives 5/12. Six bytes are enough, so values with or without the two trailing
        // bytes both work. A shorter value is shown as hexadecimal, which has no slash and
        // therefore cannot match.
        std::string pair = b.size() >= 6 ? std::to_string(b[2] << 8 | b[3]) + "/" + std::to_string(b[4] << 8 | b[5])
                                         : hex(b);
        if (pair != theirs.value)
            why << "pair " << pair << " vs " << theirs.value;
    } else if (theirs.kind == "cover" || theirs.kind == "free") {
        // Covers and free-form values must agree in type code as well as in bytes. The message
        // gives the byte count instead of the content, as an image would flood the log.
        if (ours.typeCode != theirs.extra || hex(ours.bytes) != theirs.value)
            why << theirs.kind << " type " << ours.typeCode << " vs " << theirs.extra << ", " << ours.bytes.size()
                << " bytes";
    } else {
        // A kind the script might gain later fails here instead of passing unchecked.
        why << "unknown kind " << theirs.kind;
    }
    return why.str();
}

class TextMetaItemsAgainstMutagen : public ::testing::TestWithParam<const char*> {};

TEST_P(TextMetaItemsAgainstMutagen, ItemValuesAgree)
{
    std::string path = fixture(GetParam());
    std::map<std::string, std::vector<OracleValue>> theirs = mutagenValues(path);
    std::map<std::string, std::vector<OurValue>> ours = ourValues(path);
    // Two empty lists would agree with each other, so a fixture without tags must fail.
    ASSERT_FALSE(theirs.empty());

    // mutagen shows a genre number as the genre's name.
    std::map<std::string, std::string> oracleKey{{"gnre", "\xA9gen"}};
    std::vector<std::string> ourKeys, theirKeys;
    for (const auto& [key, values] : ours)
        ourKeys.push_back(oracleKey.count(key) ? oracleKey[key] : key);
    for (const auto& [key, values] : theirs)
        theirKeys.push_back(key);
    // Renaming gnre can break the order that came from the map. The other list is already sorted,
    // being taken from a map under its own keys.
    std::sort(ourKeys.begin(), ourKeys.end());
    EXPECT_EQ(ourKeys, theirKeys);

    for (const auto& [key, values] : ours) {
        const std::string& k = oracleKey.count(key) ? oracleKey[key] : key;
        auto found = theirs.find(k);
        // The key comparison above has already reported a missing key.
        if (found == theirs.end())
            continue;
        // Stops the test on a mismatch, because the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(values.size(), found->second.size()) << k;
        // compareValue gets our own key and not the renamed one, since it recognises a numeric
        // genre by "gnre".
        for (size_t i = 0; i < values.size(); i++)
            EXPECT_EQ(compareValue(key, values[i], found->second[i]), "") << k << " value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextMetaItemsAgainstMutagen,
                         ::testing::Values("tagged.m4a", "tm_atomicparsley.m4a", "tm_mutagen.m4a"), fixtureTestName);

// ---- Generated metadata boxes read by mutagen and AtomicParsley ---------------------------

// A new item under `ilst` with one value box per value, as the metadata code
// builds them.
MP4Atom* addItem(MP4File& file, MP4Atom* ilst, const char* type, std::initializer_list<std::pair<int32_t, Bytes>> values,
                 const char* mean = nullptr, const char* name = nullptr)
{
    // The item gets its parent and its place in the tree before it is generated; the lambda below
    // keeps the same order for the item's children.
    MP4Atom* item = MP4Atom::CreateAtom(file, ilst, type);
    item->SetParentAtom(ilst);
    ilst->AddChildAtom(item);
    item->Generate();
    auto add = [&](const char* childType) {
        MP4Atom* child = MP4Atom::CreateAtom(file, item, childType);
        child->SetParentAtom(item);
        item->AddChildAtom(child);
        child->Generate();
        return child;
    };
    // The mean and name boxes go in ahead of the data boxes. A caller that passes `mean` must pass
    // `name` too, as its length is taken without a null check.
    if (mean) {
        MP4MeanAtom* m = dynamic_cast<MP4MeanAtom*>(add("mean"));
        // The length leaves out the terminating zero, so the box holds just the characters.
        m->value.SetValue(reinterpret_cast<const uint8_t*>(mean), uint32_t(std::strlen(mean)));
        MP4NameAtom* n = dynamic_cast<MP4NameAtom*>(add("name"));
        n->value.SetValue(reinterpret_cast<const uint8_t*>(name), uint32_t(std::strlen(name)));
    }
    for (const auto& [typeCode, bytes] : values) {
        MP4DataAtom* data = dynamic_cast<MP4DataAtom*>(add("data"));
        data->typeCode.SetValue(typeCode);
        data->metadata.SetValue(bytes.data(), uint32_t(bytes.size()));
    }
    return item;
}

TEST(TextMetaFiles, GeneratedMetadataReadsBackInMutagenAndAtomicParsley)
{
    // The movie's metadata box of a plain file, replaced by one made here.
    std::string source = fixture("tm_plain.m4a");
    Bytes all = readFile(source);
    // Will point into `boxes`, so that vector must stay alive and unchanged until the splice is
    // done.
    const PlacedBox* meta = nullptr;
    std::vector<PlacedBox> boxes = placedBoxes(source);
    for (const PlacedBox& b : boxes)
        if (b.box.type == "meta" && b.place == std::vector<std::string>{"moov", "udta"})
            meta = &b;
    ASSERT_NE(meta, nullptr);

    GenerateInPlace g({"moov", "udta"}, "meta");
    ASSERT_EQ(g.error(), "<none>");
    MP4Atom* ilst = g.atom()->FindAtom("meta.ilst");
    ASSERT_NE(ilst, nullptr);
    ASSERT_NE(dynamic_cast<MP4ItmfHdlrAtom*>(g.atom()->FindAtom("meta.hdlr")), nullptr);
    Bytes jpeg = readFile(fixture("src_cover.jpg"));
    addItem(g.file(), ilst, "\xA9nam", {{MP4_ITMF_BT_UTF8, text("Generated Title")}});
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the A of ART is one. In the title's type above, n is not a hex digit, so no split is needed
    // there.
    addItem(g.file(), ilst, "\xA9" "ART", {{MP4_ITMF_BT_UTF8, text("One")}, {MP4_ITMF_BT_UTF8, text("Two")}});
    addItem(g.file(), ilst, "trkn", {{MP4_ITMF_BT_IMPLICIT, unhex("0000 0005 000c 0000")}});
    addItem(g.file(), ilst, "tmpo", {{MP4_ITMF_BT_INTEGER, be16(128)}});
    addItem(g.file(), ilst, "covr", {{MP4_ITMF_BT_JPEG, jpeg}});
    addItem(g.file(), ilst, "----", {{MP4_ITMF_BT_UTF8, text("made here")}}, "com.example", "ORIGIN");
    // Taken after the last addItem call, since items added later would not be in these bytes.
    Bytes newMeta = g.written();

    // Splice it in; the movie box is last, so no chunk offset moves.
    uint64_t start = meta->box.offset, end = start + meta->box.size;
    Bytes out(all.begin(), all.begin() + start);
    out.insert(out.end(), newMeta.begin(), newMeta.end());
    out.insert(out.end(), all.begin() + end, all.end());
    // Signed, because the new box may be smaller than the one it replaces.
    int64_t delta = int64_t(newMeta.size()) - int64_t(meta->box.size);
    for (const PlacedBox& b : boxes) {
        // Selects the ancestors of the replaced box: they are shallower, start before it and end
        // at or after its end. Their sizes must change by the same amount, or a parser would lose
        // its place after the splice.
        if (b.box.depth < meta->box.depth && b.box.offset < start && b.box.offset + b.box.size >= end) {
            // Chunk offsets are absolute file positions, so they stay right as long as the bytes
            // that move all come after the media.
            ASSERT_GT(b.box.offset + b.box.size, mdatEnd(boxes)) << "the movie box must follow the media";
            uint32_t size = uint32_t(int64_t(b.box.size) + delta);
            // Overwrites the 32-bit size at the start of the ancestor's header. The old offset is
            // still valid in the new buffer because everything before the splice point kept its
            // position.
            Bytes field = be32(size);
            std::copy(field.begin(), field.end(), out.begin() + b.box.offset);
        }
    }
    TempDir dir;
    std::string path = dir.file("generated.m4a");
    writeFile(path, out);

    std::map<std::string, std::vector<OracleValue>> theirs = mutagenValues(path);
    auto textOfHex = [](const std::string& hexText) {
        Bytes b = unhex(hexText);
        return std::string(b.begin(), b.end());
    };
    // Looking up a missing key creates an empty list, so the size is asserted before each element
    // access. It also means the six keys looked up here really hold values when they are counted
    // at the end.
    ASSERT_EQ(theirs["\xA9nam"].size(), 1u);
    EXPECT_EQ(textOfHex(theirs["\xA9nam"][0].value), "Generated Title");
    ASSERT_EQ(theirs["\xA9" "ART"].size(), 2u);
    EXPECT_EQ(textOfHex(theirs["\xA9" "ART"][1].value), "Two");
    ASSERT_EQ(theirs["trkn"].size(), 1u);
    EXPECT_EQ(theirs["trkn"][0].value, "5/12");
    ASSERT_EQ(theirs["tmpo"].size(), 1u);
    EXPECT_EQ(theirs["tmpo"][0].value, "128");
    ASSERT_EQ(theirs["covr"].size(), 1u);
    EXPECT_EQ(theirs["covr"][0].extra, MP4_ITMF_BT_JPEG);
    EXPECT_EQ(theirs["covr"][0].value, hex(jpeg));
    ASSERT_EQ(theirs["----:com.example:ORIGIN"].size(), 1u);
    EXPECT_EQ(textOfHex(theirs["----:com.example:ORIGIN"][0].value), "made here");
    // One key per addItem call; the two artists share one. A larger count would mean the file
    // carries an item that was not added here.
    EXPECT_EQ(theirs.size(), 6u);

    CommandResult ap = run({"AtomicParsley", path, "-t"});
    ASSERT_EQ(ap.exitCode, 0) << ap.err;
    for (const char* line : {"Atom \"\xC2\xA9nam\" contains: Generated Title", "Atom \"trkn\" contains: 5 of 12",
                             "Atom \"tmpo\" contains: 128", "Atom \"covr\" contains: 1 piece of artwork",
                             "Atom \"----\" [com.example;ORIGIN] contains: made here"})
        EXPECT_NE(ap.out.find(line), std::string::npos) << line << "\n" << ap.out;

    // ffprobe takes the artwork as an attached picture; the audio is untouched.
    auto streams = [](const std::string& file) {
        CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,nb_frames", "-of",
                               "csv=p=0", file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    // The source's own lines must come back unchanged, codec and frame count included, followed by
    // exactly one line for the picture.
    EXPECT_EQ(streams(path), streams(source) + "mjpeg,N/A\n");
}

// ---- Nero chapters against ffprobe ------------------------------------------------------------

TEST(TextMetaFiles, NeroChaptersAgreeWithFfprobe)
{
    std::string path = fixture("chapters.mp4");
    Bytes all = readFile(path);
    std::vector<std::string> ours;
    for (const PlacedBox& b : placedBoxes(path)) {
        if (b.box.type != "chpl")
            continue;
        ReadInPlace r(all, b.place, b.box.offset);
        ASSERT_EQ(r.error(), "<none>");
        MP4Property* p = nullptr;
        ASSERT_TRUE(r.atom()->FindProperty("chpl.chapters", &p));
        MP4TableProperty* chapters = static_cast<MP4TableProperty*>(p);
        for (uint32_t i = 0; i < chapters->GetCount(); i++) {
            // Column 0 of the table holds the start times and column 1 the titles, with i as the
            // row. A start of 50000000 divided by 10000 gives 5000 milliseconds.
            uint64_t start = static_cast<MP4IntegerProperty*>(chapters->GetProperty(0))->GetValue(i);
            const char* title = static_cast<MP4StringProperty*>(chapters->GetProperty(1))->GetValue(i);
            // 100-nanosecond units, as milliseconds.
            ours.push_back(std::to_string(start / 10000) + " " + title);
        }
    }
    CommandResult r = run({"ffprobe", "-v", "error", "-show_chapters", "-of", "csv=p=0", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // id,time_base,start,start_time,end,end_time,title with a 1/1000 time base here.
    std::vector<std::string> theirs;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        // A plain split that knows no quoting, so it suits titles without commas; the title is
        // cell 6.
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        ASSERT_GE(cells.size(), 7u) << line;
        // With this time base ffprobe's start value is already in milliseconds and can be compared
        // with ours as text.
        ASSERT_EQ(cells[1], "1/1000") << line;
        theirs.push_back(cells[2] + " " + cells[6]);
    }
    EXPECT_EQ(ours, theirs);
    // Keeps two empty lists from passing as agreement.
    EXPECT_EQ(ours.size(), 2u);
}

}  // namespace
}  // namespace vantrel::test::tree
