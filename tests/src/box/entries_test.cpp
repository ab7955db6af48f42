// Video and audio sample entries and their configuration boxes: the bytes
// new boxes are generated with, reading and writing back every layout
// (sound descriptions of versions 0 to 2, parameter-set tables, opaque
// extensions), the copy of an AVC configuration, the H.263 bit-rate box that
// leaves the tree, the AC-3 dump, and read-only fields.
#include <gtest/gtest.h>

#include <memory>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// A parent of a chosen type: the factory and the classes see the context
// they would see in a file ("stsd", "wave", an "alac" entry).
class ParentAtom : public MP4Atom {
public:
    ParentAtom(MP4File& file, const char* type) : MP4Atom(file, type) {}
};

// One box read from its bytes under a parent of the given type; `after`
// stands in the file (and the parent) behind the box, as its neighbours would.
class ReadBox {
public:
    ReadBox(const Bytes& bytes, const char* parentType, const Bytes& after = {})
        : bytes_(bytes), file_(cat({bytes, after})), parent_(file_.file(), parentType)
    {
        // The parent ends after the neighbours, not after the box. A field that runs past the box
        // therefore still finds bytes in the file and in the parent, and it must be the box's own
        // size that stops it.
        parent_.SetEnd(bytes.size() + after.size());
        error_ = thrownText([this] {
            file_.file().SetPosition(0);
            atom_ = MP4Atom::ReadAtom(file_.file(), &parent_);
            // Part of the guarded block, so after a failed read atom_ stays null and the parent
            // gets no child. Tests have to look at error() before they use atom(), property() or
            // written().
            parent_.AddChildAtom(atom_);
        });
        if (error_ == "<none>")
            error_.clear();
    }
    const std::string& error() const { return error_; }
    MP4Atom* atom() { return atom_; }
    MP4File& file() { return file_.file(); }
    Bytes written() { return writeToMemory(file_.file(), atom_); }
    const Bytes& original() const { return bytes_; }

    MP4Property* property(const std::string& path)
    {
        MP4Property* p = nullptr;
        // The path starts with the box's own type, as in "avcC.reserved". An unknown path gives
        // null, which some tests expect.
        return atom_->FindProperty(path.c_str(), &p) ? p : nullptr;
    }
    std::vector<std::string> propertyNames()
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < atom_->GetNumberOfProperties(); i++)
            names.push_back(atom_->GetProperty(i)->GetName());
        return names;
    }

private:
    Bytes bytes_;
    // Declared before parent_, which is built from its file: members are initialised in this
    // order, whatever the constructor's list says.
    BytesFile file_;
    ParentAtom parent_;
    MP4Atom* atom_ = nullptr;
    std::string error_;
};

// A box made by the factory under a parent of the given type and generated.
class GeneratedBox {
public:
    GeneratedBox(const char* parentType, const char* type) : file_(Bytes{}), parent_(file_.file(), parentType)
    {
        // The parent is passed in because the same type can mean different classes: "alac" under
        // "stsd" is a sound entry, under "alac" it is the decoder's configuration. The box is
        // linked both ways before Generate runs, so its defaults are made in the finished context.
        atom_ = MP4Atom::CreateAtom(file_.file(), &parent_, type);
        atom_->SetParentAtom(&parent_);
        parent_.AddChildAtom(atom_);
        atom_->Generate();
    }
    MP4Atom* atom() { return atom_; }
    MP4File& file() { return file_.file(); }
    Bytes written() { return writeToMemory(file_.file(), atom_); }

private:
    BytesFile file_;
    ParentAtom parent_;
    MP4Atom* atom_;
};

std::vector<std::string> childTypes(MP4Atom* atom)
{
    std::vector<std::string> types;
    for (uint32_t i = 0; i < atom->GetNumberOfChildAtoms(); i++)
        types.emplace_back(atom->GetChildAtom(i)->GetType(), 4);
    return types;
}

uint64_t integer(MP4Property* p)
{
    EXPECT_NE(p, nullptr);
    // The cast is unchecked, so the path given must lead to an integer property. Null is recorded
    // as a failure and reads as 0.
    return p ? static_cast<MP4IntegerProperty*>(p)->GetValue() : 0;
}

Bytes bytesOf(MP4Property* p)
{
    EXPECT_NE(p, nullptr);
    return p ? bytesValue(static_cast<MP4BytesProperty*>(p)) : Bytes{};
}

