#include "RegularFile.h"

#include "FileLock.h"
#include "FolderMend.h"
#include "FolderSharing.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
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
    const QString tooLarge = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
    if (info.st_size > maxBytes) {
        ::close(fd);
        file.status = Status::TooLarge;
        file.failure = tooLarge;
        return file;
    }
    QFile opened;
    if (!opened.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        file.status = Status::Unreadable;
        file.failure = QStringLiteral("%1 cannot be read").arg(path);
        return file;
    }
    // No further than the limit, even if the file grows meanwhile.
    file.bytes = opened.read(maxBytes + 1);
    if (opened.error() != QFileDevice::NoError) {
        file.bytes.clear();
        file.status = Status::Unreadable;
        file.failure = QStringLiteral("%1 cannot be read (%2)").arg(path, opened.errorString());
        return file;
    }
    if (file.bytes.size() > maxBytes) {
        file.bytes.clear();
        file.status = Status::TooLarge;
        file.failure = tooLarge;
        return file;
    }
    file.status = Status::Read;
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
