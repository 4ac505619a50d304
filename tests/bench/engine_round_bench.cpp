// Rounds of 1,000, 10,000 and 100,000 meters loaded onto a simulated cabled
// handheld and unloaded again by the program itself (a process per command, its
// start-up and exit included), each command set in the same run against the work
// it cannot avoid:
// - a plain copy of the bytes the command moves, both ways, written to disk with
//   fsync: a small C program (plain_copy.c) speaking the handheld's words itself
//   straight to the simulated handheld's port, nothing of ours on its path (no
//   forward, no relay: the bridge calls are timed on their own);
// - the 12 debug-bridge calls a cabled command must make (listing, forward and
//   removal of the forwards for the identification, the download and the
//   upload), made by the same bridge from that C program;
// - the checks every engine start must run on the downloaded database (open,
//   VACUUM, integrity, foreign-key and structure checks), timed alone on plain
//   SQLite.
// The floor is the sum of the three. The work floor adds what no implementation
// can skip either: a minimal Qt program's start and exit with a window
// (minimal_window.cpp), SQLite's own writing of the round's rows into the same
// schema (INSERT ... SELECT from the loaded database, for a load) or its reading
// of them (every row and column, for an unload), and the backup copy of the
// downloaded database (by the C program). Each command's time is given as a ratio
// to the plain copy, to the floor and to the work floor, with min..max over the
// runs. The runs of the round of meter lines and of the mixed round alternate, so
// that the load of the machine weighs on both alike. One more run of each command
// splits it into phases (start-up, bridge calls, download, checks, engine,
// upload, exit) from the moments the simulated handheld and a shell in front of
// the bridge note. Peak memory is the program's, above an empty run, for the
// round of meter lines and for a mixed round.
//
// Then the round engine alone on the same files, the two rounds again in turn:
// its start on the loaded database, the load and the unload, with time and
// instructions per meter and the peak memory of a load; and the same for a mixed
// round, holding every line type (every third meter with a radio module and an
// extended reading, every 25th a meter change, an enquiry of three pages answered
// for a tenth of the meters, a GPS position for every fourth), its cost per meter
// set against that of the round of meter lines only, and that ratio against
// SQLite's own (its writing and reading of the same rows, as above).
//
// Then a reader's day on the mixed round of up to 10,000 meters, as the handheld
// application records it: every meter without a module read by hand, every module
// read through, unloaded by the engine alone; the same day again with two module
// statuses ("RAWStatus" alarms) on each reading through a module, the two days in
// turn, the cost of the day with alarms set against the day without, run by run.
//
// The run ends with one line per goal, "goal NAME: VALUE <= LIMIT: met" (or "not
// met"), each value the median of its runs:
//   load-10k-floor-ratio, unload-10k-floor-ratio    DOWNLOADROUND, UPLOADROUND at
//                                                   10,000 meters over the floor, <= 1.5
//   load-10k-work-ratio, unload-10k-work-ratio      the same over the work floor, <= 1.3
//   load-100k-peak-mib, unload-100k-peak-mib        peak above the empty run at
//                                                   100,000 meters, <= 64 MiB
//   mixed-load-100k-peak-mib, mixed-unload-100k-peak-mib   the same for the mixed
//                                                   round, <= 64 MiB
//   mixed-per-meter-10k-ratio, mixed-per-meter-100k-ratio  the engine's load and
//                                                   unload of the mixed round per
//                                                   meter over the round of meter
//                                                   lines only, <= 2
//   mixed-per-meter-vs-sql-10k, mixed-per-meter-vs-sql-100k  that ratio over
//                                                   SQLite's own on the same rows, <= 1.2
//   day-alarms-unload-10k-ratio                     the engine's unload of the reader's
//                                                   day with two alarms on each reading
//                                                   through a module over the same day
//                                                   without them, 10,000 meters, <= 1.3
//
// It runs without TZ, as on a user's machine, whatever the test runner sets.
//
// ENGINE_BENCH_SIZES: the round sizes, comma-separated (default 1000,10000,100000).
// ENGINE_BENCH_RUNS: runs of each measure, the median is printed (default 3).
// ENGINE_BENCH_ENGINE_ONLY=1: the round engine alone, no program run and no floor
// (minutes instead of a quarter of an hour), and only the goals it measures.

#include "HandheldProtocol.h"
#include "ProgramRun.h"

#include "GeneratedRound.h"
#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <CoreEngine.h>
#include <LogInitializer.h>
#include <StrConv.h>
#include <check_queries.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <linux/perf_event.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr quint16 kHandheldPort = 8093;
const char* const kSerial = "R58M12ABCDEF";

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string range(std::vector<double> values) {
    if (values.empty())
        return "n/a";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f..%.2f", values.front(), values.back());
    return text;
}

// kB from /proc/self/status.
long statusKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the process's peak resident size to its current size; answers that size in kB.
long resetPeak() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKb("VmRSS:");
}

