// Track language, name, chunk duration, references, the iPod box and the
// text encoders of the C interface, checked against ffprobe, mediainfo and
// the independent box walker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

std::string trackLanguage(MP4FileRef file, MP4TrackId trackId)
{
    char code[4] = {'?', '?', '?', '?'};
    EXPECT_TRUE(MP4GetTrackLanguage(file, trackId, code));
    return std::string(code, strnlen(code, sizeof(code)));
}

// The inform text is a mediainfo template: the stream kind, a semicolon, then the field between
// percent signs, as in "Audio;%Title%". A failed run is recorded as a test failure, but whatever
// was printed is still returned, so the caller's comparison runs as well.
std::string mediainfoField(const std::string& path, const std::string& inform)
{
    CommandResult r = run({"mediainfo", "--Inform=" + inform, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return trimmed(r.out);
}

// ---- Language --------------------------------------------------------------------------------------

TEST(Capi2Language, FrenchIsSeenByFfprobeAndMediainfo)
{
    TempDir dir;
    std::string path = copyFixture(dir, "aac_plain.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    ASSERT_TRUE(MP4SetTrackLanguage(file, audio, "fra"));
    EXPECT_EQ(trackLanguage(file, audio), "fra");
    // ffprobe and mediainfo read the file from disk, so the change has to be written out by
    // closing before they are asked.
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_EQ(probeEntries(path, "stream_tags=language", "a:0"), "tag:language=fra");
    EXPECT_EQ(mediainfoField(path, "Audio;%Language/String%"), "French");
    file = readOrFail(path);
    // The track id found before closing is used again: ids are stored in the file and stay the
    // same when it is reopened.
    EXPECT_EQ(trackLanguage(file, audio), "fra");
    MP4Close(file, 0);
}

TEST(Capi2Language, CodesAreLookedUpInTheTable)
{
    // The rows run in order on one track. The row before "xyz" leaves "und" behind, so reading
    // back an empty code shows that the unknown code replaced the old value and was not just
    // ignored.
    struct Case {
        const char* given;
        const char* readBack;
    } cases[] = {
        {"ENG", "eng"},  // any letter case
        {"deu", "deu"},
        {"und", "und"},
        {"xyz", ""},     // not a code: stored as no language
    };
    TempDir dir;
    std::string path = dir.file("lang.m4a");
    MP4FileRef file = createOrFail(path);
    MP4TrackId audio = MP4AddAudioTrack(file, 44100, 1024, 0x40);
    ASSERT_NE(audio, MP4_INVALID_TRACK_ID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Setting an unknown code still returns true; only reading it back tells it from a known
        // one.
        EXPECT_TRUE(MP4SetTrackLanguage(file, audio, c.given));
        EXPECT_EQ(trackLanguage(file, audio), c.readBack);
    }
    MP4Close(file, 0);
}

// A code the library's table lacks (here one of the local-use codes) reads as
// no language but is written back with the letters it had.
TEST(Capi2Language, LocalUseCodeSurvivesARewrite)
{
    TempDir dir;
    std::string path = dir.file("qaa.m4a");
    // The file comes from ffmpeg because the library cannot make it: its own setter would store a
    // code outside the table as no language.
    CommandResult made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", fixture("aac_plain.m4a"), "-c",
                              "copy", "-metadata:s:a:0", "language=qaa", path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // This has to hold before the library touches the file. Had ffmpeg dropped the code, the
    // comparison at the end would say nothing about the rewrite.
    ASSERT_EQ(probeEntries(path, "stream_tags=language", "a:0"), "tag:language=qaa");

    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    // The empty answer is only how the getter shows the code. The stored letters must not be
    // replaced by it, which the last check of this test looks at.
    EXPECT_EQ(trackLanguage(file, audio), "");
    ASSERT_TRUE(MP4SetTrackName(file, audio, "Commentary"));  // some other change, so the movie is rewritten
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_EQ(probeEntries(path, "stream_tags=language", "a:0"), "tag:language=qaa");
}

// ---- Name ---------------------------------------------------------------------------------------------

// ffprobe does not report a track's "udta.name" (not even in files ffmpeg
// writes itself); mediainfo and exiftool do.
TEST(Capi2Name, IsSeenByMediainfoAndExiftool)
{
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    // Taken before the file is changed and compared at the end: new names make the movie box grow,
    // but the media data of the streams must come out the same.
    std::string before = streamSums(path, "0");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId video = MP4FindTrackId(file, 0, "vide", 0);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    ASSERT_TRUE(MP4SetTrackName(file, video, "Main picture"));
    ASSERT_TRUE(MP4SetTrackName(file, audio, "Stereo mix"));
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_EQ(mediainfoField(path, "Video;%Title%"), "Main picture");
    EXPECT_EQ(mediainfoField(path, "Audio;%Title%"), "Stereo mix");
    // With -s3 exiftool prints bare values, one to a line in the order asked for. The expected
    // text therefore also relies on the picture being the first track of the fixture and the sound
    // the second.
    CommandResult tags = run({"exiftool", "-s3", "-Track1Name", "-Track2Name", path});
    EXPECT_EQ(tags.out, "Main picture\nStereo mix\n") << tags.err;
    EXPECT_EQ(streamSums(path, "0"), before);
}

TEST(Capi2Name, BytesComeBackAsStored)
{
    TempDir dir;
    std::string path = dir.file("name.mp4");
    MP4FileRef file = createOrFail(path);
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);

    // A marker address that is neither null nor usable. It shows whether a failed call writes to
    // the pointer, and it must not be read or released while it holds this value.
    char* name = reinterpret_cast<char*>(0x1);
    EXPECT_FALSE(MP4GetTrackName(file, audio, &name));  // the new track's name box is empty
    EXPECT_EQ(name, reinterpret_cast<char*>(0x1));       // and the pointer is left alone

    // The spaces also end the hex escapes, which would otherwise swallow any hex digits that
    // follow. The array is nine bytes long: three letters, three high bytes, two spaces and the
    // ending zero.
    const char roman[] = "Caf\x8E \xA5 \xFF";  // Mac OS Roman bytes above 127
    ASSERT_TRUE(MP4SetTrackName(file, audio, roman));
    // From here on the pointer holds memory that the caller has to give back with
    // MP4ReleaseMemory, once after each successful call.
    ASSERT_TRUE(MP4GetTrackName(file, audio, &name));
    // sizeof counts the ending zero, so all nine bytes are compared and the returned text is shown
    // to be terminated. Comparing as hex keeps a failure message readable for bytes that are not
    // UTF-8.
    EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(name), sizeof(roman)),
              hex(reinterpret_cast<const uint8_t*>(roman), sizeof(roman)));
    MP4ReleaseMemory(name);
    MP4Close(file, 0);

    // The second reading goes through the stored file, so it covers writing and parsing of the
    // name and not only the copy held in memory.
    file = readOrFail(path);
    ASSERT_TRUE(MP4GetTrackName(file, audio, &name));
    EXPECT_STREQ(name, roman);
    MP4ReleaseMemory(name);
    MP4Close(file, 0);
}

