/*
 * Runs a script on its own thread. setup fixes the folder, the paths and the process log. run()
 * then starts the status file, reads the script into m_run's queue, discovers handhelds and runs
 * one command at a time, blocking in waitForCommandEnd until quit() ends each wait. Windows and
 * other threads steer it through stopRun, receiveCheckedDevices and continueCom, each ending the
 * current wait. A stop sets an atomic flag, and the loop answers it between commands with
 * reportStopped. The queue, the running batch and the stop cause are shared under m_run.lock().
 */
#include "TessalineProcessor.h"

#include "CommandBatcher.h"
#include "CommandLogic.h"
#include "CommandWords.h"
#include "DemoRound.h"
#include "DeviceDiscoveryLogic.h"
#include "DiscoveryToken.h"
#include "LineFileWriter.h"
#include "LogicEvents.h"
#include "LogicFactory.h"
#include "ProcessCommandsWithDevice.h"
#include "ProcessLog.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "RoundListFile.h"
#include "ScriptFile.h"
#include "ScriptGrammar.h"
#include "UpdaterHandOver.h"
#include "ProcessorLog.h"

#include <FolderRoot.h>
#include <HandOverFolder.h>
#include <RunFolder.h>
#include <StrConv.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <iostream>

using Log = ProcessorLog;

namespace {
// Why a run stops when nothing else is said: the person closed its window.
const QString kWindowClosed = QStringLiteral("the window was closed");
} // namespace

TessalineProcessor::TessalineProcessor() : m_run(LogicFactory::makeDefault()) {
    // Commands and handheld lists cross threads through queued connections.
    qRegisterMetaType<Command>("Command");
    qRegisterMetaType<Command*>("Command*");
    qRegisterMetaType<Record>("Record");
    qRegisterMetaType<QList<Record>>("QList<Record>");
    // A script run still waiting (for the person's choice, say) when the program
    // ends is stopped and joined, so no running thread is destroyed at exit.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TessalineProcessor::onApplicationAboutToQuit, Qt::DirectConnection);
    relayReports();
}

void TessalineProcessor::relayReports() {
    // Each LogicReports signal is forwarded to this object's signal of the same name. It uses a
    // direct connection, so the forward happens in the thread that emitted it.
    const auto relay = [this](auto signal, auto own) { connect(&m_reports, signal, this, own, Qt::DirectConnection); };
    relay(&LogicReports::increaseRatioProgress, &TessalineProcessor::increaseRatioProgress);
    relay(&LogicReports::commandDone, &TessalineProcessor::commandDone);
    relay(&LogicReports::commandError, &TessalineProcessor::commandError);
    relay(&LogicReports::commandErrorWithReason, &TessalineProcessor::commandErrorWithReason);
    relay(&LogicReports::commandNotDone, &TessalineProcessor::commandNotDone);
    relay(&LogicReports::sendCommandWillRun, &TessalineProcessor::sendCommandWillRun);
    relay(&LogicReports::currentCommandDone, &TessalineProcessor::currentCommandDone);
    relay(&LogicReports::currentCommandChanged, &TessalineProcessor::currentCommandChanged);
    relay(&LogicReports::sendListRound, &TessalineProcessor::sendListRound);
    relay(&LogicReports::currentActionChanged, &TessalineProcessor::currentActionChanged);
    relay(&LogicReports::problemConnectionDevice, &TessalineProcessor::problemConnectionDevice);
}

// The devices are taken at construction, before any discovery.
TessalineProcessor::TessalineProcessor(QList<Record> devices) : TessalineProcessor() {
    m_run.takeFound(devices);
}

// The run thread is stopped and joined before the discovery's logic object is deleted. Its events
// object goes with it, since owning() made the logic object the events object's parent.
TessalineProcessor::~TessalineProcessor() {
    onApplicationAboutToQuit();
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
}

void TessalineProcessor::setLogicFactory(std::unique_ptr<LogicFactory> factory) {
    m_run.setFactory(std::move(factory));
}

bool TessalineProcessor::runFailed() const {
    // True when the status file was refused in startStatusFile, or when StatusFile itself failed a
    // restart or a line.
    return m_runFailed.loadAcquire() || m_run.status().failed();
}

