#include "KestrelTestSupport.h"

#include <QtTest>

#include "TestRegistry.h"

#include <string>

using namespace kestrel_test;

namespace {
// Every test acts on this same instance, so a connection, path or queue left by one test would
// reach the next unless replaced.
DBManager& db() {
    return DBManager::getInstance();
}
} // namespace

// The connection's settings, and opening and closing.
class DBManagerConnectionTest : public QObject {
    Q_OBJECT

private slots:
    // Qt calls init before each test function and cleanupTestCase after the last one, so no
    // connection or path carries over into another test or another class.
    void init() { DBManagerTestAccess::reset(); }
    void cleanupTestCase() { DBManagerTestAccess::reset(); }

    // As the tests below show, openDatabase's second argument turns on the temp-folder setting and
    // its third asks for a repack; here the setting is on and there is no repack.
    void settingsAfterOpen() {
        QTemporaryDir dir;
        LogCapture log;
        const QString path = makeDatabaseFolder(dir, "db");
        DBManagerTestAccess::prepare(path.toStdString());
        QVERIFY(db().openDatabase(0, true, false));
        QVERIFY(QFile::exists(path + "/sorbenne.db"));

        // SQLite reports synchronous OFF as 0, temp_store FILE as 1 and auto_vacuum FULL as 1, so
        // these are the numeric forms of the settings the manager applies.
        QCOMPARE(scalar("PRAGMA synchronous;"), QString("0"));
        QCOMPARE(scalar("PRAGMA journal_mode;"), QString("off"));
        QCOMPARE(scalar("PRAGMA cache_size;"), QString("10000"));
        QCOMPARE(scalar("PRAGMA locking_mode;"), QString("exclusive"));
        QCOMPARE(scalar("PRAGMA temp_store;"), QString("1"));
        QCOMPARE(scalar("PRAGMA auto_vacuum;"), QString("1"));
        // openFailures shows that this setting fails when the temp folder is absent, so the folder
        // made by makeDatabaseFolder must already hold it.
        QCOMPARE(scalar("PRAGMA temp_store_directory;"), path + "/temp");
        // Without a repack, exactly one normal line is logged when the database opens.
        QCOMPARE(log.lines("Normal"), QStringList{"Database is open."});
        QVERIFY(log.lines("Critical").isEmpty());
    }

    void withoutTempFolderSetting() {
        QTemporaryDir dir;
        DBManagerTestAccess::prepare(dir.path().toStdString());
        // SQLITE_OPEN_NOMUTEX goes in as the open flags and the temp setting is off; the journal
        // mode is still applied, so it does not depend on that setting.
        QVERIFY(db().openDatabase(SQLITE_OPEN_NOMUTEX, false, false));
        QCOMPARE(scalar("PRAGMA journal_mode;"), QString("off"));
    }

