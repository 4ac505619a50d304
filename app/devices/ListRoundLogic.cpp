/*
 * Runs LISTROUND for one wired handheld, or for each record in turn with ALL_DEVICES. For each one
 * it downloads the handheld's database into a work folder and starts the engine on it. It then
 * either emits round names and codes (interactive) or adds one office list line per round to the
 * list file. Steps chain through changeStep and handleChangeStep. The download service reports by
 * signal and the engine by callback. The list file is opened in prepare() and committed only in
 * finishLogicProcess(). fail() abandons it, and both ends set m_ended and publish the work folder.
 */
#include "ListRoundLogic.h"

#include "LogicErrorTexts.h"

#include "DownloadFileService.h"
#include "DeviceIdentity.h"
#include "HandheldDatabase.h"
#include "WiredEngine.h"

#include "DemoRound.h"
#include "HandheldKey.h"
#include "OfficeListFile.h"
#include "log.h"

#include <CoreEngine.h>
#include <StringUtils.h>

#include <QDateTime>
#include <QDir>

#include <exception>

namespace {

using Log = io::log::writer<ListRoundLogic>;
using State = ListRoundState;

} // namespace

ListRoundLogic::ListRoundLogic(ListRound command, QList<Record> records, QObject*)
    : QObject(nullptr), m_command(command), m_records(records), m_interactive(command.interactive) {
    m_downloadFileService = new DownloadFileService(this);
    m_engineFactory = WiredEngine::defaultFactory();
    qRegisterMetaType<ListRoundState::Type>("ListRoundState::Type");
    connect(this, SIGNAL(changeStep(ListRoundState::Type)), this, SLOT(handleChangeStep(ListRoundState::Type)));
    // The service's two outcomes map onto the DatabaseReceived and DownloadFailed steps.
    connect(m_downloadFileService, &DownloadFileService::finished, this,
            &ListRoundLogic::on_m_downloadFileService_finished);
    connect(m_downloadFileService, &DownloadFileService::error, this, &ListRoundLogic::on_m_downloadFileService_error);
    connect(m_downloadFileService, &DownloadFileService::problemConnectionDevice, this,
            &ListRoundLogic::onProblemConnection);
}

ListRoundLogic::~ListRoundLogic() {
    Log::write(io::log::Note, "ListRoundLogic::DELETE");
    // m_engine may already be null after checkEmptyList, and deleting null does nothing.
    delete m_engine;
}

void ListRoundLogic::run() {
    emit changeStep(State::Prepare);
}

void ListRoundLogic::finishLogicProcess() {
    // The list reaches the office whole, or the command fails saying why.
    if (!m_interactive && m_listFile && !m_listFile->commit()) {
        fail(3, m_listFile->failure());
        return;
    }
    m_ended = true;
    m_work.publish();
    emit finished(&m_command);
}

QString ListRoundLogic::errorToString(int code) {
    return LogicErrorTexts::listRound(code);
}

QString ListRoundLogic::listLine(const Record& record, const QString& code, long lastChangeDate) {
    // The engine gives 0 for a round without date.
    return OfficeListFile::roundLine(HandheldKey::knownSerial(record), code,
                                     lastChangeDate != 0 ? QDateTime::fromSecsSinceEpoch(lastChangeDate) : QDateTime());
}

void ListRoundLogic::handleChangeStep(ListRoundState::Type state) {
    if (m_ended)
        return;
    switch (state) {
    case State::Prepare:
        m_step = state;
        prepare();
        break;
    case State::NextRecord:
        m_step = state;
        getDevice();
        break;
    case State::DownloadDatabase:
        m_step = state;
        downloadDatabase();
        break;
    case State::DatabaseReceived:
        m_step = state;
        // DatabaseReceived passes straight on to RunCommand.
        emit changeStep(State::RunCommand);
        break;
    case State::DownloadFailed:
        m_step = state;
        // A database that came but could not be kept here says why (a full disk).
        fail(2, m_downloadFileService->localFailure().isEmpty()
                    ? QString()
                    : errorToString(2) + QStringLiteral(" (%1)").arg(m_downloadFileService->localFailure()));
        break;
    case State::RunCommand:
        m_step = state;
        runCommand();
        break;
    case State::RecordDone:
        m_step = state;
        // With ALL_DEVICES the loop goes back to the next record. A single device finishes here.
        emit changeStep(m_allDevices ? State::NextRecord : State::Finish);
        break;
    case State::Finish:
        m_step = state;
        finishLogicProcess();
        break;
    default:
        break;
    }
}

void ListRoundLogic::on_m_downloadFileService_finished() {
    emit changeStep(State::DatabaseReceived);
}

void ListRoundLogic::on_m_downloadFileService_error() {
    emit changeStep(State::DownloadFailed);
}

// A refused port forward comes by this signal alone; the listing ends with its
// download error rather than waiting for an end that never comes.
void ListRoundLogic::onProblemConnection() {
    emit relayProblemConnectionDevice();
    // The step changes only while a download is running. At any other step the problem is only
    // relayed.
    if (m_step == State::DownloadDatabase)
        emit changeStep(State::DownloadFailed);
}

void ListRoundLogic::fail(int code, const QString& text) {
    m_ended = true;
    m_work.publish();
    if (m_listFile)
        m_listFile->abandon();
    // An empty text falls back to the code's own text.
    emit error(code, text.isEmpty() ? errorToString(code) : text);
}

bool ListRoundLogic::prepareListFile() {
    m_listFile = std::make_unique<OfficeListFile>(m_command.file, m_command.encoding);
    return m_listFile->open();
}

