#include "FolderRemoval.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper than anything a run makes; a deeper tree is left as it is.
constexpr int kMaxDepth = 64;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int openFolder(int parent, const QByteArray& name) {
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the folder open at `fd`, but "." and ".."; false, with errno, when it cannot be read.
bool listNames(int fd, QList<QByteArray>* names) {
    const int copy = ::dup(fd);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    // The copy shares its position with `fd`, which an earlier listing left at the end.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

class Walk {
public:
    explicit Walk(dev_t device) : m_device(device) {}

    QString problem;
    bool removedSome = false;

    // Whether everything in the folder open at `fd` (named `shown`) may go: each
    // folder in it lies on the same filesystem and may be listed, written and crossed.
    bool canEmpty(int fd, const QString& shown, int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("%1 lies too deep").arg(shown));
        return eachEntry(fd, shown, [&](const QByteArray& name, const QString& path, const struct stat& seen) {
            if (!S_ISDIR(seen.st_mode))
                return true;
            if (seen.st_dev != m_device)
                return fail(QStringLiteral("%1 is another filesystem").arg(path));
            // A folder gone meanwhile was another run's clean-up of the same left folder.
            if (::faccessat(fd, name.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
                return errno == ENOENT || fail(QStringLiteral("%1 cannot be emptied (%2)").arg(path, errorText(errno)));
            const int sub = openFolder(fd, name);
            if (sub < 0 && errno == ENOENT)
                return true;
            if (sub < 0)
                return fail(QStringLiteral("%1 cannot be opened (%2)").arg(path, errorText(errno)));
            const bool ok = canEmpty(sub, path, depth + 1);
            ::close(sub);
            return ok;
        });
    }

    // Removes everything in the folder open at `fd`; stops at the first thing that stays.
    bool empty(int fd, const QString& shown) {
        return eachEntry(fd, shown, [&](const QByteArray& name, const QString& path, const struct stat& seen) {
            int flags = 0;
            if (S_ISDIR(seen.st_mode)) {
                const int sub = openFolder(fd, name);
                // Gone meanwhile: another run's clean-up took it first.
                if (sub < 0 && errno == ENOENT)
                    return true;
                if (sub < 0)
                    return fail(QStringLiteral("%1 cannot be opened (%2)").arg(path, errorText(errno)));
                const bool emptied = empty(sub, path);
                ::close(sub);
                if (!emptied)
                    return false;
                flags = AT_REMOVEDIR;
            }
            if (::unlinkat(fd, name.constData(), flags) != 0 && errno != ENOENT)
                return fail(QStringLiteral("%1 cannot be removed (%2)").arg(path, errorText(errno)));
            removedSome = true;
            return true;
        });
    }

private:
    bool fail(const QString& why) {
        problem = why;
        return false;
    }

    // `visit(name, path, seen)` for each entry of the folder open at `fd` that is
    // still there, until the first that returns false.
    template <class Visit> bool eachEntry(int fd, const QString& shown, Visit visit) {
        QList<QByteArray> names;
        if (!listNames(fd, &names))
            return fail(QStringLiteral("%1 cannot be read (%2)").arg(shown, errorText(errno)));
        for (const QByteArray& name : names) {
            const QString path = shown + QLatin1Char('/') + QFile::decodeName(name);
            struct stat seen {};
            if (::fstatat(fd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return fail(QStringLiteral("%1 cannot be examined (%2)").arg(path, errorText(errno)));
            }
            if (!visit(name, path, seen))
                return false;
        }
        return true;
    }

    dev_t m_device;
};

} // namespace

FolderRemoval::Outcome FolderRemoval::removeWhole(const QString& folder) {
    Outcome outcome;
    const QFileInfo info(folder);
    const QByteArray parentName = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    const int parent = ::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        outcome.problem = QStringLiteral("%1 cannot be opened (%2)").arg(info.path(), errorText(errno));
        return outcome;
    }
    struct stat seen {};
    const int top = openFolder(parent, name);
    if (top < 0 && errno == ENOENT) {
        outcome.gone = true;
    } else if (top < 0 || ::fstat(top, &seen) != 0) {
        outcome.problem = QStringLiteral("%1 cannot be opened (%2)").arg(folder, errorText(errno));
    } else {
        Walk walk(seen.st_dev);
        const int access = ::faccessat(parent, name.constData(), R_OK | W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
        // Gone meanwhile, here or further on: another run's clean-up of the same left folder took it first.
        if (access == ENOENT)
            outcome.gone = true;
        else if (access != 0)
            outcome.problem = QStringLiteral("%1 cannot be emptied (%2)").arg(folder, errorText(access));
        else if (!walk.canEmpty(top, folder, 0))
            outcome.problem = walk.problem;
        else if (!walk.empty(top, folder))
            outcome.problem = walk.problem;
        else if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0)
            outcome.removed = true;
        else if (errno == ENOENT)
            outcome.gone = true;
        else
            outcome.problem = QStringLiteral("%1 cannot be removed (%2)").arg(folder, errorText(errno));
        outcome.halfWay = !outcome.removed && !outcome.gone && walk.removedSome;
    }
    if (top >= 0)
        ::close(top);
    ::close(parent);
    return outcome;
}
