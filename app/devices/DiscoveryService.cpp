/*
 * Runs one DNS-SD browse at a time and keeps the instances it reports as Wi-Fi records.
 * startDiscovery starts a browse with handleReply as callback and this object as context, then
 * hands the operation to a DnsSdWatch, which passes readable sockets to the client and bounds each
 * wait. A reply adds or removes a record. The last reply of a batch releases the operation and
 * reports success, while an error, the watch's failure or its time-out ends the browse otherwise.
 */
#include "DiscoveryService.h"

#include "DeviceIdentity.h"

#include "CommunicationMode.h"
#include "log.h"

namespace {
using Log = io::log::writer<DiscoveryService>;
} // namespace

// Uses the process-wide system client.
DiscoveryService::DiscoveryService(QObject* parent) : DiscoveryService(DnsSdClient::system(), parent) {}

DiscoveryService::DiscoveryService(DnsSdClient& client, QObject* parent)
    : QObject(parent), m_client(client), m_watch(client, this) {
    // The watch has already released the operation when it fails or times out, so these signals
    // only pass the end on.
    connect(&m_watch, &DnsSdWatch::failed, this, &DiscoveryService::discoveryFailed);
    connect(&m_watch, &DnsSdWatch::timedOut, this, &DiscoveryService::discoveryTimeout);
}

DiscoveryService::~DiscoveryService() {
    cleanup();
}

void DiscoveryService::startDiscovery(const QString& regType) {
    // Releases a browse still watched, so its late replies no longer match the watched operation.
    cleanup();

    // Windows keeps a resolver cache that would hide handhelds which changed
    // address; Linux has no such system-wide cache to flush.
    Log::write(io::log::Normal, "Flush DNS skipped: no system DNS cache to flush here.");

    const QByteArray type = regType.toUtf8();
    DnsSdClient::Ref ref = nullptr;
    const DnsSdClient::ErrorCode error =
        m_client.browse(&ref, 0, 0, type.constData(), nullptr, &DiscoveryService::handleReply, this);
    // Both are checked, since a null reference could not be watched.
    if (error != DnsSdClient::kNoError || !ref) {
        Log::write(io::log::Warn, "DNSServiceBrowse fail with err code %1", error);
        emit discoveryFailed();
        return;
    }
    // On false the watch has already released the reference.
    if (!m_watch.watch(ref, m_timeoutMs))
        emit discoveryFailed();
}

void DiscoveryService::handleReply(DnsSdClient::Ref ref, DnsSdClient::Flags flags, quint32 interfaceIndex,
                                   DnsSdClient::ErrorCode error, const char* serviceName, const char* regType,
                                   const char* replyDomain, void* context) {
    Q_UNUSED(interfaceIndex)
    auto* service = static_cast<DiscoveryService*>(context);
    // A reply from an operation that has been released or replaced since, as the watch's reference
    // tells, is dropped.
    if (!service || ref != service->m_watch.ref())
        return;
    service->onReply(flags, error, serviceName, regType, replyDomain);
}

void DiscoveryService::onReply(DnsSdClient::Flags flags, DnsSdClient::ErrorCode error, const char* serviceName,
                               const char* regType, const char* replyDomain) {
    m_watch.replied();
    if (error != DnsSdClient::kNoError) {
        fail();
        return;
    }

    Record record;
    record.serial = QString::fromUtf8(serviceName);
    record.spare1 = QString::fromUtf8(regType);
    record.spare2 = QString::fromUtf8(replyDomain);
    // A browse reply carries no address or port, so both stay empty here.
    record.address = QString();
    record.port = 0;
    record.mode = CommunicationMode::Wifi;
    record.status = QStringLiteral("online");

    if (flags & DnsSdClient::kAdd) {
        // The instance name becomes a handheld's serial, which later reaches
        // debug-bridge arguments and backup paths: the wired link's rule applies.
        if (!DeviceIdentity::isSafeSerial(record.serial)) {
            Log::write(io::log::Warn, "Serial [%1] holds blanks or control characters: device refused",
                       record.serial.toStdString());
        } else if (!m_records.contains(record)) {
            m_records.append(record);
            Log::write(io::log::Normal, "found device %1", record.serial.toStdString());
        }
    } else {
        // A removal drops every stored record equal to the one built from this reply.
        m_records.removeAll(record);
    }

    if (!(flags & DnsSdClient::kMoreComing)) {
        // Released before the signal, so slots see isRunning() false and may start another browse.
        cleanup();
        emit discoverySuccess();
    }
}

void DiscoveryService::fail() {
    cleanup();
    emit discoveryFailed();
}

void DiscoveryService::cleanup() {
    m_watch.release();
}
