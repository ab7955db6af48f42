// The "esds" and "iods" boxes of files made by ffmpeg (AAC, MPEG-4 Visual,
// MP3): each read into its descriptors and written back byte for byte, and
// the decoder configuration checked against what ffprobe reports.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/src/descriptor/descriptors_support.h"

namespace vantrel::test::descriptors {
namespace {

// Cuts single descriptor boxes out of fixture movies and loads each as a file of its own, so that
// the fields the library reads can be set against the raw bytes and against ffprobe. A separate
// box walk supplies the bytes, and a small parser of ffprobe's text supplies codec, rate, channels
// and extradata. The decoder configuration test pairs the two lists by index, so both must stay in
// file order and be filtered to the same streams. The last test opens a whole movie instead and
// reaches the fields by path.
const char* const kFixtures[] = {"desc_mpeg4_aac.mp4", "desc_aac_mono48k.m4a", "desc_mp3.mp4", "aac_plain.m4a",
                                 "h264_aac.mp4"};

struct DescriptorBox {
    std::string type;
    Bytes bytes;  // the whole box
};

// The esds and iods boxes of a file in file order, found by the independent walker.
std::vector<DescriptorBox> DescriptorBoxes(const std::string& path)
{
    Bytes data = readFile(path);
    std::vector<DescriptorBox> out;
    for (const WalkedBox& b : walkBoxes(path)) {
        if (b.type != "esds" && b.type != "iods")
            continue;
        // The slice keeps the box header, because the tests load it as a complete file and compare
        // it whole. It is a copy, so it outlives data.
        out.push_back({b.type, Bytes(data.begin() + long(b.offset), data.begin() + long(b.offset + b.size))});
    }
    return out;
}

// The zeros and the empty extradata stay when ffprobe prints no such line for a stream, as with
// the sample rate of a video stream.
struct ProbedStream {
    std::string codec;
    std::string profile;
    int sampleRate = 0;
    int channels = 0;
    Bytes extradata;
};

// ffprobe's streams with their decoder configuration bytes.
std::vector<ProbedStream> Probe(const std::string& path)
{
    // With -show_streams, -show_data is what makes ffprobe print the extradata as a hex dump.
    CommandResult r = run({"ffprobe", "-v", "error", "-show_streams", "-show_data", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<ProbedStream> streams;
    std::istringstream in(r.out);
    std::string line;
    bool inExtradata = false;
    while (std::getline(in, line)) {
        if (line == "[STREAM]") {
            streams.emplace_back();
            inExtradata = false;
            continue;
        }
        // Text before the first [STREAM] belongs to no stream, and back() on an empty vector would
        // be undefined.
        if (streams.empty())
            continue;
        ProbedStream& s = streams.back();
        // extradata= is followed by hex dump lines "00000000: 1188 56e5 00   ..V.."
        if (inExtradata && line.size() > 10 && line[8] == ':') {
            // The hex groups start at column 10, after eight offset digits, a colon and a space,
            // and end at the double space before the character column. Without a double space the
            // count is still huge, and substr cuts it at the end of the line.
            std::string groups = line.substr(10, line.find("  ", 10) - 10);
            Bytes part = unhex(groups);
            s.extradata.insert(s.extradata.end(), part.begin(), part.end());
            continue;
        }
        // The first line that is not a dump line ends the dump, so later text with a colon in
        // column 8 is not taken for hex.
        inExtradata = false;
        auto value = [&](const char* key) -> const char* {
            size_t n = std::strlen(key);
            // The '=' must follow the key directly, so a longer key with the same beginning does
            // not match. For "codec_name=aac" n is 10 and the result points at "aac". An empty
            // value still gives a non-null pointer, which is all the extradata branch needs. The
            // pointer reaches into line and is good only until the next getline.
            return line.compare(0, n, key) == 0 && line.size() > n && line[n] == '=' ? line.c_str() + n + 1 : nullptr;
        };
        if (const char* v = value("codec_name"))
            s.codec = v;
        else if (const char* v = value("profile"))
            s.profile = v;
        else if (const char* v = value("sample_rate"))
            s.sampleRate = std::atoi(v);
        else if (const char* v = value("channels"))
            s.channels = std::atoi(v);
        else if (value("extradata"))
            inExtradata = true;
    }
    return streams;
}

TEST(DescriptorFiles, EsdsAndIodsWriteBackByteForByte)
{
    uint32_t seen = 0;
    for (const char* name : kFixtures) {
        for (const DescriptorBox& b : DescriptorBoxes(fixture(name))) {
            SCOPED_TRACE(std::string(name) + " " + b.type);
            BytesFile f(b.bytes);
            ASSERT_EQ(f.read(), "");
            MP4Atom* atom = f.root()->GetChildAtom(0);
            MP4Property* list = atom->GetProperty(2);
            ASSERT_EQ(list->GetType(), DescriptorProperty);
            EXPECT_EQ(list->GetCount(), 1u);
            // The lengths must come back in the width they were stored in, since a shorter
            // encoding of the same value would already change the bytes.
            EXPECT_EQ(hex(writeToMemory(f.file(), atom)), hex(b.bytes));
            seen++;
        }
    }
    // Without this count the test would pass when no box is found at all. Four files with one box
    // and one with three give 4 + 3 = 7.
    EXPECT_GE(seen, 7u);  // every fixture has at least one, the MPEG-4 Visual file three
}

TEST(DescriptorFiles, DecoderConfigurationAgreesWithFfprobe)
{
    // Indexed by the four-bit rate index of the AAC configuration: 3 is 48000, 4 is 44100.
    static const int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        std::vector<ProbedStream> streams;
        for (const ProbedStream& s : Probe(fixture(name))) {
            // H.264 video has no esds box, so in h264_aac.mp4 it would leave two streams facing
            // one box.
            if (s.codec == "aac" || s.codec == "mpeg4" || s.codec == "mp3")
                streams.push_back(s);
        }
        std::vector<DescriptorBox> boxes;
        for (DescriptorBox& b : DescriptorBoxes(fixture(name))) {
            if (b.type == "esds")
                boxes.push_back(std::move(b));
        }
        // This has to stop the test, because the loop below uses the box index on streams.
        ASSERT_EQ(boxes.size(), streams.size());
        for (size_t i = 0; i < boxes.size(); i++) {
            const ProbedStream& s = streams[i];
            SCOPED_TRACE(s.codec);
            BytesFile f(boxes[i].bytes);
            ASSERT_EQ(f.read(), "");
            MP4File& file = f.file();
            uint64_t objectType = file.GetIntegerProperty("esds.decConfigDescr.objectTypeId");
            uint64_t streamType = file.GetIntegerProperty("esds.decConfigDescr.streamType");
            EXPECT_EQ(file.GetIntegerProperty("esds.slConfigDescr.predefined"), 2u);
            if (s.codec == "mp3") {
                EXPECT_EQ(objectType, 0x6Bu);
                EXPECT_EQ(streamType, 5u);
                MP4Property* p = nullptr;
                EXPECT_FALSE(file.FindProperty("esds.decConfigDescr.decSpecificInfo.info", &p));
                EXPECT_TRUE(s.extradata.empty());
                continue;
            }
            uint8_t* info = nullptr;
            uint32_t size = 0;
            file.GetBytesProperty("esds.decConfigDescr.decSpecificInfo.info", &info, &size);
            // The library hands out a buffer that the caller must free, so the bytes are copied
            // before the release.
            Bytes config(info, info + size);
            MP4ReleaseMemory(info);
            EXPECT_EQ(hex(config), hex(s.extradata));
            if (s.codec == "mpeg4") {
                EXPECT_EQ(objectType, 0x20u);
                EXPECT_EQ(streamType, 4u);
                continue;
            }
            // AAC: the audio object type, rate and channels of the configuration.
            EXPECT_EQ(objectType, 0x40u);
            EXPECT_EQ(streamType, 5u);
            ASSERT_GE(config.size(), 2u);
            // Five bits of object type, four of rate index across the byte border, then four of
            // channels. For the bytes 12 10: 0x12 >> 3 is 2, (2 << 1) | 0 is 4, which is 44100 Hz,
            // and (0x10 >> 3) & 0xF is 2 channels.
            int objectTypeOfAudio = config[0] >> 3;
            int rateIndex = ((config[0] & 7) << 1) | (config[1] >> 7);
            int channelConfig = (config[1] >> 3) & 0xF;
            EXPECT_EQ(objectTypeOfAudio, 2);
            EXPECT_EQ(s.profile, "LC");
            ASSERT_LT(rateIndex, 13);
            EXPECT_EQ(kSampleRates[rateIndex], s.sampleRate);
            EXPECT_EQ(channelConfig, s.channels);
        }
    }
}

TEST(DescriptorFiles, InitialObjectDescriptorFieldsAreThoseOnFile)
{
    std::vector<DescriptorBox> boxes = DescriptorBoxes(fixture("desc_mpeg4_aac.mp4"));
    ASSERT_FALSE(boxes.empty());
    ASSERT_EQ(boxes[0].type, "iods");
    const Bytes& b = boxes[0].bytes;
    // box header, version and flags, tag 0x10 with a four-byte length, then
    // the id and flags (2 bytes) and the five profile levels
    ASSERT_EQ(b.size(), 24u);
    // 8 bytes of header, 4 of version and flags, 1 of tag, 4 of length, 2 of id and flags and 5 of
    // levels make 24. The tag is therefore at 12, the id at 17 and the levels at 19 to 23.
    ASSERT_EQ(b[12], 0x10);
    BytesFile f(b);
    ASSERT_EQ(f.read(), "");
    MP4File& file = f.file();
    // The id has ten bits: all of byte 17 and the top two of byte 18. For 00 4f that is 0x4f >> 6
    // = 1, and the next bit, the URL flag, is 0.
    EXPECT_EQ(file.GetIntegerProperty("iods.objectDescriptorId"), uint64_t((b[17] << 2) | (b[18] >> 6)));
    EXPECT_EQ(file.GetIntegerProperty("iods.URLFlag"), uint64_t((b[18] >> 5) & 1));
    const char* const levels[] = {"iods.ODProfileLevelId", "iods.sceneProfileLevelId", "iods.audioProfileLevelId",
                                  "iods.visualProfileLevelId", "iods.graphicsProfileLevelId"};
    // The names must stand in the order of the bytes, since levels[i] is compared with byte 19 +
    // i.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(file.GetIntegerProperty(levels[i]), b[19 + i]) << levels[i];
}

TEST(DescriptorFiles, FieldsAreReachedByPathsFromTheMovie)
{
    MP4File file;
    file.Open(fixture("desc_mpeg4_aac.mp4").c_str(), mp4::platform::io::MODE_READ);
    ASSERT_EQ(thrownText([&] { file.ReadFromFile(); }), "<none>");
    EXPECT_EQ(file.GetIntegerProperty("moov.trak[0].mdia.minf.stbl.stsd.mp4v.esds.decConfigDescr.objectTypeId"),
              0x20u);
    EXPECT_EQ(file.GetIntegerProperty("moov.trak[1].mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.objectTypeId"),
              0x40u);
    // The * takes the place of the sample entry's name, which is mp4a in this track.
    EXPECT_EQ(file.GetIntegerProperty("moov.trak[1].mdia.minf.stbl.stsd.*.esds.slConfigDescr.predefined"), 2u);
    EXPECT_EQ(file.GetIntegerProperty("moov.iods.objectDescriptorId"), 1u);
}

}  // namespace
}  // namespace vantrel::test::descriptors
