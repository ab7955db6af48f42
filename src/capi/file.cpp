// The library's C interface: the log and memory functions, the calls that
// make and end handles, and the movie-wide properties with the property
// access by path. Every function catches whatever the library throws, logs
// it and returns its failure value; nothing escapes to the caller.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "mp4/mp4.h"
#include "platform/file_ops.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

namespace {

// Runs an open or create step on a fresh file object: the handle, or null
// after the failure was logged and the half-built object destroyed (which
// closes its platform file). The step answers false for a refusal that it
// has already reported itself.
template <typename Step>
MP4FileRef OpenWith(const char* function, const char* fileName, Step&& step) noexcept
{
    // A null name is refused before any object is made and without a log line.
    if (!fileName)
        return nullptr;
    // The unique_ptr owns the file on each failing path. Only a step that answers true releases
    // it, and from then on the handle owns the object until MP4Close deletes it.
    std::unique_ptr<MP4File> file(ConstructMP4File());
    if (!file)
        return nullptr;
    try {
        if (step(*file))
            return RefOf(file.release());
    } catch (Exception* x) {
        // Library exceptions are thrown as pointers, so the catcher must free them; OwnedException
        // takes that over.
        LogException(OwnedException(x));
    } catch (...) {
        LogFileFailed(function, fileName);
    }
    return nullptr;
}

// A replacement file with the name this process reaches it by.
struct Replacement {
    mp4::platform::io::ReplacementFile file;
    std::string target;
    // An empty name marks a replacement whose commit has been tried. MP4GetReplacementName and
    // MP4CommitReplacement both test it, so it must be cleared whichever way the commit ends.
    std::string name;
};

Replacement* ReplacementOf(MP4ReplacementRef hReplacement)
{
    // The handle is the object's address under another type, so a null handle stays null and
    // callers have to test for it.
    return reinterpret_cast<Replacement*>(hReplacement);
}

// Logs a failed replacement step, "<function>: <what> "<file name>": <reason>",
// and keeps the reason for MP4GetLastErrorCode.
void LogReplacementFailure(const char* function, const char* what, const std::string& fileName, int code) noexcept
{
    // The code is stored before the message is built, so it is kept even if formatting or logging
    // throws. Such a throw is swallowed, because leaving a noexcept function would end the
    // process.
    SetLastErrorCode(code);
    try {
        globalLog.printError("%s: %s \"%s\": %s", function, what, fileName.c_str(),
                             mp4::platform::io::errorText(code).c_str());
    } catch (...) {
    }
}

}  // namespace