    // The folder name reaches SQL as a literal: a quote in it neither breaks the
    // setting nor changes the statement.
    void tempFolderNameIsQuoted_data() {
        QTest::addColumn<QString>("name");
        // Each name reaches the temp_store_directory statement: a lone quote, a quote followed by
        // a whole statement, an already doubled quote that must be doubled again rather than
        // collapsed, and a percent sign before a digit that a formatting step could take for a
        // placeholder.
        QTest::newRow("apostrophe") << "o'neil";
        QTest::newRow("statement") << "x'; CREATE TABLE injected(a); --";
        QTest::newRow("doubled") << "a''b";
        QTest::newRow("percent") << "50%1 off";
    }
    void tempFolderNameIsQuoted() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = makeDatabaseFolder(dir, name);
        DBManagerTestAccess::prepare(path.toStdString());
        QVERIFY(db().openDatabase(0, true, false));
        // The reported directory must equal the real path character for character, so the quotes
        // were neither dropped nor doubled in the stored value.
        QCOMPARE(scalar("PRAGMA temp_store_directory;"), path + "/temp");
        // An empty sqlite_master proves the injected CREATE TABLE never ran.
        QCOMPARE(count("SELECT count(*) FROM sqlite_master;"), 0LL);
    }

    void openFailures() {
        QTemporaryDir dir;
        LogCapture log;

        // The parent folder of this path does not exist, so SQLite cannot create the file and no
        // connection handle is kept.
        DBManagerTestAccess::prepare(dir.filePath("missing/deeper").toStdString());
        QVERIFY(!db().openDatabase(0, false, false));
        QVERIFY(!DBManagerTestAccess::connection());
        QCOMPARE(log.lines("Critical"), QStringList{"Error openning database: unable to open database file"});

        // The temp-folder setting names a folder that does not exist.
        log.clear();
        // The folder exists but has no temp subfolder, so opening succeeds and only the
        // configuration step fails; the connection is still dropped rather than kept
        // half-configured.
        DBManagerTestAccess::prepare(dir.path().toStdString());
        QVERIFY(!db().openDatabase(0, true, false));
        QVERIFY(!DBManagerTestAccess::connection());
        QVERIFY(log.lines("Critical").contains("Error configuring database: not a writable directory"));
        // Nothing that needs the connection crashes afterwards.
        QVERIFY(!db().executeSimpleQuery("SELECT 1;"));
        QVERIFY(!db().executeQuery("SELECT 1;", false, {}));
        QVERIFY(log.lines("Critical").contains("SQL Error: no open database connection"));
        // Closing with nothing open succeeds, and none of these failures set the last-error code.
        QVERIFY(db().closeDatabase());
        QCOMPARE(db().getLastError(), int(DBManager::NoError));
    }

    // A second open is refused and the first handle stays in place and keeps working.
    void secondOpenIsRefused() {
        QTemporaryDir dir;
        DBManagerTestAccess::prepare(dir.path().toStdString());
        QVERIFY(db().openDatabase(0, false, false));
        sqlite3* first = DBManagerTestAccess::connection();
        QVERIFY(!db().openDatabase(0, false, false));
        QCOMPARE(DBManagerTestAccess::connection(), first);
        QVERIFY(db().executeSimpleQuery("CREATE TABLE t(x);"));
    }

    void repackIsLogged() {
        QTemporaryDir dir;
        LogCapture log;
        DBManagerTestAccess::prepare(dir.path().toStdString());
        QVERIFY(db().openDatabase(0, false, true));
        // The repack line comes before the open line, so the repack runs as part of opening.
        QCOMPARE(log.lines("Normal"), (QStringList{"Database repack succeed", "Database is open."}));
    }

    // Both closes return true, but only the first logs the close line, so that line marks a real
    // close of an open handle.
    void closeTwice() {
        QTemporaryDir dir;
        LogCapture log;
        DBManagerTestAccess::prepare(dir.path().toStdString());
        QVERIFY(db().openDatabase(0, false, false));
        log.clear();
        QVERIFY(db().closeDatabase());
        QVERIFY(!DBManagerTestAccess::connection());
        QVERIFY(db().closeDatabase());
        QCOMPARE(log.lines("Normal"), (QStringList{"closing database", "Database is close.", "closing database"}));
        // The file was closed: another connection may write to it.
        sqlite3* other = nullptr;
        // The connection ran in exclusive locking mode (see settingsAfterOpen), so another
        // connection can only write once the manager's handle is really closed.
        QCOMPARE(sqlite3_open(dir.filePath("sorbenne.db").toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "CREATE TABLE t(x);", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
};

// Statements, scripts, postponed statements and transactions on an open database.
class DBManagerStatementTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of this class; init makes a new numbered subfolder in it for every test
    // function and data row, so each starts from its own database.
    QTemporaryDir m_dir;

private slots:
    void init() {
        DBManagerTestAccess::prepare(makeDatabaseFolder(m_dir, QString::number(++m_round)).toStdString());
        QVERIFY(db().openDatabase(0, true, false));
        // Table t with rows 1, 2 and 3 is what every test below counts against; calls uses an
        // AUTOINCREMENT id so ORDER BY id gives insertion order.
        QVERIFY(db().executeSimpleQuery("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1), (2), (3);"
                                        "CREATE TABLE calls(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"));
    }
    void cleanupTestCase() { DBManagerTestAccess::reset(); }

    // Columns: the statement, whether an empty result counts as failure, the expected return
    // value, the first-column values the callback receives and the expected critical log lines.
    void executeQuery_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("noRowsIsFailure");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("critical");

        const QStringList none;
        QTest::newRow("no rows") << "SELECT x FROM t WHERE x > 5;" << false << true << none << none;
        // With the flag set, an empty result returns false but logs nothing, unlike a real SQL
        // error.
        QTest::newRow("no rows is failure") << "SELECT x FROM t WHERE x > 5;" << true << false << none << none;
        QTest::newRow("rows") << "SELECT x FROM t ORDER BY x;" << false << true << QStringList{"1", "2", "3"} << none;
        QTest::newRow("rows, no rows is failure")
            << "SELECT x FROM t WHERE x = 2;" << true << true << QStringList{"2"} << none;
        QTest::newRow("two statements: only the first runs")
            << "SELECT count(*) FROM t; DELETE FROM t;" << false << true << QStringList{"3"} << none;
        QTest::newRow("syntax error") << "SELEC x FROM t;" << false << false << none
                                      << QStringList{"SQL Query failed:\nSELEC x FROM t;",
                                                     "SQL Error: near \"SELEC\": syntax error"};
        QTest::newRow("missing table") << "SELECT * FROM nowhere;" << false << false << none
                                       << QStringList{"SQL Query failed:\nSELECT * FROM nowhere;",
                                                      "SQL Error: no such table: nowhere"};
        // Text with only whitespace holds no statement and fails, whereas executeSimpleQuery
        // accepts an empty script.
        QTest::newRow("no statement") << "  " << false << false << none
                                      << QStringList{"SQL Query failed:\n  ", "SQL Error: no statement in the text"};
        // A statement that breaks after some rows has not given its whole result.
        QTest::newRow("error after rows")
            << "SELECT CASE WHEN x < 3 THEN x ELSE NULL REGEXP 'a' END FROM t;" << false << false
            << QStringList{"1", "2"}
            << QStringList{"SQL Query failed:\nSELECT CASE WHEN x < ? THEN x ELSE NULL REGEXP ? END FROM t;",
                           "SQL Error: SQL function regexp() called with invalid arguments.\n"};
    }
    // In the error-after-rows case, rows 1 and 2 reach the callback before row 3 fails, and the
    // logged statement shows 3 and 'a' replaced by ?, so literals never reach the log.
    void executeQuery() {
        QFETCH(QString, sql);
        QFETCH(bool, noRowsIsFailure);
        QFETCH(bool, result);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, critical);
        LogCapture log;
        QStringList seen;
        // The callback records the first column of each row it receives, so comparing with the
        // expected list also shows which rows were delivered before a failure.
        QCOMPARE(db().executeQuery(sql.toStdString(), noRowsIsFailure,
                                   [&seen](sqlite3_stmt* statement) { seen << columnText(statement, 0); }),
                 result);
        QCOMPARE(seen, rows);
        QCOMPARE(log.lines("Critical"), critical);
        // t must still hold its 3 rows after every case, so no case ran a statement beyond the
        // first.
        QCOMPARE(count("SELECT count(*) FROM t;"), 3LL);
    }

    // Both an empty braced callback and a default-constructed RowCallback are accepted; the rows
    // are stepped through and the call succeeds.
    void emptyCallbackStepsThrough() {
        QVERIFY(db().executeQuery("SELECT x FROM t;", true, {}));
        QVERIFY(db().executeQuery("SELECT x FROM t;", false, DBManager::RowCallback()));
    }

    // The callback runs without the lock, so it may write through the manager.
    void reentrantCallback() {
        int calls = 0;
        QVERIFY(db().executeQuery("SELECT x FROM t ORDER BY x;", true, [&calls](sqlite3_stmt* statement) {
            ++calls;
            const std::string insert =
                "INSERT INTO calls(v) VALUES (" + std::to_string(sqlite3_column_int(statement, 0)) + ");";
            // Each callback call inserts into calls and runs another query while the outer SELECT
            // on t is still stepping; the three calls and the values 1, 2, 3 in order show the
            // outer query was not disturbed.
            QVERIFY(db().executeSimpleQuery(insert.c_str()));
            QVERIFY(db().executeQuery("SELECT count(*) FROM calls;", true, {}));
        }));
        QCOMPARE(calls, 3);
        QCOMPARE(rows("SELECT v FROM calls ORDER BY id;"), (QStringList{"1", "2", "3"}));
    }

    void callbackExceptionReleasesStatement() {
        bool thrown = false;
        try {
            // The exception is not swallowed inside executeQuery; it reaches this catch block.
            db().executeQuery("SELECT x FROM t;", false, [](sqlite3_stmt*) { throw std::runtime_error("stop"); });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        // A statement left behind would keep the close pending.
        QVERIFY(db().closeDatabase());
        QVERIFY(!DBManagerTestAccess::connection());
    }

    // Columns: the script, the expected return value, the row count of t afterwards and the
    // expected critical lines.
    void executeSimpleQuery_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("result");
        QTest::addColumn<long long>("rowsAfter");
        QTest::addColumn<QStringList>("critical");
        const QStringList none;
        QTest::newRow("script") << "INSERT INTO t VALUES (4); INSERT INTO t VALUES (5);" << true << 5LL << none;
        QTest::newRow("rows discarded") << "SELECT x FROM t;" << true << 3LL << none;
        // The first insert stays (4 rows) and the third never runs: the script stops at the
        // failing statement and nothing rolls back what already ran.
        QTest::newRow("stops at the failing statement")
            << "INSERT INTO t VALUES (4); INSERT INTO nowhere VALUES (5); INSERT INTO t VALUES (6);" << false << 4LL
            << QStringList{"SQL Query failed:\nINSERT INTO t VALUES (?); INSERT INTO nowhere VALUES (?); INSERT INTO t "
                           "VALUES (?);",
                           "SQL Error: no such table: nowhere"};
        // An empty script succeeds and changes nothing.
        QTest::newRow("empty") << "" << true << 3LL << none;
    }
    void executeSimpleQuery() {
        QFETCH(QString, sql);
        QFETCH(bool, result);
        QFETCH(long long, rowsAfter);
        QFETCH(QStringList, critical);
        LogCapture log;
        QCOMPARE(db().executeSimpleQuery(sql.toUtf8().constData()), result);
        QCOMPARE(log.lines("Critical"), critical);
        QCOMPARE(count("SELECT count(*) FROM t;"), rowsAfter);
    }

    // Failing statements may carry keys or passwords: the log shows their shape only.
    void failingStatementsHideValues() {
        LogCapture log;
        // Neither table exists in this test database, so both statements fail and their text is
        // logged.
        QVERIFY(!db().executeSimpleQuery("UPDATE TBL_RADIO SET RDO_decryptKey = '00112233445566778899AABBCCDDEEFF';"));
        QVERIFY(
            !db().executeQuery("SELECT * FROM TBL_USERS WHERE USR_password = 'hunter2' AND USR_id = 4711;", false, {}));
        const QString text = log.text();
        QVERIFY(!text.contains("00112233445566778899AABBCCDDEEFF"));
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(!text.contains("4711"));
        // Each failure logs two critical lines, the statement and then the SQL error, so the
        // second statement's line is at index 2.
        QCOMPARE(log.lines("Critical").at(0), QString("SQL Query failed:\nUPDATE TBL_RADIO SET RDO_decryptKey = ?;"));
        QCOMPARE(log.lines("Critical").at(2),
                 QString("SQL Query failed:\nSELECT * FROM TBL_USERS WHERE USR_password = ? AND USR_id = ?;"));
    }

    // Queued statements do not run until executePostponedQuerys; running them empties the queue,
    // and running an empty queue still returns true.
    void postponedQueries() {
        db().postponedQuery("INSERT INTO calls(v) VALUES ('first');");
        db().postponedQuery("INSERT INTO calls(v) VALUES ('second');");
        QCOMPARE(DBManagerTestAccess::postponedCount(), std::size_t(2));
        QCOMPARE(count("SELECT count(*) FROM calls;"), 0LL);
        QVERIFY(db().executePostponedQuerys());
        QCOMPARE(DBManagerTestAccess::postponedCount(), std::size_t(0));
        QCOMPARE(rows("SELECT v FROM calls ORDER BY id;"), (QStringList{"first", "second"}));
        QVERIFY(db().executePostponedQuerys());
    }

    // The return value reflects only the last queued statement, a failure does not stop the ones
    // after it, and each failing statement logs one failure line.
    void postponedResultIsTheLastOne_data() {
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("fatalCalls");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("failing first, good last")
            << QStringList{"INSERT INTO nowhere VALUES (1);", "INSERT INTO calls(v) VALUES ('b');"} << true << 1
            << QStringList{"b"};
        QTest::newRow("good first, failing last")
            << QStringList{"INSERT INTO calls(v) VALUES ('a');", "INSERT INTO nowhere VALUES (1);"} << false << 1
            << QStringList{"a"};
        QTest::newRow("both failing") << QStringList{"BAD;", "WORSE;"} << false << 2 << QStringList{};
    }
    void postponedResultIsTheLastOne() {
        QFETCH(QStringList, queries);
        QFETCH(bool, result);
        QFETCH(int, fatalCalls);
        QFETCH(QStringList, written);
        LogCapture log;
        for (const QString& query : queries)
            db().postponedQuery(query.toStdString());
        QCOMPARE(db().executePostponedQuerys(), result);
        // The queue is emptied whether or not its statements failed.
        QCOMPARE(DBManagerTestAccess::postponedCount(), std::size_t(0));
        QCOMPARE(log.text().count("executeSimpleQuery failed"), fatalCalls);
        QCOMPARE(rows("SELECT v FROM calls ORDER BY id;"), written);
    }

    // Closing runs the queued statement first; reopening the same folder shows its row was written
    // to the file.
    void closeRunsPostponedQueries() {
        db().postponedQuery("INSERT INTO calls(v) VALUES ('late');");
        QVERIFY(db().closeDatabase());
        QCOMPARE(DBManagerTestAccess::postponedCount(), std::size_t(0));
        QVERIFY(db().openDatabase(0, true, false));
        QCOMPARE(rows("SELECT v FROM calls;"), QStringList{"late"});
    }

    // Rollback discards the insert and endTransaction commits it; after that, ending or rolling
    // back with no transaction open fails, and a nested begin is refused while the outer
    // transaction stays open for its rollback.
    void transactions() {
        QVERIFY(db().beginTransaction());
        QVERIFY(db().executeSimpleQuery("INSERT INTO t VALUES (10);"));
        QVERIFY(db().rollbackTransaction());
        QCOMPARE(count("SELECT count(*) FROM t;"), 3LL);

        QVERIFY(db().beginTransaction());
        QVERIFY(db().executeSimpleQuery("INSERT INTO t VALUES (10);"));
        QVERIFY(db().endTransaction());
        QCOMPARE(count("SELECT count(*) FROM t;"), 4LL);

        LogCapture log;
        QVERIFY(!db().endTransaction());
        QVERIFY(!db().rollbackTransaction());
        QVERIFY(db().beginTransaction());
        QVERIFY(!db().beginTransaction());
        QVERIFY(db().rollbackTransaction());
    }

    // The pattern must match the whole text, so 'b' does not match 'abc' while '.*b.*' does;
    // patterns use ECMAScript syntax such as \d and back-references.
    void regexp_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("part of the text") << "SELECT 'abc' REGEXP 'b';"
                                          << "0"
                                          << "";
        QTest::newRow("whole text") << "SELECT 'abc' REGEXP '.*b.*';"
                                    << "1"
                                    << "";
        QTest::newRow("case-sensitive") << "SELECT 'ABC' REGEXP 'abc';"
                                        << "0"
                                        << "";
        QTest::newRow("ecmascript class") << "SELECT 'A01AA000001' REGEXP '[A-Z]\\d{2}[A-Z]{2}\\d{6}';"
                                          << "1"
                                          << "";
        // The function form takes the pattern first and the text second, as SQLite does when it
        // rewrites X REGEXP Y into regexp(Y, X).
        QTest::newRow("function form") << "SELECT regexp('a+', 'aaa');"
                                       << "1"
                                       << "";
        QTest::newRow("back-reference") << "SELECT 'abab' REGEXP '(ab)\\1';"
                                        << "1"
                                        << "";
        QTest::newRow("empty pattern") << "SELECT '' REGEXP '';"
                                       << "1"
                                       << "";
        QTest::newRow("null text") << "SELECT NULL REGEXP 'a';"
                                   << ""
                                   << "SQL function regexp() called with invalid arguments.\n";
        QTest::newRow("null pattern") << "SELECT 'a' REGEXP NULL;"
                                      << ""
                                      << "SQL function regexp() called with invalid arguments.\n";
        QTest::newRow("invalid pattern") << "SELECT 'a' REGEXP 'a(';"
                                         << ""
                                         << "SQL function regexp(): invalid pattern: ";
        QTest::newRow("invalid repeat") << "SELECT 'a' REGEXP '*a';"
                                        << ""
                                        << "SQL function regexp(): invalid pattern: ";
        // hex(zeroblob(5000)) gives 10000 zero characters, that is 5000 pairs of '00', so the
        // pattern is 5000 opening brackets, an 'a' and 5000 closing brackets.
        QTest::newRow("deep nesting") << "SELECT 'a' REGEXP (replace(hex(zeroblob(5000)), '00', '(') || 'a' || "
                                         "replace(hex(zeroblob(5000)), '00', ')'));"
                                      << ""
                                      << "SQL function regexp(): pattern nested too deeply.";
        // Long texts must not exhaust the stack, whatever the pattern.
        QTest::newRow("long text") << "SELECT replace(hex(zeroblob(500000)), '00', 'ab') REGEXP '(ab|cd)*';"
                                   << "1"
                                   << "";
        // hex(zeroblob(500000)) gives 500000 pairs of '00': the row above builds 'ab' 500000
        // times, one million characters, and this row builds 500000 'a' followed by 'b', which
        // '(a|b)*a' cannot match because the text ends in 'b'.
        QTest::newRow("long text, no match") << "SELECT (replace(hex(zeroblob(500000)), '00', 'a') || 'b') REGEXP "
                                                "'(a|b)*a';"
                                             << "0"
                                             << "";
        // With back-references the long text is refused with an error instead of being matched.
        QTest::newRow("long text, back-reference")
            << "SELECT replace(hex(zeroblob(500000)), '00', 'a') REGEXP '(a)\\1*';"
            << ""
            << "SQL function regexp(): text too long for a pattern with back-references.";
    }
    void regexp() {
        QFETCH(QString, sql);
        QFETCH(QString, result);
        QFETCH(QString, error);
        LogCapture log;
        bool ok = false;
        const QStringList found = rows(sql.toStdString(), &ok);
        // ok is true exactly when no error is expected.
        QCOMPARE(ok, error.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(found, QStringList{result});
        } else {
            const QStringList critical = log.lines("Critical");
            QCOMPARE(critical.size(), 2);
            // Only the start is compared because the invalid-pattern message goes on with text
            // from the regex library after the fixed prefix.
            QVERIFY2(critical.at(1).startsWith("SQL Error: " + error), qPrintable(critical.at(1)));
        }
    }

    void regexpInWhereClause() {
        // Used in a WHERE clause, the one-character texts "1" and "3" match '[13]' and "2" does
        // not.
        QCOMPARE(rows("SELECT x FROM t WHERE CAST(x AS TEXT) REGEXP '[13]' ORDER BY x;"), (QStringList{"1", "3"}));
    }

