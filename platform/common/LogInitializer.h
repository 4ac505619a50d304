#pragma once

#include <string>

namespace io {
namespace log {

class initializer {
public:
    // The path of the process log, or "NO_LOG_FILE" for standard output. One
    // instance per process, shared by the program and both libraries. It is a
    // reference to a string that is never destroyed, so lines written by static
    // destructors at exit still find it.
    static std::string& m_logFileName;
};

} // namespace log
} // namespace io
