// Helpers shared by every test: generated fixtures, temporary folders,
// outside tools run as oracles, the independent box walker, hex and MD5.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::test {

// Path of a generated fixture (made by tests/fixtures/make_*.sh).
// Fails the current test when the fixture is missing.
std::string fixture(const std::string& name);

// True when the fixture exists (for tests that may skip without one).
bool haveFixture(const std::string& name);

// A fresh, empty folder for the calling test; removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs an argument vector (no shell) and collects its output.
CommandResult run(const std::vector<std::string>& argv);

// Path of the vantrel-remux driver that the build puts beside the tests.
// Fails the current test when it has not been built.
std::string remuxDriver();

// What ffmpeg reports at error level while decoding the whole file; "" for
// a file it takes without complaint.
std::string decodeErrors(const std::string& path);

// ffmpeg's MD5 of every packet of the streams the maps pick ("0:v", "0:a?"),
// copied as stored: its data lines only, one per packet in its order, not
// the header lines that name the input. With ignoreEditList the tables are
// read without the edit lists.
std::string packetSumLines(const std::string& path, const std::vector<std::string>& maps,
                           bool ignoreEditList = false);
// The MD5 column alone of those lines for one stream: the packets' bytes,
// whatever their times (which two containers count in units of their own).
std::vector<std::string> packetDataSums(const std::string& path, const std::string& map);

// A copy of a fixture in the folder (under its own name, or as `as`), for
// the test to change.
std::string copyFixture(const TempDir& dir, const std::string& name, const std::string& as = "");

// Whole-file helpers.
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

// Names in a folder other than "." and "..", sorted.
std::vector<std::string> folderEntries(const std::string& dir);

// One box as tests/tools/boxwalk.py reports it.
struct WalkedBox {
    std::string type;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t depth = 0;
    bool operator==(const WalkedBox&) const = default;
};

// How gtest prints a box in failure messages: "type@offset+size/depth", the
// type with unprintable bytes as \xNN.
void PrintTo(const WalkedBox& box, std::ostream* os);

// The independent walker's list of boxes of a file, in file order.
std::vector<WalkedBox> walkBoxes(const std::string& path);

// Lower-case hexadecimal of a byte range, for readable assertion messages.
std::string hex(const uint8_t* data, size_t size);
std::string hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> unhex(const std::string& text);  // blanks are ignored

// MD5 (RFC 1321) in lower-case hexadecimal, to compare bytes with ffmpeg's
// framemd5 sums.
std::string md5Hex(const uint8_t* data, size_t size);
std::string md5Hex(const std::vector<uint8_t>& bytes);

// The largest bit rate of a track (bits per second) with every one-second
// window worked out in full: the bytes of the samples from the window's
// first one to the one before the sample that starts beyond it, less the
// part of that last one that the window does not reach.
uint32_t maxBitrateStepByStep(const std::vector<uint32_t>& sizes, const std::vector<uint64_t>& durations,
                              uint64_t timeScale);

}  // namespace vantrel::test
