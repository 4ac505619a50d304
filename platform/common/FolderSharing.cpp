#include "FolderSharing.h"

#include "FolderRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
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

// The group as a command takes it: its name, else its number.
QString groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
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

// Whether the account `uid` belongs to the group `gid`: its own group or one it
// is listed in. An account the system knows by number alone belongs to none.
bool inGroup(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return false;
    if (found->pw_gid == gid)
        return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

// Whether the account `uid` may add and remove names in the folder `folder`.
bool writesFolder(uid_t uid, const struct stat& folder) {
    if (uid == 0)
        return true;
    if (uid == folder.st_uid)
        return (folder.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
    if (inGroup(uid, folder.st_gid))
        return (folder.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP);
    return (folder.st_mode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH);
}

QString accountWord(uid_t uid) {
    return uid == 0 ? QStringLiteral("root") : QStringLiteral("user ") + accountName(uid);
}

// "a", "a or b", "a, b or c".
QString oneOf(const QStringList& names) {
    if (names.size() <= 1)
        return names.value(0);
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           names.last();
}

// Whether the folder `path` holds nothing; false when it cannot be listed.
bool emptyFolder(const QString& path) {
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    return empty;
}

} // namespace

bool keepsName(const struct stat& file, const struct stat& folder) {
    return S_ISREG(file.st_mode) && file.st_nlink == 1 && file.st_uid == folder.st_uid &&
           (folder.st_mode & (S_IWGRP | S_IWOTH));
}

QString removal(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat thing {};
    struct stat folder {};
    const bool there = ::lstat(name.constData(), &thing) == 0;
    const bool placed = ::stat(QFile::encodeName(folderOf(path)).constData(), &folder) == 0;
    const bool link = there && S_ISLNK(thing.st_mode);
    const bool isFolder = there && S_ISDIR(thing.st_mode);
    const QString command = QStringLiteral("(rm %1%2)").arg(isFolder ? QStringLiteral("-r ") : QString(), quoted(path));
    const QString what = link ? QStringLiteral("the link") : QStringLiteral("it");
    if (!there || !placed)
        return QStringLiteral("its owner or root removes %1 %2").arg(what, command);
    const bool sticky = folder.st_mode & S_ISVTX;
    // Outside a sticky folder, whoever may write the folder may remove a file in it.
    if (!isFolder && !sticky && (folder.st_mode & S_IWOTH))
        return QStringLiteral("any account removes %1 %2").arg(what, command);
    QStringList who;
    for (const uid_t uid : {thing.st_uid, folder.st_uid, uid_t(0)}) {
        const QString word = accountWord(uid);
        if (who.contains(word))
            continue;
        bool may = uid == 0 || (writesFolder(uid, folder) && (!sticky || uid == thing.st_uid || uid == folder.st_uid));
        // A folder goes with what it holds: only its owner (when it may write it) or root empties it.
        if (may && isFolder && uid != 0 && !emptyFolder(path))
            may = uid == thing.st_uid && (thing.st_mode & S_IWUSR);
        if (may)
            who << word;
    }
    return QStringLiteral("%1 removes %2 %3").arg(oneOf(who), what, command);
}

QString stickyMend(const QString& path) {
    struct stat folder {};
    const uid_t owner = ::stat(QFile::encodeName(path).constData(), &folder) == 0 ? folder.st_uid : uid_t(0);
    return QStringLiteral("%1 runs: chmod +t %2")
        .arg(owner == 0 ? QStringLiteral("root") : oneOf({accountWord(owner), QStringLiteral("root")}), quoted(path));
}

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
    // In a folder open to all, a folder made there is sticky: no account replaces another's file in it.
    if (isFolder && (folderMode & S_IWOTH))
        added |= S_ISVTX;
    return mode | added;
}

