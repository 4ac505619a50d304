/*
 * Turns what each Logic reports through its LogicEvents into numbered status-file lines, progress
 * steps and window signals for the run held in RunState. watch makes an events object and wires it
 * here, adopt binds it to the Logic the factory made and keeps it until this object is destroyed,
 * and start counts the Logics and runs them. Each end or failure releases its Logic once, through
 * endLogic under the run lock, and the command ends when the run's logicEnded says so. The answer
 * methods write a command's outcome when no Logic carries it out.
 */
#include "LogicReports.h"

#include "Command.h"
#include "CommandLogic.h"
#include "CommandWords.h"
#include "LogicErrorTexts.h"
#include "ProcessorLog.h"
#include "RunState.h"

#include <QCoreApplication>

using Log = ProcessorLog;

namespace {

// The status text of a failure: the cabled Logics report a code only.
QString failureText(LogicEvents::Kind kind, int code, const QString& text) {
    // Close and ListDevice codes are looked up in their tables, e.g. Close code 1 gives
    // "Communication error"; the synchro, update and discovery kinds keep the Logic's own text,
    // which may be empty.
    switch (kind) {
    case LogicEvents::Kind::Close:
        return LogicErrorTexts::closeDevice(code);
    case LogicEvents::Kind::ListDevice:
        return LogicErrorTexts::listDevice(code);
    case LogicEvents::Kind::ListRound:
        // A list file that could not be written names its own cause.
        return text.isEmpty() ? LogicErrorTexts::listRound(code) : text;
    // A batch failing with code 7 and no text gives "Command fail. (7)".
    case LogicEvents::Kind::Batch:
    case LogicEvents::Kind::SynchroBatch:
        // An ERROR line always says something of its cause.
        return text.isEmpty() ? QCoreApplication::translate("TessalineProcessor", "Command fail.") +
                                    QStringLiteral(" (%1)").arg(code)
                              : text;
    default:
        return text;
    }
}
} // namespace

LogicReports::LogicReports(RunState& run) : m_run(run), m_batchReady(run.status()) {}

// Adopted events objects are kept past their Logic's release, so ends still queued find them, and
// are deleted only here.
LogicReports::~LogicReports() {
    qDeleteAll(m_events);
}

LogicEvents* LogicReports::watch(LogicEvents::Kind kind) {
    auto* events = new LogicEvents(kind);
    // Heard directly, in the Logic's thread, so the command's finished line is written before the
    // end reaches onEnded; connections without a type are automatic, hence queued whenever the
    // emitting thread is not this object's.
    connect(events, &LogicEvents::finished, this, &LogicReports::onFinished, Qt::DirectConnection);
    connect(events, &LogicEvents::finished, this, &LogicReports::onEnded);
    connect(events, &LogicEvents::batchFinished, this, &LogicReports::onEnded);
    connect(events, &LogicEvents::failed, this, &LogicReports::onFailed);
    // Queued like the Logic's end, which it comes before.
    connect(events, &LogicEvents::notDone, this, &LogicReports::commandNotDone);
    connect(events, &LogicEvents::started, this, &LogicReports::onStarted);
    connect(events, &LogicEvents::commandFinished, this, &LogicReports::onInnerFinished);
    connect(events, &LogicEvents::roundAction, this, &LogicReports::onRoundAction, Qt::DirectConnection);
    connect(events, &LogicEvents::nextCommand, this, &LogicReports::currentCommandDone);
    connect(events, &LogicEvents::nextCommand, this, &LogicReports::currentCommandChanged);
    connect(events, &LogicEvents::listComplete, this, &LogicReports::sendListRound);
    connect(events, &LogicEvents::listComplete, this, &LogicReports::commandDone);
    connect(events, &LogicEvents::willRun, this, &LogicReports::sendCommandWillRun);
    connect(events, &LogicEvents::stateText, this, &LogicReports::currentActionChanged);
    connect(events, &LogicEvents::connectionProblem, this, &LogicReports::problemConnectionDevice);
    return events;
}

LogicEvents* LogicReports::adopt(LogicEvents* events, CommandLogic* logic) {
    // No Logic could be made: the events object is deleted here and null tells the caller that
    // nothing runs on that side.
    if (!logic) {
        delete events;
        return nullptr;
    }
    events->setLogic(logic);
    // stopLogics reads this list under the same lock.
    QMutexLocker locker(&m_run.lock());
    m_events.append(events);
    return events;
}

