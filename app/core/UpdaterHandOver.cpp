#include "UpdaterHandOver.h"

#include "ProcessorLog.h"
#include "ProgramNames.h"
#include "FolderSharing.h"
#include "UpdaterLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

using Log = ProcessorLog;

namespace {
// Whether a process still runs: there, and not a zombie waiting to be reaped.
bool isRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// Waits until the started updater holds the lock, or has ended (having nothing to do).
bool waitForTakeOver(const QString& folder, qint64 updater, int waitMs) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qint64 holder = UpdaterLock::holder(folder);
        if (holder == updater || (holder != 0 && updater <= 0))
            return true;
        if (updater > 0 && !isRunning(updater))
            return true;
        if (clock.elapsed() >= waitMs)
            return false;
        QThread::msleep(20);
    }
}
} // namespace

bool UpdaterHandOver::start(const QString& folder, int takeOverWaitMs) {
    const qint64 running = UpdaterLock::holder(folder);
    if (running != 0) {
        // Its "tmp" folder is in use: nothing is copied, deleted or started.
        if (running > 0)
            Log::write(io::log::Warn, "Update not started: the updater (process %1) is still running in %2",
                       std::to_string(running), folder.toStdString());
        else
            Log::write(io::log::Err, "Update not started: the updater lock in %1 cannot be checked",
                       folder.toStdString());
        return false;
    }
    const QString handOver = folder + "/tmp";
    Log::write(io::log::Normal, "Preparing update: Copy files to %1", handOver.toStdString());
    QDir tmp(handOver);
    if (tmp.exists())
        tmp.removeRecursively();
    // Made as the program folder shares what is made there: the next hand-over may be another account's.
    FolderSharing::makeFolder(handOver);

    // Qt and the other libraries the updater loads come from the system: the
    // updater itself is all the hand-over needs.
    const QStringList entries{QString::fromLatin1(ProgramNames::kUpdater)};
    bool failed = false;
    for (const QString& entry : entries) {
        const QString source = folder + "/" + entry;
        if (!QFile::exists(source)) {
            Log::write(io::log::Err, "Preparing update : %1 not found", entry.toStdString());
            failed = true;
        } else if (!QFile::copy(source, handOver + "/" + entry)) {
            Log::write(io::log::Err, "Preparing update : copy of %1 failed", entry.toStdString());
            failed = true;
        } else {
            FolderSharing::adoptPath(handOver + "/" + entry);
        }
    }
    if (failed)
        return false;

    Log::write(io::log::Normal, "Launch update process");
    const QString updater = handOver + "/" + ProgramNames::kUpdater;
    qint64 pid = 0;
    const bool started = QProcess::startDetached(updater, {}, handOver, &pid);
    if (!started) {
        Log::write(io::log::Err, "Cannot start the updater %1", updater.toStdString());
        return false;
    }
    if (!waitForTakeOver(folder, pid, takeOverWaitMs))
        Log::write(io::log::Warn, "The updater (process %1) did not take its lock within %2 ms", std::to_string(pid),
                   std::to_string(takeOverWaitMs));
    return true;
}
