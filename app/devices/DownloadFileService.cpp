/*
 * Drives one handheld download as a chain of steps, in which each changeStep emission reaches
 * handleChangeStep. That handler either sends the next request or turns a result step straight
 * into the next step. The socket service's data and stored blocks arrive through the event loop
 * and are matched against m_state, so a reply advances the chain only in the step that asked for
 * it. The database is written into a SharedSaveFile as it arrives and committed over the
 * destination only when whole, after which a dated backup is kept. m_ended marks that the run has
 * reported its end, so later link events are ignored.
 */
#include "DownloadFileService.h"

#include "AdbService.h"
#include "FileWrites.h"
#include "HandheldLink.h"
#include "HandheldProtocol.h"
#include "SocketService.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SharedSaveFile.h>

namespace {
using Log = io::log::writer<DownloadFileService>;
} // namespace

DownloadFileService::DownloadFileService(QObject* parent)
    : QObject(parent), m_socketService(new SocketService(this)), m_adbService(new AdbService(this)) {
    // Registered so these enums can travel through queued connections.
    qRegisterMetaType<DownloadFileState::Type>("DownloadFileState::Type");
    qRegisterMetaType<DownloadFileErr::Type>("DownloadFileErr::Type");
    // Each step emitted here leads to handleChangeStep, and result steps emit the next one from
    // inside it, so LinkOpened runs on into Identify within the same call.
    connect(this, SIGNAL(changeStep(DownloadFileState::Type)), this, SLOT(handleChangeStep(DownloadFileState::Type)));
    connect(m_socketService, &SocketService::connected, this, &DownloadFileService::onSocketServiceConnected,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::disconnected, this, &DownloadFileService::onSocketServiceDisconnected,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::error, this, &DownloadFileService::onSocketServiceError,
            Qt::DirectConnection);
    // Data and stored blocks are queued, so they are handled from the event loop once the current
    // step has returned.
    connect(m_socketService, &SocketService::dataAvailable, this, &DownloadFileService::onSocketServiceData,
            Qt::QueuedConnection);
    connect(m_socketService, &SocketService::blockStored, this, &DownloadFileService::onSocketServiceBlockStored,
            Qt::QueuedConnection);
}

DownloadFileService::~DownloadFileService() = default;

// The type is ignored and only the database is downloaded; run does nothing until setup has been
// called.
void DownloadFileService::setup(Record record, DownloadFileType::Type) {
    m_record = record;
    m_ready = true;
}

void DownloadFileService::run() {
    if (!m_ready)
        return;
    m_ended = false;
    // Drops a temporary file that a previous run may have left, before the per-run results are
    // cleared.
    discardDownload();
    m_backupCopy.clear();
    m_localFailure.clear();
    m_fileName.clear();
    m_fileSize = 0;
    emit changeStep(DownloadFileState::OpenLink);
}

void DownloadFileService::endWithError(DownloadFileErr::Type code) {
    // Marked ended before the signal, so link events that the slots cause are ignored.
    m_ended = true;
    discardDownload();
    emit error(code);
}

void DownloadFileService::handleChangeStep(DownloadFileState::Type state) {
    // Stored before acting, so replies are matched against the step that asked for them.
    m_state = state;
    switch (state) {
    case DownloadFileState::OpenLink:
        openLink();
        break;
    case DownloadFileState::LinkOpened:
        emit changeStep(DownloadFileState::Identify);
        break;
    case DownloadFileState::Unused:
        endWithError(DownloadFileErr::Unused);
        break;
    case DownloadFileState::Identify:
        m_socketService->sendData(HandheldProtocol::kIdentify, true);
        break;
    case DownloadFileState::Identified:
        emit changeStep(DownloadFileState::AskInfo);
        break;
    case DownloadFileState::WrongDevice:
        endWithError(DownloadFileErr::WrongDevice);
        break;
    case DownloadFileState::AskInfo:
        m_socketService->sendData(HandheldProtocol::kDatabaseInfo, true);
        break;
    case DownloadFileState::InfoKnown:
        emit changeStep(DownloadFileState::Download);
        break;
    case DownloadFileState::NoInfo:
        endWithError(DownloadFileErr::NoInfo);
        break;
    case DownloadFileState::Download:
        sendDownloadDBCommand();
        break;
    case DownloadFileState::FileWritten:
        emit changeStep(DownloadFileState::Backup);
        break;
    case DownloadFileState::Refused:
        endWithError(DownloadFileErr::Refused);
        break;
    case DownloadFileState::Backup:
        makeBackup();
        break;
    case DownloadFileState::Finish:
        finishLogicProcess();
        break;
    case DownloadFileState::BackupFailed:
        endWithError(DownloadFileErr::LocalFile);
        break;
    // LinkFailed only records the state, because onSocketServiceError reports the error itself.
    case DownloadFileState::LinkFailed:
    case DownloadFileState::Idle:
        break;
    }
}

