#include "RemoteRequestSession.h"

#include "ErrorDto.h"
#include "HandheldKey.h"
#include "JsonFields.h"
#include "SimpleCommand.h"
#include "SynchroService.h"

RemoteRequestSession::RemoteRequestSession(SynchroService* service, QObject* parent)
    : QObject(parent), m_service(service ? service : new SynchroService()), m_timeoutMs(m_service->requestTimeoutMs()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no answer from the synchro hub within %1 ms").arg(m_timeoutMs)); });
    connect(m_service, &SynchroService::noValidConfiguration, this,
            [this] { fail(QStringLiteral("no valid synchro configuration")); });
    connect(m_service, &SynchroService::connectionLost, this,
            [this] { fail(QStringLiteral("connection to the synchro broker lost")); });
    connect(m_service, &SynchroService::connectionError, this,
            [this] { fail(QStringLiteral("synchro broker unreachable")); });
}

RemoteRequestSession::~RemoteRequestSession() {
    delete m_service;
}

bool RemoteRequestSession::selectHandheld(const QList<Record>& records, const QString& key) {
    const int index = HandheldKey::firstSelected(records, key);
    if (index < 0)
        return false;
    m_handheld = records.at(index);
    return true;
}

void RemoteRequestSession::requestSent(const QString& replyWord, const QString& sentName) {
    m_replyWord = replyWord;
    m_sentName = sentName.isEmpty() ? m_handheld.serial : sentName;
    m_waiting = true;
    if (m_timeoutMs > 0)
        m_timer.start(m_timeoutMs);
}

void RemoteRequestSession::requestDone() {
    m_waiting = false;
    m_timer.stop();
}

bool RemoteRequestSession::answers(const SimpleCommand& reply) const {
    return m_waiting && reply.type() == m_replyWord && concernsHandheld(JsonFields::text(reply.content(), "deviceId"));
}

bool RemoteRequestSession::concernsHandheld(const QString& deviceId) const {
    return HandheldKey::replyConcerns(m_handheld.serial, m_sentName, deviceId);
}

QString RemoteRequestSession::errorTypeFor(const QByteArray& dto) const {
    if (!m_waiting)
        return QString();
    SimpleCommand envelope;
    envelope.read(dto);
    const ErrorDto reply(envelope);
    return concernsHandheld(reply.deviceId()) ? reply.errorType() : QString();
}

void RemoteRequestSession::fail(const QString& reason) {
    if (m_reported)
        return;
    m_reported = true;
    m_timer.stop();
    emit failed(reason);
}
