#include "TessalineProcessor.h"

#include "CloseDevice.h"
#include "CommandLogic.h"
#include "DeviceDiscoveryLogic.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "DownloadUsers.h"
#include "GetDeviceVersion.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "CommandBatcher.h"
#include "DemoRound.h"
#include "HandheldKey.h"
#include "LogicEndRelay.h"
#include "LogicWiring.h"
#include "ScriptGrammar.h"
#include "UpdaterHandOver.h"
#include "ProcessCommandsWithDevice.h"
#include "LogicErrorTexts.h"
#include "LogicFactory.h"
#include "RemoveRound.h"
#include "UpdateDateDevice.h"
#include "UpdateDevice.h"
#include "UploadParameters.h"
#include "UploadRound.h"
#include "ProgramFolder.h"
#include "ProgramNames.h"
#include "log.h"

#include <LogInitializer.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTextCodec>
#include <QSettings>
#include <QTextStream>
#include <QtGlobal>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <stdexcept>

using Log = io::log::writer<TessalineProcessor>;

namespace {

const QString kAllDevices = QStringLiteral("ALL_DEVICES");
const QString kUpdateDevice = QStringLiteral("UPDATEDEVICE");


std::string text(const QString& value) {
    return value.toStdString();
}

// Whether the side working on `records` takes part in a command for `device`.
bool sideConcerned(const QList<Record>& records, const QString& device) {
    return !records.isEmpty() && (device == kAllDevices || HandheldKey::firstRouted(records, device) >= 0);
}

// The commands that run inside a per-handheld batch; such a command reaching the
// top level has no handheld to work on.
bool isBatchedWord(const QString& word) {
    static const QStringList words{"DOWNLOADROUND",   "UPLOADROUND",    "REMOVEROUND",        "DOWNLOADMARK",
                                   "DOWNLOADMESSAGE", "DOWNLOADAMRKEY", "DOWNLOADPARAMETERS", "UPLOADPARAMETERS"};
    return words.contains(word);
}

} // namespace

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
    qDeleteAll(m_relays);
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

void TessalineProcessor::setup(QString script, QString statusPath, bool verbose) {
    m_status.resetCounter();
    m_verbose = verbose;

    QDir::setCurrent(programFolder());
    const QString folder = QDir::currentPath();
    QSettings settings(folder + "/tessaline.ini", QSettings::IniFormat);
    // The keys' texts are glued to the folder as they are: they carry their own "/".
    m_scriptPath = !script.isEmpty() ? script : folder + settings.value("config_path", "/script.txt").toString();
    m_statusPath = !statusPath.isEmpty() ? statusPath : folder + settings.value("deploy_path", "/log.txt").toString();

    QDir(folder).mkdir("logs");
    const QString logName = folder + "/logs/tessaline.log";
    Log::write(io::log::Debug, "Tessaline log file is %1", text(logName));
    io::log::initializer::m_logFileName = QFile::encodeName(logName).toStdString();

    std::ofstream log(io::log::initializer::m_logFileName, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!log.is_open())
        throw std::runtime_error("io::log::init : cannot open file : [" + io::log::initializer::m_logFileName + "]");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    log << "----- STARTED AT " << clock << " -----" << io::log::kFileLineEnd << io::log::kFileLineEnd;
}

QString TessalineProcessor::scriptPathFor(const QString& folder, const QString& given) {
    QSettings settings(folder + "/tessaline.ini", QSettings::IniFormat);
    return QDir(folder).absoluteFilePath(
        !given.isEmpty() ? given : folder + settings.value("config_path", "/script.txt").toString());
}

QString TessalineProcessor::statusPathFor(const QString& folder, const QString& given) {
    QSettings settings(folder + "/tessaline.ini", QSettings::IniFormat);
    return QDir(folder).absoluteFilePath(
        !given.isEmpty() ? given : folder + settings.value("deploy_path", "/log.txt").toString());
}

bool TessalineProcessor::samePath(const QString& first, const QString& second) {
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return a.absoluteFilePath() == b.absoluteFilePath();
}

bool TessalineProcessor::setupOrReport(QString script, QString statusPath, bool verbose, QString* failure) {
    try {
        setup(script, statusPath, verbose);
        return true;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        if (failure)
            *failure = QString::fromLocal8Bit(e.what());
        return false;
    }
}

