#pragma once

#include "FileLock.h"

#include <QDateTime>
#include <QString>

#include <functional>

// One run at a time in a program folder: the runs share the downloaded handheld
// database, the backups and the process log there, so a second run waits a
// bounded time for the first to end and then gives up. A lock file no live
// process holds (left by a killed run or a power cut, whatever it holds, or by
// another account that shares the folder) is taken over at once; anything else
// at its path is refused, naming it.
class ProgramFolderLock {
public:
    static constexpr const char* kLockFileName = "tessaline.lock";
    // Next to the lock: the status file of the run that holds it, so that a run
    // that gives up knows which status file it must not touch.
    static constexpr const char* kHolderFileName = "tessaline.lock.status";
    // "lock_wait_ms" in tessaline.ini.
    static constexpr int kDefaultWaitMs = 120000;

    explicit ProgramFolderLock(const QString& folder);
    ~ProgramFolderLock();

    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // The wait that the folder's settings ask for.
    static int configuredWaitMs(const QString& folder);

    bool acquire(int waitMs);
    // The same wait in short tries: between two tries `keepWaiting` is asked (a
    // window runs its events there for a moment); false stops the wait at once.
    bool acquire(int waitMs, const std::function<bool()>& keepWaiting);
    bool isHeld() const { return m_held; }
    // The live process that holds the folder, as its lock file says; 0 when unknown.
    qint64 holderProcess() const;
    // What a holder records of itself, for a run that waits to tell a person.
    static constexpr const char* kScriptRun = "script";
    static constexpr const char* kToolsMode = "tools";
    static constexpr const char* kDiagnosticMode = "diagnostic";
    static constexpr const char* kAboutMode = "about";

    // Called by the holder: its status file (empty when it writes none), and the
    // mode it runs in with the time it took the folder. The record names this
    // process. False, with the reason in `failure`, when it cannot be written (a
    // record another account left in a sticky folder, which this one may not
    // write): whatever record is there then names another process, and no run
    // trusts it.
    bool recordStatusPath(const QString& statusPath, const QString& mode = QString(), QString* failure = nullptr);
    // What the holder recorded counts only when the record names the process that
    // the system says holds the lock, read where this account can read it: a
    // record left by a run that is gone, or one the holder could not replace, is
    // no one's.
    // The status file the holder recorded; empty when unknown or when it writes none.
    QString holderStatusPath() const;
    // Whether the live holder has recorded its status file (perhaps none).
    bool holderRecorded() const;
    // The holder's mode (one of the words above); empty when it recorded none.
    QString holderMode() const;
    // When the holder took the folder; invalid when it recorded no time.
    QDateTime holderStarted() const;
    // Whether acquire failed because another run holds the folder, rather than
    // because the lock file cannot be made there (a full or read-only folder).
    bool heldByAnother() const { return m_heldByAnother; }
    // Why acquire failed, for the person and the logs.
    QString failureText() const { return m_failure; }
    // What taking the lock met and dealt with (another account's lock file), for
    // the process log; empty when nothing.
    QString notice() const { return m_notice; }

private:
    // Why the lock was not had, after a wait of `waitedMs` (stopped early or not).
    void describeFailure(FileLock::Attempt attempt, qint64 waitedMs, bool stopped);
    // The live holder's record: the status file first, then "name=value" fields;
    // empty, and `trusted` false, when the record is not the live holder's.
    QStringList holderLines(bool* trusted = nullptr) const;
    // Whether the lock just taken may stay taken: refused when it sits in a
    // folder this account cannot write.
    FileLock::Attempt checkTaken();

    QString m_folder;
    FileLock m_lock;
    bool m_held = false;
    bool m_heldByAnother = false;
    QString m_failure;
    QString m_refusal;
    QString m_notice;
};
