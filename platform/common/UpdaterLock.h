#pragma once

#include "FileLock.h"

#include <QString>

// One self-updater at a time per program folder. The update run holds the lock
// for its whole life; the program's hand-over starts no updater while it is held,
// and the clean-up run waits for it, so it clears the hand-over folders only once
// the update run has ended. The lock of a process that has died is taken over; a
// long run never loses it to age.
class UpdaterLock {
public:
    static constexpr const char* kFileName = "TsUpdator.lock";

    explicit UpdaterLock(const QString& programFolder);
    ~UpdaterLock();

    UpdaterLock(const UpdaterLock&) = delete;
    UpdaterLock& operator=(const UpdaterLock&) = delete;

    // Waits up to `waitMs` (0: not at all) for the lock.
    bool tryLock(int waitMs = 0);
    void unlock();
    bool isLocked() const;

    // The process that holds the folder's lock; 0 when no live process does, 1 when a
    // live one does without saying which, -1 when the lock cannot be looked at (an
    // unwritable folder, something else than a lock file at its path).
    static qint64 holder(const QString& programFolder);

private:
    FileLock m_lock;
};
