#include "DateUtils.h"

#include <cctype>
#include <ctime>

namespace {

bool readDigits(const std::string& text, std::size_t& pos, int count, int& value) {
    if (pos + static_cast<std::size_t>(count) > text.size())
        return false;
    value = 0;
    for (int k = 0; k < count; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[pos + k]);
        if (!std::isdigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    return true;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

} // namespace

long long DateUtils::strToTime(const std::string& format, const std::string& text) {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::size_t pos = 0;
    for (std::size_t f = 0; f < format.size(); ++f) {
        if (format[f] != '%' || f + 1 == format.size()) {
            if (pos >= text.size() || text[pos] != format[f])
                return -1;
            ++pos;
            continue;
        }
        bool ok = false;
        switch (format[++f]) {
        case 'Y':
            ok = readDigits(text, pos, 4, year);
            break;
        case 'm':
            ok = readDigits(text, pos, 2, month);
            break;
        case 'd':
            ok = readDigits(text, pos, 2, day);
            break;
        case 'H':
            ok = readDigits(text, pos, 2, hour);
            break;
        case 'M':
            ok = readDigits(text, pos, 2, minute);
            break;
        case 'S':
            ok = readDigits(text, pos, 2, second);
            break;
        case '%':
            ok = pos < text.size() && text[pos++] == '%';
            break;
        default:
            ok = false;
        }
        if (!ok)
            return -1;
    }
    if (pos != text.size())
        return -1;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return -1;

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1))
        return -1;
    return static_cast<long long>(result);
}
