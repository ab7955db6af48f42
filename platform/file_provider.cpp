// The two providers behind a File: a buffered file descriptor, and the five
// callbacks that a caller of the C interface hands in.
#include "platform/io.h"

#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mp4::platform::io {

int (*testFaultHook)(const char* operation) = nullptr;

namespace {

// A fault the tests inject before a call: true (with errno set) when the
// call must fail without doing anything.
bool injectedFault(const char* operation)
{
    if (!testFaultHook)
        return false;
    int error = testFaultHook(operation);
    if (error == 0)
        return false;
    errno = error;
    return true;
}

}  // namespace

FileProvider::~FileProvider() = default;

FileProvider* FileProvider::makeStandard()
{
    return new StandardFileProvider();
}

bool FileProvider::sync()
{
    return false;
}

bool FileProvider::truncate(uint64_t)
{
    errno = ENOTSUP;
    return true;
}

bool FileProvider::openedSize(uint64_t&)
{
    return true;
}

bool FileProvider::copyFrom(FileProvider& source, uint64_t sourceOffset, uint64_t size, uint64_t& transferred)
{
    transferred = 0;
    if (size == 0)
        return false;
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, 4u << 20)));
    if (source.seek(sourceOffset))
        return true;
    while (transferred < size) {
        uint64_t n = std::min<uint64_t>(buffer.size(), size - transferred);
        uint64_t got = 0;
        if (source.read(buffer.data(), n, got, 0))
            return true;
        if (got != n) {
            errno = 0;  // the source ended early
            return true;
        }
        uint64_t put = 0;
        if (write(buffer.data(), n, put, 0))
            return true;
        transferred += put;
        if (put != n) {
            errno = EIO;
            return true;
        }
    }
    return false;
}

bool FileProvider::tryLock(bool)
{
    return false;
}

bool FileProvider::unlock()
{
    return false;
}

bool FileProvider::tryLockForEditing()
{
    return false;
}

// ---- Buffered file descriptor ------------------------------------------------------------

namespace {

// A 64-bit position as the system's offset; false when it does not fit.
bool toOffset(uint64_t position, off_t& offset)
{
    if (position > uint64_t(INT64_MAX))
        return false;
    offset = off_t(position);
    return true;
}

// The whole range, retried after interruptions and partial transfers; the
// bytes read, which are fewer than asked only at the end of the file.
ssize_t readFully(int fd, uint8_t* buffer, size_t size, uint64_t position)
{
    size_t done = 0;
    while (done < size) {
        off_t offset;
        if (!toOffset(position + done, offset)) {
            errno = EINVAL;
            return -1;
        }
        ssize_t got = ::pread(fd, buffer + done, size - done, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

bool writeFully(int fd, const uint8_t* buffer, size_t size, uint64_t position)
{
    if (injectedFault("write"))
        return true;
    size_t done = 0;
    while (done < size) {
        off_t offset;
        if (!toOffset(position + done, offset)) {
            errno = EFBIG;
            return true;
        }
        ssize_t put = ::pwrite(fd, buffer + done, size - done, offset);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (put == 0) {
            errno = EIO;
            return true;
        }
        done += size_t(put);
    }
    return false;
}

}  // namespace

StandardFileProvider::StandardFileProvider() = default;

StandardFileProvider::StandardFileProvider(int descriptor, bool writable) : m_fd(descriptor), m_writable(writable)
{
}

StandardFileProvider::~StandardFileProvider()
{
    if (m_fd >= 0) {
        flush();
        ::close(m_fd);
    }
    delete[] m_buffer;
}

bool StandardFileProvider::open(const std::string& name, FileMode mode)
{
    if (m_fd >= 0)
        return false;  // a descriptor handed in, or still open

    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case MODE_MODIFY:
        flags |= O_RDWR;
        break;
    case MODE_CREATE:
        // Not O_TRUNC: what the name stands for is checked before anything
        // of it changes.
        flags |= O_RDWR | O_CREAT;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0)
        return true;

    // Only what can be read at any position: a FIFO, a terminal or a socket
    // would block or lose bytes, a directory holds none.
    struct stat st;
    int error = ::fstat(fd, &st) != 0              ? errno
                : S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? 0
                : S_ISDIR(st.st_mode)              ? EISDIR
                                                   : ESPIPE;
    if (error) {
        ::close(fd);
        errno = error;
        return true;
    }
    if (mode == MODE_CREATE && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return true;
    }
    // Reads and writes of a file block as they should from now on.
    int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        int error = errno;
        ::close(fd);
        errno = error;
        return true;
    }
    m_fd = fd;
    m_writable = mode == MODE_MODIFY || mode == MODE_CREATE;
    m_position = 0;
    m_bufferLength = 0;
    m_dirty = false;
    return false;
}

bool StandardFileProvider::flush()
{
    if (!m_dirty) {
        m_bufferLength = 0;
        return false;
    }
    bool failed = writeFully(m_fd, m_buffer, m_bufferLength, m_bufferStart);
    int error = errno;
    m_dirty = false;
    m_bufferLength = 0;
    errno = error;
    return failed;
}

bool StandardFileProvider::seek(uint64_t position)
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    if (position > uint64_t(INT64_MAX)) {
        errno = EINVAL;
        return true;
    }
    // Bytes gathered for writing go out unless writing goes on right after
    // them, so that a seek reports a write that failed.
    bool failed = false;
    if (m_dirty && position != m_bufferStart + m_bufferLength)
        failed = flush();
    m_position = position;
    return failed;
}