// The read-only refusal of SetValue: its errno-style number, or -1.
template <typename F>
int refusal(F&& f)
{
    // Exceptions are thrown as pointers here, so whoever catches one also deletes it. The platform
    // type has to be caught first: it derives from Exception, and the general handler would
    // otherwise take it and lose the number. That handler returns -2, so a failure of another kind
    // matches neither "refused" nor "accepted".
    try {
        f();
    } catch (PlatformException* x) {
        int errnum = x->errnum;
        delete x;
        return errnum;
    } catch (Exception* x) {
        delete x;
        return -2;
    }
    return -1;
}

// ---- Generated boxes ---------------------------------------------------------------

// The visual head of a generated entry with the given 32-byte compressor name
// field: data reference 1, 72 dpi, one frame.
const std::string kVisualHead = "000000000000 0001 00000000000000000000000000000000 0000 0000 0048000000480000000000000001";
const std::string kEmptyName = std::string(64, '0');
// A length byte of 5, the five letters "H.264", then 26 zero bytes, which fill the field's 32
// bytes.
const std::string kH264Name = "05482e323634" + std::string(52, '0');
// Version-0 sound fields: data reference 1, two channels of 16 bits.
const std::string kSoundFields = "000000000000 0001 0000 000000000000 0002 0010 0000 0000 00000000";
// AC-3, AMR and protected audio entries: the same 28 bytes in other words.
const std::string kAudioFields = "000000000000 0001 0000000000000000 0002 0010 00000000 0000 0000";

TEST(GeneratedEntries, FieldsAndChildrenAreTheDefaults)
{
    struct Case {
        const char* parent;
        const char* type;
        std::string fields;  // the payload before the children
        std::vector<std::string> children;
    };
    // Several types appear under two parents or with different tails because the defaults depend
    // on both. "s263" ends in 0024ffff where the other visual entries end in 0018ffff, and the
    // protected entries add "sinf" to their usual child.
    const Case cases[] = {
        {"stsd", "avc1", kVisualHead + kH264Name + "0018ffff", {"avcC"}},
        {"avc1", "avcC", "01 000000 fc e0 00", {}},
        {"stsd", "mp4v", kVisualHead + kEmptyName + "0018ffff", {"esds"}},
        {"stsd", "encv", kVisualHead + kEmptyName + "0018ffff", {"esds", "sinf"}},
        {"stsd", "SVQ3", kVisualHead + kEmptyName + "0018 ffff", {}},
        {"stsd", "raw ", kVisualHead + kEmptyName + "0018 ffff", {}},
        {"stsd", "s263", kVisualHead + kEmptyName + "0024ffff", {"d263"}},
        {"s263", "d263", "766e7472 01 00 00", {}},
        {"SVQ3", "SMI ", "", {}},
        {"avc1", "colr", "6e636c63 0001 0001 0001", {}},
        {"avc1", "pasp", "00000001 00000001", {}},
        {"avc1", "clap", "00000001 00000001 00000001 00000001 00000000 00000001 00000000 00000001", {}},
        {"stsd", "mp4a", kSoundFields, {"esds"}},
        {"stsd", "alac", kSoundFields, {}},
        {"stsd", "twos", kSoundFields, {}},
        {"alac", "alac", std::string(104, '0'), {}},
        {"stsd", "ac-3", kAudioFields, {"dac3"}},
        {"ac-3", "dac3", "000000", {}},
        {"stsd", "samr", kAudioFields, {"damr"}},
        {"stsd", "sawb", kAudioFields, {"damr"}},
        {"samr", "damr", "766e7472 01 0000 00 00", {}},
        {"stsd", "enca", kAudioFields, {"esds", "sinf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + "/" + c.type);
        GeneratedBox g(c.parent, c.type);
        Bytes out = g.written();
        Bytes fields = unhex(c.fields);
        // The 8 are the box's size and type. This check comes first because the slices below would
        // otherwise run past the end of a short box.
        ASSERT_GE(out.size(), 8 + fields.size());
        EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 8), c.type);
        EXPECT_EQ(hex(Bytes(out.begin() + 8, out.begin() + 8 + long(fields.size()))), hex(fields));
        EXPECT_EQ(childTypes(g.atom()), c.children);
        // With children, their bytes follow the fields and only the front part is compared.
        // Without them, nothing at all may follow.
        if (c.children.empty()) {
            EXPECT_EQ(out.size(), 8 + fields.size());
        }

        // What was generated reads back as the same layout.
        ReadBox back(out, c.parent);
        ASSERT_EQ(back.error(), "");
        EXPECT_EQ(childTypes(back.atom()), c.children);
        EXPECT_EQ(hex(back.written()), hex(out));
    }
}

