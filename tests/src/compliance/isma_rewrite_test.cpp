// The ISMA rewriting of a whole file: the object-descriptor and scene tracks
// it adds with their one sample each, the profile levels, the session SDP
// text whose initial object descriptor decodes and re-parses (by an
// independent walk and by our own descriptor reader), files it refuses, and
// failures that must leave the log, the file's I/O and every track's
// descriptors as they were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "mp4/mp4.h"
#include "src/box/atoms.h"
#include "src/descriptor/mpeg4_descriptors.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "tests/src/compliance/isma_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::isma;
using mp4::impl::Exception;
using mp4::impl::MP4File;

// Runs fn and gives the message of the library exception it throws, or
// "<nothing thrown>".
std::string failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (Exception* x) {
        std::string what = x->what;
        delete x;
        return what;
    }
    return "<nothing thrown>";
}

// A file read back after the rewrite, with what the tests look at.
struct Rewritten {
    std::unique_ptr<MP4File> file = std::make_unique<MP4File>();

    explicit Rewritten(const std::string& path) { file->Read(path.c_str()); }

    uint32_t trackOf(const char* type)
    {
        return file->CountTracks(type) ? file->FindTrackId(0, type) : 0;
    }
    std::vector<uint8_t> sample(uint32_t trackId, uint32_t sampleId)
    {
        uint8_t* p = nullptr;
        uint32_t n = 0;
        file->ReadSample(trackId, sampleId, &p, &n);
        std::vector<uint8_t> bytes(p, p + n);
        MP4ReleaseMemory(p);
        return bytes;
    }
    uint64_t value(const char* path) { return file->GetIntegerProperty(path); }
    uint64_t trackValue(uint32_t trackId, const char* path) { return file->GetTrackIntegerValue(trackId, path); }
};

void rewrite(const std::string& path, bool complianceLine)
{
    MP4File file;
    ASSERT_TRUE(file.Modify(path.c_str()));
    file.MakeIsmaCompliant(complianceLine);
    file.Close();
}

