// MP4File's byte and bit I/O: one table of byte patterns written and read
// back on a real file and on a memory buffer, then every failure text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/engine/file.h"
#include "src/engine/memory_buffer.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "support/test_support.h"
#include "tests/src/box/tree_support.h"

using namespace mp4::impl;
using mp4::platform::io::CustomFileProvider;
using mp4::platform::io::FileMode;
using mp4::platform::io::MODE_CREATE;
using mp4::platform::io::MODE_READ;
using vantrel::test::hex;
using vantrel::test::TempDir;
using vantrel::test::unhex;
using vantrel::test::tree::thrown;

namespace {

// MP4File with its file attached from outside, as only a test does.
class TestFile : public MP4File {
public:
    // Takes over the pointer and deletes the file held before. Callers pass a File made with new
    // and must not delete it themselves.
    void attach(File* file)
    {
        delete m_file;
        m_file = file;
    }
    File* file() { return m_file; }
    // These counters tell whether a bit field is only partly read or written, a state the public
    // interface of MP4File does not show to the tests.
    uint8_t pendingWriteBits() const { return m_numWriteBits; }
    uint8_t pendingReadBits() const { return m_numReadBits; }
    uint64_t memorySize() const { return m_memoryBufferSize; }
};

struct Failure {
    std::string what;
    std::string function;
    // Set from the exception when it is a PlatformException, so a comparison also tells the two
    // kinds of failure apart.
    int errnum = -1;  // -1: a plain Exception
    // Needed by EXPECT_EQ, which compares text, function and error number at once.
    bool operator==(const Failure&) const = default;
};

// gtest uses this to print a Failure in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Failure& f)
{
    return os << "{" << f.what << " | " << f.function << " | " << f.errnum << "}";
}

// Runs the call and turns the exception pointer it throws into a plain value. The text is copied
// before the exception is deleted. It also checks that the exception was raised in file_io.cpp, so
// a failure from another layer is not taken for the expected one.
template <typename F>
Failure failureOf(F&& f)
{
    Exception* x = thrown(f);
    // A text of its own for success, so a test can also use this helper to state that a call did
    // not throw.
    if (!x)
        return {"(nothing thrown)", "", -1};
    Failure result{x->what, x->function, -1};
    if (auto* p = dynamic_cast<PlatformException*>(x))
        result.errnum = p->errnum;
    EXPECT_EQ(x->file, "src/engine/file_io.cpp") << x->what;
    delete x;
    return result;
}

// Global because the log handler is a plain function pointer and has no argument through which a
// test could pass its own list.
std::vector<std::string> g_logged;
// Stores the level number, a space and the text, which is why the tests look for lines starting
// with "1 Warning". Longer lines are cut to fit the buffer.
void captureHandler(MP4LogLevel level, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    g_logged.push_back(std::to_string(int(level)) + " " + buffer);
}

// Restores the logger after each test and records level 1 lines.
class FileIoTest : public ::testing::Test {
protected:
    // The logger is shared by the whole process, so its level is saved here and put back in
    // TearDown. The list is emptied before the handler is installed, so that each test sees its
    // own lines.
    void SetUp() override
    {
        saved_ = globalLog.verbosity;
        globalLog.setVerbosity(MP4_LOG_ERROR);
        g_logged.clear();
        Log::setHandler(captureHandler);
    }
    void TearDown() override
    {
        Log::setHandler(nullptr);
        globalLog.setVerbosity(saved_);
    }
    MP4LogLevel saved_ = MP4_LOG_WARNING;
};

// Copies the string and releases the original, so that the checks do not leak. A null pointer
// becomes "(null)", which keeps it apart from an empty string.
std::string takeText(char* text)
{
    std::string s = text ? text : "(null)";
    MP4ReleaseMemory(text);
    return s;
}

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

std::string hexOf(const std::string& s)
{
    return hex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// One encoding: what is written, the bytes it must give, and the reading
// that must give the value back from those bytes.
struct Pattern {
    // Both functions work on whatever the MP4File currently stands on, a file or a memory buffer,
    // so one table serves both tests. read must consume all the bytes, as the runners check the
    // final position.
    std::string name;
    std::function<void(MP4File&)> write;
    std::string bytes;  // hex
    std::function<void(MP4File&)> read;
};

// The lambdas capture the long strings by copy, because they run after this function has returned
// and its locals are gone.
std::vector<Pattern> patterns()
{
    // Lengths around the limits. 300 does not fit one count byte; with an expanded count it is
    // written as ff 2d, 255 + 45. Exactly 255 needs ff 00, because a count byte of 255 says that
    // another follows. 40 is too long for a field of 32, which holds a count byte and 31
    // characters.
    std::string s40 = repeat('q', 40), s300 = repeat('w', 300), s255 = repeat('e', 255);
    // Neighbouring literals in the expected bytes join into one string; the breaks just mark the
    // single writes. With two-byte characters the count is in characters, so "abcd" is written
    // with a count of 2 in front of its four bytes.
    return {
        {"BE8", [](MP4File& f) { f.WriteBE8(0xAB); }, "ab", [](MP4File& f) { EXPECT_EQ(f.ReadBE8(), 0xAB); }},
        {"BE16", [](MP4File& f) { f.WriteBE16(0x1234); }, "1234",
         [](MP4File& f) { EXPECT_EQ(f.ReadBE16(), 0x1234); }},
        {"BE24 drops the top byte", [](MP4File& f) { f.WriteBE24(0xFF123456); }, "123456",
         [](MP4File& f) { EXPECT_EQ(f.ReadBE24(), 0x123456u); }},
        {"BE32", [](MP4File& f) { f.WriteBE32(0xDEADBEEF); }, "deadbeef",
         [](MP4File& f) { EXPECT_EQ(f.ReadBE32(), 0xDEADBEEFu); }},
        {"BE64", [](MP4File& f) { f.WriteBE64(0x0102030405060708ull); }, "0102030405060708",
         [](MP4File& f) { EXPECT_EQ(f.ReadBE64(), 0x0102030405060708ull); }},
        {"ReadUInt of each width",
         [](MP4File& f) {
             // One value for each width that ReadUInt accepts: 1, 2, 3, 4 and 8 bytes, 18 in all.
             f.WriteBE8(1);
             f.WriteBE16(2);
             f.WriteBE24(3);
             f.WriteBE32(4);
             f.WriteBE64(0xFFFFFFFFFFFFFFFFull);
         },
         "01" "0002" "000003" "00000004" "ffffffffffffffff",
         [](MP4File& f) {
             EXPECT_EQ(f.ReadUInt(1), 1u);
             EXPECT_EQ(f.ReadUInt(2), 2u);
             EXPECT_EQ(f.ReadUInt(3), 3u);
             EXPECT_EQ(f.ReadUInt(4), 4u);
             EXPECT_EQ(f.ReadUInt(8), 0xFFFFFFFFFFFFFFFFull);
         }},
        {"fixed 8.8 at its limit", [](MP4File& f) { f.WriteFixed16(255.5f); }, "ff80",
         [](MP4File& f) { EXPECT_EQ(f.ReadFixedPoint16(), 255.5f); }},
        {"fixed 8.8 small values",
         [](MP4File& f) {
             // The value is stored times 256: 0.25 gives 64, or 0x0040. 255.99609375 is 255 +
             // 255/256, the largest number the field can hold, and gives ffff.
             f.WriteFixed16(1.0f);
             f.WriteFixed16(0.25f);
             f.WriteFixed16(255.99609375f);
         },
         "0100" "0040" "ffff",
         [](MP4File& f) {
             EXPECT_EQ(f.ReadFixedPoint16(), 1.0f);
             EXPECT_EQ(f.ReadFixedPoint16(), 0.25f);
             EXPECT_EQ(f.ReadFixedPoint16(), 255.99609375f);
         }},
        {"fixed 16.16",
         [](MP4File& f) {
             // The value is stored times 65536. For 2.75 the whole part is 0002 and the fraction
             // 0.75 * 65536 = 49152, or c000.
             f.WriteFixed32(1.0f);
             f.WriteFixed32(65535.5f);
             f.WriteFixed32(0.0f);
             f.WriteFixed32(2.75f);
         },
         "00010000" "ffff8000" "00000000" "0002c000",
         [](MP4File& f) {
             EXPECT_EQ(f.ReadFixedPoint32(), 1.0f);
             EXPECT_EQ(f.ReadFixedPoint32(), 65535.5f);
             EXPECT_EQ(f.ReadFixedPoint32(), 0.0f);
             EXPECT_EQ(f.ReadFixedPoint32(), 2.75f);
         }},
        {"IEEE floats",
         [](MP4File& f) {
             // The 32 bits of the float are stored as they are, most significant byte first, so
             // infinity passes, unlike in the fixed-point writers, which have a range check.
             f.WriteIeeeFloat(1.0f);
             f.WriteIeeeFloat(-2.5f);
             f.WriteIeeeFloat(INFINITY);
         },
         "3f800000" "c0200000" "7f800000",
         [](MP4File& f) {
             EXPECT_EQ(f.ReadIeeeFloat(), 1.0f);
             EXPECT_EQ(f.ReadIeeeFloat(), -2.5f);
             EXPECT_EQ(f.ReadIeeeFloat(), INFINITY);
         }},
        {"C strings",
         [](MP4File& f) {
             // A null pointer is written like an empty string, as a single zero byte, and reads
             // back as an empty string, not as null.
             f.WriteCString("abc");
             f.WriteCString(nullptr);
             f.WriteCString("");
         },
         "61626300" "00" "00",
         [](MP4File& f) {
             EXPECT_EQ(takeText(f.ReadCString()), "abc");
             EXPECT_EQ(takeText(f.ReadCString()), "");
             EXPECT_EQ(takeText(f.ReadCString()), "");
         }},
        {"C string past its first block",
         [](MP4File& f) { f.WriteCString(repeat('z', 200).c_str()); }, hexOf(repeat('z', 200)) + "00",
         [](MP4File& f) { EXPECT_EQ(takeText(f.ReadCString()), repeat('z', 200)); }},
        {"counted string, one count byte",
         [](MP4File& f) {
             // The count comes first and no terminator follows the characters. Null is written as
             // a count of 0.
             f.WriteCountedString("hi");
             f.WriteCountedString(nullptr);
         },
         "026869" "00",
         [](MP4File& f) {
             EXPECT_EQ(takeText(f.ReadCountedString()), "hi");
             EXPECT_EQ(takeText(f.ReadCountedString()), "");
         }},
        {"counted string of 300 with expanded count",
         [s300](MP4File& f) { f.WriteCountedString(s300.c_str(), 1, true); }, "ff2d" + hexOf(s300),
         [s300](MP4File& f) { EXPECT_EQ(takeText(f.ReadCountedString(1, true)), s300); }},
        {"counted string of exactly 255 with expanded count",
         [s255](MP4File& f) { f.WriteCountedString(s255.c_str(), 1, true); }, "ff00" + hexOf(s255),
         [s255](MP4File& f) { EXPECT_EQ(takeText(f.ReadCountedString(1, true)), s255); }},
        {"counted string of 255 with one count byte",
         [s255](MP4File& f) { f.WriteCountedString(s255.c_str()); }, "ff" + hexOf(s255),
         [s255](MP4File& f) { EXPECT_EQ(takeText(f.ReadCountedString()), s255); }},
        {"counted string cut to a fixed field",
         [s40](MP4File& f) { f.WriteCountedString(s40.c_str(), 1, false, 32); }, "1f" + hexOf(repeat('q', 31)),
         [](MP4File& f) { EXPECT_EQ(takeText(f.ReadCountedString(1, false, 32)), repeat('q', 31)); }},
        {"counted string padded to a fixed field",
         [](MP4File& f) { f.WriteCountedString("abc", 1, false, 32); }, "03616263" + repeat('0', 56),
         [](MP4File& f) {
             // The field is always 32 bytes: one count byte, three characters and 28 zeros, the 56
             // hex digits above. The reader has to skip the zeros, or the runner would find bytes
             // left over.
             EXPECT_EQ(takeText(f.ReadCountedString(1, false, 32)), "abc");
         }},
        {"counted string of two-byte characters",
         [](MP4File& f) { f.WriteCountedString("abcd", 2); }, "0261626364",
         [](MP4File& f) { EXPECT_EQ(takeText(f.ReadCountedString(2)), "abcd"); }},
        {"compact MPEG-4 lengths at each width",
         [](MP4File& f) {
             // Each byte carries 7 bits, and its high bit says that more follow. The values lie on
             // both sides of each change of width: 127 fits in 7f, while 128 is 1 * 128 + 0 and
             // needs 81 00. 268435455, which is 2^28 - 1, is the largest that fits four bytes.
             for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 268435455u})
                 f.WriteMpegLength(v, true);
         },
         "00" "7f" "8100" "ff7f" "818000" "ffff7f" "81808000" "ffffff7f",
         [](MP4File& f) {
             for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 268435455u})
                 EXPECT_EQ(f.ReadExpandableLength(), v);
         }},
        {"MPEG-4 lengths padded to four bytes",
         [](MP4File& f) {
             // Without the compact flag the length takes four bytes, filled in front with 80,
             // which adds nothing to the value. 200 is 1 * 128 + 72, hence 80 80 81 48.
             f.WriteMpegLength(5);
             f.WriteMpegLength(0);
             f.WriteMpegLength(200);
             f.WriteMpegLength(268435455);
         },
         "80808005" "80808000" "80808148" "ffffff7f",
         [](MP4File& f) {
             EXPECT_EQ(f.ReadExpandableLength(), 5u);
             EXPECT_EQ(f.ReadExpandableLength(), 0u);
             EXPECT_EQ(f.ReadExpandableLength(), 200u);
             EXPECT_EQ(f.ReadExpandableLength(), 268435455u);
         }},
        {"bits most significant first",
         [](MP4File& f) {
             // The first two fields fill one byte exactly: 101 and 11001 make 10111001, or b9.
             f.WriteBits(0b101, 3);
             f.WriteBits(0b11001, 5);
             // Nine ones give a full ff and leave one bit pending. Filling with zeros completes
             // the byte as 80.
             f.WriteBits(0x1FF, 9);
             f.FillPendingBits(false);
             // Three zeros filled up with ones give 00011111, or 1f.
             f.WriteBits(0, 3);
             f.FillPendingBits(true);
             f.FillPendingBits(true);  // nothing pending: nothing written
             f.WriteBits(0x0123456789ABCDEFull, 64);
             // A width of 0 is accepted and writes nothing, while ReadBits refuses a width of 0.
             f.WriteBits(0xFFFF, 0);
         },
         "b9" "ff80" "1f" "0123456789abcdef",
         [](MP4File& f) {
             EXPECT_EQ(f.ReadBits(3), 0b101u);
             EXPECT_EQ(f.ReadBits(5), 0b11001u);
             EXPECT_EQ(f.ReadBits(9), 0x1FFu);
             // One bit of the byte 80 has been used. The seven fill bits are thrown away here, so
             // the next field starts at the byte 1f.
             f.ResetReadBits();
             EXPECT_EQ(f.ReadBits(3), 0u);
             // Reads the fill bits instead of resetting them, which also ends on a byte boundary,
             // so the 64-bit field below starts cleanly.
             EXPECT_EQ(f.ReadBits(5), 0x1Fu);
             EXPECT_EQ(f.ReadBits(64), 0x0123456789ABCDEFull);
         }},
    };
}

}  // namespace

