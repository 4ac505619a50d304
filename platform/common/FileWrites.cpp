#include "FileWrites.h"

#include <QByteArray>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

namespace FileWrites {

namespace {
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

QString reason(const QFileDevice& file) {
    const int error = errno;
    if (file.error() != QFileDevice::NoError) {
        const QString text = file.errorString();
        if (!text.isEmpty() && text != QLatin1String("Unknown error"))
            return text;
    }
    // Only a full disk cuts a write to a regular file short without an error.
    return systemText(error != 0 ? error : ENOSPC);
}

QString writeAll(QFileDevice& file, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        errno = 0;
        const qint64 written = file.write(data + done, size - done);
        if (written < 0 || file.error() != QFileDevice::NoError)
            return reason(file);
        // Nothing taken and no error: the disk has no room for even one more byte.
        if (written == 0)
            return systemText(errno != 0 ? errno : ENOSPC);
        done += written;
    }
    return QString();
}

QString writeAll(QFileDevice& file, const QByteArray& bytes) {
    return writeAll(file, bytes.constData(), bytes.size());
}

} // namespace FileWrites
