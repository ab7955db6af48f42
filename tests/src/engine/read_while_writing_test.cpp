// Reading a track while it is written: a sample still in the open chunk is
// written out first and read back at once, the file stays positioned where
// the next chunk goes, and the finished file reads the same through our
// reader and through ffprobe. Also an open chunk of samples without bytes,
// and one whose place a 32-bit chunk offset table cannot hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine {
namespace {

Bytes payload(uint32_t sampleId)
{
    return builtSample(sampleId, 40 + sampleId);
}

TEST(ReadWhileWriting, ASampleOfTheOpenChunkIsWrittenFirst)
{
    TempDir dir;
    std::string path = dir.file("written.mp4");
    {
        MP4File file;
        file.CreateWithDefaults(path.c_str());
        uint32_t id = file.AddAudioTrack(1000, 100, 0x40);
        MP4Track& track = *file.GetTrack(id);
        for (uint32_t s = 1; s <= 3; s++) {
            Bytes b = payload(s);
            file.WriteSample(id, b.data(), uint32_t(b.size()), 100);
        }
        // Three samples of a tenth of a second: the chunk is not full yet.
        EXPECT_EQ(track.GetNumberOfChunks(), 0u);
        uint64_t chunkStart = file.GetPosition();

        uint8_t* p = nullptr;
        uint32_t size = 0;
        uint64_t start = 0;
        track.ReadSample(2, &p, &size, &start);
        EXPECT_EQ(Bytes(p, p + size), payload(2));
        EXPECT_EQ(start, 100u);
        MP4ReleaseMemory(p);
        ASSERT_EQ(track.GetNumberOfChunks(), 1u);
        EXPECT_EQ(track.GetSampleFileOffset(1), chunkStart);
        EXPECT_EQ(file.GetPosition(), chunkStart + payload(1).size() + payload(2).size() + payload(3).size());

        for (uint32_t s = 4; s <= 25; s++) {
            Bytes b = payload(s);
            file.WriteSample(id, b.data(), uint32_t(b.size()), 100);
            if (s == 7) {
                p = nullptr;
                track.ReadSample(5, &p, &size);
                EXPECT_EQ(Bytes(p, p + size), payload(5));
                MP4ReleaseMemory(p);
            }
        }
        file.Close();
    }

    MP4File file;
    ASSERT_EQ(thrownText([&] { file.Read(path.c_str()); }), "<none>");
    MP4Track& track = *file.GetTrackAt(0);
    ASSERT_EQ(track.GetNumberOfSamples(), 25u);
    std::vector<Packet> packets = probePackets(path, 0);
    ASSERT_EQ(packets.size(), 25u);
    for (uint32_t s = 1; s <= 25; s++) {
        SCOPED_TRACE("sample " + std::to_string(s));
        uint8_t* p = nullptr;
        uint32_t size = 0;
        uint64_t start = 0;
        track.ReadSample(s, &p, &size, &start);
        EXPECT_EQ(Bytes(p, p + size), payload(s));
        MP4ReleaseMemory(p);
        EXPECT_EQ(start, uint64_t(s - 1) * 100);
        EXPECT_EQ(track.GetSampleFileOffset(s), packets[s - 1].pos);
        EXPECT_EQ(size, packets[s - 1].size);
    }
}


// Reads all samples of the closed file and compares them with ffprobe's
// packets: bytes, start times and places.
void expectClosedFileReads(const std::string& path, const std::vector<uint32_t>& sizes, uint64_t duration)
{
    MP4File file;
    ASSERT_EQ(thrownText([&] { file.Read(path.c_str()); }), "<none>");
    MP4Track& track = *file.GetTrackAt(0);
    ASSERT_EQ(track.GetNumberOfSamples(), sizes.size());
    std::vector<Packet> packets = probePackets(path, 0);
    ASSERT_EQ(packets.size(), sizes.size());
    for (uint32_t s = 1; s <= sizes.size(); s++) {
        SCOPED_TRACE("sample " + std::to_string(s));
        uint8_t* p = nullptr;
        uint32_t size = 0;
        uint64_t start = 0;
        track.ReadSample(s, &p, &size, &start);
        EXPECT_EQ(Bytes(p, p + size), builtSample(s, sizes[s - 1]));
        MP4ReleaseMemory(p);
        EXPECT_EQ(start, uint64_t(s - 1) * duration);
        EXPECT_EQ(packets[s - 1].dts, int64_t(start));
        EXPECT_EQ(packets[s - 1].size, size);
        EXPECT_EQ(track.GetSampleFileOffset(s), packets[s - 1].pos);
    }
}

// Samples without bytes still belong to the open chunk: reading one writes
// that chunk (its row and offset, no bytes) instead of finding no chunk.
TEST(ReadWhileWriting, ASampleWithoutBytesInTheOpenChunkReadsBack)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;  // written before the read, 100 ticks each
        uint32_t chunksBefore;        // chunks written when the read comes
        uint32_t openBytes;           // bytes of the open chunk then
    };
    const Case cases[] = {
        {"only samples without bytes", {0, 0}, 0, 0},
        {"after a full chunk", {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 0, 0}, 1, 0},
        {"after bytes in the same chunk", {30, 0}, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("empty.mp4");
        std::vector<uint32_t> sizes = c.sizes;
        uint32_t last = uint32_t(sizes.size());
        {
            MP4File file;
            file.CreateWithDefaults(path.c_str());
            uint32_t id = file.AddAudioTrack(1000, 100, 0x40);
            MP4Track& track = *file.GetTrack(id);
            for (uint32_t s = 1; s <= last; s++) {
                Bytes b = builtSample(s, sizes[s - 1]);
                file.WriteSample(id, b.data(), sizes[s - 1], 100);
            }
            ASSERT_EQ(track.GetNumberOfChunks(), c.chunksBefore);
            uint64_t chunkStart = file.GetPosition();

            uint8_t* p = nullptr;
            uint32_t size = 7;
            ASSERT_EQ(thrownText([&] { track.ReadSample(last, &p, &size); }), "<none>");
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(track.GetNumberOfChunks(), c.chunksBefore + 1);
            EXPECT_EQ(track.GetSampleFileOffset(last - 1), chunkStart);
            EXPECT_EQ(track.GetSampleFileOffset(last), chunkStart + c.openBytes);
            EXPECT_EQ(file.GetPosition(), chunkStart + c.openBytes);

            // Writing goes on in a new chunk.
            for (uint32_t s = last + 1; s <= last + 3; s++) {
                sizes.push_back(20);
                Bytes b = builtSample(s, 20);
                file.WriteSample(id, b.data(), 20, 100);
            }
            file.Close();
        }
        expectClosedFileReads(path, sizes, 100);
    }
}

