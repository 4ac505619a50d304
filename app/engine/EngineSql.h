#pragma once

// SQL for the engine. Every statement text is fixed; values from line files and
// from callers only ever reach SQLite as bound parameters. A load prepares each of
// its statements once, on first use, and binds each row's values into it.

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // Binds `size` bytes of UTF-8 as they stand. `keep` is SQLITE_TRANSIENT, or
    // SQLITE_STATIC when the bytes stay unchanged until the statement has run and
    // every one of its values is bound again before it next runs (SQLite keeps the
    // pointer past a reset); either way a NUL is dropped, into a copy.
    Statement& bindText(int index, const char* value, std::size_t size, void (*keep)(void*));

private:
    bool prepare();
    bool failed();
    void clear();

    std::string m_sql;
    sqlite3_stmt* m_statement = nullptr;
    bool m_bindFailed = false;
};

// Inserts rows into one table, many rows per statement, which spares each row
// the statement's own start and end (for the handheld's tables that is most of
// the cost: every id is AUTOINCREMENT and every table carries several indexes).
// The rows of one run get consecutive ids, the first of which run() gives:
// nothing else writes to the database during a load. A run goes in by statements
// of kMaxRows rows, then of halves of that down to one, so that a table compiles
// at most 1 + log2(kMaxRows) statements in a load, whatever its batches hold.
class RowInsert {
public:
    // head: "INSERT INTO T (a, b, c) VALUES "; row: "(?, 0, ?)", whose `columns`
    // parameters each row fills in order.
    RowInsert(std::string head, std::string row, int columns);

    RowInsert& text(const std::wstring& value);
    RowInsert& text(const std::string& value);
    RowInsert& integer(long long value);
    RowInsert& null();
    RowInsert& textOrNull(const std::wstring& value);
    RowInsert& integerOrNull(long long value);

    int pending() const;
    // Inserts the rows given since the last run; false when that fails (logged).
    // firstId: the first row's id, or -1 when there was no row.
    bool run(long long& firstId);

private:
    // A text is kept in m_texts: `number` is where it starts, `size` its bytes.
    struct Value {
        enum Kind { Null, Integer, Text } kind;
        long long number;
        std::size_t size;
    };

    static const int kMaxRows = 64;

    Statement& statementFor(int rows);
    // Binds the values of rows [first, first + rows) into their statement and runs it.
    bool runRows(int first, int rows);

    std::string m_head;
    std::string m_row;
    int m_columns;
    std::vector<Value> m_values;
    std::string m_texts;
    std::map<int, std::unique_ptr<Statement>> m_statements;
};

// The statements compiled since the process started (a statement object compiles
// its text once, on first use): what a load costs in compilations can be counted.
long long compiledStatements();

// Runs fixed statement text holding no values (transactions, checks); false when
// one fails.
bool run(const std::string& sql);
// SQLite's own text for why the last statement run on this thread failed ("database
// or disk is full"), once: empty when it did not fail, or the text was taken.
std::string takeFailure();
// The row id of the last row the connection inserted.
long long lastInsertId();

std::wstring columnText(sqlite3_stmt* statement, int column);
long long columnInteger(sqlite3_stmt* statement, int column, long long fallback);
double columnReal(sqlite3_stmt* statement, int column, double fallback);

} // namespace engine_sql