void TessalineProcessor::finalize() {
    emit currentActionChanged(tr("Terminé"));
    emit finished();
}

void TessalineProcessor::writeToLog(QString line) {
    m_status.writeLine(line);
}

void TessalineProcessor::listRoundsOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setCodec("ISO-8859-1");
    QStringList names;
    QStringList codes;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.startsWith(QLatin1Char('0')))
            continue;
        names.append(line.mid(9, 20).trimmed());
        codes.append(line.mid(1, 8).trimmed());
    }
    file.close();
    emit sendListRound(names, codes);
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
    Log::write(io::log::Normal, "Execute command: %1", text(command->name));
    const QString word = command->name.toUpper();

    if (word == "CLOSEDEVICE") {
        const CloseDevice copy = *static_cast<CloseDevice*>(command);
        delete command;
        CommandLogic* wired = sideConcerned(m_localDevices, copy.device)
                                  ? factory().createCloseDeviceLogic(copy, m_localDevices)
                                  : nullptr;
        CommandLogic* remote = sideConcerned(m_remoteDevices, copy.device)
                                   ? factory().createCloseSynchroDeviceLogic(copy, m_remoteDevices)
                                   : nullptr;
        connectLogic(wired, LogicWiring::Kind::Close);
        connectLogic(remote, LogicWiring::Kind::CloseSynchro);
        emit sendCommandWillRun(tr("Fin de communication"), QString());
        CloseDevice announced = copy;
        on_writeCommand_start(&announced);
        if (!wired && !remote) {
            // Nothing to close is a close done.
            answerWithoutLogic(&announced, copy.device == kAllDevices);
            return;
        }
        startLogics(wired, remote);
        return;
    }

    if (word == "PROCESSCOMMANDSWITHDEVICE") {
        const ProcessCommandsWithDevice copy = *static_cast<ProcessCommandsWithDevice*>(command);
        {
            QMutexLocker locker(&m_lock);
            m_batchCommands += copy.commands.toVector();
        }
        delete command;
        // A failure before the batch's first start line is reported under the
        // first command the script asked for (the demo removal is the processor's
        // own), so that the office software knows which script line failed.
        Command* first = copy.commands.isEmpty() ? nullptr : copy.commands.first();
        for (Command* inner : copy.commands) {
            if (inner && !DemoRound::isDemoRemoval(inner)) {
                first = inner;
                break;
            }
        }
        CommandLogic* wired = sideConcerned(m_localDevices, copy.device)
                                  ? factory().createProcessCommandsWithDeviceLogic(copy, m_localDevices)
                                  : nullptr;
        CommandLogic* remote = sideConcerned(m_remoteDevices, copy.device)
                                   ? factory().createProcessCommandsWithSynchroDeviceLogic(copy, m_remoteDevices)
                                   : nullptr;
        if (!wired && !remote) {
            if (first)
                on_writeCommand_start(first);
            answerNotConnected();
            return;
        }
        for (LogicEndRelay* relay :
             {connectLogic(wired, LogicWiring::Kind::Batch), connectLogic(remote, LogicWiring::Kind::SynchroBatch)}) {
            if (!relay)
                continue;
            QMutexLocker locker(&m_lock);
            m_batchReports[relay].first = first;
            m_batchReports[relay].holdReady = remote == nullptr || relay->logic() != remote->logicObject();
        }
        startLogics(wired, remote);
        return;
    }

    if (word == "LISTDEVICE") {
        ListDevice copy = *static_cast<ListDevice*>(command);
        delete command;
        copy.encoding = m_encoding;
        CommandLogic* logic = factory().createListDeviceLogic(copy, m_devices);
        connectLogic(logic, LogicWiring::Kind::ListDevice);
        emit sendCommandWillRun(tr("Liste des appareils"), QString());
        on_writeCommand_start(&copy);
        if (!logic) {
            writeStatusLineNumbered("|ERROR|" + LogicErrorTexts::listDevice(0));
            quit();
            return;
        }
        startLogics(logic);
        return;
    }

    if (word == "UPDATEDATEDEVICE") {
        answerDirect(command, "|READY|Unable to change android date", false);
        return;
    }

    if (word == "LISTROUND") {
        ListRound copy = *static_cast<ListRound*>(command);
        delete command;
        copy.encoding = m_encoding;
        CommandLogic* wired = sideConcerned(m_localDevices, copy.device)
                                  ? factory().createListRoundLogic(copy, m_localDevices)
                                  : nullptr;
        CommandLogic* remote = sideConcerned(m_remoteDevices, copy.device)
                                   ? factory().createListRoundSynchroLogic(copy, m_remoteDevices)
                                   : nullptr;
        connectLogic(wired, LogicWiring::Kind::ListRound);
        connectLogic(remote, LogicWiring::Kind::ListRoundSynchro);
        emit sendCommandWillRun(tr("Liste des tournée(s)"), QString());
        on_writeCommand_start(&copy);
        if (!wired && !remote) {
            if (!copy.interactive && !emptyRoundList(copy.file, copy.encoding)) {
                writeStatusLineNumbered("|ERROR|" + LogicErrorTexts::listRound(1));
                emit commandError();
                quit();
                return;
            }
            answerWithoutLogic(&copy, m_devices.isEmpty());
            return;
        }
        startLogics(wired, remote);
        return;
    }

    if (word == "UPDATEDEVICE") {
        UpdateDevice copy = *static_cast<UpdateDevice*>(command);
        delete command;
        const int index = HandheldKey::firstRouted(m_localDevices, copy.device);
        CommandLogic* logic = nullptr;
        if (index >= 0 && m_localDevices.at(index).mode == CommunicationMode::Wired)
            logic = factory().createUpdateDeviceLogic(copy, m_localDevices.at(index), false);
        if (!logic) {
            Log::write(io::log::Normal, "Sorbenne update skipped. Not connected or connected otherwise than by wire");
            on_writeCommand_finished(&copy);
            quit();
            return;
        }
        connectLogic(logic, LogicWiring::Kind::Update);
        emit sendCommandWillRun(tr("Recherche de mise à jour"), QString());
        startLogics(logic);
        return;
    }

    if (word == "GETDEVICEVERSION") {
        runGetDeviceVersion(command);
        return;
    }

    if (word == "DOWNLOADUSERS") {
        answerDirect(command, "|ERROR|NOT SUPPORTED", true);
        return;
    }

    if (isBatchedWord(word)) {
        // A handheld command that named no handheld was left out of every batch.
        on_writeCommand_start(command);
        delete command;
        answerNotConnected();
        return;
    }

    Log::write(io::log::Normal, "Unsupported Root command: %1", text(command->name));
    delete command;
    quit();
}

