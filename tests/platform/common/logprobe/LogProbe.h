#pragma once

#include <string>

// A shared library of the tests that writes through the process log from its own
// module, like libQuarnStream and libKestrel do.
class LogProbe {
public:
    static void writeLine(const std::string& text);
    static void setLogFileName(const std::string& name);
};
