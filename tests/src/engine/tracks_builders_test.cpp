// The codec track builders: the handler, media header, sample entry, name
// box, object-descriptor reference and fixed sample duration of each kind of
// track; the fields and configuration boxes of each entry; the H.264
// parameter sets; the video entry extensions; and a file with one track of
// each kind as ffprobe reads it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "src/rtp/hint.h"
#include "tests/src/engine/tracks_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tracks;

// Fixture for the tests that build tracks into one open file. The file starts without tracks, so a
// test can rely on the ids and on the contents that its own calls make.
class TrackBuilders : public ::testing::Test {
protected:
    void SetUp() override { createFile(file, dir.file("built.mp4")); }

    // Takes a track id, not a trak index, and a path below that track's box, such as "tkhd.layer".
    // The two number helpers differ in the property type they read: fixed-point fields such as
    // tkhd.width need the float one.
    uint64_t value(uint32_t id, const std::string& path) { return file.GetTrackIntegerValue(id, path.c_str()); }
    float floatValue(uint32_t id, const std::string& path) { return file.GetTrackFloatValue(id, path.c_str()); }
    // MakeTrackName turns the id into the full path of the track's box before the box is written
    // out. The bytes include the size and type header, so the expected strings below begin with
    // the box length.
    Bytes bytesOf(uint32_t id, const std::string& path) { return boxBytes(file, file.MakeTrackName(id, path.c_str())); }
    // Child types in file order. Comparing the whole vector therefore checks the order of the
    // boxes and that no further box is there.
    std::vector<std::string> children(uint32_t id, const std::string& path)
    {
        return childTypes(file.FindTrackAtom(id, path.c_str()));
    }

    // The directory is declared before the file so that it is destroyed after it. In the other
    // order the directory would go while the file in it may still be open.
    TempDir dir;
    TestFile file;
};

// ---- What every builder makes ----------------------------------------------------------------------------

struct Kind {
    // Printed by SCOPED_TRACE when a row fails. It usually equals the entry type, but the second
    // encrypted video row needs a text of its own because both rows make an "encv" entry.
    const char* name;
    std::function<uint32_t(MP4File&, uint32_t)> build;  // (file, a video track to refer to)
    const char* handler;
    // Compared with the first child of "minf", so it has to name the box that stands in front
    // there.
    const char* mediaHeader;
    const char* entry;
    // Whether the builder lists the new track in the "mpod" table of the object-descriptor track.
    bool odReference;
    // Whether the builder adds "udta.name"; in the table below the mp4a, ac-3 and alac rows have
    // it.
    bool nameBox;
    uint64_t fixedDuration;  // 0 = none
    bool audio;              // tkhd.volume 1
    uint16_t width, height;  // tkhd size, 0 = none
};

