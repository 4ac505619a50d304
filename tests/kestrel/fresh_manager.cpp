// The manager as the first call of a process finds it: nothing initialised.

#include "dbmanager.h"

#include "KestrelTestSupport.h"

#include <QtTest>

using namespace kestrel_test;

// QtTest runs these slots in their listed order within one process. constructedState must
// therefore come first, before any other slot touches the singleton.
class FreshManagerTest : public QObject {
    Q_OBJECT

private slots:
    void constructedState() {
        DBManager& manager = DBManager::getInstance();
        // Two calls return the same address, so there is one instance.
        QCOMPARE(&manager, &DBManager::getInstance());
        QVERIFY(!manager.isInitialising());
        QVERIFY(!manager.isInitialized());
        QCOMPARE(manager.getLastError(), int(DBManager::NoError));
        QVERIFY(!DBManagerTestAccess::connection());
        QVERIFY(DBManagerTestAccess::workPath().empty());
    }

    // Statements before the start-up reach the fatal-error handler, which returns
    // here; with no connection they then fail.
    void statementsBeforeInitialisation() {
        LogCapture log;
        DBManager& manager = DBManager::getInstance();
        // These three calls each pass the guard once, which is where the counts of 3 below come
        // from.
        QVERIFY(!manager.executeSimpleQuery("SELECT 1;"));
        QVERIFY(!manager.executeQuery("SELECT 1;", false, {}));
        QVERIFY(!manager.beginTransaction());
        QCOMPARE(log.text().count("{FatalErrorHandler} DBManager is not initialized ("), 3);
        QCOMPARE(log.lines("Critical").count("SQL Error: no open database connection"), 3);
        // The failed statements leave the last error at NoError.
        QCOMPARE(manager.getLastError(), int(DBManager::NoError));
    }

    void closeWithoutConnection() {
        LogCapture log;
        QVERIFY(DBManager::getInstance().closeDatabase());
        QVERIFY(DBManager::getInstance().executePostponedQuerys());
        // Closing with no connection still logs exactly one Normal line. Running postponed
        // statements with none queued succeeds.
        QCOMPARE(log.lines("Normal"), QStringList{"closing database"});
        QVERIFY(!log.text().contains("FatalErrorHandler"));
    }

    // The guard only reports: an opened connection still answers.
    void openWithoutInitialisation() {
        QTemporaryDir dir;
        LogCapture log;
        // Only the folder is set while initialising stays false, so the guard reports but the open
        // still goes ahead.
        DBManagerTestAccess::setWorkPath(dir.path().toStdString());
        QVERIFY(DBManager::getInstance().openDatabase(0, false, false));
        QCOMPARE(count("SELECT 41 + 1;"), 42LL);
        QVERIFY(log.text().contains("DBManager is not initialized"));
        // Closed before the temporary folder is removed at the end of scope.
        QVERIFY(DBManager::getInstance().closeDatabase());
    }
};

QTEST_GUILESS_MAIN(FreshManagerTest)

#include "fresh_manager.moc"
