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

    // Waits up to `waitMs` (0: not at all) for the lock. False when another
    // process holds it, or when it cannot be taken at all (refusal() says why).
    bool tryLock(int waitMs = 0);
    // After a try that failed for another cause than a holder (something else
    // than a lock file at its path, a folder it cannot be made in): why, naming
    // the path and its mend; empty after a try another process kept from it.
    QString refusal() const { return m_lock.refusal(); }
    void unlock();
    bool isLocked() const;

    // The process that holds the folder's lock; 0 when no live process does, 1 when a
    // live one does without saying which, -1 when the lock cannot be looked at (an
    // unwritable folder, something else than a lock file at its path), with
    // `refusal` then saying why.
    static qint64 holder(const QString& programFolder, QString* refusal = nullptr);

private:
    FileLock m_lock;
};