TEST(IsmaRewrite, AudioOnlyFileGetsBothSystemsTracksAndAOneLineSdp)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_aac.m4a");
    std::string audioBefore = packetSums(path, "0:a");

    {
        LogCapture log;
        rewrite(path, false);
        // No video and no scene track were there: both lookups are
        // reported, and the rewrite goes on.
        EXPECT_TRUE(log.contains("Track index doesn't exist - track 0 type vide")) << log.all();
        EXPECT_TRUE(log.contains("Track index doesn't exist - track 0 type sdsm")) << log.all();
    }

    Rewritten r(path);
    uint32_t audio = r.trackOf("soun");
    uint32_t od = r.trackOf("odsm");
    uint32_t scene = r.trackOf("sdsm");
    ASSERT_NE(od, 0u);
    ASSERT_NE(scene, 0u);
    EXPECT_EQ(r.file->GetNumberOfTracks(), 3u);

    // One OD update naming the audio stream (object descriptor 10) by its
    // place in the object-descriptor track's references.
    EXPECT_EQ(r.file->GetTrackNumberOfSamples(od), 1u);
    EXPECT_EQ(hex(r.sample(od, 1)), "018080800e118080800902" "9f0f808080020001");
    EXPECT_EQ(r.trackValue(od, "tref.mpod.entries[0].trackId"), audio);
    EXPECT_EQ(r.trackValue(od, "tref.mpod.entries[1].trackId"), scene);
    // The scene: the audio-only unit, with its decoder configuration.
    EXPECT_EQ(r.file->GetTrackNumberOfSamples(scene), 1u);
    EXPECT_EQ(hex(r.sample(scene, 1)), "c0101281302a056dc0");
    EXPECT_EQ(r.trackValue(scene, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.objectTypeId"), 2u);
    EXPECT_EQ(r.trackValue(scene, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType"), 3u);

    EXPECT_EQ(r.value("moov.iods.audioProfileLevelId"), 0x0Fu);
    for (const char* path : {"moov.iods.ODProfileLevelId", "moov.iods.sceneProfileLevelId",
                             "moov.iods.graphicsProfileLevelId", "moov.iods.visualProfileLevelId"})
        EXPECT_EQ(r.value(path), 0xFFu) << path;

    std::string sdp = r.file->GetSessionSdp();
    EXPECT_EQ(sdp.find("a=mpeg4-iod: \"data:application/mpeg4-iod;base64,"), 0u) << sdp;
    EXPECT_EQ(sdp.find("\r\n"), sdp.size() - 2) << "one line: " << sdp;

    // The media is as it was, and ffprobe opens the whole file.
    EXPECT_EQ(packetSums(path, "0:a"), audioBefore);
    EXPECT_EQ(run({"ffprobe", "-v", "error", path}).exitCode, 0);
}

TEST(IsmaRewrite, IodOfTheSdpCarriesBothSystemsStreamsInline)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_mpeg4_aac.mp4");
    std::vector<uint8_t> audioConfig;
    std::vector<uint8_t> videoConfig;
    {
        Rewritten before(path);
        uint8_t* p = nullptr;
        uint32_t n = 0;
        before.file->GetTrackESConfiguration(before.trackOf("soun"), &p, &n);
        audioConfig.assign(p, p + n);
        MP4ReleaseMemory(p);
        before.file->GetTrackESConfiguration(before.trackOf("vide"), &p, &n);
        videoConfig.assign(p, p + n);
        MP4ReleaseMemory(p);
    }
    rewrite(path, true);

    Rewritten r(path);
    uint32_t audio = r.trackOf("soun");
    uint32_t video = r.trackOf("vide");
    uint32_t od = r.trackOf("odsm");
    uint32_t scene = r.trackOf("sdsm");

    std::string sdp = r.file->GetSessionSdp();
    EXPECT_EQ(sdp.find("a=isma-compliance:1,1.0,1\r\na=mpeg4-iod: \"data:application/mpeg4-iod;base64,"), 0u)
        << sdp;
    std::vector<uint8_t> iodBytes = iodOfSdp(sdp);
    WalkedIod iod = walkIod(iodBytes);
    EXPECT_EQ(iod.tag, 0x02);
    EXPECT_EQ(iod.objectDescriptorId, 1u);
    EXPECT_EQ(iod.audioProfile, 0x0F);
    EXPECT_EQ(iod.visualProfile, 0x01) << "the level of the video configuration (00 00 01 B0 01)";
    EXPECT_EQ(iod.odProfile, 0xFF);
    ASSERT_EQ(iod.esds.size(), 2u);

    // The object-descriptor stream first: its access unit is an OD update
    // carrying the media's whole ES descriptors.
    const WalkedEsd& odEsd = iod.esds[0];
    EXPECT_EQ(odEsd.esId, od);
    EXPECT_EQ(odEsd.objectType, 1);
    EXPECT_EQ(odEsd.streamType, 1);
    EXPECT_EQ(odEsd.slPredefined, 1);
    std::vector<uint8_t> odUnit = decodeBase64(afterPrefix(odEsd.url, "data:application/mpeg4-od-au;base64,"));
    EXPECT_EQ(odEsd.bufferSize, odUnit.size());
    std::vector<WalkedOd> ods = walkODUpdate(odUnit);
    ASSERT_EQ(ods.size(), 2u);
    struct Expected {
        uint16_t odId;
        uint32_t trackId;
        uint8_t objectType;
        const std::vector<uint8_t>* config;
    } expected[] = {{10, audio, 0x40, &audioConfig}, {20, video, 0x20, &videoConfig}};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ods[i].id, expected[i].odId);
        ASSERT_EQ(ods[i].contents.size(), 1u);
        ASSERT_EQ(ods[i].contents[0].tag, 0x03);
        WalkedEsd media = walkEsd(odUnit, ods[i].contents[0]);
        EXPECT_EQ(media.esId, expected[i].trackId);
        EXPECT_EQ(media.objectType, expected[i].objectType);
        EXPECT_EQ(media.decoderConfig, *expected[i].config);
        EXPECT_EQ(media.slPredefined, 0) << "an explicit sync layer inline";
    }

    // Then the scene stream with the audio-and-video unit.
    const WalkedEsd& sceneEsd = iod.esds[1];
    EXPECT_EQ(sceneEsd.esId, scene);
    EXPECT_EQ(sceneEsd.objectType, 2);
    EXPECT_EQ(sceneEsd.streamType, 3);
    EXPECT_EQ(hex(sceneEsd.decoderConfig), "000060");
    std::vector<uint8_t> sceneUnit =
        decodeBase64(afterPrefix(sceneEsd.url, "data:application/mpeg4-bifs-au;base64,"));
    EXPECT_EQ(hex(sceneUnit), "c0101281302a056d261041fc000001fc00000442822829f8");
    EXPECT_EQ(sceneEsd.bufferSize, sceneUnit.size());

    // Our own reader takes the same bytes as an initial object descriptor.
    mp4::impl::MP4Atom holder(*r.file);
    mp4::impl::MP4IODescriptor parsed(holder);
    parsed.SetTag(0x02);
    mp4::impl::MP4Property* pEsIds = nullptr;
    ASSERT_TRUE(parsed.FindProperty("esIds", &pEsIds));
    static_cast<mp4::impl::MP4DescriptorProperty*>(pEsIds)->SetTags(0x03);
    r.file->EnableMemoryBuffer(iodBytes.data(), iodBytes.size());
    parsed.Read(*r.file);
    r.file->DisableMemoryBuffer();
    mp4::impl::MP4Property* pUrl = nullptr;
    ASSERT_TRUE(parsed.FindProperty("esIds[1].URL", &pUrl));
    EXPECT_EQ(std::string(static_cast<mp4::impl::MP4StringProperty*>(pUrl)->GetValue()), sceneEsd.url);

    // The OD track's own sample names both media streams by reference.
    EXPECT_EQ(hex(r.sample(od, 1)),
              "018080801c"
              "118080800902" "9f0f808080020001"
              "118080800905" "1f0f808080020002");

    // The media's descriptors are back to the file form.
    for (uint32_t track : {audio, video}) {
        EXPECT_EQ(r.trackValue(track, "mdia.minf.stbl.stsd.*.esds.ESID"), 0u) << track;
        EXPECT_EQ(r.trackValue(track, "mdia.minf.stbl.stsd.*.esds.slConfigDescr.predefined"), 2u) << track;
    }
}

