// Every message of the open, the segment walk and the track reader, each
// shown by a handcrafted file of literal bytes (hexadecimal, one element per
// group; segments have the unknown size so that only small sizes are
// counted by hand).
#include "mkv_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

using vantrel::test::unhex;
namespace mkv = vantrel::test::mkv;

namespace {

// EBMLVersion 1, EBMLReadVersion 1, MaxIDLength 4, MaxSizeLength 8,
// DocType "matroska", DocTypeVersion 4, DocTypeReadVersion 2.
const std::string HDR =
    "1A45DFA3 A3 4286 81 01 42F7 81 01 42F2 81 04 42F3 81 08 4282 88 6D6174726F736B61 4287 81 04 4285 81 02 ";
// Takes 12 bytes after the 40 of HDR, so the segment's data starts at byte 52 of the file. Seek
// head positions are counted from there.
const std::string SEG = "18538067 01FFFFFFFFFFFFFF ";  // Segment of unknown size
// 12 bytes in all: a 4-byte ID, the size byte 87 and 7 bytes of payload. The seek positions below
// depend on this length.
const std::string INFO = "1549A966 87 2AD7B1 83 0F4240 ";  // TimecodeScale 1000000
// The start of a track entry: TrackNumber 1, TrackUID 10, TrackType 1, CodecID "V_TEST".
#define ENTRY "D7 81 01 73C5 81 0A 83 81 01 86 86 565F54455354 "

// A whole file that must give no reader, with the exact text expected in the caller's message
// buffer.
struct FailingOpen {
    const char *name;
    std::string bytes;
    const char *message;
};

// Covers two stages at which an open can fail: the checks made before any segment is accepted, and
// the sections read after a walk that a seek head cut short. The same faults met during the walk
// itself do not fail the open, as the next test shows.
TEST(OpenErrors, FailingOpensReportTheirMessageAndGiveEverythingBack) {
    // A seek head naming Info, Tracks and the first cluster ends the walk at
    // once, so those sections are read afterwards, where errors fail the open.
    const std::string seekHead = "114D9B74 AD 4DBB 8C 53AB 84 1549A966 53AC 82 0032 "
                                 "4DBB 8C 53AB 84 1654AE6B 53AC 82 %T "
                                 "4DBB 8C 53AB 84 1F43B675 53AC 82 %C ";
    // Fills in the positions of Tracks and the cluster, each as four hex digits because the
    // elements declare two bytes. The seek head takes 50 bytes (5 of ID and size, then three
    // entries of 15), so Info is fixed at 0x32. With the 12 bytes of INFO behind it, Tracks lies
    // at 0x3E; a Tracks element of 22 bytes then puts the cluster at 0x54. A change to a section's
    // length must be carried into the positions of those after it.
    auto pending = [&](const std::string &tracksAt, const std::string &clusterAt) {
        std::string s = seekHead;
        s.replace(s.find("%T"), 2, tracksAt);
        s.replace(s.find("%C"), 2, clusterAt);
        return HDR + SEG + s;
    };
    // Timecode 0 and one SimpleBlock: track 1, relative timecode 0, flags 0x80 and a single data
    // byte.
    const std::string cluster = "1F43B675 8A E7 81 00 A3 85 8100008000";
    // 21 bytes long, which the cluster positions below count on. The entry has no TrackUID.
    const std::string goodTracks = "1654AE6B 90 AE 8E D7 81 01 83 81 01 86 86 565F54455354 ";

    // The header cases are HDR with one value altered, and the message quotes that value:
    // MaxIDLength 5 gives "longer than 5". A shorter DocType also shrinks the header's size byte:
    // "avi" has 5 letters fewer than "matroska", so 35 (A3) becomes 30 (9E). In the last case
    // Info's own position is right but Tracks points to 0x7000, far past the data, which shows
    // that the position is followed and not merely searched for.
    const FailingOpen cases[] = {
        {"empty", "", "Unexpected EOF at start of file"},
        {"text", "68656C6C6F0A", "First element in file is not EBML"},
        {"open-ended header", "1A45DFA3 FF", "Unspecified element size is not supported here."},
        {"read version",
         "1A45DFA3 A3 4286 81 01 42F7 81 02 42F2 81 04 42F3 81 08 4282 88 6D6174726F736B61 4287 81 04 4285 81 02",
         "File requires version 2 EBML parser"},
        {"ID length",
         "1A45DFA3 A3 4286 81 01 42F7 81 01 42F2 81 05 42F3 81 08 4282 88 6D6174726F736B61 4287 81 04 4285 81 02",
         "File has identifiers longer than 5"},
        {"size length",
         "1A45DFA3 A3 4286 81 01 42F7 81 01 42F2 81 04 42F3 81 09 4282 88 6D6174726F736B61 4287 81 04 4285 81 02",
         "File has integers longer than 9"},
        {"DocType", "1A45DFA3 9E 4286 81 01 42F7 81 01 42F2 81 04 42F3 81 08 4282 83 617669 4287 81 04 4285 81 02",
         "Unsupported DocType: avi"},
        {"DocType read version",
         "1A45DFA3 A3 4286 81 01 42F7 81 01 42F2 81 04 42F3 81 08 4282 88 6D6174726F736B61 4287 81 04 4285 81 03",
         "File requires version 3 Matroska parser"},
        {"no segment", HDR + "EC 81 00", "No segments found in the file"},
        {"open-ended element before the segment", HDR + "EC FF 00", "No segments found in the file"},
        {"no SegmentInfo", HDR + SEG + goodTracks, "Couldn't find SegmentInfo"},
        {"track number through the seek head",
         pending("003E", "0054") + INFO + "1654AE6B 91 AE 8F D7 82 0100 83 81 01 86 86 565F54455354 " + cluster,
         "Track number is >255 (256)"},
        {"timecode scale through the seek head",
         pending("003C", "0051") + "1549A966 85 2AD7B1 81 00 " + goodTracks + cluster, "Segment timecode scale is zero"},
        {"SegmentUID through the seek head",
         pending("0049", "005E") + "1549A966 92 73A4 8F 000000000000000000000000000000 " + goodTracks + cluster,
         "SegmentUID size is not 16 bytes"},
        {"section beyond the end", pending("7000", "0053") + INFO + goodTracks + cluster,
         "Unexpected EOF in parseContainer"},
    };
    for (const FailingOpen &c : cases) {
        mkv::Opened o = mkv::open(unhex(c.bytes));
        EXPECT_EQ(o.mf, nullptr) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        // The stream outlives the failed open, so its count can still be read. Anything but 0
        // means that an error path kept a block.
        EXPECT_EQ(o.stream->liveBlocks, 0) << c.name;
    }
}

// The counterpart of FailingOpen: the open succeeds and the message is found through
// matroskaLastError.
struct WalkError {
    const char *name;
    std::string tail;  // after the header and the segment's start
    const char *message;
};

// Errors met by the segment walk end the walk; the open goes on with what
// was read and the message stays in the reader.
TEST(OpenErrors, ErrorsDuringTheWalkKeepWhatWasRead) {
    // Where the fault lies outside Info, INFO comes first so that it is already read when the walk
    // ends. The cases with a fault inside Info bring their own Info element instead. "truncated
    // Tracks" declares 16 bytes (90) but only 5 follow.
    const WalkError cases[] = {
        {"SeekID size", INFO + "114D9B74 8F 4DBB 8C 53AB 85 0000000000 53AC 81 01",
         "Invalid ID size in parseSeekEntry: 5\n"},
        {"Seek without position", INFO + "114D9B74 8A 4DBB 87 53AB 84 1654AE6B",
         "Invalid element position in parseSeekEntry"},
        {"two SeekHead pointers",
         INFO + "114D9B74 9C 4DBB 8B 53AB 84 114D9B74 53AC 81 01 4DBB 8B 53AB 84 114D9B74 53AC 81 02",
         "SeekHead contains more than one SeekHead pointer"},
        {"PrevUID size", "1549A966 8C 3CB923 88 0000000000000000", "PrevUID size is not 16 bytes"},
        {"NextUID size", "1549A966 95 3EB923 91 0000000000000000000000000000000000", "NextUID size is not 16 bytes"},
        {"empty timecode scale", "1549A966 84 2AD7B1 80", "Segment timecode scale is zero"},
        {"float size", "1549A966 85 4489 82 0000", "Invalid float size in readFloat: 2"},
        {"open-ended Tracks", INFO + "1654AE6B FF", "Unspecified element size is not supported here."},
        {"truncated Tracks", INFO + "1654AE6B 90 AE 8E D7 81 01", "Unexpected EOF while reading EBML container"},
    };
    for (const WalkError &c : cases) {
        mkv::Opened o = mkv::open(unhex(HDR + SEG + c.tail));
        // An ASSERT leaves the whole test, not just this case; the lines below need a reader to
        // work on.
        ASSERT_NE(o.mf, nullptr) << c.name << ": " << o.message;
        // Checked first because building a std::string from a null pointer is undefined. The
        // string is needed to compare the text and not the pointers.
        ASSERT_NE(matroskaLastError(o.mf), nullptr) << c.name;
        EXPECT_EQ(std::string(matroskaLastError(o.mf)), c.message) << c.name;
        EXPECT_EQ(matroskaTrackCount(o.mf), 0u) << c.name;
        // Holds even where the file gives no usable scale: the PrevUID, NextUID and float cases
        // have no TimecodeScale at all, and the empty one is reported as zero, yet the reader
        // keeps 1000000.
        EXPECT_EQ(matroskaSegmentInfo(o.mf)->timecodeScale, 1000000u) << c.name;
    }
}

// Here the fault sits in the only track entry, so the open succeeds with a message and no tracks.
struct TrackError {
    const char *name;
    std::string tracks;
    const char *message;
};

TEST(OpenErrors, TrackEntryErrors) {
    // ENTRY is 18 bytes, and the sizes around it are counted from that: the overlay field adds 5,
    // so the entry holds 23 (97) and Tracks, with the entry's own ID and size byte, 25 (99). The
    // value 0100000000 is 2^32, the first that does not fit 32 bits. An element of size 0 reads as
    // the number 0, hence "Invalid track type: 0". The huge CodecPrivate has only its size field,
    // 10200001, which is 2097153 without the length marker; the size must be refused before any
    // data is read, or another message would appear.
    const TrackError cases[] = {
        {"track number 256", "1654AE6B 91 AE 8F D7 82 0100 83 81 01 86 86 565F54455354", "Track number is >255 (256)"},
        {"track type 255", "1654AE6B 90 AE 8E D7 81 01 83 81 FF 86 86 565F54455354", "Invalid track type: 255"},
        {"empty track type", "1654AE6B 8F AE 8D D7 81 01 83 80 86 86 565F54455354", "Invalid track type: 0"},
        {"overlay", "1654AE6B 99 AE 97 " ENTRY "6FAB 82 0100", "Track number in TrackOverlay is too large: 256"},
        {"MinCache", "1654AE6B 9C AE 9A " ENTRY "6DE7 85 0100000000", "MinCache is too large"},
        {"MaxCache", "1654AE6B 9C AE 9A " ENTRY "6DF8 85 0100000000", "MaxCache is too large"},
        {"two names", "1654AE6B 9C AE 9A " ENTRY "536E 81 61 536E 81 62", "Duplicate Track Name"},
        {"two codec IDs", "1654AE6B 9D AE 9B " ENTRY "86 87 565F4F54484552", "Duplicate CodecID"},
        {"two codec privates", "1654AE6B 9C AE 9A " ENTRY "63A2 81 01 63A2 81 02", "Duplicate CodecPrivate"},
        {"huge codec private", "1654AE6B 9A AE 98 " ENTRY "63A2 10200001", "CodecPrivate is too large: 2097153"},
        {"pixel width", "1654AE6B 9D AE 9B " ENTRY "E0 87 B0 85 0100000000", "PixelWidth is too large"},
        {"display height", "1654AE6B 9E AE 9C " ENTRY "E0 88 54BA 85 0100000000", "DisplayHeight is too large"},
        {"crop bottom", "1654AE6B 9E AE 9C " ENTRY "E0 88 54AA 85 0100000000", "PixelCropBottom is too large"},
        {"stereo mode", "1654AE6B 9A AE 98 " ENTRY "E0 84 53B8 81 04", "Invalid stereo mode"},
        {"no channels", "1654AE6B 99 AE 97 " ENTRY "E1 83 9F 81 00", "Invalid Channels value"},
        {"no codec ID", "1654AE6B 88 AE 86 D7 81 01 83 81 01", "Track has no Codec ID"},
        {"integer of 9 bytes", "1654AE6B A0 AE 9E " ENTRY "73C5 89 000000000000000000",
         "Unsupported integer size in readUInt: 9"},
        {"float of 5 bytes", "1654AE6B 9D AE 9B " ENTRY "23314F 85 0000000000", "Invalid float size in readFloat: 5"},
        // ContentEncoding of scope 2 (codec private data), zlib, over bytes that are no zlib stream.
        {"bad zlib codec private",
         "1654AE6B AC AE AA " ENTRY "6D80 8E 6240 8B 5032 81 02 5034 84 4254 81 00 63A2 84 789CFFFF",
         "invalid compressed data in CodecPrivate"},
    };
    for (const TrackError &c : cases) {
        mkv::Opened o = mkv::open(unhex(HDR + SEG + INFO + c.tracks));
        ASSERT_NE(o.mf, nullptr) << c.name << ": " << o.message;
        ASSERT_NE(matroskaLastError(o.mf), nullptr) << c.name;
        EXPECT_EQ(std::string(matroskaLastError(o.mf)), c.message) << c.name;
        // The faulty entry must not stay behind half filled in.
        EXPECT_EQ(matroskaTrackCount(o.mf), 0u) << c.name;
    }
}

// Unlike the errors above, these entries are well formed but cannot be used. Each is left out on
// its own, and the tracks after it are still read.
TEST(OpenErrors, UnusableTracksAreDroppedSilently) {
    struct Case {
        const char *name;
        std::string tracks;
        std::vector<int> numbers;  // of the tracks kept
    };
    // In the first case the entries have UIDs 10, 10 and 30, so the earlier of the two equal ones
    // wins and tracks 1 and 3 remain. In the encrypted case the second track has no encoding and
    // stays. The last two files lose their only track, and the open must still succeed with an
    // empty list.
    const Case cases[] = {
        // Three entries; the second repeats the first one's UID 10.
        {"duplicate UID",
         "1654AE6B BC AE 92 " ENTRY "AE 92 D7 81 02 73C5 81 0A 83 81 02 86 86 415F54455354 "
         "AE 92 D7 81 03 73C5 81 1E 83 81 11 86 86 535F54455354",
         {1, 3}},
        // ContentEncodingType 1 (encryption) on the first of two tracks.
        {"encrypted", "1654AE6B B2 AE 9C " ENTRY "6D80 87 6240 84 5033 81 01 AE 92 D7 81 02 73C5 81 14 83 81 02 86 86 415F54455354",
         {2}},
        {"two encodings", "1654AE6B A5 AE A3 " ENTRY "6D80 8E 6240 84 5032 81 01 6240 84 5032 81 01", {}},
        {"compression algorithm 2", "1654AE6B A1 AE 9F " ENTRY "6D80 8A 6240 87 5034 84 4254 81 02", {}},
    };
    for (const Case &c : cases) {
        mkv::Opened o = mkv::open(unhex(HDR + SEG + INFO + c.tracks));
        ASSERT_NE(o.mf, nullptr) << c.name << ": " << o.message;
        std::vector<int> numbers;
        // Indexes run over the kept tracks without gaps, so they differ from track numbers: with
        // track 2 dropped, index 1 holds number 3.
        for (uint32_t i = 0; i < matroskaTrackCount(o.mf); ++i)
            numbers.push_back(matroskaTrackAt(o.mf, i)->number);
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
}

// The good counterpart of the "bad zlib codec private" case: the same encoding header, but with a
// valid stream of 27 bytes (9B) that inflates to 19.
TEST(OpenErrors, ZlibCodecPrivateIsInflated) {
    // Scope 2 (codec private data), algorithm 0 (zlib); the CodecPrivate is
    // zlib's stream of "codec private bytes".
    mkv::Opened o = mkv::open(unhex(HDR + SEG + INFO +
                                    "1654AE6B C3 AE C1 " ENTRY "6D80 8E 6240 8B 5032 81 02 5034 84 4254 81 00 "
                                    "63A2 9B 789C4BCE4F494D562828CA2C4B2C495548AA2C492D060048D50761"));
    ASSERT_NE(o.mf, nullptr) << o.message;
    const TrackInfo *t = matroskaTrackAt(o.mf, 0);
    ASSERT_NE(t, nullptr);
    // The length is passed explicitly, so the size reported must be the inflated 19 and not the
    // stored 27.
    EXPECT_EQ(std::string(static_cast<const char *>(t->codecPrivate), t->codecPrivateSize), "codec private bytes");
    EXPECT_FALSE(t->compressed);  // the frames themselves are plain
}

// The size given includes the terminating zero. Filling the buffer with 'x' first shows which
// bytes the open touched. One stream serves all three opens, since every read names its own
// position.
TEST(OpenErrors, MessageBufferIsFilledWithinItsSize) {
    vantrel::test::MemoryStream stream(unhex("68656C6C6F0A"));
    char message[8];
    memset(message, 'x', sizeof message);
    // Size 1 has room for the terminator alone, so the second byte must keep its 'x'.
    EXPECT_EQ(matroskaOpen(stream.input(), message, 1), nullptr);
    EXPECT_EQ(message[0], '\0');
    EXPECT_EQ(message[1], 'x');
    memset(message, 'x', sizeof message);
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(matroskaOpen(stream.input(), message, 0), nullptr);
    EXPECT_EQ(message[0], 'x');
    EXPECT_EQ(matroskaOpen(stream.input(), message, sizeof message), nullptr);
    // Eight bytes hold seven characters of "First element in file is not EBML" and the zero.
    EXPECT_STREQ(message, "First e");
}

TEST(OpenErrors, InputFailuresAndMemoryFailures) {
    {
        vantrel::test::MemoryStream stream(unhex(HDR + SEG + INFO));
        // Makes every read return -1, the first one included. The text after "I/O Error: " comes
        // from the stream's errorText.
        stream.failReadsAt = 0;
        char message[256];
        EXPECT_EQ(matroskaOpen(stream.input(), message, sizeof message), nullptr);
        EXPECT_STREQ(message, "I/O Error: memory input");
    }
    {
        vantrel::test::MemoryStream stream(unhex(HDR + SEG + INFO));
        // Zero allowed allocations refuses even the first, while the default of -1 sets no limit.
        // The message can still be delivered because it goes to the caller's buffer.
        stream.failAfter = 0;
        char message[256];
        EXPECT_EQ(matroskaOpen(stream.input(), message, sizeof message), nullptr);
        EXPECT_STREQ(message, "Out of memory");
    }
}

TEST(OpenErrors, WebmOpensAndHeaderlessSegmentOpensAtABase) {
    // DocType "webm".
    std::string webmHeader = "1A45DFA3 9F 4286 81 01 42F7 81 01 42F2 81 04 42F3 81 08 4282 84 7765626D 4287 81 04 4285 81 02 ";
    mkv::Opened webm = mkv::open(unhex(webmHeader + SEG + INFO));
    EXPECT_NE(webm.mf, nullptr) << webm.message;

    // Void elements between the header and the segment are passed over.
    mkv::Opened voids = mkv::open(unhex(HDR + "EC 82 0000 EC 80 " + SEG + INFO));
    EXPECT_NE(voids.mf, nullptr) << voids.message;

    // A segment without its EBML header, at a non-zero base position.
    vantrel::test::MemoryStream stream(unhex("00000000 " + SEG + INFO));
    char message[256] = "";
    MatroskaFile *mf = matroskaOpenAt(stream.input(), 4, 0, message, sizeof message);
    EXPECT_NE(mf, nullptr) << message;
    // Closed by hand, since no Opened owns this reader, and before the count below, which must
    // include what the close gives back.
    matroskaClose(mf);
    EXPECT_EQ(stream.liveBlocks, 0);
}

// The paths go through matroskaOpenFile, and so through real file opens, unlike the memory streams
// used above.
TEST(OpenErrors, WhatCannotBeReadAtAnyPositionIsRefusedAtOnce) {
    // A FIFO with no writer would hold a blocking open forever; a directory
    // opens but reads nothing. Each open runs in a child that an alarm ends,
    // so that a hang fails the test instead of holding the run.
    vantrel::test::TempDir dir;
    std::string fifo = dir.file("pipe.mkv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, dir.path()}) {
        // The child reports through its exit code, because a gtest failure recorded there would
        // not reach the parent.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // SIGALRM is left at its default action, which kills the child after 10 seconds. The
            // parent then sees a signal and not an exit, so WIFEXITED is false and the check
            // fails.
            alarm(10);
            // Zeroed memory, so fp starts as null and is non-null at the end only if the open left
            // a file in it.
            auto *stream = static_cast<StdIoStream *>(calloc(1, sizeof(StdIoStream)));
            MatroskaFile *mf = matroskaOpenFile(path.c_str(), stream);
            // 0 needs both a refused open and no file left in the stream. _exit skips the exit
            // handlers and buffered output that the child copied from the parent.
            _exit(mf == nullptr && stream->fp == nullptr ? 0 : 1);
        }
        int status = 0;
        // Waits for this very child, so each path is settled before the next fork and no zombie is
        // left.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path << ": status " << status;
    }
}

}  // namespace