TEST_F(FileIoTest, PatternsOnMemoryBuffers)
{
    for (const Pattern& p : patterns()) {
        SCOPED_TRACE(p.name);
        TestFile f;
        f.EnableMemoryBuffer();
        p.write(f);
        // Each pattern has to end on a whole byte; bits still pending would be missing from the
        // block.
        EXPECT_EQ(f.pendingWriteBits(), 0);
        uint8_t* block = nullptr;
        uint64_t count = 0;
        // Passing the addresses hands the block over to the test, which releases it at the end of
        // the loop.
        f.DisableMemoryBuffer(&block, &count);
        EXPECT_EQ(hex(block, count), p.bytes);

        // Read back from a block handed in.
        std::vector<uint8_t> bytes = unhex(p.bytes);
        // Here the block belongs to the vector, so the buffer is switched off without asking for
        // it back.
        f.EnableMemoryBuffer(bytes.data(), bytes.size());
        p.read(f);
        EXPECT_EQ(f.GetPosition(), bytes.size()) << "every byte read";
        f.DisableMemoryBuffer();
        MP4ReleaseMemory(block);
    }
    // The part after << is evaluated only when the check fails, so the first line is not accessed
    // while the list is empty.
    EXPECT_TRUE(g_logged.empty()) << g_logged[0];
}

