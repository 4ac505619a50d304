#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkReply;

// Gives up on a reply that keeps its caller waiting: no answer within the answer
// time-out (connection, TLS and the server's first bytes together), or no data
// for the idle time-out once the answer has begun. Giving up emits expired() and
// then aborts the reply, which reports an error as any failed request does.
class ReplyWatchdog : public QObject {
    Q_OBJECT
public:
    explicit ReplyWatchdog(QObject* parent = nullptr);

    void watch(QNetworkReply* reply, int answerTimeoutMs, int idleTimeoutMs);
    // Stops watching; the reply is left alone.
    void stop();
    bool timedOut() const { return m_timedOut; }
    // The text of the time-out, for the log and the error handlers.
    QString reason() const { return m_reason; }

signals:
    // The reply is about to be aborted; reason() says why.
    void expired();

private:
    void onActivity();
    void onTimeout();

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    int m_idleTimeoutMs = 0;
    bool m_answered = false;
    bool m_timedOut = false;
    QString m_reason;
};
