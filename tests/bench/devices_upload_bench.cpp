// The database upload to a simulated handheld (a separate process, on loopback)
// at growing sizes: its peak memory above the process before the upload, and
// its time against a plain streamed socket copy of the same bytes to the same
// simulator, measured in the same run.
//
// Goals: the upload's peak memory stays under 16 MiB above the process at every
// size (it does not grow with the file), and its median time is at most 1.5x the
// plain copy's.
//
// UPLOAD_BENCH_SIZES_MIB="10 100 400" chooses the sizes (default "10 100");
// UPLOAD_BENCH_RUNS the runs of each measure (default 3): the median time and the
// largest peak are printed.

#include "HandheldSimProcess.h"
#include "PeakMemory.h"
#include "SocketService.h"
#include "UploadFileService.h"

#include <LogInitializer.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

constexpr qint64 kFlatGoalBytes = 16 * 1024 * 1024;
constexpr double kTimeGoal = 1.5;
constexpr int kBlockBytes = 1024 * 1024;

using support::Measure;
using support::measure;

// The median time and the largest peak of `runs` runs of `once`.
Measure repeated(int runs, const std::function<Measure()>& once) {
    std::vector<double> times;
    Measure result;
    result.ok = true;
    for (int i = 0; i < runs; ++i) {
        const Measure m = once();
        times.push_back(m.seconds);
        result.peakExtra = std::max(result.peakExtra, m.peakExtra);
        result.ok = result.ok && m.ok;
    }
    std::sort(times.begin(), times.end());
    result.seconds = times[times.size() / 2];
    return result;
}

// Bytes that do not compress or repeat, written a block at a time.
bool writeFile(const QString& path, qint64 size, quint32 seed) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qint64 written = 0; written < size;) {
        for (int i = 0; i < block.size(); i += 4) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            memcpy(block.data() + i, &state, 4);
        }
        const qint64 n = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The same bytes through a bare socket, read and written a block at a time as
// fast as the peer takes them.
bool plainUpload(quint16 port, const QString& source) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTcpSocket socket;
    socket.connectToHost("127.0.0.2", port);
    if (!socket.waitForConnected(5000))
        return false;
    QByteArray block(256 * 1024, Qt::Uninitialized);
    auto feed = [&] {
        while (socket.bytesToWrite() < 1024 * 1024) {
            const qint64 n = file.read(block.data(), block.size());
            if (n <= 0)
                return;
            socket.write(block.constData(), n);
        }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, feed);
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    feed();
    return closed.wait(600000);
}

bool linkUpload(quint16 port) {
    Record record;
    record.serial = "SIM0001";
    record.address = "127.0.0.2";
    record.port = port;
    record.mode = 1;
    record.status = "online";
    UploadFileService service;
    QSignalSpy finished(&service, &UploadFileService::finished);
    QSignalSpy failed(&service, &UploadFileService::error);
    service.setup(record, UploadFileType::Database);
    service.run();
    QElapsedTimer clock;
    clock.start();
    while (finished.isEmpty() && failed.isEmpty() && clock.elapsed() < 600000)
        finished.wait(100);
    return !finished.isEmpty();
}

} // namespace

int main(int argc, char* argv[]) {
    // Large blocks are mapped and unmapped on their own, so that the resident
    // size follows what the code holds rather than what the heap kept.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkpath("handheld");
    io::log::initializer::m_logFileName = dir.filePath("tessaline.log").toStdString();

    QList<int> sizes{10, 100};
    const QByteArray asked = qgetenv("UPLOAD_BENCH_SIZES_MIB");
    if (!asked.isEmpty()) {
        sizes.clear();
        for (const QByteArray& size : asked.split(' '))
            if (size.toInt() > 0)
                sizes << size.toInt();
    }

    const int runs =
        qMax(1, qEnvironmentVariableIsSet("UPLOAD_BENCH_RUNS") ? qEnvironmentVariableIntValue("UPLOAD_BENCH_RUNS") : 3);

    bool goals = true;
    bool failed = false;
    for (int mib : sizes) {
        const qint64 size = qint64(mib) * 1048576;
        const QString local = dir.filePath("sorbenne.db");
        if (!writeFile(local, size, quint32(mib))) {
            std::fprintf(stderr, "cannot write the %d MiB database\n", mib);
            return 1;
        }
        const QByteArray expected = digest(local);

        const Measure plain = repeated(runs, [&] {
            const QString target = dir.filePath("handheld/plain.db");
            QFile::remove(target);
            const quint16 port = support::freeBenchPort();
            support::HandheldSimProcess sim(target, port,
                                            {"--plain", "receive", "--plain-size", QString::number(size)});
            Measure m = measure([&] { return sim.ready() && plainUpload(port, local); });
            m.ok = m.ok && digest(target) == expected;
            return m;
        });
        const Measure link = repeated(runs, [&] {
            const QString target = dir.filePath("handheld/sorbenne.db");
            writeFile(target, 4096, 1);
            const quint16 port = support::freeBenchPort();
            support::HandheldSimProcess sim(target, port, {});
            Measure m = measure([&] { return sim.ready() && linkUpload(port); });
            m.ok = m.ok && digest(target) == expected;
            return m;
        });
        const double ratio = plain.seconds > 0 ? link.seconds / plain.seconds : 0;
        const bool memoryOk = link.peakExtra <= kFlatGoalBytes;
        const bool timeOk = ratio <= kTimeGoal;
        goals = goals && memoryOk && timeOk && plain.ok && link.ok;
        failed = failed || !plain.ok || !link.ok;
        std::printf(
            "upload %5d MiB, median of %d  plain %7.3f s (peak +%6.1f MiB)  link %7.3f s (peak +%6.1f MiB, %s)  "
            "time x%.2f %s%s\n",
            mib, runs, plain.seconds, plain.peakExtra / 1048576.0, link.seconds, link.peakExtra / 1048576.0,
            memoryOk ? "flat" : "OVER 16 MiB", ratio, timeOk ? "ok" : "OVER 1.5",
            plain.ok && link.ok ? "" : "  TRANSFER FAILED");
        std::fflush(stdout);
    }
    std::printf("goals %s\n", goals ? "met" : "NOT met");
    QDir::setCurrent(previous);
    return failed ? 1 : 0;
}