void DownloadFileService::openLink() {
    const int result = HandheldLink::open(*m_socketService, *m_adbService, m_record);
    // A non-zero result ends the run with problemConnectionDevice alone; otherwise the run waits
    // for the socket's connected signal.
    if (result != 0) {
        Log::write(io::log::Err, "Forward of device %1 failed (%2)", m_record.serial.toStdString(), result);
        m_ended = true;
        emit problemConnectionDevice();
    }
}

void DownloadFileService::sendDownloadDBCommand() {
    // openDownload always leaves m_download set, even when its file could not be opened, so the
    // file can be handed over here before the request is sent.
    openDownload();
    m_socketService->switchToFilesMode(m_fileSize, &m_download->file());
    m_socketService->sendData(HandheldProtocol::kDownload, true);
}

void DownloadFileService::finishLogicProcess() {
    m_socketService->sendData(HandheldProtocol::kRelease, false);
    m_socketService->disconnect();
    m_state = DownloadFileState::Idle;
    // Ended before finished(), so a later link error is only logged.
    m_ended = true;
    emit finished();
}

QString DownloadFileService::databaseFile() const {
    const QString name = QString::fromLatin1(HandheldProtocol::kDatabaseFileName);
    // Without a database folder the bare name is used, which puts the file in the current folder.
    return m_databaseFolder.isEmpty() ? name : m_databaseFolder + QLatin1Char('/') + name;
}

void DownloadFileService::openDownload() {
    discardDownload();
    m_programCopyRefusal.clear();
    // Only with a database folder: without one, the download itself is the current folder's file,
    // and opening it tells whether it can be written.
    if (!m_databaseFolder.isEmpty()) {
        // A probe, opened only to learn whether the current folder's file may be written, and
        // dropped uncommitted at the end of the block.
        SharedSaveFile programCopy(QString::fromLatin1(HandheldProtocol::kDatabaseFileName));
        if (!programCopy.open()) {
            m_programCopyRefusal = programCopy.reason();
            Log::write(io::log::Err, "Cannot write %1: %2", std::string(HandheldProtocol::kDatabaseFileName),
                       m_programCopyRefusal.toStdString());
        }
    }
    // Every account that shares the program folder replaces it in turn, even
    // another account's file in a sticky folder.
    m_download = std::make_unique<SharedSaveFile>(databaseFile());
    // A file that cannot be opened takes none of the bytes; the block is still
    // received whole, and the failure is told once it is (a refusal comes first).
    // Unbuffered: every write meets the disk as the bytes arrive, where its
    // failure is heard.
    if (!m_download->open())
        Log::write(io::log::Err, "Cannot write %1%2: %3", std::string(HandheldProtocol::kDatabaseFileName),
                   inTemporaryFolder().toStdString(), shownAsWorkFolder(m_download->reason()).toStdString());
}

