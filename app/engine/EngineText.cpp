#include "EngineText.h"

#include <charconv>

namespace engine {

std::string describe(const QE::FieldErrors& errors) {
    std::string text;
    for (const QE::FieldError& error : errors) {
        if (!text.empty())
            text += ", ";
        text += "column " + std::to_string(error.column) + " error " + std::to_string(static_cast<int>(error.code));
    }
    return text;
}

// As printf's "%.17g" writes it, whatever the locale.
std::string decimalText(double value) {
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, written.ptr);
}

std::wstring charText(wchar_t c) {
    return std::wstring(1, c);
}

} // namespace engine
