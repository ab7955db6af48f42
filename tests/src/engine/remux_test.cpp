// Remuxing through the engine: every track of a real file is built anew with
// the codec track builders (the same parameter sets and decoder
// configuration), its samples are written with their durations, rendering
// offsets and sync flags, its edit list and chapter references are carried
// over, and the new file is finished. ffmpeg must decode it without a word
// and give the same packets and the same decoded frames as for the source;
// mediainfo and mkvmerge must see the same tracks.
#include <gtest/gtest.h>

#include <map>

#include "tests/src/engine/tracks_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tracks;

// ---- Reading the source ------------------------------------------------------------------------------

uint64_t srcValue(MP4File& src, uint32_t id, const std::string& path)
{
    return src.GetTrackIntegerValue(id, path.c_str());
}

bool hasAtom(MP4File& file, uint32_t id, const std::string& path)
{
    return file.FindTrackAtom(id, path.c_str()) != nullptr;
}

Bytes srcBytes(MP4File& src, uint32_t id, const std::string& path)
{
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    src.GetTrackBytesValue(id, path.c_str(), &bytes, &size);
    Bytes out(bytes, bytes + size);
    MP4ReleaseMemory(bytes);
    return out;
}

// The duration of the first sample, which the builders take as the fixed
// sample duration.
uint64_t firstDuration(MP4File& src, uint32_t id)
{
    return src.GetTrackNumberOfSamples(id) ? src.GetSampleDuration(id, 1) : 0;
}

// ---- Building the copy --------------------------------------------------------------------------------

// The decoder-specific information of an "esds", as the interface stores it.
void setDecoderSpecificInfo(MP4File& dst, uint32_t id, const std::string& entry, const Bytes& config)
{
    std::string path = dst.MakeTrackName(id, ("mdia.minf.stbl.stsd." + entry +
                                              ".esds.decConfigDescr.decSpecificInfo").c_str());
    MP4Property* pProperty = nullptr;
    ASSERT_TRUE(dst.FindProperty(path.c_str(), &pProperty)) << path;
    ASSERT_EQ(pProperty->GetType(), DescriptorProperty);
    auto* pList = static_cast<MP4DescriptorProperty*>(pProperty);
    MP4Descriptor* pInfo = pList->GetCount() ? pList->GetDescriptor(0) : pList->AddDescriptor(0x05);
    MP4Property* pBytes = nullptr;
    ASSERT_TRUE(pInfo->FindProperty("info", &pBytes));
    static_cast<MP4BytesProperty*>(pBytes)->SetValue(config.data(), uint32_t(config.size()));
}

void copyPictureBoxes(MP4File& src, uint32_t srcId, MP4File& dst, uint32_t dstId, const std::string& entry)
{
    std::string e = "mdia.minf.stbl.stsd." + entry;
    if (hasAtom(src, srcId, e + ".pasp"))
        dst.AddPixelAspectRatio(dstId, uint32_t(srcValue(src, srcId, e + ".pasp.hSpacing")),
                                uint32_t(srcValue(src, srcId, e + ".pasp.vSpacing")));
    if (hasAtom(src, srcId, e + ".colr") &&
        std::string(src.GetTrackStringValue(srcId, (e + ".colr.colorParameterType").c_str())) == "nclc")
        dst.AddColr(dstId, uint16_t(srcValue(src, srcId, e + ".colr.primariesIndex")),
                    uint16_t(srcValue(src, srcId, e + ".colr.transferFunctionIndex")),
                    uint16_t(srcValue(src, srcId, e + ".colr.matrixIndex")));
}

