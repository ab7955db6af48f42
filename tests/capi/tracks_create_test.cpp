// Creating tracks through the C interface: systems, audio, control, text and
// hint tracks; video, H.264 with its parameter sets, encrypted, subtitle,
// caption and subpicture tracks; the picture boxes. What each call leaves is
// read back through the interface's own path getters after the file was
// closed and opened again, and, where ffprobe knows the entry, through it.
#include <functional>
#include <map>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// Start value for integer reads: if a getter fails, the result is this and not a zero that an
// expectation might happen to accept.
constexpr uint64_t kAllOnes = ~uint64_t(0);

// A new file that is closed and opened for reading again on demand.
class NewFile {
public:
    // Creation is not checked here. If it fails, file_ is null, and the tests notice through the
    // track ids or when reopening.
    NewFile() : path_(dir_.file("tracks.mp4")), file_(MP4CreateWithDefaults(path_.c_str(), 0)) {}
    ~NewFile()
    {
        // Null after a failed creation or a failed reopening. The body of the destructor runs
        // before the members are destroyed, so the file is closed while its directory object still
        // exists.
        if (file_)
            MP4Close(file_, 0);
    }
    // The handle stays owned by this object, and callers do not close it. A handle fetched before
    // reopen() is dead afterwards, so tests go on with the one reopen() returns.
    MP4FileRef get() const { return file_; }
    const std::string& path() const { return path_; }
    // Finishes the file and opens it for reading.
    MP4FileRef reopen()
    {
        // Closing finishes the boxes on disk, so everything read later has been through writing
        // and parsing. Values that live only in the track objects are lost here and must be read
        // earlier.
        EXPECT_TRUE(MP4Close(file_, 0));
        // The new handle replaces the closed one, which leaves the destructor a single open file
        // to close.
        file_ = MP4Read(path_.c_str());
        EXPECT_NE(file_, nullptr);
        return file_;
    }

private:
    // The order of the members matters: they are initialised as declared, the path needs the
    // directory, and creating the file needs the path. They are destroyed the other way round.
    TempDir dir_;
    std::string path_;
    MP4FileRef file_;
};

// A failed read is recorded with the property path and gives kAllOnes, so the test goes on and its
// own comparison fails as well.
uint64_t trackInt(MP4FileRef file, MP4TrackId track, const std::string& path)
{
    uint64_t value = kAllOnes;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, track, path.c_str(), &value)) << path;
    return value;
}

// The text is copied into a std::string, so the result does not depend on the library's pointer. A
// read that yields no pointer gives an empty string, as building a std::string from null is not
// allowed.
std::string trackString(MP4FileRef file, MP4TrackId track, const std::string& path)
{
    const char* value = nullptr;
    EXPECT_TRUE(MP4GetTrackStringProperty(file, track, path.c_str(), &value)) << path;
    return value ? value : "";
}

// The ids listed in a track's reference table ("tref.mpod"); empty without
// one. A row index goes on the table ("entries[1].trackId").
std::vector<uint64_t> references(MP4FileRef file, MP4TrackId track, const std::string& type)
{
    std::vector<uint64_t> ids;
    std::string box = "tref." + type;
    // Asked first because reading the count of a missing box would be recorded as a failure, while
    // having no references is a proper answer here.
    if (!MP4HaveTrackAtom(file, track, box.c_str()))
        return ids;
    uint64_t count = trackInt(file, track, box + ".entryCount");
    for (uint64_t i = 0; i < count; i++)
        ids.push_back(trackInt(file, track, box + ".entries[" + std::to_string(i) + "].trackId"));
    return ids;
}

// ---- Systems tracks ---------------------------------------------------------------------------------

TEST(CInterfaceTracks, SystemsTracksTakeTheirStreamTypeFromTheNormalisedType)
{
    // Each row gives the name passed in and what it should turn into. A time scale of zero picks
    // the shorter call, which takes no time scale.
    struct Row {
        const char* type;
        uint32_t timeScale;  // 0: MP4AddSystemsTrack (1000)
        const char* handler;
        uint64_t streamType;
    };
    const std::vector<Row> rows = {
        {"audio", 48000, "soun", 0x20},  // a systems track of type "soun", not an audio track
        {"OD", 0, "odsm", 1},
        {"scene", 0, "sdsm", 3},
        {"ipsm", 600, "ipsm", 7},
    };
    NewFile f;
    std::vector<MP4TrackId> ids;
    // The ids are collected in row order and checked after reopening, so ids[i] always belongs to
    // rows[i].
    for (const Row& row : rows)
        ids.push_back(row.timeScale ? MP4AddTrack(f.get(), row.type, row.timeScale)
                                    : MP4AddSystemsTrack(f.get(), row.type));
    MP4FileRef file = f.reopen();
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].type);
        ASSERT_NE(ids[i], 0u);
        EXPECT_EQ(std::string(MP4GetTrackType(file, ids[i])), rows[i].handler);
        EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, ids[i])), "mp4s");
        // Rows that gave no time scale must show the default of 1000, the others their own: 48000
        // for the first and 600 for the last.
        EXPECT_EQ(MP4GetTrackTimeScale(file, ids[i]), rows[i].timeScale ? rows[i].timeScale : 1000u);
        EXPECT_EQ(MP4GetTrackEsdsObjectTypeId(file, ids[i]), 1);
        // The stream type follows the handler and not the word passed in: "OD" first becomes
        // "odsm", and that gives 1; "scene" becomes "sdsm" and gives 3.
        EXPECT_EQ(trackInt(file, ids[i], "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType"),
                  rows[i].streamType);
        // A "soun" track made by MP4AddAudioTrack would have an "smhd" header. The null media
        // header here shows that even the first row is a systems track.
        EXPECT_TRUE(MP4HaveTrackAtom(file, ids[i], "mdia.minf.nmhd"));
    }
}

