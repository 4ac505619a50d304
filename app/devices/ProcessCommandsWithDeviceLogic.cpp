#include "ProcessCommandsWithDeviceLogic.h"

#include "DownloadFileService.h"
#include "UploadFileService.h"
#include "DeviceIdentity.h"
#include "HandheldDatabase.h"
#include "WiredEngine.h"

#include "BackupPlace.h"
#include "DemoRound.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "RemoveRound.h"
#include "UploadParameters.h"
#include "UploadRound.h"
#include "LineFileWriter.h"
#include "log.h"

#include <CoreEngine.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

using Log = io::log::writer<ProcessCommandsWithDeviceLogic>;
using State = ProcessCommandsWithDeviceState;

const QString kAllRounds = QStringLiteral("ALL_ROUNDS");

std::string narrow(const QString& path) {
    return path.toUtf8().toStdString();
}

} // namespace

ProcessCommandsWithDeviceLogic::ProcessCommandsWithDeviceLogic(ProcessCommandsWithDevice batch, QList<Record> records,
                                                               QObject*)
    : QObject(nullptr), m_commands(batch.commands), m_batch(batch), m_records(records) {
    m_downloadFileService = new DownloadFileService(this);
    m_uploadFileService = new UploadFileService(this);
    m_engineFactory = WiredEngine::defaultFactory();
    qRegisterMetaType<ProcessCommandsWithDeviceState::Type>("ProcessCommandsWithDeviceState::Type");
    connect(this, SIGNAL(changeStep(ProcessCommandsWithDeviceState::Type, QString)), this,
            SLOT(handleChangeStep(ProcessCommandsWithDeviceState::Type, QString)));
    connect(m_downloadFileService, &DownloadFileService::finished, this,
            &ProcessCommandsWithDeviceLogic::on_m_downloadFileService_finished);
    connect(m_downloadFileService, &DownloadFileService::error, this,
            [this](DownloadFileErr::Type code) { onDownloadError(code); });
    connect(m_uploadFileService, &UploadFileService::finished, this,
            &ProcessCommandsWithDeviceLogic::on_m_uploadFileService_finished);
    connect(m_uploadFileService, &UploadFileService::error, this,
            &ProcessCommandsWithDeviceLogic::on_m_uploadFileService_error);
    connect(m_downloadFileService, &DownloadFileService::problemConnectionDevice, this,
            &ProcessCommandsWithDeviceLogic::onDownloadProblemConnection);
    connect(m_uploadFileService, &UploadFileService::problemConnectionDevice, this,
            &ProcessCommandsWithDeviceLogic::onUploadProblemConnection);
}

ProcessCommandsWithDeviceLogic::~ProcessCommandsWithDeviceLogic() {
    delete m_engine;
}

void ProcessCommandsWithDeviceLogic::run() {
    emit changeStep(State::Prepare, QString());
}

void ProcessCommandsWithDeviceLogic::finishLogicProcess() {
    m_ended = true;
    emit finished();
}

QString ProcessCommandsWithDeviceLogic::errorToString(int code) {
    switch (code) {
    case 0:
        return tr("Device is not connected.");
    case 1:
        return tr("Download database from device fail.");
    case 3:
        return tr("Command fail.");
    case 4:
        return tr("Upload database to device fail.");
    default:
        return QString();
    }
}

void ProcessCommandsWithDeviceLogic::handleChangeStep(ProcessCommandsWithDeviceState::Type state, QString errorTxt) {
    if (m_ended)
        return;
    switch (state) {
    case State::Prepare:
        m_step = state;
        prepare();
        break;
    case State::DownloadDatabase:
        m_step = state;
        downloadDatabase();
        break;
    case State::DatabaseReceived:
        m_step = state;
        emit changeStep(State::SaveDatabase, QString());
        break;
    case State::DownloadFailed:
        m_step = state;
        m_ended = true;
        emit error(1, errorToString(1));
        break;
    case State::SaveDatabase:
        m_step = state;
        saveDB();
        break;
    case State::DatabaseSaved:
        m_step = state;
        emit changeStep(State::RunCommand, QString());
        break;
    case State::SaveFailed:
        m_step = state;
        m_ended = true;
        emit error(2, tr("Unable to save the device database on this computer."));
        break;
    case State::UploadDatabase:
        m_step = state;
        uploadDatabase();
        break;
    case State::DatabaseSent:
        m_step = state;
        emit changeStep(State::Finish, QString());
        break;
    case State::UploadFailed:
        m_step = state;
        m_ended = true;
        emit error(4, errorToString(4));
        break;
    case State::RunCommand:
        m_step = state;
        runCommand();
        break;
    case State::CommandsDone:
        m_step = state;
        emit changeStep(State::UploadDatabase, QString());
        break;
    case State::CommandFailed:
        m_step = state;
        m_ended = true;
        emit error(3, errorTxt);
        break;
    case State::Finish:
        m_step = state;
        finishLogicProcess();
        break;
    default:
        break;
    }
}

