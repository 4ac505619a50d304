/*
 * Carries out one remote handheld's batch as a chain of steps: run() starts Prepare, whose
 * handheld hold leads to RunCommand, and each accepted reply advances the command index and asks
 * for RunCommand again or AllDone, then Finish. Requests go out through RemoteBatchSteps, which
 * fills m_request for the command under way, and through RemoteRequestSession, which holds the
 * handheld and matches replies to the request. Every ending path sets m_ended, ends the session
 * and emits either finished() or a single error(); later replies, errors and steps are then
 * ignored. The static helpers read and write the line files those requests carry.
 */
#include "ProcessCommandsWithSynchroDeviceLogic.h"

#include "BatchStep.h"
#include "DemoRound.h"
#include "LineFileWriter.h"
#include "RemoteRequestSession.h"
#include "SimpleCommand.h"
#include "StrConv.h"
#include "SynchroService.h"

#include "log.h"

#include <FileSnapshot.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

namespace {
using Log = io::log::writer<ProcessCommandsWithSynchroDeviceLogic>;
using State = ProcessCommandsSynchroWithDeviceState;

// Only StrConv::ENCODING_UTF16LE selects UTF-16LE; every other value falls back to ISO 8859-1.
QTextCodec* codecFor(int encoding) {
    return QTextCodec::codecForName(encoding == StrConv::ENCODING_UTF16LE ? "UTF-16LE" : "ISO 8859-1");
}

} // namespace

// Wraps the raw service with RemoteRequestSession::adopt so that the shared-pointer constructor
// below does all the setup.
ProcessCommandsWithSynchroDeviceLogic::ProcessCommandsWithSynchroDeviceLogic(ProcessCommandsWithDevice batch,
                                                                             QList<Record> records,
                                                                             SynchroService* service, QObject* parent)
    : ProcessCommandsWithSynchroDeviceLogic(std::move(batch), std::move(records), RemoteRequestSession::adopt(service),
                                            parent) {}

// m_commands copies batch.commands before m_batch moves from `batch`; this works only because
// m_commands is declared before m_batch, so reordering those members would read a moved-from
// batch.
ProcessCommandsWithSynchroDeviceLogic::ProcessCommandsWithSynchroDeviceLogic(ProcessCommandsWithDevice batch,
                                                                             QList<Record> records,
                                                                             std::shared_ptr<SynchroService> service,
                                                                             QObject* parent)
    : QThread(parent), m_commands(batch.commands), m_batch(std::move(batch)), m_records(std::move(records)) {
    m_commandIndex = 0;
    m_session = new RemoteRequestSession(std::move(service), this);
    SynchroService* synchro = m_session->service();
    // The registration lets the step enum travel through queued signal connections.
    qRegisterMetaType<ProcessCommandsSynchroWithDeviceState::Type>("ProcessCommandsSynchroWithDeviceState::Type");
    connect(this, SIGNAL(changeStep(ProcessCommandsSynchroWithDeviceState::Type, QString)), this,
            SLOT(handleChangeStep(ProcessCommandsSynchroWithDeviceState::Type, QString)));
    // The answers to the batch words' requests; the other Logics' replies are not the batch's.
    connect(synchro, &SynchroService::replyReceived, this, [this](const QString& word, const QByteArray& dto) {
        if (RemoteBatchSteps::answersABatchWord(word))
            receiveCommandSuccess(dto);
    });
    connect(synchro, &SynchroService::errorReceived, this, &ProcessCommandsWithSynchroDeviceLogic::errorReceived);
    // After the batch has ended, the session's failure changes nothing, because only the first
    // ending is reported.
    connect(m_session, &RemoteRequestSession::failed, this, [this](const QString& reason, const QString& statusText) {
        if (m_ended)
            return;
        Log::write(io::log::Err, "Remote batch for %1 stopped: %2", m_batch.device.toStdString(), reason.toStdString());
        fail(3, statusText);
    });
    connect(m_session, &RemoteRequestSession::handheldBusy, this, [this](const QString& text) { fail(3, text); });
    // The steps keep references to this Logic, the session and m_request, and they send round
    // files only after keepRoundFile accepts them.
    m_steps = RemoteBatchSteps::make(
        *this, *m_session, m_request,
        [this](const QString& file, BackupPlace::RoundFile& round) { return keepRoundFile(file, round); });
}

