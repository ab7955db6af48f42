// The MP4 library's only way to the operating system: a File over an owned
// provider (standard stream or the caller's callbacks) and a few free
// functions. Nothing here throws or logs: every operation returns true on
// failure, and errno keeps the system's reason.
#pragma once

#include <cstdint>
#include <string>

#include "mp4/mp4.h"

namespace mp4::platform::io {

// Held as an int, so a mode from outside (a caller's number) stays well defined.
enum FileMode : int {
    MODE_UNDEFINED = 0,
    MODE_READ = 1,    // an existing file, for reading
    MODE_MODIFY = 2,  // an existing file, for reading and writing
    MODE_CREATE = 3,  // create or truncate, for reading and writing
};

class FileProvider {
public:
    virtual ~FileProvider();

    // Each returns true on failure.
    virtual bool open(const std::string& name, FileMode mode) = 0;
    virtual bool seek(uint64_t position) = 0;
    virtual bool read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) = 0;
    virtual bool write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) = 0;
    virtual bool close() = 0;

    // Beyond the five calls, with defaults for a provider that has no file
    // of the system behind it (a caller's callbacks):
    // hands buffered bytes to the system and the file's data to storage
    // (default: nothing to do);
    virtual bool sync();
    // cuts or extends the file to `size` bytes (default: refused, ENOTSUP);
    virtual bool truncate(uint64_t size);
    // the size of the open file, false when known (default: unknown, true);
    virtual bool openedSize(uint64_t& size);
    // writes at this provider's position `size` bytes that `source` holds
    // at `sourceOffset`, leaving the source positioned after them (default:
    // through a buffer, with the five calls).
    virtual bool copyFrom(FileProvider& source, uint64_t sourceOffset, uint64_t size, uint64_t& transferred);
    // an advisory lock of the whole file, shared or exclusive, taken without
    // waiting (errno EWOULDBLOCK when another open file holds a conflicting
    // one), and its release (default: nothing to lock, success).
    virtual bool tryLock(bool exclusive);
    virtual bool unlock();
    // The editors' lock: an exclusive lock of the whole file that this open
    // file holds until it is closed (also when its process dies), which the
    // advisory lock above neither meets nor waits for. Taken without
    // waiting: errno EWOULDBLOCK when another open file holds it (default:
    // nothing to lock, success).
    virtual bool tryLockForEditing();

    // A new provider over the standard buffered file stream, owned by the caller.
    static FileProvider* makeStandard();
};

class File : public FileProvider {
public:
    // With no provider a standard one is made; the File owns the provider.
    File(std::string name, FileMode mode, FileProvider* provider = nullptr);
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // An empty name or MODE_UNDEFINED keeps the stored one.
    bool open(const std::string& name = std::string(), FileMode mode = MODE_UNDEFINED) override;
    bool seek(uint64_t position) override;
    bool read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit = 0) override;
    bool write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit = 0) override;
    bool close() override;

    bool sync() override;
    // The size follows; the position stays where it was.
    bool truncate(uint64_t size) override;
    bool openedSize(uint64_t& size) override;
    // Takes the size again, as the open does, for a file that another
    // program may have changed since: the size read at the open would end
    // the file before a box that program has grown it by, or after one it
    // cut off. Only where this File has no bytes of its own pending.
    void refreshSize();
    // With another File as the source, the bytes go between the two
    // providers (inside the kernel where both are files of the system); the
    // position of each File moves past what was copied.
    bool copyFrom(FileProvider& source, uint64_t sourceOffset, uint64_t size, uint64_t& transferred) override;
    bool tryLock(bool exclusive) override;
    bool unlock() override;
    bool tryLockForEditing() override;

    void setName(const std::string& name);
    void setMode(FileMode mode);

    const std::string& name() const { return m_name; }
    bool isOpen() const { return m_isOpen; }
    FileMode mode() const { return m_mode; }
    uint64_t size() const { return m_size; }
    uint64_t position() const { return m_position; }

private:
    std::string m_name;
    bool m_isOpen = false;
    FileMode m_mode;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    FileProvider* m_provider;  // owned, never null
};

// A file descriptor with a buffer of its own: reads fill the buffer ahead,
// writes gather in it until a seek elsewhere, a read, a sync or the close.
// Only regular files and block devices are opened (without blocking: a FIFO
// with no writer is refused at once, with errno ESPIPE; a directory with
// EISDIR). A failure leaves nothing behind: the next seek, read or write
// works as on a fresh stream.
class StandardFileProvider : public FileProvider {
public:
    StandardFileProvider();
    // Takes over a descriptor that is open already (opening then keeps it);
    // writable tells whether it was opened for writing.
    StandardFileProvider(int descriptor, bool writable);
    ~StandardFileProvider() override;
    StandardFileProvider(const StandardFileProvider&) = delete;
    StandardFileProvider& operator=(const StandardFileProvider&) = delete;

    bool open(const std::string& name, FileMode mode) override;
    bool seek(uint64_t position) override;
    bool read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) override;
    bool write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) override;
    bool close() override;

    bool sync() override;
    bool truncate(uint64_t size) override;
    bool openedSize(uint64_t& size) override;
    bool copyFrom(FileProvider& source, uint64_t sourceOffset, uint64_t size, uint64_t& transferred) override;
    bool tryLock(bool exclusive) override;
    bool unlock() override;
    bool tryLockForEditing() override;

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    // Writes the gathered bytes out; the buffer is empty afterwards, also
    // when that failed.
    bool flush();

    int m_fd = -1;
    bool m_writable = false;
    uint64_t m_position = 0;
    uint8_t* m_buffer = nullptr;  // kBufferSize bytes, made at the first use
    uint64_t m_bufferStart = 0;   // file offset of m_buffer[0]
    size_t m_bufferLength = 0;    // bytes of the buffer that hold data
    bool m_dirty = false;         // those bytes are still to be written
};

class CustomFileProvider : public FileProvider {
public:
    explicit CustomFileProvider(const MP4ProviderCallbacks& callbacks);  // copies the record

    bool open(const std::string& name, FileMode mode) override;
    bool seek(uint64_t position) override;
    bool read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) override;
    bool write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) override;
    bool close() override;

private:
    MP4ProviderCallbacks m_callbacks;
    void* m_handle = nullptr;
};

// Tests only: when set, asked before each write, sync and truncation that
// the standard provider makes of a file ("write", "sync", "truncate"); a
// non-zero answer fails that call with the answer as errno, nothing done.
extern int (*testFaultHook)(const char* operation);

// ---- Free functions --------------------------------------------------------

extern const std::string DIRECTORY_SEPARATOR;  // "/"

void cleanPathname(std::string& path);
void pathnameExtension(std::string& path);
void stripPathnameExtension(std::string& path);
void makeTempPathname(std::string& name, const std::string& directory, const std::string& prefix,
                      const std::string& suffix);

std::string errorText(int code);
int lastErrorCode();
std::string lastErrorText();

int64_t currentTimeMilliseconds();
int64_t currentTimeSeconds();
long randomNumber();
void seedRandom(uint32_t seed);

bool pathExists(const std::string& path);
bool pathIsDirectory(const std::string& path);
bool pathIsFile(const std::string& path);
bool fileSizeOf(const std::string& path, uint64_t& size);  // true on failure
bool renamePath(const std::string& oldPath, const std::string& newPath);  // true on failure

}  // namespace mp4::platform::io
