#pragma once

// What keeps an account from making a name in a folder whatever the folder's
// mode bits say, put on the test's own folders in a temporary folder: an access
// control list (written in the form the system keeps, so no tool is needed to
// set it), the immutable flag, and a read-only bind of a folder onto itself in a
// mount namespace of a child's own, so that the machine's own mounts are never
// touched. Each says why it cannot be made here, so a test can skip cleanly.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace support {

// Gives `folder` an access control list that lets the account `uid` read and
// pass through it, never write it, and keeps everyone else's rights as its mode
// bits give them (its group's rights become the list's mask), as
// `setfacl -m u:UID:r-x` does: its mode bits then read as before. Empty when
// done, else why not (a filesystem that keeps no such lists).
inline QString refuseByAcl(const QString& folder, uid_t uid) {
    struct stat seen {};
    const QByteArray path = QFile::encodeName(folder);
    if (::stat(path.constData(), &seen) != 0)
        return QString("cannot look at %1: %2").arg(folder, std::strerror(errno));
    constexpr quint32 kUndefinedId = 0xffffffffu;
    struct Entry {
        quint16 tag;
        quint16 rights;
        quint32 id;
    };
    const Entry entries[] = {{0x01, quint16((seen.st_mode >> 6) & 07), kUndefinedId},
                             {0x02, 05, quint32(uid)},
                             {0x04, quint16((seen.st_mode >> 3) & 07), kUndefinedId},
                             {0x10, quint16((seen.st_mode >> 3) & 07), kUndefinedId},
                             {0x20, quint16(seen.st_mode & 07), kUndefinedId}};
    QByteArray list(4, '\0');
    qToLittleEndian<quint32>(2, list.data());
    for (const Entry& entry : entries) {
        char bytes[8];
        qToLittleEndian<quint16>(entry.tag, bytes);
        qToLittleEndian<quint16>(entry.rights, bytes + 2);
        qToLittleEndian<quint32>(entry.id, bytes + 4);
        list.append(bytes, 8);
    }
    if (::setxattr(path.constData(), "system.posix_acl_access", list.constData(), size_t(list.size()), 0) != 0)
        return QString("the temporary folder's filesystem keeps no access control list on %1: %2")
            .arg(folder, std::strerror(errno));
    return QString();
}

// The immutable flag on a folder for as long as the guard lives: no account,
// root included, makes, renames or removes a name in it meanwhile.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder) {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) {
            m_problem = QString("cannot read the flags of %1: %2").arg(folder, std::strerror(errno));
            return;
        }
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0) {
            m_problem = QString("the immutable flag cannot be put on %1 here: %2").arg(folder, std::strerror(errno));
            return;
        }
        m_set = true;
    }
    ~ImmutableFolder() {
        int flags = 0;
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    // Why the flag is not on; empty when it is.
    QString problem() const { return m_problem; }

private:
    int m_fd = -1;
    bool m_set = false;
    QString m_problem;
};

// The words that start a command (they come first, the command follows) in a
// mount namespace of its own where `folder` is bound read-only onto itself; the
// bind goes with the command's end.
inline QStringList readOnlyBind(const QString& folder) {
    return QStringList{
        "unshare", "-m", "--propagation", "private", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
        folder};
}

// Why readOnlyBind() cannot bind `folder` read-only here (no right to mount,
// no unshare); empty when it can.
inline QString readOnlyBindUnavailable(const QString& folder) {
    if (QStandardPaths::findExecutable("unshare").isEmpty() || QStandardPaths::findExecutable("mount").isEmpty())
        return "unshare or mount is missing";
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList words =
        readOnlyBind(folder) +
        QStringList{"sh", "-c", "if mkdir \"$0/probe\" 2>/dev/null; then rmdir \"$0/probe\"; exit 1; fi", folder};
    probe.start(words.first(), words.mid(1));
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "no folder can be bound read-only in a mount namespace of a child's own here: " +
               QString::fromLocal8Bit(probe.readAll()).trimmed();
    return QString();
}

} // namespace support