void TessalineProcessor::answerDirect(Command* command, const QString& statusTail, bool done) {
    on_writeCommand_start(command);
    delete command;
    writeStatusLineNumbered(statusTail);
    emit increaseRatioProgress();
    quit();
    if (done)
        emit commandDone();
}

void TessalineProcessor::runGetDeviceVersion(Command* command) {
    GetDeviceVersion copy = *static_cast<GetDeviceVersion*>(command);
    delete command;
    on_writeCommand_start(&copy);
    emit sendCommandWillRun(tr("Identification de Sorbenne"), QString());
    QFile file(copy.file);
    bool written = false;
    if (!copy.file.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QByteArray version("010_0100\r\n");
        written = file.write(version) == version.size() && file.flush();
        file.close();
    }
    if (!written) {
        // A READY here would tell the office software it has a version file it has not.
        Log::write(io::log::Err, "Cannot write the version file %1", text(copy.file));
        writeStatusLineNumbered("|ERROR|" + tr("Unable to write the version file."));
        quit();
        emit commandError();
        return;
    }
    answerReady(&copy);
}

void TessalineProcessor::answerReady(Command* command) {
    on_writeCommand_finished(command);
    quit();
    emit commandDone();
}

void TessalineProcessor::answerWithoutLogic(Command* command, bool nothingToDo) {
    if (nothingToDo)
        answerReady(command);
    else
        answerNotConnected();
}

void TessalineProcessor::answerNotConnected() {
    writeStatusLineNumbered("|ERROR|" + LogicErrorTexts::closeDevice(0));
    emit commandError();
    quit();
}

void TessalineProcessor::writeStatusLineNumbered(const QString& tail) {
    m_status.writeNumbered(tail);
}

