#include "InstalledFolders.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "InstalledFiles.h"
#include "ProgramNames.h"
#include "RegularFile.h"
#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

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

// Why a folder `shown`, seen as `seen`, cannot be the installer's in the program
// folder seen as `top`; empty when it can. In a group's program folder, whose
// group updates the program, a folder of its group is the group's, whichever
// member made it.
QString ownerRefusal(const QString& shown, const struct stat& seen, uid_t installer, const struct stat& top) {
    const uid_t owner = seen.st_uid;
    if (owner == installer || owner == 0 || owner == top.st_uid ||
        (FolderSharing::isGroupFolder(top) && seen.st_gid == top.st_gid))
        return QString();
    return QStringLiteral("%1 belongs to user %2, neither the installing account, root nor the program folder's "
                          "owner, and what lies in it would be that account's to change: %3")
        .arg(shown, FolderSharing::accountName(owner), FolderMend::reinstall(shown));
}

// Why the account installing cannot install into the program folder `shown`,
// seen as `top`: neither root nor its owner, it would make what it makes its own,
// which every other account's run refuses; a member of a group's folder's group
// updates the program there as the group. Empty when it may.
QString installerRefusal(const QString& shown, const struct stat& top) {
    const uid_t self = ::geteuid();
    if (self == 0 || self == top.st_uid ||
        (FolderSharing::isGroupFolder(top) && FolderSharing::runsInGroup(top.st_gid)))
        return QString();
    const QString who = top.st_uid == 0
                            ? QStringLiteral("root")
                            : QStringLiteral("its owner (user %1) or root").arg(FolderSharing::accountName(top.st_uid));
    return QStringLiteral("Nothing installed in %1: this account (user %2) is neither root nor its owner, and what it "
                          "made there (the library folder, platform-tools/, tessaline.ini) would be its own, which "
                          "every other account's run refuses; only %3 installs there")
        .arg(shown, FolderSharing::accountName(self), who);
}

// The settings file seen as `seen`, shown as `shown`, in the program folder seen
// as `top`: why the installing account may not keep it; empty when it may.
QString settingsFault(const QString& shown, const struct stat& seen, const struct stat& top) {
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("%1 is a symbolic link, which the installer never follows: %2")
            .arg(shown, FolderMend::reinstall(shown));
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("%1 is %2, not a regular file: %3")
            .arg(shown, FolderRoot::kindOf(seen.st_mode), FolderMend::reinstall(shown));
    if (RegularFile::trustedOwner(seen, top))
        return QString();
    return QStringLiteral("%1 belongs to user %2, neither the installing account, root nor the program folder's "
                          "owner, and every account's run would take its settings: %3")
        .arg(shown, FolderSharing::accountName(seen.st_uid), FolderMend::reinstall(shown));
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
    return ownerRefusal(shown, seen, installer, top);
}

