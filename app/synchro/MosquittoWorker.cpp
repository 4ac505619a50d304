#include "MosquittoWorker.h"

#include "QmqttClientError.h"

#include "log.h"

#include <mosquitto.h>
#include <openssl/ssl.h>

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>

namespace {
using Log = io::log::writer<MosquittoWorker>;

// Bounds the reads done for one notification when TLS holds decrypted bytes back.
constexpr int kMaxReadsPerWakeUp = 256;
constexpr int kHousekeepingMs = 1000;

QMQTT::ClientError fromConnectResult(int result, int error) {
    switch (result) {
    case MOSQ_ERR_ERRNO:
        switch (error) {
        case ECONNREFUSED:
            return QMQTT::SocketConnectionRefusedError;
        case ETIMEDOUT:
            return QMQTT::SocketTimeoutError;
        case EACCES:
        case EPERM:
            return QMQTT::SocketAccessError;
        case EADDRNOTAVAIL:
            return QMQTT::SocketAddressNotAvailableError;
        default:
            return QMQTT::SocketNetworkError;
        }
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_INVAL:
        return QMQTT::SocketHostNotFoundError;
    case MOSQ_ERR_TLS:
        return QMQTT::SocketSslHandshakeFailedError;
    case MOSQ_ERR_NOMEM:
        return QMQTT::SocketResourceError;
    case MOSQ_ERR_KEEPALIVE:
        return QMQTT::SocketTimeoutError;
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return QMQTT::SocketRemoteHostClosedError;
    default:
        return QMQTT::UnknownError;
    }
}

QMQTT::ClientError fromAcknowledgement(int code) {
    switch (code) {
    case 1:
        return QMQTT::MqttUnacceptableProtocolVersionError;
    case 2:
        return QMQTT::MqttIdentifierRejectedError;
    case 3:
        return QMQTT::MqttServerUnavailableError;
    case 4:
        return QMQTT::MqttBadUserNameOrPasswordError;
    case 5:
        return QMQTT::MqttNotAuthorizedError;
    default:
        return QMQTT::UnknownError;
    }
}
} // namespace

MosquittoWorker::MosquittoWorker(mosquitto* session, const Settings& settings)
    : m_session(session), m_settings(settings) {
    mosquitto_user_data_set(m_session, this);
    mosquitto_connect_callback_set(m_session, &MosquittoWorker::onConnect);
    mosquitto_message_callback_set(m_session, &MosquittoWorker::onMessage);
    m_housekeeping = new QTimer(this);
    m_housekeeping->setInterval(kHousekeepingMs);
    connect(m_housekeeping, &QTimer::timeout, this, &MosquittoWorker::onHousekeeping);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &MosquittoWorker::attempt);
}

MosquittoWorker::~MosquittoWorker() {
    unwatch();
    if (m_session)
        mosquitto_destroy(m_session);
}

void MosquittoWorker::onConnect(mosquitto*, void* self, int result) {
    auto* worker = static_cast<MosquittoWorker*>(self);
    if (result == 0) {
        worker->m_phase = Phase::Connected;
        emit worker->connected();
        return;
    }
    worker->m_attemptReported = true;
    Log::write(io::log::Warn, "Broker %1:%2 refused the connection: %3", worker->m_settings.host.toStdString(),
               worker->m_settings.port, std::string(mosquitto_connack_string(result)));
    emit worker->failed(fromAcknowledgement(result));
}

void MosquittoWorker::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* worker = static_cast<MosquittoWorker*>(self);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    emit worker->received(QMQTT::Message(static_cast<quint16>(message->mid), QString::fromUtf8(message->topic),
                                         payload, static_cast<quint8>(message->qos), message->retain, false));
}

void MosquittoWorker::start() {
    m_wanted = true;
    if (m_phase == Phase::Idle && !m_retry->isActive())
        attempt();
}

