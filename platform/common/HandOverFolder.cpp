#include "HandOverFolder.h"

#include "FolderSharing.h"
#include "log.h"

#include <QFileInfo>

#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Log = io::log::writer<HandOverFolder>;

// What the hand-over of earlier versions put in "tmp" itself.
const char* const kEarlierNames[] = {"TsUpdator", "libTsCommon.so", "update", "previous", "updateTS.zip"};

using FolderSharing::quoted;

// The folders this process made and has not removed: a clean-up of folders left
// by killed runs (a second window command, a second hand-over) leaves them alone.
std::mutex& madeLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
QSet<QString>& madeHere() {
    static QSet<QString>* made = new QSet<QString>;
    return *made;
}

bool trustedOwner(uid_t owner, const struct stat& folder) {
    return owner == ::geteuid() || owner == 0 || owner == folder.st_uid;
}

// Why no folder `prefix`-XXXXXX may be made in "tmp" (open at `tmpFd`) of the
// program folder open at `programFd`: another account that owns it could take
// this account's folder out of it and put its own in its place.
QString tmpRefusal(int tmpFd, int programFd, const QString& shown, const char* prefix) {
    const QString refused = qstrcmp(prefix, HandOverFolder::kPrefix) == 0
                                ? QStringLiteral("no update starts from there")
                                : QStringLiteral("no handheld database is worked on there");
    struct stat tmp {};
    struct stat program {};
    if (::fstat(tmpFd, &tmp) != 0 || ::fstat(programFd, &program) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    const bool groupTrusted =
        (program.st_mode & S_IWGRP) && !(program.st_mode & S_IWOTH) && tmp.st_gid == program.st_gid;
    if (!trustedOwner(tmp.st_uid, program) && !groupTrusted)
        return QStringLiteral("%1 belongs to user %2, who may empty it or replace what others put in it: %4; "
                              "user %2 or root removes it (rm -r %3)")
            .arg(shown, FolderSharing::accountName(tmp.st_uid), quoted(shown), refused);
    if ((tmp.st_mode & S_IWOTH) && !(tmp.st_mode & S_ISVTX)) {
        // Open to all and not sticky: any account could replace what another put there.
        if (tmp.st_uid == ::geteuid() && ::fchmod(tmpFd, (tmp.st_mode & 07777) | S_ISVTX) == 0)
            return QString();
        return QStringLiteral("%1 may be written by every account and is not sticky: %4; user %2 or root runs: "
                              "chmod +t %3")
            .arg(shown, FolderSharing::accountName(tmp.st_uid), quoted(shown), refused);
    }
    return QString();
}

// Whether `name` is `prefix` and the six characters a made folder gets.
bool namedBy(const QString& name, const char* prefix) {
    return name.size() == int(qstrlen(prefix)) + 6 && name.startsWith(QLatin1String(prefix));
}

} // namespace

FolderRoot HandOverFolder::make(const FolderRoot& program, QString* failure, const char* prefix, FolderRoot* tmpOut,
                                QString* nameOut) {
    const QString tmpName = QString::fromLatin1(kTmpName);
    // Made as the program folder shares what is made there: the next hand-over may be another account's.
    FolderRoot tmp = program.makeFolder(tmpName, failure);
    if (!tmp.isValid())
        return FolderRoot();
    const QString refused = tmpRefusal(tmp.fd(), program.fd(), tmp.path(), prefix);
    if (!refused.isEmpty()) {
        if (failure)
            *failure = refused;
        return FolderRoot();
    }
    QString name;
    FolderRoot made = tmp.makePrivateFolder(QString::fromLatin1(prefix), &name, failure);
    if (made.isValid()) {
        const std::lock_guard<std::mutex> guard(madeLock());
        madeHere().insert(name);
    }
    if (made.isValid() && nameOut)
        *nameOut = name;
    if (made.isValid() && tmpOut)
        *tmpOut = std::move(tmp);
    return made;
}

bool HandOverFolder::isHandOver(const QString& folder) {
    const QFileInfo info(folder);
    return namedBy(info.fileName(), kPrefix) && QFileInfo(info.absolutePath()).fileName() == QLatin1String(kTmpName);
}