TEST_F(FileIoTest, PatternsOnFiles)
{
    TempDir dir;
    int n = 0;
    for (const Pattern& p : patterns()) {
        SCOPED_TRACE(p.name);
        std::string path = dir.file("p" + std::to_string(n++) + ".bin");
        {
            // The scope ends the object, and with it the open file, before the bytes are read from
            // disk by other means.
            TestFile f;
            f.attach(new File(path, MODE_CREATE));
            // open() returns true on failure, hence ASSERT_FALSE.
            ASSERT_FALSE(f.file()->open());
            p.write(f);
            EXPECT_EQ(f.GetSize(), unhex(p.bytes).size());
            EXPECT_EQ(f.GetPosition(), unhex(p.bytes).size());
            // Reads back through the handle that wrote the data, so a created file must also be
            // readable and the switch from writing to reading must work.
            f.SetPosition(0);
            p.read(f);
        }
        EXPECT_EQ(hex(vantrel::test::readFile(path)), p.bytes);
        {
            TestFile f;
            // The second object starts from the stored file and has no state left from writing.
            f.attach(new File(path, MODE_READ));
            ASSERT_FALSE(f.file()->open());
            p.read(f);
            EXPECT_EQ(f.GetPosition(), f.GetSize());
        }
    }
    EXPECT_TRUE(g_logged.empty()) << g_logged[0];
}

