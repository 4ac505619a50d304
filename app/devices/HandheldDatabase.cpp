/*
 * Inspects a database file read-only through SQLite before other code works on it. check() opens
 * the file without following a symbolic link and then runs three probes in order: the schema
 * version, a row of the rounds table and a quick integrity check. It stops at the first failure
 * and keeps that failure's message. version() reads only the version. Both functions close the
 * connection on every path.
 */
#include "HandheldDatabase.h"

#include <migration_queries.h>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Runs `sql` and hands over the first column of its first row; false when the
// statement cannot run or gives no row.
bool firstValue(sqlite3* db, const char* sql, QString* value, QString* problem) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *problem = QString::fromUtf8(sqlite3_errmsg(db));
        // Finalizing a null statement does nothing, so this is harmless when prepare gave no
        // statement.
        sqlite3_finalize(statement);
        return false;
    }
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW && value) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        *value = text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
    }
    // Any other step result is an error, and its message is kept.
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        *problem = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    // A row always counts as success. When no value is wanted, a statement that ends without a row
    // (DONE) also passes, so an empty TBL_ROUNDS passes the probe. When a value is wanted, DONE
    // fails but leaves `problem` unchanged.
    return step == SQLITE_ROW || (step == SQLITE_DONE && !value);
}

} // namespace

HandheldDatabase::Check HandheldDatabase::check(const QString& path) {
    Check result;
    if (!QFileInfo(path).isFile()) {
        result.problem = QStringLiteral("no such file");
        return result;
    }
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        result.problem = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open");
        // A failed open can still return a handle, which must be closed. Closing a null handle
        // does nothing.
        sqlite3_close_v2(db);
        return result;
    }
    QString version;
    QString integrity;
    if (firstValue(db, "SELECT SOR_DB_version FROM TBL_SORBENNE_DB", &version, &result.problem)) {
        bool ok = false;
        const int number = version.toInt(&ok);
        // A version that is not a number becomes -1, but the remaining checks still run.
        result.version = ok ? number : -1;
        if (firstValue(db, "SELECT RND_code FROM TBL_ROUNDS LIMIT 1", nullptr, &result.problem) &&
            firstValue(db, "PRAGMA quick_check", &integrity, &result.problem)) {
            // quick_check answers the single row "ok" for a sound file. Otherwise its first
            // message becomes the problem.
            result.readable = integrity == QLatin1String("ok");
            if (!result.readable)
                result.problem = integrity;
        }
    }
    sqlite3_close_v2(db);
    return result;
}

int HandheldDatabase::version(const QString& path) {
    if (!QFileInfo(path).isFile())
        return -1;
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int result = -1;
    QString version;
    QString problem;
    // The version query runs only when the open succeeded. The close below runs either way.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK &&
        firstValue(db, "SELECT SOR_DB_version FROM TBL_SORBENNE_DB", &version, &problem)) {
        bool ok = false;
        const int number = version.toInt(&ok);
        result = ok ? number : -1;
    }
    sqlite3_close_v2(db);
    return result;
}

int HandheldDatabase::newestKnownVersion() {
    // The value comes from the generated migration queries header.
    return io::query::latest_database_version;
}
