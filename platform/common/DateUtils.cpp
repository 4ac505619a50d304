#include "DateUtils.h"

#include <atomic>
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

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
long long daysSinceEpoch(int year, int month, int day) {
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The zone's offset from UTC at `t`, and whether summer time is in force then.
// localtime_r reads the zone once and then only when tzset() is called; mktime,
// with TZ unset, looks at /etc/localtime again at every call, which made each
// date field of a line file cost a file-system check.
bool zoneAt(long long t, long& offset, bool& summer) {
    const std::time_t at = static_cast<std::time_t>(t);
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr)
        return false;
    offset = local.tm_gmtoff;
    summer = local.tm_isdst > 0;
    return true;
}

// The offset the last conversion used: the first guess for the next one, as
// mktime keeps its own, so that a local time that occurs twice (the hour the
// clocks go back) is read as the same one mktime would read after the same
// dates.
std::atomic<long> lastOffset{0};

// Seconds since 1970 of `wall`, a local time counted as if it were UTC: the t
// with t + offset(t) == wall, found as mktime finds it, so that both agree on
// every input. Each probe corrects the guess by the error of the last one,
// starting from the last offset used. A local time in the hour the clocks skip
// has no such t: the probes swing between the readings either side of the gap,
// and the one met a second time is taken, unless only the other is in summer
// time. -1 when the zone cannot be read or the probes do not settle.
long long fromLocal(long long wall) {
    long long t = wall - lastOffset.load(std::memory_order_relaxed);
    long long beforeLast = t;
    long long last = t;
    bool lastSummer = false;
    for (int probes = 6;; --probes) {
        long offset = 0;
        bool summer = false;
        if (!zoneAt(t, offset, summer))
            return -1;
        const long long next = wall - offset;
        if (next == t || (t == beforeLast && t != last && lastSummer <= summer)) {
            lastOffset.store(static_cast<long>(wall - t), std::memory_order_relaxed);
            return t;
        }
        if (probes == 1)
            return -1;
        beforeLast = last;
        last = t;
        lastSummer = summer;
        t = next;
    }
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

    return fromLocal(daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}
