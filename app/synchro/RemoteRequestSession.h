#pragma once

#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class RemoteHandheldLock;
class SimpleCommand;
class SynchroService;

// What the remote Logics share: the synchro service a command goes through, the
// handheld it currently asks, one request out at a time, and the guard that
// keeps that request from waiting for ever (the hub may never answer, the
// service may never get a configuration or a broker, or knows it cannot
// connect). A request whose broker link was lost under it gives up soon after
// the loss unless the broker kept the session or the answer still comes; it is
// never sent again, as a repeated load or removal is not ours to decide. Whether a reply belongs
// to the request out is decided here, and only here.
class RemoteRequestSession : public QObject {
    Q_OBJECT

public:
    // Takes `service` (a new one of the program folder when null); it is released with the session.
    explicit RemoteRequestSession(SynchroService* service, QObject* parent = nullptr);
    // Shares `service` with the run's other Logics: the last holder releases it.
    explicit RemoteRequestSession(std::shared_ptr<SynchroService> service, QObject* parent = nullptr);
    ~RemoteRequestSession() override;

    // `service` as a shared one, owned from now on; a new one of the program folder when null.
    static std::shared_ptr<SynchroService> adopt(SynchroService* service);

    SynchroService* service() const { return m_service.get(); }

    // The service's own setting unless a test sets another.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    void setLostReplyGraceMs(int ms) { m_graceMs = ms; }

    // The first record the script's key selects becomes the handheld asked;
    // false when none does.
    bool selectHandheld(const QList<Record>& records, const QString& key);
    void setHandheld(const Record& record) { m_handheld = record; }
    const Record& handheld() const { return m_handheld; }

    // Runs of the machine take turns on a remote handheld, as they hear each
    // other's replies: `then` runs once this run holds the handheld asked
    // (at once when it does already), otherwise handheldBusy() says why. A
    // handheld is held until the session ends or another handheld is held.
    void holdHandheld(std::function<void()> then);
    // The wait for another run, for tests; a program folder's lock wait otherwise.
    void setHandheldLockWaitMs(int ms) { m_lockWaitMs = ms; }

    // A request for the handheld is out, naming it `sentName` (empty: its
    // serial); the hub answers it with `replyWord` within the time-out, naming
    // only rounds among `rounds` when it names any (none, or one empty code:
    // every round was asked).
    void requestSent(const QString& replyWord, const QString& sentName = QString(),
                     const QList<QString>& rounds = QList<QString>());
    // The answer came, or the command is over: nothing is awaited any more.
    void requestDone();
    bool isWaiting() const { return m_waiting; }
    // The command is over: nothing is awaited, and the handheld is left to other runs.
    void end();

    // Whether `reply` answers the request out: a request waits, the word is
    // the one awaited, it concerns the handheld asked and names no round that
    // was not asked (a removal of a demo code is answered by any demo rounds,
    // as it removes them all). Any other reply is logged (word, handheld, why)
    // and ignored, and a request that then times out says so; once answered,
    // a request takes no second reply. An answer lacking what the command
    // needs (the text of an unload) sets `missing` to a text naming it. Every
    // reply is matched here, and only here.
    bool answers(const SimpleCommand& reply, QString* missing = nullptr);
    // Whether a reply naming `deviceId` concerns the handheld asked.
    bool concernsHandheld(const QString& deviceId) const;
    // The error type of a hub "ERROR" answering the request out; empty when
    // nothing is awaited or the error is another handheld's.
    QString errorTypeFor(const QByteArray& dto);

signals:
    // The request out will get no answer; the reason is for the process log.
    // `statusText`, when not empty, is what the status file should say instead
    // of the command's own failure text: replies came, and why each was
    // refused. Reported once.
    void failed(QString reason, QString statusText);
    // Another run holds the handheld, or its lock could not be made: the
    // text says which, for the status file and the process log.
    void handheldBusy(QString text);

private:
    void fail(const QString& reason, const QString& statusText = QString());
    bool roundAsked(const QString& round) const;
    // Logs a reply that does not answer the request out, and keeps why for its time-out.
    bool refuse(const QString& word, const QString& deviceId, const QString& why);
    // Keeps a reply that did not end the request, for the text of a time-out.
    void keepRefused(const QString& word, const QString& deviceId, const QString& why);
    void timedOut();

    std::shared_ptr<SynchroService> m_service;
    Record m_handheld;
    QString m_replyWord;
    QString m_sentName;
    QList<QString> m_rounds;
    std::unique_ptr<RemoteHandheldLock> m_lock;
    QString m_lockedSerial;
    int m_lockWaitMs;
    QTimer m_timer;
    // Runs from the loss of the link under a waiting request.
    QTimer m_grace;
    int m_timeoutMs;
    int m_graceMs;
    // Why a reply that came while waiting could not be read: the time-out then says so.
    QString m_dropped;
    // The replies that came while waiting but did not answer, and why (each reason once).
    QStringList m_refused;
    int m_refusedCount = 0;
    bool m_waiting = false;
    bool m_reported = false;
};
