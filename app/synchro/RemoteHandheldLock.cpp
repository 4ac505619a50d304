#include "RemoteHandheldLock.h"

#include "HandheldKey.h"

#include "FileLock.h"

#include "log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Log = io::log::writer<RemoteHandheldLock>;

// Each user's runs must be able to open a lock file another user's run made.
constexpr mode_t kLockFileMode = 0644;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

RemoteHandheldLock::RemoteHandheldLock(const QString& serial, const QString& folder, QObject* parent)
    : QObject(parent), m_serial(serial) {
    const QString base = folder.isEmpty() ? defaultFolder() : folder;
    m_path = QDir(base).filePath(fileName(serial));
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RemoteHandheldLock::attempt);
}

RemoteHandheldLock::~RemoteHandheldLock() {
    release();
}

QString RemoteHandheldLock::defaultFolder() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tessaline-handhelds"));
}

QString RemoteHandheldLock::fileName(const QString& serial) {
    QString name = QStringLiteral("remote-");
    for (const QChar c : HandheldKey::lastEight(serial).toUpper()) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
        else
            name += QStringLiteral("_%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return name + QStringLiteral(".lock");
}

QString RemoteHandheldLock::refusal(const QString& what) const {
    return QStringLiteral("Remote handheld %1 cannot be locked: %2").arg(m_serial, what);
}

RemoteHandheldLock::Attempt RemoteHandheldLock::refuse(const QString& text) {
    m_refusal = text;
    return Attempt::Refused;
}

// Every user's runs meet in the folder: the first run makes it, writable by all
// and sticky, so that no user can remove another's lock while it is held.
bool RemoteHandheldLock::prepareFolder() {
    const QString folder = QFileInfo(m_path).path();
    const QByteArray name = QFile::encodeName(folder);
    struct stat seen {};
    if (::lstat(name.constData(), &seen) != 0) {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(folder).path()) ||
            (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)) {
            m_refusal = QStringLiteral("Cannot create the folder of the remote handheld locks %1: %2")
                            .arg(folder, errorText(errno));
            return false;
        }
        const int dir = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir >= 0) {
            ::fchmod(dir, 01777);
            ::close(dir);
        }
        if (::lstat(name.constData(), &seen) != 0) {
            m_refusal = QStringLiteral("Cannot create the folder of the remote handheld locks %1: %2")
                            .arg(folder, errorText(errno));
            return false;
        }
    }
    if (!S_ISDIR(seen.st_mode)) {
        m_refusal = refusal(QStringLiteral("the folder of the remote handheld locks %1 is %2, not a folder; remove it")
                                .arg(folder, FileLock::kindOf(seen.st_mode)));
        return false;
    }
    if ((seen.st_mode & S_IWOTH) && !(seen.st_mode & S_ISVTX)) {
        m_refusal = refusal(QStringLiteral("every user may remove the locks in %1 (it is not sticky); remove it or "
                                           "make it sticky (chmod 1777)")
                                .arg(folder));
        return false;
    }
    return true;
}

