// Creating tracks: ids, handler types, media time scales, data references,
// the track reference tables, the initial object descriptor and the
// object-descriptor track, MPEG-4 systems tracks, and deleting tracks with
// every reference to them.
#include <gtest/gtest.h>

#include "tests/src/engine/tracks_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tracks;

// The exception `f` throws (its text and function), deleted.
template <typename F>
std::pair<std::string, std::string> thrown(F&& f)
{
    // The library throws pointers to exceptions. The text is copied into strings before the object
    // is deleted, since nothing of it may be used afterwards.
    try {
        f();
    } catch (Exception* x) {
        std::pair<std::string, std::string> out{x->what, x->function};
        delete x;
        return out;
    }
    // A text that stands for "nothing was thrown", so that a test expecting a message fails with a
    // readable difference.
    return {"<none>", ""};
}

// Fixture for tests that add, link and delete tracks in one newly created file. Its two list
// readers turn the reference tables and the initial object descriptor into plain vectors of ids,
// so that contents, order and duplicates are checked in one comparison.
class TrackCreation : public ::testing::Test {
protected:
    void SetUp() override { createFile(file, dir.file("new.mp4")); }

    uint64_t trackValue(uint32_t id, const char* path) { return file.GetTrackIntegerValue(id, path); }
    // Ids in a track's reference table, in row order. A missing table and an empty one both give
    // an empty vector; tests that need to tell them apart look for the box itself.
    std::vector<uint32_t> refs(uint32_t id, const char* name)
    {
        // Both start as null, and the check below goes by that: a property that was not found
        // leaves nothing to read.
        MP4Property* pCount = nullptr;
        MP4Property* pIds = nullptr;
        file.FindTrackReferenceProperties(file.MakeTrackName(id, name), &pCount, &pIds);
        std::vector<uint32_t> out;
        if (!pCount || !pIds)
            return out;
        auto* ids = static_cast<MP4IntegerProperty*>(pIds);
        // The count is stored in a property of its own beside the rows, so adding or removing a
        // row has to change both. Checking it here covers each table that a test reads.
        EXPECT_EQ(static_cast<MP4IntegerProperty*>(pCount)->GetValue(), ids->GetCount()) << "count and rows agree";
        for (uint32_t i = 0; i < ids->GetCount(); i++)
            out.push_back(uint32_t(ids->GetValue(i)));
        return out;
    }
    // Ids of the elementary streams listed in the initial object descriptor. Each row is a
    // descriptor with its own "id" property, not a plain number, so it has to be looked up row by
    // row.
    std::vector<uint32_t> iodsIds()
    {
        MP4Property* pList = nullptr;
        // An expectation, because the fatal gtest assertions can be used just in functions that
        // return void, and this one returns the list.
        EXPECT_TRUE(file.FindProperty("moov.iods.esIds", &pList));
        std::vector<uint32_t> out;
        auto* list = static_cast<MP4DescriptorProperty*>(pList);
        for (uint32_t i = 0; i < list->GetCount(); i++) {
            MP4Property* pId = nullptr;
            EXPECT_TRUE(list->GetDescriptor(i)->FindProperty("id", &pId));
            out.push_back(uint32_t(static_cast<MP4IntegerProperty*>(pId)->GetValue()));
        }
        return out;
    }

    // Declared before the file, so it is destroyed after the file that lies in it.
    TempDir dir;
    TestFile file;
};

// ---- Ids ------------------------------------------------------------------------------------------------

