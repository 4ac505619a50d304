#pragma once

#include "FileLock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Two runs of the program on one machine hear the same replies (the reply topic
// names the machine, not the run): while one works with a remote handheld, a
// second run on that handheld would take the first one's answers. Runs
// therefore take turns on a handheld, whichever program folder and user they
// run from, through a lock file per handheld in a folder every user of the
// machine shares, named after the handheld as the hub tells handhelds apart
// (the last 8 characters of the serial), so that a full serial and its short
// key meet at the same lock.
//
// The lock is a FileLock on that file: the system's advisory lock, which ends
// with the process holding it, so a file left behind by a run that is gone
// (empty, naming a process that no longer runs, another user's) is simply
// taken. As any user may put anything in the folder, only a regular file is
// ever opened as a lock, and anything else at the path is refused at once,
// naming it. The wait for another run is polled on the event loop, so that the
// run stays responsive, and bounded.
class RemoteHandheldLock : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;
    // A lock file this run cannot open is replaced once it is this old: every
    // run makes its lock file readable by all, so no run's lock is behind it.
    static constexpr int kUnopenableGraceMs = FileLock::kUnreadableGraceMs;

    // `folder` empty: defaultFolder().
    explicit RemoteHandheldLock(const QString& serial, const QString& folder = QString(), QObject* parent = nullptr);
    ~RemoteHandheldLock() override;

    // "tessaline-handhelds" in the machine's temporary folder.
    static QString defaultFolder();
    // The lock file's name for a serial or key: letters and digits stay, anything else is written as its code.
    static QString fileName(const QString& serial);
    QString path() const { return m_path; }

    // Takes the lock, waiting at most `waitMs` (a run gives the program folder's
    // "lock_wait_ms", ProgramFolderLock::configuredWaitMs); acquired() or failed()
    // follows once, possibly at once. release() gives up a wait as well as the lock.
    void acquire(int waitMs);
    bool isHeld() const { return m_lock.isHeld(); }
    void release();

    void setUnopenableGraceMs(int ms) { m_lock.setUnreadableGraceMs(ms); }

signals:
    void acquired();
    // Why the lock could not be had, for the person and the process log.
    void failed(const QString& text);

private:
    void attempt();
    bool prepareFolder();
    QString refusal(const QString& what) const;

    QString m_serial;
    QString m_path;
    FileLock m_lock;
    QTimer m_poll;
    QElapsedTimer m_waited;
    int m_waitMs = 0;
    bool m_waiting = false;
    QString m_refusal;
};
