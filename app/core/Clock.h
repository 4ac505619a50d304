#pragma once

#include <QDateTime>

// The wall clock, behind an interface so that backups, discovery tokens and the
// tools access code can be dated by a clock a test controls.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The machine's clock; lives for the whole program.
    static const Clock& system();
};

// A clock that shows whatever the test sets.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at = QDateTime()) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void set(const QDateTime& at) { m_at = at; }
    void advance(qint64 msecs) { m_at = m_at.addMSecs(msecs); }

private:
    QDateTime m_at;
};