QVector<Command*> TessalineProcessor::commands() const {
    return m_run.queue();
}

QList<Record> TessalineProcessor::devices() const {
    return m_run.devices();
}

QList<Record> TessalineProcessor::localDevices() const {
    return m_run.localDevices();
}

QList<Record> TessalineProcessor::remoteDevices() const {
    return m_run.remoteDevices();
}

QString TessalineProcessor::programFolder() {
    return ::programFolder();
}

void TessalineProcessor::setProgramFolder(const QString& folder) {
    ::setProgramFolder(folder);
}

// ---------------------------------------------------------------------------------
// Set-up, closing and the status file
// ---------------------------------------------------------------------------------

bool TessalineProcessor::setup(QString script, QString statusPath, bool verbose, QString* failure) {
    // Taken before any clean-up, and passed to removeLeftStaging with the time of this run's
    // start.
    const QDateTime runStart = QDateTime::currentDateTime();
    m_run.status().resetCounter();
    m_verbose = verbose;

    // The program folder becomes the current directory. runScript, readScript and launchUpdater
    // read QDir::currentPath() afterwards, so they depend on this step.
    QDir::setCurrent(programFolder());
    const QString folder = QDir::currentPath();
    const ProgramSettings& settings = ProgramSettings::of(folder);
    // m_scriptNamed decides later whether the script is read as the user's own or only when the
    // program folder trusts it.
    m_scriptNamed = !script.isEmpty();
    // The settings path is appended to the folder as it stands, with no separator added.
    m_scriptPath = m_scriptNamed ? script : folder + settings.configPath();
    m_statusPath = !statusPath.isEmpty() ? statusPath : folder + settings.deployPath();

    QString cause;
    // Clean-up runs only once the process log has started. Otherwise the cause goes to stderr and
    // to *failure, and setup returns false.
    if (ProcessLog::startIn(folder, &cause)) {
        for (const QString& problem : settings.problems())
            Log::write(io::log::Err, "Settings refused, defaults used: %1", problem.toStdString());
        // What a run killed during an unload left in the temporary folder (megabytes of readings).
        QStringList problems;
        for (const QString& left : LineFileWriter::removeLeftStaging(runStart, &problems))
            Log::write(io::log::Normal, "Removed the staging folder %1 left by an earlier run", left.toStdString());
        // The handheld databases a run killed during a batch left in its work folders,
        // and in the program folder's "tmp", where earlier versions kept them.
        for (const QString& left : RunFolder::removeLeft(RunFolder::kWork, &problems))
            Log::write(io::log::Normal, "Removed the work folder %1 left by an earlier run", left.toStdString());
        const FolderRoot program = FolderRoot::open(folder);
        if (program.isValid())
            problems << HandOverFolder::removeEarlier(program, HandOverFolder::kEarlierWorkPrefix);
        for (const QString& problem : problems)
            Log::write(io::log::Warn, "%1", problem.toStdString());
        return true;
    }
    std::cerr << cause.toLocal8Bit().constData() << std::endl;
    if (failure)
        *failure = cause;
    return false;
}

// Relative names are resolved against folder, not the current directory. With folder /opt/t,
// "run.txt" gives /opt/t/run.txt, and an absolute name stays as it is.
QString TessalineProcessor::scriptPathFor(const QString& folder, const QString& given) {
    return QDir(folder).absoluteFilePath(!given.isEmpty() ? given : folder + ProgramSettings::of(folder).configPath());
}

QString TessalineProcessor::statusPathFor(const QString& folder, const QString& given) {
    return QDir(folder).absoluteFilePath(!given.isEmpty() ? given : folder + ProgramSettings::of(folder).deployPath());
}

bool TessalineProcessor::samePath(const QString& first, const QString& second) {
    return StatusFile::sameFile(first, second);
}

void TessalineProcessor::finalize() {
    emit currentActionChanged(tr("Terminé"));
    emit finished();
}

void TessalineProcessor::writeToLog(QString line) {
    m_run.status().writeLine(line);
}

void TessalineProcessor::listRoundsOfFile(const QString& path) {
    RoundListFile list;
    // A list that cannot be read emits nothing, not even commandDone.
    if (!RoundListFile::read(path, &list))
        return;
    emit sendListRound(list.names, list.codes);
    emit commandDone();
}

