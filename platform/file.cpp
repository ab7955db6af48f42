// File: the library's open file, over a provider it owns. It keeps the name,
// the mode, the size and the position that the byte I/O above reads.
#include "platform/io.h"

#include <utility>

namespace mp4::platform::io {

// Calls that return bool use true for failure. I/O calls need a successful open first and fail
// without one, while close on an unopened file succeeds. The work is handed to the provider, then
// position and size are brought up to date from what it reports. The constructor takes ownership
// of the provider passed in, and a null one is replaced by the standard provider.
File::File(std::string name, FileMode mode, FileProvider* provider)
    : m_name(std::move(name)), m_mode(mode), m_provider(provider ? provider : FileProvider::makeStandard())
{
}

File::~File()
{
    if (m_isOpen && !m_provider->close())
        m_isOpen = false;
    delete m_provider;
}

bool File::open(const std::string& name, FileMode mode)
{
    // A second open fails before the stored name and mode are touched, so they keep describing the
    // file that is open.
    if (m_isOpen)
        return true;
    if (!name.empty())
        m_name = name;
    if (mode != MODE_UNDEFINED)
        m_mode = mode;
    if (m_provider->open(m_name, m_mode))
        return true;
    m_isOpen = true;
    refreshSize();
    return false;
}

void File::refreshSize()
{
    if (!m_isOpen)
        return;
    // The provider's own answer for the file it opened; else the name's, so
    // a name the file system does not know (a custom provider's) has size 0.
    if (m_provider->openedSize(m_size))
        fileSizeOf(m_name, m_size);
}

bool File::seek(uint64_t position)
{
    if (!m_isOpen)
        return true;
    if (m_provider->seek(position))
        return true;
    m_position = position;
    return false;
}

bool File::read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit)
{
    transferred = 0;
    if (!m_isOpen)
        return true;
    if (m_provider->read(buffer, size, transferred, chunkLimit))
        return true;
    m_position += transferred;
    // Bytes delivered beyond the recorded size show the file is longer: with size 100 and position
    // 90, reading 20 makes both 110.
    if (m_position > m_size)
        m_size = m_position;
    return false;
}

bool File::write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t chunkLimit)
{
    transferred = 0;
    if (!m_isOpen)
        return true;
    if (m_provider->write(buffer, size, transferred, chunkLimit))
        return true;
    m_position += transferred;
    if (m_position > m_size)
        m_size = m_position;
    return false;
}

bool File::close()
{
    if (!m_isOpen)
        return false;
    // On failure the file still counts as open, so close can be called again and the destructor
    // will try once more.
    if (m_provider->close())
        return true;
    m_isOpen = false;
    return false;
}

bool File::sync()
{
    if (!m_isOpen)
        return true;
    return m_provider->sync();
}

bool File::truncate(uint64_t size)
{
    if (!m_isOpen)
        return true;
    if (m_provider->truncate(size))
        return true;
    // Only the size changes here; the position stays where it was, even if that is now past the
    // end.
    m_size = size;
    return false;
}

bool File::openedSize(uint64_t& size)
{
    if (!m_isOpen)
        return true;
    return m_provider->openedSize(size);
}

bool File::copyFrom(FileProvider& source, uint64_t sourceOffset, uint64_t size, uint64_t& transferred)
{
    transferred = 0;
    File* sourceFile = dynamic_cast<File*>(&source);
    if (!m_isOpen || (sourceFile && !sourceFile->m_isOpen))
        return true;
    // A File source is unwrapped so that the two providers deal with each other directly.
    FileProvider& from = sourceFile ? *sourceFile->m_provider : source;
    bool failed = m_provider->copyFrom(from, sourceOffset, size, transferred);
    // Applied even when the copy failed, since part of the bytes may have been moved.
    m_position += transferred;
    if (m_position > m_size)
        m_size = m_position;
    // The copy bypassed the source's own bookkeeping, so its position is set here: offset 500 with
    // 200 bytes transferred gives 700.
    if (sourceFile)
        sourceFile->m_position = sourceOffset + transferred;
    return failed;
}

bool File::tryLock(bool exclusive)
{
    if (!m_isOpen)
        return true;
    return m_provider->tryLock(exclusive);
}

bool File::unlock()
{
    if (!m_isOpen)
        return true;
    return m_provider->unlock();
}

bool File::tryLockForEditing()
{
    if (!m_isOpen)
        return true;
    return m_provider->tryLockForEditing();
}

void File::setName(const std::string& name)
{
    // An open provider is not told; the name serves a later open that passes an empty one.
    m_name = name;
}

void File::setMode(FileMode mode)
{
    m_mode = mode;
}

}  // namespace mp4::platform::io
