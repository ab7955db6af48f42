// The primitive readers of the EBML encoding, driven directly on a reader
// record over literal bytes.
#include "matroska/matroska_internal.h"
#include "mkv_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using vantrel::test::MemoryStream;
using vantrel::test::unhex;

namespace {

// A bare reader over some bytes, as the parser's routines see it.
struct Bare {
    // The reader gets a cleared record and an input only; nothing is opened or parsed first, so
    // the first read in a test starts at byte 0 of the given hex.
    explicit Bare(const std::string &hexBytes) : stream(unhex(hexBytes)) {
        mf = {};
        mf.input = stream.input();
    }
    MemoryStream stream;
    MatroskaFile mf;

    // The error message, or "" when the call succeeded.
    std::string failure(const std::function<void()> &call) {
        // The readers report errors by throwing, so each failing call is turned into its message
        // here. Only ParseError is caught; another exception type would escape and fail the test.
        try {
            call();
        } catch (const mkv::ParseError &) {
            EXPECT_TRUE(mkv::errorState(&mf));
            return mf.message;
        }
        return "";
    }
};

// An empty error means the read must succeed and the id is compared; otherwise only the message
// counts.
struct IdCase {
    const char *bytes;
    uint32_t id;
    const char *error;
};

TEST(EbmlReader, ReadsElementIds) {
    // IDs keep their length marker bits, so 4286 reads as 0x4286. Input that ends before an ID
    // gives endOfInput without an error, while input that ends inside one fails. 08 has four
    // leading zero bits, which would mean a five-byte ID.
    const IdCase cases[] = {
        {"1A45DFA3", 0x1A45DFA3, ""},
        {"EC", 0xEC, ""},
        {"4286", 0x4286, ""},
        {"2AD7B1", 0x2AD7B1, ""},
        {"", mkv::id::endOfInput, ""},
        {"08", 0, "Invalid first byte of EBML ID: 08"},
        {"00", 0, "Invalid first byte of EBML ID: 00"},
        {"1A45", 0, "Got EOF while reading EBML ID"},
    };
    for (const IdCase &c : cases) {
        // Each case needs its own reader, because a failed call leaves the record in its error
        // state.
        Bare r(c.bytes);
        uint32_t got = 0;
        EXPECT_EQ(r.failure([&] { got = mkv::readId(&r.mf); }), c.error) << c.bytes;
        if (!*c.error) {
            EXPECT_EQ(got, c.id) << c.bytes;
        }
    }
}

struct SizeCase {
    const char *bytes;
    uint64_t size;
    const char *error;
};

TEST(EbmlReader, ReadsSizesAndTheUnknownSize) {
    // Unlike IDs, sizes lose their marker bit: 4002 gives 2. Data bits that are all ones mean the
    // unknown size at each length tried here, so 7FFE, one below 7FFF, still reads as the ordinary
    // size 0x3FFE.
    const SizeCase cases[] = {
        {"81", 1, ""},
        {"4002", 2, ""},
        {"FF", mkv::unknownSize, ""},
        {"7FFF", mkv::unknownSize, ""},
        {"01FFFFFFFFFFFFFF", mkv::unknownSize, ""},
        {"0100000000000010", 16, ""},
        {"7FFE", 0x3FFE, ""},
        {"", 0, ""},  // the end of the input before an integer reads as 0
        {"00", 0, "Invalid first byte of EBML integer: 0"},
        {"40", 0, "Got EOF while reading EBML unsigned integer"},
    };
    for (const SizeCase &c : cases) {
        Bare r(c.bytes);
        // No case expects 99, so a call that returned without storing a result could not pass for
        // the 0 of the empty input.
        uint64_t got = 99;
        EXPECT_EQ(r.failure([&] { got = mkv::readSize(&r.mf); }), c.error) << c.bytes;
        if (!*c.error) {
            EXPECT_EQ(got, c.size) << c.bytes;
        }
    }
}

TEST(EbmlReader, ReadsSignedLaceSizes) {
    // The stored value is shifted by half its range: 63 for one byte, 8191 for two. 9E holds 30
    // after the marker is removed, and 30 - 63 = -33.
    const std::pair<const char *, int64_t> cases[] = {
        {"BF", 0}, {"80", -63}, {"FE", 63}, {"5FFF", 0}, {"4000", -8191}, {"9E", -33},
    };
    for (const auto &[bytes, value] : cases) {
        Bare r(bytes);
        EXPECT_EQ(mkv::readSignedVint(&r.mf), value) << bytes;
    }
}

TEST(EbmlReader, ReadsUnsignedIntegers) {
    Bare r("0102030405060708090A");
    EXPECT_EQ(mkv::readUInt(&r.mf, 0), 0u);
    // The zero-length read before this consumed nothing, so these are still the first two bytes.
    EXPECT_EQ(mkv::readUInt(&r.mf, 2), 0x0102u);
    EXPECT_EQ(r.failure([&] { mkv::readUInt(&r.mf, 9); }), "Unsupported integer size in readUInt: 9");
    Bare shortInput("0102");
    EXPECT_EQ(shortInput.failure([&] { mkv::readUInt(&shortInput.mf, 4); }),
              "Got EOF while reading EBML unsigned integer");
}

TEST(EbmlReader, ReadsFloatsAsFixedPoint) {
    // Results carry 32 fraction bits, so 1.5 is one + one / 2.
    const int64_t one = int64_t(1) << 32;
    struct Case {
        double value;
        bool four;
        int64_t fixed;
    };
    // 2147483648 times 2^32 is 2^63, one more than int64_t can hold, so it is clamped to the
    // maximum, as are infinity and NaN.
    const Case cases[] = {
        {1.0, true, one},
        {48000.0, true, 48000 * one},
        {-0.5, true, -(one / 2)},
        {1.5, false, one + one / 2},
        {48000.0, false, 48000 * one},
        {-1000.0, false, -1000 * one},
        {2147483647.0, false, 2147483647 * one},
        {2147483648.0, false, std::numeric_limits<int64_t>::max()},
        {INFINITY, true, std::numeric_limits<int64_t>::max()},
        {-INFINITY, true, std::numeric_limits<int64_t>::min()},
        {NAN, false, std::numeric_limits<int64_t>::max()},
        {1e-20, false, 0},
        {-1e-20, false, -1},  // rounded towards minus infinity
        {0.0, true, 0},
    };
    for (const Case &c : cases) {
        vantrel::test::mkv::Bytes b = c.four ? vantrel::test::mkv::float4El(0x44, float(c.value))
                                            : vantrel::test::mkv::floatEl(0x44, c.value);
        // Four hex digits are the two header bytes, a one-byte ID and a one-byte size, which
        // readFloat does not expect.
        Bare r(vantrel::test::hex(b).substr(4));  // payload only
        EXPECT_EQ(mkv::readFloat(&r.mf, c.four ? 4 : 8), c.fixed) << c.value << (c.four ? " (4 bytes)" : "");
    }
    // Ten bytes are supplied so that the length itself is rejected, not a short input.
    Bare r("00000000000000000000");
    EXPECT_EQ(r.failure([&] { mkv::readFloat(&r.mf, 10); }), "Invalid float size in readFloat: 10");
}

TEST(EbmlReader, FixedIntRoundsDown) {
    EXPECT_EQ(matroskaFixedInt(int64_t(48000) << 32), 48000);
    EXPECT_EQ(matroskaFixedInt(int64_t(1) << 32), 1);
    // This is -0.5, which rounds down to -1; dropping the fraction would give 0.
    EXPECT_EQ(matroskaFixedInt(-(int64_t(1) << 31)), -1);
}

TEST(EbmlReader, LongStringKeepsItsFirstBytesAndIsPassedOver) {
    std::string bytes(2000 * 2, 'A');  // 2000 bytes of 0xAA
    Bare r(bytes + "EC");
    char buffer[1024];
    mkv::readString(&r.mf, 2000, buffer, sizeof buffer);
    // One of the 1024 bytes goes to the terminator. The other 977 bytes of the string are still
    // consumed, so the next ID is read from the right place.
    EXPECT_EQ(std::string(buffer), std::string(1023, '\xAA'));
    EXPECT_EQ(mkv::readPosition(&r.mf), 2000u);
    EXPECT_EQ(mkv::readId(&r.mf), 0xECu);
    EXPECT_EQ(r.failure([&] { mkv::readString(&r.mf, 1, buffer, 0); }), "Invalid buffer size in readString: 0");
}

TEST(EbmlReader, ShortBlockReadIsAnError) {
    Bare r(std::string(3000 * 2, '1'));
    std::vector<uint8_t> out(4000);
    EXPECT_EQ(r.failure([&] { mkv::readBytes(&r.mf, out.data(), 4000); }), "Short read: got 3000 bytes of 4000");
}

TEST(EbmlReader, CachedBytesAreNotReadTwice) {
    // The first read must fetch at least 901 bytes for the seeks to 900 and back to 10 to be
    // served without another one.
    Bare r(std::string(5000 * 2, '0'));
    mkv::readByte(&r.mf);
    mkv::seekTo(&r.mf, 900);
    mkv::readByte(&r.mf);
    mkv::seekTo(&r.mf, 10);
    mkv::readByte(&r.mf);
    EXPECT_EQ(r.stream.reads, 1);
    mkv::skipBytes(&r.mf, 3000);  // beyond the cache: nothing is read yet
    EXPECT_EQ(r.stream.reads, 1);
    // Reading the byte at 10 left the position at 11, and the skip adds 3000.
    EXPECT_EQ(mkv::readPosition(&r.mf), 3011u);
    mkv::readByte(&r.mf);
    EXPECT_EQ(r.stream.reads, 2);
}

TEST(EbmlReader, ContainerWalkRejectsEndAndUnknownSizes) {
    {
        // Skipping the one-byte body moves to position 3, still inside the 4-byte container, so
        // the walk asks for another ID and meets the end of the input.
        Bare r("EC81");  // a container of 4 bytes holding only a header
        EXPECT_EQ(r.failure([&] {
                      mkv::Children children(&r.mf, 4);
                      uint32_t id;
                      uint64_t size;
                      while (children.next(id, size))
                          mkv::skipBytes(&r.mf, size);
                  }),
                  "Unexpected EOF while reading EBML container");
    }
    {
        // readSize accepts FF as the unknown size, but the walk refuses it.
        Bare r("ECFF");
        EXPECT_EQ(r.failure([&] {
                      mkv::Children children(&r.mf, 10);
                      uint32_t id;
                      uint64_t size;
                      children.next(id, size);
                  }),
                  "Unspecified element size is not supported here.");
    }
}

TEST(EbmlReader, MessagesAreCutAt127Bytes) {
    Bare r("");
    std::string text(300, 'x');
    EXPECT_EQ(r.failure([&] { mkv::raiseError(&r.mf, "%s", text.c_str()); }), std::string(127, 'x'));
}

}  // namespace
