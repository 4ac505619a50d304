#include "FileLock.h"

#include "FolderRoot.h"
#include "FolderMend.h"
#include "FolderSharing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Where the system lists every lock it holds, with the process that took it.
constexpr const char* kSystemLocks = "/proc/locks";
// More than any machine's list of locks; a longer one is read no further.
constexpr qint64 kSystemLocksMaxBytes = 16 * 1024 * 1024;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool alive(qint64 pid) {
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The process the system says holds the whole-file lock (flock) on the file
// `file`; 0 when it names none, or its list cannot be read. The list's lines read
// "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; those of the processes
// waiting for a lock carry "->" before the kind.
qint64 holderOnRecord(const struct stat& file) {
    const int fd = ::open(kSystemLocks, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    QByteArray text;
    char block[8192];
    ssize_t size = 0;
    while (text.size() < kSystemLocksMaxBytes && (size = ::read(fd, block, sizeof block)) > 0)
        text.append(block, int(size));
    ::close(fd);
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        const QList<QByteArray> place = fields.at(5).split(':');
        if (place.size() != 3)
            continue;
        bool ok[4] = {};
        const uint deviceMajor = place.at(0).toUInt(&ok[0], 16);
        const uint deviceMinor = place.at(1).toUInt(&ok[1], 16);
        const qulonglong inode = place.at(2).toULongLong(&ok[2]);
        const qint64 pid = fields.at(4).toLongLong(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && pid > 0 && deviceMajor == major(file.st_dev) &&
            deviceMinor == minor(file.st_dev) && inode == qulonglong(file.st_ino))
            return pid;
    }
    return 0;
}

// The process a lock file open at `fd` names on its first line; 0 when it names none.
qint64 holderWrittenIn(int fd) {
    char text[32] = {};
    const ssize_t size = ::pread(fd, text, sizeof(text) - 1, 0);
    if (size <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, static_cast<int>(size)).split('\n').first().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

// The live process that holds the lock on the file open at `fd`: the one the
// system names; else the one the file names while it lives (a file taken over
// by another account still names the process before it); 0 when unknown.
qint64 holderOf(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) == 0) {
        const qint64 recorded = holderOnRecord(file);
        if (recorded > 0)
            return recorded;
    }
    const qint64 written = holderWrittenIn(fd);
    return alive(written) ? written : 0;
}

// Where a lock file lies: its folder, reached without a link, and its name there.
struct LockPlace {
    UniqueFd folder;
    QByteArray name;
    QString failure;
    int error = 0;

    explicit LockPlace(const QString& path) {
        QString relative;
        const FolderRoot root = FolderRoot::anchorOf(path, &relative, &failure);
        if (root.isValid())
            folder.reset(FolderRoot::openParent(root.fd(), QFile::encodeName(relative), &name));
        if (!folder) {
            error = errno;
            if (root.isValid())
                failure = QStringLiteral("%1 cannot be reached (%2)").arg(path, errorText(error));
        }
    }
    bool isValid() const { return folder.isValid(); }
};

// The file goes with the lock when it is still the one at the path and may be
// removed; a process waiting on it then finds it gone and makes its own. One
// that may not be removed (another account's, in a sticky folder) stays, and is
// taken over by the next run; it is emptied then, when it is this lock's to write.
// A shared lock whose name stays (the folder owner's, in a folder others may
// write: the installer made it there) is emptied too, never removed.
void releaseHeld(int fd, bool writable, const QString& path, bool shared) {
    const LockPlace place(path);
    struct stat mine {};
    struct stat there {};
    struct stat folder {};
    if (place.isValid() && ::fstat(fd, &mine) == 0 &&
        ::fstatat(place.folder.get(), place.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(mine, there)) {
        const bool kept = shared && ::fstat(place.folder.get(), &folder) == 0 && FolderSharing::keepsName(mine, folder);
        if ((kept || ::unlinkat(place.folder.get(), place.name.constData(), 0) != 0) && writable)
            (void)::ftruncate(fd, 0);
    }
    ::close(fd);
}

} // namespace