TEST(GeneratedEntries, NewAvc1IsExactlyItsHeadAndAnEmptyConfiguration)
{
    GeneratedBox g("stsd", "avc1");
    // The sizes add up as 8 + 42 + 32 + 4 = 86 bytes for the entry's own part and 8 + 7 = 15
    // (0x0f) for the configuration, together 101 (0x65).
    EXPECT_EQ(hex(g.written()), hex(unhex("00000065 61766331" + kVisualHead + kH264Name + "0018ffff" +
                                          "0000000f 61766343 01000000fce000")));
}

TEST(GeneratedEntries, CompressorNameIsCutTo31BytesOnWrite)
{
    GeneratedBox g("stsd", "mp4v");
    MP4Property* p = nullptr;
    ASSERT_TRUE(g.atom()->FindProperty("mp4v.compressorName", &p));
    static_cast<MP4StringProperty*>(p)->SetValue("A compressor name longer than thirty-one bytes");
    Bytes out = g.written();
    // The name field follows the 8-byte header and the 42 bytes of the visual head, and always
    // takes 32 bytes.
    Bytes name(out.begin() + 8 + 42, out.begin() + 8 + 42 + 32);
    // The first byte holds the length, which leaves room for 31 characters; the cut falls after
    // the "t" of "thirty-one".
    EXPECT_EQ(hex(name), hex(cat({{31}, text("A compressor name longer than t")})));
}

// ---- Sound descriptions --------------------------------------------------------------

Bytes soundFields(uint16_t version, uint32_t timeScale = 0xAC440000)
{
    // These 28 bytes are the fields shared by the versions. The default time scale is 44100 in
    // 16.16 form, and the 0xFFFE is a value a new entry does not have, so writing back a default
    // instead of the read bytes would show.
    return cat({zeros(6), be16(1), be16(version), zeros(6), be16(2), be16(16), be16(0xFFFE), be16(0),
                be32(timeScale)});
}

