/*
 * Bounds the wait for one remote answer with a single-shot time-out started by arm(), plus a grace
 * timer that starts when the broker link drops under an armed request. The service's signals feed
 * both timers and fail(). fail() stops both timers and emits failed() only the first time, because
 * nothing clears m_reported: a guard reports at most once in its lifetime.
 */
#include "RemoteRequestGuard.h"

#include "SynchroService.h"

// With a null service both durations are 0 and no service signal is connected, so only the setters
// and arm() drive the guard.
RemoteRequestGuard::RemoteRequestGuard(SynchroService* service, QObject* parent)
    : QObject(parent), m_timeoutMs(service ? service->requestTimeoutMs() : 0),
      m_graceMs(service ? service->lostReplyGraceMs() : 0) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A reply that came while armed but could not be read turns the plain silence message into
        // one that names the reason.
        if (m_dropped.isEmpty())
            fail(QStringLiteral("no answer from the synchro hub within %1 ms").arg(m_timeoutMs));
        else
            fail(QStringLiteral("no readable answer from the synchro hub within %1 ms: %2")
                     .arg(m_timeoutMs)
                     .arg(m_dropped));
    });
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the connection to the synchro broker was lost while the request waited, and no answer "
                            "came within %1 ms after the loss")
                 .arg(m_graceMs));
    });
    if (!service)
        return;
    connect(service, &SynchroService::cannotConnect, this, [this](const QString& cause) { fail(cause); });
    connect(service, &SynchroService::linkLost, this, [this] {
        // The grace runs only under an armed request and is not restarted by a second loss, so it
        // counts from the first loss.
        if (isArmed() && !m_grace.isActive())
            m_grace.start(m_graceMs);
    });
    connect(service, &SynchroService::linkRestored, this, [this](bool sessionKept) {
        // The broker holds what the hub sent meanwhile: the answer still comes, or the time-out ends the wait.
        if (sessionKept)
            m_grace.stop();
    });
    connect(service, &SynchroService::replyDropped, this, [this](const QString& cause) {
        // Only the latest unreadable reply is kept, and only while armed.
        if (isArmed())
            m_dropped = cause;
    });
    connect(service, &SynchroService::noValidConfiguration, this,
            [this] { fail(QStringLiteral("no valid synchro configuration")); });
    connect(service, &SynchroService::connectionLost, this,
            [this] { fail(QStringLiteral("connection to the synchro broker lost")); });
    connect(service, &SynchroService::connectionError, this,
            [this] { fail(QStringLiteral("synchro broker unreachable")); });
}

void RemoteRequestGuard::arm() {
    m_dropped.clear();
    m_grace.stop();
    // With a time-out of 0 or less the timer never starts, so isArmed() stays false and link
    // losses and dropped replies are ignored.
    if (m_timeoutMs > 0)
        m_timer.start(m_timeoutMs);
}

void RemoteRequestGuard::disarm() {
    m_timer.stop();
    m_grace.stop();
}

void RemoteRequestGuard::fail(const QString& reason) {
    // Later failures, such as a time-out after the broker was reported unreachable, are swallowed.
    if (m_reported)
        return;
    m_reported = true;
    m_timer.stop();
    m_grace.stop();
    emit failed(reason);
}