QString HandOverFolder::programFolderOf(const QString& workFolder) {
    const QString above = QFileInfo(workFolder).absolutePath();
    return isHandOver(workFolder) ? QFileInfo(above).absolutePath() : above;
}

QStringList HandOverFolder::removeLeft(const FolderRoot& program, const char* prefix) {
    QStringList problems;
    const QString tmpName = QString::fromLatin1(kTmpName);
    if (!program.exists(tmpName))
        return problems;
    QString failure;
    const FolderRoot tmp = program.folder(tmpName, &failure);
    if (!tmp.isValid())
        return {failure};
    const QStringList entries = tmp.entries(QString(), &failure);
    if (entries.isEmpty() && !failure.isEmpty())
        return {failure};
    for (const QString& entry : entries) {
        {
            const std::lock_guard<std::mutex> guard(madeLock());
            if (madeHere().contains(entry))
                continue;
        }
        struct stat seen {};
        // Only this account's own: another account's hand-over is theirs to clear.
        if (!tmp.statOf(entry, &seen) || seen.st_uid != ::geteuid())
            continue;
        bool ours = S_ISDIR(seen.st_mode) && namedBy(entry, prefix);
        if (qstrcmp(prefix, kPrefix) == 0)
            for (const char* earlier : kEarlierNames)
                ours = ours || entry == QLatin1String(earlier);
        if (!ours)
            continue;
        if (S_ISDIR(seen.st_mode)) {
            const FolderRoot::Removal removal = tmp.removeTree(entry);
            if (!removal.removed && !removal.gone)
                problems << removal.problem;
        } else if (!tmp.remove(entry, &failure)) {
            problems << failure;
        } else if (seen.st_nlink > 1) {
            // Only this name went: the file it shared with another name is left as it was.
            Log::write(io::log::Warn, "%1 had another name elsewhere (a hard link): removed, never written through",
                       tmp.shown(entry).toStdString());
        }
    }
    // Emptied by every account's clean-up in turn; one still holding another's stays.
    program.removeEmptyFolder(tmpName);
    return problems;
}

QString HandOverFolder::remove(const FolderRoot& program, const FolderRoot& tmp, const QString& name) {
    const FolderRoot::Removal removal = tmp.removeTree(name);
    if (removal.removed || removal.gone) {
        const std::lock_guard<std::mutex> guard(madeLock());
        madeHere().remove(name);
    }
    // Emptied by every account's clean-up in turn; one still holding another's stays.
    program.removeEmptyFolder(QString::fromLatin1(kTmpName));
    return removal.removed || removal.gone ? QString() : removal.problem;
}

QString HandOverFolder::startRefusal(int fd, int folderFd, const QString& shown) {
    struct stat file {};
    struct stat folder {};
    if (::fstat(fd, &file) != 0 || ::fstat(folderFd, &folder) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(file.st_mode))
        return QStringLiteral("%1 is %2, not a regular file: %3")
            .arg(shown, FolderRoot::kindOf(file.st_mode), FolderSharing::removal(shown));
    if (!trustedOwner(file.st_uid, folder))
        return QStringLiteral("%1 belongs to user %2, neither this account, root nor the owner of its folder: it is "
                              "never started; reinstall it")
            .arg(shown, FolderSharing::accountName(file.st_uid));
    if (file.st_mode & S_IWOTH)
        return QStringLiteral("%1 may be written by every account: it is never started; user %2 or root runs: chmod "
                              "o-w %3")
            .arg(shown, FolderSharing::accountName(file.st_uid), quoted(shown));
    const bool groupFolder = (folder.st_mode & S_IWGRP) && file.st_gid == folder.st_gid;
    if ((file.st_mode & S_IWGRP) && !groupFolder)
        return QStringLiteral("%1 may be written by its group, which its folder does not share: it is never "
                              "started; user %2 or root runs: chmod g-w %3")
            .arg(shown, FolderSharing::accountName(file.st_uid), quoted(shown));
    return QString();
}
