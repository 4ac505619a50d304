#include "InstalledFolders.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "ProgramNames.h"
#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// Why a folder `shown` of `owner` cannot be the installer's, in a program folder
// of `folderOwner`; empty when it can.
QString ownerRefusal(const QString& shown, uid_t owner, uid_t installer, uid_t folderOwner) {
    if (owner == installer || owner == 0 || owner == folderOwner)
        return QString();
    return QStringLiteral("%1 belongs to user %2, neither the installing account, root nor the program folder's "
                          "owner, and what lies in it would be that account's to change: %3")
        .arg(shown, FolderSharing::accountName(owner), FolderMend::reinstall(shown));
}

} // namespace

QStringList InstalledFolders::names() {
    return {QString::fromLatin1(ProgramNames::kLibraryFolder),
            QFileInfo(QString::fromLatin1(ProgramNames::kDebugBridge)).path()};
}

QString InstalledFolders::refusal(const FolderRoot& program, const QString& name, uid_t installer) {
    struct stat seen {};
    struct stat top {};
    if (!program.statOf(name, &seen))
        return errno == ENOENT
                   ? QString()
                   : QStringLiteral("%1 cannot be examined: %2").arg(program.shown(name), systemText(errno));
    const QString shown = program.shown(name);
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("%1 is a symbolic link, which the installer never follows: %2")
            .arg(shown, FolderMend::reinstall(shown));
    if (!S_ISDIR(seen.st_mode))
        return QStringLiteral("%1 is %2, not a folder: %3")
            .arg(shown, FolderRoot::kindOf(seen.st_mode), FolderMend::reinstall(shown));
    if (::fstat(program.fd(), &top) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
    return ownerRefusal(shown, seen.st_uid, installer, top.st_uid);
}

bool InstalledFolders::prepare(const FolderRoot& program, QStringList* lines) {
    struct stat top {};
    if (!program.isValid() || ::fstat(program.fd(), &top) != 0) {
        *lines << QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
        return false;
    }
    const uid_t self = ::geteuid();
    if ((top.st_mode & S_IWOTH) && !(top.st_mode & S_ISVTX)) {
        if ((self == 0 || self == top.st_uid) && ::fchmod(program.fd(), (top.st_mode & 07777) | S_ISVTX) == 0) {
            ::fstat(program.fd(), &top);
            *lines << QStringLiteral("Made sticky: %1 (mode %2): open to all without the sticky bit, any account "
                                     "could rename what another account's run starts there")
                          .arg(program.path(), modeText(top.st_mode));
        } else {
            *lines << QStringLiteral("%1 is open to all without the sticky bit: no account's run starts the debug "
                                     "bridge there; %2")
                          .arg(program.path(), FolderMend::sticky(program.path()));
        }
    }
    const bool group = (top.st_mode & S_IWGRP) && !(top.st_mode & S_IWOTH);
    bool done = true;
    for (const QString& name : names()) {
        const QString refused = refusal(program, name, self);
        if (!refused.isEmpty()) {
            *lines << refused;
            done = false;
            continue;
        }
        // Made for this account alone first: what another account could put in
        // it meanwhile, it cannot.
        const QByteArray entry = QFile::encodeName(name);
        if (::mkdirat(program.fd(), entry.constData(), 0700) != 0 && errno != EEXIST) {
            *lines << QStringLiteral("%1 not made: %2").arg(program.shown(name), systemText(errno));
            done = false;
            continue;
        }
        const UniqueFd folder(
            ::openat(program.fd(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // What was opened decides: a name swapped since the look is refused by its owner.
        struct stat opened {};
        const QString taken = folder && ::fstat(folder.get(), &opened) == 0
                                  ? ownerRefusal(program.shown(name), opened.st_uid, self, top.st_uid)
                                  : QString();
        if (!folder || !taken.isEmpty()) {
            *lines << (taken.isEmpty()
                           ? QStringLiteral("%1 cannot be opened: %2").arg(program.shown(name), systemText(errno))
                           : taken);
            done = false;
            continue;
        }
        // The library folder of a root install into another account's folder is
        // that account's, who updates what it holds.
        const bool handed = name == QLatin1String(ProgramNames::kLibraryFolder) && self == 0 && top.st_uid != 0;
        if ((handed || group) && ::fchown(folder.get(), handed ? top.st_uid : uid_t(-1), top.st_gid) != 0) {
            *lines << QStringLiteral("%1: its owner cannot be set: %2").arg(program.shown(name), systemText(errno));
            done = false;
            continue;
        }
        if (::fchmod(folder.get(), group ? 02775 : 0755) != 0) {
            *lines << QStringLiteral("%1: its rights cannot be set: %2").arg(program.shown(name), systemText(errno));
            done = false;
        }
    }
    return done;
}
