#include "ProcessLog.h"

#include "ProcessorLog.h"

#include "FolderSharing.h"

#include <LogInitializer.h>

#include <QDir>
#include <QFile>

#include <ctime>
#include <fstream>
#include <vector>

using Log = ProcessorLog;

namespace {
std::vector<std::function<void()>>& writersAfterStart() {
    static std::vector<std::function<void()>> writers;
    return writers;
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
    // Made so that every account sharing the program folder writes it in turn.
    FolderSharing::makeFolder(QDir(folder).filePath(QStringLiteral("logs")));
    const QString logName = folder + "/logs/tessaline.log";
    Log::write(io::log::Debug, "Tessaline log file is %1", logName.toStdString());
    io::log::initializer::m_logFileName = QFile::encodeName(logName).toStdString();

    const bool fresh = startedLog() != io::log::initializer::m_logFileName;
    QFile shared(logName);
    QString refused;
    const bool usable = FolderSharing::open(shared, QIODevice::WriteOnly | QIODevice::Append, &refused);
    shared.close();
    std::ofstream log;
    if (usable)
        log.open(io::log::initializer::m_logFileName,
                 std::ios::out | (fresh ? std::ios::trunc : std::ios::app) | std::ios::binary);
    if (!log.is_open()) {
        if (failure)
            *failure =
                QString::fromLocal8Bit(
                    ("io::log::init : cannot open file : [" + io::log::initializer::m_logFileName + "]").c_str()) +
                (refused.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refused));
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    log << "----- STARTED AT " << clock << " -----" << io::log::kFileLineEnd << io::log::kFileLineEnd;
    log.close();
    startedLog() = io::log::initializer::m_logFileName;
    if (fresh)
        for (const auto& writer : writersAfterStart())
            writer();
    return true;
}

void ProcessLog::appendIn(const QString& folder) {
    io::log::initializer::m_logFileName = QFile::encodeName(pathIn(folder)).toStdString();
}

void ProcessLog::writeAfterStart(std::function<void()> writer) {
    writersAfterStart().push_back(std::move(writer));
}
