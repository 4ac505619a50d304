#pragma once

#include "QuarnStreamExport.h"

#include <stdexcept>
#include <string>

// What the line streams throw. Bad line content inside a well-read line is not
// an exception: the record models report it as field errors.
namespace QuarnStreamExceptions {

class QUARNSTREAM_EXPORT read_exception : public std::runtime_error {
public:
    explicit read_exception(const std::string& message);
    ~read_exception() override;
};

class QUARNSTREAM_EXPORT write_exception : public std::runtime_error {
public:
    explicit write_exception(const std::string& message);
    ~write_exception() override;
};

// A fixed line handed to the writer with the wrong length. what() is the
// standard one; callers read the numbers.
class QUARNSTREAM_EXPORT bad_line_length : public std::exception {
public:
    bad_line_length(int got, int expected, int lineNumber);
    ~bad_line_length() override;

    int got;        // length passed by the caller
    int expected;   // 42 or 514
    int lineNumber; // lines the writer had written before this attempt
};

} // namespace QuarnStreamExceptions
