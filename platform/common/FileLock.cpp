#include "FileLock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FileLock::FileLock(const QString& path) : m_path(path) {}

FileLock::~FileLock() {
    release();
}

qint64 FileLock::holderWrittenIn(int fd) {
    char text[32] = {};
    const ssize_t size = ::pread(fd, text, sizeof(text) - 1, 0);
    if (size <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, static_cast<int>(size)).split('\n').first().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString FileLock::kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device node");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

FileLock::Attempt FileLock::refuse(const QString& why) {
    m_refusal = why;
    return Attempt::Refused;
}

FileLock::Attempt FileLock::tryTake() {
    if (isHeld())
        return Attempt::Taken;
    m_holder = 0;
    m_refusal.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // The holder may release and remove the file between two of these steps:
    // each such change is met by starting again.
    for (int round = 0; round < 8; ++round) {
        struct stat seen {};
        if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode))
            return refuse(QStringLiteral("%1 is %2, not a lock file; remove it").arg(m_path, kindOf(seen.st_mode)));
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP)
                return refuse(QStringLiteral("%1 is a symbolic link, not a lock file; remove it").arg(m_path));
            return refuse(QStringLiteral("%1 cannot be created (%2)").arg(m_path, errorText(error)));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            const mode_t mode = opened.st_mode;
            ::close(fd);
            return refuse(QStringLiteral("%1 is %2, not a lock file; remove it").arg(m_path, kindOf(mode)));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            m_holder = holderWrittenIn(fd);
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Attempt::Busy;
            return refuse(QStringLiteral("%1 cannot be locked (%2)").arg(m_path, errorText(error)));
        }
        // Only the file still at the path counts: the one opened may have been
        // released and removed meanwhile.
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0 || !sameFile(now, opened)) {
            ::close(fd);
            continue;
        }
        // A lock whose holder cannot even be written down sits in a folder where
        // nothing else can be written either.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        errno = 0;
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
            // A short write sets no errno: the disk took what it had room for.
            const int error = errno != 0 ? errno : ENOSPC;
            ::unlink(name.constData());
            ::close(fd);
            return refuse(QStringLiteral("%1 cannot be written (%2)").arg(m_path, errorText(error)));
        }
        m_fd = fd;
        return Attempt::Taken;
    }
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
    releaseHeld(m_fd, m_path);
    m_fd = -1;
}

void FileLock::releaseHeld(int fd, const QString& path) {
    // The file goes with the lock when it is still the one at the path and may be
    // removed; a process waiting on it then finds it gone and makes its own.
    const QByteArray name = QFile::encodeName(path);
    struct stat mine {};
    struct stat there {};
    if (::fstat(fd, &mine) == 0 && ::lstat(name.constData(), &there) == 0 && sameFile(mine, there) &&
        ::unlink(name.constData()) != 0)
        (void)::ftruncate(fd, 0);
    ::close(fd);
}
