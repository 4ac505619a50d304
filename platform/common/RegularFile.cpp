#include "RegularFile.h"

#include "FileLock.h"
#include "FolderMend.h"
#include "FolderRoot.h"
#include "FolderSharing.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The regular file open at `fd`, seen as `info`, read into `file` up to
// `maxBytes`; the descriptor is closed.
void readOpen(int fd, const struct stat& info, const QString& path, qint64 maxBytes, RegularFile* file) {
    using Status = RegularFile::Status;
    const QString tooLarge = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
    if (info.st_size > maxBytes) {
        ::close(fd);
        file->status = Status::TooLarge;
        file->failure = tooLarge;
        return;
    }
    QFile opened;
    if (!opened.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        file->status = Status::Unreadable;
        file->failure = QStringLiteral("%1 cannot be read").arg(path);
        return;
    }
    // No further than the limit, even if the file grows meanwhile.
    file->bytes = opened.read(maxBytes + 1);
    if (opened.error() != QFileDevice::NoError) {
        file->bytes.clear();
        file->status = Status::Unreadable;
        file->failure = QStringLiteral("%1 cannot be read (%2)").arg(path, opened.errorString());
        return;
    }
    if (file->bytes.size() > maxBytes) {
        file->bytes.clear();
        file->status = Status::TooLarge;
        file->failure = tooLarge;
        return;
    }
    file->status = Status::Read;
}

bool trustedAccount(uid_t uid, const struct stat& folder) {
    return uid == ::geteuid() || uid == 0 || uid == folder.st_uid;
}

// Whether `gid` is the own group of the account `uid` alone, as a system that
// gives each account a group of its own makes it: named after the account, its
// primary group, and listing no other member.
bool ownGroup(uid_t uid, gid_t gid) {
    std::vector<char> accounts(16384);
    struct passwd account {};
    struct passwd* user = nullptr;
    if (::getpwuid_r(uid, &account, accounts.data(), accounts.size(), &user) != 0 || !user || !user->pw_name ||
        user->pw_gid != gid)
        return false;
    std::vector<char> groups(16384);
    struct group entry {};
    struct group* group = nullptr;
    if (::getgrgid_r(gid, &entry, groups.data(), groups.size(), &group) != 0 || !group || !group->gr_name ||
        std::strcmp(group->gr_name, user->pw_name) != 0)
        return false;
    for (char** member = group->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) != 0)
            return false;
    return true;
}

// Whether the group of the file seen as `file` holds only accounts the program
// folder seen as `folder` trusts: the group of a group's program folder, or a
// trusted owner's own group.
bool trustedGroup(const struct stat& file, const struct stat& folder) {
    if (FolderSharing::isGroupFolder(folder) && file.st_gid == folder.st_gid)
        return true;
    return trustedAccount(file.st_uid, folder) && ownGroup(file.st_uid, file.st_gid);
}
} // namespace

RegularFile RegularFile::read(const QString& path, qint64 maxBytes) {
    RegularFile file;
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) {
            file.failure = QStringLiteral("%1 cannot be read").arg(path);
            return file;
        }
        file.bytes = resource.readAll();
        file.status = Status::Read;
        return file;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        file.status = error == ENOENT ? Status::Missing : Status::Unreadable;
        file.failure = QStringLiteral("%1 cannot be read (%2)").arg(path, errorText(error));
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        file.status = Status::NotRegular;
        file.failure = QStringLiteral("%1 is %2, not a regular file: %3")
                           .arg(path, FileLock::kindOf(info.st_mode), FolderMend::removal(path));
        return file;
    }
    readOpen(fd, info, path, maxBytes, &file);
    return file;
}

QString RegularFile::refusal(const QString& path, qint64 maxBytes) {
    if (path.startsWith(QLatin1Char(':')))
        return QString();
    struct stat info {};
    // Not opened: a device node is never opened for a look.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? QString() : QStringLiteral("%1 cannot be read (%2)").arg(path, errorText(errno));
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is %2, not a regular file: %3")
            .arg(path, FileLock::kindOf(info.st_mode), FolderMend::removal(path));
    if (info.st_size > maxBytes)
        return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
    return QString();
}

