// Fuzzes the AC-3 and ADTS frame readers and their header parsers over
// arbitrary bytes.
#include "importers/elementary/Ac3Frames.h"
#include "importers/elementary/AdtsFrames.h"

// Runs the same bytes through both frame readers, each over a memory source of its own, and hands
// the headers they find to the configuration builders. The bytes then go directly to the header
// parser, the frame splitter and the ASC getters, which therefore also meet input that no reader
// has framed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    {
        MemoryByteSource source(bytes);
        Ac3FrameReader reader(source);
        std::vector<uint8_t> frame;
        Ac3SyncFrameHeader header;
        while (reader.nextFrame(&frame, &header) == Ac3FrameReader::Result::Frame)
            makeAc3ConfigurationRecord(header);
    }
    {
        MemoryByteSource source(bytes);
        AdtsFrameReader reader(source);
        AdtsFrameReader::Frame frame;
        // Only End and Truncated leave this loop; after any other result the header goes to
        // ascFromAdtsHeader and reading continues.
        for (;;) {
            const AdtsFrameReader::Result r = reader.nextFrame(&frame);
            if (r == AdtsFrameReader::Result::End || r == AdtsFrameReader::Result::Truncated)
                break;
            ascFromAdtsHeader(frame.header);
        }
    }
    AdtsHeader header;
    if (parseAdtsHeader(bytes, &header)) {
        std::vector<std::span<const uint8_t>> blocks;
        splitAdtsFrame(bytes, header, &blocks);
    }
    ascGetSamplingRate(bytes);
    ascGetFrameLength(bytes);
    return 0;
}
