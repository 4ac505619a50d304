#include "FolderMend.h"

#include "FolderRoot.h"
#include "FolderSharing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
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

namespace FolderMend {

namespace {

using FolderSharing::accountName;
using FolderSharing::quoted;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

bool lstatOf(const QString& path, struct stat* seen) {
    return ::lstat(QFile::encodeName(path).constData(), seen) == 0;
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

// Those who may run a command; root always may.
struct Who {
    QList<uid_t> accounts;
    bool members = false; // any member of `group`
    gid_t group = 0;
    bool anyAccount = false;

    void add(uid_t uid) {
        if (uid != 0 && !accounts.contains(uid))
            accounts << uid;
    }

    QString text() const {
        if (anyAccount)
            return QStringLiteral("any account");
        QStringList names;
        for (const uid_t uid : accounts)
            if (!members || !inGroup(uid, group))
                names << QStringLiteral("user ") + accountName(uid);
        if (members)
            names << QStringLiteral("any member of group ") + groupName(group);
        names << QStringLiteral("root");
        return oneOf(names);
    }

    // Those of these who are of `others` too.
    Who within(const Who& others) const {
        if (anyAccount)
            return others;
        if (others.anyAccount)
            return *this;
        Who both;
        for (const uid_t uid : accounts)
            if (others.accounts.contains(uid) || (others.members && inGroup(uid, others.group)))
                both.add(uid);
        for (const uid_t uid : others.accounts)
            if (members && inGroup(uid, group))
                both.add(uid);
        both.members = members && others.members && group == others.group;
        both.group = group;
        return both;
    }
};

// The owner of what lies at `path`, or root.
Who ownerOf(const QString& path) {
    Who who;
    struct stat seen {};
    if (lstatOf(path, &seen))
        who.add(seen.st_uid);
    return who;
}

// Who may remove what lies at `path`, seen as `thing` in the folder seen as `folder`.
Who removers(const QString& path, const struct stat& thing, const struct stat& folder) {
    Who who;
    const bool isFolder = S_ISDIR(thing.st_mode);
    const bool sticky = folder.st_mode & S_ISVTX;
    // Outside a sticky folder, whoever may write the folder may remove a file in it.
    if (!isFolder && !sticky && (folder.st_mode & S_IWOTH)) {
        who.anyAccount = true;
        return who;
    }
    // A folder goes with what it holds: only its owner (when it may write it) or root empties it.
    const bool full = isFolder && !emptyFolder(path);
    for (const uid_t uid : {thing.st_uid, folder.st_uid}) {
        bool may = writesFolder(uid, folder) && (!sticky || uid == thing.st_uid || uid == folder.st_uid);
        if (may && full)
            may = uid == thing.st_uid && (thing.st_mode & S_IWUSR);
        if (may)
            who.add(uid);
    }
    if (!sticky && !full && (folder.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP)) {
        who.members = true;
        who.group = folder.st_gid;
    }
    return who;
}

// Those whose work in the program folder open at `program` every account's run
// trusts: root, the folder's owner, and the members of a group's folder's group.
Who makers(const FolderRoot& program) {
    Who who;
    struct stat folder {};
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0)
        return who;
    who.add(folder.st_uid);
    who.members = (folder.st_mode & S_IWGRP) && !(folder.st_mode & S_IWOTH);
    who.group = folder.st_gid;
    return who;
}

// The folder a mend of `path` may act beneath: the program folder or this
// account's temporary folder when `path` lies beneath one of them (the nearer),
// else the folder `path` is in.
QString anchorOf(const QString& path) {
    QString anchor;
    for (const QString& folder : {FolderRoot::programFolder(), QDir::tempPath()}) {
        const QString clean = QDir::cleanPath(folder);
        if (clean.isEmpty() || clean == QLatin1String("/"))
            continue;
        if ((path == clean || path.startsWith(clean + QLatin1Char('/'))) && clean.size() > anchor.size())
            anchor = clean;
    }
    return anchor.isEmpty() ? folderOf(path) : anchor;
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

// The removal of what lies at `path`, itself: the sentence's end.
QString removalAt(const QString& path) {
    struct stat thing {};
    struct stat folder {};
    const bool there = lstatOf(path, &thing);
    const bool placed = ::stat(QFile::encodeName(folderOf(path)).constData(), &folder) == 0;
    const bool link = there && S_ISLNK(thing.st_mode);
    const bool isFolder = there && S_ISDIR(thing.st_mode);
    const QString command = QStringLiteral("(rm %1%2)").arg(isFolder ? QStringLiteral("-r ") : QString(), quoted(path));
    const QString what = link ? QStringLiteral("the link") : QStringLiteral("it");
    if (!there || !placed)
        return QStringLiteral("its owner or root removes %1 %2").arg(what, command);
    return QStringLiteral("%1 removes %2 %3").arg(removers(path, thing, folder).text(), what, command);
}

// When a link lies on the way to `path` (above it), the mend that removes the
// link, with the words that say so; empty otherwise.
QString throughLink(const QString& path) {
    const QString link = linkOnTheWay(path);
    if (link.isEmpty() || link == path)
        return QString();
    return QStringLiteral("the way to %1 passes the symbolic link %2, which the program never follows there: %3")
        .arg(path, link, removalAt(link));
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

QString linkOnTheWay(const QString& given) {
    const QString path = absolute(given);
    const QString anchor = anchorOf(path);
    if (path == anchor || !path.startsWith(anchor)) {
        struct stat seen {};
        return lstatOf(path, &seen) && S_ISLNK(seen.st_mode) ? path : QString();
    }
    QString at = anchor == QLatin1String("/") ? QString() : anchor;
    const QStringList steps = path.mid(anchor.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        at += QLatin1Char('/') + step;
        struct stat seen {};
        if (!lstatOf(at, &seen))
            return QString();
        if (S_ISLNK(seen.st_mode))
            return at;
    }
    return QString();
}

QString removal(const QString& given) {
    const QString path = absolute(given);
    const QString link = throughLink(path);
    return link.isEmpty() ? removalAt(path) : link;
}

namespace {

// The owner's (or root's) command `command` on what lies at `path`, unless a link
// lies at or on the way to it: the link's removal then, as chmod would follow it.
QString ownerRuns(const QString& given, const QString& command) {
    const QString path = absolute(given);
    const QString link = linkOnTheWay(path);
    if (!link.isEmpty())
        return link == path ? removalAt(path) : throughLink(path);
    return QStringLiteral("%1 runs: %2 %3").arg(ownerOf(path).text(), command, quoted(path));
}

} // namespace

QString sticky(const QString& path) {
    return ownerRuns(path, QStringLiteral("chmod +t"));
}

QString withhold(const QString& path, const QString& rights) {
    return ownerRuns(path, QStringLiteral("chmod ") + rights);
}

QString unwritable(const QString& given, int error) {
    const QString path = absolute(given);
    const QString link = throughLink(path);
    if (!link.isEmpty())
        return QStringLiteral("%1 cannot be written: %2").arg(path, link);
    struct stat seen {};
    if (!lstatOf(path, &seen)) {
        // Not there: the folder it would be made in refused it.
        const QString folder = folderOf(path);
        if (folder == path || error == ENOENT)
            return systemText(error);
        return unwritable(folder, error);
    }
    // A mend given for a link would act on what it names: the link goes instead.
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("%1 is a symbolic link; the program never follows one there: %2")
            .arg(path, removalAt(path));
    const QString reason = systemText(error);
    if (error == ENOTDIR && !S_ISDIR(seen.st_mode))
        return QStringLiteral("%1 is there and is no folder").arg(path);
    if (error != EACCES && error != EPERM)
        return QStringLiteral("%1 cannot be written: %2").arg(path, reason);
    const bool isFolder = S_ISDIR(seen.st_mode);
    const uid_t self = ::geteuid();
    const struct stat place = sharingFolder(path);
    const QString rights = isFolder ? QStringLiteral("rwx") : QStringLiteral("rw");
    QString who = ownerOf(path).text();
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

QString restore(const FolderRoot& program, const QString& name, const QString& relative, const QString& installed) {
    // Only a name beneath the program folder, on the way to the program, is ever removed.
    const bool onTheWay = name == relative || relative.startsWith(name + QLatin1Char('/'));
    if (name.isEmpty() || !onTheWay || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("the program folder is installed again");
    const QString path = program.shown(name);
    struct stat thing {};
    struct stat folder {};
    if (!lstatOf(path, &thing) || ::stat(QFile::encodeName(folderOf(path)).constData(), &folder) != 0)
        return reinstall(path);
    const bool link = S_ISLNK(thing.st_mode);
    const QString what = link ? QStringLiteral("the link") : QStringLiteral("it");
    // A group member's link is trusted in a folder its group shares, a folder of
    // its own on the way to the program is not.
    Who trusted = makers(program);
    trusted.members = trusted.members && name == relative;
    const QString who = removers(path, thing, folder).within(trusted).text();
    const QString removed =
        QStringLiteral("rm %1%2").arg(S_ISDIR(thing.st_mode) ? QStringLiteral("-r ") : QString(), quoted(path));
    if (installed.isEmpty())
        return QStringLiteral("%1 removes %2 (%3), then installs the program folder again").arg(who, what, removed);
    // The folders between the name and the program made again as the installer
    // makes them: a group's program folder's are the group's.
    struct stat top {};
    const bool group = ::fstat(program.fd(), &top) == 0 && (top.st_mode & S_IWGRP) && !(top.st_mode & S_IWOTH);
    QStringList commands{removed};
    const QStringList below = relative.mid(name.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto made = [&](const QString& folderName) {
        return QStringLiteral("mkdir -m %1 %2")
            .arg(group ? QStringLiteral("2775") : QStringLiteral("755"), quoted(program.shown(folderName)));
    };
    if (name != relative) {
        QString at = name;
        commands << made(at);
        for (int i = 0; i + 1 < below.size(); ++i) {
            at += QLatin1Char('/') + below.at(i);
            commands << made(at);
        }
    }
    commands << QStringLiteral("ln -s %1 %2").arg(quoted(installed), quoted(program.shown(relative)));
    return QStringLiteral("%1 replaces %2 by what the installer puts there (%3)")
        .arg(who, what, commands.join(QStringLiteral(" && ")));
}

QString reinstall(const QString& path) {
    return removal(path) + QStringLiteral(", then installs the program folder again");
}

std::string removal(const std::string& path) {
    return QFile::encodeName(removal(QFile::decodeName(path.c_str()))).toStdString();
}

std::string unwritable(const std::string& path, int error) {
    return QFile::encodeName(unwritable(QFile::decodeName(path.c_str()), error)).toStdString();
}

} // namespace FolderMend