bool StandardFileProvider::read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t /*chunkLimit*/)
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    if (m_dirty && flush())
        return true;
    if (size > uint64_t(SSIZE_MAX) || m_position > uint64_t(INT64_MAX) - size) {
        errno = EINVAL;
        return true;
    }

    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    uint64_t position = m_position;
    while (done < size) {
        // From the buffer, while it holds the bytes at this position.
        if (m_bufferLength && position >= m_bufferStart && position < m_bufferStart + m_bufferLength) {
            size_t at = size_t(position - m_bufferStart);
            size_t n = size_t(std::min<uint64_t>(m_bufferLength - at, size - done));
            std::memcpy(out + done, m_buffer + at, n);
            done += n;
            position += n;
            continue;
        }
        uint64_t left = size - done;
        if (left >= kBufferSize) {
            // Large reads go straight into the caller's memory.
            ssize_t got = readFully(m_fd, out + done, size_t(left), position);
            if (got < 0)
                return true;
            done += uint64_t(got);
            position += uint64_t(got);
            break;
        }
        if (!m_buffer)
            m_buffer = new uint8_t[kBufferSize];
        ssize_t got = readFully(m_fd, m_buffer, kBufferSize, position);
        if (got < 0) {
            m_bufferLength = 0;
            return true;
        }
        m_bufferStart = position;
        m_bufferLength = size_t(got);
        if (got == 0)
            break;
    }
    if (done < size) {
        // The end of the file came first: a failure, with errno 0 to tell
        // it from a failure of the system. The position stays.
        errno = 0;
        return true;
    }
    m_position = position;
    transferred = size;
    return false;
}

bool StandardFileProvider::write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t /*chunkLimit*/)
{
    if (m_fd < 0 || !m_writable) {
        errno = EBADF;
        return true;
    }
    if (m_position > uint64_t(INT64_MAX) - size) {
        errno = EFBIG;
        return true;
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    if (!m_dirty)
        m_bufferLength = 0;  // bytes read ahead may be the ones written now
    if (m_dirty && (m_position != m_bufferStart + m_bufferLength || m_bufferLength + size > kBufferSize)) {
        if (flush())
            return true;
    }
    if (size >= kBufferSize) {
        if (writeFully(m_fd, in, size_t(size), m_position))
            return true;
    } else if (size > 0) {
        if (!m_buffer)
            m_buffer = new uint8_t[kBufferSize];
        if (!m_dirty) {
            m_bufferStart = m_position;
            m_bufferLength = 0;
            m_dirty = true;
        }
        std::memcpy(m_buffer + m_bufferLength, in, size_t(size));
        m_bufferLength += size_t(size);
    }
    m_position += size;
    transferred = size;
    return false;
}

bool StandardFileProvider::close()
{
    if (m_fd < 0)
        return false;
    bool failed = flush();
    int error = errno;
    if (::close(m_fd) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    m_fd = -1;
    errno = error;
    return failed;
}

bool StandardFileProvider::sync()
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    if (flush())
        return true;
    if (m_writable && injectedFault("sync"))
        return true;
    return m_writable && ::fdatasync(m_fd) != 0;
}

bool StandardFileProvider::truncate(uint64_t size)
{
    if (m_fd < 0 || !m_writable) {
        errno = EBADF;
        return true;
    }
    if (flush())
        return true;
    off_t offset;
    if (!toOffset(size, offset)) {
        errno = EFBIG;
        return true;
    }
    if (injectedFault("truncate"))
        return true;
    return ::ftruncate(m_fd, offset) != 0;
}

bool StandardFileProvider::openedSize(uint64_t& size)
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return true;
    size = uint64_t(st.st_size);
    return false;
}

