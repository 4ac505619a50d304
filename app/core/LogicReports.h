#pragma once

#include "BatchReadyLines.h"
#include "LogicEvents.h"

#include <QObject>
#include <QVector>

class Command;
class CommandLogic;
class TessalineProcessor;

// What the Logics of a processor's commands report, turned into its status lines,
// its signals to the windows and the end of its wait. Lives in the processor's own
// thread: a single command's READY line is written at once, in the Logic's thread;
// every other report and every end arrives queued, in this object's thread. The
// processor's lock guards what both threads touch.
class LogicReports : public QObject {
    Q_OBJECT

public:
    explicit LogicReports(TessalineProcessor& processor);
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

private slots:
    void onStarted(Command* command);
    void onFinished(Command* command);
    void onEnded();
    void onFailed(int code, const QString& text);
    void onRoundAction(LogicEvents::RoundAction action, const QString& code);

private:
    // Ends a Logic once; returns false when that Logic had already ended.
    bool endLogic(LogicEvents* events);
    void handleError(LogicEvents* events, const QString& errorText);
    // The Logic is over: true when it was the command's last.
    bool lastEnded();

    TessalineProcessor& m_processor;
    BatchReadyLines m_batchReady;
    int m_pendingLogics = 0;
    // One per Logic started; kept until the processor goes, since a Logic's late
    // signals may still be on their way when the Logic itself is gone.
    QVector<LogicEvents*> m_events;
};
