#include "dbmanager.h"

#include "SqlLogFilter.h"

#include <FatalError.h>
#include <fs_error.h>
#include <log.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <regex>

namespace {

using Log = io::log::writer<DBManager>;

// This name is joined to workPath with "/" wherever the database path is built, in openDatabase
// and in checkDatabaseFileExist.
const char* const kDatabaseFileName = "sorbenne.db";
// The database file itself is never reached through a link.
#ifdef SQLITE_OPEN_NOFOLLOW
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
constexpr int kNoFollow = 0;
#endif
const char* const kTempFolderName = "temp";

// The connection trades durability for speed: the handheld copy is a working file
// that the round engine rewrites whole, and a backup is taken before every transfer.
const char* const kConfiguration = "PRAGMA synchronous=OFF; PRAGMA count_changes=OFF; PRAGMA journal_mode=OFF; "
                                   "PRAGMA cache_size=10000; PRAGMA locking_mode=EXCLUSIVE; PRAGMA temp_store=1; "
                                   "PRAGMA auto_vacuum=FULL; ";

const char* const kNoConnection = "no open database connection";

// Back-references need the backtracking matcher, whose recursion grows with the
// subject; above this size such a match is refused instead of risking the stack.
const std::size_t kBacktrackingSubjectLimit = 2000;
// The pattern parser recurses once per group level.
const int kPatternNestingLimit = 200;

// stat follows links, so a link to a directory passes. Any stat failure, a missing path included,
// gives false.
bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// errno is cleared first so that any value left afterwards comes from this mkdir. The 0777 mode is
// narrowed by the process umask, and a path that already exists makes mkdir fail.
bool makeDirectory(const std::string& path) {
    errno = 0;
    return ::mkdir(path.c_str(), 0777) == 0;
}

// An SQL string literal that always stays one literal, whatever the text holds.
std::string sqlLiteral(const std::string& text) {
    std::string literal = "'";
    for (const char c : text) {
        literal += c;
        if (c == '\'')
            literal += '\'';
    }
    literal += "'";
    return literal;
}

void logFailure(const std::string& sql, const std::string& error) {
    Log::write(io::log::Critical, "SQL Query failed:\n%1", SqlLogFilter::withoutLiterals(sql));
    Log::write(io::log::Critical, "SQL Error: %1", error);
}

// Returns the deepest nesting of unescaped opening parentheses: (a(b)) gives 2, and \(\( gives 0.
// A ')' with nothing open is ignored, so the depth never goes below zero.
int patternNesting(const std::string& pattern) {
    int depth = 0;
    int deepest = 0;
    bool escaped = false;
    for (const char c : pattern) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '(') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Releases a prepared statement on every way out, exceptions from a row callback included.
class StatementGuard {
public:
    // The guard holds references to the caller's pointer and mutex, so it finalizes whatever
    // prepare later stores there. Finalizing takes the same mutex as the steps.
    StatementGuard(std::mutex& mutex, sqlite3_stmt*& statement) : m_mutex(mutex), m_statement(statement) {}
    ~StatementGuard() {
        if (!m_statement)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;

private:
    std::mutex& m_mutex;
    sqlite3_stmt*& m_statement;
};

} // namespace

DBManager::DBManager()
    : initialising(false), initialized(false), workPath(), connection(nullptr), lastError(NoError), postponedQueries(),
      mutex() {
    // The destructor logs at process exit: the log tag must be built before this
    // object is complete so that it is destroyed after it.
    typename_hash<DBManager>::value();
}

// A function-local static: it is built on the first call, C++11 makes that first construction safe
// under concurrent calls, and it is destroyed at process exit, which runs the destructor below.
DBManager& DBManager::getInstance() {
    static DBManager instance;
    return instance;
}

// Works like closeDatabase but returns nothing: queued statements run before the close, and a
// failed close leaves connection set.
DBManager::~DBManager() {
    Log::write(io::log::Normal, "closing database");
    if (!connection)
        return;
    executePostponedQuerys();
    if (sqlite3_close_v2(connection) != SQLITE_OK) {
        Log::write(io::log::Critical, "Error closing database: %1", sqlite3_errmsg(connection));
        return;
    }
    connection = nullptr;
    Log::write(io::log::Normal, "Database is close.");
}

// The steps run in a fixed order: refuse a second open, open the file, apply the configuration,
// optionally repack, then register REGEXP. A failure at the open or the configuration step closes
// the handle and leaves connection null.
bool DBManager::openDatabase(int openFlags, bool useTempDir, bool vacuum) {
    const std::string path = workPath + "/" + kDatabaseFileName;
    Log::write(io::log::Debug, "open database(%1) with flag(%2)", path, openFlags);

    if (connection) {
        // A second handle would leak the first and could not take the exclusive lock.
        Log::write(io::log::Critical, "Error openning database: %1", "a database is already open");
        return false;
    }

    // The caller's flags are widened with read-write and create, so a missing file is created.
    if (sqlite3_open_v2(path.c_str(), &connection, openFlags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kNoFollow,
                        nullptr) != SQLITE_OK) {
        Log::write(io::log::Critical, "Error openning database: %1", sqlite3_errmsg(connection));
        sqlite3_close(connection);
        connection = nullptr;
        return false;
    }

    std::string configuration = kConfiguration;
    if (useTempDir)
        configuration += "PRAGMA temp_store_directory=" + sqlLiteral(workPath + "/" + kTempFolderName) + ";";

    if (!executeSimpleQuery(configuration.c_str())) {
        Log::write(io::log::Critical, "Error configuring database: %1",
                   connection ? sqlite3_errmsg(connection) : kNoConnection);
        sqlite3_close(connection);
        connection = nullptr;
        return false;
    }

    if (vacuum) {
        const bool repacked = executeSimpleQuery("vacuum;");
        Log::write(io::log::Normal, "Database repack %1", repacked ? "succeed" : "failed");
        // The repack leaves every page it copied in the cache; given back here,
        // the checks that follow start from an empty cache instead of adding
        // theirs to it (its size limit stays as configured).
        releaseCache();
    }

    // REGEXP is registered after the repack, so statements prepared from here on can use "x REGEXP
    // y".
    sqlite3_create_function(connection, "REGEXP", 2, SQLITE_ANY, nullptr, &DBManager::sqlite_regexp, nullptr, nullptr);

    Log::write(io::log::Normal, "Database is open.");
    return true;
}

bool DBManager::closeDatabase() {
    Log::write(io::log::Normal, "closing database");
    if (!connection)
        return true;
    executePostponedQuerys();
    if (sqlite3_close_v2(connection) != SQLITE_OK) {
        Log::write(io::log::Critical, "Error closing database: %1", sqlite3_errmsg(connection));
        return false;
    }
    connection = nullptr;
    Log::write(io::log::Normal, "Database is close.");
    return true;
}

// Prepares only the first statement of sql, steps it, and hands each row to callback. The mutex
// covers the prepare and each step but is released while callback runs, so a callback that runs a
// query itself does not deadlock on this non-recursive mutex.
bool DBManager::executeQuery(const std::string& sql, bool noRowsIsFailure, const RowCallback& callback, bool) {
    if (!initialising && !initialized)
        io::fatal::handleFatalError("DBManager is not initialized", __FILE__, __LINE__);

    if (Log::enabled(io::log::Debug))
        Log::write(io::log::Debug, "executeQuery: %1", SqlLogFilter::withoutLiterals(sql));

    if (!connection) {
        logFailure(sql, kNoConnection);
        return false;
    }

    sqlite3_stmt* statement = nullptr;
    // Declared before prepare stores into statement, so one guard covers the early error returns
    // as well as the row loop.
    StatementGuard guard(mutex, statement);
    int code = SQLITE_OK;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A length of -1 reads sql up to its terminating NUL. Text that holds only whitespace or
        // comments prepares to a null statement with SQLITE_OK, which is reported as its own
        // error.
        code = sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr);
        if (code != SQLITE_OK)
            error = sqlite3_errmsg(connection);
        else if (!statement)
            error = "no statement in the text";
        else if ((code = sqlite3_step(statement)) != SQLITE_ROW && code != SQLITE_DONE)
            error = sqlite3_errmsg(connection);
    }
    if (!error.empty()) {
        logFailure(sql, error);
        return false;
    }

    // A statement with no result rows, such as an INSERT, ends here: the result is true unless the
    // caller asked for rows.
    if (code == SQLITE_DONE) {
        if (Log::enabled(io::log::Debug))
            Log::write(io::log::Debug, "SQL Query (%1) has no result.", SqlLogFilter::withoutLiterals(sql));
        return !noRowsIsFailure;
    }

    while (code == SQLITE_ROW) {
        if (callback)
            callback(statement);
        std::lock_guard<std::mutex> lock(mutex);
        code = sqlite3_step(statement);
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            error = sqlite3_errmsg(connection);
    }
    // A statement that fails after some rows did not run to its end: the caller
    // holds a partial result and must not take it for the whole.
    if (!error.empty()) {
        logFailure(sql, error);
        return false;
    }
    return true;
}