TEST(SoundEntries, VersionDecidesTheFieldsAfterTheTimeScale)
{
    struct Case {
        uint16_t version;
        size_t extra;
        const char* lastField;
    };
    // The version picks the number of bytes after the shared fields. 256 is 0x0100, whose low byte
    // is 0, so nothing is added; 0x0101 has the low byte 1 and gets the same 16 bytes as version
    // 1.
    const Case cases[] = {
        {0, 0, "timeScale"},
        {1, 16, "bytesPerSample"},
        {2, 36, "reserved4"},
        {256, 0, "timeScale"},  // only the low 8 bits count
        {0x0101, 16, "bytesPerSample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes extra;
        // The filler counts up from 0x11, so a field that was dropped, swapped or written with the
        // wrong width changes the output.
        for (size_t i = 0; i < c.extra; i++)
            extra.push_back(uint8_t(0x11 + i));
        Bytes entry = box("ulaw", cat({soundFields(c.version), extra}));
        ReadBox r(entry, "stsd");
        ASSERT_EQ(r.error(), "");
        // The last property tells where the layout ended; any bytes left over would have added one
        // more behind it.
        EXPECT_EQ(r.propertyNames().back(), c.lastField);
        EXPECT_EQ(hex(r.written()), hex(entry));
    }
}

TEST(SoundEntries, VersionOneFieldsReadAsTheirWords)
{
    // The four words follow in the order the checks read them. An ima4 packet takes 34 bytes for
    // 64 samples of one channel, so two channels make 68. The rate is 0x5622, which is 22050, in
    // the upper half of the time scale.
    Bytes entry = box("ima4", cat({soundFields(1, 0x56220000), be32(64), be32(34), be32(68), be32(2)}));
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(integer(r.property("ima4.timeScale")) >> 16, 22050u);
    EXPECT_EQ(integer(r.property("ima4.samplesPerPacket")), 64u);
    EXPECT_EQ(integer(r.property("ima4.bytesPerPacket")), 34u);
    EXPECT_EQ(integer(r.property("ima4.bytesPerFrame")), 68u);
    EXPECT_EQ(integer(r.property("ima4.bytesPerSample")), 2u);
}

TEST(SoundEntries, ABoxAfterThePcmFieldsIsWrittenBack)
{
    // QuickTime PCM entries carry a channel layout box the entry does not
    // declare; it must survive a write.
    Bytes chan = box("chan", unhex("00000000 00650002 00000000 00000000"));
    Bytes entry = box("twos", cat({soundFields(0), chan}));
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    // The 24 bytes are kept with the size and type of the inner box, so writing needs no knowledge
    // of "chan".
    EXPECT_EQ(hex(bytesOf(r.property("twos.trailingBytes"))), hex(chan));
    EXPECT_EQ(hex(r.written()), hex(entry));
}

TEST(SoundEntries, QuickTimeWaveLayoutReadsAndWritesBack)
{
    // A version-1 "mp4a" whose decoder configuration sits in a "wave" box
    // next to a second "mp4a" of four zero bytes and a zero terminator.
    Bytes wave = box("wave", cat({box("frma", text("mp4a")), box("mp4a", zeros(4)), be32(8), zeros(4)}));
    // The outer entry has the 28 shared bytes and four version 1 words before its "wave" child.
    // The terminator inside that child is a box of size 8 whose type is four zero bytes.
    Bytes entry = box("mp4a", cat({soundFields(1), be32(1024), be32(0), be32(0), be32(2), wave}));
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(integer(r.property("mp4a.samplesPerPacket")), 1024u);
    MP4Atom* inner = r.atom()->FindAtom("mp4a.wave.mp4a");
    ASSERT_NE(inner, nullptr);
    // The inner box shares the entry's type but has four bytes of payload, far fewer than the
    // sound fields need. One property and no children show that its parent made it opaque instead
    // of parsing it as an entry.
    EXPECT_EQ(inner->GetNumberOfProperties(), 1u);
    EXPECT_EQ(inner->GetNumberOfChildAtoms(), 0u);
    EXPECT_EQ(hex(r.written()), hex(entry));
}

TEST(SoundEntries, OutsideASampleDescriptionTheirBytesAreKept)
{
    struct Case {
        const char* parent;
        Bytes bytes;
    };
    const Case cases[] = {
        {"wave", box("mp4a", zeros(4))},
        {"wave", box("mp4a")},
        // The ALAC configuration in the "wave" of a QuickTime ALAC entry.
        {"wave", box("alac", unhex("00000000 00001000 0010280a 0e020000 00004004 00158880 0000ac44"))},
        {"moov", box("sowt", unhex("0102030405060708090a"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        ReadBox r(c.bytes, c.parent);
        ASSERT_EQ(r.error(), "");
        // The missing version field proves that the sound layout was not applied; with it, these
        // payloads would be too short and the read would fail.
        EXPECT_EQ(r.property(std::string(r.atom()->GetType(), 4) + ".soundVersion"), nullptr);
        EXPECT_EQ(r.atom()->GetNumberOfChildAtoms(), 0u);
        EXPECT_EQ(hex(r.written()), hex(c.bytes));
    }
}

TEST(SoundEntries, TooShortForItsFieldsFailsTheRead)
{
    // The payload has 30 bytes. The shared fields use 28, so 2 remain when the first version 1
    // word needs 4. The zeros behind the box keep the file from ending there, so the error must
    // come from the box's size.
    ReadBox r(box("mp4a", cat({zeros(6), be16(1), be16(1), zeros(20)})), "stsd", zeros(16));
    EXPECT_EQ(r.error(), "atom 'mp4a' is too small; overrun at property: samplesPerPacket");
}

// ---- Apple Lossless --------------------------------------------------------------------

TEST(AlacConfiguration, CookieIsTheRestOfThePayload)
{
    Bytes cookie = unhex("00001000 0010280a 0e020000 00004004 00158880 0000ac44");
    Bytes config = box("alac", cat({be32(0), cookie}));
    ReadBox r(config, "alac");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(r.propertyNames(), (std::vector<std::string>{"VersionFlags", "AppleLosslessMagicCookie"}));
    EXPECT_EQ(hex(bytesOf(r.property("alac.AppleLosslessMagicCookie"))), hex(cookie));
    EXPECT_EQ(hex(r.written()), hex(config));

    // Four bytes of version and flags with nothing behind them are valid and give an empty cookie.
    // Three bytes, in the next case, cannot even hold those and fail the read.
    ReadBox empty(box("alac", be32(0)), "alac");
    ASSERT_EQ(empty.error(), "");
    EXPECT_TRUE(bytesOf(empty.property("alac.AppleLosslessMagicCookie")).empty());

    ReadBox shortBox(box("alac", zeros(3)), "alac");
    EXPECT_EQ(shortBox.error(), "atom 'alac' is too small; 3 bytes cannot hold its version and flags");
}

TEST(AlacConfiguration, EntryHoldsItsConfigurationAsAChild)
{
    Bytes config = box("alac", cat({be32(0), zeros(24)}));
    Bytes entry = box("alac", cat({soundFields(0), config}));
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    // The repeated type in the path is the entry and then its child, told apart by what contains
    // them.
    ASSERT_NE(r.property("alac.alac.AppleLosslessMagicCookie"), nullptr);
    EXPECT_EQ(hex(r.written()), hex(entry));
}

// ---- AVC configuration -------------------------------------------------------------------

Bytes nal(uint8_t first, size_t size)
{
    // Bytes count up from the first one: nal(0x80, 12) is 80 to 8b. Sets with different starts can
    // then be told apart in a comparison.
    Bytes b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = uint8_t(first + i);
    return b;
}

// An "avcC" with two sequence sets of 10 and 12 bytes and `pictureSets`
// picture sets of 4 bytes, then `tail`.
Bytes avcC(int pictureSets = 1, const Bytes& tail = {})
{
    // 0x64 is profile 100 and 0x1f level 31. In 0xff the low two bits give a length size of 3 + 1
    // = 4 bytes, and the low three bits of 0xe2 give two sequence sets; the bits above are
    // reserved ones. The picture sets have a count byte of their own.
    Bytes payload = cat({unhex("01 64 00 1f ff e2"), be16(10), nal(0x67, 10), be16(12), nal(0x80, 12),
                         {uint8_t(pictureSets)}});
    // The first byte moves by 16 per set, 0x68 and then 0x78, so a copy that repeated one set
    // would not match.
    for (int i = 0; i < pictureSets; i++)
        payload = cat({payload, be16(4), nal(uint8_t(0x68 + 16 * i), 4)});
    return box("avcC", cat({payload, tail}));
}

TEST(AvcConfiguration, ParameterSetsReadByTheirLengthsAndWriteBack)
{
    Bytes bytes = avcC();
    ReadBox r(bytes, "avc1");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(integer(r.property("avcC.AVCProfileIndication")), 100u);
    EXPECT_EQ(integer(r.property("avcC.AVCLevelIndication")), 31u);
    EXPECT_EQ(integer(r.property("avcC.lengthSizeMinusOne")), 3u);
    EXPECT_EQ(integer(r.property("avcC.numOfSequenceParameterSets")), 2u);

    MP4Property* p = nullptr;
    ASSERT_TRUE(r.atom()->FindProperty("avcC.sequenceEntries", &p));
    MP4TableProperty* table = static_cast<MP4TableProperty*>(p);
    // Column 0 holds the lengths and column 1 the units, with one row for each set. The differing
    // sizes 10 and 12 show that each unit is read by its own length.
    auto* lengths = static_cast<MP4IntegerProperty*>(table->GetProperty(0));
    auto* units = static_cast<MP4BytesProperty*>(table->GetProperty(1));
    ASSERT_EQ(units->GetCount(), 2u);
    EXPECT_EQ(lengths->GetValue(0), 10u);
    EXPECT_EQ(lengths->GetValue(1), 12u);
    EXPECT_EQ(units->GetValueSize(0), 10u);
    EXPECT_EQ(units->GetValueSize(1), 12u);
    uint8_t* value;
    uint32_t size;
    units->GetValue(&value, &size, 1);
    EXPECT_EQ(hex(value, size), hex(nal(0x80, 12)));
    // The eleven are nine plain fields or counts and the two tables; trailing bytes would have
    // been a twelfth.
    EXPECT_EQ(r.propertyNames().size(), 11u);  // nothing after the picture sets
    EXPECT_EQ(hex(r.written()), hex(bytes));
}

TEST(AvcConfiguration, HighProfileTailIsKept)
{
    Bytes bytes = avcC(1, unhex("fd f8 f8 00"));
    ReadBox r(bytes, "avc1");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(hex(bytesOf(r.property("avcC.trailingBytes"))), "fdf8f800");
    EXPECT_EQ(hex(r.written()), hex(bytes));
}

TEST(AvcConfiguration, ParameterSetRunningPastTheBoxFailsTheRead)
{
    Bytes bytes = box("avcC", cat({unhex("01 64 00 1f ff e1"), be16(40), nal(0x67, 10)}));
    // The set claims 40 bytes where the box holds 10. The 64 zeros behind it could supply the
    // rest, so only a check against the box's end makes this fail.
    ReadBox r(bytes, "avc1", zeros(64));
    EXPECT_EQ(r.error(), "atom 'avcC' is too small; overrun at property: sequenceParameterSetNALUnit");
}

TEST(AvcConfiguration, ReservedBitsAreWritableAfterReadingAndReadOnlyAfterGenerate)
{
    ReadBox r(avcC(), "avc1");
    ASSERT_EQ(r.error(), "");
    auto* readReserved = static_cast<MP4IntegerProperty*>(r.property("avcC.reserved"));
    // A result of -1 means that no exception came. 0x3F is the six reserved bits all set, the
    // value already there, so the point is the permission and not the change.
    EXPECT_EQ(refusal([&] { readReserved->SetValue(0x3F); }), -1);

    GeneratedBox g("avc1", "avcC");
    MP4Property* p = nullptr;
    for (const char* name : {"avcC.reserved", "avcC.reserved1"}) {
        ASSERT_TRUE(g.atom()->FindProperty(name, &p));
        // 13 is the number of EACCES on Linux. Unlike after reading, both reserved fields are
        // locked in a box that was generated.
        EXPECT_EQ(refusal([&] { static_cast<MP4IntegerProperty*>(p)->SetValue(0); }), 13) << name;
    }
}

TEST(AvcConfiguration, CloneCopiesEveryParameterSet)
{
    // Two sequence and two picture sets and a High-profile tail: the copy,
    // made in another file, writes exactly the bytes of the source.
    Bytes bytes = avcC(2, unhex("fd f8 f8 00"));
    ReadBox source(bytes, "avc1");
    ASSERT_EQ(source.error(), "");

    GeneratedBox encv("stsd", "encv");
    // The target is created and linked but not generated before the copy. The next test passes a
    // generated target instead, so both states have to work.
    MP4Atom* target = MP4Atom::CreateAtom(encv.file(), encv.atom(), "avcC");
    target->SetParentAtom(encv.atom());
    encv.atom()->AddChildAtom(target);
    ASSERT_EQ(thrownText([&] { static_cast<MP4AvcCAtom*>(source.atom())->Clone(static_cast<MP4AvcCAtom*>(target)); }),
              "<none>");
    EXPECT_EQ(hex(writeToMemory(encv.file(), target)), hex(bytes));

    // Both counts are read-only in the copy.
    MP4Property* p = nullptr;
    for (const char* name : {"avcC.numOfSequenceParameterSets", "avcC.numOfPictureParameterSets"}) {
        ASSERT_TRUE(target->FindProperty(name, &p));
        // The counts must match the rows of their tables, and a lock keeps a caller from changing
        // one without the other.
        EXPECT_EQ(refusal([&] { static_cast<MP4IntegerProperty*>(p)->SetValue(1); }), 13) << name;
    }
}

TEST(AvcConfiguration, CloneOfAConfigurationWithoutParameterSets)
{
    GeneratedBox source("avc1", "avcC");
    GeneratedBox target("encv", "avcC");
    static_cast<MP4AvcCAtom*>(source.atom())->Clone(static_cast<MP4AvcCAtom*>(target.atom()));
    // With no sets to copy the result is the same 15 bytes as a new configuration, both counts
    // being zero.
    EXPECT_EQ(hex(target.written()), "0000000f6176634301000000fce000");
}

// ---- H.263 -----------------------------------------------------------------------------------

TEST(H263Information, BitRateBoxWithBothRatesZeroLeavesTheTree)
{
    struct Case {
        uint32_t avg, max;
        bool kept;
    };
    // One rate above zero is enough to keep the box, whichever of the two it is.
    for (const Case& c : {Case{0, 0, false}, Case{64000, 0, true}, Case{0, 128000, true}}) {
        SCOPED_TRACE(std::to_string(c.avg) + "/" + std::to_string(c.max));
        Bytes bitr = box("bitr", cat({be32(c.avg), be32(c.max)}));
        // These are 7 bytes, so the box measures 8 + 7 = 15 without its child and 15 + 16 = 31
        // with it.
        Bytes fields = unhex("46464d50 00 0a 00");
        ReadBox r(box("d263", cat({fields, bitr})), "s263");
        ASSERT_EQ(r.error(), "");
        // The box is still there after reading, even when both rates are zero; it is the write
        // that drops it.
        ASSERT_EQ(r.atom()->GetNumberOfChildAtoms(), 1u);
        // Measuring writes too; the positions it restores afterwards include
        // those of the box it drops.
        EXPECT_EQ(r.atom()->MeasureWrite(), 8 + fields.size() + (c.kept ? bitr.size() : 0));
        Bytes out = r.written();
        EXPECT_EQ(hex(out), hex(box("d263", c.kept ? cat({fields, bitr}) : fields)));
        EXPECT_EQ(r.atom()->GetNumberOfChildAtoms(), c.kept ? 1u : 0u);
        EXPECT_EQ(hex(r.written()), hex(out));  // and so on every later write
    }
}

// ---- Opaque and picture boxes ------------------------------------------------------------

Bytes visualFields(uint16_t width, uint16_t height, const std::string& name, uint16_t depth = 24)
{
    // The field is always 32 bytes and starts with the name's length, so a name may have at most
    // 31 characters. With the other fields the result is 78 bytes.
    Bytes nameField(32, 0);
    nameField[0] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), nameField.begin() + 1);
    return cat({zeros(6), be16(1), zeros(16), be16(width), be16(height),
                unhex("0048000000480000000000000001"), nameField, be16(depth), be16(0xFFFF)});
}

TEST(VideoEntries, SmiExtensionOfSvq3IsKeptAsItsBytes)
{
    // The payload is 13 bytes: a four-letter tag, a length of 5 and five bytes. The entry keeps it
    // whole, tag and length included, and the check below finds it through a "*" that stands for
    // the child's type.
    Bytes smi = box("SMI ", cat({text("SEQH"), be32(5), unhex("0102030405")}));
    Bytes entry = box("SVQ3", cat({visualFields(320, 240, "Sorenson Video 3"), smi}));
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(integer(r.property("SVQ3.width")), 320u);
    EXPECT_STREQ(static_cast<MP4StringProperty*>(r.property("SVQ3.compressorName"))->GetValue(), "Sorenson Video 3");
    // The path the engine asks for the video metadata.
    EXPECT_EQ(hex(bytesOf(r.property("SVQ3.*.metadata"))), hex(Bytes(smi.begin() + 8, smi.end())));
    EXPECT_EQ(hex(r.written()), hex(entry));
}

TEST(VideoEntries, PictureBoxesKeepBytesTheirFieldsDoNotCover)
{
    struct Case {
        const char* type;
        Bytes payload;
        const char* field;
        uint64_t value;
    };
    const Case cases[] = {
        // "nclx" has a range flag after the three indexes.
        {"colr", unhex("6e636c78 0001 0001 0001 80"), "colr.matrixIndex", 1},
        {"colr", unhex("6e636c63 0006 0001 0006"), "colr.primariesIndex", 6},
        {"pasp", unhex("00000004 00000003"), "pasp.hSpacing", 4},
        {"pasp", unhex("00000004 00000003 00000000"), "pasp.vSpacing", 3},
        {"clap", cat({be32(704), be32(1), be32(480), be32(1), be32(0), be32(1), be32(0), be32(1)}),
         "clap.cleanApertureWidthN", 704},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.payload));
        Bytes bytes = box(c.type, c.payload);
        ReadBox r(bytes, "avc1");
        ASSERT_EQ(r.error(), "");
        EXPECT_EQ(integer(r.property(c.field)), c.value);
        // Two of the cases carry surplus bytes, one in "nclx" and four in the longer "pasp". The
        // named field must still read correctly and the surplus must come back in its place.
        EXPECT_EQ(hex(r.written()), hex(bytes));
    }
}

