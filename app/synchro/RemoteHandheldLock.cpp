#include "RemoteHandheldLock.h"

#include "HandheldKey.h"

#include "FileLock.h"
#include "FolderMend.h"
#include "FolderSharing.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Log = io::log::writer<RemoteHandheldLock>;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString lockPath(const QString& serial, const QString& folder) {
    return QDir(folder.isEmpty() ? RemoteHandheldLock::defaultFolder() : folder)
        .filePath(RemoteHandheldLock::fileName(serial));
}

} // namespace

RemoteHandheldLock::RemoteHandheldLock(const QString& serial, const QString& folder, QObject* parent)
    : QObject(parent), m_serial(serial), m_path(lockPath(serial, folder)), m_lock(m_path) {
    // The folder is the machine's temporary one: a full one still lets runs take turns.
    m_lock.setHolderWriteRequired(false);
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
        m_refusal = refusal(QStringLiteral("the folder of the remote handheld locks %1 is %2, not a folder; %3")
                                .arg(folder, FileLock::kindOf(seen.st_mode), FolderMend::removal(folder)));
        return false;
    }
    if ((seen.st_mode & S_IWOTH) && !(seen.st_mode & S_ISVTX)) {
        m_refusal = refusal(QStringLiteral("every user may remove the locks in %1 (it is not sticky); %2")
                                .arg(folder, FolderMend::sticky(folder)));
        return false;
    }
    return true;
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
    const FileLock::Attempt outcome = m_lock.tryTake();
    if (!m_lock.notice().isEmpty())
        Log::write(io::log::Warn, "%1", m_lock.notice().toStdString());
    if (outcome == FileLock::Attempt::Taken) {
        m_poll.stop();
        m_waiting = false;
        emit acquired();
        return;
    }
    if (outcome == FileLock::Attempt::Refused) {
        m_poll.stop();
        m_waiting = false;
        emit failed(refusal(m_lock.refusal()));
        return;
    }
    if (m_waited.elapsed() >= m_waitMs) {
        m_poll.stop();
        m_waiting = false;
        const qint64 holder = m_lock.holder();
        emit failed(m_lock.busyReason().isEmpty()
                        ? QStringLiteral("Another Tessaline run (process %1) is working with remote handheld %2; "
                                         "gave up after %3 ms")
                              .arg(holder > 0 ? QString::number(holder) : QStringLiteral("unknown"), m_serial)
                              .arg(m_waitMs)
                        : refusal(QStringLiteral("%1; gave up after %2 ms").arg(m_lock.busyReason()).arg(m_waitMs)));
        return;
    }
    if (!m_poll.isActive()) {
        Log::write(io::log::Normal, "Remote handheld %1 is in use by another run (process %2): waiting up to %3 ms",
                   m_serial.toStdString(), m_lock.holder(), m_waitMs);
        m_poll.start();
    }
}

void RemoteHandheldLock::release() {
    m_poll.stop();
    m_waiting = false;
    m_lock.release();
}