// Picks the run's one failure text in this order: the current folder's refusal, then the open
// failure's reason for an unopened file, then `failure`, then a generic text for an unopened file,
// and only when nothing else is known, a failed commit. For example, with an opened file, an empty
// `failure` and a commit refused for lack of space, the commit's reason, named with the temporary
// folder, becomes m_localFailure. The file is discarded either way, and the result is true only
// when it was committed.
bool DownloadFileService::commitDownload(const QString& failure) {
    // A file that could not be opened was logged then.
    const bool opened = m_download && m_download->isOpen();
    QString refused = failure;
    // Why the file could not be opened says more than the writes that then had nowhere to go.
    if (!m_programCopyRefusal.isEmpty())
        refused = m_programCopyRefusal;
    else if (!opened && m_download && !m_download->reason().isEmpty())
        refused = m_download->reason();
    else if (!opened && refused.isEmpty())
        refused = QStringLiteral("it could not be opened");
    else if (refused.isEmpty() && !m_download->commit())
        refused = m_download->reason();
    if (!refused.isEmpty()) {
        // The copy the run works on lies in the temporary folder, not in the
        // program folder: a full or refused temporary folder is named as such.
        const QString where = m_programCopyRefusal.isEmpty() ? inTemporaryFolder() : QString();
        // With no temporary folder to name (a program-folder refusal, or none set), the work
        // folder is shown as the current folder; otherwise it is shown by its own path.
        refused = where.isEmpty() ? shownAsProgramFolders(refused) : shownAsWorkFolder(refused);
        // openDownload has already logged open failures and the program-folder refusal.
        if (opened && m_programCopyRefusal.isEmpty())
            Log::write(io::log::Err, "Cannot write %1%2: %3", std::string(HandheldProtocol::kDatabaseFileName),
                       where.toStdString(), refused.toStdString());
        m_localFailure = QStringLiteral("cannot write %1%2: %3")
                             .arg(QString::fromLatin1(HandheldProtocol::kDatabaseFileName), where, refused);
    }
    discardDownload();
    return refused.isEmpty();
}

void DownloadFileService::discardDownload() {
    // An uncommitted file takes its temporary file with it.
    m_download.reset();
}

QString DownloadFileService::shownAsProgramFolders(const QString& text) const {
    // For example, with folder /t/w, the text "cannot write /t/w/db" comes back with every /t/w
    // replaced by the current path.
    if (m_databaseFolder.isEmpty())
        return text;
    QString shown = text;
    return shown.replace(m_databaseFolder, QDir::currentPath());
}

QString DownloadFileService::inTemporaryFolder() const {
    return m_databaseFolder.isEmpty() || m_temporaryFolder.isEmpty()
               ? QString()
               : QStringLiteral(" in the temporary folder %1").arg(m_temporaryFolder);
}

QString DownloadFileService::shownAsWorkFolder(const QString& text) const {
    if (m_databaseFolder.isEmpty())
        return text;
    // The folder reached through a descriptor, named by its own path.
    const QString own = QFileInfo(m_databaseFolder).symLinkTarget();
    QString shown = text;
    return own.isEmpty() ? shown : shown.replace(m_databaseFolder, own);
}

QString DownloadFileService::backupFolderName(const QString& serial) {
    return BackupPlace::serialFolder(serial);
}

void DownloadFileService::makeBackup() {
    // At most one copy is kept per minute: if a copy of this minute is already there, the run ends
    // without a new one and backupCopy() stays empty.
    if (m_backupPlace.hasCopyOfThisMinute(m_record.serial)) {
        emit changeStep(DownloadFileState::Finish);
        return;
    }
    QString failure;
    const QString copy = m_backupPlace.keep(
        m_record.serial, databaseFile(), QString::fromLatin1(HandheldProtocol::kDatabaseFileName), QString(), &failure);
    if (copy.isEmpty()) {
        // The failure names the database by its bare name, then names the folder as the current
        // one.
        failure = shownAsProgramFolders(
            failure.replace(databaseFile(), QString::fromLatin1(HandheldProtocol::kDatabaseFileName)));
        Log::write(io::log::Err, "No backup of the database: %1", failure.toStdString());
        m_localFailure = failure;
        emit changeStep(DownloadFileState::BackupFailed);
        return;
    }
    m_backupCopy = copy;
    emit changeStep(DownloadFileState::Finish);
}

