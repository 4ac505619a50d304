#pragma once

// The updater's hand-over folders as the program makes them: in a temporary
// folder ("tessaline-update-XXXXXX"), each recording the program folder it
// hands over ("program-folder").

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace support {

// The hand-over folders in `temporary` (the temporary folder when empty) whose
// record names `programFolder`, by path.
inline QStringList handOverFoldersOf(const QString& programFolder, const QString& temporary = QString()) {
    const QDir folder(temporary.isEmpty() ? QDir::tempPath() : temporary);
    QStringList found;
    for (const QString& name : folder.entryList({"tessaline-update-*"}, QDir::Dirs | QDir::NoSymLinks)) {
        QFile record(folder.filePath(name + "/program-folder"));
        if (record.open(QIODevice::ReadOnly) && record.readAll() == QFile::encodeName(programFolder) + "\n")
            found << folder.filePath(name);
    }
    return found;
}

} // namespace support