QString quoted(const QString& path) {
    QString text = path;
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString accountName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QString::number(uid);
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

bool makeFolder(const QString& path, QString* failure) {
    QString name;
    const FolderRoot root = FolderRoot::anchorOf(path, &name, failure);
    return root.isValid() && root.makeFolder(name, failure).isValid();
}

bool makePath(const QString& path, QString* failure) {
    QString name;
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString program = QDir::cleanPath(FolderRoot::programFolder());
    const QString relative = QDir::cleanPath(path);
    const bool beneathCurrent =
        QDir::isRelativePath(path) && relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../"));
    if (beneathCurrent || (!program.isEmpty() && absolute.startsWith(program + QLatin1Char('/')))) {
        const FolderRoot root = FolderRoot::anchorOf(beneathCurrent ? relative : absolute, &name, failure);
        return root.isValid() && root.makePath(name, failure).isValid();
    }
    // Elsewhere the folders the user named are the user's own path, links
    // included, up to the nearest that is there; what is made below it is made
    // without following a link.
    QString anchor = absolute;
    while (!QFileInfo(anchor).isDir() && anchor != QLatin1String("/"))
        anchor = QFileInfo(anchor).absolutePath();
    const FolderRoot root = FolderRoot::open(anchor, failure);
    if (!root.isValid())
        return false;
    if (anchor == absolute)
        return true;
    name = anchor == QLatin1String("/") ? absolute.mid(1) : absolute.mid(anchor.size() + 1);
    return root.makePath(name, failure).isValid();
}

bool open(QFile& file, QIODevice::OpenMode mode, QString* failure) {
    QString name;
    const FolderRoot root = FolderRoot::anchorOf(file.fileName(), &name, failure);
    if (!root.isValid())
        return false;
    int flags = (mode & QIODevice::ReadWrite) == QIODevice::ReadWrite ? O_RDWR
                : (mode & QIODevice::WriteOnly)                       ? O_WRONLY
                                                                      : O_RDONLY;
    if (flags != O_RDONLY)
        flags |= O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    UniqueFd fd = root.openFile(name, flags, failure);
    if (!fd)
        return false;
    if (!file.open(fd.get(), mode, QFileDevice::AutoCloseHandle)) {
        if (failure)
            *failure = file.errorString();
        return false;
    }
    fd.release();
    return true;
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
    // A mend given for a link would act on what it names: the link goes instead.
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("%1 is a symbolic link; the program never follows one there: %2")
            .arg(path, removal(path));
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
        seen.st_uid == 0 ? QStringLiteral("root") : QStringLiteral("user %1 or root").arg(accountName(seen.st_uid));
    QString command;
    if (place.st_mode & S_IWOTH) {
        command = QStringLiteral("chmod a+%1 %2").arg(rights, quoted(path));
    } else if (place.st_mode & S_IWGRP) {
        command = QStringLiteral("chgrp %1 %2 && chmod g+%3 %2").arg(groupName(place.st_gid), quoted(path), rights);
    } else {
        // A folder no other account may write: what another account left there goes to this one.
        command = QStringLiteral("chown %1 %2").arg(accountName(self).section(QLatin1Char(' '), 0, 0), quoted(path));
        who = QStringLiteral("root");
    }
    return QStringLiteral("%1 cannot be written by this account (user %2): %3; it belongs to user %4. "
                          "To let every account that shares its folder write it, %5 runs: %6")
        .arg(path, accountName(self), reason, accountName(seen.st_uid), who, command);
}

bool makeFolder(const std::string& path, std::string* failure) {
    QString refused;
    const bool made = makeFolder(QFile::decodeName(path.c_str()), &refused);
    if (!made && failure)
        *failure = QFile::encodeName(refused).toStdString();
    return made;
}

namespace {
std::string encodedText(const QString& text) {
    return QFile::encodeName(text).toStdString();
}
} // namespace

int openFile(const std::string& path, int flags, std::string* failure) {
    QString name;
    QString refused;
    const FolderRoot root = FolderRoot::anchorOf(QFile::decodeName(path.c_str()), &name, &refused);
    UniqueFd fd = root.isValid() ? root.openFile(name, flags, &refused) : UniqueFd();
    const int error = errno;
    if (!fd && failure)
        *failure = encodedText(refused);
    errno = error;
    return fd.release();
}

bool remove(const std::string& path, std::string* failure) {
    QString name;
    QString refused;
    const FolderRoot root = FolderRoot::anchorOf(QFile::decodeName(path.c_str()), &name, &refused);
    const bool removed = root.isValid() && root.remove(name, &refused);
    if (!removed && failure)
        *failure = encodedText(refused);
    return removed;
}

bool rename(const std::string& from, const std::string& to, std::string* failure) {
    QString fromName;
    QString toName;
    QString refused;
    const FolderRoot fromRoot = FolderRoot::anchorOf(QFile::decodeName(from.c_str()), &fromName, &refused);
    const FolderRoot toRoot =
        fromRoot.isValid() ? FolderRoot::anchorOf(QFile::decodeName(to.c_str()), &toName, &refused) : FolderRoot();
    const bool renamed = toRoot.isValid() && fromRoot.rename(fromName, toRoot, toName, &refused);
    if (!renamed && failure)
        *failure = encodedText(refused);
    return renamed;
}

std::string unwritable(const std::string& path, int error) {
    return QFile::encodeName(unwritable(QFile::decodeName(path.c_str()), error)).toStdString();
}

std::string removal(const std::string& path) {
    return encodedText(removal(QFile::decodeName(path.c_str())));
}

} // namespace FolderSharing
