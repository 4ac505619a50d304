// Rounds of 1,000, 10,000 and 100,000 meters loaded onto a simulated cabled
// handheld and unloaded again by the program itself (a process per command, its
// start-up and exit included), each command timed against a plain copy of the
// same database bytes through the same simulated handheld in the same run: the
// program's framing of the link, a download into a file and an upload back, with
// no bridge call, no flush to disk and no backup copy. One more run of each
// command splits it into phases (start-up, bridge calls, download, checks,
// engine, upload, exit) from the moments the simulated handheld and a shell in
// front of the bridge note; the checks are those of an engine start on the same
// database, measured alone. Peak memory is the program's, above an empty run.
// Then the round engine alone on the same files: its start on the loaded
// database, the load and the unload, with time and instructions per meter and
// the peak memory of a load.
//
// Each size is also loaded and unloaded by the engine alone as a mixed round,
// holding every line type (every third meter with a radio module and an extended
// reading, every 25th a meter change, an enquiry of three pages answered for a
// tenth of the meters, a GPS position for every fourth), its cost per meter
// printed beside that of the round of meter lines only.
//
// Goals: at 10,000 meters DOWNLOADROUND and UPLOADROUND <= 4x the plain copy;
// at 100,000 meters the peak of a load and of an unload <= 64 MiB above an
// empty run; the time per meter no worse than linear from 1,000 to 100,000.
//
// ENGINE_BENCH_SIZES: the round sizes, comma-separated (default 1000,10000,100000).
// ENGINE_BENCH_RUNS: runs of each measure, the median is printed (default 3).

#include "HandheldProtocol.h"
#include "ProgramRun.h"
#include "SocketService.h"

#include "GeneratedRound.h"
#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <CoreEngine.h>
#include <LogInitializer.h>
#include <StrConv.h>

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
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 || !status.open(QIODevice::ReadOnly) ||
        status.readAll().contains("|ERROR|"))
        return run;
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

// A plain copy of the database through the same simulated handheld, over the
// program's own framing of the link: download into a file, upload it back. No
// bridge call, no flush to disk, no backup copy. Seconds, or -1.
double plainCopy(const QString& folder, const QString& toolFolder) {
    QFile::remove(folder + "/plain.db");
    // The bytes cross the same relay as the program's: its forward is made
    // beforehand, outside the time.
    QProcess forward;
    forward.start(toolFolder + "/adb", {"-s", kSerial, "forward", "tcp:8093", "tcp:8093"});
    if (!forward.waitForFinished(30000) || forward.exitCode() != 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    SocketService socket;
    QEventLoop loop;
    int step = 0;
    bool ok = false;
    qint64 size = 0;
    QObject::connect(&socket, &SocketService::error, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &SocketService::connected, &loop, [&] {
        if (step == 0)
            socket.sendData(HandheldProtocol::kDatabaseInfo, true);
        else
            socket.sendData(HandheldProtocol::uploadAnnouncement(size), true);
    });
    QObject::connect(&socket, &SocketService::dataAvailable, &loop, [&](const QByteArray& data) {
        if (step == 0) { // the size
            QString name;
            QByteArray sizeText;
            HandheldProtocol::readDatabaseInfo(data, &name, &sizeText);
            size = HandheldProtocol::announcedSize(sizeText);
            step = 1;
            socket.switchToFilesMode(static_cast<int>(size));
            socket.sendData(HandheldProtocol::kDownload, true);
        } else if (step == 1) { // the bytes
            QFile file(folder + "/plain.db");
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || data.size() != size) {
                loop.quit();
                return;
            }
            file.close();
            socket.switchToNormalMode();
            socket.sendData(HandheldProtocol::kRelease, false);
            socket.disconnect();
            step = 2;
            loop.quit();
        } else if (step == 2) { // upload accepted
            auto file = std::make_unique<QFile>(folder + "/plain.db");
            if (!file->open(QIODevice::ReadOnly)) {
                loop.quit();
                return;
            }
            step = 3;
            socket.sendStream(std::move(file), true, 600000);
        } else { // stored
            ok = HandheldProtocol::isWord(data, HandheldProtocol::kUploadStored);
            socket.sendData(HandheldProtocol::kRelease, false);
            socket.disconnect();
            loop.quit();
        }
    });
    socket.connectToDevice("127.0.0.1", kHandheldPort);
    loop.exec();
    if (step != 2)
        return -1;
    socket.waitForDisconnect();
    socket.clear();
    socket.connectToDevice("127.0.0.1", kHandheldPort);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    socket.waitForDisconnect();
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
bool engineAlone(const QString& folder, const QString& freshDatabase, const QString& round, EngineFigures& f) {
    const QString work = folder + "/engine";
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work) || !replaceFile(freshDatabase, work + "/sorbenne.db"))
        return false;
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
    if (!ok)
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

