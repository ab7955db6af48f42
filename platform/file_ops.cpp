// File operations of whole-file rewrites: sync, remove, identity, permissions.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mp4::platform::io {

namespace {

bool syncOpened(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool failed = ::fsync(fd) != 0;
    int error = errno;
    ::close(fd);
    errno = error;
    return failed;
}

}  // namespace

bool syncPath(const std::string& path)
{
    // fsync works on any descriptor of the file: it flushes the file, not
    // the descriptor, so one opened here covers what another one wrote.
    return syncOpened(path, O_RDONLY);
}

bool syncDirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return syncOpened(directory, O_RDONLY | O_DIRECTORY);
}

bool removePath(const std::string& path)
{
    return ::unlink(path.c_str()) != 0;
}

bool createExclusive(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

bool samePath(const std::string& a, const std::string& b)
{
    struct stat sa;
    struct stat sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool copyPermissions(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::stat(from.c_str(), &st) != 0)
        return true;
    return ::chmod(to.c_str(), st.st_mode & 07777) != 0;
}

}  // namespace mp4::platform::io
