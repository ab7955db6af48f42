// Located failures: the message texts that the C interface logs.
#include "src/util/exception.h"

namespace mp4::impl {

namespace {

// The constructor must not build a std::string from a null pointer; a missing
// location is itself an assertion failure, attributed to the constructor.
const char* required(const char* text, const char* assertion)
{
    if (!text)
        throw new Exception(assertion, __FILE__, __LINE__, "Exception");
    return text;
}

}  // namespace

Exception::Exception(const std::string& what_, const char* file_, int line_, const char* function_)
    : what(what_),
      file(required(file_, "assert failure: (file_)")),
      line(line_),
      function(required(function_, "assert failure: (function_)"))
{
}

Exception::~Exception() = default;

std::string Exception::message() const
{
    return function + ": " + what + " (" + file + "," + std::to_string(line) + ")";
}

PlatformException::PlatformException(const std::string& what_, int errnum_, const char* file_, int line_,
                                     const char* function_)
    : Exception(what_, file_, line_, function_), errnum(errnum_)
{
}

std::string PlatformException::message() const
{
    return function + ": " + what + ": errno: " + std::to_string(errnum) + " (" + file + "," + std::to_string(line) +
           ")";
}

}  // namespace mp4::impl