TEST(CInterfaceTracks, ObjectDescriptorTrackListsTheTracksMadeAfterIt)
{
    NewFile f;
    // Made first so that there is a track which the listing must leave out.
    MP4TrackId before = MP4AddAudioTrack(f.get(), 48000, 1024, 0x40);
    MP4TrackId od = MP4AddODTrack(f.get());
    ASSERT_NE(od, 0u);
    {
        LogCapture log;
        // A file can have only one such track. The second request returns 0 and logs one error,
        // and the first track goes on collecting ids.
        EXPECT_EQ(MP4AddODTrack(f.get()), 0u);
        ASSERT_EQ(log.errors().size(), 1u) << log.all();
        EXPECT_NE(log.errors()[0].find("object description track already exists"), std::string::npos);
    }
    MP4TrackId video = MP4AddH264VideoTrack(f.get(), 90000, 3000, 64, 48, 66, 0, 30, 3);
    MP4TrackId audio = MP4AddAudioTrack(f.get(), 48000, 1024, 0x40);
    MP4TrackId scene = MP4AddSceneTrack(f.get());
    // This track and the three after it are also made after the listing track, so being made later
    // is not what decides for them: their kind keeps them out of the list.
    MP4TrackId alac = MP4AddALACAudioTrack(f.get(), 44100);
    MP4TrackId subtitle = MP4AddSubtitleTrack(f.get(), 1000, 320, 60);
    MP4TrackId caption = MP4AddCCTrack(f.get(), 30000, 320, 240);
    MP4TrackId subpicture = MP4AddSubpicTrack(f.get(), 90000, 640, 480);
    for (MP4TrackId id : {video, audio, scene, alac, subtitle, caption, subpicture})
        ASSERT_NE(id, 0u);
    MP4FileRef file = f.reopen();
    // The audio track made before the listing track is not in it; Apple
    // Lossless and the overlay tracks never are.
    EXPECT_EQ(references(file, od, "mpod"), (std::vector<uint64_t>{video, audio, scene}));
    (void)before;
}

// ---- Audio tracks -------------------------------------------------------------------------------------

