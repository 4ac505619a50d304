// Database download and upload through the handheld link and the handheld
// simulator (a separate process, on loopback), against a plain socket copy of
// the same bytes measured in the same run. Goals: the link costs at most 1.5x
// the plain copy in time, and its peak memory stays within 3x the file size.
//
// DEVICES_BENCH_SIZES_MIB="10 100" chooses the sizes.

#include "DownloadFileService.h"
#include "HandheldSimProcess.h"
#include "PeakMemory.h"
#include "SocketService.h"
#include "UploadFileService.h"

#include "handheld/SampleDatabase.h"

#include <LogInitializer.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <functional>
#include <memory>

namespace {

using support::Measure;
using support::measure;

// Runs a local event loop until `signal`, `failSignal` or the timeout quits it; it connects
// through the string-based SIGNAL/SLOT form, so any sender's signal signature can be passed.
bool waitFor(QObject* sender, const char* signal, const char* failSignal, int timeoutMs) {
    QEventLoop loop;
    bool ok = false;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (failSignal)
        QObject::connect(sender, failSignal, &loop, SLOT(quit()));
    // The outcome is read back from the spies of the caller.
    timeout.start(timeoutMs);
    loop.exec();
    // The single-shot timer is still active only when a signal quit the loop before it fired; a
    // `failSignal` also gives true, so callers that must tell success from failure check their own
    // flag.
    ok = timeout.isActive();
    return ok;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gathers every byte into memory as it arrives, and writes the file only after the peer has closed
// the connection, which marks the end of the data.
bool plainDownload(quint16 port, const QString& target) {
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost("127.0.0.2", port);
    if (!waitFor(&socket, SIGNAL(disconnected()), nullptr, 600000))
        return false;
    // Bytes that were already buffered when `disconnected` came, with no `readyRead` delivered for
    // them yet.
    received += socket.readAll();
    QFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(received) == received.size();
}

bool plainUpload(quint16 port, const QString& source) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.2", port);
    if (!socket.waitForConnected(5000))
        return false;
    {
        // The whole file is read and handed to the socket in one write; the peer closing the
        // connection, awaited below, ends the copy.
        const QByteArray bytes = readFile(source);
        socket.write(bytes);
    }
    return waitFor(&socket, SIGNAL(disconnected()), nullptr, 600000);
}

// The simulated handheld's record, on the same loopback address the plain copies use.
Record handheld(quint16 port) {
    Record record;
    record.serial = "SIM0001";
    record.address = "127.0.0.2";
    record.port = port;
    record.mode = 1;
    record.status = "online";
    return record;
}

bool linkDownload(quint16 port) {
    DownloadFileService service;
    bool finished = false;
    QObject::connect(&service, &DownloadFileService::finished, [&] { finished = true; });
    service.setup(handheld(port), DownloadFileType::Database);
    // Queued with a zero timer, `run` starts only once `waitFor` has connected its signals and
    // entered the loop, so a `finished` emitted straight away is not lost.
    QTimer::singleShot(0, &service, &DownloadFileService::run);
    waitFor(&service, SIGNAL(finished()), SIGNAL(error(DownloadFileErr::Type)), 600000);
    // The flag, not `waitFor`'s answer, is the outcome, because an `error` also quits the loop.
    return finished;
}

bool linkUpload(quint16 port) {
    UploadFileService service;
    bool finished = false;
    QObject::connect(&service, &UploadFileService::finished, [&] { finished = true; });
    service.setup(handheld(port), UploadFileType::Database);
    QTimer::singleShot(0, &service, &UploadFileService::run);
    waitFor(&service, SIGNAL(finished()), SIGNAL(error(UploadFileErr::Type)), 600000);
    return finished;
}

void report(const char* what, qint64 size, const Measure& plain, const Measure& link, bool* goals) {
    const double mib = size / 1048576.0;
    const double timeRatio = plain.seconds > 0 ? link.seconds / plain.seconds : 0;
    // Example: a 100 MiB file, plain 2.0 s, link 2.8 s and link peak +250 MiB give time x1.40 and
    // memory x2.50, both within the goals; a zero plain time gives ratio 0, which passes.
    const double memoryRatio = double(link.peakExtra) / double(size);
    const bool timeOk = timeRatio <= 1.5;
    const bool memoryOk = memoryRatio <= 3.0;
    *goals = *goals && timeOk && memoryOk && plain.ok && link.ok;
    std::printf("%-8s %6.0f MiB  plain %7.3f s (%7.1f MiB/s, peak +%6.1f MiB)  link %7.3f s (%7.1f MiB/s, peak "
                "+%6.1f MiB)  time x%.2f %s  memory x%.2f of file %s%s\n",
                what, mib, plain.seconds, mib / plain.seconds, plain.peakExtra / 1048576.0, link.seconds,
                mib / link.seconds, link.peakExtra / 1048576.0, timeRatio, timeOk ? "ok" : "OVER 1.5", memoryRatio,
                memoryOk ? "ok" : "OVER 3", plain.ok && link.ok ? "" : "  TRANSFER FAILED");
    std::fflush(stdout);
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
    // The temporary folder becomes the working directory, because the link's download is read back
    // from `sorbenne.db` there (see the check after the download), and that same file is
    // overwritten for the upload.
    QDir::setCurrent(dir.path());
    QDir().mkpath("handheld");
    QDir().mkpath("plain");
    io::log::initializer::m_logFileName = dir.filePath("tessaline.log").toStdString();

    // "10 abc 100" gives {10, 100}: entries whose `toInt` is not positive are dropped, and an
    // all-invalid list runs no size at all.
    QList<int> sizes{10, 100};
    const QByteArray asked = qgetenv("DEVICES_BENCH_SIZES_MIB");
    if (!asked.isEmpty()) {
        sizes.clear();
        for (const QByteArray& size : asked.split(' '))
            if (size.toInt() > 0)
                sizes << size.toInt();
    }

    // `goals` only sets the printed verdict; the exit code follows `failed` alone.
    bool goals = true;
    bool failed = false;
    for (int mib : sizes) {
        const QString db = dir.filePath("handheld/sorbenne.db");
        if (!SampleDatabase::create(db, qint64(mib) * 1048576, mib)) {
            std::fprintf(stderr, "cannot create the %d MiB database\n", mib);
            return 1;
        }
        const QByteArray original = readFile(db);
        const qint64 size = original.size();

        // Download: plain copy, then the link.
        Measure plainDown, linkDown;
        {
            // Each measure gets its own free port and its own simulator process, ended with the
            // block, so the plain and link runs never share a peer.
            const quint16 port = support::freeBenchPort();
            support::HandheldSimProcess sim(db, port, {"--plain", "send"});
            // `sim.ready()` is called inside the measured lambda, and a false from it counts as a
            // failed transfer.
            plainDown = measure([&] { return sim.ready() && plainDownload(port, dir.filePath("plain/down.db")); });
        }
        {
            const quint16 port = support::freeBenchPort();
            support::HandheldSimProcess sim(db, port, {});
            linkDown = measure([&] { return sim.ready() && linkDownload(port); });
        }
        // Both downloads are compared with the bytes read before them, outside the timed part.
        linkDown.ok = linkDown.ok && readFile("sorbenne.db") == original;
        plainDown.ok = plainDown.ok && readFile(dir.filePath("plain/down.db")) == original;
        report("download", size, plainDown, linkDown, &goals);

        // Upload another database of the same size.
        if (!SampleDatabase::create(dir.filePath("sorbenne.db"), qint64(mib) * 1048576, mib + 1000))
            return 1;
        const QByteArray changed = readFile(dir.filePath("sorbenne.db"));
        Measure plainUp, linkUp;
        {
            const quint16 port = support::freeBenchPort();
            const QString target = dir.filePath("plain/up.db");
            support::HandheldSimProcess sim(target, port,
                                            {"--plain", "receive", "--plain-size", QString::number(changed.size())});
            plainUp = measure([&] { return sim.ready() && plainUpload(port, dir.filePath("sorbenne.db")); });
            // Checked while the simulator still exists, on the file it wrote.
            plainUp.ok = plainUp.ok && readFile(target) == changed;
        }
        {
            const quint16 port = support::freeBenchPort();
            support::HandheldSimProcess sim(db, port, {});
            linkUp = measure([&] { return sim.ready() && linkUpload(port); });
            // `db` is the file the simulator serves, so after the link's upload it must equal
            // `changed`; the next size recreates it.
            linkUp.ok = linkUp.ok && readFile(db) == changed;
        }
        report("upload", changed.size(), plainUp, linkUp, &goals);
        failed = failed || !plainDown.ok || !linkDown.ok || !plainUp.ok || !linkUp.ok;
        // The `backup` folder is removed after each size, so the next size starts without it.
        QDir(dir.filePath("backup")).removeRecursively();
    }
    std::printf("goals %s\n", goals ? "met" : "NOT met");
    QDir::setCurrent(previous);
    // Exits with 1 when any transfer failed or any copy differed; missed goals alone still exit
    // with 0.
    return failed ? 1 : 0;
}
