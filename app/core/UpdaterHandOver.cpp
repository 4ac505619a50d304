#include "UpdaterHandOver.h"

#include "ProcessorLog.h"

#include <DetachedStart.h>
#include <FileWrites.h>
#include <FolderRoot.h>
#include <HandOverFolder.h>
#include <ProgramNames.h>
#include <RunFolder.h>
#include <UpdaterLock.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Why the file open at `fd`, `name` in the hand-over folder, is not what the
// hand-over made there: a regular file of this account with one name, in a
// folder of this account alone (0700). Empty when it is.
QString madeHere(int fd, const FolderRoot& handOver, const QString& name) {
    struct stat file {};
    struct stat folder {};
    const QString shown = handOver.shown(name);
    if (::fstat(fd, &file) != 0 || ::fstat(handOver.fd(), &folder) != 0)
        return QStringLiteral("%1 cannot be examined").arg(shown);
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1 || file.st_uid != ::geteuid())
        return QStringLiteral("%1 is not the file this hand-over made").arg(shown);
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & 07777) != 0700)
        return QStringLiteral("%1 is not a folder of this account alone").arg(handOver.path());
    return QString();
}

// Makes the folder `name` in the hand-over folder, of this account alone (0700) as
// the hand-over folder itself; false with `failure` when it cannot.
bool makePrivateFolder(const FolderRoot& handOver, const QString& name, QString* failure) {
    if (::mkdirat(handOver.fd(), QFile::encodeName(name).constData(), 0700) != 0) {
        *failure = QStringLiteral("cannot make %1: %2")
                       .arg(handOver.shown(name), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const FolderRoot made = handOver.folder(name, failure);
    if (!made.isValid())
        return false;
    // Exactly the rights asked for, whatever the umask.
    if (::fchmod(made.fd(), 0700) != 0) {
        *failure = QStringLiteral("cannot set the rights of %1: %2")
                       .arg(handOver.shown(name), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Copies `name` of the program folder into the hand-over folder, once the
// program folder's file is one that may be started (HandOverFolder::programRefusal:
// in a group's folder the group's, which any member may have updated).
bool copyChecked(const FolderRoot& program, const FolderRoot& handOver, const QString& name, QString* failure) {
    UniqueFd source = program.openFile(name, O_RDONLY, failure);
    if (!source)
        return false;
    const QString refused = HandOverFolder::programRefusal(program, name, source.get());
    if (!refused.isEmpty()) {
        *failure = refused;
        return false;
    }
    QFile in;
    if (!in.open(source.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *failure = in.errorString();
        return false;
    }
    source.release();
    UniqueFd target = handOver.openFile(name, O_WRONLY | O_CREAT | O_EXCL, failure, nullptr, 0700);
    if (!target)
        return false;
    QFile out;
    if (!out.open(target.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *failure = out.errorString();
        return false;
    }
    target.release();
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            *failure = in.errorString();
            return false;
        }
        const QString written = FileWrites::writeAll(out, block);
        if (!written.isEmpty()) {
            *failure = written;
            return false;
        }
    }
    // Exactly the rights asked for, whatever the umask: this account's alone.
    if (::fchmod(out.handle(), 0700) != 0 || !out.flush()) {
        *failure = FileWrites::reason(out);
        return false;
    }
    return true;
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
    QString refusal;
    const qint64 running = UpdaterLock::holder(folder, &refusal);
    if (running != 0) {
        // Its folder is in use: nothing is copied, deleted or started.
        if (running > 0)
            Log::write(io::log::Warn, "Update not started: the updater (process %1) is still running in %2",
                       std::to_string(running), folder.toStdString());
        else
            Log::write(io::log::Err, "Update not started: the updater lock in %1 cannot be taken: %2",
                       folder.toStdString(), refusal.toStdString());
        return false;
    }
    QString refused;
    const FolderRoot program = FolderRoot::open(folder, &refused);
    if (!program.isValid()) {
        Log::write(io::log::Err, "Update not started: %1", refused.toStdString());
        return false;
    }
    // No updater runs here, and one that runs for another program folder holds
    // its own folder: what earlier hand-overs of this account left is no one's.
    for (const QString& problem : HandOverFolder::removeLeft(program))
        Log::write(io::log::Warn, "%1", problem.toStdString());
    // A folder of this account alone, made fresh and held until the updater
    // started from it holds it: no other account can put anything in it, nor
    // replace what is copied there before it starts, and no clean-up removes it.
    RunFolder made = HandOverFolder::make(program, &refused);
    if (!made.isValid()) {
        Log::write(io::log::Err, "Update not started: %1", refused.toStdString());
        return false;
    }
    const FolderRoot& handOver = made.root();
    Log::write(io::log::Normal, "Preparing update: Copy files to %1", handOver.path().toStdString());

    // Qt and the other system libraries come from the system; the updater loads
    // the program's own libraries from the library folder beside it only: they go
    // with it, into a library folder of this account alone.
    const QString libraries = QString::fromLatin1(ProgramNames::kLibraryFolder);
    QStringList entries{QString::fromLatin1(ProgramNames::kUpdater)};
    for (const char* library : ProgramNames::kUpdaterLibraries)
        entries << libraries + "/" + QString::fromLatin1(library);
    if (!makePrivateFolder(handOver, libraries, &refused)) {
        Log::write(io::log::Err, "Update not started: %1", refused.toStdString());
        return false;
    }
    bool failed = false;
    for (const QString& entry : entries) {
        if (!program.exists(entry)) {
            Log::write(io::log::Err, "Preparing update : %1 not found", entry.toStdString());
            failed = true;
        } else if (!copyChecked(program, handOver, entry, &refused)) {
            Log::write(io::log::Err, "Preparing update : copy of %1 failed: %2", entry.toStdString(),
                       refused.toStdString());
            failed = true;
        }
    }
    if (failed)
        return false;

    // Started from the file made and checked here, through its descriptor.
    const QString updater = QString::fromLatin1(ProgramNames::kUpdater);
    const UniqueFd executable = handOver.openFile(updater, O_RDONLY, &refused);
    if (!executable || !(refused = madeHere(executable.get(), handOver, updater)).isEmpty()) {
        Log::write(io::log::Err, "Cannot start the updater %1: %2", handOver.shown(updater).toStdString(),
                   refused.toStdString());
        return false;
    }
    Log::write(io::log::Normal, "Launch update process");
    // The updater goes on holding its folder through the hold it is given.
    const qint64 pid =
        DetachedStart::start(executable.get(), handOver.fd(), ProgramNames::kUpdater, &refused, made.holdFd());
    if (pid <= 0) {
        Log::write(io::log::Err, "Cannot start the updater %1: %2", handOver.shown(updater).toStdString(),
                   refused.toStdString());
        return false;
    }
    if (!waitForTakeOver(folder, pid, takeOverWaitMs))
        Log::write(io::log::Warn, "The updater (process %1) did not take its lock within %2 ms", std::to_string(pid),
                   std::to_string(takeOverWaitMs));
    made.leave();
    return true;
}
