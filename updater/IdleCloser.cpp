/*
 * Once armed, watches every event the application dispatches and restarts a single-shot precise
 * timer on each key, mouse, wheel or touch event, so `idle` fires only after a whole quiet
 * stretch. Nothing happens until `arm` is called, and the destructor removes the filter that `arm`
 * installed.
 */
#include "IdleCloser.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// TouchEnd and all other event types never restart the stretch.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return true;
    default:
        return false;
    }
}
} // namespace

IdleCloser::IdleCloser(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a person gets the whole quiet time promised.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &IdleCloser::idle);
}

IdleCloser::~IdleCloser() {
    if (m_armed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

// A second call restarts the stretch without installing the filter twice; without an application
// object the timer runs but no input restarts it.
void IdleCloser::arm() {
    if (!m_armed && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    m_armed = true;
    m_timer.start(m_idleMs);
}

// The base result is returned, so no event is swallowed.
bool IdleCloser::eventFilter(QObject* watched, QEvent* event) {
    if (m_armed && isInput(event->type()))
        m_timer.start(m_idleMs);
    return QObject::eventFilter(watched, event);
}