TEST(IsmaRewrite, VisualProfileLevel)
{
    struct Case {
        const char* fixture;
        uint8_t level;
    } cases[] = {
        {"isma_mpeg4_aac.mp4", 0x01},       // no iods: the byte after 00 00 01 B0 in the configuration
        {"isma_mpeg4_aac_iods.mp4", 0xF5},  // the level the iods box names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        std::string path = copyFixture(dir, c.fixture);
        {
            LogCapture log(MP4_LOG_VERBOSE4);
            rewrite(path, true);
            // The level is looked for without a word about a missing box.
            EXPECT_FALSE(log.contains("no such property - moov.iods")) << log.all();
            EXPECT_EQ(MP4GetLogVerbosity(), MP4_LOG_VERBOSE4);
        }
        Rewritten r(path);
        EXPECT_EQ(r.value("moov.iods.visualProfileLevelId"), c.level);
        EXPECT_EQ(walkIod(iodOfSdp(r.file->GetSessionSdp())).visualProfile, c.level);
    }
}

TEST(IsmaRewrite, MediaPacketsAreUnchanged)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_mpeg4_aac.mp4");
    std::string video = packetSums(path, "0:v");
    std::string audio = packetSums(path, "0:a");
    rewrite(path, true);
    EXPECT_EQ(packetSums(path, "0:v"), video);
    EXPECT_EQ(packetSums(path, "0:a"), audio);
    CommandResult decoded = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v", "-map", "0:a",
                                 "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.err, "");
}

TEST(IsmaRewrite, OtherMediaIsRefusedAndLeftAsItIs)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_h264_aac.mp4");
    MP4File file;
    ASSERT_TRUE(file.Modify(path.c_str()));
    uint32_t tracks = file.GetNumberOfTracks();
    {
        LogCapture log;
        file.MakeIsmaCompliant(true);
        EXPECT_TRUE(log.contains("MakeIsmaCompliant: \"" + path +
                                 "\": can't make ISMA compliant when file contains an avc1 track"))
            << log.all();
    }
    EXPECT_EQ(file.GetNumberOfTracks(), tracks);
    EXPECT_EQ(file.FindAtom("moov.udta.hnti"), nullptr);
    EXPECT_EQ(file.FindAtom("moov.iods"), nullptr);
    file.Close();
}

TEST(IsmaRewrite, SecondRewriteOfTheSameObjectChangesNothing)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_aac.m4a");
    MP4File file;
    ASSERT_TRUE(file.Modify(path.c_str()));
    file.MakeIsmaCompliant(false);
    uint32_t tracks = file.GetNumberOfTracks();
    std::string sdp = file.GetSessionSdp();
    file.MakeIsmaCompliant(true);
    EXPECT_EQ(file.GetNumberOfTracks(), tracks);
    EXPECT_EQ(std::string(file.GetSessionSdp()), sdp);
    file.Close();
}

