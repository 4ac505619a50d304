/*
 * Drives a libmosquitto session from the Qt event loop. Socket notifiers call the library's read
 * and write steps, and a one-second timer calls its misc step. After each step, settle checks
 * whether the socket is still open and whether there are bytes to write. The static callbacks find
 * the worker through the session's user data and turn acknowledgements, messages and OpenSSL log
 * lines into signals and state. m_phase goes from Idle to Handshake to Connected and back to Idle
 * in closed, which reports a lost connection or a failed attempt and, with autoReconnect, arms the
 * single-shot retry that calls attempt again.
 */
#include "MosquittoWorker.h"

#include "MosquittoTlsContext.h"
#include "QmqttClientError.h"

#include "log.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>

namespace {
using Log = io::log::writer<MosquittoWorker>;

// Bounds the reads done for one notification when TLS holds decrypted bytes back.
constexpr int kMaxReadsPerWakeUp = 256;
// Period of mosquitto_loop_misc, which sends keepalive pings and notices a silent broker.
constexpr int kHousekeepingMs = 1000;

// `error` is read only for MOSQ_ERR_ERRNO; for example, ECONNREFUSED gives
// SocketConnectionRefusedError. A keepalive expiry also counts as a timeout.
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

// The broker's refusal of the connection acknowledgement, in words.
QString acknowledgementCause(int code) {
    // Codes 1 to 5 are the MQTT 3.1.1 connect return codes; 7, for example, gives "refusal code
    // 7".
    switch (code) {
    case 1:
        return QStringLiteral("protocol version not accepted");
    case 2:
        return QStringLiteral("client identifier rejected");
    case 3:
        return QStringLiteral("service unavailable");
    case 4:
        return QStringLiteral("wrong login or password");
    case 5:
        return QStringLiteral("login not authorised");
    default:
        return QStringLiteral("refusal code %1").arg(code);
    }
}

// Why we refused the broker's certificate.
QString verifyCause(int error) {
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return QStringLiteral("certificate of an unknown authority");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("certificate made for another host");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("certificate expired");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("certificate not valid yet");
    default:
        return QStringLiteral("certificate refused (%1)")
            .arg(QString::fromLatin1(X509_verify_cert_error_string(error)));
    }
}