// One track like the source's, built with the builder of its sample entry.
uint32_t buildTrack(MP4File& src, uint32_t srcId, MP4File& dst, const std::map<uint32_t, uint32_t>& made)
{
    std::string entry = src.GetTrackMediaDataName(srcId);
    std::string e = "mdia.minf.stbl.stsd." + entry;
    uint32_t ts = src.GetTrackTimeScale(srcId);
    uint64_t duration = firstDuration(src, srcId);
    auto u16 = [&](const std::string& path) { return uint16_t(srcValue(src, srcId, path)); };
    auto u8 = [&](const std::string& path) { return uint8_t(srcValue(src, srcId, path)); };
    uint32_t id = 0;

    if (entry == "avc1") {
        id = dst.AddH264VideoTrack(ts, duration, u16(e + ".width"), u16(e + ".height"),
                                   u8(e + ".avcC.AVCProfileIndication"), u8(e + ".avcC.profile_compatibility"),
                                   u8(e + ".avcC.AVCLevelIndication"), u8(e + ".avcC.lengthSizeMinusOne"));
        uint8_t** seq = nullptr;
        uint32_t* seqSize = nullptr;
        uint8_t** pict = nullptr;
        uint32_t* pictSize = nullptr;
        src.GetTrackH264SeqPictHeaders(srcId, &seq, &seqSize, &pict, &pictSize);
        for (uint32_t i = 0; seq && seq[i]; i++) {
            dst.AddH264SequenceParameterSet(id, seq[i], uint16_t(seqSize[i]));
            MP4ReleaseMemory(seq[i]);
        }
        for (uint32_t i = 0; pict && pict[i]; i++) {
            dst.AddH264PictureParameterSet(id, pict[i], uint16_t(pictSize[i]));
            MP4ReleaseMemory(pict[i]);
        }
        MP4ReleaseMemory(seq);
        MP4ReleaseMemory(seqSize);
        MP4ReleaseMemory(pict);
        MP4ReleaseMemory(pictSize);
        copyPictureBoxes(src, srcId, dst, id, entry);
    } else if (entry == "mp4v") {
        id = dst.AddVideoTrack(ts, duration, u16(e + ".width"), u16(e + ".height"),
                               u8(e + ".esds.decConfigDescr.objectTypeId"));
        uint8_t* config = nullptr;
        uint32_t configSize = 0;
        src.GetTrackESConfiguration(srcId, &config, &configSize);
        setDecoderSpecificInfo(dst, id, entry, Bytes(config, config + configSize));
        MP4ReleaseMemory(config);
        copyPictureBoxes(src, srcId, dst, id, entry);
    } else if (entry == "s263") {
        id = dst.AddH263VideoTrack(ts, duration, u16(e + ".width"), u16(e + ".height"), u8(e + ".d263.h263Level"),
                                   u8(e + ".d263.h263Profile"), 0, 0);
        dst.SetH263Vendor(id, uint32_t(srcValue(src, srcId, e + ".d263.vendor")));
        dst.SetH263DecoderVersion(id, u8(e + ".d263.decoderVersion"));
    } else if (entry == "mp4a") {
        id = dst.AddAudioTrack(ts, duration, u8(e + ".esds.decConfigDescr.objectTypeId"));
        dst.SetTrackIntegerValue(id, (e + ".channels").c_str(), u16(e + ".channels"));
        dst.SetTrackIntegerValue(id, (e + ".sampleSize").c_str(), u16(e + ".sampleSize"));
        uint8_t* config = nullptr;
        uint32_t configSize = 0;
        src.GetTrackESConfiguration(srcId, &config, &configSize);
        setDecoderSpecificInfo(dst, id, entry, Bytes(config, config + configSize));
        MP4ReleaseMemory(config);
    } else if (entry == "ac-3") {
        id = dst.AddAC3AudioTrack(ts, u8(e + ".dac3.fscod"), u8(e + ".dac3.bsid"), u8(e + ".dac3.bsmod"),
                                  u8(e + ".dac3.acmod"), u8(e + ".dac3.lfeon"), u8(e + ".dac3.bit_rate_code"));
        dst.SetTrackIntegerValue(id, (e + ".channelCount").c_str(), u16(e + ".channelCount"));
    } else if (entry == "alac") {
        id = dst.AddALACAudioTrack(ts);
        dst.SetTrackIntegerValue(id, (e + ".channels").c_str(), u16(e + ".channels"));
        dst.SetTrackIntegerValue(id, (e + ".sampleSize").c_str(), u16(e + ".sampleSize"));
        Bytes cookie = srcBytes(src, srcId, e + ".alac.AppleLosslessMagicCookie");
        dst.SetTrackBytesValue(id, (e + ".alac.AppleLosslessMagicCookie").c_str(), cookie.data(),
                               uint32_t(cookie.size()));
    } else if (entry == "tx3g") {
        id = dst.AddSubtitleTrack(ts, uint16_t(src.GetTrackFloatValue(srcId, "tkhd.width")),
                                  uint16_t(src.GetTrackFloatValue(srcId, "tkhd.height")));
        // The entry's default style and text box, then its fonts.
        for (const char* field :
             {"displayFlags", "horizontalJustification", "verticalJustification", "bgColorRed", "bgColorGreen",
              "bgColorBlue", "bgColorAlpha", "defTextBoxTop", "defTextBoxLeft", "defTextBoxBottom",
              "defTextBoxRight", "startChar", "endChar", "fontID", "fontFace", "fontSize", "fontColorRed",
              "fontColorGreen", "fontColorBlue", "fontColorAlpha"})
            dst.SetTrackIntegerValue(id, (e + "." + field).c_str(), srcValue(src, srcId, e + "." + field));
        EXPECT_EQ(srcValue(src, srcId, e + ".ftab.entryCount"), 1u) << "one font in the source";
        dst.SetTrackIntegerValue(id, (e + ".ftab.fontEntries.fontID").c_str(),
                                 srcValue(src, srcId, e + ".ftab.fontEntries.fontID"));
        dst.SetTrackStringValue(id, (e + ".ftab.fontEntries.name").c_str(),
                                src.GetTrackStringValue(srcId, (e + ".ftab.fontEntries.name").c_str()));
    } else if (entry == "text") {
        // A chapter track: the builder takes the time scale of the track it
        // serves; the samples are given in it.
        uint32_t served = 0;
        for (auto [from, to] : made)
            if (src.GetTrackType(from) == std::string("vide") || served == 0)
                served = to;
        if (served == 0)
            return 0;
        id = dst.AddTextTrack(served);
        dst.SetTrackIntegerValue(id, "mdia.mdhd.timeScale", ts);
        // One chapter per chunk, as chapter tracks are written.
        dst.GetTrack(id)->SetDurationPerChunk(1);
    } else {
        ADD_FAILURE() << "no builder for the entry " << entry;
        return 0;
    }

    // Language and enabled flag, as the interface's track setters leave them.
    MP4Property* pFrom = nullptr;
    MP4Property* pTo = nullptr;
    std::string from = src.MakeTrackName(srcId, "mdia.mdhd.language");
    if (src.FindProperty(from.c_str(), &pFrom)) {
        std::string to = dst.MakeTrackName(id, "mdia.mdhd.language");
        if (dst.FindProperty(to.c_str(), &pTo))
            static_cast<MP4LanguageCodeProperty*>(pTo)->SetValue(static_cast<MP4LanguageCodeProperty*>(pFrom)->GetValue());
    }
    dst.SetTrackIntegerValue(id, "tkhd.flags", srcValue(src, srcId, "tkhd.flags"));
    dst.SetTrackIntegerValue(id, "tkhd.alternate_group", srcValue(src, srcId, "tkhd.alternate_group"));
    return id;
}

