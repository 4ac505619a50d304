#include "RunFolder.h"

#include "FolderMend.h"
#include "FolderSharing.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

const RunFolder::Kind RunFolder::kStaging{"tessaline-staging-", ".tessaline-staging", "staging folder",
                                          "no unloaded file is staged there", false};
const RunFolder::Kind RunFolder::kWork{"tessaline-work-", ".tessaline-work", "work folder",
                                       "no handheld database is worked on there", false};
const RunFolder::Kind RunFolder::kHandOver{"tessaline-update-", ".tessaline-update", "hand-over folder",
                                           "no update starts from there", true};

namespace {

// Every kind's folders are named so: one listing of the temporary folder finds them.
const QString kFamily = QStringLiteral("tessaline-");

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= size_t(written);
    }
    return true;
}

// Why the temporary folder open at `temporary` holds no folder of `kind`: one
// another account may take this run's folder out of (and put its own in its
// place), or, for a folder programs start from, a filesystem that runs none.
// Empty when it may.
QString temporaryRefusal(const FolderRoot& temporary, const RunFolder::Kind& kind) {
    const QString shown = temporary.path();
    const QString mend = QStringLiteral("set TMPDIR to a folder of this account");
    struct stat seen {};
    if (::fstat(temporary.fd(), &seen) != 0)
        return QStringLiteral("the temporary folder %1 cannot be examined: %2").arg(shown, systemText(errno));
    if (seen.st_uid != ::geteuid() && seen.st_uid != 0)
        return QStringLiteral("the temporary folder %1 belongs to user %2, who may take out or replace what "
                              "others put in it: %3; %4")
            .arg(shown, FolderSharing::accountName(seen.st_uid), QLatin1String(kind.refused), mend);
    if ((seen.st_mode & (S_IWGRP | S_IWOTH)) && !(seen.st_mode & S_ISVTX))
        return QStringLiteral("the temporary folder %1 may be written by other accounts and is not sticky: %2; "
                              "%3, or %4")
            .arg(shown, QLatin1String(kind.refused), mend, FolderMend::sticky(shown));
    struct statvfs filesystem {};
    if (kind.startsPrograms && ::fstatvfs(temporary.fd(), &filesystem) == 0 && (filesystem.f_flag & ST_NOEXEC))
        return QStringLiteral("the temporary folder %1 is on a filesystem mounted noexec, from which no program "
                              "starts: %2; %3 on a filesystem that runs programs")
            .arg(shown, QLatin1String(kind.refused), mend);
    return QString();
}

// The account's temporary folder, open; invalid with `failure` (the folder and
// the system's reason) when it cannot be opened. Qt names none when TMPDIR names
// a folder that is not there: no folder of a run ever goes to the current folder
// instead.
FolderRoot openTemporary(QString* failure) {
    const QString path = QDir::tempPath();
    if (path.isEmpty()) {
        const QByteArray named = qgetenv("TMPDIR");
        struct stat seen {};
        const int error = ::stat(named.constData(), &seen) != 0 ? errno : ENOTDIR;
        *failure = QStringLiteral("the temporary folder %1 (TMPDIR) cannot be opened (%2)")
                       .arg(QFile::decodeName(named), systemText(error));
        return FolderRoot();
    }
    QString refused;
    FolderRoot temporary = FolderRoot::open(path, &refused);
    if (!temporary.isValid())
        *failure = QStringLiteral("the temporary folder %1 cannot be opened (%2)").arg(path, systemText(errno));
    return temporary;
}

enum class Hold { Free, Held, Unknown };

// Whether a live process holds the folder open at `folder`, looked at without
// making, changing or taking its hold file: a shared lock, given back at once,
// keeps no holder waiting.
Hold holdOf(const FolderRoot& folder) {
    const int fd = ::openat(folder.fd(), RunFolder::kHoldFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Hold::Free : Hold::Unknown;
    struct stat opened {};
    Hold hold = Hold::Unknown;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            hold = Hold::Free;
        else if (errno == EWOULDBLOCK)
            hold = Hold::Held;
    }
    ::close(fd);
    return hold;
}

// Takes the hold of the folder open at `folder`: its hold file, made when
// missing, locked for this process and naming it. Invalid with errno set when
// another process holds it or the file cannot be had.
UniqueFd takeHold(const FolderRoot& folder) {
    UniqueFd fd(
        ::openat(folder.fd(), RunFolder::kHoldFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0)
        return UniqueFd();
    if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
        errno = EINVAL;
        return UniqueFd();
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return UniqueFd();
    // Only says who holds it, for people: the lock is what counts.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd.get(), 0) == 0)
        (void)::pwrite(fd.get(), pid.constData(), size_t(pid.size()), 0);
    return fd;
}

} // namespace

RunFolder::~RunFolder() {
    remove();
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
    if (this != &other) {
        remove();
        m_temporary = std::move(other.m_temporary);
        m_name = std::move(other.m_name);
        m_folder = std::move(other.m_folder);
        m_hold = std::move(other.m_hold);
    }
    return *this;
}

