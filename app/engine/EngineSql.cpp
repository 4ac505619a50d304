/*
 * Wraps the engine's SQLite connection. Statement compiles fixed text on first use, binds values
 * and steps, then resets itself. RowInsert collects row values and inserts them through multi-row
 * statements that it builds and keeps, one per row count. Free functions run plain statement text
 * and read columns with fallbacks. Failures are logged, and this thread's last SQLite error text
 * is kept in lastFailure for takeFailure to hand over.
 */
#include "EngineSql.h"

#include "CoreEngine.h"

#include "dbmanager.h"
#include "log.h"

#include <StringUtils.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace engine_sql {

namespace {

using Log = io::log::writer<engine::CoreEngine>;

// Atomic, as statements on any thread count toward the same total.
std::atomic<long long> compiled{0};

// SQLite's own text for the last statement of this thread that failed, until taken.
thread_local std::string lastFailure;

void noteFailure() {
    sqlite3* db = connection();
    // The message is copied at once, before another call on the connection can replace it.
    lastFailure = db ? sqlite3_errmsg(db) : "no open database connection";
}

// A NUL would end the text in the handheld application's own queries: it is dropped.
std::string withoutNul(const char* value, std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        if (value[i] != '\0')
            out += value[i];
    return out;
}

void logFailure(const std::string& sql) {
    noteFailure();
    Log::write(io::log::Critical, "SQL Query failed:\n%1", sql);
    Log::write(io::log::Critical, "SQL Error: %1", lastFailure);
}

} // namespace

sqlite3* connection() {
    return DBManager::getInstance().engineConnection();
}

Statement::Statement(std::string sql) : m_sql(std::move(sql)) {}

Statement::~Statement() {
    if (m_statement)
        sqlite3_finalize(m_statement);
}

bool Statement::prepare() {
    if (m_statement)
        return true;
    sqlite3* db = connection();
    // The PERSISTENT flag tells SQLite the statement will be kept and reused across many runs. A
    // failed preparation leaves m_statement null, so the next use tries again.
    if (!db ||
        sqlite3_prepare_v3(db, m_sql.c_str(), static_cast<int>(m_sql.size() + 1), SQLITE_PREPARE_PERSISTENT,
                           &m_statement, nullptr) != SQLITE_OK ||
        !m_statement) {
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_statement = nullptr;
        logFailure(m_sql);
        return false;
    }
    ++compiled;
    return true;
}

long long compiledStatements() {
    return compiled;
}

Statement& Statement::text(int index, const std::string& value) {
    return bindText(index, value.data(), value.size(), SQLITE_TRANSIENT);
}

