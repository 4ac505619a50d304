#pragma once

#include "QuarnStreamExport.h"

#include <string>

// The console of the conversion diagnostics. The Windows product wrote them to
// the wide standard output; here a wide text (UTF-16 code units) is written as
// UTF-8 through std::cout, so that narrow and wide diagnostics share one stream
// and no locale conversion is involved. Nothing reads these lines: they are for
// whoever watches the process.
class QUARNSTREAM_EXPORT QuarnConsole {
public:
    QuarnConsole() = delete;

    // The text followed by one line end.
    static void wideLine(const std::wstring& text);
    // An 8-bit text as it is, without adding a line end.
    static void narrow(const std::string& text);
};