// Builds the rows one after another into the same file and holds each result against its row. A
// new builder is covered by adding a row; the loop needs no change unless the builder has a
// property that Kind does not describe.
TEST_F(TrackBuilders, EachKindHasItsHandlerHeaderEntryAndDuration)
{
    // In order: scheme type, scheme version, key indicator length, IV length, selective encryption
    // and key server address. The two encrypted video rows capture this by reference, so it has to
    // stay alive until the loop has run.
    MP4IsmaCrypParams params = {MP4FourCCToInt("iAEC"), 1, 4, 8, 1, "http://kms.example/"};
    // The object-descriptor track has to exist before the other builders run, because they enter
    // their tracks in its table as they are made. Without it the odReference column would have
    // nothing to look in.
    uint32_t od = file.AddODTrack();
    // This track serves three rows: the H.264 "encv" row copies its configuration, and the text
    // and hint rows refer to it. Its time scale of 600 is what the last two checks of this test
    // expect.
    uint32_t ref = file.AddH264VideoTrack(600, 20, 320, 240, 66, 0xC0, 30, 3);

    // Some durations are arguments and some are worked out by the builder. The mp4a row passes
    // 1024 and the mp4v row 3003, whereas ac-3 gets 1536 without being told. The u-law, A-law and
    // AMR rows come to 20 ms of their rate: 8000 / 50 = 160, 16000 / 50 = 320 and 44100 / 50 =
    // 882.
    const Kind kinds[] = {
        {"mp4a", [](MP4File& f, uint32_t) { return f.AddAudioTrack(48000, 1024, 0x40); }, "soun", "smhd", "mp4a",
         true, true, 1024, true, 0, 0},
        {"ac-3", [](MP4File& f, uint32_t) { return f.AddAC3AudioTrack(48000, 0, 8, 0, 7, 1, 15); }, "soun", "smhd",
         "ac-3", true, true, 1536, true, 0, 0},
        {"alac", [](MP4File& f, uint32_t) { return f.AddALACAudioTrack(44100); }, "soun", "smhd", "alac", false, true,
         0, true, 0, 0},
        {"ulaw", [](MP4File& f, uint32_t) { return f.AddULawAudioTrack(8000); }, "soun", "smhd", "ulaw", true, false,
         160, true, 0, 0},
        {"alaw", [](MP4File& f, uint32_t) { return f.AddALawAudioTrack(44100); }, "soun", "smhd", "alaw", true,
         false, 882, true, 0, 0},
        {"samr", [](MP4File& f, uint32_t) { return f.AddAmrTrack(8000, 0x81FF, 0, 1, false); }, "soun", "smhd",
         "samr", true, false, 160, true, 0, 0},
        {"sawb", [](MP4File& f, uint32_t) { return f.AddAmrTrack(16000, 0x83FF, 0, 1, true); }, "soun", "smhd",
         "sawb", true, false, 320, true, 0, 0},
        {"enca", [](MP4File& f, uint32_t) { return f.AddEncAudioTrack(44100, 1024, 0x40, 0, 0, 0, 0, false, nullptr, false); },
         "soun", "smhd", "enca", true, false, 1024, true, 0, 0},
        {"mp4v", [](MP4File& f, uint32_t) { return f.AddVideoTrack(90000, 3003, 640, 480, 0x20); }, "vide", "vmhd",
         "mp4v", true, false, 3003, false, 640, 480},
        {"jpeg", [](MP4File& f, uint32_t) { return f.AddJpegVideoTrack(600, 20, 64, 48); }, "vide", "vmhd", "jpeg",
         true, false, 20, false, 64, 48},
        {"avc1", [](MP4File& f, uint32_t) { return f.AddH264VideoTrack(25, 1, 1920, 1080, 100, 0, 40, 3); }, "vide",
         "vmhd", "avc1", true, false, 1, false, 1920, 1080},
        {"s263", [](MP4File& f, uint32_t) { return f.AddH263VideoTrack(15, 1, 176, 144, 10, 0, 0, 0); }, "vide",
         "vmhd", "s263", true, false, 1, false, 176, 144},
        {"encv", [&](MP4File& f, uint32_t) { return f.AddEncVideoTrack(30000, 1001, 320, 240, 0x20, &params, "mp4v"); },
         "vide", "vmhd", "encv", true, false, 1001, false, 320, 240},
        {"encv (H.264)",
         [&](MP4File& f, uint32_t r) {
             // The source box is looked up when the row runs, through the id handed to the lambda,
             // not when the table is built.
             return f.AddEncH264VideoTrack(600, 20, 320, 240, f.FindTrackAtom(r, "mdia.minf.stbl.stsd.avc1.avcC"),
                                           &params);
         },
         "vide", "vmhd", "encv", true, false, 20, false, 320, 240},
        {"href", [](MP4File& f, uint32_t) { return f.AddHrefTrack(1000, 500, nullptr); }, "cntl", "nmhd", "href",
         false, false, 500, false, 0, 0},
        {"tx3g", [](MP4File& f, uint32_t) { return f.AddSubtitleTrack(1000, 640, 100); }, "sbtl", "nmhd", "tx3g",
         false, false, 0, false, 640, 100},
        {"c608", [](MP4File& f, uint32_t) { return f.AddCCTrack(30000, 720, 480); }, "clcp", "nmhd", "c608", false,
         false, 0, false, 720, 480},
        {"mp4s", [](MP4File& f, uint32_t) { return f.AddSubpicTrack(90000, 720, 576); }, "subp", "nmhd", "mp4s",
         false, false, 0, false, 720, 576},
        {"text", [](MP4File& f, uint32_t r) { return f.AddTextTrack(r); }, "text", "gmhd", "text", false, false, 0,
         false, 0, 0},
        {"rtp ", [](MP4File& f, uint32_t r) { return f.AddHintTrack(r); }, "hint", "hmhd", "rtp ", false, false, 0,
         false, 0, 0},
    };
    // The rows share one file, so a row also runs with the tracks of the rows before it in place.
    // The checks go by id and are not disturbed by them.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        uint32_t id = k.build(file, ref);
        // An assertion and not an expectation: id 0 names no track, so the lookups below would
        // have nothing to work on.
        ASSERT_NE(id, 0u);
        EXPECT_STREQ(file.GetTrackType(id), k.handler);
        EXPECT_EQ(children(id, "mdia.minf").front(), k.mediaHeader);
        // The vector has one element, so a second sample entry would fail here. The entryCount
        // check after it makes sure that the stored count agrees with the boxes.
        EXPECT_EQ(children(id, "mdia.minf.stbl.stsd"), std::vector<std::string>{k.entry});
        EXPECT_EQ(value(id, "mdia.minf.stbl.stsd.entryCount"), 1u);
        EXPECT_STREQ(file.GetTrackMediaDataName(id), k.entry);
        EXPECT_EQ(file.FindTrackAtom(id, "udta.name") != nullptr, k.nameBox);
        // The search gives a position counted from 1 and 0 for "not listed", hence the comparison
        // with 0 before the result is held against the bool.
        EXPECT_EQ(file.FindTrackReferenceEntry(file.MakeTrackName(od, "tref.mpod"), id) != 0, k.odReference);
        EXPECT_EQ(file.GetTrack(id)->GetFixedSampleDuration(), k.fixedDuration);
        EXPECT_EQ(floatValue(id, "tkhd.volume"), k.audio ? 1.0f : 0.0f);
        EXPECT_EQ(floatValue(id, "tkhd.width"), float(k.width));
        EXPECT_EQ(floatValue(id, "tkhd.height"), float(k.height));
        if (std::string(k.handler) == "vide") {
            EXPECT_EQ(value(id, "mdia.minf.stbl.stsz.sampleSize"), k.fixedDuration) << "until the first sample";
        }
    }
    // The text and hint tracks take the time scale of the track they serve.
    EXPECT_EQ(file.GetTrackTimeScale(file.FindTrackId(0, "text")), 600u);
    EXPECT_EQ(file.GetTrackTimeScale(file.FindTrackId(0, "hint")), 600u);
}

