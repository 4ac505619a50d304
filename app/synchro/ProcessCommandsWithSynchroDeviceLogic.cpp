#include "ProcessCommandsWithSynchroDeviceLogic.h"

#include "DemoRound.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "JsonFields.h"
#include "LineFileWriter.h"
#include "RemoteRequestSession.h"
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
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

namespace {
using Log = io::log::writer<ProcessCommandsWithSynchroDeviceLogic>;
using State = ProcessCommandsSynchroWithDeviceState;

const QString kAllRounds = QStringLiteral("ALL_ROUNDS");

bool isWord(const Command* command, const char* word) {
    return command && command->name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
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
    : ProcessCommandsWithSynchroDeviceLogic(std::move(batch), std::move(records), RemoteRequestSession::adopt(service),
                                            parent) {}

ProcessCommandsWithSynchroDeviceLogic::ProcessCommandsWithSynchroDeviceLogic(ProcessCommandsWithDevice batch,
                                                                             QList<Record> records,
                                                                             std::shared_ptr<SynchroService> service,
                                                                             QObject* parent)
    : QThread(parent), m_commands(batch.commands), m_batch(std::move(batch)), m_records(std::move(records)) {
    m_commandIndex = 0;
    m_session = new RemoteRequestSession(std::move(service), this);
    SynchroService* synchro = m_session->service();
    qRegisterMetaType<ProcessCommandsSynchroWithDeviceState::Type>("ProcessCommandsSynchroWithDeviceState::Type");
    connect(this, SIGNAL(changeStep(ProcessCommandsSynchroWithDeviceState::Type, QString)), this,
            SLOT(handleChangeStep(ProcessCommandsSynchroWithDeviceState::Type, QString)));
    connect(synchro, &SynchroService::downloadRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(synchro, &SynchroService::removeRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(synchro, &SynchroService::uploadRoundReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(synchro, &SynchroService::downloadReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(synchro, &SynchroService::uploadParametersReceived, this,
            &ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess);
    connect(synchro, &SynchroService::errorReceived, this, &ProcessCommandsWithSynchroDeviceLogic::errorReceived);
    connect(m_session, &RemoteRequestSession::failed, this, [this](const QString& reason, const QString& statusText) {
        if (m_ended)
            return;
        Log::write(io::log::Err, "Remote batch for %1 stopped: %2", m_batch.device.toStdString(), reason.toStdString());
        fail(3, statusText);
    });
    connect(m_session, &RemoteRequestSession::handheldBusy, this, [this](const QString& text) { fail(3, text); });
}

ProcessCommandsWithSynchroDeviceLogic::~ProcessCommandsWithSynchroDeviceLogic() = default;

SynchroService* ProcessCommandsWithSynchroDeviceLogic::synchroService() const {
    return m_session->service();
}

void ProcessCommandsWithSynchroDeviceLogic::setRequestTimeoutMs(int ms) {
    m_session->setTimeoutMs(ms);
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
    if (m_commands.size() == 1 && DemoRound::isDemoRemoval(m_commands.first())) {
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
        m_session->end();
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
    if (!m_session->selectHandheld(m_records, m_batch.device)) {
        fail(0);
        return;
    }
    m_session->holdHandheld([this] { emit changeStep(State::RunCommand); });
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
    if (!DemoRound::isDemoRemoval(command))
        emit runNextCommand(command);
    qDebug() << "Run next command";

    bool sent = false;
    m_roundsAsked.clear();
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
        if (!writableTarget(static_cast<UploadParameters*>(command)->file))
            return;
        emit sendCommandWillRun(tr("Dechargement des paramètres"), QString());
        sent = uploadParameters(*static_cast<UploadParameters*>(command));
    } else if (isWord(command, "DOWNLOADROUND")) {
        sent = downloadRound(*static_cast<DownloadRound*>(command));
    } else if (isWord(command, "UPLOADROUND")) {
        if (!writableTarget(static_cast<UploadRound*>(command)->file))
            return;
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
    // A round load names the handheld as the script did; every other request by its serial.
    m_session->requestSent(replyWordOf(command->name),
                           isWord(command, "DOWNLOADROUND") ? command->deviceKey : QString(), m_roundsAsked);
}

bool ProcessCommandsWithSynchroDeviceLogic::writableTarget(const QString& file) {
    // The handheld is not asked for what could not be kept here.
    LineFileWriter writer(file);
    if (writer.checkTarget())
        return true;
    Log::write(io::log::Err, "%1: nothing asked", writer.failure().toStdString());
    fail(3, writer.failure());
    return false;
}

bool ProcessCommandsWithSynchroDeviceLogic::sendTag(const QString& word, const QString& file, int encoding) {
    QString text;
    if (!readQuarnFile(file, encoding, text)) {
        Log::write(io::log::Err, "Cannot read %1: nothing sent", file.toStdString());
        return false;
    }
    QString serial = m_session->handheld().serial;
    synchroService()->generateDownloadTag(word, serial, text, encoding);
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
    QString serial = m_session->handheld().serial;
    synchroService()->generateUploadParametersDto(QStringLiteral("UPLOADPARAMETERS"), serial, command.encoding);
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
    m_roundsAsked = codes;
    synchroService()->generateDownloadRound(key, text, command.encoding, codes);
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
    QString serial = m_session->handheld().serial;
    m_roundsAsked = codes;
    synchroService()->generateUploadRound(serial, codes, command.encoding);
    return true;
}

bool ProcessCommandsWithSynchroDeviceLogic::removeRound(const RemoveRound& command) {
    Log::write(io::log::Note, "RemoveRoundSynchroLogic::STARTED");
    QList<QString> codes;
    if (DemoRound::isDemoCode(command.round)) {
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
    QString serial = m_session->handheld().serial;
    // No code removes every round.
    m_roundsAsked = codes.isEmpty() ? QList<QString>{QString()} : codes;
    synchroService()->generateRemoveRound(serial, codes);
    return true;
}

void ProcessCommandsWithSynchroDeviceLogic::backupRoundFile(const QString& file) {
    // A courtesy copy of what was sent: its failure does not stop the load, and
    // it never replaces an earlier copy.
    const QString serial = m_session->handheld().serial;
    QString failure;
    const QString copy = m_backupPlace.keep(serial, file, BackupPlace::serialFolder(serial) + "_roundImport.rtr",
                                            m_backupFolder, &failure);
    if (copy.isEmpty())
        Log::write(io::log::Warn, "No backup copy of %1: %2", file.toStdString(), failure.toStdString());
    else if (m_backupFolder.isEmpty())
        m_backupFolder = QFileInfo(copy).path();
}

bool ProcessCommandsWithSynchroDeviceLogic::keepUnloadedText(const Command* command, const SimpleCommand& reply) {
    QString text;
    QString file;
    int encoding = 0;
    if (isWord(command, "UPLOADROUND")) {
        const auto* upload = static_cast<const UploadRound*>(command);
        text = UploadRoundResponseDto(reply).quarn();
        file = upload->file;
        encoding = upload->encoding;
    } else if (isWord(command, "UPLOADPARAMETERS")) {
        const auto* upload = static_cast<const UploadParameters*>(command);
        text = UploadParametersResponseDto(reply).quarn();
        file = upload->file;
        encoding = upload->encoding;
    } else {
        return true;
    }
    QString failure;
    if (writeQuarnFile(file, text, encoding, &failure))
        return true;
    // A READY would tell the office software it has readings it has not.
    Log::write(io::log::Err, "%1: the unloaded text is lost", failure.toStdString());
    fail(3, failure);
    return false;
}

void ProcessCommandsWithSynchroDeviceLogic::receiveCommandSuccess(QByteArray dto) {
    if (m_ended)
        return;
    Command* command = currentCommand();
    if (!command)
        return;
    SimpleCommand reply;
    reply.read(dto);
    QString missing;
    if (!m_session->answers(reply, &missing))
        return;
    if (!missing.isEmpty()) {
        Log::write(io::log::Err, "%1", missing.toStdString());
        fail(3, missing);
        return;
    }
    if (!keepUnloadedText(command, reply))
        return;
    m_session->requestDone();
    ++m_commandIndex;
    if (!DemoRound::isDemoRemoval(command))
        emit finishCommand(command);
    emit nextCommand(m_commandIndex, command->name + " __ " + command->deviceKey);
    emit changeStep(m_commandIndex < m_commands.size() ? State::RunCommand : State::AllDone);
}

void ProcessCommandsWithSynchroDeviceLogic::errorReceived(QByteArray dto) {
    if (m_ended || !currentCommand())
        return;
    const QString type = m_session->errorTypeFor(dto);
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
    m_session->end();
    emit finished();
}

void ProcessCommandsWithSynchroDeviceLogic::fail(int code, const QString& text) {
    if (m_ended)
        return;
    m_ended = true;
    m_session->end();
    emit error(code, text.isEmpty() ? errorToString(code) : text);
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

bool ProcessCommandsWithSynchroDeviceLogic::writeQuarnFile(const QString& path, const QString& text, int encoding,
                                                           QString* failure) {
    // The handheld's text goes out as it came: no byte-order mark.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codecFor(encoding)->fromUnicode(text.constData(), text.size(), &state);
    LineFileWriter writer(path);
    if (writer.write(bytes))
        return true;
    if (failure)
        *failure = writer.failure();
    return false;
}