// User-space instructions of this thread, where the kernel lets the process count them.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool available() const { return m_fd >= 0; }
    void start() {
        if (m_fd < 0)
            return;
        ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
        ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    double stop() {
        if (m_fd < 0)
            return -1;
        ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
        long long count = 0;
        if (read(m_fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
            return -1;
        return static_cast<double>(count);
    }

private:
    int m_fd = -1;
};

// One run of the program itself on a script: its wall time from the start of its
// process to its end, its peak resident size, its debug-bridge calls and, when
// asked, the moments that split it into phases.
struct ProgramRun {
    double seconds = -1;
    long peakKb = -1;
    int bridgeCalls = 0;
    QStringList bridgeWords; // each call's arguments, the serial left out
    // Seconds from the start: each bridge call's start and end, and each request
    // the simulated handheld received, in order.
    std::vector<std::pair<double, double>> bridge;
    std::vector<std::pair<double, QByteArray>> requests;
    // The program's resident size in kB, sampled every few milliseconds.
    std::vector<std::pair<double, long>> resident;
};

// kB of a field of /proc/<pid>/status, or -1.
long processStatusKb(qint64 pid, const char* field) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The bridge's calls timed from inside: a shell in front of the fake tool notes
// each call's start and end (bash's own clock, no extra process). It costs a few
// milliseconds per call, so only the runs that split phases use it.
bool timeBridgeCalls(const QString& toolFolder, bool on) {
    const QString tool = toolFolder + "/adb";
    const QString real = toolFolder + "/adb.real";
    if (!QFile::exists(real) && !QFile::rename(tool, real))
        return false;
    QFile::remove(tool);
    QFile::remove(toolFolder + "/adb_times.txt");
    if (!on)
        return QFile::link(QFileInfo(real).symLinkTarget(), tool);
    if (!writeFile(tool, "#!/bin/bash\n"
                         "s=$EPOCHREALTIME\n"
                         "\"${0%/*}/adb.real\" \"$@\"\n"
                         "rc=$?\n"
                         "echo \"$s $EPOCHREALTIME\" >> \"${0%/*}/adb_times.txt\"\n"
                         "exit $rc\n"))
        return false;
    return QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramRun runProgram(const QString& folder, const QByteArray& script, FakeAdbControl& adb, HandheldSimulator& handheld,
                      bool phases) {
    ProgramRun run;
    QFile::remove(folder + "/status.txt");
    QFile::remove(folder + "/logs/tessaline.log");
    if (!writeFile(folder + "/script.txt", script) || !timeBridgeCalls(adb.toolFolder(), phases))
        return run;
    const int callsBefore = adb.calls().size();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Its temporary files (an unload's staging copy) in a folder of its own: the
    // machine's shared one is cleaned by others.
    QDir().mkpath(folder + "/tmp");
    env.insert("TMPDIR", folder + "/tmp");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::tempPath());
    QElapsedTimer clock;
    const auto noteRequest = [&](const QByteArray& request) {
        run.requests.emplace_back(clock.nsecsElapsed() / 1e9, request.left(4));
    };
    const QMetaObject::Connection watch = QObject::connect(&handheld, &HandheldSimulator::requestReceived, noteRequest);
    QEventLoop loop;
    QObject::connect(&program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    // The program is the child of the timing tool.
    QTimer sampler;
    qint64 programPid = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (programPid == 0) {
            QFile children(QString("/proc/%1/task/%1/children").arg(program.processId()));
            if (children.open(QIODevice::ReadOnly))
                programPid = children.readAll().trimmed().split(' ').value(0).toLongLong();
        }
        const long kb = programPid > 0 ? processStatusKb(programPid, "VmRSS:") : -1;
        if (kb > 0)
            run.resident.emplace_back(clock.nsecsElapsed() / 1e9, kb);
    });
    if (phases)
        sampler.start(5);
    const qint64 started = static_cast<qint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    clock.start();
    program.start("/usr/bin/time", {"-f", "%M", "-o", folder + "/time.txt", folder + "/tessaline",
                                    "--script=" + folder + "/script.txt", "--log-path=" + folder + "/status.txt"});
    if (program.waitForStarted(30000) && program.state() != QProcess::NotRunning)
        loop.exec();
    program.waitForFinished(1800000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(watch);
    QFile status(folder + "/status.txt");
    const bool written = status.open(QIODevice::ReadOnly);
    const QByteArray statusText = written ? status.readAll() : QByteArray();
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 || !written ||
        statusText.contains("|ERROR|")) {
        // What the program said, for whoever reads why the bench stopped.
        std::fprintf(stderr, "program exit %d, status file:\n%s\n", program.exitCode(), statusText.constData());
        return run;
    }
    QFile peak(folder + "/time.txt");
    if (peak.open(QIODevice::ReadOnly))
        run.peakKb = peak.readAll().trimmed().split('\n').last().toLong();
    const QList<QStringList> calls = adb.calls();
    run.bridgeCalls = calls.size() - callsBefore;
    for (int i = callsBefore; i < calls.size(); ++i) {
        QStringList words = calls[i];
        if (words.value(0) == "-s")
            words = words.mid(2);
        run.bridgeWords << words.join(' ');
    }
    QFile times(adb.toolFolder() + "/adb_times.txt");
    if (phases && times.open(QIODevice::ReadOnly))
        for (const QByteArray& line : times.readAll().split('\n')) {
            const QList<QByteArray> pair = line.split(' ');
            if (pair.size() == 2)
                run.bridge.emplace_back((pair[0].toDouble() * 1e6 - started) / 1e6,
                                        (pair[1].toDouble() * 1e6 - started) / 1e6);
        }
    run.seconds = seconds;
    return run;
}

// Runs the C program of the floor with `args` while this thread's event loop
// serves the simulated handheld and the forward; its one line of output, or an
// empty text when it failed.
QByteArray runPlainCopy(const QStringList& args) {
    QProcess copy;
    QEventLoop loop;
    QObject::connect(&copy, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    copy.start(QStringLiteral(TS_PLAIN_COPY), args);
    if (copy.waitForStarted(30000) && copy.state() != QProcess::NotRunning)
        loop.exec();
    copy.waitForFinished(600000);
    if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        std::fprintf(stderr, "%s", copy.readAllStandardError().constData());
        return QByteArray();
    }
    return copy.readAllStandardOutput().trimmed();
}

// The plain copy of a command's bytes: the handheld's database down into a file
// (with fsync), then `uploaded` up, straight to the simulated handheld's own port.
// Seconds, or -1.
double plainCopy(const QString& folder, quint16 handheldPort, const QString& uploaded) {
    const QString downloaded = folder + "/plain-down.db";
    QFile::remove(downloaded);
    const QList<QByteArray> words =
        runPlainCopy({"copy", QString::number(handheldPort), downloaded, uploaded.isEmpty() ? downloaded : uploaded})
            .split(' ');
    if (words.size() != 4)
        return -1;
    return words[1].toDouble() + words[3].toDouble();
}

// The 12 calls of the bridge a cabled command must make: the listing, the
// forward (all forwards removed first) and the removal of the forwards when the
// link closes, for the identification, the download and the upload.
QStringList requiredBridgeCalls() {
    QStringList calls;
    for (int exchange = 0; exchange < 3; ++exchange)
        calls << "devices"
              << "forward\t--remove-all" << QString("-s\t%1\tforward\ttcp:%2\ttcp:%2").arg(kSerial).arg(kHandheldPort)
              << "forward\t--remove-all";
    return calls;
}

// Seconds of the required bridge calls made one after another by the C program
// through the same tool, or -1.
double bridgeFloor(const QString& folder, const QString& toolFolder) {
    const QString list = folder + "/bridge-calls.txt";
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(requiredBridgeCalls().join('\n').toUtf8() + '\n') < 0)
        return -1;
    file.close();
    const QList<QByteArray> words = runPlainCopy({"bridge", toolFolder + "/adb", list}).split(' ');
    if (words.size() != 3 || words[2].toInt() != requiredBridgeCalls().size())
        return -1;
    return words[1].toDouble();
}

// The checks every engine start runs, on plain SQLite: the database opened with
// the handheld's settings and repacked, its version read, the integrity and
// foreign-key checks stepped to their end, the table list compiled and the
// column statements run. On a copy of `database`, which the repack changes.
// Seconds, or -1.
// The handheld database's connection settings, its temporary files in `work`/temp.
std::string handheldSettings(const QString& work) {
    return "PRAGMA synchronous=OFF; PRAGMA count_changes=OFF; PRAGMA journal_mode=OFF; PRAGMA cache_size=10000; "
           "PRAGMA locking_mode=EXCLUSIVE; PRAGMA temp_store=1; PRAGMA auto_vacuum=FULL; "
           "PRAGMA temp_store_directory='" +
           (work + "/temp").toStdString() + "';";
}

// Steps `sql` to its end, `row` called on each row.
bool stepAll(sqlite3* db, const std::string& sql, const std::function<void(sqlite3_stmt*)>& row = {}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        if (row)
            row(statement);
    sqlite3_finalize(statement);
    return code == SQLITE_DONE;
}

// The tables of an open database, SQLite's own left out.
QStringList tablesOf(sqlite3* db) {
    QStringList tables;
    stepAll(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'",
            [&](sqlite3_stmt* row) {
                tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
            });
    return tables;
}

// A copy of `database` in a work folder of its own, opened with the handheld's
// settings; null when that failed.
sqlite3* openCopy(const QString& work, const QString& database) {
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work + "/temp") || !QFile::copy(database, work + "/sorbenne.db"))
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((work + "/sorbenne.db").toStdString().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, handheldSettings(work).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// SQLite's own writing of a load's rows: every row of `loaded` put into the same
// schema, emptied beforehand, with INSERT ... SELECT in one transaction, and the
// file closed. Seconds, or -1.
double sqlLoad(const QString& folder, const QString& fresh, const QString& loaded) {
    const QString work = folder + "/sql-load";
    sqlite3* db = openCopy(work, fresh);
    if (!db)
        return -1;
    const QStringList tables = tablesOf(db);
    bool ok = !tables.isEmpty();
    for (const QString& table : tables)
        ok = ok && sqlite3_exec(db, ("DELETE FROM \"" + table + "\"").toUtf8().constData(), nullptr, nullptr,
                                nullptr) == SQLITE_OK;
    const QString attach = "ATTACH DATABASE '" + loaded + "' AS source";
    ok = ok && sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    QElapsedTimer clock;
    clock.start();
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const QString& table : tables)
        ok = ok &&
             sqlite3_exec(
                 db, ("INSERT INTO main.\"" + table + "\" SELECT * FROM source.\"" + table + "\"").toUtf8().constData(),
                 nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = sqlite3_close_v2(db) == SQLITE_OK && ok;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return ok ? seconds : -1;
}

// SQLite's own reading of an unload's rows: every row of every table of `loaded`,
// each column fetched. Seconds, or -1.
double sqlUnload(const QString& folder, const QString& loaded) {
    sqlite3* db = openCopy(folder + "/sql-unload", loaded);
    if (!db)
        return -1;
    const QStringList tables = tablesOf(db);
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    bool ok = !tables.isEmpty();
    for (const QString& table : tables)
        ok = ok && stepAll(db, ("SELECT * FROM \"" + table + "\"").toStdString(), [&](sqlite3_stmt* row) {
                 for (int c = 0, n = sqlite3_column_count(row); c < n; ++c) {
                     sqlite3_column_text(row, c);
                     bytes += sqlite3_column_bytes(row, c);
                 }
             });
    ok = sqlite3_close_v2(db) == SQLITE_OK && ok;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return ok && bytes > 0 ? seconds : -1;
}

// The backup copy of `database`, by the C program. Seconds, or -1.
double backupCopy(const QString& folder, const QString& database) {
    const QString copy = folder + "/backup-copy.db";
    QFile::remove(copy);
    const QList<QByteArray> words = runPlainCopy({"backup", database, copy}).split(' ');
    return words.size() == 2 ? words[1].toDouble() : -1;
}

// A minimal Qt program with a window, started and ended as the program is (through
// the same timing tool, on the same platform). Seconds, or -1.
double minimalWindow(const QString& folder) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::tempPath());
    QElapsedTimer clock;
    clock.start();
    program.start("/usr/bin/time", {"-f", "%M", "-o", folder + "/window-time.txt", QStringLiteral(TS_MINIMAL_WINDOW)});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

