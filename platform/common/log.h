#pragma once

// The process log: one text file shared by the program and both libraries, whose
// name lives in the common library so every module appends to the same file.
// Every line opens, appends and closes the file, so a set-up that truncates it,
// or a file moved away, is seen by the next line.

#include "string_format.h"

#include <LogInitializer.h>

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace io {
namespace log {

enum Level { None = 0, Fatal = 1, Critical = 2, Err = 3, Warn = 4, Note = 5, Normal = 6, Debug = 7 };

static const std::map<Level, std::string> level_to_string = {
    {None, "None"}, {Fatal, "Fatal"}, {Critical, "Critical"}, {Err, "Err"},
    {Warn, "Warn"}, {Note, "Note"},   {Normal, "Normal"},     {Debug, "Debug"},
};

// Lines in the file end with CR LF, as the Windows product writes them.
inline const char* const kFileLineEnd = "\r\n";
inline const char* const kNoLogFile = "NO_LOG_FILE";

} // namespace log
} // namespace io

template <typename T> class typename_hash {
public:
    static const std::string& value() {
        static const std::string _value = gen_value();
        return _value;
    }

    static std::string gen_value() {
        // GCC: "... gen_value() [with T = Name; std::string = ...]", clang: "[T = Name]".
        const std::string signature = __PRETTY_FUNCTION__;
        std::string::size_type start = signature.find("[with T = ");
        std::string::size_type skip = 10;
        if (start == std::string::npos) {
            start = signature.find("[T = ");
            skip = 5;
        }
        if (start == std::string::npos)
            return signature;
        start += skip;
        std::string::size_type end = signature.find(';', start);
        if (end == std::string::npos)
            end = signature.rfind(']');
        return signature.substr(start, end - start);
    }
};

namespace io {
namespace log {

template <typename T> class writer {
public:
    // Debug lines are never written. A caller whose arguments cost something to
    // build asks first.
    static bool enabled(Level level) { return static_cast<int>(level) <= static_cast<int>(Normal); }

    static void write(Level level, const std::string& text) {
        if (!enabled(level))
            return;
        const std::string& tag = typename_hash<T>::value();

        const std::string& fileName = initializer::m_logFileName;
        const std::string line = timeOfDay() + " log " + levelField(level) + "  {" + tag + "} " + text;
        if (fileName == kNoLogFile) {
            std::cout << line << '\n' << std::flush;
            if (level <= Warn)
                initializer::keepEarly(line);
            return;
        }
        // Reached without a link, never waiting on a pipe; a line that cannot be
        // written is lost.
        initializer::append(fileName, line + kFileLineEnd);
    }

    // The line is only formatted for a level that is written.
    template <typename... Args> static void write(Level level, const char* format, const Args&... args) {
        if (!enabled(level))
            return;
        write(level, string_format::generate(std::string(format), args...));
    }

private:
    static std::string levelField(Level level) {
        const auto it = level_to_string.find(level);
        const std::string name = it != level_to_string.end() ? it->second : std::to_string(static_cast<int>(level));
        return name.size() >= 8 ? name : std::string(8 - name.size(), ' ') + name;
    }

    static std::string timeOfDay() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[16];
        std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
        return buffer;
    }
};

} // namespace log
} // namespace io
