/*
 * Runs LISTDEVICE as a chain of steps. Each step emits changeStep, which handleChangeStep receives
 * to call the next one. With no records it writes an empty list. Otherwise it checks the target
 * path, creates the file if nothing is there, opens it through OfficeListFile, writes one line per
 * record and commits. Every failure ends in fail(1) through ListFileError or WriterError. m_ended
 * makes any later step do nothing. A file made here is removed again when the list cannot then be
 * opened.
 */
#include "ListDeviceLogic.h"

#include "LineFileWriter.h"
#include "LogicErrorTexts.h"
#include "OfficeListFile.h"

#include "fs_error.h"
#include "log.h"

#include <FolderRoot.h>
#include <FolderSharing.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using Log = io::log::writer<ListDeviceLogic>;
// Width of the identifier column in a device line.
constexpr int kIdentifierWidth = 8;

void createEmptyFile(const std::string& path) {
    // errno is cleared so that a failure's errno comes from this open and not from an earlier
    // call.
    errno = 0;
    // Made as its folder shares what is made there.
    QFile file(QString::fromStdString(path));
    QString refused;
    if (!FolderSharing::open(file, QIODevice::WriteOnly | QIODevice::Truncate, &refused)) {
        // errno is saved before strings are built, because that work may change it. It is restored
        // just before the throw.
        const int error = errno;
        // A missing folder says enough; anything else in the way is named.
        const std::string why =
            error == ENOENT || refused.isEmpty() ? std::string() : " (" + refused.toStdString() + ")";
        errno = error;
        throw fs::error("fs::file::create : [" + path + "]" + why);
    }
    // The file only has to exist, so it is closed empty.
    file.close();
}
// Removes the file at `path` while it is still the empty regular file of this
// account's that createEmptyFile made.
void removeEmptyFile(const QString& path) {
    QString name;
    const FolderRoot folder = FolderRoot::anchorOf(path, &name);
    struct stat seen {};
    // The file is removed only when every check holds: a valid anchor, a successful stat, a
    // regular file, size 0 and owned by the effective user. Anything else at that name is left in
    // place.
    if (folder.isValid() && folder.statOf(name, &seen) && S_ISREG(seen.st_mode) && seen.st_size == 0 &&
        seen.st_uid == ::geteuid())
        folder.remove(name);
}
} // namespace

ListDeviceLogic::ListDeviceLogic(ListDevice command, QList<Record> records, QObject* parent)
    : QObject(nullptr), m_command(std::move(command)), m_records(std::move(records)) {
    // The parent argument is ignored, and the object is made without a Qt parent.
    Q_UNUSED(parent)
    qRegisterMetaType<ListDeviceState::Type>("ListDeviceState::Type");
    connect(this, SIGNAL(changeStep(ListDeviceState::Type)), this, SLOT(handleChangeStep(ListDeviceState::Type)));
}

ListDeviceLogic::~ListDeviceLogic() = default;

void ListDeviceLogic::run() {
    emit changeStep(ListDeviceState::CheckDevicesList);
}

void ListDeviceLogic::handleChangeStep(ListDeviceState::Type step) {
    // Once finished or failed, every further step is ignored.
    if (m_ended)
        return;
    switch (step) {
    case ListDeviceState::CheckDevicesList:
        m_step = step;
        checkDevicesList();
        break;
    case ListDeviceState::BuildEmptyFileList:
        m_step = step;
        buildEmptyFileList();
        break;
    case ListDeviceState::CheckListFile:
        m_step = step;
        checkListFile();
        break;
    case ListDeviceState::ListFileError:
    case ListDeviceState::WriterError:
        m_step = step;
        fail(1);
        break;
    case ListDeviceState::BuildList:
        m_step = step;
        buildList();
        break;
    case ListDeviceState::Finished:
        m_step = step;
        finishLogicProcess();
        break;
    // State 0 and unknown values do nothing.
    default:
        break;
    }
}

QString ListDeviceLogic::deviceLine(const Record& record) {
    // The application serial is preferred. A longer identifier keeps its last 8 characters, so
    // "ABCDEFGHIJ" becomes "CDEFGHIJ", and a shorter one is padded with spaces. The line is 8 + 8
    // + 16 = 32 characters, for example "R58M1" + 11 spaces + 16 zeros.
    QString identifier = record.appSerial.isEmpty() ? record.serial : record.appSerial;
    if (identifier.size() > kIdentifierWidth)
        identifier = identifier.right(kIdentifierWidth);
    return identifier.leftJustified(kIdentifierWidth, ' ') + QString(8, ' ') + QString(16, '0');
}

