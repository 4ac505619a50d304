// The start-up of the manager: creation of a missing database, migration of an
// older one to the current version, and the integrity and structure checks.

#include "check_queries.h"
#include "dbmanager.h"
#include "migration_queries.h"
#include "query.h"

#include <FolderSharing.h>
#include <log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Log = io::log::writer<DBManager>;

const char* const kDatabaseFileName = "sorbenne.db";
// The database file itself is never reached through a link.
#ifdef SQLITE_OPEN_NOFOLLOW
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
constexpr int kNoFollow = 0;
#endif
// The copy taken before each migration step, in the database's own temp folder
// so that putting it back is a rename on the same file system.
const char* const kStepBackupName = "temp/sorbenne.db.step-backup";
// The integrity check can report many problems; the log gets the first ones.
const int kLoggedIntegrityProblems = 10;

bool pathExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The database's folder may be shared with other accounts: the copy is made
// and replaced there without following a link (FolderSharing), never through
// one another account put at its name.
bool copyFile(const std::string& from, const std::string& to) {
    const int in = FolderSharing::openFile(from, O_RDONLY);
    if (in < 0)
        return false;
    const int out = FolderSharing::openFile(to, O_WRONLY | O_CREAT | O_TRUNC);
    bool copied = out >= 0;
    std::vector<char> block(1 << 20);
    while (copied) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t written = ::write(out, block.data() + done, size_t(got - done));
            copied = written > 0;
            done += written > 0 ? written : 0;
        }
    }
    if (out >= 0 && ::close(out) != 0)
        copied = false;
    ::close(in);
    return copied;
}

} // namespace

bool DBManager::initialize(const std::string& path, int openFlags, bool useTempDir) {
    // A connection left open by an earlier start that failed holds the file's
    // exclusive lock: a new start must not open the file a second time.
    if (connection)
        closeDatabase();

    workPath = path;
    initialising = true;
    Log::write(io::log::Debug, "DBManager::initialize - workignPath=%1", workPath);

    bool existing = false;
    if (!workPath.empty() && checkDatabaseFolderExist()) {
        const bool tempExists = checkTempDatabaseFolderExist();
        if (checkDatabaseFileExist()) {
            if (!tempExists && !createTempDatabaseFolder()) {
                Log::write(io::log::Critical, "Cannot create temp database folder.");
                lastError = FolderError;
                return false;
            }
            existing = true;
        }
    }
    if (!existing) {
        Log::write(io::log::Debug, "Database folder or file does not exist.");
        if (!createDatabase(openFlags))
            return false;
    }

    if (!openDatabase(openFlags, useTempDir, existing)) {
        lastError = OpenError;
        return false;
    }
    if (!updateDatabase(openFlags, useTempDir)) {
        lastError = UpdateError;
        return false;
    }
    if (!checkDatabaseIntegrity())
        return false;
    if (!checkDatabaseStructure())
        return false;
    // The repack and the checks have read every page of the file into the
    // cache; the work that follows reads only what it needs, so the cache starts
    // again from empty (its size limit stays as configured).
    releaseCache();

    initialising = false;
    initialized = true;
    return true;
}

bool DBManager::createDatabase(int openFlags) {
    if (!checkDatabaseFolderExist()) {
        if (workPath.empty()) {
            Log::write(io::log::Critical, "Cannot create database folder.");
            lastError = FolderError;
            return false;
        }
        if (!createDatabaseFolder()) {
            Log::write(io::log::Critical, "Cannot create database folder.");
            lastError = FolderError;
            return false;
        }
    }
    if (!checkTempDatabaseFolderExist() && !createTempDatabaseFolder()) {
        Log::write(io::log::Critical, "Cannot create temp database folder.");
        lastError = FolderError;
        return false;
    }

    // Only a file made here is ours to remove: a half-made database would
    // otherwise be taken for an existing one and migrated at every start.
    const std::string file = workPath + "/" + kDatabaseFileName;
    const bool madeHere = !pathExists(file);
    const auto fail = [&](const char* message, int code) {
        Log::write(io::log::Critical, message);
        lastError = code;
        if (madeHere) {
            if (connection && sqlite3_close_v2(connection) == SQLITE_OK)
                connection = nullptr;
            if (FolderSharing::remove(file))
                Log::write(io::log::Warn, "Incomplete database removed: %1", file);
        }
        return false;
    };

    if (!openDatabase(openFlags, true, false))
        return fail("Cannot open database.", OpenError);

    if (!executeSimpleQuery(io::query::join(io::query::create_db).c_str()))
        return fail("Run create query fail.", CreateError);
    Log::write(io::log::Normal, "Database is ready.");

    if (!executeSimpleQuery(io::query::join(io::query::insert_datas).c_str()))
        return fail("Insert data failed.", CreateError);
    Log::write(io::log::Debug, "Insert data succeed.");

    if (!executeSimpleQuery(io::query::join(io::query::insert_datas_demo).c_str()))
        return fail("Insert demo data failed.", CreateError);
    Log::write(io::log::Normal, "Insert demo data succeed.");

    closeDatabase();
    return true;
}

