#include "TessalineProcessor.h"

#include "CommandBatcher.h"
#include "CommandLogic.h"
#include "DeviceDiscoveryLogic.h"
#include "DiscoveryToken.h"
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

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iostream>

using Log = ProcessorLog;

TessalineProcessor::TessalineProcessor() : m_logicFactory(LogicFactory::makeDefault()) {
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
}

TessalineProcessor::TessalineProcessor(QList<Record> devices) : TessalineProcessor() {
    m_devices = devices;
    for (const Record& record : qAsConst(m_devices)) {
        if (record.mode == CommunicationMode::Cellular)
            m_remoteDevices.append(record);
        else
            m_localDevices.append(record);
    }
}

TessalineProcessor::~TessalineProcessor() {
    onApplicationAboutToQuit();
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    for (Command* command : qAsConst(m_commands))
        releaseCommand(command);
    releaseBatchCommands();
}

void TessalineProcessor::setLogicFactory(std::unique_ptr<LogicFactory> factory) {
    m_logicFactory = std::move(factory);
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
    m_status.resetCounter();
    m_verbose = verbose;

    QDir::setCurrent(programFolder());
    const QString folder = QDir::currentPath();
    const ProgramSettings& settings = ProgramSettings::of(folder);
    m_scriptPath = !script.isEmpty() ? script : folder + settings.configPath();
    m_statusPath = !statusPath.isEmpty() ? statusPath : folder + settings.deployPath();

    QString cause;
    if (ProcessLog::startIn(folder, &cause))
        return true;
    std::cerr << cause.toLocal8Bit().constData() << std::endl;
    if (failure)
        *failure = cause;
    return false;
}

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
    m_status.writeLine(line);
}

void TessalineProcessor::listRoundsOfFile(const QString& path) {
    RoundListFile list;
    if (!RoundListFile::read(path, &list))
        return;
    emit sendListRound(list.names, list.codes);
    emit commandDone();
}

void TessalineProcessor::relayStateChanged(QString text) {
    emit currentActionChanged(text);
}

void TessalineProcessor::stopProcess() {
    emit devicesConnected(0, true);
}

// ---------------------------------------------------------------------------------
// Script grammar
// ---------------------------------------------------------------------------------

QStringList TessalineProcessor::tokenize(const QString& line) {
    return ScriptGrammar::tokenize(line);
}

void TessalineProcessor::buildCommand(const QStringList& tokens, bool front) {
    const ScriptGrammar::Built built = ScriptGrammar::build(tokens, m_encoding);
    if (!built.failLine.isEmpty())
        writeToLog(built.failLine);
    if (!built.command)
        return;
    if (built.listsDevices)
        m_listDeviceSeen = true;
    else if (!m_deviceKeys.contains(built.deviceKey))
        m_deviceKeys.append(built.deviceKey);
    if (front)
        m_commands.prepend(built.command);
    else
        m_commands.append(built.command);
}

Command* TessalineProcessor::buildCommandAndGet(const QString& command, const QString& device, const QString& file,
                                                const QStringList& rounds) {
    return ScriptGrammar::buildFromParts(command, device, file, rounds, m_encoding);
}

// ---------------------------------------------------------------------------------
// The run loop and its wait
// ---------------------------------------------------------------------------------

void TessalineProcessor::runCommands(QVector<Command*> commands) {
    {
        QMutexLocker locker(&m_lock);
        m_status.setPath(m_statusPath);
        if (!commands.isEmpty() && !commands.isSharedWith(m_commands))
            m_commands = commands;
        m_commandIndex = 0;
    }
    groupCommandsPerDevice();

    for (;;) {
        Command* command = nullptr;
        {
            QMutexLocker locker(&m_lock);
            if (m_stopRequested.loadAcquire()) {
                for (Command* dropped : qAsConst(m_commands))
                    releaseCommand(dropped);
                m_commands.clear();
            }
            if (m_commands.isEmpty())
                break;
            command = m_commands.takeFirst();
        }
        emit currentCommandChanged(m_commandIndex, command->name);
        if (command->name.compare("REMOVEROUND", Qt::CaseInsensitive) == 0) {
            Log::write(io::log::Normal, "Removing Demo Round");
            releaseCommand(command);
            continue;
        }
        executeCommand(command);
        waitForCommandEnd();
    }
    releaseBatchCommands();
    endRun();
    finalize();
}

void TessalineProcessor::groupCommandsPerDevice() {
    QMutexLocker locker(&m_lock);
    CommandBatcher::groupPerHandheld(m_commands);
}

void TessalineProcessor::waitForCommandEnd() {
    m_wait.wait();
}

void TessalineProcessor::quit() {
    m_wait.quit();
}