void ProcessCommandsWithDeviceLogic::on_m_downloadFileService_finished() {
    emit changeStep(State::DatabaseReceived, QString());
}

void ProcessCommandsWithDeviceLogic::on_m_downloadFileService_error() {
    emit changeStep(State::DownloadFailed, QString());
}

// The database that came but could not be kept here is not a failed download.
void ProcessCommandsWithDeviceLogic::onDownloadError(int code) {
    emit changeStep(code == DownloadFileErr::LocalFile ? State::SaveFailed : State::DownloadFailed, QString());
}

void ProcessCommandsWithDeviceLogic::on_m_uploadFileService_finished() {
    emit changeStep(State::DatabaseSent, QString());
}

void ProcessCommandsWithDeviceLogic::on_m_uploadFileService_error() {
    emit changeStep(State::UploadFailed, QString());
}

// A refused port forward is reported by this signal alone: the window hears of
// it, and the batch ends with the transfer's error so that the script goes on.
void ProcessCommandsWithDeviceLogic::onDownloadProblemConnection() {
    emit relayProblemConnectionDevice();
    if (m_step == State::DownloadDatabase)
        emit changeStep(State::DownloadFailed, QString());
}

void ProcessCommandsWithDeviceLogic::onUploadProblemConnection() {
    emit relayProblemConnectionDevice();
    if (m_step == State::UploadDatabase)
        emit changeStep(State::UploadFailed, QString());
}

void ProcessCommandsWithDeviceLogic::prepare() {
    const int index = DeviceIdentity::findWired(m_records, m_batch.device);
    if (index < 0) {
        m_ended = true;
        emit error(0, tr("Device is not connected."));
        return;
    }
    m_record = m_records.at(index);
    emit changeStep(State::DownloadDatabase, QString());
}

void ProcessCommandsWithDeviceLogic::setClock(const Clock* clock) {
    m_backupPlace.setClock(clock);
    m_downloadFileService->setClock(clock);
}

void ProcessCommandsWithDeviceLogic::downloadDatabase() {
    m_downloadFileService->setup(m_record, DownloadFileType::Database);
    m_downloadFileService->run();
}

void ProcessCommandsWithDeviceLogic::saveDB() {
    // One copy per batch: the download's own dated copy is this database already.
    // Only when the download kept none (a copy of the same minute was there, from
    // an earlier transfer) does the batch make its own.
    if (!m_downloadFileService->backupCopy().isEmpty()) {
        m_backupFolder = QFileInfo(m_downloadFileService->backupCopy()).path();
        emit changeStep(State::DatabaseSaved, QString());
        return;
    }
    QString failure;
    const QString copy = m_backupPlace.keep(m_record.serial, QStringLiteral("sorbenne.db"),
                                            QStringLiteral("sorbenne.db"), QString(), &failure);
    if (copy.isEmpty()) {
        Log::write(io::log::Err, "No backup of the database: %1", failure.toStdString());
        emit changeStep(State::SaveFailed, QString());
        return;
    }
    m_backupFolder = QFileInfo(copy).path();
    emit changeStep(State::DatabaseSaved, QString());
}

void ProcessCommandsWithDeviceLogic::uploadDatabase() {
    m_uploadFileService->setup(m_record, UploadFileType::Database);
    m_uploadFileService->run();
}

void ProcessCommandsWithDeviceLogic::runCommand() {
    // A database of a newer application is not ours to change: the handheld keeps it.
    // Whether the file is sound is the engine's start to say: it checks it whole.
    QString failure;
    const int version = HandheldDatabase::version(QStringLiteral("sorbenne.db"));
    if (version > HandheldDatabase::newestKnownVersion()) {
        emit changeStep(State::CommandFailed,
                        tr("Device database version %1 is newer than version %2, the newest this program knows.")
                            .arg(version)
                            .arg(HandheldDatabase::newestKnownVersion()));
        return;
    }
    // Whatever the engine throws before its core is loaded ends the batch.
    if (!WiredEngine::start(
            m_engine, m_engineFactory, [this] { onCoreLoaded(); }, failure))
        emit changeStep(State::CommandFailed, failure.isEmpty() ? errorToString(3) : failure);
}

