// The ISMA initial object descriptor built from parameters alone, with no
// file open: the scene stream first, then the object-descriptor stream whose
// inline OD update carries both media streams' ES descriptors whatever the
// profile levels say; and the interface's SDP line of it.
#include <gtest/gtest.h>

#include <cstring>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/util/array.h"
#include "tests/src/compliance/isma_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::isma;
using mp4::impl::MP4File;

// Arguments of one build, filled by position. The video and audio halves have the same three types
// in the same order, so swapping them would still compile and only show as wrong results.
struct Params {
    uint8_t videoProfile;
    uint32_t videoBitrate;
    std::vector<uint8_t> videoConfig;
    uint8_t audioProfile;
    uint32_t audioBitrate;
    std::vector<uint8_t> audioConfig;
};

std::vector<uint8_t> build(const Params& p)
{
    MP4File file;
    uint8_t* pBytes = nullptr;
    uint64_t numBytes = 0;
    // The call hands back its buffer through pBytes and numBytes. The bytes are copied into a
    // vector before the buffer is released, so callers own plain memory.
    file.BuildIsmaIodFromParams(p.videoProfile, p.videoBitrate, p.videoConfig.data(),
                                uint32_t(p.videoConfig.size()), p.audioProfile, p.audioBitrate,
                                p.audioConfig.data(), uint32_t(p.audioConfig.size()), &pBytes, &numBytes);
    std::vector<uint8_t> bytes(pBytes, pBytes + numBytes);
    MP4ReleaseMemory(pBytes);
    return bytes;
}

TEST(IsmaIodFromParams, StreamsAndLevels)
{
    const std::vector<uint8_t> videoConfig = unhex("000001b003000001b509");
    const std::vector<uint8_t> audioConfig = unhex("1210");
    // A profile of 0xFF drops that medium from the scene unit: "both" and "audio only" share the
    // bytes up to 056d, and with 0xFF for both the unit is empty.
    struct Case {
        const char* name;
        uint8_t videoProfile, audioProfile;
        const char* sceneUnit;
    } cases[] = {
        {"both", 0x03, 0x0F, "c0101281302a056d261041fc000001fc00000442822829f8"},
        {"audio only", 0xFF, 0x0F, "c0101281302a056dc0"},
        {"video only", 0x03, 0xFF, "c0101261041fc000001fc00000442822829f80"},
        {"neither", 0xFF, 0xFF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bitrates and configurations stay the same in every case and only the two profile bytes
        // vary, so the fixed expectations for the object-descriptor stream below show that it does
        // not depend on them.
        WalkedIod iod = walkIod(build({c.videoProfile, 800000, videoConfig, c.audioProfile, 96000, audioConfig}));
        EXPECT_EQ(iod.tag, 0x02);
        EXPECT_EQ(iod.visualProfile, c.videoProfile);
        EXPECT_EQ(iod.audioProfile, c.audioProfile);
        EXPECT_EQ(iod.odProfile, 0xFF);
        EXPECT_EQ(iod.sceneProfile, 0xFF);
        EXPECT_EQ(iod.graphicsProfile, 0xFF);
        ASSERT_EQ(iod.esds.size(), 2u);

        // The scene stream first; with no media its URL carries nothing.
        const WalkedEsd& scene = iod.esds[0];
        EXPECT_EQ(scene.esId, 201);
        EXPECT_EQ(scene.objectType, 2);
        EXPECT_EQ(scene.streamType, 3);
        EXPECT_EQ(hex(scene.decoderConfig), "000060");
        // afterPrefix records a failure when the prefix is missing, so even the "neither" case
        // must have a data URL, just with nothing after the comma.
        std::vector<uint8_t> unit = decodeBase64(afterPrefix(scene.url, "data:application/mpeg4-bifs-au;base64,"));
        EXPECT_EQ(hex(unit), c.sceneUnit);
        // The buffer size is that of the decoded unit, not of its base64 text: 24 bytes for
        // "both", 9 for "audio only", 0 for "neither".
        EXPECT_EQ(scene.bufferSize, unit.size());
        EXPECT_EQ(scene.slPredefined, 0);

        // The object-descriptor stream names both media streams always.
        const WalkedEsd& od = iod.esds[1];
        EXPECT_EQ(od.esId, 101);
        EXPECT_EQ(od.objectType, 1);
        EXPECT_EQ(od.streamType, 1);
        EXPECT_TRUE(od.decoderConfig.empty());
        std::vector<uint8_t> command = decodeBase64(afterPrefix(od.url, "data:application/mpeg4-od-au;base64,"));
        EXPECT_EQ(od.bufferSize, command.size());
        // The walked descriptors hold only offsets into command, so the same vector has to be
        // passed to walkEsd below.
        std::vector<WalkedOd> ods = walkODUpdate(command);
        ASSERT_EQ(ods.size(), 2u);
        // Audio comes first, then video. The expected buffer size is one second of the bitrate in
        // bytes: 96000 / 8 = 12000 and 800000 / 8 = 100000.
        struct Media {
            uint16_t odId, esId;
            uint8_t objectType, streamType;
            uint32_t bufferSize;
            const std::vector<uint8_t>* config;
        } media[] = {{10, 10, 0x40, 5, 96000 / 8, &audioConfig}, {20, 20, 0x20, 4, 800000 / 8, &videoConfig}};
        for (size_t i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ods[i].id, media[i].odId);
            ASSERT_EQ(ods[i].contents.size(), 1u);
            // walkEsd does not check the tag it is given, so a reference in place of a whole ES
            // descriptor has to be stopped here.
            ASSERT_EQ(ods[i].contents[0].tag, 0x03);
            WalkedEsd esd = walkEsd(command, ods[i].contents[0]);
            EXPECT_EQ(esd.esId, media[i].esId);
            EXPECT_EQ(esd.objectType, media[i].objectType);
            EXPECT_EQ(esd.streamType, media[i].streamType);
            EXPECT_EQ(esd.bufferSize, media[i].bufferSize);
            EXPECT_EQ(esd.decoderConfig, *media[i].config);
            EXPECT_TRUE(esd.url.empty());
        }
    }
}

