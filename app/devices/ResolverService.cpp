/*
 * Turns one discovered record into a reachable address and port in two stages: a DNS-SD resolve
 * followed by the watch, then a Qt host lookup. resolveRecord starts the resolve, the static
 * resolveReply hands the reply to onReply, and onReply releases the watch and queues the host
 * lookup, whose result finishConnect delivers. The watch's ref is what marks a resolve as running,
 * so it must be released before another resolve is accepted.
 */
#include "ResolverService.h"

#include "log.h"

#include <QtEndian>

namespace {
using Log = io::log::writer<ResolverService>;
} // namespace

ResolverService::ResolverService(QObject* parent) : ResolverService(DnsSdClient::system(), parent) {}

ResolverService::ResolverService(DnsSdClient& client, QObject* parent)
    : QObject(parent), m_client(client), m_watch(client, this) {
    connect(&m_watch, &DnsSdWatch::failed, this, &ResolverService::resolveFailed);
    connect(&m_watch, &DnsSdWatch::timedOut, this, &ResolverService::resolveTimeout);
}

ResolverService::~ResolverService() {
    cleanup();
}

bool ResolverService::resolveRecord(Record record) {
    if (isRunning())
        return false;

    const QByteArray name = record.serial.toUtf8();
    const QByteArray type = record.spare1.toUtf8();
    const QByteArray domain = record.spare2.toUtf8();
    DnsSdClient::Ref ref = nullptr;
    // The record's serial, spare1 and spare2 serve as service name, type and domain; flags and
    // interface index are zero, and this object is the context handed back to resolveReply.
    const DnsSdClient::ErrorCode error = m_client.resolve(&ref, 0, 0, name.constData(), type.constData(),
                                                          domain.constData(), &ResolverService::resolveReply, this);
    if (error != DnsSdClient::kNoError || !ref) {
        Log::write(io::log::Warn, "DNSServiceResolve fail with err code %1", error);
        emit resolveFailed();
        // Failing to start still answers true: true only means no resolve was already running.
        return true;
    }
    // Without a descriptor to watch the resolve is released at once, so that later
    // resolves are not refused as running.
    if (!m_watch.watch(ref, m_timeoutMs))
        emit resolveFailed();
    return true;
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
    // A reply whose ref is not the watched one belongs to a released resolve and is dropped.
    if (!service || ref != service->m_watch.ref())
        return;
    service->onReply(error, hostTarget, port);
}

void ResolverService::onReply(DnsSdClient::ErrorCode error, const char* hostTarget, quint16 port) {
    m_watch.replied();
    if (error != DnsSdClient::kNoError) {
        cleanup();
        emit resolveFailed();
        return;
    }
    // The port arrives in network byte order: bytes 0x1F 0x90 give 8080 on any host.
    const int hostPort = qFromBigEndian(port);
    const QString host = QString::fromUtf8(hostTarget);
    // Released before the lookup so a new resolve may start meanwhile; its port travels in
    // m_lookupPorts under the lookup id.
    cleanup();
    const int lookupId = QHostInfo::lookupHost(host, this, &ResolverService::finishConnect);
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
    // Set only on success, so port() keeps the last good value after a failure.
    m_port = hostPort;
    emit resolveSucceed(hostInfo, m_port);
}

void ResolverService::cleanup() {
    m_watch.release();
}