// The source's edit list, row by row, in the new trak.
void copyEditList(MP4File& src, uint32_t srcId, MP4File& dst, uint32_t dstId)
{
    if (!hasAtom(src, srcId, "edts.elst"))
        return;
    uint32_t rows = uint32_t(srcValue(src, srcId, "edts.elst.entryCount"));
    MP4Atom* pElst = dst.AddDescendantAtoms(dst.FindTrackAtom(dstId, nullptr), "edts.elst");
    ASSERT_NE(pElst, nullptr);
    for (const char* column : {"segmentDuration", "mediaTime", "mediaRate", "reserved"}) {
        MP4Property* pColumn = nullptr;
        ASSERT_TRUE(pElst->FindProperty((std::string("elst.entries.") + column).c_str(), &pColumn));
        auto* pValues = static_cast<MP4IntegerProperty*>(pColumn);
        for (uint32_t row = 0; row < rows; row++) {
            uint64_t value =
                srcValue(src, srcId, "edts.elst.entries[" + std::to_string(row) + "]." + std::string(column));
            // An empty edit keeps all its bits set in the narrower column.
            if (std::string(column) == "mediaTime" && (value == 0xFFFFFFFFu || value == UINT64_MAX))
                value = UINT64_MAX;
            pValues->InsertValue(value, row);
        }
    }
    MP4Property* pCount = nullptr;
    ASSERT_TRUE(pElst->FindProperty("elst.entryCount", &pCount));
    pCount->MakeReadOnly(false);
    static_cast<MP4IntegerProperty*>(pCount)->SetValue(rows);
    pCount->MakeReadOnly(true);
    dst.GetTrack(dstId)->BindEditListProperties();
}