TEST_F(TrackBuilders, UnknownReferenceTrackAddsNothing)
{
    // Both methods take just the reference track's id and share one signature, which lets one loop
    // call them through a member pointer.
    for (auto build : {&MP4File::AddTextTrack, &MP4File::AddHintTrack}) {
        // The id has to be checked before anything is added. If the trak were made first, the
        // exception would leave a half-built track behind, which the two checks below would find.
        EXPECT_EQ(thrownText([&] { (file.*build)(42); }), "Track id 42 doesn't exist");
        EXPECT_EQ(file.GetNumberOfTracks(), 0u);
        // The track list and the box tree are separate, so both are checked for leftovers.
        EXPECT_EQ(file.FindAtom("moov.trak"), nullptr);
    }
    // An unknown id throws here, whereas a known track of the wrong kind is left as it is and
    // gives its id back; the extensions test further down shows that case.
    EXPECT_EQ(thrownText([&] { file.AddPixelAspectRatio(42, 1, 1); }), "Track id 42 doesn't exist");
}

// ---- Entry fields and configuration boxes ----------------------------------------------------------------------

TEST_F(TrackBuilders, AudioEntriesHoldTheirRateAndConfiguration)
{
    uint32_t aac = file.AddAudioTrack(48000, 1024, 0x40);
    // The rate is a 16.16 fixed-point number with the whole hertz in the upper half. 48000 << 16
    // is 0xBB800000, which needs all 32 bits, so the constant has to be unsigned.
    EXPECT_EQ(value(aac, "mdia.minf.stbl.stsd.mp4a.timeScale"), 48000u << 16);
    EXPECT_EQ(file.GetTrackTimeScale(aac), 48000u);
    EXPECT_EQ(value(aac, "mdia.minf.stbl.stsd.mp4a.esds.ESID"), 0u);
    EXPECT_EQ(value(aac, "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.objectTypeId"), 0x40u);
    // Stream type 5 is audio in an MPEG-4 decoder configuration; the visual entries tested below
    // have 4.
    EXPECT_EQ(value(aac, "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.streamType"), 5u);

    // A rate the 16.16 field cannot hold is left for the decoder
    // configuration to give, not stored as the rate its low bits make.
    uint32_t hiRes = file.AddAudioTrack(96000, 1024, 0x40);
    // 96000 is 0x17700 and does not fit in 16 bits. Shifted anyway, it would keep 0x7700 and read
    // as 30464 Hz, so the field is 0 and the media time scale below carries the real rate.
    EXPECT_EQ(value(hiRes, "mdia.minf.stbl.stsd.mp4a.timeScale"), 0u);
    EXPECT_EQ(file.GetTrackTimeScale(hiRes), 96000u);

    uint32_t ac3 = file.AddAC3AudioTrack(48000, 0, 8, 0, 7, 1, 15);
    EXPECT_EQ(file.GetTrackTimeScale(ac3), 48000u);
    // The field of this entry gives the rate as plain hertz, without the shift that the mp4a entry
    // needs.
    EXPECT_EQ(value(ac3, "mdia.minf.stbl.stsd.ac-3.samplingRate"), 48000u);
    // fscod 0, bsid 8, bsmod 0, acmod 7, lfeon 1, bit_rate_code 15, reserved 0.
    EXPECT_EQ(hex(bytesOf(ac3, "mdia.minf.stbl.stsd.ac-3.dac3")), "0000000b" "64616333" "103de0");

    uint32_t alac = file.AddALACAudioTrack(44100);
    EXPECT_EQ(value(alac, "mdia.minf.stbl.stsd.alac.timeScale"), 44100u << 16);
    // The length 0x3c is 60: 8 bytes of header and 52 bytes of content, which are the 104 zero
    // digits. The builder makes the box at its full size but leaves its content blank.
    EXPECT_EQ(hex(bytesOf(alac, "mdia.minf.stbl.stsd.alac.alac")), "0000003c" "616c6163" + std::string(104, '0'));

    // The mode change period is 2 here, unlike the 0 in the table above, so that the field can be
    // told from one that was not written.
    uint32_t amr = file.AddAmrTrack(8000, 0x81FF, 2, 1, false);
    EXPECT_EQ(value(amr, "mdia.minf.stbl.stsd.samr.timeScale"), 8000u) << "a 16-bit field, not 16.16";
    EXPECT_EQ(file.GetAmrModeSet(amr), 0x81FF);
    EXPECT_EQ(value(amr, "mdia.minf.stbl.stsd.samr.damr.modeChangePeriod"), 2u);
    EXPECT_EQ(value(amr, "mdia.minf.stbl.stsd.samr.damr.framesPerSample"), 1u);
    // The three setters write into the box that the builder made. Period 2 and one frame per
    // sample are not touched by them and have to come out unchanged in the bytes below.
    file.SetAmrVendor(amr, MP4FourCCToInt("abcd"));
    file.SetAmrDecoderVersion(amr, 3);
    file.SetAmrModeSet(amr, 0x0100);
    // vendor, decoderVersion, modeSet, modeChangePeriod, framesPerSample.
    EXPECT_EQ(hex(bytesOf(amr, "mdia.minf.stbl.stsd.samr.damr")), "00000011" "64616d72" "61626364" "03" "0100" "02" "01");

    uint32_t ulaw = file.AddULawAudioTrack(8000);
    // Back to 16.16 here: the u-law entry shifts its rate and the AMR entry does not, although
    // both are given 8000.
    EXPECT_EQ(value(ulaw, "mdia.minf.stbl.stsd.ulaw.timeScale"), 8000u << 16);
}

