#include "ProcessLog.h"

#include "ProcessorLog.h"

#include "FolderRoot.h"
#include "FolderMend.h"
#include "FolderSharing.h"

#include <LogInitializer.h>

#include <QDir>
#include <QFile>

#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Log = ProcessorLog;

namespace {
std::vector<std::function<void()>>& writersAfterStart() {
    static std::vector<std::function<void()>> writers;
    return writers;
}

// A "logs" an older version made open to all without the sticky bit lets any
// account remove or replace the log of another: its owner's run (or root's)
// makes it sticky, another account's names it. What to tell of it; empty when
// nothing.
QString madeSticky(const FolderRoot& logs) {
    struct stat seen {};
    if (::fstat(logs.fd(), &seen) != 0 || !(seen.st_mode & S_IWOTH) || (seen.st_mode & S_ISVTX))
        return QString();
    const uid_t self = ::geteuid();
    if ((self == seen.st_uid || self == 0) && ::fchmod(logs.fd(), (seen.st_mode & 07777) | S_ISVTX) == 0)
        return QStringLiteral("%1 was open to all without the sticky bit: made sticky").arg(logs.path());
    return QStringLiteral("%1 is open to all without the sticky bit: any account may remove or replace the process "
                          "log in it; %2")
        .arg(logs.path(), FolderMend::sticky(logs.path()));
}

// The log this process has started; the actions of a tools or diagnostic session
// add to it, so that no action's lines (a removal's, say) are lost to the next.
std::string& startedLog() {
    static std::string name;
    return name;
}
} // namespace

QString ProcessLog::pathIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("logs/tessaline.log"));
}

bool ProcessLog::startIn(const QString& folder, QString* failure) {
    const QString logName = folder + "/logs/tessaline.log";
    Log::write(io::log::Debug, "Tessaline log file is %1", logName.toStdString());
    io::log::initializer::m_logFileName = QFile::encodeName(logName).toStdString();
    const bool fresh = startedLog() != io::log::initializer::m_logFileName;

    // Reached from the program folder, nothing followed on the way: "logs" is
    // made so that every account sharing the folder writes it in turn, and a
    // link at the log's own place is removed, never followed.
    QString refused;
    QString removedLink;
    QString unsticky;
    UniqueFd log;
    const FolderRoot root = FolderRoot::open(folder, &refused);
    const FolderRoot logs = root.isValid() ? root.makeFolder(QStringLiteral("logs"), &refused) : FolderRoot();
    if (logs.isValid()) {
        unsticky = madeSticky(logs);
        const QString name = QStringLiteral("logs/tessaline.log");
        struct stat seen {};
        if (fresh && root.statOf(name, &seen) && S_ISLNK(seen.st_mode) && root.remove(name, &refused))
            removedLink = root.shown(name);
        if (refused.isEmpty())
            log = root.openFile(name, O_WRONLY | O_CREAT | (fresh ? O_TRUNC : O_APPEND), &refused);
    }
    if (!log) {
        if (failure)
            *failure =
                QString::fromLocal8Bit(
                    ("io::log::init : cannot open file : [" + io::log::initializer::m_logFileName + "]").c_str()) +
                (refused.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refused)) +
                (unsticky.isEmpty() ? QString() : QStringLiteral("; %1").arg(unsticky));
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const std::string start =
        std::string("----- STARTED AT ") + clock + " -----" + io::log::kFileLineEnd + io::log::kFileLineEnd;
    if (::write(log.get(), start.data(), start.size()) != ssize_t(start.size())) {
        if (failure)
            *failure = QString::fromLocal8Bit(
                ("io::log::init : cannot write file : [" + io::log::initializer::m_logFileName + "]").c_str());
        return false;
    }
    log.reset();
    startedLog() = io::log::initializer::m_logFileName;
    if (!removedLink.isEmpty())
        Log::write(io::log::Warn, "%1 was a symbolic link: removed, never followed, and the log made anew",
                   removedLink.toStdString());
    if (!unsticky.isEmpty())
        Log::write(io::log::Warn, "%1", unsticky.toStdString());
    if (fresh) {
        // What was found before the log had a file (a link replaced at the
        // holder's record, say) is told here, where the office looks.
        for (const std::string& early : io::log::initializer::takeEarly())
            io::log::initializer::append(io::log::initializer::m_logFileName, early + io::log::kFileLineEnd);
        for (const auto& writer : writersAfterStart())
            writer();
    }
    return true;
}

void ProcessLog::appendIn(const QString& folder) {
    io::log::initializer::m_logFileName = QFile::encodeName(pathIn(folder)).toStdString();
}

void ProcessLog::writeAfterStart(std::function<void()> writer) {
    writersAfterStart().push_back(std::move(writer));
}