extern "C" {

// ---- Log and memory ----------------------------------------------------------------------

void MP4SetLogHandler(MP4LogHandler handler)
{
    Log::setHandler(handler);
}

MP4LogLevel MP4GetLogVerbosity(void)
{
    // The level belongs to the one global log, so it applies to all open files together.
    return globalLog.verbosity;
}

void MP4SetLogVerbosity(MP4LogLevel verbosity)
{
    globalLog.setVerbosity(verbosity);
}

void MP4ReleaseMemory(void* pointer)
{
    // Blocks come from MP4Malloc/MP4Realloc, that is from the system allocator.
    std::free(pointer);
}

// ---- Opening, creating, closing --------------------------------------------------------------

MP4FileRef MP4Read(const char* fileName)
{
    return OpenWith("MP4Read", fileName, [&](MP4File& file) {
        // This is the same engine call as in MP4ReadProvider, with null in place of the caller's
        // callbacks.
        file.Read(fileName, nullptr);
        return true;
    });
}

MP4FileRef MP4ReadProvider(const char* fileName, const MP4ProviderCallbacks* callbacks)
{
    return OpenWith("MP4ReadProvider", fileName, [&](MP4File& file) {
        file.Read(fileName, callbacks);
        return true;
    });
}

MP4FileRef MP4CreateEx(const char* fileName, uint32_t flags, int addFtyp, int addIods, const char* majorBrand,
                       uint32_t minorVersion, const char* const* compatibleBrands, uint32_t compatibleBrandsCount)
{
    return OpenWith("MP4CreateEx", fileName, [&](MP4File& file) {
        // The C interface passes these two switches as int; a value other than 0 counts as true.
        file.Create(fileName, flags, addFtyp != 0, addIods != 0, majorBrand, minorVersion, compatibleBrands,
                    compatibleBrandsCount);
        return true;
    });
}

MP4FileRef MP4CreateWithDefaults(const char* fileName, uint32_t flags)
{
    // Turns on both addFtyp and addIods, and gives no major brand, a minor version of 0 and an
    // empty list of compatible brands.
    return MP4CreateEx(fileName, flags, 1, 1, nullptr, 0, nullptr, 0);
}

MP4FileRef MP4Modify(const char* fileName)
{
    // A file without a movie box is refused with the engine's own warning.
    bool busy = false;
    MP4FileRef handle = OpenWith("MP4Modify", fileName, [&](MP4File& file) {
        try {
            // The engine's own answer is passed on: false is a refusal it has already reported, so
            // OpenWith returns null without logging again, and busy stays false.
            return file.Modify(fileName);
        } catch (...) {
            // This has to be asked here, while the file object still exists; OpenWith destroys it
            // before returning. The rethrow then lets OpenWith log the original exception.
            busy = file.IsHeldByAnotherEditor();
            throw;
        }
    });
    // Set last, after the failed object has been closed and the failure
    // logged: EBUSY tells a file that another editor holds from one that
    // cannot be changed at all.
    if (!handle && busy)
        errno = EBUSY;
    return handle;
}

bool MP4Optimize(const char* fileName, const char* newFileName)
{
    // Only the source name is required. A null newFileName is passed on to the engine and appears
    // as "(null)" in the failure message.
    if (!fileName)
        return false;
    return WithNewFile(
        [&](MP4File& file) {
            file.Optimize(fileName, newFileName);
            return true;
        },
        [&] {
            // Building the log line may itself fail; that is swallowed so that the caller still
            // gets a plain false.
            try {
                globalLog.printError("%s(%s,%s) failed", "MP4Optimize", fileName, newFileName ? newFileName : "(null)");
            } catch (...) {
            }
        });
}

bool MP4Close(MP4FileRef hFile, uint32_t flags)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return false;
    // Guard turns a throw from Close into false, so control still reaches the delete below. The
    // handle is therefore dead even when the result is false, and calling again with it would
    // touch freed memory.
    bool closed = Guard("MP4Close", false, [&] {
        file->Close(flags);
        return true;
    });
    // The handle ends here whatever finishing did.
    delete file;
    return closed;
}

bool MP4Dump(MP4FileRef hFile, bool dumpImplicits)
{
    return WithFile(hFile, "MP4Dump", false, [&](MP4File& file) {
        file.Dump(dumpImplicits);
        return true;
    });
}

int MP4GetLastErrorCode(void)
{
    return tlsLastErrorCode;
}

// ---- Replacement files ---------------------------------------------------------------------

