#pragma once

// SQL text for the engine. libKestrel runs plain SQL text without bound
// parameters, so every value from a line file reaches the text only through
// these literal writers, which quote texts and print numbers themselves.

#include <sqlite3.h>

#include <functional>
#include <string>

namespace engine_sql {

// 'text' with every quote doubled; the wide text is UTF-16 code units.
std::string text(const std::wstring& value);
std::string text(const std::string& value);
std::string number(long long value);
std::string real(double value);
// NULL for an empty text or for a number below zero.
std::string textOrNull(const std::wstring& value);
std::string numberOrNull(long long value);

// Runs statements; false when one fails.
bool run(const std::string& sql);
// Every row of the first statement of sql; false when it fails.
bool rows(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row);
// The first column of the first row; fallback when there is no row or it fails.
long long integer(const std::string& sql, long long fallback);
long long lastInsertId();

std::wstring columnText(sqlite3_stmt* statement, int column);
long long columnInteger(sqlite3_stmt* statement, int column, long long fallback);
double columnReal(sqlite3_stmt* statement, int column, double fallback);

} // namespace engine_sql