double requiredChecks(const QString& folder, const QString& database) {
    const QString work = folder + "/checks";
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work + "/temp") || !QFile::copy(database, work + "/sorbenne.db"))
        return -1;
    const std::string configuration = handheldSettings(work);
    QElapsedTimer clock;
    clock.start();
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2((work + "/sorbenne.db").toStdString().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(db, configuration.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "vacuum;", nullptr, nullptr, nullptr) == SQLITE_OK &&
              stepAll(db, "SELECT SOR_DB_version FROM TBL_SORBENNE_DB") && stepAll(db, "PRAGMA integrity_check;") &&
              stepAll(db, "PRAGMA foreign_key_check;");
    sqlite3_stmt* tables = nullptr;
    ok = ok && sqlite3_prepare_v2(db, io::query::select_all_tables.c_str(), -1, &tables, nullptr) == SQLITE_OK;
    sqlite3_finalize(tables);
    for (const std::string* statement : io::query::structure_column_checks())
        ok = ok && sqlite3_exec(db, statement->c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    const double seconds = clock.nsecsElapsed() / 1e9;
    return ok ? seconds : -1;
}

// Where the time of a program run went, in seconds: start-up (to its first call
// of the bridge), the bridge calls, the download (first request for the database
// to the release of that link), the engine's start and work with its checks
// (between the download and the upload, bridge calls apart), the upload
// (announcement to release) and exit (last request or call to the process's end).
struct Phases {
    double startup = 0, bridge = 0, download = 0, engine = 0, upload = 0, exit = 0, other = 0;
    // The largest resident size sampled during the download, the engine's part and the upload, kB.
    long downloadKb = -1, engineKb = -1, uploadKb = -1;
};

Phases phasesOf(const ProgramRun& run) {
    Phases p;
    if (run.bridge.empty())
        return p;
    const auto residentWithin = [&](double from, double to) {
        long most = -1;
        for (const auto& [at, kb] : run.resident)
            if (at >= from && at <= to)
                most = std::max(most, kb);
        return most;
    };
    p.startup = run.bridge.front().first;
    double last = 0;
    for (const auto& call : run.bridge) {
        p.bridge += call.second - call.first;
        last = std::max(last, call.second);
    }
    const auto bridgeWithin = [&](double from, double to) {
        double inside = 0;
        for (const auto& call : run.bridge)
            inside += std::max(0.0, std::min(call.second, to) - std::max(call.first, from));
        return inside;
    };
    double downloadStart = -1, downloadEnd = -1, uploadStart = -1, uploadEnd = -1;
    for (const auto& [at, word] : run.requests) {
        last = std::max(last, at);
        if (word == HandheldProtocol::kDatabaseInfo && downloadStart < 0)
            downloadStart = at;
        else if (word == HandheldProtocol::kRelease && downloadStart >= 0 && downloadEnd < 0)
            downloadEnd = at;
        else if (word == HandheldProtocol::kDatabaseIs && uploadStart < 0)
            uploadStart = at;
        else if (word == HandheldProtocol::kRelease && uploadStart >= 0 && uploadEnd < 0)
            uploadEnd = at;
    }
    p.downloadKb = residentWithin(downloadStart, downloadEnd);
    p.engineKb = residentWithin(downloadEnd, uploadStart);
    p.uploadKb = residentWithin(uploadStart, uploadEnd);
    if (downloadEnd > downloadStart && downloadStart >= 0)
        p.download = downloadEnd - downloadStart - bridgeWithin(downloadStart, downloadEnd);
    if (uploadStart > downloadEnd && downloadEnd >= 0)
        p.engine = uploadStart - downloadEnd - bridgeWithin(downloadEnd, uploadStart);
    if (uploadEnd > uploadStart && uploadStart >= 0)
        p.upload = uploadEnd - uploadStart - bridgeWithin(uploadStart, uploadEnd);
    p.exit = run.seconds - last;
    p.other = run.seconds - p.startup - p.bridge - p.download - p.engine - p.upload - p.exit;
    return p;
}

bool replaceFile(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

struct EngineFigures {
    double freshStart = -1; // loadCore on the fresh database
    double start = -1;      // loadCore on the loaded database
    double load = -1;
    double unload = -1;
    double loadInstructions = -1;
    double unloadInstructions = -1;
    long loadPeakKb = -1;
    long startPeakKb = -1;  // the start on the loaded database, its checks
    long unloadPeakKb = -1; // the unload after it
};

// The engine alone, in this thread: a load into a fresh database, then a start on
// the loaded one and an unload.
// The loaded database is kept as `loadedCopy`. Memory the allocator holds from
// earlier work is given back first, so that the peaks count what this run adds.
bool engineAlone(const QString& folder, const QString& freshDatabase, const QString& round, EngineFigures& f,
                 const QString& loadedCopy) {
    const QString work = folder + "/engine";
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work) || !replaceFile(freshDatabase, work + "/sorbenne.db"))
        return false;
    malloc_trim(0);
    InstructionCounter counter;
    bool ok = true;
    {
        QElapsedTimer startClock;
        startClock.start();
        engine::CoreEngine engine(work.toStdString(), false);
        engine.loadCore([&] {
            f.freshStart = startClock.nsecsElapsed() / 1e9;
            const long baseline = resetPeak();
            QElapsedTimer clock;
            clock.start();
            counter.start();
            try {
                engine.loadRounds(round.toStdString(), StrConv::ENCODING_ANSI, engine::CoreEngine::ALL_ROUNDS);
            } catch (const ModuleQuarn::Exception& e) {
                std::fprintf(stderr, "engine load: %s\n", e.what());
                ok = false;
            }
            f.loadInstructions = counter.stop();
            f.load = clock.nsecsElapsed() / 1e9;
            f.loadPeakKb = statusKb("VmHWM:") - baseline;
        });
    }
    if (!ok || !replaceFile(work + "/sorbenne.db", loadedCopy))
        return false;
    {
        long baseline = resetPeak();
        QElapsedTimer clock;
        clock.start();
        engine::CoreEngine engine(work.toStdString(), false);
        engine.loadCore([&] {
            f.start = clock.nsecsElapsed() / 1e9;
            f.startPeakKb = statusKb("VmHWM:") - baseline;
            baseline = resetPeak();
            clock.restart();
            counter.start();
            try {
                engine.downloadRoundToQuarnFile((work + "/unloaded.rtr").toStdString(), StrConv::ENCODING_ANSI,
                                                engine::CoreEngine::ALL_ROUNDS);
            } catch (const ModuleQuarn::Exception& e) {
                std::fprintf(stderr, "engine unload: %s\n", e.what());
                ok = false;
            }
            f.unloadInstructions = counter.stop();
            f.unload = clock.nsecsElapsed() / 1e9;
            f.unloadPeakKb = statusKb("VmHWM:") - baseline;
        });
    }
    return ok;
}