RunFolder RunFolder::make(const Kind& kind, QString* failure) {
    const auto refuse = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return RunFolder();
    };
    RunFolder made;
    QString refused;
    made.m_temporary = openTemporary(&refused);
    if (!made.m_temporary.isValid())
        return refuse(
            QStringLiteral("%1: %2; set TMPDIR to a folder of this account").arg(refused, QLatin1String(kind.refused)));
    refused = temporaryRefusal(made.m_temporary, kind);
    if (!refused.isEmpty())
        return refuse(refused);
    // A folder of this account alone (0700), made as mkdtemp makes one.
    made.m_folder = made.m_temporary.makePrivateFolder(QLatin1String(kind.prefix), &made.m_name, &refused);
    if (!made.m_folder.isValid())
        return refuse(refused);
    // Held before it is marked: a marked folder no live run holds is a killed run's.
    made.m_hold = takeHold(made.m_folder);
    if (!made.m_hold)
        return refuse(QStringLiteral("%1 cannot be held: %2")
                          .arg(made.m_folder.shown(QLatin1String(kHoldFileName)), systemText(errno)));
    UniqueFd mark =
        made.m_folder.openFile(QLatin1String(kind.mark), O_WRONLY | O_CREAT | O_EXCL, &refused, nullptr, 0600);
    if (!mark)
        return refuse(refused);
    const QByteArray text =
        QStringLiteral("Tessaline's %1: the next run removes it once no run holds it.\n").arg(kind.noun).toUtf8();
    if (!writeAll(mark.get(), text))
        return refuse(QStringLiteral("%1: %2").arg(made.m_folder.shown(QLatin1String(kind.mark)), systemText(errno)));
    return made;
}

QString RunFolder::remove() {
    if (!m_folder.isValid()) {
        m_hold.reset();
        return QString();
    }
    // Only the folder this run made goes: whatever another process put at its
    // name meanwhile is not this run's to remove.
    struct stat own {};
    struct stat named {};
    const bool moved = ::fstat(m_folder.fd(), &own) == 0 && m_temporary.statOf(m_name, &named) &&
                       (own.st_dev != named.st_dev || own.st_ino != named.st_ino);
    const QString shown = m_temporary.shown(m_name);
    m_folder = FolderRoot();
    if (moved) {
        m_hold.reset();
        m_name.clear();
        return QStringLiteral("%1 is no longer the folder this run made: left as it is").arg(shown);
    }
    // Removed while still held: no other run ever finds it free and half gone.
    const FolderRoot::Removal removal = m_temporary.removeTree(m_name);
    m_hold.reset();
    m_name.clear();
    return removal.removed || removal.gone ? QString() : removal.problem;
}

void RunFolder::leave() {
    // Closing this descriptor gives the lock up only once no other process holds it
    // through the same open file: the program started with it keeps the folder.
    m_hold.reset();
    m_folder = FolderRoot();
    m_name.clear();
}

QStringList RunFolder::removeLeft(const Kind& kind, QStringList* problems, const Earlier& earlier) {
    QStringList removed;
    QString refused;
    const FolderRoot temporary = openTemporary(&refused);
    if (!temporary.isValid())
        return removed;
    for (const QString& name : temporary.entries(QString())) {
        if (!name.startsWith(kFamily))
            continue;
        // Only a folder of this account's, never a link to one.
        struct stat seen {};
        if (!temporary.statOf(name, &seen) || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid())
            continue;
        const FolderRoot folder = temporary.folder(name);
        if (!folder.isValid())
            continue;
        // The mark is written once the folder is held: a marked folder that no
        // live run holds is one a run left.
        struct stat mark {};
        const bool marked = folder.statOf(QLatin1String(kind.mark), &mark) && S_ISREG(mark.st_mode);
        if (!marked && !(earlier && earlier(temporary, name)))
            continue;
        if (holdOf(folder) != Hold::Free)
            continue;
        const FolderRoot::Removal removal = temporary.removeTree(name);
        const QString path = temporary.shown(name);
        if (removal.removed)
            removed << path;
        else if (problems && !removal.gone)
            *problems << (removal.halfWay ? QStringLiteral("Stopped removing the %1 %2 half-way: %3")
                                          : QStringLiteral("Left the %1 %2 as it is: %3"))
                             .arg(QLatin1String(kind.noun), path, removal.problem);
    }
    return removed;
}

UniqueFd RunFolder::keepHold(const FolderRoot& folder) {
    struct stat hold {};
    if (::fstatat(folder.fd(), kHoldFileName, &hold, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(hold.st_mode)) {
        // The descriptor the starting program kept open for this one: the same
        // open file, so the same lock, never let go between the two.
        if (DIR* open = ::opendir("/proc/self/fd")) {
            const int listing = ::dirfd(open);
            int found = -1;
            while (const dirent* entry = ::readdir(open)) {
                bool number = false;
                const int fd = QByteArray(entry->d_name).toInt(&number);
                struct stat seen {};
                if (number && fd > 2 && fd != listing && ::fstat(fd, &seen) == 0 && seen.st_dev == hold.st_dev &&
                    seen.st_ino == hold.st_ino) {
                    found = fd;
                    break;
                }
            }
            ::closedir(open);
            // Taken again through it: a lock this open file holds already is simply kept.
            if (found >= 0 && ::fcntl(found, F_SETFD, FD_CLOEXEC) == 0 && ::flock(found, LOCK_EX | LOCK_NB) == 0)
                return UniqueFd(found);
        }
    }
    return takeHold(folder);
}
