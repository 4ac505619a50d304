/*
 * Sends the handheld's database back to it over a forwarded socket link as a chain of steps. run()
 * emits changeStep, which the constructor wires to handleChangeStep; each step either acts on the
 * link or emits the next step. The handheld's answers reach onSocketServiceData, which picks the
 * next step from the current m_state. Every handler shares m_ended, so once a run has reported its
 * end, later link events are dropped. setup() must come before run(), or run() does nothing.
 */
#include "UploadFileService.h"

#include <FolderRoot.h>

#include <fcntl.h>

#include "AdbService.h"
#include "HandheldLink.h"
#include "HandheldProtocol.h"
#include "SocketService.h"

#include "log.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
using Log = io::log::writer<UploadFileService>;
} // namespace

UploadFileService::UploadFileService(QObject* parent)
    : QObject(parent), m_socketService(new SocketService(this)), m_adbService(new AdbService(this)) {
    // Registered under these names so that signals carrying the enums can be delivered through a
    // queued connection.
    qRegisterMetaType<UploadFileState::Type>("UploadFileState::Type");
    qRegisterMetaType<UploadFileErr::Type>("UploadFileErr::Type");
    connect(this, SIGNAL(changeStep(UploadFileState::Type)), this, SLOT(handleChangeStep(UploadFileState::Type)));
    connect(m_socketService, &SocketService::connected, this, &UploadFileService::onSocketServiceConnected,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::disconnected, this, &UploadFileService::onSocketServiceDisconnected,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::error, this, &UploadFileService::onSocketServiceError,
            Qt::DirectConnection);
    // Queued, unlike the other link signals: answers are handled from the event loop after
    // SocketService's emitting code has returned, while connects, errors and send failures are
    // handled at once.
    connect(m_socketService, &SocketService::dataAvailable, this, &UploadFileService::onSocketServiceData,
            Qt::QueuedConnection);
    connect(m_socketService, &SocketService::sendFailed, this, &UploadFileService::onSocketServiceSendFailed,
            Qt::DirectConnection);
}

// The upload type is ignored; Database is its only value.
void UploadFileService::setup(Record record, UploadFileType::Type) {
    m_record = record;
    m_ready = true;
}

void UploadFileService::run() {
    if (!m_ready)
        return;
    // Clearing the end flag and the last failure lets a reused service report one end again.
    m_ended = false;
    m_failure.clear();
    emit changeStep(UploadFileState::OpenLink);
}

int UploadFileService::confirmTimeoutFor(qint64 bytes) const {
    // This is the whole MiB count times the per-MiB wait, plus one more MiB's wait for any
    // remainder, with the minimum as a floor. With the defaults, 3.5 MiB gives 3*10000+10000 =
    // 40000 ms, raised to 300000; 100 MiB gives 1000000 ms. Zero bytes gives the minimum.
    const qint64 scaled = bytes / (1024 * 1024) * m_confirmMsPerMiB + (bytes % (1024 * 1024) ? m_confirmMsPerMiB : 0);
    return static_cast<int>(
        std::min<qint64>(std::max<qint64>(m_minConfirmTimeoutMs, scaled), std::numeric_limits<int>::max()));
}

void UploadFileService::endWithError(UploadFileErr::Type code) {
    // The flag is set before emitting, so link events that follow the error are ignored.
    m_ended = true;
    emit error(code);
}

void UploadFileService::handleChangeStep(UploadFileState::Type state) {
    m_state = state;
    switch (state) {
    case UploadFileState::OpenLink:
        openLink();
        break;
    case UploadFileState::LinkOpened:
        emit changeStep(UploadFileState::Identify);
        break;
    case UploadFileState::Unused:
        // Reports both the error and the connection problem.
        endWithError(UploadFileErr::Unused);
        emit problemConnectionDevice();
        break;
    case UploadFileState::Identify:
        m_socketService->sendData(HandheldProtocol::kIdentify, true);
        break;
    case UploadFileState::Identified:
        emit changeStep(UploadFileState::Announce);
        break;
    case UploadFileState::WrongDevice:
        endWithError(UploadFileErr::WrongDevice);
        break;
    case UploadFileState::Announce:
        announce();
        break;
    case UploadFileState::Accepted:
        emit changeStep(UploadFileState::SendFile);
        break;
    case UploadFileState::NotAccepted:
        endWithError(UploadFileErr::NotAccepted);
        break;
    case UploadFileState::SendFile:
        sendFile();
        break;
    case UploadFileState::Finish:
        finishLogicProcess();
        break;
    case UploadFileState::NotConfirmed:
        endWithError(UploadFileErr::NotConfirmed);
        break;
    case UploadFileState::Idle:
        break;
    }
}

void UploadFileService::openLink() {
    const int result = HandheldLink::open(*m_socketService, *m_adbService, m_record);
    // On success nothing is emitted here: SocketService's connected signal moves the run on to
    // LinkOpened. On failure only problemConnectionDevice is sent, with no error().
    if (result != 0) {
        Log::write(io::log::Err, "Forward of device %1 failed (%2)", m_record.serial.toStdString(), result);
        m_ended = true;
        emit problemConnectionDevice();
    }
}