TEST(Capi2Name, EmptyNameLeavesNoNameBox)
{
    TempDir dir;
    std::string path = dir.file("unnamed.mp4");
    MP4FileRef file = createOrFail(path);
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    // A real name goes in first, so that the empty one has something to remove.
    ASSERT_TRUE(MP4SetTrackName(file, audio, "Something"));
    ASSERT_TRUE(MP4SetTrackName(file, audio, ""));
    char* name = nullptr;
    EXPECT_FALSE(MP4GetTrackName(file, audio, &name));
    EXPECT_EQ(name, nullptr);
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_TRUE(boxesOfType(path, "name").empty());
    // The name was the only thing in the track's "udta", and the box that held it must not stay
    // behind empty.
    EXPECT_TRUE(boxesOfType(path, "udta").empty());
}

TEST(Capi2LanguageAndName, NeedAFileOpenForWriting)
{
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    // The capture starts after the file was opened, so the counts below cover only the calls under
    // test.
    LogCapture log;
    EXPECT_FALSE(MP4SetTrackLanguage(file, 1, "fra"));
    EXPECT_FALSE(MP4SetTrackName(file, 1, "Name"));
    // One error for each of the two refused setters. The size is asserted because the texts are
    // looked at next.
    ASSERT_EQ(log.errors().size(), 2u) << log.all();
    for (const std::string& line : log.errors())
        EXPECT_NE(line.find("operation not permitted in read mode"), std::string::npos) << line;

    log.clear();
    // Four letters and no ending zero: the check after the call has to pass the length 4, and it
    // proves that a failed getter leaves the whole buffer alone.
    char code[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(MP4GetTrackLanguage(file, 99, code));
    EXPECT_EQ(std::string(code, 4), "xxxx");
    ASSERT_EQ(log.errors().size(), 1u) << log.all();
    EXPECT_NE(log.errors()[0].find("Track id 99 doesn't exist"), std::string::npos);
    MP4Close(file, 0);

    log.clear();
    // A null file is refused without a log line, unlike the unknown track id above, which returns
    // false and logs one error.
    EXPECT_FALSE(MP4GetTrackLanguage(nullptr, 1, code));
    EXPECT_FALSE(MP4SetTrackName(nullptr, 1, "x"));
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// ---- Duration per chunk ----------------------------------------------------------------------------

TEST(Capi2DurationPerChunk, StartsAtOneSecondAndShapesTheChunks)
{
    TempDir dir;
    std::string path = dir.file("chunks.mp4");
    MP4FileRef file = createOrFail(path);
    // With 8000 ticks to the second and samples of 1000 ticks, one second is eight samples.
    MP4TrackId audio = MP4AddAudioTrack(file, 8000, 1000, 0x40);
    MP4Duration perChunk = 0;
    ASSERT_TRUE(MP4GetTrackDurationPerChunk(file, audio, &perChunk));
    // Nothing has been set yet, so this is the default: as many ticks as the time scale, which is
    // one second.
    EXPECT_EQ(perChunk, 8000u);
    EXPECT_FALSE(MP4GetTrackDurationPerChunk(file, audio, nullptr));

    // Chunks of a quarter second: two samples of 1000 each.
    ASSERT_TRUE(MP4SetTrackDurationPerChunk(file, audio, 2000));
    ASSERT_TRUE(MP4GetTrackDurationPerChunk(file, audio, &perChunk));
    EXPECT_EQ(perChunk, 2000u);
    const uint8_t sample[4] = {1, 2, 3, 4};
    // MP4_INVALID_DURATION makes each sample take the track's fixed duration of 1000. Eight
    // samples are 8000 ticks, and at 2000 ticks to a chunk that gives four chunks of two samples.
    for (int i = 0; i < 8; i++)
        ASSERT_TRUE(MP4WriteSample(file, audio, sample, sizeof(sample), MP4_INVALID_DURATION, 0, true));
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    // "stco" has one entry for each chunk. With the default of one second, all eight samples would
    // have gone into a single chunk.
    EXPECT_EQ(trackInteger(file, audio, "mdia.minf.stbl.stco.entryCount"), 4u);
    // "stsc" holds runs of chunks with equal sample counts, so its first entry describes the first
    // chunk and those like it that follow.
    EXPECT_EQ(trackInteger(file, audio, "mdia.minf.stbl.stsc.entries[0].samplesPerChunk"), 2u);
    MP4Close(file, 0);
}

TEST(Capi2DurationPerChunk, ZeroMakesTheNextWriteFail)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("zero.mp4"));
    MP4TrackId audio = MP4AddAudioTrack(file, 8000, 1000, 0x40);
    // The setter takes zero without complaint; the value is only tested when a sample is written.
    ASSERT_TRUE(MP4SetTrackDurationPerChunk(file, audio, 0));
    LogCapture log;
    const uint8_t sample[2] = {1, 2};
    // The failure comes back as false plus one error line naming the failed condition, so a caller
    // can go on using the file handle.
    EXPECT_FALSE(MP4WriteSample(file, audio, sample, sizeof(sample), MP4_INVALID_DURATION, 0, true));
    ASSERT_EQ(log.errors().size(), 1u) << log.all();
    EXPECT_NE(log.errors()[0].find("assert failure: (m_durationPerChunk)"), std::string::npos) << log.all();
    // The same track accepts a proper value after the failed write. One second is put back before
    // the file is closed.
    ASSERT_TRUE(MP4SetTrackDurationPerChunk(file, audio, 8000));
    MP4Close(file, 0);
}

