// File operations that whole-file rewrites need beyond open, read and write:
// pushing a file's bytes to storage before it replaces another, claiming and
// removing a temporary file, telling whether two names are one file, and carrying the
// permission bits over to a replacement. Like the rest of the layer, each
// returns true on failure and leaves errno with the system's reason.
#pragma once

#include <cstdint>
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
// The same, keeping the descriptor open for reading and writing.
bool createExclusive(const std::string& path, int& descriptor, unsigned mode = 0666);
// Whether both names exist and are the same file (device and inode).
bool samePath(const std::string& a, const std::string& b);
// Gives `to` the permission bits of `from`.
bool copyPermissions(const std::string& from, const std::string& to);

// Whether the open descriptor, or the file the name stands for, is a
// replacement file that this process is writing (made by a ReplacementFile
// that is neither committed nor abandoned yet).
bool isOwnReplacement(int descriptor);
bool isOwnReplacement(const std::string& path);

// A 64-bit number from the system's unpredictable source (not the seeded
// generator of randomNumber), for names that no one can guess ahead.
uint64_t unpredictableNumber();

// A new file that takes a name's place only once it is complete: written
// beside the target (beside what a symbolic link names, so the link stays),
// through a descriptor of its own, never through a name someone could swap.
// Where the file system allows it the file has no name until commit, so a
// process that dies leaves nothing; elsewhere it is named
// ".<target name>.vantrel-<number>.tmp" and held under a lock for its life,
// and creating a replacement for the same target removes such files that no
// live process holds. A replacement not committed is removed when it goes.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the file, with the permission bits of the target when it exists
    // (else those of a new file). True on failure.
    bool create(const std::string& target);
    // A descriptor of the file for the writer, which closes it; -1 on failure.
    int writerDescriptor();
    // After the writer has closed its descriptor: pushes the file to
    // storage when it replaces one (a new name has nothing to lose, and
    // is left to the system's write-back as a copy would be), gives it the
    // target's name and stores the folder. True on
    // failure, the target untouched; a name of the file that no longer
    // names it (swapped by someone while it was written) is refused, with
    // errno EEXIST.
    bool commit();
    // Removes what create made.
    void abandon();
    // Makes commit push the file to storage under a new name too, for a
    // save the user waits for: after a crash its name holds either nothing
    // or the whole file.
    void syncAlways() { m_syncAlways = true; }

    // A name by which this process can open the file while it is written:
    // its own, or, unnamed, its descriptor's under /proc ("" without a file).
    std::string openName() const;

    // The folder the file lies in, and its name while it has one ("" when unnamed).
    const std::string& directory() const { return m_directory; }
    const std::string& temporaryName() const { return m_name; }

    // Whether create may make an unnamed file (tests turn it off to see the
    // named kind that other file systems get).
    static bool s_allowUnnamed;

private:
    bool nameIt();

    std::string m_target;     // the name to replace, links resolved
    std::string m_directory;  // its folder
    std::string m_name;       // the file's own name, when it has one
    int m_fd = -1;            // kept open: it holds the lock and, unnamed, the file
    bool m_replaces = false;  // the target exists
    bool m_syncAlways = false;
};

}  // namespace mp4::platform::io
