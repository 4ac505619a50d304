/*
 * Holds an open folder descriptor with the path it is shown by, and reaches every relative name
 * beneath it without following a symbolic link: by openat2 with RESOLVE_BENEATH while the kernel
 * allows it, else one O_NOFOLLOW step at a time. Each operation first opens the name's parent this
 * way, then acts on the last name by descriptor. A file is looked at before it is opened, and the
 * opened inode is compared with the look, with up to kAttempts tries. A whole write goes to a
 * temporary beside the target and is renamed over it, or copied over it in place when the rename
 * is refused. Failures come back as sentences, mostly built with FolderMend, with errno set to the
 * system's error.
 */
#include "FolderRoot.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Log = io::log::writer<FolderRoot>;

// Deeper than anything a run makes; a deeper tree is left as it is.
constexpr int kMaxDepth = 64;
// The largest block putInPlace reads and writes at once when it copies over a file in place; a
// smaller file is copied in one block of its own size.
constexpr qint64 kCopyBlockBytes = 1024 * 1024;
// A path whose entries keep changing under the checks is given up after so many tries.
constexpr int kAttempts = 8;

// Set once the kernel (or a filter in front of it) refuses openat2: every later
// resolution goes one step at a time.
std::atomic<bool> g_stepByStep{false};

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes every system call here takes for a path, in Qt's file name encoding.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The steps of a path beneath an anchor; false for an absolute path or one that
// climbs out with "..".
bool stepsOf(const QByteArray& relative, QList<QByteArray>* steps) {
    // Empty steps and "." are dropped, so "a//./b" gives a and b. Any ".." refuses the whole path,
    // even one like "a/../b" that would stay beneath the anchor.
    if (relative.startsWith('/'))
        return false;
    for (const QByteArray& step : relative.split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        if (step == "..")
            return false;
        steps->append(step);
    }
    return true;
}

// Joins the first `count` steps: for a, b, c and 2 it gives "a/b". No steps give ".", so openat
// reaches the anchor itself.
QByteArray joined(const QList<QByteArray>& steps, int count) {
    QByteArray path;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            path += '/';
        path += steps.at(i);
    }
    return path.isEmpty() ? QByteArray(".") : path;
}

// Opens `relative` beneath `dirFd` with `flags`, never following a link at any
// step; -1 with errno set otherwise (ELOOP for a link, ENOTDIR for a step that is
// no folder, EXDEV for a path that leaves the anchor).
int openBeneath(int dirFd, const QByteArray& relative, int flags) {
    QList<QByteArray> steps;
    if (!stepsOf(relative, &steps)) {
        errno = EXDEV;
        return -1;
    }
#ifdef SYS_openat2
    // openat2 is tried until it is refused once. RESOLVE_BENEATH fails any path that would leave
    // dirFd, and RESOLVE_NO_SYMLINKS fails at any link on the way, the last name included.
    if (!g_stepByStep.load()) {
        struct open_how how {};
        how.flags = static_cast<__u64>(flags | O_CLOEXEC | O_NOFOLLOW);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const QByteArray path = joined(steps, steps.size());
        const long fd = ::syscall(SYS_openat2, dirFd, path.constData(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        // A kernel without it, or a filter that forbids it: one step at a time from now on.
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG)
            return -1;
        // From here on the flag stays set for the whole process, unless useStepByStep clears it.
        g_stepByStep.store(true);
    }
#endif
    // No steps: the anchor itself is opened again with the caller's flags, as a new descriptor.
    if (steps.isEmpty())
        return ::openat(dirFd, ".", flags | O_CLOEXEC);
    UniqueFd held;
    int at = dirFd;
    // Every step but the last is opened as a bare O_PATH folder with O_NOFOLLOW, so a link or a
    // non-folder on the way fails that step. `held` keeps only the latest descriptor and closes
    // the one before it on reset. Its last descriptor is handed to the caller on success, and it
    // is closed when a later step fails.
    for (int i = 0; i < steps.size(); ++i) {
        const bool last = i == steps.size() - 1;
        const int stepFlags = last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int fd = ::openat(at, steps.at(i).constData(), stepFlags);
        if (fd < 0)
            return -1;
        held.reset(fd);
        at = fd;
    }
    return held.release();
}

// Six characters drawn from the 62 letters and digits; the terminating NUL is left out of the
// bound. Callers decide uniqueness with mkdirat or O_EXCL and retry on EEXIST.
QString randomEnding() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString ending;
    for (int i = 0; i < 6; ++i)
        ending += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return ending;
}

// Every refusal of what lies at a path names who may remove it there, and how.
QString linkRefusal(const QString& path) {
    return QStringLiteral("%1 is a symbolic link; the program never follows one there: %2")
        .arg(path, FolderMend::removal(path));
}

// A link gets the link sentence. Anything else is named by its kind, with who may remove it.
QString notFileRefusal(const QString& path, mode_t mode) {
    if (S_ISLNK(mode))
        return linkRefusal(path);
    return QStringLiteral("%1 is %2, not a regular file: %3")
        .arg(path, FolderRoot::kindOf(mode), FolderMend::removal(path));
}

QString notFolderRefusal(const QString& path, mode_t mode) {
    if (S_ISLNK(mode))
        return linkRefusal(path);
    return QStringLiteral("%1 is %2, not a folder: %3").arg(path, FolderRoot::kindOf(mode), FolderMend::removal(path));
}

QString userName(uid_t uid) {
    return FolderSharing::accountName(uid);
}

