#pragma once

#include <QObject>
#include <QString>

class Command;

// Carries the end of one Logic (its finished or error signals) to the processor.
// The processor lives in another thread than the Logic, so these ends arrive queued,
// possibly after the Logic has been released; the relay outlives the Logic and tells
// the processor which Logic ended and whether it had already ended before.
class LogicEndRelay : public QObject {
    Q_OBJECT

public:
    explicit LogicEndRelay(QObject* logic);

    // Valid until the first end has been handled: the Logic is released then.
    QObject* logic() const { return m_logic; }
    bool hasEnded() const { return m_ended; }
    void markEnded() { m_ended = true; }

signals:
    void finished();
    void error(int code);
    void error(int code, const QString& text);
    // A batch's commands, carried so that the processor knows which batch reports them.
    void commandStarted(Command* command);
    void commandFinished(Command* command);

private:
    QObject* m_logic;
    bool m_ended = false;
};
