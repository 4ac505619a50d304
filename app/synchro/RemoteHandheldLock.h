#pragma once

#include <UniqueFd.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

class QSocketNotifier;

// Two runs of the program on one machine hear the same replies (the reply topic
// names the machine, not the run): while one works with a remote handheld, a
// second run on that handheld would take the first one's answers. Runs
// therefore take turns on a handheld, whichever program folder and account they
// run from, through a lock per handheld named after it as the hub tells
// handhelds apart (the last 8 characters of the serial), so that a full serial
// and its short key meet at the same lock.
//
// The lock is a name in the machine's abstract socket namespace, bound by a
// socket of the holder: no file, so nothing any account leaves anywhere stands
// in a run's way. The name lives exactly as long as the holder's socket: no
// account can take it while it is held, nor remove or end another's hold, and
// it ends with the holder's process however that ends. The holder listens on
// it, so that a run that waits can ask the system who holds it (the process and
// account that bound it, which no process can feign). The abstract namespace
// belongs to the network namespace: runs in different network namespaces
// (containers) on one machine do not see each other's locks. Any process may
// bind such a name, and need not answer: one that never accepts, or never
// listens, is found in the system's table of sockets instead. The wait for
// another run is polled on the event loop, so that the run stays responsive,
// and bounded.
class RemoteHandheldLock : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;

    // `space` empty: machineSpace(). Locks of different spaces never meet (each
    // test takes a space of its own).
    explicit RemoteHandheldLock(const QString& serial, const QString& space = QString(), QObject* parent = nullptr);
    ~RemoteHandheldLock() override;

    // "tessaline-handhelds": where every run of the machine takes its locks.
    static QString machineSpace();
    // The lock's name within its space for a serial or key: letters and digits
    // stay, anything else is written as its code.
    static QString lockName(const QString& serial);
    // The lock's name as the system lists its sockets ("@space/remote-…").
    QString shownName() const;

    // Takes the lock, waiting at most `waitMs` (a run gives the program folder's
    // "lock_wait_ms", ProgramFolderLock::configuredWaitMs); acquired() or failed()
    // follows once, possibly at once. release() gives up a wait as well as the lock.
    void acquire(int waitMs);
    bool isHeld() const { return m_socket.isValid(); }
    void release();

    // Who holds a lock: its process and account, as the system gives them.
    struct Holder {
        qint64 pid = 0; // 0: unknown
        uid_t uid = uid_t(-1);
        // The process runs the program (by the name the system gives the process).
        bool program = false;
    };

signals:
    void acquired();
    // Why the lock could not be had, for the person and the process log.
    void failed(const QString& text);

private:
    enum class Attempt { Taken, Busy, Refused };
    Attempt tryTake();
    Holder holder() const;
    // "Another Tessaline run (process 4242, user bob (1001))", "A process (…)".
    QString describe(const Holder& holder) const;
    void answerCallers();
    void attempt();

    QString m_serial;
    QByteArray m_address;
    UniqueFd m_socket;
    QSocketNotifier* m_callers = nullptr;
    QTimer m_poll;
    QElapsedTimer m_waited;
    int m_waitMs = 0;
    bool m_waiting = false;
    QString m_refusal;
};