void copySample(MP4File& src, uint32_t srcId, uint32_t sampleId, MP4File& dst, uint32_t dstId)
{
    uint32_t srcScale = src.GetTrackTimeScale(srcId);
    uint32_t dstScale = dst.GetTrackTimeScale(dstId);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint64_t start = 0, duration = 0, offset = 0;
    bool sync = false, hasFlags = false;
    uint32_t flags = 0;
    src.ReadSample(srcId, sampleId, &bytes, &size, &start, &duration, &offset, &sync, &hasFlags, &flags);
    if (srcScale != dstScale) {
        duration = MP4ConvertTime(duration, srcScale, dstScale);
        offset = MP4ConvertTime(offset, srcScale, dstScale);
    }
    MP4Track* pTo = dst.GetTrack(dstId);
    if (hasFlags)
        pTo->WriteSampleDependency(bytes, size, duration, offset, sync, flags);
    else
        pTo->WriteSample(bytes, size, duration, offset, sync);
    MP4ReleaseMemory(bytes);
}

// Every sample of every track, in order of decoding time across the tracks,
// as a muxer hands them over.
void copySamplesInterleaved(MP4File& src, MP4File& dst, const std::map<uint32_t, uint32_t>& made)
{
    std::map<uint32_t, uint32_t> next;
    for (auto [srcId, dstId] : made)
        next[srcId] = 1;
    for (;;) {
        uint32_t best = 0;
        double bestTime = 0;
        for (auto [srcId, sampleId] : next) {
            if (sampleId > src.GetTrackNumberOfSamples(srcId))
                continue;
            double t = double(src.GetSampleTime(srcId, sampleId)) / src.GetTrackTimeScale(srcId);
            if (!best || t < bestTime) {
                best = srcId;
                bestTime = t;
            }
        }
        if (!best)
            return;
        copySample(src, best, next[best]++, dst, made.at(best));
    }
}

// Reads `source` and writes every track of it anew into `target`.
void remux(const std::string& source, const std::string& target, uint32_t createFlags, bool withEdits = true)
{
    MP4File src;
    src.Read(source.c_str());
    MP4File dst;
    createFile(dst, target, createFlags);
    dst.SetIntegerProperty("moov.mvhd.timeScale", src.GetMovieTimeScale());

    std::map<uint32_t, uint32_t> made;  // source id -> new id
    std::vector<uint32_t> order;
    // Chapter tracks after the tracks they serve.
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t t = 0; t < src.GetNumberOfTracks(); t++) {
            uint32_t srcId = src.GetTrackAt(t)->GetId();
            bool text = src.GetTrackMediaDataName(srcId) == std::string("text");
            if (text != (pass == 1))
                continue;
            uint32_t id = buildTrack(src, srcId, dst, made);
            ASSERT_NE(id, 0u);
            made[srcId] = id;
            order.push_back(srcId);
        }

    for (uint32_t srcId : order) {
        uint32_t dstId = made[srcId];
        for (auto [ref, to] : made)
            if (src.FindTrackReferenceEntry(src.MakeTrackName(srcId, "tref.chap"), ref))
                dst.LinkTrackReference("tref.chap", to, dstId);
        if (withEdits)
            copyEditList(src, srcId, dst, dstId);
    }
    copySamplesInterleaved(src, dst, made);
    // With an edit list a track lasts as long as its edits.
    for (auto [srcId, dstId] : made)
        if (withEdits && hasAtom(src, srcId, "edts.elst"))
            dst.SetTrackIntegerValue(dstId, "tkhd.duration", srcValue(src, srcId, "tkhd.duration"));
    dst.Close();
}

std::string remuxed(const std::string& name, uint32_t createFlags = 0)
{
    static TempDir dir;
    std::string target = dir.file(name + "." + std::to_string(createFlags) + ".mp4");
    std::string error = thrownText([&] { remux(fixture(name), target, createFlags); });
    EXPECT_EQ(error, "<none>") << name;
    return target;
}

