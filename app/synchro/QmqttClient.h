#pragma once

#include "QmqttClientError.h"
#include "QmqttMessage.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>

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
//   - connected() once per acknowledged connection.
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
    // Empty: libmosquitto makes one up.
    void setClientId(const QString& clientId) { m_clientId = clientId; }
    QString clientId() const { return m_clientId; }

    // As the owner has been told: true between connected() and disconnected().
    bool isConnectedToHost() const { return m_connected; }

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
    void received(const QMQTT::Message& message);

private:
    bool createSession();
    void wakeWorker();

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

    mosquitto* m_mosquitto = nullptr;
    QThread* m_thread = nullptr;
    MosquittoWorker* m_worker = nullptr;
};

} // namespace QMQTT

Q_DECLARE_METATYPE(QMQTT::ClientError)