TEST(IsmaRewrite, EarlierSystemsTracksAreReplaced)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_aac.m4a");
    rewrite(path, false);
    // A new file object knows nothing of the first rewrite.
    rewrite(path, true);
    Rewritten r(path);
    EXPECT_EQ(r.file->CountTracks("odsm"), 1u);
    EXPECT_EQ(r.file->CountTracks("sdsm"), 1u);
    EXPECT_EQ(r.file->GetNumberOfTracks(), 3u);
    EXPECT_EQ(std::string(r.file->GetSessionSdp()).find("a=isma-compliance:1,1.0,1\r\n"), 0u);
    EXPECT_EQ(walkIod(iodOfSdp(r.file->GetSessionSdp())).esds.size(), 2u);
}

TEST(IsmaRewrite, ReadOnlyFileIsRefusedByTheWriteGuard)
{
    MP4File file;
    file.Read(fixture("isma_aac.m4a").c_str());
    EXPECT_EQ(failureOf([&] { file.MakeIsmaCompliant(true); }), "operation not permitted in read mode");
    EXPECT_EQ(file.GetNumberOfTracks(), 1u);
}

// ffmpeg's usual MPEG-4 Visual configuration (its encoder name included) is
// too long for the inline OD command's data URL, a URL of at most 255 bytes.
// The rewrite then fails late: while the OD track's decoder configuration is
// borrowed by the descriptor being written and the media descriptors are in
// their inline form.
class IsmaRewriteFailure : public ::testing::Test {
protected:
    void SetUp() override { path = copyFixture(dir, "isma_long_video_config.mp4"); }

    TempDir dir;
    std::string path;
};

TEST_F(IsmaRewriteFailure, LeavesVerbosityIoAndDescriptorsAsTheyWere)
{
    std::string videoBefore = packetSums(path, "0:v");
    std::string audioBefore = packetSums(path, "0:a");
    MP4SetLogVerbosity(MP4_LOG_INFO);
    {
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        std::string failure = failureOf([&] { file.MakeIsmaCompliant(true); });
        EXPECT_EQ(failure.rfind("Length is ", 0), 0u) << failure;

        EXPECT_EQ(MP4GetLogVerbosity(), MP4_LOG_INFO);
        EXPECT_FALSE(file.IsMemoryBufferEnabled());
        // The OD track keeps its own decoder configuration (not freed with
        // the descriptor that borrowed it), and the media descriptor is back
        // in its file form.
        uint32_t od = file.GetODTrackId();
        ASSERT_NE(od, 0u);
        EXPECT_EQ(file.GetTrackIntegerValue(od, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.objectTypeId"), 1u);
        EXPECT_EQ(file.GetTrackIntegerValue(od, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType"), 1u);
        for (const char* type : {"vide", "soun"}) {
            uint32_t track = file.FindTrackId(0, type);
            EXPECT_EQ(file.GetTrackIntegerValue(track, "mdia.minf.stbl.stsd.*.esds.ESID"), 0u) << type;
            EXPECT_EQ(file.GetTrackIntegerValue(track, "mdia.minf.stbl.stsd.*.esds.slConfigDescr.predefined"), 2u)
                << type;
        }

        // What was done so far stays and is written like any change.
        file.Close();
    }
    MP4SetLogVerbosity(MP4_LOG_WARNING);
    EXPECT_EQ(packetSums(path, "0:v"), videoBefore);
    EXPECT_EQ(packetSums(path, "0:a"), audioBefore);
    Rewritten r(path);
    EXPECT_EQ(r.file->CountTracks("odsm"), 1u);
}

TEST_F(IsmaRewriteFailure, ThroughTheInterfaceLeavesTheFileReadable)
{
    std::string videoBefore = packetSums(path, "0:v");
    std::vector<uint8_t> before = readFile(path);
    {
        LogCapture log(MP4_LOG_INFO);
        EXPECT_FALSE(MP4MakeIsmaCompliant(path.c_str(), true));
        EXPECT_TRUE(log.contains("Length is ")) << log.all();
        EXPECT_EQ(MP4GetLogVerbosity(), MP4_LOG_INFO);
    }
    // The failed rewrite was not finished: the file keeps its old movie,
    // and all it has gained is what was appended after its end.
    std::vector<uint8_t> after = readFile(path);
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(packetSums(path, "0:v"), videoBefore);
    Rewritten r(path);
    EXPECT_EQ(r.file->GetNumberOfTracks(), 2u);
}

}  // namespace
