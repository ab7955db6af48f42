// Segment information and track entries: defaults, limits, the values that
// stand in for missing ones, and content encodings.
#include "mkv_test_util.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

using namespace vantrel::test::mkv;

namespace {

// The value 1.0 in fixed point with 32 fraction bits. A rate of 8000 is therefore stored as 8000 *
// kOne, and matroskaFixedInt gives the whole part back.
constexpr int64_t kOne = int64_t(1) << 32;

// Takes both elements complete with their IDs, so a test decides exactly which children are there
// or missing. The segment has no cluster, and opening must succeed all the same.
Bytes minimalFile(const Bytes &infoElement, const Bytes &tracksElement) {
    return cat({ebmlHeader(), segment({infoElement, tracksElement})});
}

TEST(SegmentInfo, DefaultsAndDuration) {
    // No TimecodeScale: 1000000; Duration 5000.0 then is 5 seconds.
    Opened o = open(minimalFile(el(0x1549A966, {floatEl(0x4489, 5000.0)}), tracks({})));
    ASSERT_NE(o.mf, nullptr) << o.message;
    const MatroskaSegment *s = matroskaSegmentInfo(o.mf);
    EXPECT_EQ(s->timecodeScale, 1000000u);
    // 5000.0 ticks times the default scale of 1000000 ns gives 5000000000 ns.
    EXPECT_EQ(s->duration, 5000000000u);
    // A missing text is a null pointer, not an empty string, so callers must test it before use.
    // The date has a flag of its own instead, since every value of the number could be a real
    // date.
    EXPECT_EQ(s->title, nullptr);
    EXPECT_FALSE(s->dateUtcValid);
}

TEST(SegmentInfo, DurationIsTakenAtTheEndWhateverTheOrder) {
    Opened o = open(minimalFile(el(0x1549A966, {float4El(0x4489, 2.5f), uintEl(0x2AD7B1, 100000)}), tracks({})));
    ASSERT_NE(o.mf, nullptr) << o.message;
    // 2.5 * 100000 = 250000. Here Duration comes before TimecodeScale: multiplying as soon as
    // Duration is met would use the default scale and give 2500000. The raw value has to be kept
    // until the whole element has been read.
    EXPECT_EQ(matroskaSegmentInfo(o.mf)->duration, 250000u);
}

TEST(SegmentInfo, TextsUidsAndDate) {
    // Sixteen different bytes, 1 to 16, so a shifted, reversed or shortened copy cannot pass the
    // comparison.
    Bytes uid(16);
    for (int i = 0; i < 16; ++i)
        uid[size_t(i)] = uint8_t(i + 1);
    std::string longTitle(2000, 't');
    Opened o = open(minimalFile(
        el(0x1549A966, {uintEl(0x2AD7B1, 1000000), el(0x73A4, uid), stringEl(0x7BA9, "first"), stringEl(0x7BA9, longTitle),
                        stringEl(0x4D80, "muxer"), stringEl(0x5741, "writer"), stringEl(0x7384, "file.mkv"),
                        el(0x4461, Bytes{0x80, 0, 0, 0, 0, 0, 0, 1})}),
        tracks({})));
    ASSERT_NE(o.mf, nullptr) << o.message;
    const MatroskaSegment *s = matroskaSegmentInfo(o.mf);
    EXPECT_EQ(memcmp(s->segmentUid, uid.data(), 16), 0);
    EXPECT_EQ(std::string(s->title), std::string(1023, 't'));  // a repeated element replaces; cut at 1023
    EXPECT_STREQ(s->muxingApp, "muxer");
    EXPECT_STREQ(s->writingApp, "writer");
    EXPECT_STREQ(s->segmentFilename, "file.mkv");
    EXPECT_TRUE(s->dateUtcValid);
    // The eight bytes are read with the most significant first. The top bit is set, so the signed
    // date is negative; the cast compares the bit pattern and shows that neither the first nor the
    // last byte was lost.
    EXPECT_EQ(uint64_t(s->dateUtc), 0x8000000000000001u);
}

// Repeats are treated differently by level: a second title inside one info element replaces the
// first, but a whole second info element is ignored.
TEST(SegmentInfo, OnlyTheFirstSegmentInfoCounts) {
    Opened o = open(cat({ebmlHeader(), segment({info({stringEl(0x7BA9, "first")}), info({stringEl(0x7BA9, "second")}),
                                                tracks({})})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    EXPECT_STREQ(matroskaSegmentInfo(o.mf)->title, "first");
}

TEST(TrackEntry, Defaults) {
    Opened o = open(file(tracks({el(0xAE, {uintEl(0xD7, 1), uintEl(0x83, 17), stringEl(0x86, "S_TEXT/UTF8")})}), {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    ASSERT_EQ(matroskaTrackCount(o.mf), 1u);
    // Tracks are addressed by index from 0, not by track number. With one track, index 1 is just
    // past the end and gives null.
    EXPECT_EQ(matroskaTrackAt(o.mf, 1), nullptr);
    const TrackInfo *t = matroskaTrackAt(o.mf, 0);
    EXPECT_TRUE(t->enabled);
    EXPECT_TRUE(t->isDefault);
    EXPECT_TRUE(t->lacing);
    EXPECT_TRUE(t->decodeAll);
    EXPECT_FALSE(t->compressed);
    // The track's scale is a fixed-point factor with default 1.0, unlike the segment's
    // timecodeScale, which is a plain integer with default 1000000.
    EXPECT_EQ(t->timecodeScale, kOne);
    EXPECT_STREQ(t->language, "eng");
    EXPECT_EQ(t->name, nullptr);
    EXPECT_EQ(t->codecPrivate, nullptr);
    EXPECT_EQ(t->codecPrivateSize, 0u);
    EXPECT_STREQ(t->codecId, "S_TEXT/UTF8");
    // An entry without a UID is kept and reports 0.
    EXPECT_EQ(t->uid, 0u);
}

TEST(TrackEntry, FlagsLanguagesAndRepeatedValues) {
    struct Case {
        Bytes language;
        const char *expected;
    };
    // The language is cut to three characters, so "germany" gives "ger". An empty element counts
    // as a missing one and gives the default "eng", while a shorter text such as "x" stays as it
    // is.
    const Case cases[] = {
        {stringEl(0x22B59C, "ger"), "ger"},
        {stringEl(0x22B59C, "germany"), "ger"},
        {el(0x22B59C, Bytes{}), "eng"},
        {stringEl(0x22B59C, "x"), "x"},
    };
    for (const Case &c : cases) {
        Opened o = open(file(tracks({trackEntry(1, 2, "A_AAC",
                                                {c.language, uintEl(0xB9, 0), uintEl(0x88, 0), uintEl(0x9C, 0),
                                                 uintEl(0xAA, 0), uintEl(0x23E383, 1), uintEl(0x23E383, 40000000),
                                                 stringEl(0x536E, "Name")})}),
                             {}));
        ASSERT_NE(o.mf, nullptr) << o.message;
        const TrackInfo *t = matroskaTrackAt(o.mf, 0);
        EXPECT_STREQ(t->language, c.expected);
        // All four flags are true when their elements are missing, so false here shows that each
        // stored zero was read. One flag left at its default is enough to fail the line.
        EXPECT_FALSE(t->enabled || t->isDefault || t->lacing || t->decodeAll);
        EXPECT_EQ(t->defaultDuration, 40000000u);  // the last value read
        EXPECT_STREQ(t->name, "Name");
    }
}

TEST(TrackEntry, VideoDisplaySizeFollowsPixelsUnlessGiven) {
    struct Case {
        Bytes video;
        uint32_t displayWidth, displayHeight;
    };
    // Width and height fall back separately: the second row gives only a display width, so the
    // height still comes from the pixels, 1024 by 576. The third row puts the display size before
    // the pixel size, so the fallback can only be settled once the element is read, and it must
    // not overwrite given values.
    const Case cases[] = {
        {el(0xE0, {uintEl(0xB0, 720), uintEl(0xBA, 576)}), 720, 576},
        {el(0xE0, {uintEl(0xB0, 720), uintEl(0x54B0, 1024), uintEl(0xBA, 576)}), 1024, 576},
        {el(0xE0, {uintEl(0x54B0, 1024), uintEl(0x54BA, 9), uintEl(0xB0, 720), uintEl(0xBA, 576)}), 1024, 9},
    };
    for (const Case &c : cases) {
        Opened o = open(file(tracks({trackEntry(1, 1, "V_TEST", {c.video})}), {}));
        ASSERT_NE(o.mf, nullptr) << o.message;
        const TrackInfo *t = matroskaTrackAt(o.mf, 0);
        EXPECT_EQ(t->video.pixelWidth, 720u);
        EXPECT_EQ(t->video.pixelHeight, 576u);
        EXPECT_EQ(t->video.displayWidth, c.displayWidth);
        EXPECT_EQ(t->video.displayHeight, c.displayHeight);
    }
}

TEST(TrackEntry, ColourSpaceIsReadOnlyWhenItHoldsFourBytes) {
    Opened o = open(file(tracks({trackEntry(1, 1, "V_TEST",
                                            {el(0xE0, {el(0x2EB524, Bytes{0x59, 0x56, 0x31, 0x32}), uintEl(0xB0, 8)})}),
                                 trackEntry(2, 1, "V_TEST",
                                            {el(0xE0, {el(0x2EB524, Bytes{1, 2, 3, 4, 5, 6}), uintEl(0xB0, 9)})})}),
                         {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    ASSERT_EQ(matroskaTrackCount(o.mf), 2u);
    // The first byte becomes the most significant: 59 56 31 32 gives 0x59563132.
    EXPECT_EQ(matroskaTrackAt(o.mf, 0)->video.colourSpace, 0x59563132u);
    // Six bytes do not fit the field, so it stays 0 rather than taking the first four.
    EXPECT_EQ(matroskaTrackAt(o.mf, 1)->video.colourSpace, 0u);
    EXPECT_EQ(matroskaTrackAt(o.mf, 1)->video.pixelWidth, 9u);  // the entry reads on after it
}

TEST(TrackEntry, AudioDefaults) {
    Opened o = open(file(tracks({trackEntry(1, 2, "A_ONE", {el(0xE1, Bytes{})}),
                                 trackEntry(2, 2, "A_TWO", {el(0xE1, {floatEl(0xB5, 48000.0), uintEl(0x9F, 6)})}),
                                 trackEntry(3, 2, "A_THREE",
                                            {el(0xE1, {float4El(0xB5, 22050.f), float4El(0x78B5, 44100.f),
                                                       uintEl(0x6264, 0x118)})})}),
                         {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    const TrackInfo *a = matroskaTrackAt(o.mf, 0);
    // An audio element that is present but empty gives the same defaults as one with its values
    // left out: 8000 Hz and one channel. The output rate has no default of its own; it follows the
    // sampling rate.
    EXPECT_EQ(a->audio.samplingFreq, 8000 * kOne);
    EXPECT_EQ(a->audio.outputSamplingFreq, 8000 * kOne);
    EXPECT_EQ(a->audio.channels, 1);
    const TrackInfo *b = matroskaTrackAt(o.mf, 1);
    EXPECT_EQ(matroskaFixedInt(b->audio.samplingFreq), 48000);
    // No output rate is given, so it takes the 48000 that was read, not the default 8000.
    EXPECT_EQ(matroskaFixedInt(b->audio.outputSamplingFreq), 48000);
    EXPECT_EQ(b->audio.channels, 6);
    const TrackInfo *c = matroskaTrackAt(o.mf, 2);
    // A given output rate wins over the sampling rate of 22050.
    EXPECT_EQ(matroskaFixedInt(c->audio.outputSamplingFreq), 44100);
    // 0x118 is 280, which comes back as 0x18, or 24: the ninth bit is not kept.
    EXPECT_EQ(c->audio.bitDepth, 0x18);
}

TEST(TrackEntry, HeaderStrippingKeepsThePrefix) {
    Opened o = open(file(tracks({trackEntry(1, 2, "A_AC3",
                                            {el(0x6D80, {el(0x6240, {el(0x5034, {uintEl(0x4254, 3),
                                                                                  el(0x4255, Bytes{0x0B, 0x77})})})})})}),
                         {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    const TrackInfo *t = matroskaTrackAt(o.mf, 0);
    EXPECT_TRUE(t->compressed);
    EXPECT_EQ(t->compAlgo, 3u);
    // The settings are raw bytes with a length, not a text. The check is an ASSERT because the
    // next lines index both bytes.
    ASSERT_EQ(t->compSettingsSize, 2u);
    EXPECT_EQ(static_cast<const uint8_t *>(t->compSettings)[0], 0x0B);
    EXPECT_EQ(static_cast<const uint8_t *>(t->compSettings)[1], 0x77);
}

// The scope is a bit mask: 1 covers the frames, 2 the CodecPrivate and 3 both. Algorithm 0 is
// zlib, where header stripping is 3.
Bytes zlibEncoding(uint64_t scope) {
    return el(0x6D80, {el(0x6240, {uintEl(0x5032, scope), el(0x5034, {uintEl(0x4254, 0)})})});
}

Bytes deflate(const Bytes &plain) {
    // compressBound gives the worst case for the buffer. compress then overwrites size with the
    // length it really wrote, and the resize below cuts the unused tail, which would otherwise end
    // up in the element.
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns Bytes.
    EXPECT_EQ(compress(out.data(), &size, plain.data(), uLong(plain.size())), Z_OK);
    out.resize(size);
    return out;
}

TEST(TrackEntry, CompressedCodecPrivateAndFrames) {
    Bytes privateBytes = filled(3000, 0x42);
    // Both tracks carry the same deflated bytes and differ only in scope, so any difference in the
    // result comes from the scope bits.
    Opened o = open(file(tracks({trackEntry(1, 1, "V_ONE", {zlibEncoding(3), el(0x63A2, deflate(privateBytes))}),
                                 trackEntry(2, 1, "V_TWO", {zlibEncoding(1), el(0x63A2, deflate(privateBytes))})}),
                         {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    const TrackInfo *both = matroskaTrackAt(o.mf, 0);
    ASSERT_EQ(both->codecPrivateSize, 3000u);
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(both->codecPrivate), static_cast<uint8_t *>(both->codecPrivate) + 3000),
              privateBytes);
    // The flag stays set although the CodecPrivate has already been inflated, because scope 3
    // covers the frames too and those are still compressed.
    EXPECT_TRUE(both->compressed);
    const TrackInfo *framesOnly = matroskaTrackAt(o.mf, 1);
    EXPECT_TRUE(framesOnly->compressed);
    // This can tell the two cases apart only because the test bytes deflate to fewer than 3000.
    EXPECT_LT(framesOnly->codecPrivateSize, 3000u);  // left as stored
}

// A few kilobytes of zlib can claim gigabytes: the inflated size is capped.
TEST(TrackEntry, InflatedCodecPrivateHasACap) {
    // One byte over the cap, and below exactly the cap, to pin down which side of the limit
    // 16777216 itself is on.
    Bytes big = deflate(filled(16 * 1024 * 1024 + 1, 0));
    Bytes atCap = deflate(filled(16 * 1024 * 1024, 0));
    Opened over = open(file(tracks({trackEntry(1, 1, "V_TEST", {zlibEncoding(2), el(0x63A2, big)})}), {}));
    ASSERT_NE(over.mf, nullptr) << over.message;
    // Going over the cap costs the track, not the file: the open succeeds, the entry is left out
    // and the reason can be read from matroskaLastError.
    EXPECT_EQ(matroskaTrackCount(over.mf), 0u);
    EXPECT_STREQ(matroskaLastError(over.mf), "CodecPrivate inflates to more than 16777216 bytes");
    // The cap is inclusive: exactly 16777216 bytes are accepted and delivered in full.
    Opened at = open(file(tracks({trackEntry(1, 1, "V_TEST", {zlibEncoding(2), el(0x63A2, atCap)})}), {}));
    ASSERT_NE(at.mf, nullptr) << at.message;
    ASSERT_EQ(matroskaTrackCount(at.mf), 1u);
    EXPECT_EQ(matroskaTrackAt(at.mf, 0)->codecPrivateSize, 16u * 1024 * 1024);
}

TEST(TrackEntry, CodecPrivateOfTheLargestSizeIsAccepted) {
    // There is no encoding here, so the 2097152 bytes are stored as they are and the cap on
    // inflated data plays no part.
    Opened o = open(file(tracks({trackEntry(1, 1, "V_TEST", {el(0x63A2, filled(2097152, 7))})}), {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    ASSERT_EQ(matroskaTrackCount(o.mf), 1u);
    EXPECT_EQ(matroskaTrackAt(o.mf, 0)->codecPrivateSize, 2097152u);
}

TEST(TrackEntry, AtMost32TracksAndNumbersUpTo255) {
    Bytes entries;
    // Joins 33 entries as plain bytes, to be wrapped in a single element below.
    for (uint64_t n = 1; n <= 33; ++n)
        entries = cat({entries, trackEntry(n, 2, "A_TEST")});
    Opened o = open(file(el(0x1654AE6B, entries), {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    // The first 32 entries stay usable; the 33rd only sets the error text and does not fail the
    // open.
    EXPECT_EQ(matroskaTrackCount(o.mf), 32u);
    EXPECT_STREQ(matroskaLastError(o.mf), "Too many tracks.");

    // A 33rd entry that is dropped (same UID as the first) raises nothing.
    Bytes dropped(entries.begin(), entries.end() - long(trackEntry(33, 2, "A_TEST").size()));
    // The number 40 is not used by any other entry, so only the UID makes this one a duplicate.
    // The duplicate check has to come before the limit is reported, or "Too many tracks." would be
    // set for an entry that is not wanted anyway.
    dropped = cat({dropped, el(0xAE, {uintEl(0xD7, 40), uintEl(0x73C5, 1007), uintEl(0x83, 2), stringEl(0x86, "A_X")})});
    Opened d = open(cat({ebmlHeader(), segment({info(), el(0x1654AE6B, dropped), cluster(0, {})})}));
    ASSERT_NE(d.mf, nullptr) << d.message;
    EXPECT_EQ(matroskaTrackCount(d.mf), 32u);
    EXPECT_EQ(matroskaLastError(d.mf), nullptr);

    Opened top = open(file(tracks({trackEntry(255, 1, "V_TEST")}), {}));
    ASSERT_EQ(matroskaTrackCount(top.mf), 1u);
    EXPECT_EQ(matroskaTrackAt(top.mf, 0)->number, 255);
}

TEST(TrackEntry, TracksKeepTheirOrderAroundADroppedOne) {
    // An encoding of type 1, encryption, which makes the reader drop the track that carries it.
    Bytes encrypted = el(0x6D80, {el(0x6240, {uintEl(0x5033, 1)})});
    Opened o = open(file(tracks({trackEntry(1, 1, "V_TEST"), trackEntry(2, 2, "A_TEST", {encrypted}),
                                 trackEntry(3, 2, "A_TEST"), trackEntry(4, 17, "S_TEST")}),
                         {}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    ASSERT_EQ(matroskaTrackCount(o.mf), 3u);
    EXPECT_EQ(matroskaTrackAt(o.mf, 0)->number, 1);
    // The tracks behind the dropped one move up without a gap: index 1 now holds number 3. An
    // index must therefore not be worked out from a track number.
    EXPECT_EQ(matroskaTrackAt(o.mf, 1)->number, 3);
    EXPECT_EQ(matroskaTrackAt(o.mf, 2)->number, 4);
}

// Every allocation may fail: the open then fails or loses an optional part,
// and in every case each block goes back to the input.
TEST(Resources, EveryBlockIsGivenBackWhateverAllocationFails) {
    // The file holds chapters, tags, attachments and cues besides its tracks and frames, so that
    // the failing allocation can fall into the parsing of each of them.
    Bytes chapters = el(0x1043A770, {el(0x45B9, {el(0xB6, {uintEl(0x73C4, 1), uintEl(0x91, 0),
                                                            el(0x80, {stringEl(0x85, "One"), stringEl(0x437C, "eng")}),
                                                            el(0xB6, {uintEl(0x91, 5), el(0x80, {stringEl(0x85, "In")})})})})});
    Bytes tags = el(0x1254C367, {el(0x7373, {el(0x63C0, {uintEl(0x63C5, 5)}),
                                             el(0x67C8, {stringEl(0x45A3, "TITLE"), stringEl(0x4487, "x")})})});
    Bytes attachments = el(0x1941A469, {el(0x61A7, {stringEl(0x466E, "a.txt"), stringEl(0x4660, "text/plain"),
                                                    el(0x465C, filled(10, 1))})});
    Bytes cues = el(0x1C53BB6B, {el(0xBB, {uintEl(0xB3, 0), el(0xB7, {uintEl(0xF7, 1), uintEl(0xF1, 0)})})});
    Bytes bytes = cat({ebmlHeader(),
                       segment({info({stringEl(0x7BA9, "title")}),
                                tracks({trackEntry(1, 1, "V_TEST", {stringEl(0x536E, "video")}), trackEntry(2, 2, "A_TEST")}),
                                chapters, tags, attachments, cues,
                                cluster(0, {simpleBlock(1, 0, 0x80, filled(10, 1)), simpleBlock(2, 0, 0x80, filled(10, 2))})})});
    bool opened = false;
    // Allows one more allocation on each pass, so the failure moves through the code step by step.
    // The loop ends at the first pass that needed no refusal; 200 only keeps it finite, and the
    // check after the loop fails if that many were not enough.
    for (long allowed = 0; allowed < 200 && !opened; ++allowed) {
        vantrel::test::MemoryStream stream(bytes);
        stream.failAfter = allowed;
        char message[256] = "";
        MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
        if (mf) {
            readFrames(mf);
            // The seek and the second read bring in allocations made after the open, which must be
            // given back as well.
            matroskaSeekTo(mf, 0, 0);
            readFrames(mf);
            // Two tracks alone do not prove a full success, as an optional part may have been
            // lost. Staying below the allowance shows that no allocation was refused.
            opened = matroskaTrackCount(mf) == 2 && stream.allocations < allowed;
            matroskaClose(mf);
        } else {
            // Leaves out the first letter so that both "Memory" and "memory" match.
            EXPECT_NE(std::string(message).find("emory"), std::string::npos) << message;
        }
        // Checked on both paths. After a failed open there is no reader to close, so matroskaOpen
        // itself must have released everything by then.
        EXPECT_EQ(stream.liveBlocks, 0) << "with " << allowed << " allocations allowed";
    }
    EXPECT_TRUE(opened);
}

}  // namespace
