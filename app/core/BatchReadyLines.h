#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class Command;
class LogicEvents;
class StatusFile;

// The status lines of the batches in progress. A wired batch works on the program
// folder's copy of the handheld's database, so its commands are done only once the
// copy is back on the handheld: their READY lines wait for the end of the batch. A
// remote handheld has done each command when it answers. The caller holds the
// status file's lock around every call.
class BatchReadyLines {
public:
    explicit BatchReadyLines(StatusFile& status) : m_status(status) {}

    // A batch reports through `batch`; a failure before any start line is reported
    // under `first`.
    void open(const LogicEvents* batch, Command* first, bool holdReady);
    bool contains(const LogicEvents* batch) const { return m_reports.contains(batch); }
    // The start line of `command` has just been written.
    void started(const LogicEvents* batch, Command* command);
    // Writes the READY line of `command`, or holds it; true when it was written.
    bool finished(const LogicEvents* batch, Command* command);
    // The batch is over: its held READY lines, how many were written.
    int end(const LogicEvents* batch);
    // The batch failed: an ERROR line for every command it had carried out, and one for the failure.
    void fail(const LogicEvents* batch, const QString& errorText);
    // The inner commands of a batch still in progress that no start line was
    // written for yet: of `commands` (a batch's, in order), those from the one a
    // failure is reported under on. Empty when that batch is over.
    QList<Command*> notStarted(const QList<Command*>& commands) const;

private:
    struct Report {
        Command* first = nullptr;     // the command a failure before any start line is reported under
        bool announced = false;       // a start line of the batch has been written
        QHash<Command*, int> started; // command -> number of its start line
        QVector<int> done;            // numbers of the commands the engine carried out, in order
        bool holdReady = true;
    };

    StatusFile& m_status;
    QHash<const LogicEvents*, Report> m_reports;
};
