// Reading one frame's bytes: plain, with the header-stripping prefix put
// back, zlib and bzip2 compression undone, and the sizes from the file that
// must not be trusted (past the end of the file, larger than any frame).
#include <gtest/gtest.h>

#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "importers/matroska/MatroskaFrameReader.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes zlibOf(const Bytes& in)
{
    // The length goes in as the room available, the worst case for this input, and comes back as
    // the bytes written; the buffer is then cut to it.
    uLongf length = compressBound(uLong(in.size()));
    Bytes out(length);
    EXPECT_EQ(compress(out.data(), &length, in.data(), uLong(in.size())), Z_OK);
    out.resize(length);
    return out;
}

Bytes bzip2Of(const Bytes& in)
{
    // The library asks for room for the input plus 1% plus 600 bytes: for the 5000-byte payload
    // that is 5000 + 50 + 600 = 5650.
    unsigned int length = unsigned(in.size() + in.size() / 100 + 600);
    Bytes out(length);
    // The library takes its source as a non-const char pointer, hence the copy.
    std::vector<char> source(in.begin(), in.end());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, source.data(),
                                       unsigned(source.size()), 9, 0, 0),
              BZ_OK);
    out.resize(length);
    return out;
}

// One frame in a file and what reading it must give. A claimed size other than 0 replaces the true
// one, to play a file whose sizes are wrong.
struct ReaderCase {
    const char* name;
    Bytes stored;          // the frame's bytes in the file
    int compAlgo;          // -1: not compressed
    Bytes prefix;          // header stripping
    uint64_t extraPos;     // added to the frame's position
    uint32_t claimedSize;  // 0: the stored size
    bool ok;
    Bytes expected;
};

class MatroskaFrameReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(MatroskaFrameReaderTest, Reads)
{
    const ReaderCase& c = GetParam();
    vantrel::test::TempDir dir;
    const std::string path = dir.file("frames.bin");
    // The frame therefore starts at offset 3, and a reader that ignored the position would return
    // these bytes.
    Bytes file = {0xAA, 0xBB, 0xCC};  // something before the frame
    file.insert(file.end(), c.stored.begin(), c.stored.end());
    vantrel::test::writeFile(path, file);

    StdIoStream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.fp = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(stream.fp);
    TrackInfo track;
    std::memset(&track, 0, sizeof track);
    // The track wants a pointer to non-const bytes and the parameter is const. The copy has to
    // live until the read is done, as the track only points to it.
    Bytes prefix = c.prefix;
    // The algorithm numbers are Matroska's: 0 is zlib, 1 is bzip2 and 3 is header stripping.
    if (c.compAlgo >= 0) {
        track.compressed = 1;
        track.compAlgo = uint32_t(c.compAlgo);
    }
    if (!prefix.empty()) {
        track.compSettings = prefix.data();
        track.compSettingsSize = uint32_t(prefix.size());
    }

    // Starts as null so that the failing cases can check that no buffer is handed out.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const uint32_t claimed = c.claimedSize ? c.claimedSize : uint32_t(c.stored.size());
    // The file's size is the limit for the frame's end. In "PastTheEnd" the frame starts at 4 and
    // claims 5000 bytes, so it would end at 5004 in a file of 5003.
    const bool ok = readMatroskaFrame(&stream, track, 3 + c.extraPos, claimed, file.size(), &data, &size);
    std::fclose(stream.fp);
    ASSERT_EQ(ok, c.ok);
    if (ok) {
        EXPECT_EQ(Bytes(data, data + size), c.expected);
        // On success the buffer belongs to the caller and is released with free(), not delete.
        std::free(data);
    } else {
        EXPECT_EQ(data, nullptr);
    }
}

// The pattern repeats every 13 bytes, so it compresses well. It must stay above the compressed
// constants: globals of one source file are initialised from top to bottom, and those are made
// from it.
const Bytes kPayload = [] {
    Bytes b;
    for (int i = 0; i < 5000; ++i)
        b.push_back(uint8_t(i * 7 % 13));
    return b;
}();

Bytes withPrefix(const Bytes& prefix, const Bytes& rest)
{
    Bytes out = prefix;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Takes the bytes from `from` up to but not including `to`.
Bytes slice(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

const Bytes kZlib = zlibOf(kPayload);
// Compressed with a prefix that header stripping then took off again.
const Bytes kZlibWithPrefix = zlibOf(withPrefix({9, 9}, kPayload));

// Two different pairs of bytes meet in "ZlibAfterPrefix": 9, 9 is content and stays in the result,
// while the stripped prefix is the first two bytes of the zlib stream itself, so it must be put
// back before inflating. "DamagedZlib" lacks its last 9 bytes, among them the 4-byte checksum, and
// must fail rather than return part of the payload.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatroskaFrameReaderTest,
    testing::Values(
        ReaderCase{"Plain", kPayload, -1, {}, 0, 0, true, kPayload},
        ReaderCase{"HeaderStripped", {0x01, 0xB6, 0x55}, 3, {0x00, 0x00, 0x01}, 0, 0, true,
                   {0x00, 0x00, 0x01, 0x01, 0xB6, 0x55}},
        ReaderCase{"Zlib", kZlib, 0, {}, 0, 0, true, kPayload},
        ReaderCase{"Bzip2", bzip2Of(kPayload), 1, {}, 0, 0, true, kPayload},
        // The prefix is part of what was compressed.
        ReaderCase{"ZlibAfterPrefix", slice(kZlibWithPrefix, 2, kZlibWithPrefix.size()), 0,
                   slice(kZlibWithPrefix, 0, 2), 0, 0, true, withPrefix({9, 9}, kPayload)},
        ReaderCase{"DamagedZlib", slice(kZlib, 0, kZlib.size() - 9), 0, {}, 0, 0, false, {}},
        ReaderCase{"PastTheEnd", kPayload, -1, {}, 1, 0, false, {}},
        ReaderCase{"SizeLargerThanTheFile", kPayload, -1, {}, 0, 6000, false, {}},
        ReaderCase{"SizeFromADamagedFile", kPayload, -1, {}, 0, 0xFFFFFFF0u, false, {}},
        ReaderCase{"Empty", {}, -1, {}, 0, 0, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