void ProcessCommandsWithDeviceLogic::onCoreLoaded() {
    Log::write(io::log::Note, "ProcessCommandsWithDeviceLogic::STARTED");
    int done = 0;
    for (Command* command : m_commands) {
        if (!command)
            continue;
        const QString name = command->name.toUpper();
        if (name == QLatin1String("REMOVEROUND")) {
            const auto* remove = dynamic_cast<RemoveRound*>(command);
            if (remove && DemoRound::isDemoRemoval(remove)) {
                QString failure;
                try {
                    removeRound(*remove, failure);
                    continue;
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                } catch (...) {
                    failure = errorToString(3);
                }
                emit changeStep(State::CommandFailed, failure);
                return;
            }
        }
        emit runNextCommand(command);
        QString failure;
        bool ok = false;
        try {
            ok = runOne(command, failure);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = errorToString(3);
        }
        if (!ok) {
            emit changeStep(State::CommandFailed, failure.isEmpty() ? errorToString(3) : failure);
            return;
        }
        ++done;
        emit finishCommand(command);
        emit nextCommand(done, command->name + QStringLiteral(" __ ") + command->deviceKey);
    }
    emit changeStep(State::CommandsDone, QString());
}

bool ProcessCommandsWithDeviceLogic::runOne(Command* command, QString& failure) {
    const QString name = command->name.toUpper();
    // A command whose class does not match its word is refused with its line.
    failure = command->line;
    if (name == QLatin1String("DOWNLOADMARK")) {
        auto* c = dynamic_cast<DownloadMark*>(command);
        if (!c)
            return false;
        if (!readableSource(c->file, failure))
            return false;
        emit sendCommandWillRun(tr("Chargement des marquages"), QString());
        return downloadMark(*c, failure);
    }
    if (name == QLatin1String("DOWNLOADMESSAGE")) {
        auto* c = dynamic_cast<DownloadMessage*>(command);
        if (!c)
            return false;
        if (!readableSource(c->file, failure))
            return false;
        emit sendCommandWillRun(tr("Chargement des messages"), QString());
        return downloadMessage(*c, failure);
    }
    if (name == QLatin1String("DOWNLOADROUND")) {
        auto* c = dynamic_cast<DownloadRound*>(command);
        if (!c)
            return false;
        if (!readableSource(c->file, failure))
            return false;
        copyRoundFile(c->file);
        return downloadRound(*c, failure);
    }
    if (name == QLatin1String("DOWNLOADAMRKEY")) {
        auto* c = dynamic_cast<DownloadAMRKey*>(command);
        if (!c)
            return false;
        if (!readableSource(c->file, failure))
            return false;
        emit sendCommandWillRun(tr("Chargement des clés"), QString());
        return downloadAMRKey(*c, failure);
    }
    if (name == QLatin1String("REMOVEROUND")) {
        auto* c = dynamic_cast<RemoveRound*>(command);
        return c && removeRound(*c, failure);
    }
    if (name == QLatin1String("UPLOADROUND")) {
        auto* c = dynamic_cast<UploadRound*>(command);
        return c && uploadRound(*c, failure);
    }
    if (name == QLatin1String("UPLOADPARAMETERS")) {
        auto* c = dynamic_cast<UploadParameters*>(command);
        if (!c)
            return false;
        emit sendCommandWillRun(tr("Dechargement des paramètres"), QString());
        return uploadParameters(*c, failure);
    }
    if (name == QLatin1String("DOWNLOADPARAMETERS")) {
        auto* c = dynamic_cast<DownloadParameters*>(command);
        if (!c)
            return false;
        if (!readableSource(c->file, failure))
            return false;
        emit sendCommandWillRun(tr("Chargement des paramètres"), QString());
        return downloadParameters(*c, failure);
    }
    // A word the batch does not carry out fails rather than passing for done.
    return false;
}

bool ProcessCommandsWithDeviceLogic::readableSource(const QString& file, QString& failure) {
    if (file.isEmpty() || file.contains(QChar(0))) {
        failure = tr("Invalid file name: [%1]").arg(file);
        return false;
    }
    // A missing file is the engine's to report.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile()) {
        failure = tr("Not a regular file: [%1]").arg(file);
        return false;
    }
    return true;
}

void ProcessCommandsWithDeviceLogic::copyRoundFile(const QString& file) {
    // Beside the batch's copy of the database while its name is free there.
    // The copy is a courtesy: its failure does not stop the load.
    QString failure;
    const QString copy =
        m_backupPlace.keep(m_record.serial, file, BackupPlace::serialFolder(m_record.serial) + "_roundImport.rtr",
                           m_backupFolder, &failure);
    if (copy.isEmpty())
        Log::write(io::log::Warn, "No backup copy of %1: %2", narrow(file), failure.toStdString());
    else if (m_backupFolder.isEmpty())
        m_backupFolder = QFileInfo(copy).path();
}

