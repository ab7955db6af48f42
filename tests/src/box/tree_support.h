// Helpers of the box tree tests: boxes built from bytes, files read into a
// tree, captured log lines and the list of boxes a tree holds.
#pragma once

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/box/atoms.h"
#include "src/descriptor/descriptor.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "support/memory_buffer.h"
#include "support/test_support.h"

namespace vantrel::test::tree {

using Bytes = std::vector<uint8_t>;
using namespace mp4::impl;

inline Bytes be16(uint16_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes be64(uint64_t v)
{
    Bytes b = be32(uint32_t(v >> 32));
    Bytes low = be32(uint32_t(v));
    b.insert(b.end(), low.begin(), low.end());
    return b;
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A box with a 32-bit size that covers its header and payload.
inline Bytes box(const std::string& type, const Bytes& payload = {})
{
    return cat({be32(uint32_t(8 + payload.size())), text(type.substr(0, 4)), payload});
}

// A full box: the version in the high byte of `versionFlags`, the flags in
// the other three, then the payload.
inline Bytes fullBox(const std::string& type, uint32_t versionFlags, const Bytes& payload)
{
    return box(type, cat({be32(versionFlags), payload}));
}

// A box whose size field says what the caller wants, whatever follows.
inline Bytes rawBox(uint32_t sizeField, const std::string& type, const Bytes& payload = {})
{
    return cat({be32(sizeField), text(type.substr(0, 4)), payload});
}

inline Bytes zeros(size_t n)
{
    return Bytes(n, 0);
}

// ---- Sample table boxes -------------------------------------------------------------

// Rows of a sample count and a value: the delta of "stts", the offset of "ctts".
using CountRows = std::vector<std::pair<uint32_t, uint32_t>>;

inline Bytes countRowsBox(const std::string& type, const CountRows& rows)
{
    Bytes p = be32(uint32_t(rows.size()));
    for (auto [count, value] : rows)
        p = cat({p, be32(count), be32(value)});
    return fullBox(type, 0, p);
}

// "stsc" rows: first chunk, samples per chunk, sample description index.
inline Bytes stscBox(const std::vector<std::array<uint32_t, 3>>& rows)
{
    Bytes p = be32(uint32_t(rows.size()));
    for (auto row : rows)
        p = cat({p, be32(row[0]), be32(row[1]), be32(row[2])});
    return fullBox("stsc", 0, p);
}

inline Bytes stssBox(const std::vector<uint32_t>& sampleIds)
{
    Bytes p = be32(uint32_t(sampleIds.size()));
    for (uint32_t id : sampleIds)
        p = cat({p, be32(id)});
    return fullBox("stss", 0, p);
}

// "stsz": a size per sample, or one size (not 0) for `fixedCount` samples.
inline Bytes stszBox(uint32_t fixedSize, const std::vector<uint32_t>& sizes, uint32_t fixedCount = 0)
{
    Bytes p = cat({be32(fixedSize), be32(fixedSize ? fixedCount : uint32_t(sizes.size()))});
    if (!fixedSize)
        for (uint32_t s : sizes)
            p = cat({p, be32(s)});
    return fullBox("stsz", 0, p);
}

// An "stz2" payload, version and flags included, holding the sizes in fields
// of 4, 8 or 16 bits.
inline Bytes stz2Payload(const std::vector<uint32_t>& sizes, uint8_t fieldSize)
{
    Bytes p = cat({be32(0), Bytes{0, 0, 0, fieldSize}, be32(uint32_t(sizes.size()))});
    for (size_t i = 0; i < sizes.size(); i++) {
        if (fieldSize == 16) {
            p = cat({p, be16(uint16_t(sizes[i]))});
        } else if (fieldSize == 8) {
            p.push_back(uint8_t(sizes[i]));
        } else if (i % 2 == 0) {
            p.push_back(uint8_t(sizes[i] << 4));
        } else {
            p.back() |= uint8_t(sizes[i] & 0x0F);
        }
    }
    return p;
}

inline Bytes stz2Box(uint8_t fieldSize, const std::vector<uint32_t>& sizes)
{
    return box("stz2", stz2Payload(sizes, fieldSize));
}

// The tables a track has only when they are given: "ctts", "stss" and
// "sdtp", in that order.
inline Bytes optionalTables(const std::optional<CountRows>& ctts, const std::optional<std::vector<uint32_t>>& stss,
                            const std::optional<Bytes>& sdtp)
{
    Bytes out;
    if (ctts)
        out = cat({out, countRowsBox("ctts", *ctts)});
    if (stss)
        out = cat({out, stssBox(*stss)});
    if (sdtp)
        out = cat({out, fullBox("sdtp", 0, *sdtp)});
    return out;
}

// Every log line printed while the object lives, formatted, with its level.
class LogCapture {
public:
    explicit LogCapture(MP4LogLevel verbosity = MP4_LOG_VERBOSE4) : saved_(MP4GetLogVerbosity())
    {
        lines().clear();
        MP4SetLogHandler(&LogCapture::handler);
        MP4SetLogVerbosity(verbosity);
    }
    ~LogCapture()
    {
        MP4SetLogHandler(nullptr);
        MP4SetLogVerbosity(saved_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line {
        int level;
        std::string text;
    };
    static std::vector<Line>& lines()
    {
        static std::vector<Line> captured;
        return captured;
    }
    std::vector<std::string> texts(int level = -1) const
    {
        std::vector<std::string> out;
        for (const Line& l : lines())
            if (level < 0 || l.level == level)
                out.push_back(l.text);
        return out;
    }
    bool contains(const std::string& fragment) const
    {
        for (const Line& l : lines())
            if (l.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }
    size_t count(const std::string& fragment) const
    {
        size_t n = 0;
        for (const Line& l : lines())
            if (l.text.find(fragment) != std::string::npos)
                n++;
        return n;
    }
    void clear() { lines().clear(); }

private:
    static void handler(MP4LogLevel level, const char* format, va_list args)
    {
        char buf[8192];
        std::vsnprintf(buf, sizeof(buf), format, args);
        lines().push_back({int(level), buf});
    }
    MP4LogLevel saved_;
};

// The library exception `f` throws, owned by the caller, or null.
template <typename F>
Exception* thrown(F&& f)
{
    try {
        f();
    } catch (Exception* x) {
        return x;
    }
    return nullptr;
}

// The message of a library exception thrown by `f` (and deletes it), or
// "<none>" when nothing was thrown.
template <typename F>
std::string thrownText(F&& f)
{
    Exception* x = thrown(f);
    if (!x)
        return "<none>";
    std::string what = x->what;
    delete x;
    return what;
}

// A file object over bytes written to a temporary file, open for reading.
class BytesFile {
public:
    explicit BytesFile(const Bytes& bytes, FileMode mode = mp4::platform::io::MODE_READ)
    {
        path_ = dir_.file("in.mp4");
        writeFile(path_, bytes);
        file_.Open(path_.c_str(), mode);
    }
    MP4File& file() { return file_; }
    const std::string& path() const { return path_; }
    MP4Atom* root() { return file_.FindAtom(nullptr); }

    // Reads the tree; the exception's text, or "" when it read.
    std::string read()
    {
        return thrownTextOrEmpty([this] { file_.ReadFromFile(); });
    }

private:
    template <typename F>
    static std::string thrownTextOrEmpty(F&& f)
    {
        std::string t = thrownText(f);
        return t == "<none>" ? std::string() : t;
    }
    TempDir dir_;
    std::string path_;
    MP4File file_;
};

// The class the factory made for an atom, without the library's namespace
// ("MP4StsdAtom").
inline std::string className(MP4Atom* atom)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*atom).name(), nullptr, nullptr, &status);
    std::string text = status == 0 ? name : typeid(*atom).name();
    std::free(name);
    const std::string prefix = "mp4::impl::";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// The real files every tree test reads: MP4 with its movie box last and
// first, fragmented, QuickTime, text, chapters and tagged audio.
inline const char* const kTreeFixtures[] = {"h264_aac.mp4", "h264_aac_faststart.mp4", "h264_aac_fragmented.mp4",
                                            "h264_aac.mov", "mov_text.mp4",           "chapters.mp4",
                                            "aac_plain.m4a", "tagged.m4a"};

// A fixture's file name as the name of a test: every character but letters
// and digits becomes "_".
inline std::string fixtureTestName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum(uint8_t(c)))
            c = '_';
    return name;
}

// The value of a bytes field (empty when it holds none).
inline Bytes bytesValue(MP4BytesProperty* p, uint32_t index = 0)
{
    uint8_t* value = nullptr;
    uint32_t size = 0;
    p->GetValue(&value, &size, index);
    return value ? Bytes(value, value + size) : Bytes{};
}

// The file's bytes as this library writes them back: every handler name
// that QuickTime stored as a counted string (a length byte that covers the
// rest of the box) ends in a zero byte instead of beginning with its length,
// in the same number of bytes. The walker finds the handler boxes on its
// own; `pChanged` counts the names that changed.
inline Bytes withNulTerminatedHandlerNames(const std::string& path, Bytes bytes, uint32_t* pChanged)
{
    *pChanged = 0;
    for (const WalkedBox& b : walkBoxes(path)) {
        if (b.type != "hdlr" || b.size <= 8 + 24)
            continue;
        uint64_t name = b.offset + 8 + 24;
        uint64_t left = b.offset + b.size - name;
        uint8_t length = bytes[name];
        if (uint64_t(length) + 1 != left)
            continue;
        Bytes before(bytes.begin() + long(name), bytes.begin() + long(name + left));
        std::copy(before.begin() + 1, before.end(), bytes.begin() + long(name));
        bytes[name + left - 1] = 0;
        if (!std::equal(before.begin(), before.end(), bytes.begin() + long(name)))
            (*pChanged)++;
    }
    return bytes;
}

// The boxes of a tree in file order as the walker reports them (depth 0 for
// the top level), skipping the root itself.
inline void collectBoxes(MP4Atom* atom, uint32_t depth, std::vector<WalkedBox>& out)
{
    for (uint32_t i = 0; i < atom->GetNumberOfChildAtoms(); i++) {
        MP4Atom* child = atom->GetChildAtom(i);
        WalkedBox b;
        // All four bytes, as the walker reports them: a type of zero bytes
        // (QuickTime's terminator box) stays four NULs.
        b.type = std::string(child->GetType(), 4);
        b.offset = child->GetStart();
        b.size = child->GetEnd() - child->GetStart();
        b.depth = depth;
        out.push_back(b);
        collectBoxes(child, depth + 1, out);
    }
}

inline std::vector<WalkedBox> treeBoxes(MP4Atom* root)
{
    std::vector<WalkedBox> out;
    collectBoxes(root, 0, out);
    return out;
}

// Bytes Write produces for an atom, written into the file's memory buffer.
inline Bytes writeToMemory(MP4File& file, MP4Atom* atom)
{
    return writtenToMemory(file, [&] { atom->Write(); });
}

}  // namespace vantrel::test::tree
