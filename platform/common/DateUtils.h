#pragma once

#include <string>

class DateUtils {
public:
    // Reads `text` as a local time in `format` and returns seconds since 1970.
    // Supported conversions: %Y (4 digits), %m %d %H %M %S (2 digits each); other
    // format characters must match literally. The text must match the format
    // exactly and name a real date and time (20240231 does not); otherwise -1.
    // The answer is mktime's for the same fields: a time in the hour the clocks
    // skip is pushed forward by the gap, and one in the hour they go back reads
    // with the offset of the date converted before it when that offset fits.
    static long long strToTime(const std::string& format, const std::string& text);
};
