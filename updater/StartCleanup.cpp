#include "StartCleanup.h"

#include "FolderRoot.h"
#include "HandOverFolder.h"
#include "ProgramNames.h"

#include <QFileInfo>
#include <QStringList>

QString StartCleanup::executableFolder(const char* argv0) {
    // Linux names the running executable here, whatever path or descriptor started it.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

bool StartCleanup::isUpdateRun(const QString& folder) {
    // Where it runs, exactly: a hand-over folder's name elsewhere in the path does not count.
    return HandOverFolder::isHandOver(folder);
}

QStringList StartCleanup::run(const QString& folder) {
    QString refused;
    const FolderRoot program = FolderRoot::open(folder, &refused);
    if (!program.isValid())
        return {refused};
    QStringList problems = HandOverFolder::removeLeft(program);

    const QString executable = QString::fromLatin1(ProgramNames::kProgram);
    const QString old = QString::fromLatin1(ProgramNames::kOldProgram);
    const bool hasProgram = program.exists(executable);
    const bool hasOld = program.exists(old);
    if (!hasProgram && hasOld && !program.rename(old, program, executable, &refused))
        problems << refused;
    else if (hasProgram && hasOld && !program.remove(old, &refused))
        problems << refused;
    return problems;
}