bool TessalineProcessor::emptyRoundList(const QString& file, int encoding) {
    if (file.isEmpty() || file.contains(QChar(0)) || QFileInfo(file).isDir())
        return false;
    QFile list(file);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A UTF-16LE list without rounds is its byte-order mark alone.
    if (encoding == kEncodingUtf16le && list.write("\xFF\xFE", 2) != 2)
        return false;
    return list.flush();
}

// ---------------------------------------------------------------------------------
// Logic wiring
// ---------------------------------------------------------------------------------

LogicEndRelay* TessalineProcessor::connectLogic(CommandLogic* logic, LogicWiring::Kind kind) {
    if (!logic)
        return nullptr;
    QObject* object = logic->logicObject();
    auto* relay = new LogicEndRelay(object);
    {
        QMutexLocker locker(&m_lock);
        m_relays.append(relay);
    }
    LogicWiring::wire(object, kind, this, relay);
    return relay;
}

void TessalineProcessor::startLogics(CommandLogic* first, CommandLogic* second) {
    {
        QMutexLocker locker(&m_lock);
        m_pendingLogics += (first ? 1 : 0) + (second ? 1 : 0);
    }
    if (first)
        first->run();
    if (second)
        second->run();
}

// ---------------------------------------------------------------------------------
// Status slots
// ---------------------------------------------------------------------------------

void TessalineProcessor::on_writeCommand_start(Command* cmd) {
    if (!cmd || cmd->name.contains(kUpdateDevice))
        return;
    Log::write(io::log::Normal, text(cmd->name));
    QMutexLocker locker(&m_lock);
    m_status.writeStart(cmd->line);
    const auto report = m_batchReports.find(qobject_cast<LogicEndRelay*>(sender()));
    if (report != m_batchReports.end()) {
        report->announced = true;
        report->started.insert(cmd, m_status.counter());
    }
}

void TessalineProcessor::on_writeCommand_finished(Command* cmd) {
    Log::write(io::log::Normal, "Finish");
    if (!cmd || cmd->name.contains(kUpdateDevice))
        return;
    {
        QMutexLocker locker(&m_lock);
        const auto report = m_batchReports.find(qobject_cast<LogicEndRelay*>(sender()));
        if (report != m_batchReports.end()) {
            const int number = report->started.value(cmd, m_status.counter());
            if (report->holdReady) {
                // Done on the program folder's copy only: READY once the handheld has it.
                report->done.append(number);
                return;
            }
            m_status.writeReadyAs(number);
        } else {
            m_status.writeReady();
        }
    }
    emit increaseRatioProgress();
}

void TessalineProcessor::reportBatchEnd(LogicEndRelay* relay) {
    const BatchReport report = m_batchReports.take(relay);
    for (int number : report.done) {
        m_status.writeReadyAs(number);
        emit increaseRatioProgress();
    }
}

void TessalineProcessor::reportBatchFailure(LogicEndRelay* relay, const QString& errorText) {
    const BatchReport report = m_batchReports.take(relay);
    if (!report.announced && report.first) {
        // The office software must know which script line failed.
        Log::write(io::log::Normal, text(report.first->name));
        m_status.writeStart(report.first->line);
    }
    // Commands carried out on the program folder's copy never reached the handheld.
    for (int number : report.done)
        m_status.writeNumberedAs(number, "|ERROR|" + errorText);
    if (report.done.isEmpty() || report.done.last() != m_status.counter())
        m_status.writeNumbered("|ERROR|" + errorText);
}

bool TessalineProcessor::endLogic(LogicEndRelay* relay) {
    if (!relay)
        return true;
    if (relay->hasEnded())
        return false;
    relay->markEnded();
    relay->logic()->deleteLater();
    return true;
}

void TessalineProcessor::on_commandLogic_finished() {
    bool commandEnded = false;
    {
        QMutexLocker locker(&m_lock);
        auto* relay = qobject_cast<LogicEndRelay*>(sender());
        if (!endLogic(relay))
            return;
        if (m_batchReports.contains(relay))
            reportBatchEnd(relay);
        if (m_pendingLogics > 0)
            --m_pendingLogics;
        commandEnded = m_pendingLogics == 0;
    }
    if (commandEnded) {
        emit commandDone();
        quit();
    }
}