bool DBManager::updateDatabase(int openFlags, bool useTempDir) {
    if (!initialising) {
        Log::write(io::log::Critical, "Cannot update database outside the initialisation process");
        return false;
    }

    int version = 0;
    executeQuery("SELECT SOR_DB_version FROM TBL_SORBENNE_DB", false,
                 [&version](sqlite3_stmt* statement) { version = sqlite3_column_int(statement, 0); });

    if (version == io::query::latest_database_version) {
        Log::write(io::log::Normal, "Database is up to date.");
        return true;
    }

    const std::string file = workPath + "/" + kDatabaseFileName;
    const std::string backup = workPath + "/" + kStepBackupName;
    // Puts the copy taken before a failed step back, so that the database is
    // exactly as before that step and the next start can take the step again.
    const auto restoreStepBackup = [&](int previousVersion) {
        if (connection) {
            if (!sqlite3_get_autocommit(connection))
                rollbackTransaction();
            // Postponed statements stay queued for the connection reopened below.
            sqlite3_close_v2(connection);
            connection = nullptr;
        }
        // A journal left by the failed step belongs to the state being discarded:
        // replayed on the restored copy it would damage it.
        FolderSharing::remove(file + "-journal");

        if (!FolderSharing::rename(backup, file) && !copyFile(backup, file)) {
            Log::write(io::log::Critical, "Cannot restore database from %1", backup);
            return;
        }
        FolderSharing::remove(backup);
        Log::write(io::log::Warn, "Database restored to version %1.", previousVersion);
        openDatabase(openFlags, useTempDir, false);
    };
    while (version < io::query::latest_database_version) {
        const int step = version + 1;
        version = step;
        if (step <= 0) {
            Log::write(io::log::Warn, "No database update query for version %1", step);
            continue;
        }

        const std::vector<std::string>* queries = io::query::update_database_step(step);
        const std::string script = queries ? io::query::join(*queries) : std::string();
        if (!script.empty()) {
            // The connection runs without a journal, so a step that stops half-way
            // cannot be rolled back by SQLite: the copy is what puts it back.
            if (!copyFile(file, backup)) {
                Log::write(io::log::Critical, "Cannot back up database before update: %1", backup);
                lastError = UpdateError;
                return false;
            }
            if (!executeSimpleQuery(script.c_str())) {
                Log::write(io::log::Critical, "Run update query fail.");
                lastError = UpdateError;
                restoreStepBackup(step - 1);
                return false;
            }
            FolderSharing::remove(backup);
        }

        Log::write(io::log::Normal, "Database has been updated to version %1.", step);
        Log::write(io::log::Normal, "Close then reopen database to apply update.");
        if (!closeDatabase()) {
            Log::write(io::log::Critical, "Cannot close database.");
            lastError = UpdateError;
            return false;
        }

        if (step == io::query::latest_database_version) {
            Log::write(io::log::Normal, "Database is now to the latest version");
            return openDatabase(openFlags, useTempDir, true);
        }

        // Between steps the file is reopened bare: each step sets what it needs.
        if (sqlite3_open_v2(file.c_str(), &connection,
                            openFlags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kNoFollow, nullptr) != SQLITE_OK) {
            Log::write(io::log::Critical, "Cannot re-open database after update.");
            sqlite3_close_v2(connection);
            connection = nullptr;
            lastError = UpdateError;
            return false;
        }
    }
    return true;
}

bool DBManager::checkDatabaseIntegrity() {
    std::vector<std::string> problems;
    const bool ran = executeQuery("PRAGMA integrity_check;", false, [&problems](sqlite3_stmt* statement) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        problems.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    });
    // The statement succeeds on a damaged file too: only its single "ok" row
    // says that the file is sound.
    const bool sound = ran && problems.size() == 1 && problems.front() == "ok";
    if (!sound) {
        if (ran) {
            const int logged = std::min<int>(static_cast<int>(problems.size()), kLoggedIntegrityProblems);
            for (int i = 0; i < logged; ++i)
                Log::write(io::log::Critical, "Integrity problem: %1", problems[static_cast<std::size_t>(i)]);
        }
        Log::write(io::log::Critical, "Database integrity check failure.");
        lastError = IntegrityError;
        return false;
    }

    // Links holding -1 or 0 where no row is linked are part of the design, so
    // violations are counted and logged but do not fail the database.
    int violations = 0;
    if (!executeQuery("PRAGMA foreign_key_check;", false, [&violations](sqlite3_stmt*) { ++violations; })) {
        Log::write(io::log::Critical, "Database foreign key check failure.");
        lastError = IntegrityError;
        return false;
    }
    if (violations > 0)
        Log::write(io::log::Normal, "Database foreign key check: %1 violation(s) reported.", violations);
    return true;
}

bool DBManager::checkDatabaseStructure() {
    // Compiling the statement proves that its 32 tables exist; stepping it would
    // walk the product of their row counts.
    bool tablesPresent = false;
    std::string error = "no open database connection";
    if (connection) {
        std::lock_guard<std::mutex> lock(mutex);
        sqlite3_stmt* statement = nullptr;
        tablesPresent = sqlite3_prepare_v2(connection, io::query::select_all_tables.c_str(), -1, &statement, nullptr) ==
                            SQLITE_OK &&
                        statement;
        if (!tablesPresent)
            error = sqlite3_errmsg(connection);
        sqlite3_finalize(statement);
    }
    if (!tablesPresent) {
        Log::write(io::log::Critical, "SQL Query failed:\n%1", io::query::select_all_tables);
        Log::write(io::log::Critical, "SQL Error: %1", error);
        Log::write(io::log::Err, "Database structure error (table(s) missing).");
        lastError = StructureError;
        return false;
    }

    for (const std::string* statement : io::query::structure_column_checks()) {
        if (!executeSimpleQuery(statement->c_str())) {
            Log::write(io::log::Err, "Database structure error (field(s) missing).");
            lastError = StructureError;
            return false;
        }
    }
    Log::write(io::log::Debug, "Database check succeed.");
    return true;
}