bool UploadFileService::openDatabase(QFile& file, QString* failure) const {
    const QString database = QString::fromLatin1(HandheldProtocol::kDatabaseFileName);
    QString name;
    const FolderRoot folder = FolderRoot::anchorOf(
        m_databaseFolder.isEmpty() ? database : m_databaseFolder + QLatin1Char('/') + database, &name, failure);
    UniqueFd fd = folder.isValid() ? folder.openFile(name, O_RDONLY, failure) : UniqueFd();
    if (!fd)
        return false;
    // If QFile cannot take the descriptor, it stays owned by fd and is closed when fd goes out of
    // scope.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *failure = file.errorString();
        return false;
    }
    // QFile now closes the descriptor, so fd gives it up and does not close it a second time.
    fd.release();
    return true;
}

void UploadFileService::announce() {
    QFile file;
    QString refused;
    if (!openDatabase(file, &refused)) {
        // Nothing has been asked of the handheld: the upload ends here rather
        // than waiting for an answer that cannot come.
        Log::write(io::log::Err, "Cannot read %1: %2", std::string(HandheldProtocol::kDatabaseFileName),
                   refused.toStdString());
        emit changeStep(UploadFileState::NotAccepted);
        return;
    }
    // The announcement carries the file size; the handheld's accept or refusal is read in the
    // Announce case of onSocketServiceData.
    m_socketService->sendData(HandheldProtocol::uploadAnnouncement(file.size()), true);
}

void UploadFileService::sendFile() {
    // Streamed from the file: the database is never held whole in memory.
    auto file = std::make_unique<QFile>();
    QString refused;
    // The file is opened again here, so both the sent size and the confirmation wait come from
    // this opening.
    if (!openDatabase(*file, &refused)) {
        Log::write(io::log::Err, "Cannot read %1: %2", std::string(HandheldProtocol::kDatabaseFileName),
                   refused.toStdString());
        emit changeStep(UploadFileState::NotConfirmed);
        return;
    }
    const qint64 size = file->size();
    const int timeoutMs = confirmTimeoutFor(size);
    Log::write(io::log::Normal,
               "Sending %1 bytes; waiting up to %2 s for the confirmation once the handheld has taken them", size,
               timeoutMs / 1000);
    // The socket service takes the file and reads it as it sends; the wait for the stored-word
    // answer begins once the handheld has taken the last byte.
    m_socketService->sendStream(std::move(file), true, timeoutMs);
}

void UploadFileService::finishLogicProcess() {
    // The release word goes out before the link is dropped, and m_ended is set before finished()
    // so that the disconnect's after-effects report nothing.
    m_socketService->sendData(HandheldProtocol::kRelease, false);
    m_socketService->disconnect();
    m_state = UploadFileState::Idle;
    m_ended = true;
    emit finished();
}

void UploadFileService::onSocketServiceConnected() {
    // A connect that comes after the run has ended, or outside the link-opening step, does not
    // restart the chain.
    if (m_ended || m_state != UploadFileState::OpenLink)
        return;
    emit changeStep(UploadFileState::LinkOpened);
}

void UploadFileService::onSocketServiceDisconnected() {
    // Forwarded ports are removed on every disconnect, whether the run ended normally or not.
    m_adbService->removeAllForwardedDevice();
}

void UploadFileService::onSocketServiceError() {
    m_adbService->removeAllForwardedDevice();
    // The forwards are removed even after the end, but only the first failure of a run is
    // reported.
    if (m_ended) {
        Log::write(io::log::Normal, "Link failure after the end of the upload ignored");
        return;
    }
    m_ended = true;
    m_failure = m_socketService->failure();
    emit error(UploadFileErr::Link);
    emit problemConnectionDevice();
}

void UploadFileService::onSocketServiceSendFailed() {
    // The file could not be read to its end: the handheld has not got it, and the
    // link closes next, so that it cannot take a part of it for the whole.
    if (m_ended || m_state != UploadFileState::SendFile)
        return;
    emit changeStep(UploadFileState::NotConfirmed);
}

void UploadFileService::onSocketServiceData(QByteArray data) {
    if (m_ended)
        return;
    switch (m_state) {
    case UploadFileState::Identify: {
        // Any answer other than the identity word means the wrong device. Otherwise the serial it
        // carries must match the record's serial or app serial.
        if (!HandheldProtocol::isWord(data, HandheldProtocol::kIdentity)) {
            emit changeStep(UploadFileState::WrongDevice);
            return;
        }
        const QString serial = HandheldProtocol::identitySerial(data);
        const bool expected = HandheldProtocol::isExpectedHandheld(serial, m_record.serial, m_record.appSerial);
        if (!expected)
            Log::write(io::log::Err, "Unexpected device %1 (expected %2)", serial.toStdString(),
                       m_record.serial.toStdString());
        emit changeStep(expected ? UploadFileState::Identified : UploadFileState::WrongDevice);
        return;
    }
    case UploadFileState::Announce:
        emit changeStep(HandheldProtocol::isWord(data, HandheldProtocol::kUploadAccepted)
                            ? UploadFileState::Accepted
                            : UploadFileState::NotAccepted);
        return;
    case UploadFileState::SendFile:
        emit changeStep(HandheldProtocol::isWord(data, HandheldProtocol::kUploadStored)
                            ? UploadFileState::Finish
                            : UploadFileState::NotConfirmed);
        return;
    // Answers that arrive in any other step have no meaning and are dropped.
    default:
        return;
    }
}