TEST(CInterfaceTracks, AudioTracksHaveTheirEntryAndDefaultDuration)
{
    // The add calls differ in their arguments, so each row wraps its own in a function that needs
    // only the file.
    struct Row {
        const char* what;
        std::function<MP4TrackId(MP4FileRef)> add;
        const char* entry;
        uint32_t timeScale;
        uint64_t fixedDuration;
        const char* ffprobeCodec;  // "" when ffprobe is not asked
    };
    // Where a call takes no sample duration, the library picks one: 1536 samples for AC-3, and 20
    // milliseconds for the speech formats, which is 160 ticks at 8000 and 320 at 16000. The checks
    // after the loop use fixed positions, 1 for AC-3, 4 for AMR and 6 for "enca", so a new row
    // belongs at the end.
    const std::vector<Row> rows = {
        {"aac", [](MP4FileRef f) { return MP4AddAudioTrack(f, 44100, 1024, 0x40); }, "mp4a", 44100, 1024, "aac"},
        {"ac-3", [](MP4FileRef f) { return MP4AddAC3AudioTrack(f, 44100, 1, 8, 0, 7, 1, 15); }, "ac-3", 44100, 1536,
         "ac3"},
        {"u-law", [](MP4FileRef f) { return MP4AddULawAudioTrack(f, 8000); }, "ulaw", 8000, 160, "pcm_mulaw"},
        {"a-law", [](MP4FileRef f) { return MP4AddALawAudioTrack(f, 16000); }, "alaw", 16000, 320, "pcm_alaw"},
        {"amr", [](MP4FileRef f) { return MP4AddAmrAudioTrack(f, 8000, 0x81FF, 0, 1, false); }, "samr", 8000, 160,
         "amr_nb"},
        {"amr-wb", [](MP4FileRef f) { return MP4AddAmrAudioTrack(f, 16000, 0x83FF, 0, 1, true); }, "sawb", 16000, 320,
         "amr_wb"},
        {"enca", [](MP4FileRef f) { return MP4AddEncAudioTrack(f, 48000, 1024, nullptr, 0x40); }, "enca", 48000, 1024,
         ""},
    };
    NewFile f;
    std::vector<MP4TrackId> ids;
    for (const Row& row : rows) {
        ids.push_back(row.add(f.get()));
        // The default duration lives in the track object while it is written.
        EXPECT_EQ(MP4GetTrackFixedSampleDuration(f.get(), ids.back()), row.fixedDuration) << row.what;
    }
    MP4FileRef file = f.reopen();
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        ASSERT_NE(ids[i], 0u);
        EXPECT_EQ(std::string(MP4GetTrackType(file, ids[i])), "soun");
        EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, ids[i])), row.entry);
        EXPECT_EQ(MP4GetTrackTimeScale(file, ids[i]), row.timeScale);
        EXPECT_TRUE(MP4HaveTrackAtom(file, ids[i], "mdia.minf.smhd"));
        float volume = 0;
        EXPECT_TRUE(MP4GetTrackFloatProperty(file, ids[i], "tkhd.volume", &volume));
        // Full volume is expected on every sound track.
        EXPECT_EQ(volume, 1.0f);
        // "a:" counts only the sound streams of the file. The number equals the row index because
        // each row makes one sound track and no others are made.
        if (*row.ffprobeCodec)
            EXPECT_EQ(probeStreamField(f.path(), "a:" + std::to_string(i), "codec_name"), row.ffprobeCodec);
    }
    // The six bitstream fields of the AC-3 configuration, in argument order.
    std::string dac3 = "mdia.minf.stbl.stsd.ac-3.dac3.";
    EXPECT_EQ(trackInt(file, ids[1], dac3 + "fscod"), 1u);
    EXPECT_EQ(trackInt(file, ids[1], dac3 + "bsid"), 8u);
    EXPECT_EQ(trackInt(file, ids[1], dac3 + "bsmod"), 0u);
    // Mode 7 stands for five full channels. With the low-frequency channel switched on, that makes
    // the 6 that ffprobe reports below.
    EXPECT_EQ(trackInt(file, ids[1], dac3 + "acmod"), 7u);
    EXPECT_EQ(trackInt(file, ids[1], dac3 + "lfeon"), 1u);
    EXPECT_EQ(trackInt(file, ids[1], dac3 + "bit_rate_code"), 15u);
    EXPECT_EQ(probeStreamField(f.path(), "a:1", "channels"), "6");
    // AMR mode set as given; without a record the encrypted entry has no scheme.
    EXPECT_EQ(MP4GetAmrModeSet(file, ids[4]), 0x81FF);
    EXPECT_FALSE(MP4HaveTrackAtom(file, ids[6], "mdia.minf.stbl.stsd.enca.sinf.schm"));
    EXPECT_FALSE(MP4HaveTrackAtom(file, ids[6], "mdia.minf.stbl.stsd.enca.sinf.schi"));
}

TEST(CInterfaceTracks, AmrSettersWriteTheConfiguration)
{
    NewFile f;
    // Created with the mode set 0x81FF, which the setter further down must replace and not merge:
    // 0x0081 is read back at the end.
    MP4TrackId track = MP4AddAmrAudioTrack(f.get(), 8000, 0x81FF, 0, 1, false);
    MP4SetAmrVendor(f.get(), track, 0x56544c52);
    MP4SetAmrDecoderVersion(f.get(), track, 3);
    MP4SetAmrModeSet(f.get(), track, 0x0081);
    // The results of the setters are not looked at, so only the values read from the reopened file
    // show that they worked.
    MP4FileRef file = f.reopen();
    EXPECT_EQ(trackInt(file, track, "mdia.minf.stbl.stsd.samr.damr.vendor"), 0x56544c52u);
    EXPECT_EQ(trackInt(file, track, "mdia.minf.stbl.stsd.samr.damr.decoderVersion"), 3u);
    EXPECT_EQ(MP4GetAmrModeSet(file, track), 0x0081);
}

