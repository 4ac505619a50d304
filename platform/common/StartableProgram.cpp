#include "StartableProgram.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "HandOverFolder.h"
#include "ProgramNames.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FolderSharing::accountName;

// As many links as the system itself follows on one path.
constexpr int kMaxLinks = 40;

// Who may have put or written what is started: this account, root and the
// program folder's owner; the program folder's group too, in a folder of a
// group's program folder that shares the group.
struct Trust {
    uid_t self = 0;
    uid_t folderOwner = 0;
    gid_t group = 0;
    bool groupFolder = false;

    bool account(uid_t uid) const { return uid == self || uid == 0 || uid == folderOwner; }
    bool groupShares(const struct stat& folder) const {
        return groupFolder && folder.st_gid == group && !(folder.st_mode & S_IWOTH);
    }
    // An entry `entry` of the folder `folder` was put there by a trusted account.
    bool entry(const struct stat& entry, const struct stat& folder) const {
        return account(entry.st_uid) || (groupShares(folder) && entry.st_gid == group);
    }
};

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString pathOf(const QStringList& parts) {
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Why an entry of a trusted account in `folder` (shown as `shown`) may still be
// replaced by another account; empty when it may not. `owner` tells a folder of
// an account the program does not trust from one whose rights let others in. In
// a group's program folder a folder of its group is the group's, whichever
// member made it (its installer, or an update): every member writes the
// program's own files there already.
QString folderFault(const struct stat& folder, const QString& shown, const Trust& trust, bool* owner) {
    *owner = !trust.account(folder.st_uid) && !trust.groupShares(folder);
    if (*owner)
        return QStringLiteral("%1 belongs to user %2, neither this account, root nor the program folder's owner")
            .arg(shown, accountName(folder.st_uid));
    // In a sticky folder only an entry's owner, the folder's owner and root replace it.
    if (folder.st_mode & S_ISVTX)
        return QString();
    if (folder.st_mode & S_IWOTH)
        return QStringLiteral("%1 may be written by every account and is not sticky, so any account may rename what "
                              "lies in it")
            .arg(shown);
    if ((folder.st_mode & S_IWGRP) && !trust.groupShares(folder))
        return QStringLiteral("%1 may be written by its group, which the program folder does not share, and is not "
                              "sticky")
            .arg(shown);
    return QString();
}

// What the installer puts at `relative`, which a mend puts back: the debug
// bridge is a link to the system's. Empty for a program it installs as a file.
QString installedLink(const QString& relative) {
#ifdef TS_SYSTEM_DEBUG_BRIDGE
    if (QDir::cleanPath(relative) == QLatin1String(ProgramNames::kDebugBridge))
        return QStringLiteral(TS_SYSTEM_DEBUG_BRIDGE);
#else
    Q_UNUSED(relative)
#endif
    return QString();
}

} // namespace

StartableProgram::StartableProgram(UniqueFd fd, QString shown) : m_fd(std::move(fd)), m_shown(std::move(shown)) {}

StartableProgram StartableProgram::openIn(const QString& programFolder, const QString& relative, QString* refusal) {
    QString refused;
    const FolderRoot program = FolderRoot::open(programFolder, &refused);
    if (!program.isValid()) {
        if (refusal)
            *refusal = QStringLiteral("%1/%2 is never started: %3").arg(programFolder, relative, refused);
        return StartableProgram();
    }
    return open(program, relative, refusal);
}

