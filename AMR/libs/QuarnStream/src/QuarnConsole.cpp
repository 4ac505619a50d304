/*
 * Writes diagnostics to std::cout, flushing after each call so that the text appears at once.
 */
#include "QuarnConsole.h"

#include <StringUtils.h>

#include <iostream>

void QuarnConsole::wideLine(const std::wstring& text) {
    std::cout << StringUtils::to_string(text) << '\n' << std::flush;
}

void QuarnConsole::narrow(const std::string& text) {
    std::cout << text << std::flush;
}
