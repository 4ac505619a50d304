/*
 * Builds a throw-away SQLite file of roughly a requested size. Any file at the path is deleted
 * first, then a round table with two rows and a meter table are created. Seeded random meter rows
 * go in under one transaction until the count derived from the size is reached.
 */
#include "handheld/SampleDatabase.h"

#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <vector>

namespace {
// Runs each statement of sql in turn; on failure puts SQLite's message, or a generic text when
// none came, into reason if one was given.
bool exec(sqlite3* db, const char* sql, QString* reason) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (reason)
        *reason = QString::fromUtf8(message ? message : "sqlite error");
    sqlite3_free(message);
    return false;
}
} // namespace

bool SampleDatabase::create(const QString& path, qint64 approxBytes, int seed, QString* reason) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        if (reason)
            *reason = QString("cannot open %1").arg(path);
        // sqlite3_open may return a handle even when it fails, so it is closed here too.
        sqlite3_close(db);
        return false;
    }
    bool ok = exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", reason) &&
              exec(db,
                   "CREATE TABLE round (code TEXT PRIMARY KEY, name TEXT, changed INTEGER);"
                   "CREATE TABLE meter (id INTEGER PRIMARY KEY, round TEXT, serial TEXT, reading INTEGER, "
                   "payload BLOB);"
                   "INSERT INTO round VALUES ('DEMO#1', 'Demo round', 0), ('R0001', 'Centre ville', 0);"
                   "BEGIN;",
                   reason);
    sqlite3_stmt* insert = nullptr;
    if (ok)
        ok = sqlite3_prepare_v2(db, "INSERT INTO meter (round, serial, reading, payload) VALUES (?, ?, ?, ?)", -1,
                                &insert, nullptr) == SQLITE_OK;
    QRandomGenerator random(static_cast<quint32>(seed));
    // Two rows of this size fill one 4 KiB page, so the file grows by about 2 KiB a row.
    const int payloadBytes = 1900;
    std::vector<quint32> payload(payloadBytes / sizeof(quint32));
    // At least one row: 512 KiB gives 524288 / 2048 = 256 rows, and any size under 2048 bytes
    // still gives 1.
    const qint64 rows = qMax<qint64>(1, approxBytes / 2048);
    for (qint64 row = 0; ok && row < rows; ++row) {
        random.fillRange(payload.data(), static_cast<qsizetype>(payload.size()));
        const QByteArray serial = "M" + QByteArray::number(seed) + "-" + QByteArray::number(row);
        sqlite3_bind_text(insert, 1, row % 2 ? "R0001" : "DEMO#1", -1, SQLITE_STATIC);
        // The serial, such as M1-0 or M1-1, lives only for this iteration, so SQLite copies it,
        // while the payload buffer outlives the step and is bound without a copy.
        sqlite3_bind_text(insert, 2, serial.constData(), serial.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(random.generate() % 100000));
        sqlite3_bind_blob(insert, 4, payload.data(), payloadBytes, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // COMMIT ends the transaction opened by the BEGIN at the end of the setup batch; any earlier
    // failure skips it.
    ok = ok && exec(db, "COMMIT;", reason);
    sqlite3_close(db);
    return ok;
}
