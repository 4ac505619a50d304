#pragma once

// The moments of a cabled batch's exchange at which the tests stop a run: the
// simulated handheld is made to hold the exchange there, and a watch tells when
// it has got there.

#include "handheld/HandheldSimulator.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace support {

enum class BatchPhase {
    Download,  // the database comes slowly from the handheld
    Announced, // the upload is announced and left unanswered
    Sent,      // the database has reached the handheld, which confirms it only later
};

// Makes `handheld` hold the exchange at `phase`; an uploaded database is stored and
// confirmed `confirmDelayMs` after it came.
inline void holdAt(HandheldSimulator& handheld, BatchPhase phase, int confirmDelayMs) {
    switch (phase) {
    case BatchPhase::Download:
        handheld.setFault(HandheldSimulator::Trickle);
        handheld.setTrickle(1024, 30);
        break;
    case BatchPhase::Announced:
        handheld.setFault(HandheldSimulator::NoAnswer);
        handheld.setSilentWord("DBIS");
        break;
    case BatchPhase::Sent:
        handheld.setConfirmDelay(confirmDelayMs);
        break;
    }
}

// What `handheld` was asked and did, as it happens.
class PhaseWatch {
public:
    explicit PhaseWatch(HandheldSimulator& handheld) {
        QObject::connect(&handheld, &HandheldSimulator::requestReceived, &m_context,
                         [this](const QByteArray& request) { m_words << QString::fromLatin1(request.left(4)); });
        QObject::connect(&handheld, &HandheldSimulator::logLine, &m_context,
                         [this](const QString& line) { m_log << line; });
    }
    PhaseWatch(const PhaseWatch&) = delete;
    PhaseWatch& operator=(const PhaseWatch&) = delete;

    bool reached(BatchPhase phase) const {
        switch (phase) {
        case BatchPhase::Download:
            return m_words.contains("DWDB");
        case BatchPhase::Announced:
            return m_words.contains("DBIS");
        case BatchPhase::Sent:
            return !m_log.filter("<- file of").isEmpty();
        }
        return false;
    }
    // The words of the requests received, in order ("IDRQ", "CLOS", …).
    QStringList words() const { return m_words; }

private:
    QObject m_context;
    QStringList m_words;
    QStringList m_log;
};

} // namespace support