TEST_F(TrackBuilders, EncryptedEntriesCarryTheirProtectionBoxes)
{
    // With no scheme, no key server and the last flag off, "sinf" holds nothing but the original
    // format. The second call sets these arguments and gets "schm" and "schi" as well.
    uint32_t plain = file.AddEncAudioTrack(44100, 1024, 0x40, 0, 0, 0, 0, false, nullptr, false);
    EXPECT_EQ(children(plain, "mdia.minf.stbl.stsd.enca.sinf"), std::vector<std::string>{"frma"});
    EXPECT_EQ(value(plain, "mdia.minf.stbl.stsd.enca.timeScale"), 44100u) << "a 16-bit field, not 16.16";

    uint32_t audio = file.AddEncAudioTrack(44100, 1024, 0x40, MP4FourCCToInt("iAEC"), 1, 4, 8, true,
                                           "http://kms.example/", true);
    std::string sinf = "mdia.minf.stbl.stsd.enca.sinf";
    EXPECT_EQ(children(audio, sinf), (std::vector<std::string>{"frma", "schm", "schi"}));
    EXPECT_EQ(children(audio, sinf + ".schi"), (std::vector<std::string>{"iKMS", "iSFM"}));
    // The entry type has become "enca", so "frma" is where a reader finds what the samples are
    // once they are decrypted.
    EXPECT_EQ(value(audio, sinf + ".frma.data-format"), MP4FourCCToInt("mp4a"));
    EXPECT_EQ(value(audio, sinf + ".schm.scheme_type"), MP4FourCCToInt("iAEC"));
    EXPECT_EQ(value(audio, sinf + ".schm.scheme_version"), 1u);
    EXPECT_STREQ(file.GetTrackStringValue(audio, (sinf + ".schi.iKMS.kms_URI").c_str()), "http://kms.example/");
    // selective encryption 1, key indicator length 4, IV length 8.
    EXPECT_EQ(hex(bytesOf(audio, sinf + ".schi.iSFM")), "0000000f" "6953464d" "00000000" "80" "04" "08");

    // Any non-zero selective-encryption byte turns the one-bit flag on; a
    // clear format shorter than four characters is padded with zero bytes.
    MP4IsmaCrypParams params = {MP4FourCCToInt("iAEC"), 1, 0, 8, 2, nullptr};
    uint32_t video = file.AddEncVideoTrack(30000, 1001, 320, 240, 0x20, &params, "av");
    sinf = "mdia.minf.stbl.stsd.encv.sinf";
    // "av" is 0x61 0x76, and the two missing characters are the zero bytes behind them.
    EXPECT_EQ(value(video, sinf + ".frma.data-format"), uint64_t(0x61760000));
    EXPECT_EQ(value(video, sinf + ".schi.iSFM.selective-encryption"), 1u);
    EXPECT_EQ(value(video, "mdia.minf.stbl.stsd.encv.esds.decConfigDescr.streamType"), 4u);
    // A failed assertion inside the library surfaces as an exception with the condition as its
    // text, so a null parameter block is reported to the caller and does not end the process.
    EXPECT_EQ(thrownText([&] { file.AddEncVideoTrack(30000, 1001, 320, 240, 0x20, nullptr, "mp4v"); }),
              "assert failure: (params)");

    // The H.264 variant copies the configuration of an existing track.
    uint32_t h264 = file.AddH264VideoTrack(600, 20, 320, 240, 66, 0xC0, 30, 3);
    // The temporary that unhex returns lives until the end of the full statement, so its data
    // pointer is valid throughout the call.
    file.AddH264SequenceParameterSet(h264, unhex("6742c01e").data(), 4);
    file.AddH264PictureParameterSet(h264, unhex("68ce3c80").data(), 4);
    // The parameter sets are added to the source first so that the copy has rows to carry over. An
    // empty configuration would compare equal even if the tables were left out.
    uint32_t enc = file.AddEncH264VideoTrack(600, 20, 320, 240,
                                             file.FindTrackAtom(h264, "mdia.minf.stbl.stsd.avc1.avcC"), &params);
    EXPECT_EQ(hex(bytesOf(enc, "mdia.minf.stbl.stsd.encv.avcC")),
              hex(bytesOf(h264, "mdia.minf.stbl.stsd.avc1.avcC")));
    // The original format of the H.264 variant is written as "264b", not as the "avc1" of the
    // entry it was copied from.
    EXPECT_EQ(value(enc, "mdia.minf.stbl.stsd.encv.sinf.frma.data-format"), MP4FourCCToInt("264b"));
    EXPECT_EQ(thrownText([&] {
                  // This passes the "avc1" entry, the parent of the right box. It is not null, so
                  // the builder has to look at the type of the box as well.
                  file.AddEncH264VideoTrack(600, 20, 320, 240, file.FindTrackAtom(h264, "mdia.minf.stbl.stsd.avc1"),
                                            &params);
              }),
              "assert failure: (pSourceAvcC)")
        << "the source must be an avcC box";
}