struct SizeFigures {
    int meters = 0;
    qint64 databaseBytes = 0;
    double plain = -1;
    double load = -1;
    double unload = -1;
    double loadRatio = -1;
    double unloadRatio = -1;
    long loadPeakKb = -1;
    long unloadPeakKb = -1;
    int loadBridgeCalls = 0;
    int unloadBridgeCalls = 0;
    ProgramRun loadPhases;
    ProgramRun unloadPhases;
    EngineFigures engine;
    EngineFigures mixed;
    std::string loadRatioRange;
    std::string unloadRatioRange;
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

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    const QByteArray sizeList = qgetenv("ENGINE_BENCH_SIZES");
    for (const QByteArray& size : (sizeList.isEmpty() ? QByteArray("1000,10000,100000") : sizeList).split(','))
        if (size.toInt() > 0)
            sizes.push_back(size.toInt());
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
                runs, [] {
                    double load = -1;
                    FILE* file = std::fopen("/proc/loadavg", "r");
                    if (file) {
                        if (std::fscanf(file, "%lf", &load) != 1)
                            load = -1;
                        std::fclose(file);
                    }
                    return load;
                }());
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
    std::vector<SizeFigures> all;
    for (int meters : sizes) {
        SizeFigures f;
        f.meters = meters;
        const QString round = folder + "/round.rtr";
        if (!generated_round::write(round.toStdString(), StrConv::ENCODING_ANSI, meters)) {
            std::fprintf(stderr, "cannot write the round\n");
            return 1;
        }
        std::vector<double> loads, unloads, plains, loadRatios, unloadRatios, loadPeaks, unloadPeaks;
        for (int run = 0; run <= runs; ++run) {
            // Every load starts from the handheld's fresh database. The last round
            // notes the phases, its bridge calls timed by a shell that slows them.
            const bool phases = run == runs;
            if (!replaceFile(fresh, handheldDatabase))
                return 1;
            const ProgramRun load = runProgram(folder, loadScript, adb, handheld, phases);
            const ProgramRun unload = runProgram(folder, unloadScript, adb, handheld, phases);
            const double plain = phases ? 1 : plainCopy(folder, adb.toolFolder());
            if (load.seconds < 0 || unload.seconds < 0 || plain <= 0) {
                std::fprintf(stderr, "a command failed (%d meters)\n", meters);
                return 1;
            }
            if (phases) {
                f.loadPhases = load;
                f.unloadPhases = unload;
                break;
            }
            f.loadBridgeCalls = load.bridgeCalls;
            f.unloadBridgeCalls = unload.bridgeCalls;
            loads.push_back(load.seconds);
            unloads.push_back(unload.seconds);
            plains.push_back(plain);
            loadRatios.push_back(load.seconds / plain);
            unloadRatios.push_back(unload.seconds / plain);
            loadPeaks.push_back(load.peakKb - emptyPeakKb);
            unloadPeaks.push_back(unload.peakKb - emptyPeakKb);
        }
        f.load = median(loads);
        f.unload = median(unloads);
        f.plain = median(plains);
        f.loadRatio = median(loadRatios);
        f.unloadRatio = median(unloadRatios);
        f.loadPeakKb = static_cast<long>(median(loadPeaks));
        f.unloadPeakKb = static_cast<long>(median(unloadPeaks));
        f.databaseBytes = QFile(handheldDatabase).size();
        const auto range = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return std::to_string(v.front()).substr(0, 5) + ".." + std::to_string(v.back()).substr(0, 5);
        };
        f.loadRatioRange = range(loadRatios);
        f.unloadRatioRange = range(unloadRatios);

        std::vector<EngineFigures> engineRuns;
        for (int run = 0; run < runs; ++run) {
            EngineFigures e;
            if (!engineAlone(folder, fresh, round, e))
                return 1;
            engineRuns.push_back(e);
        }
        const auto pick = [&](const std::function<double(const EngineFigures&)>& field) {
            std::vector<double> values;
            for (const EngineFigures& e : engineRuns)
                values.push_back(field(e));
            return median(values);
        };
        f.engine.start = pick([](const EngineFigures& e) { return e.start; });
        f.engine.freshStart = pick([](const EngineFigures& e) { return e.freshStart; });
        f.engine.load = pick([](const EngineFigures& e) { return e.load; });
        f.engine.unload = pick([](const EngineFigures& e) { return e.unload; });
        f.engine.loadInstructions = pick([](const EngineFigures& e) { return e.loadInstructions; });
        f.engine.unloadInstructions = pick([](const EngineFigures& e) { return e.unloadInstructions; });
        f.engine.loadPeakKb = static_cast<long>(pick([](const EngineFigures& e) { return e.loadPeakKb; }));
        f.engine.startPeakKb = static_cast<long>(pick([](const EngineFigures& e) { return e.startPeakKb; }));
        f.engine.unloadPeakKb = static_cast<long>(pick([](const EngineFigures& e) { return e.unloadPeakKb; }));

        const QString mixedRound = folder + "/mixed.rtr";
        if (!generated_round::writeMixed(mixedRound.toStdString(), StrConv::ENCODING_ANSI, meters)) {
            std::fprintf(stderr, "cannot write the mixed round\n");
            return 1;
        }
        engineRuns.clear();
        for (int run = 0; run < runs; ++run) {
            EngineFigures e;
            if (!engineAlone(folder, fresh, mixedRound, e))
                return 1;
            engineRuns.push_back(e);
        }
        f.mixed.load = pick([](const EngineFigures& e) { return e.load; });
        f.mixed.unload = pick([](const EngineFigures& e) { return e.unload; });
        f.mixed.loadInstructions = pick([](const EngineFigures& e) { return e.loadInstructions; });
        f.mixed.unloadInstructions = pick([](const EngineFigures& e) { return e.unloadInstructions; });
        f.mixed.loadPeakKb = static_cast<long>(pick([](const EngineFigures& e) { return e.loadPeakKb; }));

        const double n = meters;
        const auto perMeter = [n](double instructions) {
            return instructions < 0 ? std::string("n/a") : std::to_string(static_cast<long long>(instructions / n));
        };
        std::printf("\nround of %d meters, database %lld bytes\n", meters, static_cast<long long>(f.databaseBytes));
        std::printf("  plain copy (down + up)  : %8.3f s\n", f.plain);
        std::printf("  DOWNLOADROUND           : %8.3f s  ratio %5.2f (%s)  %.1f us per meter, %d bridge calls\n",
                    f.load, f.loadRatio, f.loadRatioRange.c_str(), f.load / n * 1e6, f.loadBridgeCalls);
        std::printf("  UPLOADROUND             : %8.3f s  ratio %5.2f (%s)  %.1f us per meter, %d bridge calls\n",
                    f.unload, f.unloadRatio, f.unloadRatioRange.c_str(), f.unload / n * 1e6, f.unloadBridgeCalls);
        std::printf("  peak above the empty run: DOWNLOADROUND %.1f MiB, UPLOADROUND %.1f MiB\n", f.loadPeakKb / 1024.0,
                    f.unloadPeakKb / 1024.0);
        if (all.empty())
            std::printf("  bridge calls of a DOWNLOADROUND: %s\n", qPrintable(f.loadPhases.bridgeWords.join(", ")));
        printPhases("DOWNLOADROUND", f.loadPhases, f.engine.freshStart, emptyPeakKb);
        printPhases("UPLOADROUND", f.unloadPhases, f.engine.start, emptyPeakKb);
        std::printf("  engine start (checks)   : %8.3f s  (%.0f %% of UPLOADROUND)\n", f.engine.start,
                    100 * f.engine.start / f.unload);
        std::printf("  engine load             : %8.3f s  (%.0f %% of DOWNLOADROUND)  %.1f us, %s instructions "
                    "per meter\n",
                    f.engine.load, 100 * f.engine.load / f.load, f.engine.load / n * 1e6,
                    perMeter(f.engine.loadInstructions).c_str());
        std::printf("  engine unload           : %8.3f s  (%.0f %% of UPLOADROUND)  %.1f us, %s instructions "
                    "per meter\n",
                    f.engine.unload, 100 * f.engine.unload / f.unload, f.engine.unload / n * 1e6,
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
        std::printf("  mixed round, load peak    : %8.1f MB above the process before it\n",
                    f.mixed.loadPeakKb / 1024.0);
        std::fflush(stdout);
        all.push_back(f);
    }

    std::printf("\ngoals\n");
    for (const SizeFigures& f : all) {
        if (f.meters == 10000) {
            std::printf("  10,000 meters: DOWNLOADROUND ratio %.2f to the plain copy (goal <= 4): %s\n", f.loadRatio,
                        f.loadRatio <= 4 ? "met" : "NOT met");
            std::printf("  10,000 meters: UPLOADROUND ratio %.2f to the plain copy (goal <= 4): %s\n", f.unloadRatio,
                        f.unloadRatio <= 4 ? "met" : "NOT met");
        }
        if (f.meters == 100000)
            std::printf("  100,000 meters: peak above the empty run, load %.1f MiB, unload %.1f MiB (goal <= 64): "
                        "%s\n",
                        f.loadPeakKb / 1024.0, f.unloadPeakKb / 1024.0,
                        std::max(f.loadPeakKb, f.unloadPeakKb) / 1024.0 <= 64 ? "met" : "NOT met");
    }
    if (all.size() >= 2) {
        const SizeFigures& first = all.front();
        const SizeFigures& last = all.back();
        const auto growth = [&](double a, double b) { return 100 * ((b / last.meters) / (a / first.meters) - 1); };
        std::printf("  time per meter, %d -> %d meters (goal: no worse than linear, i.e. <= 0 %% beyond noise): engine "
                    "load %+.0f %%, engine unload "
                    "%+.0f %%; whole commands, fixed costs included: DOWNLOADROUND %+.0f %%, UPLOADROUND %+.0f %%\n",
                    first.meters, last.meters, growth(first.engine.load, last.engine.load),
                    growth(first.engine.unload, last.engine.unload), growth(first.load, last.load),
                    growth(first.unload, last.unload));
        if (first.engine.loadInstructions > 0 && last.engine.loadInstructions > 0)
            std::printf("  instructions per meter of the engine load, %d -> %d meters: %+.0f %%\n", first.meters,
                        last.meters, growth(first.engine.loadInstructions, last.engine.loadInstructions));
    }
    return 0;
}