// An open chunk read while the media data lies past 4 GB: a 32-bit chunk
// offset table cannot record it, so the read is refused rather than the
// chunk recorded at a wrapped offset; the open chunk is kept and goes out
// once the position fits. With 64-bit chunk offsets the read goes through.
TEST(ReadWhileWriting, AnOpenChunkPastFourGigabytesNeedsSixtyFourBitOffsets)
{
    const uint64_t beyond = (uint64_t(1) << 32) + 4096;
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags ? "co64" : "stco");
        TempDir dir;
        std::string path = dir.file("large.mp4");
        MP4File file;
        file.CreateWithDefaults(path.c_str(), flags);
        uint32_t id = file.AddAudioTrack(1000, 100, 0x40);
        MP4Track& track = *file.GetTrack(id);
        std::vector<uint32_t> sizes;
        for (uint32_t s = 1; s <= 3; s++) {
            Bytes b = payload(s);
            sizes.push_back(uint32_t(b.size()));
            file.WriteSample(id, b.data(), uint32_t(b.size()), 100);
        }
        uint64_t position = file.GetPosition();
        // The media data reaches past 4 GB (a sparse file).
        file.SetPosition(beyond);

        uint8_t* p = nullptr;
        uint32_t size = 0;
        std::string error = thrownText([&] { track.ReadSample(2, &p, &size); });
        if (flags == 0) {
            EXPECT_NE(error.find("64-bit chunk offsets"), std::string::npos) << error;
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(track.GetNumberOfChunks(), 0u);
            EXPECT_EQ(file.GetPosition(), beyond);
            file.SetPosition(position);
            error = thrownText([&] { track.ReadSample(2, &p, &size); });
        }
        ASSERT_EQ(error, "<none>");
        EXPECT_EQ(Bytes(p, p + size), payload(2));
        MP4ReleaseMemory(p);
        ASSERT_EQ(track.GetNumberOfChunks(), 1u);
        EXPECT_EQ(track.GetSampleFileOffset(1), flags ? beyond : position);
        if (flags == 0) {
            // Nothing went past 4 GB: the closed file is small and reads
            // the same for ffprobe.
            file.Close();
            EXPECT_LT(std::filesystem::file_size(path), uintmax_t(1) << 20);
            expectClosedFileReads(path, sizes, 100);
        }
    }
}

}  // namespace
}  // namespace vantrel::test::engine
