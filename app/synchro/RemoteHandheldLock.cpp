#include "RemoteHandheldLock.h"

#include "HandheldKey.h"

#include "log.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
using Log = io::log::writer<RemoteHandheldLock>;

// Every user's runs meet here; the sticky bit keeps one user from removing another's lock while it is held.
bool makeSharedFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), 01777);
    return true;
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

void RemoteHandheldLock::acquire(int waitMs) {
    if (m_held) {
        emit acquired();
        return;
    }
    if (m_waiting)
        return;
    if (!makeSharedFolder(QFileInfo(m_path).path())) {
        emit failed(
            QStringLiteral("Cannot create the folder of the remote handheld locks %1").arg(QFileInfo(m_path).path()));
        return;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // A run may work with a handheld for many minutes: only a dead holder makes the lock stale.
    m_lock->setStaleLockTime(0);
    m_waitMs = qMax(0, waitMs);
    m_waiting = true;
    m_waited.start();
    attempt();
}

void RemoteHandheldLock::attempt() {
    if (!m_waiting)
        return;
    if (m_lock->tryLock(0)) {
        m_poll.stop();
        m_waiting = false;
        m_held = true;
        emit acquired();
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError || m_waited.elapsed() >= m_waitMs) {
        giveUp();
        return;
    }
    if (!m_poll.isActive()) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        Log::write(io::log::Normal, "Remote handheld %1 is in use by another run (process %2): waiting up to %3 ms",
                   m_serial.toStdString(), pid, m_waitMs);
        m_poll.start();
    }
}

void RemoteHandheldLock::giveUp() {
    m_poll.stop();
    m_waiting = false;
    QString text;
    if (m_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        text = QStringLiteral("Another Tessaline run (process %1) is working with remote handheld %2; gave up after "
                              "%3 ms")
                   .arg(pid)
                   .arg(m_serial)
                   .arg(m_waitMs);
    } else {
        text = QStringLiteral("Cannot create the lock file %1 of remote handheld %2").arg(m_path, m_serial);
    }
    m_lock.reset();
    emit failed(text);
}

void RemoteHandheldLock::release() {
    m_poll.stop();
    m_waiting = false;
    if (m_held && m_lock)
        m_lock->unlock();
    m_held = false;
    m_lock.reset();
}