void TessalineProcessor::relayStateChanged(QString text) {
    emit currentActionChanged(text);
}

void TessalineProcessor::stopProcess() {
    // Zero devices with the flag true.
    emit devicesConnected(0, true);
}

// ---------------------------------------------------------------------------------
// Script grammar
// ---------------------------------------------------------------------------------

QStringList TessalineProcessor::tokenize(const QString& line) {
    return ScriptGrammar::tokenize(line);
}

// A refused line writes its FAIL line, unnumbered, and queues nothing. LISTDEVICE only sets
// m_listDeviceSeen. Every other command's key is kept once, in order of first use, for the keyed
// discovery in runScript.
void TessalineProcessor::buildCommand(const QStringList& tokens, bool front) {
    const ScriptGrammar::Built built = ScriptGrammar::build(tokens, m_run.encoding());
    if (!built.failLine.isEmpty())
        writeToLog(built.failLine);
    if (!built.command)
        return;
    if (built.listsDevices)
        m_listDeviceSeen = true;
    else if (!m_deviceKeys.contains(built.deviceKey))
        m_deviceKeys.append(built.deviceKey);
    // front puts the command first, ahead of everything read so far.
    if (front)
        m_run.queue().prepend(built.command);
    else
        m_run.queue().append(built.command);
}

Command* TessalineProcessor::buildCommandAndGet(const QString& command, const QString& device, const QString& file,
                                                const QStringList& rounds) {
    return ScriptGrammar::buildFromParts(command, device, file, rounds, m_run.encoding());
}

// ---------------------------------------------------------------------------------
// The run loop and its wait
// ---------------------------------------------------------------------------------

void TessalineProcessor::runCommands(QVector<Command*> commands) {
    {
        QMutexLocker locker(&m_run.lock());
        // The path is set again under the lock, since a window run may call this without
        // runScript. The given commands replace the queue unless they are empty or share the
        // queue's data. runScript passes {} to keep the queue it read.
        m_run.status().setPath(m_statusPath);
        if (!commands.isEmpty() && !commands.isSharedWith(m_run.queue()))
            m_run.queue() = commands;
        m_commandIndex = 0;
    }
    // Before the loop, commands are grouped per handheld by CommandBatcher.
    groupCommandsPerDevice();

    // takeNextCommand returns null on an empty queue. It also returns null after a stop, since it
    // reports the stop and empties the queue first.
    while (Command* command = takeNextCommand()) {
        emit currentCommandChanged(m_commandIndex, command->name);
        // A top-level REMOVEROUND is released here without running. One inside a batch is not
        // affected by this check.
        if (command->name.compare("REMOVEROUND", Qt::CaseInsensitive) == 0) {
            Log::write(io::log::Normal, "Removing Demo Round");
            RunState::release(command);
            continue;
        }
        {
            QMutexLocker locker(&m_run.lock());
            // The running batch's commands are kept so that reportStopped can tell which of them
            // never started.
            const auto* batch = dynamic_cast<const ProcessCommandsWithDevice*>(command);
            m_runningInner = batch ? batch->commands : QList<Command*>();
        }
        executeCommand(command);
        // Blocks until quit() or the command's end. A stop seen afterwards waits for the logics
        // still at work before the next command is taken.
        m_run.waitForCommandEnd();
        if (m_stopRequested.loadAcquire())
            letCommandStop();
    }
    {
        QMutexLocker locker(&m_run.lock());
        m_runningInner.clear();
    }
    // The batches are released, the factory is told the run ended, and the windows get finished.
    m_run.releaseBatchCommands();
    endRun();
    finalize();
}

Command* TessalineProcessor::takeNextCommand() {
    QMutexLocker locker(&m_run.lock());
    if (m_stopRequested.loadAcquire()) {
        reportStopped("while running the commands");
        m_run.dropQueue();
    }
    return m_run.queue().isEmpty() ? nullptr : m_run.queue().takeFirst();
}

