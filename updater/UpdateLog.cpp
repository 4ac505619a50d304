/*
 * Wraps one QFile for the run's log. open() empties it, and write() appends UTF-8 and flushes,
 * doing nothing once the file is closed.
 */
#include "UpdateLog.h"

#include "FolderSharing.h"

const char* const UpdateLog::kFileName = "TsUpdator.log";

bool UpdateLog::open(const QString& programFolder) {
    m_file.setFileName(programFolder + "/" + kFileName);
    // The next update may be another account's run.
    return FolderSharing::open(m_file, QIODevice::WriteOnly | QIODevice::Truncate);
}

void UpdateLog::write(const QString& text) {
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8());
    m_file.flush();
}

void UpdateLog::close() {
    m_file.close();
}