// ---- References ---------------------------------------------------------------------------------------

TEST(Capi2References, AddKeepsOrderAndDuplicates)
{
    TempDir dir;
    std::string path = dir.file("refs.mp4");
    MP4FileRef file = createOrFail(path);
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    MP4TrackId fallback = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    MP4TrackId other = MP4AddAudioTrack(file, 48000, 1024, 0x40);

    // The third argument is the track referred to and the last is the track that gets the
    // reference, so all four calls write into the "tref" of the audio track.
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.fall", fallback, audio));
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.fall", other, audio));
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.fall", fallback, audio));
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.folw", other, audio));
    // The repeated id is kept as a third entry: a reference list is ordered, and its positions can
    // carry meaning. The same list is expected again after reopening, so memory and file agree.
    EXPECT_EQ(referenceIds(file, audio, "tref.fall"), (std::vector<uint32_t>{fallback, other, fallback}));
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    EXPECT_EQ(referenceIds(file, audio, "tref.fall"), (std::vector<uint32_t>{fallback, other, fallback}));
    // The second type has its own list, untouched by the three ids added under "tref.fall".
    EXPECT_EQ(referenceIds(file, audio, "tref.folw"), (std::vector<uint32_t>{other}));
    MP4Close(file, 0);
}

TEST(Capi2References, RemoveTakesOneTypeOnly)
{
    TempDir dir;
    std::string path = dir.file("remove.mp4");
    MP4FileRef file = createOrFail(path);
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    MP4TrackId other = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.fall", other, audio));
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.forc", other, audio));

    EXPECT_TRUE(MP4RemoveAllTrackReferences(file, "tref.fall", audio));
    // The box of the type is gone, not just emptied, while the other type next to it keeps its id.
    EXPECT_FALSE(MP4HaveTrackAtom(file, audio, "tref.fall"));
    EXPECT_EQ(referenceIds(file, audio, "tref.forc"), (std::vector<uint32_t>{other}));

    // Nothing to remove, or no track: true, and nothing changes.
    EXPECT_TRUE(MP4RemoveAllTrackReferences(file, "tref.fall", audio));
    EXPECT_TRUE(MP4RemoveAllTrackReferences(file, "tref.chap", other));
    // Removing from track 0 counts as done, whereas adding to track 0 is an error, as the next
    // test shows.
    EXPECT_TRUE(MP4RemoveAllTrackReferences(file, "tref.forc", 0));
    EXPECT_EQ(referenceIds(file, audio, "tref.forc"), (std::vector<uint32_t>{other}));

    EXPECT_TRUE(MP4RemoveAllTrackReferences(file, "tref.forc", audio));
    // With the last type removed, the enclosing "tref" goes too, so no empty box reaches the file.
    EXPECT_FALSE(MP4HaveTrackAtom(file, audio, "tref"));
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_TRUE(boxesOfType(path, "tref").empty());
}

