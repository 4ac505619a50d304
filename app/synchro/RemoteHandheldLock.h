#pragma once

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
// The lock is the system's advisory lock on that file, which ends with the
// process holding it: a file left behind by a run that is gone (empty, or
// naming a process that no longer runs) is simply taken. The file itself only
// says which process holds it. As any user may put anything in the folder,
// only a regular file is ever opened as a lock (no link followed, opened
// without blocking, checked once open); anything else at the path is refused
// at once, naming it. The wait for another run is polled on the event loop, so
// that the run stays responsive, and bounded.
class RemoteHandheldLock : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;
    // A lock file this run cannot open is replaced once it is this old: every
    // run makes its lock file readable by all, so no run's lock is behind it.
    static constexpr int kUnopenableGraceMs = 5000;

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
    bool isHeld() const { return m_fd >= 0; }
    void release();

    void setUnopenableGraceMs(int ms) { m_unopenableGraceMs = ms; }

signals:
    void acquired();
    // Why the lock could not be had, for the person and the process log.
    void failed(const QString& text);

private:
    enum class Attempt { Taken, Busy, Refused };

    void attempt();
    Attempt tryTake();
    bool prepareFolder();
    Attempt refuse(const QString& text);
    QString refusal(const QString& what) const;

    QString m_serial;
    QString m_path;
    int m_fd = -1;
    QTimer m_poll;
    QElapsedTimer m_waited;
    int m_waitMs = 0;
    int m_unopenableGraceMs = kUnopenableGraceMs;
    bool m_waiting = false;
    // Set by a busy attempt: the holder's process (0 when its file does not say),
    // or why the holder cannot be known.
    qint64 m_holder = 0;
    QString m_holderUnknown;
    QString m_refusal;
};
