#pragma once

#include "Record.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

class SocketService;

// Asks every handheld listed by IP address who it is, several at once: a
// switched-off or unroutable handheld costs its own time limits, not those of
// every handheld after it. At most `parallelLimit` links are open at a time; the
// outcomes keep the order of the records given.
class ListedHandheldChecks : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultParallelLimit = 16;

    enum class Kind { Identified, OtherSerial, NotHandheld, Unreached };
    struct Outcome {
        Kind kind = Kind::Unreached;
        // The serial the application gave, when it answered.
        QString appSerial;
    };

    explicit ListedHandheldChecks(QObject* parent = nullptr);

    void setParallelLimit(int limit) { m_parallelLimit = limit > 0 ? limit : 1; }
    void setSocketTimeouts(int connectMs, int answerMs, int disconnectMs);

    // Starts the checks; finished() follows, once every link is closed.
    void start(const QList<Record>& records);
    QList<Record> records() const { return m_records; }
    QVector<Outcome> outcomes() const { return m_outcomes; }

signals:
    void finished();

private:
    void startNext();
    void onConnected(int index);
    void onData(int index, const QByteArray& data);
    void onError(int index);
    void onClosed(int index);
    void decide(int index, Kind kind, const QString& appSerial = QString());

    QList<Record> m_records;
    QVector<Outcome> m_outcomes;
    QVector<SocketService*> m_links;
    QVector<bool> m_decided;
    QVector<bool> m_closed;
    int m_next = 0;
    int m_open = 0;
    bool m_finished = false;
    int m_parallelLimit = kDefaultParallelLimit;
    int m_connectMs = -1;
    int m_answerMs = -1;
    int m_disconnectMs = -1;
};
