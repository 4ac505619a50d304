#include "SharedNames.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "ProgramNames.h"
#include "RegularFile.h"
#include "UpdaterLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file or folder starts with these rights, whatever the umask; the
// sharing rule then widens them.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// Opens what is at `name` in the folder open at `parentFd`, without following
// a link or waiting on a pipe.
UniqueFd openThere(int parentFd, const QByteArray& name, bool folder) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    return UniqueFd(::openat(parentFd, name.constData(), flags));
}

// Makes the name `name` in the folder open at `parentFd`; what it tells, or
// why it is not made.
QString makeName(int parentFd, const QByteArray& name, const QString& shown, bool folder) {
    UniqueFd made;
    if (folder) {
        if (::mkdirat(parentFd, name.constData(), kFolderMode) == 0)
            made = openThere(parentFd, name, true);
    } else {
        made.reset(
            ::openat(parentFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    }
    struct stat seen {};
    if (!made || ::fstat(made.get(), &seen) != 0)
        return QStringLiteral("%1 not made: %2").arg(shown, systemText(errno));
    ::fchmod(made.get(), folder ? kFolderMode : kFileMode);
    FolderSharing::adopt(made.get(), parentFd);
    ::fstat(made.get(), &seen);
    return QStringLiteral("Made: %1 (mode %2, user %3)")
        .arg(shown, modeText(seen.st_mode), FolderSharing::accountName(seen.st_uid));
}

// What is already at `name` in the folder open at `parentFd` (whose state is
// `place`), seen as `seen`: kept; the folder owner's gets the rights the
// sharing rule gives. What it tells; empty when nothing changed. `usable`
// says whether what is there is the name's own.
QString keepName(int parentFd, const struct stat& place, const QByteArray& name, const QString& shown, bool folder,
                 const struct stat& seen, bool* usable) {
    *usable = false;
    const bool rightKind = folder ? S_ISDIR(seen.st_mode) : S_ISREG(seen.st_mode) && seen.st_nlink == 1;
    if (!rightKind) {
        const QString what = folder ? QStringLiteral("not a folder") : QStringLiteral("not a regular file");
        const QString kind = S_ISREG(seen.st_mode) && seen.st_nlink > 1 ? QStringLiteral("a file with another name")
                                                                        : FolderRoot::kindOf(seen.st_mode);
        return QStringLiteral("%1 is %2, %3: %4; install again once it is gone")
            .arg(shown, kind, what, FolderMend::removal(shown));
    }
    const uid_t self = ::geteuid();
    if (seen.st_uid != self && seen.st_uid != place.st_uid)
        return QStringLiteral("%1 belongs to user %2, not to the folder's owner, and may be taken away and "
                              "replaced by that account at any time: %3; install again once it is gone")
            .arg(shown, FolderSharing::accountName(seen.st_uid), FolderMend::removal(shown));
    *usable = true;
    const UniqueFd fd = openThere(parentFd, name, folder);
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
        return QStringLiteral("%1 cannot be opened: %2").arg(shown, systemText(errno));
    if (opened.st_uid == self) {
        // This account's own (root's leftover in another owner's folder): adopted as if just made.
        FolderSharing::adopt(fd.get(), parentFd);
    } else {
        const mode_t now = opened.st_mode & 07777;
        const mode_t wanted = FolderSharing::sharedMode(now, place.st_mode, folder);
        if (wanted != now)
            ::fchmod(fd.get(), wanted);
    }
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0 ||
        (after.st_mode == opened.st_mode && after.st_uid == opened.st_uid && after.st_gid == opened.st_gid))
        return QString();
    return QStringLiteral("Shared: %1 (mode %2, user %3)")
        .arg(shown, modeText(after.st_mode), FolderSharing::accountName(after.st_uid));
}

} // namespace

QList<SharedNames::Name> SharedNames::fixed() {
    return {
        {QStringLiteral("logs"), true},
        {QStringLiteral("temp"), true},
        {QStringLiteral("backup"), true},
        {QStringLiteral("SorbenneUpdate"), true},
        {QStringLiteral("logs/tessaline.log"), false},
        {QStringLiteral("tessaline.lock"), false},
        {QStringLiteral("tessaline.lock.status"), false},
        {QStringLiteral(".token"), false},
        {QStringLiteral("sorbenne.db"), false},
        {QStringLiteral("manual_identification.csv"), false},
        {QString::fromLatin1(UpdaterLock::kFileName), false},
        {QStringLiteral("TsUpdator.log"), false},
    };
}

QString SharedNames::defaultStatusFile(const FolderRoot& program) {
    // Read as the runs read it: settings they refuse name no status file of theirs.
    const RegularFile settings = RegularFile::readSettings(program, QString::fromLatin1(ProgramNames::kSettings));
    if (!settings.isRead() && settings.status != RegularFile::Status::Missing)
        return QString();
    const QString value =
        settings.iniValues().value(QStringLiteral("deploy_path"), QStringLiteral("/log.txt")).toString();
    // Glued to the folder's path as the program does: "/log.txt" is log.txt at its top.
    if (!value.startsWith(QLatin1Char('/')))
        return QString();
    const QString name = value.mid(1);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QList<SharedNames::Name> SharedNames::of(const FolderRoot& program) {
    QList<Name> names = fixed();
    const QString status = defaultStatusFile(program);
    bool known = status.isEmpty();
    for (const Name& name : qAsConst(names))
        known = known || name.path == status;
    if (!known)
        names.append({status, false});
    return names;
}

QStringList SharedNames::make(const FolderRoot& program) {
    struct stat folder {};
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0)
        return {QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno))};
    // A folder of its owner alone has no name to keep from others.
    if (!(folder.st_mode & (S_IWGRP | S_IWOTH)))
        return {};
    const uid_t self = ::geteuid();
    if (self != 0 && self != folder.st_uid)
        return {QStringLiteral("None of the names the program shares in %1 made: only %2 makes them for every account")
                    .arg(program.path(), folder.st_uid == 0 ? QStringLiteral("root")
                                                            : QStringLiteral("its owner (user %1) or root")
                                                                  .arg(FolderSharing::accountName(folder.st_uid)))};
    QStringList lines;
    QStringList unusable;
    for (const Name& name : of(program)) {
        const QString shown = program.shown(name.path);
        bool beneathUnusable = false;
        for (const QString& above : qAsConst(unusable))
            beneathUnusable = beneathUnusable || name.path.startsWith(above + QLatin1Char('/'));
        if (beneathUnusable)
            continue;
        QByteArray leaf;
        const UniqueFd parent(FolderRoot::openParent(program.fd(), QFile::encodeName(name.path), &leaf));
        struct stat place {};
        if (!parent || ::fstat(parent.get(), &place) != 0) {
            lines << QStringLiteral("%1 not made: %2").arg(shown, program.wayProblem(name.path));
            continue;
        }
        struct stat seen {};
        if (::fstatat(parent.get(), leaf.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                lines << makeName(parent.get(), leaf, shown, name.folder);
            } else {
                lines << QStringLiteral("%1 cannot be examined: %2").arg(shown, systemText(errno));
                unusable << name.path;
            }
            continue;
        }
        bool usable = false;
        const QString kept = keepName(parent.get(), place, leaf, shown, name.folder, seen, &usable);
        if (!kept.isEmpty())
            lines << kept;
        if (!usable)
            unusable << name.path;
    }
    return lines;
}
