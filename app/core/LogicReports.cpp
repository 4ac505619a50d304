#include "LogicReports.h"

#include "Command.h"
#include "CommandLogic.h"
#include "CommandWords.h"
#include "LogicErrorTexts.h"
#include "ProcessorLog.h"
#include "TessalineProcessor.h"

using Log = ProcessorLog;

namespace {

// The status text of a failure: the cabled Logics report a code only.
QString failureText(LogicEvents::Kind kind, int code, const QString& text) {
    switch (kind) {
    case LogicEvents::Kind::Close:
        return LogicErrorTexts::closeDevice(code);
    case LogicEvents::Kind::ListDevice:
        return LogicErrorTexts::listDevice(code);
    case LogicEvents::Kind::ListRound:
        // A list file that could not be written names its own cause.
        return text.isEmpty() ? LogicErrorTexts::listRound(code) : text;
    case LogicEvents::Kind::Batch:
    case LogicEvents::Kind::SynchroBatch:
        // An ERROR line always says something of its cause.
        return text.isEmpty() ? TessalineProcessor::tr("Command fail.") + QStringLiteral(" (%1)").arg(code) : text;
    default:
        return text;
    }
}
} // namespace

LogicReports::LogicReports(TessalineProcessor& processor) : m_processor(processor), m_batchReady(processor.m_status) {}

LogicReports::~LogicReports() {
    qDeleteAll(m_events);
}

LogicEvents* LogicReports::watch(LogicEvents::Kind kind) {
    auto* events = new LogicEvents(kind);
    TessalineProcessor* p = &m_processor;
    connect(events, &LogicEvents::finished, this, &LogicReports::onFinished, Qt::DirectConnection);
    connect(events, &LogicEvents::finished, this, &LogicReports::onEnded);
    connect(events, &LogicEvents::batchFinished, this, &LogicReports::onEnded);
    connect(events, &LogicEvents::failed, this, &LogicReports::onFailed);
    connect(events, &LogicEvents::started, this, &LogicReports::onStarted);
    connect(events, &LogicEvents::commandFinished, this, &LogicReports::onFinished);
    connect(events, &LogicEvents::roundAction, this, &LogicReports::onRoundAction, Qt::DirectConnection);
    connect(events, &LogicEvents::nextCommand, p, &TessalineProcessor::currentCommandDone);
    connect(events, &LogicEvents::nextCommand, p, &TessalineProcessor::currentCommandChanged);
    connect(events, &LogicEvents::listComplete, p, &TessalineProcessor::sendListRound);
    connect(events, &LogicEvents::listComplete, p, &TessalineProcessor::commandDone);
    connect(events, &LogicEvents::willRun, p, &TessalineProcessor::sendCommandWillRun);
    connect(events, &LogicEvents::stateText, p, &TessalineProcessor::currentActionChanged);
    connect(events, &LogicEvents::connectionProblem, p, &TessalineProcessor::problemConnectionDevice);
    return events;
}

LogicEvents* LogicReports::adopt(LogicEvents* events, CommandLogic* logic) {
    if (!logic) {
        delete events;
        return nullptr;
    }
    events->setLogic(logic->logicObject());
    QMutexLocker locker(&m_processor.m_lock);
    m_events.append(events);
    return events;
}

void LogicReports::openBatch(const LogicEvents* batch, Command* first, bool holdReady) {
    QMutexLocker locker(&m_processor.m_lock);
    m_batchReady.open(batch, first, holdReady);
}

void LogicReports::start(CommandLogic* first, CommandLogic* second) {
    {
        QMutexLocker locker(&m_processor.m_lock);
        m_pendingLogics += (first ? 1 : 0) + (second ? 1 : 0);
    }
    if (first)
        first->run();
    if (second)
        second->run();
}

void LogicReports::writeStart(const LogicEvents* batch, Command* command) {
    if (!command || CommandWords::writesNoLines(command->name))
        return;
    Log::write(io::log::Normal, command->name.toStdString());
    QMutexLocker locker(&m_processor.m_lock);
    m_processor.m_status.writeStart(command->line);
    m_batchReady.started(batch, command);
}