StartableProgram StartableProgram::open(const FolderRoot& program, const QString& relative, QString* refusal) {
    const QString asked = program.shown(relative);
    const QString installed = installedLink(relative);
    // The program asked for first, then the cause and its mend; a cause about
    // that program itself names it once.
    const auto refuse = [refusal, &asked](const QString& why, const QString& mend = QString()) {
        if (!refusal)
            return StartableProgram();
        const QString tail = mend.isEmpty() ? QString() : QStringLiteral("; ") + mend;
        *refusal = why.startsWith(asked + QLatin1Char(' '))
                       ? why + QStringLiteral(": it is never started") + tail
                       : QStringLiteral("%1 is never started: %2").arg(asked, why) + tail;
        return StartableProgram();
    };
    // A mend acts on the program folder's own names: the one at fault, or the
    // first link the way crossed when the fault lies at or beyond it, never on
    // what lies there (another account's own folder, the system's).
    QStringList own;
    QString through;
    const auto mendOf = [&](const QString& name) { return FolderMend::restore(program, name, relative, installed); };
    const auto beyond = [&](const QString& why) {
        return refuse(QStringLiteral("it is reached through the link %1, and %2").arg(program.shown(through), why),
                      mendOf(through));
    };
    struct stat folder {};
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0)
        return refuse(QStringLiteral("the program folder cannot be examined"));
    Trust trust;
    trust.self = ::geteuid();
    trust.folderOwner = folder.st_uid;
    trust.group = folder.st_gid;
    trust.groupFolder = FolderSharing::isGroupFolder(folder);

    UniqueFd at(::fcntl(program.fd(), F_DUPFD_CLOEXEC, 0));
    if (!at)
        return refuse(systemText(errno));
    QStringList shown = program.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList steps = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!steps.isEmpty()) {
        const bool inside = through.isEmpty();
        const QString step = steps.takeFirst();
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (inside)
                return refuse(QStringLiteral("it names a path out of the program folder"));
            UniqueFd up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up)
                return refuse(QStringLiteral("%1: %2").arg(pathOf(shown), systemText(errno)));
            at = std::move(up);
            if (!shown.isEmpty())
                shown.removeLast();
            if (::fstat(at.get(), &folder) != 0)
                return refuse(QStringLiteral("%1: %2").arg(pathOf(shown), systemText(errno)));
            continue;
        }
        const QString folderShown = pathOf(shown);
        shown << step;
        const QString here = pathOf(shown);
        const QString name = QStringList(own + QStringList{step}).join(QLatin1Char('/'));
        const QByteArray entryName = QFile::encodeName(step);
        struct stat entry {};
        if (::fstatat(at.get(), entryName.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            // Beyond a link (one to a name since removed, or into a folder this
            // account may not look into) the link is what the program folder can mend.
            const QString why = QStringLiteral("%1: %2").arg(here, systemText(errno));
            return inside ? refuse(why) : beyond(why);
        }
        if (!trust.entry(entry, folder)) {
            const QString why = QStringLiteral("%1 belongs to user %2, neither this account, root nor the program "
                                               "folder's owner")
                                    .arg(here, accountName(entry.st_uid));
            return inside ? refuse(why, mendOf(name)) : beyond(why);
        }
        bool owner = false;
        const QString open = folderFault(folder, folderShown, trust, &owner);
        if (!open.isEmpty()) {
            if (!inside)
                return beyond(open);
            // A folder the program folder's trusted accounts own keeps every
            // account's use of it once sticky; another's goes.
            return refuse(open, owner ? mendOf(own.join(QLatin1Char('/'))) : FolderMend::sticky(folderShown));
        }
        if (S_ISLNK(entry.st_mode)) {
            if (++links > kMaxLinks)
                return refuse(QStringLiteral("%1: %2").arg(here, systemText(ELOOP)));
            QByteArray target(int(entry.st_size) + 1, '\0');
            const ssize_t got = ::readlinkat(at.get(), entryName.constData(), target.data(), size_t(target.size()));
            if (got <= 0 || got >= target.size())
                return refuse(QStringLiteral("%1 cannot be read as a link").arg(here));
            target.truncate(int(got));
            if (inside)
                through = name;
            shown.removeLast();
            steps = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + steps;
            if (target.startsWith('/')) {
                at.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                shown.clear();
                if (!at || ::fstat(at.get(), &folder) != 0)
                    return refuse(QStringLiteral("/: %1").arg(systemText(errno)));
            }
            continue;
        }
        const bool last = steps.isEmpty();
        if (!last && !S_ISDIR(entry.st_mode)) {
            const QString why = QStringLiteral("%1 is %2, not a folder").arg(here, FolderRoot::kindOf(entry.st_mode));
            return inside ? refuse(why, mendOf(name)) : beyond(why);
        }
        UniqueFd next(
            ::openat(at.get(), entryName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY)));
        struct stat opened {};
        if (!next || ::fstat(next.get(), &opened) != 0)
            return refuse(QStringLiteral("%1: %2").arg(here, systemText(errno)));
        // Replaced between the look and the open: what is there now was never examined.
        if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino)
            return refuse(QStringLiteral("%1 changed while it was examined").arg(here));
        if (last) {
            const HandOverFolder::StartFault fault = HandOverFolder::startFault(next.get(), at.get(), here);
            using Fault = HandOverFolder::StartFault;
            if (fault.kind == Fault::None)
                return StartableProgram(std::move(next), here);
            if (!inside)
                return beyond(fault.what);
            switch (fault.kind) {
            case Fault::OpenToAll:
            case Fault::OpenToGroup:
                return refuse(fault.what, FolderMend::withhold(here, fault.withheld));
            case Fault::NotRegular:
            case Fault::Owner:
                return refuse(fault.what, mendOf(name));
            default:
                return refuse(fault.what);
            }
        }
        if (inside)
            own << step;
        at = std::move(next);
        folder = opened;
    }
    return refuse(QStringLiteral("it names no file"));
}
