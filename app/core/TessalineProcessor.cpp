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
#include "LogicEndRelay.h"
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

// The key comparison of the dispatch: the last 8 characters, case-sensitive; a
// shorter text compares whole.
QString lastEight(const QString& key) {
    return key.right(8);
}

// The first record of `records` that the command's device names, or -1.
int matchingRecord(const QList<Record>& records, const QString& device) {
    for (int i = 0; i < records.size(); ++i) {
        const Record& r = records.at(i);
        const QString& serial = r.appSerial.isEmpty() ? r.serial : r.appSerial;
        if (lastEight(serial) == lastEight(device))
            return i;
    }
    return -1;
}

// Whether the side working on `records` takes part in a command for `device`.
bool sideConcerned(const QList<Record>& records, const QString& device) {
    return !records.isEmpty() && (device == kAllDevices || matchingRecord(records, device) >= 0);
}

// The commands that run inside a per-handheld batch; such a command reaching the
// top level has no handheld to work on.
bool isBatchedWord(const QString& word) {
    static const QStringList words{"DOWNLOADROUND",   "UPLOADROUND",    "REMOVEROUND",        "DOWNLOADMARK",
                                   "DOWNLOADMESSAGE", "DOWNLOADAMRKEY", "DOWNLOADPARAMETERS", "UPLOADPARAMETERS"};
    return words.contains(word);
}

bool connectChecked(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                    Qt::ConnectionType type) {
    const bool ok = QObject::connect(sender, signal, receiver, method, type);
    if (!ok)
        Log::write(io::log::Err, "Cannot connect %1 of %2", signal + 1, sender->metaObject()->className());
    return ok;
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
    {
        QMutexLocker locker(&m_lock);
        m_statusCounter = 0;
    }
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
    {
        QMutexLocker locker(&m_lock);
        if (m_statusFile.isOpen())
            m_statusFile.close();
    }
    emit currentActionChanged(tr("Terminé"));
    emit finished();
}

void TessalineProcessor::writeToLog(QString line) {
    QMutexLocker locker(&m_lock);
    const QByteArray bytes = line.toUtf8() + '\n';
    bool written = false;
    if (m_statusFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        written = m_statusFile.write(bytes) == bytes.size() && m_statusFile.flush();
        m_statusFile.close();
    }
    if (!written) {
        // The office software reads this file back: a lost line must at least be traced.
        Log::write(io::log::Critical, "Cannot write the status line \"%1\" to %2", text(line),
                   text(m_statusFile.fileName()));
        qWarning("Cannot write the status line \"%s\" to %s", qUtf8Printable(line),
                 qUtf8Printable(m_statusFile.fileName()));
    }
}

QString TessalineProcessor::numbered(const QString& tail) const {
    return QStringLiteral("%1").arg(m_statusCounter, 4, 10, QLatin1Char('0')) + tail;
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
    QStringList tokens;
    if (line.isEmpty() || line.at(0) == QLatin1Char(';'))
        return tokens;
    const QStringList pieces = line.split(QLatin1Char('"'), Qt::KeepEmptyParts);
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (i % 2 == 1) {
            tokens.append(piece);
            continue;
        }
        QString word;
        for (const QChar c : piece) {
            if (c.isSpace()) {
                if (!word.isEmpty())
                    tokens.append(word);
                word.clear();
            } else {
                word.append(c);
            }
        }
        if (!word.isEmpty())
            tokens.append(word);
    }
    return tokens;
}

