#include "PackageInstaller.h"

#include "FolderMend.h"
#include "FolderSharing.h"
#include "InstalledFiles.h"
#include "InstalledFolders.h"
#include "ProgramNames.h"
#include "RegularFile.h"
#include "SharedNames.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const PackageInstaller::kExtractFolder = "update";
const char* const PackageInstaller::kPreviousFolder = "previous";

namespace {
bool isFolderEntry(const QString& name) {
    return name.endsWith('/');
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes of `in` into `out`, whole; why not, or empty.
QString copyBytes(int in, int out) {
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return systemText(errno);
        if (got == 0)
            return QString();
        for (ssize_t done = 0; done < got;) {
            errno = 0;
            const ssize_t written = ::write(out, block + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            // A short write sets no errno: the disk took what it had room for.
            if (written <= 0)
                return systemText(errno ? errno : ENOSPC);
            done += written;
        }
    }
}

// A copy of what `seen` says lies at `from` beneath `source`, made at the free
// name `name` beneath `into`: a link naming what the original names, or a
// regular file with its bytes and rights. Why not, or empty.
QString copyEntry(const FolderRoot& source, const QString& from, const struct stat& seen, const FolderRoot& into,
                  const QString& name) {
    QByteArray made;
    const UniqueFd parent(FolderRoot::openParent(into.fd(), QFile::encodeName(name), &made));
    if (!parent)
        return systemText(errno);
    if (S_ISLNK(seen.st_mode)) {
        QByteArray fromName;
        const UniqueFd fromParent(FolderRoot::openParent(source.fd(), QFile::encodeName(from), &fromName));
        char link[4096];
        const ssize_t size =
            fromParent ? ::readlinkat(fromParent.get(), fromName.constData(), link, sizeof link - 1) : -1;
        if (size < 0 || ::symlinkat(QByteArray(link, int(size)).constData(), parent.get(), made.constData()) != 0)
            return systemText(errno);
        return QString();
    }
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("%1 is %2, not a file to copy").arg(source.shown(from), FolderRoot::kindOf(seen.st_mode));
    QString refused;
    const UniqueFd in = source.openFile(from, O_RDONLY, &refused);
    if (!in)
        return refused;
    const UniqueFd out(
        ::openat(parent.get(), made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return systemText(errno);
    refused = copyBytes(in.get(), out.get());
    // A copy keeps the original's group where this account may give it; else no
    // group the original's folder may not share may write it.
    mode_t mode = seen.st_mode & 07777;
    struct stat copy {};
    if (refused.isEmpty() && ::fstat(out.get(), &copy) == 0 && copy.st_gid != seen.st_gid &&
        ::fchown(out.get(), uid_t(-1), seen.st_gid) != 0)
        mode &= ~mode_t(S_IWGRP | S_ISGID);
    if (refused.isEmpty() && (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0))
        refused = systemText(errno);
    if (!refused.isEmpty())
        ::unlinkat(parent.get(), made.constData(), 0);
    return refused;
}

// What lies at `target` beneath the program folder open at `program`, where the
// update put something else: named with whose it is and who removes it.
QString notPut(const FolderRoot& program, const QString& target) {
    const QString shown = program.shown(target);
    struct stat seen {};
    if (!program.statOf(target, &seen)) {
        const QString way = program.wayProblem(target);
        return way.isEmpty() ? QStringLiteral("%1 was removed while the update put it there").arg(shown) : way;
    }
    return QStringLiteral("%1 is %2 of user %3, not what the update put there: %4")
        .arg(shown, FolderRoot::kindOf(seen.st_mode), FolderSharing::accountName(seen.st_uid),
             FolderMend::removal(shown));
}

bool sameFile(const struct stat& seen, dev_t device, ino_t inode) {
    return seen.st_dev == device && seen.st_ino == inode;
}
} // namespace

PackageInstaller::PackageInstaller(QString workFolder, QString programFolder)
    : m_workFolder(std::move(workFolder)), m_programFolder(std::move(programFolder)) {}

QString PackageInstaller::nameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    if (name.contains('\\'))
        return QStringLiteral("entry \"%1\" holds a backslash").arg(name);
    if (name.startsWith('/'))
        return QStringLiteral("entry \"%1\" is an absolute path").arg(name);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return QStringLiteral("entry \"%1\" names a drive").arg(name);
    QStringList parts = name.split('/');
    if (isFolderEntry(name))
        parts.removeLast();
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return QStringLiteral("entry \"%1\" climbs out of its folder").arg(name);
        if (part.isEmpty())
            return QStringLiteral("entry \"%1\" holds an empty path part").arg(name);
    }
    return QString();
}

bool PackageInstaller::resolvesInside(const QString& name) const {
    const QString root = QFileInfo(m_programFolder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The folder that will hold the target decides, through whatever links already
    // lie on the way; a link in a file's own place is replaced, not followed.
    const QString target = QDir::cleanPath(m_programFolder + "/" + name);
    QString path = isFolderEntry(name) ? target : QFileInfo(target).path();
    while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        path = QFileInfo(path).path();
    // A dangling link resolves to nothing, and is refused with the rest.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !resolved.isEmpty() && (resolved == root || resolved.startsWith(root + "/"));
}

bool PackageInstaller::listEntries(const QString& packagePath, QStringList* entries, QString* error) const {
    QuaZip zip(packagePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("the package is not a readable zip archive (error %1)").arg(zip.getZipError());
        return false;
    }
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    const int zipError = zip.getZipError();
    zip.close();
    if (zipError != UNZ_OK) {
        *error = QStringLiteral("the package's list of entries cannot be read (error %1)").arg(zipError);
        return false;
    }
    for (const QuaZipFileInfo64& info : infos) {
        QString problem = nameProblem(info.name);
        if (problem.isEmpty() && info.isSymbolicLink())
            problem = QStringLiteral("entry \"%1\" is a symbolic link").arg(info.name);
        if (problem.isEmpty() && !resolvesInside(info.name))
            problem = QStringLiteral("entry \"%1\" leads out of the program folder").arg(info.name);
        if (!problem.isEmpty()) {
            *error = "package refused: " + problem;
            return false;
        }
    }
    // The archive's own order is the order of installation.
    *entries = JlCompress::getFileList(packagePath);
    if (entries->isEmpty()) {
        *error = QStringLiteral("the package holds no entry");
        return false;
    }
    return true;
}

bool PackageInstaller::extract(const QString& packagePath, const QStringList& entries, QString* error) const {
    const QString target = m_workFolder + "/" + kExtractFolder;
    const QString extractFolder = QString::fromLatin1(kExtractFolder);
    // The work folder is this account's alone; what an earlier run left in it goes first.
    const FolderRoot::Removal left = m_work.removeTree(extractFolder);
    if (!left.removed && !left.gone) {
        *error = left.problem;
        return false;
    }
    QString refused;
    if (!m_work.makeFolder(extractFolder, &refused).isValid()) {
        *error = "cannot create " + target + ": " + refused;
        return false;
    }
    // QuaZip checks every file's CRC as it closes it and gives up on the first failure.
    if (JlCompress::extractFiles(packagePath, entries, target).isEmpty()) {
        *error = QStringLiteral("the package cannot be extracted: it is damaged or the disk is full");
        return false;
    }
    for (const QString& name : entries) {
        const QFileInfo extracted(target + "/" + name);
        if (isFolderEntry(name) ? !extracted.isDir() : !extracted.isFile()) {
            *error = QStringLiteral("entry \"%1\" was not extracted").arg(name);
            return false;
        }
    }
    return true;
}

bool PackageInstaller::setProgramAside(QString* error) {
    const QString program = QString::fromLatin1(ProgramNames::kProgram);
    const QString old = QString::fromLatin1(ProgramNames::kOldProgram);
    struct stat seen {};
    struct stat top {};
    // Only the installer's own program is kept: what another account put at
    // its name is replaced by the package's, never put back.
    if (!m_program.statOf(program, &seen) || ::fstat(m_program.fd(), &top) != 0 || !S_ISREG(seen.st_mode) ||
        !RegularFile::trustedOwner(seen, top))
        return true;
    // A leftover from an earlier run that was not cleaned up: the clean-up run would delete it too.
    QString refused;
    if (m_program.exists(old) && !m_program.remove(old, &refused)) {
        *error = "cannot remove the leftover " + m_program.shown(old) + ": " + refused;
        return false;
    }
    // A second name: the program stays at its own until the package's replaces it.
    if (!keepCopy(m_program, program, m_program, old, &m_stage, &refused)) {
        *error =
            QStringLiteral("cannot keep %1 as %2: %3").arg(m_program.shown(program), m_program.shown(old), refused);
        return false;
    }
    m_journal.append({Step::SetAside, old, QString()});
    return true;
}

bool PackageInstaller::move(const FolderRoot& source, const QString& from, const FolderRoot& target, const QString& to,
                            InstallStage* stage, QString* error) {
    QString refused;
    if (source.rename(from, target, to, &refused))
        return true;
    struct stat here {};
    struct stat there {};
    if (errno != EXDEV || ::fstat(source.fd(), &here) != 0 || ::fstat(target.fd(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        *error = refused;
        return false;
    }
    struct stat seen {};
    if (!source.statOf(from, &seen)) {
        *error = QStringLiteral("cannot move %1: %2").arg(source.shown(from), systemText(errno));
        return false;
    }
    // Made whole under a name of its own, in the stage or beside `to`, then renamed into place.
    QString temporary;
    if (stage) {
        temporary = stage->freshName(to);
    } else {
        UniqueFd beside = target.makeTemporaryBeside(to, &temporary, 0600, &refused);
        if (!beside || !target.remove(temporary, &refused)) {
            *error = QStringLiteral("cannot copy %1 to %2: %3").arg(source.shown(from), target.shown(to), refused);
            return false;
        }
    }
    const FolderRoot& into = stage ? stage->root() : target;
    refused = copyEntry(source, from, seen, into, temporary);
    if (!refused.isEmpty()) {
        *error = QStringLiteral("cannot copy %1 to %2: %3").arg(source.shown(from), target.shown(to), refused);
        return false;
    }
    if (!into.rename(temporary, target, to, &refused)) {
        into.remove(temporary);
        *error = refused;
        return false;
    }
    if (!source.remove(from, &refused)) {
        *error = refused;
        return false;
    }
    return true;
}

bool PackageInstaller::keepCopy(const FolderRoot& source, const QString& from, const FolderRoot& target,
                                const QString& to, InstallStage* stage, QString* error) {
    QByteArray fromName;
    QByteArray toName;
    const UniqueFd fromParent(FolderRoot::openParent(source.fd(), QFile::encodeName(from), &fromName));
    const UniqueFd toParent(FolderRoot::openParent(target.fd(), QFile::encodeName(to), &toName));
    if (!fromParent || !toParent) {
        *error = systemText(errno);
        return false;
    }
    if (::linkat(fromParent.get(), fromName.constData(), toParent.get(), toName.constData(), 0) == 0)
        return true;
    // Across filesystems, or a file the system lets this account read but not
    // give a second name: its copy.
    struct stat seen {};
    if (!source.statOf(from, &seen)) {
        *error = QStringLiteral("%1 cannot be examined: %2").arg(source.shown(from), systemText(errno));
        return false;
    }
    const QString made = stage ? stage->freshName(to) : to;
    const FolderRoot& into = stage ? stage->root() : target;
    const QString refused = copyEntry(source, from, seen, into, made);
    if (!refused.isEmpty()) {
        *error = refused;
        return false;
    }
    if (stage && !into.rename(made, target, to, error)) {
        into.remove(made);
        return false;
    }
    return true;
}

bool PackageInstaller::installEntry(const QString& name, QString* error) {
    if (isFolderEntry(name))
        return makeFolders(QDir::cleanPath(name), error);
    const QString target = QDir::cleanPath(name);
    // Packages need not list the folders of their files.
    const int slash = target.lastIndexOf('/');
    if (slash > 0 && !makeFolders(target.left(slash), error))
        return false;

    // The new file whole in the stage first, where no other account reaches it.
    QString refused;
    const QString staged = m_stage.freshName(target);
    const QString source = QString::fromLatin1(kExtractFolder) + "/" + target;
    if (!move(m_work, source, m_stage.root(), staged, nullptr, &refused)) {
        *error = refused;
        return false;
    }

    struct stat existing {};
    QString previous;
    bool replaced = false;
    if (m_program.statOf(target, &existing)) {
        if (S_ISDIR(existing.st_mode)) {
            *error = QStringLiteral("entry \"%1\" is a file but the program folder holds a folder there").arg(name);
            return false;
        }
        // The installer's own file is kept in the work folder, its name left
        // as it is until the new file replaces it; what another account put
        // there is only replaced (a link itself, never what it names).
        struct stat top {};
        if (::fstat(m_program.fd(), &top) == 0 && RegularFile::trustedOwner(existing, top)) {
            const QString backup = QString::fromLatin1(kPreviousFolder) + "/" + target;
            const int backupSlash = backup.lastIndexOf('/');
            if (!m_work.makePath(backup.left(backupSlash), &refused).isValid() || !m_work.remove(backup, &refused) ||
                !keepCopy(m_program, target, m_work, backup, nullptr, &refused)) {
                *error = "cannot set aside " + m_program.shown(target) + ": " + refused;
                return false;
            }
            m_journal.append({Step::Replaced, target, backup});
            previous = backup;
            replaced = true;
        }
    } else if (errno != ENOENT) {
        *error = m_program.wayProblem(target);
        if (error->isEmpty())
            *error = QStringLiteral("%1 cannot be examined").arg(m_program.shown(target));
        return false;
    } else if (name == QLatin1String(ProgramNames::kProgram)) {
        previous = QString::fromLatin1(ProgramNames::kOldProgram);
    }

    if (!giveRights(name, target, staged, previous, error))
        return false;
    struct stat made {};
    if (!m_stage.root().statOf(staged, &made)) {
        *error = QStringLiteral("%1 cannot be examined: %2").arg(m_stage.root().shown(staged), systemText(errno));
        return false;
    }
    // One step: the name leads to the old file, or to the new one.
    if (!m_stage.root().rename(staged, m_program, target, &refused)) {
        *error = refused + ": " + notPut(m_program, target);
        return false;
    }
    const Step placed{replaced ? Step::Replaced : Step::Added, target, QString(), made.st_dev, made.st_ino};
    m_placed.append(placed);
    if (!replaced)
        m_journal.append(placed);
    return true;
}

bool PackageInstaller::makeFolders(const QString& folder, QString* error) {
    const QStringList steps = folder.split('/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& step : steps) {
        path = path.isEmpty() ? step : path + "/" + step;
        struct stat seen {};
        if (m_program.statOf(path, &seen)) {
            // Only a folder of the installer's own takes the package's files: one
            // another account made there beforehand would be that account's to change.
            const QString refused = InstalledFolders::refusal(m_program, path, ::geteuid());
            if (!refused.isEmpty()) {
                *error = refused;
                return false;
            }
            if (path == QLatin1String(ProgramNames::kLibraryFolder) && !libraryFolderTrusted(seen, error))
                return false;
            continue;
        }
        if (!makeFolder(path, error))
            return false;
    }
    return true;
}

bool PackageInstaller::makeFolder(const QString& path, QString* error) {
    const QString shown = m_program.shown(path);
    // Made for this account alone first: no other account puts anything in it
    // before it has the installer's rights.
    QByteArray leaf;
    const UniqueFd parent(FolderRoot::openParent(m_program.fd(), QFile::encodeName(path), &leaf));
    if (!parent || ::mkdirat(parent.get(), leaf.constData(), 0700) != 0) {
        const int failed = errno;
        *error = QStringLiteral("cannot create the folder %1: %2")
                     .arg(shown, failed == EACCES || failed == EPERM ? FolderMend::unwritable(shown, failed)
                                                                     : systemText(failed));
        return false;
    }
    const UniqueFd made(::openat(parent.get(), leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (!made || ::fstat(made.get(), &seen) != 0 || seen.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 was replaced as it was made").arg(shown);
        return false;
    }
    m_journal.append({Step::MadeFolder, path, QString()});
    // A folder of the program's own files: only its installer writes it (no
    // other account adds a library or a plugin to it), whatever the umask, by
    // the rule of the install; a group's folder gets the group's, as the group
    // updates the program itself.
    struct stat program {};
    if (::fstat(m_program.fd(), &program) != 0) {
        *error = QStringLiteral("%1 cannot be examined: %2").arg(m_program.path(), systemText(errno));
        return false;
    }
    const QString refused = InstalledFiles::giveRights(made.get(), InstalledFiles::Kind::Folder, program, shown);
    if (!refused.isEmpty()) {
        *error = refused;
        return false;
    }
    return true;
}

bool PackageInstaller::libraryFolderTrusted(const struct stat& seen, QString* error) const {
    // One others may write: a library put there could be replaced by them before
    // the next run loads it. Its owner was checked as every folder's.
    const QString shown = m_program.shown(QString::fromLatin1(ProgramNames::kLibraryFolder));
    struct stat program {};
    if (::fstat(m_program.fd(), &program) != 0) {
        *error = QStringLiteral("%1 cannot be examined: %2")
                     .arg(m_program.path(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A group's program folder trusts its group with its library folder, as with the program.
    const bool groupShared = FolderSharing::isGroupFolder(program) && seen.st_gid == program.st_gid;
    if ((seen.st_mode & S_IWOTH) || ((seen.st_mode & S_IWGRP) && !groupShared)) {
        *error =
            QStringLiteral("%1 may be written by other accounts: no library is put there; %2")
                .arg(shown, FolderMend::withhold(shown, groupShared ? QStringLiteral("o-w") : QStringLiteral("go-w")));
        return false;
    }
    return true;
}

bool PackageInstaller::giveRights(const QString& name, const QString& target, const QString& staged,
                                  const QString& previous, QString* error) const {
    // Packages made on Windows carry no Unix modes, and what the extraction gave
    // follows the umask: an executable must not lose its run bit, a library goes
    // by the rule of libraries, and every file gets the rights the install gives
    // its kind, its group's in a group's program folder.
    struct stat before {};
    const bool previousRuns =
        !previous.isEmpty() &&
        (previous == QLatin1String(ProgramNames::kOldProgram) ? m_program.statOf(previous, &before)
                                                              : m_work.statOf(previous, &before)) &&
        (before.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    const bool library = target.startsWith(QLatin1String(ProgramNames::kLibraryFolder) + '/');
    const bool executable =
        name == QLatin1String(ProgramNames::kProgram) || name == QLatin1String(ProgramNames::kUpdater) || previousRuns;
    const QString shown = m_program.shown(target);
    // Given in the stage, through the file's descriptor, before any other account may reach it.
    QString refused;
    const UniqueFd fd = m_stage.root().openFile(staged, O_RDONLY, &refused);
    struct stat now {};
    struct stat program {};
    if (!fd || ::fstat(fd.get(), &now) != 0 || ::fstat(m_program.fd(), &program) != 0) {
        *error = QStringLiteral("%1 cannot be installed: %2").arg(shown, fd ? systemText(errno) : refused);
        return false;
    }
    if (!S_ISREG(now.st_mode) || now.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 cannot be installed: its copy is no longer this account's file").arg(shown);
        return false;
    }
    // A package made on Unix says which of its files run.
    const bool runs = executable || (now.st_mode & S_IXUSR);
    const InstalledFiles::Kind kind = library ? InstalledFiles::Kind::Library
                                      : runs  ? InstalledFiles::Kind::Program
                                              : InstalledFiles::Kind::Text;
    *error = InstalledFiles::giveRights(fd.get(), kind, program, shown);
    return error->isEmpty();
}

QString PackageInstaller::misplaced() const {
    for (const Step& step : m_placed) {
        struct stat there {};
        if (!m_program.statOf(step.target, &there) || !sameFile(there, step.device, step.inode))
            return notPut(m_program, step.target);
    }
    return QString();
}

void PackageInstaller::rollBack() {
    for (int i = m_journal.size() - 1; i >= 0; --i) {
        const Step& step = m_journal[i];
        switch (step.kind) {
        case Step::Added: {
            // Only the file put there: what another account put at its name since is not this run's to remove.
            struct stat there {};
            if (m_program.statOf(step.target, &there) && sameFile(there, step.device, step.inode))
                m_program.remove(step.target);
            break;
        }
        case Step::Replaced: {
            // In one step, as it went.
            QString refused;
            move(m_work, step.backup, m_program, step.target, &m_stage, &refused);
            break;
        }
        case Step::SetAside:
            m_program.remove(step.target);
            break;
        case Step::MadeFolder:
            // Only what this run made, and only when nothing else came into it.
            m_program.removeEmptyFolder(step.target);
            break;
        }
    }
    m_journal.clear();
}

bool PackageInstaller::install(const QString& packagePath, QString* error) {
    QString reason;
    QStringList entries;
    m_journal.clear();
    m_placed.clear();
    m_notes.clear();
    // Both folders are reached through their descriptors from here on.
    m_program = FolderRoot::open(m_programFolder, &reason);
    if (m_program.isValid())
        m_work = FolderRoot::open(m_workFolder, &reason);
    bool done = m_program.isValid() && m_work.isValid() && listEntries(packagePath, &entries, &reason) &&
                extract(packagePath, entries, &reason);
    if (done) {
        m_stage = InstallStage::make(m_program, &reason);
        done = m_stage.isValid();
    }
    // A package without the program leaves the program where it is.
    bool bringsProgram = false;
    for (const QString& entry : entries)
        bringsProgram =
            bringsProgram || (!isFolderEntry(entry) && QDir::cleanPath(entry) == QLatin1String(ProgramNames::kProgram));
    if (done && bringsProgram)
        done = setProgramAside(&reason);
    for (int i = 0; done && i < entries.size(); ++i)
        done = installEntry(entries[i], &reason);
    if (done) {
        reason = misplaced();
        done = reason.isEmpty();
    }
    if (!done) {
        rollBack();
        m_stage.remove();
        if (error)
            *error = reason;
        return false;
    }
    m_journal.clear();
    m_stage.remove();
    // What an earlier update left of another group, or that accounts outside
    // those the folder trusts may write, is mended or named, as the install does.
    QStringList entriesPut;
    for (const QString& entry : qAsConst(entries))
        entriesPut << QDir::cleanPath(entry);
    InstalledFiles::mend(m_program, entriesPut, &m_notes);
    // What the new version shares at the folder's top is the folder owner's
    // before any run takes it; a name another account holds there is named.
    m_notes << SharedNames::make(m_program);
    return true;
}
