#include "NestedWait.h"

#include <QEventLoop>
#include <QMetaObject>

void NestedWait::wait() {
    QEventLoop loop;
    {
        QMutexLocker locker(&m_mutex);
        if (m_quitPending) {
            m_quitPending = false;
            return;
        }
        m_loop = &loop;
    }
    loop.exec();
    QMutexLocker locker(&m_mutex);
    m_loop = nullptr;
}

void NestedWait::quit() {
    QMutexLocker locker(&m_mutex);
    if (m_loop) {
        // Posted to the loop's thread rather than called: a quit that landed before
        // exec() had started would otherwise be reset by it.
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
    } else {
        m_quitPending = true;
    }
}
