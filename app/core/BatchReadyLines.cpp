/*
 * Tracks each batch's report by its LogicEvents pointer: which commands started, and the status
 * counter each one started under. This lets a command's ready line carry the number its start had.
 * open must come before started and finished for that batch to be tracked, and finished writes a
 * plain ready line for any batch it does not know. A batch opened with holdReady keeps its numbers
 * until end writes them, or until fail writes them as errors.
 */
#include "BatchReadyLines.h"

#include "Command.h"
#include "ProcessorLog.h"
#include "StatusFile.h"

using Log = ProcessorLog;

void BatchReadyLines::open(const LogicEvents* batch, Command* first, bool holdReady) {
    // Creates the report or reuses an existing one, whose recorded starts are kept.
    Report& report = m_reports[batch];
    report.first = first;
    report.holdReady = holdReady;
}

void BatchReadyLines::started(const LogicEvents* batch, Command* command) {
    const auto report = m_reports.find(batch);
    if (report == m_reports.end())
        return;
    report->announced = true;
    // Remembers the counter at the start. A second start of the same command replaces the earlier
    // number.
    report->started.insert(command, m_status.counter());
}

bool BatchReadyLines::finished(const LogicEvents* batch, Command* command) {
    const auto report = m_reports.find(batch);
    if (report == m_reports.end()) {
        m_status.writeReady();
        return true;
    }
    // A command that never started falls back to the current counter.
    const int number = report->started.value(command, m_status.counter());
    if (report->holdReady) {
        report->done.append(number);
        return false;
    }
    m_status.writeReadyAs(number);
    return true;
}

int BatchReadyLines::end(const LogicEvents* batch) {
    // Taking the report removes the batch, so a later finished call for it writes a plain ready
    // line.
    const Report report = m_reports.take(batch);
    for (int number : report.done)
        m_status.writeReadyAs(number);
    return report.done.size();
}

// Uses the first report found whose first command is in the list. It returns the commands from
// that one onward that have no recorded start.
QList<Command*> BatchReadyLines::notStarted(const QList<Command*>& commands) const {
    for (const Report& report : m_reports) {
        const int first = commands.indexOf(report.first);
        if (first < 0)
            continue;
        QList<Command*> left;
        for (int i = first; i < commands.size(); ++i)
            if (!report.started.contains(commands.at(i)))
                left.append(commands.at(i));
        return left;
    }
    return {};
}

void BatchReadyLines::fail(const LogicEvents* batch, const QString& errorText) {
    const Report report = m_reports.take(batch);
    if (!report.announced && report.first) {
        // The office software must know which script line failed.
        Log::write(io::log::Normal, report.first->name.toStdString());
        m_status.writeStart(report.first->line);
    }
    // Commands carried out on the program folder's copy never reached the handheld.
    for (int number : report.done)
        m_status.writeNumberedAs(number, "|ERROR|" + errorText);
    // When nothing was held, or the last held number is not the current counter, one more error
    // line is written under a new number.
    if (report.done.isEmpty() || report.done.last() != m_status.counter())
        m_status.writeNumbered("|ERROR|" + errorText);
}