TEST(CInterfaceTracks, EncryptedTracksCarryTheRecordsFields)
{
    // Null asks for a new record, which comes back cleared and has to be released at the end of
    // the test.
    MP4IsmaCrypParams* params = MP4PrepareIsmaCrypParams(nullptr);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->schemeType, 0u);
    EXPECT_EQ(params->kmsUri, nullptr);
    params->schemeType = 0x69414543;  // "iAEC"
    params->schemeVersion = 1;
    params->keyIndicatorLength = 4;
    params->ivLength = 8;
    // Neither 0 nor 1 on purpose, to tell a copied value from a flag reduced to 1.
    params->selectiveEncryption = 5;
    // The record only points at this literal, so releasing the record does not have to release the
    // text.
    params->kmsUri = "https://kms.example/key";

    NewFile f;
    // One record serves both calls, so the loop below can expect the same scheme fields in both
    // tracks.
    MP4TrackId audio = MP4AddEncAudioTrack(f.get(), 48000, 1024, params, 0x40);
    MP4TrackId video = MP4AddEncVideoTrack(f.get(), 90000, 3000, 64, 48, params, 0x20, "mp4v");
    {
        LogCapture log;
        // Without a record the video call returns 0 and logs nothing, while the audio call accepts
        // null, as the "enca" row of the test above shows.
        EXPECT_EQ(MP4AddEncVideoTrack(f.get(), 90000, 3000, 64, 48, nullptr, 0x20, "mp4v"), 0u);
        EXPECT_TRUE(log.lines().empty()) << log.all();
    }
    MP4FileRef file = f.reopen();
    // Two, not three: the refused video call must not leave a half-made track behind.
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
    for (MP4TrackId id : {audio, video}) {
        const std::string entry = id == audio ? "mdia.minf.stbl.stsd.enca" : "mdia.minf.stbl.stsd.encv";
        SCOPED_TRACE(entry);
        // The sample entry is named "enca" or "encv", so the format before encryption is kept
        // here: the numbers are the letters "mp4a" and "mp4v".
        EXPECT_EQ(trackInt(file, id, entry + ".sinf.frma.data-format"), id == audio ? 0x6d703461u : 0x6d703476u);
        EXPECT_EQ(trackInt(file, id, entry + ".sinf.schm.scheme_type"), 0x69414543u);
        EXPECT_EQ(trackInt(file, id, entry + ".sinf.schm.scheme_version"), 1u);
        EXPECT_EQ(trackInt(file, id, entry + ".sinf.schi.iSFM.key-indicator-length"), 4u);
        EXPECT_EQ(trackInt(file, id, entry + ".sinf.schi.iSFM.IV-length"), 8u);
        EXPECT_EQ(trackString(file, id, entry + ".sinf.schi.iKMS.kms_URI"), "https://kms.example/key");
        // The object type is the one passed to each call: 0x40 for the sound, and 0x40 - 0x20 =
        // 0x20 for the picture.
        EXPECT_EQ(MP4GetTrackEsdsObjectTypeId(file, id), 0x40 + (id == audio ? 0 : -0x20));
    }
    // The audio call stores any non-zero flag as 1.
    EXPECT_EQ(trackInt(file, audio, "mdia.minf.stbl.stsd.enca.sinf.schi.iSFM.selective-encryption"), 1u);

    // A record given to the preparation is cleared in place.
    EXPECT_EQ(MP4PrepareIsmaCrypParams(params), params);
    EXPECT_EQ(params->schemeType, 0u);
    EXPECT_EQ(params->kmsUri, nullptr);
    // Released once only, since the second preparation returned the same record and not a new one.
    MP4ReleaseMemory(params);
}

TEST(CInterfaceTracks, EncryptedH264TrackCopiesTheSourceConfiguration)
{
    MP4FileRef src = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(src, nullptr);
    // A cleared record on the stack is enough here: this call reads its fields and the test checks
    // none of them, only the copied H.264 configuration.
    MP4IsmaCrypParams params = {};
    NewFile f;
    // Track 1 of the fixture is the picture. Its parameter sets are copied; the size and the
    // durations come from the arguments.
    MP4TrackId track = MP4AddEncH264VideoTrack(f.get(), 12800, 512, 320, 240, src, 1, &params);
    ASSERT_NE(track, 0u);
    {
        // An audio source track has no "avcC" to copy: no track, no line.
        LogCapture log(MP4_LOG_INFO);
        EXPECT_EQ(MP4AddEncH264VideoTrack(f.get(), 12800, 512, 320, 240, src, 2, &params), 0u);
        EXPECT_TRUE(log.lines().empty()) << log.all();
    }
    MP4FileRef file = f.reopen();
    EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, track)), "encv");
    EXPECT_EQ(trackInt(file, track, "mdia.minf.stbl.stsd.encv.sinf.frma.data-format"), 0x32363462u);  // "264b"
    // Gathers the sequence sets and then the picture sets in one list, so two tracks can be
    // compared with a single ==. It also releases everything the getter allocated.
    auto sets = [](MP4FileRef fileRef, MP4TrackId id) {
        uint8_t** seq = nullptr;
        uint32_t* seqSizes = nullptr;
        uint8_t** pict = nullptr;
        uint32_t* pictSizes = nullptr;
        EXPECT_TRUE(MP4GetTrackH264SeqPictHeaders(fileRef, id, &seq, &seqSizes, &pict, &pictSizes));
        std::vector<std::vector<uint8_t>> out;
        // The pointer lists end with a null entry and there is no separate count. The test for a
        // null list covers a getter that failed.
        for (uint32_t i = 0; seq && seq[i]; i++) {
            out.emplace_back(seq[i], seq[i] + seqSizes[i]);
            MP4ReleaseMemory(seq[i]);
        }
        for (uint32_t i = 0; pict && pict[i]; i++) {
            out.emplace_back(pict[i], pict[i] + pictSizes[i]);
            MP4ReleaseMemory(pict[i]);
        }
        // The four arrays are allocations of their own, besides the sets they point to, and are
        // released after their elements.
        MP4ReleaseMemory(seq);
        MP4ReleaseMemory(seqSizes);
        MP4ReleaseMemory(pict);
        MP4ReleaseMemory(pictSizes);
        return out;
    };
    std::vector<std::vector<uint8_t>> copied = sets(file, track);
    EXPECT_EQ(copied, sets(src, 1));
    // Two empty lists would also be equal, so the number of sets is checked as well.
    EXPECT_EQ(copied.size(), 2u);
    // Closed only here, because the source is read once more for the comparison above.
    EXPECT_TRUE(MP4Close(src, 0));
}

