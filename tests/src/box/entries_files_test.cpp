// Sample entries of real files made by ffmpeg: they are read by their own
// classes, written back byte for byte, and the values they hold agree with
// what ffprobe reads from the same streams.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// A fixture read into a tree.
class FixtureFile {
public:
    explicit FixtureFile(const char* name) : path_(fixture(name))
    {
        file_.Open(path_.c_str(), mp4::platform::io::MODE_READ);
        error_ = thrownText([&] { file_.ReadFromFile(); });
    }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    MP4File& file() { return file_; }
    MP4Atom* root() { return file_.FindAtom(nullptr); }

    // The sample description box of each track, in track order.
    std::vector<MP4Atom*> sampleDescriptions()
    {
        std::vector<MP4Atom*> all;
        // Asks for moov.trak[0], moov.trak[1] and so on until a track is missing. A track without
        // a sample description still adds its null pointer, so index i in the result stays track
        // i; the callers check for null.
        for (uint32_t i = 0;; i++) {
            std::string trak = "moov.trak[" + std::to_string(i) + "]";
            if (!file_.FindAtom(trak.c_str()))
                break;
            all.push_back(file_.FindAtom((trak + ".mdia.minf.stbl.stsd").c_str()));
        }
        return all;
    }

private:
    std::string path_;
    MP4File file_;
    std::string error_;
};

MP4Property* findProperty(MP4Atom* atom, const std::string& name)
{
    // The search path starts with the atom's own type, so "width" on an "avc1" entry becomes
    // "avc1.width". The type is taken as exactly four characters. A name that is not found gives
    // null, which the callers use to test for absence.
    MP4Property* p = nullptr;
    std::string path = std::string(atom->GetType(), 4) + "." + name;
    return atom->FindProperty(path.c_str(), &p) ? p : nullptr;
}

uint64_t integer(MP4Atom* atom, const std::string& name)
{
    // A missing field records a failure and reads as 0, so the test goes on instead of crashing.
    // The cast is unchecked: the name must belong to an integer property.
    MP4Property* p = findProperty(atom, name);
    EXPECT_NE(p, nullptr) << atom->GetType() << "." << name;
    return p ? static_cast<MP4IntegerProperty*>(p)->GetValue() : 0;
}

Bytes bytesOf(MP4Atom* atom, const std::string& name)
{
    MP4Property* p = findProperty(atom, name);
    EXPECT_NE(p, nullptr) << atom->GetType() << "." << name;
    return p ? bytesValue(static_cast<MP4BytesProperty*>(p)) : Bytes{};
}

// ---- Writing back ------------------------------------------------------------------------

// Files whose every top-level box but the media data writes back unchanged.
const char* const kWholeFiles[] = {
    "ac3_stereo.mp4", "ac3_51.mp4",        "alac.m4a",         "mpeg4_aac.mp4",
    "h263.3gp",       "h264_baseline.mp4", "h264_high422.mp4",
};
// Files whose sample descriptions write back unchanged (QuickTime movies among them).
const char* const kDescriptionFiles[] = {
    "ac3_stereo.mp4",   "ac3_51.mp4",    "alac.m4a",         "mpeg4_aac.mp4", "h263.3gp",
    "h264_baseline.mp4", "h264_high422.mp4", "h264_aac.mp4", "h264_aac.mov",  "h264_main.mov",
    "pcm_twos.mov",     "pcm_sowt_51.mov", "ima4.mov",       "alac.mov",      "alac_96k.mov",
};

class EntriesWriteBack : public ::testing::TestWithParam<const char*> {};

TEST_P(EntriesWriteBack, TopLevelBoxesAreTheSameBytes)
{
    FixtureFile f(GetParam());
    ASSERT_EQ(f.error(), "<none>");
    // The file is read a second time as plain bytes, independent of the parser, to have something
    // to compare the written boxes with.
    Bytes original = readFile(f.path());
    bool sawMoov = false;
    MP4Atom* root = f.root();
    for (uint32_t i = 0; i < root->GetNumberOfChildAtoms(); i++) {
        MP4Atom* atom = root->GetChildAtom(i);
        std::string type(atom->GetType(), 4);
        // The media data is left out of the comparison; the boxes around it are what the classes
        // parse and write.
        if (type == "mdat")
            continue;
        sawMoov |= type == "moov";
        // Writing moves the recorded positions to the memory buffer.
        Bytes expected(original.begin() + long(atom->GetStart()), original.begin() + long(atom->GetEnd()));
        // The slice runs from the box's start to its end, header included, and has to be cut
        // before this call, while the positions still refer to the file. Hex text makes a mismatch
        // readable in the failure message.
        EXPECT_EQ(hex(writeToMemory(f.file(), atom)), hex(expected)) << type;
    }
    // Without this, a file in which no movie box was found could pass with next to nothing
    // compared.
    EXPECT_TRUE(sawMoov);
}

