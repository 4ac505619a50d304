#include "InstalledFiles.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "InstallStage.h"
#include "InstalledFolders.h"
#include "ProgramNames.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QVector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder of `name` beneath the program folder; empty for its top.
QString folderOf(const QString& name) {
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}

// The built file `source` copied whole to `entry` in the stage open at `stage`.
// Why not, or empty.
QString copyInto(const QString& source, int stage, const QByteArray& entry) {
    const UniqueFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat seen {};
    if (!in || ::fstat(in.get(), &seen) != 0)
        return QStringLiteral("%1 cannot be read: %2: build the project first").arg(source, systemText(errno));
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("%1 is %2, not a built file").arg(source, FolderRoot::kindOf(seen.st_mode));
    const UniqueFd out(::openat(stage, entry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return QStringLiteral("%1 cannot be copied: %2").arg(source, systemText(errno));
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QStringLiteral("%1 cannot be read: %2").arg(source, systemText(errno));
        if (got == 0)
            return QString();
        for (ssize_t done = 0; done < got;) {
            errno = 0;
            const ssize_t written = ::write(out.get(), block + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            // A short write sets no errno: the disk took what it had room for.
            if (written <= 0)
                return QStringLiteral("%1 cannot be copied: %2").arg(source, systemText(errno ? errno : ENOSPC));
            done += written;
        }
    }
}

// Runs `strip` on `entry` in the stage open at `stage`. The stripper writes its
// result beside the file and renames it over the file by path: the path it is
// given is the stage's descriptor itself, passed on to it, which no other
// account can turn elsewhere.
QString stripIn(const QString& strip, int stage, const QByteArray& entry, const QString& source) {
    const UniqueFd passed(::fcntl(stage, F_DUPFD, 3));
    if (!passed)
        return QStringLiteral("%1 cannot be stripped: %2").arg(source, systemText(errno));
    const QByteArray program = QFile::encodeName(strip);
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(passed.get()) + "/" + entry;
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(path.constData()), nullptr};
    pid_t child = -1;
    const int started = ::posix_spawn(&child, program.constData(), nullptr, nullptr, arguments, environ);
    if (started != 0)
        return QStringLiteral("%1 cannot be stripped: %2 cannot be started: %3")
            .arg(source, strip, systemText(started));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("%1 cannot be stripped: %2 failed").arg(source, strip);
    return QString();
}

// The rights of `kind` given to `entry` in the stage open at `stage`, through
// its descriptor: what was made there is this account's file, in a folder no
// other account enters.
QString rightsInStage(int stage, const QByteArray& entry, InstalledFiles::Kind kind, const struct stat& top,
                      const QString& source) {
    const UniqueFd made(::openat(stage, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat seen {};
    if (!made || ::fstat(made.get(), &seen) != 0)
        return QStringLiteral("%1 cannot be installed: %2").arg(source, systemText(errno));
    if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid())
        return QStringLiteral("%1 cannot be installed: its copy is no longer this account's file").arg(source);
    return InstalledFiles::giveRights(made.get(), kind, top, source);
}

QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// Walks no deeper nor wider than a program's own folders go: a tree beyond
// these bounds is not the installer's.
constexpr int kMaxDepth = 16;
constexpr int kMaxLooked = 100000;

// What faults() looks at, and what it found.
struct Look {
    const FolderRoot* program = nullptr;
    struct stat top {};
    QSet<QString> looked;
    QList<InstalledFiles::Fault> faults;
};

// Looks at `name` and, for a folder when `whole`, at everything in it.
void lookAt(Look* look, const QString& name, bool whole, int depth = 0) {
    if (name.isEmpty() || look->looked.contains(name) || look->looked.size() >= kMaxLooked)
        return;
    look->looked.insert(name);
    struct stat seen {};
    // Reached without a link; a link itself is not looked into, its own rights give nothing.
    if (!look->program->statOf(name, &seen) || (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)))
        return;
    // Only what an account the folder trusts with the program may have put there
    // is the program's: in a group's folder, where no account outside the group
    // writes, any; elsewhere root's, the folder owner's and this account's.
    // Another account's name is that account's, refused and named where it is used.
    const bool group = FolderSharing::isGroupFolder(look->top);
    const bool programs = group || seen.st_uid == 0 || seen.st_uid == look->top.st_uid || seen.st_uid == ::geteuid();
    if (!programs)
        return;
    InstalledFiles::Fault fault;
    fault.name = name;
    fault.seen = seen;
    fault.regroup = group && seen.st_gid != look->top.st_gid;
    fault.withheld = seen.st_mode & (group ? S_IWOTH : (S_IWGRP | S_IWOTH));
    if (fault.regroup || fault.withheld)
        look->faults.append(fault);
    if (!S_ISDIR(seen.st_mode) || !whole || depth >= kMaxDepth)
        return;
    for (const QString& entry : look->program->entries(name))
        lookAt(look, name + QLatin1Char('/') + entry, true, depth + 1);
}

// The kind of what the installer or the updater put at `name`, seen as `seen`.
InstalledFiles::Kind kindOf(const QString& name, const struct stat& seen) {
    if (S_ISDIR(seen.st_mode))
        return InstalledFiles::Kind::Folder;
    if (name.startsWith(QLatin1String(ProgramNames::kLibraryFolder) + QLatin1Char('/')))
        return InstalledFiles::Kind::Library;
    return (seen.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? InstalledFiles::Kind::Program : InstalledFiles::Kind::Text;
}

// The one command that mends every one of `faults`, in the program folder open
// at `program` and seen as `top`, with who may run it.
QString mendOf(const FolderRoot& program, const struct stat& top, const QList<InstalledFiles::Fault>& faults) {
    QStringList regrouped;
    QStringList withheld;
    mode_t rights = 0;
    for (const InstalledFiles::Fault& fault : faults) {
        if (fault.regroup)
            regrouped << program.shown(fault.name);
        if (fault.withheld) {
            withheld << program.shown(fault.name);
            rights |= fault.withheld;
        }
    }
    const QString taken = (rights & S_IWGRP) && (rights & S_IWOTH) ? QStringLiteral("go-w")
                          : (rights & S_IWGRP)                     ? QStringLiteral("g-w")
                                                                   : QStringLiteral("o-w");
    return FolderMend::settle(regrouped, top.st_gid, withheld, taken);
}

// The sentence that names every one of `faults`, with the one command that mends them all.
QString faultsNamed(const FolderRoot& program, const struct stat& top, const QList<InstalledFiles::Fault>& faults) {
    QStringList described;
    for (const InstalledFiles::Fault& fault : faults)
        described << QStringLiteral("%1 (user %2, group %3, mode %4)")
                         .arg(program.shown(fault.name), FolderSharing::accountName(fault.seen.st_uid),
                              FolderSharing::groupName(fault.seen.st_gid), modeText(fault.seen.st_mode));
    const QString mend = mendOf(program, top, faults);
    if (FolderSharing::isGroupFolder(top))
        return QStringLiteral("Program files not of the program folder's group %1, which alone updates the program "
                              "there, or that every account may write: %2; %3")
            .arg(FolderSharing::groupName(top.st_gid), described.join(QStringLiteral(", ")), mend);
    return QStringLiteral("Program files that accounts the program folder does not trust may write: %1; %2")
        .arg(described.join(QStringLiteral(", ")), mend);
}

} // namespace

mode_t InstalledFiles::rightsOf(Kind kind, const struct stat& top) {
    const bool group = FolderSharing::isGroupFolder(top);
    switch (kind) {
    case Kind::Program:
        return group ? 0775 : 0755;
    case Kind::Library:
        return 0644;
    case Kind::Text:
        return group ? 0664 : 0644;
    case Kind::Folder:
        return group ? 02775 : 0755;
    case Kind::Link:
        break;
    }
    return 0;
}

QString InstalledFiles::giveRights(int fd, Kind kind, const struct stat& top, const QString& shown) {
    struct stat seen {};
    if (::fstat(fd, &seen) != 0)
        return QStringLiteral("%1: its rights cannot be set: %2").arg(shown, systemText(errno));
    // A group's program folder's group updates the program: what lies there is
    // the group's, whatever the primary group of the account that put it there.
    // The group first: a change of group takes the set-group-ID bit away.
    if (FolderSharing::isGroupFolder(top) && seen.st_gid != top.st_gid && ::fchown(fd, uid_t(-1), top.st_gid) != 0)
        return QStringLiteral("%1: its group cannot be set to %2: %3")
            .arg(shown, FolderSharing::groupName(top.st_gid), systemText(errno));
    const mode_t mode = rightsOf(kind, top);
    if ((::fstat(fd, &seen) != 0 || (seen.st_mode & 07777) != mode) && ::fchmod(fd, mode) != 0)
        return QStringLiteral("%1: its rights cannot be set: %2").arg(shown, systemText(errno));
    return QString();
}

QList<InstalledFiles::Fault> InstalledFiles::faults(const FolderRoot& program, const QStringList& names) {
    Look look;
    look.program = &program;
    if (!program.isValid() || ::fstat(program.fd(), &look.top) != 0)
        return {};
    QStringList top{QString::fromLatin1(ProgramNames::kProgram), QString::fromLatin1(ProgramNames::kOldProgram),
                    QString::fromLatin1(ProgramNames::kUpdater)};
    for (const char* name : ProgramNames::kOtherInstalledFiles)
        top << QString::fromLatin1(name);
    for (const QString& name : qAsConst(top))
        lookAt(&look, name, false);
    for (const QString& folder : InstalledFolders::names())
        lookAt(&look, folder, true);
    for (const QString& name : names) {
        // The folders on its way, then the name itself.
        const QStringList steps = QDir::cleanPath(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (steps.contains(QStringLiteral("..")))
            continue;
        for (int i = 1; i <= steps.size(); ++i)
            lookAt(&look, QStringList(steps.mid(0, i)).join(QLatin1Char('/')), false);
    }
    return look.faults;
}

bool InstalledFiles::mend(const FolderRoot& program, const QStringList& names, QStringList* lines) {
    struct stat top {};
    if (!program.isValid() || ::fstat(program.fd(), &top) != 0)
        return true;
    const uid_t self = ::geteuid();
    QList<Fault> left;
    for (const Fault& fault : faults(program, names)) {
        // Only its owner or root changes a file's group or rights.
        if (self != 0 && fault.seen.st_uid != self) {
            left << fault;
            continue;
        }
        const bool folder = S_ISDIR(fault.seen.st_mode);
        QByteArray leaf;
        const UniqueFd parent(FolderRoot::openParent(program.fd(), QFile::encodeName(fault.name), &leaf));
        const UniqueFd fd(parent ? ::openat(parent.get(), leaf.constData(),
                                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0))
                                 : -1);
        struct stat opened {};
        // What was looked at, and nothing put at its name since.
        if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != fault.seen.st_dev ||
            opened.st_ino != fault.seen.st_ino ||
            !giveRights(fd.get(), kindOf(fault.name, opened), top, program.shown(fault.name)).isEmpty()) {
            left << fault;
            continue;
        }
        ::fstat(fd.get(), &opened);
        *lines << QStringLiteral("Mended: %1 (group %2, mode %3)")
                      .arg(program.shown(fault.name), FolderSharing::groupName(opened.st_gid),
                           modeText(opened.st_mode));
    }
    if (left.isEmpty())
        return true;
    *lines << faultsNamed(program, top, left);
    return false;
}