TEST_F(TrackBuilders, VideoEntriesHoldTheirSizeAndConfiguration)
{
    uint32_t h264 = file.AddH264VideoTrack(25, 1, 1920, 1080, 100, 0, 40, 3);
    EXPECT_EQ(value(h264, "mdia.minf.stbl.stsd.avc1.width"), 1920u);
    EXPECT_EQ(value(h264, "mdia.minf.stbl.stsd.avc1.height"), 1080u);
    // Version 1, profile 100, compatibility 0, level 40, length size 4, no sets.
    EXPECT_EQ(hex(bytesOf(h264, "mdia.minf.stbl.stsd.avc1.avcC")), "0000000f" "61766343" "01640028ffe000");

    uint32_t mp4v = file.AddVideoTrack(90000, 3003, 640, 480, 0x20);
    EXPECT_EQ(value(mp4v, "mdia.minf.stbl.stsd.mp4v.width"), 640u);
    EXPECT_EQ(value(mp4v, "mdia.minf.stbl.stsd.mp4v.esds.decConfigDescr.objectTypeId"), 0x20u);
    EXPECT_EQ(value(mp4v, "mdia.minf.stbl.stsd.mp4v.esds.decConfigDescr.streamType"), 4u);

    // The bit rates are given here so that the setter below has values to replace; 64000 and
    // 128000 must no longer be in the bytes.
    uint32_t h263 = file.AddH263VideoTrack(15, 1, 176, 144, 10, 0, 64000, 128000);
    EXPECT_EQ(children(h263, "mdia.minf.stbl.stsd.s263.d263"), std::vector<std::string>{"bitr"});
    file.SetH263Vendor(h263, MP4FourCCToInt("abcd"));
    file.SetH263DecoderVersion(h263, 2);
    file.SetH263Bitrates(h263, 32000, 48000);
    // vendor, decoder version, level 10, profile 0; the bit rates.
    EXPECT_EQ(hex(bytesOf(h263, "mdia.minf.stbl.stsd.s263.d263")),
              "0000001f" "64323633" "61626364" "02" "0a" "00" "00000010" "62697472" "00007d00" "0000bb80");

    uint32_t jpeg = file.AddJpegVideoTrack(600, 20, 64, 48);
    EXPECT_EQ(value(jpeg, "mdia.minf.stbl.stsd.jpeg.width"), 64u);
    EXPECT_EQ(value(jpeg, "mdia.minf.stbl.stsd.jpeg.height"), 48u);
}