void TessalineProcessor::buildCommand(const QStringList& tokens, bool front) {
    if (tokens.isEmpty())
        return;
    const QString word = tokens.first().toUpper();
    const int n = tokens.size();
    auto token = [&tokens](int position) {
        return position <= tokens.size() ? QString(tokens.at(position - 1)).remove(QLatin1Char('"')) : QString();
    };

    Command* command = nullptr;
    QString device;
    bool hasDevice = true;
    // Every handheld command keeps its key for the batching; those that carry a
    // line file also take the run's code page.
    auto keyed = [&device](auto* c) {
        device = c->device;
        return c;
    };
    auto withEncoding = [this, &keyed](auto* c) {
        c->encoding = m_encoding;
        return keyed(c);
    };
    if (word == "CLOSEDEVICE") {
        auto* c = new CloseDevice;
        c->device = n >= 2 && tokens.at(1).toUpper() == "WITHDEVICE" ? token(3) : kAllDevices;
        command = keyed(c);
    } else if (word == "LISTDEVICE") {
        auto* c = new ListDevice;
        c->file = token(3);
        c->encoding = m_encoding;
        hasDevice = false;
        command = c;
    } else if (word == "UPDATEDATEDEVICE") {
        auto* c = new UpdateDateDevice;
        c->device = n > 1 ? token(3) : kAllDevices;
        command = keyed(c);
    } else if (word == "DOWNLOADMARK") {
        command = withEncoding(new DownloadMark(tokens));
    } else if (word == "DOWNLOADMESSAGE") {
        command = withEncoding(new DownloadMessage(tokens));
    } else if (word == "DOWNLOADROUND") {
        command = withEncoding(new DownloadRound(tokens));
    } else if (word == "LISTROUND") {
        command = withEncoding(new ListRound(tokens));
    } else if (word == "REMOVEROUND") {
        // Only the two full forms say which rounds go; any other form would fall
        // back to every round of the handheld, so it is refused.
        if (n != 3 && n != 5) {
            writeToLog(word + "|FAIL|Invalid number of arguments");
            return;
        }
        command = keyed(new RemoveRound(tokens));
    } else if (word == "UPLOADROUND") {
        command = withEncoding(new UploadRound(tokens));
    } else if (word == "UPLOADPARAMETERS") {
        command = withEncoding(new UploadParameters(tokens));
    } else if (word == "DOWNLOADPARAMETERS") {
        command = withEncoding(new DownloadParameters(tokens));
    } else if (word == "GETDEVICEVERSION") {
        command = keyed(new GetDeviceVersion(tokens));
    } else if (word == "DOWNLOADUSERS") {
        command = withEncoding(new DownloadUsers(tokens));
    } else if (word == "DOWNLOADAMRKEY") {
        command = withEncoding(new DownloadAMRKey(tokens));
    } else {
        writeToLog(word + "|FAIL|Command not implemented");
        return;
    }

    command->name = word;
    command->line = tokens.join(QLatin1Char(' '));
    if (hasDevice) {
        if (!m_deviceKeys.contains(device))
            m_deviceKeys.append(device);
    } else {
        m_listDeviceSeen = true;
    }
    if (front)
        m_commands.prepend(command);
    else
        m_commands.append(command);
}

