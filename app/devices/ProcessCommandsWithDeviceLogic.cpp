#include "ProcessCommandsWithDeviceLogic.h"

#include "DeviceIdentity.h"
#include "DownloadFileService.h"
#include "HandheldDatabase.h"
#include "UploadFileService.h"
#include "WiredBatchSteps.h"
#include "WiredEngine.h"

#include "BackupPlace.h"
#include "BatchStep.h"
#include "DemoRound.h"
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

bool ProcessCommandsWithDeviceLogic::stopWhereSafe() {
    // Its end or its failure has been told already.
    if (m_ended)
        return true;
    // The handheld may take the file whole before the link would close: only its
    // answer (or the link's failure) says what it holds.
    if (m_step == State::UploadDatabase && m_uploadFileService->state() == UploadFileState::SendFile) {
        Log::write(io::log::Normal, "Stop asked while the database goes back to %1: waiting for its answer",
                   m_record.serial.toStdString());
        return true;
    }
    end();
    Log::write(io::log::Warn, "Stopped at step %1: %2 keeps its own database", int(m_step),
               m_record.serial.toStdString());
    return false;
}

void ProcessCommandsWithDeviceLogic::finishLogicProcess() {
    end();
    emit finished();
}

void ProcessCommandsWithDeviceLogic::end() {
    m_ended = true;
    m_work.publish();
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
        end();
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
        end();
        // The cause (a full disk, a backup folder that cannot be made) follows the words.
        emit error(2, errorTxt.isEmpty() ? tr("Unable to save the device database on this computer.")
                                         : tr("Unable to save the device database on this computer.") +
                                               QStringLiteral(" (%1)").arg(errorTxt));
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
        end();
        // What the link saw, when it can say (a handheld that stopped taking the file), follows the words.
        emit error(4, errorTxt.isEmpty() ? errorToString(4) : errorToString(4) + QStringLiteral(" (%1)").arg(errorTxt));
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
        end();
        emit error(3, m_work.asProgramFolders(errorTxt));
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
    if (code == DownloadFileErr::LocalFile)
        emit changeStep(State::SaveFailed, m_downloadFileService->localFailure());
    else
        emit changeStep(State::DownloadFailed, QString());
}

void ProcessCommandsWithDeviceLogic::on_m_uploadFileService_finished() {
    emit changeStep(State::DatabaseSent, QString());
}

void ProcessCommandsWithDeviceLogic::on_m_uploadFileService_error() {
    emit changeStep(State::UploadFailed, m_uploadFileService->failure());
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
    QString failure;
    if (!m_work.prepare(&failure)) {
        Log::write(io::log::Err, "No folder to work on the database in: %1", failure.toStdString());
        emit changeStep(State::SaveFailed, failure);
        return;
    }
    m_downloadFileService->setDatabaseFolder(m_work.reachedFolder(), m_work.temporaryFolder());
    m_uploadFileService->setDatabaseFolder(m_work.reachedFolder());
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
    const QString copy =
        m_backupPlace.keep(m_record.serial, m_work.reachedFile(), QStringLiteral("sorbenne.db"), QString(), &failure);
    if (copy.isEmpty()) {
        failure = m_work.asProgramFolders(failure.replace(m_work.reachedFile(), QStringLiteral("sorbenne.db")));
        Log::write(io::log::Err, "No backup of the database: %1", failure.toStdString());
        emit changeStep(State::SaveFailed, failure);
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
    const int version = HandheldDatabase::version(m_work.file());
    if (version > HandheldDatabase::newestKnownVersion()) {
        emit changeStep(State::CommandFailed,
                        tr("Device database version %1 is newer than version %2, the newest this program knows.")
                            .arg(version)
                            .arg(HandheldDatabase::newestKnownVersion()));
        return;
    }
    // The program folder keeps the engine's temporary folder, as the engine made it
    // there while it worked on the program folder's database.
    const std::string temp = engine::CoreEngine::tempFolderProblem(QDir::currentPath().toUtf8().toStdString());
    if (!temp.empty()) {
        emit changeStep(State::CommandFailed, QString::fromUtf8(temp.c_str()));
        return;
    }
    // Whatever the engine throws before its core is loaded ends the batch.
    if (!WiredEngine::start(
            m_engine, m_engineFactory, m_work.folder(), [this] { onCoreLoaded(); }, failure))
        emit changeStep(State::CommandFailed, failure.isEmpty() ? errorToString(3) : failure);
}

void ProcessCommandsWithDeviceLogic::onCoreLoaded() {
    Log::write(io::log::Note, "ProcessCommandsWithDeviceLogic::STARTED");
    const std::unique_ptr<BatchStep> steps =
        WiredBatchSteps::make(*this, *m_engine, [this](const QString& file, BackupPlace::RoundFile& round) {
            return keepRoundFile(file, round);
        });
    int done = 0;
    for (Command* command : m_commands) {
        if (!command)
            continue;
        // The demo removal heading the batch writes no status line and counts for no progress.
        const bool demo = DemoRound::isDemoRemoval(command);
        if (!demo)
            emit runNextCommand(command);
        // A command whose class does not match its word, or whose word no batch runs,
        // is refused with its line rather than passing for done.
        QString failure = command->line;
        StepOutcome outcome = StepOutcome::Failed;
        try {
            outcome = steps->runCommand(*command, failure);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = errorToString(3);
        }
        if (outcome != StepOutcome::Done) {
            emit changeStep(State::CommandFailed, demo || !failure.isEmpty() ? failure : errorToString(3));
            return;
        }
        if (demo)
            continue;
        ++done;
        emit finishCommand(command);
        emit nextCommand(done, command->name + QStringLiteral(" __ ") + command->deviceKey);
    }
    emit changeStep(State::CommandsDone, QString());
}

bool ProcessCommandsWithDeviceLogic::keepRoundFile(const QString& file, BackupPlace::RoundFile& round) {
    // Beside the batch's copy of the database while its name is free there.
    if (!m_backupPlace.keepRoundFile(m_record.serial, file, m_backupFolder, round)) {
        Log::write(io::log::Err, "%1: nothing loaded", round.refusal.toStdString());
        return false;
    }
    if (round.backup.isEmpty())
        Log::write(io::log::Warn, "No backup copy of %1: %2", narrow(file), round.backupFailure.toStdString());
    // The engine's lines name the copy it is given.
    Log::write(io::log::Normal, "%1 is loaded as read into %2 (backup copy: %3)", narrow(file), round.loaded.path(),
               narrow(round.backup.isEmpty() ? QStringLiteral("none") : round.backup));
    return true;
}
