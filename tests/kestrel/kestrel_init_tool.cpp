// The command-line tool kestrel-init, run as people and simulators run it.

#include "migration/SqliteFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class KestrelInitToolTest : public QObject {
    Q_OBJECT

private:
    // exitCode stays -1 on a timeout or an abnormal exit; both streams are then empty after a
    // timeout.
    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Each run is capped at 60 s. On timeout the process is killed and reaped so it does not
    // outlive the test, and the default Outcome is returned.
    Outcome run(const QStringList& arguments) {
        QProcess process;
        process.start(KESTREL_INIT_TOOL, arguments);
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        // An abnormal exit maps to -1 instead of whatever exitCode() would report.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

private slots:
    void createsThenFindsTheDatabaseUpToDate() {
        QTemporaryDir root;
        // A nested folder that does not exist yet; the first run must succeed on it.
        const QString folder = root.filePath("sim/handheld");
        Outcome first = run({folder});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, folder + "/sorbenne.db is ready (version 13)\n");
        {
            // The block ends this SqliteFile before the tool runs again.
            SqliteFile db(folder + "/sorbenne.db");
            QCOMPARE(db.integer("SELECT SOR_DB_version FROM TBL_SORBENNE_DB;"), 13);
            QVERIFY(db.exec("INSERT INTO TBL_PARAMETERS (PRM_key, PRM_value) VALUES ('kept', 'yes');"));
            // A driver row is deleted and the version set back to 12, so the second run finds an
            // older file to migrate.
            QVERIFY(db.exec("DELETE FROM TBL_DRIVER WHERE DRI_id = 130;"
                            "UPDATE TBL_SORBENNE_DB SET SOR_DB_version = 12;"));
        }
        // An older file is migrated in place, its rows kept.
        Outcome second = run({folder, "--verbose"});
        QCOMPARE(second.exitCode, 0);
        // With --verbose, the migration is reported on stdout.
        QVERIFY(second.out.contains("Database has been updated to version 13."));
        SqliteFile db(folder + "/sorbenne.db");
        QCOMPARE(db.value("SELECT PRM_value FROM TBL_PARAMETERS WHERE PRM_key = 'kept';"), QString("yes"));
    }

    void failureExitsWithTheErrorCode() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        // The "temp" sub-folder exists, so the failure comes from the file's content.
        QVERIFY(QDir().mkpath(folder + "/temp"));
        {
            QFile file(folder + "/sorbenne.db");
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 1500 bytes of plain text, which is not a SQLite file.
            file.write(QByteArray("not a database\n").repeated(100));
        }
        Outcome outcome = run({folder});
        // A failed open exits with 2, writes its message to stderr and leaves stdout empty.
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.err.contains("cannot open the database"));
        QVERIFY(outcome.out.isEmpty());
    }

    void usageError() {
        // No argument and two arguments both give usage code 64, while --help exits with 0.
        QCOMPARE(run({}).exitCode, 64);
        QCOMPARE(run({"a", "b"}).exitCode, 64);
        QCOMPARE(run({"--help"}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(KestrelInitToolTest)

#include "kestrel_init_tool.moc"