void TessalineProcessor::handleLogicError(const QString& errorText, bool batch) {
    bool commandEnded = false;
    {
        QMutexLocker locker(&m_lock);
        auto* relay = qobject_cast<LogicEndRelay*>(sender());
        if (!endLogic(relay)) {
            // A batch reports one failure twice, the second time without text: one line is enough.
            if (!batch)
                m_status.writeNumbered("|ERROR|" + errorText);
            return;
        }
        if (batch) {
            for (Command* command : qAsConst(m_commands))
                releaseCommand(command);
            m_commands.clear();
        }
        if (m_pendingLogics > 0)
            --m_pendingLogics;
        if (batch && m_batchReports.contains(relay))
            reportBatchFailure(relay, errorText);
        else
            m_status.writeNumbered("|ERROR|" + errorText);
        commandEnded = m_pendingLogics == 0;
    }
    if (commandEnded)
        quit();
}

void TessalineProcessor::on_processCommandsWithDeviceLogic_error(int errCode, QString errText) {
    // An ERROR line always says something of its cause.
    if (errText.isEmpty())
        errText = tr("Command fail.") + QStringLiteral(" (%1)").arg(errCode);
    handleLogicError(errText, true);
}

void TessalineProcessor::on_closeDeviceLogic_error(int code) {
    handleLogicError(LogicErrorTexts::closeDevice(code), false);
}

void TessalineProcessor::on_closeSynchroDeviceLogic_error(int, const QString& text) {
    handleLogicError(text, false);
}

void TessalineProcessor::on_listDeviceLogic_error(int code) {
    handleLogicError(LogicErrorTexts::listDevice(code), false);
}

void TessalineProcessor::on_listRoundLogic_error(int code) {
    handleLogicError(LogicErrorTexts::listRound(code), false);
}

void TessalineProcessor::on_listRoundSynchroLogic_error(int, const QString& text) {
    handleLogicError(text, false);
}

void TessalineProcessor::on_updateDeviceLogic_error(int, const QString& text) {
    handleLogicError(text, false);
}

void TessalineProcessor::relayLoadingRound(const QString& code) {
    emit sendCommandWillRun(code.isNull() ? tr("Chargement des tournées") : tr("Chargement de la tournée"), code);
}

void TessalineProcessor::relayRemovalRound(const QString& code) {
    emit sendCommandWillRun(code.isNull() ? tr("Suppression des tournées") : tr("Suppression de la tournée"), code);
}

void TessalineProcessor::relayUnloadingRound(const QString& code) {
    emit sendCommandWillRun(code.isNull() ? tr("Déchargement des tournées") : tr("Déchargement de la tournée"), code);
}

// ---------------------------------------------------------------------------------
// The script run
// ---------------------------------------------------------------------------------

namespace {
const char* const kTokenFile = ".token";
const int kStopJoinMs = 10000;
} // namespace

