// Start-up cost of the handheld database, and what a transaction is worth to a
// bulk insert. Prints times, peak disk use and ratios measured in the same run.

#include "dbmanager.h"

#include <LogInitializer.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Every test goes through this one shared instance, so each initialize is paired with a
// closeDatabase before the next initialize on another folder.
DBManager& manager() {
    return DBManager::getInstance();
}

// Adds up the sizes of regular and hidden files in every subfolder; folders themselves add
// nothing, so an empty tree counts as 0.
qint64 folderBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Polls the folder's size while the work runs and keeps the largest value.
class DiskPeak {
public:
    // The sampling thread starts inside the constructor, so m_thread is declared last; m_folder,
    // m_running and m_peak must already be built when run() first reads them.
    explicit DiskPeak(const QString& folder) : m_folder(folder), m_thread([this] { run(); }) {}
    ~DiskPeak() { stop(); }
    // Can be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call only returns the stored peak.
    qint64 stop() {
        if (m_thread.joinable()) {
            m_running = false;
            m_thread.join();
        }
        return m_peak;
    }

private:
    // Samples about every millisecond, then once more after m_running drops, so a size reached
    // just before stop is still counted. Only this thread writes m_peak, so the separate load and
    // store cannot lose a larger value.
    void run() {
        while (m_running) {
            m_peak = std::max(m_peak.load(), folderBytes(m_folder));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_peak = std::max(m_peak.load(), folderBytes(m_folder));
    }
    QString m_folder;
    std::atomic<bool> m_running{true};
    std::atomic<qint64> m_peak{0};
    std::thread m_thread;
};

// Runs one or more statements separated by semicolons and reports only whether all of them
// returned SQLITE_OK; the error text is dropped.
bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// series(3) yields rows x = 1, 2, 3 in the table n, for the INSERT ... SELECT that follows.
std::string series(int count) {
    return "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(count) + ") ";
}

// 20,000 collect points with their meters and installations, and 100,000 reads.
bool populate(const QString& file) {
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the file and its tables must already exist, as made by
    // a prior initialize.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The && chain stops at the first failing statement, so COMMIT is skipped and nothing is
    // committed. Ids are 10000 + x, giving 10001 to 30000. A read goes to link 10001 + x % 20000:
    // x = 1 gives 10002, x = 20000 gives 10001. That covers all 20,000 links, five reads each.
    const bool ok =
        exec(db, "PRAGMA synchronous=OFF; BEGIN;") &&
        exec(db, series(20000) + "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, "
                                 "CLP_GPS_id, CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_USR_id) "
                                 "SELECT 10000 + x, 10, -1, -1, -1, x, 'point ' || x, printf('%-150s', 'INFO ' || x), "
                                 "'', -1 FROM n;") &&
        exec(db, series(20000) + "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, "
                                 "MTR_serial_number, MTR_revised_serial_number, MTR_revised_wheels, "
                                 "MTR_informations, MTR_anomaly, MTR_note, MTR_update_USR_id) "
                                 "SELECT 10000 + x, 1599, -1, -1, printf('M%010d', x), '', -1, "
                                 "printf('%-120s', 'METER ' || x), '', '', -1 FROM n;") &&
        exec(db, series(20000) + "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, "
                                 "CML_CML_replacement_id, CML_MTR_revised_id, CML_start_date, CML_min_consumption, "
                                 "CML_max_consumption) SELECT 10000 + x, 10000 + x, 10000 + x, 0, 0, 767700000, -1, "
                                 "-1 FROM n;") &&
        exec(db, series(100000) + "INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, "
                                  "RDS_USR_id, RDS_date, RDS_meter_index, RDS_radio_index, RDS_consumption, "
                                  "RDS_average, RDS_tendency, RDS_from_facturation, RDS_current) "
                                  "SELECT 10001 + x % 20000, 1, 2, -1, 1, 1700000000 + x, x, x, 10, 10, 0, 0, 1 "
                                  "FROM n;") &&
        exec(db, "COMMIT;");
    sqlite3_close_v2(db);
    return ok;
}

struct Run {
    bool ok = false;
    qint64 ms = 0;
    qint64 peak = 0;
    // Size of the database folder alone after it is closed, while peak covers its parent folder
    // during the run.
    qint64 final = 0;
};

Run timedInitialize(const QString& folder) {
    Run run;
    // Watches the parent folder, so files written beside the database folder, and the folder's own
    // creation, enter the peak.
    DiskPeak peak(QFileInfo(folder).absolutePath());
    QElapsedTimer timer;
    timer.start();
    run.ok = manager().initialize(folder.toStdString(), 0, true);
    run.ms = timer.elapsed();
    // Closing before stop() lets the last sample see the files as they are after close.
    manager().closeDatabase();
    run.peak = peak.stop();
    run.final = folderBytes(folder);
    return run;
}

void report(const char* what, const Run& run) {
    // The ratio is printed as 0 when the final size is 0, so there is no division by zero.
    qInfo("%-48s %6lld ms   peak disk %8lld KiB   final %8lld KiB   peak/final %.2f", what, run.ms, run.peak / 1024,
          run.final / 1024, run.final > 0 ? double(run.peak) / double(run.final) : 0.0);
}