// Why the file open at `fd`, in the folder open at `parentFd`, must not be
// written in place, emptied or handed over; empty when it may.
QString refusalAt(int fd, int parentFd, const QString& shown) {
    struct stat file {};
    struct stat folder {};
    // Whichever of the two fstat calls failed sets errno for the sentence.
    if (::fstat(fd, &file) != 0 || ::fstat(parentFd, &folder) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(shown, systemText(errno));
    if (!S_ISREG(file.st_mode))
        return notFileRefusal(shown, file.st_mode);
    // A file with more than one name would be changed under every name by a write in place.
    if (file.st_nlink > 1)
        return QStringLiteral("%1 has another name (%2 links to it); the program never writes a file that has one: "
                              "%3")
            .arg(shown)
            .arg(qulonglong(file.st_nlink))
            .arg(FolderMend::removal(shown));
    // A run of root writes only what root or the folder's owner owns: another
    // account's file there may stand for anything.
    if (::geteuid() == 0 && file.st_uid != 0 && file.st_uid != folder.st_uid)
        return QStringLiteral("%1 belongs to user %2, neither root nor the owner of its folder (user %3); a run as "
                              "root never writes it: %4")
            .arg(shown, userName(file.st_uid), userName(folder.st_uid), FolderMend::removal(shown));
    // Empty: the file may be written, emptied or handed over.
    return QString();
}

// Loops over short writes, moving data and offset forward by what each pwrite took. It stops false
// at the first write of zero or fewer bytes. A size of 0 returns true without writing.
bool writeWholeAt(int fd, const char* data, qint64 size, qint64 offset) {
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

// Stores the sentence when a pointer is given and sets errno unless `error` is 0. It always
// returns false, so callers can write `return fail(...)`.
bool fail(QString* failure, const QString& why, int error = 0) {
    if (failure)
        *failure = why;
    if (error != 0)
        errno = error;
    return false;
}

// Made on first use and never deleted, so both stay valid even while static objects are being
// destroyed.
QMutex& programFolderLock() {
    static QMutex* lock = new QMutex;
    return *lock;
}

QString& programFolderOverride() {
    static QString* folder = new QString;
    return *folder;
}

// Only strictly beneath: with the folder "/opt/app", "/opt/app/bin/x" gives the rest "bin/x".
// "/opt/app" itself and "/opt/application" both give false, the latter because the prefix ends in
// a slash.
bool isBeneath(const QString& path, const QString& folder, QString* rest) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (path.size() <= prefix.size() || !path.startsWith(prefix))
        return false;
    *rest = path.mid(prefix.size());
    return true;
}

// The names in the folder open at `fd`, but "." and ".."; false, with errno, when it cannot be read.
bool listNames(int fd, QList<QByteArray>* names) {
    // A fresh descriptor of the same folder, since closedir closes what fdopendir was given. The
    // caller's fd stays open with its position untouched, and an O_PATH descriptor will do as
    // `fd`.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    // Cleared so that readdir's null at the end of the folder can be told from a failure.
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

// The removal of a tree, one folder descriptor at a time.
class TreeWalk {
public:
    explicit TreeWalk(dev_t device) : m_device(device) {}

    QString problem;
    bool removedSome = false;

    // Whether everything in the folder open at `fd` (named `shown`) may go: each
    // folder in it lies on the same filesystem and may be listed, written and crossed.
    bool canEmpty(int fd, const QString& shown, int depth) {
        // The top folder is depth 0. A tree deeper than kMaxDepth is refused here, before anything
        // in it is removed.
        if (depth > kMaxDepth)
            return failWith(QStringLiteral("%1 lies too deep").arg(shown));
        return eachEntry(fd, shown, [&](const QByteArray& name, const QString& path, const struct stat& seen) {
            if (!S_ISDIR(seen.st_mode))
                return true;
            // A folder on another filesystem, such as a mount inside the tree, is refused rather
            // than emptied.
            if (seen.st_dev != m_device)
                return failWith(QStringLiteral("%1 is another filesystem").arg(path));
            const int sub = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A folder gone meanwhile was another run's clean-up of the same folder.
            if (sub < 0 && errno == ENOENT)
                return true;
            if (sub < 0)
                return failWith(QStringLiteral("%1 cannot be emptied (%2)").arg(path, systemText(errno)));
            UniqueFd held(sub);
            // Effective ids decide, as they do for the removal itself: read to list the folder,
            // write to unlink in it, search to cross it. ENOENT means the folder went meanwhile
            // and counts as fine.
            if (::faccessat(fd, name.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
                return errno == ENOENT ||
                       failWith(QStringLiteral("%1 cannot be emptied (%2)").arg(path, systemText(errno)));
            return canEmpty(sub, path, depth + 1);
        });
    }

    // Removes everything in the folder open at `fd`; stops at the first thing that stays.
    bool empty(int fd, const QString& shown) {
        // Each name that is not a folder, links included, is unlinked by name and never followed.
        // A folder is emptied through its own descriptor first and then removed with AT_REMOVEDIR.
        return eachEntry(fd, shown, [&](const QByteArray& name, const QString& path, const struct stat& seen) {
            int flags = 0;
            if (S_ISDIR(seen.st_mode)) {
                const int sub = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // Gone meanwhile: another run's clean-up took it first.
                if (sub < 0 && errno == ENOENT)
                    return true;
                if (sub < 0)
                    return failWith(QStringLiteral("%1 cannot be opened (%2)").arg(path, systemText(errno)));
                UniqueFd held(sub);
                if (!empty(sub, path))
                    return false;
                flags = AT_REMOVEDIR;
            }
            if (::unlinkat(fd, name.constData(), flags) != 0 && errno != ENOENT)
                return failWith(QStringLiteral("%1 cannot be removed (%2)").arg(path, systemText(errno)));
            removedSome = true;
            return true;
        });
    }

private:
    bool failWith(const QString& why) {
        problem = why;
        return false;
    }

    // `visit(name, path, seen)` for each entry of the folder open at `fd` that is
    // still there, until the first that returns false.
    template <class Visit> bool eachEntry(int fd, const QString& shown, Visit visit) {
        QList<QByteArray> names;
        if (!listNames(fd, &names))
            return failWith(QStringLiteral("%1 cannot be read (%2)").arg(shown, systemText(errno)));
        for (const QByteArray& name : names) {
            const QString path = shown + QLatin1Char('/') + QFile::decodeName(name);
            struct stat seen {};
            if (::fstatat(fd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return failWith(QStringLiteral("%1 cannot be examined (%2)").arg(path, systemText(errno)));
            }
            if (!visit(name, path, seen))
                return false;
        }
        return true;
    }

    dev_t m_device;
};

} // namespace

FolderRoot::FolderRoot() = default;
FolderRoot::~FolderRoot() = default;
FolderRoot::FolderRoot(FolderRoot&& other) noexcept = default;
FolderRoot& FolderRoot::operator=(FolderRoot&& other) noexcept = default;

FolderRoot::FolderRoot(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

// Tests the link case first. A type matched by none of the tests is named "no regular file".
QString FolderRoot::kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device node");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    return QStringLiteral("no regular file");
}

FolderRoot FolderRoot::open(const QString& folder, QString* failure) {
    // Made absolute against the current folder and cleaned. The plain open below follows links
    // anywhere in this path, unlike every open beneath the anchor.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QByteArray name = encoded(path);
    int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this account may cross but not list is an anchor all the same.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat seen {};
        // ENOTDIR with something at the path: its kind is named with who may remove it. Any other
        // failure gives the system's text. Either way the result is an invalid FolderRoot.
        if (error == ENOTDIR && ::stat(name.constData(), &seen) == 0)
            fail(failure, notFolderRefusal(path, seen.st_mode), error);
        else
            fail(failure, QStringLiteral("cannot open the folder %1: %2").arg(path, systemText(error)), error);
        return FolderRoot();
    }
    return FolderRoot(fd, path);
}

void FolderRoot::setProgramFolder(const QString& folder) {
    QMutexLocker locker(&programFolderLock());
    // An empty folder clears the setting, so programFolder falls back to its own sources. A
    // relative folder is made absolute against the current folder now, at this call.
    programFolderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

// The set folder wins, then the running application's folder, then the folder of /proc/self/exe.
// It is empty when that link cannot be read.
QString FolderRoot::programFolder() {
    {
        QMutexLocker locker(&programFolderLock());
        if (!programFolderOverride().isEmpty())
            return programFolderOverride();
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    char self[4096];
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (size <= 0)
        return QString();
    const QString executable = QFile::decodeName(QByteArray(self, int(size)));
    // Cuts off the last name: "/opt/app/bin/tool" gives "/opt/app/bin".
    return executable.left(executable.lastIndexOf(QLatin1Char('/')));
}

// Splits `path` into an opened anchor and the name beneath it, in three cases. A relative path
// that does not climb out gives the current folder, as in "logs/a". An absolute path strictly
// beneath the program folder "/opt/app", such as "/opt/app/logs/a", gives that folder and
// "logs/a". Anything else gives its own folder and last name: "/tmp/x/y" gives "/tmp/x" and "y",
// "/y" gives "/" and "y". `name` stays cleared when the anchor cannot be opened.
FolderRoot FolderRoot::anchorOf(const QString& path, QString* name, QString* failure) {
    name->clear();
    if (path.isEmpty()) {
        fail(failure, QStringLiteral("no path given"), ENOENT);
        return FolderRoot();
    }
    // A relative path the program uses lies beneath its current folder, the
    // program folder: nothing below it is followed.
    const QString relative = QDir::cleanPath(path);
    if (QDir::isRelativePath(path) && relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../"))) {
        FolderRoot root = open(QDir::currentPath(), failure);
        if (root.isValid())
            *name = relative;
        return root;
    }
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString program = programFolder();
    QString rest;
    if (!program.isEmpty() && isBeneath(absolute, QDir::cleanPath(program), &rest)) {
        FolderRoot root = open(program, failure);
        if (root.isValid())
            *name = rest;
        return root;
    }
    // In this last case the folder part is opened by `open`, which follows links in it; only the
    // last name is reached without following.
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
    FolderRoot root = open(folder, failure);
    if (root.isValid())
        *name = absolute.mid(slash + 1);
    return root;
}

// Only for sentences. "" or "." gives the anchor's own path. Otherwise the join is cleaned, so
// with "/opt/app", "logs/../x" is shown as "/opt/app/x", though stepsOf refuses it.
QString FolderRoot::shown(const QString& relative) const {
    if (relative.isEmpty() || relative == QLatin1String("."))
        return m_path;
    return QDir::cleanPath(m_path + QLatin1Char('/') + relative);
}

// "a/b/c" opens "a/b" as an O_PATH folder and sets name to "c"; "c" opens "." (the anchor again).
// "" or "." fail with EINVAL, and any "..", or a path starting with "/", with EXDEV.
int FolderRoot::openParent(int dirFd, const QByteArray& relative, QByteArray* name) {
    QList<QByteArray> steps;
    if (!stepsOf(relative, &steps)) {
        errno = EXDEV;
        return -1;
    }
    if (steps.isEmpty()) {
        errno = EINVAL;
        return -1;
    }
    *name = steps.last();
    return openBeneath(dirFd, joined(steps, steps.size() - 1), O_PATH | O_DIRECTORY);
}

// On failure errno is left at the system's error, even though whyNot makes calls of its own first:
// remove, discard and removeTree test errno == ENOENT after this returns nothing.
UniqueFd FolderRoot::parentOf(const QString& relative, QByteArray* name, QString* failure) const {
    if (!isValid()) {
        fail(failure, QStringLiteral("%1 cannot be reached").arg(shown(relative)), EBADF);
        return UniqueFd();
    }
    const int fd = openParent(m_fd.get(), encoded(relative), name);
    if (fd < 0) {
        const int error = errno;
        if (error == EINVAL)
            fail(failure, QStringLiteral("no file named beneath %1").arg(m_path), error);
        else
            fail(failure, whyNot(relative, error, false), error);
        return UniqueFd();
    }
    return UniqueFd(fd);
}

// A second walk, only to word the failure, one step at a time without following a link. The first
// step that cannot be looked at, is a link, or is no folder where one is needed names the fault.
// With folderMeant the last step must be a folder, else a regular file, unless `error` is EEXIST.
// When every step looks right, `error` is worded about the whole path.
QString FolderRoot::whyNot(const QString& relative, int error, bool folderMeant) const {
    QList<QByteArray> steps;
    if (!stepsOf(encoded(relative), &steps))
        return QStringLiteral("%1 leads out of its folder %2").arg(relative, m_path);
    // The first step that is a link, no folder or missing names the fault.
    UniqueFd held;
    int at = m_fd.get();
    QString walked = m_path;
    for (int i = 0; i < steps.size(); ++i) {
        const bool last = i == steps.size() - 1;
        walked = QDir::cleanPath(walked + QLatin1Char('/') + QFile::decodeName(steps.at(i)));
        struct stat seen {};
        if (::fstatat(at, steps.at(i).constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            const int missing = errno;
            // The folder walked so far cannot be searched, so that step is passed to
            // FolderMend::unwritable.
            if (missing == EACCES || missing == EPERM)
                return FolderMend::unwritable(walked, missing);
            return QStringLiteral("%1: %2").arg(walked, systemText(missing));
        }
        if (S_ISLNK(seen.st_mode))
            return linkRefusal(walked);
        if ((!last || folderMeant) && !S_ISDIR(seen.st_mode))
            return notFolderRefusal(walked, seen.st_mode);
        if (last && !folderMeant && !S_ISREG(seen.st_mode) && error != EEXIST)
            return notFileRefusal(walked, seen.st_mode);
        if (last)
            break;
        const int next = ::openat(at, steps.at(i).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return QStringLiteral("%1: %2").arg(walked, systemText(errno));
        held.reset(next);
        at = next;
    }
    if (error == EACCES || error == EPERM)
        return FolderMend::unwritable(shown(relative), error);
    return QStringLiteral("%1: %2").arg(shown(relative), systemText(error));
}

// Tries a readable descriptor first. When that is refused, it takes an O_PATH one, which can
// anchor further steps but cannot be listed, so entries fails on it.
FolderRoot FolderRoot::openFolder(const QString& relative, QString* failure) const {
    if (!isValid()) {
        fail(failure, QStringLiteral("%1 cannot be reached").arg(shown(relative)), EBADF);
        return FolderRoot();
    }
    const QByteArray path = encoded(relative);
    int fd = openBeneath(m_fd.get(), path, O_RDONLY | O_DIRECTORY);
    if (fd < 0 && errno == EACCES)
        fd = openBeneath(m_fd.get(), path, O_PATH | O_DIRECTORY);
    if (fd < 0) {
        const int error = errno;
        fail(failure, whyNot(relative, error, true), error);
        return FolderRoot();
    }
    return FolderRoot(fd, shown(relative));
}

FolderRoot FolderRoot::folder(const QString& relative, QString* failure) const {
    return openFolder(relative, failure);
}

FolderRoot FolderRoot::makeFolder(const QString& relative, QString* failure) const {
    return madeFolder(relative, true, failure);
}

FolderRoot FolderRoot::makeNewFolder(const QString& relative, QString* failure) const {
    return madeFolder(relative, false, failure);
}

// With takeThere (makeFolder), a name already there is opened as it is through openFolder, so a
// link or a file there is refused, and a new folder gets its parent's sharing through
// FolderSharing::adopt. Without it (makeNewFolder), an existing name fails with EEXIST.
FolderRoot FolderRoot::madeFolder(const QString& relative, bool takeThere, QString* failure) const {
    QByteArray name;
    const UniqueFd parent = parentOf(relative, &name, failure);
    if (!parent)
        return FolderRoot();
    // 0777 before the umask; the umask and the fchmod below narrow it.
    if (::mkdirat(parent.get(), name.constData(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST && takeThere)
            return openFolder(relative, failure);
        const QString why = error == EACCES || error == EPERM || error == EROFS
                                ? FolderMend::unwritable(shown(relative), error)
                                : systemText(error);
        fail(failure, QStringLiteral("cannot make the folder %1: %2").arg(shown(relative), why), error);
        return FolderRoot();
    }
    UniqueFd made(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made) {
        // Replaced between its making and its opening: what is there now says why.
        const int error = errno;
        fail(failure, whyNot(relative, error, true), error);
        return FolderRoot();
    }
    if (takeThere) {
        FolderSharing::adopt(made.get(), parent.get());
        return FolderRoot(made.release(), shown(relative));
    }
    // A folder asked for anew is the one this process made, or none; no other
    // account may put a name in it before its maker has filled and shared it.
    struct stat seen {};
    if (::fstat(made.get(), &seen) != 0 || seen.st_uid != ::geteuid()) {
        fail(failure, QStringLiteral("%1 was replaced as it was made").arg(shown(relative)), EEXIST);
        return FolderRoot();
    }
    // Group and other write are taken away: 0777 becomes 0755, and any other mode loses the same
    // two bits.
    if (::fchmod(made.get(), seen.st_mode & 07777 & ~mode_t(S_IWGRP | S_IWOTH)) != 0) {
        const int error = errno;
        fail(failure, QStringLiteral("cannot make the folder %1: %2").arg(shown(relative), systemText(error)), error);
        return FolderRoot();
    }
    return FolderRoot(made.release(), shown(relative));
}

// For "a/b/c" it tries "a", "a/b", then "a/b/c". A folder already on the way is passed over. The
// last step always goes to makeFolder, which takes an existing folder as it is, so the result is
// that folder opened. A non-folder at any step reaches makeFolder, whose EEXIST path refuses it.
FolderRoot FolderRoot::makePath(const QString& relative, QString* failure) const {
    QList<QByteArray> steps;
    if (!stepsOf(encoded(relative), &steps)) {
        fail(failure, whyNot(relative, EXDEV, true), EXDEV);
        return FolderRoot();
    }
    // No steps: the anchor itself is opened again.
    if (steps.isEmpty())
        return openFolder(QString(), failure);
    FolderRoot made;
    for (int i = 1; i <= steps.size(); ++i) {
        const QString step = QFile::decodeName(joined(steps, i));
        struct stat seen {};
        // A folder that is there is taken as it is; the missing ones are made.
        if (statOf(step, &seen) && S_ISDIR(seen.st_mode) && i < steps.size())
            continue;
        made = makeFolder(step, failure);
        if (!made.isValid())
            return FolderRoot();
    }
    return made;
}

FolderRoot FolderRoot::makePrivateFolder(const QString& prefix, QString* name, QString* failure) const {
    if (!isValid()) {
        fail(failure, QStringLiteral("%1 cannot be reached").arg(m_path), EBADF);
        return FolderRoot();
    }
    // Up to 100 names of `prefix` plus six random characters. EEXIST tries another name; any other
    // refusal stops at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = prefix + randomEnding();
        const QByteArray bytes = encoded(candidate);
        if (::mkdirat(m_fd.get(), bytes.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            const int error = errno;
            fail(failure,
                 QStringLiteral("cannot make a folder in %1: %2")
                     .arg(m_path, error == EACCES || error == EPERM ? FolderMend::unwritable(m_path, error)
                                                                    : systemText(error)),
                 error);
            return FolderRoot();
        }
        const int fd = ::openat(m_fd.get(), bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat seen {};
        // The folder is opened without following, and it must be a folder owned by this effective
        // user. fchmod then sets 0700 exactly, whatever the umask left.
        if (fd < 0 || ::fstat(fd, &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid() ||
            ::fchmod(fd, 0700) != 0) {
            // Opened but failing a check: EPERM, and whyNot says what lies there now.
            const int error = fd < 0 ? errno : EPERM;
            if (fd >= 0)
                ::close(fd);
            fail(failure, whyNot(candidate, error, true), error);
            return FolderRoot();
        }
        if (name)
            *name = candidate;
        return FolderRoot(fd, shown(candidate));
    }
    fail(failure, QStringLiteral("cannot make a folder in %1: every name tried is taken").arg(m_path), EEXIST);
    return FolderRoot();
}

// Each attempt looks at the name first. An existing name must be a regular file; it is opened
// without O_CREAT or O_TRUNC, and a name gone meanwhile means another try. A missing name needs
// O_CREAT and is made with O_EXCL; a name made meanwhile by someone else means another try. Only
// after the checks on the opened descriptor is an existing file truncated, so a refused file is
// never emptied.
UniqueFd FolderRoot::openFile(const QString& relative, int flags, QString* failure, bool* made, mode_t mode) const {
    if (made)
        *made = false;
    QByteArray name;
    const UniqueFd parent = parentOf(relative, &name, failure);
    if (!parent)
        return UniqueFd();
    const QString path = shown(relative);
    const int access = flags & O_ACCMODE;
    const bool writes = access != O_RDONLY;
    // O_NONBLOCK means a named pipe swapped in after the look does not hang the open: for reading
    // it opens and is refused below as no regular file, for writing with no reader it fails ENXIO.
    const int base = access | (flags & O_APPEND) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat seen {};
        const bool there = ::fstatat(parent.get(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there && errno != ENOENT) {
            const int error = errno;
            fail(failure, whyNot(relative, error, false), error);
            return UniqueFd();
        }
        UniqueFd fd;
        bool fresh = false;
        if (there) {
            // O_EXCL asks for a new file, so any name already there is refused, whatever its kind.
            if (flags & O_EXCL) {
                fail(failure, QStringLiteral("%1: %2").arg(path, systemText(EEXIST)), EEXIST);
                return UniqueFd();
            }
            // Looked at before it is opened: a device node is never opened at all.
            if (!S_ISREG(seen.st_mode)) {
                fail(failure, notFileRefusal(path, seen.st_mode), S_ISLNK(seen.st_mode) ? ELOOP : EINVAL);
                return UniqueFd();
            }
            fd.reset(::openat(parent.get(), name.constData(), base));
            if (!fd && errno == ENOENT)
                continue;
        } else {
            if (!(flags & O_CREAT)) {
                fail(failure, QStringLiteral("%1: %2").arg(path, systemText(ENOENT)), ENOENT);
                return UniqueFd();
            }
            fd.reset(::openat(parent.get(), name.constData(), base | O_CREAT | O_EXCL, mode));
            if (!fd && errno == EEXIST)
                continue;
            fresh = true;
        }
        if (!fd) {
            const int error = errno;
            // ELOOP is a link put there after the look, and ENXIO a named pipe as above; whyNot
            // words what lies there now.
            if (error == ELOOP || error == ENXIO)
                fail(failure, whyNot(relative, error, false), error);
            else if (error == EACCES || error == EPERM || error == EROFS)
                fail(failure, FolderMend::unwritable(path, error), error);
            else
                fail(failure, QStringLiteral("%1: %2").arg(path, systemText(error)), error);
            return UniqueFd();
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) {
            const int error = errno;
            fail(failure, QStringLiteral("%1: %2").arg(path, systemText(error)), error);
            return UniqueFd();
        }
        // Something else put there between the look and the open: looked at again.
        if (there && (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino))
            continue;
        if (!S_ISREG(opened.st_mode)) {
            fail(failure, notFileRefusal(path, opened.st_mode), EINVAL);
            return UniqueFd();
        }
        // Blocking again for the caller's reads and writes. A failure to clear the flag is
        // ignored.
        const int status = ::fcntl(fd.get(), F_GETFL);
        if (status >= 0)
            ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
        // A file made here gets its folder's sharing. An existing file opened to write must first
        // pass refusalAt; a read-only open of an existing file is not checked.
        if (fresh) {
            FolderSharing::adopt(fd.get(), parent.get());
        } else if (writes) {
            const QString refused = refusalAt(fd.get(), parent.get(), path);
            if (!refused.isEmpty()) {
                fail(failure, refused, EPERM);
                return UniqueFd();
            }
            if ((flags & O_TRUNC) && ::ftruncate(fd.get(), 0) != 0) {
                const int error = errno;
                fail(failure, QStringLiteral("%1 cannot be emptied: %2").arg(path, systemText(error)), error);
                return UniqueFd();
            }
        }
        if (made)
            *made = fresh;
        return fd;
    }
    // Each of the kAttempts looks was undone by a change: EAGAIN.
    fail(failure, QStringLiteral("%1 keeps changing while it is opened").arg(path), EAGAIN);
    return UniqueFd();
}

// The refusal check for a descriptor the caller already holds, against the current parent of
// `relative`. When that parent cannot be reached, the reason is returned instead.
QString FolderRoot::writeRefusal(int fd, const QString& relative) const {
    QByteArray name;
    QString failure;
    const UniqueFd parent = parentOf(relative, &name, &failure);
    if (!parent)
        return failure;
    return refusalAt(fd, parent.get(), shown(relative));
}

QString FolderRoot::writeRefusalAt(int fd, int folderFd, const QString& shown) {
    return refusalAt(fd, folderFd, shown);
}

// Makes "<name>.<six characters>" in the target's own folder, so "conf/app.ini" may give
// "conf/app.ini.Ab3xY9", and putInPlace's rename stays within one filesystem. O_EXCL with
// O_NOFOLLOW never reuses an existing name or link. Up to 64 names are tried; `temporary` receives
// the name relative to this root.
UniqueFd FolderRoot::makeTemporaryBeside(const QString& relative, QString* temporary, mode_t mode,
                                         QString* failure) const {
    QByteArray name;
    const UniqueFd parent = parentOf(relative, &name, failure);
    if (!parent)
        return UniqueFd();
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : relative.left(slash + 1);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString candidate = QFile::decodeName(name) + QLatin1Char('.') + randomEnding();
        const int fd = ::openat(parent.get(), encoded(candidate).constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            *temporary = folder + candidate;
            return UniqueFd(fd);
        }
        if (errno == EEXIST)
            continue;
        const int error = errno;
        const QString path = shown(folder + candidate);
        fail(failure,
             error == EACCES || error == EPERM || error == EROFS
                 ? FolderMend::unwritable(path, error)
                 : QStringLiteral("%1: %2").arg(path, systemText(error)),
             error);
        return UniqueFd();
    }
    fail(failure, QStringLiteral("cannot make a temporary file beside %1").arg(shown(relative)), EEXIST);
    return UniqueFd();
}

// Both parents are reached without links. Anything at the target other than a regular file or a
// link is refused. The temporary is given rights and sharing, then renamed over the target,
// replacing a link or a file with another name rather than writing through it. When the rename is
// refused with EPERM or EACCES, the bytes are copied over the existing file instead. On every
// failure the temporary is removed.
bool FolderRoot::putInPlace(const QString& temporary, int temporaryFd, const QString& relative,
                            QString* failure) const {
    QByteArray name;
    QByteArray temporaryName;
    const UniqueFd parent = parentOf(relative, &name, failure);
    const UniqueFd temporaryParent = parent ? parentOf(temporary, &temporaryName, failure) : UniqueFd();
    if (!parent || !temporaryParent)
        return false;
    const QString path = shown(relative);
    const auto dropTemporary = [&] { ::unlinkat(temporaryParent.get(), temporaryName.constData(), 0); };
    struct stat existing {};
    const bool there = ::fstatat(parent.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        dropTemporary();
        return fail(failure, notFileRefusal(path, existing.st_mode), EINVAL);
    }
    // The new file takes the rights of the one it replaces, or its folder's
    // sharing; a file with another name elsewhere is not this folder's to copy.
    const bool secondName = there && S_ISREG(existing.st_mode) && existing.st_nlink > 1;
    if (there && S_ISREG(existing.st_mode) && !secondName)
        ::fchmod(temporaryFd, existing.st_mode & 0777);
    FolderSharing::adopt(temporaryFd, parent.get());
    if (::renameat(temporaryParent.get(), temporaryName.constData(), parent.get(), name.constData()) == 0) {
        if (there && S_ISLNK(existing.st_mode))
            Log::write(io::log::Warn, "%1 was a symbolic link: replaced, never followed", path.toStdString());
        else if (secondName)
            Log::write(io::log::Warn, "%1 had another name elsewhere (a hard link): replaced, never written through",
                       path.toStdString());
        return true;
    }
    const int error = errno;
    if (error != EPERM && error != EACCES) {
        dropTemporary();
        return fail(failure, QStringLiteral("%1 cannot be replaced: %2").arg(path, systemText(error)), error);
    }
    // A sticky folder keeps another account's file from being replaced: it is
    // written over in place, when this account may write it.
    QString refused;
    // Without O_TRUNC the old bytes stay until the copy covers them. openFile applies refusalAt,
    // so a file with another name, or another account's file under a root run, is not written.
    const UniqueFd out = openFile(relative, O_WRONLY, &refused);
    if (!out) {
        dropTemporary();
        return fail(failure, refused, error);
    }
    struct stat source {};
    if (::fstat(temporaryFd, &source) != 0) {
        const int statError = errno;
        dropTemporary();
        return fail(failure, QStringLiteral("%1: %2").arg(shown(temporary), systemText(statError)), statError);
    }
    const qint64 size = source.st_size;
    // The room first: a disk too full for the new bytes leaves the old ones whole.
    if (size > 0 && ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int roomError = errno;
        dropTemporary();
        return fail(failure, systemText(roomError), roomError);
    }
    // Between 1 byte and kCopyBlockBytes: a 300-byte file is copied in one 300-byte block, a 5 MiB
    // file in five 1 MiB blocks.
    std::vector<char> block(size_t(qBound<qint64>(1, size, kCopyBlockBytes)));
    for (qint64 offset = 0; offset < size;) {
        const ssize_t got = ::pread(temporaryFd, block.data(), block.size(), off_t(offset));
        if (got <= 0 || !writeWholeAt(out.get(), block.data(), got, offset)) {
            // A read of 0 bytes before the end gives EIO. A failed read or write keeps its own
            // errno.
            const int copyError = got == 0 ? EIO : errno;
            dropTemporary();
            return fail(failure, QStringLiteral("%1 (%2 is left half written)").arg(systemText(copyError), path),
                        copyError);
        }
        offset += got;
    }
    // Cuts off the tail of a longer old file: an old 1000 bytes over a new 600 leaves exactly 600.
    // fsync follows, so the bytes are on disk before success is returned.
    if (::ftruncate(out.get(), off_t(size)) != 0 || ::fsync(out.get()) != 0) {
        const int endError = errno;
        dropTemporary();
        return fail(failure, QStringLiteral("%1 (%2 is left half written)").arg(systemText(endError), path), endError);
    }
    // The temporary goes on success too, as its bytes now live in the old file.
    dropTemporary();
    return true;
}

bool FolderRoot::writeWhole(const QString& relative, const QByteArray& bytes, QString* failure) const {
    struct stat existing {};
    // Over an existing file, no one reads the new bytes until they get its rights.
    const mode_t mode = statOf(relative, &existing) ? 0600 : 0666;
    QString temporary;
    const UniqueFd fd = makeTemporaryBeside(relative, &temporary, mode, failure);
    if (!fd)
        return false;
    // The temporary is written whole and synced before the rename, so the target name never shows
    // part of the bytes. On failure the temporary is unlinked without a sentence of its own.
    if (!writeWholeAt(fd.get(), bytes.constData(), bytes.size(), 0) || ::fsync(fd.get()) != 0) {
        const int error = errno;
        QByteArray name;
        const UniqueFd parent = parentOf(temporary, &name, nullptr);
        if (parent)
            ::unlinkat(parent.get(), name.constData(), 0);
        return fail(failure, systemText(error), error);
    }
    return putInPlace(temporary, fd.get(), relative, failure);
}

// Unlinks a name that is not a folder. A name already missing, or a missing folder on the way,
// counts as done.
bool FolderRoot::remove(const QString& relative, QString* failure) const {
    QByteArray name;
    const UniqueFd parent = parentOf(relative, &name, failure);
    if (!parent)
        return errno == ENOENT;
    if (::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    const int error = errno;
    // The system refuses to unlink a folder with EISDIR; the sentence names who may remove it.
    if (error == EISDIR)
        return fail(failure,
                    QStringLiteral("%1 is a folder: %2").arg(shown(relative), FolderMend::removal(shown(relative))),
                    error);
    if (error == EACCES || error == EPERM || error == EROFS)
        return fail(failure, FolderMend::unwritable(shown(relative), error), error);
    return fail(failure, QStringLiteral("%1 cannot be removed: %2").arg(shown(relative), systemText(error)), error);
}

// When FolderSharing::keepsName holds for the name and its folder, the file is emptied in place
// through openFile rather than removed. Otherwise it is removed, and when the removal fails, a
// regular file is emptied instead. Each later attempt overwrites `failure`. A missing name counts
// as done.
bool FolderRoot::discard(const QString& relative, QString* failure) const {
    QByteArray name;
    const UniqueFd parent = parentOf(relative, &name, failure);
    if (!parent)
        return errno == ENOENT;
    struct stat seen {};
    struct stat folder {};
    if (::fstatat(parent.get(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (::fstat(parent.get(), &folder) == 0 && FolderSharing::keepsName(seen, folder) &&
        openFile(relative, O_WRONLY | O_TRUNC, failure).isValid())
        return true;
    if (remove(relative, failure))
        return true;
    return S_ISREG(seen.st_mode) && openFile(relative, O_WRONLY | O_TRUNC, failure).isValid();
}

bool FolderRoot::removeEmptyFolder(const QString& relative, QString* failure) const {
    QByteArray name;
    const UniqueFd parent = parentOf(relative, &name, failure);
    if (!parent)
        return errno == ENOENT;
    // A folder that still holds names fails here, and the system's text says so. A missing folder
    // counts as done.
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    const int error = errno;
    return fail(failure, QStringLiteral("%1 cannot be removed: %2").arg(shown(relative), systemText(error)), error);
}

// `gone` means the tree was already missing, or went meanwhile. `removed` means this call removed
// it. `problem` holds why it stayed. The top folder is opened without following, then the whole
// tree is checked by canEmpty before any name is removed, then emptied, then removed itself.
FolderRoot::Removal FolderRoot::removeTree(const QString& relative) const {
    Removal outcome;
    const QString path = shown(relative);
    QByteArray name;
    QString failure;
    const UniqueFd parent = parentOf(relative, &name, &failure);
    if (!parent) {
        outcome.gone = errno == ENOENT;
        if (!outcome.gone)
            outcome.problem = failure;
        return outcome;
    }
    const UniqueFd top(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (!top && errno == ENOENT) {
        outcome.gone = true;
        return outcome;
    }
    if (!top || ::fstat(top.get(), &seen) != 0) {
        // ELOOP or ENOTDIR: a link or a non-folder at the name, which whyNot words with its mend.
        outcome.problem = errno == ELOOP || errno == ENOTDIR
                              ? whyNot(relative, errno, true)
                              : QStringLiteral("%1 cannot be opened (%2)").arg(path, systemText(errno));
        return outcome;
    }
    TreeWalk walk(seen.st_dev);
    const int access = ::faccessat(parent.get(), name.constData(), R_OK | W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    // Gone meanwhile, here or further on: another run's clean-up of the same folder took it first.
    if (access == ENOENT)
        outcome.gone = true;
    else if (access != 0)
        outcome.problem = QStringLiteral("%1 cannot be emptied (%2)").arg(path, systemText(access));
    else if (!walk.canEmpty(top.get(), path, 0))
        outcome.problem = walk.problem;
    else if (!walk.empty(top.get(), path))
        outcome.problem = walk.problem;
    else if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0)
        outcome.removed = true;
    else if (errno == ENOENT)
        outcome.gone = true;
    else
        outcome.problem = QStringLiteral("%1 cannot be removed (%2)").arg(path, systemText(errno));
    // Only a stop inside TreeWalk::empty leaves names already removed. A refusal by canEmpty or by
    // the access check removes nothing, so `halfWay` stays false there.
    outcome.halfWay = !outcome.removed && !outcome.gone && walk.removedSome;
    return outcome;
}

// `from` lies beneath this root and `to` beneath `target`, each parent reached without links.
// renameat fails with EXDEV when the two lie on different filesystems, and that is worded like any
// other failure.
bool FolderRoot::rename(const QString& from, const FolderRoot& target, const QString& to, QString* failure) const {
    QByteArray fromName;
    QByteArray toName;
    const UniqueFd fromParent = parentOf(from, &fromName, failure);
    if (!fromParent)
        return false;
    const UniqueFd toParent = target.parentOf(to, &toName, failure);
    if (!toParent)
        return false;
    if (::renameat(fromParent.get(), fromName.constData(), toParent.get(), toName.constData()) == 0)
        return true;
    const int error = errno;
    return fail(failure,
                QStringLiteral("cannot rename %1 to %2: %3").arg(shown(from), target.shown(to), systemText(error)),
                error);
}

// Looks without following a link at the last name and builds no sentence; on failure errno says
// why (EBADF, EXDEV, or the system's). "" looks at the anchor itself, so openParent's EINVAL for
// no steps never comes up.
bool FolderRoot::statOf(const QString& relative, struct stat* seen) const {
    if (!isValid()) {
        errno = EBADF;
        return false;
    }
    QList<QByteArray> steps;
    if (!stepsOf(encoded(relative), &steps)) {
        errno = EXDEV;
        return false;
    }
    if (steps.isEmpty())
        return ::fstat(m_fd.get(), seen) == 0;
    QByteArray name;
    const UniqueFd parent(openParent(m_fd.get(), encoded(relative), &name));
    if (!parent)
        return false;
    return ::fstatat(parent.get(), name.constData(), seen, AT_SYMLINK_NOFOLLOW) == 0;
}

// Empty when the parent of `relative` is reached; it says nothing of the last name itself.
QString FolderRoot::wayProblem(const QString& relative) const {
    QByteArray name;
    QString failure;
    const UniqueFd parent = parentOf(relative, &name, &failure);
    return parent ? QString() : failure;
}

// True for anything at the name, a link included, since the look does not follow it.
bool FolderRoot::exists(const QString& relative) const {
    struct stat seen {};
    return statOf(relative, &seen);
}

// Names are decoded with QFile::decodeName, in the order the system lists them, unsorted. An empty
// folder and a failure both give an empty list; only `failure` tells them apart.
QStringList FolderRoot::entries(const QString& relative, QString* failure) const {
    const FolderRoot listed = openFolder(relative, failure);
    QList<QByteArray> names;
    if (!listed.isValid())
        return {};
    if (!listNames(listed.fd(), &names)) {
        const int error = errno;
        fail(failure, QStringLiteral("%1 cannot be read: %2").arg(listed.path(), systemText(error)), error);
        return {};
    }
    QStringList decoded;
    for (const QByteArray& name : names)
        decoded << QFile::decodeName(name);
    return decoded;
}

// Sets or clears the process-wide choice; false lets the next resolution try openat2 again.
void FolderRoot::useStepByStep(bool stepByStep) {
    g_stepByStep.store(stepByStep);
}
