#include "InstalledFiles.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "InstallStage.h"
#include "InstalledFolders.h"
#include "UniqueFd.h"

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

bool isGroupFolder(const struct stat& folder) {
    return (folder.st_mode & S_IWGRP) && !(folder.st_mode & S_IWOTH);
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

} // namespace

mode_t InstalledFiles::rightsOf(Kind kind, const struct stat& top) {
    const bool group = isGroupFolder(top);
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
    if (isGroupFolder(top) && seen.st_gid != top.st_gid && ::fchown(fd, uid_t(-1), top.st_gid) != 0)
        return QStringLiteral("%1: its group cannot be set to %2: %3")
            .arg(shown, FolderSharing::groupName(top.st_gid), systemText(errno));
    const mode_t mode = rightsOf(kind, top);
    if ((::fstat(fd, &seen) != 0 || (seen.st_mode & 07777) != mode) && ::fchmod(fd, mode) != 0)
        return QStringLiteral("%1: its rights cannot be set: %2").arg(shown, systemText(errno));
    return QString();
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
            if (::symlinkat(QFile::encodeName(file.source).constData(), at, entry.constData()) != 0)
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
    return done;
}