void DownloadFileService::onSocketServiceConnected() {
    // Connected matters only while the link is being opened in a run that is still going.
    if (m_ended || m_state != DownloadFileState::OpenLink)
        return;
    emit changeStep(DownloadFileState::LinkOpened);
}

void DownloadFileService::onSocketServiceDisconnected() {
    // Forwards are removed on any disconnect, whatever the state.
    m_adbService->removeAllForwardedDevice();
}

void DownloadFileService::onSocketServiceError() {
    m_adbService->removeAllForwardedDevice();
    discardDownload();
    // After the end only the cleanup above happens; otherwise the run ends with both error(Link)
    // and problemConnectionDevice().
    if (m_ended) {
        Log::write(io::log::Normal, "Link failure after the end of the download ignored");
        return;
    }
    emit changeStep(DownloadFileState::LinkFailed);
    m_ended = true;
    emit error(DownloadFileErr::Link);
    emit problemConnectionDevice();
}

void DownloadFileService::onSocketServiceData(QByteArray data) {
    Log::write(io::log::Debug, "Receive data from socket (state : %1)", static_cast<int>(m_state));
    if (m_ended)
        return;
    switch (m_state) {
    case DownloadFileState::Identify: {
        // A reply that is not the identity word counts as a wrong device, and so does an identity
        // with an unexpected serial.
        if (!HandheldProtocol::isWord(data, HandheldProtocol::kIdentity)) {
            emit changeStep(DownloadFileState::WrongDevice);
            return;
        }
        const QString serial = HandheldProtocol::identitySerial(data);
        const bool expected = HandheldProtocol::isExpectedHandheld(serial, m_record.serial, m_record.appSerial);
        if (!expected)
            Log::write(io::log::Err, "Unexpected device %1 (expected %2)", serial.toStdString(),
                       m_record.serial.toStdString());
        emit changeStep(expected ? DownloadFileState::Identified : DownloadFileState::WrongDevice);
        return;
    }
    case DownloadFileState::AskInfo: {
        if (!HandheldProtocol::isWord(data, HandheldProtocol::kDatabaseIs)) {
            emit changeStep(DownloadFileState::NoInfo);
            return;
        }
        QByteArray sizeText;
        HandheldProtocol::readDatabaseInfo(data, &m_fileName, &sizeText);
        const int size = HandheldProtocol::announcedSize(sizeText);
        // A zero or negative size ends the run with NoInfo before any download is asked for or any
        // file is opened.
        if (size <= 0) {
            // Nothing is asked of the handheld and nothing is written here.
            Log::write(io::log::Err, "Database size announced by the device refused: \"%1\"",
                       QString::fromUtf8(sizeText.left(64)).toStdString());
            m_fileSize = 0;
            emit changeStep(DownloadFileState::NoInfo);
            return;
        }
        m_fileSize = size;
        emit changeStep(DownloadFileState::InfoKnown);
        return;
    }
    default:
        return;
    }
}

void DownloadFileService::onSocketServiceBlockStored(QByteArray head, QString failure) {
    Log::write(io::log::Debug, "Receive data from socket (state : %1)", static_cast<int>(m_state));
    // Blocks count only while the download step of a running run waits for them.
    if (m_ended || m_state != DownloadFileState::Download)
        return;
    // The handheld's error word ends the run with Refused and keeps no partial file.
    if (HandheldProtocol::isWord(head, HandheldProtocol::kDownloadError)) {
        discardDownload();
        emit changeStep(DownloadFileState::Refused);
        return;
    }
    // The file is always "sorbenne.db" of the program (or work) folder: the announced
    // name is the handheld's, and must not choose a path here.
    if (m_fileName != QLatin1String(HandheldProtocol::kDatabaseFileName))
        Log::write(io::log::Warn, "Device announced the database as \"%1\"; stored as %2", m_fileName.toStdString(),
                   std::string(HandheldProtocol::kDatabaseFileName));
    // Any local failure ends the run through BackupFailed, which is the LocalFile error with
    // localFailure() set.
    if (!commitDownload(failure)) {
        emit changeStep(DownloadFileState::BackupFailed);
        return;
    }
    emit changeStep(DownloadFileState::FileWritten);
}