// Only "tref." and a type is a reference name: other paths would reach boxes
// that are no references.
TEST(Capi2References, OtherNamesAreRefusedAndTouchNothing)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("names.mp4"));
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    MP4TrackId other = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    // The names fail in different ways: no type, a type that is too short or too long, a further
    // path part, or another parent box. "[1]x" does have four characters, so counting them is not
    // enough. "mdia.hdlr" names a box that exists, which a careless removal would delete.
    for (const char* name : {"", "tref", "tref.", "tref.ch", "tref.chapx", "tref.chap.x", "udta.chap", "mdia.hdlr",
                             "tref.[1]x", "tref.*"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_FALSE(MP4AddTrackReference(file, name, other, audio));
        EXPECT_FALSE(MP4RemoveAllTrackReferences(file, name, audio));
        // One line from the refused addition and one from the refused removal. The capture is made
        // anew for every name, so the count does not add up over the loop.
        EXPECT_EQ(log.errors().size(), 2u) << log.all();
    }
    {
        LogCapture log;
        EXPECT_FALSE(MP4AddTrackReference(file, nullptr, other, audio));
        EXPECT_FALSE(MP4RemoveAllTrackReferences(file, nullptr, audio));
    }
    // Asked only after all names were tried: no refused call may have created a box on its way to
    // the refusal.
    EXPECT_FALSE(MP4HaveTrackAtom(file, audio, "tref"));
    EXPECT_FALSE(MP4HaveTrackAtom(file, audio, "udta.chap"));
    // The handler box has to survive the removal attempt above; a track without it has no media
    // type.
    EXPECT_TRUE(MP4HaveTrackAtom(file, audio, "mdia.hdlr"));

    LogCapture log;
    // Here the name is valid and the track is not, which tells the two kinds of refusal apart by
    // their message.
    EXPECT_FALSE(MP4AddTrackReference(file, "tref.chap", other, 0));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("Track id 0 doesn't exist"), std::string::npos) << log.all();
    MP4Close(file, 0);
}

