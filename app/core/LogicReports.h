#pragma once

#include "BatchReadyLines.h"
#include "LogicEvents.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class Command;
class CommandLogic;
class RunState;

// What the Logics of a run's commands report, and the answers the run gives
// without a Logic, turned into its status lines, its signals to the windows (the
// processor passes them on as its own) and the end of the current command. Lives
// in the thread that owns the processor: a single command's READY line is written
// at once, in the Logic's thread; every other report and every end arrives queued,
// in this object's thread. The run's lock guards what both threads touch.
class LogicReports : public QObject {
    Q_OBJECT

public:
    explicit LogicReports(RunState& run);
    ~LogicReports() override;

    // The events a new Logic of `kind` reports through, watched from now on.
    LogicEvents* watch(LogicEvents::Kind kind);
    // Keeps `events` with the Logic made for them; without a Logic they go (null then).
    LogicEvents* adopt(LogicEvents* events, CommandLogic* logic);
    // A batch's READY lines wait for its end when `holdReady`; a failure before any
    // start line is reported under `first`.
    void openBatch(const LogicEvents* batch, Command* first, bool holdReady);
    // Counts every Logic of the command before running any, so one that ends
    // during its run() cannot end the command while another is still to start.
    void start(CommandLogic* first, CommandLogic* second = nullptr);

    // The status lines of a command's start and end; `batch` is null outside a batch.
    void writeStart(const LogicEvents* batch, Command* command);
    void writeFinished(const LogicEvents* batch, Command* command);

    // Answers without a Logic. The action the window shows for the command.
    void announce(const QString& action);
    // The command's READY line; the command is done.
    void answerReady(Command* command);
    // The command's start line and `statusTail` under its number; `done` tells the
    // window the command is done.
    void answerDirect(Command* command, const QString& statusTail, bool done);
    // The handheld is not connected: the command failed.
    // `cause`: why the remote road could not serve the run, added to the words so
    // that the status file does not only say that the handheld is not there.
    void answerNotConnected(const QString& cause = QString());
    // An ERROR line with `text`; `commandError` tells the window the command failed.
    void answerError(const QString& text, bool commandError);

    // Of a batch's inner commands, those its Logic has not started yet while it still runs.
    QList<Command*> notStarted(const QList<Command*>& commands) const;

    // The run is being stopped, in the thread that runs its queue: each Logic of the
    // current command still at work is asked to stop where it is safe. Those that
    // give up are ended here without a line (the stop writes theirs); true when one
    // still reports its end, which the run then waits for.
    bool stopLogics();

signals:
    void increaseRatioProgress();
    void commandDone();
    void commandError();
    void commandErrorWithReason(int errCode, QString errText);
    // The command ends without having done its work; `commandDone` follows.
    void commandNotDone(QString cause);
    void sendCommandWillRun(QString action, QString detail);
    void currentCommandDone();
    void currentCommandChanged(int index, QString name);
    void sendListRound(QStringList keys, QStringList values);
    void currentActionChanged(QString text);
    void problemConnectionDevice();

private slots:
    void onStarted(Command* command);
    void onFinished(Command* command);
    // A batch's inner command is done.
    void onInnerFinished(Command* command);
    void onEnded();
    void onFailed(int code, const QString& text);
    void onRoundAction(LogicEvents::RoundAction action, const QString& code);

private:
    // Ends a Logic once; returns false when that Logic had already ended.
    bool endLogic(LogicEvents* events);
    // Whether a batch's report still counts: not when a stopped run gave its Logic up,
    // whose commands have their lines already and may be released by now. The
    // caller holds the run's lock, so that they cannot be released meanwhile.
    static bool counts(const LogicEvents* events) { return !events || !events->hasEnded(); }
    // The READY line of a finished command, or its hold until the batch's end; true
    // when it was written. `batchReport`: a batch's report, which may no longer count.
    bool finishedLine(const LogicEvents* batch, Command* command, bool batchReport);
    void handleError(LogicEvents* events, const QString& errorText);

    RunState& m_run;
    BatchReadyLines m_batchReady;
    // One per Logic started; kept until the processor goes, since a Logic's late
    // signals may still be on their way when the Logic itself is gone.
    QVector<LogicEvents*> m_events;
};
