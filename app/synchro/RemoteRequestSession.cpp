/*
 * Holds one remote request at a time against the synchro service: which handheld is asked, which
 * reply word and rounds are awaited, and when the wait ends. holdHandheld() takes the per-handheld
 * lock before a command talks to the hub. requestSent() arms the time-out, answers() and
 * errorTypeFor() judge each incoming reply, and requestDone() or end() stop the wait. Replies that
 * do not match are logged and kept, so a later time-out can say what came instead of silence.
 * Every failure path meets in fail(), which reports once per session.
 */
#include "RemoteRequestSession.h"

#include "DemoRound.h"
#include "ErrorDto.h"
#include "HandheldKey.h"
#include "JsonFields.h"
#include "SimpleCommand.h"
#include "RemoteHandheldLock.h"
#include "SynchroService.h"

#include "log.h"

#include <QJsonArray>

namespace {
using Log = io::log::writer<RemoteRequestSession>;

// An empty device id is written as "no handheld named" in logs and refusal reasons.
QString named(const QString& deviceId) {
    return deviceId.isEmpty() ? QStringLiteral("no handheld named") : deviceId;
}

// What an answer must carry for its command to have anything to keep.
const char* requiredField(const QString& replyWord) {
    // Only the two upload replies need a field, "quarn", as a string; any other word gets nullptr
    // and no check.
    if (replyWord == QLatin1String("UPLOADROUNDRESPONSE") || replyWord == QLatin1String("UPLOADPARAMETERSRESPONSE"))
        return "quarn";
    return nullptr;
}

// The rounds a reply names: the unload's reply lists them under "rounds", the
// others under "roundCode" (a list, or one code).
QList<QString> roundsNamed(const QJsonObject& content) {
    // All three keys are read, and each may hold one string or an array. For example,
    // {"rounds":["B",1],"roundCode":"A"} gives ["B","A"]: non-strings are skipped, and a value
    // that is not an array yields an empty array.
    QList<QString> rounds;
    for (const char* key : {"rounds", "roundCode", "roundsCode"}) {
        const QJsonValue value = content.value(QLatin1String(key));
        if (value.isString())
            rounds << value.toString();
        for (const QJsonValue& item : value.toArray())
            if (item.isString())
                rounds << item.toString();
    }
    return rounds;
}
} // namespace

// The returned pointer owns the service from now on; a null argument is replaced by a freshly made
// service.
std::shared_ptr<SynchroService> RemoteRequestSession::adopt(SynchroService* service) {
    return std::shared_ptr<SynchroService>(service ? service : new SynchroService());
}

RemoteRequestSession::RemoteRequestSession(SynchroService* service, QObject* parent)
    : RemoteRequestSession(adopt(service), parent) {}

// m_service is declared before the settings it feeds, so it is set, or replaced when null, before
// the three durations are read from it.
RemoteRequestSession::RemoteRequestSession(std::shared_ptr<SynchroService> service, QObject* parent)
    : QObject(parent), m_service(service ? std::move(service) : adopt(nullptr)),
      m_lockWaitMs(m_service->handheldLockWaitMs()), m_timeoutMs(m_service->requestTimeoutMs()),
      m_graceMs(m_service->lostReplyGraceMs()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RemoteRequestSession::timedOut);
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the connection to the synchro broker was lost while the request waited, and no answer "
                            "came within %1 ms after the loss")
                 .arg(m_graceMs));
    });
    connect(m_service.get(), &SynchroService::cannotConnect, this, [this](const QString& cause) { fail(cause); });
    connect(m_service.get(), &SynchroService::linkLost, this, [this] {
        // The grace starts only while a request waits, and not again while it already runs.
        if (m_waiting && !m_grace.isActive())
            m_grace.start(m_graceMs);
    });
    connect(m_service.get(), &SynchroService::linkRestored, this, [this](bool sessionKept) {
        // The broker holds what the hub sent meanwhile: the answer still comes, or the time-out ends the wait.
        if (sessionKept)
            m_grace.stop();
    });
    connect(m_service.get(), &SynchroService::replyDropped, this, [this](const QString& cause) {
        if (m_waiting)
            m_dropped = cause;
    });
    connect(m_service.get(), &SynchroService::noValidConfiguration, this,
            [this] { fail(QStringLiteral("no valid synchro configuration")); });
    connect(m_service.get(), &SynchroService::connectionLost, this,
            [this] { fail(QStringLiteral("connection to the synchro broker lost")); });
    connect(m_service.get(), &SynchroService::connectionError, this,
            [this] { fail(QStringLiteral("synchro broker unreachable")); });
    // A service shared with earlier Logics has told its hopeless outcome already: this
    // session learns it from the service, posted like the service's own news.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // This is queued, so it runs after the constructor returns and the caller has
            // connected failed(). A recorded cannot-connect cause wins over a detached service.
            const QString cause = m_service->cannotConnectCause();
            if (!cause.isEmpty())
                fail(cause);
            else if (m_service->isDetached())
                fail(QStringLiteral("connection to the synchro broker lost"));
        },
        Qt::QueuedConnection);
}