QString ListDeviceLogic::errorToString(int code) {
    return LogicErrorTexts::listDevice(code);
}

void ListDeviceLogic::checkDevicesList() {
    // With no records, the path checks of CheckListFile are skipped.
    emit changeStep(m_records.isEmpty() ? ListDeviceState::BuildEmptyFileList : ListDeviceState::CheckListFile);
}

void ListDeviceLogic::buildEmptyFileList() {
    // An empty list replaces yesterday's, whole.
    m_listFile = std::make_unique<OfficeListFile>(m_command.file, m_command.encoding);
    // Opening and then committing with no lines gives the empty list. Either failure leads to
    // WriterError.
    if (!m_listFile->open() || !m_listFile->commit()) {
        // The NUL check here only adds a log line to explain the failure.
        if (m_command.file.contains(QChar(0)))
            Log::write(io::log::Critical, "Error file path holds a NUL character.");
        emit changeStep(ListDeviceState::WriterError);
        return;
    }
    emit changeStep(ListDeviceState::Finished);
}

void ListDeviceLogic::checkListFile() {
    // The UTF-8 form is used for the empty check and by createEmptyFile.
    const std::string path = m_command.file.toUtf8().toStdString();
    if (path.empty()) {
        Log::write(io::log::Critical, "Error file path is empty.");
        emit changeStep(ListDeviceState::ListFileError);
        return;
    }
    // A name cut at its NUL would be another file.
    if (m_command.file.contains(QChar(0))) {
        Log::write(io::log::Critical, "Error file path holds a NUL character.");
        emit changeStep(ListDeviceState::ListFileError);
        return;
    }
    // A device or a named pipe is never opened (a pipe would never end) nor replaced.
    const QFileInfo info(m_command.file);
    LineFileWriter target(m_command.file);
    // A directory skips checkTarget. It is neither a file nor a link, so it goes on to
    // createEmptyFile below.
    if (!info.isDir() && !target.checkTarget()) {
        Log::write(io::log::Critical, "Error writing file : [%1]", target.failure().toStdString());
        emit changeStep(ListDeviceState::ListFileError);
        return;
    }
    bool made = false;
    try {
        // A link there is replaced by the list, never followed: nothing to make first.
        if (!info.isFile() && !info.isSymLink()) {
            createEmptyFile(path);
            made = true;
        }
    } catch (const fs::error& failure) {
        Log::write(io::log::Critical, "Error creating file : [%1]", std::string(failure.what()));
        emit changeStep(ListDeviceState::ListFileError);
        return;
    }
    m_listFile = std::make_unique<OfficeListFile>(m_command.file, m_command.encoding);
    if (!m_listFile->open()) {
        // A list refused before its first line leaves no file behind, not even
        // the empty one made for it here.
        if (made)
            removeEmptyFile(m_command.file);
        emit changeStep(ListDeviceState::ListFileError);
        return;
    }
    emit changeStep(ListDeviceState::BuildList);
}

void ListDeviceLogic::buildList() {
    // Guards against reaching this step without an open list file.
    if (!m_listFile || !m_listFile->isOpen()) {
        emit changeStep(ListDeviceState::WriterError);
        return;
    }
    try {
        // std::as_const keeps the loop from detaching the shared QList.
        for (const Record& record : std::as_const(m_records))
            m_listFile->putLine(deviceLine(record));
    } catch (const std::exception& failure) {
        // A list cut short must not be reported as written.
        Log::write(io::log::Critical, "Error writing file : [%1]", std::string(failure.what()));
        m_listFile->abandon();
        emit changeStep(ListDeviceState::WriterError);
        return;
    }
    if (!m_listFile->commit()) {
        emit changeStep(ListDeviceState::WriterError);
        return;
    }
    emit changeStep(ListDeviceState::Finished);
}

void ListDeviceLogic::finishLogicProcess() {
    // m_ended is set before the signal, so a step emitted from a receiver is ignored.
    m_ended = true;
    emit finished(&m_command);
}

void ListDeviceLogic::fail(int code) {
    // Every failure reaches here with code 1, from ListFileError or WriterError.
    m_ended = true;
    emit error(code);
}
