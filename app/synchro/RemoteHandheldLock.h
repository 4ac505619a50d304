#pragma once

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Two runs of the program on one machine hear the same replies (the reply topic
// names the machine, not the run): while one works with a remote handheld, a
// second run on that handheld would take the first one's answers. Runs
// therefore take turns on a handheld through a lock file in a folder every user
// of the machine shares, named after the handheld as the hub tells handhelds
// apart (the last 8 characters of the serial), so that a full serial and its
// short key meet at the same lock. The wait is polled on the event loop, so
// that the run stays responsive, and bounded; a lock left by a process that no
// longer runs is taken over.
class RemoteHandheldLock : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;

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
    bool isHeld() const { return m_held; }
    void release();

signals:
    void acquired();
    // Why the lock could not be had, for the person and the process log.
    void failed(const QString& text);

private:
    void attempt();
    void giveUp();

    QString m_serial;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_poll;
    QElapsedTimer m_waited;
    int m_waitMs = 0;
    bool m_held = false;
    bool m_waiting = false;
};