// The handheld lock goes first, while every other member still exists.
RemoteRequestSession::~RemoteRequestSession() {
    m_lock.reset();
}

void RemoteRequestSession::holdHandheld(std::function<void()> then) {
    const QString serial = m_handheld.serial;
    // The lock is reused only when it is held and sameHandheld matches the serial it was taken
    // for; a lock still waiting is replaced.
    if (m_lock && m_lock->isHeld() && HandheldKey::sameHandheld(serial, m_lockedSerial)) {
        then();
        return;
    }
    // One handheld at a time: the one worked with before is left to other runs.
    m_lock = std::make_unique<RemoteHandheldLock>(serial, m_service->handheldLockSpace());
    m_lockedSerial = serial;
    RemoteHandheldLock* lock = m_lock.get();
    // `then` runs only on acquired(); failed() logs the text and emits handheldBusy(), and `then`
    // never runs.
    connect(lock, &RemoteHandheldLock::acquired, this, [then] { then(); });
    connect(lock, &RemoteHandheldLock::failed, this, [this](const QString& text) {
        Log::write(io::log::Err, "%1", text.toStdString());
        emit handheldBusy(text);
    });
    lock->acquire(m_lockWaitMs);
}

bool RemoteRequestSession::selectHandheld(const QList<Record>& records, const QString& key) {
    const int index = HandheldKey::firstSelected(records, key);
    // When no record is selected, the handheld asked stays as it was.
    if (index < 0)
        return false;
    m_handheld = records.at(index);
    return true;
}

void RemoteRequestSession::requestSent(const QString& replyWord, const QString& sentName,
                                       const QList<QString>& rounds) {
    // Empty codes are left out of the list, but any empty code clears it: ["A",""] leaves m_rounds
    // empty, which means every round is asked.
    m_replyWord = replyWord;
    m_rounds.clear();
    for (const QString& round : rounds)
        if (!round.isEmpty())
            m_rounds << round;
    // An empty code asks every round: any round may come back.
    if (rounds.contains(QString()))
        m_rounds.clear();
    m_sentName = sentName.isEmpty() ? m_handheld.serial : sentName;
    m_waiting = true;
    m_dropped.clear();
    m_refused.clear();
    m_refusedCount = 0;
    m_grace.stop();
    // With a time-out of 0 or less the request waits with no bound unless the service or the grace
    // ends it.
    if (m_timeoutMs > 0)
        m_timer.start(m_timeoutMs);
}

void RemoteRequestSession::requestDone() {
    m_waiting = false;
    m_timer.stop();
    m_grace.stop();
}

void RemoteRequestSession::end() {
    requestDone();
    m_lock.reset();
    m_lockedSerial.clear();
}

bool RemoteRequestSession::roundAsked(const QString& round) const {
    // A removal accepts any round that DemoRound::removalCovers for an asked code; every other
    // reply word needs an exact code.
    const bool removal = m_replyWord == QLatin1String("REMOVEROUNDRESPONSE");
    for (const QString& asked : m_rounds)
        if (removal ? DemoRound::removalCovers(asked, round) : asked == round)
            return true;
    return false;
}

// Returns false so answers() can return its result directly.
bool RemoteRequestSession::refuse(const QString& word, const QString& deviceId, const QString& why) {
    Log::write(io::log::Warn, "Reply %1 for %2 ignored: %3", word.toStdString(), named(deviceId).toStdString(),
               why.toStdString());
    keepRefused(word, deviceId, why);
    return false;
}

void RemoteRequestSession::keepRefused(const QString& word, const QString& deviceId, const QString& why) {
    // Nothing is kept outside a wait. The count grows with every reply, while the list keeps each
    // reason text once: two identical refusals give a count of 2 and one entry.
    if (!m_waiting)
        return;
    ++m_refusedCount;
    const QString reason = QStringLiteral("%1 for %2: %3").arg(word, named(deviceId), why);
    if (!m_refused.contains(reason))
        m_refused << reason;
}

