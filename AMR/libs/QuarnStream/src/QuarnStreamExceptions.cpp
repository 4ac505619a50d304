/*
 * Out-of-line constructors and destructors for the stream exceptions: read_exception and
 * write_exception hand their message to std::runtime_error, while bad_line_length only stores its
 * three numbers.
 */
#include "QuarnStreamExceptions.h"

namespace QuarnStreamExceptions {

read_exception::read_exception(const std::string& message) : std::runtime_error(message) {}
read_exception::~read_exception() = default;

write_exception::write_exception(const std::string& message) : std::runtime_error(message) {}
write_exception::~write_exception() = default;

bad_line_length::bad_line_length(int got_, int expected_, int lineNumber_)
    : got(got_), expected(expected_), lineNumber(lineNumber_) {}
bad_line_length::~bad_line_length() = default;

} // namespace QuarnStreamExceptions