ProcessCommandsWithSynchroDeviceLogic::~ProcessCommandsWithSynchroDeviceLogic() = default;

SynchroService* ProcessCommandsWithSynchroDeviceLogic::synchroService() const {
    return m_session->service();
}

void ProcessCommandsWithSynchroDeviceLogic::setRequestTimeoutMs(int ms) {
    m_session->setTimeoutMs(ms);
}

// Code 3 is the generic failure; code 2 and any unknown code give an empty string, so fail() would
// then emit an empty text.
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
    // A batch holding only a demo removal ends at once, without selecting a handheld or sending
    // anything.
    if (m_commands.size() == 1 && DemoRound::isDemoRemoval(m_commands.first())) {
        m_ended = true;
        emit finished();
        return;
    }
    emit changeStep(State::Prepare);
}

void ProcessCommandsWithSynchroDeviceLogic::handleChangeStep(ProcessCommandsSynchroWithDeviceState::Type step,
                                                             QString errorTxt) {
    // Each emitted step arrives here, so this guard stops any step queued before the end from
    // restarting work; NextRecord and unknown steps are ignored.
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
    // No matching handheld gives code 0, "Device is not connected."
    if (!m_session->selectHandheld(m_records, m_batch.device)) {
        fail(0);
        return;
    }
    // Commands start only once the session holds the handheld, through this callback.
    m_session->holdHandheld([this] { emit changeStep(State::RunCommand); });
}

Command* ProcessCommandsWithSynchroDeviceLogic::currentCommand() const {
    // Null once the index passes the last command; runCommand then moves to AllDone, and any late
    // reply or error is ignored.
    return m_commandIndex >= 0 && m_commandIndex < m_commands.size() ? m_commands.at(m_commandIndex) : nullptr;
}

void ProcessCommandsWithSynchroDeviceLogic::runCommand() {
    Command* command = currentCommand();
    if (!command) {
        emit changeStep(State::AllDone);
        return;
    }
    Log::write(io::log::Note, "ProcessCommandsWithGSMDeviceSynchroLogic::STARTED");
    // A demo removal that is part of a longer batch is still sent; only the per-command signals
    // are skipped for it.
    if (!DemoRound::isDemoRemoval(command))
        emit runNextCommand(command);
    qDebug() << "Run next command";

    // Cleared so that no earlier command's sent name, rounds or reply keeper leaks into this
    // request; the step fills it afresh.
    m_request = RemoteBatchSteps::Request();
    QString failure;
    switch (m_steps->runCommand(*command, failure)) {
    case StepOutcome::Done:
        break;
    case StepOutcome::Failed:
        fail(3, failure);
        return;
    case StepOutcome::NotABatchCommand:
        // A batch holds no other word; one that slipped in must not stall the batch.
        Log::write(io::log::Err, "Command %1 cannot be sent to a remote handheld", command->name.toStdString());
        fail(3);
        return;
    }
    // Tells the session which reply word and request to expect, so that answers() can later
    // recognise the reply.
    m_session->requestSent(RemoteBatchSteps::replyWordOf(command->name), m_request.sentName, m_request.rounds);
}

bool ProcessCommandsWithSynchroDeviceLogic::keepRoundFile(const QString& file, BackupPlace::RoundFile& round) {
    // A copy that cannot be kept does not stop the load, a file still being written
    // does; it never replaces an earlier copy.
    if (!m_backupPlace.keepRoundFile(m_session->handheld().serial, file, m_backupFolder, round)) {
        Log::write(io::log::Err, "%1: nothing sent", round.refusal.toStdString());
        return false;
    }
    // An empty backup path means the copy failed, but the round file is still sent; only a refusal
    // stops it.
    if (round.backup.isEmpty())
        Log::write(io::log::Warn, "No backup copy of %1: %2", file.toStdString(), round.backupFailure.toStdString());
    return true;
}

