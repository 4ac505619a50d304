#include "FolderSharing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderSharing {

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

QString userName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QString::number(uid);
}

// The group as a command takes it: its name, else its number.
QString groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

QString quoted(const QString& path) {
    QString text = path;
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The folder whose sharing a path refused to this account follows: the nearest
// above it that this account may write (the folder it shares with the others;
// one an older run made for itself inside it counts for nothing), else the
// folder the path is in.
struct stat sharingFolder(const QString& path) {
    struct stat nearest {};
    ::stat(QFile::encodeName(folderOf(path)).constData(), &nearest);
    for (QString at = folderOf(path);;) {
        const QByteArray name = QFile::encodeName(at);
        struct stat seen {};
        if (::faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) == 0 &&
            ::stat(name.constData(), &seen) == 0)
            return seen;
        const QString above = folderOf(at);
        if (above == at)
            return nearest;
        at = above;
    }
}

int openToAdopt(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file its owner may only write is adopted all the same.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

} // namespace

mode_t sharedMode(mode_t mode, mode_t folderMode, bool isFolder) {
    // What the owner has, the group or others get where they may write the folder,
    // within what the folder gives them.
    const mode_t owner = (mode & S_IRWXU) >> 6;
    mode_t added = 0;
    if (folderMode & S_IWGRP)
        added |= (owner & ((folderMode & S_IRWXG) >> 3)) << 3;
    if (folderMode & S_IWOTH)
        added |= owner & (folderMode & S_IRWXO);
    if (isFolder && (folderMode & S_IWGRP))
        added |= S_ISGID;
    return mode | added;
}

QString accountName(uid_t uid) {
    return userName(uid);
}

void adopt(int fd, const QString& folder) {
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    adopt(fd, folderFd);
    ::close(folderFd);
}

void adopt(int fd, int folderFd) {
    struct stat place {};
    struct stat made {};
    if (::fstat(folderFd, &place) != 0 || ::fstat(fd, &made) != 0)
        return;
    const uid_t self = ::geteuid();
    if (made.st_uid != self)
        return;
    bool changed = false;
    if (self == 0 && place.st_uid != 0) {
        // What it just made has no other name: a file linked from elsewhere (put at
        // the path by the folder's owner meanwhile) is never handed over.
        if (!S_ISDIR(made.st_mode) && made.st_nlink != 1)
            return;
        // A run under sudo: what it made is the folder owner's, as if they had made it.
        changed = ::fchown(fd, place.st_uid, place.st_gid) == 0;
    } else if ((place.st_mode & S_IWGRP) && made.st_gid != place.st_gid) {
        // Refused unless this account belongs to the group; the mode still shares it then.
        changed = ::fchown(fd, uid_t(-1), place.st_gid) == 0;
    }
    if (changed && ::fstat(fd, &made) != 0)
        return;
    const mode_t now = made.st_mode & 07777;
    const mode_t wanted = sharedMode(now, place.st_mode, S_ISDIR(made.st_mode));
    // A change of owner takes the set-group-ID bit off some files: set again here.
    if (wanted != now || changed)
        ::fchmod(fd, wanted);
}

void adoptPath(const QString& path) {
    const int fd = openToAdopt(path);
    if (fd < 0)
        return;
    adopt(fd, folderOf(path));
    ::close(fd);
}

bool makeFolder(const QString& path, QString* failure) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0777) == 0) {
        adoptPath(path);
        return true;
    }
    const int error = errno;
    struct stat seen {};
    if (error == EEXIST && ::stat(name.constData(), &seen) == 0 && S_ISDIR(seen.st_mode))
        return true;
    if (failure)
        *failure = error == EEXIST ? QStringLiteral("%1 is there and is no folder").arg(path)
                                   : QStringLiteral("cannot make the folder %1: %2").arg(path, unwritable(path, error));
    return false;
}

bool makePath(const QString& path, QString* failure) {
    QStringList missing;
    for (QString at = QDir::cleanPath(QDir(path).absolutePath());;) {
        struct stat seen {};
        if (::stat(QFile::encodeName(at).constData(), &seen) == 0) {
            if (S_ISDIR(seen.st_mode))
                break;
            if (failure)
                *failure = QStringLiteral("%1 is there and is no folder").arg(at);
            return false;
        }
        missing.prepend(at);
        const QString above = folderOf(at);
        if (above == at)
            break;
        at = above;
    }
    for (const QString& folder : missing)
        if (!makeFolder(folder, failure))
            return false;
    return true;
}

bool open(QFile& file, QIODevice::OpenMode mode, QString* failure) {
    const QByteArray name = QFile::encodeName(file.fileName());
    const int made = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int madeError = made < 0 ? errno : 0;
    if (made >= 0) {
        adopt(made, folderOf(file.fileName()));
        ::close(made);
    }
    if (file.open(mode))
        return true;
    // The system's own reason, which names what refused it.
    errno = 0;
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    int error = errno;
    if (fd >= 0)
        ::close(fd);
    // Not there: why it could not be made.
    if (error == ENOENT && madeError != 0 && madeError != EEXIST)
        error = madeError;
    if (failure)
        *failure = error != 0 ? unwritable(file.fileName(), error) : file.errorString();
    return false;
}

QString unwritable(const QString& path, int error) {
    struct stat seen {};
    if (::lstat(QFile::encodeName(path).constData(), &seen) != 0) {
        // Not there: the folder it would be made in refused it.
        const QString folder = folderOf(path);
        if (folder == path || error == ENOENT)
            return systemText(error);
        return unwritable(folder, error);
    }
    const QString reason = systemText(error);
    if (error == ENOTDIR && !S_ISDIR(seen.st_mode))
        return QStringLiteral("%1 is there and is no folder").arg(path);
    if (error != EACCES && error != EPERM)
        return QStringLiteral("%1 cannot be written: %2").arg(path, reason);
    const bool isFolder = S_ISDIR(seen.st_mode);
    const uid_t self = ::geteuid();
    const struct stat place = sharingFolder(path);
    const QString rights = isFolder ? QStringLiteral("rwx") : QStringLiteral("rw");
    QString who =
        seen.st_uid == 0 ? QStringLiteral("root") : QStringLiteral("user %1 or root").arg(userName(seen.st_uid));
    QString command;
    if (place.st_mode & S_IWOTH) {
        command = QStringLiteral("chmod a+%1 %2").arg(rights, quoted(path));
    } else if (place.st_mode & S_IWGRP) {
        command = QStringLiteral("chgrp %1 %2 && chmod g+%3 %2").arg(groupName(place.st_gid), quoted(path), rights);
    } else {
        // A folder no other account may write: what another account left there goes to this one.
        command = QStringLiteral("chown %1 %2").arg(userName(self).section(QLatin1Char(' '), 0, 0), quoted(path));
        who = QStringLiteral("root");
    }
    return QStringLiteral("%1 cannot be written by this account (user %2): %3; it belongs to user %4. "
                          "To let every account that shares its folder write it, %5 runs: %6")
        .arg(path, userName(self), reason, userName(seen.st_uid), who, command);
}

bool makeFolder(const std::string& path, std::string* failure) {
    QString refused;
    const bool made = makeFolder(QFile::decodeName(path.c_str()), &refused);
    if (!made && failure)
        *failure = QFile::encodeName(refused).toStdString();
    return made;
}

std::string unwritable(const std::string& path, int error) {
    return QFile::encodeName(unwritable(QFile::decodeName(path.c_str()), error)).toStdString();
}

} // namespace FolderSharing
