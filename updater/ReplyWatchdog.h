#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkReply;

// Gives up on a reply that keeps the run waiting: no answer within the answer
// time-out (connection, TLS and the server's first bytes together), or no data
// for the idle time-out once the answer has begun. Giving up aborts the reply,
// which then reports an error as any failed request does.
class ReplyWatchdog : public QObject {
    Q_OBJECT
public:
    explicit ReplyWatchdog(QObject* parent = nullptr);

    void watch(QNetworkReply* reply, int answerTimeoutMs, int idleTimeoutMs);
    bool timedOut() const { return m_timedOut; }
    // The text of the time-out, for the log and the error handlers.
    QString reason() const { return m_reason; }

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