bool InstalledFolders::prepare(const FolderRoot& program, QStringList* lines) {
    struct stat top {};
    if (!program.isValid() || ::fstat(program.fd(), &top) != 0) {
        *lines << QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
        return false;
    }
    const QString refusedInstaller = installerRefusal(program.path(), top);
    if (!refusedInstaller.isEmpty()) {
        *lines << refusedInstaller;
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
    // Everything looked at before anything is made: a refusal leaves the folder as it was.
    QStringList refusals;
    const QString settings = settingsRefusal(program);
    if (!settings.isEmpty())
        refusals << settings;
    for (const QString& name : names()) {
        const QString refused = refusal(program, name, self);
        if (!refused.isEmpty())
            refusals << refused;
    }
    if (!refusals.isEmpty()) {
        *lines << refusals;
        return false;
    }
    bool done = true;
    for (const QString& name : names()) {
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
                                  ? ownerRefusal(program.shown(name), opened, self, top)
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
        if (handed && ::fchown(folder.get(), top.st_uid, top.st_gid) != 0) {
            *lines << QStringLiteral("%1: its owner cannot be set: %2").arg(program.shown(name), systemText(errno));
            done = false;
            continue;
        }
        // The rights the updater gives the folders it makes too.
        const QString rights =
            InstalledFiles::giveRights(folder.get(), InstalledFiles::Kind::Folder, top, program.shown(name));
        if (!rights.isEmpty()) {
            *lines << rights;
            done = false;
        }
    }
    return done;
}

QString InstalledFolders::settingsRefusal(const FolderRoot& program, int opened) {
    const QString name = QString::fromLatin1(ProgramNames::kSettings);
    const QString shown = program.shown(name);
    struct stat top {};
    struct stat seen {};
    if (!program.isValid() || ::fstat(program.fd(), &top) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
    if (opened >= 0 ? ::fstat(opened, &seen) != 0 : !program.statOf(name, &seen))
        return errno == ENOENT ? QString() : QStringLiteral("%1 cannot be examined: %2").arg(shown, systemText(errno));
    const QString fault = settingsFault(shown, seen, top);
    if (!fault.isEmpty())
        return fault;
    // Settings an account outside those the folder trusts may write are refused by
    // every account's run: never kept as if they served. Judged on the file open,
    // which a regular file seen there is, without a wait.
    UniqueFd own;
    if (opened < 0) {
        own.reset(::openat(program.fd(), QFile::encodeName(name).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat there {};
        if (!own || ::fstat(own.get(), &there) != 0 || there.st_ino != seen.st_ino || there.st_dev != seen.st_dev)
            return QStringLiteral("%1 changed while it was examined: install again").arg(shown);
        opened = own.get();
    }
    QString mend;
    const QString written = RegularFile::untrusted(opened, seen, top, shown, &mend);
    if (written.isEmpty())
        return QString();
    return QStringLiteral("%1, and every account's run would refuse its settings: %2, then installs the program "
                          "folder again")
        .arg(written, mend);
}

bool InstalledFolders::installSettings(const FolderRoot& program, const QByteArray& defaults, QStringList* lines) {
    const QString name = QString::fromLatin1(ProgramNames::kSettings);
    const QString shown = program.shown(name);
    const QByteArray entry = QFile::encodeName(name);
    struct stat top {};
    if (!program.isValid() || ::fstat(program.fd(), &top) != 0) {
        *lines << QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
        return false;
    }
    struct stat seen {};
    if (program.statOf(name, &seen)) {
        // Looked at before it is opened (a device node is never opened), then
        // judged again as opened: what was opened decides.
        QString refused = settingsRefusal(program);
        const UniqueFd there(refused.isEmpty() ? ::openat(program.fd(), entry.constData(),
                                                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                               : -1);
        struct stat kept {};
        if (refused.isEmpty() &&
            (!there || ::fstat(there.get(), &kept) != 0 || kept.st_ino != seen.st_ino || kept.st_dev != seen.st_dev))
            refused = QStringLiteral("%1 changed while it was examined: install again").arg(shown);
        if (refused.isEmpty())
            refused = settingsRefusal(program, there.get());
        if (!refused.isEmpty()) {
            *lines << refused;
            return false;
        }
        // Settings a person may have edited survive a new install over the same folder.
        *lines << QStringLiteral("Kept: %1 (mode %2, user %3)")
                      .arg(shown, modeText(kept.st_mode), FolderSharing::accountName(kept.st_uid));
        return true;
    }
    if (errno != ENOENT) {
        *lines << QStringLiteral("%1 cannot be examined: %2").arg(shown, systemText(errno));
        return false;
    }
    const UniqueFd made(
        ::openat(program.fd(), entry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made) {
        *lines << QStringLiteral("%1 not made: %2").arg(shown, systemText(errno));
        return false;
    }
    // Half written, it would be kept by the next install as settings a person edited.
    const auto fail = [&](const QString& why) {
        *lines << why;
        ::unlinkat(program.fd(), entry.constData(), 0);
        return false;
    };
    const bool group = FolderSharing::isGroupFolder(top);
    qint64 written = 0;
    while (written < defaults.size()) {
        const ssize_t wrote = ::write(made.get(), defaults.constData() + written, size_t(defaults.size() - written));
        if (wrote <= 0)
            return fail(QStringLiteral("%1 not written: %2").arg(shown, systemText(errno)));
        written += wrote;
    }
    // Its rights are the installer's, whatever the umask; a group's folder's group updates it.
    if ((group && ::fchown(made.get(), uid_t(-1), top.st_gid) != 0) || ::fchmod(made.get(), group ? 0664 : 0644) != 0)
        return fail(QStringLiteral("%1: its rights cannot be set: %2").arg(shown, systemText(errno)));
    *lines << QStringLiteral("Installing: %1").arg(shown);
    return true;
}