// A reader's day recorded on the mixed round loaded into `loaded`, into `day`, as the
// handheld application records it: every meter without a module read by hand, every
// module read through (a day later than the office's readings, with an index and a
// consumption of its own); with `alarms`, two module statuses on each reading
// through a module, as the application records each status a module sends. The
// number of readings through a module, or -1.
long long recordDay(const QString& folder, const QString& loaded, const QString& day, bool alarms) {
    const QString work = folder + "/day";
    sqlite3* db = openCopy(work, loaded);
    if (!db)
        return -1;
    const std::string ofRound = " JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id "
                                "WHERE RND_code = 'MIX001'";
    const std::string reads = "INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, "
                              "RDS_date, RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, "
                              "RDS_tendency, RDS_from_facturation, RDS_current) ";
    bool ok = sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK &&
              stepAll(db, reads +
                              "SELECT CML_id, 1, 1, -1, 1, 1734000000 + CML_id, 5000 + CML_id, 0, CML_id % 40, 0, 0, "
                              "0, 1 FROM TBL_CLP_MTR_LINK" +
                              ofRound +
                              " AND NOT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id = CML_MTR_id) ORDER BY "
                              "CML_id;") &&
              stepAll(db, reads +
                              "SELECT CML_id, 1, 6, MRL_id, 1, 1734000000 + CML_id, 5000 + CML_id, 70000 + CML_id, "
                              "CML_id % 40, 0, 0, 0, 1 FROM TBL_MTR_RDO_LINK JOIN TBL_CLP_MTR_LINK ON CML_MTR_id = "
                              "MRL_MTR_id" +
                              ofRound + " ORDER BY MRL_id;");
    for (const char* value : {"7", "65535"})
        ok = ok && (!alarms || stepAll(db, std::string("INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, "
                                                       "LRM_start_date, LRM_end_date, LRM_value, LRM_update) SELECT "
                                                       "107, RDS_id, -1, RDS_date, 0, ") +
                                               value +
                                               ", 1 FROM TBL_READS WHERE RDS_MRL_id > 0 AND "
                                               "IFNULL(RDS_from_facturation, 0) = 0 ORDER BY RDS_id;"));
    long long throughModules = -1;
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK &&
         stepAll(db, "SELECT COUNT(*) FROM TBL_READS WHERE RDS_MRL_id > 0 AND IFNULL(RDS_from_facturation, 0) = 0;",
                 [&](sqlite3_stmt* row) { throughModules = sqlite3_column_int64(row, 0); });
    sqlite3_close_v2(db);
    return ok && replaceFile(work + "/sorbenne.db", day) ? throughModules : -1;
}

