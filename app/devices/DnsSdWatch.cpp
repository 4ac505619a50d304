#include "DnsSdWatch.h"

#include <QSocketNotifier>
#include <QTimer>

DnsSdWatch::DnsSdWatch(DnsSdClient& client, QObject* parent)
    : QObject(parent), m_client(client), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DnsSdWatch::onTimeout);
}

DnsSdWatch::~DnsSdWatch() {
    release();
}

bool DnsSdWatch::watch(DnsSdClient::Ref ref, int timeoutMs) {
    release();
    ++m_generation;
    m_ref = ref;
    m_timeoutMs = timeoutMs;
    const int fd = m_client.socketDescriptor(m_ref);
    if (fd == -1) {
        // Released here, or the reference would stay behind for ever.
        release();
        return false;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DnsSdWatch::onReadable);
    m_timer->start(m_timeoutMs);
    return true;
}

void DnsSdWatch::replied() {
    m_timer->stop();
    m_replied = true;
}

void DnsSdWatch::release() {
    m_timer->stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_ref) {
        DnsSdClient::Ref ref = m_ref;
        m_ref = nullptr;
        m_client.release(ref);
    }
}

void DnsSdWatch::onReadable() {
    DnsSdClient::Ref ref = m_ref;
    if (!ref)
        return;
    const quint64 generation = m_generation;
    const int remaining = m_timer->remainingTime();
    m_timer->stop();
    m_replied = false;

    const DnsSdClient::ErrorCode result = m_client.processResult(ref);
    // The callbacks may have ended this operation, or a slot may have started another.
    if (generation != m_generation || m_ref != ref)
        return;
    if (result != DnsSdClient::kNoError) {
        // A socket that stays readable would otherwise call us again and again.
        release();
        emit failed();
        return;
    }
    // More replies are announced, or the library woke up without one: the
    // operation stays guarded, with a fresh limit only after an actual reply.
    m_timer->start(m_replied ? m_timeoutMs : qMax(remaining, 0));
}

void DnsSdWatch::onTimeout() {
    if (!m_ref)
        return;
    release();
    emit timedOut();
}
