#include "UpdaterLock.h"

#include <QDir>

namespace {
QString lockPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(UpdaterLock::kFileName));
}
} // namespace

UpdaterLock::UpdaterLock(const QString& programFolder) : m_lock(lockPath(programFolder)) {
    // An updater may wait for a person for many minutes: only a dead holder frees the lock.
    m_lock.setStaleLockTime(0);
}

UpdaterLock::~UpdaterLock() = default;

bool UpdaterLock::tryLock(int waitMs) {
    return m_lock.tryLock(waitMs);
}

void UpdaterLock::unlock() {
    m_lock.unlock();
}

bool UpdaterLock::isLocked() const {
    return m_lock.isLocked();
}

qint64 UpdaterLock::holder(const QString& programFolder) {
    UpdaterLock probe(programFolder);
    if (probe.tryLock(0)) {
        probe.unlock();
        return 0;
    }
    if (probe.m_lock.error() != QLockFile::LockFailedError)
        return -1;
    qint64 pid = 0;
    QString host;
    QString application;
    // Held, but its holder's details are gone already: held all the same.
    if (!probe.m_lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return 1;
    return pid;
}