// Asks SQLite to free as much of this connection's cache memory as it can; the configured cache
// size stays as it is.
void DBManager::releaseCache() {
    if (!connection)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    sqlite3_db_release_memory(connection);
}

// A null sql runs as an empty text. sqlite3_exec runs each statement in it in order, stops at the
// first error, and drops any result rows because no callback is given.
bool DBManager::executeSimpleQuery(const char* sql, bool) {
    if (!initialising && !initialized)
        io::fatal::handleFatalError("DBManager is not initialized", __FILE__, __LINE__);

    const std::string text = sql ? sql : "";
    if (!connection) {
        logFailure(text, kNoConnection);
        return false;
    }

    int code = SQLITE_OK;
    std::string error;
    bool hasError = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        char* message = nullptr;
        code = sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &message);
        if (message) {
            error = message;
            hasError = true;
            sqlite3_free(message);
        }
    }

    if (code != SQLITE_OK) {
        Log::write(io::log::Critical, "SQL Query failed:\n%1", SqlLogFilter::withoutLiterals(text));
        if (hasError)
            Log::write(io::log::Critical, "SQL Error: %1", error);
        return false;
    }
    if (Log::enabled(io::log::Debug))
        Log::write(io::log::Debug, "SQL Query succed:\n%1", SqlLogFilter::withoutLiterals(text));
    return true;
}