bool RegularFile::trustedOwner(const struct stat& file, const struct stat& folder) {
    if (trustedAccount(file.st_uid, folder))
        return true;
    return FolderSharing::isGroupFolder(folder) && file.st_gid == folder.st_gid;
}

QString RegularFile::untrusted(int fd, const struct stat& file, const struct stat& folder, const QString& path,
                               QString* mend) {
    QString cause;
    QString rights;
    if (!trustedOwner(file, folder)) {
        if (mend)
            *mend = FolderMend::removal(path);
        return QStringLiteral("%1 belongs to user %2, neither this account, root nor the program folder's owner")
            .arg(path, FolderSharing::accountName(file.st_uid));
    }
    const bool groupMay = file.st_mode & S_IWGRP;
    // With an access list the group's rights are its mask: whom the list names may write.
    const bool listed = groupMay && ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
    const bool groupOutside = groupMay && (listed || !trustedGroup(file, folder));
    const QString mode = QString::number(file.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
    if (file.st_mode & S_IWOTH) {
        cause = QStringLiteral("%1 may be written by every account (mode %2)").arg(path, mode);
        rights = groupOutside ? QStringLiteral("go-w") : QStringLiteral("o-w");
    } else if (listed) {
        cause =
            QStringLiteral("%1 may be written by the accounts its access control list names (mode %2)").arg(path, mode);
        rights = QStringLiteral("g-w");
    } else if (groupOutside) {
        cause = QStringLiteral("%1 may be written by its group %2 (mode %3), which the program folder does not share")
                    .arg(path, FolderSharing::groupName(file.st_gid), mode);
        rights = QStringLiteral("g-w");
    } else {
        return QString();
    }
    if (mend)
        *mend = FolderMend::withhold(path, rights);
    return cause;
}

QString RegularFile::readableBeyond(int fd, const struct stat& file, const struct stat& folder, const QString& path) {
    if (folder.st_mode & S_IWOTH)
        return QString();
    const QString mode = QString::number(file.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
    const bool groupMay = file.st_mode & S_IRGRP;
    // With an access list the group's rights are its mask: whom the list names may read.
    const bool listed = groupMay && ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
    const bool groupServed = !listed && ((FolderSharing::isGroupFolder(folder) && file.st_gid == folder.st_gid) ||
                                         ownGroup(file.st_uid, file.st_gid));
    if (file.st_mode & S_IROTH)
        return QStringLiteral("%1 may be read by every account (mode %2), not only by those the program folder "
                              "serves: %3")
            .arg(path, mode,
                 FolderMend::withhold(path, groupMay && !groupServed && !listed ? QStringLiteral("go-r")
                                                                                : QStringLiteral("o-r")));
    if (!groupMay || groupServed)
        return QString();
    if (listed)
        return QStringLiteral("%1 may be read by the accounts its access control list names (mode %2), not only by "
                              "those the program folder serves: %3")
            .arg(path, mode, FolderMend::dropAccessList(path));
    const QString cause = QStringLiteral("%1 may be read by its group %2 (mode %3), which the program folder does not "
                                         "share: ")
                              .arg(path, FolderSharing::groupName(file.st_gid), mode);
    // In a group's folder the group it shares is the one to read it.
    return cause + (FolderSharing::isGroupFolder(folder) ? FolderMend::giveGroup(path, folder.st_gid)
                                                         : FolderMend::withhold(path, QStringLiteral("g-r")));
}

RegularFile RegularFile::readSettings(const FolderRoot& program, const QString& name, qint64 maxBytes) {
    return readInput(program, program.shown(name), QStringLiteral("its settings are not taken"), maxBytes);
}

RegularFile RegularFile::readInput(const FolderRoot& program, const QString& given, const QString& refused,
                                   qint64 maxBytes) {
    return readFrom(program, given, refused, maxBytes, false, nullptr);
}

RegularFile RegularFile::readSecret(const FolderRoot& program, const QString& given, const QString& refused,
                                    QString* exposed, qint64 maxBytes) {
    if (exposed)
        exposed->clear();
    return readFrom(program, given, refused, maxBytes, true, exposed);
}

RegularFile RegularFile::readFrom(const FolderRoot& program, const QString& given, const QString& refused,
                                  qint64 maxBytes, bool secret, QString* exposed) {
    if (given.startsWith(QLatin1Char(':')))
        return read(given, maxBytes);
    RegularFile file;
    struct stat folder {};
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0) {
        file.failure = QStringLiteral("%1 cannot be read: the program folder cannot be opened").arg(given);
        return file;
    }
    // Beneath the program folder no step is a link; elsewhere the folder above
    // the file is reached as the settings wrote it, and only its own name is not.
    const QString path = QDir::cleanPath(QDir(program.path()).absoluteFilePath(given));
    const QString top = program.path().endsWith(QLatin1Char('/')) ? program.path() : program.path() + QLatin1Char('/');
    FolderRoot elsewhere;
    QString name;
    if (path.startsWith(top)) {
        name = path.mid(top.size());
    } else {
        const QFileInfo info(path);
        name = info.fileName();
        QString unopened;
        FolderRoot opened = FolderRoot::open(info.path(), &unopened);
        const int error = errno;
        if (!opened.isValid()) {
            file.status = error == ENOENT ? Status::Missing : Status::Unreadable;
            file.failure = secret && error != ENOENT ? FolderMend::unreadableSecret(program, path, error)
                                                     : QStringLiteral("%1 cannot be read (%2)").arg(path, unopened);
            return file;
        }
        elsewhere = std::move(opened);
    }
    const FolderRoot& anchor = elsewhere.isValid() ? elsewhere : program;
    const QString shown = anchor.shown(name);
    // Neither a link nor anything but a regular file is opened (a named pipe
    // never holds the run); their refusal names who removes them.
    QString unopened;
    UniqueFd fd = anchor.openFile(name, O_RDONLY, &unopened);
    if (!fd) {
        const int error = errno;
        if (error == ELOOP || error == EINVAL) {
            file.status = Status::NotRegular;
            file.failure = unopened;
        } else {
            file.status = error == ENOENT ? Status::Missing : Status::Unreadable;
            file.failure = secret && error != ENOENT
                               ? FolderMend::unreadableSecret(program, shown, error)
                               : QStringLiteral("%1 cannot be read (%2)").arg(shown, errorText(error));
        }
        return file;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        file.status = Status::Unreadable;
        file.failure = QStringLiteral("%1 cannot be read (%2)").arg(shown, errorText(errno));
        return file;
    }
    // Every account's run of the folder takes it: one another account made, or
    // may write, would have every such run do as that account says.
    QString mend;
    const QString cause = untrusted(fd.get(), info, folder, shown, &mend);
    if (!cause.isEmpty()) {
        file.status = Status::NotTrusted;
        file.failure = QStringLiteral("%1, and %2: %3").arg(cause, refused, mend);
        return file;
    }
    if (secret && exposed)
        *exposed = readableBeyond(fd.get(), info, folder, shown);
    readOpen(fd.release(), info, shown, maxBytes, &file);
    if (!file.isRead() && exposed)
        exposed->clear();
    return file;
}

QHash<QString, QVariant> RegularFile::iniValues(QString* failure) const {
    QHash<QString, QVariant> values;
    if (bytes.isEmpty())
        return values;
    // QSettings reads only a file it opens by name, and keeps what it read of a
    // name for as long as the file's size and time stay the same: the bytes
    // checked are handed to it as a file of their own, named by its descriptor,
    // with a time no earlier read of this process gave one.
    static std::atomic<long> reads{0};
    const UniqueFd copy(::memfd_create("tessaline-settings", MFD_CLOEXEC));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {reads.fetch_add(1) + 1, 0}};
    if (!copy || ::write(copy.get(), bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::futimens(copy.get(), times) != 0) {
        if (failure)
            *failure = QStringLiteral("the settings read cannot be taken: %1").arg(errorText(errno));
        return values;
    }
    // Read through /proc: where it is not mounted QSettings reads nothing and
    // says nothing, and the defaults must not pass silently for the settings.
    const QString named = QStringLiteral("/proc/self/fd/%1").arg(copy.get());
    if (::access(QFile::encodeName(named).constData(), R_OK) != 0) {
        if (failure)
            *failure = QStringLiteral("the settings read cannot be taken (is /proc mounted?)");
        return values;
    }
    const QSettings settings(named, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}