// ---- Memory buffers ---------------------------------------------------------------

TEST_F(FileIoTest, MemoryBufferGrowthPositionsAndCount)
{
    TestFile f;
    // No block and a size of 0 ask for a new block of the default size, 4096 bytes.
    f.EnableMemoryBuffer(nullptr, 0);
    EXPECT_EQ(f.GetSize(), 4096u);
    EXPECT_TRUE(f.IsMemoryBufferEnabled());
    std::vector<uint8_t> big(5000, 0x5A);
    f.WriteBytes(big.data(), uint32_t(big.size()));
    EXPECT_EQ(f.GetSize(), 18192u);  // (4096 + 5000) * 2, grown once
    EXPECT_EQ(f.GetPosition(), 5000u);

    // Every position up to the size is accepted, one beyond is not.
    f.SetPosition(18192);
    // A refused move must leave the position where it was, as the next line checks.
    EXPECT_EQ(failureOf([&] { f.SetPosition(18193); }), (Failure{"position out of range", "SetPosition"}));
    EXPECT_EQ(f.GetPosition(), 18192u);
    // Moving back before the buffer is switched off shows what the count means: it reports 10,
    // although 5000 bytes were written and are still in the block.
    f.SetPosition(10);
    uint8_t* block = nullptr;
    uint64_t count = 0;
    f.DisableMemoryBuffer(&block, &count);
    EXPECT_EQ(count, 10u);  // the position, not the block's size
    EXPECT_EQ(block[4999], 0x5A);
    MP4ReleaseMemory(block);
    EXPECT_FALSE(f.IsMemoryBufferEnabled());

    // A given size is used as it is; 10 bytes written into 4096 report 10.
    f.EnableMemoryBuffer(nullptr, 100);
    EXPECT_EQ(f.GetSize(), 100u);
    // The count is optional; the block is taken so that it can be released.
    f.DisableMemoryBuffer(&block);
    MP4ReleaseMemory(block);
    f.EnableMemoryBuffer();
    f.WriteBytes(big.data(), 10);
    f.DisableMemoryBuffer(&block, &count);
    EXPECT_EQ(count, 10u);
    MP4ReleaseMemory(block);
}

// A failure inside the scope must leave the file on its own I/O, with no
// bit field half read or written, and free only a block the scope made
// (the sanitizers report a leak or a double release).
TEST_F(FileIoTest, MemoryBufferScopeEndsOnEveryWayOut)
{
    // These bytes are on the stack, so a scope that tried to release them would be caught.
    uint8_t callerBytes[] = {0xA5, 0x5A};
    struct Case {
        const char* name;
        bool reading;
    };
    for (Case c : {Case{"writing a new block", false}, Case{"reading the caller's bytes", true}}) {
        TestFile f;
        // The exception leaves the lambda, so the scope's destructor has run before the checks
        // below look at the file.
        Exception* x = thrown([&] {
            // In the writing case null and 0 make the scope allocate a block of its own, which it
            // must also free. In the reading case it borrows the array.
            MemoryBufferScope buffer(f, c.reading ? callerBytes : nullptr, c.reading ? sizeof callerBytes : 0);
            if (c.reading)
                f.ReadBits(3);
            else
                f.WriteBits(5, 3);
            // Thrown with three bits read or written, the state in which pending bits could be
            // left for the next user of the file.
            THROW_EXCEPTION("stop");
        });
        ASSERT_NE(x, nullptr) << c.name;
        delete x;
        EXPECT_FALSE(f.IsMemoryBufferEnabled()) << c.name;
        EXPECT_EQ(f.pendingReadBits(), 0u) << c.name;
        EXPECT_EQ(f.pendingWriteBits(), 0u) << c.name;
    }
    EXPECT_EQ(callerBytes[0], 0xA5);

    // Finish hands the bytes written over.
    TestFile f;
    uint8_t* pBytes = nullptr;
    uint64_t numBytes = 0;
    {
        MemoryBufferScope buffer(f);
        f.WriteBytes(callerBytes, 2);
        // After Finish the buffer is off and the block belongs to the caller. The destructor that
        // runs next must not switch it off a second time, since that is an assertion failure.
        buffer.Finish(&pBytes, &numBytes);
    }
    // Takes charge of the block at once, so it is released even if the assertion below returns
    // early.
    MP4Block<> bytes(pBytes);
    EXPECT_FALSE(f.IsMemoryBufferEnabled());
    // Must hold before the bytes are looked at, as the next line reads two of them.
    ASSERT_EQ(numBytes, 2u);
    EXPECT_EQ(hex(pBytes, 2), "a55a");
}

