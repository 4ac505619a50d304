/*
 * Turns engine values into the text that refusals and Warn lines carry. It names field errors by
 * column, and also by field name when a line type is known. It writes doubles with 17 significant
 * digits whatever the locale, and wide text through StringUtils::to_string with control characters
 * escaped. Times come out as the local date and time, falling back to a seconds count.
 */
#include "EngineText.h"

#include "FieldNames.h"

#include <StringUtils.h>

#include <charconv>
#include <ctime>

namespace engine {

std::string describe(const QE::FieldErrors& errors, wchar_t lineType) {
    std::string text;
    for (const QE::FieldError& error : errors) {
        if (!text.empty())
            text += ", ";
        // The code is cast to int so an enum prints as its number; fieldName adds a name only when
        // that type's table lists the column, e.g. type '6' column 15 adds " (last change)".
        text += "column " + std::to_string(error.column) + " error " + std::to_string(static_cast<int>(error.code));
        if (const char* name = fieldName(lineType, error.column))
            text += std::string(" (") + name + ")";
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

std::string shown(const std::wstring& text) {
    std::string out;
    std::wstring run;
    const auto flush = [&] {
        out += StringUtils::to_string(run);
        run.clear();
    };
    for (wchar_t c : text) {
        const unsigned int code = static_cast<unsigned int>(c);
        // Printable characters, including everything above U+007F, collect in run and are
        // converted in one call when a control character or the end is reached.
        if (code >= 0x20 && code != 0x7F) {
            run += c;
            continue;
        }
        flush();
        if (c == L'\r') {
            out += "\\r";
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\t') {
            out += "\\t";
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            // Each escaped code is below 0x80, so two hex digits cover it: 0x1B gives \x1B.
            out += digits[(code >> 4) & 0xF];
            out += digits[code & 0xF];
        }
    }
    flush();
    return out;
}

std::string quoted(const std::wstring& text) {
    return "\"" + shown(text) + "\"";
}

std::string shownSerial(const std::wstring& serial) {
    if (!serial.empty() && (serial.front() == L' ' || serial.back() == L' '))
        return quoted(serial);
    return shown(serial);
}

std::string timeText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Years outside 0 to 9999 would not give a four-digit %Y, so they fall back to the seconds
    // text, as does a failed conversion.
    if (localtime_r(&t, &local) != nullptr && local.tm_year + 1900 >= 0 && local.tm_year + 1900 <= 9999) {
        char text[32];
        if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) > 0)
            return text;
    }
    return std::to_string(seconds) + " s after 1970";
}

} // namespace engine