void ListRoundLogic::prepare() {
    if (!m_interactive && !prepareListFile()) {
        fail(1, m_listFile->failure());
        return;
    }
    // m_recordIndex starts at -1 so that the first getDevice() takes record 0.
    if (m_command.device == QLatin1String("ALL_DEVICES")) {
        m_allDevices = true;
        m_recordIndex = -1;
        emit changeStep(State::NextRecord);
        return;
    }
    // A device that findWired cannot match fails with code 0 before anything is downloaded.
    const int index = DeviceIdentity::findWired(m_records, m_command.device);
    if (index < 0) {
        fail(0);
        return;
    }
    m_record = m_records.at(index);
    emit changeStep(State::DownloadDatabase);
}

void ListRoundLogic::getDevice() {
    // Example with two records: -1 becomes 0, then 1, then 2, which is not below the size, so
    // Finish follows. With no records it finishes at once and commits an empty list.
    ++m_recordIndex;
    if (m_recordIndex < m_records.size()) {
        m_record = m_records.at(m_recordIndex);
        emit changeStep(State::DownloadDatabase);
    } else {
        emit changeStep(State::Finish);
    }
}

void ListRoundLogic::downloadDatabase() {
    QString failure;
    // The work folder is prepared again for every record's download.
    if (!m_work.prepare(&failure)) {
        Log::write(io::log::Err, "No folder to work on the database in: %1", failure.toStdString());
        fail(2, errorToString(2) + QStringLiteral(" (%1)").arg(failure));
        return;
    }
    m_downloadFileService->setDatabaseFolder(m_work.reachedFolder(), m_work.temporaryFolder());
    m_downloadFileService->setup(m_record, DownloadFileType::Database);
    m_downloadFileService->run();
}

void ListRoundLogic::runCommand() {
    // The program folder keeps the engine's temporary folder, as the engine made
    // it there while it worked on the program folder's database; the listing
    // does not need it.
    const std::string temp = engine::CoreEngine::tempFolderProblem(QDir::currentPath().toUtf8().toStdString());
    // A temporary folder problem is only logged, and the listing goes on.
    if (!temp.empty())
        Log::write(io::log::Err, "%1", temp);
    QString failure;
    // onCoreLoaded runs as the callback once the engine has loaded. A failed start ends the
    // command with error 3.
    if (!WiredEngine::start(
            m_engine, m_engineFactory, m_work.folder(), [this] { onCoreLoaded(); }, failure))
        fail(3);
}

void ListRoundLogic::onCoreLoaded() {
    Log::write(io::log::Note, "ListRoundLogic::STARTED");
    try {
        // Any exception from the engine below ends the command with error 3.
        const std::vector<engine::RoundModel*> rounds = m_engine->getRoundsList();
        // The engine lists nothing from a database it cannot open, which would
        // read as a handheld without rounds: the file is looked at on its own,
        // once the engine has let go of it.
        if (rounds.empty()) {
            // The call is queued, so the engine is deleted only after this callback has returned.
            QMetaObject::invokeMethod(this, &ListRoundLogic::checkEmptyList, Qt::QueuedConnection);
            return;
        }
        if (m_interactive) {
            QStringList names;
            QStringList codes;
            for (engine::RoundModel* round : rounds) {
                // Null round entries are skipped in both branches.
                if (!round)
                    continue;
                names << QString::fromUtf8(StringUtils::to_string(round->getName()).c_str());
                codes << QString::fromUtf8(StringUtils::to_string(round->getCode()).c_str());
            }
            emit listComplete(names, codes, false);
        } else {
            for (engine::RoundModel* round : rounds) {
                if (!round)
                    continue;
                const QString code = WiredEngine::fromWide(round->getCode());
                // Demo rounds are kept out of the list file only. The interactive list still shows
                // them.
                if (DemoRound::hiddenFromList(code))
                    continue;
                // m_listFile is set here, because a non-interactive run opened it in prepare().
                m_listFile->putLine(listLine(m_record, code, round->getLastChangeDate()));
            }
        }
    } catch (const std::exception& e) {
        Log::write(io::log::Critical, std::string("ListRoundLogic: ") + e.what());
        Log::write(io::log::Note, "ListRoundLogic::FINISHED");
        fail(3);
        return;
    }
    Log::write(io::log::Note, "ListRoundLogic::FINISHED");
    emit changeStep(State::RecordDone);
}

void ListRoundLogic::checkEmptyList() {
    // The command may have ended while this call waited in the queue.
    if (m_ended)
        return;
    // The engine's connection holds the file for itself alone (its locking mode
    // is exclusive): a second one could not read it while the engine lives.
    delete m_engine;
    m_engine = nullptr;
    const HandheldDatabase::Check check = HandheldDatabase::check(m_work.file());
    // An unreadable file is a download failure (code 2). A readable one has no rounds, so the
    // record ends without lines.
    if (!check.readable) {
        Log::write(io::log::Critical, "Database of device %1 cannot be read: %2", m_record.serial.toStdString(),
                   m_work.asProgramFolders(check.problem).toStdString());
        Log::write(io::log::Note, "ListRoundLogic::FINISHED");
        fail(2);
        return;
    }
    // The interactive caller still gets its answer: an empty list.
    if (m_interactive)
        emit listComplete(QStringList(), QStringList(), false);
    Log::write(io::log::Note, "ListRoundLogic::FINISHED");
    emit changeStep(State::RecordDone);
}
