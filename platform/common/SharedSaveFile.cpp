#include "SharedSaveFile.h"

#include "FileWrites.h"
#include "FolderSharing.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kCopyBlockBytes = 1024 * 1024;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a target names through its links, as QSaveFile writes it.
QString finalName(const QString& target) {
    QFileInfo file(target);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? target : file.filePath();
}

QString randomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return suffix;
}

bool writeWhole(int fd, const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        errno = 0;
        const ssize_t written = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (written <= 0) {
            // A write the disk cut short sets no error of its own.
            if (errno == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

} // namespace

SharedSaveFile::SharedSaveFile(const QString& target) : m_target(target) {}

SharedSaveFile::~SharedSaveFile() {
    cancel();
}

bool SharedSaveFile::fail(const QString& reason) {
    m_reason = reason;
    return false;
}

void SharedSaveFile::removeTemporary() {
    if (m_file.isOpen())
        m_file.close();
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

void SharedSaveFile::cancel() {
    removeTemporary();
}

bool SharedSaveFile::open() {
    removeTemporary();
    m_reason.clear();
    m_final = finalName(m_target);
    const QByteArray final = QFile::encodeName(m_final);
    struct stat existing {};
    const bool exists = ::stat(final.constData(), &existing) == 0;
    // A file this account may not write is not replaced behind its owner's back.
    if (exists && ::faccessat(AT_FDCWD, final.constData(), W_OK, AT_EACCESS) != 0)
        return fail(FolderSharing::unwritable(m_final, errno));
    // Over an existing file, no one reads the new bytes until they get its rights.
    const mode_t mode = exists ? 0600 : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        m_temporary = m_final + QLatin1Char('.') + randomSuffix();
        fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        const QString temporary = m_temporary;
        m_temporary.clear();
        return fail(error == EACCES || error == EPERM ? FolderSharing::unwritable(temporary, error)
                                                      : systemText(error));
    }
    m_file.setFileName(m_temporary);
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        const QString why = m_file.errorString();
        removeTemporary();
        return fail(why);
    }
    return true;
}

bool SharedSaveFile::commit() {
    if (!m_file.isOpen())
        return fail(m_reason.isEmpty() ? QStringLiteral("%1 was not opened").arg(m_target) : m_reason);
    const int fd = m_file.handle();
    errno = 0;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError || ::fsync(fd) != 0) {
        const QString why = FileWrites::reason(m_file);
        removeTemporary();
        return fail(why);
    }
    const QByteArray final = QFile::encodeName(m_final);
    struct stat existing {};
    if (::stat(final.constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    FolderSharing::adopt(fd, QFileInfo(m_final).absolutePath());
    m_file.close();
    if (::rename(QFile::encodeName(m_temporary).constData(), final.constData()) == 0) {
        m_temporary.clear();
        return true;
    }
    const int error = errno;
    // A sticky folder keeps another account's file from being replaced.
    const bool written = (error == EPERM || error == EACCES) ? writeInPlace() : fail(systemText(error));
    removeTemporary();
    return written;
}

bool SharedSaveFile::write(const QString& target, const QByteArray& bytes, QString* failure) {
    SharedSaveFile file(target);
    QString refused;
    if (!file.open())
        refused = file.reason();
    else if (!(refused = FileWrites::writeAll(file.file(), bytes)).isEmpty())
        file.cancel();
    else if (!file.commit())
        refused = file.reason();
    if (failure)
        *failure = refused;
    return refused.isEmpty();
}

bool SharedSaveFile::writeInPlace() {
    const int in = ::open(QFile::encodeName(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(systemText(errno));
    const int out = ::open(QFile::encodeName(m_final).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return fail(FolderSharing::unwritable(m_final, error));
    }
    const auto close = [in, out](bool outcome) {
        ::close(in);
        ::close(out);
        return outcome;
    };
    struct stat source {};
    struct stat target {};
    if (::fstat(in, &source) != 0 || ::fstat(out, &target) != 0)
        return close(fail(systemText(errno)));
    if (!S_ISREG(target.st_mode))
        return close(fail(QStringLiteral("%1 is not a regular file").arg(m_final)));
    const qint64 size = source.st_size;
    // The room first: a disk too full for the new bytes leaves the old ones whole.
    if (size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return close(fail(systemText(errno)));
    std::vector<char> block(size_t(qBound<qint64>(1, size, kCopyBlockBytes)));
    for (qint64 offset = 0; offset < size;) {
        const ssize_t got = ::pread(in, block.data(), block.size(), off_t(offset));
        if (got <= 0 || !writeWhole(out, block.data(), got, offset)) {
            const int error = got == 0 ? EIO : errno;
            return close(fail(QStringLiteral("%1 (%2 is left half written)").arg(systemText(error), m_final)));
        }
        offset += got;
    }
    if (::ftruncate(out, off_t(size)) != 0 || ::fsync(out) != 0)
        return close(fail(QStringLiteral("%1 (%2 is left half written)").arg(systemText(errno), m_final)));
    return close(true);
}