TEST(IsmaIodFromParams, InterfaceLineCarriesTheSameDescriptor)
{
    const std::vector<uint8_t> videoConfig = unhex("000001b008000001b5");
    const std::vector<uint8_t> audioConfig = unhex("1190");
    std::vector<uint8_t> expected = build({0x08, 500000, videoConfig, 0x0F, 64000, audioConfig});

    char* line = MP4MakeIsmaSdpIod(0x08, 500000, videoConfig.data(), uint32_t(videoConfig.size()), 0x0F, 64000,
                                   audioConfig.data(), uint32_t(audioConfig.size()));
    ASSERT_NE(line, nullptr);
    std::string text = line;
    MP4ReleaseMemory(line);
    const std::string prefix = "a=mpeg4-iod: \"data:application/mpeg4-iod;base64,";
    // This check comes first because it also proves the text is not empty, which back() needs. The
    // closing quote checked next is the one character cut off before decoding.
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    ASSERT_EQ(text.back(), '"') << "the line carries no line end: " << text;
    EXPECT_EQ(decodeBase64(text.substr(prefix.size(), text.size() - prefix.size() - 1)), expected);
}

TEST(IsmaIodFromParams, NoConfigurationsAtAll)
{
    // Null configurations of length 0 give empty decoder-specific
    // information, not a failure.
    char* line = MP4MakeIsmaSdpIod(0xFF, 0, nullptr, 0, 0xFF, 0, nullptr, 0);
    ASSERT_NE(line, nullptr);
    // The walk copies what it keeps, so the line can be released before the assertions, and a
    // failing one leaks nothing.
    WalkedIod iod = walkIod(iodOfSdp(line));
    MP4ReleaseMemory(line);
    ASSERT_EQ(iod.esds.size(), 2u);
    std::vector<uint8_t> command =
        decodeBase64(afterPrefix(iod.esds[1].url, "data:application/mpeg4-od-au;base64,"));
    for (const WalkedOd& od : walkODUpdate(command)) {
        ASSERT_EQ(od.contents.size(), 1u);
        // walkEsd leaves this empty both when the decoder-specific descriptor is absent and when
        // its length is 0, so either form passes.
        EXPECT_TRUE(walkEsd(command, od.contents[0]).decoderConfig.empty());
    }
}

}  // namespace