TEST_F(TrackBuilders, TextCaptionSubpictureControlAndHintEntries)
{
    uint32_t sub = file.AddSubtitleTrack(1000, 640, 100);
    EXPECT_EQ(floatValue(sub, "tkhd.width"), 640.0f);
    EXPECT_EQ(floatValue(sub, "tkhd.height"), 100.0f);
    // The 38 bytes of fields with font 1 as the default, then the one-font table.
    EXPECT_EQ(hex(bytesOf(sub, "mdia.minf.stbl.stsd.tx3g")),
              "00000040" "74783367" "000000000000" "0001" "00000000" "00" "00" "00000000" "0000000000000000"
              "0000" "0000" "0001" "00" "00" "00000000"
              "00000012" "66746162" "0001" "0001" "05" "417269616c");

    uint32_t cc = file.AddCCTrack(30000, 720, 480);
    // Six reserved bytes and data reference 1 are the whole entry. The 720 by 480 passed to the
    // builder is kept in the track header, not here.
    EXPECT_EQ(hex(bytesOf(cc, "mdia.minf.stbl.stsd.c608")), "00000010" "63363038" "000000000000" "0001");

    uint32_t subp = file.AddSubpicTrack(90000, 720, 576);
    EXPECT_EQ(value(subp, "tkhd.layer"), 0u);
    EXPECT_EQ(value(subp, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.objectTypeId"), 0xE0u);
    // A subpicture track has its own object and stream type; sharing the "esds" layout with video
    // does not give it stream type 4.
    EXPECT_EQ(value(subp, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType"), 0x38u);

    uint32_t href = file.AddHrefTrack(1000, 500, "http://example.com/");
    EXPECT_STREQ(file.GetTrackStringValue(href, "mdia.minf.stbl.stsd.href.burl.base_url"), "http://example.com/");
    // Without an address no "burl" box is made, so the entry is left with no children rather than
    // with an empty address.
    uint32_t bare = file.AddHrefTrack(1000, 500, nullptr);
    EXPECT_EQ(children(bare, "mdia.minf.stbl.stsd.href"), std::vector<std::string>{});

    uint32_t video = file.AddH264VideoTrack(90000, 3000, 320, 240, 66, 0xC0, 30, 3);
    uint32_t text = file.AddTextTrack(video);
    EXPECT_EQ(children(text, "mdia.minf.gmhd"), std::vector<std::string>{"gmin"});
    EXPECT_EQ(value(text, "mdia.minf.stbl.stsd.text.displayFlags"), 1u);

    uint32_t hint = file.AddHintTrack(video);
    // The cast shows that the track object is the RTP hint class and not a plain track, which the
    // box checks around it could not tell.
    EXPECT_NE(dynamic_cast<MP4RtpHintTrack*>(file.GetTrack(hint)), nullptr);
    // Four-character types keep their trailing space in a path, hence "rtp " before the dot and
    // "sdp " below. The 90000 is the time scale of the video track that the hint track serves.
    EXPECT_EQ(value(hint, "mdia.minf.stbl.stsd.rtp .tims.timeScale"), 90000u);
    // Position 1 is the first row of the hint track's own table: the reference runs from the hint
    // track to the media track.
    EXPECT_EQ(file.FindTrackReferenceEntry(file.MakeTrackName(hint, "tref.hint"), video), 1u);
    EXPECT_NE(file.FindTrackAtom(hint, "udta.hnti.sdp "), nullptr);
    EXPECT_NE(file.FindTrackAtom(hint, "udta.hinf"), nullptr);
}

// ---- H.264 parameter sets --------------------------------------------------------------------------------------

TEST_F(TrackBuilders, ParameterSetsAreStoredOnce)
{
    // The capture is set to a verbose level because the messages counted below report ordinary
    // steps and not errors.
    LogCapture log(MP4_LOG_VERBOSE1);
    uint32_t id = file.AddH264VideoTrack(25, 1, 320, 240, 66, 0xC0, 30, 3);
    Bytes sps = unhex("6742c01e d9014019 6c");
    // Differs from the first set in one byte, 0x1f for 0x1e, and has the same length. Telling the
    // two apart therefore takes a comparison of the contents; the length alone would drop this one
    // as a duplicate.
    Bytes other = unhex("6742c01f d9014019 6c");
    Bytes pps = unhex("68ce3c80");

    file.AddH264SequenceParameterSet(id, sps.data(), uint16_t(sps.size()));
    file.AddH264SequenceParameterSet(id, sps.data(), uint16_t(sps.size()));
    file.AddH264SequenceParameterSet(id, other.data(), uint16_t(other.size()));
    file.AddH264PictureParameterSet(id, pps.data(), uint16_t(pps.size()));
    file.AddH264PictureParameterSet(id, pps.data(), uint16_t(pps.size()));
    // The length 0x2b is 43: 8 of header, 6 up to and including the count, two rows of 2 + 9, the
    // picture count, and one row of 2 + 4. The count 2 with its three reserved one bits is 0xe2.
    // Profile and level stay as the builder wrote them, even though the second set has another
    // level byte.
    EXPECT_EQ(hex(bytesOf(id, "mdia.minf.stbl.stsd.avc1.avcC")),
              "0000002b" "61766343" "0142c01e" "ff" "e2" "0009" + hex(sps) + "0009" + hex(other) + "01" "0004" +
                  hex(pps));
    // Together the two counts show that the first call stored the picture set and the second one
    // found it already there.
    EXPECT_EQ(log.count("new picture added 1"), 1u);
    EXPECT_EQ(log.count("picture matches 0"), 1u);

    // Nothing on a track without an H.264 entry.
    uint32_t aac = file.AddAudioTrack(44100, 1024, 0x40);
    // Taken before the calls so that the whole sample description can be compared, not just the
    // absence of one box.
    Bytes before = bytesOf(aac, "mdia.minf.stbl.stsd");
    file.AddH264SequenceParameterSet(aac, sps.data(), uint16_t(sps.size()));
    file.AddH264PictureParameterSet(aac, pps.data(), uint16_t(pps.size()));
    EXPECT_EQ(bytesOf(aac, "mdia.minf.stbl.stsd"), before);

    // An "encv" entry without "avcC" has no tables to fill.
    MP4IsmaCrypParams params = {};
    // This entry gets further than the audio one: "encv" can hold H.264, so the methods look for
    // its tables, do not find them and log that. Neither call throws.
    uint32_t encv = file.AddEncVideoTrack(25, 1, 320, 240, 0x20, &params, "mp4v");
    // Drops what building the tracks has logged, so that the messages found below come from these
    // two calls.
    log.clear();
    file.AddH264SequenceParameterSet(encv, sps.data(), uint16_t(sps.size()));
    file.AddH264PictureParameterSet(encv, pps.data(), uint16_t(pps.size()));
    EXPECT_TRUE(log.contains("Could not find avcC properties"));
    EXPECT_TRUE(log.contains("Could not find avcC picture table properties"));
}

TEST_F(TrackBuilders, SequenceParameterSetsBeyondWhatTheCountHoldsAreRefused)
{
    LogCapture log(MP4_LOG_ERROR);
    uint32_t id = file.AddH264VideoTrack(25, 1, 320, 240, 66, 0xC0, 30, 3);
    // The last byte makes the 32 sets different from one another. Equal ones would be stored once
    // and the limit would not be reached.
    for (uint8_t i = 0; i < 32; i++) {
        Bytes sps = {0x67, 0x42, 0xC0, i};
        file.AddH264SequenceParameterSet(id, sps.data(), uint16_t(sps.size()));
    }
    // The count has five bits in the box, so 31 is the most it can hold. A 32nd row would make it
    // wrap to 0 and no longer match the rows behind it.
    EXPECT_EQ(value(id, "mdia.minf.stbl.stsd.avc1.avcC.numOfSequenceParameterSets"), 31u);
    EXPECT_TRUE(log.contains("too many sequence parameter sets"));
    // The configuration still writes: its count and its rows agree.
    EXPECT_EQ(bytesOf(id, "mdia.minf.stbl.stsd.avc1.avcC").size(), 8u + 7 + 31 * 6);
}

// ---- Video entry extensions ------------------------------------------------------------------------------------

TEST_F(TrackBuilders, ExtensionsGoIntoH264AndMpeg4VisualEntriesOnly)
{
    uint32_t aac = file.AddAudioTrack(44100, 1024, 0x40);
    Bytes before = bytesOf(aac, "mdia.minf.stbl.stsd");
    // The id comes back although nothing was added, so the return value does not tell a caller
    // whether the entry took the extension.
    EXPECT_EQ(file.AddPixelAspectRatio(aac, 4, 3), aac);
    EXPECT_EQ(file.AddCleanAperture(aac, 1, 1, 1, 1, 0, 1, 0, 1), aac);
    EXPECT_EQ(file.AddColr(aac, 1, 1, 1), aac);
    EXPECT_EQ(bytesOf(aac, "mdia.minf.stbl.stsd"), before);

    uint32_t mp4v = file.AddVideoTrack(90000, 3003, 720, 576, 0x20);
    EXPECT_EQ(file.AddCleanAperture(mp4v, 704, 1, 576, 1, 0, 1, 0, 1), mp4v);
    EXPECT_EQ(children(mp4v, "mdia.minf.stbl.stsd.mp4v"), (std::vector<std::string>{"esds", "clap"}));
    // Four fractions of 32-bit numbers: width 704/1, height 576/1 and two offsets of 0/1. 0x2c0 is
    // 704 and 0x240 is 576, and the length 0x28 is 8 + 32 bytes.
    EXPECT_EQ(hex(bytesOf(mp4v, "mdia.minf.stbl.stsd.mp4v.clap")),
              "00000028" "636c6170" "000002c0" "00000001" "00000240" "00000001" "00000000" "00000001" "00000000"
              "00000001");

    uint32_t h264 = file.AddH264VideoTrack(25, 1, 720, 576, 100, 0, 30, 3);
    EXPECT_EQ(file.AddPixelAspectRatio(h264, 16, 11), h264);
    EXPECT_EQ(file.AddColr(h264, 1, 1, 1), h264);
    EXPECT_EQ(hex(bytesOf(h264, "mdia.minf.stbl.stsd.avc1.pasp")), "00000010" "70617370" "00000010" "0000000b");
    // The four letters "nclc" stand in front of three 16-bit values, so the length 0x12 is 8 + 4 +
    // 6.
    EXPECT_EQ(hex(bytesOf(h264, "mdia.minf.stbl.stsd.avc1.colr")), "00000012" "636f6c72" "6e636c63" "000100010001");
    // A second call changes the box the first one made.
    file.AddPixelAspectRatio(h264, 64, 45);
    EXPECT_EQ(children(h264, "mdia.minf.stbl.stsd.avc1"), (std::vector<std::string>{"avcC", "pasp", "colr"}));
    EXPECT_EQ(hex(bytesOf(h264, "mdia.minf.stbl.stsd.avc1.pasp")), "00000010" "70617370" "00000040" "0000002d");
}

// ---- What ffprobe reads ----------------------------------------------------------------------------------------

TEST(TrackBuildersFile, FfprobeReadsEveryKindOfTrack)
{
    TempDir dir;
    std::string path = dir.file("kinds.mp4");
    {
        // The inner scope ends the writer's life before ffprobe starts, and the explicit Close has
        // finished the file by then.
        MP4File file;
        createFile(file, path);
        file.AddAudioTrack(48000, 1024, 0x40);
        file.AddAC3AudioTrack(48000, 0, 8, 0, 7, 1, 15);
        // (An ALAC track needs its decoder configuration before ffmpeg
        // opens the file; the remux tests give it one.)
        file.AddULawAudioTrack(8000);
        file.AddAmrTrack(8000, 0x81FF, 0, 1, false);
        file.AddAmrTrack(16000, 0x83FF, 0, 1, true);
        file.AddVideoTrack(90000, 3003, 640, 480, 0x20);
        file.AddJpegVideoTrack(600, 20, 64, 48);
        // The id is kept because the text track below needs a track to refer to.
        uint32_t video = file.AddH264VideoTrack(25, 1, 1920, 1080, 100, 0, 40, 3);
        file.AddH263VideoTrack(15, 1, 176, 144, 10, 0, 0, 0);
        file.AddSubtitleTrack(1000, 640, 100);
        file.AddCCTrack(30000, 720, 480);
        file.AddTextTrack(video);
        file.Close();
    }
    // streams.stream.0.codec_type="audio" and so on, one line per stream
    // with the type, the entry type and, for sound, the sample rate.
    CommandResult r = run({"ffprobe", "-v", "quiet", "-show_entries", "stream=codec_type,codec_tag_string,sample_rate",
                           "-of", "flat", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Keyed by number so that the streams come out in numeric order. There are 12 of them, and
    // sorted as text stream 10 would stand before stream 2.
    std::map<int, std::string> streams;
    std::stringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        int index = -1;
        char key[64] = {};
        char text[64] = {};
        // For streams.stream.0.codec_type="audio" this gives index 0, the key codec_type and the
        // text audio. A line counts if all three parts are read; others are passed over. The width
        // of 63 leaves room for the closing zero in the 64-byte buffers.
        if (std::sscanf(line.c_str(), "streams.stream.%d.%63[a-z_]=\"%63[^\"]\"", &index, key, text) == 3 &&
            std::string(key).find("side_data") == std::string::npos)
            streams[index] += (streams[index].empty() ? "" : "|") + std::string(text);
    }
    // Joined into one text so that a failure shows the complete list of streams, with a missing or
    // extra one easy to see.
    std::string all;
    for (auto& [index, text] : streams)
        all += text + "\n";
    // Fields stand in the order ffprobe prints them. Video and text streams have no sample rate
    // and end after the entry type. The tx3g, c608 and text tracks have three different handlers
    // but are all read as subtitles.
    EXPECT_EQ(all,
              "audio|mp4a|48000\n"
              "audio|ac-3|48000\n"
              "audio|ulaw|8000\n"
              "audio|samr|8000\n"
              "audio|sawb|16000\n"
              "video|mp4v\n"
              "video|jpeg\n"
              "video|avc1\n"
              "video|s263\n"
              "subtitle|tx3g\n"
              "subtitle|c608\n"
              "subtitle|text\n");
}

}  // namespace