QString InstalledFiles::mendOfFaults(const FolderRoot& program) {
    struct stat top {};
    const QList<Fault> found = faults(program);
    if (found.isEmpty() || ::fstat(program.fd(), &top) != 0)
        return QString();
    return mendOf(program, top, found);
}

namespace {

// What lies at `name` beneath the program folder open at `program`, where the
// install put something else: named with whose it is and who removes it.
QString notInstalled(const FolderRoot& program, const QString& name) {
    const QString shown = program.shown(name);
    struct stat seen {};
    if (!program.statOf(name, &seen)) {
        const int error = errno;
        const QString way = program.wayProblem(name);
        if (!way.isEmpty())
            return way;
        if (error == ENOENT)
            return QStringLiteral("%1 was removed while the install put it there: install again").arg(shown);
        return QStringLiteral("%1 cannot be examined: %2").arg(shown, systemText(error));
    }
    return QStringLiteral("%1 is %2 of user %3, not what the install put there: %4")
        .arg(shown, FolderRoot::kindOf(seen.st_mode), FolderSharing::accountName(seen.st_uid),
             FolderMend::reinstall(shown));
}

struct Staged {
    const InstalledFiles::File* file = nullptr;
    QString entry; // in the stage
    dev_t device = 0;
    ino_t inode = 0;
    bool placed = false;
};

} // namespace