// The engine alone, in this thread, unloading every round of `database`: its seconds
// from the first unload call to its end, or -1.
double engineUnload(const QString& folder, const QString& database) {
    const QString work = folder + "/engine-day";
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work) || !replaceFile(database, work + "/sorbenne.db"))
        return -1;
    double seconds = -1;
    engine::CoreEngine engine(work.toStdString(), false);
    engine.loadCore([&] {
        QElapsedTimer clock;
        clock.start();
        try {
            engine.downloadRoundToQuarnFile((work + "/unloaded.rtr").toStdString(), StrConv::ENCODING_ANSI,
                                            engine::CoreEngine::ALL_ROUNDS);
            seconds = clock.nsecsElapsed() / 1e9;
        } catch (const ModuleQuarn::Exception& e) {
            std::fprintf(stderr, "engine unload of the day: %s\n", e.what());
        }
    });
    return seconds;
}

// One measure over the runs: its median and its spread.
struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double mid() const { return median(values); }
    std::string spread() const { return range(values); }
};

struct SizeFigures {
    int meters = 0;
    qint64 databaseBytes = 0;
    Series load, unload;              // seconds of each command through the program
    Series plainLoad, plainUnload;    // the plain copy of each command's bytes
    Series bridge;                    // the 12 required bridge calls
    Series checksFresh, checksLoaded; // the required checks before and after the load
    Series floorLoad, floorUnload;    // the sums
    Series window;                    // a minimal Qt program with a window, start and exit
    Series sqlLoad, sqlUnload;        // SQLite's own writing and reading of the rows
    Series backupFresh, backupLoaded; // the backup copy of the downloaded database
    Series workLoad, workUnload;      // the work floors
    Series loadToWork, unloadToWork;
    Series loadToPlain, unloadToPlain; // ratios, run by run
    Series loadToFloor, unloadToFloor;
    Series loadPeak, unloadPeak;   // kB above the empty run
    Series mixedLoad, mixedUnload; // the mixed round through the program
    Series mixedLoadPeak, mixedUnloadPeak;
    Series mixedPerMeterRatio; // engine load and unload, mixed over meter lines only
    Series sqlMixedRatio;      // SQLite's own writing and reading, mixed over meter lines only
    Series mixedVsSql;         // the first over the second, run by run
    // The reader's day on the mixed round (up to 10,000 meters): the engine's unload
    // without alarms, with two on each reading through a module, and the second over
    // the first, run by run.
    Series dayUnload, dayAlarmsUnload, dayAlarmsRatio;
    long long dayThroughModules = -1;
    int loadBridgeCalls = 0;
    int unloadBridgeCalls = 0;
    ProgramRun loadPhases;
    ProgramRun unloadPhases;
    EngineFigures engine;
    EngineFigures mixed;
};

void printPhases(const char* command, const ProgramRun& run, double checks, long emptyPeakKb) {
    const Phases p = phasesOf(run);
    const double t = run.seconds;
    const auto share = [t](double v) { return 100 * v / t; };
    std::printf("  %-13s phases (one timed run, %.3f s): start-up %.0f %%, bridge calls %.0f %% (%d), download %.0f "
                "%%, checks %.0f %%, engine %.0f %%, upload %.0f %%, exit %.0f %%, other %.0f %%\n",
                command, t, share(p.startup), share(p.bridge), static_cast<int>(run.bridge.size()), share(p.download),
                share(std::min(checks, p.engine)), share(std::max(0.0, p.engine - checks)), share(p.upload),
                share(p.exit), share(p.other));
    std::printf("  %-13s largest resident size sampled above the empty run's peak: download %.1f MiB, engine %.1f "
                "MiB, upload %.1f MiB\n",
                command, (p.downloadKb - emptyPeakKb) / 1024.0, (p.engineKb - emptyPeakKb) / 1024.0,
                (p.uploadKb - emptyPeakKb) / 1024.0);
}

double loadAverage() {
    double load = -1;
    FILE* file = std::fopen("/proc/loadavg", "r");
    if (file) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// One goal line, in the form a script reads: "goal NAME: VALUE <= LIMIT: met".
void printGoal(const char* name, double value, double limit, int decimals) {
    if (value < 0) {
        std::printf("goal %s: n/a <= %g: not met\n", name, limit);
        return;
    }
    std::printf("goal %s: %.*f <= %g: %s\n", name, decimals, value, limit, value <= limit ? "met" : "not met");
}

} // namespace