TEST_F(TrackCreation, IdsCountFromOneAndNextTrackIdFollows)
{
    // The stored nextTrackId stays one ahead of the id just given: after track 1 it is 2, after
    // track 3 it is 4.
    for (uint32_t expected = 1; expected <= 3; expected++) {
        EXPECT_EQ(file.AddTrack("vide", 600), expected);
        EXPECT_EQ(file.GetIntegerProperty("moov.mvhd.nextTrackId"), expected + 1);
        EXPECT_EQ(trackValue(expected, "tkhd.trackId"), expected);
    }
    // Fatal on purpose: the loop below reads three positions and must not run past a shorter list.
    ASSERT_EQ(file.TrakIdCount(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(file.TrakIdAt(i), i + 1);
        // Ids count from 1 and trak boxes from 0, so in this untouched file id 2 is
        // "moov.trak[1]". The two part ways once a track is deleted.
        EXPECT_EQ(std::string(file.MakeTrackName(i + 1, "mdia")), "moov.trak[" + std::to_string(i) + "].mdia");
    }
}

TEST_F(TrackCreation, NextTrackIdThatIsTakenOrOutOfRangeGivesTheSmallestFreeId)
{
    // Tracks 1, 2 and 3, then 2 deleted: 2 is the smallest free id.
    file.AddTrack("vide");
    file.AddTrack("soun");
    file.AddTrack("soun");
    file.DeleteTrack(2);

    // Columns: the value put into the movie header, the id the next track must get, and the value
    // that must be in the header afterwards. When the fallback is used, the stored value is left
    // as it was; it moves on when it was itself a free id.
    const struct {
        uint64_t nextTrackId;
        uint32_t id;
        uint64_t nextAfter;
    } cases[] = {
        {1, 2, 1},              // stale: names a track
        {3, 2, 3},              // the same
        {0x10000, 2, 0x10000},  // out of range
        {0, 2, 0},              // 0 is no track id
        {9, 9, 10},             // free: taken and moved on
    };
    for (const auto& c : cases) {
        // Written directly into the header, as a file from elsewhere might hold it.
        file.SetIntegerProperty("moov.mvhd.nextTrackId", c.nextTrackId);
        uint32_t id = file.AddTrack("text", 1000);
        EXPECT_EQ(id, c.id) << "nextTrackId " << c.nextTrackId;
        EXPECT_EQ(file.GetIntegerProperty("moov.mvhd.nextTrackId"), c.nextAfter) << "nextTrackId " << c.nextTrackId;
        // Puts the file back to tracks 1 and 3, so that 2 is again the smallest free id in the
        // next row.
        file.DeleteTrack(id);
    }
}

TEST(TrackCreationFiles, IdOfATrakWithoutTrackObjectIsNotGivenAgain)
{
    TempDir dir;
    std::string path = dir.file("broken.mp4");
    {
        MP4File file;
        createFile(file, path);
        file.AddTrack("vide");
        file.AddTrack("soun");
        file.Close();
    }
    // The first trak loses its sample-to-chunk box: it makes no track object
    // but keeps its id 1 in the file.
    Bytes bytes = readFile(path);
    // The first match belongs to the first trak. Changing one letter leaves the length of the box
    // alone, so all sizes around it still add up and the rest of the file can be read.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("stsc"), std::begin("stsc") + 4);
    ASSERT_NE(at, bytes.end());
    *at = 'x';
    writeFile(path, bytes);

    TestFile file;
    // The damaged box is expected here, so its messages are kept out of the way.
    LogCapture quiet(MP4_LOG_NONE);
    ASSERT_TRUE(file.Modify(path.c_str()));
    ASSERT_EQ(file.GetNumberOfTracks(), 1u);
    // The list of trak ids has an entry for the damaged trak too, although there is one track
    // object. This list is what makes the next check possible.
    ASSERT_EQ(file.TrakIdAt(0), 1u);
    file.SetIntegerProperty("moov.mvhd.nextTrackId", 1);
    // Id 1 belongs to the damaged trak and id 2 to the intact one, so 3 is the smallest free id.
    // Looking at the track objects alone, 1 would seem free and the file would end up with two
    // traks of the same id.
    EXPECT_EQ(file.AddTrack("soun"), 3u);
    file.Close();
}

// ---- The new trak -----------------------------------------------------------------------------------------

TEST_F(TrackCreation, NewTrakHasHandlerTimeScaleFlagsAndSelfContainedReference)
{
    // The rows also cover the spelling of the type and the defaults: "Video" becomes "vide",
    // "audio" becomes "soun", and a time scale of 0 becomes 1000. Flag 1 marks a track as enabled;
    // the hint track is the row without it.
    const struct {
        const char* type;
        uint32_t timeScale;
        const char* handler;
        uint32_t mediaTimeScale;
        uint64_t flags;
    } cases[] = {
        {"vide", 90000, "vide", 90000, 1}, {"Video", 25, "vide", 25, 1}, {"audio", 48000, "soun", 48000, 1},
        {"sbtl", 0, "sbtl", 1000, 1},      {"hint", 600, "hint", 600, 0}, {"text", 1000, "text", 1000, 1},
    };
    for (const auto& c : cases) {
        uint32_t id = file.AddTrack(c.type, c.timeScale);
        EXPECT_STREQ(file.GetTrackType(id), c.handler) << c.type;
        EXPECT_STREQ(file.GetTrackStringValue(id, "mdia.hdlr.handlerType"), c.handler) << c.type;
        EXPECT_EQ(file.GetTrackTimeScale(id), c.mediaTimeScale) << c.type;
        EXPECT_EQ(trackValue(id, "tkhd.flags"), c.flags) << c.type;
        // The chunk duration counts in media time units, so one second is the time scale itself:
        // 90000 for the first row, 25 for the second.
        EXPECT_EQ(file.GetTrack(id)->GetDurationPerChunk(), c.mediaTimeScale) << "one second of media";
        // One self-contained "url " entry: 12 bytes, flags 1.
        EXPECT_EQ(hex(boxBytes(file, file.MakeTrackName(id, "mdia.minf.dinf.dref"))),
                  "0000001c" "64726566" "00000000" "00000001" "0000000c" "75726c20" "00000001")
            << c.type;
    }
}

TEST_F(TrackCreation, LongTypeIsCutToFourCharactersWithOneWarning)
{
    LogCapture log(MP4_LOG_WARNING);
    uint32_t id = file.AddTrack("abcdefg", 1000);
    EXPECT_STREQ(file.GetTrackType(id), "abcd");
    // The message has to appear once, not once for each place that uses the type while the track
    // is made.
    EXPECT_EQ(log.count("type truncated to four characters"), 1u);
}

TEST_F(TrackCreation, DataReferenceWithUrlNamesItsLocation)
{
    uint32_t id = file.AddTrack("soun", 44100);
    file.AddDataReference(id, "media.mov");
    // The first entry is the self-contained one of the new track; the call adds a second and does
    // not replace it. Its flags are 0, which says the media lies elsewhere. "media.mov" and its
    // closing zero are 10 bytes, so the entry is 8 + 4 + 10 = 22, or 0x16, and the whole box 16 +
    // 12 + 22 = 50, or 0x32.
    EXPECT_EQ(hex(boxBytes(file, file.MakeTrackName(id, "mdia.minf.dinf.dref"))),
              "00000032" "64726566" "00000000" "00000002"
              "0000000c" "75726c20" "00000001"
              "00000016" "75726c20" "00000000" "6d656469612e6d6f7600");
}

TEST(TrackCreationFiles, FileOpenForReadingRefusesAndGainsNoTrak)
{
    MP4File file;
    file.Read(fixture("h264_aac.mp4").c_str());
    // The function name is checked along with the text, because both methods refuse with the same
    // words and the name tells which one did.
    auto [text, function] = thrown([&] { file.AddTrack("vide", 600); });
    EXPECT_EQ(text, "operation not permitted in read mode");
    EXPECT_EQ(function, "AddTrack");
    EXPECT_EQ(file.GetNumberOfTracks(), 2u);
    // Boxes count from 0, so trak[2] would be a third one. The refusal has to come before the box
    // is made, not just before the track is listed.
    EXPECT_EQ(file.FindAtom("moov.trak[2]"), nullptr);

    std::tie(text, function) = thrown([&] { file.DeleteTrack(1); });
    EXPECT_EQ(text, "operation not permitted in read mode");
    EXPECT_EQ(function, "DeleteTrack");
    EXPECT_EQ(file.GetNumberOfTracks(), 2u);
}

// ---- Reference tables ----------------------------------------------------------------------------------------

TEST_F(TrackCreation, SameReferenceTwiceIsListedTwiceAndRemovedTogether)
{
    // In this new file the ids are 1 for the video, 2 for the text and 3 for the audio track,
    // which the bytes at the end rely on.
    uint32_t video = file.AddTrack("vide");
    uint32_t text = file.AddTrack("text");
    uint32_t audio = file.AddTrack("soun");

    // The first id is the track referred to and the second is the track that holds the table: this
    // puts the text track into the video track's list.
    file.LinkTrackReference("tref.chap", text, video);
    file.LinkTrackReference("tref.chap", audio, video);
    file.LinkTrackReference("tref.chap", text, video);
    EXPECT_EQ(refs(video, "tref.chap"), (std::vector<uint32_t>{text, audio, text}));
    // Positions count from 1, so that 0 is left to mean "not in the table" or "no table".
    EXPECT_EQ(file.FindTrackReferenceEntry(file.MakeTrackName(video, "tref.chap"), audio), 2u);
    EXPECT_EQ(file.FindTrackReferenceEntry(file.MakeTrackName(video, "tref.chap"), 99), 0u);
    EXPECT_EQ(file.FindTrackReferenceEntry(file.MakeTrackName(audio, "tref.chap"), text), 0u) << "no table";

    // Takes out both rows with this id, the first and the third, and the audio row between them
    // moves up to be the first.
    file.RemoveTrackReferenceEntry(file.MakeTrackName(video, "tref.chap"), text);
    EXPECT_EQ(refs(video, "tref.chap"), (std::vector<uint32_t>{audio}));
    // One row is left: "chap" is 8 + 4 = 12 bytes and the "tref" around it 8 + 12 = 20, or 0x14.
    // The id 3 is the audio track.
    EXPECT_EQ(hex(boxBytes(file, file.MakeTrackName(video, "tref"))),
              "00000014" "74726566" "0000000c" "63686170" "00000003");
}

TEST_F(TrackCreation, RemovingOneReferenceTypeKeepsTheOthers)
{
    uint32_t video = file.AddTrack("vide");
    uint32_t aac = file.AddTrack("soun");
    uint32_t ac3 = file.AddTrack("soun");
    uint32_t text = file.AddTrack("text");
    file.LinkTrackReference("tref.chap", text, ac3);
    file.LinkTrackReference("tref.fall", aac, ac3);

    // Works on the tables that this one track holds. The "fall" table beside it, and the "tref"
    // around both, have to stay.
    file.RemoveAllTrackReferences("tref.chap", ac3);
    EXPECT_EQ(refs(ac3, "tref.chap"), std::vector<uint32_t>{});
    EXPECT_EQ(refs(ac3, "tref.fall"), std::vector<uint32_t>{aac});
    EXPECT_EQ(childTypes(file.FindTrackAtom(ac3, "tref")), std::vector<std::string>{"fall"});

    // The last type goes with its "tref"; id 0 and a missing type change nothing.
    file.RemoveAllTrackReferences("tref.fall", ac3);
    EXPECT_EQ(file.FindTrackAtom(ac3, "tref"), nullptr);
    file.RemoveAllTrackReferences("tref.chap", 0);
    file.RemoveAllTrackReferences("tref.chap", video);
    EXPECT_EQ(file.FindTrackAtom(video, "tref"), nullptr);

    // A name that is no reference box takes nothing away.
    file.LinkTrackReference("tref.chap", text, video);
    // These names lead to the track itself, to the whole reference box or to media boxes. Removing
    // whatever the name finds would take a large part of the track away, so the name has to be
    // checked first.
    for (const char* name : {"", "tref", "mdia", "mdia.minf"})
        file.RemoveAllTrackReferences(name, video);
    EXPECT_EQ(refs(video, "tref.chap"), std::vector<uint32_t>{text});
    EXPECT_NE(file.FindTrackAtom(video, "mdia.minf"), nullptr);
}

// ---- The object-descriptor track and the initial object descriptor ----------------------------------------------

TEST_F(TrackCreation, ObjectDescriptorTrackListsTheMediaTracks)
{
    // Made first, so that the builders called below find it and add their tracks to its table.
    uint32_t od = file.AddODTrack();
    EXPECT_EQ(file.ODTrackId(), od);
    EXPECT_STREQ(file.GetTrackType(od), "odsm");
    EXPECT_EQ(file.GetTrackTimeScale(od), 1000u);
    EXPECT_EQ(iodsIds(), std::vector<uint32_t>{od});
    EXPECT_EQ(refs(od, "tref.mpod"), std::vector<uint32_t>{});
    // A file has one object-descriptor track; the second call is refused while the first track
    // exists.
    EXPECT_EQ(thrown([&] { file.AddODTrack(); }).first, "object description track already exists");

    uint32_t scene = file.AddSceneDescriptionTrack();
    uint32_t aac = file.AddAudioTrack(44100, 1024, 0x40);
    uint32_t alac = file.AddALACAudioTrack(44100);
    uint32_t video = file.AddH264VideoTrack(25, 1, 320, 240, 100, 0, 30, 3);
    // The rows stand in the order in which the tracks were made. The scene track is in this table
    // and also in the initial object descriptor checked next, whereas the audio and video tracks
    // are in this one alone.
    EXPECT_EQ(refs(od, "tref.mpod"), (std::vector<uint32_t>{scene, aac, video})) << "not the ALAC track";
    EXPECT_EQ(iodsIds(), (std::vector<uint32_t>{od, scene}));
    // Shows that the ALAC track was really made, so that its absence from the table is not due to
    // a failed call.
    EXPECT_NE(alac, 0u);

    // Deleting a listed track takes it out of both lists.
    file.DeleteTrack(scene);
    EXPECT_EQ(refs(od, "tref.mpod"), (std::vector<uint32_t>{aac, video}));
    EXPECT_EQ(iodsIds(), std::vector<uint32_t>{od});
    file.DeleteTrack(aac);
    EXPECT_EQ(refs(od, "tref.mpod"), std::vector<uint32_t>{video}) << "an emptied table stays for new tracks";

    // Without the object-descriptor track a new one may be made.
    file.DeleteTrack(od);
    // The remembered id has to go back to 0 along with the track; the refusal above would
    // otherwise also hit the new call.
    EXPECT_EQ(file.ODTrackId(), 0u);
    EXPECT_EQ(iodsIds(), std::vector<uint32_t>{});
    uint32_t od2 = file.AddODTrack();
    EXPECT_EQ(file.ODTrackId(), od2);
    EXPECT_EQ(iodsIds(), std::vector<uint32_t>{od2});
}

TEST_F(TrackCreation, SystemsTracksCarryTheirStreamType)
{
    // "od" and "scene" are short names for "odsm" and "sdsm", and "ODSM" shows that the type is
    // matched without regard to case when a track is made. The row "abcd" shows that an unknown
    // type is accepted and gets 0x20.
    const struct {
        const char* type;
        const char* handler;
        uint8_t streamType;
    } cases[] = {
        {"od", "odsm", 1},     {"crsm", "crsm", 2}, {"scene", "sdsm", 3}, {"m7sm", "m7sm", 6}, {"ipsm", "ipsm", 7},
        {"ocsm", "ocsm", 8},   {"mjsm", "mjsm", 9}, {"abcd", "abcd", 0x20}, {"ODSM", "odsm", 1},
    };
    for (const auto& c : cases) {
        // The lookup is given the handler type that the track ends up with, not the name from the
        // first column.
        EXPECT_EQ(file.GetSystemsStreamType(c.handler), c.streamType) << c.handler;
        uint32_t id = file.AddMpeg4SystemsTrack(c.type, 1000);
        EXPECT_STREQ(file.GetTrackType(id), c.handler);
        EXPECT_EQ(childTypes(file.FindTrackAtom(id, "mdia.minf")),
                  (std::vector<std::string>{"nmhd", "dinf", "stbl"}));
        EXPECT_EQ(trackValue(id, "mdia.minf.stbl.stsd.entryCount"), 1u);
        EXPECT_EQ(trackValue(id, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.objectTypeId"), 1u);
        EXPECT_EQ(trackValue(id, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType"), c.streamType)
            << c.type;
        EXPECT_NE(file.FindTrackAtom(id, "udta.name"), nullptr);
    }
    // The lookup by itself does not fold case, so this falls through to the value for unknown
    // types. The conversion happens earlier, when the track is made.
    EXPECT_EQ(file.GetSystemsStreamType("Odsm"), 0x20) << "compared with case";
}

// ---- Deleting -----------------------------------------------------------------------------------------------------

TEST_F(TrackCreation, DeletingATrackShiftsTheTraksBehindItAndDropsEveryReferenceToIt)
{
    uint32_t video = file.AddH264VideoTrack(25, 1, 320, 240, 100, 0, 30, 3);
    uint32_t aac = file.AddAudioTrack(44100, 1024, 0x40);
    uint32_t ac3 = file.AddAC3AudioTrack(48000, 0, 8, 0, 2, 0, 10);
    // The text track is made before the hint track so that a trak stands behind it, which has to
    // move when it is deleted.
    uint32_t chapters = file.AddTextTrack(video);
    uint32_t hint = file.AddHintTrack(video);
    // The chapter track is listed by two tracks, one with no other reference and one that also has
    // a "fall" table. Deleting it has to treat the two differently.
    file.LinkTrackReference("tref.chap", chapters, video);
    file.LinkTrackReference("tref.chap", chapters, ac3);
    file.LinkTrackReference("tref.fall", aac, ac3);

    file.DeleteTrack(chapters);
    EXPECT_EQ(file.GetNumberOfTracks(), 4u);
    ASSERT_EQ(file.TrakIdCount(), 4u);
    // The hint track was the fifth trak, at index 4, and is now at index 3. The list of ids and
    // the boxes must shift together, or the path made from an id would lead to another track.
    EXPECT_EQ(file.TrakIdAt(3), hint);
    // A null name gives the path of the trak box itself.
    EXPECT_EQ(std::string(file.MakeTrackName(hint, nullptr)), "moov.trak[3]");
    EXPECT_EQ(trackValue(hint, "tkhd.trackId"), hint);
    // No chapter reference is left; the fallback reference stays.
    EXPECT_EQ(file.FindTrackAtom(video, "tref"), nullptr);
    EXPECT_EQ(childTypes(file.FindTrackAtom(ac3, "tref")), std::vector<std::string>{"fall"});
    EXPECT_EQ(refs(ac3, "tref.fall"), std::vector<uint32_t>{aac});

    file.DeleteTrack(video);
    EXPECT_EQ(file.FindTrackAtom(hint, "tref"), nullptr) << "the hint track served the deleted track";
    // The ids left in the file are not renumbered, so the id of the deleted track names nothing
    // and a second deletion is refused.
    EXPECT_EQ(thrown([&] { file.DeleteTrack(video); }).first, "Track id 1 doesn't exist");
    EXPECT_EQ(thrown([&] { file.DeleteTrack(0); }).first, "Track id 0 doesn't exist");
}

TEST(TrackCreationFiles, FinishedFileHoldsTheOtherTracksAndNoReferenceToTheDeletedOne)
{
    TempDir dir;
    std::string path = dir.file("deleted.mp4");
    {
        MP4File file;
        createFile(file, path);
        uint32_t video = file.AddH264VideoTrack(25, 1, 320, 240, 66, 0xC0, 30, 3);
        uint32_t aac = file.AddAudioTrack(44100, 1024, 0x40);
        uint32_t chapters = file.AddTextTrack(video);
        file.LinkTrackReference("tref.chap", chapters, video);
        file.LinkTrackReference("tref.chap", chapters, aac);
        // Deleted before the file is finished, so neither the trak nor the references to it may
        // reach the written movie box.
        file.DeleteTrack(chapters);
        file.Close();
    }
    std::vector<std::string> types;
    for (const WalkedBox& b : walkBoxes(path))
        types.push_back(b.type);
    EXPECT_EQ(std::count(types.begin(), types.end(), "trak"), 2);
    // Chapters were the sole references of both tracks, so no "tref" may be left, not even an
    // empty one. This reads the boxes from disk, independently of the objects that wrote them.
    EXPECT_EQ(std::count(types.begin(), types.end(), "tref"), 0);

    // The option p=0 drops the section name, which leaves one line of type and entry for each
    // stream. At the "error" level anything ffprobe objects to is still reported.
    CommandResult probe = run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_tag_string", "-of",
                               "csv=p=0", path});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, "video,avc1\naudio,mp4a\n");
}

}  // namespace
