#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class SynchroService;

// Keeps a remote command from waiting for ever: the hub may never answer, and
// the service may never get a configuration or a broker. Armed while a request
// awaits its answer, it reports once, with the reason for the process log,
// when the answer is late, when the service gives up on the broker or knows it
// cannot connect, and soon after the broker link was lost under the request
// (unless the broker kept the session, or the answer still comes): the request
// is never sent again, as a repeated load or removal is not ours to decide.
class RemoteRequestGuard : public QObject {
    Q_OBJECT

public:
    RemoteRequestGuard(SynchroService* service, QObject* parent);

    // The service's own setting unless a test sets another.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    void setLostReplyGraceMs(int ms) { m_graceMs = ms; }

    // A request is out: its answer is due within the time-out.
    void arm();
    // The answer came, or the command is over.
    void disarm();
    bool isArmed() const { return m_timer.isActive(); }

signals:
    void failed(QString reason);

private:
    void fail(const QString& reason);

    QTimer m_timer;
    // Runs from the loss of the link under an armed request.
    QTimer m_grace;
    int m_timeoutMs;
    int m_graceMs;
    bool m_reported = false;
    // Why a reply that came while armed could not be read: the time-out then says so.
    QString m_dropped;
};