void LogicReports::writeFinished(const LogicEvents* batch, Command* command) {
    Log::write(io::log::Normal, "Finish");
    if (!command || CommandWords::writesNoLines(command->name))
        return;
    {
        QMutexLocker locker(&m_processor.m_lock);
        // A wired batch's command is done on the program folder's copy only: READY once the handheld has it.
        if (!m_batchReady.finished(batch, command))
            return;
    }
    emit m_processor.increaseRatioProgress();
}

void LogicReports::onStarted(Command* command) {
    writeStart(qobject_cast<LogicEvents*>(sender()), command);
}

void LogicReports::onFinished(Command* command) {
    writeFinished(qobject_cast<LogicEvents*>(sender()), command);
}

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

bool LogicReports::lastEnded() {
    if (m_pendingLogics > 0)
        --m_pendingLogics;
    return m_pendingLogics == 0;
}

void LogicReports::onEnded() {
    bool commandEnded = false;
    {
        QMutexLocker locker(&m_processor.m_lock);
        auto* events = qobject_cast<LogicEvents*>(sender());
        if (!endLogic(events))
            return;
        for (int held = m_batchReady.end(events); held > 0; --held)
            emit m_processor.increaseRatioProgress();
        commandEnded = lastEnded();
    }
    if (commandEnded) {
        emit m_processor.commandDone();
        m_processor.quit();
    }
}

void LogicReports::onFailed(int code, const QString& text) {
    auto* events = qobject_cast<LogicEvents*>(sender());
    const LogicEvents::Kind kind = events ? events->kind() : LogicEvents::Kind::Update;
    // The window hears of a batch's failure before its status line is written, of
    // another Logic's after it; a failed device list is no command error.
    if (kind == LogicEvents::Kind::Batch)
        emit m_processor.commandError();
    else if (kind == LogicEvents::Kind::SynchroBatch)
        emit m_processor.commandErrorWithReason(code, text);
    handleError(events, failureText(kind, code, text));
    if (!(events && events->isBatch()) && kind != LogicEvents::Kind::ListDevice)
        emit m_processor.commandError();
}

void LogicReports::handleError(LogicEvents* events, const QString& errorText) {
    const bool batch = events && events->isBatch();
    bool commandEnded = false;
    {
        QMutexLocker locker(&m_processor.m_lock);
        if (!endLogic(events)) {
            // A batch reports one failure twice, the second time without text: one line is enough.
            if (!batch)
                m_processor.m_status.writeNumbered("|ERROR|" + errorText);
            return;
        }
        if (batch) {
            // The rest of the script is not run.
            for (Command* command : qAsConst(m_processor.m_commands))
                TessalineProcessor::releaseCommand(command);
            m_processor.m_commands.clear();
        }
        commandEnded = lastEnded();
        if (batch && m_batchReady.contains(events))
            m_batchReady.fail(events, errorText);
        else
            m_processor.m_status.writeNumbered("|ERROR|" + errorText);
    }
    if (commandEnded)
        m_processor.quit();
}

void LogicReports::onRoundAction(LogicEvents::RoundAction action, const QString& code) {
    const bool all = code.isNull();
    QString label;
    switch (action) {
    case LogicEvents::RoundAction::Loading:
        label = all ? TessalineProcessor::tr("Chargement des tournées")
                    : TessalineProcessor::tr("Chargement de la tournée");
        break;
    case LogicEvents::RoundAction::Removal:
        label = all ? TessalineProcessor::tr("Suppression des tournées")
                    : TessalineProcessor::tr("Suppression de la tournée");
        break;
    case LogicEvents::RoundAction::Unloading:
        label = all ? TessalineProcessor::tr("Déchargement des tournées")
                    : TessalineProcessor::tr("Déchargement de la tournée");
        break;
    }
    emit m_processor.sendCommandWillRun(label, code);
}
