// Chapters (editions, nested atoms, displays, processes, time shifting),
// tags and attachments.
#include "mkv_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel::test::mkv;

namespace {

// Wraps the children in a chapter display element; those are the texts of an atom, one per
// language.
Bytes display(std::initializer_list<Bytes> children) { return el(0x80, children); }
Bytes atom(std::initializer_list<Bytes> children) { return el(0xB6, children); }

// A file with one video track and one cluster whose first block sits at
// the given timecode, then the given sections.
Bytes withSections(uint64_t firstTimecode, std::initializer_list<Bytes> sections) {
    // The sections stand before the cluster, so they are reached on the way to the first block.
    // That block fixes the time from which chapter times are counted; with a first timecode of 0
    // they stay as written.
    return cat({ebmlHeader(),
                segment({info(), tracks({trackEntry(1, 1, "V_TEST")}), cat(sections),
                         cluster(firstTimecode, {simpleBlock(1, 0, 0x80, filled(2, 0))})})});
}

TEST(Chapters, EditionsAtomsAndDisplays) {
    // The tree mixes complete elements with repeated, overlong, incomplete and absent ones, so one
    // file shows both the values read and the defaults.
    Bytes chapters = el(0x1043A770,
                        {el(0x45B9, {uintEl(0x45BC, 77), uintEl(0x45DB, 1),
                                     atom({uintEl(0x73C4, 1), uintEl(0x91, 0), uintEl(0x92, 1000000000),
                                           display({stringEl(0x85, "One"), stringEl(0x85, "ignored"), stringEl(0x437C, "eng"),
                                                    stringEl(0x437E, "gb")}),
                                           display({stringEl(0x437C, "fre")}),  // no string: no display
                                           display({stringEl(0x437C, "germany"), stringEl(0x85, "Eins")}),
                                           el(0x8F, {uintEl(0x89, 1), uintEl(0x89, 2)}),
                                           atom({uintEl(0x73C4, 11), uintEl(0x91, 500000000), uintEl(0x4598, 0)})}),
                                     atom({uintEl(0x73C4, 2), uintEl(0x91, 2000000000), uintEl(0x98, 1),
                                           el(0x6E67, filled(8, 1))}),  // a SegmentUID of 8 bytes is ignored
                                     atom({uintEl(0x73C4, 3), el(0x6E67, filled(16, 9))})}),
                         el(0x45B9, {uintEl(0x45BD, 1), uintEl(0x45DD, 1)})});
    Opened o = open(withSections(0, {chapters}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    MatroskaChapter *list = nullptr;
    uint32_t count = 0;
    // The number of editions is returned as well as stored through the pointer, and both have to
    // agree.
    EXPECT_EQ(matroskaChapterList(o.mf, &list, &count), 2u);
    ASSERT_EQ(count, 2u);
    const MatroskaChapter &edition = list[0];
    EXPECT_EQ(edition.uid, 77u);
    EXPECT_TRUE(edition.isDefault);
    // None of these three flags is in the first edition, so they default to false.
    EXPECT_FALSE(edition.enabled || edition.hidden || edition.ordered);
    EXPECT_TRUE(list[1].hidden && list[1].ordered);
    ASSERT_EQ(edition.children.count, 3u);

    const MatroskaChapter &first = edition.children.items[0];
    EXPECT_EQ(first.uid, 1u);
    // Chapter times are in nanoseconds, so this is one second.
    EXPECT_EQ(first.end, 1000000000u);
    // Enabled is the one flag that defaults to true: this atom does not carry it, and only the
    // nested atom, which stores a 0, is disabled.
    EXPECT_TRUE(first.enabled);
    // Three displays were written, but the one with just a language is left out, so "Eins" moves
    // up to position 1.
    ASSERT_EQ(first.displays.count, 2u);
    // When a string occurs twice in a display, the first one stays.
    EXPECT_STREQ(first.displays.items[0].string, "One");
    EXPECT_STREQ(first.displays.items[0].language, "eng");
    EXPECT_STREQ(first.displays.items[0].country, "gb");
    EXPECT_STREQ(first.displays.items[1].string, "Eins");
    // A language is cut to three characters, so "germany" becomes "ger". A country that is absent
    // reads as an empty string, not as a null pointer.
    EXPECT_STREQ(first.displays.items[1].language, "ger");
    EXPECT_STREQ(first.displays.items[1].country, "");
    ASSERT_EQ(first.tracks.count, 2u);
    EXPECT_EQ(first.tracks.items[1], 2u);
    // A nested atom is found only under its parent.
    ASSERT_EQ(first.children.count, 1u);
    EXPECT_EQ(first.children.items[0].uid, 11u);
    EXPECT_FALSE(first.children.items[0].enabled);

    const MatroskaChapter &second = edition.children.items[1];
    EXPECT_TRUE(second.hidden);
    EXPECT_EQ(second.displays.count, 0u);
    // The eight bytes in the file were all 1, so a 0 here shows that nothing of them was copied.
    // The next atom's 16 bytes have the right length and arrive up to the last.
    EXPECT_EQ(second.segmentUid[0], 0);
    EXPECT_EQ(edition.children.items[2].segmentUid[15], 9);
}

TEST(Chapters, ProcessesKeepOnlyWhatHasData) {
    // The first process has one command with data and one without; the second process has no
    // command at all.
    Bytes chapters = el(0x1043A770, {el(0x45B9, {atom({el(0x6944, {uintEl(0x6955, 0x100000001), stringEl(0x450D, std::string(2000, 'p')),
                                                                   el(0x6911, {uintEl(0x6922, 2), stringEl(0x6933, "go")}),
                                                                   el(0x6911, {uintEl(0x6922, 3)})}),
                                                       el(0x6944, {uintEl(0x6955, 5)})})})});
    Opened o = open(withSections(0, {chapters}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    MatroskaChapter *list;
    uint32_t count;
    matroskaChapterList(o.mf, &list, &count);
    const MatroskaChapter &chapter = list[0].children.items[0];
    ASSERT_EQ(chapter.processes.count, 1u);  // a process without a command is dropped
    const MatroskaChapterProcess &p = chapter.processes.items[0];
    // The codec id keeps its low 32 bits: 0x100000001 becomes 1.
    EXPECT_EQ(p.codecId, 1u);
    // Private data is cut from 2000 to 1023 bytes. Building a string from the bare pointer below
    // also shows that a terminator follows the last kept byte.
    EXPECT_EQ(p.privateSize, 1023u);
    EXPECT_EQ(std::string(p.privateData), std::string(1023, 'p'));
    ASSERT_EQ(p.commands.count, 1u);  // a command without data is dropped
    EXPECT_EQ(p.commands.items[0].time, 2u);
    EXPECT_STREQ(p.commands.items[0].data, "go");
    EXPECT_EQ(p.commands.items[0].size, 2u);
}

TEST(Chapters, TimesCountFromTheFirstBlockAndStopAtZero) {
    // First block at 1040 ms; chapters at 0, 1.04 s, 5 s and 0.5 s (before
    // the first block).
    Bytes chapters = el(0x1043A770, {el(0x45B9, {atom({uintEl(0x91, 0), uintEl(0x92, 1040000000)}),
                                                 atom({uintEl(0x91, 5000000000), atom({uintEl(0x91, 500000000)})})})});
    // Built by hand because the block has to sit 40 ms after its cluster's time: 1000 + 40 = 1040
    // ms, or 1040000000 ns. An offset taken from the cluster alone would leave 40 ms in each
    // result.
    Bytes bytes = cat({ebmlHeader(), segment({info(), tracks({trackEntry(1, 1, "V_TEST")}), chapters,
                                              cluster(1000, {simpleBlock(1, 40, 0x80, filled(2, 0))})})});
    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    MatroskaChapter *list;
    uint32_t count;
    matroskaChapterList(o.mf, &list, &count);
    const MatroskaChapter &edition = list[0];
    // The start at 0 lies before the first block and is held at 0, while the end reaches 0 by
    // plain subtraction.
    EXPECT_EQ(edition.children.items[0].start, 0u);
    EXPECT_EQ(edition.children.items[0].end, 0u);
    // 5000000000 - 1040000000 = 3960000000. The nested atom is shifted by the same amount, not
    // relative to its parent.
    EXPECT_EQ(edition.children.items[1].start, 3960000000u);
    EXPECT_EQ(edition.children.items[1].children.items[0].start, 0u);  // clamped, not wrapped
}

// Chapter atoms nested `depth` deep, written outside in without copying.
Bytes nested(int depth) {
    // Holds the content size of the atom at each level, counted from 1, so that all size fields
    // are known before any byte is written.
    std::vector<uint64_t> content(size_t(depth) + 2, 0);
    // An outer atom's size includes everything inside it, so the sizes are computed from the
    // innermost level outwards.
    for (int d = depth; d >= 1; --d) {
        // One byte of id, the size field and the content of the next level; the innermost atom has
        // none. With depth 2 the inner content is 4 bytes and the outer 4 + 1 + 1 + 4 = 10.
        uint64_t inner = d < depth ? 1 + vint(content[size_t(d) + 1]).size() + content[size_t(d) + 1] : 0;
        content[size_t(d)] = 4 + inner;  // ChapterUID of one byte, then the nested atom
    }
    Bytes atoms;
    for (int d = 1; d <= depth; ++d) {
        // Only heads are written, as closing an element takes no bytes. The uid keeps the low 8
        // bits of the level and so repeats in files deeper than 255.
        Bytes head = cat({Bytes{0xB6}, vint(content[size_t(d)]), Bytes{0x73, 0xC4, 0x81, uint8_t(d)}});
        atoms.insert(atoms.end(), head.begin(), head.end());
    }
    return el(0x1043A770, {el(0x45B9, atoms)});
}

// Each level of nesting is a call of its own; deep files are an error.
TEST(Chapters, NestingIsBounded) {
    // 64 levels are the most that is accepted, so this file must open with all of them present.
    Opened ok = open(withSections(0, {nested(64)}));
    ASSERT_NE(ok.mf, nullptr) << ok.message;
    MatroskaChapter *list;
    uint32_t count;
    matroskaChapterList(ok.mf, &list, &count);
    const MatroskaChapter *c = &list[0];
    int depth = 0;
    // Walks down the first child of each level. The edition it starts from is not counted, only
    // the atoms under it.
    while (c->children.count) {
        c = &c->children.items[0];
        ++depth;
    }
    EXPECT_EQ(depth, 64);

    // 65 is the first depth refused; 100000 would exhaust the stack if the limit were checked only
    // after descending.
    for (int deep : {65, 100000}) {
        Opened o = open(withSections(0, {nested(deep)}));
        // The file still opens: the error is reported through the last error, and the track read
        // before the chapters remains.
        ASSERT_NE(o.mf, nullptr) << o.message;
        EXPECT_STREQ(matroskaLastError(o.mf), "Chapter atoms nested deeper than 64 levels");
        EXPECT_EQ(matroskaTrackCount(o.mf), 1u);
    }
}

TEST(Tags, TargetsAndSimpleTags) {
    // Covers targets of each kind, a nested simple tag, simple tags without a usable value, and
    // one whose value comes before its name.
    Bytes tags = el(0x1254C367,
                    {el(0x7373, {el(0x63C0, {uintEl(0x68CA, 50), uintEl(0x63C5, 5), uintEl(0x63C4, 7), uintEl(0x63C6, 8),
                                             uintEl(0x63C9, 9)}),
                                 el(0x67C8, {stringEl(0x45A3, "TITLE"), stringEl(0x45A3, "SECOND"), stringEl(0x4487, "Value"),
                                             stringEl(0x447A, "english"), uintEl(0x4484, 1),
                                             el(0x67C8, {stringEl(0x45A3, "NESTED"), stringEl(0x4487, "x")})}),
                                 el(0x67C8, {stringEl(0x45A3, "NAME ONLY")}),
                                 el(0x67C8, {stringEl(0x45A3, "BINARY"), el(0x4485, filled(3, 1))}),
                                 el(0x67C8, {stringEl(0x4487, "late name"), stringEl(0x45A3, "ORDER")})}),
                     el(0x7373, Bytes{})});
    Opened o = open(withSections(0, {tags}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    MatroskaTagEntry *list;
    uint32_t count;
    matroskaTagList(o.mf, &list, &count);
    ASSERT_EQ(count, 2u);  // a tag without targets or simple tags stays
    const MatroskaTagEntry &tag = list[0];
    // Five elements stand in the targets, but 0x68CA adds no entry. The others keep file order,
    // and their type follows the element: 0x63C5 is 0, 0x63C4 is 1, 0x63C6 is 2, 0x63C9 is 3.
    ASSERT_EQ(tag.targets.count, 4u);
    EXPECT_EQ(tag.targets.items[0].uid, 5u);
    EXPECT_EQ(tag.targets.items[0].type, 0u);
    EXPECT_EQ(tag.targets.items[1].uid, 7u);
    EXPECT_EQ(tag.targets.items[1].type, 1u);
    EXPECT_EQ(tag.targets.items[2].type, 2u);
    EXPECT_EQ(tag.targets.items[3].type, 3u);
    // A simple tag needs both a name and a string value, so the name alone and the binary one are
    // dropped. The nested tag is not listed, nor does its "x" replace the outer value.
    ASSERT_EQ(tag.simpleTags.count, 2u);
    const MatroskaSimpleTag &first = tag.simpleTags.items[0];
    EXPECT_STREQ(first.name, "TITLE");
    EXPECT_STREQ(first.value, "Value");
    // Cut to three characters, as chapter languages are.
    EXPECT_STREQ(first.language, "eng");
    EXPECT_TRUE(first.isDefault);
    // The value came first in the file, so a simple tag can be judged only after all its children
    // are read.
    EXPECT_STREQ(tag.simpleTags.items[1].name, "ORDER");
    EXPECT_FALSE(tag.simpleTags.items[1].isDefault);
    EXPECT_STREQ(tag.simpleTags.items[1].language, "");
    EXPECT_EQ(list[1].targets.count + list[1].simpleTags.count, 0u);
}

TEST(Attachments, PositionsWithoutReadingTheData) {
    Bytes body = cat({info(), tracks({trackEntry(1, 1, "V_TEST")})});
    Bytes attachments = el(0x1941A469, {el(0x61A7, {stringEl(0x466E, std::string(1500, 'n')), stringEl(0x4660, "image/png"),
                                                    stringEl(0x467E, "desc"), uintEl(0x46AE, 42), el(0x465C, filled(20000, 0xAB))}),
                                        el(0x61A7, {stringEl(0x466E, "no data"), stringEl(0x4660, "text/plain")})});
    Bytes bytes = cat({ebmlHeader(), segment({body, attachments, cluster(0, {simpleBlock(1, 0, 0x80, filled(2, 0))})})});
    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    MatroskaAttachment *list;
    uint32_t count;
    matroskaAttachmentList(o.mf, &list, &count);
    // Two attachments were written; the one without data is left out.
    ASSERT_EQ(count, 1u);
    const MatroskaAttachment &a = list[0];
    EXPECT_EQ(a.length, 20000u);
    // The position is an offset into the whole file, not into the segment. The byte before it is
    // the last of the size field, so it points at the very first data byte.
    EXPECT_EQ(bytes[a.position], 0xAB);
    EXPECT_EQ(bytes[a.position - 1], uint8_t(vint(20000).back()));
    EXPECT_EQ(a.uid, 42u);
    // The name is cut from 1500 to 1023 characters.
    EXPECT_EQ(std::string(a.name), std::string(1023, 'n'));
    EXPECT_STREQ(a.mimeType, "image/png");
    EXPECT_STREQ(a.description, "desc");
    // The data itself was never read: every read stayed in the structure.
    EXPECT_LT(o.stream->reads, 8);
}

}  // namespace

namespace {

// Always writes four bytes, however small the value, so an element's length does not depend on the
// number in it. Values must fit 32 bits.
Bytes uint4(uint32_t id, uint64_t value) {
    return el(id, Bytes{uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

// One seek entry: the id of the element to find and its position, counted from the first byte of
// the segment's content.
Bytes seekEntry(uint32_t id, uint64_t position) { return el(0x4DBB, {el(0x53AB, idBytes(id)), uint4(0x53AC, position)}); }

// Sections after the clusters are found through a chain of two seek heads;
// without seeking they are not looked for.
TEST(SeekHeads, ChainedSeekHeadsNameSectionsAfterTheClusters) {
    Bytes tags = el(0x1254C367, {el(0x7373, {el(0x67C8, {stringEl(0x45A3, "TITLE"), stringEl(0x4487, "late")})})});
    Bytes chapters = el(0x1043A770, {el(0x45B9, {el(0xB6, {uintEl(0x91, 0)})})});
    Bytes clusterBytes = cluster(0, {simpleBlock(1, 0, 0x80, filled(2, 0))});
    // Lays out the segment's content for given positions. Each position takes four bytes, so the
    // layout has the same length and order whatever the numbers are.
    auto build = [&](uint64_t second, uint64_t tagsAt, uint64_t chaptersAt) {
        Bytes first = el(0x114D9B74, {seekEntry(0x114D9B74, second)});
        Bytes secondHead = el(0x114D9B74, {seekEntry(0x1254C367, tagsAt), seekEntry(0x1043A770, chaptersAt)});
        return cat({first, info(), tracks({trackEntry(1, 1, "V_TEST")}), clusterBytes, secondHead, tags, chapters});
    };
    // A first build with zeros is only measured: subtracting the lengths of the parts at the end
    // gives the real positions for the second build.
    Bytes probe = build(0, 0, 0);
    // The second head is followed by tags and chapters, so its start is the total less those two
    // and less its own length, taken from an equal head holding zeros.
    uint64_t second = probe.size() - tags.size() - chapters.size() - el(0x114D9B74, {seekEntry(0x1254C367, 0), seekEntry(0x1043A770, 0)}).size();
    uint64_t tagsAt = probe.size() - tags.size() - chapters.size();
    Bytes body = build(second, tagsAt, tagsAt + tags.size());
    Bytes bytes = cat({ebmlHeader(), el(0x18538067, body)});

    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    MatroskaTagEntry *tagList;
    uint32_t count;
    matroskaTagList(o.mf, &tagList, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(tagList[0].simpleTags.items[0].value, "late");
    // Both output pointers may be null when only the number of editions is wanted.
    EXPECT_EQ(matroskaChapterList(o.mf, nullptr, nullptr), 1u);

    Opened plain = open(bytes, openNoSeeking);
    ASSERT_NE(plain.mf, nullptr) << plain.message;
    matroskaTagList(plain.mf, &tagList, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(matroskaChapterList(plain.mf, nullptr, nullptr), 0u);
    // Frames are still read without seeking; only the sections behind the cluster are absent.
    EXPECT_EQ(readFrames(plain.mf).size(), 1u);
}

TEST(SeekHeads, OpenEndedSegmentEndsWhereTheInputSays) {
    Bytes bytes = cat({ebmlHeader(), unknownSizeEl(0x18538067, {info(), tracks({trackEntry(1, 1, "V_TEST")}),
                                                                cluster(0, {simpleBlock(1, 0, 0x80, filled(2, 0))})})});
    Opened without = open(bytes);
    ASSERT_NE(without.mf, nullptr) << without.message;
    // All bits set means that the end is unknown: the segment gives no size, and this input does
    // not tell its own.
    EXPECT_EQ(matroskaSegmentEnd(without.mf), ~uint64_t(0));

    // Opened without the helper so that the stream can be told to offer its total size first. The
    // stream has to outlive the file handle, which the test closes itself.
    vantrel::test::MemoryStream stream(bytes);
    stream.setOfferTotalSize(true);
    char message[256];
    MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
    ASSERT_NE(mf, nullptr) << message;
    // The end is an offset in the whole input, so it equals the full length, header included.
    EXPECT_EQ(matroskaSegmentEnd(mf), bytes.size());
    EXPECT_EQ(readFrames(mf).size(), 1u);
    matroskaClose(mf);
}

}  // namespace