bool ProcessCommandsWithSynchroDeviceLogic::keepUnloadedText(const SimpleCommand& reply) {
    QString failure;
    // A request with no reply keeper has nothing to save, so its reply is accepted as it is.
    if (!m_request.keepReply || m_request.keepReply(reply, failure))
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
    // A reply that answers another request is ignored; the batch keeps waiting for its own.
    if (!m_session->answers(reply, &missing))
        return;
    if (!missing.isEmpty()) {
        Log::write(io::log::Err, "%1", missing.toStdString());
        fail(3, missing);
        return;
    }
    if (!keepUnloadedText(reply))
        return;
    // For a batch of 3 commands, the second reply raises the index to 2, which is below 3, so
    // RunCommand follows; the third raises it to 3, giving AllDone, then Finish and finished().
    m_session->requestDone();
    ++m_commandIndex;
    if (!DemoRound::isDemoRemoval(command))
        emit finishCommand(command);
    // `done` is the count of commands completed so far, and the text reads like "NAME __ KEY".
    emit nextCommand(m_commandIndex, command->name + " __ " + command->deviceKey);
    emit changeStep(m_commandIndex < m_commands.size() ? State::RunCommand : State::AllDone);
}

void ProcessCommandsWithSynchroDeviceLogic::errorReceived(QByteArray dto) {
    if (m_ended || !currentCommand())
        return;
    const QString type = m_session->errorTypeFor(dto);
    qDebug() << type;
    // Types are matched by substring in this order; any other type leaves the batch waiting for
    // its reply.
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
    // m_ended is set before the session ends, so that callbacks fired by end() find the batch
    // already over.
    m_ended = true;
    m_session->end();
    emit finished();
}

void ProcessCommandsWithSynchroDeviceLogic::fail(int code, const QString& text) {
    // Only the first failure is reported; an empty text is replaced by the code's standard
    // message.
    if (m_ended)
        return;
    m_ended = true;
    m_session->end();
    emit error(code, text.isEmpty() ? errorToString(code) : text);
}

// The file's bytes as they stood at one moment (FileSnapshot), so that a file the
// office writes again meanwhile goes out whole, as one version or the other.
bool ProcessCommandsWithSynchroDeviceLogic::readQuarnFile(const QString& path, int encoding, QString& text,
                                                          QString* failure) {
    std::string bytes;
    // These defaults build the failure sentence for an empty path, where FileSnapshot::read is
    // never called.
    std::string reason = "no file given";
    FileSnapshot::Fault fault = FileSnapshot::Fault::Source;
    // QFile::encodeName gives the path in the platform's local 8-bit file-name encoding.
    if (path.isEmpty() || !FileSnapshot::read(QFile::encodeName(path).toStdString(), bytes, reason, &fault)) {
        if (failure)
            *failure = QString::fromStdString(FileSnapshot::sentence(path.toStdString(), fault, reason));
        return false;
    }
    const QByteArray content = QByteArray::fromStdString(bytes);
    QTextStream stream(content);
    stream.setCodec(codecFor(encoding));
    text = stream.readAll();
    // The text is decoded from the snapshot's bytes, never from the file again, so it matches the
    // moment it was read.
    return stream.status() == QTextStream::Ok;
}

bool ProcessCommandsWithSynchroDeviceLogic::writeQuarnFile(const QString& path, const QString& text, int encoding,
                                                           QString* failure) {
    // The handheld's text goes out as it came: no byte-order mark.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    // IgnoreHeader keeps the UTF-16LE encoder from writing a byte-order mark.
    const QByteArray bytes = codecFor(encoding)->fromUnicode(text.constData(), text.size(), &state);
    // The line-file writer does the replacement and supplies the failure text when it cannot.
    LineFileWriter writer(path);
    if (writer.write(bytes))
        return true;
    if (failure)
        *failure = writer.failure();
    return false;
}
