#include "StartCleanup.h"

#include "FolderMend.h"
#include "FolderRoot.h"
#include "FolderSharing.h"
#include "HandOverFolder.h"
#include "ProgramNames.h"
#include "RegularFile.h"
#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Why what lies at `name` in the program folder open at `program` is no program
// its installer put there: a link, no regular file, or a file the folder does
// not trust (RegularFile::untrusted: another account's, or one an account
// outside those it trusts may write). Empty when it is one.
QString notInstallers(const FolderRoot& program, const QString& name) {
    const QString shown = program.shown(name);
    struct stat seen {};
    struct stat top {};
    if (!program.statOf(name, &seen) || ::fstat(program.fd(), &top) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    const QString owner = FolderSharing::accountName(seen.st_uid);
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("%1 is a symbolic link of user %2").arg(shown, owner);
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("%1 is %2 of user %3").arg(shown, FolderRoot::kindOf(seen.st_mode), owner);
    // The rule every input of the folder's runs is held to, judged on the file
    // itself where it can be opened (its access list too).
    const UniqueFd fd(
        ::openat(program.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    const bool open =
        fd && ::fstat(fd.get(), &opened) == 0 && opened.st_ino == seen.st_ino && opened.st_dev == seen.st_dev;
    return RegularFile::untrusted(open ? fd.get() : -1, seen, top, shown);
}

} // namespace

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
    const bool hasOld = program.exists(old);
    const bool hasProgram = program.exists(executable);
    const QString notNew = hasProgram ? notInstallers(program, executable) : QString();
    if (hasOld && hasProgram && notNew.isEmpty()) {
        if (!program.remove(old, &refused))
            problems << refused;
    } else if (hasOld) {
        // No new program of the installer's came: the kept one goes back to its
        // name, replacing in one step whatever lies there, never following it;
        // only when it is the installer's own, as every run would start it.
        const QString notKept = notInstallers(program, old);
        if (!notKept.isEmpty())
            problems << QStringLiteral("%1, not a program the installer kept, and is not put back: %2")
                            .arg(notKept, FolderMend::removal(program.shown(old)));
        else if (!program.rename(old, program, executable, &refused))
            problems << (notNew.isEmpty()
                             ? refused
                             : QStringLiteral("%1, not a program of the installer's: %2 is kept; %3, "
                                              "then puts it back (mv %4 %5)")
                                   .arg(notNew, program.shown(old), FolderMend::removal(program.shown(executable)),
                                        FolderSharing::quoted(program.shown(old)),
                                        FolderSharing::quoted(program.shown(executable))));
    } else if (!notNew.isEmpty()) {
        problems << QStringLiteral("%1, not a program of the installer's: %2")
                        .arg(notNew, FolderMend::reinstall(program.shown(executable)));
    }
    return problems;
}
