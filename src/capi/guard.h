// What the sources of the C interface share: the handle's file object and
// the guard every interface function wraps around its work.
//
// The guard runs a body and catches everything it throws. A library
// Exception (a PlatformException too) is logged at level 1 as its own
// message and deleted; anything else is logged at level 1 as "<name>:
// failed". Either way the caller gets the function's failure value; nothing
// is ever thrown across the interface. A failure of the logging itself (a
// handler that throws, no memory for the message) is swallowed too. The
// system's error number behind the failure (a PlatformException's, else 0)
// is kept for the thread, for MP4GetLastErrorCode.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"

namespace mp4::impl::capi {

inline MP4File* FileOf(MP4FileRef hFile)
{
    return reinterpret_cast<MP4File*>(hFile);
}

inline MP4FileRef RefOf(MP4File* file)
{
    return reinterpret_cast<MP4FileRef>(file);
}

// The error number of the last failure the interface reported on this thread.
inline thread_local int tlsLastErrorCode = 0;

inline void SetLastErrorCode(int code) noexcept
{
    tlsLastErrorCode = code;
}

// Logs a caught library exception, which it owns.
inline void LogException(OwnedException x) noexcept
{
    const auto* platform = dynamic_cast<const PlatformException*>(x.get());
    SetLastErrorCode(platform ? platform->errnum : 0);
    try {
        globalLog.printException(*x);
    } catch (...) {
    }
}

// Logs "<function>: failed" for a caught exception of any other kind.
inline void LogFailed(const char* function) noexcept
{
    SetLastErrorCode(0);
    try {
        globalLog.printError("%s: failed", function);
    } catch (...) {
    }
}

// Logs "<function>: "<file name>": failed", the line of the calls that work
// on a named file, for an exception that is not the library's.
inline void LogFileFailed(const char* function, const char* fileName) noexcept
{
    SetLastErrorCode(0);
    try {
        globalLog.printError("%s: \"%s\": failed", function, fileName);
    } catch (...) {
    }
}

// A new, empty file object for a call that opens or creates a file of its
// own (or none), or null after one logged line; the calling entry then
// returns its failure value silently.
inline MP4File* ConstructMP4File() noexcept
{
    try {
        return new MP4File();
    } catch (const std::bad_alloc&) {
        SetLastErrorCode(ENOMEM);
        try {
            globalLog.printError("%s: unable to allocate MP4File", "ConstructMP4File");
        } catch (...) {
        }
    } catch (Exception* x) {
        LogException(OwnedException(x));
    } catch (...) {
        try {
            globalLog.printError("%s: unknown exception constructing MP4File", "ConstructMP4File");
        } catch (...) {
        }
    }
    return nullptr;
}

// The shape of a call that works on a file object of its own from start to
// end: work(file) on a new object, which is deleted afterwards whatever
// happens; whether work answered true. A library exception is logged as its
// own message, any other exception through logOther().
template <typename Work, typename LogOther>
bool WithNewFile(Work&& work, LogOther&& logOther) noexcept
{
    std::unique_ptr<MP4File> file(ConstructMP4File());
    if (!file)
        return false;
    try {
        return work(*file);
    } catch (Exception* x) {
        LogException(OwnedException(x));
    } catch (...) {
        logOther();
    }
    return false;
}

// The guard: body() or, after a logged failure, `failure`.
template <typename Result, typename Body>
Result Guard(const char* function, Result failure, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (Exception* x) {
        LogException(OwnedException(x));
    } catch (...) {
        LogFailed(function);
    }
    return failure;
}

// The guard of a function without a result.
template <typename Body>
void GuardVoid(const char* function, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (Exception* x) {
        LogException(OwnedException(x));
    } catch (...) {
        LogFailed(function);
    }
}

// The usual shape of an interface function: a null handle gives `failure`
// without a log line; otherwise the guarded body(file), converted to Result.
template <typename Result, typename Body>
Result WithFile(MP4FileRef hFile, const char* function, Result failure, Body&& body) noexcept
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return failure;
    return Guard(function, failure, [&] { return Result(body(*file)); });
}

// The shape of a function that answers through one out-pointer: false for
// a null one (it is left alone on every failure); otherwise the guarded
// get(file) is stored there.
template <typename Value, typename Get>
bool WithValueOut(MP4FileRef hFile, const char* function, Value* pValue, Get&& get) noexcept
{
    if (!pValue)
        return false;
    return WithFile(hFile, function, false, [&](MP4File& file) {
        *pValue = get(file);
        return true;
    });
}

// The shape of a function that hands out a new block and its size: false
// for a null out-pointer; otherwise both are cleared first, so that every
// failure (a null handle too) leaves them empty, then the guarded
// body(file) fills them.
template <typename Body>
bool WithBlockOut(MP4FileRef hFile, const char* function, uint8_t** ppBlock, uint32_t* pSize, Body&& body) noexcept
{
    if (!ppBlock || !pSize)
        return false;
    *ppBlock = nullptr;
    *pSize = 0;
    return WithFile(hFile, function, false, [&](MP4File& file) {
        body(file);
        return true;
    });
}

// The same for a function without a result.
template <typename Body>
void WithFileVoid(MP4FileRef hFile, const char* function, Body&& body) noexcept
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return;
    GuardVoid(function, [&] { body(*file); });
}

}  // namespace mp4::impl::capi
