#include "RemoteRequestSession.h"

#include "ErrorDto.h"
#include "HandheldKey.h"
#include "JsonFields.h"
#include "SimpleCommand.h"
#include "SynchroService.h"

RemoteRequestSession::RemoteRequestSession(SynchroService* service, QObject* parent)
    : QObject(parent), m_service(service ? service : new SynchroService()), m_timeoutMs(m_service->requestTimeoutMs()),
      m_graceMs(m_service->lostReplyGraceMs()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_dropped.isEmpty())
            fail(QStringLiteral("no answer from the synchro hub within %1 ms").arg(m_timeoutMs));
        else
            fail(QStringLiteral("no readable answer from the synchro hub within %1 ms: %2")
                     .arg(m_timeoutMs)
                     .arg(m_dropped));
    });
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the connection to the synchro broker was lost while the request waited, and no answer "
                            "came within %1 ms after the loss")
                 .arg(m_graceMs));
    });
    connect(m_service, &SynchroService::cannotConnect, this, [this](const QString& cause) { fail(cause); });
    connect(m_service, &SynchroService::linkLost, this, [this] {
        if (m_waiting && !m_grace.isActive())
            m_grace.start(m_graceMs);
    });
    connect(m_service, &SynchroService::linkRestored, this, [this](bool sessionKept) {
        // The broker holds what the hub sent meanwhile: the answer still comes, or the time-out ends the wait.
        if (sessionKept)
            m_grace.stop();
    });
    connect(m_service, &SynchroService::replyDropped, this, [this](const QString& cause) {
        if (m_waiting)
            m_dropped = cause;
    });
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
    m_dropped.clear();
    m_grace.stop();
    if (m_timeoutMs > 0)
        m_timer.start(m_timeoutMs);
}

void RemoteRequestSession::requestDone() {
    m_waiting = false;
    m_timer.stop();
    m_grace.stop();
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
    m_grace.stop();
    emit failed(reason);
}
