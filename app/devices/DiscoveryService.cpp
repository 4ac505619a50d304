#include "DiscoveryService.h"

#include "DeviceIdentity.h"

#include "CommunicationMode.h"
#include "log.h"

#include <QSocketNotifier>
#include <QTimer>

namespace {
using Log = io::log::writer<DiscoveryService>;
} // namespace

DiscoveryService::DiscoveryService(QObject* parent) : DiscoveryService(DnsSdClient::system(), parent) {}

DiscoveryService::DiscoveryService(DnsSdClient& client, QObject* parent)
    : QObject(parent), m_client(client), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DiscoveryService::onSocketNotifierTimeout);
}

DiscoveryService::~DiscoveryService() {
    cleanup();
}

void DiscoveryService::startDiscovery(const QString& regType) {
    cleanup();
    ++m_generation;

    // Windows keeps a resolver cache that would hide handhelds which changed
    // address; Linux has no such system-wide cache to flush.
    Log::write(io::log::Normal, "Flush DNS skipped: no system DNS cache to flush here.");

    const QByteArray type = regType.toUtf8();
    DnsSdClient::Ref ref = nullptr;
    const DnsSdClient::ErrorCode error =
        m_client.browse(&ref, 0, 0, type.constData(), nullptr, &DiscoveryService::handleReply, this);
    if (error != DnsSdClient::kNoError || !ref) {
        Log::write(io::log::Warn, "DNSServiceBrowse fail with err code %1", error);
        emit discoveryFailed();
        return;
    }
    m_ref = ref;

    const int fd = m_client.socketDescriptor(m_ref);
    if (fd == -1) {
        // Released here, or the reference would stay behind for ever.
        cleanup();
        emit discoveryFailed();
        return;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DiscoveryService::onSocketNotifierActivated);
    m_timer->start(m_timeoutMs);
}

void DiscoveryService::onSocketNotifierActivated() {
    DnsSdClient::Ref ref = m_ref;
    if (!ref)
        return;
    const quint64 generation = m_generation;
    const int remaining = m_timer->remainingTime();
    m_timer->stop();
    m_replied = false;

    const DnsSdClient::ErrorCode result = m_client.processResult(ref);
    // The callbacks may have ended this browse, or a slot may have started another.
    if (generation != m_generation || m_ref != ref)
        return;
    if (result != DnsSdClient::kNoError) {
        // A socket that stays readable would otherwise call us again and again.
        fail();
        return;
    }
    // More replies are announced, or the library woke up without one: the
    // browse stays guarded, with a fresh limit only after an actual reply.
    m_timer->start(m_replied ? m_timeoutMs : qMax(remaining, 0));
}

void DiscoveryService::handleReply(DnsSdClient::Ref ref, DnsSdClient::Flags flags, quint32 interfaceIndex,
                                   DnsSdClient::ErrorCode error, const char* serviceName, const char* regType,
                                   const char* replyDomain, void* context) {
    Q_UNUSED(interfaceIndex)
    auto* service = static_cast<DiscoveryService*>(context);
    if (!service || ref != service->m_ref)
        return;
    service->onReply(flags, error, serviceName, regType, replyDomain);
}

void DiscoveryService::onReply(DnsSdClient::Flags flags, DnsSdClient::ErrorCode error, const char* serviceName,
                               const char* regType, const char* replyDomain) {
    m_timer->stop();
    m_replied = true;
    if (error != DnsSdClient::kNoError) {
        fail();
        return;
    }

    Record record;
    record.serial = QString::fromUtf8(serviceName);
    record.spare1 = QString::fromUtf8(regType);
    record.spare2 = QString::fromUtf8(replyDomain);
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
        m_records.removeAll(record);
    }

    if (!(flags & DnsSdClient::kMoreComing)) {
        cleanup();
        emit discoverySuccess();
    }
}

void DiscoveryService::onSocketNotifierTimeout() {
    if (!m_ref)
        return;
    cleanup();
    emit discoveryTimeout();
}

void DiscoveryService::fail() {
    cleanup();
    emit discoveryFailed();
}

void DiscoveryService::cleanup() {
    m_timer->stop();
    // The notifier goes first: it must not watch a descriptor the library closes.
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
