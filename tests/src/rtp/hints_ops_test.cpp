// The hint track operations one by one on small files: payload settings and
// SDP lines, payload numbers, the writer's states and errors, the
// configuration packet, durations, packets assembled with given starts, and
// the file's I/O after a hint sample fails to read or write.
#include "tests/src/engine/file_support.h"
#include "tests/src/rtp/hints_support.h"

namespace vantrel::test::hints {
namespace {

constexpr uint32_t kHintId = 3;
// Opaque to these tests: the bytes are only compared as they come back. The length matters, since
// three bytes is one more than the packet size limit of 2 set later to force a refusal.
const Bytes kEsConfig = {0x12, 0x10, 0x56};

// One all-zero packet entry of the full 16 bytes, a type byte of 0 and 15 more. It lets a damaged
// hint sample hold one complete entry while its packet claims more.
Bytes nullEntry()
{
    return cat({{0}, zeros(15)});
}

Bytes frame(uint32_t n, uint8_t seed)
{
    Bytes b(n);
    // The sum wraps at 256. The step of 7 is odd, so no value repeats within 256 bytes, and a run
    // read from a wrong offset or a wrong frame shows up: seed 0 starts 0, 7, 14 and seed 1 starts
    // 1, 8, 15.
    for (uint32_t i = 0; i < n; i++)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// A new file: video track 1 (90000 ticks, three frames of 100 bytes),
// audio track 2 (48000 ticks, a 3-byte decoder configuration, two frames)
// and, unless told otherwise, hint track 3 for the video.
class SmallFile {
public:
    explicit SmallFile(bool withHintTrack = true) : path_(dir_.file("small.mp4"))
    {
        // The order of the calls below fixes the track ids the tests count on: video, audio, then
        // hint. Adding another track in between would shift kHintId.
        file_.CreateWithDefaults(path_.c_str());
        video_ = file_.AddH264VideoTrack(90000, 3000, 16, 16, 66, 0xC0, 30, 3);
        // The seed is one less than the sample id, so video sample s holds frame(100, s - 1).
        // Tests use this to name the bytes they expect, for instance frame(100, 1) for sample 2.
        for (uint8_t i = 0; i < 3; i++) {
            Bytes b = frame(100, i);
            file_.GetTrack(video_)->WriteSample(b.data(), uint32_t(b.size()), 3000, 0, true);
        }
        audio_ = file_.AddAudioTrack(48000, 1024, 0x40);
        setAudioConfiguration(file_, audio_, kEsConfig);
        // Seeds from 100 keep the audio frames different from the video ones at the same offset.
        // They are 50 bytes long, the length a hint for audio sample 1 must name to carry all of
        // it.
        for (uint8_t i = 0; i < 2; i++) {
            Bytes b = frame(50, uint8_t(100 + i));
            file_.GetTrack(audio_)->WriteSample(b.data(), uint32_t(b.size()), 1024, 0, true);
        }
        // Tests that pass false choose the referenced track themselves or add several hint tracks.
        // The first one they add still gets id 3, because the two media tracks are there.
        if (withHintTrack)
            EXPECT_EQ(file_.AddHintTrack(video_), kHintId);
    }
    MP4File& file() { return file_; }
    const std::string& path() const { return path_; }
    uint32_t video() const { return video_; }
    uint32_t audio() const { return audio_; }
    // Must be called before a second MP4File reads the path, since closing is what completes the
    // file on disk.
    void close() { file_.Close(); }

private:
    // The order of these members matters: path_ is initialised from dir_, and destruction runs
    // backwards, so file_ is gone before the directory object that holds its file.
    TempDir dir_;
    std::string path_;
    MP4File file_;
    uint32_t video_ = 0;
    uint32_t audio_ = 0;
};

// One hint of one packet that carries the first 100 bytes of video sample
// `sampleId`, written as the hint for 3000 ticks.
void writeOnePacketHint(MP4File& file, uint32_t sampleId)
{
    // The four calls only work in this order, as each needs the state the one before leaves. The
    // arguments say no B-frame, marker bit set, and no transmit offset; the caller must have set
    // the RTP payload before.
    file.AddRtpHint(kHintId, false, 0);
    file.AddRtpPacket(kHintId, true, 0);
    file.AddRtpSampleData(kHintId, sampleId, 0, 100);
    file.WriteRtpHint(kHintId, 3000, true);
}

std::string sdpOf(MP4File& file, uint32_t id)
{
    // The getter returns null while no text has been set, and building a std::string from null is
    // undefined. The placeholder also keeps "no text" apart from an empty text.
    const char* sdp = file.GetHintTrackSdp(id);
    return sdp ? sdp : "<null>";
}

TEST(HintPayload, SettingsBecomeTheRtpMapAndTheSdpLines)
{
    // The clock rate in rtpMap is the referenced track's time scale, 90000 or 48000, and encoding
    // parameters follow after a slash. A maxSize of 0 selects 1460. rtpMap is stored even when the
    // a=rtpmap line is left out, and the mpeg4-esid line names the referenced track, not the hint
    // track.
    struct Case {
        const char* name;
        bool forAudio;
        const char* payloadName;
        uint16_t maxSize;
        const char* params;
        bool rtpMapLine;
        bool esIdLine;
        const char* rtpMap;
        uint32_t maxPacketSize;
        const char* sdp;
        const char* nameBack;
        const char* paramsBack;  // null: none
    } cases[] = {
        {"H.264 with both lines", false, "H264", 0, nullptr, true, true, "H264/90000", 1460,
         "m=video 0 RTP/AVP 96\r\na=control:trackID=3\r\na=rtpmap:96 H264/90000\r\na=mpeg4-esid:1\r\n", "H264",
         nullptr},
        {"encoding parameters", true, "mpeg4-generic", 1000, "2", true, false, "mpeg4-generic/48000/2", 1000,
         "m=audio 0 RTP/AVP 96\r\na=control:trackID=3\r\na=rtpmap:96 mpeg4-generic/48000/2\r\n", "mpeg4-generic",
         "2"},
        {"empty encoding parameters", true, "MP4A-LATM", 0, "", false, true, "MP4A-LATM/48000", 1460,
         "m=audio 0 RTP/AVP 96\r\na=control:trackID=3\r\na=mpeg4-esid:2\r\n", "MP4A-LATM", nullptr},
        {"neither line", false, "H264", 1400, nullptr, false, false, "H264/90000", 1400,
         "m=video 0 RTP/AVP 96\r\na=control:trackID=3\r\n", "H264", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file per case, so that no payload settings or SDP text carry over from the case
        // before.
        SmallFile f(false);
        MP4File& file = f.file();
        ASSERT_EQ(file.AddHintTrack(c.forAudio ? f.audio() : f.video()), kHintId);
        // The number is passed by address because the setter may write a chosen one back. A
        // definite number such as 96 is used as it stands.
        uint8_t number = 96;
        file.SetHintTrackRtpPayload(kHintId, c.payloadName, &number, c.maxSize, c.params, c.rtpMapLine, c.esIdLine);
        EXPECT_EQ(std::string(file.GetTrackStringValue(kHintId, "udta.hinf.payt.rtpMap")), c.rtpMap);
        EXPECT_EQ(file.GetTrackIntegerValue(kHintId, "udta.hinf.payt.payloadNumber"), 96u);
        // The space in "rtp ." belongs to the path: box types have four characters, so "rtp" is
        // padded.
        EXPECT_EQ(file.GetTrackIntegerValue(kHintId, "mdia.minf.stbl.stsd.rtp .maxPacketSize"), c.maxPacketSize);
        EXPECT_EQ(sdpOf(file, kHintId), c.sdp);

        // The getter allocates the strings it returns, and they have to be released with
        // MP4ReleaseMemory. They start as null so that the test can tell when no encoding
        // parameters came back.
        char* name = nullptr;
        char* params = nullptr;
        uint8_t numberBack = 0;
        uint16_t sizeBack = 0;
        file.GetHintTrackRtpPayload(kHintId, &name, &numberBack, &sizeBack, &params);
        EXPECT_STREQ(name, c.nameBack);
        // Empty encoding parameters count as none: the case that sets "" has no trailing slash in
        // its rtpMap and reads back null.
        if (c.paramsBack)
            EXPECT_STREQ(params, c.paramsBack);
        else
            EXPECT_EQ(params, nullptr);
        EXPECT_EQ(numberBack, 96);
        EXPECT_EQ(sizeBack, c.maxPacketSize);
        MP4ReleaseMemory(name);
        MP4ReleaseMemory(params);

        // Set again, the SDP text is replaced, not added to.
        file.SetHintTrackRtpPayload(kHintId, c.payloadName, &number, c.maxSize, c.params, c.rtpMapLine, c.esIdLine);
        EXPECT_EQ(sdpOf(file, kHintId), c.sdp);
    }
}

TEST(HintPayload, SdpTextSetAndAppended)
{
    SmallFile f;
    MP4File& file = f.file();
    // A new hint track has its SDP box but no text in it, which reads as null and not as an error.
    // The first append then has to start from nothing.
    EXPECT_EQ(sdpOf(file, kHintId), "<null>");
    file.AppendHintTrackSdp(kHintId, "a=one\r\n");
    file.AppendHintTrackSdp(kHintId, "a=two\r\n");
    EXPECT_EQ(sdpOf(file, kHintId), "a=one\r\na=two\r\n");
    file.SetHintTrackSdp(kHintId, "a=three\r\n");
    EXPECT_EQ(sdpOf(file, kHintId), "a=three\r\n");

    // A hint track without its SDP box gets one; a media track is refused.
    MP4Atom* pUdta = file.FindTrackAtom(kHintId, "udta");
    MP4Atom* pHnti = file.FindTrackAtom(kHintId, "udta.hnti");
    ASSERT_TRUE(pUdta && pHnti);
    // DeleteChildAtom takes an index, so the atom has to be looked up by pointer first. It is then
    // freed here, and the loop must stop at once: pHnti no longer points to anything and the later
    // children have moved down by one.
    for (uint32_t i = 0; i < pUdta->GetNumberOfChildAtoms(); i++)
        if (pUdta->GetChildAtom(i) == pHnti) {
            pUdta->DeleteChildAtom(i);
            delete pHnti;
            break;
        }
    // With the box gone the getter throws, unlike the null it gives for a box without text. The
    // index in the message counts from 0, so trak[2] is track 3.
    EXPECT_EQ(thrownText([&] { file.GetHintTrackSdp(kHintId); }),
              "no such property - moov.trak[2].udta.hnti.sdp .sdpText");
    file.AppendHintTrackSdp(kHintId, "a=alone\r\n");
    EXPECT_EQ(sdpOf(file, kHintId), "a=alone\r\n");
    EXPECT_EQ(thrownText([&] { file.AppendHintTrackSdp(f.video(), "x"); }), "track is not a hint track");
    f.close();
    // The track count is taken from the closed file, to show that removing and rebuilding the SDP
    // box left all three tracks readable.
    EXPECT_EQ(probeStreams(f.path()).size(), 3u);
}

TEST(HintPayload, PayloadNumbersAreTheLowestFreeDynamicOnes)
{
    // `result` holds either outcome as text, so one comparison serves both. With 96 and 98 used
    // the gap at 97 is filled, which shows the search takes the lowest free number and not the
    // highest plus one.
    struct Case {
        const char* name;
        std::vector<uint32_t> used;  // one hint track each
        bool mediaTrackHolds96;      // a payt box under a media track
        const char* result;          // the number, or the error
    } cases[] = {
        {"none used", {}, false, "96"},
        {"96 and 98", {96, 98}, false, "97"},
        {"numbers outside the range", {0, 33, 200}, false, "96"},
        {"a media track's number does not count", {}, true, "96"},
        {"all 32 taken", {}, false, "no more available rtp payload numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallFile f(false);
        MP4File& file = f.file();
        std::vector<uint32_t> used = c.used;
        // The expected error text doubles as the switch that fills all 32 numbers from 96 to 127,
        // so rewording that message means changing this test too.
        if (std::string(c.result).find("no more") == 0)
            for (uint32_t n = 96; n <= 127; n++)
                used.push_back(n);
        for (uint32_t n : used) {
            // Every number gets its own hint track, all of them for the same video track. The
            // number is written straight into the property, which lets the table use values
            // outside the dynamic range such as 33 or 200.
            uint32_t id = file.AddHintTrack(f.video());
            file.SetTrackIntegerValue(id, "udta.hinf.payt.payloadNumber", n);
        }
        if (c.mediaTrackHolds96) {
            // With a null path FindTrackAtom gives the track's own box, and the payload boxes are
            // created beneath it. The video track then holds 96 in the same place a hint track
            // would, yet 96 must still be handed out.
            file.AddDescendantAtoms(file.FindTrackAtom(f.video(), nullptr), "udta.hinf.payt");
            file.SetTrackIntegerValue(f.video(), "udta.hinf.payt.payloadNumber", 96);
        }
        std::string result;
        // The assignment to result happens only if the call returns, so result stays empty after
        // an error and the next line picks the error text instead.
        std::string error = thrownText([&] { result = std::to_string(file.AllocRtpPayloadNumber()); });
        EXPECT_EQ(error == "<none>" ? result : error, c.result);
    }

    // Through the payload setter: no number, or 0xFF, takes the free one.
    SmallFile f(false);
    MP4File& file = f.file();
    uint32_t first = file.AddHintTrack(f.video());
    uint32_t second = file.AddHintTrack(f.audio());
    file.SetHintTrackRtpPayload(first, "H264", nullptr, 0, nullptr, true, false);
    // The first track took 96 through the null pointer. 0xFF asks for a free number as well, but
    // here the caller has a variable, so the chosen 97 is written back into it.
    uint8_t number = 0xFF;
    file.SetHintTrackRtpPayload(second, "mpeg4-generic", &number, 0, nullptr, true, false);
    EXPECT_EQ(file.GetTrackIntegerValue(first, "udta.hinf.payt.payloadNumber"), 96u);
    EXPECT_EQ(number, 97);
    EXPECT_EQ(file.GetTrackIntegerValue(second, "udta.hinf.payt.payloadNumber"), 97u);
}

// Deleting the media track a hint track serves must leave the hint track
// failing with a library error, never reaching the deleted track object.
TEST(HintWriting, ReferenceTrackDeletedUnderTheHintTrack)
{
    SmallFile f;
    MP4File& file = f.file();
    // Building the rtpmap takes the time scale of the video track, so the hint track has already
    // looked that track up before it is deleted. Without this step the test would not cover a
    // reference that was once valid.
    file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
    file.DeleteTrack(f.video());
    // Only the fact that an error is thrown is pinned here, not its wording.
    EXPECT_NE(thrownText([&] { file.AddRtpHint(kHintId, false, 0); }), "<none>");
    EXPECT_NE(thrownText([&] {
                  uint8_t payload = 0;
                  file.SetHintTrackRtpPayload(kHintId, "H264", &payload, 0, nullptr, true, true);
              }),
              "<none>");
}

TEST(HintWriting, StatesAndErrors)
{
    SmallFile f;
    MP4File& file = f.file();
    file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
    // One byte more than the 14 an immediate entry can hold: a 16-byte entry spends one byte on
    // its type and one on the count.
    uint8_t bytes[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint32_t video = f.video();

    // The steps share one file and depend on their order. A refused call must leave the state as
    // it was: the first hint still starts after five calls without one, and its first packet ends
    // up with just the 14 immediate bytes and the 20 sample bytes that were accepted.
    struct Step {
        const char* name;
        std::function<void()> call;
        const char* error;
    } steps[] = {
        {"a packet before any hint", [&] { file.AddRtpPacket(kHintId, false, 0); }, "no hint pending"},
        {"immediate data before any hint", [&] { file.AddRtpImmediateData(kHintId, bytes, 1); }, "no hint pending"},
        {"sample data before any hint", [&] { file.AddRtpSampleData(kHintId, 1, 0, 1); }, "no hint pending"},
        {"a configuration packet before any hint", [&] { file.AddRtpESConfigurationPacket(kHintId); },
         "no hint pending"},
        {"writing before any hint", [&] { file.WriteRtpHint(kHintId, 3000, true); }, "no hint pending"},
        {"a hint on a media track", [&] { file.AddRtpHint(video, false, 0); }, "track is not a hint track"},
        {"a hint on no track", [&] { file.AddRtpHint(9, false, 0); }, "Track id 9 doesn't exist"},
        {"a hint", [&] { file.AddRtpHint(kHintId, false, 0); }, "<none>"},
        {"a second hint while one is pending", [&] { file.AddRtpHint(kHintId, false, 0); },
         "unwritten hint is still pending"},
        {"immediate data before any packet", [&] { file.AddRtpImmediateData(kHintId, bytes, 1); },
         "no packet pending"},
        {"sample data before any packet", [&] { file.AddRtpSampleData(kHintId, 1, 0, 1); }, "no packet pending"},
        {"a packet", [&] { file.AddRtpPacket(kHintId, true, 0); }, "<none>"},
        {"no bytes", [&] { file.AddRtpImmediateData(kHintId, nullptr, 3); }, "no data"},
        {"0 bytes", [&] { file.AddRtpImmediateData(kHintId, bytes, 0); }, "no data"},
        {"15 bytes", [&] { file.AddRtpImmediateData(kHintId, bytes, 15); }, "data size is larger than 14 bytes"},
        {"14 bytes", [&] { file.AddRtpImmediateData(kHintId, bytes, 14); }, "<none>"},
        {"a run longer than an entry can say", [&] { file.AddRtpSampleData(kHintId, 1, 0, 65536); },
         "data length is larger than 65535 bytes"},
        {"sample data", [&] { file.AddRtpSampleData(kHintId, 2, 10, 20); }, "<none>"},
        {"a second packet", [&] { file.AddRtpPacket(kHintId, false, -5); }, "<none>"},
        {"written", [&] { file.WriteRtpHint(kHintId, 3000, true); }, "<none>"},
        {"a packet after writing", [&] { file.AddRtpPacket(kHintId, false, 0); }, "no hint pending"},
        {"the next hint", [&] { file.AddRtpHint(kHintId, true, 0); }, "<none>"},
        {"its packet", [&] { file.AddRtpPacket(kHintId, false, 0); }, "<none>"},
        {"written too", [&] { file.WriteRtpHint(kHintId, 3000, false); }, "<none>"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(thrownText(s.call), s.error);
    }

    // Read back in the same session: sequence numbers run on across hints.
    uint16_t packets = 0;
    file.ReadRtpHint(kHintId, 1, &packets);
    ASSERT_EQ(packets, 2);
    // Only differences are compared, because the sequence start may be drawn at random. The cast
    // to uint16_t keeps them right across the wrap: from 65535 to 0 the difference is -65535,
    // which becomes 1.
    std::vector<uint16_t> sequences;
    for (uint32_t hint = 1; hint <= 2; hint++) {
        file.ReadRtpHint(kHintId, hint, &packets);
        for (uint16_t k = 0; k < packets; k++) {
            uint8_t* p = nullptr;
            uint32_t n = 0;
            // p is null on entry, so the call allocates the packet and the loop releases it.
            // Header and payload are both asked for, which is why the payload begins at byte 12.
            file.ReadRtpPacket(kHintId, k, &p, &n, 0, true, true);
            RtpHeader h = parseRtpHeader(p);
            sequences.push_back(h.sequence);
            // The entries must come out in the order they were added: 14 immediate bytes, then
            // bytes 10 to 29 of video sample 2. None of the refused entries may appear between
            // them.
            if (hint == 1 && k == 0) {
                EXPECT_TRUE(h.marker);
                Bytes second = frame(100, 1);
                Bytes expected = cat({Bytes(bytes, bytes + 14), Bytes(second.begin() + 10, second.begin() + 30)});
                EXPECT_EQ(hex(p + 12, n - 12), hex(expected));
            }
            MP4ReleaseMemory(p);
        }
    }
    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_EQ(uint16_t(sequences[1] - sequences[0]), 1);
    EXPECT_EQ(uint16_t(sequences[2] - sequences[0]), 2);
    // The packet getters answer for the hint read last, here hint 2, which was added with the
    // B-frame flag. Hint 1 has to be read again before its offset can be asked for.
    EXPECT_EQ(file.GetRtpPacketBFrame(kHintId, 0), 1);
    file.ReadRtpHint(kHintId, 1);
    // The offset of -5 comes back as its 16-bit pattern: 65536 - 5 = 65531 = 0xFFFB.
    EXPECT_EQ(file.GetRtpPacketTransmitOffset(kHintId, 1), 0xFFFB);
    f.close();

    // The raw packets carry sequence numbers 0, 1 and 2.
    MP4File again;
    again.Read(f.path().c_str());
    Bytes first = [&] {
        uint8_t* p = nullptr;
        uint32_t n = 0;
        again.ReadSample(kHintId, 1, &p, &n);
        Bytes b(p, p + n);
        MP4ReleaseMemory(p);
        return b;
    }();
    // Parsing the stored sample directly shows the numbers without the start that ReadRtpPacket
    // adds, so exact values can be checked here where only differences could be before.
    ReadResult r = readHint(again, *hintTrack(again, kHintId), first);
    ASSERT_EQ(r.error, "<none>");
    EXPECT_EQ(r.hint->GetPacket(0)->GetSequenceNumber(), 0);
    EXPECT_EQ(r.hint->GetPacket(1)->GetSequenceNumber(), 1);
}

TEST(HintWriting, ConfigurationPacketCarriesTheBytesAfterThePackets)
{
    SmallFile f(false);
    MP4File& file = f.file();
    uint32_t hint = file.AddHintTrack(f.audio());
    file.SetHintTrackRtpPayload(hint, "mpeg4-generic", nullptr, 0, nullptr, true, false);
    file.AddRtpHint(hint, false, 0);
    // This call adds its own packet, so no AddRtpPacket comes first; a pending hint is all it
    // needs.
    file.AddRtpESConfigurationPacket(hint);
    file.WriteRtpHint(hint, 1024, true);

    uint8_t* p = nullptr;
    uint32_t n = 0;
    file.ReadSample(hint, 1, &p, &n);
    // The expected 35 bytes are a 4-byte sample header, a 12-byte packet header, one 16-byte entry
    // and the 3 configuration bytes, so the entry's offset is 4 + 12 + 16 = 32. Payload number 96
    // was picked because the setter got a null pointer.
    Bytes sample(p, p + n);
    MP4ReleaseMemory(p);
    // packetCount, one packet of one entry (trackRefIndex 255, the hint
    // sample's own id, offset 4 + 28), then the three bytes.
    EXPECT_EQ(hex(sample), hex(cat({be16(1), be16(0), be32(0), {0x00, 96}, be16(0), be16(0), be16(1),
                                   {2, 255}, be16(3), be32(1), be32(32), be16(1), be16(1), kEsConfig})));
    file.ReadRtpHint(hint, 1);
    // p still holds the address released above, and a pointer that is not null is taken as the
    // caller's own buffer. Without the reset the packet would be written to freed memory.
    p = nullptr;
    file.ReadRtpPacket(hint, 0, &p, &n, 0, false, true);
    EXPECT_EQ(hex(p, n), hex(kEsConfig));
    MP4ReleaseMemory(p);

    // Larger than the packets may be: refused, nothing added.
    file.SetHintTrackRtpPayload(hint, "mpeg4-generic", nullptr, 2, nullptr, true, false);
    // The limit is now 2 bytes against a configuration of 3. The hint is opened first, so that the
    // refusal comes from the size and not from a missing hint.
    file.AddRtpHint(hint, false, 0);
    EXPECT_EQ(thrownText([&] { file.AddRtpESConfigurationPacket(hint); }),
              "ES configuration is too large for RTP payload");
    // The refusal leaves the hint pending and without packets. Such an empty hint can be written,
    // and reading it back with 0 packets proves that no partial packet was added.
    file.WriteRtpHint(hint, 1024, true);
    file.ReadRtpHint(hint, 2, nullptr);
    EXPECT_EQ(file.GetRtpHintNumberOfPackets(hint), 0);
    f.close();
}

// On a hint track read with samples, the configuration bytes name the hint
// sample they will be stored in, which comes after the stored ones.
TEST(HintWriting, ConfigurationPacketAddedWhenModifying)
{
    SmallFile f(false);
    uint32_t hint = f.file().AddHintTrack(f.audio());
    f.file().SetHintTrackRtpPayload(hint, "mpeg4-generic", nullptr, 0, nullptr, true, false);
    // This first hint becomes stored sample 1, so the one added after reopening has to be sample
    // 2. With no stored hint, a wrong id of 1 could not be told from the right one.
    f.file().AddRtpHint(hint, false, 0);
    f.file().AddRtpPacket(hint, true, 0);
    f.file().AddRtpSampleData(hint, 1, 0, 50);
    f.file().WriteRtpHint(hint, 1024, true);
    f.close();

    {
        MP4File file;
        ASSERT_TRUE(file.Modify(f.path().c_str()));
        file.GetHintTrackRtpPayload(hint, nullptr, nullptr, nullptr, nullptr);  // binds the payload fields
        file.AddRtpHint(hint, false, 0);
        // The entry has to name the sample this hint will become, 2, before that sample exists. An
        // entry naming sample 1 would point past its end, as that sample is 4 + 12 + 16 = 32 bytes
        // long and the offset is 32.
        file.AddRtpESConfigurationPacket(hint);
        file.WriteRtpHint(hint, 1024, true);
        file.Close();
    }
    MP4File again;
    again.Read(f.path().c_str());
    ASSERT_EQ(again.GetTrackNumberOfSamples(hint), 2u);
    again.ReadRtpHint(hint, 2);
    uint8_t* p = nullptr;
    uint32_t n = 0;
    // Asking for the payload without the header makes the result exactly the configuration bytes.
    again.ReadRtpPacket(hint, 0, &p, &n, 0, false, true);
    EXPECT_EQ(hex(p, n), hex(kEsConfig));
    MP4ReleaseMemory(p);
}

TEST(HintWriting, LongestDurationAndAnUntouchedHeader)
{
    SmallFile f(false);
    MP4File& file = f.file();
    uint32_t hinted = file.AddHintTrack(f.video());
    uint32_t idle = file.AddHintTrack(f.video());
    file.SetHintTrackRtpPayload(hinted, "H264", nullptr, 0, nullptr, true, false);
    // The longest duration is in the middle, so a field that kept the first or the last value
    // would not read 4500.
    for (uint64_t duration : {3000u, 4500u, 1500u}) {
        file.AddRtpHint(hinted, false, 0);
        file.AddRtpPacket(hinted, true, 0);
        file.AddRtpSampleData(hinted, 1, 0, 100);
        file.WriteRtpHint(hinted, duration, true);
    }
    f.close();

    MP4File again;
    again.Read(f.path().c_str());
    EXPECT_EQ(again.GetTrackIntegerValue(hinted, "udta.hinf.dmax.milliSecs"), 4500u);
    // Each packet is 12 header bytes plus 100 of the frame. All are the same size, so the largest
    // and the average are both 112.
    EXPECT_EQ(again.GetTrackIntegerValue(hinted, "mdia.minf.hmhd.maxPduSize"), 112u);
    EXPECT_EQ(again.GetTrackIntegerValue(hinted, "mdia.minf.hmhd.avgPduSize"), 112u);
    // The idle track was saved without one packet, so its averages have nothing to divide by and
    // must read 0.
    for (const char* field : {"maxPduSize", "avgPduSize", "maxBitRate", "avgBitRate"})
        EXPECT_EQ(again.GetTrackIntegerValue(idle, (std::string("mdia.minf.hmhd.") + field).c_str()), 0u) << field;
    EXPECT_EQ(again.GetTrackIntegerValue(idle, "udta.hinf.nump.packets"), 0u);
}

TEST(HintReading, ReadErrors)
{
    SmallFile f;
    MP4File& file = f.file();
    file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
    writeOnePacketHint(file, 1);
    f.close();

    MP4File again;
    again.Read(f.path().c_str());
    uint8_t* p = nullptr;
    uint32_t n = 0;
    // The order matters: the first four calls need a file from which no hint has been read, and
    // the refused reads of a media track and of sample 0 must not load one. Sample ids count from
    // 1 but packets from 0, so packet 1 of a one-packet hint is already out of range.
    struct Step {
        const char* name;
        std::function<void()> call;
        const char* error;
    } steps[] = {
        {"packets before a hint was read", [&] { again.GetRtpHintNumberOfPackets(kHintId); },
         "no hint has been read"},
        {"a B-frame flag before a hint was read", [&] { again.GetRtpPacketBFrame(kHintId, 0); },
         "no hint has been read"},
        {"an offset before a hint was read", [&] { again.GetRtpPacketTransmitOffset(kHintId, 0); },
         "no hint has been read"},
        {"a packet before a hint was read", [&] { again.ReadRtpPacket(kHintId, 0, &p, &n); },
         "no hint has been read"},
        {"a hint of a media track", [&] { again.ReadRtpHint(f.video(), 1); }, "track is not a hint track"},
        {"hint sample 0", [&] { again.ReadRtpHint(kHintId, 0); }, "sample id can't be zero"},
        {"the hint", [&] { again.ReadRtpHint(kHintId, 1); }, "<none>"},
        {"neither header nor payload", [&] { again.ReadRtpPacket(kHintId, 0, &p, &n, 0, false, false); },
         "no data requested"},
        {"a packet the hint lacks", [&] { again.ReadRtpPacket(kHintId, 1, &p, &n); }, "illegal array index: 1 of 1"},
        {"a hint in read mode", [&] { again.AddRtpHint(kHintId, false, 0); },
         "operation not permitted in read mode"},
        {"writing in read mode", [&] { again.WriteRtpHint(kHintId, 1, true); },
         "operation not permitted in read mode"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(thrownText(s.call), s.error);
        // A refused read must not hand out a buffer, since nobody would release it.
        EXPECT_EQ(p, nullptr);
    }

    // The header alone is 12 bytes; header and payload go into a caller's buffer.
    again.ReadRtpPacket(kHintId, 0, &p, &n, 7, true, false);
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(parseRtpHeader(p).ssrc, 7u);
    MP4ReleaseMemory(p);
    // The fill value shows where writing stops: bytes 0 to 111 are the packet and byte 112 must
    // keep 0xEE.
    Bytes buffer(200, 0xEE);
    uint8_t* mine = buffer.data();
    // n still holds 12 from the read before and comes back as 112, so it is a result and not the
    // buffer's capacity. The caller has to provide enough room, and the pointer stays its own, so
    // it is not released.
    again.ReadRtpPacket(kHintId, 0, &mine, &n, 7, true, true);
    EXPECT_EQ(mine, buffer.data());
    EXPECT_EQ(n, 112u);
    EXPECT_EQ(hex(buffer.data() + 12, 100), hex(frame(100, 0)));
    EXPECT_EQ(buffer[112], 0xEE);
}

// A packet is at most 65535 bytes, header included, as the 16-bit length of
// the datagram (or interleaved frame) that carries it allows. A hint whose
// entries name more is refused before the packet is allocated: each 16-byte
// entry may name 65535 bytes, so a small hint sample could otherwise ask for
// gigabytes.
TEST(HintReading, PacketsLargerThanAnRtpPacketAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> lengths;  // entries naming the first video frame (100 bytes)
        std::string error;
    };
    // 655 entries of 100 bytes and one of 23 make 65523 bytes of payload, and 12 of header bring
    // the packet to exactly 65535. Changing the last entry to 24 gives 65536. The pair of long
    // entries gives 2 * 65535 + 12 = 131082.
    std::vector<uint32_t> fullSize(655, 100);
    fullSize.push_back(23);
    std::vector<uint32_t> oneByteMore = fullSize;
    oneByteMore.back() = 24;
    const Case cases[] = {
        {"exactly 65535 bytes", fullSize, "<none>"},
        {"one byte more", oneByteMore, "RTP packet of 65536 bytes is larger than a packet can be (65535 bytes)"},
        {"two entries naming 65535 bytes each", {65535, 65535},
         "RTP packet of 131082 bytes is larger than a packet can be (65535 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallFile f;
        MP4File& file = f.file();
        file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
        file.AddRtpHint(kHintId, false, 0);
        file.AddRtpPacket(kHintId, true, 0);
        // Writing does not compare a length with the sample it names, so 65535 bytes of a 100-byte
        // frame can be stored and the size check is left to the reader.
        for (uint32_t length : c.lengths)
            file.AddRtpSampleData(kHintId, 1, 0, length);
        file.WriteRtpHint(kHintId, 3000, true);
        f.close();

        MP4File again;
        again.Read(f.path().c_str());
        again.ReadRtpHint(kHintId, 1);
        // The limit counts the header even when only the payload is asked for: 65524 bytes of
        // payload alone would fit, yet the same error about 65536 bytes is expected.
        for (bool header : {true, false}) {
            uint8_t* p = nullptr;
            uint32_t n = 0;
            EXPECT_EQ(thrownText([&] { again.ReadRtpPacket(kHintId, 0, &p, &n, 0, header, true); }), c.error);
            if (c.error == "<none>") {
                EXPECT_EQ(n, header ? 65535u : 65523u);
                Bytes first = frame(100, 0);
                // The last entry starts again at the frame's first byte, so the packet must end
                // with the first 23 bytes of the frame. This shows that all 656 entries were
                // copied and none was cut short.
                EXPECT_EQ(hex(p + n - 23, 23), hex(first.data(), 23));
            } else {
                EXPECT_EQ(p, nullptr);
            }
            MP4ReleaseMemory(p);
        }
    }
}

// The sequence and timestamp starts come from the sample entry, or are
// drawn, whichever operation made the reference track known first.
TEST(HintReading, RtpStartsAreSetWhicheverOperationCameFirst)
{
    SmallFile f;
    MP4File& file = f.file();
    file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
    for (uint32_t s = 1; s <= 3; s++)
        writeOnePacketHint(file, s);
    MP4Atom* pSnro = file.AddDescendantAtoms(file.FindTrackAtom(kHintId, "mdia.minf.stbl.stsd.rtp "), "snro");
    MP4Property* pOffset = nullptr;
    // The property path starts with the atom's own name. The cast below is unchecked and relies on
    // the property being an integer one.
    ASSERT_TRUE(pSnro->FindProperty("snro.offset", &pOffset));
    static_cast<MP4IntegerProperty*>(pOffset)->SetValue(700);
    file.SetRtpTimestampStart(kHintId, 9000);
    f.close();

    // Each first call is a different way for the file object to meet the reference track before
    // any packet is read. If one of them skipped loading the starts, the sequence and timestamp
    // checks below would fail for that case alone.
    struct Case {
        const char* name;
        std::function<void(MP4File&)> first;
    } cases[] = {
        {"reading first", [](MP4File&) {}},
        {"the reference track asked for first", [](MP4File& m) { m.GetHintTrackReferenceTrackId(kHintId); }},
        {"the payload asked for first", [](MP4File& m) {
             char* name = nullptr;
             m.GetHintTrackRtpPayload(kHintId, &name, nullptr, nullptr, nullptr);
             MP4ReleaseMemory(name);
         }},
        {"the timestamp start asked for first", [](MP4File& m) { m.GetRtpTimestampStart(kHintId); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, since starts and references found by one case would
        // otherwise still be known in the next.
        MP4File again;
        again.Read(f.path().c_str());
        c.first(again);
        for (uint32_t s = 1; s <= 3; s++) {
            again.ReadRtpHint(kHintId, s);
            uint8_t* p = nullptr;
            uint32_t n = 0;
            again.ReadRtpPacket(kHintId, 0, &p, &n, 0, true, false);
            RtpHeader h = parseRtpHeader(p);
            MP4ReleaseMemory(p);
            // Every hint has one packet, so hint s carries sequence 700 + s - 1 and time 9000 +
            // 3000 * (s - 1): 700 and 9000, 701 and 12000, 702 and 15000.
            EXPECT_EQ(h.sequence, 700 + s - 1);
            EXPECT_EQ(h.timestamp, 9000 + 3000 * (s - 1));
        }
        EXPECT_EQ(again.GetRtpTimestampStart(kHintId), 9000u);
    }

    // Without stored starts, one drawn pair serves every packet of the object.
    MP4File plain;
    plain.Read(fixture(kFfmpegHintFile).c_str());
    // The reference track is looked up before the start is asked for, so that drawing the starts
    // cannot depend on a packet read coming first.
    plain.GetHintTrackReferenceTrackId(kVideoHintTrackId);
    uint32_t start = uint32_t(plain.GetRtpTimestampStart(kVideoHintTrackId));
    std::vector<RtpHeader> headers;
    for (uint32_t s = 1; s <= 2; s++) {
        plain.ReadRtpHint(kVideoHintTrackId, s);
        uint8_t* p = nullptr;
        uint32_t n = 0;
        plain.ReadRtpPacket(kVideoHintTrackId, 0, &p, &n, 0, true, false);
        headers.push_back(parseRtpHeader(p));
        MP4ReleaseMemory(p);
        // RTP timestamps are 32 bits wide and a drawn start can lie near the top, so the expected
        // sum is left to wrap in uint32_t in the same way.
        EXPECT_EQ(headers.back().timestamp, uint32_t(plain.GetSampleTime(kVideoHintTrackId, s)) + start);
    }
    EXPECT_EQ(uint16_t(headers[1].sequence - headers[0].sequence), 3);  // the first hint has three packets
}

// A hint sample that fails to read leaves the file reading itself again, and
// no half-read hint behind.
TEST(HintReading, AFailedReadGivesTheFileBackItsOwnIo)
{
    SmallFile f;
    MP4File& file = f.file();
    file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
    writeOnePacketHint(file, 2);
    // Damaged samples, stored as they are.
    MP4Track* pHints = file.GetTrack(kHintId);
    // Claims 65535 packets, but only 12 bytes follow the 4-byte header, room for a single packet
    // header.
    Bytes tooMany = cat({be16(0xFFFF), be16(0), zeros(12)});
    // One packet header claims three entries, 48 bytes, and only one entry of 16 bytes follows.
    // Reading gets further here than in the other sample, so part of a hint already exists when
    // the error comes.
    Bytes cutShort = cat({be16(1), be16(0), be32(0), {0x80, 0xE0}, be16(0), be16(0), be16(3), nullEntry()});
    // Written as plain samples, these skip the hint writer, which would not produce them. They
    // become hint samples 2 and 3, behind the sound one.
    pHints->WriteSample(tooMany.data(), uint32_t(tooMany.size()), 3000, 0, true);
    pHints->WriteSample(cutShort.data(), uint32_t(cutShort.size()), 3000, 0, true);
    f.close();

    MP4File again;
    again.Read(f.path().c_str());
    // Both damaged samples are read through the same object, so the second read also shows that
    // the first failure left nothing in the way.
    for (uint32_t damaged : {2u, 3u}) {
        SCOPED_TRACE("hint sample " + std::to_string(damaged));
        EXPECT_EQ(thrownText([&] { again.ReadRtpHint(kHintId, damaged); }),
                  damaged == 2 ? "invalid packet count" : "invalid packet entry count");
        // A memory buffer left switched on would make later reads take their bytes from the hint
        // sample and not from the file.
        EXPECT_FALSE(again.IsMemoryBufferEnabled());
        EXPECT_EQ(thrownText([&] { again.GetRtpHintNumberOfPackets(kHintId); }), "no hint has been read");
        // The file is read from disk again: a media sample comes back whole.
        uint8_t* p = nullptr;
        uint32_t n = 0;
        again.ReadSample(f.video(), 3, &p, &n);
        EXPECT_EQ(hex(p, n), hex(frame(100, 2)));
        MP4ReleaseMemory(p);
    }
    uint16_t packets = 0;
    // After both failures the sound hint must still load and deliver its packet, which carries
    // video sample 2, frame(100, 1).
    again.ReadRtpHint(kHintId, 1, &packets);
    EXPECT_EQ(packets, 1);
    uint8_t* p = nullptr;
    uint32_t n = 0;
    again.ReadRtpPacket(kHintId, 0, &p, &n, 0, false, true);
    EXPECT_EQ(hex(p, n), hex(frame(100, 1)));
    MP4ReleaseMemory(p);
}

// A hint sample that fails to be stored leaves the file writing to disk,
// keeps the pending hint for another try and leaks nothing.
TEST(HintWriting, AFailedWriteGivesTheFileBackItsOwnIo)
{
    SmallFile f;
    MP4File& file = f.file();
    file.SetHintTrackRtpPayload(kHintId, "H264", nullptr, 0, nullptr, true, true);
    file.AddRtpHint(kHintId, false, 0);
    file.AddRtpPacket(kHintId, true, 0);
    file.AddRtpSampleData(kHintId, 1, 0, 100);
    // Sample durations are stored in 32 bits, so 2^40 ticks cannot be written and the call fails
    // with a complete hint pending. The test accepts any error text.
    std::string error = thrownText([&] { file.WriteRtpHint(kHintId, uint64_t(1) << 40, true); });
    EXPECT_NE(error, "<none>");
    EXPECT_FALSE(file.IsMemoryBufferEnabled());
    EXPECT_EQ(thrownText([&] { file.AddRtpHint(kHintId, false, 0); }), "unwritten hint is still pending");

    // A memory buffer someone else holds is theirs to end.
    file.EnableMemoryBuffer();
    // The hint writer needs the memory buffer for itself and refuses to start when one is already
    // in use. Its cleanup must not switch off a buffer it did not switch on, as that would drop
    // what the holder has put there.
    EXPECT_EQ(thrownText([&] { file.WriteRtpHint(kHintId, 3000, true); }), "assert failure: (!m_memoryBuffer)");
    EXPECT_TRUE(file.IsMemoryBufferEnabled());
    uint8_t* theirs = nullptr;
    // Ending the buffer hands its memory to the caller, who has to release it.
    file.DisableMemoryBuffer(&theirs);
    MP4ReleaseMemory(theirs);

    // The same hint is written at the third try without being built again, so its packet and
    // entries have survived both failures.
    file.WriteRtpHint(kHintId, 3000, true);
    f.close();
    MP4File again;
    again.Read(f.path().c_str());
    // Exactly one sample: neither failed try may have left an entry in the track's sample tables.
    EXPECT_EQ(again.GetTrackNumberOfSamples(kHintId), 1u);
    EXPECT_EQ(engine_file::packetSums(f.path()).empty(), false);
}

}  // namespace
}  // namespace vantrel::test::hints