bool StandardFileProvider::copyFrom(FileProvider& source, uint64_t sourceOffset, uint64_t size,
                                    uint64_t& transferred)
{
    transferred = 0;
    auto* from = dynamic_cast<StandardFileProvider*>(&source);
    if (!from || from->m_fd < 0 || m_fd < 0 || !m_writable)
        return FileProvider::copyFrom(source, sourceOffset, size, transferred);
    if (flush() || from->flush())
        return true;

    // Inside the kernel, where the file systems allow it; what they refuse
    // goes through a buffer.
    off_t in, out;
    if (!toOffset(sourceOffset, in) || !toOffset(m_position, out) || sourceOffset > uint64_t(INT64_MAX) - size) {
        errno = EINVAL;
        return true;
    }
    if (injectedFault("write"))
        return true;
    while (transferred < size) {
        size_t n = size_t(std::min<uint64_t>(size - transferred, 1u << 30));
        ssize_t copied = ::copy_file_range(from->m_fd, &in, m_fd, &out, n, 0);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == ETXTBSY ||
                errno == EPERM)
                break;
            m_position += transferred;
            from->m_position = sourceOffset + transferred;
            return true;
        }
        if (copied == 0) {
            // The source ended before `size` bytes.
            m_position += transferred;
            from->m_position = sourceOffset + transferred;
            errno = 0;
            return true;
        }
        transferred += uint64_t(copied);
    }
    m_position += transferred;
    from->m_position = sourceOffset + transferred;
    if (transferred == size)
        return false;

    uint64_t rest = 0;
    bool failed = FileProvider::copyFrom(source, sourceOffset + transferred, size - transferred, rest);
    transferred += rest;
    return failed;
}

bool StandardFileProvider::tryLock(bool exclusive)
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    // A replacement file this process writes is its own: the lock its
    // maker holds keeps every other process away, and one taken here would
    // only wait for that one.
    if (isOwnReplacement(m_fd))
        return false;
    for (;;) {
        if (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

bool StandardFileProvider::unlock()
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    if (isOwnReplacement(m_fd))
        return false;
    return ::flock(m_fd, LOCK_UN) != 0;
}

bool StandardFileProvider::tryLockForEditing()
{
    if (m_fd < 0) {
        errno = EBADF;
        return true;
    }
    // An open-file-description lock: it belongs to this descriptor, not to
    // the process, so a second open of the file in the same process is
    // refused too, closing another descriptor of the file keeps it, and the
    // system drops it with the last descriptor, however the process ends.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(m_fd, F_OFD_SETLK, &whole) == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            errno = EWOULDBLOCK;
        return true;
    }
}

// ---- Caller's callbacks --------------------------------------------------------

CustomFileProvider::CustomFileProvider(const MP4ProviderCallbacks& callbacks) : m_callbacks(callbacks) {}

bool CustomFileProvider::open(const std::string& name, FileMode mode)
{
    int m = (mode == MODE_READ || mode == MODE_MODIFY || mode == MODE_CREATE) ? int(mode) : 0;
    m_handle = m_callbacks.open(name.c_str(), m);
    return m_handle == nullptr;
}

bool CustomFileProvider::seek(uint64_t position)
{
    return m_callbacks.seek(m_handle, position) != 0;
}

bool CustomFileProvider::read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit)
{
    return m_callbacks.read(m_handle, buffer, size, &transferred, chunkLimit) != 0;
}

bool CustomFileProvider::write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit)
{
    return m_callbacks.write(m_handle, buffer, size, &transferred, chunkLimit) != 0;
}

bool CustomFileProvider::close()
{
    return m_callbacks.close(m_handle) != 0;
}

}  // namespace mp4::platform::io