MP4ReplacementRef MP4CreateReplacement(const char* fileName)
{
    // An empty name is refused like a null one, since it gives no place to make a file beside.
    if (!fileName || !*fileName)
        return nullptr;
    // With nothrow, running out of memory gives null, which is logged with ENOMEM instead of
    // raising an exception.
    std::unique_ptr<Replacement> replacement(new (std::nothrow) Replacement);
    if (!replacement) {
        LogReplacementFailure("MP4CreateReplacement", "cannot make a file beside", fileName, ENOMEM);
        return nullptr;
    }
    try {
        // create answers true on failure, the reverse of this interface's own functions. The
        // system error code is fetched at once, before later calls can replace it.
        if (replacement->file.create(fileName)) {
            LogReplacementFailure("MP4CreateReplacement", "cannot make a file beside", fileName,
                                  mp4::platform::io::lastErrorCode());
            return nullptr;
        }
        // A save the user waits for is whole on storage before it has a name.
        replacement->file.syncAlways();
        replacement->target = fileName;
        // The name is copied into the object so that MP4GetReplacementName can hand out a pointer
        // that lasts beyond the call. It is set last, so a named replacement is a fully prepared
        // one.
        replacement->name = replacement->file.openName();
    } catch (...) {
        LogFailed("MP4CreateReplacement");
        return nullptr;
    }
    // Ownership passes to the caller, who ends it with MP4ReleaseReplacement; on each earlier
    // return the unique_ptr destroys the object.
    return reinterpret_cast<MP4ReplacementRef>(replacement.release());
}

const char* MP4GetReplacementName(MP4ReplacementRef hReplacement)
{
    Replacement* replacement = ReplacementOf(hReplacement);
    // Null means either a null handle or a commit already tried. The pointer belongs to the
    // replacement, so a caller must copy the text to keep it past the commit or the release.
    return replacement && !replacement->name.empty() ? replacement->name.c_str() : nullptr;
}

bool MP4CommitReplacement(MP4ReplacementRef hReplacement)
{
    Replacement* replacement = ReplacementOf(hReplacement);
    // A second commit stops here, because the first one cleared the name.
    if (!replacement || replacement->name.empty())
        return false;
    // As with create, true means failure. The message gives the target, the name the caller knows,
    // rather than the name of the new file.
    if (replacement->file.commit()) {
        LogReplacementFailure("MP4CommitReplacement", "cannot put the new file in the place of", replacement->target,
                              mp4::platform::io::lastErrorCode());
        // A failed commit also uses up the replacement: a retry on this handle returns false, and
        // the caller has to start a new one.
        replacement->name.clear();
        return false;
    }
    replacement->name.clear();
    return true;
}

void MP4ReleaseReplacement(MP4ReplacementRef hReplacement)
{
    // Commit does not free the object, so release is due after success and failure alike. Deleting
    // null does nothing.
    delete ReplacementOf(hReplacement);
}

const char* MP4GetFilename(MP4FileRef hFile)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return nullptr;
    try {
        ASSERT(file->GetFilename().c_str());
        // The text belongs to the file object, so it must not be freed, and it has to be copied if
        // it is needed after MP4Close.
        return file->GetFilename().c_str();
    } catch (Exception* x) {
        LogException(OwnedException(x));
    } catch (...) {
        try {
            globalLog.printError("%s: unknown exception accessing MP4File filename", "MP4GetFilename");
        } catch (...) {
        }
    }
    return nullptr;
}

// ---- Movie properties ------------------------------------------------------------------------

MP4Duration MP4GetDuration(MP4FileRef hFile)
{
    return WithFile(hFile, "MP4GetDuration", MP4_INVALID_DURATION, [&](MP4File& file) { return file.GetDuration(); });
}

uint32_t MP4GetTimeScale(MP4FileRef hFile)
{
    // Failure gives 0, so a caller should test the result before dividing a duration by it.
    return WithFile(hFile, "MP4GetTimeScale", uint32_t(0), [&](MP4File& file) { return file.GetMovieTimeScale(); });
}

bool MP4SetTimeScale(MP4FileRef hFile, uint32_t value)
{
    return WithFile(hFile, "MP4SetTimeScale", false, [&](MP4File& file) {
        file.SetTimeScale(value);
        return true;
    });
}

uint8_t MP4GetODProfileLevel(MP4FileRef hFile)
{
    // The descriptor, scene, audio and graphics getters all use 0 for failure, which a caller
    // cannot tell from a stored level of 0.
    return WithFile(hFile, "MP4GetODProfileLevel", uint8_t(0), [&](MP4File& file) { return file.GetODProfileLevel(); });
}