void LogicReports::openBatch(const LogicEvents* batch, Command* first, bool holdReady) {
    QMutexLocker locker(&m_run.lock());
    m_batchReady.open(batch, first, holdReady);
}

void LogicReports::start(CommandLogic* first, CommandLogic* second) {
    // Both sides are counted before either runs; a null side adds nothing.
    m_run.countLogics((first ? 1 : 0) + (second ? 1 : 0));
    if (first)
        first->run();
    if (second)
        second->run();
}

void LogicReports::writeStart(const LogicEvents* batch, Command* command) {
    if (!command || CommandWords::writesNoLines(command->name))
        return;
    Log::write(io::log::Normal, command->name.toStdString());
    QMutexLocker locker(&m_run.lock());
    // When reached from onStarted the run lock is already held, so it is taken a second time here
    // and must allow that.
    m_run.status().writeStart(command->line);
    m_batchReady.started(batch, command);
}

void LogicReports::writeFinished(const LogicEvents* batch, Command* command) {
    Log::write(io::log::Normal, "Finish");
    if (finishedLine(batch, command, false))
        emit increaseRatioProgress();
}

bool LogicReports::finishedLine(const LogicEvents* batch, Command* command, bool batchReport) {
    QMutexLocker locker(&m_run.lock());
    // An inner command of a batch gets a line only from a batch that counts; false means no
    // progress step is emitted.
    if ((batchReport && !counts(batch)) || !command || CommandWords::writesNoLines(command->name))
        return false;
    // A wired batch's command is done on the program folder's copy only: READY once the handheld has it.
    return m_batchReady.finished(batch, command);
}

void LogicReports::onStarted(Command* command) {
    const auto* events = qobject_cast<LogicEvents*>(sender());
    QMutexLocker locker(&m_run.lock());
    if (counts(events))
        writeStart(events, command);
}

void LogicReports::onFinished(Command* command) {
    writeFinished(qobject_cast<LogicEvents*>(sender()), command);
}

void LogicReports::onInnerFinished(Command* command) {
    Log::write(io::log::Normal, "Finish");
    if (finishedLine(qobject_cast<LogicEvents*>(sender()), command, true))
        emit increaseRatioProgress();
}

// Called under the run lock: null events count as an end, an end already handled returns false so
// a duplicate does nothing, and the first end marks it and has the Logic deleted later by its
// thread's event loop.
bool LogicReports::endLogic(LogicEvents* events) {
    if (!events)
        return true;
    if (events->hasEnded())
        return false;
    events->markEnded();
    if (events->logic())
        events->logic()->deleteLater();
    return true;
}

void LogicReports::onEnded() {
    bool commandEnded = false;
    {
        QMutexLocker locker(&m_run.lock());
        auto* events = qobject_cast<LogicEvents*>(sender());
        if (!endLogic(events))
            return;
        // Each line the batch bookkeeping held back for this Logic is now written, one progress
        // step each.
        for (int held = m_batchReady.end(events); held > 0; --held)
            emit increaseRatioProgress();
        commandEnded = m_run.logicEnded();
    }
    // commandDone and endCommand run only after the lock is released.
    if (commandEnded) {
        emit commandDone();
        m_run.endCommand();
    }
}

void LogicReports::onFailed(int code, const QString& text) {
    auto* events = qobject_cast<LogicEvents*>(sender());
    // A missing sender is taken as an update Logic: its text is kept as given and commandError
    // follows the ERROR line.
    const LogicEvents::Kind kind = events ? events->kind() : LogicEvents::Kind::Update;
    // The window hears of a batch's failure before its status line is written, of
    // another Logic's after it; a failed device list is no command error.
    if (kind == LogicEvents::Kind::Batch)
        emit commandError();
    else if (kind == LogicEvents::Kind::SynchroBatch)
        emit commandErrorWithReason(code, text);
    handleError(events, failureText(kind, code, text));
    if (!(events && events->isBatch()) && kind != LogicEvents::Kind::ListDevice)
        emit commandError();
}

