#include "StartCleanup.h"

#include "ProgramNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString StartCleanup::executableFolder(const char* argv0) {
    // Linux names the running executable here, whatever path started it.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

bool StartCleanup::isUpdateRun(const QString& folder) {
    // The folder's own name, exactly: "tmp" elsewhere in the path does not count.
    return QFileInfo(folder).fileName() == QLatin1String("tmp");
}

void StartCleanup::run(const QString& folder) {
    QDir tmp(folder + "/tmp");
    if (tmp.exists())
        tmp.removeRecursively();

    const QString program = folder + "/" + ProgramNames::kProgram;
    const QString old = folder + "/" + ProgramNames::kOldProgram;
    const bool hasProgram = QFileInfo::exists(program);
    const bool hasOld = QFileInfo::exists(old);
    if (!hasProgram && hasOld)
        QFile::rename(old, program);
    else if (hasProgram && hasOld)
        QFile::remove(old);
}
