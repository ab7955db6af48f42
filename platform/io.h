// The MP4 library's only way to the operating system: a File over an owned
// provider (standard stream or the caller's callbacks) and a few free
// functions. Nothing here throws or logs: every operation returns true on
// failure, and errno keeps the system's reason.
#pragma once

#include <cstdint>
#include <fstream>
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

class StandardFileProvider : public FileProvider {
public:
    StandardFileProvider();
    ~StandardFileProvider() override;

    bool open(const std::string& name, FileMode mode) override;
    bool seek(uint64_t position) override;
    bool read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) override;
    bool write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit) override;
    bool close() override;

private:
    bool m_seekg = false;
    bool m_seekp = false;
    std::fstream m_fstream;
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