Command* TessalineProcessor::buildCommandAndGet(const QString& command, const QString& device, const QString& file,
                                                const QStringList& rounds) {
    const QString word = command.toUpper();
    auto fillRounds = [&rounds](QString& round, QStringList& list) {
        if (rounds.isEmpty()) {
            round = QStringLiteral("ALL_ROUNDS");
        } else {
            round.clear();
            list = rounds;
        }
    };
    Command* built = nullptr;
    if (word == "DOWNLOADROUND") {
        auto* c = new DownloadRound;
        c->device = device;
        c->file = file;
        fillRounds(c->round, c->rounds);
        c->encoding = m_encoding;
        built = c;
    } else if (word == "REMOVEROUND") {
        auto* c = new RemoveRound;
        c->device = device;
        fillRounds(c->round, c->rounds);
        built = c;
    } else if (word == "CLOSEDEVICE") {
        auto* c = new CloseDevice;
        c->device = kAllDevices;
        c->name = word;
        return c;
    } else if (word == "DOWNLOADMESSAGE" || word == "DOWNLOADMARK" || word == "DOWNLOADAMRKEY") {
        int* encoding = nullptr;
        QString* target = nullptr;
        QString* fileField = nullptr;
        if (word == "DOWNLOADMESSAGE") {
            auto* c = new DownloadMessage;
            built = c, target = &c->device, fileField = &c->file, encoding = &c->encoding;
        } else if (word == "DOWNLOADMARK") {
            auto* c = new DownloadMark;
            built = c, target = &c->device, fileField = &c->file, encoding = &c->encoding;
        } else {
            auto* c = new DownloadAMRKey;
            built = c, target = &c->device, fileField = &c->file, encoding = &c->encoding;
        }
        *target = device;
        *fileField = file;
        *encoding = m_encoding;
    } else if (word == "UPLOADROUND") {
        const QString folder = QFileInfo(file).path();
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
        auto* c = new UploadRound;
        c->device = device;
        c->file = file;
        fillRounds(c->round, c->rounds);
        c->encoding = m_encoding;
        built = c;
    } else if (word == "LISTROUND") {
        auto* c = new ListRound;
        c->device = device;
        c->interactive = true;
        c->encoding = m_encoding;
        c->name = word;
        return c;
    } else if (word == "UPDATEDEVICE") {
        auto* c = new UpdateDevice;
        c->device = device;
        c->interactive = true;
        c->name = word;
        return c;
    } else {
        return nullptr;
    }
    built->name = word;
    built->deviceKey = device;
    return built;
}

// ---------------------------------------------------------------------------------
// The run loop and its wait
// ---------------------------------------------------------------------------------

