/*
 * Converts single fields between fixed-width wide text and typed values: integers, doubles, dates,
 * booleans, one-character codes and a four-digit hex alarm word. Readers parse decimal and hex
 * integers by hand, read doubles with wcstod_l in an explicit "C" locale, and narrow dates to
 * 8-bit text for DateUtils::strToTime. Writers put their characters straight into a caller's
 * blank-filled field: numbers right-aligned, texts padded, codes as one character from an allowed
 * set. Failures go to QuarnConsole as one line of text. The only shared state is the lazily
 * created "C" locale object.
 */
#include "StrConv.h"

#include "QuarnConsole.h"

#include <DateUtils.h>
#include <StringUtils.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <locale.h>
#include <string>
#include <wchar.h>

const int StrConv::ENCODING_ANSI = 0;
const int StrConv::ENCODING_UTF8BOM = 1;
const int StrConv::ENCODING_UTF16LE = 2;
const int StrConv::ENCODING_UTF16BE = 3;

const wchar_t* const StrConv::DATEFORMAT = L"%Y%m%d";
const wchar_t* const StrConv::DATETIMEFORMAT = L"%Y%m%d%H%M";
const wchar_t* const StrConv::YEARFORMAT = L"%Y";

namespace {

// A fixed set that never depends on the locale. The trims, resize, readInteger and hexStrToInt all
// use it.
bool isWhite(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Returns -1 for a non-hex character, so callers test the result with >= 0. For example, 'c' gives
// 12.
int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return static_cast<int>(c - L'0');
    if (c >= L'a' && c <= L'f')
        return static_cast<int>(c - L'a') + 10;
    if (c >= L'A' && c <= L'F')
        return static_cast<int>(c - L'A') + 10;
    return -1;
}

// The "C" locale as an object: conversions use it explicitly, so the process
// locale is neither read nor switched and other threads are not disturbed.
locale_t cLocale() {
    // Created on the first call. Function-local static initialisation runs once even under
    // concurrent first calls, and the object is never freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

void cannotConvert(const wchar_t* operation, const std::wstring& text) {
    QuarnConsole::wideLine(std::wstring(operation) + text + L" cannot be converted.");
}

void parseFailed(const wchar_t* operation, const std::wstring& what) {
    QuarnConsole::wideLine(std::wstring(operation) + L" (" + what + L"), Parse failed\n");
}

void parseFailed(const wchar_t* operation, wchar_t c) {
    parseFailed(operation, std::wstring(1, c));
}

// Base-10 integer by the C library's rules (wcstol): leading white space, an
// optional sign, digits up to the first non-digit. Fails without a digit or
// outside [minimum, maximum].
bool readInteger(const std::wstring& text, long long minimum, long long maximum, long long& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Computing -(minimum + 1) + 1 avoids negating LLONG_MIN directly. With minimum = INT32_MIN
    // the limit is 2147483648, and with maximum = INT32_MAX the positive limit is 2147483647.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(-(minimum + 1)) + 1 : static_cast<unsigned long long>(maximum);
    unsigned long long magnitude = 0;
    bool any = false;
    bool overflow = false;
    for (; i < n && isDigit(text[i]); ++i) {
        any = true;
        const unsigned long long digit = static_cast<unsigned long long>(text[i] - L'0');
        // The test guarantees magnitude × 10 + digit <= limit without ever computing past it. With
        // limit 2147483647 and magnitude 214748364, digit 7 gives (2147483640) / 10 = 214748364,
        // which is accepted, but digit 8 gives 214748363, which overflows. The digit > limit test
        // keeps limit - digit from wrapping when limit is below 9.
        if (overflow || magnitude > (limit - digit) / 10 || digit > limit)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // Text after the digits is ignored, so "12ab" reads as 12. A sign with no digit, or an empty
    // text, fails.
    if (!any || overflow)
        return false;
    if (negative)
        value = magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    else
        value = static_cast<long long>(magnitude);
    return true;
}

// Right-aligns an already formatted number in exactly `width` columns; a
// longer text keeps its first `width` characters.
void putNumber(const char* text, std::size_t length, wchar_t* field, unsigned int width) {
    // For width 5, "42" becomes "   42". For width 4, "123456" becomes "1234", so leading digits
    // survive and trailing ones are cut.
    if (length < width) {
        const std::size_t pad = width - length;
        for (std::size_t k = 0; k < pad; ++k)
            field[k] = L' ';
        for (std::size_t k = 0; k < length; ++k)
            field[pad + k] = static_cast<wchar_t>(static_cast<unsigned char>(text[k]));
    } else {
        for (std::size_t k = 0; k < width; ++k)
            field[k] = static_cast<wchar_t>(static_cast<unsigned char>(text[k]));
    }
}

template <typename T> bool putInteger(T value, wchar_t* field, unsigned int width) {
    // Thirty-two bytes hold any 64-bit integer (20 digits plus a sign), so to_chars cannot run out
    // of room and the result is taken as success.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    putNumber(buffer, static_cast<std::size_t>(result.ptr - buffer), field, width);
    return true;
}

std::string narrowLow8(const std::wstring& text) {
    // Keeps only the low 8 bits of each character. For example, 0x0141 becomes 0x41, 'A'.
    std::string narrow(text.size(), '\0');
    for (std::size_t k = 0; k < text.size(); ++k)
        narrow[k] = static_cast<char>(static_cast<unsigned int>(text[k]) & 0xFFu);
    return narrow;
}

bool fitsTime32(long long seconds) {
    return seconds >= INT32_MIN && seconds <= INT32_MAX;
}

// A date read through the common library: a text that does not match, a
// negative result or one beyond the 32-bit range of the format fails.
bool readDate(const char* format, const std::wstring& text, long& value) {
    // Only values from 0 to INT32_MAX are accepted.
    const long long seconds = DateUtils::strToTime(format, narrowLow8(text));
    if (seconds < 0 || seconds > INT32_MAX)
        return false;
    value = static_cast<long>(seconds);
    return true;
}

unsigned char low8(wchar_t c) {
    return static_cast<unsigned char>(static_cast<unsigned int>(c) & 0xFFu);
}

// Reads an 8-bit code: the low 8 bits of `c` must be one of `allowed`.
template <typename E>
bool readCode8(wchar_t c, const char* allowed, E& target, const wchar_t* operation, const std::wstring& shown) {
    const unsigned char byte = low8(c);
    // The byte != 0 test is needed because strchr also finds a string's terminating '\0', which
    // would otherwise accept a zero character. The enum takes the byte itself as its value.
    if (byte != 0 && std::strchr(allowed, static_cast<char>(byte)) != nullptr) {
        target = static_cast<E>(byte);
        return true;
    }
    parseFailed(operation, shown);
    return false;
}

// Reads a 16-bit code: the whole character must be one of `allowed`.
template <typename E> bool readCode16(wchar_t c, const char* allowed, E& target, const wchar_t* operation) {
    // Unlike readCode8, the full character must be ASCII, so a character above 0x7F is refused
    // even if its low byte is in the set.
    if (c > 0 && c < 0x80 && std::strchr(allowed, static_cast<char>(c)) != nullptr) {
        target = static_cast<E>(c);
        return true;
    }
    parseFailed(operation, c);
    return false;
}

// Writes a code when it is one of `allowed`; '!' writes nothing and succeeds.
template <typename E> bool writeCode(const E& value, const char* allowed, wchar_t* field, const wchar_t* operation) {
    const unsigned int code = static_cast<unsigned int>(value);
    // Leaves the field as it was (blank) and still reports success.
    if (code == '!')
        return true;
    if (code != 0 && code < 0x80 && std::strchr(allowed, static_cast<char>(code)) != nullptr) {
        *field = static_cast<wchar_t>(code);
        return true;
    }
    parseFailed(operation, static_cast<wchar_t>(code));
    return false;
}

} // namespace

// ---- text handling ----

std::wstring StrConv::rtrim(std::wstring& text) {
    // Trims in place and also returns a copy. An all-white text becomes empty.
    std::size_t end = text.size();
    while (end > 0 && isWhite(text[end - 1]))
        --end;
    text.erase(end);
    return text;
}

std::wstring StrConv::ltrim(std::wstring& text) {
    std::size_t start = 0;
    while (start < text.size() && isWhite(text[start]))
        ++start;
    text.erase(0, start);
    return text;
}

// The blanks at the end are found before anything is copied: every field of every
// line comes through here, and the text is allocated once, at its trimmed size.
std::wstring StrConv::resize(const wchar_t* position, unsigned int count, bool trim) {
    // Reads exactly count characters from position, so the source needs no terminator. With trim
    // false, trailing blanks are kept, and count 0 gives an empty text.
    std::size_t end = count;
    while (trim && end > 0 && isWhite(position[end - 1]))
        --end;
    return std::wstring(position, end);
}

// ---- reading numbers, dates and flags ----

bool StrConv::toInt(std::wstring& text, int& value) {
    long long read = 0;
    // The text is only read, despite the non-const parameter, and it appears whole in the
    // diagnostic.
    if (!readInteger(text, INT32_MIN, INT32_MAX, read)) {
        cannotConvert(L"toInt: ", text);
        return false;
    }
    value = static_cast<int>(read);
    return true;
}

bool StrConv::toLong(std::wstring& text, long& value) {
    long long read = 0;
    if (!readInteger(text, INT32_MIN, INT32_MAX, read)) {
        cannotConvert(L"toLong: ", text);
        return false;
    }
    value = static_cast<long>(read);
    return true;
}

bool StrConv::toLongLong(std::wstring& text, long long& value) {
    long long read = 0;
    // The negative path of readInteger reaches LLONG_MIN exactly, so the full long long range is
    // accepted.
    if (!readInteger(text, LLONG_MIN, LLONG_MAX, read)) {
        cannotConvert(L"toLongLong: ", text);
        return false;
    }
    value = read;
    return true;
}

bool StrConv::toDouble(std::wstring& text, double& value) {
    // Changes the caller's text. For example, "3,5" becomes "3.5" and reads as 3.5, but "1,234.5"
    // becomes "1.234.5", which reads as 1.234 and stops at the second point.
    std::replace(text.begin(), text.end(), L',', L'.');
    const wchar_t* start = text.c_str();
    wchar_t* end = nullptr;
    // errno is cleared first so a leftover ERANGE from an earlier call is not taken for this one.
    errno = 0;
    const double read = wcstod_l(start, &end, cLocale());
    if (end == start || errno == ERANGE) {
        cannotConvert(L"toDouble: ", text);
        return false;
    }
    value = read;
    return true;
}

bool StrConv::toDate(std::wstring& text, long& value) {
    return readDate("%Y%m%d", text, value);
}

bool StrConv::toDateTime(std::wstring& text, long& value) {
    return readDate("%Y%m%d%H%M", text, value);
}

bool StrConv::toYear(const std::wstring& text, long& value) {
    // Whatever the routine gives is kept, a non-matching year included (-1);
    // only a result that no 32-bit date can hold is refused.
    const long long seconds = DateUtils::strToTime("%Y", narrowLow8(text));
    // Unlike readDate, negative results pass, and the value is written whenever the result fits 32
    // bits.
    if (!fitsTime32(seconds))
        return false;
    value = static_cast<long>(seconds);
    return true;
}

bool StrConv::toBool(wchar_t& character, bool& value) {
    // Only '1' is true. Every other character, a blank included, gives false, and the call never
    // fails.
    value = character == L'1';
    return true;
}

// ---- writing numbers, dates, texts and flags ----

bool StrConv::fromInt(const int& value, wchar_t* field, unsigned int width) {
    return putInteger(value, field, width);
}

bool StrConv::fromLong(const long& value, wchar_t* field, unsigned int width) {
    return putInteger(value, field, width);
}

bool StrConv::fromLongLong(const long long& value, wchar_t* field, unsigned int width) {
    return putInteger(value, field, width);
}

bool StrConv::fromDouble(const double& value, wchar_t* field, unsigned int width, int decimals) {
    // A double's exact decimal expansion ends within 1074 fractional digits, so
    // beyond that the fixed text only grows by zeros.
    constexpr int exactDigits = 1100;
    // A negative decimals value means six places.
    const int precision = decimals < 0 ? 6 : decimals;
    const int formatted = std::min(precision, exactDigits);
    // A fixed-format double has at most 309 integer digits plus a sign and a point, so 400 spare
    // bytes always hold the integer part.
    std::string buffer(static_cast<std::size_t>(formatted) + 400, '\0');
    const auto result =
        std::to_chars(&buffer[0], &buffer[0] + buffer.size(), value, std::chars_format::fixed, formatted);
    std::size_t length = static_cast<std::size_t>(result.ptr - &buffer[0]);
    buffer.resize(length);
    // Any requested precision beyond the cap is supplied as zeros, but only as many as still fit
    // the width.
    if (precision > formatted && length < width)
        buffer.append(std::min<std::size_t>(width - length, static_cast<std::size_t>(precision - formatted)), '0');
    // For width 8 and decimals 2, the value 2.5 gives "    2.50". For width 3, "123.45" is cut to
    // "123".
    putNumber(buffer.data(), buffer.size(), field, width);
    return true;
}

bool StrConv::fromDate(const long& value, wchar_t* field, const wchar_t* format) {
    if (value < 0 || value > INT32_MAX || format == nullptr)
        return false;
    const std::time_t seconds = static_cast<std::time_t>(value);
    std::tm local{};
    // localtime_r renders the date in the process's local time zone.
    if (localtime_r(&seconds, &local) == nullptr)
        return false;
    const std::string narrowFormat = narrowLow8(format);
    char buffer[128];
    // The written length comes from strftime, not from a width, so the field must have room for
    // the whole result: eight characters for "%Y%m%d" and twelve for "%Y%m%d%H%M".
    const std::size_t length = std::strftime(buffer, sizeof buffer, narrowFormat.c_str(), &local);
    // An empty format legitimately yields 0 characters and succeeds with nothing written.
    if (length == 0 && !narrowFormat.empty())
        return false;
    for (std::size_t k = 0; k < length; ++k)
        field[k] = static_cast<wchar_t>(static_cast<unsigned char>(buffer[k]));
    return true;
}

bool StrConv::fromWString(const std::wstring& text, wchar_t* field, unsigned int width) {
    // An empty text writes nothing, so the field keeps its blanks. A text longer than width is
    // refused before anything is written.
    if (text.empty())
        return true;
    if (text.size() > width)
        return false;
    // Written straight into the field: no shared work buffer, so concurrent
    // builders in different threads do not interfere.
    std::copy(text.begin(), text.end(), field);
    std::fill(field + text.size(), field + width, L' ');
    return true;
}

bool StrConv::fromBool(const bool& value, wchar_t* field, int) {
    *field = value ? L'1' : L'0';
    return true;
}

bool StrConv::fromBool(const bool& value, std::wstring& text) {
    text = value ? L"1" : L"0";
    return true;
}

// ---- tests ----

bool StrConv::is_number(const std::string& text) {
    // A sign or a blank makes the text non-numeric, so "-1" gives false.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StrConv::is_number(const std::wstring& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

bool StrConv::hexStrToInt(std::wstring& text, int& value) {
    // An empty text succeeds and leaves value as it was.
    if (text.empty())
        return true;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it. So "0x" alone reads its '0', stops
    // at 'x' and returns 0 successfully.
    if (i + 2 < n && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') && hexValue(text[i + 2]) >= 0)
        i += 2;
    // Allowing one more on the negative side makes "-80000000" give INT32_MIN.
    const unsigned long long limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    unsigned long long magnitude = 0;
    bool any = false;
    bool overflow = false;
    for (; i < n && hexValue(text[i]) >= 0; ++i) {
        any = true;
        magnitude = magnitude * 16 + static_cast<unsigned long long>(hexValue(text[i]));
        if (magnitude > limit) {
            overflow = true;
            magnitude = limit; // keeps the accumulator bounded on very long texts
        }
    }
    if (!any || overflow) {
        // Unlike the decimal readers, a failure still writes value: 0 when no digit was read,
        // otherwise the bound in the sign's direction.
        value = !any ? 0 : (negative ? INT32_MIN : INT32_MAX);
        parseFailed(L"hexStrToInt", text);
        return false;
    }
    // Negating through long long turns a magnitude of 0x80000000 into INT32_MIN without int
    // overflow.
    value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

// ---- coded fields ----

bool StrConv::toLineType(wchar_t& c, QF::QuarnLineType& t) {
    // Accepts '0' to '7' and '9'; '8' is refused.
    return readCode8(c, "012345679", t, L"toLineType", std::wstring(1, c));
}

bool StrConv::fromLineType(const QF::QuarnLineType& t, wchar_t* field) {
    // The line type has no "not set": '!' is refused like any other value.
    const unsigned int code = static_cast<unsigned int>(t);
    if (code != 0 && code < 0x80 && std::strchr("012345679", static_cast<char>(code)) != nullptr) {
        *field = static_cast<wchar_t>(code);
        return true;
    }
    parseFailed(L"fromLineType", static_cast<wchar_t>(code));
    return false;
}

static const char* const kQuarnTypesRead = "12ABDHNYdn";

bool StrConv::toQuarnType(wchar_t& c, QF::QuarnType& t) {
    return readCode8(c, kQuarnTypesRead, t, L"toQuarnType", std::wstring(1, c));
}

bool StrConv::toQuarnType(const wchar_t* text, QF::QuarnType& t) {
    // A null pointer is treated as '\0', which readCode8 always refuses.
    const wchar_t c = text != nullptr ? text[0] : L'\0';
    return readCode8(c, kQuarnTypesRead, t, L"toQuarnType", std::wstring(1, c));
}

bool StrConv::fromQuarnType(const QF::QuarnType& t, wchar_t* field, int) {
    // CodeN and Code1 are written alike as '1', and CodeA and Code2 alike as '2'. Every other
    // value must be one of "BDHYdn" or the '!' that writes nothing.
    switch (t) {
    case QF::QuarnType::CodeN:
    case QF::QuarnType::Code1:
        *field = L'1';
        return true;
    case QF::QuarnType::CodeA:
    case QF::QuarnType::Code2:
        *field = L'2';
        return true;
    default:
        return writeCode(t, "BDHYdn", field, L"fromQuarnType");
    }
}

bool StrConv::toFluidType(wchar_t& c, QF::MeterFluid& f) {
    // A blank field reads as W.
    if (low8(c) == ' ') {
        f = QF::MeterFluid::W;
        return true;
    }
    return readCode8(c, "CEGHTW", f, L"toFluidType", std::wstring(1, c));
}

bool StrConv::toFluidType(const wchar_t* text, QF::MeterFluid& f) {
    const wchar_t c = text != nullptr ? text[0] : L'\0';
    if (low8(c) == ' ') {
        f = QF::MeterFluid::W;
        return true;
    }
    // Only the first character is read, but the diagnostic shows the whole text.
    return readCode8(c, "CEGHTW", f, L"toFluidType", text != nullptr ? std::wstring(text) : std::wstring());
}

bool StrConv::fromFluidType(const QF::MeterFluid& f, wchar_t* field, int) {
    return writeCode(f, " CEGHTW", field, L"fromFluidType");
}

bool StrConv::toReadMethod(wchar_t& c, QF::ReadMethod& m) {
    return readCode8(c, "MTA", m, L"toReadMethod", std::wstring(1, c));
}

bool StrConv::toReadMethod(const wchar_t* text, QF::ReadMethod& m) {
    const wchar_t c = text != nullptr ? text[0] : L'\0';
    return readCode8(c, "MTA", m, L"toReadMethod", text != nullptr ? std::wstring(text) : std::wstring());
}

bool StrConv::fromReadMethod(const QF::ReadMethod& m, wchar_t* field, int) {
    // Only A and M can be written. A 'T' value accepted by toReadMethod is refused here with a
    // diagnostic.
    return writeCode(m, "AM", field, L"fromReadMethod");
}

bool StrConv::stringFromReadMethod(const QF::ReadMethod& m, std::wstring* text) {
    // NotSet leaves text untouched and succeeds. The text pointer is used only when it is not
    // null.
    if (m == QF::ReadMethod::NotSet)
        return true;
    if (m == QF::ReadMethod::A || m == QF::ReadMethod::M) {
        if (text != nullptr)
            *text = std::wstring(1, static_cast<wchar_t>(m));
        return true;
    }
    parseFailed(L"stringFromReadMethod", static_cast<wchar_t>(m));
    return false;
}

bool StrConv::toReadStatus(wchar_t& c, QF::ReadStatus& s) {
    return readCode8(c, "1234", s, L"toReadStatus", std::wstring(1, c));
}

bool StrConv::toReadStatus(const char* text, QF::ReadStatus& s) {
    const char c = text != nullptr ? text[0] : '\0';
    std::wstring shown;
    // The whole C string is widened for the diagnostic, while only its first byte is decoded.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        shown.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return readCode8(static_cast<wchar_t>(static_cast<unsigned char>(c)), "1234", s, L"toReadStatus", shown);
}

bool StrConv::fromReadStatus(const QF::ReadStatus& s, wchar_t* field, int) {
    return writeCode(s, "1234", field, L"fromReadStatus");
}

bool StrConv::toAmrAlarms(wchar_t& c, QF::AmrAlarms& a) {
    return readCode8(c, "01234567", a, L"toAmrAlarms", std::wstring(1, c));
}

bool StrConv::fromAmrAlarm(const QF::AmrAlarms& a, wchar_t* field, int) {
    return writeCode(a, "01234567", field, L"fromAmrAlarm");
}

bool StrConv::toEnquryAreaType(wchar_t& c, QF::EnquiryAreaType& t) {
    return readCode16(c, "CNA", t, L"toEnquryAreaType");
}

bool StrConv::fromEnquryAreaType(const QF::EnquiryAreaType& t, wchar_t* field, int) {
    return writeCode(t, "ACN", field, L"fromEnquryAreaType");
}

bool StrConv::toEnquiryAreaMode(wchar_t& c, QF::EnquiryAreaMode& m) {
    return readCode16(c, "HNRU", m, L"toEnquiryAreaMode");
}

bool StrConv::fromEnquiryAreaMode(const QF::EnquiryAreaMode& m, wchar_t* field, int) {
    return writeCode(m, "HNRU", field, L"fromEnquiryAreaMode");
}

// ---- alarm word ----

bool StrConv::fromAmrAlarms(const bool& f1, const bool& f2, const bool& f3, const bool& f4, const bool& f5,
                            const bool& f6, const bool& f7, const bool& f8, const bool& f9, const bool& f10,
                            const bool& f11, const bool& f12, wchar_t* field) {
    // For example, f1 and f9 give word 0x0101 and text "0101", f8 alone gives "8000", and f12
    // alone gives "0008".
    const bool high[8] = {f1, f2, f3, f4, f5, f6, f7, f8};
    const bool low[4] = {f9, f10, f11, f12};
    unsigned int word = 0;
    for (unsigned int k = 0; k < 8; ++k)
        if (high[k])
            word |= 1u << (8 + k);
    for (unsigned int k = 0; k < 4; ++k)
        if (low[k])
            word |= 1u << k;
    static const char digits[] = "0123456789ABCDEF";
    for (int k = 0; k < 4; ++k)
        field[k] = static_cast<wchar_t>(digits[(word >> (12 - 4 * k)) & 0xFu]);
    return true;
}

bool StrConv::toAmrAlarm(std::wstring text, bool& f1, bool& f2, bool& f3, bool& f4, bool& f5, bool& f6, bool& f7,
                         bool& f8, bool& f9, bool& f10, bool& f11, bool& f12) {
    bool* flags[12] = {&f1, &f2, &f3, &f4, &f5, &f6, &f7, &f8, &f9, &f10, &f11, &f12};
    int word = 0;
    bool ok = true;
    if (!text.empty()) {
        // Reading undoes the writer's byte order: the blocks AB CD come back as CD AB.
        std::wstring reversed = StringUtils::reverseByBlock(text, 2);
        ok = hexStrToInt(reversed, word);
    }
    // Bit k sets flag k + 1. The flags are decoded even after a failed parse, from the 0 or
    // clamped value hexStrToInt left, and an empty text clears all twelve and succeeds.
    for (unsigned int k = 0; k < 12; ++k)
        *flags[k] = ((static_cast<unsigned int>(word) >> k) & 1u) != 0;
    return ok;
}