// Why the broker refused our side of the handshake, from the alert it sent; empty when it sent none.
QString alertCause(const QString& errors) {
    // Works on lowercased OpenSSL text, and the specific phrases are tried before the generic
    // fallback. Example: "...:tlsv1 alert internal error:..." gives "TLS alert internal error",
    // cut at the next colon.
    const QString text = errors.toLower();
    if (!text.contains(QLatin1String("alert")))
        return QString();
    if (text.contains(QLatin1String("unknown ca")))
        return QStringLiteral("certificate of an unknown authority");
    if (text.contains(QLatin1String("certificate required")))
        return QStringLiteral("a client certificate is required");
    if (text.contains(QLatin1String("certificate expired")))
        return QStringLiteral("our certificate expired");
    if (text.contains(QLatin1String("bad certificate")) || text.contains(QLatin1String("certificate unknown")) ||
        text.contains(QLatin1String("unsupported certificate")))
        return QStringLiteral("our certificate refused");
    if (text.contains(QLatin1String("protocol version")) || text.contains(QLatin1String("handshake failure")))
        return QStringLiteral("no TLS version or cipher in common");
    const int at = text.indexOf(QLatin1String("alert"));
    return QStringLiteral("TLS %1").arg(text.mid(at).section(QLatin1Char(':'), 0, 0).trimmed());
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

// The worker takes its own reference to the TLS context, released in the destructor. The user data
// lets the static callbacks reach this object.
MosquittoWorker::MosquittoWorker(mosquitto* session, const Settings& settings)
    : m_session(session), m_settings(settings), m_tlsContext(settings.tlsContext) {
    if (m_tlsContext)
        SSL_CTX_up_ref(m_tlsContext);
    mosquitto_user_data_set(m_session, this);
    mosquitto_connect_with_flags_callback_set(m_session, &MosquittoWorker::onConnect);
    mosquitto_message_callback_set(m_session, &MosquittoWorker::onMessage);
    mosquitto_log_callback_set(m_session, &MosquittoWorker::onLog);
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
    if (m_tlsContext)
        SSL_CTX_free(m_tlsContext);
}

QString MosquittoWorker::where() const {
    return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
}

// A nonzero result is the broker's refusal code. m_attemptReported stops closed from reporting the
// same attempt a second time. Only code 3 is treated as worth retrying.
void MosquittoWorker::onConnect(mosquitto*, void* self, int result, int flags) {
    auto* worker = static_cast<MosquittoWorker*>(self);
    if (result == 0) {
        worker->m_phase = Phase::Connected;
        // Bit 0 of the acknowledgement's flags: "session present".
        emit worker->connected((flags & 1) != 0);
        return;
    }
    worker->m_attemptReported = true;
    const QString cause =
        QStringLiteral("Broker %1 refused the connection: %2").arg(worker->where(), acknowledgementCause(result));
    Log::write(io::log::Warn, "%1", cause.toStdString());
    // A busy or restarting broker may accept the next attempt; a refused login will not.
    emit worker->failed(fromAcknowledgement(result), cause, result != 3);
}

void MosquittoWorker::onLog(mosquitto*, void* self, int level, const char* text) {
    // libmosquitto reports the TLS errors of a failed handshake only through its log.
    if (level != MOSQ_LOG_ERR || !text || qstrncmp(text, "OpenSSL Error", 13) != 0)
        return;
    auto* worker = static_cast<MosquittoWorker*>(self);
    if (worker->m_tlsErrors.size() < 8)
        worker->m_tlsErrors << QString::fromUtf8(text);
}

// Checks in order: our own verification failure, then an alert from the broker, then a generic TLS
// failure, then a plain close. Only the first two are definitive. Both the verify slot and the
// collected lines are consumed here, so a later attempt starts clean.
QString MosquittoWorker::handshakeCause(int result, bool* definitive) {
    const int verifyError = MosquittoTlsContext::takeVerifyError(m_tlsContext);
    const QString errors = m_tlsErrors.join(QLatin1Char(' '));
    m_tlsErrors.clear();
    *definitive = true;
    if (verifyError != 0)
        return QStringLiteral("Broker %1 not trusted: %2").arg(where(), verifyCause(verifyError));
    const QString alert = alertCause(errors);
    if (!alert.isEmpty())
        return QStringLiteral("Broker %1 refused the connection: %2").arg(where(), alert);
    *definitive = false;
    if (result == MOSQ_ERR_TLS || !errors.isEmpty()) {
        // The last piece of OpenSSL's text names the reason ("error:...:SSL routines::<reason>").
        const QString reason = errors.isEmpty() ? QString() : errors.section(QLatin1Char(':'), -1).trimmed();
        return QStringLiteral("TLS handshake with broker %1 failed%2")
            .arg(where(), reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    }
    return QStringLiteral("Broker %1 closed the connection before accepting it (%2)")
        .arg(where(), QString::fromUtf8(mosquitto_strerror(result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result)));
}

void MosquittoWorker::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* worker = static_cast<MosquittoWorker*>(self);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    // The payload and topic are copied into Qt types, so nothing here keeps libmosquitto's
    // buffers.
    emit worker->received(QMQTT::Message(static_cast<quint16>(message->mid), QString::fromUtf8(message->topic), payload,
                                         static_cast<quint8>(message->qos), message->retain, false));
}

// When an attempt is already running or a retry is pending, m_wanted alone is enough for that path
// to connect.
void MosquittoWorker::start() {
    m_wanted = true;
    if (m_phase == Phase::Idle && !m_retry->isActive())
        attempt();
}

// The first call connects with the host. Later calls use mosquitto_reconnect, which reuses the
// stored host, except after MOSQ_ERR_INVAL. Stale TLS lines and any old verify failure are cleared
// first so they cannot explain this attempt.
void MosquittoWorker::attempt() {
    if (!m_wanted || !m_session || m_phase != Phase::Idle)
        return;
    // Blocking: the TCP connection is made here, the TLS handshake and the
    // acknowledgement then come through the notifiers.
    const QByteArray host = m_settings.host.toUtf8();
    m_tlsErrors.clear();
    MosquittoTlsContext::takeVerifyError(m_tlsContext);
    // errno is cleared before the call and saved right after it, because later calls may change
    // it.
    errno = 0;
    const int result =
        m_hostGiven ? mosquitto_reconnect(m_session)
                    : mosquitto_connect(m_session, host.constData(), m_settings.port, m_settings.keepAliveSeconds);
    const int error = errno;
    if (result != MOSQ_ERR_INVAL)
        m_hostGiven = true;
    // A success that leaves no socket is treated as a failure too.
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(m_session) < 0) {
        bool definitive = false;
        QString cause;
        if (result == MOSQ_ERR_TLS || !m_tlsErrors.isEmpty())
            cause = handshakeCause(result, &definitive);
        else
            cause = QStringLiteral("Cannot connect to broker %1: %2")
                        .arg(where(), QString::fromUtf8(result == MOSQ_ERR_ERRNO ? strerror(error)
                                                                                 : mosquitto_strerror(result)));
        Log::write(io::log::Warn, "%1", cause.toStdString());
        emit failed(fromConnectResult(result, error), cause, definitive);
        if (m_wanted && m_settings.autoReconnect)
            m_retry->start(m_settings.reconnectIntervalMs);
        return;
    }
    // settle runs at once so that the write notifier is enabled if the library already has bytes
    // to send.
    m_phase = Phase::Handshake;
    m_attemptReported = false;
    watch(mosquitto_socket(m_session));
    settle(MOSQ_ERR_SUCCESS);
}