bool ProcessCommandsWithDeviceLogic::downloadRound(DownloadRound command, QString& failure) {
    Log::write(io::log::Note, "DownloadRoundLogic::STARTED");
    try {
        if (!command.rounds.isEmpty()) {
            for (const QString& code : command.rounds) {
                emit sendCommandDownloadRound(code);
                m_engine->loadRounds(narrow(command.file), command.encoding, WiredEngine::toWide(code));
            }
        } else {
            emit sendCommandDownloadRound(command.round == kAllRounds ? QString() : command.round);
            m_engine->loadRounds(narrow(command.file), command.encoding, WiredEngine::toWide(command.round));
        }
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool ProcessCommandsWithDeviceLogic::uploadRound(UploadRound command, QString& failure) {
    Log::write(io::log::Note, "UploadRoundLogic::STARTED");
    // The engine appends to the file it is given: it writes this command's rounds
    // into a staging file of its own, which then replaces the command's file whole.
    LineFileWriter writer(command.file);
    const std::string staging = narrow(writer.stagingFile());
    if (staging.empty()) {
        failure = writer.failure();
        return false;
    }
    try {
        if (!command.rounds.isEmpty()) {
            for (const QString& code : command.rounds) {
                emit sendCommandUploadRound(code);
                m_engine->downloadRoundToQuarnFile(staging, command.encoding, WiredEngine::toWide(code));
            }
        } else {
            emit sendCommandUploadRound(command.round == kAllRounds ? QString() : command.round);
            m_engine->downloadRoundToQuarnFile(staging, command.encoding, WiredEngine::toWide(command.round));
        }
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    if (!writer.commitStaged()) {
        Log::write(io::log::Err, "%1", writer.failure().toStdString());
        failure = writer.failure();
        return false;
    }
    return true;
}

bool ProcessCommandsWithDeviceLogic::removeRound(RemoveRound command, QString& failure) {
    Log::write(io::log::Note, "RemoveRoundLogic::STARTED");
    failure = command.line;
    if (DemoRound::isDemoCode(command.round)) {
        QList<std::wstring> demo;
        for (engine::RoundModel* round : m_engine->getRoundsList())
            if (round && DemoRound::isDemoCode(WiredEngine::fromWide(round->getCode())))
                demo << round->getCode();
        for (const std::wstring& code : demo)
            m_engine->removeRoundByCode(code);
    } else if (!command.rounds.isEmpty()) {
        for (const QString& code : command.rounds) {
            emit sendCommandRemoveRound(code);
            if (!m_engine->removeRoundByCode(WiredEngine::toWide(code)))
                return false;
        }
    } else if (command.round == kAllRounds) {
        emit sendCommandRemoveRound(QString());
        if (!m_engine->removeAllRounds())
            return false;
    } else {
        emit sendCommandRemoveRound(command.round);
        if (!m_engine->removeRoundByCode(WiredEngine::toWide(command.round)))
            return false;
    }
    Log::write(io::log::Note, "RemoveRoundLogic::FINISHED");
    return true;
}

bool ProcessCommandsWithDeviceLogic::downloadMark(DownloadMark command, QString& failure) {
    try {
        m_engine->loadCollectPointTag(narrow(command.file), command.encoding);
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    failure = command.line;
    return m_engine->assertCollectPointTag();
}

bool ProcessCommandsWithDeviceLogic::downloadMessage(DownloadMessage command, QString& failure) {
    try {
        m_engine->loadMeterTag(narrow(command.file), command.encoding);
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    failure = command.line;
    return m_engine->assertMeterTag();
}

bool ProcessCommandsWithDeviceLogic::downloadAMRKey(DownloadAMRKey command, QString& failure) {
    try {
        m_engine->loadAMRKey(narrow(command.file), command.encoding);
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    failure = command.line;
    return m_engine->assertMeterTag();
}

bool ProcessCommandsWithDeviceLogic::downloadParameters(DownloadParameters command, QString& failure) {
    try {
        m_engine->loadParameters(narrow(command.file), command.encoding);
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    failure = command.line;
    return m_engine->assertMeterTag();
}

bool ProcessCommandsWithDeviceLogic::uploadParameters(UploadParameters command, QString& failure) {
    Log::write(io::log::Note, "UploadParametersLogic::STARTED");
    // As for rounds, the file holds this command's output only, and whole.
    LineFileWriter writer(command.file);
    const std::string staging = narrow(writer.stagingFile());
    if (staging.empty()) {
        failure = writer.failure();
        return false;
    }
    try {
        m_engine->downloadParameterToFile(staging, command.encoding);
    } catch (const ModuleQuarn::Exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    if (!writer.commitStaged()) {
        Log::write(io::log::Err, "%1", writer.failure().toStdString());
        failure = writer.failure();
        return false;
    }
    Log::write(io::log::Note, "UploadParametersLogic::FINISHED");
    return true;
}
