/*
 * Builds SQL literals from values and runs statements through the shared DBManager instance. text
 * quotes a string so it can be spliced into statement text, number and real print numbers, and the
 * OrNull forms turn an empty or negative value into NULL. run and rows pass finished text on,
 * while integer, lastInsertId and the column readers pull typed values out of result rows, using a
 * fallback where a column is NULL.
 */
#include "EngineSql.h"

#include "dbmanager.h"

#include <StringUtils.h>

#include <cstdio>

namespace engine_sql {

// Each single quote is doubled, so O'Brien becomes 'O''Brien' and stays inside one literal.
std::string text(const std::string& value) {
    std::string quoted = "'";
    quoted.reserve(value.size() + 2);
    for (char c : value) {
        if (c == '\'')
            quoted += '\'';
        // A NUL would end the statement text early in SQLite's parser.
        if (c != '\0')
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string text(const std::wstring& value) {
    return text(StringUtils::to_string(value));
}

std::string number(long long value) {
    return std::to_string(value);
}

std::string real(double value) {
    // Printed with '.' whatever the locale: %a would be exact, but SQLite reads
    // decimal text, and 17 digits give the value back.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    std::string out(buffer);
    // A locale with a decimal comma prints 0.5 as 0,5, and this loop turns it back into 0.5.
    for (char& c : out)
        if (c == ',')
            c = '.';
    return out;
}

std::string textOrNull(const std::wstring& value) {
    return value.empty() ? std::string("NULL") : text(value);
}

// A negative value stands for none: -1 gives NULL, while 0 gives 0.
std::string numberOrNull(long long value) {
    return value < 0 ? std::string("NULL") : number(value);
}

bool run(const std::string& sql) {
    return DBManager::getInstance().executeSimpleQuery(sql.c_str());
}

bool rows(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    return DBManager::getInstance().executeQuery(sql, false, row);
}

long long integer(const std::string& sql, long long fallback) {
    long long value = fallback;
    bool seen = false;
    rows(sql, [&](sqlite3_stmt* statement) {
        // Only the first row counts, and later rows are read but ignored. No row, a NULL value or
        // a failed query leaves the fallback.
        if (!seen)
            value = columnInteger(statement, 0, fallback);
        seen = true;
    });
    return value;
}

long long lastInsertId() {
    return integer("SELECT last_insert_rowid();", -1);
}

std::wstring columnText(sqlite3_stmt* statement, int column) {
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!value)
        return std::wstring();
    return StringUtils::to_wstring(
        std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
}

long long columnInteger(sqlite3_stmt* statement, int column, long long fallback) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return fallback;
    return sqlite3_column_int64(statement, column);
}

double columnReal(sqlite3_stmt* statement, int column, double fallback) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return fallback;
    return sqlite3_column_double(statement, column);
}

} // namespace engine_sql