// ---- iPod box --------------------------------------------------------------------------------------------

TEST(Capi2IPodUUID, AppendsOneBoxPerCallToTheH264Entry)
{
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    std::string before = streamSums(path, "0");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId video = MP4FindTrackId(file, 0, "vide", 0);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    EXPECT_TRUE(MP4AddIPodUUID(file, video));
    // The same call again on purpose: the library does not look for an existing box but adds
    // another, so callers who want one must call once.
    EXPECT_TRUE(MP4AddIPodUUID(file, video));
    {
        LogCapture log;
        // The sound track has no "avc1" entry to put the box into. The call fails with one error
        // and the file stays usable.
        EXPECT_FALSE(MP4AddIPodUUID(file, audio));
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find("assert failure: (avc1)"), std::string::npos) << log.all();
    }
    ASSERT_TRUE(MP4Close(file, 0));

    std::vector<WalkedBox> avc1 = boxesOfType(path, "avc1");
    std::vector<WalkedBox> uuids = boxesOfType(path, "uuid");
    // Exactly one "avc1" is needed here, since the position checks below use its first and only
    // element.
    ASSERT_EQ(avc1.size(), 1u);
    ASSERT_EQ(uuids.size(), 2u);
    std::vector<uint8_t> bytes = readFile(path);
    for (const WalkedBox& box : uuids) {
        // 28 bytes are 4 for the size, 4 for the type, 16 for the identifier and 4 for the value.
        EXPECT_EQ(box.size, 28u);
        // The depth shows that the box is a direct child, and the two offset checks that it lies
        // inside this entry: it starts after the entry's start and ends no later than the entry
        // does.
        EXPECT_EQ(box.depth, avc1[0].depth + 1);
        EXPECT_GT(box.offset, avc1[0].offset);
        EXPECT_LE(box.offset + box.size, avc1[0].offset + avc1[0].size);
        // The literals join into one string of 56 hex digits. It starts with the size, 0x1c or 28,
        // and the type "uuid", and it ends with the value 1.
        EXPECT_EQ(hex(bytes.data() + box.offset, 28),
                  "0000001c75756964" "6b6840f25f244fc5ba39a51bcf0323f3" "00000001");
    }
    // The entry grew by 56 bytes, which moves what follows it, yet the samples must still be found
    // and be the same.
    EXPECT_EQ(streamSums(path, "0"), before);
}

