/*
 * Makes, checks and clears this account's hand-over folders, through which the program passes
 * control to its updater, and judges whether a program file may be started. make writes the
 * program folder's path into a new RunFolder; programFolderOf later reopens that folder, checks
 * that this account alone owns it and its record, and reads the path back. removeLeft and
 * removeEarlier clear leftovers and skip any entry another account owns. startFault sorts what
 * stops a start, and the two refusal methods turn that into a sentence with its mend.
 */
#include "HandOverFolder.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "InstalledFiles.h"
#include "log.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Log = io::log::writer<HandOverFolder>;

// What the hand-over of earlier versions put in "tmp" itself.
const char* const kEarlierNames[] = {"TsUpdator", "libTsCommon.so", "update", "previous", "updateTS.zip"};
// A record is a path: longer than any the system takes is no record.
constexpr qint64 kRecordMaxBytes = 16 * 1024;

bool trustedOwner(uid_t owner, const struct stat& folder) {
    return owner == ::geteuid() || owner == 0 || owner == folder.st_uid;
}

// Whether `name` is `prefix` and the six characters a made folder gets.
bool namedBy(const QString& name, const char* prefix) {
    // Example: prefix "update-" (7 characters) matches "update-a1B2c3" (13) but neither "update-"
    // nor "update-old-copy".
    return name.size() == int(qstrlen(prefix)) + 6 && name.startsWith(QLatin1String(prefix));
}

} // namespace

RunFolder HandOverFolder::make(const FolderRoot& program, QString* failure) {
    RunFolder made = RunFolder::make(RunFolder::kHandOver, failure);
    if (!made.isValid())
        return made;
    // Written through the folder's descriptor, in a folder only this account may write.
    QString refused;
    // O_EXCL refuses a record already there, so a fresh folder holds only what this call writes;
    // 0600 passes the checks programFolderOf makes on it.
    UniqueFd record =
        made.root().openFile(QLatin1String(kRecordName), O_WRONLY | O_CREAT | O_EXCL, &refused, nullptr, 0600);
    const QByteArray bytes = QFile::encodeName(program.path()) + '\n';
    if (record) {
        // Cleared first, so the message below can tell a failed write from a short one.
        errno = 0;
        if (::write(record.get(), bytes.constData(), size_t(bytes.size())) == bytes.size())
            return made;
        // A short write sets no errno: the disk took what it had room for.
        refused = QStringLiteral("%1: %2").arg(made.root().shown(QLatin1String(kRecordName)),
                                               QString::fromLocal8Bit(std::strerror(errno ? errno : ENOSPC)));
    }
    // On any failure the folder is removed and an invalid RunFolder returned: no folder without a
    // whole record is left for an updater.
    if (failure)
        *failure = refused;
    made.remove();
    return RunFolder();
}

bool HandOverFolder::isHandOver(const QString& folder) {
    return namedBy(QFileInfo(folder).fileName(), RunFolder::kHandOver.prefix);
}

QString HandOverFolder::programFolderOf(const QString& folder, QString* failure) {
    const auto refuse = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return QString();
    };
    QString refused;
    const FolderRoot handOver = FolderRoot::open(folder, &refused);
    if (!handOver.isValid())
        return refuse(refused);
    struct stat seen {};
    // The folder must be this account's with no group or other bits at all (mode & 077 is zero);
    // otherwise another account could have put the record there.
    if (::fstat(handOver.fd(), &seen) != 0 || seen.st_uid != ::geteuid() || (seen.st_mode & 077))
        return refuse(QStringLiteral("%1 is not a folder of this account alone: it hands nothing over").arg(folder));
    const QString name = QLatin1String(kRecordName);
    UniqueFd record = handOver.openFile(name, O_RDONLY, &refused);
    if (!record)
        return refuse(refused);
    // The record must be this account's, its only name, writable by neither group nor others, and
    // at most 16 KiB; a hard link or a larger file is refused before any read.
    if (::fstat(record.get(), &seen) != 0 || seen.st_uid != ::geteuid() || seen.st_nlink != 1 || (seen.st_mode & 022) ||
        seen.st_size > kRecordMaxBytes)
        return refuse(QStringLiteral("%1 is not a record this account alone wrote: it hands nothing over")
                          .arg(handOver.shown(name)));
    // Sized from the fstat; pread from offset 0 must return exactly that many bytes, so a record
    // that shrank meanwhile is refused.
    QByteArray bytes(int(seen.st_size), Qt::Uninitialized);
    if (::pread(record.get(), bytes.data(), size_t(bytes.size()), 0) != bytes.size())
        return refuse(QStringLiteral("%1 cannot be read").arg(handOver.shown(name)));
    // Only one line feed is dropped: "/opt/app\n" gives "/opt/app".
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString program = QFile::decodeName(bytes);
    // An empty record, one holding a NUL byte, or a relative path names no folder to work on.
    if (program.isEmpty() || bytes.contains('\0') || !QFileInfo(program).isAbsolute())
        return refuse(QStringLiteral("%1 names no program folder").arg(handOver.shown(name)));
    return program;
}

// Both passes run; the RunFolder problems come first, then those from "tmp".
QStringList HandOverFolder::removeLeft(const FolderRoot& program) {
    QStringList problems;
    RunFolder::removeLeft(RunFolder::kHandOver, &problems);
    return problems + removeEarlier(program, kEarlierPrefix);
}