// ---- Control, text and hint tracks --------------------------------------------------------------------

TEST(CInterfaceTracks, TracksThatReferToAnotherTrack)
{
    NewFile f;
    MP4TrackId audio = MP4AddAudioTrack(f.get(), 44100, 1024, 0x40);
    // A time scale of zero means that of the track referred to, so 44100 is expected below.
    MP4TrackId chapters = MP4AddChapterTextTrack(f.get(), audio, 0);
    MP4TrackId text = MP4AddTextTrack(f.get(), audio);
    MP4TrackId hint = MP4AddHintTrack(f.get(), audio);
    // One track without a base address and one with it, to see both the missing and the stored
    // box.
    MP4TrackId plainHref = MP4AddHrefTrack(f.get(), 1000, 500, nullptr);
    MP4TrackId href = MP4AddHrefTrack(f.get(), 1000, 500, "http://example.org/base/");
    for (MP4TrackId id : {chapters, text, hint, plainHref, href})
        ASSERT_NE(id, 0u);
    // Asked before reopening, because the fixed duration is held by the track object of the file
    // being written.
    EXPECT_EQ(MP4GetTrackFixedSampleDuration(f.get(), href), 500u);
    MP4FileRef file = f.reopen();

    EXPECT_EQ(std::string(MP4GetTrackType(file, chapters)), "text");
    EXPECT_EQ(MP4GetTrackTimeScale(file, chapters), 44100u);
    // 14 is 2 + 4 + 8. The lowest bit, which marks a track as enabled, is not set, so players do
    // not show the chapter text as an ordinary track.
    EXPECT_EQ(trackInt(file, chapters, "tkhd.flags"), 14u);
    EXPECT_TRUE(MP4HaveTrackAtom(file, chapters, "mdia.minf.gmhd.text"));
    // The reference goes from the sound to its chapters: the list is in the sound track and names
    // the text track.
    EXPECT_EQ(references(file, audio, "chap"), (std::vector<uint64_t>{chapters}));

    EXPECT_EQ(std::string(MP4GetTrackType(file, text)), "text");
    EXPECT_EQ(MP4GetTrackTimeScale(file, text), 44100u);
    EXPECT_TRUE(MP4HaveTrackAtom(file, text, "mdia.minf.gmhd"));

    EXPECT_EQ(std::string(MP4GetTrackType(file, hint)), "hint");
    // Box types have four characters, so the name ends in a space, and the property path below
    // must contain it too.
    EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, hint)), "rtp ");
    EXPECT_EQ(trackInt(file, hint, "mdia.minf.stbl.stsd.rtp .tims.timeScale"), 44100u);
    // The other way round from the chapters: here the hint track holds the list and names the
    // track it describes.
    EXPECT_EQ(references(file, hint, "hint"), (std::vector<uint64_t>{audio}));

    EXPECT_EQ(std::string(MP4GetTrackType(file, href)), "cntl");
    EXPECT_FALSE(MP4HaveTrackAtom(file, plainHref, "mdia.minf.stbl.stsd.href.burl"));
    const char* url = MP4GetHrefTrackBaseUrl(file, href);
    // Asserted because the next line builds a string from the pointer, which must not be null.
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(std::string(url), "http://example.org/base/");
}

// ---- Video tracks ---------------------------------------------------------------------------------------