void TessalineProcessor::releaseCommand(Command* command) {
    if (command && command->name == "PROCESSCOMMANDSWITHDEVICE")
        qDeleteAll(static_cast<ProcessCommandsWithDevice*>(command)->commands);
    delete command;
}

void TessalineProcessor::releaseBatchCommands() {
    QMutexLocker locker(&m_lock);
    qDeleteAll(m_batchCommands);
    m_batchCommands.clear();
}

// ---------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------

void TessalineProcessor::executeCommand(Command* command) {
    Log::write(io::log::Normal, "Execute command: %1", command->name.toStdString());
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
const int kStopJoinMs = 10000;
} // namespace

void TessalineProcessor::run() {
    runScript();
    endRun();
}

void TessalineProcessor::endRun() {
    if (m_logicFactory)
        m_logicFactory->runEnded();
}

void TessalineProcessor::runScript() {
    emit currentActionChanged(tr("Initialisation"));

    if (!startStatusFile()) {
        finalize();
        return;
    }
    m_encoding =
        ProgramSettings::of(QDir::currentPath()).utf16LineFiles() ? StrConv::ENCODING_UTF16LE : StrConv::ENCODING_ANSI;
    if (!readScript()) {
        finalize();
        return;
    }
    emit sendNbCommand(m_commands.size());
    if (m_listDeviceSeen) {
        stopDebugBridge();
        m_listDeviceSeen = false;
    }

    const bool exactListing = isExactListing();
    if (exactListing && !chooseRemoteHandhelds())
        return;

    emit currentActionChanged(tr("Detection des appareils"));
    LogicEvents* events = new LogicEvents(LogicEvents::Kind::Discovery);
    startDiscovery(owning(!m_deviceKeys.isEmpty()
                              ? factory().createDiscovery(m_deviceKeys, m_token, m_selectedSerials, *events)
                              : factory().createDiscovery(m_token, m_selectedSerials, *events),
                          events),
                   *events, !m_selectedSerials.isEmpty());
    if (stoppedAt("during the discovery"))
        return;

    Log::write(io::log::Normal, "Discovery finished. Found %1 device(s)", int(m_devices.size()));
    Log::write(io::log::Normal, "Running %1 command(s)", int(m_commands.size()));
    emit devicesConnected(m_devices.size(), false);
    emit currentActionChanged(tr("Traitement en cours"));

    if (exactListing && m_devices.isEmpty()) {
        DiscoveryToken::remove();
        launchUpdater();
    }

    runCommands({});
}

bool TessalineProcessor::startStatusFile() {
    m_status.setPath(m_statusPath);
    const QString refusal = m_status.refusal(m_scriptPath);
    if (!refusal.isEmpty()) {
        Log::write(io::log::Critical, "The status file %1 %2: refused", m_statusPath.toStdString(),
                   refusal.toStdString());
        std::cerr << "The status file " << m_statusPath.toStdString() << " " << refusal.toStdString() << ": refused"
                  << std::endl;
        m_runFailed.storeRelease(1);
        return false;
    }
    if (m_status.restart())
        return true;
    // Nobody will read this status file: say it where someone can.
    Log::write(io::log::Critical, "Cannot open the status file %1", m_statusPath.toStdString());
    std::cerr << "Cannot open the status file " << m_statusPath.toStdString() << std::endl;
    writeToLog("CRITICAL|LOG FILE NOT FOUND " + m_statusPath);
    return false;
}

bool TessalineProcessor::readScript() {
    const ScriptFile script = ScriptFile::read(m_scriptPath, ProgramSettings::of(QDir::currentPath()).scriptMaxBytes());
    if (!script.failure.isEmpty()) {
        writeToLog(script.failure);
        return false;
    }
    for (const QString& line : script.lines)
        buildCommand(tokenize(line), false);
    return true;
}

bool TessalineProcessor::chooseRemoteHandhelds() {
    if (DiscoveryToken::exists()) {
        Log::write(io::log::Normal, "Get token from file");
        m_token.clear();
        return true;
    }
    m_token = DiscoveryToken::create(*m_clock);
    Log::write(io::log::Normal, "Create token and save to file");

    emit switchToSelectiveWindow();
    LogicEvents* events = new LogicEvents(LogicEvents::Kind::Discovery);
    DeviceDiscoveryLogic* first = owning(factory().createDiscovery(true, m_token, *events), events);
    m_discoveryLogic = first;
    connect(events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::on_m_selectiveDiscoveryLogic_finished);
    first->run();
    waitForCommandEnd();
    m_discoveryLogic = nullptr;
    delete first->logicObject();
    return !stoppedAt("while waiting for the choice of remote devices");
}