FileLock::FileLock(const QString& path) : m_path(path) {}

FileLock::~FileLock() {
    release();
}

QString FileLock::kindOf(mode_t mode) {
    return S_ISREG(mode) ? QStringLiteral("no regular file") : FolderRoot::kindOf(mode);
}

void FileLock::shareWithFolder(int fd, int folderFd) {
    struct stat folder {};
    struct stat file {};
    if (::fstat(folderFd, &folder) != 0 || ::fstat(fd, &file) != 0)
        return;
    mode_t readers = 0;
    if (folder.st_mode & S_IWGRP)
        readers |= S_IRGRP;
    if (folder.st_mode & S_IWOTH)
        readers |= S_IROTH;
    if ((file.st_mode & readers) != readers)
        ::fchmod(fd, (file.st_mode & 07777) | readers);
}

qint64 FileLock::systemHolder(const QString& path) {
    const LockPlace place(path);
    struct stat file {};
    if (!place.isValid() || ::fstatat(place.folder.get(), place.name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(file.st_mode))
        return 0;
    return holderOnRecord(file);
}

FileLock::State FileLock::stateOf(const QString& path) {
    const LockPlace place(path);
    if (!place.isValid())
        return place.error == ENOENT ? State::Free : State::Unknown;
    const int fd = ::openat(place.folder.get(), place.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? State::Free : State::Unknown;
    struct stat opened {};
    State state = State::Unknown;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // A shared lock, given back at once: it keeps no holder waiting.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            state = State::Free;
        else if (errno == EWOULDBLOCK)
            state = State::Held;
    }
    ::close(fd);
    return state;
}

FileLock::Attempt FileLock::refuse(const QString& why) {
    m_refusal = why;
    return Attempt::Refused;
}

int FileLock::openExisting(int folderFd, const QByteArray& name, bool* writable) const {
    *writable = true;
    int fd = ::openat(folderFd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Another account's lock file: it can be locked, though not written.
    if (fd < 0 && errno == EACCES) {
        *writable = false;
        fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    // One the rule keeps this run from writing (another account's file met by a
    // run of root) is locked through a descriptor that cannot write it.
    if (fd >= 0 && *writable && !FolderRoot::writeRefusalAt(fd, folderFd, m_path).isEmpty()) {
        ::close(fd);
        *writable = false;
        fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    return fd;
}

FileLock::Attempt FileLock::unreadable(int folderFd, const QByteArray& name, const struct stat& seen, int error,
                                       bool* retry) {
    *retry = false;
    const qint64 held = holderOnRecord(seen);
    if (held > 0) {
        m_holder = held;
        return Attempt::Busy;
    }
    const qint64 ageMs = QDateTime::currentMSecsSinceEpoch() - qint64(seen.st_mtime) * 1000;
    if (ageMs < m_unreadableGraceMs) {
        m_holder = 0;
        m_busyReason = QStringLiteral("%1 cannot be read (%2)").arg(m_path, errorText(error));
        return Attempt::Busy;
    }
    if (::unlinkat(folderFd, name.constData(), 0) == 0 || errno == ENOENT) {
        m_notice = QStringLiteral("Lock file %1 could not be read (%2): replaced").arg(m_path, errorText(error));
        *retry = true;
        return Attempt::Busy;
    }
    const int removeError = errno;
    return refuse(QStringLiteral("%1 cannot be read (%2) nor replaced (%3); %4")
                      .arg(m_path, errorText(error), errorText(removeError), FolderMend::removal(m_path)));
}

FileLock::Attempt FileLock::tryTake() {
    if (isHeld())
        return Attempt::Taken;
    m_holder = 0;
    m_busyReason.clear();
    m_refusal.clear();
    m_notice.clear();
    const LockPlace place(m_path);
    if (!place.isValid())
        return refuse(place.error == ELOOP || place.error == ENOTDIR
                          ? place.failure
                          : QStringLiteral("%1 cannot be created (%2)").arg(m_path, errorText(place.error)));
    const int folder = place.folder.get();
    const QByteArray& name = place.name;
    // Another process may create, release or remove the file between two of
    // these steps: each such change is met by starting again.
    for (int round = 0; round < 8; ++round) {
        struct stat seen {};
        int fd = -1;
        bool writable = true;
        bool created = false;
        if (::fstatat(folder, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return refuse(QStringLiteral("%1 cannot be examined (%2)").arg(m_path, errorText(errno)));
            fd = ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0644);
            if (fd < 0) {
                const int error = errno;
                if (error == EEXIST)
                    continue;
                // A folder this account may not write: whose it is and how every account gets to use it.
                if (error == EACCES || error == EPERM)
                    return refuse(
                        QStringLiteral("%1 cannot be created: %2").arg(m_path, FolderMend::unwritable(m_path, error)));
                return refuse(QStringLiteral("%1 cannot be created (%2)").arg(m_path, errorText(error)));
            }
            created = true;
        } else {
            if (!S_ISREG(seen.st_mode))
                return refuse(QStringLiteral("%1 is %2, not a lock file; %3")
                                  .arg(m_path, kindOf(seen.st_mode), FolderMend::removal(m_path)));
            fd = openExisting(folder, name, &writable);
            if (fd < 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue;
                if (error == ELOOP)
                    return refuse(QStringLiteral("%1 is a symbolic link, not a lock file; %2")
                                      .arg(m_path, FolderMend::removal(m_path)));
                if (error != EACCES)
                    return refuse(QStringLiteral("%1 cannot be opened (%2)").arg(m_path, errorText(error)));
                bool retry = false;
                const Attempt outcome = unreadable(folder, name, seen, error, &retry);
                if (retry)
                    continue;
                return outcome;
            }
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            const mode_t mode = opened.st_mode;
            ::close(fd);
            return refuse(
                QStringLiteral("%1 is %2, not a lock file; %3").arg(m_path, kindOf(mode), FolderMend::removal(m_path)));
        }
        // A lock file with a second name could be any file of the machine.
        if (opened.st_nlink > 1) {
            ::close(fd);
            return refuse(QStringLiteral("%1 has another name (%2 links to it), not a lock file; %3")
                              .arg(m_path)
                              .arg(qulonglong(opened.st_nlink))
                              .arg(FolderMend::removal(m_path)));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                m_holder = holderOf(fd);
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Attempt::Busy;
            return refuse(QStringLiteral("%1 cannot be locked (%2)").arg(m_path, errorText(error)));
        }
        // Only the file still at the path counts: the one opened may have been
        // released and removed meanwhile.
        struct stat now {};
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, opened)) {
            ::close(fd);
            continue;
        }
        if (created && m_folderShared)
            FolderSharing::adopt(fd, folder);
        else if (created)
            shareWithFolder(fd, folder);
        if (!writable) {
            m_notice = QStringLiteral("Lock file %1 of another account (user %2) taken over; it cannot say this "
                                      "process holds it")
                           .arg(m_path)
                           .arg(opened.st_uid);
        } else {
            const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
            errno = 0;
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
                // A short write sets no errno: the disk took what it had room for.
                const int error = errno != 0 ? errno : ENOSPC;
                // A lock whose holder cannot even be written down sits in a
                // folder where nothing else can be written either.
                ::unlinkat(folder, name.constData(), 0);
                ::close(fd);
                return refuse(QStringLiteral("%1 cannot be written (%2)").arg(m_path, errorText(error)));
            }
        }
        m_fd = fd;
        m_writable = writable;
        return Attempt::Taken;
    }
    m_holder = 0;
    return Attempt::Busy;
}

FileLock::Attempt FileLock::take(int waitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Attempt attempt = tryTake();
        if (attempt != Attempt::Busy || clock.elapsed() >= waitMs)
            return attempt;
        QThread::msleep(qMin<qint64>(kPollMs, qMax<qint64>(1, waitMs - clock.elapsed())));
    }
}

void FileLock::release() {
    if (m_fd < 0)
        return;
    releaseHeld(m_fd, m_writable, m_path, m_folderShared);
    m_fd = -1;
    m_writable = false;
}
