#pragma once

#include <MeterChangeQuarnModel.h>
#include <QuarnLine.h>

#include <string>

namespace engine {

// The rules a round file's fields meet at the door, beyond what their line models
// check: a decimal is a plain decimal number (digits, one decimal point or comma,
// a sign), so never infinite, not-a-number, hexadecimal or with an exponent; and
// a value stays within the range its line states. A field that breaks one refuses
// its file with its line and column, before anything is written.
class FieldRules {
public:
    // The decimal fields of a line of type '1', '2', '4' or '7'.
    static void checkDecimals(const QuarnLine::quarnLine_t& line, const std::string& file, int n);
    // A meter change line writes its new index only when it is not negative and its
    // wheel count only above 3: outside that, the change could not come back.
    static void checkMeterChange(const MeterChangeQuarnModel& change, const std::string& file, int n);

    static bool isPlainDecimal(const std::wstring& text);
};

} // namespace engine