// The statement is queued without running. executePostponedQuerys drains the queue in arrival
// order, and closeDatabase and the destructor both call it.
void DBManager::postponedQuery(const std::string& sql) {
    postponedQueries.push_back(sql);
}

bool DBManager::executePostponedQuerys(bool) {
    if (postponedQueries.empty())
        return true;
    std::list<std::string> queries;
    // Swapping empties the member before any query runs, so each queued text runs at most once,
    // even when closeDatabase and then the destructor both drain the queue.
    queries.swap(postponedQueries);
    bool result = true;
    for (const std::string& query : queries) {
        // A failing query goes to the fatal-error handler; result keeps only the last query's
        // outcome.
        result = executeSimpleQuery(query.c_str());
        if (!result)
            io::fatal::handleFatalError("executeSimpleQuery failed", __FILE__, __LINE__);
    }
    return result;
}

// EXCLUSIVE takes the write lock at the start rather than at the first write. SQLite refuses a
// BEGIN inside an open transaction, and END TRANSACTION commits.
bool DBManager::beginTransaction() {
    return executeSimpleQuery("BEGIN EXCLUSIVE TRANSACTION;");
}

bool DBManager::endTransaction() {
    return executeSimpleQuery("END TRANSACTION;");
}

bool DBManager::rollbackTransaction() {
    return executeSimpleQuery("ROLLBACK TRANSACTION;");
}

bool DBManager::checkDatabaseFolderExist() {
    if (workPath.empty() || !isDirectory(workPath))
        return false;
    Log::write(io::log::Debug, "db path exist.");
    return true;
}