TEST_F(FileIoTest, MemoryBufferReadsAtTheEndAndPreview)
{
    TestFile f;
    uint8_t bytes[] = {1, 2, 3, 4};
    f.EnableMemoryBuffer(bytes, sizeof bytes);
    uint8_t two[2];
    // A preview reads the bytes and goes back, so the position is still 0 afterwards.
    f.PreviewBytes(two, 2);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(f.GetPosition(), 0u);
    // The end itself is a valid position; it is the read from there that fails.
    f.SetPosition(4);
    uint8_t one;
    EXPECT_EQ(failureOf([&] { f.ReadBytes(&one, 1); }),
              (Failure{"not enough bytes, reached end-of-memory", "ReadBytes"}));
    EXPECT_EQ(f.GetPosition(), 4u);
    f.SetPosition(3);
    // Two bytes are asked for and one is left. The read takes nothing, so the position stays at 3
    // and the last byte can still be read.
    EXPECT_EQ(failureOf([&] { f.ReadBE16(); }), (Failure{"not enough bytes, reached end-of-memory", "ReadBytes"}));
    EXPECT_EQ(f.GetPosition(), 3u);
    EXPECT_EQ(f.ReadBE8(), 4);
    f.DisableMemoryBuffer();  // a block handed in stays the caller's
    EXPECT_EQ(bytes[0], 1);
}

// While a memory buffer is on, the file is ignored; switching it off goes back
// to the file where it was.
TEST_F(FileIoTest, MemoryBufferStandsInForTheFile)
{
    TempDir dir;
    TestFile f;
    f.attach(new File(dir.file("x.bin"), MODE_CREATE));
    ASSERT_FALSE(f.file()->open());
    // Two bytes go to the file and the next four to memory. When the buffer is switched off,
    // position and size are again those of the file, 2 and 2.
    f.WriteBE16(0x1111);
    f.EnableMemoryBuffer();
    f.WriteBE32(0x22222222);
    EXPECT_EQ(f.GetPosition(), 4u);
    uint8_t* block = nullptr;
    f.DisableMemoryBuffer(&block);
    MP4ReleaseMemory(block);
    EXPECT_EQ(f.GetPosition(), 2u);
    EXPECT_EQ(f.GetSize(), 2u);
    f.WriteBE8(0x33);
    f.SetPosition(0);
    // Three bytes without a trace of the 22s: the write after the switch continued where the file
    // had stopped.
    EXPECT_EQ(f.ReadBE24(), 0x111133u);

    // Bits half written stay pending across the switch.
    f.WriteBits(1, 1);
    f.EnableMemoryBuffer();
    // The pending bits belong to the MP4File and not to the place it writes to. The one bit from
    // before the switch and these seven make a whole byte, which goes into the memory block.
    f.WriteBits(0, 7);
    f.DisableMemoryBuffer(&block);
    MP4ReleaseMemory(block);
    EXPECT_EQ(f.pendingWriteBits(), 0);
}

// ---- Files given explicitly ---------------------------------------------------------

TEST_F(FileIoTest, ExplicitFileInsteadOfTheOwnOne)
{
    TempDir dir;
    std::string other = dir.file("other.bin");
    vantrel::test::writeFile(other, std::string("0123456789"));
    // Passed by address to each call and never attached, so it stays under the control of this
    // test.
    File second(other, MODE_READ);
    ASSERT_FALSE(second.open());

    TestFile f;  // no file of its own
    EXPECT_EQ(f.GetSize(&second), 10u);
    f.SetPosition(4, &second);
    uint8_t buf[3];
    // A preview on an explicit file must restore that file's position: 4 before and after. The
    // plain read that follows moves it to 7.
    f.PreviewBytes(buf, 3, &second);
    EXPECT_EQ(std::string(buf, buf + 3), "456");
    EXPECT_EQ(f.GetPosition(&second), 4u);
    f.ReadBytes(buf, 3, &second);
    EXPECT_EQ(f.GetPosition(&second), 7u);
}

// ---- Failure texts ---------------------------------------------------------------