// Nothing to wait for when no logic runs.
void TessalineProcessor::letCommandStop() {
    if (!m_run.logicsRunning())
        return;
    // A failure of the command would drop the rest of the queue; in a stopped run
    // the rest gets its lines all the same.
    QVector<Command*> rest;
    {
        QMutexLocker locker(&m_run.lock());
        // The queue is emptied while the logics stop, so a failure that drops the queue finds
        // nothing to drop.
        rest.swap(m_run.queue());
    }
    if (m_reports.stopLogics()) {
        Log::write(io::log::Normal, "Stopping once the handheld has answered the work it was given");
        // A second stop ends a wait too: only the command's end counts.
        while (m_run.logicsRunning())
            m_run.waitForCommandEnd();
    }
    QMutexLocker locker(&m_run.lock());
    // Whatever was queued during the wait goes after the saved rest. With rest [B, C] and [D]
    // added meanwhile, the queue becomes [B, C, D], and the next takeNextCommand reports them all.
    rest += m_run.queue();
    m_run.queue().swap(rest);
}

void TessalineProcessor::reportStopped(const char* moment) {
    QMutexLocker locker(&m_run.lock());
    // Only the first call writes. Later ones would repeat the lines of the same commands.
    if (m_stopReported)
        return;
    m_stopReported = true;
    StatusFile& status = m_run.status();
    // With the default cause, a start line left open as 0003 gets "0003|ERROR|stopped: the window
    // was closed".
    const QString cause = m_stopCause.isEmpty() ? kWindowClosed : m_stopCause;
    const QString line = QStringLiteral("|ERROR|stopped: ") + cause;
    int count = 0;
    // Started, not finished: the command at work, or a batch's commands done on the
    // program folder's copy that never went back to the handheld.
    for (int number : status.unanswered()) {
        status.writeNumberedAs(number, line);
        ++count;
    }
    // Never started: the rest of the batch at work, then the rest of the script.
    QList<Command*> left = m_reports.notStarted(m_runningInner);
    // Queued batches are opened into their commands. A top-level REMOVEROUND is dropped, as
    // runCommands never runs one.
    for (Command* queued : qAsConst(m_run.queue())) {
        if (const auto* batch = dynamic_cast<const ProcessCommandsWithDevice*>(queued))
            left += batch->commands;
        else if (queued->name.compare("REMOVEROUND", Qt::CaseInsensitive) != 0)
            left.append(queued);
    }
    for (Command* command : qAsConst(left)) {
        // The removal of the demonstration rounds and the application update are
        // the processor's own, without lines of their own.
        if (!command || DemoRound::isDemoRemoval(command) || CommandWords::writesNoLines(command->name))
            continue;
        Log::write(io::log::Normal, command->name.toStdString());
        // Each command that never started gets a start line under the next number, then the ERROR
        // line. With the counter at 3, two such commands take 0004 and 0005.
        status.writeStart(command->line);
        status.writeNumbered(line);
        ++count;
    }
    // What the stopped run's Logics may still report would contradict these lines.
    status.seal();
    Log::write(io::log::Warn, "Run stopped %1: %2; %3 command(s) not finished reported as such", std::string(moment),
               cause.toStdString(), count);
}

void TessalineProcessor::groupCommandsPerDevice() {
    QMutexLocker locker(&m_run.lock());
    CommandBatcher::groupPerHandheld(m_run.queue());
}

void TessalineProcessor::quit() {
    // Ends the current waitForCommandEnd, whichever wait is under way.
    m_run.endCommand();
}

// ---------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------

void TessalineProcessor::executeCommand(Command* command) {
    Log::write(io::log::Normal, "Execute command: %1", command->name.toStdString());
    // m_routes picks the handler for the command's class.
    m_routes.route(command);
}

// ---------------------------------------------------------------------------------
// Status slots
// ---------------------------------------------------------------------------------

void TessalineProcessor::on_writeCommand_start(Command* cmd) {
    m_reports.writeStart(nullptr, cmd);
}

void TessalineProcessor::on_writeCommand_finished(Command* cmd) {
    m_reports.writeFinished(nullptr, cmd);
}

// ---------------------------------------------------------------------------------
// The script run
// ---------------------------------------------------------------------------------