bool DBManager::checkTempDatabaseFolderExist() {
    if (workPath.empty() || !isDirectory(workPath + "/" + kTempFolderName))
        return false;
    Log::write(io::log::Debug, "temp db path exist.");
    return true;
}

bool DBManager::checkDatabaseFileExist() {
    if (workPath.empty() || !isRegularFile(workPath + "/" + kDatabaseFileName))
        return false;
    Log::write(io::log::Debug, "%1 exist.", kDatabaseFileName);
    return true;
}

// mkdir makes one level only, so workPath's parent must already exist. An existing folder also
// counts as a failure and sets FolderError.
bool DBManager::createDatabaseFolder() {
    if (workPath.empty())
        return false;
    if (!makeDirectory(workPath)) {
        lastError = FolderError;
        Log::write(io::log::Critical, "DBManager::checkIfDbReady - error creating path");
        return false;
    }
    Log::write(io::log::Debug, "DBManager::checkIfDbReady - path successfully created");
    return true;
}

bool DBManager::createTempDatabaseFolder() {
    if (workPath.empty())
        return false;
    const std::string path = workPath + "/" + kTempFolderName;
    try {
        if (!makeDirectory(path))
            throw fs::error("fs::directory::create : [" + path + "]");
    } catch (const fs::error& e) {
        lastError = FolderError;
        Log::write(io::log::Critical,
                   "DBManager::checkIfDbReady - error creating temp path : [" + std::string(e.what()) + "]");
        return false;
    }
    Log::write(io::log::Debug, "DBManager::checkIfDbReady - temp path successfully created");
    return true;
}

void DBManager::sqlite_regexp(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // The function is registered for exactly two arguments. A NULL pattern or text makes the
    // statement fail rather than yield NULL.
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_error(context, "SQL function regexp() called with invalid arguments.\n", -1);
        return;
    }
    // SQLite passes the right operand of "x REGEXP y" first: the pattern, then the text.
    const auto* patternBytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // Lengths come from sqlite3_value_bytes, called after sqlite3_value_text so that they match
    // the text form, and an embedded NUL does not cut the string short.
    const std::string pattern(patternBytes ? patternBytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    const auto* textBytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::string text(textBytes ? textBytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));

    // No exception may cross into SQLite's C frames: every failure becomes the
    // statement's error.
    try {
        if (patternNesting(pattern) > kPatternNestingLimit) {
            sqlite3_result_error(context, "SQL function regexp(): pattern nested too deeply.", -1);
            return;
        }
        std::regex expression;
        bool backtracking = false;
        try {
            // The polynomial matcher keeps the stack flat whatever the text's length.
            expression.assign(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
        } catch (const std::regex_error& e) {
            // With the polynomial flag, a pattern with back-references is refused with
            // error_complexity. Only that code falls back to the default backtracking matcher; any
            // other error reaches the outer handler as an invalid pattern.
            if (e.code() != std::regex_constants::error_complexity)
                throw;
            expression.assign(pattern, std::regex::ECMAScript);
            backtracking = true;
        }
        // After the fallback, (a)\1 against a 2500-byte text is refused, while against 2000 bytes
        // it still runs.
        if (backtracking && text.size() > kBacktrackingSubjectLimit) {
            sqlite3_result_error(context, "SQL function regexp(): text too long for a pattern with back-references.",
                                 -1);
            return;
        }
        // regex_match needs the whole text to match: 'abc' REGEXP 'b' gives 0, while 'abc' REGEXP
        // '.*b.*' gives 1.
        sqlite3_result_int(context, std::regex_match(text, expression) ? 1 : 0);
    } catch (const std::regex_error& e) {
        const std::string message = std::string("SQL function regexp(): invalid pattern: ") + e.what();
        sqlite3_result_error(context, message.c_str(), -1);
    } catch (const std::bad_alloc&) {
        // Reports running out of memory as SQLite's own no-memory error rather than as a message.
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& e) {
        const std::string message = std::string("SQL function regexp() failed: ") + e.what();
        sqlite3_result_error(context, message.c_str(), -1);
    } catch (...) {
        sqlite3_result_error(context, "SQL function regexp() failed.", -1);
    }
}
