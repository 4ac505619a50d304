#include "RemoteRequestGuard.h"

#include "SynchroService.h"

RemoteRequestGuard::RemoteRequestGuard(SynchroService* service, QObject* parent)
    : QObject(parent), m_timeoutMs(service ? service->requestTimeoutMs() : 0) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no answer from the synchro hub within %1 ms").arg(m_timeoutMs));
    });
    if (!service)
        return;
    connect(service, &SynchroService::noValidConfiguration, this,
            [this] { fail(QStringLiteral("no valid synchro configuration")); });
    connect(service, &SynchroService::connectionLost, this,
            [this] { fail(QStringLiteral("connection to the synchro broker lost")); });
    connect(service, &SynchroService::connectionError, this,
            [this] { fail(QStringLiteral("synchro broker unreachable")); });
}

void RemoteRequestGuard::arm() {
    if (m_timeoutMs > 0)
        m_timer.start(m_timeoutMs);
}

void RemoteRequestGuard::disarm() {
    m_timer.stop();
}

void RemoteRequestGuard::fail(const QString& reason) {
    if (m_reported)
        return;
    m_reported = true;
    m_timer.stop();
    emit failed(reason);
}
