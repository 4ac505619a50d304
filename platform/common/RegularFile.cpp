#include "RegularFile.h"

#include "FileLock.h"
#include "FolderMend.h"
#include "FolderRoot.h"
#include "FolderSharing.h"
#include "UniqueFd.h"

#include <QFile>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
    if (file.st_uid == ::geteuid() || file.st_uid == 0 || file.st_uid == folder.st_uid)
        return true;
    const bool groupFolder = (folder.st_mode & S_IWGRP) && !(folder.st_mode & S_IWOTH);
    return groupFolder && file.st_gid == folder.st_gid;
}

RegularFile RegularFile::readSettings(const FolderRoot& program, const QString& name, qint64 maxBytes) {
    RegularFile file;
    const QString path = program.shown(name);
    struct stat folder {};
    if (!program.isValid() || ::fstat(program.fd(), &folder) != 0) {
        file.failure = QStringLiteral("%1 cannot be read: its folder cannot be opened").arg(path);
        return file;
    }
    // Neither a link nor anything but a regular file is opened (a named pipe
    // never holds the run); their refusal names who removes them.
    QString refused;
    UniqueFd fd = program.openFile(name, O_RDONLY, &refused);
    if (!fd) {
        const int error = errno;
        if (error == ELOOP || error == EINVAL) {
            file.status = Status::NotRegular;
            file.failure = refused;
        } else {
            file.status = error == ENOENT ? Status::Missing : Status::Unreadable;
            file.failure = QStringLiteral("%1 cannot be read (%2)").arg(path, errorText(error));
        }
        return file;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        file.status = Status::Unreadable;
        file.failure = QStringLiteral("%1 cannot be read (%2)").arg(path, errorText(errno));
        return file;
    }
    // Another account's settings would have every account's run do as that account says.
    if (!trustedOwner(info, folder)) {
        file.status = Status::NotTrusted;
        file.failure = QStringLiteral("%1 belongs to user %2, neither this account, root nor the program folder's "
                                      "owner, and its settings are not taken: %3")
                           .arg(path, FolderSharing::accountName(info.st_uid), FolderMend::removal(path));
        return file;
    }
    readOpen(fd.release(), info, path, maxBytes, &file);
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