// Checks run in this order, and the first one that fails names the reason for refusal. A match
// does not clear m_waiting; the caller ends the wait with requestDone() or end().
bool RemoteRequestSession::answers(const SimpleCommand& reply, QString* missing) {
    const QString deviceId = JsonFields::text(reply.content(), "deviceId");
    auto ignore = [&](const QString& why) { return refuse(reply.type(), deviceId, why); };
    if (!m_waiting)
        return ignore(QStringLiteral("no request waits for it"));
    if (reply.type() != m_replyWord)
        return ignore(QStringLiteral("another word is awaited (%1)").arg(m_replyWord));
    if (!concernsHandheld(deviceId))
        return ignore(QStringLiteral("another handheld is asked (%1)").arg(m_handheld.serial));
    // An empty m_rounds means every round was asked; otherwise every round the reply names must be
    // among those asked.
    if (!m_rounds.isEmpty()) {
        for (const QString& round : roundsNamed(reply.content()))
            if (!roundAsked(round))
                return ignore(QStringLiteral("it names round %1, which was not asked").arg(round));
    }
    if (missing) {
        missing->clear();
        const char* field = requiredField(m_replyWord);
        // `missing` is filled only for the upload words when "quarn" is absent or not a string.
        // The reply still counts as the answer.
        if (field && !reply.content().value(QLatin1String(field)).isString())
            *missing = QStringLiteral("The hub's %1 for %2 carries no \"%3\": nothing written")
                           .arg(reply.type(), m_handheld.serial, QLatin1String(field));
    }
    return true;
}

bool RemoteRequestSession::concernsHandheld(const QString& deviceId) const {
    return HandheldKey::replyConcerns(m_handheld.serial, m_sentName, deviceId);
}

// Any error envelope is read, whatever word was awaited; only the wait and the handheld are
// checked.
QString RemoteRequestSession::errorTypeFor(const QByteArray& dto) {
    SimpleCommand envelope;
    envelope.read(dto);
    const ErrorDto reply(envelope);
    if (!m_waiting) {
        refuse(QStringLiteral("ERROR"), reply.deviceId(), QStringLiteral("no request waits for it"));
        return QString();
    }
    if (!concernsHandheld(reply.deviceId())) {
        refuse(QStringLiteral("ERROR"), reply.deviceId(),
               QStringLiteral("another handheld is asked (%1)").arg(m_handheld.serial));
        return QString();
    }
    // Only some error words end the command; should this one end nothing and the
    // request time out, the person is told it came.
    keepRefused(QStringLiteral("ERROR %1").arg(reply.errorType()), reply.deviceId(),
                QStringLiteral("an error the command does not act on"));
    // The error was kept as refused just above even though its type is returned, so if the caller
    // does not act on it, the time-out lists it.
    return reply.errorType();
}

// There are three cases: silence, which gives no status text so the command's own text is used;
// only an unreadable reply; or refused replies. For example, three refusals with two distinct
// reasons give "3 replies of the synchro hub were refused: r1; r2".
void RemoteRequestSession::timedOut() {
    const QString within = QStringLiteral("within %1 ms").arg(m_timeoutMs);
    if (m_refused.isEmpty() && m_dropped.isEmpty()) {
        fail(QStringLiteral("no answer from the synchro hub ") + within);
        return;
    }
    if (m_refused.isEmpty()) {
        // As a refused reply is, an unreadable one is named in the status file too.
        fail(QStringLiteral("no readable answer from the synchro hub %1: %2").arg(within, m_dropped),
             QStringLiteral("no readable answer from the synchro hub: %1").arg(m_dropped));
        return;
    }
    // Replies came: the person must not be told the hub was silent.
    const QString list = m_refused.join(QStringLiteral("; "));
    QString refused = m_refusedCount == 1 ? QStringLiteral("1 reply of the synchro hub was refused: %1").arg(list)
                                          : QStringLiteral("%1 replies of the synchro hub were refused: %2")
                                                .arg(QString::number(m_refusedCount), list);
    if (!m_dropped.isEmpty())
        refused += QStringLiteral("; and %1").arg(m_dropped);
    fail(QStringLiteral("no accepted answer from the synchro hub %1: %2").arg(within, refused), refused);
}

// m_reported is never cleared, so a session reports failed() at most once, even across later
// requests.
void RemoteRequestSession::fail(const QString& reason, const QString& statusText) {
    if (m_reported)
        return;
    m_reported = true;
    m_timer.stop();
    m_grace.stop();
    emit failed(reason, statusText);
}
