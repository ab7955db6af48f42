// Helpers of the Matroska parser's tests: a small EBML writer for made-up
// files, an open reader over memory, frame collection and MD5.
#pragma once

#include "matroska/matroska.h"
#include "memory_stream.h"
#include "support/test_support.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test::mkv {

using Bytes = std::vector<uint8_t>;

// ---- EBML writing --------------------------------------------------------

Bytes cat(std::initializer_list<Bytes> parts);
Bytes idBytes(uint32_t id);
// A size or other variable-length integer, in `length` bytes (0: shortest).
Bytes vint(uint64_t value, int length = 0);
Bytes el(uint32_t id, const Bytes &payload);
Bytes el(uint32_t id, std::initializer_list<Bytes> children);
// An element whose size is the reserved "unknown" value.
Bytes unknownSizeEl(uint32_t id, std::initializer_list<Bytes> children);
Bytes uintEl(uint32_t id, uint64_t value);
Bytes stringEl(uint32_t id, std::string_view text);
Bytes floatEl(uint32_t id, double value);   // 8 bytes
Bytes float4El(uint32_t id, float value);   // 4 bytes
Bytes filled(size_t count, uint8_t value);

Bytes ebmlHeader(std::string_view docType = "matroska");
Bytes segment(std::initializer_list<Bytes> children);
// Info with TimecodeScale 1000000 (and Duration when given), plus extras.
Bytes info(std::initializer_list<Bytes> extra = {});
Bytes tracks(std::initializer_list<Bytes> entries);
Bytes trackEntry(uint64_t number, uint64_t type, std::string_view codec, std::initializer_list<Bytes> extra = {});
Bytes cluster(uint64_t timecode, std::initializer_list<Bytes> children);
// SimpleBlock / Block payload: track number, relative timecode, flags, then
// whatever follows (lacing header and frame data).
Bytes blockPayload(uint64_t track, int16_t relative, uint8_t flags, const Bytes &rest);
Bytes simpleBlock(uint64_t track, int16_t relative, uint8_t flags, const Bytes &rest);
Bytes blockGroup(std::initializer_list<Bytes> children);
Bytes block(uint64_t track, int16_t relative, uint8_t flags, const Bytes &rest);

// A complete file: header, segment with Info, the given Tracks element and
// the given further elements.
Bytes file(const Bytes &tracksElement, std::initializer_list<Bytes> rest);

// ---- Reading -------------------------------------------------------------

struct Opened {
    std::unique_ptr<MemoryStream> stream;
    MatroskaFile *mf = nullptr;
    std::string message;
    Opened() = default;
    Opened(Opened &&other) noexcept { *this = std::move(other); }
    Opened &operator=(Opened &&other) noexcept {
        close();
        stream = std::move(other.stream);
        mf = other.mf;
        other.mf = nullptr;
        message = std::move(other.message);
        return *this;
    }
    ~Opened();
    // Closes the reader now; the stream stays for inspection.
    void close();
};

Opened open(const Bytes &bytes, uint32_t flags = 0);

struct Frame {
    uint32_t track = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t pos = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    bool operator==(const Frame &) const = default;
};

inline void PrintTo(const Frame &f, std::ostream *os) {
    *os << "{track " << f.track << " start " << f.start << " end " << f.end << " pos " << f.pos << " size " << f.size
        << " flags 0x" << std::hex << f.flags << std::dec << "}";
}

std::vector<Frame> readFrames(MatroskaFile *mf, uint32_t mask = 0, size_t limit = 10000000);

using vantrel::test::md5Hex;

}  // namespace vantrel::test::mkv
