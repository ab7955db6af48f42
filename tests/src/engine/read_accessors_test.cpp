// The readers of track and movie facts against ffprobe: counts and types of
// tracks, time scales, durations, sample counts, channels, languages, codec
// configurations (AAC object types, the parameter sets of "avcC"), sample
// entry names, frame rates, times back to samples; and the facts the tests
// write themselves (track names, profile levels).
#include <gtest/gtest.h>

#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine {
namespace {

std::string ffprobeKind(const std::string& handler)
{
    if (handler == "vide")
        return "video";
    if (handler == "soun")
        return "audio";
    if (handler == "sbtl" || handler == "text")
        return "subtitle";
    return "?";
}

void checkTracks(MP4File& file, const std::string& path, std::vector<std::map<std::string, std::string>>& streams);

class AccessorFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(AccessorFixture, TrackFactsAgreeWithFfprobe)
{
    std::string path = fixture(GetParam());
    MP4File file;
    file.Read(path.c_str());
    std::vector<std::map<std::string, std::string>> streams = probeStreams(path);
    // A library failure ends the test with its text.
    std::string failure = thrownText([&] { checkTracks(file, path, streams); });
    EXPECT_EQ(failure, "<none>");
}

void checkTracks(MP4File& file, const std::string& path, std::vector<std::map<std::string, std::string>>& streams)
{
    ASSERT_EQ(file.CountTracks(nullptr, 0), streams.size());

    for (uint16_t i = 0; i < streams.size(); i++) {
        std::map<std::string, std::string>& s = streams[i];
        SCOPED_TRACE("track " + std::to_string(i));
        uint32_t id = file.FindTrackId(i);
        std::string type = file.GetTrackType(id);
        EXPECT_EQ(ffprobeKind(type), s["codec_type"]);
        EXPECT_EQ("1/" + std::to_string(file.GetTrackTimeScale(id)), s["time_base"]);
        EXPECT_EQ(std::to_string(file.GetTrackDuration(id)), s["duration_ts"]);
        EXPECT_EQ(std::to_string(file.GetTrackNumberOfSamples(id)), s["nb_frames"]);
        const char* entry = file.GetTrackMediaDataName(id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry, s["codec_tag_string"]);

        std::string language = s.count("tags.language") ? s["tags.language"] : "und";
        char code[4] = {1, 1, 1, 1};
        EXPECT_TRUE(file.GetTrackLanguage(id, code));
        EXPECT_STREQ(code, language.c_str());

        if (type == "soun" && std::string(entry) != "ac-3") {  // "ac-3" names it channelCount
            // The channel field of the sample entry as stored (MP4 writers
            // put 2 there whatever the stream holds), read independently.
            EditFile edit(path);
            EditBox* stsd = edit.find("moov.trak[" + std::to_string(i) + "].mdia.minf.stbl.stsd");
            ASSERT_TRUE(stsd);
            const Bytes& p = stsd->payload;
            EXPECT_EQ(file.GetTrackAudioChannels(id), int(p[8 + 8 + 16]) << 8 | p[8 + 8 + 17]);
        }

        // The duration shared by every sample, when every packet has it.
        std::vector<Packet> packets = probePackets(path, i);
        bool same = true;
        for (const Packet& p : packets)
            same = same && p.duration == packets[0].duration;
        EXPECT_EQ(file.GetTrackFixedSampleDuration(id), same ? uint64_t(packets[0].duration) : MP4_INVALID_DURATION);

        // Each packet's decoding time names that packet (when it lasts).
        for (uint32_t k = 0; k < packets.size(); k++) {
            if (packets[k].duration == 0)
                continue;
            ASSERT_EQ(file.GetSampleIdFromTime(id, uint64_t(packets[k].dts)), k + 1) << "packet " << k;
            ASSERT_EQ(file.GetSampleTime(id, k + 1), uint64_t(packets[k].dts));
            ASSERT_EQ(file.GetSampleDuration(id, k + 1), uint64_t(packets[k].duration));
            ASSERT_EQ(file.GetSampleSize(id, k + 1), packets[k].size);
            ASSERT_EQ(file.GetSampleRenderingOffset(id, k + 1), uint64_t(packets[k].pts - packets[k].dts));
            ASSERT_EQ(file.GetSampleSync(id, k + 1), packets[k].key);
            // With the sync flag: the first key packet at or after it.
            uint32_t next = 0;
            for (uint32_t j = k; j < packets.size() && !next; j++)
                if (packets[j].key)
                    next = j + 1;
            ASSERT_EQ(file.GetSampleIdFromTime(id, uint64_t(packets[k].dts), true), next) << "packet " << k;
        }

        // The MPEG-4 audio object type, against ffprobe's profile name.
        if (std::string(entry) == "mp4a") {
            std::map<std::string, int> types = {{"Main", 1}, {"LC", 2}, {"SSR", 3}, {"LTP", 4}, {"HE-AAC", 5}};
            ASSERT_TRUE(types.count(s["profile"])) << s["profile"];
            EXPECT_EQ(file.GetTrackAudioMpeg4Type(id), types[s["profile"]]);
        }

        // Codec configurations: the bytes ffprobe reports as extradata.
        if (std::string(entry) == "mp4a" || std::string(entry) == "mp4v") {
            Bytes extradata = probeExtradata(path, i);
            uint8_t* config = nullptr;
            uint32_t size = 0;
            file.GetTrackESConfiguration(id, &config, &size);
            EXPECT_EQ(hex(config, size), hex(extradata));
            MP4ReleaseMemory(config);
        }
        if (std::string(entry) == "avc1") {
            // The avcC record: header, SPS count and sets, PPS count and sets.
            Bytes avcC = probeExtradata(path, i);
            ASSERT_GE(avcC.size(), 7u);
            std::vector<Bytes> sps, pps;
            size_t at = 5;
            for (int n = avcC[at++] & 0x1F; n > 0; n--) {
                size_t len = size_t(avcC[at]) << 8 | avcC[at + 1];
                sps.emplace_back(avcC.begin() + long(at + 2), avcC.begin() + long(at + 2 + len));
                at += 2 + len;
            }
            for (int n = avcC[at++]; n > 0; n--) {
                size_t len = size_t(avcC[at]) << 8 | avcC[at + 1];
                pps.emplace_back(avcC.begin() + long(at + 2), avcC.begin() + long(at + 2 + len));
                at += 2 + len;
            }
            uint8_t** seq = nullptr;
            uint32_t* seqSizes = nullptr;
            uint8_t** pict = nullptr;
            uint32_t* pictSizes = nullptr;
            file.GetTrackH264SeqPictHeaders(id, &seq, &seqSizes, &pict, &pictSizes);
            ASSERT_TRUE(seq && seqSizes && pict && pictSizes);
            for (size_t k = 0; k <= sps.size(); k++) {
                if (k == sps.size()) {
                    EXPECT_EQ(seq[k], nullptr);
                    EXPECT_EQ(seqSizes[k], 0u);
                } else {
                    EXPECT_EQ(hex(seq[k], seqSizes[k]), hex(sps[k]));
                }
            }
            for (size_t k = 0; k <= pps.size(); k++) {
                if (k == pps.size())
                    EXPECT_EQ(pict[k], nullptr);
                else
                    EXPECT_EQ(hex(pict[k], pictSizes[k]), hex(pps[k]));
            }
            for (size_t k = 0; seq[k]; k++)
                MP4ReleaseMemory(seq[k]);
            for (size_t k = 0; pict[k]; k++)
                MP4ReleaseMemory(pict[k]);
            std::free(seq);
            std::free(seqSizes);
            std::free(pict);
            std::free(pictSizes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AccessorFixture, ::testing::Values("tracks_h264_aac.mp4", "tracks_multi.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The fixture's file name: "h264_aac.mp4" gives "h264_aac_mp4".
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(Accessors, CountingAndFindingByType)
{
    std::string path = fixture("tracks_multi.mp4");  // mp4v, AAC LC, AAC LTP, AC-3, timed text
    MP4File file;
    file.Read(path.c_str());
    EXPECT_EQ(file.CountTracks(), 5u);
    EXPECT_EQ(file.CountTracks("video"), 1u);
    EXPECT_EQ(file.CountTracks("soun"), 3u);
    EXPECT_EQ(file.CountTracks("sbtl"), 1u);
    EXPECT_EQ(file.CountTracks("vide", 0x20), 1u);  // MPEG-4 visual
    EXPECT_EQ(file.CountTracks("vide", 0x21), 0u);
    // The AC-3 entry has no "esds" at either depth: it is not MPEG-4 audio,
    // and counting or finding by object type passes over it.
    EXPECT_EQ(file.CountTracks("soun", 0x40), 2u);
    EXPECT_EQ(file.FindTrackId(1, "soun", 0x40), file.FindTrackId(2));
    EXPECT_EQ(thrownText([&] { file.FindTrackId(2, "soun", 0x40); }),
              "Track index doesn't exist - track 2 type soun");

    EXPECT_EQ(file.FindTrackId(0, "audio"), file.FindTrackId(1));
    EXPECT_EQ(file.FindTrackId(2, "soun"), file.FindTrackId(3));
    EXPECT_EQ(thrownText([&] { file.FindTrackId(3, "soun"); }), "Track index doesn't exist - track 3 type soun");
    EXPECT_EQ(thrownText([&] { file.FindTrackId(9); }), "illegal array index: 9 of 5");

    // AAC LC is object type 2, LTP 4; MPEG-4 visual is not audio; AC-3 has no esds.
    EXPECT_EQ(file.GetTrackEsdsObjectTypeId(file.FindTrackId(0)), 0x20);
    EXPECT_EQ(file.GetTrackEsdsObjectTypeId(file.FindTrackId(1)), 0x40);
    EXPECT_EQ(file.GetTrackAudioMpeg4Type(file.FindTrackId(1)), 2);
    EXPECT_EQ(file.GetTrackAudioMpeg4Type(file.FindTrackId(2)), 4);
    EXPECT_EQ(file.GetTrackAudioMpeg4Type(file.FindTrackId(0)), 0);
    EXPECT_NE(thrownText([&] { file.GetTrackAudioMpeg4Type(file.FindTrackId(3)); }), "<none>");

    EXPECT_DOUBLE_EQ(file.GetTrackVideoFrameRate(file.FindTrackId(0)), 30.0);
    EXPECT_EQ(file.ConvertFromTrackDuration(file.FindTrackId(1), 48000, 1000), 1000u);

    // Not encrypted, no sample entry name for H.264 parameter sets.
    EXPECT_NE(thrownText([&] { file.IsIsmaCrypMediaTrack(file.FindTrackId(0)); }), "<none>");
    char format[8];
    EXPECT_FALSE(file.GetTrackMediaDataOriginalFormat(file.FindTrackId(0), format, 4));
    uint8_t** seq = reinterpret_cast<uint8_t**>(1);
    uint32_t* seqSizes = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSizes = nullptr;
    file.GetTrackH264SeqPictHeaders(file.FindTrackId(0), &seq, &seqSizes, &pict, &pictSizes);
    EXPECT_EQ(seq, nullptr);
}

// AAC configurations whose first bytes say type 2, 5, or 31 and then 33.
TEST(Accessors, AudioObjectTypeFromTheConfiguration)
{
    struct Case {
        uint8_t b0, b1;
        uint8_t type;
    } cases[] = {{0x12, 0x10, 2}, {0x2B, 0x92, 5}, {0xF8, 0x20, 33}};
    std::string original = fixture("tracks_h264_aac.mp4");
    Bytes config = probeExtradata(original, 1);
    ASSERT_GE(config.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EditFile edit(original);
        EditBox* stsd = edit.find("moov.trak[1].mdia.minf.stbl.stsd");
        ASSERT_TRUE(stsd);
        // The decoder-specific info descriptor (tag 5) of the esds.
        Bytes& p = stsd->payload;
        auto it = std::search(p.begin(), p.end(), config.begin(), config.end());
        ASSERT_NE(it, p.end());
        it[0] = c.b0;
        it[1] = c.b1;
        TempDir dir;
        std::string path = dir.file("aac.mp4");
        edit.save(path);
        MP4File file;
        file.Read(path.c_str());
        EXPECT_EQ(file.GetTrackAudioMpeg4Type(file.FindTrackId(1)), c.type);
    }
}

TEST(Accessors, TrackNameAndProfileLevels)
{
    TrackTables t;
    t.sizes = {1};
    t.stts = {{1, 10}};
    t.stsc = {{1, 1, 1}};
    Bytes movie = buildMovie({t});
    // Insert "udta.name" into the trak and an "iods" into the movie box.
    TempDir dir;
    std::string plain = dir.file("plain.mp4");
    writeFile(plain, movie);
    EditFile edit(plain);
    EditBox* trak = edit.find("moov.trak");
    ASSERT_TRUE(trak);
    EditBox udta;
    udta.type = "udta";
    udta.container = true;
    EditBox name;
    name.type = "name";
    name.payload = text("Commentary");
    udta.children.push_back(name);
    trak->children.push_back(udta);
    EditBox* moov = edit.find("moov");
    EditBox iods;
    iods.type = "iods";
    // Initial object descriptor (tag 0x10): id 1, no URL, then the OD,
    // scene, audio, visual and graphics profile levels.
    iods.payload = cat({be32(0), Bytes{0x10, 0x07, 0x00, 0x4F, 0x11, 0x22, 0x33, 0x44, 0x55}});
    moov->children.insert(moov->children.begin() + 1, iods);
    std::string path = dir.file("named.mp4");
    edit.save(path);

    MP4File file;
    file.Read(path.c_str());
    char* trackName = nullptr;
    ASSERT_TRUE(file.GetTrackName(1, &trackName));
    EXPECT_STREQ(trackName, "Commentary");
    MP4ReleaseMemory(trackName);
    EXPECT_EQ(file.GetODProfileLevel(), 0x11);
    EXPECT_EQ(file.GetSceneProfileLevel(), 0x22);
    EXPECT_EQ(file.GetAudioProfileLevel(), 0x33);
    EXPECT_EQ(file.GetVideoProfileLevel(), 0x44);
    EXPECT_EQ(file.GetGraphicsProfileLevel(), 0x55);

    MP4File unnamed;
    unnamed.Read(plain.c_str());
    EXPECT_FALSE(unnamed.GetTrackName(1, &trackName));
    EXPECT_EQ(thrownText([&] { unnamed.GetODProfileLevel(); }), "no such property - moov.iods.ODProfileLevelId");
    EXPECT_EQ(thrownText([&] { unnamed.GetSessionSdp(); }), "no such property - moov.udta.hnti.rtp .sdpText");
}

// An "avcC" whose tables hold an empty parameter set: every set is handed
// out, the empty one as a block of its own with size 0, so that the null
// entry still ends each list only after the last set and the caller, who
// releases the entries up to it, frees them all.
struct EmptyParameterSetCase {
    const char* name;
    std::vector<Bytes> sequenceSets;
    std::vector<Bytes> pictureSets;
};

class EmptyParameterSet : public ::testing::TestWithParam<EmptyParameterSetCase> {};

Bytes avcCPayload(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps)
{
    Bytes p = {1, 0x42, 0xC0, 0x1E, 0xFF, uint8_t(0xE0 | sps.size())};
    for (const Bytes& set : sps)
        p = cat({p, be16(uint16_t(set.size())), set});
    p.push_back(uint8_t(pps.size()));
    for (const Bytes& set : pps)
        p = cat({p, be16(uint16_t(set.size())), set});
    return p;
}

void expectSets(uint8_t** sets, uint32_t* sizes, const std::vector<Bytes>& want)
{
    ASSERT_NE(sets, nullptr);
    ASSERT_NE(sizes, nullptr);
    for (size_t i = 0; i < want.size(); i++) {
        ASSERT_NE(sets[i], nullptr) << "set " << i;
        EXPECT_EQ(Bytes(sets[i], sets[i] + sizes[i]), want[i]) << "set " << i;
    }
    EXPECT_EQ(sets[want.size()], nullptr);
    EXPECT_EQ(sizes[want.size()], 0u);
    for (size_t i = 0; sets[i]; i++)
        MP4ReleaseMemory(sets[i]);
    MP4ReleaseMemory(sets);
    MP4ReleaseMemory(sizes);
}

TEST_P(EmptyParameterSet, EndsNoListEarly)
{
    TrackTables t;
    t.handler = "vide";
    t.sizes = {1};
    t.stts = {{1, 10}};
    t.stsc = {{1, 1, 1}};
    TempDir dir;
    std::string plain = dir.file("plain.mp4");
    writeFile(plain, buildMovie({t}));
    EditFile edit(plain);
    EditBox* stsd = edit.find("moov.trak.mdia.minf.stbl.stsd");
    ASSERT_TRUE(stsd);
    Bytes avc1 = box("avc1", cat({zeros(6), be16(1), zeros(16), be16(16), be16(16), be32(0x480000), be32(0x480000),
                                  be32(0), be16(1), zeros(32), be16(24), be16(0xFFFF),
                                  box("avcC", avcCPayload(GetParam().sequenceSets, GetParam().pictureSets))}));
    stsd->payload = cat({be32(0), be32(1), avc1});
    std::string path = dir.file("avc.mp4");
    edit.save(path);

    MP4File file;
    file.Read(path.c_str());
    uint8_t** seq = nullptr;
    uint32_t* seqSizes = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSizes = nullptr;
    file.GetTrackH264SeqPictHeaders(1, &seq, &seqSizes, &pict, &pictSizes);
    expectSets(seq, seqSizes, GetParam().sequenceSets);
    expectSets(pict, pictSizes, GetParam().pictureSets);
}

const Bytes kSps = {0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x00, 0xA0, 0x47, 0xFE, 0xC8};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};

INSTANTIATE_TEST_SUITE_P(Sets, EmptyParameterSet,
                         ::testing::Values(EmptyParameterSetCase{"EmptySequenceSetFirst", {{}, kSps}, {kPps}},
                                           EmptyParameterSetCase{"EmptyPictureSetsAround", {kSps}, {{}, kPps, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::test::engine
