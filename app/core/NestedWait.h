#pragma once

#include <QMutex>

class QEventLoop;

// The processor's nested wait. It runs an event loop in whichever thread calls
// wait() (the processor's own thread in a script run, a window's worker thread
// otherwise) and ends when quit() is called from any thread. A quit() that comes
// while no wait is in progress ends the next wait at once, so an end signalled
// before the wait begins is never lost.
class NestedWait {
public:
    void wait();
    void quit();

private:
    QMutex m_mutex;
    QEventLoop* m_loop = nullptr;
    bool m_quitPending = false;
};
