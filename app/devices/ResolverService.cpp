#include "ResolverService.h"

#include "log.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

namespace {
using Log = io::log::writer<ResolverService>;
} // namespace

ResolverService::ResolverService(QObject* parent) : ResolverService(DnsSdClient::system(), parent) {}

ResolverService::ResolverService(DnsSdClient& client, QObject* parent)
    : QObject(parent), m_client(client), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ResolverService::onSocketNotifierTimeout);
}

ResolverService::~ResolverService() {
    cleanup();
}

bool ResolverService::resolveRecord(Record record) {
    if (m_ref)
        return false;
    ++m_generation;

    const QByteArray name = record.serial.toUtf8();
    const QByteArray type = record.spare1.toUtf8();
    const QByteArray domain = record.spare2.toUtf8();
    DnsSdClient::Ref ref = nullptr;
    const DnsSdClient::ErrorCode error = m_client.resolve(&ref, 0, 0, name.constData(), type.constData(),
                                                          domain.constData(), &ResolverService::resolveReply, this);
    if (error != DnsSdClient::kNoError || !ref) {
        Log::write(io::log::Warn, "DNSServiceResolve fail with err code %1", error);
        emit resolveFailed();
        return true;
    }
    m_ref = ref;

    const int fd = m_client.socketDescriptor(m_ref);
    if (fd == -1) {
        // Released here, or every later resolve would be refused as running.
        cleanup();
        emit resolveFailed();
        return true;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ResolverService::onSocketNotifierActivated);
    m_timer->start(m_timeoutMs);
    return true;
}

void ResolverService::onSocketNotifierActivated() {
    DnsSdClient::Ref ref = m_ref;
    if (!ref)
        return;
    const quint64 generation = m_generation;
    const int remaining = m_timer->remainingTime();
    m_timer->stop();
    m_replied = false;

    const DnsSdClient::ErrorCode result = m_client.processResult(ref);
    if (generation != m_generation || m_ref != ref)
        return;
    if (result != DnsSdClient::kNoError) {
        cleanup();
        emit resolveFailed();
        return;
    }
    // The library woke up without the answer: the resolve stays guarded.
    m_timer->start(m_replied ? m_timeoutMs : qMax(remaining, 0));
}

void ResolverService::resolveReply(DnsSdClient::Ref ref, DnsSdClient::Flags flags, quint32 interfaceIndex,
                                   DnsSdClient::ErrorCode error, const char* fullName, const char* hostTarget,
                                   quint16 port, quint16 txtLength, const unsigned char* txtRecord, void* context) {
    Q_UNUSED(flags)
    Q_UNUSED(interfaceIndex)
    Q_UNUSED(fullName)
    Q_UNUSED(txtLength)
    Q_UNUSED(txtRecord)
    auto* service = static_cast<ResolverService*>(context);
    if (!service || ref != service->m_ref)
        return;
    service->onReply(error, hostTarget, port);
}

void ResolverService::onReply(DnsSdClient::ErrorCode error, const char* hostTarget, quint16 port) {
    m_timer->stop();
    m_replied = true;
    if (error != DnsSdClient::kNoError) {
        cleanup();
        emit resolveFailed();
        return;
    }
    const int hostPort = qFromBigEndian(port);
    const QString host = QString::fromUtf8(hostTarget);
    cleanup();
    const int lookupId = QHostInfo::lookupHost(host, this, SLOT(finishConnect(QHostInfo)));
    m_lookupPorts.insert(lookupId, hostPort);
}

void ResolverService::finishConnect(QHostInfo hostInfo) {
    // A new resolve may start while the host of the last one is still looked up.
    const int hostPort = m_lookupPorts.take(hostInfo.lookupId());
    // A host name that resolves to nothing is no way to reach the handheld.
    if (hostInfo.error() != QHostInfo::NoError || hostInfo.addresses().isEmpty()) {
        Log::write(io::log::Warn, "Host lookup of %1 fail: %2", hostInfo.hostName().toStdString(),
                   hostInfo.errorString().toStdString());
        emit resolveFailed();
        return;
    }
    m_port = hostPort;
    emit resolveSucceed(hostInfo, m_port);
}

void ResolverService::onSocketNotifierTimeout() {
    if (!m_ref)
        return;
    cleanup();
    emit resolveTimeout();
}

void ResolverService::cleanup() {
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