TEST(CInterfaceTracks, VideoTracksHaveTheirEntryAndSize)
{
    // As in the sound test, every row wraps its own add call. Here the width and height are stated
    // again so they can be compared with what was stored.
    struct Row {
        const char* what;
        std::function<MP4TrackId(MP4FileRef)> add;
        const char* entry;
        uint16_t width, height;
        const char* ffprobeCodec;
    };
    const std::vector<Row> rows = {
        {"mpeg-4", [](MP4FileRef f) { return MP4AddVideoTrack(f, 90000, 3750, 352, 288, 0x20); }, "mp4v", 352, 288,
         "mpeg4"},
        {"jpeg", [](MP4FileRef f) { return MP4AddJpegVideoTrack(f, 600, 600, 160, 90); }, "jpeg", 160, 90, "mjpeg"},
        {"h264", [](MP4FileRef f) { return MP4AddH264VideoTrack(f, 12800, 512, 320, 240, 100, 0, 31, 3); }, "avc1",
         320, 240, "h264"},
        {"h263", [](MP4FileRef f) { return MP4AddH263VideoTrack(f, 90000, 3000, 176, 144, 10, 0, 64000, 96000); },
         "s263", 176, 144, "h263"},
    };
    NewFile f;
    std::vector<MP4TrackId> ids;
    for (const Row& row : rows)
        ids.push_back(row.add(f.get()));
    // Read while the file is still being written; 3750 was passed to the first row's call.
    EXPECT_EQ(MP4GetTrackFixedSampleDuration(f.get(), ids[0]), 3750u);
    MP4SetH263Vendor(f.get(), ids[3], 0x56544c52);
    MP4SetH263DecoderVersion(f.get(), ids[3], 2);
    // Replaces the 64000 and 96000 given when the track was made, so the values read at the end
    // can only come from this setter.
    MP4SetH263Bitrates(f.get(), ids[3], 48000, 72000);
    MP4FileRef file = f.reopen();
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        ASSERT_NE(ids[i], 0u);
        EXPECT_EQ(std::string(MP4GetTrackType(file, ids[i])), "vide");
        EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, ids[i])), row.entry);
        EXPECT_EQ(MP4GetTrackVideoWidth(file, ids[i]), row.width);
        EXPECT_EQ(MP4GetTrackVideoHeight(file, ids[i]), row.height);
        float width = 0;
        // The track header holds the size as a fixed-point number, hence the float getter. It is
        // stored apart from the width in the sample entry, so both are checked.
        EXPECT_TRUE(MP4GetTrackFloatProperty(file, ids[i], "tkhd.width", &width));
        EXPECT_EQ(width, float(row.width));
        EXPECT_TRUE(MP4HaveTrackAtom(file, ids[i], "mdia.minf.vmhd"));
        // The stream number equals the row index because all tracks in this file are video and
        // were made in row order.
        std::string stream = "v:" + std::to_string(i);
        EXPECT_EQ(probeStreamField(f.path(), stream, "codec_name"), row.ffprobeCodec);
    }
    EXPECT_EQ(MP4GetTrackEsdsObjectTypeId(file, ids[0]), 0x20);
    uint8_t profile = 0, level = 0;
    uint32_t lengthSize = 0;
    EXPECT_TRUE(MP4GetTrackH264ProfileLevel(file, ids[2], &profile, &level));
    EXPECT_TRUE(MP4GetTrackH264LengthSize(file, ids[2], &lengthSize));
    EXPECT_EQ(profile, 100);
    EXPECT_EQ(level, 31);
    // The track was made with 3, the length size minus one as "avcC" stores it, and this getter
    // returns the size itself.
    EXPECT_EQ(lengthSize, 4u);
    std::string d263 = "mdia.minf.stbl.stsd.s263.d263.";
    // The level comes from the call that made the track. The setters above changed vendor, version
    // and bit rates but not this.
    EXPECT_EQ(trackInt(file, ids[3], d263 + "h263Level"), 10u);
    EXPECT_EQ(trackInt(file, ids[3], d263 + "vendor"), 0x56544c52u);
    EXPECT_EQ(trackInt(file, ids[3], d263 + "decoderVersion"), 2u);
    EXPECT_EQ(trackInt(file, ids[3], d263 + "bitr.avgBitrate"), 48000u);
    EXPECT_EQ(trackInt(file, ids[3], d263 + "bitr.maxBitrate"), 72000u);
}