Statement& Statement::bindText(int index, const char* value, std::size_t size, void (*keep)(void*)) {
    if (!prepare())
        return *this;
    int bound = SQLITE_OK;
    // Only text holding a NUL pays for the copy; other text is bound as given.
    if (std::memchr(value, '\0', size)) {
        const std::string kept = withoutNul(value, size);
        // kept dies at the end of this block, so SQLite must copy it (TRANSIENT), whatever `keep`
        // asked for.
        bound = sqlite3_bind_text(m_statement, index, kept.data(), static_cast<int>(kept.size()), SQLITE_TRANSIENT);
    } else {
        bound = sqlite3_bind_text(m_statement, index, value, static_cast<int>(size), keep);
    }
    if (bound != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

Statement& Statement::text(int index, const std::wstring& value) {
    return text(index, StringUtils::to_string(value));
}

Statement& Statement::integer(int index, long long value) {
    if (prepare() && sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

Statement& Statement::null(int index) {
    if (prepare() && sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

Statement& Statement::textOrNull(int index, const std::wstring& value) {
    return value.empty() ? null(index) : text(index, value);
}

Statement& Statement::integerOrNull(int index, long long value) {
    // -1 is the callers' "no value": it binds NULL.
    return value < 0 ? null(index) : integer(index, value);
}

void Statement::clear() {
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    // Clearing the bindings also drops any SQLITE_STATIC pointer into a RowInsert's texts before
    // those texts are cleared.
    sqlite3_clear_bindings(m_statement);
    m_bindFailed = false;
}

// Returns false so that callers can end with `return failed();`.
bool Statement::failed() {
    logFailure(m_sql);
    clear();
    return false;
}

bool Statement::run() {
    // Cleared first, so takeFailure reports only this statement's own failure.
    lastFailure.clear();
    if (!prepare())
        return false;
    if (m_bindFailed)
        return failed();
    int code = sqlite3_step(m_statement);
    // Rows a statement returns are stepped past and ignored.
    while (code == SQLITE_ROW)
        code = sqlite3_step(m_statement);
    if (code != SQLITE_DONE)
        return failed();
    clear();
    return true;
}

bool Statement::rows(const std::function<void(sqlite3_stmt*)>& row) {
    lastFailure.clear();
    if (!prepare())
        return false;
    if (m_bindFailed)
        return failed();
    // Reset on every way out, a throwing row handler included.
    struct Reset {
        Statement& statement;
        ~Reset() { statement.clear(); }
    } reset{*this};
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(m_statement)) == SQLITE_ROW)
        if (row)
            row(m_statement);
    if (code != SQLITE_DONE) {
        logFailure(m_sql);
        return false;
    }
    return true;
}

std::optional<long long> Statement::firstInteger() {
    std::optional<long long> value;
    if (!prepare() || m_bindFailed) {
        clear();
        return value;
    }
    // Only one step is taken; any later rows are dropped by the reset.
    if (sqlite3_step(m_statement) == SQLITE_ROW && sqlite3_column_type(m_statement, 0) != SQLITE_NULL)
        value = sqlite3_column_int64(m_statement, 0);
    clear();
    return value;
}

RowInsert::RowInsert(std::string head, std::string row, int columns)
    : m_head(std::move(head)), m_row(std::move(row)), m_columns(columns) {}

RowInsert& RowInsert::text(const std::string& value) {
    // The text's offset is stored, not a pointer, because m_texts may move as it grows. The
    // pointer is taken only in runRows.
    m_values.push_back({Value::Text, static_cast<long long>(m_texts.size()), value.size()});
    m_texts += value;
    return *this;
}

RowInsert& RowInsert::text(const std::wstring& value) {
    return text(StringUtils::to_string(value));
}

RowInsert& RowInsert::integer(long long value) {
    m_values.push_back({Value::Integer, value, 0});
    return *this;
}

RowInsert& RowInsert::null() {
    m_values.push_back({Value::Null, 0, 0});
    return *this;
}

RowInsert& RowInsert::textOrNull(const std::wstring& value) {
    return value.empty() ? null() : text(value);
}

RowInsert& RowInsert::integerOrNull(long long value) {
    return value < 0 ? null() : integer(value);
}

int RowInsert::pending() const {
    // Integer division: a row whose values are not all given yet is not counted. With 3 columns
    // and 7 values, pending is 2.
    return static_cast<int>(m_values.size()) / m_columns;
}

Statement& RowInsert::statementFor(int rows) {
    // One statement per row count, built on first need and kept for later runs.
    std::unique_ptr<Statement>& statement = m_statements[rows];
    if (!statement) {
        std::string sql = m_head;
        sql.reserve(m_head.size() + static_cast<std::size_t>(rows) * (m_row.size() + 2));
        for (int r = 0; r < rows; ++r) {
            if (r > 0)
                sql += ", ";
            sql += m_row;
        }
        sql += ';';
        statement = std::make_unique<Statement>(std::move(sql));
    }
    return *statement;
}

bool RowInsert::runRows(int first, int rows) {
    Statement& statement = statementFor(rows);
    const auto begin = m_values.begin() + static_cast<std::ptrdiff_t>(first) * m_columns;
    const auto end = begin + static_cast<std::ptrdiff_t>(rows) * m_columns;
    int index = 1;
    for (auto v = begin; v != end; ++v, ++index) {
        if (v->kind == Value::Integer)
            statement.integer(index, v->number);
        else if (v->kind == Value::Text)
            // The texts stay put until the rows are in: SQLite need not copy them.
            statement.bindText(index, m_texts.data() + v->number, v->size, SQLITE_STATIC);
        else
            statement.null(index);
    }
    return statement.run();
}

bool RowInsert::run(long long& firstId) {
    firstId = -1;
    const int rows = pending();
    bool ok = true;
    // Worked example for 100 pending rows: 64 go in first, then 32 (64 halves once for the 36
    // left), then 4 (32 halves to 16, 8, 4).
    for (int done = 0, size = kMaxRows; ok && done < rows; done += size) {
        while (size > rows - done)
            size /= 2;
        ok = runRows(done, size);
        if (ok && done == 0)
            firstId = lastInsertId() - size + 1;
    }
    // The values are dropped even when an insert failed, so the next run starts empty.
    m_values.clear();
    m_texts.clear();
    return ok;
}

bool run(const std::string& sql) {
    lastFailure.clear();
    if (DBManager::getInstance().executeSimpleQuery(sql.c_str()))
        return true;
    // The error is read from the engine's connection after DBManager's query fails.
    noteFailure();
    return false;
}

std::string takeFailure() {
    std::string taken;
    // Swapping empties lastFailure, so a second call returns nothing.
    taken.swap(lastFailure);
    return taken;
}

long long lastInsertId() {
    sqlite3* db = connection();
    // -1 when no connection is open.
    return db ? sqlite3_last_insert_rowid(db) : -1;
}

std::wstring columnText(sqlite3_stmt* statement, int column) {
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!value)
        return std::wstring();
    // The byte count is read after sqlite3_column_text, so it measures the UTF-8 form just
    // returned.
    return StringUtils::to_wstring(
        std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
}

long long columnInteger(sqlite3_stmt* statement, int column, long long fallback) {
    // The type is checked first, because sqlite3_column_int64 would turn NULL into 0.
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
