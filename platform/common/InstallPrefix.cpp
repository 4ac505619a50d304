#include "InstallPrefix.h"

#include "FolderMend.h"
#include "FolderSharing.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows on one path.
constexpr int kMostLinks = 40;
// Looks again at a name found changed since the look before.
constexpr int kMostLooks = 100;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Whether an account other than this one and root may put, rename or remove
// names in the folder seen as `folder`: its owner, or anyone its mode lets write
// it (the group's bits are the most an access control list grants anyone).
bool othersMayWrite(const struct stat& folder) {
    const uid_t self = ::geteuid();
    return (folder.st_uid != self && folder.st_uid != 0) || (folder.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace

FolderRoot InstallPrefix::open(const QString& prefix, QStringList* lines) {
    const uid_t self = ::geteuid();
    const QString asked = absolute(prefix);
    const QString nothing = QStringLiteral("Nothing installed in %1: ").arg(asked);
    QString failure;
    // The system's root has no name another account could take.
    FolderRoot at = FolderRoot::open(QStringLiteral("/"), &failure);
    QStringList rest = asked.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    int looks = 0;
    bool made = false;
    // Why the last open of a name failed, where each look found it changed.
    QString unopened;
    while (at.isValid() && !rest.isEmpty()) {
        struct stat holder {};
        if (::fstat(at.fd(), &holder) != 0) {
            *lines << QStringLiteral("%1 cannot be examined: %2").arg(at.path(), systemText(errno));
            return FolderRoot();
        }
        const QString name = rest.first();
        const QByteArray entry = QFile::encodeName(name);
        const QString shown = at.shown(name);
        const QString subject = shown == asked ? QStringLiteral("it") : shown;
        if (looks > kMostLooks) {
            *lines << (unopened.isEmpty() ? nothing + QStringLiteral("%1 changed each time it was examined: install "
                                                                     "again")
                                                          .arg(subject)
                                          : unopened);
            return FolderRoot();
        }
        struct stat seen {};
        if (!at.statOf(name, &seen)) {
            if (errno != ENOENT) {
                *lines << QStringLiteral("%1 cannot be examined: %2").arg(shown, systemText(errno));
                return FolderRoot();
            }
            if (::mkdirat(at.fd(), entry.constData(), 0755) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                const int error = errno;
                *lines << QStringLiteral("%1 cannot be made: %2")
                              .arg(shown, error == EACCES || error == EPERM || error == EROFS
                                              ? FolderMend::unwritable(shown, error)
                                              : systemText(error));
                return FolderRoot();
            }
            // What is there now decides, whoever made it.
            ++looks;
            continue;
        }
        const bool shared = othersMayWrite(holder);
        // Another account's name in a folder the user only named is never
        // removed by a mend: another path is named instead.
        const auto mend = [&] {
            return seen.st_uid == self ? FolderMend::reinstall(shown) : FolderMend::removal(shown);
        };
        if (S_ISLNK(seen.st_mode) && shared) {
            *lines << nothing + QStringLiteral("%1 is a symbolic link of user %2 in %3, which other accounts may "
                                               "write, and the install never follows one there: %4")
                                    .arg(subject, FolderSharing::accountName(seen.st_uid), at.path(), mend());
            return FolderRoot();
        }
        if (S_ISLNK(seen.st_mode)) {
            // A link no other account may have put there: the way goes on from
            // what it names, looked at the same way.
            char target[PATH_MAX];
            const ssize_t size = ::readlinkat(at.fd(), entry.constData(), target, sizeof target);
            if (size <= 0 || size >= ssize_t(sizeof target) || ++links > kMostLinks) {
                *lines << QStringLiteral("%1 cannot be followed: %2").arg(shown, systemText(size < 0 ? errno : ELOOP));
                return FolderRoot();
            }
            const QString named = QFile::decodeName(QByteArray(target, int(size)));
            const QString way =
                absolute(named.startsWith(QLatin1Char('/')) ? named : at.path() + QLatin1Char('/') + named);
            rest = way.split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest.mid(1);
            at = FolderRoot::open(QStringLiteral("/"), &failure);
            made = false;
            continue;
        }
        if (!S_ISDIR(seen.st_mode)) {
            *lines << nothing + QStringLiteral("%1 is %2, not a folder: %3")
                                    .arg(subject, FolderRoot::kindOf(seen.st_mode), mend());
            return FolderRoot();
        }
        if (shared && seen.st_uid != self && seen.st_uid != 0 && seen.st_uid != holder.st_uid) {
            *lines << nothing + QStringLiteral("%1 belongs to user %2, neither the installing account, root nor the "
                                               "owner of %3, which other accounts may write, and that account may "
                                               "put another folder or a link at its name while the install runs: %4")
                                    .arg(subject, FolderSharing::accountName(seen.st_uid), at.path(), mend());
            return FolderRoot();
        }
        FolderRoot next = at.folder(name, &failure);
        struct stat opened {};
        // Replaced between the look and the open: what is there now decides.
        if (!next.isValid() || ::fstat(next.fd(), &opened) != 0 || opened.st_dev != seen.st_dev ||
            opened.st_ino != seen.st_ino) {
            unopened = next.isValid() ? QString() : failure;
            ++looks;
            continue;
        }
        // A folder the install makes gets its rights explicitly, whatever the
        // umask; one made in a folder that hands its group on keeps doing so.
        if (made && opened.st_uid == self && ::fchmod(next.fd(), 0755 | (opened.st_mode & S_ISGID)) != 0) {
            *lines << QStringLiteral("%1: its rights cannot be set: %2").arg(shown, systemText(errno));
            return FolderRoot();
        }
        made = false;
        at = std::move(next);
        rest.removeFirst();
    }
    if (!at.isValid())
        *lines << failure;
    return at;
}

QString InstallPrefix::moved(const FolderRoot& program, const QString& prefix) {
    const QString path = absolute(prefix);
    struct stat written {};
    if (!program.isValid() || ::fstat(program.fd(), &written) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
    struct stat there {};
    const bool leads = ::stat(QFile::encodeName(path).constData(), &there) == 0;
    if (leads && there.st_dev == written.st_dev && there.st_ino == written.st_ino)
        return QString();
    const QString instead = leads
                                ? QStringLiteral("it leads to %1 of user %2")
                                      .arg(FolderRoot::kindOf(there.st_mode), FolderSharing::accountName(there.st_uid))
                                : QStringLiteral("nothing is there");
    QString fate = QStringLiteral("was removed");
    if (written.st_nlink > 0) {
        char now[PATH_MAX];
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(program.fd());
        const ssize_t size = ::readlink(self.constData(), now, sizeof now);
        fate = size > 0 && size < ssize_t(sizeof now)
                   ? QStringLiteral("was moved to %1").arg(QFile::decodeName(QByteArray(now, int(size))))
                   : QStringLiteral("was moved");
    }
    return QStringLiteral("%1 no longer leads to the folder the install wrote (%2): that folder %3 while the install "
                          "ran, in a folder that lets other accounts rename what it holds; install again into a "
                          "folder whose name no account but this one and root may change")
        .arg(path, instead, fate);
}