void MosquittoWorker::attempt() {
    if (!m_wanted || !m_session || m_phase != Phase::Idle)
        return;
    // Blocking: the TCP connection is made here, the TLS handshake and the
    // acknowledgement then come through the notifiers.
    const QByteArray host = m_settings.host.toUtf8();
    errno = 0;
    const int result = m_hostGiven ? mosquitto_reconnect(m_session)
                                   : mosquitto_connect(m_session, host.constData(), m_settings.port,
                                                       m_settings.keepAliveSeconds);
    const int error = errno;
    if (result != MOSQ_ERR_INVAL)
        m_hostGiven = true;
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(m_session) < 0) {
        Log::write(io::log::Warn, "Cannot connect to broker %1:%2: %3", m_settings.host.toStdString(), m_settings.port,
                   std::string(result == MOSQ_ERR_ERRNO ? strerror(error) : mosquitto_strerror(result)));
        emit failed(fromConnectResult(result, error));
        if (m_wanted && m_settings.autoReconnect)
            m_retry->start(m_settings.reconnectIntervalMs);
        return;
    }
    m_phase = Phase::Handshake;
    m_attemptReported = false;
    watch(mosquitto_socket(m_session));
    settle(MOSQ_ERR_SUCCESS);
}

void MosquittoWorker::watch(int socket) {
    unwatch();
    m_socket = socket;
    m_reader = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_reader, &QSocketNotifier::activated, this, &MosquittoWorker::onReadable);
    m_writer = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    m_writer->setEnabled(false);
    connect(m_writer, &QSocketNotifier::activated, this, &MosquittoWorker::onWritable);
    m_housekeeping->start();
}

void MosquittoWorker::unwatch() {
    // libmosquitto may already have closed the descriptor: leave the poll set at once.
    for (QSocketNotifier* notifier : {m_reader, m_writer}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_reader = nullptr;
    m_writer = nullptr;
    m_socket = -1;
    if (m_housekeeping)
        m_housekeeping->stop();
}

void MosquittoWorker::onReadable() {
    if (!m_session || m_socket < 0)
        return;
    int result = mosquitto_loop_read(m_session, 1);
    // Decrypted bytes held by TLS do not make the socket readable again.
    for (int reads = 1; result == MOSQ_ERR_SUCCESS && reads < kMaxReadsPerWakeUp; ++reads) {
        SSL* tls = static_cast<SSL*>(mosquitto_ssl_get(m_session));
        if (!tls || SSL_pending(tls) <= 0 || mosquitto_socket(m_session) < 0)
            break;
        result = mosquitto_loop_read(m_session, 1);
    }
    settle(result);
}

void MosquittoWorker::onWritable() {
    if (!m_session || m_socket < 0)
        return;
    settle(mosquitto_loop_write(m_session, 1));
}

void MosquittoWorker::onHousekeeping() {
    if (!m_session || m_socket < 0)
        return;
    settle(mosquitto_loop_misc(m_session));
}

void MosquittoWorker::wake() {
    if (!m_session || m_socket < 0)
        return;
    if (mosquitto_want_write(m_session))
        settle(mosquitto_loop_write(m_session, 1));
}

void MosquittoWorker::settle(int result) {
    const int socket = mosquitto_socket(m_session);
    if (result != MOSQ_ERR_SUCCESS || socket < 0) {
        closed(result);
        return;
    }
    if (socket != m_socket)
        watch(socket);
    if (m_writer)
        m_writer->setEnabled(mosquitto_want_write(m_session));
}

void MosquittoWorker::closed(int result) {
    unwatch();
    const Phase phase = m_phase;
    m_phase = Phase::Idle;
    if (phase == Phase::Connected) {
        if (m_wanted)
            Log::write(io::log::Warn, "Connection to broker %1:%2 lost: %3", m_settings.host.toStdString(),
                       m_settings.port, std::string(mosquitto_strerror(result)));
        emit lost();
    } else if (phase == Phase::Handshake && !m_attemptReported && m_wanted) {
        Log::write(io::log::Warn, "Connection to broker %1:%2 failed: %3", m_settings.host.toStdString(),
                   m_settings.port, std::string(mosquitto_strerror(result)));
        emit failed(fromConnectResult(result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result, 0));
    }
    if (m_wanted && m_settings.autoReconnect)
        m_retry->start(m_settings.reconnectIntervalMs);
}

void MosquittoWorker::stop() {
    m_wanted = false;
    m_retry->stop();
    if (!m_session || m_socket < 0)
        return;
    mosquitto_disconnect(m_session);
    settle(mosquitto_loop_write(m_session, 1));
}

void MosquittoWorker::shutdown() {
    stop();
    if (m_phase == Phase::Connected)
        emit lost();
    m_phase = Phase::Idle;
    unwatch();
    if (m_session) {
        mosquitto_destroy(m_session);
        m_session = nullptr;
    }
    QThread::currentThread()->quit();
}
