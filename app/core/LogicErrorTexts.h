#pragma once

#include <QString>

// The translated error texts of the wired Logics, one table per Logic: the Logic's
// errorToString and the processor's status lines both read them. Each table keeps
// its Logic's translation context. A code outside a table gives an empty text.
namespace LogicErrorTexts {
QString closeDevice(int code);
QString listDevice(int code);
QString listRound(int code);
} // namespace LogicErrorTexts
