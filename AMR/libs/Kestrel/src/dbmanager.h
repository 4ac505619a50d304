#pragma once

// The handheld application's database, "sorbenne.db", seen through one process-wide
// object that owns a single SQLite connection. Every operation that can fail returns
// false and leaves the cause in the last-error code; SQL failures never throw.

#include <sqlite3.h>

#include <functional>
#include <list>
#include <mutex>
#include <string>

class DBManager {
public:
    // Reads the current row of a stepped statement with SQLite's column functions.
    using RowCallback = std::function<void(sqlite3_stmt*)>;

    // Codes kept in lastError. Nothing resets the code: a later success leaves it.
    enum ErrorCode {
        NoError = 0,
        FolderError = 1,
        OpenError = 2,
        UpdateError = 3,
        CreateError = 4,
        StructureError = 5,
        IntegrityError = 7,
    };

    static DBManager& getInstance();

    virtual ~DBManager();

    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // Start-up: creates a missing database, opens it, migrates it to the current
    // version and checks it. Must run once, on one thread, before any other use.
    bool initialize(const std::string& workPath, int openFlags, bool useTempDir);
    bool createDatabase(int openFlags);
    bool updateDatabase(int openFlags, bool useTempDir);
    bool checkDatabaseStructure();
    bool checkDatabaseIntegrity();

    bool openDatabase(int openFlags, bool useTempDir, bool vacuum);
    bool closeDatabase();

    // Runs the first statement of sql and hands every row to callback (which may be
    // empty). The callback runs without the lock, so it may call the manager again.
    bool executeQuery(const std::string& sql, bool noRowsIsFailure, const RowCallback& callback, bool reserved = false);
    // Runs every statement of sql in order until one fails; rows are discarded.
    bool executeSimpleQuery(const char* sql, bool reserved = false);

    // Statements kept until the connection closes (closeDatabase or process exit).
    void postponedQuery(const std::string& sql);
    bool executePostponedQuerys(bool reserved = false);

    bool beginTransaction();
    bool endTransaction();
    bool rollbackTransaction();

    bool checkDatabaseFolderExist();
    bool checkTempDatabaseFolderExist();
    bool checkDatabaseFileExist();
    bool createDatabaseFolder();
    bool createTempDatabaseFolder();

    // The SQL function REGEXP: 'text' REGEXP 'pattern' is 1 when the whole text
    // matches the ECMAScript pattern, else 0.
    static void sqlite_regexp(sqlite3_context* context, int argc, sqlite3_value** argv);

    // The open connection (null when none is open), for the round engine alone: it
    // prepares its statements once per load and binds its values, which plain SQL
    // text cannot. It runs on the thread that opened the database, does not take
    // the lock, finalizes its statements before the connection closes and never
    // closes the connection itself.
    sqlite3* engineConnection() const { return connection; }

    // Why the last failing operation failed (an ErrorCode value).
    int getLastError() const { return lastError; }
    bool isInitialising() const { return initialising; }
    bool isInitialized() const { return initialized; }

private:
    DBManager();

    // Test code reaches the state that only initialize sets otherwise.
    friend class DBManagerTestAccess;

    // Gives the pages SQLite keeps in memory for the connection back.
    void releaseCache();

    bool initialising;
    bool initialized;
    std::string workPath;
    sqlite3* connection;
    int lastError;
    std::list<std::string> postponedQueries;
    std::mutex mutex;
};
