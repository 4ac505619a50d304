#pragma once

// What a handheld's database holds, asked of a copy of it, so that the simulated
// handheld that owns the file is never disturbed.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace support {

// The first column of the first row of `sql` on a copy of `database`; empty when none.
inline QString handheldDatabaseValue(const QString& database, const char* sql) {
    QTemporaryDir copy;
    QFile::copy(database, copy.filePath("sorbenne.db"));
    sqlite3* db = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(copy.filePath("sorbenne.db")), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

} // namespace support
