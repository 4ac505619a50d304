#pragma once

#include "DnsSdClient.h"
#include "DnsSdWatch.h"

#include "Record.h"

#include <QHash>
#include <QHostInfo>
#include <QObject>

// Turns one record found by DiscoveryService into the handheld's host and
// port. One resolve at a time.
class ResolverService : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit ResolverService(QObject* parent = nullptr);
    ResolverService(DnsSdClient& client, QObject* parent = nullptr);
    ~ResolverService() override;

    // False when a resolve is already running; true otherwise, whatever its outcome.
    bool resolveRecord(Record record);

    // The port of the last resolve that succeeded, -1 before any.
    int port() const { return m_port; }
    bool isRunning() const { return m_watch.ref() != nullptr; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    static void resolveReply(DnsSdClient::Ref ref, DnsSdClient::Flags flags, quint32 interfaceIndex,
                             DnsSdClient::ErrorCode error, const char* fullName, const char* hostTarget, quint16 port,
                             quint16 txtLength, const unsigned char* txtRecord, void* context);

signals:
    void resolveSucceed(QHostInfo hostInfo, int port);
    void resolveFailed();
    void resolveTimeout();

public slots:
    void cleanup();
    void finishConnect(QHostInfo hostInfo);

private:
    void onReply(DnsSdClient::ErrorCode error, const char* hostTarget, quint16 port);

    DnsSdClient& m_client;
    DnsSdWatch m_watch;
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_port = -1;
    // Host lookups under way, each with the port its resolve gave.
    QHash<int, int> m_lookupPorts;
};