TEST_F(FileIoTest, AssertionFailures)
{
    TestFile f;  // no file, no memory buffer
    uint8_t b[8] = {};
    // The expected texts quote the asserted expressions word for word, so rewording an assertion
    // or renaming a variable in it changes them. The __null in one of them is what NULL expands to
    // with GCC and Clang.
    struct Case {
        std::string name;
        std::function<void()> call;
        Failure expected;
    } cases[] = {
        {"GetPosition without a file", [&] { f.GetPosition(); }, {"assert failure: (file)", "GetPosition"}},
        {"SetPosition without a file", [&] { f.SetPosition(0); }, {"assert failure: (file)", "SetPosition"}},
        {"GetSize without a file", [&] { f.GetSize(); }, {"assert failure: (file)", "GetSize"}},
        {"ReadBytes without a file", [&] { f.ReadBytes(b, 1); }, {"assert failure: (file)", "ReadBytes"}},
        {"WriteBytes without a file", [&] { f.WriteBytes(b, 1); }, {"assert failure: (file)", "WriteBytes"}},
        {"ReadBytes into null", [&] { f.ReadBytes(nullptr, 1); }, {"assert failure: (buf)", "ReadBytes"}},
        {"DisableMemoryBuffer when off", [&] { f.DisableMemoryBuffer(); },
         {"assert failure: (m_memoryBuffer != __null)", "DisableMemoryBuffer"}},
        {"ReadBits of 0", [&] { f.ReadBits(0); }, {"assert failure: (numBits > 0)", "ReadBits"}},
        {"ReadBits of 65", [&] { f.ReadBits(65); }, {"assert failure: (numBits <= 64)", "ReadBits"}},
        {"WriteBits of 65", [&] { f.WriteBits(0, 65); }, {"assert failure: (numBits <= 64)", "WriteBits"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.expected) << c.name;

    // Nothing to read or write needs no file at all.
    f.ReadBytes(nullptr, 0);
    // A null source is accepted for writing even with a count of 5, whereas reading into null with
    // a count is an assertion failure, as the table shows.
    f.WriteBytes(nullptr, 5);
    f.WriteBytes(b, 0);

    f.EnableMemoryBuffer();
    EXPECT_EQ(failureOf([&] { f.EnableMemoryBuffer(); }), (Failure{"assert failure: (!m_memoryBuffer)", "EnableMemoryBuffer"}));
    // Four bytes are there to be read, so the two failures below can come only from the widths 5
    // and 0, which ReadUInt does not support.
    f.WriteBE32(0);
    f.SetPosition(0);
    EXPECT_EQ(failureOf([&] { f.ReadUInt(5); }), (Failure{"assert failure: (false)", "ReadUInt"}));
    EXPECT_EQ(failureOf([&] { f.ReadUInt(0); }), (Failure{"assert failure: (false)", "ReadUInt"}));

    // Whole bytes while a bit field is half written.
    f.WriteBits(1, 3);
    // Three bits are pending. A whole byte written now would end up in front of them, so it is
    // refused until the field is filled up.
    EXPECT_EQ(failureOf([&] { f.WriteBE8(1); }),
              (Failure{"assert failure: (m_numWriteBits == 0 || m_numWriteBits >= 8)", "WriteBytes"}));
    f.FillPendingBits(false);
    f.WriteBE8(1);
    uint8_t* block = nullptr;
    f.DisableMemoryBuffer(&block);
    MP4ReleaseMemory(block);
}

TEST_F(FileIoTest, RangeFailures)
{
    TestFile f;
    f.EnableMemoryBuffer();
    std::string s300 = repeat('w', 300);
    struct Case {
        std::string name;
        std::function<void()> call;
        Failure expected;
    } cases[] = {
        {"fixed 8.8 of 256", [&] { f.WriteFixed16(256.0f); }, {"256 out of range", "WriteFixed16", 34}},
        {"fixed 8.8 of 300.25", [&] { f.WriteFixed16(300.25f); }, {"300.25 out of range", "WriteFixed16", 34}},
        {"fixed 16.16 of 65536", [&] { f.WriteFixed32(65536.0f); }, {"65536 out of range", "WriteFixed32", 34}},
        {"fixed 16.16 of a million", [&] { f.WriteFixed32(1e6f); }, {"1e+06 out of range", "WriteFixed32", 34}},
        {"counted string of 300 with one count byte", [&] { f.WriteCountedString(s300.c_str()); },
         {"Length is 300", "WriteCountedString", 34}},
        {"MPEG-4 length of 2^28", [&] { f.WriteMpegLength(268435456); },
         {"out of range: 268435456", "WriteMpegLength", 34}},
        {"compact MPEG-4 length of 2^32 - 1", [&] { f.WriteMpegLength(0xFFFFFFFF, true); },
         {"out of range: 4294967295", "WriteMpegLength", 34}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.call), c.expected) << c.name;
        // The range is checked before the first byte goes out. The cases share one buffer, so the
        // position has to be 0 after each of them.
        EXPECT_EQ(f.GetPosition(), 0u) << c.name << ": nothing written";
    }
    uint8_t* block = nullptr;
    f.DisableMemoryBuffer(&block);
    MP4ReleaseMemory(block);

    // Values below zero are not refused.
    f.EnableMemoryBuffer();
    // -1 * 256 is -256, which is ff00 in 16 bits; in the same way -1 * 65536 is ffff0000 in 32
    // bits.
    f.WriteFixed16(-1.0f);
    f.WriteFixed32(-1.0f);
    uint64_t count = 0;
    f.DisableMemoryBuffer(&block, &count);
    EXPECT_EQ(hex(block, count), "ff00" "ffff0000");
    MP4ReleaseMemory(block);
}

TEST_F(FileIoTest, CountedStringCounts)
{
    TestFile f;
    // Reads one string with an expanded count from the given bytes and returns the failure and the
    // position reached. The cast is needed because EnableMemoryBuffer takes a pointer to
    // non-const.
    auto readFrom = [&](const std::vector<uint8_t>& bytes, uint8_t fixedLength, std::string* text) {
        f.EnableMemoryBuffer(const_cast<uint8_t*>(bytes.data()), bytes.size());
        // text is assigned only if the read succeeds; on a failure it keeps its earlier value.
        Failure failure = failureOf([&] { *text = takeText(f.ReadCountedString(1, true, fixedLength)); });
        // Has to be read before the buffer is switched off: this object has no file, so asking
        // afterwards would be an assertion failure.
        uint64_t position = f.GetPosition();
        f.DisableMemoryBuffer();
        return std::make_pair(failure, position);
    };

    // 24 count bytes of 255 and one below: accepted.
    std::vector<uint8_t> ok(24, 255);
    ok.push_back(7);
    // The count is 24 * 255 + 7 = 6127 characters, and with the 25 count bytes the data is 6152
    // bytes long.
    ok.resize(ok.size() + 24 * 255 + 7, 'k');
    std::string text;
    auto [failure, position] = readFrom(ok, 0, &text);
    EXPECT_EQ(failure.what, "(nothing thrown)");
    EXPECT_EQ(text, repeat('k', 24 * 255 + 7));
    EXPECT_EQ(position, ok.size());

    // 25 count bytes of 255: the 26th is refused.
    std::vector<uint8_t> tooLong(25, 255);
    // 7000 characters are more than 25 * 255 = 6375, so the refusal cannot come from running out
    // of data.
    tooLong.resize(tooLong.size() + 7000, 'k');
    // Assigns to the variables declared by the structured binding above.
    std::tie(failure, position) = readFrom(tooLong, 0, &text);
    EXPECT_EQ(failure, (Failure{"Counted string too long 25 * 255", "ReadCountedString", 34}));
    EXPECT_TRUE(g_logged.empty());

    // A count byte saying 40 in a field of 32: a warning, 31 characters, and
    // nothing more is skipped.
    std::vector<uint8_t> fixed = {40};
    // One count byte and 40 characters. The read stops at 32, leaving 9 bytes untouched.
    fixed.resize(41, 'f');
    f.EnableMemoryBuffer(fixed.data(), fixed.size());
    EXPECT_EQ(takeText(f.ReadCountedString(1, false, 32)), repeat('f', 31));
    EXPECT_EQ(f.GetPosition(), 32u);
    f.DisableMemoryBuffer();
    ASSERT_EQ(g_logged.size(), 1u);
    // rfind with position 0 tests for a prefix. The line number that follows is left out, so the
    // check survives edits to file_io.cpp.
    EXPECT_EQ(g_logged[0].rfind("1 Warning (charLength > fixedLength - 1) in src/engine/file_io.cpp at line ", 0), 0u)
        << g_logged[0];
}

TEST_F(FileIoTest, WholeByteReadsWhileBitsArePendingWarn)
{
    TestFile f;
    uint8_t bytes[] = {0xF0, 0x0F, 0xAA};
    f.EnableMemoryBuffer(bytes, sizeof bytes);
    // 0xF0 is 111 10000 in bits, hence the two values.
    EXPECT_EQ(f.ReadBits(3), 0b111u);
    EXPECT_EQ(f.ReadBits(5), 0b10000u);  // one byte exactly: no bits pending
    EXPECT_EQ(f.ReadBE8(), 0x0F);
    EXPECT_TRUE(g_logged.empty());

    f.SetPosition(0);
    EXPECT_EQ(f.ReadBits(3), 0b111u);
    // Bit reading has already taken the byte 0xF0, so the whole-byte read gets the next one, 0x0F.
    // The five bits left over from 0xF0 are delivered two reads later.
    EXPECT_EQ(f.ReadBE8(), 0x0F);  // logs, goes on; the pending bits stay
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0].rfind("1 Warning (m_numReadBits > 0) in src/engine/file_io.cpp at line ", 0), 0u)
        << g_logged[0];
    EXPECT_EQ(f.pendingReadBits(), 5);
    EXPECT_EQ(f.ReadBits(5), 0b10000u);
    f.ResetReadBits();
    // The last pending bits have been used up, so this takes a fresh byte, the third.
    EXPECT_EQ(f.ReadBits(8), 0xAAu);
    f.DisableMemoryBuffer();

    // An expandable length ends after four bytes whatever the fourth says.
    uint8_t length[] = {0x80, 0x80, 0x80, 0x80, 0x05};
    // All four bytes say that more follow and carry seven zero bits each. The result is 0, and the
    // 05 is left for the next read.
    f.EnableMemoryBuffer(length, sizeof length);
    EXPECT_EQ(f.ReadExpandableLength(), 0u);
    EXPECT_EQ(f.GetPosition(), 4u);
    f.DisableMemoryBuffer();
}