RemoteHandheldLock::Attempt RemoteHandheldLock::tryTake() {
    const QByteArray name = QFile::encodeName(m_path);
    // Another run may create, release or remove the file between two of these
    // steps: each such change is met by starting again.
    for (int round = 0; round < 8; ++round) {
        struct stat seen {};
        int fd = -1;
        if (::lstat(name.constData(), &seen) != 0) {
            if (errno != ENOENT)
                return refuse(refusal(QStringLiteral("%1 cannot be examined (%2)").arg(m_path, errorText(errno))));
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        kLockFileMode);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return refuse(refusal(QStringLiteral("%1 cannot be created (%2)").arg(m_path, errorText(errno))));
            }
            // Whatever this user's umask: other users' runs must be able to open it.
            ::fchmod(fd, kLockFileMode);
        } else {
            if (!S_ISREG(seen.st_mode))
                return refuse(refusal(QStringLiteral("%1 is %2, not a lock file; remove it")
                                          .arg(m_path, FileLock::kindOf(seen.st_mode))));
            fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            // Another user's lock file: it can be locked, though not written.
            if (fd < 0 && errno == EACCES)
                fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue;
                if (error == ELOOP)
                    return refuse(
                        refusal(QStringLiteral("%1 is a symbolic link, not a lock file; remove it").arg(m_path)));
                if (error != EACCES)
                    return refuse(refusal(QStringLiteral("%1 cannot be opened (%2)").arg(m_path, errorText(error))));
                // No run's lock: every run's lock file is readable by all. A young one may still be
                // on its way to being made readable; an old one is replaced.
                const qint64 age = QDateTime::currentSecsSinceEpoch() * 1000 - qint64(seen.st_mtime) * 1000;
                if (age < m_unopenableGraceMs) {
                    m_holder = 0;
                    m_holderUnknown = QStringLiteral("%1 cannot be read (%2)").arg(m_path, errorText(error));
                    return Attempt::Busy;
                }
                if (::unlink(name.constData()) == 0 || errno == ENOENT) {
                    Log::write(io::log::Warn, "Lock file %1 could not be read: replaced", m_path.toStdString());
                    continue;
                }
                return refuse(refusal(QStringLiteral("%1 cannot be read (%2) nor replaced (%3); remove it")
                                          .arg(m_path, errorText(error), errorText(errno))));
            }
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            const mode_t mode = opened.st_mode;
            ::close(fd);
            return refuse(
                refusal(QStringLiteral("%1 is %2, not a lock file; remove it").arg(m_path, FileLock::kindOf(mode))));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            m_holder = FileLock::holderWrittenIn(fd);
            m_holderUnknown.clear();
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Attempt::Busy;
            return refuse(refusal(QStringLiteral("%1 cannot be locked (%2)").arg(m_path, errorText(error))));
        }
        // Only the file still at the path counts: the one opened may have been
        // released and removed meanwhile.
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0 || !sameFile(now, opened)) {
            ::close(fd);
            continue;
        }
        // Says who holds it; another user's file cannot be written, and need not be.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), pid.size(), 0) != pid.size())
            Log::write(io::log::Warn, "Lock file %1: cannot write this run's process", m_path.toStdString());
        m_fd = fd;
        return Attempt::Taken;
    }
    m_holder = 0;
    m_holderUnknown.clear();
    return Attempt::Busy;
}

void RemoteHandheldLock::acquire(int waitMs) {
    if (isHeld()) {
        emit acquired();
        return;
    }
    if (m_waiting)
        return;
    if (!prepareFolder()) {
        emit failed(m_refusal);
        return;
    }
    m_waitMs = qMax(0, waitMs);
    m_waiting = true;
    m_waited.start();
    attempt();
}

void RemoteHandheldLock::attempt() {
    if (!m_waiting)
        return;
    const Attempt outcome = tryTake();
    if (outcome == Attempt::Taken) {
        m_poll.stop();
        m_waiting = false;
        emit acquired();
        return;
    }
    if (outcome == Attempt::Refused) {
        m_poll.stop();
        m_waiting = false;
        emit failed(m_refusal);
        return;
    }
    if (m_waited.elapsed() >= m_waitMs) {
        m_poll.stop();
        m_waiting = false;
        emit failed(m_holderUnknown.isEmpty()
                        ? QStringLiteral("Another Tessaline run (process %1) is working with remote handheld %2; "
                                         "gave up after %3 ms")
                              .arg(m_holder > 0 ? QString::number(m_holder) : QStringLiteral("unknown"), m_serial)
                              .arg(m_waitMs)
                        : refusal(QStringLiteral("%1; gave up after %2 ms").arg(m_holderUnknown).arg(m_waitMs)));
        return;
    }
    if (!m_poll.isActive()) {
        Log::write(io::log::Normal, "Remote handheld %1 is in use by another run (process %2): waiting up to %3 ms",
                   m_serial.toStdString(), m_holder, m_waitMs);
        m_poll.start();
    }
}

void RemoteHandheldLock::release() {
    m_poll.stop();
    m_waiting = false;
    if (m_fd < 0)
        return;
    FileLock::releaseHeld(m_fd, m_path);
    m_fd = -1;
}
