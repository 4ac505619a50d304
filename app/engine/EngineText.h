#pragma once

#include <QE.h>

#include <string>

namespace engine {

// The field errors of a line model, as the engine's refusals and the process log
// name them: "column C error E", comma separated.
std::string describe(const QE::FieldErrors& errors);

// A decimal as its shortest exact text (17 digits, always with a point), which a
// column's numeric affinity keeps as an integer when it is whole and as a real
// otherwise, exactly as a number written into the statement would be.
std::string decimalText(double value);

// A one-character code as the text a code column holds.
std::wstring charText(wchar_t c);

} // namespace engine
