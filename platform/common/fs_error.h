#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fs {

// File-system failure. Callers set errno to 0 right before the operation whose
// failure they report, so the system text belongs to that operation.
class error : public std::runtime_error {
public:
    explicit error(const std::string& text) : std::runtime_error(buildMessage(text)) {}

private:
    static std::string buildMessage(const std::string& text) {
        const int code = errno;
        std::string message = "fs::error : " + text;
        if (code != 0) {
            message += " : ";
            message += std::strerror(code);
        }
        return message;
    }
};

} // namespace fs
