// File operations of whole-file rewrites: sync, remove, identity, permissions.
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace mp4::platform::io {

namespace {

// The folder a path lies in: "." for a bare name, "/" for one at the root.
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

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
    return syncOpened(folderOf(path), O_RDONLY | O_DIRECTORY);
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

bool createExclusive(const std::string& path, int& descriptor, unsigned mode)
{
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    return descriptor < 0;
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

uint64_t unpredictableNumber()
{
    uint64_t value = 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
    size_t done = 0;
    while (done < sizeof value) {
        ssize_t got = ::getrandom(bytes + done, sizeof value - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    if (done < sizeof value) {
        // No source of the system: the clock and the process, mixed.
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        value ^= uint64_t(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(ts.tv_sec) << 20 ^ uint64_t(::getpid());
    }
    return value;
}

// ---- Replacement files ---------------------------------------------------------------

namespace {

// The start of the names of a target's named replacements: a hidden name
// after the target's (cut so that the whole name stays well within a
// file system's limit).
std::string replacementPrefix(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 100)
        base.resize(100);
    return "." + base + ".vantrel-";
}

const char kReplacementSuffix[] = ".tmp";

// Removes the named replacements of the target that no live process holds
// (their lock went with the process that made them).
void removeStaleReplacements(const std::string& directory, const std::string& prefix)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    const size_t suffixLength = sizeof kReplacementSuffix - 1;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= prefix.size() + suffixLength || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffixLength, suffixLength, kReplacementSuffix) != 0)
            continue;
        std::string path = directory + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

std::string replacementName(const std::string& directory, const std::string& prefix)
{
    char number[32];
    std::snprintf(number, sizeof number, "%016llx", static_cast<unsigned long long>(unpredictableNumber()));
    return directory + "/" + prefix + number + kReplacementSuffix;
}

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// The files that this process's replacements are writing, by device and
// inode (each is held open while it is listed, so no other file can take
// its inode).
using FileIdentity = std::pair<dev_t, ino_t>;

std::mutex& ownLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<FileIdentity>& ownFiles()
{
    static std::vector<FileIdentity> files;
    return files;
}

bool identityOf(int fd, FileIdentity& identity)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

bool isListed(const FileIdentity& identity)
{
    std::lock_guard guard(ownLock());
    for (const FileIdentity& own : ownFiles())
        if (own == identity)
            return true;
    return false;
}

void listOwn(int fd)
{
    FileIdentity identity;
    if (!identityOf(fd, identity))
        return;
    std::lock_guard guard(ownLock());
    ownFiles().push_back(identity);
}

void unlistOwn(int fd)
{
    FileIdentity identity;
    if (!identityOf(fd, identity))
        return;
    std::lock_guard guard(ownLock());
    std::vector<FileIdentity>& files = ownFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (*it == identity) {
            files.erase(it);
            return;
        }
    }
}

}  // namespace

bool isOwnReplacement(int descriptor)
{
    int error = errno;
    FileIdentity identity;
    bool own = identityOf(descriptor, identity) && isListed(identity);
    errno = error;
    return own;
}

bool isOwnReplacement(const std::string& path)
{
    int error = errno;
    struct stat st;
    bool own = ::stat(path.c_str(), &st) == 0 && isListed({st.st_dev, st.st_ino});
    errno = error;
    return own;
}

bool ReplacementFile::s_allowUnnamed = true;

ReplacementFile::~ReplacementFile()
{
    abandon();
}

bool ReplacementFile::create(const std::string& target)
{
    abandon();
    // A symbolic link keeps its place: what it names is replaced.
    m_target = target;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            m_target = resolved;
            std::free(resolved);
        }
    }
    m_directory = folderOf(m_target);
    bool haveMode = ::stat(m_target.c_str(), &st) == 0;
    m_replaces = haveMode;
    mode_t mode = haveMode ? mode_t(st.st_mode & 07777) : 0666;

    std::string prefix = replacementPrefix(m_target);
    removeStaleReplacements(m_directory, prefix);

    // Unnamed where the file system can do it, and where it can be named
    // at the end (through /proc).
    m_fd = s_allowUnnamed ? ::open(m_directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
    if (m_fd >= 0 && ::access(descriptorPath(m_fd).c_str(), F_OK) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0) {
        for (int attempt = 0; attempt < 100; attempt++) {
            std::string name = replacementName(m_directory, prefix);
            if (!createExclusive(name, m_fd)) {
                m_name = name;
                break;
            }
            if (errno != EEXIST)
                return true;
        }
        if (m_fd < 0)
            return true;
    }
    // Held for the life of this process, so that another run knows the file
    // is not stale; a file system without locks simply keeps such files.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (haveMode && ::fchmod(m_fd, mode) != 0) {
        int error = errno;
        abandon();
        errno = error;
        return true;
    }
    listOwn(m_fd);
    return false;
}

std::string ReplacementFile::openName() const
{
    if (m_fd < 0)
        return std::string();
    return m_name.empty() ? descriptorPath(m_fd) : m_name;
}

int ReplacementFile::writerDescriptor()
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

bool ReplacementFile::nameIt()
{
    std::string prefix = replacementPrefix(m_target);
    std::string source = descriptorPath(m_fd);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = replacementName(m_directory, prefix);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_name = name;
            return false;
        }
        if (errno != EEXIST)
            return true;
    }
    return true;
}

bool ReplacementFile::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    if ((m_replaces || m_syncAlways) && ::fsync(m_fd) != 0)
        return true;
    if (m_name.empty() && nameIt())
        return true;
    // The name must still be this file's, not a link or another file put in
    // its place, or the rename would put that over the target.
    struct stat byName, byDescriptor;
    if (::lstat(m_name.c_str(), &byName) != 0 || ::fstat(m_fd, &byDescriptor) != 0 || !S_ISREG(byName.st_mode) ||
        byName.st_dev != byDescriptor.st_dev || byName.st_ino != byDescriptor.st_ino) {
        m_name.clear();  // not ours to remove
        abandon();
        errno = EEXIST;
        return true;
    }
    if (::rename(m_name.c_str(), m_target.c_str()) != 0) {
        int error = errno;
        abandon();
        errno = error;
        return true;
    }
    m_name.clear();
    syncDirectoryOf(m_target);
    unlistOwn(m_fd);
    ::close(m_fd);
    m_fd = -1;
    return false;
}

void ReplacementFile::abandon()
{
    int error = errno;
    if (!m_name.empty())
        ::unlink(m_name.c_str());
    m_name.clear();
    if (m_fd >= 0) {
        unlistOwn(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    errno = error;
}

}  // namespace mp4::platform::io
