#include "EngineText.h"

#include <cstdio>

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

std::string decimalText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    std::string out(buffer);
    for (char& c : out)
        if (c == ',')
            c = '.';
    return out;
}

std::wstring charText(wchar_t c) {
    return std::wstring(1, c);
}

} // namespace engine
