// Rounds of 1,000, 10,000 and 100,000 meters loaded onto a simulated cabled
// handheld and unloaded again through the whole program path (processor, batch,
// transfers, round engine), each command timed against the raw transfers of the
// same database bytes measured in the same run. Then the round engine alone on
// the same files: its start on the loaded database (the checks and the repack
// every start runs), the load and the unload, with time and instructions per
// meter and the peak memory of a load.
//
// Each size is also loaded and unloaded by the engine alone as a mixed round,
// holding every line type (every third meter with a radio module and an extended
// reading, every 25th a meter change, an enquiry of three pages answered for a
// tenth of the meters, a GPS position for every fourth), its cost per meter
// printed beside that of the round of meter lines only.
//
// Goals: at 10,000 meters DOWNLOADROUND <= 3x the raw transfers and UPLOADROUND
// <= 2x; a 100,000-meter load <= 200 MB above the process baseline; the time per
// meter flat (within 20 %) from 1,000 to 100,000.
//
// ENGINE_BENCH_SIZES: the round sizes, comma-separated (default 1000,10000,100000).
// ENGINE_BENCH_RUNS: runs of each measure, the median is printed (default 3).

#include "TessalineProcessor.h"
#include "DownloadFileService.h"
#include "UploadFileService.h"

#include "GeneratedRound.h"
#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <CoreEngine.h>
#include <LogInitializer.h>
#include <StrConv.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// Runs a script through the processor in this thread; seconds, or -1.
double runScript(const QString& folder, const QByteArray& script) {
    QFile file(folder + "/script.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        return -1;
    file.close();
    QFile::remove(folder + "/status.txt");
    const QString previousDir = QDir::currentPath();
    TessalineProcessor::setProgramFolder(folder);
    QElapsedTimer clock;
    clock.start();
    double seconds = -1;
    {
        TessalineProcessor processor;
        QSignalSpy finished(&processor, &TessalineProcessor::finished);
        processor.setup(folder + "/script.txt", folder + "/status.txt", false);
        processor.start();
        if (finished.wait(1800000) && processor.wait(60000))
            seconds = clock.elapsed() / 1000.0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TessalineProcessor::setProgramFolder(QString());
    QDir::setCurrent(previousDir);
    QFile status(folder + "/status.txt");
    if (!status.open(QIODevice::ReadOnly) || status.readAll().contains("|ERROR|"))
        return -1;
    return seconds;
}

// The database's download and upload without the engine; seconds, or -1.
double rawTransfers(const QString& folder) {
    Record record;
    record.serial = kSerial;
    record.address = "127.0.0.1";
    record.port = kHandheldPort;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(folder);
    QElapsedTimer clock;
    clock.start();
    bool received = false;
    {
        DownloadFileService download;
        QEventLoop loop;
        QObject::connect(&download, &DownloadFileService::finished, &loop, [&] {
            received = true;
            loop.quit();
        });
        QObject::connect(&download, &DownloadFileService::error, &loop, &QEventLoop::quit);
        QObject::connect(&download, &DownloadFileService::problemConnectionDevice, &loop, &QEventLoop::quit);
        download.setup(record, DownloadFileType::Database);
        download.run();
        if (!received)
            loop.exec();
    }
    bool sent = false;
    if (received) {
        UploadFileService upload;
        QEventLoop loop;
        QObject::connect(&upload, &UploadFileService::finished, &loop, [&] {
            sent = true;
            loop.quit();
        });
        QObject::connect(&upload, &UploadFileService::error, &loop, &QEventLoop::quit);
        QObject::connect(&upload, &UploadFileService::problemConnectionDevice, &loop, &QEventLoop::quit);
        upload.setup(record, UploadFileType::Database);
        upload.run();
        if (!sent)
            loop.exec();
    }
    const double seconds = clock.elapsed() / 1000.0;
    QDir::setCurrent(previousDir);
    return sent ? seconds : -1;
}

bool replaceFile(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

struct EngineFigures {
    double start = -1; // loadCore on the loaded database
    double load = -1;
    double unload = -1;
    double loadInstructions = -1;
    double unloadInstructions = -1;
    long loadPeakKb = -1;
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
        engine::CoreEngine engine(work.toStdString(), false);
        engine.loadCore([&] {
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
        QElapsedTimer clock;
        clock.start();
        engine::CoreEngine engine(work.toStdString(), false);
        engine.loadCore([&] {
            f.start = clock.nsecsElapsed() / 1e9;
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
        });
    }
    return ok;
}

struct SizeFigures {
    int meters = 0;
    qint64 databaseBytes = 0;
    double raw = -1;
    double load = -1;
    double unload = -1;
    long loadPeakKb = -1;
    EngineFigures engine;
    EngineFigures mixed;
};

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
    if (!router.listen(kHandheldPort)) {
        std::fprintf(stderr, "port %d is taken\n", kHandheldPort);
        return 1;
    }

    std::printf("engine_round_bench: medians of %d runs; whole program path against the simulator\n", runs);
    std::vector<SizeFigures> all;
    for (int meters : sizes) {
        SizeFigures f;
        f.meters = meters;
        const QString round = folder + "/round.rtr";
        if (!generated_round::write(round.toStdString(), StrConv::ENCODING_ANSI, meters)) {
            std::fprintf(stderr, "cannot write the round\n");
            return 1;
        }
        std::vector<double> loads, unloads, raws, peaks;
        for (int run = 0; run < runs; ++run) {
            // Every load starts from the handheld's fresh database.
            if (!replaceFile(fresh, handheldDatabase))
                return 1;
            const long baseline = resetPeak();
            const double load = runScript(folder, "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n");
            peaks.push_back(statusKb("VmHWM:") - baseline);
            const double unload = runScript(folder, "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr\r\n");
            const double raw = rawTransfers(folder);
            if (load < 0 || unload < 0 || raw <= 0) {
                std::fprintf(stderr, "a command failed (%d meters)\n", meters);
                return 1;
            }
            loads.push_back(load);
            unloads.push_back(unload);
            raws.push_back(raw);
        }
        f.load = median(loads);
        f.unload = median(unloads);
        f.raw = median(raws);
        f.loadPeakKb = static_cast<long>(median(peaks));
        f.databaseBytes = QFile(handheldDatabase).size();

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
        f.engine.load = pick([](const EngineFigures& e) { return e.load; });
        f.engine.unload = pick([](const EngineFigures& e) { return e.unload; });
        f.engine.loadInstructions = pick([](const EngineFigures& e) { return e.loadInstructions; });
        f.engine.unloadInstructions = pick([](const EngineFigures& e) { return e.unloadInstructions; });
        f.engine.loadPeakKb = static_cast<long>(pick([](const EngineFigures& e) { return e.loadPeakKb; }));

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
        std::printf("  raw download + upload   : %8.3f s\n", f.raw);
        std::printf("  DOWNLOADROUND           : %8.3f s  ratio %5.2f  (%.1f us per meter)\n", f.load, f.load / f.raw,
                    f.load / n * 1e6);
        std::printf("  UPLOADROUND             : %8.3f s  ratio %5.2f  (%.1f us per meter)\n", f.unload,
                    f.unload / f.raw, f.unload / n * 1e6);
        std::printf("  DOWNLOADROUND peak      : %8.1f MB above the process before it\n", f.loadPeakKb / 1024.0);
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
        std::printf("  engine load peak        : %8.1f MB above the process before it\n",
                    f.engine.loadPeakKb / 1024.0);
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
            std::printf("  10,000 meters: DOWNLOADROUND ratio %.2f (goal <= 3): %s\n", f.load / f.raw,
                        f.load / f.raw <= 3 ? "met" : "NOT met");
            std::printf("  10,000 meters: UPLOADROUND ratio %.2f (goal <= 2): %s\n", f.unload / f.raw,
                        f.unload / f.raw <= 2 ? "met" : "NOT met");
        }
        if (f.meters == 100000)
            std::printf("  100,000 meters: load peak %.1f MB whole path, %.1f MB engine (goal <= 200): %s\n",
                        f.loadPeakKb / 1024.0, f.engine.loadPeakKb / 1024.0,
                        f.loadPeakKb / 1024.0 <= 200 ? "met" : "NOT met");
    }
    if (all.size() >= 2) {
        const SizeFigures& first = all.front();
        const SizeFigures& last = all.back();
        const auto growth = [&](double a, double b) { return 100 * ((b / last.meters) / (a / first.meters) - 1); };
        std::printf("  time per meter, %d -> %d meters (goal within 20 %%): engine load %+.0f %%, engine unload "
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