int main(int argc, char* argv[]) {
    // As a user's machine runs it: no TZ, the zone read from /etc/localtime, for
    // the program and for the engine run here alike.
    qunsetenv("TZ");
    tzset();
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    const QByteArray sizeList = qgetenv("ENGINE_BENCH_SIZES");
    for (const QByteArray& size : (sizeList.isEmpty() ? QByteArray("1000,10000,100000") : sizeList).split(','))
        if (size.toInt() > 0)
            sizes.push_back(size.toInt());
    const bool engineOnly = qEnvironmentVariableIntValue("ENGINE_BENCH_ENGINE_ONLY") != 0;
    const int runs = qEnvironmentVariableIsSet("ENGINE_BENCH_RUNS")
                         ? std::max(1, qEnvironmentVariableIntValue("ENGINE_BENCH_RUNS"))
                         : 3;

    QTemporaryDir dir;
    const QString folder = dir.path();
    io::log::initializer::m_logFileName = "NO_LOG_FILE";
    QDir().mkpath(folder + "/fresh");
    QDir().mkpath(folder + "/handheld");
    QProcess init;
    init.start(QStringLiteral(TS_BIN_DIR "/kestrel-init"), {folder + "/fresh"});
    if (!init.waitForFinished(60000) || init.exitCode() != 0) {
        std::fprintf(stderr, "kestrel-init failed\n");
        return 1;
    }
    const QString fresh = folder + "/fresh/sorbenne.db";
    const QString handheldDatabase = folder + "/handheld/sorbenne.db";
    const QString loadedDatabase = folder + "/loaded.db";
    FakeAdbControl adb(folder);
    if (!adb.install())
        return 1;
    adb.setDevices({{kSerial, "device"}});
    AdbForwardRouter router(adb.toolFolder());
    HandheldSimulator handheld;
    handheld.setSerial(kSerial);
    handheld.setDatabasePath(handheldDatabase);
    if (!handheld.listen(QHostAddress("127.0.0.1"), 0))
        return 1;
    router.addHandheld(kSerial, handheld.port());
    const QString copied = support::copyProgramInto(folder);
    if (!copied.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(copied));
        return 1;
    }
    if (!router.listen(kHandheldPort)) {
        std::fprintf(stderr, "port %d is taken\n", kHandheldPort);
        return 1;
    }

    std::printf("engine_round_bench: medians of %d runs of the program itself against the simulated handheld; "
                "load average %.2f\n",
                runs, loadAverage());
    // An empty script: what the program holds before any handheld is reached.
    std::vector<double> emptyPeaks;
    for (int run = 0; run < runs; ++run) {
        const ProgramRun empty = runProgram(folder, "\r\n", adb, handheld, false);
        if (empty.seconds < 0) {
            std::fprintf(stderr, "the empty run failed\n");
            return 1;
        }
        emptyPeaks.push_back(empty.peakKb);
    }
    const long emptyPeakKb = static_cast<long>(median(emptyPeaks));
    std::printf("empty run: peak %.1f MiB\n", emptyPeakKb / 1024.0);

    const QByteArray loadScript = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n";
    const QByteArray unloadScript = "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr\r\n";
    const QByteArray mixedLoadScript = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE mixed.rtr\r\n";
    std::vector<SizeFigures> all;
    for (int meters : sizes) {
        SizeFigures f;
        f.meters = meters;
        const double n = meters;
        const QString round = folder + "/round.rtr";
        const QString mixedRound = folder + "/mixed.rtr";
        if (!generated_round::write(round.toStdString(), StrConv::ENCODING_ANSI, meters) ||
            !generated_round::writeMixed(mixedRound.toStdString(), StrConv::ENCODING_ANSI, meters)) {
            std::fprintf(stderr, "cannot write the rounds\n");
            return 1;
        }
        if (!engineOnly) {
            for (int run = 0; run <= runs; ++run) {
                // Every load starts from the handheld's fresh database. The last round
                // notes the phases, its bridge calls timed by a shell that slows them.
                const bool phases = run == runs;
                if (!replaceFile(fresh, handheldDatabase))
                    return 1;
                const ProgramRun load = runProgram(folder, loadScript, adb, handheld, phases);
                if (load.seconds < 0 || !replaceFile(handheldDatabase, loadedDatabase)) {
                    std::fprintf(stderr, "DOWNLOADROUND failed (%d meters)\n", meters);
                    return 1;
                }
                const ProgramRun unload = runProgram(folder, unloadScript, adb, handheld, phases);
                if (unload.seconds < 0) {
                    std::fprintf(stderr, "UPLOADROUND failed (%d meters)\n", meters);
                    return 1;
                }
                if (phases) {
                    f.loadPhases = load;
                    f.unloadPhases = unload;
                    break;
                }
                // The floor of this run: the same bytes copied plainly (the fresh
                // database down and the loaded one up for the load, the loaded one
                // both ways for the unload), the required bridge calls, the checks.
                if (!replaceFile(fresh, handheldDatabase))
                    return 1;
                const double plainLoad = plainCopy(folder, handheld.port(), loadedDatabase);
                const double plainUnload = plainCopy(folder, handheld.port(), QString());
                const double bridge = bridgeFloor(folder, adb.toolFolder());
                const double checksFresh = requiredChecks(folder, fresh);
                const double checksLoaded = requiredChecks(folder, loadedDatabase);
                // What the work floor adds: the window program, SQLite's own work on
                // the rows, the backup copy.
                const double window = minimalWindow(folder);
                const double sqlWrite = sqlLoad(folder, fresh, loadedDatabase);
                const double sqlRead = sqlUnload(folder, loadedDatabase);
                const double backupFresh = backupCopy(folder, fresh);
                const double backupLoaded = backupCopy(folder, loadedDatabase);
                if (plainLoad <= 0 || plainUnload <= 0 || bridge <= 0 || checksFresh <= 0 || checksLoaded <= 0 ||
                    window <= 0 || sqlWrite <= 0 || sqlRead <= 0 || backupFresh <= 0 || backupLoaded <= 0) {
                    std::fprintf(stderr, "a measure of the floor failed (%d meters)\n", meters);
                    return 1;
                }
                const double floorLoad = plainLoad + bridge + checksFresh;
                const double floorUnload = plainUnload + bridge + checksLoaded;
                const double workLoad = floorLoad + window + sqlWrite + backupFresh;
                const double workUnload = floorUnload + window + sqlRead + backupLoaded;
                f.loadBridgeCalls = load.bridgeCalls;
                f.unloadBridgeCalls = unload.bridgeCalls;
                f.load.add(load.seconds);
                f.unload.add(unload.seconds);
                f.plainLoad.add(plainLoad);
                f.plainUnload.add(plainUnload);
                f.bridge.add(bridge);
                f.checksFresh.add(checksFresh);
                f.checksLoaded.add(checksLoaded);
                f.floorLoad.add(floorLoad);
                f.floorUnload.add(floorUnload);
                f.loadToPlain.add(load.seconds / plainLoad);
                f.unloadToPlain.add(unload.seconds / plainUnload);
                f.loadToFloor.add(load.seconds / floorLoad);
                f.unloadToFloor.add(unload.seconds / floorUnload);
                f.loadPeak.add(load.peakKb - emptyPeakKb);
                f.unloadPeak.add(unload.peakKb - emptyPeakKb);
                f.window.add(window);
                f.sqlLoad.add(sqlWrite);
                f.sqlUnload.add(sqlRead);
                f.backupFresh.add(backupFresh);
                f.backupLoaded.add(backupLoaded);
                f.workLoad.add(workLoad);
                f.workUnload.add(workUnload);
                f.loadToWork.add(load.seconds / workLoad);
                f.unloadToWork.add(unload.seconds / workUnload);

                // The mixed round through the program in the same run: its time and its peak.
                if (!replaceFile(fresh, handheldDatabase))
                    return 1;
                const ProgramRun mixedLoad = runProgram(folder, mixedLoadScript, adb, handheld, false);
                const ProgramRun mixedUnload =
                    mixedLoad.seconds < 0 ? ProgramRun() : runProgram(folder, unloadScript, adb, handheld, false);
                if (mixedLoad.seconds < 0 || mixedUnload.seconds < 0) {
                    std::fprintf(stderr, "the mixed round failed (%d meters)\n", meters);
                    return 1;
                }
                f.mixedLoad.add(mixedLoad.seconds);
                f.mixedUnload.add(mixedUnload.seconds);
                f.mixedLoadPeak.add(mixedLoad.peakKb - emptyPeakKb);
                f.mixedUnloadPeak.add(mixedUnload.peakKb - emptyPeakKb);
            }
            f.databaseBytes = QFileInfo(loadedDatabase).size();
        }

        // The two rounds in turn; each run's ratios pair its own two, set against
        // SQLite's own writing and reading of the same rows in that run.
        std::vector<EngineFigures> engineRuns(runs), mixedRuns(runs);
        const QString engineLoaded = folder + "/engine-loaded.db";
        const QString mixedLoaded = folder + "/engine-mixed-loaded.db";
        for (int run = 0; run < runs; ++run) {
            if (!engineAlone(folder, fresh, round, engineRuns[run], engineLoaded) ||
                !engineAlone(folder, fresh, mixedRound, mixedRuns[run], mixedLoaded))
                return 1;
            const double sqlPlain = sqlLoad(folder, fresh, engineLoaded) + sqlUnload(folder, engineLoaded);
            const double sqlMixed = sqlLoad(folder, fresh, mixedLoaded) + sqlUnload(folder, mixedLoaded);
            if (sqlPlain <= 0 || sqlMixed <= 0) {
                std::fprintf(stderr, "SQLite's own writing and reading failed (%d meters)\n", meters);
                return 1;
            }
            const double engineRatio =
                (mixedRuns[run].load + mixedRuns[run].unload) / (engineRuns[run].load + engineRuns[run].unload);
            f.mixedPerMeterRatio.add(engineRatio);
            f.sqlMixedRatio.add(sqlMixed / sqlPlain);
            f.mixedVsSql.add(engineRatio / (sqlMixed / sqlPlain));
        }
        // The reader's day, without alarms and with them, in turn.
        if (meters <= 10000) {
            const QString day = folder + "/day.db", dayAlarms = folder + "/day-alarms.db";
            f.dayThroughModules = recordDay(folder, mixedLoaded, day, false);
            if (f.dayThroughModules < 0 || recordDay(folder, mixedLoaded, dayAlarms, true) != f.dayThroughModules) {
                std::fprintf(stderr, "the reader's day could not be recorded (%d meters)\n", meters);
                return 1;
            }
            for (int run = 0; run < runs; ++run) {
                const double plain = engineUnload(folder, day);
                const double alarmed = engineUnload(folder, dayAlarms);
                if (plain <= 0 || alarmed <= 0)
                    return 1;
                f.dayUnload.add(plain);
                f.dayAlarmsUnload.add(alarmed);
                f.dayAlarmsRatio.add(alarmed / plain);
            }
        }
        const auto pick = [](const std::vector<EngineFigures>& from,
                             const std::function<double(const EngineFigures&)>& field) {
            std::vector<double> values;
            for (const EngineFigures& e : from)
                values.push_back(field(e));
            return median(values);
        };
        for (auto [target, from] : {std::make_pair(&f.engine, &engineRuns), std::make_pair(&f.mixed, &mixedRuns)}) {
            target->start = pick(*from, [](const EngineFigures& e) { return e.start; });
            target->freshStart = pick(*from, [](const EngineFigures& e) { return e.freshStart; });
            target->load = pick(*from, [](const EngineFigures& e) { return e.load; });
            target->unload = pick(*from, [](const EngineFigures& e) { return e.unload; });
            target->loadInstructions = pick(*from, [](const EngineFigures& e) { return e.loadInstructions; });
            target->unloadInstructions = pick(*from, [](const EngineFigures& e) { return e.unloadInstructions; });
            target->loadPeakKb = static_cast<long>(pick(*from, [](const EngineFigures& e) { return e.loadPeakKb; }));
            target->startPeakKb = static_cast<long>(pick(*from, [](const EngineFigures& e) { return e.startPeakKb; }));
            target->unloadPeakKb =
                static_cast<long>(pick(*from, [](const EngineFigures& e) { return e.unloadPeakKb; }));
        }

        const auto perMeter = [n](double instructions) {
            return instructions < 0 ? std::string("n/a") : std::to_string(static_cast<long long>(instructions / n));
        };
        if (engineOnly)
            std::printf("\nround of %d meters; load average %.2f\n", meters, loadAverage());
        else
            std::printf("\nround of %d meters, database %lld bytes after the load; load average %.2f\n", meters,
                        static_cast<long long>(f.databaseBytes), loadAverage());
        if (!engineOnly) {
            std::printf(
                "  plain copy, C, with fsync  : %8.3f s the load's bytes, %8.3f s the unload's bytes (down + up)\n",
                f.plainLoad.mid(), f.plainUnload.mid());
            std::printf("  12 required bridge calls   : %8.3f s  (%.1f ms each, the same tool, from C)\n",
                        f.bridge.mid(), f.bridge.mid() / 12 * 1e3);
            std::printf("  required checks alone      : %8.3f s before the load, %8.3f s after it (open, VACUUM, "
                        "integrity, foreign keys, structure)\n",
                        f.checksFresh.mid(), f.checksLoaded.mid());
            std::printf("  floor (copy+calls+checks)  : %8.3f s DOWNLOADROUND, %8.3f s UPLOADROUND\n",
                        f.floorLoad.mid(), f.floorUnload.mid());
            std::printf("  minimal Qt window program  : %8.3f s  (start and exit)\n", f.window.mid());
            std::printf("  SQLite's own work on rows  : %8.3f s writing the load's, %8.3f s reading the unload's\n",
                        f.sqlLoad.mid(), f.sqlUnload.mid());
            std::printf("  backup copy, C             : %8.3f s the fresh database, %8.3f s the loaded one\n",
                        f.backupFresh.mid(), f.backupLoaded.mid());
            std::printf("  work floor (floor+window+SQL+backup): %8.3f s DOWNLOADROUND, %8.3f s UPLOADROUND\n",
                        f.workLoad.mid(), f.workUnload.mid());
            std::printf("  DOWNLOADROUND              : %8.3f s  x%.2f plain copy (%s), x%.2f floor (%s)  %.1f us per "
                        "meter, %d bridge calls\n",
                        f.load.mid(), f.loadToPlain.mid(), f.loadToPlain.spread().c_str(), f.loadToFloor.mid(),
                        f.loadToFloor.spread().c_str(), f.load.mid() / n * 1e6, f.loadBridgeCalls);
            std::printf("  UPLOADROUND                : %8.3f s  x%.2f plain copy (%s), x%.2f floor (%s)  %.1f us per "
                        "meter, %d bridge calls\n",
                        f.unload.mid(), f.unloadToPlain.mid(), f.unloadToPlain.spread().c_str(), f.unloadToFloor.mid(),
                        f.unloadToFloor.spread().c_str(), f.unload.mid() / n * 1e6, f.unloadBridgeCalls);
            std::printf("  floor over the plain copy  : x%.2f DOWNLOADROUND, x%.2f UPLOADROUND\n",
                        f.floorLoad.mid() / f.plainLoad.mid(), f.floorUnload.mid() / f.plainUnload.mid());
            std::printf("  over the work floor        : DOWNLOADROUND x%.2f (%s), UPLOADROUND x%.2f (%s)\n",
                        f.loadToWork.mid(), f.loadToWork.spread().c_str(), f.unloadToWork.mid(),
                        f.unloadToWork.spread().c_str());
            std::printf("  peak above the empty run   : DOWNLOADROUND %.1f MiB, UPLOADROUND %.1f MiB\n",
                        f.loadPeak.mid() / 1024.0, f.unloadPeak.mid() / 1024.0);
            std::printf(
                "  mixed round, program       : DOWNLOADROUND %.3f s peak %.1f MiB, UPLOADROUND %.3f s peak %.1f "
                "MiB\n",
                f.mixedLoad.mid(), f.mixedLoadPeak.mid() / 1024.0, f.mixedUnload.mid(),
                f.mixedUnloadPeak.mid() / 1024.0);
            if (all.empty())
                std::printf("  bridge calls of a DOWNLOADROUND: %s\n", qPrintable(f.loadPhases.bridgeWords.join(", ")));
            printPhases("DOWNLOADROUND", f.loadPhases, f.checksFresh.mid(), emptyPeakKb);
            printPhases("UPLOADROUND", f.unloadPhases, f.checksLoaded.mid(), emptyPeakKb);
        }
        // A share of the program's command, where the program ran.
        const auto share = [](double part, const Series& whole) {
            char text[48] = "";
            if (!whole.values.empty())
                std::snprintf(text, sizeof text, "(%.0f %% of the command)", 100 * part / whole.mid());
            return std::string(text);
        };
        std::printf("  engine start (checks)   : %8.3f s  %s\n", f.engine.start,
                    share(f.engine.start, f.unload).c_str());
        std::printf("  engine load             : %8.3f s  %s  %.1f us, %s instructions per meter\n", f.engine.load,
                    share(f.engine.load, f.load).c_str(), f.engine.load / n * 1e6,
                    perMeter(f.engine.loadInstructions).c_str());
        std::printf("  engine unload           : %8.3f s  %s  %.1f us, %s instructions per meter\n", f.engine.unload,
                    share(f.engine.unload, f.unload).c_str(), f.engine.unload / n * 1e6,
                    perMeter(f.engine.unloadInstructions).c_str());
        std::printf("  engine peaks            : load %.1f MiB, start on the loaded database %.1f MiB, unload %.1f "
                    "MiB, each above the process before it\n",
                    f.engine.loadPeakKb / 1024.0, f.engine.startPeakKb / 1024.0, f.engine.unloadPeakKb / 1024.0);
        std::printf("  mixed round, engine load  : %8.3f s  %.1f us, %s instructions per meter  (meter lines only: "
                    "%.1f us, %s; x%.2f)\n",
                    f.mixed.load, f.mixed.load / n * 1e6, perMeter(f.mixed.loadInstructions).c_str(),
                    f.engine.load / n * 1e6, perMeter(f.engine.loadInstructions).c_str(), f.mixed.load / f.engine.load);
        std::printf("  mixed round, engine unload: %8.3f s  %.1f us, %s instructions per meter  (meter lines only: "
                    "%.1f us, %s; x%.2f)\n",
                    f.mixed.unload, f.mixed.unload / n * 1e6, perMeter(f.mixed.unloadInstructions).c_str(),
                    f.engine.unload / n * 1e6, perMeter(f.engine.unloadInstructions).c_str(),
                    f.mixed.unload / f.engine.unload);
        std::printf("  mixed round, engine load and unload per meter over the meter lines only: x%.2f (%s)\n",
                    f.mixedPerMeterRatio.mid(), f.mixedPerMeterRatio.spread().c_str());
        std::printf("  mixed round, SQLite's own writing and reading over the meter lines only: x%.2f (%s); the "
                    "engine's ratio over it: x%.2f (%s)\n",
                    f.sqlMixedRatio.mid(), f.sqlMixedRatio.spread().c_str(), f.mixedVsSql.mid(),
                    f.mixedVsSql.spread().c_str());
        std::printf("  mixed round, engine load peak: %.1f MiB above the process before it\n",
                    f.mixed.loadPeakKb / 1024.0);
        if (!f.dayAlarmsRatio.values.empty())
            std::printf("  reader's day, engine unload: %8.3f s without alarms, %8.3f s with two module statuses on "
                        "each of its %lld readings through a module: x%.2f (%s)\n",
                        f.dayUnload.mid(), f.dayAlarmsUnload.mid(), f.dayThroughModules, f.dayAlarmsRatio.mid(),
                        f.dayAlarmsRatio.spread().c_str());
        std::fflush(stdout);
        all.push_back(f);
    }

    std::printf("\nload average at the end %.2f\n", loadAverage());
    const SizeFigures* tenThousand = nullptr;
    const SizeFigures* hundredThousand = nullptr;
    for (const SizeFigures& f : all) {
        if (f.meters == 10000)
            tenThousand = &f;
        if (f.meters == 100000)
            hundredThousand = &f;
    }
    if (tenThousand && hundredThousand) {
        const auto perMeter = [](const EngineFigures& e, int meters) { return (e.load + e.unload) / meters * 1e6; };
        std::printf("engine load and unload per meter, 10,000 -> 100,000 meters: meter lines only %.1f -> %.1f us, "
                    "mixed %.1f -> %.1f us\n",
                    perMeter(tenThousand->engine, 10000), perMeter(hundredThousand->engine, 100000),
                    perMeter(tenThousand->mixed, 10000), perMeter(hundredThousand->mixed, 100000));
    }
    const auto value = [](const SizeFigures* f, const Series SizeFigures::*series, double scale) {
        return f ? (f->*series).mid() / scale : -1.0;
    };
    if (!engineOnly) {
        printGoal("load-10k-floor-ratio", value(tenThousand, &SizeFigures::loadToFloor, 1), 1.5, 2);
        printGoal("unload-10k-floor-ratio", value(tenThousand, &SizeFigures::unloadToFloor, 1), 1.5, 2);
        printGoal("load-10k-work-ratio", value(tenThousand, &SizeFigures::loadToWork, 1), 1.3, 2);
        printGoal("unload-10k-work-ratio", value(tenThousand, &SizeFigures::unloadToWork, 1), 1.3, 2);
        printGoal("load-100k-peak-mib", value(hundredThousand, &SizeFigures::loadPeak, 1024), 64, 1);
        printGoal("unload-100k-peak-mib", value(hundredThousand, &SizeFigures::unloadPeak, 1024), 64, 1);
        printGoal("mixed-load-100k-peak-mib", value(hundredThousand, &SizeFigures::mixedLoadPeak, 1024), 64, 1);
        printGoal("mixed-unload-100k-peak-mib", value(hundredThousand, &SizeFigures::mixedUnloadPeak, 1024), 64, 1);
    }
    printGoal("mixed-per-meter-10k-ratio", value(tenThousand, &SizeFigures::mixedPerMeterRatio, 1), 2, 2);
    printGoal("mixed-per-meter-100k-ratio", value(hundredThousand, &SizeFigures::mixedPerMeterRatio, 1), 2, 2);
    printGoal("mixed-per-meter-vs-sql-10k", value(tenThousand, &SizeFigures::mixedVsSql, 1), 1.2, 2);
    printGoal("mixed-per-meter-vs-sql-100k", value(hundredThousand, &SizeFigures::mixedVsSql, 1), 1.2, 2);
    printGoal("day-alarms-unload-10k-ratio", value(tenThousand, &SizeFigures::dayAlarmsRatio, 1), 1.3, 2);
    return 0;
}
