// The library's located failures. Every failure inside the library is thrown
// as a pointer to a heap Exception (or PlatformException); whoever catches one
// owns it, through OwnedException (src/util/owned.h), unless it throws it on.
// The C interface catches them all.
#pragma once

#include <string>

namespace mp4::impl {

class Exception {
public:
    // file and function must not be null (an assertion failure otherwise).
    Exception(const std::string& what, const char* file, int line, const char* function);
    virtual ~Exception();

    // "function: what (file,line)"
    virtual std::string message() const;

    const std::string what;
    const std::string file;
    const int line;
    const std::string function;
};

class PlatformException : public Exception {
public:
    PlatformException(const std::string& what, int errnum, const char* file, int line, const char* function);

    // "function: what: errno: N (file,line)"
    std::string message() const override;

    // errno-style: 34 range, 13 read-only, EOVERFLOW an offset or size past
    // what a 32-bit field of the file holds, else the system's errno
    const int errnum;
};

}  // namespace mp4::impl

// An internal check: a failure throws "assert failure: (<expr>)".
#define ASSERT(expr)                                                                                           \
    do {                                                                                                       \
        if (!(expr))                                                                                           \
            throw new ::mp4::impl::Exception("assert failure: (" #expr ")", __FILE__, __LINE__, __FUNCTION__); \
    } while (0)

// A survivable oddity: when <expr> holds, one line is logged at level 1 and work goes on.
#define WARNING(expr)                                                                                                \
    do {                                                                                                             \
        if (expr)                                                                                                    \
            ::mp4::impl::globalLog.printError("Warning (%s) in %s at line %u", #expr, __FILE__, unsigned(__LINE__)); \
    } while (0)

#define THROW_EXCEPTION(text) throw new ::mp4::impl::Exception((text), __FILE__, __LINE__, __FUNCTION__)
#define THROW_PLATFORM_EXCEPTION(text, errnum) \
    throw new ::mp4::impl::PlatformException((text), (errnum), __FILE__, __LINE__, __FUNCTION__)