namespace {
// Total time to join the run thread, and the slice of event handling between two waits when
// joining from this object's thread.
const int kStopJoinMs = 10000;
const int kStopServeMs = 20;
} // namespace

// The thread body: endRun runs even when runScript returned early.
void TessalineProcessor::run() {
    runScript();
    endRun();
}

void TessalineProcessor::endRun() {
    // Only when the run already has a factory.
    if (LogicFactory* factory = m_run.factoryIfAny())
        factory->runEnded();
}

void TessalineProcessor::runScript() {
    emit currentActionChanged(tr("Initialisation"));

    // The status file comes first, so a script that cannot be read still gets its CRITICAL line
    // there.
    if (!startStatusFile()) {
        finalize();
        return;
    }
    // The encoding is set before the script is read, because buildCommand passes it to every line
    // file command.
    m_run.setEncoding(ProgramSettings::of(QDir::currentPath()).utf16LineFiles() ? StrConv::ENCODING_UTF16LE
                                                                                : StrConv::ENCODING_ANSI);
    if (!readScript()) {
        finalize();
        return;
    }
    // The count is of the script's commands, before runCommands groups them per handheld.
    emit sendNbCommand(m_run.queue().size());
    // The debug bridge is stopped once, before the discovery, when any LISTDEVICE was read.
    if (m_listDeviceSeen) {
        stopDebugBridge();
        m_listDeviceSeen = false;
    }

    const bool exactListing = isExactListing();
    // A false return means stoppedAt has already reported the stop and called finalize.
    if (exactListing && !chooseRemoteHandhelds())
        return;

    emit currentActionChanged(tr("Detection des appareils"));
    LogicEvents* events = new LogicEvents(LogicEvents::Kind::Discovery);
    // Keyed discovery when the script named handhelds. The selected flow applies when
    // receiveCheckedDevices gave serials.
    startDiscovery(owning(!m_deviceKeys.isEmpty()
                              ? m_run.factory().createDiscovery(m_deviceKeys, m_token, m_selectedSerials, *events)
                              : m_run.factory().createDiscovery(m_token, m_selectedSerials, *events),
                          events),
                   *events, !m_selectedSerials.isEmpty());
    if (stoppedAt("during the discovery"))
        return;

    Log::write(io::log::Normal, "Discovery finished. Found %1 device(s)", int(m_run.devices().size()));
    Log::write(io::log::Normal, "Running %1 command(s)", int(m_run.queue().size()));
    emit devicesConnected(m_run.devices().size(), false);
    emit currentActionChanged(tr("Traitement en cours"));

    // An exact listing that found no device removes the token and starts the updater, yet the
    // commands are still run.
    if (exactListing && m_run.devices().isEmpty()) {
        DiscoveryToken::remove();
        launchUpdater();
    }

    runCommands({});
}

bool TessalineProcessor::startStatusFile() {
    StatusFile& status = m_run.status();
    status.setPath(m_statusPath);
    // Checked before restart(), which would empty a status file that is the script itself. A
    // refused file is left untouched and never written.
    const QString refusal = status.refusal(m_scriptPath);
    if (!refusal.isEmpty()) {
        Log::write(io::log::Critical, "The status file %1 is refused: it %2", m_statusPath.toStdString(),
                   refusal.toStdString());
        std::cerr << "The status file " << m_statusPath.toStdString() << " is refused: it " << refusal.toStdString()
                  << std::endl;
        m_runFailed.storeRelease(1);
        return false;
    }
    // A failed restart leaves StatusFile failed, so runFailed() is true without m_runFailed.
    if (status.restart())
        return true;
    // Nobody will read this status file: say it where someone can.
    const QString why = status.restartFailure();
    const std::string cause = why.isEmpty() ? std::string() : " (" + why.toStdString() + ")";
    Log::write(io::log::Critical, "Cannot open the status file %1%2", m_statusPath.toStdString(), cause);
    std::cerr << "Cannot open the status file " << m_statusPath.toStdString() << cause << std::endl;
    // Goes through writeLine, which traces the line in the process log if it cannot be written
    // either.
    writeToLog("CRITICAL|LOG FILE NOT FOUND " + m_statusPath);
    return false;
}

