// Whole files written through the sample writer: a remux of a real movie
// (H.264 with B-frames and AAC) whose sizes, times, composition offsets,
// key frames, chunk positions and bytes ffprobe and ffmpeg read back as the
// source had them; 64-bit chunk offsets; the buffer size and bit rates
// against values computed here from ffprobe's packets; and ffmpeg's PCM
// written again in samples of several frames.
#include "tests/src/engine/tables_support.h"

namespace vantrel::test::tables {
namespace {

// Copies every track of `src` into `dst` through WriteSample, with the
// source's sample entries, time scales, durations, offsets and sync flags.
void remux(MP4File& src, TablesFile& dst)
{
    for (uint32_t i = 0; i < src.GetNumberOfTracks(); i++) {
        MP4Track* pSrc = src.GetTrackAt(i);
        uint32_t id = dst.AddHandTrack(pSrc->GetType(), pSrc->GetMediaTimeScale());
        dst.CopySampleEntry(id, src, pSrc->GetId());
        MP4Track& out = dst.Track(id);
        for (uint32_t s = 1; s <= pSrc->GetNumberOfSamples(); s++) {
            uint8_t* pBytes = nullptr;
            uint32_t n = 0;
            uint64_t duration = 0, offset = 0;
            bool sync = false;
            pSrc->ReadSample(s, &pBytes, &n, nullptr, &duration, &offset, &sync);
            out.WriteSample(pBytes, n, duration, offset, sync);
            MP4ReleaseMemory(pBytes);
        }
    }
}

// Packets without their positions, which a remux changes.
std::vector<Packet> withoutPositions(std::vector<Packet> packets)
{
    for (Packet& p : packets)
        p.pos = 0;
    return packets;
}

TEST(WrittenFiles, ARemuxKeepsEveryPacketOfEveryTrack)
{
    TempDir dir;
    std::string source = fixture("h264_aac.mp4");
    std::string out = dir.file("remux.mp4");
    {
        MP4File src;
        src.Read(source.c_str());
        TablesFile dst;
        dst.CreateFile(out);
        remux(src, dst);
        dst.Close();
    }

    TablesFile back;
    back.Read(out.c_str());
    ASSERT_EQ(back.GetNumberOfTracks(), 2u);
    for (int stream = 0; stream < 2; stream++) {
        SCOPED_TRACE(stream);
        std::vector<Packet> expected = probePackets(source, stream);
        std::vector<Packet> written = probePackets(out, stream);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(withoutPositions(written), withoutPositions(expected));
        EXPECT_EQ(frameMd5s(out, stream), frameMd5s(source, stream));

        // Our reader finds every sample where ffprobe found it: the chunk
        // layout in "stsc" and "stco" is the one the bytes were written in.
        MP4Track& track = *back.GetTrackAt(uint32_t(stream));
        ASSERT_EQ(track.GetNumberOfSamples(), written.size());
        for (uint32_t s = 1; s <= written.size(); s++) {
            ASSERT_EQ(track.GetSampleFileOffset(s), written[s - 1].pos) << s;
            ASSERT_EQ(track.GetSampleSize(s), written[s - 1].size) << s;
        }
    }

    // The video track has B-frames and key frames: both tables were made.
    uint32_t video = back.GetTrackAt(0)->GetId();
    EXPECT_TRUE(hasBox(back, video, "mdia.minf.stbl.ctts"));
    EXPECT_TRUE(hasBox(back, video, "mdia.minf.stbl.stss"));
    EXPECT_TRUE(hasBox(back, video, "mdia.minf.stbl.stco"));
    // A chunk holds at most a second of media (a full one ends with the
    // sample that reaches a second).
    for (uint32_t i = 0; i < 2; i++) {
        MP4Track& track = *back.GetTrackAt(i);
        for (uint32_t c = 1; c < track.GetNumberOfChunks(); c++) {
            uint64_t duration = track.GetChunkTime(c + 1) - track.GetChunkTime(c);
            uint64_t lastStart = 0, lastDuration = 0;
            // The chunk is full: the sample before the next chunk brought it
            // to a second, and without that sample it was shorter.
            track.GetSampleTimes(track.GetSampleIdFromTime(track.GetChunkTime(c + 1)) - 1, &lastStart, &lastDuration);
            EXPECT_GE(duration, track.GetMediaTimeScale());
            EXPECT_LT(duration - lastDuration, track.GetMediaTimeScale());
        }
    }
}

TEST(WrittenFiles, SixtyFourBitDataWritesWholeChunkOffsets)
{
    TempDir dir;
    std::string out = dir.file("co64.mp4");
    {
        MP4File src;
        src.Read(fixture("aac_plain.m4a").c_str());
        TablesFile dst;
        dst.CreateFile(out, 1);
        remux(src, dst);
        dst.Close();
    }
    // The independent walker sees "co64" and no "stco".
    std::vector<std::string> types;
    for (const WalkedBox& b : walkBoxes(out))
        types.push_back(b.type);
    EXPECT_NE(std::find(types.begin(), types.end(), "co64"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "stco"), types.end());
    EXPECT_EQ(withoutPositions(probePackets(out, 0)), withoutPositions(probePackets(fixture("aac_plain.m4a"), 0)));
    EXPECT_EQ(frameMd5s(out, 0), frameMd5s(fixture("aac_plain.m4a"), 0));
}

// The largest bit rate over a one-second window that moves on by one
// sample at a time, as the finish records it, from ffprobe's packets.
uint64_t windowBitrate(const std::vector<Packet>& packets, uint64_t timeScale)
{
    uint64_t best = 0, bytes = 0, windowStart = 0, prevStart = 0, prevSize = 0;
    size_t first = 0;
    for (size_t i = 0; i < packets.size(); i++) {
        uint64_t start = uint64_t(packets[i].dts), size = packets[i].size;
        if (start < windowStart + timeScale) {
            bytes += size;
        } else {
            if (start != prevStart) {
                uint64_t span = start - prevStart;
                uint64_t inside = windowStart + timeScale > prevStart ? windowStart + timeScale - prevStart : 0;
                best = std::max(best, bytes - (inside * prevSize + span - 1) / span);
            }
            bytes = bytes + size - packets[first].size;
            first++;
            windowStart = uint64_t(packets[first].dts);
        }
        prevStart = start;
        prevSize = size;
    }
    return best * 8;
}

TEST(WrittenFiles, BufferSizeAndBitRatesAgreeWithThePackets)
{
    TempDir dir;
    for (uint32_t closeFlags : {0u, 1u}) {
        SCOPED_TRACE(closeFlags);
        std::string out = dir.file("rates" + std::to_string(closeFlags) + ".mp4");
        uint64_t storedMax = 0, storedAvg = 0;
        {
            MP4File src;
            src.Read(fixture("aac_plain.m4a").c_str());
            storedMax = src.GetTrackIntegerValue(1, "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.maxBitrate");
            storedAvg = src.GetTrackIntegerValue(1, "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.avgBitrate");
            TablesFile dst;
            dst.CreateFile(out);
            remux(src, dst);
            dst.Close(closeFlags);
        }

        std::vector<Packet> packets = probePackets(out, 0);
        ASSERT_FALSE(packets.empty());
        uint64_t total = 0, largest = 0;
        for (const Packet& p : packets) {
            total += p.size;
            largest = std::max(largest, p.size);
        }
        const Packet& last = packets.back();
        uint64_t mediaDuration = uint64_t(last.dts + last.duration);

        MP4File back;
        back.Read(out.c_str());
        uint32_t timeScale = back.GetTrackTimeScale(1);
        auto field = [&](const char* name) {
            return back.GetTrackIntegerValue(1, (std::string("mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.") + name).c_str());
        };
        EXPECT_EQ(field("bufferSizeDB"), largest);
        if (closeFlags & 1) {
            // The copied entry's own rates stay.
            EXPECT_EQ(field("maxBitrate"), storedMax);
            EXPECT_EQ(field("avgBitrate"), storedAvg);
        } else {
            EXPECT_EQ(field("avgBitrate"), uint64_t(std::ceil(double(total) * 8.0 * timeScale / double(mediaDuration))));
            EXPECT_EQ(field("maxBitrate"), windowBitrate(packets, timeScale));
        }
    }
}

// ffmpeg's PCM (one frame per sample, the shared size one frame's bytes)
// written again in samples of several frames: our reader gets the source's
// audio bytes back whatever the number of frames per sample, also when
// that number equals the bytes of a frame, and the statistics count them.
TEST(WrittenFiles, PcmInSamplesOfSeveralFramesReadsBackAsTheSource)
{
    // ffmpeg's own reading of the source's audio bytes.
    const std::string source = fixture("pcm_twos.mov");
    CommandResult raw =
        run({"ffmpeg", "-v", "error", "-nostdin", "-i", source, "-map", "0:0", "-c", "copy", "-f", "s16be", "-"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const Bytes expected(raw.out.begin(), raw.out.end());
    ASSERT_FALSE(expected.empty());

    MP4File src;
    src.Read(source.c_str());
    MP4Track& in = *src.GetTrackAt(0);
    ASSERT_EQ(in.GetBytesPerSample(), 4u);
    Bytes audio;
    for (uint32_t s = 1; s <= in.GetNumberOfSamples(); s++) {
        uint8_t* pBytes = nullptr;
        uint32_t n = 0;
        in.ReadSample(s, &pBytes, &n);
        audio.insert(audio.end(), pBytes, pBytes + n);
        MP4ReleaseMemory(pBytes);
    }
    ASSERT_EQ(audio, expected);

    TempDir dir;
    for (uint32_t frames : {1u, 4u, 1024u}) {
        SCOPED_TRACE(std::to_string(frames) + " frames per sample");
        std::string out = dir.file("pcm" + std::to_string(frames) + ".mov");
        // Whole samples only, so that every sample has the same size.
        const Bytes whole(expected.begin(), expected.begin() + long(expected.size() / (frames * 4) * (frames * 4)));
        ASSERT_FALSE(whole.empty());
        {
            TablesFile dst;
            dst.CreateFile(out);
            MP4Atom* pTrak = dst.AddHandTrak("soun", in.GetMediaTimeScale());
            MP4Property* pId = nullptr;
            ASSERT_TRUE(pTrak->FindProperty("trak.tkhd.trackId", &pId));
            uint32_t id = uint32_t(static_cast<MP4IntegerProperty*>(pId)->GetValue());
            dst.CopySampleEntry(id, src, in.GetId());
            dst.MakeTrack(pTrak);
            MP4Track& track = dst.Track(id);
            ASSERT_EQ(track.GetBytesPerSample(), 4u);
            for (size_t at = 0; at < whole.size(); at += frames * 4)
                track.WriteSample(whole.data() + at, frames * 4, frames, 0, true);
            dst.Close();
        }

        MP4File back;
        back.Read(out.c_str());
        MP4Track& track = *back.GetTrackAt(0);
        Bytes read;
        for (uint32_t s = 1; s <= track.GetNumberOfSamples(); s++) {
            uint8_t* pBytes = nullptr;
            uint32_t n = 0;
            track.ReadSample(s, &pBytes, &n);
            read.insert(read.end(), pBytes, pBytes + n);
            MP4ReleaseMemory(pBytes);
        }
        EXPECT_EQ(read, whole);
        EXPECT_EQ(track.GetTotalOfSampleSizes(), whole.size());
        EXPECT_EQ(track.GetMaxSampleSize(), frames * 4);
        // ffmpeg takes every PCM sample as one frame of the sample entry,
        // whatever the size table says: it reads back only the file of one
        // frame per sample.
        if (frames == 1) {
            ASSERT_EQ(whole, expected);
            CommandResult again =
                run({"ffmpeg", "-v", "error", "-nostdin", "-i", out, "-map", "0:0", "-c", "copy", "-f", "s16be", "-"});
            ASSERT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(Bytes(again.out.begin(), again.out.end()), expected);
        }
    }
}

}  // namespace
}  // namespace vantrel::test::tables