TEST(VideoEntries, H263EntryKeepsItsReservedRunAsRead)
{
    // ffmpeg writes the ordinary visual tail (depth 24) into this run.
    Bytes fields = visualFields(176, 144, "");
    Bytes d263 = box("d263", unhex("46464d50 00 0a 00"));
    Bytes entry = box("s263", cat({fields, d263}));
    // The depth bytes 0018 differ from the 0024 that a new entry gets in the same place. If the
    // default were written instead of the bytes read, the last comparison would fail.
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(integer(r.property("s263.width")), 176u);
    EXPECT_EQ(integer(r.property("s263.height")), 144u);
    EXPECT_EQ(integer(r.property("s263.d263.h263Level")), 10u);
    EXPECT_EQ(hex(r.written()), hex(entry));
}

// ---- AC-3 and AMR ------------------------------------------------------------------------------

TEST(Ac3Configuration, DumpNamesTheFieldValues)
{
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    // The widths 2, 5, 3, 3, 1, 5 and 5 fill the three bytes. 0x501140 starts with the bits 01 and
    // 01000, giving fscod 1 and bsid 8. The second case takes codes outside the tables: fscod 3
    // has no rate, and bit rate code 19 lies past the last one, so it prints as 0.
    const Case cases[] = {
        {"501140",
         {"  type = dac3", "   fscod = 1 (0x1) <2 bits> [44.1 kHz]", "   bsid = 8 (0x08) <5 bits>",
          "   bsmod = 0 (0x0) <3 bits> [Main audio service: complete main (CM)]",
          "   acmod = 2 (0x2) <3 bits> [2/0 (L, R)]", "   lfeon = 0 (0x0) <1 bits> [DISABLED]",
          "   bit_rate_code = 10 (0x0a) <5 bits> [192 kbit/s]", "   reserved = 0 (0x00) <5 bits>"}},
        {"d1fe60",
         {"  type = dac3", "   fscod = 3 (0x3) <2 bits> [Reserved kHz]", "   bsid = 8 (0x08) <5 bits>",
          "   bsmod = 7 (0x7) <3 bits> [Associated service: voice over (VO) or Main audio service: karaoke]",
          "   acmod = 7 (0x7) <3 bits> [3/2 (L, C, R, SL, SR)]", "   lfeon = 1 (0x1) <1 bits> [ENABLED]",
          "   bit_rate_code = 19 (0x13) <5 bits> [0 kbit/s]", "   reserved = 0 (0x00) <5 bits>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ReadBox r(box("dac3", unhex(c.bytes)), "ac-3");
        ASSERT_EQ(r.error(), "");
        // The capture has to exist before the dump to collect its lines. The dump's indent of 2
        // shows as two blanks before the type and three before each field.
        LogCapture log(MP4_LOG_VERBOSE2);
        r.atom()->Dump(2, false);
        EXPECT_EQ(log.texts(), c.lines);
    }
}

TEST(Ac3Configuration, FieldsOfA51Stream)
{
    // 48 kHz, 3/2 with LFE, 448 kbit/s.
    ReadBox r(box("dac3", unhex("103de0")), "ac-3");
    ASSERT_EQ(r.error(), "");
    // In bits, 0x103de0 splits into 00, 01000, 000, 111, 1, 01111 and 00000, which are the values
    // checked here plus a bsmod and reserved bits of zero.
    EXPECT_EQ(integer(r.property("dac3.fscod")), 0u);
    EXPECT_EQ(integer(r.property("dac3.bsid")), 8u);
    EXPECT_EQ(integer(r.property("dac3.acmod")), 7u);
    EXPECT_EQ(integer(r.property("dac3.lfeon")), 1u);
    EXPECT_EQ(integer(r.property("dac3.bit_rate_code")), 15u);
    EXPECT_EQ(hex(r.written()), hex(box("dac3", unhex("103de0"))));
}

TEST(AmrEntries, ConfigurationReadsAndWritesBack)
{
    Bytes damr = box("damr", unhex("46464d50 00 81ff 00 01"));
    // The shared audio layout of 28 bytes, with the time scale as a 16-bit number near the end. It
    // holds plain hertz, so 16000 is compared without the shift that sound descriptions need.
    Bytes entry = box("sawb", cat({zeros(6), be16(1), zeros(8), be16(2), be16(16), zeros(4), be16(16000), be16(0),
                                   damr}));
    ReadBox r(entry, "stsd");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(integer(r.property("sawb.timeScale")), 16000u);
    EXPECT_EQ(integer(r.property("sawb.damr.modeSet")), 0x81FFu);
    EXPECT_EQ(integer(r.property("sawb.damr.framesPerSample")), 1u);
    EXPECT_EQ(hex(r.written()), hex(entry));
}

// ---- Read-only fields --------------------------------------------------------------------------

TEST(ReadOnlyFields, ReservedRunsAndTheDac3ReservedBitsRefuseValues)
{
    struct Case {
        const char* parent;
        const char* type;
        const char* field;
    };
    const Case cases[] = {
        {"stsd", "avc1", "avc1.reserved3"}, {"stsd", "s263", "s263.reserved3"}, {"stsd", "mp4a", "mp4a.reserved2"},
        {"stsd", "ac-3", "ac-3.reserved4"}, {"stsd", "samr", "samr.reserved2"},
    };
    for (const Case& c : cases) {
        GeneratedBox g(c.parent, c.type);
        MP4Property* p = nullptr;
        ASSERT_TRUE(g.atom()->FindProperty(c.field, &p)) << c.field;
        uint8_t one = 1;
        // One byte is offered to a bytes property that Generate has locked; the number shows that
        // it was refused for that reason and not for another.
        EXPECT_EQ(refusal([&] { static_cast<MP4BytesProperty*>(p)->SetValue(&one, 1); }), 13) << c.field;
    }
    // Handled apart from the table because this field is a run of bits held in an integer
    // property, so it needs the other cast.
    GeneratedBox dac3("ac-3", "dac3");
    MP4Property* p = nullptr;
    ASSERT_TRUE(dac3.atom()->FindProperty("dac3.reserved", &p));
    EXPECT_EQ(refusal([&] { static_cast<MP4IntegerProperty*>(p)->SetValue(1); }), 13);
}

}  // namespace
}  // namespace vantrel::test::tree
