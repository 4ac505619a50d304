#pragma once

#include "LogicEvents.h"
#include "Record.h"

#include <QList>
#include <QString>

#include <functional>

class Command;
class CommandLogic;
class LogicReports;
class RunState;

// Where each top-level command of a run goes, by the runner its word's row names
// (CommandWords): to the Logics of its kind (close, batch, device list, round
// list, update) or to an answer the processor gives itself. A word the table does
// not hold is logged and skipped.
class CommandRoutes {
public:
    CommandRoutes(RunState& run, LogicReports& reports);

    // Takes `command` (it is released here or by its route) and starts its work;
    // the run's wait ends when the command is over.
    void route(Command* command);

    // A LISTROUND that no Logic takes empties its list file, so that an earlier
    // list never reads as this one; false when the file cannot be emptied.
    static bool emptyRoundList(const QString& file, int encoding);

private:
    void close(Command* command);
    void batch(Command* command);
    void listDevices(Command* command);
    void listRounds(Command* command);
    void update(Command* command);
    // Answers the processor gives without a Logic.
    void answerDateChange(Command* command);
    void answerDeviceVersion(Command* command);
    void answerNotSupported(Command* command);
    // A handheld command that named no handheld was left out of every batch.
    void answerWithoutHandheld(Command* command);

    // The Logics of both roads for one command: a Logic on each side that has a
    // handheld the command names, each with the events it reports through.
    struct Roads {
        CommandLogic* wired = nullptr;
        LogicEvents* wiredEvents = nullptr;
        CommandLogic* remote = nullptr;
        LogicEvents* remoteEvents = nullptr;
    };
    using MakeLogic = std::function<CommandLogic*(const QList<Record>&, LogicEvents&)>;
    Roads bothRoads(const QString& device, LogicEvents::Kind wiredKind, const MakeLogic& makeWired,
                    LogicEvents::Kind remoteKind, const MakeLogic& makeRemote);

    // No Logic took the command: READY when there was nothing to do and every road
    // could look, else not connected, with why the remote road could not.
    void answerWithoutLogic(Command* command, bool nothingToDo);

    RunState& m_run;
    LogicReports& m_reports;
};
