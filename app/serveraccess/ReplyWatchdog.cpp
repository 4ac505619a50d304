/*
 * Runs one single-shot timer per watched reply. It starts at the answer time-out, restarts at the
 * idle time-out on each header change or download progress, and stops when the reply finishes.
 * When it fires on a reply still running, the watchdog records why, emits expired() and aborts the
 * reply.
 */
#include "ReplyWatchdog.h"

#include <QNetworkReply>

namespace {
// Whole seconds read as seconds, the rest as milliseconds: 30000 gives "30 s", 1500 gives "1500
// ms".
QString duration(int ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}
} // namespace

// The timer is a child so that it follows the watchdog to another thread.
ReplyWatchdog::ReplyWatchdog(QObject* parent) : QObject(parent), m_timer(this) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReplyWatchdog::onTimeout);
}

void ReplyWatchdog::watch(QNetworkReply* reply, int answerTimeoutMs, int idleTimeoutMs) {
    // A reply watched before has nothing more to say to this watchdog.
    if (m_reply)
        disconnect(m_reply, nullptr, this, nullptr);
    m_reply = reply;
    m_idleTimeoutMs = idleTimeoutMs;
    m_answered = false;
    m_timedOut = false;
    m_reason.clear();
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatchdog::onActivity);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatchdog::onActivity);
    connect(reply, &QNetworkReply::finished, this, [this] { m_timer.stop(); });
    m_timer.start(answerTimeoutMs);
}

void ReplyWatchdog::stop() {
    m_timer.stop();
}

void ReplyWatchdog::onActivity() {
    if (!m_reply || m_reply->isFinished())
        return;
    // The first sign of an answer switches the timer from the answer time-out to the idle one.
    m_answered = true;
    m_timer.start(m_idleTimeoutMs);
}

void ReplyWatchdog::onTimeout() {
    if (!m_reply || m_reply->isFinished())
        return;
    m_timedOut = true;
    // When unanswered, the interval is still the answer time-out, since no activity has restarted
    // the timer.
    m_reason = m_answered ? "Time-out: no data from the server for " + duration(m_idleTimeoutMs)
                          : "Time-out: no answer from the server within " + duration(m_timer.interval());
    // expired() comes before the abort, so its handlers can read reason() before the reply's error
    // arrives. m_reply is checked again because a handler may have deleted the reply.
    emit expired();
    if (m_reply)
        m_reply->abort();
}