bool InstalledFiles::put(const FolderRoot& program, const QList<File>& files, const QString& strip,
                         QStringList* lines) {
    struct stat top {};
    if (!program.isValid() || ::fstat(program.fd(), &top) != 0) {
        *lines << QStringLiteral("%1 cannot be examined: %2").arg(program.path(), systemText(errno));
        return false;
    }
    QString failure;
    InstallStage stage = InstallStage::make(program, &failure);
    if (!stage.isValid()) {
        *lines << failure;
        return false;
    }
    // Every file made whole in the stage first: a failure there leaves the program folder as it was.
    QVector<Staged> staged;
    for (const File& file : files) {
        Staged each;
        each.file = &file;
        each.entry = stage.freshName(file.name);
        const QByteArray entry = QFile::encodeName(each.entry);
        const int at = stage.root().fd();
        QString problem;
        if (file.kind == Kind::Link) {
            // A link's group is what a group's folder trusts it by (its owner is
            // one member): the folder's, as every file put there, not the
            // installing account's primary group the stage gave it.
            if (::symlinkat(QFile::encodeName(file.source).constData(), at, entry.constData()) != 0 ||
                (FolderSharing::isGroupFolder(top) &&
                 ::fchownat(at, entry.constData(), uid_t(-1), top.st_gid, AT_SYMLINK_NOFOLLOW) != 0))
                problem = QStringLiteral("%1 cannot be made: %2").arg(program.shown(file.name), systemText(errno));
        } else {
            problem = copyInto(file.source, at, entry);
            if (problem.isEmpty() && !strip.isEmpty() && file.kind != Kind::Text)
                problem = stripIn(strip, at, entry, file.source);
            if (problem.isEmpty())
                problem = rightsInStage(at, entry, file.kind, top, file.source);
        }
        struct stat made {};
        if (problem.isEmpty() && ::fstatat(at, entry.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0)
            problem = QStringLiteral("%1 cannot be installed: %2").arg(file.source, systemText(errno));
        if (!problem.isEmpty()) {
            *lines << problem;
            return false;
        }
        each.device = made.st_dev;
        each.inode = made.st_ino;
        staged.append(each);
    }

    // Each put at its name by one rename, into a folder the installer alone writes.
    bool done = true;
    QSet<QString> folders;
    for (Staged& each : staged) {
        const QString& name = each.file->name;
        const QString folder = folderOf(name);
        const QString refused = folder.isEmpty() ? QString() : InstalledFolders::refusal(program, folder, ::geteuid());
        if (!refused.isEmpty()) {
            *lines << refused;
            done = false;
            continue;
        }
        if (!folder.isEmpty())
            folders.insert(folder);
        if (!stage.root().rename(each.entry, program, name, &failure)) {
            *lines << QStringLiteral("%1 cannot be put in place (%2): %3")
                          .arg(program.shown(name), failure, notInstalled(program, name));
            done = false;
            continue;
        }
        each.placed = true;
        *lines << (each.file->kind == Kind::Link
                       ? QStringLiteral("Linked: %1 -> %2").arg(program.shown(name), each.file->source)
                       : QStringLiteral("Installing: %1").arg(program.shown(name)));
    }

    // Done only when every name leads, through the installer's own folders, to
    // the very file the install put there.
    for (const QString& folder : folders) {
        const QString refused = InstalledFolders::refusal(program, folder, ::geteuid());
        if (!refused.isEmpty()) {
            *lines << refused;
            done = false;
        }
    }
    for (const Staged& each : staged) {
        struct stat there {};
        if (!each.placed ||
            (program.statOf(each.file->name, &there) && there.st_dev == each.device && there.st_ino == each.inode))
            continue;
        *lines << notInstalled(program, each.file->name);
        done = false;
    }
    // What an earlier install or update left among the program's files of
    // another group, or that accounts outside those the folder trusts may write,
    // is the installer's to mend, or to name.
    return mend(program, {}, lines) && done;
}