// ---- Text encodings -----------------------------------------------------------------------------------------

TEST(Capi2Encoding, Base16AndBase64)
{
    // The bytes are a std::string and not a C string, because one row contains a zero byte and
    // needs its length given. The rows run through all three remainders of a division by three, so
    // two, one or no padding signs are seen; the last two also reach the characters "/" and "+".
    struct Case {
        std::string bytes;
        const char* base16;
        const char* base64;  // null: no text
    } cases[] = {
        {"", "", nullptr},
        {"f", "66", "Zg=="},
        {"fo", "666f", "Zm8="},
        {"foo", "666f6f", "Zm9v"},
        {"foob", "666f6f62", "Zm9vYg=="},
        {"fooba", "666f6f6261", "Zm9vYmE="},
        {"foobar", "666f6f626172", "Zm9vYmFy"},
        {std::string("\x00\xAB\xFF", 3), "00abff", "AKv/"},
        {std::string("\xFB\xEF\xBE", 3), "fbefbe", "++++"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base16);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        char* text = MP4BinaryToBase16(data, uint32_t(c.bytes.size()));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.base16);
        MP4ReleaseMemory(text);
        text = MP4BinaryToBase64(data, uint32_t(c.bytes.size()));
        if (c.base64) {
            // Asserted rather than expected, since EXPECT_STREQ on a missing text would only add a
            // second failure.
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.base64);
        } else {
            // Empty input differs between the two encoders: base16 gives an allocated empty
            // string, base64 gives null.
            EXPECT_EQ(text, nullptr);
        }
        // For the empty row this releases a null pointer, which must be allowed.
        MP4ReleaseMemory(text);
    }

    LogCapture log;
    // A null pointer with a length other than zero gives null from both, and nothing is logged.
    // With length zero the pointer does not matter to base16, which returns its empty string as
    // usual.
    EXPECT_EQ(MP4BinaryToBase16(nullptr, 3), nullptr);
    EXPECT_EQ(MP4BinaryToBase64(nullptr, 3), nullptr);
    char* empty = MP4BinaryToBase16(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    MP4ReleaseMemory(empty);
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// Every length up to a few groups against Python's own base64.
TEST(Capi2Encoding, Base64MatchesPython)
{
    // Forty different values, since 37 is odd and so no product repeats modulo 256. They begin 11,
    // 48, 85 and wrap at the eighth, where 270 becomes 14.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 40; i++)
        bytes.push_back(uint8_t(i * 37 + 11));
    // The script encodes each prefix of the bytes, from one byte up to all forty, and prints one
    // line for each. The bytes go in as hex because a program argument cannot hold a zero byte.
    std::string script = "import base64, sys\nb = bytes.fromhex(sys.argv[1])\n"
                         "print('\\n'.join(base64.b64encode(b[:n]).decode() for n in range(1, len(b) + 1)))\n";
    CommandResult r = run({"/usr/bin/python3", "-c", script, hex(bytes)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    // Starts at one like the script, as length zero would give null. Every text gets its own
    // newline, which also matches the one print puts after the last line.
    for (size_t n = 1; n <= bytes.size(); n++) {
        char* text = MP4BinaryToBase64(bytes.data(), uint32_t(n));
        ASSERT_NE(text, nullptr);
        expected += std::string(text) + "\n";
        MP4ReleaseMemory(text);
    }
    EXPECT_EQ(r.out, expected);
}

}  // namespace