// The last argument supplies the instance names. GoogleTest accepts only letters, digits and
// underscores there, so a file name with its dot cannot serve as it stands.
INSTANTIATE_TEST_SUITE_P(Fixtures, EntriesWriteBack, ::testing::ValuesIn(kWholeFiles), fixtureTestName);

class DescriptionsWriteBack : public ::testing::TestWithParam<const char*> {};

TEST_P(DescriptionsWriteBack, EveryEntryIsReadByItsClassAndWrittenBack)
{
    FixtureFile f(GetParam());
    ASSERT_EQ(f.error(), "<none>");
    Bytes original = readFile(f.path());
    std::vector<MP4Atom*> descriptions = f.sampleDescriptions();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(descriptions.empty());
    for (MP4Atom* stsd : descriptions) {
        ASSERT_NE(stsd, nullptr);
        // Looking at child 0 alone is enough only because there is exactly one entry.
        ASSERT_EQ(stsd->GetNumberOfChildAtoms(), 1u);
        MP4Atom* entry = stsd->GetChildAtom(0);
        SCOPED_TRACE(std::string(entry->GetType(), 4));
        // Not kept as opaque bytes: the entry's own fields were read.
        EXPECT_FALSE(entry->IsUnknownType());
        EXPECT_NE(findProperty(entry, "dataReferenceIndex"), nullptr);
        EXPECT_EQ(integer(entry, "dataReferenceIndex"), 1u);

        Bytes expected(original.begin() + long(stsd->GetStart()), original.begin() + long(stsd->GetEnd()));
        // The whole description box is compared, so its own header and entry count are covered
        // along with the entry.
        EXPECT_EQ(hex(writeToMemory(f.file(), stsd)), hex(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DescriptionsWriteBack, ::testing::ValuesIn(kDescriptionFiles), fixtureTestName);

// ---- Against ffprobe ---------------------------------------------------------------------

// ffprobe's key=value lines of each stream, in stream order.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path)
{
    // Needs an ffprobe that can be started by that name. A failing run is recorded here and
    // usually shows again as a wrong stream count in the caller.
    CommandResult r = run({"ffprobe", "-v", "error", "-show_streams", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::map<std::string, std::string>> streams;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        // The last line may lack its newline; it then ends with the output, and start moves past
        // the size, which ends the loop.
        if (end == std::string::npos)
            end = r.out.size();
        std::string line = r.out.substr(start, end - start);
        start = end + 1;
        // Each such line opens a new map for the lines that follow. The closing "[/STREAM]" holds
        // no equals sign and so falls through without effect.
        if (line == "[STREAM]") {
            streams.emplace_back();
            continue;
        }
        size_t eq = line.find('=');
        // Splits at the first equals sign, so a value may contain more of them. Lines before the
        // first stream are dropped, as there is no map yet to put them in.
        if (eq != std::string::npos && !streams.empty())
            streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return streams;
}

// ffprobe's name of an H.264 profile from the configuration's indications.
std::string h264ProfileName(uint64_t profile, uint64_t compatibility)
{
    // Only profile 66 needs the second argument: with compatibility 0xC0 the 0x40 bit is set and
    // the name is "Constrained Baseline", with 0x80 it is "Baseline". An unlisted number gives a
    // text that shows it in the failure message.
    switch (profile) {
    case 66:
        return (compatibility & 0x40) ? "Constrained Baseline" : "Baseline";
    case 77:
        return "Main";
    case 100:
        return "High";
    case 110:
        return "High 10";
    case 122:
        return "High 4:2:2";
    case 244:
        return "High 4:4:4 Predictive";
    default:
        return "profile " + std::to_string(profile);
    }
}

// AC-3: full-bandwidth channels per coding mode, and ffmpeg's layout names.
const unsigned kAc3Channels[] = {2, 1, 2, 3, 3, 4, 4, 5};

std::string ac3LayoutName(uint64_t acmod, uint64_t lfeon)
{
    static const std::map<std::pair<uint64_t, uint64_t>, std::string> names = {
        {{1, 0}, "mono"}, {{2, 0}, "stereo"}, {{7, 0}, "5.0(side)"}, {{7, 1}, "5.1(side)"}, {{2, 1}, "2.1"},
    };
    auto it = names.find({acmod, lfeon});
    // A combination outside the table yields "?", so the comparison fails visibly instead of
    // passing by accident.
    return it == names.end() ? "?" : it->second;
}

const unsigned kAc3Rates[] = {48000, 44100, 32000};
// Indexed by bit_rate_code, in kbit/s: code 10 is 192 and code 15 is 448. The last valid code is
// 18, so callers check the range first.
const unsigned kAc3BitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// The sample rate and channel count a sound description holds: the 16.16
// rate of versions 0 and 1, the 64-bit float rate and the channel word of
// version 2.
std::pair<unsigned, unsigned> soundRateAndChannels(MP4Atom* entry)
{
    if ((integer(entry, "soundVersion") & 0xFF) == 2) {
        // The version 2 rate is a big-endian double spread over two 32-bit fields, high word
        // first. 96000 is 0x40F7700000000000, so bytesPerPacket holds 0x40F77000 and bytesPerFrame
        // 0. The bits are then copied with memcpy, since a plain conversion would turn them into a
        // huge number instead of the rate.
        uint64_t bits = integer(entry, "bytesPerPacket") << 32 | integer(entry, "bytesPerFrame");
        double rate;
        std::memcpy(&rate, &bits, sizeof(rate));
        return {unsigned(rate), unsigned(integer(entry, "bytesPerSample"))};
    }
    // The integer part of the rate is the upper half: 0xAC440000 shifted right by 16 is 44100.
    // Sixteen bits end at 65535, so 96000 cannot be held this way.
    return {unsigned(integer(entry, "timeScale") >> 16), unsigned(integer(entry, "channels"))};
}

class EntriesAgreeWithFfprobe : public ::testing::TestWithParam<const char*> {};

TEST_P(EntriesAgreeWithFfprobe, SizesProfilesRatesAndLayouts)
{
    FixtureFile f(GetParam());
    ASSERT_EQ(f.error(), "<none>");
    std::vector<MP4Atom*> descriptions = f.sampleDescriptions();
    auto streams = probeStreams(f.path());
    // Streams and descriptions are paired by index below, which works only with equal counts and
    // both lists in track order.
    ASSERT_EQ(streams.size(), descriptions.size());

    for (size_t i = 0; i < streams.size(); i++) {
        // A non-const reference, because operator[] inserts an empty string for a missing key. A
        // value ffprobe did not print thus fails its comparison instead of throwing.
        auto& s = streams[i];
        ASSERT_NE(descriptions[i], nullptr);
        MP4Atom* entry = descriptions[i]->GetChildAtom(0);
        std::string type(entry->GetType(), 4);
        SCOPED_TRACE(type);

        if (s["codec_type"] == "video") {
            EXPECT_EQ(std::to_string(integer(entry, "width")), s["width"]);
            EXPECT_EQ(std::to_string(integer(entry, "height")), s["height"]);
            if (type == "avc1") {
                MP4Atom* avcC = entry->FindAtom("avc1.avcC");
                ASSERT_NE(avcC, nullptr);
                EXPECT_EQ(h264ProfileName(integer(avcC, "AVCProfileIndication"),
                                          integer(avcC, "profile_compatibility")),
                          s["profile"]);
                // Both sides give the level times ten, so level 3.1 is 31 in each.
                EXPECT_EQ(std::to_string(integer(avcC, "AVCLevelIndication")), s["level"]);
            }
            continue;
        }

        ASSERT_EQ(s["codec_type"], "audio");
        if (type == "ac-3") {
            MP4Atom* dac3 = entry->FindAtom("ac-3.dac3");
            ASSERT_NE(dac3, nullptr);
            uint64_t fscod = integer(dac3, "fscod"), acmod = integer(dac3, "acmod"), lfeon = integer(dac3, "lfeon");
            uint64_t rateCode = integer(dac3, "bit_rate_code");
            // Both codes index tables below, so a value past the end has to stop the test here;
            // fscod 3 has no rate.
            ASSERT_LT(fscod, 3u);
            ASSERT_LT(rateCode, std::size(kAc3BitRates));
            EXPECT_EQ(std::to_string(kAc3Rates[fscod]), s["sample_rate"]);
            EXPECT_EQ(std::to_string(integer(entry, "samplingRate")), s["sample_rate"]);
            // The low-frequency channel is counted apart from the coding mode: acmod 7 with lfeon
            // 1 is 5 + 1 = 6 channels.
            EXPECT_EQ(std::to_string(kAc3Channels[acmod] + lfeon), s["channels"]);
            EXPECT_EQ(ac3LayoutName(acmod, lfeon), s["channel_layout"]);
            EXPECT_EQ(std::to_string(kAc3BitRates[rateCode] * 1000), s["bit_rate"]);
            continue;
        }

        auto [rate, channels] = soundRateAndChannels(entry);
        EXPECT_EQ(std::to_string(rate), s["sample_rate"]);
        EXPECT_EQ(std::to_string(channels), s["channels"]);
        if (MP4Atom* config = entry->FindAtom("alac.alac")) {
            // The decoder's own configuration says the same.
            Bytes cookie = bytesOf(config, "AppleLosslessMagicCookie");
            // Bytes 9 and 20 to 23 are read next, so the size must be certain first.
            ASSERT_EQ(cookie.size(), 24u);
            EXPECT_EQ(std::to_string(cookie[9]), s["channels"]);
            // The rate is stored big-endian: 00 00 ac 44 gives 44100. The first byte is widened
            // before its shift, because shifting it by 24 as an int could reach the sign bit.
            uint32_t cookieRate = uint32_t(cookie[20]) << 24 | cookie[21] << 16 | cookie[22] << 8 | cookie[23];
            EXPECT_EQ(std::to_string(cookieRate), s["sample_rate"]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EntriesAgreeWithFfprobe,
                         ::testing::Values("ac3_stereo.mp4", "ac3_51.mp4", "alac.m4a", "alac.mov", "alac_96k.mov",
                                           "mpeg4_aac.mp4", "h263.3gp", "h264_baseline.mp4", "h264_main.mov",
                                           "h264_high422.mp4", "h264_aac.mp4", "pcm_twos.mov", "pcm_sowt_51.mov",
                                           "ima4.mov"),
                         fixtureTestName);

// ---- Boxes the fixtures bring ----------------------------------------------------------------

TEST(FixtureEntries, MpegFourVisualCarriesItsConfigurationAndColourBoxes)
{
    FixtureFile f("mpeg4_aac.mp4");
    ASSERT_EQ(f.error(), "<none>");
    MP4Atom* mp4v = f.file().FindAtom("moov.trak.mdia.minf.stbl.stsd.mp4v");
    ASSERT_NE(mp4v, nullptr);
    EXPECT_NE(mp4v->FindAtom("mp4v.esds"), nullptr);
    EXPECT_NE(f.file().FindAtom("moov.iods"), nullptr);
    MP4Atom* colr = mp4v->FindAtom("mp4v.colr");
    ASSERT_NE(colr, nullptr);
    EXPECT_STREQ(static_cast<MP4StringProperty*>(findProperty(colr, "colorParameterType"))->GetValue(), "nclx");
    // The range flag of "nclx" is kept after the three indexes.
    EXPECT_EQ(bytesOf(colr, "trailingBytes").size(), 1u);
    MP4Atom* pasp = mp4v->FindAtom("mp4v.pasp");
    ASSERT_NE(pasp, nullptr);
    EXPECT_EQ(integer(pasp, "hSpacing"), 1u);
}

TEST(FixtureEntries, QuickTimeColourAndAspectOfH264)
{
    FixtureFile f("h264_main.mov");
    ASSERT_EQ(f.error(), "<none>");
    MP4Atom* avc1 = f.file().FindAtom("moov.trak.mdia.minf.stbl.stsd.avc1");
    ASSERT_NE(avc1, nullptr);
    MP4Atom* colr = avc1->FindAtom("avc1.colr");
    ASSERT_NE(colr, nullptr);
    EXPECT_STREQ(static_cast<MP4StringProperty*>(findProperty(colr, "colorParameterType"))->GetValue(), "nclc");
    EXPECT_EQ(integer(colr, "primariesIndex"), 1u);  // BT.709
    EXPECT_EQ(integer(colr, "transferFunctionIndex"), 1u);
    EXPECT_EQ(integer(colr, "matrixIndex"), 1u);
    // 16:9 on 320x240: pixels 4 wide for 3 high.
    MP4Atom* pasp = avc1->FindAtom("avc1.pasp");
    ASSERT_NE(pasp, nullptr);
    // The picture is then 320 * 4 by 240 * 3, or 1280 by 720 in proportion, which is 16:9.
    EXPECT_EQ(integer(pasp, "hSpacing"), 4u);
    EXPECT_EQ(integer(pasp, "vSpacing"), 3u);
}

TEST(FixtureEntries, H263DecoderInformation)
{
    FixtureFile f("h263.3gp");
    ASSERT_EQ(f.error(), "<none>");
    // The path goes through the "s263" entry, so finding the box also shows that the entry read
    // its child.
    MP4Atom* d263 = f.file().FindAtom("moov.trak.mdia.minf.stbl.stsd.s263.d263");
    ASSERT_NE(d263, nullptr);
    EXPECT_EQ(integer(d263, "vendor"), 0x46464d50u);  // "FFMP"
    EXPECT_EQ(integer(d263, "h263Level"), 10u);
    EXPECT_EQ(integer(d263, "h263Profile"), 0u);
}

}  // namespace
}  // namespace vantrel::test::tree