// ffmpeg keeps the boxes after a timed-text entry's fields as part of its
// configuration; the bit-rate box it writes there is its own.
Bytes withoutBitRateBox(const Bytes& config)
{
    if (config.size() >= 20 && std::string(config.end() - 16, config.end() - 12) == "btrt" &&
        config[config.size() - 20] == 0 && config[config.size() - 17] == 20)
        return Bytes(config.begin(), config.end() - 20);
    return config;
}

// The decoder configuration the remux must give a stream of the source.
Bytes expectedConfig(const std::string& codec, const Bytes& source)
{
    if (codec == "mov_text")
        return withoutBitRateBox(source);
    return source;
}

std::vector<std::string> codecNames(const std::string& path)
{
    // streams.stream.0.codec_name="h264"
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "flat", path});
    std::vector<std::string> names;
    std::stringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t quote = line.find('"');
        if (line.rfind("streams.stream.", 0) == 0 && quote != std::string::npos)
            names.push_back(line.substr(quote + 1, line.rfind('"') - quote - 1));
    }
    return names;
}

// ---- The cases -----------------------------------------------------------------------------------------

struct RemuxCase {
    const char* fixture;
    // Streams that ffmpeg can decode into frames (a text stream it cannot).
    std::vector<std::string> decodable;
};

// The fixture's name in test listings.
void PrintTo(const RemuxCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class RemuxTest : public ::testing::TestWithParam<RemuxCase> {};

TEST_P(RemuxTest, NewFileGivesTheSamePacketsFramesAndTracks)
{
    const RemuxCase& c = GetParam();
    std::string source = fixture(c.fixture);
    std::string target = remuxed(c.fixture);

    EXPECT_EQ(decodeErrors(target), "");
    EXPECT_EQ(frameSums(target, true, {"0"}), frameSums(source, true, {"0"}));

    // The same decoder configuration for every stream.
    std::vector<Bytes> ours = probeExtradata(target);
    std::vector<Bytes> theirs = probeExtradata(source);
    std::vector<std::string> codecs = codecNames(source);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(codecs.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); i++) {
        // A chapter track's entry is the text builder's own layout.
        if (codecs[i] == "bin_data")
            continue;
        EXPECT_EQ(hex(ours[i]), hex(expectedConfig(codecs[i], theirs[i]))) << "stream " << i << " (" << codecs[i] << ")";
    }

    EXPECT_EQ(frameSums(target, false, c.decodable), frameSums(source, false, c.decodable));
    EXPECT_EQ(mediainfoTracks(target), mediainfoTracks(source));
    EXPECT_EQ(mkvmergeTracks(target), mkvmergeTracks(source));

    std::vector<std::string> top;
    for (const WalkedBox& b : walkBoxes(target))
        if (b.depth == 0)
            top.push_back(b.type);
    EXPECT_EQ(top, (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "free"}));
}