void TessalineProcessor::run() {
    emit currentActionChanged(tr("Initialisation"));

    m_status.setPath(m_statusPath);
    if (samePath(m_statusPath, m_scriptPath)) {
        // Restarting the status file would empty the script before it is read.
        Log::write(io::log::Critical, "The status file %1 is the script itself: refused", text(m_statusPath));
        std::cerr << "The status file " << m_statusPath.toStdString() << " is the script itself: refused" << std::endl;
        m_runFailed.storeRelease(1);
        finalize();
        return;
    }
    if (!m_status.restart()) {
        // Nobody will read this status file: say it where someone can.
        Log::write(io::log::Critical, "Cannot open the status file %1", text(m_statusPath));
        std::cerr << "Cannot open the status file " << m_statusPath.toStdString() << std::endl;
        writeToLog("CRITICAL|LOG FILE NOT FOUND " + m_statusPath);
        finalize();
        return;
    }

    m_encoding = kEncodingAnsi;
    if (QFile::exists("VELKARN.ini")) {
        QSettings velkarn("VELKARN.ini", QSettings::IniFormat);
        if (velkarn.value("Ruxa/DefaultOEMCodePage", 0).toInt() == 65535)
            m_encoding = kEncodingUtf16le;
    }

    QFile script(m_scriptPath);
    if (!script.open(QIODevice::ReadOnly)) {
        writeToLog("CRITICAL|SCRIPT FILE NOT FOUND " + m_scriptPath);
        finalize();
        return;
    }
    const QString content = ScriptGrammar::decode(script.readAll());
    script.close();
    QStringList lines = content.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        buildCommand(tokenize(line), false);
    }

    emit sendNbCommand(m_commands.size());

    if (m_listDeviceSeen) {
        stopDebugBridge();
        m_listDeviceSeen = false;
    }

    const bool exactListing = isExactListing();
    bool chooseRemote = false;
    if (exactListing) {
        QFile token(kTokenFile);
        if (token.exists() && token.open(QIODevice::ReadOnly)) {
            token.close();
            Log::write(io::log::Normal, "Get token from file");
            m_token.clear();
        } else {
            m_token = QString::number(m_clock->now().toMSecsSinceEpoch());
            if (token.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                token.write(m_token.toLatin1() + "\r\n");
                token.close();
            }
            Log::write(io::log::Normal, "Create token and save to file");
            chooseRemote = true;
        }
    }

    if (chooseRemote) {
        emit switchToSelectiveWindow();
        DeviceDiscoveryLogic* first = factory().createDiscovery(true, m_token);
        m_discoveryLogic = first;
        connect(first->logicObject(), SIGNAL(finished()), this, SLOT(on_m_selectiveDiscoveryLogic_finished()));
        first->run();
        waitForCommandEnd();
        m_discoveryLogic = nullptr;
        delete first->logicObject();
        if (m_stopRequested.loadAcquire()) {
            Log::write(io::log::Normal, "Run stopped while waiting for the choice of remote devices");
            finalize();
            return;
        }
    }

    emit currentActionChanged(tr("Detection des appareils"));
    DeviceDiscoveryLogic* discovery = !m_deviceKeys.isEmpty()
                                          ? factory().createDiscovery(m_deviceKeys, m_token, m_selectedSerials)
                                          : factory().createDiscovery(m_token, m_selectedSerials);
    startDiscovery(discovery, !m_selectedSerials.isEmpty());
    if (m_stopRequested.loadAcquire()) {
        Log::write(io::log::Normal, "Run stopped during the discovery");
        finalize();
        return;
    }

    Log::write(io::log::Normal, "Discovery finished. Found %1 device(s)", int(m_devices.size()));
    Log::write(io::log::Normal, "Running %1 command(s)", int(m_commands.size()));
    emit devicesConnected(m_devices.size(), false);
    emit currentActionChanged(tr("Traitement en cours"));

    if (exactListing && m_devices.isEmpty()) {
        QFile::remove(kTokenFile);
        launchUpdater();
    }

    runCommands({});
}

bool TessalineProcessor::isExactListing() const {
    return m_commands.size() == 2 && m_commands.at(0)->name.compare("LISTDEVICE", Qt::CaseInsensitive) == 0 &&
           m_commands.at(1)->name.compare("LISTROUND", Qt::CaseInsensitive) == 0;
}

void TessalineProcessor::startDiscovery(DeviceDiscoveryLogic* discovery, bool selectedFlow) {
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    m_discoveryLogic = discovery;
    QObject* object = discovery->logicObject();
    if (selectedFlow) {
        connect(object, SIGNAL(finished()), this, SLOT(onSelectedDiscoveryFinished()), Qt::DirectConnection);
    } else {
        connect(object, SIGNAL(finished()), this, SLOT(on_m_discoveryLogic_finished()));
        connect(object, SIGNAL(finished()), this, SLOT(quit()));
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
    QFile::remove(kTokenFile);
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
    DeviceDiscoveryLogic* discovery = factory().createDiscovery(token);
    if (m_discoveryLogic)
        delete m_discoveryLogic->logicObject();
    m_discoveryLogic = discovery;
    QObject* object = discovery->logicObject();
    connect(object, SIGNAL(finished()), this, SLOT(on_m_discoveryLogic_finished()));
    connect(object, SIGNAL(sendDevices(QList<Record>)), this, SIGNAL(notifyDevicesFound(QList<Record>)));
    connect(object, SIGNAL(finished()), this, SLOT(quit()));
    discovery->run();
    waitForCommandEnd();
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
