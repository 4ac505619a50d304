#pragma once

// Places where writing fails, made in a temporary folder so that no test touches
// the machine's own /dev: a small filesystem filled to the last byte, a
// character device node, a named pipe. Each says why it could not be made
// (mounting and mknod need privileges), so a test can skip cleanly.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace support {

// A tmpfs of a few kilobytes mounted on a temporary folder and filled up.
class FullFilesystem {
public:
    // `fillNow` false leaves it empty until fill(), for a test that puts files there first.
    explicit FullFilesystem(int kilobytes = 16, bool fillNow = true) {
        if (!m_dir.isValid()) {
            m_problem = "no temporary folder";
            return;
        }
        const QByteArray where = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) != 0) {
            m_problem = QString("cannot mount a small filesystem: %1").arg(std::strerror(errno));
            return;
        }
        m_mounted = true;
        if (fillNow)
            fill();
    }
    // Takes every block left, so that the next write of even one byte fails.
    void fill() {
        const QByteArray filler = QFile::encodeName(path("filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            m_problem = "cannot fill the small filesystem";
            return;
        }
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), block.size()) > 0) {
        }
        while (::write(fd, block.constData(), 1) > 0) {
        }
        ::close(fd);
    }
    // Gives back `kilobytes` of the room fill() took: writes up to about that much
    // succeed, and the next ones fail.
    bool release(int kilobytes) {
        const QByteArray filler = QFile::encodeName(path("filler"));
        struct stat status {};
        if (::stat(filler.constData(), &status) != 0)
            return false;
        const off_t size = status.st_size - off_t(kilobytes) * 1024;
        return ::truncate(filler.constData(), size < 0 ? 0 : size) == 0;
    }
    ~FullFilesystem() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    // Empty when the filesystem is there and full.
    QString problem() const { return m_problem; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The names in it other than the filler.
    QStringList leftovers() const {
        QStringList names =
            QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll("filler");
        return names;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_problem;
};

// A character device node at `path` with the numbers of the machine's /dev/full
// (1, 7): every write into it fails with "No space left on device". Empty when
// made, else why not.
inline QString makeFullDeviceNode(const QString& path) {
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        return QString("cannot make a device node: %1").arg(std::strerror(errno));
    return QString();
}

inline QString makeNamedPipe(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return QString("cannot make a named pipe: %1").arg(std::strerror(errno));
    return QString();
}

// What a file the program reads may be instead: `kind` "fifo", "device" (see
// makeFullDeviceNode) or "folder", made at `path`. Empty when made, else why not.
inline QString makeNode(const QString& kind, const QString& path) {
    if (kind == QLatin1String("fifo"))
        return makeNamedPipe(path);
    if (kind == QLatin1String("device"))
        return makeFullDeviceNode(path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? QString() : QString("cannot make the folder %1").arg(path);
    return QString("no such kind of node: %1").arg(kind);
}

} // namespace support
