#include "DownloadFileService.h"

#include "FileWrites.h"

#include "AdbService.h"
#include "HandheldLink.h"
#include "HandheldProtocol.h"
#include "SocketService.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
using Log = io::log::writer<DownloadFileService>;
} // namespace

DownloadFileService::DownloadFileService(QObject* parent)
    : QObject(parent), m_socketService(new SocketService(this)), m_adbService(new AdbService(this)) {
    qRegisterMetaType<DownloadFileState::Type>("DownloadFileState::Type");
    qRegisterMetaType<DownloadFileErr::Type>("DownloadFileErr::Type");
    connect(this, SIGNAL(changeStep(DownloadFileState::Type)), this, SLOT(handleChangeStep(DownloadFileState::Type)));
    connect(m_socketService, &SocketService::connected, this, &DownloadFileService::onSocketServiceConnected,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::disconnected, this, &DownloadFileService::onSocketServiceDisconnected,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::error, this, &DownloadFileService::onSocketServiceError,
            Qt::DirectConnection);
    connect(m_socketService, &SocketService::dataAvailable, this, &DownloadFileService::onSocketServiceData,
            Qt::QueuedConnection);
}

void DownloadFileService::setup(Record record, DownloadFileType::Type) {
    m_record = record;
    m_ready = true;
}

void DownloadFileService::run() {
    if (!m_ready)
        return;
    m_ended = false;
    ++m_runs;
    m_backupCopy.clear();
    m_fileName.clear();
    m_fileSize = 0;
    emit changeStep(DownloadFileState::OpenLink);
}

void DownloadFileService::endWithError(DownloadFileErr::Type code) {
    m_ended = true;
    emit error(code);
}

void DownloadFileService::handleChangeStep(DownloadFileState::Type state) {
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
        // The database's bytes are held by the delivery that brought them until
        // it returns: the backup, and all that the owner does once the download
        // has finished (the engine, the upload), go on from the event loop, with
        // those bytes released.
        QMetaObject::invokeMethod(
            this,
            [this, run = m_runs] {
                if (!m_ended && run == m_runs && m_state == DownloadFileState::FileWritten)
                    emit changeStep(DownloadFileState::Backup);
            },
            Qt::QueuedConnection);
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
    case DownloadFileState::LinkFailed:
    case DownloadFileState::Idle:
        break;
    }
}

void DownloadFileService::openLink() {
    const int result = HandheldLink::open(*m_socketService, *m_adbService, m_record);
    if (result != 0) {
        Log::write(io::log::Err, "Forward of device %1 failed (%2)", m_record.serial.toStdString(), result);
        m_ended = true;
        emit problemConnectionDevice();
    }
}

void DownloadFileService::sendDownloadDBCommand() {
    m_socketService->switchToFilesMode(m_fileSize);
    m_socketService->sendData(HandheldProtocol::kDownload, true);
}

void DownloadFileService::finishLogicProcess() {
    m_socketService->sendData(HandheldProtocol::kRelease, false);
    m_socketService->disconnect();
    m_state = DownloadFileState::Idle;
    m_ended = true;
    emit finished();
}

bool DownloadFileService::storeDatabase(const QByteArray& bytes) {
    // Written beside its final place and renamed over it only once complete, so
    // a failure leaves the previous file whole, never a part of the new one.
    // Unbuffered: every write meets the disk here, where its failure is heard.
    QSaveFile file(QString::fromLatin1(HandheldProtocol::kDatabaseFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Log::write(io::log::Err, "Cannot write %1: %2", std::string(HandheldProtocol::kDatabaseFileName),
                   FileWrites::reason(file).toStdString());
        return false;
    }
    QString refused = FileWrites::writeAll(file, bytes);
    if (refused.isEmpty() && !file.commit())
        refused = FileWrites::reason(file);
    if (!refused.isEmpty()) {
        Log::write(io::log::Err, "Cannot write %1: %2", std::string(HandheldProtocol::kDatabaseFileName),
                   refused.toStdString());
        file.cancelWriting();
        return false;
    }
    return true;
}

QString DownloadFileService::backupFolderName(const QString& serial) {
    return BackupPlace::serialFolder(serial);
}

void DownloadFileService::makeBackup() {
    if (m_backupPlace.hasCopyOfThisMinute(m_record.serial)) {
        emit changeStep(DownloadFileState::Finish);
        return;
    }
    QString failure;
    const QString copy =
        m_backupPlace.keep(m_record.serial, QString::fromLatin1(HandheldProtocol::kDatabaseFileName),
                           QString::fromLatin1(HandheldProtocol::kDatabaseFileName), QString(), &failure);
    if (copy.isEmpty()) {
        Log::write(io::log::Err, "No backup of the database: %1", failure.toStdString());
        emit changeStep(DownloadFileState::BackupFailed);
        return;
    }
    m_backupCopy = copy;
    emit changeStep(DownloadFileState::Finish);
}

void DownloadFileService::onSocketServiceConnected() {
    if (m_ended || m_state != DownloadFileState::OpenLink)
        return;
    emit changeStep(DownloadFileState::LinkOpened);
}

void DownloadFileService::onSocketServiceDisconnected() {
    m_adbService->removeAllForwardedDevice();
}

void DownloadFileService::onSocketServiceError() {
    m_adbService->removeAllForwardedDevice();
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
    case DownloadFileState::Download: {
        if (HandheldProtocol::isWord(data, HandheldProtocol::kDownloadError)) {
            emit changeStep(DownloadFileState::Refused);
            return;
        }
        // The file is always "sorbenne.db" of the program folder: the announced
        // name is the handheld's, and must not choose a path here.
        if (m_fileName != QLatin1String(HandheldProtocol::kDatabaseFileName))
            Log::write(io::log::Warn, "Device announced the database as \"%1\"; stored as %2", m_fileName.toStdString(),
                       std::string(HandheldProtocol::kDatabaseFileName));
        if (!storeDatabase(data)) {
            emit changeStep(DownloadFileState::BackupFailed);
            return;
        }
        emit changeStep(DownloadFileState::FileWritten);
        return;
    }
    default:
        return;
    }
}
