// Start-ups that fail: each leaves the database as it found it, reports the
// cause in the error code, and a later start works once the cause is gone.

#include "migration/LogCapture.h"
#include "migration/MigrationFixture.h"
#include "migration/SqliteFile.h"

#include "dbmanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "TestRegistry.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace {

// Makes start-ups fail on purpose and checks the error code, the log and what stays on disk.
// Causes include a step that meets a column already present, a link planted where a file is
// expected, a zeroed page, a hidden constraint break, a file that is not a database, unwritable
// folders, a capped file size and removed tables. Byte hashes show a file was left untouched, and
// MigrationFixture dumps show its content was restored. Several tests then remove the cause and
// start again to show the next start succeeds. cleanup closes the shared manager, which some tests
// leave open after a failed initialize.
DBManager& manager() {
    return DBManager::getInstance();
}

// Uses the arguments 0 and true, always closes, and returns only initialize's result.
bool initializeAndClose(const QString& folder) {
    const bool result = manager().initialize(folder.toStdString(), 0, true);
    manager().closeDatabase();
    return result;
}

// The hash of a file's bytes from offset on.
QByteArray fileHash(const QString& path, qint64 offset = 0) {
    // Returns an empty array when the file cannot be opened or the seek fails. The offset lets the
    // damaged-page test skip page 1, whose header a failed repack may rewrite.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Caps the size of every file the process writes, as a full disk would.
class FileSizeLimit {
public:
    // Saves the old limit and the old SIGXFSZ handler so the destructor can restore both. With
    // SIGXFSZ ignored, a write past the cap fails with an error instead of ending the test
    // process. Only the soft limit changes; the hard limit stays.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The previous limit and handler are restored when the scope closes, so later starts in the
    // same process can write normally.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

class MigrationFailureTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and data row, because several tests leave the singleton open after a
    // failed initialize.
    void cleanup() { manager().closeDatabase(); }

    // Step 3 meets a past flag that is already there: its first block (the
    // import date) has been written when its second one fails.
    void failedStepIsUndoneAndTakenAgainLater() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(MigrationFixture::buildVersion(folder, 2));
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            // Adds the past flag that step 3 adds too, so step 3 fails on its second block after
            // the first block has already been written.
            QVERIFY(db.exec("ALTER TABLE TBL_TYPE_ALARM ADD COLUMN TLR_past Boolean NOT NULL DEFAULT 0;"));
        }
        const QStringList before = MigrationFixture::dump(folder);

        {
            LogCapture log;
            QVERIFY(!manager().initialize(folder.toStdString(), 0, true));
            QCOMPARE(manager().getLastError(), int(DBManager::UpdateError));
            // After the failure the manager still reports that it is initialising.
            QVERIFY(manager().isInitialising());
            QVERIFY(log.has("Run update query fail."));
            QVERIFY(log.has("Database restored to version 2."));
            QVERIFY(log.updatedVersions().isEmpty());
            // The manager keeps a working connection on the restored file.
            int version = 0;
            QVERIFY(manager().executeQuery("SELECT SOR_DB_version FROM TBL_SORBENNE_DB", true,
                                           [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); }));
            QCOMPARE(version, 2);
            QVERIFY(manager().closeDatabase());
        }
        QCOMPARE(MigrationFixture::version(folder), 2);
        // The whole dump matches the pre-start one, so the import date written by step 3's first
        // block was rolled back as well.
        QCOMPARE(MigrationFixture::dump(folder), before);
        QVERIFY(!QFile::exists(folder + "/temp/sorbenne.db.step-backup"));
        // Neither the step copy nor a rollback journal is left next to the restored file.
        QVERIFY(!QFile::exists(folder + "/sorbenne.db-journal"));

        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            // Removing the conflicting column lets the next start take step 3 again and go on to
            // 13.
            QVERIFY(db.exec("ALTER TABLE TBL_TYPE_ALARM DROP COLUMN TLR_past;"));
        }
        LogCapture log;
        QVERIFY(initializeAndClose(folder));
        QCOMPARE(log.updatedVersions(), QList<int>({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        QCOMPARE(MigrationFixture::version(folder), 13);
    }

    // In a database folder other accounts may write, a link another account put
    // at the step's copy or at the database itself is never followed: the
    // victim's file stays as it was, and the migration does not go on.
    void aPlantedLinkIsNeverFollowed_data() {
        QTest::addColumn<QString>("place");
        QTest::newRow("the step's copy") << "temp/sorbenne.db.step-backup";
        QTest::newRow("the database") << "sorbenne.db";
    }
    void aPlantedLinkIsNeverFollowed() {
        QFETCH(QString, place);
        // Mode 01777 lets every account write in the folder, while the sticky bit limits removal
        // to each file's owner.
        const support::OtherAccount::SharedFolder shared(01777);
        const support::PlantedPaths planted;
        const QString folder = shared.path();
        QVERIFY(MigrationFixture::buildVersion(folder, 12));
        QCOMPARE(::chmod(QFile::encodeName(folder + "/temp").constData(), 01777), 0);
        // The victim's file is a database of its own, which a migration would change.
        QVERIFY(MigrationFixture::buildVersion(planted.victimFolder() + "/db", 12));
        QVERIFY(QFile::remove(planted.victimFile()) &&
                QFile::copy(planted.victimFolder() + "/db/sorbenne.db", planted.victimFile()));
        QVERIFY(::chmod(QFile::encodeName(planted.victimFile()).constData(), 0666) == 0);
        // In the database case the real file is removed so the planted link takes its place.
        if (place == "sorbenne.db")
            QVERIFY(QFile::remove(folder + "/sorbenne.db"));
        QCOMPARE(planted.plant("link to a file", folder + "/" + place), QString());
        const QByteArray before = planted.victimDigest();
        // The start must fail rather than migrate through the link.
        QVERIFY(!initializeAndClose(folder));
        QCOMPARE(planted.victimDigest(), before);
        // The link must still be a link afterwards, neither replaced nor removed.
        QVERIFY(QFileInfo(folder + "/" + place).isSymLink());
    }

    // A step that fails on the bare connection of a later step is undone too.
    void failureOnReopenedConnectionIsUndone() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(MigrationFixture::buildVersion(folder, 10));
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            // The extra radio column makes step 12 fail after step 11 has succeeded.
            QVERIFY(db.exec("ALTER TABLE TBL_RADIO ADD COLUMN RDO_mbus_version Text;"));
        }
        LogCapture log;
        QVERIFY(!initializeAndClose(folder));
        QCOMPARE(manager().getLastError(), int(DBManager::UpdateError));
        QCOMPARE(log.updatedVersions(), QList<int>({11}));
        // The restore goes back only to the state before the failing step, version 11, not to the
        // stored 10.
        QVERIFY(log.has("Database restored to version 11."));
        QCOMPARE(MigrationFixture::version(folder), 11);
        SqliteFile db(MigrationFixture::databasePath(folder));
        // Step 12's radio column and driver 131 are absent, while alarm kind 106 is still present.
        QVERIFY(!db.exec("SELECT RDO_decryptKey2 FROM TBL_RADIO;"));
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_DRIVER WHERE DRI_id = 131;"), 0);
        QCOMPARE(db.integer("SELECT count(*) FROM TBL_TYPE_ALARM WHERE TLR_id = 106;"), 1);
    }

    // A damaged page makes the check statement itself fail; a broken constraint
    // (which a repack carries over) is reported as rows by a statement that
    // succeeds. Both fail the database, and neither file is replaced.
    void corruptFileFailsTheIntegrityCheckAndIsKept_data() {
        QTest::addColumn<bool>("damagedPage");
        QTest::addColumn<bool>("problemsReported");
        QTest::newRow("damaged page") << true << false;
        QTest::newRow("broken constraint") << false << true;
    }
    void corruptFileFailsTheIntegrityCheckAndIsKept() {
        QFETCH(bool, damagedPage);
        QFETCH(bool, problemsReported);
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(initializeAndClose(folder));
        const QString path = MigrationFixture::databasePath(folder);
        int pageSize = 0;
        if (damagedPage) {
            int page = 0;
            {
                SqliteFile db(path);
                // printf('%.200c', 'v') repeats 'v' 200 times. 3000 such rows spread the table
                // over many leaf pages, and dbstat reports the highest one.
                QVERIFY(db.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                                "INSERT INTO TBL_PARAMETERS (PRM_key, PRM_value) "
                                "SELECT 'key' || x, printf('%.200c', 'v') FROM n;"));
                page =
                    db.integer("SELECT max(pageno) FROM dbstat WHERE name = 'TBL_PARAMETERS' AND pagetype = 'leaf';");
                pageSize = db.integer("PRAGMA page_size;");
            }
            // Page 1 holds the file header and schema root, so the zeroed page must lie beyond
            // them.
            QVERIFY(page > 2);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page N starts at byte (N - 1) * pageSize.
            QVERIFY(file.seek(qint64(page - 1) * pageSize));
            QCOMPARE(file.write(QByteArray(pageSize, '\0')), qint64(pageSize));
        } else {
            // A row that breaks NOT NULL, written while the table did not declare it.
            QString original;
            {
                SqliteFile db(path);
                original = db.value("SELECT sql FROM sqlite_master WHERE name = 'TBL_CLP_TAG';");
                QVERIFY(original.contains("NOT NULL"));
                // With NOT NULL removed from the stored definition, the next connection accepts a
                // NULL code.
                QVERIFY(db.exec("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = "
                                "replace(sql, 'NOT NULL', '') WHERE name = 'TBL_CLP_TAG';"));
            }
            {
                // A new connection reads the edited schema, which the connection that changed it
                // may not have reloaded.
                SqliteFile db(path);
                QVERIFY(db.exec("INSERT INTO TBL_CLP_TAG (CPG_code) VALUES (NULL);"));
            }
            SqliteFile db(path);
            // Puts the original definition back, doubling its quotes for the SQL literal, so the
            // file again declares NOT NULL while holding a NULL row.
            QVERIFY(db.exec("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = '" +
                            original.replace("'", "''").toStdString() + "' WHERE name = 'TBL_CLP_TAG';"));
        }
        // In the damaged-page case the hash skips page 1. In the other case pageSize is still 0,
        // and this hash is not compared.
        const QByteArray hash = fileHash(path, pageSize);

        LogCapture log;
        QVERIFY(!initializeAndClose(folder));
        QCOMPARE(manager().getLastError(), int(DBManager::IntegrityError));
        QVERIFY(log.has("Database integrity check failure."));
        if (problemsReported)
            QVERIFY2(log.has("Integrity problem: NULL value in TBL_CLP_TAG.CPG_code"),
                     qPrintable(log.lines().join('\n')));
        QVERIFY(QFile::exists(path));
        // The failed repack may count a change in the header; every page after it stays.
        if (damagedPage)
            QCOMPARE(fileHash(path, pageSize), hash);
        else
            QVERIFY(SqliteFile(path).column("SELECT typeof(CPG_code) FROM TBL_CLP_TAG;").contains("null"));
    }

    void fileThatIsNotADatabaseIsKept() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(QDir().mkpath(folder + "/temp"));
        const QString path = MigrationFixture::databasePath(folder);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 200 copies of a text line make a file that does not begin with an SQLite header.
            file.write(QByteArray("round notes, not a database\n").repeated(200));
        }
        const QByteArray hash = fileHash(path);
        QVERIFY(!initializeAndClose(folder));
        QCOMPARE(manager().getLastError(), int(DBManager::OpenError));
        // The bytes are unchanged, so opening the file did not rewrite or replace it.
        QCOMPARE(fileHash(path), hash);
    }

    void readOnlyFolder() {
        QTemporaryDir root;
        QString folder = root.filePath("readonly");
        if (geteuid() == 0) {
            // Permissions do not stop the super-user; the process file system does.
            folder = "/proc";
        } else {
            QVERIFY(QDir().mkpath(folder));
            // Read and execute for the owner only, so the temp folder cannot be created inside.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        LogCapture log;
        QVERIFY(!initializeAndClose(folder));
        QCOMPARE(manager().getLastError(), int(DBManager::FolderError));
        QVERIFY(log.has("Cannot create temp database folder."));
        // No database file may be created when the folder step fails.
        QVERIFY(!QFile::exists(MigrationFixture::databasePath(folder)));
        // Write permission is given back so QTemporaryDir can delete the folder.
        if (folder != "/proc")
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void emptyWorkPath() {
        LogCapture log;
        // An empty path fails at folder creation and leaves the manager initialising.
        QVERIFY(!manager().initialize(std::string(), 0, true));
        QCOMPARE(manager().getLastError(), int(DBManager::FolderError));
        QVERIFY(manager().isInitialising());
        QVERIFY(log.has("Cannot create database folder."));
    }

    // A creation that stops half-way (here: the file may not grow) leaves no
    // file behind, so the next start creates the database afresh.
    void halfMadeDatabaseIsRemoved() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        LogCapture log;
        {
            // The 128 KiB cap holds only inside this block; the destructor lifts it before the
            // second start.
            FileSizeLimit limit(128 * 1024);
            QVERIFY(!initializeAndClose(folder));
        }
        QCOMPARE(manager().getLastError(), int(DBManager::CreateError));
        QVERIFY(log.has("Run create query fail."));
        // The half-written file is removed, so the retry does not find a database it cannot use.
        QVERIFY(!QFile::exists(MigrationFixture::databasePath(folder)));

        log.clear();
        // The second start creates the file afresh, logs the creation and migrates it to 13.
        QVERIFY(initializeAndClose(folder));
        QVERIFY(log.has("Database is ready."));
        QCOMPARE(MigrationFixture::version(folder), 13);
    }

    void missingTableOrColumn_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("message");
        // Dropping a table that the structure check joins is reported as missing tables.
        QTest::newRow("table of the join")
            << "DROP TABLE TBL_UNMOUT_RADIO;" << false << "Database structure error (table(s) missing).";
        // Dropping a table outside that join is reported as missing fields instead.
        QTest::newRow("table outside the join")
            << "DROP TABLE TBL_DRIVER;" << false << "Database structure error (field(s) missing).";
        QTest::newRow("checked column") << "ALTER TABLE TBL_PARAMETERS RENAME COLUMN PRM_value TO PRM_text;" << false
                                        << "Database structure error (field(s) missing).";
        // Rebuilds TBL_METER from the listed columns only, by copy, drop and rename. The start
        // still passes, so any column this drops is not one the structure check looks for.
        QTest::newRow("unchecked column")
            << "CREATE TABLE M (MTR_id Integer NOT NULL PRIMARY KEY AUTOINCREMENT, MTR_MMD_id Integer NOT NULL, "
               "MTR_MTG_id Integer NOT NULL, MTR_serial_number Text NOT NULL, MTR_revised_serial_number Text, "
               "MTR_revised_wheels Integer, MTR_informations Text, MTR_anomaly Text, MTR_note Text, "
               "MTR_update_date DateTime, MTR_update_USR_id Integer);"
               "INSERT INTO M SELECT MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_serial_number, "
               "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
               "MTR_update_date, MTR_update_USR_id FROM TBL_METER; DROP TABLE TBL_METER; "
               "ALTER TABLE M RENAME TO TBL_METER;"
            << true << QString();
    }
    void missingTableOrColumn() {
        QFETCH(QString, change);
        QFETCH(bool, passes);
        QFETCH(QString, message);
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(initializeAndClose(folder));
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            // On failure the connection's error text is shown, so a broken change does not look
            // like a manager fault.
            QVERIFY2(db.exec(change.toStdString()), qPrintable(db.lastError()));
        }
        LogCapture log;
        QCOMPARE(initializeAndClose(folder), passes);
        if (!passes) {
            QCOMPARE(manager().getLastError(), int(DBManager::StructureError));
            QVERIFY(log.has(message));
        }
    }

    void updateOutsideInitialisationIsRefused() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        // The manager is left open after a successful start so updateDatabase is called outside
        // initialize; cleanup closes it afterwards.
        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        LogCapture log;
        QVERIFY(!manager().updateDatabase(0, true));
        QVERIFY(log.has("Cannot update database outside the initialisation process"));
    }
};

TS_TEST(MigrationFailureTest)

#include "tst_migration_failures.moc"
