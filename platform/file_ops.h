// File operations that whole-file rewrites need beyond open, read and write:
// pushing a file's bytes to storage before it replaces another, claiming and
// removing a temporary file, telling whether two names are one file, and carrying the
// permission bits over to a replacement. Like the rest of the layer, each
// returns true on failure and leaves errno with the system's reason.
#pragma once

#include <string>

namespace mp4::platform::io {

// fsync of the named file's data and metadata.
bool syncPath(const std::string& path);
// fsync of the directory that holds the name (so that a rename in it lasts).
bool syncDirectoryOf(const std::string& path);
bool removePath(const std::string& path);
// Creates an empty file under a name that must not exist yet (O_EXCL), so
// that two writers can never pick the same temporary file.
bool createExclusive(const std::string& path);
// Whether both names exist and are the same file (device and inode).
bool samePath(const std::string& a, const std::string& b);
// Gives `to` the permission bits of `from`.
bool copyPermissions(const std::string& from, const std::string& to);

}  // namespace mp4::platform::io