uint8_t MP4GetSceneProfileLevel(MP4FileRef hFile)
{
    return WithFile(hFile, "MP4GetSceneProfileLevel", uint8_t(0),
                    [&](MP4File& file) { return file.GetSceneProfileLevel(); });
}

uint8_t MP4GetAudioProfileLevel(MP4FileRef hFile)
{
    return WithFile(hFile, "MP4GetAudioProfileLevel", uint8_t(0),
                    [&](MP4File& file) { return file.GetAudioProfileLevel(); });
}

uint8_t MP4GetGraphicsProfileLevel(MP4FileRef hFile)
{
    return WithFile(hFile, "MP4GetGraphicsProfileLevel", uint8_t(0),
                    [&](MP4File& file) { return file.GetGraphicsProfileLevel(); });
}

uint8_t MP4GetVideoProfileLevel(MP4FileRef hFile, MP4TrackId trackId)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return 0;
    // Tells a level of 0 that was really read from the 0 that Guard returns after a throw. Only
    // the second case goes on to look at the track.
    bool found = false;
    uint8_t level = Guard("MP4GetVideoProfileLevel", uint8_t(0), [&] {
        uint8_t value = file->GetVideoProfileLevel();
        found = true;
        return value;
    });
    // A level that was read wins, even when it is 0. Without one, the search ends here unless the
    // caller named a track, and the result is then 0.
    if (found || trackId == MP4_INVALID_TRACK_ID)
        return level;

    // Without a level in the initial object descriptor, an MPEG-4 Visual
    // track's configuration may name it.
    if (MP4GetTrackEsdsObjectTypeId(hFile, trackId) != 0x20)
        return 0;
    uint8_t* pConfig = nullptr;
    uint32_t configSize = 0;
    // The configuration arrives in a newly allocated block that this function must free.
    if (!MP4GetTrackESConfiguration(hFile, trackId, &pConfig, &configSize))
        return 0;
    // Takes ownership of the block at once, so it is freed on return. pConfig stays usable for the
    // call below because the block lives to the end of the function.
    MP4Block<> config(pConfig);
    return MP4File::VisualProfileLevelInConfig(pConfig, configSize);
}

bool MP4SetODProfileLevel(MP4FileRef hFile, uint8_t value)
{
    return WithFile(hFile, "MP4SetODProfileLevel", false, [&](MP4File& file) {
        file.SetODProfileLevel(value);
        return true;
    });
}

bool MP4SetSceneProfileLevel(MP4FileRef hFile, uint8_t value)
{
    return WithFile(hFile, "MP4SetSceneProfileLevel", false, [&](MP4File& file) {
        file.SetSceneProfileLevel(value);
        return true;
    });
}

bool MP4SetGraphicsProfileLevel(MP4FileRef hFile, uint8_t value)
{
    return WithFile(hFile, "MP4SetGraphicsProfileLevel", false, [&](MP4File& file) {
        file.SetGraphicsProfileLevel(value);
        return true;
    });
}

void MP4SetVideoProfileLevel(MP4FileRef hFile, uint8_t value)
{
    // With no return value, a failure to set the video level shows only in the log; the audio
    // setter below behaves the same, unlike the setters above that return bool.
    WithFileVoid(hFile, "MP4SetVideoProfileLevel", [&](MP4File& file) { file.SetVideoProfileLevel(value); });
}

void MP4SetAudioProfileLevel(MP4FileRef hFile, uint8_t value)
{
    WithFileVoid(hFile, "MP4SetAudioProfileLevel", [&](MP4File& file) { file.SetAudioProfileLevel(value); });
}

// ---- A track's elementary stream description --------------------------------------------------

uint8_t MP4GetTrackEsdsObjectTypeId(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4GetTrackEsdsObjectTypeId", uint8_t(0),
                    [&](MP4File& file) { return file.GetTrackEsdsObjectTypeId(trackId); });
}

