#include "ProcessCommandsWithSynchroDeviceLogic.h"

#include "Clock.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "ErrorDto.h"
#include "HandheldKey.h"
#include "RemoteRequestGuard.h"
#include "RemoveRound.h"
#include "SimpleCommand.h"
#include "StrConv.h"
#include "SynchroService.h"
#include "UploadParameters.h"
#include "UploadParametersResponseDto.h"
#include "UploadRound.h"
#include "UploadRoundResponseDto.h"

#include "log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

namespace {
using Log = io::log::writer<ProcessCommandsWithSynchroDeviceLogic>;
using State = ProcessCommandsSynchroWithDeviceState;

const QString kAllRounds = QStringLiteral("ALL_ROUNDS");
const QString kDemoPrefix = QStringLiteral("DEMO#");

bool isWord(const Command* command, const char* word) {
    return command && command->name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The removal of demonstration rounds heading every batch is the program's own:
// it writes no status line.
bool isDemoRemoval(const Command* command) {
    const auto* remove = dynamic_cast<const RemoveRound*>(command);
    return remove && isWord(command, "REMOVEROUND") && remove->round.startsWith(kDemoPrefix);
}

QTextCodec* codecFor(int encoding) {
    return QTextCodec::codecForName(encoding == StrConv::ENCODING_UTF16LE ? "UTF-16LE" : "ISO 8859-1");
}

// The reply word the hub gives to each request word.
QString replyWordOf(const QString& commandWord) {
    const QString word = commandWord.toUpper();
    // The radio-key load is answered with its own word.
    if (word == QLatin1String("DOWNLOADAMRKEY"))
        return word;
    return word + QLatin1String("RESPONSE");
}
} // namespace

ProcessCommandsWithSynchroDeviceLogic::ProcessCommandsWithSynchroDeviceLogic(ProcessCommandsWithDevice batch,
                                                                             QList<Record> records,
                                                                             SynchroService* service, QObject* parent)
    : QThread(parent), m_commands(batch.commands), m_batch(std::move(batch)), m_records(std::move(records)) {
    m_commandIndex = 0;
    m_synchroService = service ? service : new SynchroService();
    m_guard = new RemoteRequestGuard(m_synchroService, this);
    qRegisterMetaType<ProcessCommandsSynchroWithDeviceState::Type>("ProcessCommandsSynchroWithDeviceState::Type");
    connect(this, SIGNAL(changeStep(ProcessCommandsSynchroWithDeviceState::Type, QString)), this,
            SLOT(handleChangeStep(ProcessCommandsSynchroWithDeviceState::Type, QString)));
    connect(m_synchroService, &SynchroService::downloadRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(m_synchroService, &SynchroService::removeRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(m_synchroService, &SynchroService::uploadRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::postActionUploadCommand);
    connect(m_synchroService, &SynchroService::uploadRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(m_synchroService, &SynchroService::downloadReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(m_synchroService, &SynchroService::uploadParametersReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::postActionUploadCommand);
    connect(m_synchroService, &SynchroService::uploadParametersReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(m_synchroService, &SynchroService::errorReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::errorReceived);
    connect(m_guard, &RemoteRequestGuard::failed, this, [this](const QString& reason) {
        if (m_ended)
            return;
        Log::write(io::log::Err, "Remote batch for %1 stopped: %2", m_batch.device.toStdString(),
                   reason.toStdString());
        fail(3);
    });
}

ProcessCommandsWithSynchroDeviceLogic::~ProcessCommandsWithSynchroDeviceLogic() {
    delete m_synchroService;
}

void ProcessCommandsWithSynchroDeviceLogic::setRequestTimeoutMs(int ms) {
    m_guard->setTimeoutMs(ms);
}

QString ProcessCommandsWithSynchroDeviceLogic::errorToString(int code) {
    switch (code) {
    case 0:
        return tr("Device is not connected.");
    case 1:
        return tr("Download database from device fail.");
    case 3:
        return tr("Command fail.");
    case 4:
        return tr("Upload database to device fail.");
    case 5:
        return tr("Command has been reverted by user");
    case 6:
        return tr("Command has been automatically reverted by the device because his battery is low");
    case 7:
        return tr("Command has been automatically reverted by the device because a AMR read is in progress");
    default:
        return QString();
    }
}

void ProcessCommandsWithSynchroDeviceLogic::run() {
    if (m_commands.size() == 1 && isDemoRemoval(m_commands.first())) {
        m_ended = true;
        emit finished();
        return;
    }
    emit changeStep(State::Prepare);
}

void ProcessCommandsWithSynchroDeviceLogic::handleChangeStep(ProcessCommandsSynchroWithDeviceState::Type step,
                                                             QString errorTxt) {
    if (m_ended)
        return;
    switch (step) {
    case State::Prepare:
        m_step = step;
        prepare();
        break;
    case State::RunCommand:
        m_step = step;
        runCommand();
        break;
    case State::AllDone:
        m_step = step;
        emit changeStep(State::Finish);
        break;
    case State::Fail:
        m_step = step;
        m_ended = true;
        m_guard->disarm();
        emit error(3, errorTxt);
        break;
    case State::Finish:
        m_step = step;
        finishLogicProcess();
        break;
    default:
        break;
    }
}

void ProcessCommandsWithSynchroDeviceLogic::prepare() {
    for (const Record& record : std::as_const(m_records)) {
        if (HandheldKey::remoteSerialMatches(record.serial, m_batch.device)) {
            m_record = record;
            emit changeStep(State::RunCommand);
            return;
        }
    }
    fail(0);
}

Command* ProcessCommandsWithSynchroDeviceLogic::currentCommand() const {
    return m_commandIndex >= 0 && m_commandIndex < m_commands.size() ? m_commands.at(m_commandIndex) : nullptr;
}

void ProcessCommandsWithSynchroDeviceLogic::runCommand() {
    Command* command = currentCommand();
    if (!command) {
        emit changeStep(State::AllDone);
        return;
    }
    Log::write(io::log::Note, "ProcessCommandsWithGSMDeviceSynchroLogic::STARTED");
    if (!isDemoRemoval(command))
        emit runNextCommand(command);
    qDebug() << "Run next command";

    bool sent = false;
    if (isWord(command, "DOWNLOADMARK")) {
        emit sendCommandWillRun(tr("Chargement des marquages"), QString());
        sent = downloadMark(*static_cast<DownloadMark*>(command));
    } else if (isWord(command, "DOWNLOADMESSAGE")) {
        emit sendCommandWillRun(tr("Chargement des messages"), QString());
        sent = downloadMessage(*static_cast<DownloadMessage*>(command));
    } else if (isWord(command, "DOWNLOADAMRKEY")) {
        emit sendCommandWillRun(tr("Chargement des clés"), QString());
        sent = downloadAMRKey(*static_cast<DownloadAMRKey*>(command));
    } else if (isWord(command, "DOWNLOADPARAMETERS")) {
        emit sendCommandWillRun(tr("Chargement des paramètres"), QString());
        sent = downloadParameters(*static_cast<DownloadParameters*>(command));
    } else if (isWord(command, "UPLOADPARAMETERS")) {
        emit sendCommandWillRun(tr("Dechargement des paramètres"), QString());
        sent = uploadParameters(*static_cast<UploadParameters*>(command));
    } else if (isWord(command, "DOWNLOADROUND")) {
        sent = downloadRound(*static_cast<DownloadRound*>(command));
    } else if (isWord(command, "UPLOADROUND")) {
        sent = uploadRound(*static_cast<UploadRound*>(command));
    } else if (isWord(command, "REMOVEROUND")) {
        sent = removeRound(*static_cast<RemoveRound*>(command));
    } else {
        // A batch holds no other word; one that slipped in must not stall the batch.
        Log::write(io::log::Err, "Command %1 cannot be sent to a remote handheld", command->name.toStdString());
        fail(3);
        return;
    }
    if (!sent) {
        fail(3);
        return;
    }
    m_guard->arm();
}

bool ProcessCommandsWithSynchroDeviceLogic::sendTag(const QString& word, const QString& file, int encoding) {
    QString text;
    if (!readQuarnFile(file, encoding, text)) {
        Log::write(io::log::Err, "Cannot read %1: nothing sent", file.toStdString());
        return false;
    }
    QString serial = m_record.serial;
    m_synchroService->generateDownloadTag(word, serial, text, encoding);
    return true;
}

bool ProcessCommandsWithSynchroDeviceLogic::downloadMark(const DownloadMark& command) {
    return sendTag(QStringLiteral("DOWNLOADMARK"), command.file, command.encoding);
}

bool ProcessCommandsWithSynchroDeviceLogic::downloadMessage(const DownloadMessage& command) {
    return sendTag(QStringLiteral("DOWNLOADMESSAGE"), command.file, command.encoding);
}

bool ProcessCommandsWithSynchroDeviceLogic::downloadAMRKey(const DownloadAMRKey& command) {
    return sendTag(QStringLiteral("DOWNLOADAMRKEY"), command.file, command.encoding);
}

bool ProcessCommandsWithSynchroDeviceLogic::downloadParameters(const DownloadParameters& command) {
    return sendTag(QStringLiteral("DOWNLOADPARAMETERS"), command.file, command.encoding);
}

bool ProcessCommandsWithSynchroDeviceLogic::uploadParameters(const UploadParameters& command) {
    Log::write(io::log::Note, "UploadParametersSynchroLogic::STARTED");
    QString serial = m_record.serial;
    m_synchroService->generateUploadParametersDto(QStringLiteral("UPLOADPARAMETERS"), serial, command.encoding);
    return true;
}

bool ProcessCommandsWithSynchroDeviceLogic::downloadRound(const DownloadRound& command) {
    Log::write(io::log::Note, "DownloadRoundSynchroLogic::STARTED");
    QString text;
    if (!readQuarnFile(command.file, command.encoding, text)) {
        Log::write(io::log::Err, "Cannot read %1: nothing sent", command.file.toStdString());
        return false;
    }
    backupRoundFile(command.file);
    QList<QString> codes;
    if (command.rounds.isEmpty()) {
        const QString code = command.round == kAllRounds ? QString() : command.round;
        emit sendCommandDownloadRound(code);
        codes << code;
    } else {
        codes = command.rounds;
    }
    // The handheld as the script named it.
    QString key = command.deviceKey;
    m_synchroService->generateDownloadRound(key, text, command.encoding, codes);
    return true;
}

bool ProcessCommandsWithSynchroDeviceLogic::uploadRound(const UploadRound& command) {
    Log::write(io::log::Note, "UploadRoundSynchroLogic::STARTED");
    QList<QString> codes;
    if (command.rounds.isEmpty()) {
        const QString code = command.round == kAllRounds ? QString() : command.round;
        emit sendCommandUploadRound(code);
        codes << code;
    } else {
        codes = command.rounds;
    }
    QString serial = m_record.serial;
    m_synchroService->generateUploadRound(serial, codes, command.encoding);
    return true;
}

bool ProcessCommandsWithSynchroDeviceLogic::removeRound(const RemoveRound& command) {
    Log::write(io::log::Note, "RemoveRoundSynchroLogic::STARTED");
    QList<QString> codes;
    if (command.round.startsWith(kDemoPrefix)) {
        codes << command.round;
    } else if (command.rounds.isEmpty()) {
        if (command.round == kAllRounds) {
            emit sendCommandRemoveRound(QString());
        } else {
            emit sendCommandRemoveRound(command.round);
            codes << command.round;
        }
    } else {
        emit sendCommandRemoveRound(QString());
        codes = command.rounds;
    }
    QString serial = m_record.serial;
    m_synchroService->generateRemoveRound(serial, codes);
    return true;
}

void ProcessCommandsWithSynchroDeviceLogic::backupRoundFile(const QString& file) {
    // A courtesy copy of what was sent: its failure does not stop the load, and
    // it never replaces an earlier copy.
    const QString serial = HandheldKey::folderName(m_record.serial);
    const QDateTime now = (m_clock ? *m_clock : Clock::system()).now();
    const QString base = QStringLiteral("./backup/") + serial + "/" + now.toString(QStringLiteral("yyyyMMdd/HHmmss"));
    QString folder = base;
    for (int suffix = 1; QFileInfo::exists(folder + "/" + serial + "_roundImport.rtr"); ++suffix)
        folder = base + "_" + QString::number(suffix);
    if (!QDir().mkpath(folder) || !QFile::copy(file, folder + "/" + serial + "_roundImport.rtr"))
        Log::write(io::log::Warn, "No backup copy of %1", file.toStdString());
}

bool ProcessCommandsWithSynchroDeviceLogic::answersCurrent(const QString& word) const {
    const Command* command = currentCommand();
    return command && word == replyWordOf(command->name);
}

void ProcessCommandsWithSynchroDeviceLogic::postActionUploadCommand(QByteArray dto) {
    if (m_ended)
        return;
    Command* command = currentCommand();
    SimpleCommand reply;
    reply.read(dto);
    if (!command || !answersCurrent(reply.type()))
        return;
    QString text;
    QString file;
    int encoding = 0;
    if (reply.type() == QLatin1String("UPLOADROUNDRESPONSE") && isWord(command, "UPLOADROUND")) {
        const auto* upload = static_cast<UploadRound*>(command);
        text = UploadRoundResponseDto(reply).quarn();
        file = upload->file;
        encoding = upload->encoding;
    } else if (reply.type() == QLatin1String("UPLOADPARAMETERSRESPONSE") && isWord(command, "UPLOADPARAMETERS")) {
        const auto* upload = static_cast<UploadParameters*>(command);
        text = UploadParametersResponseDto(reply).quarn();
        file = upload->file;
        encoding = upload->encoding;
    } else {
        return;
    }
    if (!writeQuarnFile(file, text, encoding)) {
        // A READY would tell the office software it has readings it has not.
        Log::write(io::log::Err, "Cannot write %1: the unloaded text is lost", file.toStdString());
        fail(3);
    }
}

void ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess(QByteArray dto) {
    if (m_ended)
        return;
    Command* command = currentCommand();
    if (!command)
        return;
    SimpleCommand reply;
    reply.read(dto);
    if (!answersCurrent(reply.type())) {
        Log::write(io::log::Warn, "Reply %1 ignored while %2 awaits its answer", reply.type().toStdString(),
                   command->name.toStdString());
        return;
    }
    m_guard->disarm();
    ++m_commandIndex;
    if (!isDemoRemoval(command))
        emit finishCommand(command);
    emit nextCommand(m_commandIndex, command->name + " __ " + command->deviceKey);
    emit changeStep(m_commandIndex < m_commands.size() ? State::RunCommand : State::AllDone);
}

void ProcessCommandsWithSynchroDeviceLogic::errorReceived(QByteArray dto) {
    if (m_ended)
        return;
    const Command* command = currentCommand();
    if (!command)
        return;
    SimpleCommand envelope;
    envelope.read(dto);
    const ErrorDto reply(envelope);
    if (HandheldKey::lastEight(reply.deviceId()) != HandheldKey::lastEight(command->deviceKey))
        return;
    const QString type = reply.errorType();
    qDebug() << type;
    if (type.contains(QLatin1String("DEVICEDISCONNECTED")))
        fail(0);
    else if (type.contains(QLatin1String("REFUSEDBYUSER")))
        fail(5);
    else if (type.contains(QLatin1String("REFUSEDBATTERYLOW")))
        fail(6);
    else if (type.contains(QLatin1String("REFUSEDAMRREQUESTING")))
        fail(7);
}

void ProcessCommandsWithSynchroDeviceLogic::finishLogicProcess() {
    m_ended = true;
    m_guard->disarm();
    emit finished();
}

void ProcessCommandsWithSynchroDeviceLogic::fail(int code) {
    if (m_ended)
        return;
    m_ended = true;
    m_guard->disarm();
    emit error(code, errorToString(code));
}

bool ProcessCommandsWithSynchroDeviceLogic::readQuarnFile(const QString& path, int encoding, QString& text) {
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    QTextStream stream(&file);
    stream.setCodec(codecFor(encoding));
    text = stream.readAll();
    return stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

bool ProcessCommandsWithSynchroDeviceLogic::writeQuarnFile(const QString& path, const QString& text, int encoding) {
    if (path.isEmpty())
        return false;
    // The handheld's text goes out as it came: no byte-order mark.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codecFor(encoding)->fromUnicode(text.constData(), text.size(), &state);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