bool TessalineProcessor::stoppedAt(const char* moment) {
    if (!m_stopRequested.loadAcquire())
        return false;
    Log::write(io::log::Normal, "Run stopped %1", std::string(moment));
    finalize();
    return true;
}

bool TessalineProcessor::isExactListing() const {
    return m_commands.size() == 2 && m_commands.at(0)->name.compare("LISTDEVICE", Qt::CaseInsensitive) == 0 &&
           m_commands.at(1)->name.compare("LISTROUND", Qt::CaseInsensitive) == 0;
}

DeviceDiscoveryLogic* TessalineProcessor::owning(DeviceDiscoveryLogic* discovery, LogicEvents* events) {
    // The events object goes with its discovery, in the discovery's thread.
    events->setParent(discovery->logicObject());
    return discovery;
}

void TessalineProcessor::startDiscovery(DeviceDiscoveryLogic* discovery, LogicEvents& events, bool selectedFlow) {
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    m_discoveryLogic = discovery;
    if (selectedFlow) {
        connect(&events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::onSelectedDiscoveryFinished,
                Qt::DirectConnection);
    } else {
        connect(&events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::on_m_discoveryLogic_finished);
        connect(&events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::quit);
    }
    discovery->run();
    waitForCommandEnd();
}

void TessalineProcessor::on_m_discoveryLogic_finished() {
    if (!m_discoveryLogic)
        return;
    m_devices = m_discoveryLogic->devices();
    for (const Record& record : qAsConst(m_devices)) {
        if (record.mode == CommunicationMode::Cellular)
            m_remoteDevices.append(record);
        else
            m_localDevices.append(record);
    }
    m_discoveryDone = true;
}

void TessalineProcessor::on_m_selectiveDiscoveryLogic_finished() {
    on_m_discoveryLogic_finished();
    emit selectiveDiscoveryFinished(m_localDevices, m_remoteDevices);
}

void TessalineProcessor::onSelectedDiscoveryFinished() {
    on_m_discoveryLogic_finished();
    emit afterSelectiveDiscoveryFinished(m_localDevices, m_remoteDevices);
}

void TessalineProcessor::receiveCheckedDevices(QStringList serials) {
    m_remoteDevices.clear();
    m_localDevices.clear();
    m_devices.clear();
    m_selectedSerials.append(serials);
    quit();
}

void TessalineProcessor::continueCom() {
    for (int i = m_remoteDevices.size() - 1; i >= 0; --i) {
        if (m_remoteDevices.at(i).status != QLatin1String("online"))
            m_remoteDevices.removeAt(i);
    }
    m_devices.clear();
    m_devices.append(m_remoteDevices);
    m_devices.append(m_localDevices);
    quit();
}

void TessalineProcessor::invalidateToken() {
    DiscoveryToken::remove();
}

void TessalineProcessor::stopRun() {
    m_stopRequested.storeRelease(1);
    quit();
}

void TessalineProcessor::onApplicationAboutToQuit() {
    if (!isRunning() || QThread::currentThread() == this)
        return;
    stopRun();
    if (!wait(kStopJoinMs))
        Log::write(io::log::Err, "The script run did not stop within %1 ms", kStopJoinMs);
}

void TessalineProcessor::stopDebugBridge() {
    factory().stopDebugBridge();
}

LogicFactory& TessalineProcessor::factory() {
    if (!m_logicFactory)
        qFatal("TessalineProcessor: no Logic factory installed");
    return *m_logicFactory;
}

// ---------------------------------------------------------------------------------
// Device search and runs for the windows
// ---------------------------------------------------------------------------------

void TessalineProcessor::searchDevices() {
    const QString token = QString::number(m_clock->now().toMSecsSinceEpoch());
    LogicEvents* events = new LogicEvents(LogicEvents::Kind::Discovery);
    DeviceDiscoveryLogic* discovery = owning(factory().createDiscovery(token, *events), events);
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    m_discoveryLogic = discovery;
    connect(events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::on_m_discoveryLogic_finished);
    connect(events, &LogicEvents::devicesFound, this, &TessalineProcessor::notifyDevicesFound);
    connect(events, &LogicEvents::discoveryFinished, this, &TessalineProcessor::quit);
    discovery->run();
    waitForCommandEnd();
    endRun();
}

void TessalineProcessor::registerDevice(Record& record) {
    if (!m_devices.contains(record))
        m_devices.append(record);
}

// ---------------------------------------------------------------------------------
// Self-update hand-over
// ---------------------------------------------------------------------------------

void TessalineProcessor::launchUpdater() {
    QDir::setCurrent(programFolder());
    stopDebugBridge();
    emit closeForUpdate(UpdaterHandOver::start(QDir::currentPath()));
}
