// Hint tracks end to end: an H.264 and an AAC track hinted while the file
// is written and when it is modified, read back as RTP packets (headers,
// payload bytes against the media, SDP texts, statistics), with ffprobe
// opening the file and ffmpeg finding the media packets unchanged.
#include "tests/src/engine/file_support.h"
#include "tests/src/rtp/hints_support.h"

namespace vantrel::test::hints {
namespace {

using engine_file::packetSums;

// The video track's ticks per second, which SdpTextsAndPayloadSettingsReadBack also expects in
// "tims" and in the rtpmap line of the hint track.
constexpr uint32_t kVideoScale = 90000;
// A whole NAL unit may fill this limit exactly. In a fragment the two FU bytes count against it,
// which leaves 398 bytes of the unit.
constexpr uint32_t kPacketLimit = 400;  // payload bytes per packet our packetizer makes
constexpr uint32_t kSsrc = 0x0A0B0C0D;
// The highest 16-bit sequence number, so the second packet already wraps: packet 0 carries 65535,
// packet 1 carries 0 and packet 5 carries 4.
constexpr uint32_t kSequenceStart = 65535;
// Needs more than 32 bits on purpose: the value read back is expected to be 1000, which is what
// remains after masking with 0xFFFFFFFF.
constexpr uint64_t kTimestampStart = 0x100000000ull + 1000;  // the low 32 bits count

// Copies one sample into a vector, so that callers have no buffer to release. The optional outputs
// are handed straight to ReadSample, and a caller passes null for those it does not want.
Bytes sampleBytes(MP4File& file, uint32_t trackId, uint32_t sampleId, uint64_t* pStart = nullptr,
                  uint64_t* pDuration = nullptr, uint64_t* pOffset = nullptr, bool* pSync = nullptr)
{
    uint8_t* p = nullptr;
    uint32_t n = 0;
    file.ReadSample(trackId, sampleId, &p, &n, pStart, pDuration, pOffset, pSync);
    Bytes out(p, p + n);
    MP4ReleaseMemory(p);
    return out;
}

// The fixture's H.264 track (at 90000 ticks a second) and its AAC track,
// copied sample by sample into `dst` as tracks 1 and 2.
void copyMedia(MP4File& src, MP4File& dst)
{
    uint32_t srcScale = src.GetTrackTimeScale(1);
    std::string e = "mdia.minf.stbl.stsd.avc1";
    auto value = [&](const std::string& path) { return src.GetTrackIntegerValue(1, path.c_str()); };
    // A sample duration of 512 source ticks is converted to the 90000 scale. With a source scale
    // of 12800, for example, it would become 3600.
    uint32_t video = dst.AddH264VideoTrack(kVideoScale, MP4ConvertTime(512, srcScale, kVideoScale),
                                           uint16_t(value(e + ".width")), uint16_t(value(e + ".height")),
                                           uint8_t(value(e + ".avcC.AVCProfileIndication")),
                                           uint8_t(value(e + ".avcC.profile_compatibility")),
                                           uint8_t(value(e + ".avcC.AVCLevelIndication")),
                                           uint8_t(value(e + ".avcC.lengthSizeMinusOne")));
    ASSERT_EQ(video, kVideoTrackId);
    uint8_t** seq = nullptr;
    uint32_t* seqSize = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSize = nullptr;
    src.GetTrackH264SeqPictHeaders(1, &seq, &seqSize, &pict, &pictSize);
    // The header lists end with a null pointer, and the list itself may be null. Each entry is a
    // buffer of its own and is released here. The lists and their size arrays are released after
    // both loops.
    for (uint32_t i = 0; seq && seq[i]; i++) {
        dst.AddH264SequenceParameterSet(video, seq[i], uint16_t(seqSize[i]));
        MP4ReleaseMemory(seq[i]);
    }
    for (uint32_t i = 0; pict && pict[i]; i++) {
        dst.AddH264PictureParameterSet(video, pict[i], uint16_t(pictSize[i]));
        MP4ReleaseMemory(pict[i]);
    }
    MP4ReleaseMemory(seq);
    MP4ReleaseMemory(seqSize);
    MP4ReleaseMemory(pict);
    MP4ReleaseMemory(pictSize);

    uint32_t audio = dst.AddAudioTrack(src.GetTrackTimeScale(2), 1024, 0x40);
    ASSERT_EQ(audio, kAudioTrackId);
    dst.SetTrackIntegerValue(audio, "mdia.minf.stbl.stsd.mp4a.channels",
                             src.GetTrackIntegerValue(2, "mdia.minf.stbl.stsd.mp4a.channels"));
    uint8_t* config = nullptr;
    uint32_t configSize = 0;
    src.GetTrackESConfiguration(2, &config, &configSize);
    // The decoder configuration has to be in place before hintAudio runs, since it reads these
    // bytes back from the file as the expected payload of the first audio packet.
    setAudioConfiguration(dst, audio, Bytes(config, config + configSize));
    MP4ReleaseMemory(config);

    // The ids returned by dst also select the tracks of src. This works because the assertions
    // above pin them to 1 and 2, the order of the fixture's tracks.
    for (uint32_t track : {video, audio}) {
        uint32_t from = src.GetTrackTimeScale(track);
        uint32_t to = dst.GetTrackTimeScale(track);
        for (uint32_t s = 1; s <= src.GetTrackNumberOfSamples(track); s++) {
            uint64_t duration = 0, offset = 0;
            bool sync = false;
            // Duration and composition offset come in the source track's ticks and are converted
            // on writing. For the audio both scales are equal, so its values stay as they are.
            Bytes bytes = sampleBytes(src, track, s, nullptr, &duration, &offset, &sync);
            dst.GetTrack(track)->WriteSample(bytes.data(), uint32_t(bytes.size()), MP4ConvertTime(duration, from, to),
                                             MP4ConvertTime(offset, from, to), sync);
        }
    }
}

// What one packet of a hint is to give back.
struct Expected {
    // Id of the hint sample that holds the packet. Several consecutive entries share it when a
    // frame needs more than one packet.
    uint32_t hintSample;
    bool marker;
    bool bFrame;
    // Kept signed as it was passed in, while the read-back getter is compared after a cast to 16
    // bits: -1 is expected as 65535.
    int32_t transmitOffset;
    // What follows the 12-byte RTP header, including any FU bytes or AAC header section.
    Bytes payload;
};

// What the writer added, to compare the file's statistics with.
struct Tally {
    // The three byte counts hold payload only, split by where the bytes come from. The headers are
    // added in the statistics test as 12 bytes for each packet.
    uint64_t packets = 0;
    uint64_t immediate = 0;
    uint64_t media = 0;
    uint64_t embedded = 0;
    // Size with the RTP header, unlike the byte counts above.
    uint32_t largestPacket = 0;
    uint64_t longestHint = 0;
};

// Counts the packet and its largest size only. The caller adds the payload bytes to immediate,
// media or embedded, because an Expected does not tell them apart.
void count(Tally& t, const Expected& e)
{
    t.packets++;
    t.largestPacket = std::max<uint32_t>(t.largestPacket, uint32_t(12 + e.payload.size()));
}

// RFC 6184 packetization of the 4-byte length-prefixed NAL units: a unit
// that fits goes whole, a larger one in FU-A fragments; the marker on the
// last packet of a frame. The composition offset travels as the hints'
// timestamp offset, every third frame is flagged a B-frame, and transmit
// offsets count down within a hint.
std::vector<Expected> hintVideo(MP4File& file, uint32_t hintId, uint32_t videoId, Tally& t)
{
    uint8_t payloadNumber = 96;
    // The size limit of 0 reads back as 1460. The two flags ask for the rtpmap and mpeg4-esid
    // lines of the SDP, and the null parameter string leaves the rtpmap at "H264/90000".
    file.SetHintTrackRtpPayload(hintId, "H264", &payloadNumber, 0, nullptr, true, true);
    std::vector<Expected> all;
    for (uint32_t s = 1; s <= file.GetTrackNumberOfSamples(videoId); s++) {
        uint64_t duration = 0, offset = 0;
        bool sync = false;
        Bytes frame = sampleBytes(file, videoId, s, nullptr, &duration, &offset, &sync);
        bool bFrame = s % 3 == 0;
        // Opens the hint that the packets below are added to. WriteRtpHint at the end of the loop
        // body stores it, so there is one hint sample for each media sample.
        file.AddRtpHint(hintId, bFrame, uint32_t(offset));
        // Starts again at 0 for each frame and drops by one with each packet, so the packets of a
        // three-packet hint have offsets 0, -1 and -2.
        int32_t xmit = 0;
        size_t at = 0;
        // Stops when fewer than four bytes are left, since no length prefix can be read from them.
        while (at + 4 <= frame.size()) {
            uint32_t n = uint32_t(frame[at]) << 24 | uint32_t(frame[at + 1]) << 16 | uint32_t(frame[at + 2]) << 8 |
                         frame[at + 3];
            uint32_t start = uint32_t(at + 4);
            // True when the unit reaches the end of the frame. It decides the marker, which in a
            // fragmented unit goes to the last fragment alone.
            bool lastUnit = start + n >= frame.size();
            if (n <= kPacketLimit) {
                file.AddRtpPacket(hintId, lastUnit, xmit);
                // Refers to the bytes by sample id, offset and length instead of passing them in.
                // The length prefix is skipped: a unit at offset 0 is referenced from offset 4.
                file.AddRtpSampleData(hintId, s, start, n);
                all.push_back({s, lastUnit, bFrame, xmit, Bytes(frame.begin() + start, frame.begin() + start + n)});
                t.media += n;
                count(t, all.back());
                xmit--;
            } else {
                uint8_t header = frame[start];
                // Begins at 1 because the unit's header byte is not sent as such; its bits are
                // spread over the two FU bytes. A unit of 401 bytes gives fragments of 398 and 2
                // bytes. As just units above the limit get here, there are at least two fragments
                // and no packet has both the start and the end bit.
                for (uint32_t pos = 1; pos < n;) {
                    uint32_t chunk = std::min(kPacketLimit - 2, n - pos);
                    bool last = pos + chunk == n;
                    // The first byte keeps the top three bits of the unit's header and takes type
                    // 28, FU-A. The second holds the start bit, the end bit and the original type.
                    // A header of 0x65 gives 7C 85 for the first fragment, 7C 05 for a middle one
                    // and 7C 45 for the last.
                    uint8_t fu[2] = {uint8_t((header & 0xE0) | 28),
                                     uint8_t((pos == 1 ? 0x80 : 0) | (last ? 0x40 : 0) | (header & 0x1F))};
                    file.AddRtpPacket(hintId, last && lastUnit, xmit);
                    // The FU bytes exist nowhere in the media, so they are stored in the hint
                    // itself, ahead of the reference to the fragment. This order is the order of
                    // the bytes in the packet.
                    file.AddRtpImmediateData(hintId, fu, 2);
                    file.AddRtpSampleData(hintId, s, start + pos, chunk);
                    Bytes payload = cat({Bytes(fu, fu + 2),
                                         Bytes(frame.begin() + start + pos, frame.begin() + start + pos + chunk)});
                    all.push_back({s, last && lastUnit, bFrame, xmit, payload});
                    t.immediate += 2;
                    t.media += chunk;
                    count(t, all.back());
                    xmit--;
                    pos += chunk;
                }
            }
            at = start + n;
        }
        // The hint takes the duration and sync flag of its frame, so the hint track's sample times
        // run in step with the video's.
        file.WriteRtpHint(hintId, duration, sync);
        t.longestHint = std::max(t.longestHint, duration);
    }
    return all;
}

// RFC 3640 AAC-hbr: one access unit per packet behind its 16-bit header
// section; the first hint starts with a packet of the decoder configuration.
std::vector<Expected> hintAudio(MP4File& file, uint32_t hintId, uint32_t audioId, Tally& t)
{
    uint8_t payloadNumber = 97;
    // The "2" becomes the last part of the rtpmap, "mpeg4-generic/44100/2". The final false leaves
    // out the mpeg4-esid line that the video's SDP has.
    file.SetHintTrackRtpPayload(hintId, "mpeg4-generic", &payloadNumber, 0, "2", true, false);
    uint8_t* config = nullptr;
    uint32_t configSize = 0;
    file.GetTrackESConfiguration(audioId, &config, &configSize);
    Bytes es(config, config + configSize);
    MP4ReleaseMemory(config);

    std::vector<Expected> all;
    for (uint32_t s = 1; s <= file.GetTrackNumberOfSamples(audioId); s++) {
        uint64_t duration = 0;
        Bytes unit = sampleBytes(file, audioId, s, nullptr, &duration);
        file.AddRtpHint(hintId, false, 0);
        // The configuration packet belongs to the same hint as the first access unit and comes
        // before it. It has no marker, and its bytes are tallied as embedded, neither immediate
        // nor media.
        if (s == 1) {
            file.AddRtpESConfigurationPacket(hintId);
            all.push_back({s, false, false, 0, es});
            t.embedded += es.size();
            count(t, all.back());
        }
        uint32_t n = uint32_t(unit.size());
        // The first two bytes give the length of the header that follows, 16 bits. The next two
        // hold the unit's size in the upper 13 bits and an index of 0 in the lower three. A unit
        // of 300 bytes gives 00 10 09 60.
        uint8_t headers[4] = {0x00, 0x10, uint8_t(n >> 5), uint8_t((n & 0x1F) << 3)};
        file.AddRtpPacket(hintId, true, 0);
        file.AddRtpImmediateData(hintId, headers, 4);
        file.AddRtpSampleData(hintId, s, 0, n);
        all.push_back({s, true, false, 0, cat({Bytes(headers, headers + 4), unit})});
        t.immediate += 4;
        t.media += n;
        count(t, all.back());
        file.WriteRtpHint(hintId, duration, true);
        t.longestHint = std::max(t.longestHint, duration);
    }
    return all;
}

// The result of one way of hinting: the paths of both files, and for each hint track the expected
// packets and totals that the tests check the file against.
struct Hinted {
    std::string plain;   // the media alone
    std::string hinted;  // the same with the two hint tracks
    std::vector<Expected> video, audio;
    Tally videoTally, audioTally;
};

// The hint tracks, added to a file open for writing; the video track's
// sequence start in the sample entry's "snro", its timestamp start set
// through the interface.
void addHints(MP4File& file, Hinted& h)
{
    uint32_t videoHint = file.AddHintTrack(kVideoTrackId);
    uint32_t audioHint = file.AddHintTrack(kAudioTrackId);
    ASSERT_EQ(videoHint, kVideoHintTrackId);
    ASSERT_EQ(audioHint, kAudioHintTrackId);
    // The media samples have to be in the file by now, because the hint functions read them back
    // to build their packets and refer to them by sample id.
    h.video = hintVideo(file, videoHint, kVideoTrackId, h.videoTally);
    h.audio = hintAudio(file, audioHint, kAudioTrackId, h.audioTally);

    // The trailing space is part of the atom's name: "rtp " is a four-character code.
    MP4Atom* pSnro = file.AddDescendantAtoms(file.FindTrackAtom(videoHint, "mdia.minf.stbl.stsd.rtp "), "snro");
    MP4Property* pOffset = nullptr;
    ASSERT_TRUE(pSnro->FindProperty("snro.offset", &pOffset));
    static_cast<MP4IntegerProperty*>(pOffset)->SetValue(kSequenceStart);
    file.SetRtpTimestampStart(videoHint, kTimestampStart);
    // Follows hintVideo, whose payload setting produced the lines before it; the readback test
    // expects this fmtp line at the end of the text.
    file.AppendHintTrackSdp(videoHint, "a=fmtp:96 packetization-mode=1\r\n");
}

// Made once per way: hinted while the file is written, or added by
// modifying a copy of the plain file.
const Hinted& hinted(bool byModify)
{
    // Static, so that the directory and its files stay until the test program ends and all tests
    // of one way share them.
    static TempDir dir;
    static std::map<bool, Hinted> made;
    auto found = made.find(byModify);
    if (found != made.end())
        return found->second;
    // The entry is created before the work starts, so each way is attempted once even if it fails.
    // A reference into a std::map stays valid when the other way is inserted later.
    Hinted& h = made[byModify];
    std::string tag = byModify ? "modify" : "create";
    h.plain = dir.file(tag + "-plain.mp4");
    h.hinted = dir.file(tag + "-hinted.mp4");
    std::string error = thrownText([&] {
        MP4File src;
        src.Read(fixture("h264_aac.mp4").c_str());
        {
            // Made in both ways, as the reference for the media packets. It is closed before the
            // copy below, so that the copy starts from a finished file.
            MP4File plain;
            plain.CreateWithDefaults(h.plain.c_str());
            copyMedia(src, plain);
            plain.Close();
        }
        MP4File out;
        if (byModify) {
            // Works on a copy, so the plain file stays without hints for the comparison.
            writeFile(h.hinted, readFile(h.plain));
            ASSERT_TRUE(out.Modify(h.hinted.c_str()));
        } else {
            out.CreateWithDefaults(h.hinted.c_str());
            copyMedia(src, out);
        }
        addHints(out, h);
        out.Close();
    });
    EXPECT_EQ(error, "<none>");
    return h;
}

// The parameter is handed to hinted(): false hints while the file is created, true by modifying a
// finished one.
class HintTrackFile : public ::testing::TestWithParam<bool> {};

TEST_P(HintTrackFile, FfprobeOpensItAndTheMediaPacketsAreUnchanged)
{
    const Hinted& h = hinted(GetParam());
    auto streams = probeStreams(h.hinted);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    std::string plain = packetSums(h.plain);
    // Without this check, two empty results would pass as equal.
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(packetSums(h.hinted), plain);
    EXPECT_EQ(decodeErrors(h.hinted), "");
}

TEST_P(HintTrackFile, SdpTextsAndPayloadSettingsReadBack)
{
    const Hinted& h = hinted(GetParam());
    MP4File file;
    file.Read(h.hinted.c_str());
    EXPECT_EQ(std::string(file.GetHintTrackSdp(kVideoHintTrackId)),
              "m=video 0 RTP/AVP 96\r\na=control:trackID=3\r\na=rtpmap:96 H264/90000\r\na=mpeg4-esid:1\r\n"
              "a=fmtp:96 packetization-mode=1\r\n");
    EXPECT_EQ(std::string(file.GetHintTrackSdp(kAudioHintTrackId)),
              "m=audio 0 RTP/AVP 97\r\na=control:trackID=4\r\na=rtpmap:97 mpeg4-generic/44100/2\r\n");
    EXPECT_EQ(file.GetTrackStringValue(kVideoHintTrackId, "udta.hinf.payt.rtpMap"), std::string("H264/90000"));
    EXPECT_EQ(file.GetTrackIntegerValue(kVideoHintTrackId, "mdia.minf.stbl.stsd.rtp .maxPacketSize"), 1460u);
    EXPECT_EQ(file.GetTrackIntegerValue(kVideoHintTrackId, "mdia.minf.stbl.stsd.rtp .tims.timeScale"), kVideoScale);

    char* name = nullptr;
    char* params = nullptr;
    uint8_t number = 0;
    uint16_t size = 0;
    file.GetHintTrackRtpPayload(kAudioHintTrackId, &name, &number, &size, &params);
    EXPECT_STREQ(name, "mpeg4-generic");
    EXPECT_STREQ(params, "2");
    EXPECT_EQ(number, 97);
    EXPECT_EQ(size, 1460);
    MP4ReleaseMemory(name);
    MP4ReleaseMemory(params);
    // Outputs that are not wanted are passed as null. The parameters come back null because
    // hintVideo set none, so the name is all there is to release.
    file.GetHintTrackRtpPayload(kVideoHintTrackId, &name, nullptr, nullptr, &params);
    EXPECT_STREQ(name, "H264");
    EXPECT_EQ(params, nullptr);
    MP4ReleaseMemory(name);

    EXPECT_EQ(file.GetHintTrackReferenceTrackId(kVideoHintTrackId), kVideoTrackId);
    EXPECT_EQ(file.GetHintTrackReferenceTrackId(kAudioHintTrackId), kAudioTrackId);
    // The start stored through the interface survives saving and reading:
    // it lies in the hint sample entry, beside "tims" and the sequence start.
    EXPECT_EQ(file.GetRtpTimestampStart(kVideoHintTrackId), kTimestampStart & 0xFFFFFFFF);
    std::vector<std::string> entryChildren;
    std::vector<WalkedBox> boxes = walkBoxes(h.hinted);
    // Depth 6 is the sample entry when counting from moov as 0: moov, trak, mdia, minf, stbl,
    // stsd, "rtp ".
    for (size_t i = 0; i < boxes.size(); i++) {
        if (boxes[i].type != "rtp " || boxes[i].depth != 6)
            continue;
        // The boxes lie in file order with parents before children, so the entry's content is the
        // run of deeper boxes right after it.
        for (size_t j = i + 1; j < boxes.size() && boxes[j].depth > boxes[i].depth; j++)
            entryChildren.push_back(boxes[j].type);
        break;  // the video hint track's entry comes first
    }
    EXPECT_EQ(entryChildren, (std::vector<std::string>{"tims", "snro", "tsro"}));
}

// Every packet of every hint, as a server would send it.
void expectPackets(MP4File& file, uint32_t hintId, uint8_t payloadType, const std::vector<Expected>& expected,
                   uint32_t sequenceStart)
{
    uint32_t timestampStart = uint32_t(file.GetRtpTimestampStart(hintId));
    // Runs on across the hint samples, since the expected packets are one flat list and the
    // sequence number does not restart with a new hint.
    size_t next = 0;
    for (uint32_t s = 1; s <= file.GetTrackNumberOfSamples(hintId); s++) {
        SCOPED_TRACE("hint sample " + std::to_string(s));
        uint16_t packets = 0;
        // Makes this hint the current one of its track. The packet calls below take an index
        // within it, not a sample id.
        file.ReadRtpHint(hintId, s, &packets);
        ASSERT_EQ(file.GetRtpHintNumberOfPackets(hintId), packets);
        uint64_t start = file.GetSampleTime(hintId, s);
        for (uint16_t k = 0; k < packets; k++, next++) {
            SCOPED_TRACE("packet " + std::to_string(k));
            // Guards the access below when the file holds more packets than were written; the
            // comparison after the loops catches too few.
            ASSERT_LT(next, expected.size());
            const Expected& e = expected[next];
            ASSERT_EQ(e.hintSample, s);
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            // The two flags ask for the header and the payload. The SSRC is supplied by the caller
            // on each read and expected in the header unchanged.
            file.ReadRtpPacket(hintId, k, &bytes, &size, kSsrc, true, true);
            Bytes packet(bytes, bytes + size);
            MP4ReleaseMemory(bytes);
            ASSERT_EQ(packet.size(), 12 + e.payload.size());
            RtpHeader hdr = parseRtpHeader(packet.data());
            EXPECT_EQ(hdr.version, 2);
            EXPECT_FALSE(hdr.padding);
            EXPECT_FALSE(hdr.extension);
            EXPECT_EQ(hdr.marker, e.marker);
            EXPECT_EQ(hdr.payloadType, payloadType);
            // Reduced to 16 bits, so the count continues at 0 after 65535.
            EXPECT_EQ(hdr.sequence, uint16_t(next + sequenceStart));
            // The start time of the hint sample plus the track's timestamp start, in 32-bit
            // arithmetic that wraps. All packets of one hint therefore share a timestamp.
            EXPECT_EQ(hdr.timestamp, uint32_t(start) + timestampStart);
            EXPECT_EQ(hdr.ssrc, kSsrc);
            EXPECT_EQ(hex(Bytes(packet.begin() + 12, packet.end())), hex(e.payload));
            EXPECT_EQ(file.GetRtpPacketBFrame(hintId, k), e.bFrame ? 1 : 0);
            EXPECT_EQ(file.GetRtpPacketTransmitOffset(hintId, k), uint16_t(e.transmitOffset));
            // Stops at the first bad packet, so that one early mismatch does not repeat for every
            // later one.
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_EQ(next, expected.size());
}

TEST_P(HintTrackFile, PacketsReadBackAsWritten)
{
    const Hinted& h = hinted(GetParam());
    MP4File file;
    file.Read(h.hinted.c_str());
    ASSERT_EQ(file.GetTrackNumberOfSamples(kVideoHintTrackId), file.GetTrackNumberOfSamples(kVideoTrackId));
    expectPackets(file, kVideoHintTrackId, 96, h.video, kSequenceStart);
    // The audio track's starts were drawn: the same for every packet.
    uint32_t audioSequenceStart = 0;
    {
        file.ReadRtpHint(kAudioHintTrackId, 1);
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        // Asks for the header alone, hence the 12 bytes. The sequence number of the very first
        // packet is the start itself and serves as the base for the rest.
        file.ReadRtpPacket(kAudioHintTrackId, 0, &bytes, &size, kSsrc, true, false);
        ASSERT_EQ(size, 12u);
        audioSequenceStart = parseRtpHeader(bytes).sequence;
        MP4ReleaseMemory(bytes);
    }
    expectPackets(file, kAudioHintTrackId, 97, h.audio, audioSequenceStart);

    // The example of a marked packet with sequence number 5 after a start of
    // 65535: the sequence wraps to 4.
    ASSERT_GE(h.video.size(), 6u);
    file.ReadRtpHint(kVideoHintTrackId, h.video[5].hintSample);
    // Finds the first packet of the hint that holds packet 5, because ReadRtpPacket counts within
    // the hint. If that hint began at packet 4, the index would be 5 - 4 = 1.
    size_t first = 0;
    while (h.video[first].hintSample != h.video[5].hintSample)
        first++;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    file.ReadRtpPacket(kVideoHintTrackId, uint16_t(5 - first), &bytes, &size, 0, true, false);
    ASSERT_EQ(size, 12u);
    // 80 is version 2 with no flags, 60 is payload type 96, and the marker bit turns it into e0.
    // The last two bytes are the sequence number 4.
    EXPECT_EQ(hex(bytes, 4), h.video[5].marker ? "80e00004" : "80600004");
    MP4ReleaseMemory(bytes);
}

TEST_P(HintTrackFile, StatisticsOfTheWrittenHints)
{
    const Hinted& h = hinted(GetParam());
    MP4File file;
    file.Read(h.hinted.c_str());
    // Holds references to the tallies, which live in the static result of hinted().
    struct Track {
        uint32_t id;
        const Tally& t;
        uint32_t scale;
    } tracks[] = {{kVideoHintTrackId, h.videoTally, kVideoScale}, {kAudioHintTrackId, h.audioTally, 44100}};
    for (const Track& tr : tracks) {
        SCOPED_TRACE("hint track " + std::to_string(tr.id));
        auto value = [&](const char* path) { return file.GetTrackIntegerValue(tr.id, path); };
        const Tally& t = tr.t;
        uint64_t payload = t.immediate + t.media + t.embedded;
        uint64_t total = 12 * t.packets + payload;
        EXPECT_EQ(value("udta.hinf.nump.packets"), t.packets);
        EXPECT_EQ(value("udta.hinf.trpy.bytes"), total);
        EXPECT_EQ(value("udta.hinf.tpyl.bytes"), payload);
        EXPECT_EQ(value("udta.hinf.dimm.bytes"), t.immediate);
        EXPECT_EQ(value("udta.hinf.dmed.bytes"), t.media);
        EXPECT_EQ(value("udta.hinf.pmax.bytes"), t.largestPacket);
        // The largest duration that was passed to WriteRtpHint, in the units of that call.
        EXPECT_EQ(value("udta.hinf.dmax.milliSecs"), t.longestHint);
        EXPECT_EQ(value("udta.hinf.maxr.granularity"), 1000u);
        // The busiest period depends on how the packets fall in time, so just its bounds are
        // checked: above zero and at most the total.
        uint64_t maxr = value("udta.hinf.maxr.bytes");
        EXPECT_GT(maxr, 0u);
        EXPECT_LE(maxr, total);

        EXPECT_EQ(value("mdia.minf.hmhd.maxPduSize"), t.largestPacket);
        EXPECT_EQ(value("mdia.minf.hmhd.avgPduSize"), total / t.packets);
        // The granularity of 1000 means bytes per second here, so eight times the value is the bit
        // rate.
        EXPECT_EQ(value("mdia.minf.hmhd.maxBitRate"), uint32_t(maxr * 8));
        uint64_t duration = file.GetTrackDuration(tr.id);
        ASSERT_GT(duration, 0u);
        // Total bits divided by the duration in seconds, multiplied first to keep precision: 10000
        // bytes over 180000 ticks at 90000 give 40000 bits a second.
        EXPECT_EQ(value("mdia.minf.hmhd.avgBitRate"), uint32_t(total * tr.scale * 8 / duration));
    }
}

// Runs each test once per way and ends its name in Created or Modified.
INSTANTIATE_TEST_SUITE_P(Ways, HintTrackFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Modified" : "Created"; });

}  // namespace
}  // namespace vantrel::test::hints
