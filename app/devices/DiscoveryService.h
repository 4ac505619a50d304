#pragma once

#include "DnsSdClient.h"
#include "DnsSdWatch.h"

#include "Record.h"

#include <QList>
#include <QObject>
#include <QString>

// Browses the local network by DNS service discovery for the instances of one
// service type and keeps them as records reached over the network. One browse
// at a time; it ends with the last reply of a batch, a failure or the time-out.
class DiscoveryService : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit DiscoveryService(QObject* parent = nullptr);
    DiscoveryService(DnsSdClient& client, QObject* parent = nullptr);
    ~DiscoveryService() override;

    // A browse still running is given up first.
    void startDiscovery(const QString& regType);

    const QList<Record>& records() const { return m_records; }
    bool isRunning() const { return m_watch.ref() != nullptr; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    static void handleReply(DnsSdClient::Ref ref, DnsSdClient::Flags flags, quint32 interfaceIndex,
                            DnsSdClient::ErrorCode error, const char* serviceName, const char* regType,
                            const char* replyDomain, void* context);

    void cleanup();

signals:
    void discoverySuccess();
    void discoveryFailed();
    void discoveryTimeout();

private:
    void onReply(DnsSdClient::Flags flags, DnsSdClient::ErrorCode error, const char* serviceName, const char* regType,
                 const char* replyDomain);
    void fail();

    DnsSdClient& m_client;
    DnsSdWatch m_watch;
    QList<Record> m_records;
    int m_timeoutMs = kDefaultTimeoutMs;
};