INSTANTIATE_TEST_SUITE_P(
    Remux, RemuxTest,
    ::testing::Values(RemuxCase{"h264_aac.mp4", {"0:v", "0:a"}}, RemuxCase{"h264_baseline.mp4", {"0:v"}},
                      RemuxCase{"h264_high422.mp4", {"0:v"}}, RemuxCase{"mov_text.mp4", {"0:v"}},
                      RemuxCase{"chapters.mp4", {"0:v", "0:a"}}, RemuxCase{"ac3_stereo.mp4", {"0:a"}},
                      RemuxCase{"ac3_51.mp4", {"0:a"}}, RemuxCase{"alac.m4a", {"0:a"}},
                      RemuxCase{"mpeg4_aac.mp4", {"0:v", "0:a"}}),
    [](const ::testing::TestParamInfo<RemuxCase>& info) {
        std::string name = info.param.fixture;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// H.263: the builders give an "s263" entry no pixel aspect box, so ffmpeg
// takes the stream's own 12:11; and it reads the entry's depth field (36, a
// grey depth of 4 bits) as asking for a palette, which it hands out with the
// first packet. Packets and frames are the same otherwise.
TEST(Remux, H263GivesTheSamePacketsAndFrames)
{
    std::string source = fixture("h263.3gp");
    std::string target = remuxed("h263.3gp");
    auto comparable = [](std::string sums) {
        std::stringstream in(sums);
        std::string line, out;
        while (std::getline(in, line)) {
            if (line.rfind("#sar", 0) == 0)
                continue;
            size_t side = line.find(", S=");
            out += line.substr(0, side) + "\n";
        }
        return out;
    };
    EXPECT_EQ(decodeErrors(target), "");
    EXPECT_EQ(comparable(frameSums(target, true, {"0"})), comparable(frameSums(source, true, {"0"})));
    EXPECT_EQ(comparable(frameSums(target, false, {"0"})), comparable(frameSums(source, false, {"0"})));
    EXPECT_EQ(mkvmergeTracks(target), mkvmergeTracks(source));
}

// With 64-bit data the "mdat" header has the 64-bit size and the chunk
// offsets go into "co64".
TEST(Remux, SixtyFourBitDataGivesLargeMediaHeaderAndCo64)
{
    std::string source = fixture("h264_aac.mp4");
    std::string target = remuxed("h264_aac.mp4", 1);
    EXPECT_EQ(decodeErrors(target), "");
    EXPECT_EQ(frameSums(target, true, {"0"}), frameSums(source, true, {"0"}));

    std::vector<std::string> top, types;
    uint64_t mdatOffset = 0;
    for (const WalkedBox& b : walkBoxes(target)) {
        types.push_back(b.type);
        if (b.depth == 0)
            top.push_back(b.type);
        if (b.depth == 0 && b.type == "mdat")
            mdatOffset = b.offset;
    }
    EXPECT_EQ(top, (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "free"}));
    Bytes bytes = readFile(target);
    ASSERT_GT(bytes.size(), mdatOffset + 16);
    EXPECT_EQ(hex(bytes.data() + mdatOffset, 8), "00000001" "6d646174") << "size 1: the 64-bit size follows";
    EXPECT_EQ(std::count(types.begin(), types.end(), "co64"), 2);
    EXPECT_EQ(std::count(types.begin(), types.end(), "stco"), 0);
}

// A track read with samples takes new samples after them: the file opened
// for modification gets the same AC-3 frames again, and every player sees
// them follow the stored ones.
TEST(Remux, SamplesWrittenToATrackReadWithSamplesFollowTheStoredOnes)
{
    TempDir dir;
    std::string path = dir.file("append.mp4");
    // Without edit lists, so that the whole of the track plays.
    ASSERT_EQ(thrownText([&] { remux(fixture("ac3_stereo.mp4"), path, 0, false); }), "<none>");
    std::string before = frameSums(path, true, {"0"});

    uint32_t samples = 0;
    std::string error = thrownText([&] {
        MP4File src;
        src.Read(fixture("ac3_stereo.mp4").c_str());
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        uint32_t srcId = src.GetTrackAt(0)->GetId();
        uint32_t id = file.GetTrackAt(0)->GetId();
        samples = file.GetTrackNumberOfSamples(id);
        for (uint32_t s = 1; s <= src.GetTrackNumberOfSamples(srcId); s++)
            copySample(src, srcId, s, file, id);
        EXPECT_EQ(file.GetTrackNumberOfSamples(id), 2 * samples);
        file.Close();
    });
    ASSERT_EQ(error, "<none>");
    ASSERT_GT(samples, 0u);

    EXPECT_EQ(decodeErrors(path), "");
    // Every packet twice over, the second run 1536 ticks per frame later.
    std::vector<std::string> first, all;
    auto packets = [](const std::string& sums) {
        std::vector<std::string> lines;
        std::stringstream in(sums);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                lines.push_back(line);
        return lines;
    };
    first = packets(before);
    all = packets(frameSums(path, true, {"0"}));
    ASSERT_EQ(first.size(), samples);
    ASSERT_EQ(all.size(), 2 * size_t(samples));
    for (uint32_t i = 0; i < samples; i++) {
        // "stream, dts, pts, duration, size, hash" and perhaps side data after it.
        auto md5 = [](const std::string& line) {
            std::stringstream fields(line);
            std::string field;
            for (int f = 0; f < 6; f++)
                std::getline(fields, field, ',');
            return field;
        };
        auto dts = [](const std::string& line) { return std::stoull(line.substr(line.find(',') + 1)); };
        EXPECT_EQ(all[i], first[i]);
        EXPECT_EQ(md5(all[samples + i]), md5(first[i])) << "sample " << samples + i + 1;
        EXPECT_EQ(dts(all[samples + i]), dts(first[i]) + uint64_t(samples) * 1536) << "sample " << samples + i + 1;
    }
}

}  // namespace