bool TessalineProcessor::readScript() {
    const QString folder = QDir::currentPath();
    // The size limit comes from the settings, with ScriptFile's default when not set there.
    const qint64 maxBytes = ProgramSettings::of(folder).scriptMaxBytes();
    // The program folder's script is every account's run's: taken only from whom the folder trusts.
    const ScriptFile script = m_scriptNamed
                                  ? ScriptFile::read(m_scriptPath, maxBytes)
                                  : ScriptFile::readOfFolder(FolderRoot::open(folder), m_scriptPath, maxBytes);
    // On failure no line is built: the CRITICAL line goes to the status file, and the cause goes
    // to the process log and stderr.
    if (!script.failure.isEmpty()) {
        writeToLog(script.failure);
        const QString cause = QStringLiteral("No command carried out: the script ") + script.cause;
        Log::write(io::log::Critical, "%1", cause.toStdString());
        std::cerr << cause.toLocal8Bit().constData() << std::endl;
        return false;
    }
    for (const QString& line : script.lines)
        buildCommand(tokenize(line), false);
    return true;
}

bool TessalineProcessor::chooseRemoteHandhelds() {
    // An existing token means the choice was made earlier: no window is shown and the token is
    // cleared.
    if (DiscoveryToken::exists()) {
        Log::write(io::log::Normal, "Get token from file");
        m_token.clear();
        return true;
    }
    m_token = DiscoveryToken::create(*m_clock);
    Log::write(io::log::Normal, "Create token and save to file");

    emit switchToSelectiveWindow();
    LogicEvents* events = new LogicEvents(LogicEvents::Kind::Discovery);
    DeviceDiscoveryLogic* first = owning(m_run.factory().createDiscovery(true, m_token, *events), events);
    // Set so the finish handler can read this discovery's devices. It is cleared before the delete
    // so no later call deletes it again.
    m_discoveryLogic = first;
    connect(events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::on_m_selectiveDiscoveryLogic_finished);
    first->run();
    // The wait ends when the window answers, through receiveCheckedDevices or continueCom, both of
    // which call quit().
    m_run.waitForCommandEnd();
    m_discoveryLogic = nullptr;
    delete first->logicObject();
    return !stoppedAt("while waiting for the choice of remote devices");
}

bool TessalineProcessor::stoppedAt(const char* moment) {
    if (!m_stopRequested.loadAcquire())
        return false;
    reportStopped(moment);
    finalize();
    return true;
}

bool TessalineProcessor::isExactListing() const {
    const QVector<Command*>& queue = m_run.queue();
    // [LISTDEVICE, LISTROUND] gives true. Any other order, or a third command, gives false.
    return queue.size() == 2 && queue.at(0)->name.compare("LISTDEVICE", Qt::CaseInsensitive) == 0 &&
           queue.at(1)->name.compare("LISTROUND", Qt::CaseInsensitive) == 0;
}

DeviceDiscoveryLogic* TessalineProcessor::owning(DeviceDiscoveryLogic* discovery, LogicEvents* events) {
    // The events object goes with its discovery, in the discovery's thread.
    events->setParent(discovery->logicObject());
    return discovery;
}

void TessalineProcessor::startDiscovery(DeviceDiscoveryLogic* discovery, LogicEvents& events, bool selectedFlow) {
    // A previous discovery's logic object is deleted before the new one takes its place.
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    m_discoveryLogic = discovery;
    // The selected flow connects no quit(). Its wait ends when the window calls continueCom.
    if (selectedFlow) {
        connect(&events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::onSelectedDiscoveryFinished,
                Qt::DirectConnection);
    } else {
        // The devices slot is connected before quit(), so the devices are taken before the wait
        // ends.
        connect(&events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::on_m_discoveryLogic_finished);
        connect(&events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::quit);
    }
    discovery->run();
    m_run.waitForCommandEnd();
}

void TessalineProcessor::on_m_discoveryLogic_finished() {
    // A finish arriving when no discovery is current is ignored.
    if (!m_discoveryLogic)
        return;
    m_run.takeFound(m_discoveryLogic->devices());
    m_discoveryDone = true;
}

