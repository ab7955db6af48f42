/*
 * Gives the tests their file, process and checksum helpers. External commands go through run(),
 * which starts a program without a shell and returns its output and exit code; the ffmpeg and
 * box-walking helpers build on it and turn the printed text into strings or vectors. fixture(),
 * remuxDriver(), packetSumLines() and walkBoxes() report trouble as a non-fatal GoogleTest failure
 * and carry on, while readFile, writeFile, TempDir and a failed pipe setup throw.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vantrel::test {

std::string fixture(const std::string& name)
{
    std::string path = std::string(VANTREL_FIXTURE_DIR) + "/" + name;
    if (!std::filesystem::exists(path))
        ADD_FAILURE() << "missing fixture " << path << " (run the make_fixtures test first)";
    return path;
}

bool haveFixture(const std::string& name)
{
    return std::filesystem::exists(std::string(VANTREL_FIXTURE_DIR) + "/" + name);
}

std::string remuxDriver()
{
    const std::string path = VANTREL_REMUX_DRIVER;
    if (!std::filesystem::exists(path))
        ADD_FAILURE() << "missing " << path << " (build the vantrel-remux target)";
    return path;
}

TempDir::TempDir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/vantrel-test-XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer with its own
    // terminating zero; the final name is read back from it.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Reads until end of file and retries a read interrupted by a signal. Any other error ends the
// loop too, so the caller gets the bytes read so far.
std::string slurp(int fd)
{
    std::string text;
    std::array<char, 65536> buf;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf.data(), size_t(n));
    }
    return text;
}

}  // namespace

// Runs argv[0], looked up in PATH, with standard input empty. Standard output is drained before
// the child is waited for, since a child blocked on a full pipe would never exit. An empty argv
// returns an untouched result, and a program that can't start leaves its reason in `err`.
CommandResult run(const std::vector<std::string>& argv)
{
    CommandResult result;
    if (argv.empty())
        return result;

    // Standard error goes to a temporary file so that neither pipe can fill up
    // while the other is read.
    char errPath[] = "/tmp/vantrel-cmd-err-XXXXXX";
    int errFd = mkstemp(errPath);
    int outPipe[2];
    if (errFd < 0 || pipe(outPipe) != 0)
        throw std::runtime_error("cannot set up command pipes");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading: while it stays open, the pipe never
    // reports end of file and slurp() would hang.
    close(outPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errFd);
        unlink(errPath);
        result.err = std::string("cannot start ") + argv[0] + ": " + strerror(rc);
        return result;
    }
    result.out = slurp(outPipe[0]);
    close(outPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The child wrote through a duplicate of this descriptor and so shares its file offset, which
    // now stands after the written text; without the seek slurp() would miss that text.
    lseek(errFd, 0, SEEK_SET);
    result.err = slurp(errFd);
    close(errFd);
    unlink(errPath);
    // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGSEGV, 11 on
    // Linux, gives 139.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Decodes the file, discards the result and returns what ffmpeg printed. An empty string means
// success; a silent failure is turned into text so that it can't look like one.
std::string decodeErrors(const std::string& path)
{
    CommandResult r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"});
    std::string all = r.out + r.err;
    if (r.exitCode != 0 && all.empty())
        all = "exit code " + std::to_string(r.exitCode);
    return all;
}

std::string packetSumLines(const std::string& path, const std::vector<std::string>& maps, bool ignoreEditList)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin"};
    // An ffmpeg input option applies to the next -i, so this one has to come before it.
    if (ignoreEditList)
        argv.insert(argv.end(), {"-ignore_editlist", "1"});
    argv.insert(argv.end(), {"-i", path});
    for (const std::string& map : maps)
        argv.insert(argv.end(), {"-map", map});
    argv.insert(argv.end(), {"-c", "copy", "-f", "framemd5", "-"});
    CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    std::string sums;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums += line + "\n";
    return sums;
}

std::vector<std::string> packetDataSums(const std::string& path, const std::string& map)
{
    std::vector<std::string> sums;
    std::istringstream lines(packetSumLines(path, {map}));
    for (std::string line; std::getline(lines, line);) {
        // The checksum is the last comma-separated field. Dropping the fields before it,
        // timestamps among them, lets packets with different timing compare equal by payload.
        const size_t comma = line.rfind(',');
        sums.push_back(comma == std::string::npos ? line : line.substr(comma + 1));
    }
    return sums;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& text)
{
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string copyFixture(const TempDir& dir, const std::string& name, const std::string& as)
{
    std::string path = dir.file(as.empty() ? name : as);
    writeFile(path, readFile(fixture(name)));
    return path;
}

std::vector<WalkedBox> walkBoxes(const std::string& path)
{
    CommandResult r = run({VANTREL_PYTHON, std::string(VANTREL_TEST_TOOLS_DIR) + "/boxwalk.py", path});
    if (r.exitCode != 0)
        ADD_FAILURE() << "boxwalk failed on " << path << ": " << r.err;
    std::vector<WalkedBox> boxes;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // "<depth> <offset> <size> <type as 8 hex digits>"
        std::istringstream fields(line);
        WalkedBox box;
        std::string typeHex;
        fields >> box.depth >> box.offset >> box.size >> typeHex;
        // Unpacks the code from its high byte down: 6d6f6f76 becomes "moov". A row without a hex
        // field makes stoul throw.
        uint32_t code = uint32_t(std::stoul(typeHex, nullptr, 16));
        for (int shift = 24; shift >= 0; shift -= 8)
            box.type.push_back(char((code >> shift) & 0xFF));
        boxes.push_back(box);
    }
    return boxes;
}

// GoogleTest picks up this overload for its failure messages. A "moov" box at offset 32 with size
// 100 and depth 0 prints as moov@32+100/0; a type byte outside printable ASCII, or a backslash, is
// escaped, so a9 shows as \xa9.
void PrintTo(const WalkedBox& box, std::ostream* os)
{
    static const char digits[] = "0123456789abcdef";
    std::string type;
    for (char c : box.type) {
        uint8_t byte = uint8_t(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            type.push_back(c);
        } else {
            type += "\\x";
            type.push_back(digits[byte >> 4]);
            type.push_back(digits[byte & 15]);
        }
    }
    *os << type << '@' << box.offset << '+' << box.size << '/' << box.depth;
}

std::string hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; i++) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    return hex(bytes.data(), bytes.size());
}

// Skips characters that are not hex digits, so the text may hold spaces or line breaks. Digits
// pair up across the gaps: "1 2 3f" gives the bytes 12 and 3f. A last digit without a partner is
// dropped.
std::vector<uint8_t> unhex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

namespace {

// MD5 state, starting at the algorithm's fixed initial values. block() folds in 64 bytes at a time
// and must see the blocks in order; md5Hex does the padding.
struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void block(const uint8_t* p)
    {
        static const uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t w[16];
        // Assembled byte by byte so that the words are little-endian on any host and `p` needs no
        // alignment.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
                   uint32_t(p[i * 4 + 3]) << 24;
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (B & C) | (~B & D);
                g = i;
            } else if (i < 32) {
                f = (D & B) | (~D & C);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = B ^ C ^ D;
                g = (3 * i + 5) % 16;
            } else {
                f = C ^ (B | ~D);
                g = (7 * i) % 16;
            }
            uint32_t t = D;
            D = C;
            C = B;
            B = B + rotl(A + f + k[i] + w[g], r[i]);
            A = t;
        }
        a += A;
        b += B;
        c += C;
        d += D;
    }
};

}  // namespace

std::string md5Hex(const uint8_t* data, size_t size)
{
    Md5 m;
    size_t full = size / 64;
    for (size_t i = 0; i < full; ++i)
        m.block(data + i * 64);
    // The last bytes, the 0x80 marker and the bit count, in one block or two.
    uint8_t tail[128] = {};
    size_t rest = size - full * 64;
    // Empty data may come with a null pointer, which memcpy must not be given even for zero bytes.
    if (rest)
        std::memcpy(tail, data + full * 64, rest);
    tail[rest] = 0x80;
    // The marker and the 8-byte length need 9 bytes after the rest: with 55 bytes left over they
    // just fit one block, with 56 they spill into a second.
    size_t tailBlocks = rest + 9 > 64 ? 2 : 1;
    uint64_t bits = uint64_t(size) * 8;
    // The bit count fills the last 8 bytes of the final block, low byte first: 3 bytes of input
    // are 24 bits, stored as 18 and seven zeros.
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 8 + size_t(i)] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < tailBlocks; ++i)
        m.block(tail + i * 64);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t word : {m.a, m.b, m.c, m.d})
        for (int i = 0; i < 4; ++i) {
            uint8_t byte = uint8_t(word >> (8 * i));
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    return out;
}

std::string md5Hex(const std::vector<uint8_t>& bytes)
{
    return md5Hex(bytes.data(), bytes.size());
}


std::vector<std::string> folderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    // A folder that can't be opened gives an empty list, the same as an empty folder. readdir
    // promises no order, so the names are sorted below to make the result repeatable.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t maxBitrateStepByStep(const std::vector<uint32_t>& sizes, const std::vector<uint64_t>& durations,
                              uint64_t timeScale)
{
    // Start times are the running sum of the durations: 10, 10, 20 give 0, 10, 20. There must be a
    // duration for each size, because the loop below looks up a start for each sample.
    std::vector<uint64_t> starts;
    uint64_t t = 0;
    for (uint64_t d : durations) {
        starts.push_back(t);
        t += d;
    }
    size_t first = 0;
    uint32_t windowBytes = 0, best = 0;
    for (size_t i = 0; i < sizes.size(); i++) {
        // The window opens at sample `first` and spans timeScale units. A sample that starts
        // exactly at its end already lies outside.
        uint64_t windowEnd = starts[first] + timeScale;
        if (starts[i] < windowEnd) {
            windowBytes += sizes[i];
            continue;
        }
        // Equal start times mean a duration of 0, which must not reach the division.
        if (starts[i] != starts[i - 1]) {
            uint64_t duration = starts[i] - starts[i - 1];
            uint64_t inside = windowEnd > starts[i - 1] ? windowEnd - starts[i - 1] : 0;
            uint32_t part = uint32_t((inside * sizes[i - 1] + duration - 1) / duration);
            best = std::max(best, windowBytes - part);
        }
        // The window moves on by one sample: this one's size comes in and the oldest one's goes
        // out.
        windowBytes = windowBytes + sizes[i] - sizes[first];
        first++;
    }
    return best * 8;
}

}  // namespace vantrel::test
