// Creation of a missing database, migration of older ones to version 13, and
// the result compared with a new database.

#include "migration/LogCapture.h"
#include "migration/MigrationFixture.h"
#include "migration/SqliteFile.h"

#include "DBManagerTestAccess.h"
#include "dbmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

namespace {

// Drives the one shared database manager through start-ups on temporary folders, then checks what
// it logged and what it left on disk. Each test prepares a folder: missing, freshly created, or
// built at an older version by MigrationFixture. It then calls initialize and closes the manager.
// LogCapture gathers the log lines written during that span, and SqliteFile opens the resulting
// file on its own connection to query it. Since every test uses the same singleton, cleanup closes
// it after each one. Data-driven tests pass the stored version and the expected steps through
// _data tables.
DBManager& manager() {
    return DBManager::getInstance();
}

// Uses the arguments 0 and true, and closes the connection whether or not the open succeeded. Only
// initialize's result is returned, so callers see whether the start worked and never whether the
// close did.
bool initializeAndClose(const QString& folder) {
    const bool result = manager().initialize(folder.toStdString(), 0, true);
    manager().closeDatabase();
    return result;
}

// Each row's columns joined by "|", read on the manager's own connection.
QStringList rowsOf(sqlite3* connection, const char* sql) {
    // A failed prepare returns a single row holding the SQLite error in angle brackets, so a
    // comparison with the expected rows fails and shows the message rather than an empty list.
    QStringList rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK)
        return {"<" + QString::fromUtf8(sqlite3_errmsg(connection)) + ">"};
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        // Columns are joined in order, e.g. a count of 4000 and a sum of 8000000 give
        // "4000|8000000".
        rows << columns.join('|');
    }
    sqlite3_finalize(statement);
    return rows;
}

// Both ends are included: range(6, 13) gives the eight values 6 to 13, and a from above to gives
// an empty list.
QList<int> range(int from, int to) {
    QList<int> values;
    for (int v = from; v <= to; ++v)
        values << v;
    return values;
}

} // namespace

