// The manager closes its connection at process exit, after the log's own storage
// would otherwise be gone: the lines must still reach the log file.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

class ExitLoggingTest : public QObject {
    Q_OBJECT

private slots:
    // The probe is a separate program whose path comes from KESTREL_EXIT_PROBE; it takes the log
    // file, then the database folder.
    void destructorLogsAndRunsPostponed() {
        QTemporaryDir dir;
        const QString logFile = dir.filePath("tessaline.log");
        QProcess probe;
        probe.start(KESTREL_EXIT_PROBE, {logFile, dir.path()});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);

        QFile file(logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting on "\n" leaves an empty last element after the final line break. The closing
        // lines are therefore third and second from the end, each still ending in "\r" from the
        // "\r\n" endings.
        QVERIFY(lines.size() >= 4);
        QVERIFY(lines.at(lines.size() - 3).endsWith("  Normal  {DBManager} closing database\r"));
        QVERIFY(lines.at(lines.size() - 2).endsWith("  Normal  {DBManager} Database is close.\r"));

        // The file is reopened read-only after the probe has exited. The row holding 42 exists
        // only if the postponed insert ran during the manager's destruction.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(dir.filePath("sorbenne.db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT x FROM t;", -1, &statement, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(statement, 0), 42);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

QTEST_GUILESS_MAIN(ExitLoggingTest)

#include "exit_logging.moc"