private:
    // Counts init calls so that each test function and data row gets a new subfolder name.
    int m_round = 0;
};

// Folder checks and the last-error code.
class DBManagerFolderTest : public QObject {
    Q_OBJECT

private slots:
    void init() { DBManagerTestAccess::reset(); }
    void cleanupTestCase() { DBManagerTestAccess::reset(); }

    // The layout words decide what is created: "folder" makes the folder, "+temp" the temp folder
    // unless it is "tempfile", "tempfile" a plain file named temp, "+file" an empty database file
    // and "dbdir" a folder named like the database file; an empty layout leaves the path empty.
    void checks_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("temp");
        QTest::addColumn<bool>("file");
        QTest::newRow("nothing") << "missing" << false << false << false;
        QTest::newRow("empty folder") << "folder" << true << false << false;
        QTest::newRow("temp only") << "folder+temp" << true << true << false;
        QTest::newRow("file only") << "folder+file" << true << false << true;
        QTest::newRow("complete") << "folder+temp+file" << true << true << true;
        // A folder with the database file's name does not count as the file, and a plain file
        // named temp does not count as the temp folder, so the checks test the kind of entry, not
        // only its existence.
        QTest::newRow("file is a folder") << "folder+dbdir" << true << false << false;
        QTest::newRow("temp is a file") << "folder+tempfile" << true << false << false;
        QTest::newRow("empty path") << "" << false << false << false;
    }
    void checks() {
        QFETCH(QString, layout);
        QFETCH(bool, folder);
        QFETCH(bool, temp);
        QFETCH(bool, file);
        QTemporaryDir dir;
        const QString path = layout.isEmpty() ? QString() : dir.filePath("db");
        if (layout.contains("folder"))
            QDir().mkpath(path);
        if (layout.contains("+temp") && !layout.contains("tempfile"))
            QDir().mkpath(path + "/temp");
        if (layout.contains("tempfile"))
            QFile(path + "/temp").open(QIODevice::WriteOnly);
        if (layout.contains("+file"))
            QFile(path + "/sorbenne.db").open(QIODevice::WriteOnly);
        if (layout.contains("dbdir"))
            QDir().mkpath(path + "/sorbenne.db");
        LogCapture log;
        DBManagerTestAccess::setWorkPath(path.toStdString());
        QCOMPARE(db().checkDatabaseFolderExist(), folder);
        QCOMPARE(db().checkTempDatabaseFolderExist(), temp);
        QCOMPARE(db().checkDatabaseFileExist(), file);
        // None of the three checks logs anything, whatever it finds.
        QVERIFY(log.text().isEmpty());
    }

    void createFolders() {
        QTemporaryDir dir;
        LogCapture log;
        const QString path = dir.filePath("db");
        DBManagerTestAccess::setWorkPath(path.toStdString());
        // The folder does not exist yet; creating it and then its temp subfolder both succeed and
        // leave the error code at NoError.
        QVERIFY(db().createDatabaseFolder());
        QVERIFY(db().createTempDatabaseFolder());
        QVERIFY(QFileInfo(path + "/temp").isDir());
        QCOMPARE(db().getLastError(), int(DBManager::NoError));
        QVERIFY(log.lines("Critical").isEmpty());
    }

    // No work path was set after the reset, so neither folder is created, no error code is set and
    // nothing is logged.
    void emptyPathCreatesNothing() {
        LogCapture log;
        QVERIFY(!db().createDatabaseFolder());
        QVERIFY(!db().createTempDatabaseFolder());
        QCOMPARE(db().getLastError(), int(DBManager::NoError));
        QVERIFY(log.text().isEmpty());
    }

    void folderFailuresAndStickyCode() {
        QTemporaryDir dir;
        LogCapture log;
        const QString missing = dir.filePath("a/b");
        DBManagerTestAccess::setWorkPath(missing.toStdString());
        // The parent "a" does not exist and the folder is not created, which sets FolderError.
        QVERIFY(!db().createDatabaseFolder());
        QCOMPARE(db().getLastError(), int(DBManager::FolderError));
        QVERIFY(!db().createTempDatabaseFolder());
        QCOMPARE(log.lines("Critical"),
                 (QStringList{"DBManager::checkIfDbReady - error creating path",
                              "DBManager::checkIfDbReady - error creating temp path : [fs::error : "
                              "fs::directory::create : [" +
                                  missing + "/temp] : No such file or directory]"}));

        // A later success leaves the code in place.
        DBManagerTestAccess::setWorkPath(dir.filePath("ok").toStdString());
        QVERIFY(db().createDatabaseFolder());
        DBManagerTestAccess::setInitialising(true);
        QVERIFY(db().openDatabase(0, false, false));
        QVERIFY(db().executeSimpleQuery("CREATE TABLE t(x);"));
        QCOMPARE(db().getLastError(), int(DBManager::FolderError));
    }

    void existingTempFolderIsAFailure() {
        QTemporaryDir dir;
        DBManagerTestAccess::setWorkPath(makeDatabaseFolder(dir, "db").toStdString());
        // makeDatabaseFolder already made the temp folder, and creating one that already exists
        // counts as a failure and sets FolderError.
        QVERIFY(!db().createTempDatabaseFolder());
        QCOMPARE(db().getLastError(), int(DBManager::FolderError));
    }
};

TS_TEST(DBManagerConnectionTest)
TS_TEST(DBManagerStatementTest)
TS_TEST(DBManagerFolderTest)

#include "tst_dbmanager.moc"
