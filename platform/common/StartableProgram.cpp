#include "StartableProgram.h"

#include "FolderSharing.h"
#include "HandOverFolder.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FolderSharing::accountName;
using FolderSharing::quoted;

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

// Who may run the command that mends what `owner` owns.
QString mender(uid_t owner) {
    return owner == 0 ? QStringLiteral("root") : QStringLiteral("user %1 or root").arg(accountName(owner));
}

// Why an entry of a trusted account in `folder` (shown as `shown`) may still be
// replaced by another account; empty when it may not.
QString folderRefusal(const struct stat& folder, const QString& shown, const Trust& trust) {
    if (!trust.account(folder.st_uid))
        return QStringLiteral("%1 belongs to user %2, neither this account, root nor the program folder's owner; %3")
            .arg(shown, accountName(folder.st_uid), FolderSharing::removal(shown));
    // In a sticky folder only an entry's owner, the folder's owner and root replace it.
    if (folder.st_mode & S_ISVTX)
        return QString();
    if (folder.st_mode & S_IWOTH)
        return QStringLiteral("%1 may be written by every account; %2 runs: chmod o-w %3")
            .arg(shown, mender(folder.st_uid), quoted(shown));
    if ((folder.st_mode & S_IWGRP) && !trust.groupShares(folder))
        return QStringLiteral("%1 may be written by its group, which the program folder does not share; %2 runs: "
                              "chmod g-w %3")
            .arg(shown, mender(folder.st_uid), quoted(shown));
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
    // The program asked for first, then the cause and its mend; a cause about
    // that program itself names it once, as the updater's rule does.
    const auto refuse = [refusal, &asked](const QString& why) {
        if (!refusal)
            return StartableProgram();
        if (!why.startsWith(asked + QLatin1Char(' '))) {
            *refusal = QStringLiteral("%1 is never started: %2").arg(asked, why);
            return StartableProgram();
        }
        const int mend = why.indexOf(QLatin1String("; "));
        *refusal = mend < 0 ? why + QStringLiteral(": it is never started")
                            : why.left(mend) + QStringLiteral(": it is never started") + why.mid(mend);
        return StartableProgram();
    };
    struct stat folder {};
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0)
        return refuse(QStringLiteral("the program folder cannot be examined"));
    Trust trust;
    trust.self = ::geteuid();
    trust.folderOwner = folder.st_uid;
    trust.group = folder.st_gid;
    trust.groupFolder = (folder.st_mode & S_IWGRP) && !(folder.st_mode & S_IWOTH);

    UniqueFd at(::fcntl(program.fd(), F_DUPFD_CLOEXEC, 0));
    if (!at)
        return refuse(systemText(errno));
    QStringList shown = program.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList steps = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!steps.isEmpty()) {
        const QString step = steps.takeFirst();
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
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
        const QByteArray name = QFile::encodeName(step);
        struct stat entry {};
        if (::fstatat(at.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse(QStringLiteral("%1: %2").arg(here, systemText(errno)));
        if (!trust.entry(entry, folder))
            return refuse(QStringLiteral("%1 belongs to user %2, neither this account, root nor the program folder's "
                                         "owner; %3")
                              .arg(here, accountName(entry.st_uid), FolderSharing::removal(here)));
        const QString open = folderRefusal(folder, folderShown, trust);
        if (!open.isEmpty())
            return refuse(open);
        if (S_ISLNK(entry.st_mode)) {
            if (++links > kMaxLinks)
                return refuse(QStringLiteral("%1: %2").arg(here, systemText(ELOOP)));
            QByteArray target(int(entry.st_size) + 1, '\0');
            const ssize_t got = ::readlinkat(at.get(), name.constData(), target.data(), size_t(target.size()));
            if (got <= 0 || got >= target.size())
                return refuse(QStringLiteral("%1 cannot be read as a link").arg(here));
            target.truncate(int(got));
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
        if (!last && !S_ISDIR(entry.st_mode))
            return refuse(QStringLiteral("%1 is %2, not a folder").arg(here, FolderRoot::kindOf(entry.st_mode)));
        UniqueFd next(::openat(at.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY)));
        struct stat opened {};
        if (!next || ::fstat(next.get(), &opened) != 0)
            return refuse(QStringLiteral("%1: %2").arg(here, systemText(errno)));
        // Replaced between the look and the open: what is there now was never examined.
        if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino)
            return refuse(QStringLiteral("%1 changed while it was examined").arg(here));
        if (last) {
            const QString refused = HandOverFolder::startRefusal(next.get(), at.get(), here);
            // The updater's rule says itself that the file is never started.
            if (!refused.isEmpty()) {
                if (refusal)
                    *refusal = here == asked ? refused : QStringLiteral("%1 is never started: %2").arg(asked, refused);
                return StartableProgram();
            }
            return StartableProgram(std::move(next), here);
        }
        at = std::move(next);
        folder = opened;
    }
    return refuse(QStringLiteral("it names no file"));
}
