/*
 * Converts between seconds and the fixed-width digit text of date fields. Writing uses the C
 * library's local time and strftime; reading uses DateUtils::strToTime on the narrowed text. text
 * refuses any value whose written form would not fill its field exactly or would not read back.
 * read accepts digits alone, and fieldText cuts a field out of a line for it.
 */
#include "LineDates.h"

#include <DateUtils.h>

#include <ctime>

namespace engine {
namespace line_dates {

namespace {

// Each wide character is cast to char one by one, which keeps the formats' ASCII letters
// unchanged.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

} // namespace

// Width of the text a format writes: 4 for Y, 2 for every other conversion letter, and 0 for each
// '%'. "%Y%m%d" gives 8 and "%Y%m%d%H%M" gives 12.
unsigned int width(const wchar_t* format) {
    unsigned int n = 0;
    for (const wchar_t* f = format; *f != 0; ++f)
        n += *f == L'%' ? 0 : (*f == L'Y' ? 4 : 2);
    return n;
}

std::optional<std::wstring> text(long long seconds, const wchar_t* format) {
    if (seconds <= 0)
        return std::nullopt;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A year outside 1000 to 9999 would not fill exactly four digits.
    if (localtime_r(&t, &local) == nullptr || local.tm_year + 1900 < 1000 || local.tm_year + 1900 > 9999)
        return std::nullopt;
    const std::string f = narrow(format);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, f.c_str(), &local);
    // A text of any other length would not fit its field.
    if (length != width(format))
        return std::nullopt;
    const std::string written(buffer, length);
    if (DateUtils::strToTime(f, written) <= 0)
        return std::nullopt;
    return std::wstring(written.begin(), written.end());
}

std::optional<long long> read(const std::wstring& text, const wchar_t* format) {
    std::string narrowText;
    for (wchar_t c : text) {
        // Only digits are read, so a blank or signed text gives nothing.
        if (c < L'0' || c > L'9')
            return std::nullopt;
        narrowText += static_cast<char>(c);
    }
    const long long seconds = DateUtils::strToTime(narrow(format), narrowText);
    if (seconds < 0)
        return std::nullopt;
    return seconds;
}

std::wstring fieldText(const QuarnLine::quarnLine_t& line, int column, unsigned int width) {
    std::wstring text(line.line + column - 1, line.line + column - 1 + width);
    // Trailing NULs are dropped as well as spaces, since the reader pads a short line with NULs.
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\0'))
        text.pop_back();
    return text;
}

} // namespace line_dates
} // namespace engine
