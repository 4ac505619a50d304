#include "QmqttClient.h"

#include "MosquittoTlsContext.h"
#include "MosquittoWorker.h"

#include "log.h"

#include <mosquitto.h>
#include <openssl/ssl.h>

#include <QRandomGenerator>
#include <QThread>

#include <mutex>

namespace {
using Log = io::log::writer<QMQTT::Client>;

// The worker may be inside a blocking connection attempt when the client goes.
constexpr unsigned long kShutdownWaitMs = 10000;

void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}
} // namespace

namespace QMQTT {

Client::Client(const QString& hostName, quint16 port, const QSslConfiguration& config, bool ignoreSelfSigned,
               QObject* parent)
    : QObject(parent), m_host(hostName), m_port(port), m_sslConfiguration(config) {
    // Self-signed broker certificates are never accepted: the flag is there for
    // callers written against the original interface.
    Q_UNUSED(ignoreSelfSigned)
    qRegisterMetaType<QMQTT::Message>("QMQTT::Message");
    qRegisterMetaType<QMQTT::ClientError>("QMQTT::ClientError");
}

Client::~Client() {
    if (!m_thread)
        return;
    dropSubscriptions();
    QObject::disconnect(m_worker, nullptr, this, nullptr);
    QMetaObject::invokeMethod(m_worker, "shutdown", Qt::QueuedConnection);
    if (m_thread->wait(kShutdownWaitMs)) {
        delete m_worker;
        delete m_thread;
        return;
    }
    // Still inside a connection attempt: the thread cleans up after itself once it returns.
    Log::write(io::log::Warn, "Broker %1:%2: the connection attempt outlives its client", m_host.toStdString(), m_port);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

bool Client::createSession() {
    initialiseLibrary();
    if (!m_cleanSession && m_clientId.isEmpty()) {
        // 23 letters and digits at most: what every MQTT 3.1.1 broker must accept.
        m_clientId = QStringLiteral("tessaline%1")
                         .arg(QRandomGenerator::system()->generate64() & 0xffffffffffffffULL, 14, 16, QLatin1Char('0'));
    }
    const QByteArray clientId = m_clientId.toUtf8();
    m_mosquitto = mosquitto_new(m_clientId.isEmpty() ? nullptr : clientId.constData(), m_cleanSession, nullptr);
    if (!m_mosquitto) {
        Log::write(io::log::Err, "Cannot create an MQTT session");
        return false;
    }
    mosquitto_int_option(m_mosquitto, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Requests and replies are small exchanges of QoS 2 packets: Nagle's delay would add to each.
    mosquitto_int_option(m_mosquitto, MOSQ_OPT_TCP_NODELAY, 1);
    // Publishing and subscribing from the owner's thread only queue the packets; the worker writes them.
    mosquitto_threaded_set(m_mosquitto, true);
    if (!m_username.isEmpty() || !m_password.isEmpty()) {
        const QByteArray user = m_username.toUtf8();
        mosquitto_username_pw_set(m_mosquitto, user.constData(),
                                  m_password.isEmpty() ? nullptr : m_password.constData());
    }
    SSL_CTX* tlsContext = nullptr;
    if (!m_sslConfiguration.isNull()) {
        QString problem;
        SSL_CTX* context = MosquittoTlsContext::create(m_sslConfiguration, m_host, &problem);
        if (!context) {
            m_lastFailure = QStringLiteral("No TLS connection to broker %1:%2 can be made: %3")
                                .arg(m_host)
                                .arg(m_port)
                                .arg(problem);
            Log::write(io::log::Err, "%1", m_lastFailure.toStdString());
            mosquitto_destroy(m_mosquitto);
            m_mosquitto = nullptr;
            return false;
        }
        // libmosquitto keeps a reference of its own.
        mosquitto_int_option(m_mosquitto, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(m_mosquitto, MOSQ_OPT_SSL_CTX, context);
        tlsContext = context;
    }

    MosquittoWorker::Settings settings;
    settings.host = m_host;
    settings.port = m_port;
    settings.keepAliveSeconds = m_keepAlive;
    settings.autoReconnect = m_autoReconnect;
    settings.reconnectIntervalMs = m_autoReconnectInterval;
    settings.tlsContext = tlsContext;
    m_worker = new MosquittoWorker(m_mosquitto, settings);
    if (tlsContext)
        SSL_CTX_free(tlsContext); // the session and the worker hold theirs
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("mqtt %1:%2").arg(m_host).arg(m_port));
    m_worker->moveToThread(m_thread);

    connect(m_worker, &MosquittoWorker::connected, this, [this](bool sessionPresent) {
        m_connected = true;
        m_sessionPresent = sessionPresent;
        emit connected();
    });
    connect(m_worker, &MosquittoWorker::lost, this, [this] {
        m_connected = false;
        emit disconnected();
    });
    connect(m_worker, &MosquittoWorker::failed, this, [this](int failure, const QString& cause, bool definitive) {
        m_lastFailure = cause;
        emit error(static_cast<QMQTT::ClientError>(failure));
        if (definitive)
            emit refused(cause);
    });
    connect(m_worker, &MosquittoWorker::received, this,
            [this](const QMQTT::Message& message) { emit received(message); });
    m_thread->start();
    return true;
}

void Client::connectToHost() {
    if (!m_thread && !createSession()) {
        // Reported like any failed attempt, from the event loop as the worker would.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit error(QMQTT::SocketSslInternalError);
                if (!m_lastFailure.isEmpty())
                    emit refused(m_lastFailure);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(m_worker, "start", Qt::QueuedConnection);
}

void Client::disconnectFromHost() {
    if (!m_worker)
        return;
    dropSubscriptions();
    QMetaObject::invokeMethod(m_worker, "stop", Qt::QueuedConnection);
}

void Client::dropSubscriptions() {
    if (m_cleanSession || !m_mosquitto || !m_connected)
        return;
    // Queued before the disconnection that follows, and written with it.
    for (const QString& topic : std::as_const(m_topics)) {
        const QByteArray name = topic.toUtf8();
        mosquitto_unsubscribe(m_mosquitto, nullptr, name.constData());
    }
    m_topics.clear();
}

void Client::wakeWorker() {
    QMetaObject::invokeMethod(m_worker, "wake", Qt::QueuedConnection);
}

quint16 Client::subscribe(const QString& topic, quint8 qos) {
    if (!m_mosquitto)
        return 0;
    int id = 0;
    const QByteArray name = topic.toUtf8();
    const int result = mosquitto_subscribe(m_mosquitto, &id, name.constData(), qos);
    if (result != MOSQ_ERR_SUCCESS) {
        Log::write(io::log::Warn, "Subscription to %1 refused: %2", topic.toStdString(),
                   std::string(mosquitto_strerror(result)));
        return 0;
    }
    if (!m_topics.contains(topic))
        m_topics << topic;
    wakeWorker();
    return static_cast<quint16>(id);
}

quint16 Client::publish(const Message& message) {
    if (!m_mosquitto)
        return 0;
    int id = 0;
    const QByteArray topic = message.topic().toUtf8();
    const QByteArray payload = message.payload();
    const int result = mosquitto_publish(m_mosquitto, &id, topic.constData(), payload.size(), payload.constData(),
                                         message.qos(), message.retain());
    // A QoS 1 or 2 message given while the link is down stays in libmosquitto's
    // queue and goes out after the reconnection: it must not be given again.
    const bool kept = result == MOSQ_ERR_NO_CONN && message.qos() > 0;
    if (result != MOSQ_ERR_SUCCESS && !kept) {
        Log::write(io::log::Warn, "Publish on %1 refused: %2", message.topic().toStdString(),
                   std::string(mosquitto_strerror(result)));
        return 0;
    }
    if (kept)
        Log::write(io::log::Normal, "Publish on %1 held until the broker is back", message.topic().toStdString());
    wakeWorker();
    return static_cast<quint16>(id);
}

} // namespace QMQTT
