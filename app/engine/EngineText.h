#pragma once

#include <QE.h>

#include <string>

namespace engine {

// The field errors of a line model, as the engine's refusals and the process log
// name them: "column C error E (field)", comma separated. `lineType`: the line's
// type character, which names its fields (0: columns only).
std::string describe(const QE::FieldErrors& errors, wchar_t lineType = 0);

// A decimal as its shortest exact text (17 digits, always with a point), which a
// column's numeric affinity keeps as an integer when it is whole and as a real
// otherwise, exactly as a number written into the statement would be.
std::string decimalText(double value);

// A one-character code as the text a code column holds.
std::wstring charText(wchar_t c);

// A text as a Warn line shows it, whole and on one line: UTF-8, with each control
// character (below U+0020, and U+007F) written as \r, \n, \t or \xHH.
std::string shown(const std::wstring& text);
// The same in double quotes, as a value is named.
std::string quoted(const std::wstring& text);
// A serial as a Warn line names what holds it: shown, or quoted when a blank begins or
// ends it (one of blanks alone among them), since a load reads it without them.
std::string shownSerial(const std::wstring& serial);
// A time as a Warn line names it: the local date and time to the second
// (2024-12-12 11:40:05), or its count of seconds since 1970 when it has no
// four-digit year.
std::string timeText(long long seconds);

} // namespace engine