// The write notifier starts disabled, because a connected socket is nearly always writable; settle
// enables it only while libmosquitto wants to write.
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
            // deleteLater, because this can run inside the notifier's own activated slot.
            notifier->deleteLater();
        }
    }
    m_reader = nullptr;
    m_writer = nullptr;
    // A socket of -1 turns every handler into a no-op until watch runs again.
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

// Sends pending output at once rather than waiting for the write notifier.
void MosquittoWorker::wake() {
    if (!m_session || m_socket < 0)
        return;
    if (mosquitto_want_write(m_session))
        settle(mosquitto_loop_write(m_session, 1));
}

// A failed step or a closed socket ends the connection. A new descriptor gets new notifiers, and
// writing stays enabled only while libmosquitto wants to write.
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

// A Connected phase reports lost, and logs only when the close was not asked for. A Handshake that
// has not been reported yet and is still wanted reports failed. For example, an untrusted broker
// certificate is definitive and maps to SocketSslHandshakeFailedError. The retry is armed after a
// loss as well as after a failure.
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
        bool definitive = false;
        const QString cause = handshakeCause(result, &definitive);
        Log::write(io::log::Warn, "%1", cause.toStdString());
        // A refusal inside TLS is a handshake failure, whatever code libmosquitto closed with.
        const int code = definitive ? MOSQ_ERR_TLS : (result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result);
        emit failed(fromConnectResult(code, 0), cause, definitive);
    }
    if (m_wanted && m_settings.autoReconnect)
        m_retry->start(m_settings.reconnectIntervalMs);
}

void MosquittoWorker::stop() {
    // m_wanted is cleared first, so the closure that follows is neither logged as a failure nor
    // retried.
    m_wanted = false;
    m_retry->stop();
    if (!m_session || m_socket < 0)
        return;
    mosquitto_disconnect(m_session);
    // mosquitto_disconnect queues the DISCONNECT packet; the write sends it, and settle then sees
    // the socket closed.
    settle(mosquitto_loop_write(m_session, 1));
}

void MosquittoWorker::shutdown() {
    stop();
    // lost is emitted here when the closure has not yet brought the phase back to Idle.
    if (m_phase == Phase::Connected)
        emit lost();
    m_phase = Phase::Idle;
    unwatch();
    if (m_session) {
        mosquitto_destroy(m_session);
        m_session = nullptr;
    }
    // Quits the thread this runs on, so shutdown must be called on the worker's own thread.
    QThread::currentThread()->quit();
}
