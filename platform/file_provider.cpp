// The two providers behind a File: the standard buffered file stream, and the
// five callbacks that a caller of the C interface hands in.
#include "platform/io.h"

#include <ios>

namespace mp4::platform::io {

FileProvider::~FileProvider() = default;

FileProvider* FileProvider::makeStandard()
{
    return new StandardFileProvider();
}

// ---- Standard stream -------------------------------------------------------

StandardFileProvider::StandardFileProvider() = default;

StandardFileProvider::~StandardFileProvider() = default;

bool StandardFileProvider::open(const std::string& name, FileMode mode)
{
    std::ios_base::openmode om;
    switch (mode) {
    case MODE_MODIFY:
        m_seekg = m_seekp = true;
        om = std::ios::in | std::ios::out | std::ios::binary;
        break;
    case MODE_CREATE:
        m_seekg = m_seekp = true;
        om = std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary;
        break;
    default:
        m_seekg = true;
        m_seekp = false;
        om = std::ios::in | std::ios::binary;
        break;
    }
    m_fstream.open(name, om);
    if (m_fstream.is_open())
        m_fstream.clear();
    else
        m_fstream.setstate(std::ios::failbit);
    return m_fstream.fail();  // failbit or badbit
}

bool StandardFileProvider::seek(uint64_t position)
{
    std::streampos target = std::streampos(std::streamoff(position));
    if (m_seekg)
        m_fstream.seekg(target, std::ios::beg);
    if (m_seekp)
        m_fstream.seekp(target, std::ios::beg);
    return m_fstream.fail();
}

bool StandardFileProvider::read(void* buffer, uint64_t size, uint64_t& transferred, uint64_t /*chunkLimit*/)
{
    m_fstream.read(static_cast<char*>(buffer), std::streamsize(size));
    // A read that reaches the end before `size` bytes sets the fail state too.
    if (m_fstream.fail())
        return true;
    transferred = uint64_t(m_fstream.gcount());
    return false;
}

bool StandardFileProvider::write(const void* buffer, uint64_t size, uint64_t& transferred, uint64_t /*chunkLimit*/)
{
    m_fstream.write(static_cast<const char*>(buffer), std::streamsize(size));
    if (m_fstream.fail())
        return true;
    transferred = size;
    return false;
}

bool StandardFileProvider::close()
{
    m_fstream.close();  // sets the fail state when closing fails
    return m_fstream.fail();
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