bool MP4GetTrackESConfiguration(MP4FileRef hFile, MP4TrackId trackId, uint8_t** ppConfig, uint32_t* pConfigSize)
{
    // On success the caller owns the block and frees it with MP4ReleaseMemory, just as
    // MP4GetVideoProfileLevel above frees its own.
    return WithBlockOut(hFile, "MP4GetTrackESConfiguration", ppConfig, pConfigSize,
                        [&](MP4File& file) { file.GetTrackESConfiguration(trackId, ppConfig, pConfigSize); });
}

bool MP4SetTrackESConfiguration(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pConfig, uint32_t configSize)
{
    return WithFile(hFile, "MP4SetTrackESConfiguration", false, [&](MP4File& file) {
        file.SetTrackESConfiguration(trackId, pConfig, configSize);
        return true;
    });
}

// ---- Properties by path ------------------------------------------------------------------------

bool MP4HaveAtom(MP4FileRef hFile, const char* atomName)
{
    // A missing atom is an ordinary false, but a failed lookup gives false as well, so the result
    // alone does not tell them apart.
    return WithFile(hFile, "MP4HaveAtom", false, [&](MP4File& file) { return file.FindAtom(atomName) != nullptr; });
}

bool MP4GetIntegerProperty(MP4FileRef hFile, const char* propName, uint64_t* retvalue)
{
    // The value goes out through retvalue and the result carries only success, so a stored 0 is
    // not mistaken for a failure. The float and string getters below work the same way.
    return WithValueOut(hFile, "MP4GetIntegerProperty", retvalue,
                        [&](MP4File& file) { return file.GetIntegerProperty(propName); });
}

bool MP4GetFloatProperty(MP4FileRef hFile, const char* propName, float* retvalue)
{
    return WithValueOut(hFile, "MP4GetFloatProperty", retvalue,
                        [&](MP4File& file) { return file.GetFloatProperty(propName); });
}

bool MP4GetStringProperty(MP4FileRef hFile, const char* propName, const char** retvalue)
{
    return WithValueOut(hFile, "MP4GetStringProperty", retvalue,
                        [&](MP4File& file) { return file.GetStringProperty(propName); });
}

bool MP4GetBytesProperty(MP4FileRef hFile, const char* propName, uint8_t** ppValue, uint32_t* pValueSize)
{
    // Bytes need a length as well as a pointer, so the engine fills both outputs itself instead of
    // returning one value.
    return WithBlockOut(hFile, "MP4GetBytesProperty", ppValue, pValueSize,
                        [&](MP4File& file) { file.GetBytesProperty(propName, ppValue, pValueSize); });
}

bool MP4SetIntegerProperty(MP4FileRef hFile, const char* propName, uint64_t value)
{
    return WithFile(hFile, "MP4SetIntegerProperty", false, [&](MP4File& file) {
        // The engine setter returns nothing and throws when it cannot set the value, so true means
        // only that it came back normally. The three setters below report in the same way.
        file.SetIntegerProperty(propName, value);
        return true;
    });
}

bool MP4SetFloatProperty(MP4FileRef hFile, const char* propName, float value)
{
    return WithFile(hFile, "MP4SetFloatProperty", false, [&](MP4File& file) {
        file.SetFloatProperty(propName, value);
        return true;
    });
}

bool MP4SetStringProperty(MP4FileRef hFile, const char* propName, const char* value)
{
    return WithFile(hFile, "MP4SetStringProperty", false, [&](MP4File& file) {
        file.SetStringProperty(propName, value);
        return true;
    });
}

bool MP4SetBytesProperty(MP4FileRef hFile, const char* propName, const uint8_t* pValue, uint32_t valueSize)
{
    return WithFile(hFile, "MP4SetBytesProperty", false, [&](MP4File& file) {
        file.SetBytesProperty(propName, pValue, valueSize);
        return true;
    });
}

}  // extern "C"