TEST(CInterfaceTracks, ParameterSetsAreStoredOnceEach)
{
    const std::vector<uint8_t> sps = {0x67, 0x42, 0xC0, 0x1E, 0x95, 0xA0};
    // Differs from the first set in two bytes only. A comparison by length alone would take it for
    // a repeat and drop it.
    const std::vector<uint8_t> otherSps = {0x67, 0x4D, 0x40, 0x1E, 0x95, 0xA0};  // same length
    const std::vector<uint8_t> pps = {0x68, 0xCE, 0x3C, 0x80};
    NewFile f;
    MP4TrackId h264 = MP4AddH264VideoTrack(f.get(), 90000, 3000, 64, 48, 66, 0xC0, 30, 3);
    MP4TrackId mpeg4 = MP4AddVideoTrack(f.get(), 90000, 3000, 64, 48, 0x20);
    MP4AddH264SequenceParameterSet(f.get(), h264, sps.data(), uint16_t(sps.size()));
    MP4AddH264SequenceParameterSet(f.get(), h264, sps.data(), uint16_t(sps.size()));
    MP4AddH264SequenceParameterSet(f.get(), h264, otherSps.data(), uint16_t(otherSps.size()));
    MP4AddH264PictureParameterSet(f.get(), h264, pps.data(), uint16_t(pps.size()));
    {
        // The capture has to start at this level, or the message about the match, which is no
        // error, would not be recorded.
        LogCapture log(MP4_LOG_VERBOSE1);
        MP4AddH264PictureParameterSet(f.get(), h264, pps.data(), uint16_t(pps.size()));
        // The wanted line may stand among others, so all are searched. The 0 at its end is the
        // index of the stored set that was found equal.
        bool matched = false;
        for (const LogLine& line : log.lines())
            matched |= line.level == MP4_LOG_VERBOSE1 &&
                       line.text == "\"" + f.path() + "\": picture matches 0";
        EXPECT_TRUE(matched) << log.all();
        EXPECT_TRUE(log.errors().empty()) << log.all();
        log.clear();
        // Parameter sets belong to H.264 entries only.
        MP4AddH264SequenceParameterSet(f.get(), mpeg4, sps.data(), uint16_t(sps.size()));
        EXPECT_TRUE(log.errors().empty()) << log.all();
    }
    MP4FileRef file = f.reopen();
    // Three calls, two different sets: the repeat of the first was not stored again.
    EXPECT_EQ(trackInt(file, h264, "mdia.minf.stbl.stsd.avc1.avcC.numOfSequenceParameterSets"), 2u);
    EXPECT_EQ(trackInt(file, h264, "mdia.minf.stbl.stsd.avc1.avcC.numOfPictureParameterSets"), 1u);
    EXPECT_FALSE(MP4HaveTrackAtom(file, mpeg4, "mdia.minf.stbl.stsd.mp4v.avcC"));

    uint8_t** seq = nullptr;
    uint32_t* seqSizes = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSizes = nullptr;
    ASSERT_TRUE(MP4GetTrackH264SeqPictHeaders(file, h264, &seq, &seqSizes, &pict, &pictSizes));
    // Both lists are indexed directly below, so the test has to stop here if either is missing.
    ASSERT_NE(seq, nullptr);
    ASSERT_NE(pict, nullptr);
    // The sets come back in the order in which they were added, without any start code or length
    // in front.
    EXPECT_EQ(std::vector<uint8_t>(seq[0], seq[0] + seqSizes[0]), sps);
    EXPECT_EQ(std::vector<uint8_t>(seq[1], seq[1] + seqSizes[1]), otherSps);
    // The list of pointers ends with null, and the list of sizes has a matching zero, so either
    // can be used to find the end.
    EXPECT_EQ(seq[2], nullptr);
    EXPECT_EQ(seqSizes[2], 0u);
    EXPECT_EQ(std::vector<uint8_t>(pict[0], pict[0] + pictSizes[0]), pps);
    EXPECT_EQ(pict[1], nullptr);
    // Every set, then the four arrays, is released by the caller. The arrays have to go last,
    // since the loops still read the pointers from them.
    for (uint32_t i = 0; seq[i]; i++)
        MP4ReleaseMemory(seq[i]);
    for (uint32_t i = 0; pict[i]; i++)
        MP4ReleaseMemory(pict[i]);
    MP4ReleaseMemory(seq);
    MP4ReleaseMemory(seqSizes);
    MP4ReleaseMemory(pict);
    MP4ReleaseMemory(pictSizes);
}

// ---- Overlay tracks ------------------------------------------------------------------------------------

