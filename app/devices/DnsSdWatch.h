#pragma once

#include "DnsSdClient.h"

#include <QObject>

class QSocketNotifier;
class QTimer;

// One running browse or resolve of the DNS-SD library, watched for its replies: a
// notifier on the library's descriptor hands each readable moment to the library,
// and a time-out bounds the wait for the next reply. The browse and the resolve
// share it, so that both restart their limit, give up and release the operation
// the same way.
class DnsSdWatch : public QObject {
    Q_OBJECT

public:
    DnsSdWatch(DnsSdClient& client, QObject* parent = nullptr);
    ~DnsSdWatch() override;

    // Watches `ref`, waiting at most `timeoutMs` for each reply; false, with `ref`
    // released, when the library gives no descriptor to watch.
    bool watch(DnsSdClient::Ref ref, int timeoutMs);
    // The operation watched; null when none runs.
    DnsSdClient::Ref ref() const { return m_ref; }
    // A reply came (the operation's callback says so): the next wait gets a fresh limit.
    void replied();
    // Stops watching and releases the operation. The notifier goes first: it must
    // not watch a descriptor the library closes.
    void release();

signals:
    // The library failed to read a reply; the operation is released.
    void failed();
    // No reply came within the limit; the operation is released.
    void timedOut();

private:
    void onReadable();
    void onTimeout();

    DnsSdClient& m_client;
    DnsSdClient::Ref m_ref = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
    int m_timeoutMs = 0;
    // Tells the operation a reply belongs to from a later one started by a slot.
    quint64 m_generation = 0;
    bool m_replied = false;
};
