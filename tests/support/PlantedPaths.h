#pragma once

// What another account may put at a path the program makes or writes, in a
// folder it shares: a symbolic link to a file or a folder of the victim, a hard
// link to a victim's file, a named pipe, a folder. Planted by that other account
// itself (a real process under another uid, OtherAccount) where the test runs as
// root, else by the test. The victim's folder can be told whole, to show that
// nothing in it changed.

#include "OtherAccount.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace support {

class PlantedPaths {
public:
    // The kinds, as rows name them.
    static QStringList kinds() { return {"link to a file", "link to a folder", "hard link", "named pipe", "folder"}; }

    // A victim's folder, outside the shared one: a file any account may write (as
    // the sharing rule leaves them) and one of the victim's alone.
    PlantedPaths() {
        m_problem = m_victim.isValid() ? QString() : QString("no temporary folder");
        if (m_problem.isEmpty() && !(write("shared.txt", "the victim's list\r\n", 0666) &&
                                     write("private.txt", "the victim's own lines\n", 0600)))
            m_problem = "cannot make the victim's files";
        if (m_problem.isEmpty())
            m_problem = OtherAccount::admit(m_victim.path(), 0755);
        if (!m_problem.isEmpty() && ::geteuid() != 0)
            m_problem.clear();
    }
    QString problem() const { return m_problem; }
    QString victimFolder() const { return m_victim.path(); }
    QString victimFile() const { return m_victim.filePath("shared.txt"); }

    // Every name, kind, mode, size, time and byte of the victim's folder.
    QByteArray victimDigest() const {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QStringList names = QDir(m_victim.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        for (const QString& name : names) {
            struct stat seen {};
            const QString path = m_victim.filePath(name);
            ::lstat(QFile::encodeName(path).constData(), &seen);
            hash.addData(name.toUtf8() + '\0' + QByteArray::number(seen.st_mode) + '\0' +
                         QByteArray::number(qlonglong(seen.st_size)) + '\0' +
                         QByteArray::number(qlonglong(seen.st_mtim.tv_sec)) + '.' +
                         QByteArray::number(qlonglong(seen.st_mtim.tv_nsec)) + '\0');
            QFile file(path);
            if (S_ISREG(seen.st_mode) && file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        }
        return hash.result().toHex();
    }

    // Puts `kind` at `path` (its folder there), by the other account when the test
    // runs as root and that account may write the folder. Empty when planted, else why not.
    QString plant(const QString& kind, const QString& path) const {
        const QByteArray at = QFile::encodeName(path);
        const QByteArray file = QFile::encodeName(victimFile());
        const QByteArray folder = QFile::encodeName(m_victim.path());
        const auto make = [kind, at, file, folder]() -> int {
            if (kind == "link to a file")
                return ::symlink(file.constData(), at.constData());
            if (kind == "link to a folder")
                return ::symlink(folder.constData(), at.constData());
            if (kind == "hard link")
                return ::link(file.constData(), at.constData());
            if (kind == "named pipe")
                return ::mkfifo(at.constData(), 0666);
            if (kind == "folder")
                return ::mkdir(at.constData(), 0777);
            errno = EINVAL;
            return -1;
        };
        if (::geteuid() == 0 &&
            ::faccessat(AT_FDCWD, QFile::encodeName(QFileInfo(path).path()).constData(), W_OK, AT_EACCESS) == 0 &&
            sharedWithOthers(QFileInfo(path).path())) {
            OtherAccount::Child other;
            const QString started = other.start([make](int up, int) {
                const int made = make();
                OtherAccount::tell(up, made == 0 ? QByteArray("planted") : QByteArray(std::strerror(errno)));
                return 0;
            });
            if (!started.isEmpty())
                return started;
            const QByteArray said = other.hear();
            other.finish();
            return said == "planted" ? QString() : QString("cannot plant %1 at %2: %3").arg(kind, path, said);
        }
        return make() == 0 ? QString() : QString("cannot plant %1 at %2: %3").arg(kind, path, std::strerror(errno));
    }

private:
    static bool sharedWithOthers(const QString& folder) {
        struct stat seen {};
        return ::stat(QFile::encodeName(folder).constData(), &seen) == 0 && (seen.st_mode & S_IWOTH);
    }

    bool write(const QString& name, const QByteArray& bytes, mode_t mode) {
        QFile file(m_victim.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
               ::chmod(QFile::encodeName(file.fileName()).constData(), mode) == 0;
    }

    QTemporaryDir m_victim;
    QString m_problem;
};

} // namespace support