TEST(CInterfaceTracks, OverlayTracksHaveTheirEntries)
{
    NewFile f;
    MP4TrackId subtitle = MP4AddSubtitleTrack(f.get(), 1000, 320, 60);
    MP4TrackId caption = MP4AddCCTrack(f.get(), 30000, 640, 480);
    MP4TrackId subpicture = MP4AddSubpicTrack(f.get(), 90000, 640, 480);
    MP4FileRef file = f.reopen();

    EXPECT_EQ(std::string(MP4GetTrackType(file, subtitle)), "sbtl");
    EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, subtitle)), "tx3g");
    // The entry brings a font table with one font, and the default style below refers to it by its
    // number, 1. A number without a font in the table would leave the text without a font.
    EXPECT_EQ(trackInt(file, subtitle, "mdia.minf.stbl.stsd.tx3g.ftab.entryCount"), 1u);
    EXPECT_EQ(trackInt(file, subtitle, "mdia.minf.stbl.stsd.tx3g.ftab.fontEntries.fontID"), 1u);
    EXPECT_EQ(trackString(file, subtitle, "mdia.minf.stbl.stsd.tx3g.ftab.fontEntries.name"), "Arial");
    EXPECT_EQ(trackInt(file, subtitle, "mdia.minf.stbl.stsd.tx3g.fontID"), 1u);

    EXPECT_EQ(std::string(MP4GetTrackType(file, caption)), "clcp");
    EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, caption)), "c608");

    EXPECT_EQ(std::string(MP4GetTrackType(file, subpicture)), "subp");
    // A subpicture track has the same "mp4s" entry as the systems tracks; the handler, the object
    // type and the stream type set it apart.
    EXPECT_EQ(std::string(MP4GetTrackMediaDataName(file, subpicture)), "mp4s");
    EXPECT_EQ(MP4GetTrackEsdsObjectTypeId(file, subpicture), 224);
    EXPECT_EQ(trackInt(file, subpicture, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType"), 56u);
    for (MP4TrackId id : {subtitle, caption, subpicture})
        EXPECT_TRUE(MP4HaveTrackAtom(file, id, "mdia.minf.nmhd"));

    // "s:" counts only the streams ffprobe takes for subtitles, in file order, so the caption
    // track made second is number 1.
    EXPECT_EQ(probeStreamField(f.path(), "s:0", "codec_name"), "mov_text");
    EXPECT_EQ(probeStreamField(f.path(), "s:1", "codec_name"), "eia_608");
}

// ---- Picture boxes --------------------------------------------------------------------------------------

TEST(CInterfaceTracks, PictureBoxesGoIntoH264AndMpeg4VisualEntriesOnly)
{
    NewFile f;
    MP4TrackId h264 = MP4AddH264VideoTrack(f.get(), 90000, 3000, 64, 48, 66, 0, 30, 3);
    MP4TrackId mpeg4 = MP4AddVideoTrack(f.get(), 90000, 3000, 64, 48, 0x20);
    MP4TrackId jpeg = MP4AddJpegVideoTrack(f.get(), 600, 600, 64, 48);
    // Success is reported by returning the track id that was passed in.
    EXPECT_EQ(MP4AddPixelAspectRatio(f.get(), h264, 4, 3), h264);
    EXPECT_EQ(MP4AddColr(f.get(), h264, 1, 1, 1), h264);
    // Four fractions, each as numerator and denominator: width 60/1, height 44/1, horizontal
    // offset 2/1 and vertical offset 0/1.
    EXPECT_EQ(MP4AddCleanAperture(f.get(), mpeg4, 60, 1, 44, 1, 2, 1, 0, 1), mpeg4);
    // The id comes back here too, although no box is added, so the return value does not tell
    // whether the entry took it. That is seen only by looking for the box after reopening.
    EXPECT_EQ(MP4AddPixelAspectRatio(f.get(), jpeg, 4, 3), jpeg);
    MP4FileRef file = f.reopen();

    EXPECT_EQ(trackInt(file, h264, "mdia.minf.stbl.stsd.avc1.pasp.hSpacing"), 4u);
    EXPECT_EQ(trackInt(file, h264, "mdia.minf.stbl.stsd.avc1.pasp.vSpacing"), 3u);
    EXPECT_EQ(trackInt(file, h264, "mdia.minf.stbl.stsd.avc1.colr.primariesIndex"), 1u);
    // Listed in the order of the call's arguments, and mostly with different numbers, so that
    // swapped fields would show.
    const std::vector<std::pair<const char*, uint64_t>> clap = {
        {"cleanApertureWidthN", 60}, {"cleanApertureWidthD", 1}, {"cleanApertureHeightN", 44},
        {"cleanApertureHeightD", 1}, {"horizOffN", 2},           {"horizOffD", 1},
        {"vertOffN", 0},             {"vertOffD", 1},
    };
    for (const auto& [field, value] : clap)
        EXPECT_EQ(trackInt(file, mpeg4, std::string("mdia.minf.stbl.stsd.mp4v.clap.") + field), value) << field;
    EXPECT_FALSE(MP4HaveTrackAtom(file, jpeg, "mdia.minf.stbl.stsd.jpeg.pasp"));
    // The tracks were made in the order H.264, MPEG-4 and JPEG, so the first video stream is the
    // one given the 4:3 pixels.
    EXPECT_EQ(probeStreamField(f.path(), "v:0", "sample_aspect_ratio"), "4:3");
}

}  // namespace
