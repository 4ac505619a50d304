#pragma once

#include "QmqttClientError.h"
#include "QmqttMessage.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

class MosquittoWorker;
class QThread;
struct mosquitto;

namespace QMQTT {

// An MQTT 3.1.1 client over TLS, with the small interface the synchro service
// uses. libmosquitto speaks the protocol; this class only maps it.
//
// The connection runs in a worker thread of the client: blocking connection
// attempts (a broker that is down must not spin a core), then libmosquitto's
// read, write and housekeeping steps driven by socket notifiers, and an own
// reconnection timer (libmosquitto's threaded loop gives up silently after a TLS
// refusal). Every signal reaches the owner in the owner's thread:
//   - error() once per failed connection attempt (refused, TLS failure,
//     acknowledgement refused, connection closed before the acknowledgement);
//   - disconnected() once per lost connection, also after disconnectFromHost();
//   - connected() once per acknowledged connection;
//   - refused() besides error() when trying again cannot help (a certificate or
//     login refused), with the cause in one line.
// publish() and subscribe() may be called from the owner's thread at any time;
// a QoS 1 or 2 message given while the link is down is kept by libmosquitto and
// sent after the reconnection.
class Client : public QObject {
    Q_OBJECT

public:
    Client(const QString& hostName, quint16 port, const QSslConfiguration& config, bool ignoreSelfSigned = false,
           QObject* parent = nullptr);
    ~Client() override;

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    void setUsername(const QString& username) { m_username = username; }
    QString username() const { return m_username; }
    void setPassword(const QByteArray& password) { m_password = password; }
    void setKeepAlive(quint16 seconds) { m_keepAlive = seconds; }
    quint16 keepAlive() const { return m_keepAlive; }
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    bool autoReconnect() const { return m_autoReconnect; }
    void setAutoReconnectInterval(int ms) { m_autoReconnectInterval = ms; }
    int autoReconnectInterval() const { return m_autoReconnectInterval; }
    // Empty: libmosquitto makes one up, or, for a session kept across
    // connections, one is made up here, new for each client.
    void setClientId(const QString& clientId) { m_clientId = clientId; }
    QString clientId() const { return m_clientId; }
    // False: the broker keeps the session (subscriptions, QoS 1 and 2 messages
    // for it) while the link is down, when it can. Set before connectToHost().
    void setCleanSession(bool clean) { m_cleanSession = clean; }
    bool cleanSession() const { return m_cleanSession; }

    // As the owner has been told: true between connected() and disconnected().
    bool isConnectedToHost() const { return m_connected; }
    // The latest connection found the session of an earlier one at the broker.
    bool sessionPresent() const { return m_sessionPresent; }
    // The cause of the latest failed attempt, in one line; empty before any.
    QString lastFailure() const { return m_lastFailure; }

    // The message identifier, or 0 when libmosquitto refused the request (logged).
    quint16 subscribe(const QString& topic, quint8 qos = 0);
    quint16 publish(const Message& message);

public slots:
    void connectToHost();
    void disconnectFromHost();

signals:
    void connected();
    void disconnected();
    void error(QMQTT::ClientError error);
    void refused(const QString& cause);
    void received(const QMQTT::Message& message);

private:
    bool createSession();
    void wakeWorker();
    // A kept session would go on collecting replies after the program's end: its subscriptions go first.
    void dropSubscriptions();

    QString m_host;
    quint16 m_port = 0;
    QSslConfiguration m_sslConfiguration;
    QString m_username;
    QByteArray m_password;
    QString m_clientId;
    quint16 m_keepAlive = 300;
    bool m_autoReconnect = false;
    int m_autoReconnectInterval = 5000;
    bool m_connected = false;
    bool m_cleanSession = true;
    bool m_sessionPresent = false;
    QString m_lastFailure;
    QStringList m_topics;

    mosquitto* m_mosquitto = nullptr;
    QThread* m_thread = nullptr;
    MosquittoWorker* m_worker = nullptr;
};

} // namespace QMQTT

Q_DECLARE_METATYPE(QMQTT::ClientError)
