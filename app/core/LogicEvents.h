#pragma once

#include "Record.h"

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Command;
class CommandLogic;

// What one Logic reports to the processor that runs it. The Logics live in the
// subsystems above the core; the composition root connects each Logic's own
// signals to one of these, so the processor connects to a single, typed set.
// The object is created in the thread that runs the Logic, and outlives the
// Logic: its ends reach the processor queued, possibly after the Logic is gone,
// and the object tells which Logic ended and whether it had ended before.
class LogicEvents : public QObject {
    Q_OBJECT

public:
    // Which Logic reports: the status texts of a failure and the window signals
    // that go with it differ by kind.
    enum class Kind {
        Close,
        CloseSynchro,
        ListDevice,
        ListRound,
        ListRoundSynchro,
        Batch,
        SynchroBatch,
        Update,
        Discovery
    };
    Q_ENUM(Kind)
    // The round work a batch is about to do, told to the window.
    enum class RoundAction { Loading, Removal, Unloading };
    Q_ENUM(RoundAction)

    explicit LogicEvents(Kind kind, QObject* logic = nullptr);

    Kind kind() const { return m_kind; }
    bool isBatch() const { return m_kind == Kind::Batch || m_kind == Kind::SynchroBatch; }
    // Valid until the first end has been handled: the Logic is released then.
    QObject* logic() const { return m_logic; }
    CommandLogic* commandLogic() const { return m_commandLogic; }
    void setLogic(CommandLogic* logic);
    bool hasEnded() const { return m_ended; }
    void markEnded() { m_ended = true; }
    // The Logic has reported its end or a failure, whether or not the processor has
    // handled it yet: set at once, in the Logic's thread.
    bool endReported() const { return m_endReported.loadAcquire() != 0; }

signals:
    // A Logic that carries out one command is done with it.
    void finished(Command* command);
    // Told before `finished`: the Logic ended without doing its work, for a cause
    // that is no failure of the command (the status file says nothing of it).
    void notDone(QString cause);
    // A batch Logic is done with its whole batch.
    void batchFinished();
    // The Logic failed; `text` is empty for the Logics that report a code only.
    void failed(int code, QString text);
    // A batch's inner command starts, or is done.
    void started(Command* command);
    void commandFinished(Command* command);
    // A batch moves on to its inner command number `index`.
    void nextCommand(int index, QString name);
    void listComplete(QStringList keys, QStringList values);
    void willRun(QString action, QString detail);
    // `code` is null when the action concerns every round of the command.
    void roundAction(LogicEvents::RoundAction action, QString code);
    void stateText(QString text);
    void connectionProblem();
    // A discovery is over: the handhelds it found, then its end, once each.
    void devicesFound(QList<Record> devices);
    void discoveryFinished();

private:
    Kind m_kind;
    QObject* m_logic;
    CommandLogic* m_commandLogic = nullptr;
    bool m_ended = false;
    QAtomicInt m_endReported{0};
};