// Only the inserts and the BEGIN/COMMIT pair are timed; opening, preparing, finalizing and closing
// are not. Without a transaction each sqlite3_step commits on its own. The step results are not
// checked.
double insertRows(const QString& file, int rows, bool inTransaction) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    exec(db, "CREATE TABLE IF NOT EXISTS T (id Integer PRIMARY KEY AUTOINCREMENT, a Integer, b Text);");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T (a, b) VALUES (?1, ?2);", -1, &insert, nullptr);
    QElapsedTimer timer;
    timer.start();
    if (inTransaction)
        exec(db, "BEGIN;");
    for (int i = 0; i < rows; ++i) {
        sqlite3_bind_int(insert, 1, i);
        // SQLITE_STATIC fits here because a string literal outlives the statement.
        sqlite3_bind_text(insert, 2, "reading", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    if (inTransaction)
        exec(db, "COMMIT;");
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return ms;
}

} // namespace

class KestrelInitBench : public QObject {
    Q_OBJECT

private slots:
    // Log output goes to /dev/null so it does not mix with the timing lines.
    void initTestCase() { io::log::initializer::m_logFileName = "/dev/null"; }

    void initializeEmptyFolder() {
        QTemporaryDir root;
        // The "handheld" folder does not exist yet, so the timed call also creates it.
        const Run run = timedInitialize(root.filePath("handheld"));
        QVERIFY(run.ok);
        report("initialize, empty folder (create + steps 11-13)", run);
    }

    void initializePopulatedDatabase() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        // This first, untimed initialize builds the schema, which populate needs because it opens
        // the file without creating it.
        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        manager().closeDatabase();
        QVERIFY(populate(folder + "/sorbenne.db"));

        const Run current = timedInitialize(folder);
        QVERIFY(current.ok);
        report("initialize, populated, version 13", current);

        // Back to version 10 (steps 11 to 13 undone by hand), so that the same
        // rows go through the migration and its copy before each step.
        sqlite3* db = nullptr;
        sqlite3_open_v2((folder + "/sorbenne.db").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // One exec runs these in order and stops at the first failure. Changes made before that
        // failure stay, because no transaction wraps them.
        QVERIFY(exec(db, "ALTER TABLE TBL_READS DROP COLUMN RDS_extend_value;"
                         "ALTER TABLE TBL_READS_HISTORY DROP COLUMN RDH_extend_value;"
                         "ALTER TABLE TBL_RADIO DROP COLUMN RDO_decryptKey2;"
                         "ALTER TABLE TBL_RADIO DROP COLUMN RDO_decryptKey3;"
                         "ALTER TABLE TBL_RADIO DROP COLUMN RDO_manufacturer_id;"
                         "ALTER TABLE TBL_RADIO DROP COLUMN RDO_mbus_version;"
                         "ALTER TABLE TBL_RADIO DROP COLUMN RDO_device_type;"
                         "DROP TABLE TBL_RADIO_KEY;"
                         "DELETE FROM TBL_TYPE_ALARM WHERE TLR_id > 105;"
                         "DELETE FROM TBL_DRIVER WHERE DRI_id IN (130, 131);"
                         "UPDATE TBL_SORBENNE_DB SET SOR_DB_version = 10;"));
        sqlite3_close_v2(db);
        const Run migrated = timedInitialize(folder);
        QVERIFY(migrated.ok);
        report("initialize, populated, version 10 (steps 11-13)", migrated);
    }

    // Without a transaction every row is a commit with its own file syncs:
    // 100,000 of them take many minutes on a real disk, so that side is timed on
    // fewer rows (KESTREL_BENCH_AUTOCOMMIT_ROWS, 100000 for the full run) and
    // scaled to 100,000.
    void bulkInsertTransactionRatio() {
        QTemporaryDir root;
        const int rows = 100000;
        // An unset or non-positive variable gives 2000 rows; larger values are capped at rows, so
        // 500000 gives 100000.
        const int sampled = qEnvironmentVariableIntValue("KESTREL_BENCH_AUTOCOMMIT_ROWS") > 0
                                ? qMin(rows, qEnvironmentVariableIntValue("KESTREL_BENCH_AUTOCOMMIT_ROWS"))
                                : 2000;
        const double inTransaction = insertRows(root.filePath("tx.db"), rows, true);
        // Scaled linearly: if 2000 rows take 4000 ms, the estimate is 4000 × 100000 / 2000 =
        // 200000 ms.
        const double autocommit = insertRows(root.filePath("autocommit.db"), sampled, false) * rows / sampled;
        qInfo("bulk insert of %d rows, default connection: one transaction %.1f ms, none %.1f ms "
              "(timed on %d rows), ratio %.1f",
              rows, inTransaction, autocommit, sampled, inTransaction > 0 ? autocommit / inTransaction : 0.0);
    }
};

// Creates a QCoreApplication, without GUI, and runs the private slots in order: initTestCase
// first, then each test.
QTEST_GUILESS_MAIN(KestrelInitBench)

#include "kestrel_init_bench.moc"