void TessalineProcessor::runCommands(QVector<Command*> commands) {
    {
        QMutexLocker locker(&m_lock);
        m_statusFile.setFileName(m_statusPath);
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
    auto sameHandheld = [](const QString& a, const QString& b) {
        return a.right(8).compare(b.right(8), Qt::CaseInsensitive) == 0;
    };
    auto nextMember = [this, &sameHandheld](int from, const QString& key) {
        for (int i = from; i < m_commands.size(); ++i) {
            const QString& candidate = m_commands.at(i)->deviceKey;
            if (!candidate.isEmpty() && (key.isEmpty() || sameHandheld(candidate, key)))
                return i;
        }
        return -1;
    };

    for (int index = nextMember(0, QString()); index >= 0; index = nextMember(0, QString())) {
        // The group is named by its first member's whole key.
        const QString groupKey = m_commands.at(index)->deviceKey;
        QList<Command*> group;
        int place = index;
        for (int member = index; member >= 0; member = nextMember(place, groupKey)) {
            group.append(m_commands.takeAt(member));
            place = member;
        }

        auto* demo = new RemoveRound({QStringLiteral("REMOVEROUND"), QStringLiteral("WITHDEVICE"), groupKey,
                                      QStringLiteral("WITHROUND"), QStringLiteral("DEMO#")});
        auto* batch = new ProcessCommandsWithDevice;
        batch->name = QStringLiteral("PROCESSCOMMANDSWITHDEVICE");
        batch->device = groupKey;
        batch->commands = QList<Command*>{demo} + group;
        m_commands.insert(place, batch);

        // Removing a real round may leave the handheld without work: its
        // application is then brought up to date.
        const bool removesRealRound = std::any_of(group.cbegin(), group.cend(), [](const Command* c) {
            return c->name == QLatin1String("REMOVEROUND") &&
                   static_cast<const RemoveRound*>(c)->round != QLatin1String("DEMO#");
        });
        if (removesRealRound) {
            auto* update = new UpdateDevice;
            update->name = kUpdateDevice;
            update->device = groupKey;
            update->interactive = false;
            m_commands.insert(place + 1, update);
        }
    }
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
        connectLogic(wired, LogicKind::Close);
        connectLogic(remote, LogicKind::CloseSynchro);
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
        CommandLogic* wired = sideConcerned(m_localDevices, copy.device)
                                  ? factory().createProcessCommandsWithDeviceLogic(copy, m_localDevices)
                                  : nullptr;
        CommandLogic* remote = sideConcerned(m_remoteDevices, copy.device)
                                   ? factory().createProcessCommandsWithSynchroDeviceLogic(copy, m_remoteDevices)
                                   : nullptr;
        if (!wired && !remote) {
            if (!copy.commands.isEmpty())
                on_writeCommand_start(copy.commands.first());
            answerNotConnected();
            return;
        }
        connectLogic(wired, LogicKind::Batch);
        connectLogic(remote, LogicKind::SynchroBatch);
        startLogics(wired, remote);
        return;
    }

    if (word == "LISTDEVICE") {
        ListDevice copy = *static_cast<ListDevice*>(command);
        delete command;
        copy.encoding = m_encoding;
        CommandLogic* logic = factory().createListDeviceLogic(copy, m_devices);
        connectLogic(logic, LogicKind::ListDevice);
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
        connectLogic(wired, LogicKind::ListRound);
        connectLogic(remote, LogicKind::ListRoundSynchro);
        emit sendCommandWillRun(tr("Liste des tournée(s)"), QString());
        on_writeCommand_start(&copy);
        if (!wired && !remote) {
            answerWithoutLogic(&copy, m_devices.isEmpty());
            return;
        }
        startLogics(wired, remote);
        return;
    }

    if (word == "UPDATEDEVICE") {
        UpdateDevice copy = *static_cast<UpdateDevice*>(command);
        delete command;
        const int index = matchingRecord(m_localDevices, copy.device);
        CommandLogic* logic = nullptr;
        if (index >= 0 && m_localDevices.at(index).mode == CommunicationMode::Wired)
            logic = factory().createUpdateDeviceLogic(copy, m_localDevices.at(index), false);
        if (!logic) {
            Log::write(io::log::Normal, "Sorbenne update skipped. Not connected or connected otherwise than by wire");
            on_writeCommand_finished(&copy);
            quit();
            return;
        }
        connectLogic(logic, LogicKind::Update);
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
    QMutexLocker locker(&m_lock);
    writeToLog(numbered(tail));
}

// ---------------------------------------------------------------------------------
// Logic wiring
// ---------------------------------------------------------------------------------

void TessalineProcessor::connectLogic(CommandLogic* logic, LogicKind kind) {
    if (!logic)
        return;
    QObject* object = logic->logicObject();
    auto* relay = new LogicEndRelay(object);
    {
        QMutexLocker locker(&m_lock);
        m_relays.append(relay);
    }
    const auto direct = Qt::DirectConnection;
    const auto automatic = Qt::AutoConnection;

    connect(relay, SIGNAL(finished()), this, SLOT(on_commandLogic_finished()), automatic);
    switch (kind) {
    case LogicKind::Close:
    case LogicKind::CloseSynchro:
    case LogicKind::ListDevice:
    case LogicKind::ListRound:
    case LogicKind::ListRoundSynchro:
    case LogicKind::Update:
        connectChecked(object, SIGNAL(finished(Command*)), this, SLOT(on_writeCommand_finished(Command*)), direct);
        connectChecked(object, SIGNAL(finished(Command*)), relay, SIGNAL(finished()), direct);
        break;
    case LogicKind::Batch:
    case LogicKind::SynchroBatch:
        break;
    }

    switch (kind) {
    case LogicKind::Close:
        connectChecked(object, SIGNAL(error(int)), relay, SIGNAL(error(int)), direct);
        connect(relay, SIGNAL(error(int)), this, SLOT(on_closeDeviceLogic_error(int)), automatic);
        connectChecked(object, SIGNAL(error(int)), this, SIGNAL(commandError()), automatic);
        break;
    case LogicKind::CloseSynchro:
        connectChecked(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        connect(relay, SIGNAL(error(int, QString)), this, SLOT(on_closeSynchroDeviceLogic_error(int, QString)),
                automatic);
        connectChecked(object, SIGNAL(error(int, QString)), this, SIGNAL(commandError()), automatic);
        break;
    case LogicKind::ListDevice:
        connectChecked(object, SIGNAL(error(int)), relay, SIGNAL(error(int)), direct);
        connect(relay, SIGNAL(error(int)), this, SLOT(on_listDeviceLogic_error(int)), automatic);
        break;
    case LogicKind::ListRound:
    case LogicKind::ListRoundSynchro:
        if (kind == LogicKind::ListRound) {
            connectChecked(object, SIGNAL(error(int)), relay, SIGNAL(error(int)), direct);
            connect(relay, SIGNAL(error(int)), this, SLOT(on_listRoundLogic_error(int)), automatic);
        } else {
            connectChecked(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
            connect(relay, SIGNAL(error(int, QString)), this, SLOT(on_listRoundSynchroLogic_error(int, QString)),
                    automatic);
        }
        connectChecked(object, SIGNAL(listComplete(QStringList, QStringList, bool)), this,
                       SIGNAL(sendListRound(QStringList, QStringList)), automatic);
        connectChecked(object, SIGNAL(listComplete(QStringList, QStringList, bool)), this, SIGNAL(commandDone()),
                       automatic);
        if (kind == LogicKind::ListRound)
            connectChecked(object, SIGNAL(error(int)), this, SIGNAL(commandError()), automatic);
        else
            connectChecked(object, SIGNAL(error(int, QString)), this, SIGNAL(commandError()), automatic);
        break;
    case LogicKind::Update:
        connectChecked(object, SIGNAL(sendCommandWillRun(QString, QString)), this,
                       SIGNAL(sendCommandWillRun(QString, QString)), automatic);
        connectChecked(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        connect(relay, SIGNAL(error(int, QString)), this, SLOT(on_updateDeviceLogic_error(int, QString)), automatic);
        connectChecked(object, SIGNAL(error(int, QString)), this, SIGNAL(commandError()), automatic);
        break;
    case LogicKind::Batch:
    case LogicKind::SynchroBatch:
        connectChecked(object, SIGNAL(nextCommand(int, QString)), this, SIGNAL(currentCommandDone()), automatic);
        connectChecked(object, SIGNAL(nextCommand(int, QString)), this, SIGNAL(currentCommandChanged(int, QString)),
                       automatic);
        connectChecked(object, SIGNAL(runNextCommand(Command*)), this, SLOT(on_writeCommand_start(Command*)),
                       automatic);
        connectChecked(object, SIGNAL(finishCommand(Command*)), this, SLOT(on_writeCommand_finished(Command*)),
                       automatic);
        if (kind == LogicKind::Batch)
            connectChecked(object, SIGNAL(error(int, QString)), this, SIGNAL(commandError()), automatic);
        else
            connectChecked(object, SIGNAL(error(int, QString)), this, SIGNAL(commandErrorWithReason(int, QString)),
                           automatic);
        connectChecked(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        connect(relay, SIGNAL(error(int, QString)), this, SLOT(on_processCommandsWithDeviceLogic_error(int, QString)),
                automatic);
        connectChecked(object, SIGNAL(relayError(QString)), this, SIGNAL(currentActionChanged(QString)), automatic);
        connectChecked(object, SIGNAL(relayProblemConnectionDevice()), this, SIGNAL(problemConnectionDevice()),
                       automatic);
        connectChecked(object, SIGNAL(sendCommandWillRun(QString, QString)), this,
                       SIGNAL(sendCommandWillRun(QString, QString)), automatic);
        connectChecked(object, SIGNAL(sendCommandDownloadRound(QString)), this, SLOT(relayLoadingRound(QString)),
                       direct);
        connectChecked(object, SIGNAL(sendCommandRemoveRound(QString)), this, SLOT(relayRemovalRound(QString)), direct);
        connectChecked(object, SIGNAL(sendCommandUploadRound(QString)), this, SLOT(relayUnloadingRound(QString)),
                       direct);
        connectChecked(object, SIGNAL(finished()), relay, SIGNAL(finished()), direct);
        break;
    }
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
    QMutexLocker locker(&m_lock);
    ++m_statusCounter;
    Log::write(io::log::Normal, text(cmd->name));
    writeToLog(QStringLiteral(";") + numbered(QStringLiteral("|")) + cmd->line);
}

void TessalineProcessor::on_writeCommand_finished(Command* cmd) {
    Log::write(io::log::Normal, "Finish");
    if (!cmd || cmd->name.contains(kUpdateDevice))
        return;
    {
        QMutexLocker locker(&m_lock);
        if (m_statusCounter > 0)
            writeToLog(numbered(QStringLiteral("|READY|No error")));
    }
    emit increaseRatioProgress();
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
        if (!endLogic(qobject_cast<LogicEndRelay*>(sender())))
            return;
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
        if (!endLogic(qobject_cast<LogicEndRelay*>(sender()))) {
            // A batch reports one failure twice, the second time without text: one line is enough.
            if (!batch)
                writeToLog(numbered("|ERROR|" + errorText));
            return;
        }
        if (batch) {
            for (Command* command : qAsConst(m_commands))
                releaseCommand(command);
            m_commands.clear();
        }
        if (m_pendingLogics > 0)
            --m_pendingLogics;
        writeToLog(numbered("|ERROR|" + errorText));
        commandEnded = m_pendingLogics == 0;
    }
    if (commandEnded)
        quit();
}

void TessalineProcessor::on_processCommandsWithDeviceLogic_error(int, QString errText) {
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

    {
        QMutexLocker locker(&m_lock);
        m_statusFile.setFileName(m_statusPath);
        if (m_statusFile.exists())
            m_statusFile.remove();
    }
    bool statusUsable = false;
    {
        QMutexLocker locker(&m_lock);
        statusUsable = m_statusFile.open(QIODevice::WriteOnly | QIODevice::Append);
        if (statusUsable)
            m_statusFile.close();
    }
    if (!statusUsable) {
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
    const QString content = readScript(script);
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
            m_token = QString::number(QDateTime::currentMSecsSinceEpoch());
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

QString TessalineProcessor::readScript(QFile& file) const {
    const QByteArray bytes = file.readAll();
    // A byte-order mark names the encoding; otherwise the office software wrote
    // the script in the Windows code page.
    if (QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr))
        return codec->toUnicode(bytes); // drops the mark
    QTextCodec* windows = QTextCodec::codecForName("Windows-1252");
    return windows ? windows->toUnicode(bytes) : QString::fromLatin1(bytes);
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
    const QString token = QString::number(QDateTime::currentMSecsSinceEpoch());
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
    const QString folder = QDir::currentPath();
    stopDebugBridge();

    const QString handOver = folder + "/tmp";
    Log::write(io::log::Normal, "Preparing update: Copy files to %1", text(handOver));
    QDir tmp(handOver);
    if (tmp.exists())
        tmp.removeRecursively();
    QDir(folder).mkdir("tmp");

    // Qt and the other libraries the updater loads come from the system: the
    // updater itself is all the hand-over needs.
    const QStringList entries{QString::fromLatin1(ProgramNames::kUpdater)};
    bool failed = false;
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir(handOver).mkpath(entry);
            continue;
        }
        const QString source = folder + "/" + entry;
        if (!QFile::exists(source)) {
            Log::write(io::log::Err, "Preparing update : %1 not found", text(entry));
            failed = true;
        } else if (!QFile::copy(source, handOver + "/" + entry)) {
            Log::write(io::log::Err, "Preparing update : copy of %1 failed", text(entry));
            failed = true;
        }
    }

    bool started = false;
    if (!failed) {
        Log::write(io::log::Normal, "Launch update process");
        started = QProcess::startDetached(handOver + "/" + ProgramNames::kUpdater, {}, handOver);
        if (!started)
            Log::write(io::log::Err, "Cannot start the updater %1", text(handOver + "/" + ProgramNames::kUpdater));
    }
    emit closeForUpdate(started);
}