void LogicReports::handleError(LogicEvents* events, const QString& errorText) {
    const bool batch = events && events->isBatch();
    bool commandEnded = false;
    {
        QMutexLocker locker(&m_run.lock());
        // A second failure from the same Logic: a non-batch Logic gets another ERROR line, and
        // nothing is counted off or ended again.
        if (!endLogic(events)) {
            // A batch reports one failure twice, the second time without text: one line is enough.
            if (!batch)
                m_run.status().writeNumbered("|ERROR|" + errorText);
            return;
        }
        // The rest of the script is not run.
        if (batch)
            m_run.dropQueue();
        commandEnded = m_run.logicEnded();
        // A batch registered through openBatch takes the failure into its READY bookkeeping; any
        // other Logic gets a plain numbered ERROR line.
        if (batch && m_batchReady.contains(events))
            m_batchReady.fail(events, errorText);
        else
            m_run.status().writeNumbered("|ERROR|" + errorText);
    }
    // Unlike onEnded, no commandDone follows; the window has heard of the failure from onFailed's
    // signals.
    if (commandEnded)
        m_run.endCommand();
}

QList<Command*> LogicReports::notStarted(const QList<Command*>& commands) const {
    QMutexLocker locker(&m_run.lock());
    return m_batchReady.notStarted(commands);
}

bool LogicReports::stopLogics() {
    QVector<LogicEvents*> atWork;
    {
        // Only Logics still at work are gathered under the lock; stopWhereSafe is then asked
        // without the lock held.
        QMutexLocker locker(&m_run.lock());
        for (LogicEvents* events : qAsConst(m_events))
            if (!events->hasEnded() && events->commandLogic())
                atWork.append(events);
    }
    bool reporting = false;
    for (LogicEvents* events : qAsConst(atWork)) {
        // An end on its way (the handheld has answered) is waited for, whatever the Logic says.
        if (events->endReported() || events->commandLogic()->stopWhereSafe()) {
            reporting = true;
            continue;
        }
        // A Logic that stopped without a report on its way is ended here: released and counted off
        // the run, though endCommand is not called for it.
        QMutexLocker locker(&m_run.lock());
        if (endLogic(events))
            m_run.logicEnded();
    }
    return reporting;
}

void LogicReports::onRoundAction(LogicEvents::RoundAction action, const QString& code) {
    // Only a null code means every round: an empty but non-null code still picks the singular
    // label, e.g. Unloading with "" gives "Déchargement de la tournée".
    const bool all = code.isNull();
    QString label;
    switch (action) {
    case LogicEvents::RoundAction::Loading:
        label = all ? QCoreApplication::translate("TessalineProcessor", "Chargement des tournées")
                    : QCoreApplication::translate("TessalineProcessor", "Chargement de la tournée");
        break;
    case LogicEvents::RoundAction::Removal:
        label = all ? QCoreApplication::translate("TessalineProcessor", "Suppression des tournées")
                    : QCoreApplication::translate("TessalineProcessor", "Suppression de la tournée");
        break;
    case LogicEvents::RoundAction::Unloading:
        label = all ? QCoreApplication::translate("TessalineProcessor", "Déchargement des tournées")
                    : QCoreApplication::translate("TessalineProcessor", "Déchargement de la tournée");
        break;
    }
    emit sendCommandWillRun(label, code);
}

void LogicReports::announce(const QString& action) {
    emit sendCommandWillRun(action, QString());
}

// A command answered without a Logic: its finished line is written, the command ends, then the
// window hears it is done.
void LogicReports::answerReady(Command* command) {
    writeFinished(nullptr, command);
    m_run.endCommand();
    emit commandDone();
}

// The start line, then `statusTail` as a numbered line; a command whose name writes no lines gets
// no start line, yet the tail is still written, and commandDone only when `done`.
void LogicReports::answerDirect(Command* command, const QString& statusTail, bool done) {
    writeStart(nullptr, command);
    m_run.status().writeNumbered(statusTail);
    emit increaseRatioProgress();
    m_run.endCommand();
    if (done)
        emit commandDone();
}

void LogicReports::answerNotConnected(const QString& cause) {
    // Code 0 of the close table: with cause "timeout" the line reads "|ERROR|Device is not
    // connected. (remote handhelds unreachable: timeout)" and commandError is emitted.
    const QString words = LogicErrorTexts::closeDevice(0);
    answerError(cause.isEmpty() ? words : QStringLiteral("%1 (remote handhelds unreachable: %2)").arg(words, cause),
                true);
}

void LogicReports::answerError(const QString& text, bool commandError) {
    m_run.status().writeNumbered("|ERROR|" + text);
    if (commandError)
        emit this->commandError();
    m_run.endCommand();
}
