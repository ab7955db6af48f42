// The platform layer's free functions: path text, temporary names, errno
// text, clocks, the random generator, stat and rename.
#include "platform/io.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mp4::platform::io {

const std::string DIRECTORY_SEPARATOR = "/";

namespace {

// Replaces every `pattern` by `replacement`, searching again from the place
// of each replacement, so that runs shrink to one.
void replaceAll(std::string& text, const std::string& pattern, const std::string& replacement)
{
    // The search resumes at the replacement itself, so "a///b" becomes "a//b" and then "a/b". The
    // loop ends only because each replacement used here is shorter than its pattern; one that
    // contained its pattern would never finish.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at))
        text.replace(at, pattern.size(), replacement);
}

}  // namespace

void cleanPathname(std::string& path)
{
    replaceAll(path, "//", DIRECTORY_SEPARATOR);
    replaceAll(path, "/./", "/");
}

void pathnameExtension(std::string& path)
{
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "v1.2/clip" has no
    // extension, while "clip.tar.gz" gives "gz".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        path.clear();
    else
        path.erase(0, dot + 1);
    cleanPathname(path);
}

void stripPathnameExtension(std::string& path)
{
    cleanPathname(path);
    size_t dot = path.rfind('.');
    // A leading dot counts too, so "dir/.x" shrinks to "dir/".
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.resize(dot);
}

void makeTempPathname(std::string& name, const std::string& directory, const std::string& prefix,
                      const std::string& suffix)
{
    name = directory;
    if (!directory.empty() && directory.back() != '/')
        name += '/';
    name += prefix;
    char number[32];
    // Eight digits is a minimum width: 42 gives "00000042", and larger values print in full.
    std::snprintf(number, sizeof number, "%08ld", randomNumber());
    name += number;
    name += suffix;
}

std::string errorText(int code)
{
    return std::strerror(code);
}

int lastErrorCode()
{
    // Read this before any other call can overwrite errno; 0 after a failed read means the file
    // ended early.
    return errno;
}

std::string lastErrorText()
{
    return std::strerror(errno);
}

int64_t currentTimeMilliseconds()
{
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        return 0;
    // Widened before multiplying; 12 s and 345678 µs give 12345.
    return int64_t(tv.tv_sec) * 1000 + int64_t(tv.tv_usec) / 1000;
}

int64_t currentTimeSeconds()
{
    return currentTimeMilliseconds() / 1000;
}

long randomNumber()
{
    return ::random();
}

void seedRandom(uint32_t seed)
{
    ::srandom(seed);
}

bool pathExists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a dangling one counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

bool pathIsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathIsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fileSizeOf(const std::string& path, uint64_t& size)
{
    // Cleared first, so a failure leaves 0 rather than an old value.
    size = 0;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return true;
    size = uint64_t(st.st_size);
    return false;
}

bool renamePath(const std::string& oldPath, const std::string& newPath)
{
    // An existing file at newPath is replaced; a move across file systems fails with EXDEV.
    return std::rename(oldPath.c_str(), newPath.c_str()) != 0;
}

}  // namespace mp4::platform::io
