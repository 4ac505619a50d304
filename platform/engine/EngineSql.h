#pragma once

// SQL for the engine. Every statement text is fixed; values from line files and
// from callers only ever reach SQLite as bound parameters. A load prepares each of
// its statements once, on first use, and binds each row's values into it.

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>

namespace engine_sql {

// The handheld database's connection (libKestrel's, opened by loadCore).
sqlite3* connection();

// One prepared statement over fixed text. Preparation waits for the first use, so a
// statement a file never needs is never compiled (nor can it fail). Parameters are
// numbered from 1. Every step leaves the statement reset and its bindings cleared.
class Statement {
public:
    explicit Statement(std::string sql);
    ~Statement();

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Texts are bound as UTF-8; a NUL is dropped, as it would end a text in the
    // handheld application's own queries.
    Statement& text(int index, const std::wstring& value);
    Statement& text(int index, const std::string& value);
    Statement& integer(int index, long long value);
    Statement& null(int index);
    // NULL for an empty text, or for a number below zero.
    Statement& textOrNull(int index, const std::wstring& value);
    Statement& integerOrNull(int index, long long value);

    // Runs a statement that returns no rows; false when it fails (logged).
    bool run();
    // Hands every row to `row`; false when the statement fails (logged). An
    // exception from `row` leaves the statement reset and goes on to the caller.
    bool rows(const std::function<void(sqlite3_stmt*)>& row);
    // The first column of the first row; nothing when there is no row, the value
    // is NULL, or the statement fails.
    std::optional<long long> firstInteger();

    const std::string& sql() const { return m_sql; }

private:
    bool prepare();
    bool failed();
    void clear();

    std::string m_sql;
    sqlite3_stmt* m_statement = nullptr;
    bool m_bindFailed = false;
};

// Runs fixed statement text holding no values (transactions, checks); false when
// one fails.
bool run(const std::string& sql);
// The row id of the last row the connection inserted.
long long lastInsertId();

std::wstring columnText(sqlite3_stmt* statement, int column);
long long columnInteger(sqlite3_stmt* statement, int column, long long fallback);
double columnReal(sqlite3_stmt* statement, int column, double fallback);

} // namespace engine_sql