// Each test owns a QTemporaryDir, so its folder and the database in it are deleted when the test
// returns.
class MigrationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row, so a check that fails
    // between initialize and close cannot leave the singleton open for the next test.
    void cleanup() { manager().closeDatabase(); }

    // The logged steps are only 11 to 13. So a new file is created at an earlier layout and
    // migrated from there, with demo data inserted before the first step.
    void missingFolderIsCreatedAndMigratedToLatest() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        LogCapture log;

        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        QVERIFY(manager().isInitialized());
        QVERIFY(!manager().isInitialising());
        QVERIFY(manager().closeDatabase());

        QVERIFY(QFileInfo(folder + "/temp").isDir());
        QCOMPARE(log.updatedVersions(), QList<int>({11, 12, 13}));
        const QStringList lines = log.lines();
        // True only when first is logged and its first occurrence precedes that of second; a
        // missing second gives index -1, which makes the check false.
        const auto before = [&](const QString& first, const QString& second) {
            return lines.indexOf(first) >= 0 && lines.indexOf(first) < lines.indexOf(second);
        };
        QVERIFY(before("Database is ready.", "Insert demo data succeed."));
        QVERIFY(before("Insert demo data succeed.", "Database has been updated to version 11."));
        QVERIFY(before("Database has been updated to version 13.", "Database is now to the latest version"));
        QVERIFY(lines.contains("Database repack succeed"));
        // The up-to-date message is absent because this start created and updated the file.
        QVERIFY(!lines.contains("Database is up to date."));
        // The links of the reference and demo rows that name no row are reported, not failed.
        QVERIFY(!log.numbers("Database foreign key check: ", " violation(s) reported.").isEmpty());
        // The first reported count must be above zero: the check logs dangling links instead of
        // failing the start.
        QVERIFY(log.numbers("Database foreign key check: ", " violation(s) reported.").first() > 0);

        // The file is read on a separate connection after closeDatabase, so these checks see what
        // actually reached disk.
        SqliteFile db(MigrationFixture::databasePath(folder));
        // Exactly one version row must exist, with id 4 and version 13.
        QCOMPARE(db.rows("SELECT SOR_DB_id, SOR_DB_version FROM TBL_SORBENNE_DB;"), QList<QStringList>({{"4", "13"}}));
        // In LIKE the underscore matches any single character, so this counts names that start
        // with "TBL" followed by any character.
        QCOMPARE(db.integer("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'TBL_%';"), 50);
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_TYPE_ALARM;"), 110);
        QCOMPARE(db.column("SELECT DRI_id || ' ' || DRI_code FROM TBL_DRIVER ORDER BY DRI_id;"),
                 QStringList({"102 ITRON", "104 WAVENIS", "109 DIEHL", "112 SENSUSRF", "113 ZENNER", "114 HOMERIDER",
                              "115 WMBUS", "130 SUEZ", "131 ITRON_WMBUS"}));
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_MANUFACTURER;"), 15);
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_FLUID;"), 8);
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_USERS;"), 2);
        QCOMPARE(db.value("SELECT RND_code FROM TBL_ROUNDS;"), QString("DEMO#0"));
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_COLLECT_POINT WHERE CLP_RND_id = 10;"), 11);
        QCOMPARE(db.rows("SELECT TLR_short_name, TLR_parent_alarm_id, TLR_dri_id, TLR_past FROM TBL_TYPE_ALARM "
                         "WHERE TLR_id IN (106, 108, 114) ORDER BY TLR_id;"),
                 QList<QStringList>({{"RAWAlarm", "-1", "-1", "0"},
                                     {"ITRONDailyBackflowAlarm", "6", "131", "0"},
                                     {"ITRONPreviousMonthlyVolumeBelowThresholdAlarm", "8", "131", "0"}}));
        // The columns and the table that steps 11 and 12 add.
        QVERIFY(db.exec("SELECT RDS_extend_value FROM TBL_READS; SELECT RDH_extend_value FROM TBL_READS_HISTORY;"
                        "SELECT RDO_decryptKey2, RDO_device_type FROM TBL_RADIO;"
                        "SELECT RDK_wmBusKeyExchangeKey FROM TBL_RADIO_KEY;"));
        // After a successful migration, no per-step copy is left in temp.
        QVERIFY(!QFile::exists(folder + "/temp/sorbenne.db.step-backup"));
    }

    // The repack and the checks read the whole file at every start; the pages
    // they leave in SQLite's cache are given back, its size limit stays, and the
    // connection goes on serving what follows.
    void theStartGivesTheCheckedPagesBack() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        // A first start creates the file. The filler then adds 4000 blobs of 2000 bytes, about
        // 8,000,000 bytes, which the next start must read in full.
        QVERIFY(initializeAndClose(folder));
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            QVERIFY(db.exec("CREATE TABLE filler(value BLOB);"
                            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 4000) "
                            "INSERT INTO filler SELECT randomblob(2000) FROM n;"));
        }
        // The manager stays open so the checks below can inspect its connection after the repack
        // and the checks.
        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        // DBManagerTestAccess exposes the manager's own connection, so the cache figures are those
        // of the connection that did the reading.
        sqlite3* connection = DBManagerTestAccess::connection();
        QVERIFY(connection);
        int cached = -1;
        int highest = -1;
        // SQLITE_DBSTATUS_CACHE_USED puts the bytes of page cache held by this connection in
        // cached; the last argument 0 leaves the counters unreset.
        QCOMPARE(sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0), SQLITE_OK);
        // Under 1 MiB (1048576 bytes) against roughly 8 MB read, so the pages read at start cannot
        // have stayed cached.
        QVERIFY2(cached < 1024 * 1024, qPrintable(QString("%1 bytes still cached").arg(cached)));
        // A positive cache_size counts pages, so the limit must still be 10000 pages after the
        // start.
        QCOMPARE(rowsOf(connection, "PRAGMA cache_size;"), QStringList{"10000"});
        QCOMPARE(rowsOf(connection, "SELECT count(*), sum(length(value)) FROM filler;"), QStringList{"4000|8000000"});
        // Rows with an even rowid are half of the 4000, leaving 2000. The delete runs through the
        // manager and the count through rowsOf on the same connection, so both paths still work.
        QVERIFY(manager().executeSimpleQuery("DELETE FROM filler WHERE rowid % 2 = 0;"));
        QCOMPARE(rowsOf(connection, "SELECT count(*) FROM filler;"), QStringList{"2000"});
    }

    void storedVersionDecidesTheSteps_data() {
        QTest::addColumn<int>("stored"); // -1000: no version row
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("warnings");
        QTest::addColumn<bool>("upToDate");
        // -1000 marks a file left without a version row.
        const int noRow = -1000;
        QTest::newRow("no version row") << noRow << range(1, 13) << QList<int>() << false;
        QTest::newRow("version 0") << 0 << range(1, 13) << QList<int>() << false;
        QTest::newRow("version 5") << 5 << range(6, 13) << QList<int>() << false;
        QTest::newRow("version 13") << 13 << QList<int>() << QList<int>() << true;
        QTest::newRow("version 14") << 14 << QList<int>() << QList<int>() << false;
        // A stored -2 makes the manager warn about versions -1 and 0, which have no update query,
        // and then run steps 1 to 13. So the steps start at stored + 1.
        QTest::newRow("version -2") << -2 << range(1, 13) << QList<int>({-1, 0}) << false;
    }
    void storedVersionDecidesTheSteps() {
        QFETCH(int, stored);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, warnings);
        QFETCH(bool, upToDate);

        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        // Versions from 13 up start from a fresh database whose version row is overwritten. Lower
        // ones are built by the old scripts at max(stored, 0), so -2 and -1000 both start from a
        // version 0 build.
        if (stored >= 13) {
            QVERIFY(initializeAndClose(folder));
            MigrationFixture::setVersion(folder, stored);
        } else {
            QVERIFY(MigrationFixture::buildVersion(folder, std::max(stored, 0)));
            // For -1000 the file is kept exactly as buildVersion(0) made it.
            if (stored != -1000)
                MigrationFixture::setVersion(folder, stored);
        }

        LogCapture log;
        QVERIFY(initializeAndClose(folder));
        QCOMPARE(log.updatedVersions(), steps);
        // An empty suffix collects the number that follows each matching prefix, e.g. -1 and 0 for
        // the stored -2.
        QCOMPARE(log.numbers("No database update query for version ", ""), warnings);
        QCOMPARE(log.has("Database is up to date."), upToDate);
        // An existing database is repacked when it is opened.
        QVERIFY(log.has("Database repack succeed"));
        // Version 14, above the latest, is left untouched with no steps and no up-to-date message;
        // every other case must end at 13.
        QCOMPARE(MigrationFixture::version(folder), stored == 14 ? 14 : 13);
    }

    // Built by the creation and step scripts of earlier versions, migrated, and
    // compared with a database created now.
    void oldDatabaseMatchesNewOne_data() {
        QTest::addColumn<int>("version");
        // Each of these versions is built from its own creation script plus the earlier step
        // scripts, then migrated.
        for (int version : {0, 1, 3, 4, 5, 8, 9, 10, 12})
            QTest::addRow("version %d", version) << version;
    }
    void oldDatabaseMatchesNewOne() {
        QFETCH(int, version);
        QTemporaryDir root;
        const QString fresh = root.filePath("fresh");
        const QString old = root.filePath("old");
        // The fresh folder is the reference, made by the current creation path.
        QVERIFY(initializeAndClose(fresh));
        QVERIFY(MigrationFixture::buildVersion(old, version));
        // Checks that the fixture built the version it claims before the migration runs.
        QCOMPARE(MigrationFixture::version(old), version);

        QVERIFY(initializeAndClose(old));
        QCOMPARE(MigrationFixture::version(old), 13);

        const MigrationFixture::Schema expected = MigrationFixture::schema(fresh);
        const MigrationFixture::Schema actual = MigrationFixture::schema(old);
        // Both files must have the same table names in the same order before their columns are
        // compared one table at a time.
        QCOMPARE(actual.columns.keys(), expected.columns.keys());
        for (const QString& table : expected.columns.keys()) {
            QStringList expectedColumns = expected.columns.value(table);
            // TBL_ROUNDS is the only table whose migrated columns differ. The fresh description is
            // edited at that one column, and the QVERIFY makes sure the column was found so the
            // edit cannot silently miss.
            if (table == "TBL_ROUNDS") {
                // The rebuilt rounds table declares its import date without constraint.
                const int at = expectedColumns.indexOf("RND_import_date|DateTime|1|0|0");
                QVERIFY(at >= 0);
                expectedColumns[at] = "RND_import_date|DateTime|0|NULL|0";
            }
            QCOMPARE(actual.columns.value(table), expectedColumns);
            // Links to the rebuilt tables keep naming them, never a dropped _OLD copy.
            QCOMPARE(actual.links.value(table), expected.links.value(table));
        }
        // Seven indexes exist only in the fresh file. remove returns true only when the index was
        // present, so each must really exist there before the remaining sets are compared.
        QSet<QString> expectedIndexes = expected.indexes;
        for (const char* index : {"RND_id_idx", "RND_group_id_idx", "GPS_id_idx", "GPS_USR_id_idx", "MTR_id_idx",
                                  "MTR_MMD_id_idx", "MTR_MTG_id_idx"})
            QVERIFY(expectedIndexes.remove(index));
        QCOMPARE(actual.indexes, expectedIndexes);
        // No stored definition may still name an _OLD table left over from a table rebuild.
        for (const QString& sql : actual.sql)
            QVERIFY2(!sql.contains("_OLD"), qPrintable(sql));

        SqliteFile newDb(MigrationFixture::databasePath(fresh));
        SqliteFile oldDb(MigrationFixture::databasePath(old));
        // Reference rows: the same, but for the past flags of kinds 10 and 101.
        const std::string kinds = "SELECT TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
                                  "TLR_dri_id, TLR_past FROM TBL_TYPE_ALARM ORDER BY TLR_id;";
        // For kinds 10 and 101, 1 - TLR_past turns 0 into 1 and 1 into 0. So the migrated file
        // must hold the opposite past flag to the fresh one there, and the same flag everywhere
        // else.
        const std::string flipped = "SELECT TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
                                    "TLR_dri_id, CASE WHEN TLR_id IN (10, 101) THEN 1 - TLR_past ELSE TLR_past END "
                                    "FROM TBL_TYPE_ALARM ORDER BY TLR_id;";
        const QList<QStringList> expectedKinds = newDb.rows(kinds);
        // Pins the reference at 110 kinds, so an empty reference cannot let the next comparison
        // pass.
        QCOMPARE(expectedKinds.size(), 110);
        QCOMPARE(oldDb.rows(flipped), expectedKinds);
        for (const char* table : {"TBL_DRIVER", "TBL_MANUFACTURER", "TBL_FLUID", "TBL_FIELD_TYPE", "TBL_READ_METHOD",
                                  "TBL_USERS", "TBL_READ_CONSUMPTION_STATE", "TBL_READS_ERROR"}) {
            // ORDER BY 1 sorts both files by their first column, so equal tables compare equal row
            // by row.
            const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1;";
            QCOMPARE(oldDb.rows(sql), newDb.rows(sql));
        }

        // The fixture's own rows.
        QCOMPARE(oldDb.rows("SELECT * FROM TBL_ROUNDS WHERE RND_id = 20;"),
                 QList<QStringList>(
                     {{"20", "0", "R20", "Round twenty", "1600000000", "1600000100", "6", "note", "1", "NULL"}}));
        QCOMPARE(oldDb.column("SELECT RMA_id FROM TBL_ROUND_METER_AREA WHERE RMA_id >= 100;"), QStringList({"100"}));
        QCOMPARE(oldDb.column("SELECT RSA_id FROM TBL_ROUND_SUBSCRIBER_AREA WHERE RSA_id >= 100;"),
                 QStringList({"100"}));
        // Every area row of round 10 is still linked to it after the rebuilds.
        QCOMPARE(oldDb.integer("SELECT count(*) FROM TBL_ROUND_METER_AREA WHERE RMA_RND_id = 10;"), 5);
        QCOMPARE(oldDb.rows("SELECT * FROM TBL_GPS_POSITION WHERE GPS_id = 5;"),
                 QList<QStringList>({{"5", "1", "48.85", "2.35", "35", "4", "1700000000", "NULL", "NULL"}}));
        QCOMPARE(oldDb.rows("SELECT * FROM TBL_METER WHERE MTR_id = 2000;"),
                 QList<QStringList>({{"2000", "1599", "2", "5", "Z99ZZ000099", "Z99", "6", "informations", "anomaly",
                                      "note", "1700000200", "1"}}));
        // All 12 meters survive, including the fixture's meter 2000.
        QCOMPARE(oldDb.integer("SELECT count(*) FROM TBL_METER;"), 12);
        QCOMPARE(oldDb.value("SELECT RDS_meter_index FROM TBL_READS WHERE RDS_id = 500;"), QString("1234"));
        QCOMPARE(oldDb.column("SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_id < 1599;"), QStringList({"1590"}));
        // Link ids 1599 to 1609, eleven in all, must still be present after the migration.
        QCOMPARE(oldDb.integer("SELECT count(*) FROM TBL_CLP_MTR_LINK WHERE CML_id BETWEEN 1599 AND 1609;"), 11);
        QCOMPARE(oldDb.integer("SELECT count(*) FROM TBL_RADIO WHERE RDO_read_try_count = 0;"), 11);
    }

    // Step 1 adds a maker only when its code is not there yet.
    void knownMakerIsNotAddedAgain() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        // The maker is inserted into a version 0 build, so step 1 finds its code already there.
        QVERIFY(MigrationFixture::buildVersion0(folder));
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            QVERIFY(db.exec("INSERT INTO TBL_MANUFACTURER (MNF_code, MNF_short_name, MNF_long_name) "
                            "VALUES ('IMT', 'Integra', 'Integra (local)');"));
        }
        QVERIFY(initializeAndClose(folder));
        SqliteFile db(MigrationFixture::databasePath(folder));
        // The local IMT row keeps id 12 and its own long name. Step 1 adds only the three other
        // makers, which take ids 13 to 15 with no second IMT row.
        QCOMPARE(db.rows("SELECT MNF_id, MNF_code, MNF_long_name FROM TBL_MANUFACTURER WHERE MNF_id > 11;"),
                 QList<QStringList>({{"12", "IMT", "Integra (local)"},
                                     {"13", "AXI", "Axioma"},
                                     {"14", "JUJ", "Diehl Metering"},
                                     {"15", "DHW", "Diehl Metering"}}));
    }

    void existingDatabaseWithoutTempFolderKeepsItsData() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(initializeAndClose(folder));
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            QVERIFY(db.exec("INSERT INTO TBL_PARAMETERS (PRM_key, PRM_value) VALUES ('kept', 'yes');"));
        }
        // Only the temp folder is removed. The start must recreate it without treating the
        // existing file as new.
        QVERIFY(QDir(folder + "/temp").removeRecursively());
        // The dump is taken after the removal, so it captures the full content that the second
        // start must leave unchanged.
        const QStringList before = MigrationFixture::dump(folder);

        LogCapture log;
        QVERIFY(initializeAndClose(folder));
        QVERIFY(QFileInfo(folder + "/temp").isDir());
        QVERIFY(log.has("Database is up to date."));
        // No creation message appears, so the existing file was opened rather than replaced.
        QVERIFY(!log.has("Database is ready."));
        QCOMPARE(MigrationFixture::dump(folder), before);
    }
};

TS_TEST(MigrationTest)

#include "tst_migration.moc"
