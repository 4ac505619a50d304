#include "UpdaterLock.h"

#include <QDir>

namespace {
QString lockPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(UpdaterLock::kFileName));
}
} // namespace

UpdaterLock::UpdaterLock(const QString& programFolder) : m_lock(lockPath(programFolder)) {
    // Every account that shares the program folder may run its updater.
    m_lock.setFolderShared(true);
}

UpdaterLock::~UpdaterLock() = default;

bool UpdaterLock::tryLock(int waitMs) {
    return m_lock.take(waitMs) == FileLock::Attempt::Taken;
}

void UpdaterLock::unlock() {
    m_lock.release();
}

bool UpdaterLock::isLocked() const {
    return m_lock.isHeld();
}

qint64 UpdaterLock::holder(const QString& programFolder, QString* refusal) {
    FileLock probe(lockPath(programFolder));
    probe.setFolderShared(true);
    switch (probe.tryTake()) {
    case FileLock::Attempt::Taken:
        probe.release();
        return 0;
    case FileLock::Attempt::Busy:
        // Held, but its holder's details are not written yet or gone already: held all the same.
        return probe.holder() > 0 ? probe.holder() : 1;
    case FileLock::Attempt::Refused:
        if (refusal)
            *refusal = probe.refusal();
        break;
    }
    return -1;
}
