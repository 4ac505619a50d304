/*
 * Keeps one single-shot timer per watched reply. It runs with the answer time-out until the
 * reply's first headers or bytes. After that it restarts with the idle time-out on each sign of
 * activity, and it stops when the reply finishes.
 */
#include "ReplyWatchdog.h"

#include <QNetworkReply>

namespace {
QString duration(int ms) {
    // 30000 gives "30 s" and 1500 gives "1500 ms".
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}
} // namespace

ReplyWatchdog::ReplyWatchdog(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReplyWatchdog::onTimeout);
}

void ReplyWatchdog::watch(QNetworkReply* reply, int answerTimeoutMs, int idleTimeoutMs) {
    m_reply = reply;
    m_idleTimeoutMs = idleTimeoutMs;
    m_answered = false;
    m_timedOut = false;
    m_reason.clear();
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatchdog::onActivity);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatchdog::onActivity);
    connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    m_timer.start(answerTimeoutMs);
}

void ReplyWatchdog::onActivity() {
    if (!m_reply || m_reply->isFinished())
        return;
    m_answered = true;
    m_timer.start(m_idleTimeoutMs);
}

void ReplyWatchdog::onTimeout() {
    if (!m_reply || m_reply->isFinished())
        return;
    m_timedOut = true;
    // Before any activity the timer's interval is still the answer time-out that watch() was
    // given.
    m_reason = m_answered ? "Time-out: no data from the server for " + duration(m_idleTimeoutMs)
                          : "Time-out: no answer from the server within " + duration(m_timer.interval());
    m_reply->abort();
}
