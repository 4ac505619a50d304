#include "FolderMend.h"

#include "FolderRoot.h"
#include "FolderSharing.h"
#include "UniqueFd.h"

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
#include <sys/xattr.h>
#include <unistd.h>

#include <QtEndian>

namespace FolderMend {

namespace {

using FolderSharing::accountName;
using FolderSharing::groupName;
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

// The rights an access control list at `reached` (a path, followed when it is
// a link) leaves once its extended entries are gone, as `setfacl -b` leaves
// them: its owner's, its owning group's and the others' entries. False when it
// has no entry beyond those (no list, or one the mode bits tell whole).
bool extendedAclOf(const QByteArray& reached, mode_t* base) {
    // The system's form: a version word, then entries of a tag, rights and an id, little-endian.
    constexpr quint32 kVersion = 2;
    constexpr quint16 kOwner = 0x01;
    constexpr quint16 kOwningGroup = 0x04;
    constexpr quint16 kOthers = 0x20;
    char bytes[8192];
    const ssize_t size = ::getxattr(reached.constData(), "system.posix_acl_access", bytes, sizeof bytes);
    if (size < 4 || (size - 4) % 8 != 0 || qFromLittleEndian<quint32>(bytes) != kVersion)
        return false;
    bool extended = false;
    mode_t rights = 0;
    for (ssize_t at = 4; at < size; at += 8) {
        const quint16 tag = qFromLittleEndian<quint16>(bytes + at);
        const mode_t granted = qFromLittleEndian<quint16>(bytes + at + 2) & 07;
        if (tag == kOwner)
            rights |= granted << 6;
        else if (tag == kOwningGroup)
            rights |= granted << 3;
        else if (tag == kOthers)
            rights |= granted;
        else
            extended = true;
    }
    if (base)
        *base = rights;
    return extended;
}

// Whether the immutable flag is on what `fd` holds (an O_PATH descriptor will do).
bool immutable(int fd) {
    struct statx seen {};
    return ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &seen) == 0 &&
           (seen.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (seen.stx_attributes & STATX_ATTR_IMMUTABLE);
}

QByteArray reachedThrough(int fd) {
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

// Whether the rights `mode` of what `seen` describes let this process's account
// write it (and, for a folder, pass through it), read by the class they put it in.
bool rightsLetThisAccountWrite(mode_t mode, const struct stat& seen) {
    const uid_t self = ::geteuid();
    const mode_t bits = self == seen.st_uid                       ? (mode >> 6) & 07
                        : FolderSharing::runsInGroup(seen.st_gid) ? (mode >> 3) & 07
                                                                  : mode & 07;
    const mode_t needed = S_ISDIR(seen.st_mode) ? 03 : 02;
    return (bits & needed) == needed;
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

// Whether the account `uid` may pass through every folder from / down to
// `folder`, itself included: one that may not is never named to run a command
// there, whatever the rights of the name it would act on.
bool reaches(uid_t uid, const QString& folder) {
    if (uid == 0)
        return true;
    // A link on the way leads through the folders above what it names too.
    const QString reached = QFileInfo(folder).canonicalFilePath();
    if (!reached.isEmpty() && reached != QDir::cleanPath(folder) && !reaches(uid, reached))
        return false;
    QString at;
    const QStringList steps = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = -1; i < steps.size(); ++i) {
        if (i >= 0)
            at += QLatin1Char('/') + steps.at(i);
        struct stat seen {};
        if (::stat(QFile::encodeName(at.isEmpty() ? QStringLiteral("/") : at).constData(), &seen) != 0)
            return false;
        const mode_t bit = uid == seen.st_uid ? S_IXUSR : inGroup(uid, seen.st_gid) ? S_IXGRP : S_IXOTH;
        if (!(seen.st_mode & bit))
            return false;
    }
    return true;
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

    // Those of these who may reach `folder`.
    Who reaching(const QString& folder) const {
        Who kept = *this;
        kept.accounts.clear();
        for (const uid_t uid : accounts)
            if (reaches(uid, folder))
                kept.add(uid);
        return kept;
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

// The owner of what lies at `path` when it may reach it, and root.
Who ownerOf(const QString& path) {
    Who who;
    struct stat seen {};
    if (lstatOf(path, &seen))
        who.add(seen.st_uid);
    return who.reaching(folderOf(path));
}

// Who may change the rights of what lies at `path` and, unless `group` is
// gid_t(-1), give it that group: its owner, when a member of it, and root.
Who changers(const QString& path, gid_t group) {
    Who who = ownerOf(path);
    struct stat seen {};
    if (group != gid_t(-1) && (!lstatOf(path, &seen) || !inGroup(seen.st_uid, group)))
        who.accounts.clear();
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
    who.members = FolderSharing::isGroupFolder(folder);
    who.group = folder.st_gid;
    return who;
}

enum class Place { Program, Temporary, Elsewhere };

struct Anchor {
    QString path;
    Place place = Place::Elsewhere;
};

// The folder a mend of `path` may act beneath: the program folder or this
// account's temporary folder when `path` lies beneath one of them (the nearer),
// else the folder `path` is in.
Anchor anchorOf(const QString& path) {
    Anchor anchor;
    const QList<QPair<QString, Place>> places{{FolderRoot::programFolder(), Place::Program},
                                              {QDir::tempPath(), Place::Temporary}};
    for (const auto& place : places) {
        const QString clean = QDir::cleanPath(place.first);
        if (clean.isEmpty() || clean == QLatin1String("/"))
            continue;
        if ((path == clean || path.startsWith(clean + QLatin1Char('/'))) && clean.size() > anchor.path.size()) {
            anchor.path = clean;
            anchor.place = place.second;
        }
    }
    if (anchor.path.isEmpty())
        anchor.path = folderOf(path);
    return anchor;
}

bool isTemporaryFolder(const QString& path) {
    const Anchor anchor = anchorOf(path);
    return anchor.place == Place::Temporary && anchor.path == path;
}

// Whether a command may act on what lies at `path`: a name of the program
// folder (whose own names its mends put right), or a name of this account's
// own. Any other name is another account's or the machine's, in a folder the
// user only named or in the temporary folder others share: no mend touches it.
bool mayActOn(const QString& path) {
    if (anchorOf(path).place == Place::Program)
        return true;
    struct stat thing {};
    return lstatOf(path, &thing) && thing.st_uid == ::geteuid();
}

QString thisAccount() {
    return QStringLiteral("this account (user %1)").arg(accountName(::geteuid()));
}

// What this account does instead where no mend may act: another path.
QString elsewhereInstead(const QString& path) {
    if (isTemporaryFolder(path))
        return QStringLiteral("set TMPDIR to a folder %1 may write").arg(thisAccount());
    return QStringLiteral("name instead a path in a folder %1 may write").arg(thisAccount());
}

// Whether `path` lies beneath the program folder (not the folder itself): a name
// the program, not the user, chose (its log, its backups, what its owner's
// settings name), which no user can name instead.
bool beneathTheProgramFolder(const QString& path) {
    const Anchor anchor = anchorOf(path);
    return anchor.place == Place::Program && path != anchor.path;
}

QString removalAt(const QString& path);

// What this account does about the folder `folder` it may not look into, on
// the way to `path`: beneath the program folder, the folder is one of its
// names, which those who may remove it there remove; elsewhere the user names
// another path.
QString insteadOf(const QString& folder, const QString& path) {
    if (beneathTheProgramFolder(folder))
        return removalAt(folder);
    return elsewhereInstead(path);
}

// The first folder on the way to `path` this account may not look into, and
// whose it is ("this account (…) may not look into …, which belongs to …"), that
// folder in `folder`; empty when it may look into every one.
QString closedOnTheWay(const QString& path, QString* folder = nullptr) {
    QString at;
    const QStringList steps = folderOf(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        at += QLatin1Char('/') + step;
        const QByteArray name = QFile::encodeName(at);
        if (::faccessat(AT_FDCWD, name.constData(), X_OK, AT_EACCESS) == 0)
            continue;
        struct stat seen {};
        const QString whose = ::stat(name.constData(), &seen) == 0
                                  ? QStringLiteral(", which belongs to user %1").arg(accountName(seen.st_uid))
                                  : QString();
        if (folder)
            *folder = at;
        return QStringLiteral("%1 may not look into %2%3").arg(thisAccount(), at, whose);
    }
    return QString();
}

// Why nothing at `path` can be looked at (`error` from lstat): the first folder
// on the way this account may not look into, whose it is, and what this account
// does about it.
QString unexaminedCause(const QString& path, int error) {
    if (error != EACCES && error != EPERM)
        return systemText(error);
    QString folder;
    const QString closed = closedOnTheWay(path, &folder);
    if (!closed.isEmpty())
        return QStringLiteral("%1: %2").arg(closed, insteadOf(folder, path));
    if (beneathTheProgramFolder(path))
        return systemText(error);
    return QStringLiteral("%1: %2").arg(systemText(error), elsewhereInstead(path));
}

// The sentence's end where what lies at `path` (seen as `thing`) is not a name
// a mend may act on: whose it is, and what this account does instead.
QString notOurs(const QString& path, const struct stat& thing) {
    return QStringLiteral("the name is taken by user %1, and no mend touches another account's name: %2")
        .arg(accountName(thing.st_uid), elsewhereInstead(path));
}

// The folder whose sharing a path refused to this account follows: the nearest
// above it, up to the folder a mend may act beneath, that this account may
// write (the folder it shares with the others; one an older run made for itself
// inside it counts for nothing), else that folder itself. Nothing above it is
// looked at: a folder that holds the program folder, or a file's folder, shares
// nothing of the program's.
struct stat sharingFolder(const QString& path, const QString& anchor) {
    struct stat top {};
    ::stat(QFile::encodeName(anchor).constData(), &top);
    for (QString at = folderOf(path); at == anchor || at.startsWith(anchor + QLatin1Char('/'));) {
        const QByteArray name = QFile::encodeName(at);
        struct stat seen {};
        if (::faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) == 0 &&
            ::stat(name.constData(), &seen) == 0)
            return seen;
        const QString above = folderOf(at);
        if (above == at)
            break;
        at = above;
    }
    return top;
}

// The removal of what lies at `path`, itself: the sentence's end.
QString removalAt(const QString& path) {
    struct stat thing {};
    struct stat folder {};
    if (!lstatOf(path, &thing)) {
        const int error = errno;
        // Nothing to remove, or nothing seen: no removal is given for what was never looked at.
        if (error == ENOENT)
            return QStringLiteral("nothing is there any more");
        return QStringLiteral("it cannot be looked at: %1").arg(unexaminedCause(path, error));
    }
    if (!mayActOn(path))
        return notOurs(path, thing);
    const bool placed = ::stat(QFile::encodeName(folderOf(path)).constData(), &folder) == 0;
    const bool link = S_ISLNK(thing.st_mode);
    const bool isFolder = S_ISDIR(thing.st_mode);
    const QString command = QStringLiteral("(rm %1%2)").arg(isFolder ? QStringLiteral("-r ") : QString(), quoted(path));
    const QString what = link ? QStringLiteral("the link") : QStringLiteral("it");
    if (!placed)
        return QStringLiteral("its owner or root removes %1 %2").arg(what, command);
    return QStringLiteral("%1 removes %2 %3")
        .arg(removers(path, thing, folder).reaching(folderOf(path)).text(), what, command);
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
    const QString anchor = anchorOf(path).path;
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

// What a mend says instead of a command on what lies at `path` (seen into
// `thing`): the removal of a link at or on the way to it, as a command would
// follow it; why nothing there can be looked at; or, for a name no mend may act
// on, whose it is (this account's temporary folder itself may be made sticky
// when `keepsItShared`, which keeps it every account's as it was). Empty when a
// command may act on it.
QString actedOnInstead(const QString& path, struct stat* thing, bool keepsItShared = false) {
    const QString link = linkOnTheWay(path);
    if (!link.isEmpty())
        return link == path ? removalAt(path) : throughLink(path);
    if (!lstatOf(path, thing)) {
        const int error = errno;
        return QStringLiteral("%1 cannot be looked at: %2").arg(path, unexaminedCause(path, error));
    }
    if (!mayActOn(path) && !(keepsItShared && isTemporaryFolder(path)))
        return notOurs(path, *thing);
    return QString();
}

// The owner's (or root's) command `command` on what lies at `path`, unless a link
// lies at or on the way to it: the link's removal then, as chmod would follow it.
// A name no mend may act on is left as it is; this account's temporary folder
// itself may be made sticky, which keeps it every account's as it was.
QString ownerRuns(const QString& given, const QString& command, bool keepsItShared = false,
                  gid_t intoGroup = gid_t(-1)) {
    const QString path = absolute(given);
    struct stat thing {};
    const QString instead = actedOnInstead(path, &thing, keepsItShared);
    if (!instead.isEmpty())
        return instead;
    return QStringLiteral("%1 runs: %2 %3").arg(changers(path, intoGroup).text(), command, quoted(path));
}

} // namespace

QString settle(const QStringList& regrouped, gid_t group, const QStringList& withheld, const QString& rights) {
    QStringList all;
    for (const QString& given : regrouped + withheld) {
        const QString path = absolute(given);
        if (!all.contains(path))
            all << path;
    }
    if (all.isEmpty())
        return QString();
    QList<uid_t> owners;
    for (const QString& path : qAsConst(all)) {
        struct stat thing {};
        const QString instead = actedOnInstead(path, &thing);
        if (!instead.isEmpty())
            return instead;
        if (!owners.contains(thing.st_uid))
            owners << thing.st_uid;
    }
    Who who;
    if (owners.size() == 1 && (regrouped.isEmpty() || inGroup(owners.first(), group)))
        who.add(owners.first());
    for (const QString& path : qAsConst(all))
        who = who.reaching(folderOf(path));
    const auto quotedAll = [](const QStringList& paths) {
        QStringList each;
        for (const QString& path : paths)
            each << quoted(absolute(path));
        return each.join(QLatin1Char(' '));
    };
    QStringList commands;
    if (!regrouped.isEmpty())
        commands << QStringLiteral("chgrp %1 %2").arg(groupName(group), quotedAll(regrouped));
    if (!withheld.isEmpty())
        commands << QStringLiteral("chmod %1 %2").arg(rights, quotedAll(withheld));
    return QStringLiteral("%1 runs: %2").arg(who.text(), commands.join(QStringLiteral(" && ")));
}

QString unexamined(const QString& given, int error) {
    return unexaminedCause(absolute(given), error);
}

QString sticky(const QString& path) {
    return ownerRuns(path, QStringLiteral("chmod +t"), true);
}

QString withhold(const QString& path, const QString& rights) {
    return ownerRuns(path, QStringLiteral("chmod ") + rights);
}

QString dropAccessList(const QString& path) {
    return ownerRuns(path, QStringLiteral("setfacl -b"));
}

QString giveGroup(const QString& path, gid_t group) {
    return ownerRuns(path, QStringLiteral("chgrp ") + groupName(group), false, group);
}

QString unreadableSecret(const FolderRoot& program, const QString& given, int error) {
    const QString path = absolute(given);
    if (error != EACCES && error != EPERM)
        return QStringLiteral("%1 cannot be read (%2)").arg(path, systemText(error));
    const QString link = throughLink(path);
    if (!link.isEmpty())
        return QStringLiteral("%1 cannot be read: %2").arg(path, link);
    struct stat seen {};
    if (!lstatOf(path, &seen)) {
        // A folder on the way is closed to this account: its owner keeps what lies beyond.
        const QString closed = closedOnTheWay(path);
        return QStringLiteral("%1 cannot be read: %2").arg(path, closed.isEmpty() ? systemText(errno) : closed);
    }
    const QString mode = QString::number(seen.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
    const QString refused = QStringLiteral("%1 cannot be read by this account (user %2): %3; it belongs to user %4 "
                                           "(mode %5)")
                                .arg(path, accountName(::geteuid()), systemText(error), accountName(seen.st_uid), mode);
    struct stat folder {};
    const QString top = program.path().endsWith(QLatin1Char('/')) ? program.path() : program.path() + QLatin1Char('/');
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0 ||
        (!path.startsWith(top) && seen.st_uid != ::geteuid()))
        return refused + QStringLiteral(", outside the program folder, where no mend touches another account's "
                                        "name: only its owner or root lets this account read it");
    if (folder.st_mode & S_IWOTH)
        return refused +
               QStringLiteral("; its owner chose who reads it. To let every account that shares the program "
                              "folder read it, ") +
               ownerRuns(path, QStringLiteral("chmod a+r"));
    if (folder.st_mode & S_IWGRP)
        return refused +
               QStringLiteral(". To let every member of group %1 read it, %2 runs: chgrp %1 %3 && chmod g+r %3")
                   .arg(groupName(folder.st_gid), changers(path, folder.st_gid).text(), quoted(path));
    return refused + QStringLiteral(", in the program folder of user %1, which no other account may write: only its "
                                    "owner's and root's runs read it there")
                         .arg(accountName(folder.st_uid));
}

QString unwritable(const QString& given, int error) {
    const QString path = absolute(given);
    const QString link = throughLink(path);
    if (!link.isEmpty())
        return QStringLiteral("%1 cannot be written: %2").arg(path, link);
    struct stat seen {};
    if (!lstatOf(path, &seen)) {
        const int unseen = errno;
        if (unseen != ENOENT)
            return QStringLiteral("%1 cannot be looked at: %2").arg(path, unexaminedCause(path, unseen));
        // Not there: the folder it would be made in refused it.
        const QString folder = folderOf(path);
        if (folder == path || error == ENOENT)
            return systemText(error);
        // Elsewhere than beneath the program or the temporary folder, a file's
        // folder is opened as the user wrote it, links and all: what refused the
        // name is the folder it leads to, whoever's link led there.
        const Anchor anchor = anchorOf(path);
        if (anchor.place == Place::Elsewhere && anchor.path == folder) {
            const QString reached = QFileInfo(folder).canonicalFilePath();
            if (!reached.isEmpty() && reached != folder)
                return QStringLiteral("%1 leads to %2: %3").arg(folder, reached, unwritable(reached, error));
        }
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
    QString refused = QStringLiteral("%1 cannot be written by this account (user %2): %3; it belongs to user %4")
                          .arg(path, accountName(::geteuid()), reason, accountName(seen.st_uid));
    if (!mayActOn(path))
        return refused + QStringLiteral(": ") + elsewhereInstead(path);
    // No change of rights lifts what the rights do not decide: the immutable
    // flag, or an access control list, which its own command takes away.
    const UniqueFd held(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (held && immutable(held.get()))
        return refused + QStringLiteral("; it is immutable: root runs: chattr -i %1").arg(quoted(path));
    mode_t base = 0;
    const bool listed = held && error == EACCES && extendedAclOf(reachedThrough(held.get()), &base);
    const QString unlisted = QStringLiteral("setfacl -b %1").arg(quoted(path));
    if (listed) {
        refused += QStringLiteral(", whose access control list on it refuses this account");
        if (rightsLetThisAccountWrite(base, seen))
            return refused + QStringLiteral(". To let every account that shares its folder write it, ") +
                   dropAccessList(path);
    }
    const QString before = listed ? unlisted + QStringLiteral(" && ") : QString();
    const bool isFolder = S_ISDIR(seen.st_mode);
    const uid_t self = ::geteuid();
    const Anchor anchor = anchorOf(path);
    const struct stat place = sharingFolder(path, anchor.path);
    QString who = ownerOf(path).text();
    QString command;
    if (place.st_mode & S_IWOTH) {
        // Shared as the folder open to all shares what is made in it: a folder
        // sticky, so that no account may take another's names out of it.
        command = isFolder ? QStringLiteral("chmod 1777 %1").arg(quoted(path))
                           : QStringLiteral("chmod a+rw %1").arg(quoted(path));
    } else if (place.st_mode & S_IWGRP) {
        command =
            QStringLiteral("chgrp %1 %2 && chmod g+%3 %2")
                .arg(groupName(place.st_gid), quoted(path), isFolder ? QStringLiteral("rwxs") : QStringLiteral("rw"));
    } else if (place.st_uid == self && seen.st_uid == self) {
        // This account's own, in a folder of its own: its owner's rights are what it lacks.
        command =
            QStringLiteral("chmod u+%1 %2").arg(isFolder ? QStringLiteral("rwx") : QStringLiteral("rw"), quoted(path));
    } else if (place.st_uid == self) {
        // A folder of this account's that no other account may write: what a run
        // of root's left there goes to this account.
        command = QStringLiteral("chown %1 %2").arg(accountName(self).section(QLatin1Char(' '), 0, 0), quoted(path));
        who = QStringLiteral("root");
    } else {
        // Another account's folder, shared with no one: nothing there is this
        // account's to take. A program folder serves every account once shared
        // as an office shares it, open to all and sticky.
        const QString listedToo =
            listed ? QStringLiteral("; its access control list goes first: ") + dropAccessList(path) : QString();
        if (anchor.place != Place::Program)
            return refused + QStringLiteral(", in a folder of user %1 that no other account may write: %2")
                                 .arg(accountName(place.st_uid), elsewhereInstead(path));
        return refused +
               QStringLiteral(", in the program folder of user %1, which no other account may write; to "
                              "let every account run the program there, %2%3")
                   .arg(accountName(place.st_uid), ownerRuns(anchor.path, QStringLiteral("chmod 1777")), listedToo);
    }
    return refused + QStringLiteral(". To let every account that shares its folder write it, %1 runs: %2%3")
                         .arg(who, before, command);
}

QString refusalBeyondRights(int fd, int error) {
    if ((error == EPERM || error == EACCES) && immutable(fd))
        return QStringLiteral("it is immutable");
    if (error == EACCES && extendedAclOf(reachedThrough(fd), nullptr))
        return QStringLiteral("an access control list on it refuses this account");
    return QString();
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
    const QString who = removers(path, thing, folder).within(trusted).reaching(folderOf(path)).text();
    const QString removed =
        QStringLiteral("rm %1%2").arg(S_ISDIR(thing.st_mode) ? QStringLiteral("-r ") : QString(), quoted(path));
    if (installed.isEmpty())
        return QStringLiteral("%1 removes %2 (%3), then installs the program folder again").arg(who, what, removed);
    // The folders between the name and the program made again as the installer
    // makes them: a group's program folder's are the group's.
    struct stat top {};
    const bool group = ::fstat(program.fd(), &top) == 0 && FolderSharing::isGroupFolder(top);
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
