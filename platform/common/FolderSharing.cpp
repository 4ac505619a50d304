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

bool keepsName(const struct stat& file, const struct stat& folder) {
    return S_ISREG(file.st_mode) && file.st_nlink == 1 && file.st_uid == folder.st_uid &&
           (folder.st_mode & (S_IWGRP | S_IWOTH));
}

bool runsInGroup(gid_t gid) {
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    const int listed = count > 0 ? ::getgroups(count, groups.data()) : 0;
    for (int i = 0; i < listed; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

bool isGroupFolder(const struct stat& folder) {
    return (folder.st_mode & S_IWGRP) && !(folder.st_mode & S_IWOTH);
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

QString groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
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

} // namespace FolderSharing
