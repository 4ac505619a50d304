/*
 * Opens a socket link to each listed record, up to the parallel limit at once, and sends the
 * identify word once it connects. The first answer sorts the record as identified, another serial,
 * not a handheld, or unreached. Per-index vectors hold each link and whether its outcome is
 * decided and whether it has closed. decide records the outcome and closes the link; onClosed
 * frees the slot and queues startNext for the next record. start must come first, since it sizes
 * the vectors the handlers index.
 */
#include "ListedHandheldChecks.h"

#include "HandheldKey.h"
#include "HandheldProtocol.h"
#include "SocketService.h"

#include "log.h"

namespace {
using Log = io::log::writer<ListedHandheldChecks>;
} // namespace

ListedHandheldChecks::ListedHandheldChecks(QObject* parent) : QObject(parent) {}

void ListedHandheldChecks::setSocketTimeouts(int connectMs, int answerMs, int disconnectMs) {
    m_connectMs = connectMs;
    m_answerMs = answerMs;
    m_disconnectMs = disconnectMs;
}

void ListedHandheldChecks::start(const QList<Record>& records) {
    m_records = records;
    // Every vector is sized to the records so each handler can index it by the record's position,
    // which also keeps the outcomes in the records' order.
    m_outcomes = QVector<Outcome>(records.size());
    m_links = QVector<SocketService*>(records.size(), nullptr);
    m_decided = QVector<bool>(records.size(), false);
    m_closed = QVector<bool>(records.size(), false);
    m_next = 0;
    m_open = 0;
    m_finished = false;
    startNext();
}

void ListedHandheldChecks::startNext() {
    // With the limit at 16 and 20 records, the first call opens 16 links; each closing then opens
    // one more until index 20 is reached.
    while (m_open < m_parallelLimit && m_next < m_records.size()) {
        const int index = m_next++;
        const Record& record = m_records.at(index);
        auto* link = new SocketService(this);
        // Timeouts are set only once setSocketTimeouts has given a non-negative connect time; the
        // -1 default leaves the service's own.
        if (m_connectMs >= 0)
            link->setTimeouts(m_connectMs, m_answerMs, m_disconnectMs);
        m_links[index] = link;
        ++m_open;
        connect(link, &SocketService::connected, this, [this, index] { onConnected(index); });
        connect(link, &SocketService::error, this, [this, index] { onError(index); });
        connect(link, &SocketService::disconnected, this, [this, index] { onClosed(index); });
        connect(
            link, &SocketService::dataAvailable, this, [this, index](QByteArray data) { onData(index, data); },
            Qt::QueuedConnection);
        Log::write(io::log::Normal, "Connecting to %1 at %2:%3", record.serial.toStdString(),
                   record.address.toStdString(), record.port);
        link->connectToDevice(record.address, record.port);
    }
    // With no records nothing opens and finished is emitted at once; m_finished keeps it to one
    // emission.
    if (m_open == 0 && m_next >= m_records.size() && !m_finished) {
        m_finished = true;
        emit finished();
    }
}

void ListedHandheldChecks::onConnected(int index) {
    if (m_decided.at(index))
        return;
    m_links.at(index)->sendData(HandheldProtocol::kIdentify, true);
}

void ListedHandheldChecks::onData(int index, const QByteArray& data) {
    if (m_decided.at(index) || m_closed.at(index))
        return;
    // Any first answer that is not the identity word marks the address as not a handheld.
    if (!HandheldProtocol::isWord(data, HandheldProtocol::kIdentity)) {
        decide(index, Kind::NotHandheld);
        return;
    }
    const QString appSerial = HandheldProtocol::identitySerial(data);
    const bool same = HandheldKey::reportsSerial(m_records.at(index).serial, appSerial);
    decide(index, same ? Kind::Identified : Kind::OtherSerial, appSerial);
}

void ListedHandheldChecks::onError(int index) {
    // An error arriving after the outcome is decided leaves that outcome as it is.
    if (!m_decided.at(index))
        decide(index, Kind::Unreached);
}

void ListedHandheldChecks::decide(int index, Kind kind, const QString& appSerial) {
    m_decided[index] = true;
    m_outcomes[index] = Outcome{kind, appSerial};
    SocketService* link = m_links.at(index);
    // No release or disconnect is sent on a link that has already closed or is not connected.
    if (m_closed.at(index) || !link->isConnected())
        return;
    // A handheld that told who it is is released before the link closes, as after any exchange.
    if (kind == Kind::Identified || kind == Kind::OtherSerial)
        link->sendData(HandheldProtocol::kRelease, false);
    link->disconnect();
}

void ListedHandheldChecks::onClosed(int index) {
    // A repeated closed report is ignored, so m_open drops once per link.
    if (m_closed.at(index))
        return;
    m_closed[index] = true;
    // A link that closed before any answer counts as unreached.
    if (!m_decided.at(index)) {
        m_decided[index] = true;
        m_outcomes[index] = Outcome{Kind::Unreached, QString()};
    }
    m_links.at(index)->deleteLater();
    --m_open;
    // The next link is opened from the event loop, not inside this one's report of its closing.
    QMetaObject::invokeMethod(
        this, [this] { startNext(); }, Qt::QueuedConnection);
}