void TessalineProcessor::on_m_selectiveDiscoveryLogic_finished() {
    on_m_discoveryLogic_finished();
    emit selectiveDiscoveryFinished(m_run.localDevices(), m_run.remoteDevices());
}

void TessalineProcessor::onSelectedDiscoveryFinished() {
    on_m_discoveryLogic_finished();
    emit afterSelectiveDiscoveryFinished(m_run.localDevices(), m_run.remoteDevices());
}

void TessalineProcessor::receiveCheckedDevices(QStringList serials) {
    // All three lists are emptied for the selected discovery, and the serials are added to those
    // chosen earlier.
    m_run.remoteDevices().clear();
    m_run.localDevices().clear();
    m_run.devices().clear();
    m_selectedSerials.append(serials);
    quit();
}

void TessalineProcessor::continueCom() {
    QList<Record>& remote = m_run.remoteDevices();
    // Walked backwards so removeAt skips no entry. Only remote records whose status is "online"
    // stay.
    for (int i = remote.size() - 1; i >= 0; --i) {
        if (remote.at(i).status != QLatin1String("online"))
            remote.removeAt(i);
    }
    // The device list is rebuilt with the remote handhelds first, then the local ones.
    m_run.devices().clear();
    m_run.devices().append(remote);
    m_run.devices().append(m_run.localDevices());
    quit();
}

void TessalineProcessor::invalidateToken() {
    DiscoveryToken::remove();
}

void TessalineProcessor::stopRun(const QString& cause) {
    {
        QMutexLocker locker(&m_run.lock());
        // The first cause is kept; later calls only set the flag again. With a cause left empty,
        // reportStopped uses the window-closed cause.
        if (!m_stopRequested.loadAcquire())
            m_stopCause = cause;
        m_stopRequested.storeRelease(1);
    }
    quit();
}

void TessalineProcessor::onApplicationAboutToQuit() {
    // Nothing to join when the thread is not running, or when called from the run thread, which
    // cannot wait for itself.
    if (!isRunning() || QThread::currentThread() == this)
        return;
    stopRun();
    // The run's last reports (a batch's READY lines once the handheld has its
    // database) are handled in this object's thread: served while the run ends.
    const bool serve = QThread::currentThread() == thread();
    QElapsedTimer clock;
    clock.start();
    // From this object's thread, the loop waits in 20 ms slices and handles events in between, for
    // up to 10 s. From any other thread it makes one wait of 10 s.
    while (!wait(serve ? kStopServeMs : kStopJoinMs)) {
        if (!serve || clock.elapsed() >= kStopJoinMs) {
            Log::write(io::log::Err, "The script run did not stop within %1 ms", kStopJoinMs);
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, kStopServeMs);
    }
}

void TessalineProcessor::stopDebugBridge() {
    m_run.factory().stopDebugBridge();
}

// ---------------------------------------------------------------------------------
// Device search and runs for the windows
// ---------------------------------------------------------------------------------

void TessalineProcessor::searchDevices() {
    // The token is the current time in milliseconds.
    const QString token = QString::number(m_clock->now().toMSecsSinceEpoch());
    LogicEvents* events = new LogicEvents(LogicEvents::Kind::Discovery);
    DeviceDiscoveryLogic* discovery = owning(m_run.factory().createDiscovery(token, *events), events);
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    m_discoveryLogic = discovery;
    connect(events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::on_m_discoveryLogic_finished);
    connect(events, &LogicEvents::devicesFound, this, &TessalineProcessor::notifyDevicesFound);
    connect(events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::quit);
    discovery->run();
    // The wait ends through quit(), connected after the slot that takes the found devices.
    m_run.waitForCommandEnd();
    endRun();
}

void TessalineProcessor::registerDevice(Record& record) {
    // A record is added only once, by equality.
    if (!m_run.devices().contains(record))
        m_run.devices().append(record);
}

// ---------------------------------------------------------------------------------
// Self-update hand-over
// ---------------------------------------------------------------------------------

void TessalineProcessor::launchUpdater() {
    QDir::setCurrent(programFolder());
    stopDebugBridge();
    // The debug bridge is stopped before the windows close for the update, and the updater's start
    // result goes with the signal.
    emit closeForUpdate(UpdaterHandOver::start(QDir::currentPath()));
}