QStringList HandOverFolder::removeEarlier(const FolderRoot& program, const char* prefix) {
    QStringList problems;
    const QString tmpName = QString::fromLatin1(kTmpName);
    // No "tmp" means earlier versions left nothing: no problems.
    if (!program.exists(tmpName))
        return problems;
    QString failure;
    const FolderRoot tmp = program.folder(tmpName, &failure);
    if (!tmp.isValid())
        return {failure};
    const QStringList entries = tmp.entries(QString(), &failure);
    // An empty list is a failure only when entries set `failure`; an empty "tmp" goes on to its
    // removal below.
    if (entries.isEmpty() && !failure.isEmpty())
        return {failure};
    for (const QString& entry : entries) {
        struct stat seen {};
        // Only this account's own: another account's is theirs to clear.
        if (!tmp.statOf(entry, &seen) || seen.st_uid != ::geteuid())
            continue;
        bool ours = S_ISDIR(seen.st_mode) && namedBy(entry, prefix);
        // Compared by content, not pointer; only for the "update-" prefix are the exact names old
        // hand-overs put in "tmp" itself also taken, of any kind, while "work-" matches folders
        // alone.
        if (qstrcmp(prefix, kEarlierPrefix) == 0)
            for (const char* earlier : kEarlierNames)
                ours = ours || entry == QLatin1String(earlier);
        if (!ours)
            continue;
        if (S_ISDIR(seen.st_mode)) {
            const FolderRoot::Removal removal = tmp.removeTree(entry);
            // A tree already gone counts as done; only one neither removed nor gone is reported.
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

// Checks run in order and the first fault wins: unexaminable, not regular, untrusted owner, then
// write rights.
HandOverFolder::StartFault HandOverFolder::startFault(int fd, int folderFd, const QString& shown, bool groupUpdates) {
    struct stat file {};
    struct stat folder {};
    if (::fstat(fd, &file) != 0 || ::fstat(folderFd, &folder) != 0)
        return {StartFault::Unexamined,
                QStringLiteral("%1 cannot be examined: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))),
                QString()};
    if (!S_ISREG(file.st_mode))
        return {StartFault::NotRegular,
                QStringLiteral("%1 is %2, not a regular file").arg(shown, FolderRoot::kindOf(file.st_mode)), QString()};
    // In a group's folder whose group updates the file, the group's file is
    // its installer's, whoever of the group put it there.
    const bool groupsOwn = groupUpdates && FolderSharing::isGroupFolder(folder) && file.st_gid == folder.st_gid;
    if (!trustedOwner(file.st_uid, folder) && !groupsOwn)
        return {StartFault::Owner,
                QStringLiteral("%1 belongs to user %2, neither this account, root nor the owner of "
                               "its folder")
                    .arg(shown, FolderSharing::accountName(file.st_uid)),
                QString()};
    // Group write on a file of the folder's group, in a folder its group may write, is the
    // folder's own sharing and no fault.
    const bool groupFolder = (folder.st_mode & S_IWGRP) && file.st_gid == folder.st_gid;
    const bool openToGroup = (file.st_mode & S_IWGRP) && !groupFolder;
    // Example: a file of mode 0777 in a folder of mode 0755 sharing its group: the folder is not
    // group-writable, so openToGroup holds and the fault is OpenToAll with "go-w", one mend for
    // both rights.
    if (file.st_mode & S_IWOTH)
        return {StartFault::OpenToAll, QStringLiteral("%1 may be written by every account").arg(shown),
                openToGroup ? QStringLiteral("go-w") : QStringLiteral("o-w")};
    if (openToGroup)
        return {StartFault::OpenToGroup,
                QStringLiteral("%1 may be written by its group, which its folder does not share").arg(shown),
                QStringLiteral("g-w")};
    return {};
}

QString HandOverFolder::programRefusal(const FolderRoot& program, const QString& name, int fd) {
    const QString shown = program.shown(name);
    // groupUpdates is true here, so a group member's file in the group's folder is not refused for
    // its owner.
    const StartFault fault = startFault(fd, program.fd(), shown, true);
    // Faults other than rights are worded by startRefusal.
    if (fault.kind != StartFault::OpenToAll && fault.kind != StartFault::OpenToGroup)
        return fault.kind == StartFault::None ? QString() : startRefusal(fd, program.fd(), shown);
    // One command for every program file at fault: the one refused is among them.
    const QString all = InstalledFiles::mendOfFaults(program);
    // The all-at-once command is used only when it names this file, quoted as a shell takes it;
    // otherwise the mend withholds this file's rights alone.
    return fault.what + QStringLiteral(": it is never started; ") +
           (all.contains(FolderSharing::quoted(shown)) ? all : FolderMend::withhold(shown, fault.withheld));
}

QString HandOverFolder::startRefusal(int fd, int folderFd, const QString& shown) {
    const StartFault fault = startFault(fd, folderFd, shown);
    switch (fault.kind) {
    case StartFault::None:
        return QString();
    case StartFault::Unexamined:
        return fault.what;
    case StartFault::NotRegular:
        return fault.what + QStringLiteral(": ") + FolderMend::reinstall(shown);
    case StartFault::Owner:
        return fault.what + QStringLiteral(": it is never started; ") + FolderMend::reinstall(shown);
    case StartFault::OpenToAll:
    case StartFault::OpenToGroup:
        return fault.what + QStringLiteral(": it is never started; ") + FolderMend::withhold(shown, fault.withheld);
    }
    // Reached only for a kind the switch does not name.
    return fault.what;
}