namespace {

// Callbacks that fail or fall short on demand, over an in-memory file.
struct Fake {
    // data is the content of the file and pos its current offset; both are changed by the
    // callbacks below.
    std::string data;
    uint64_t pos = 0;
    bool failSeek = false, failRead = false, failWrite = false;
    // Bytes held back from a transfer that still reports success. This is how a short read or
    // write is imitated.
    uint64_t shortBy = 0;
};
// The callbacks are plain function pointers and cannot capture a test's local object, so open
// finds it here. It must be set before the file is opened.
Fake* g_fake = nullptr;

MP4ProviderCallbacks fakeCallbacks()
{
    // In this order: open, seek, read, write and close. Apart from open, which returns the handle,
    // they report success by 0 and failure by 1.
    return {
        [](const char*, int) -> void* { return g_fake; },
        [](void* h, uint64_t p) -> int {
            // Leaves errno alone, unlike the failing read and write below, so a test must set it
            // before the call.
            if (g_fake->failSeek)
                return 1;
            static_cast<Fake*>(h)->pos = p;
            return 0;
        },
        [](void* h, void* buf, uint64_t size, uint64_t* n, uint64_t) -> int {
            auto* f = static_cast<Fake*>(h);
            if (f->failRead) {
                errno = EIO;
                return 1;
            }
            uint64_t left = f->data.size() - f->pos;
            *n = std::min(size, left);
            // Takes off shortBy only if at least that many bytes are available, so the unsigned
            // count cannot wrap around.
            if (f->shortBy && *n >= f->shortBy)
                *n -= f->shortBy;
            std::memcpy(buf, f->data.data() + f->pos, *n);
            f->pos += *n;
            return 0;
        },
        [](void* h, const void* buf, uint64_t size, uint64_t* n, uint64_t) -> int {
            auto* f = static_cast<Fake*>(h);
            if (f->failWrite) {
                errno = ENOSPC;
                return 1;
            }
            *n = size > f->shortBy ? size - f->shortBy : 0;
            // Overwrites from the current position, and the string grows when the write goes past
            // its end.
            f->data.replace(f->pos, *n, static_cast<const char*>(buf), *n);
            f->pos += *n;
            return 0;
        },
        [](void*) -> int { return 0; },
    };
}

}  // namespace

