#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TempDir::TempDir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/vantrel-test-XXXXXX";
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
    lseek(errFd, 0, SEEK_SET);
    result.err = slurp(errFd);
    close(errFd);
    unlink(errPath);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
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
        uint32_t code = uint32_t(std::stoul(typeHex, nullptr, 16));
        for (int shift = 24; shift >= 0; shift -= 8)
            box.type.push_back(char((code >> shift) & 0xFF));
        boxes.push_back(box);
    }
    return boxes;
}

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

}  // namespace vantrel::test