TEST_F(FileIoTest, FileFailures)
{
    Fake fake;
    fake.data = "0123456789";
    g_fake = &fake;
    TestFile f;
    // Opened for modification, so that reads and writes can fail on the same file.
    f.attach(new File("fake", mp4::platform::io::MODE_MODIFY, new CustomFileProvider(fakeCallbacks())));
    ASSERT_FALSE(f.file()->open());
    uint8_t buf[16];

    fake.failSeek = true;
    // Set by hand because the failing seek callback does not touch it; the message and errnum are
    // taken from it.
    errno = ESPIPE;
    EXPECT_EQ(failureOf([&] { f.SetPosition(3); }), (Failure{"seek failed: Illegal seek", "SetPosition", ESPIPE}));
    fake.failSeek = false;

    fake.failRead = true;
    EXPECT_EQ(failureOf([&] { f.ReadBytes(buf, 2); }), (Failure{"read failed: Input/output error", "ReadBytes", EIO}));
    fake.failRead = false;

    // Of four bytes asked for, three are transferred. The callback reports no error, so the engine
    // has to notice the short count itself, and throws a plain Exception without an error number.
    fake.shortBy = 1;
    EXPECT_EQ(failureOf([&] { f.ReadBytes(buf, 4); }),
              (Failure{"not enough bytes, reached end-of-file", "ReadBytes"}));
    EXPECT_EQ(failureOf([&] { f.WriteBytes(buf, 4); }), (Failure{"not all bytes written", "WriteBytes"}));
    fake.shortBy = 0;

    fake.failWrite = true;
    EXPECT_EQ(failureOf([&] { f.WriteBE32(1); }), (Failure{"write failed: No space left on device", "WriteBytes", ENOSPC}));
    fake.failWrite = false;
    // The File still holds its handle to fake. That works because fake is declared before f and
    // therefore outlives it.
    g_fake = nullptr;

    // The standard provider: past the end of a real file, the read fails.
    TempDir dir;
    std::string path = dir.file("short.bin");
    vantrel::test::writeFile(path, std::string("ab"));
    TestFile g;
    g.attach(new File(path, MODE_READ));
    ASSERT_FALSE(g.file()->open());
    // The file has two bytes and four are asked for.
    EXPECT_EQ(failureOf([&] { g.ReadBE32(); }), (Failure{"not enough bytes, reached end-of-file", "ReadBytes"}));
    // ...and a read-only file refuses writes, naming why.
    EXPECT_EQ(failureOf([&] { g.WriteBE8(1); }), (Failure{"write failed: Bad file descriptor", "WriteBytes", EBADF}));
    // Neither failure sticks: the bytes that are there still read.
    ASSERT_NO_THROW(g.SetPosition(0));
    // The bytes are the letters a and b, 0x61 and 0x62.
    EXPECT_EQ(g.ReadBE16(), 0x6162u);
}

TEST_F(FileIoTest, ReadingStringsAtTheEndLeaksNothing)
{
    // A C string and a counted string that the data ends inside.
    TestFile f;
    // With no zero byte, the reader goes on collecting characters until the data ends. The memory
    // it has gathered by then must be released while the exception passes through.
    std::vector<uint8_t> noZero(100, 'x');
    f.EnableMemoryBuffer(noZero.data(), noZero.size());
    EXPECT_EQ(failureOf([&] { f.ReadCString(); }).what, "not enough bytes, reached end-of-memory");
    f.DisableMemoryBuffer();

    // The count promises ten characters and two are there, so the read fails after the count has
    // been accepted.
    std::vector<uint8_t> counted = {10, 'a', 'b'};
    f.EnableMemoryBuffer(counted.data(), counted.size());
    EXPECT_EQ(failureOf([&] { f.ReadCountedString(); }).what, "not enough bytes, reached end-of-memory");
    f.DisableMemoryBuffer();
    // The sanitizer's leak check at exit is the assertion here.
}
