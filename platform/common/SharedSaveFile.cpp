/*
 * Creates the temporary file beside the target and hands it over. open() anchors the target
 * through FolderRoot, refuses a non-file or a file this account cannot write, and wraps the
 * temporary's descriptor in m_file. Callers write through file(); commit() flushes and syncs it,
 * then has putInPlace move it over the target. cancel() and the destructor remove whatever
 * temporary is still there.
 */
#include "SharedSaveFile.h"

#include "FileWrites.h"
#include "FolderMend.h"
#include "FolderSharing.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SharedSaveFile::SharedSaveFile(const QString& target) : m_target(target) {}

SharedSaveFile::~SharedSaveFile() {
    // After a commit m_temporary is empty, so this removes nothing.
    cancel();
}

bool SharedSaveFile::fail(const QString& reason) {
    m_reason = reason;
    return false;
}

// Closes before removing, so no descriptor is left on a name that is gone.
void SharedSaveFile::removeTemporary() {
    if (m_file.isOpen())
        m_file.close();
    if (!m_temporary.isEmpty() && m_root.isValid())
        m_root.remove(m_temporary);
    m_temporary.clear();
}

void SharedSaveFile::cancel() {
    removeTemporary();
}

bool SharedSaveFile::open() {
    // A second open() drops the temporary of the first.
    removeTemporary();
    m_reason.clear();
    QString refused;
    m_root = FolderRoot::anchorOf(m_target, &m_name, &refused);
    if (!m_root.isValid())
        return fail(refused);
    struct stat existing {};
    const bool exists = m_root.statOf(m_name, &existing);
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        return fail(QStringLiteral("%1 is %2, not a regular file: %3")
                        .arg(m_root.shown(m_name), FolderRoot::kindOf(existing.st_mode),
                             FolderMend::removal(m_root.shown(m_name))));
    // A file this account may not write is not replaced behind its owner's back.
    if (exists && S_ISREG(existing.st_mode)) {
        QByteArray leaf;
        const UniqueFd folder(FolderRoot::openParent(m_root.fd(), QFile::encodeName(m_name), &leaf));
        // ENOENT means the file vanished after statOf, so there is nothing left to protect and the
        // open goes on.
        const int error = folder && ::faccessat(folder.get(), leaf.constData(), W_OK, AT_EACCESS) != 0 ? errno : 0;
        if (error != 0 && error != ENOENT)
            return fail(FolderMend::unwritable(m_root.shown(m_name), error));
    }
    // Over an existing file, no one reads the new bytes until they get its rights.
    UniqueFd fd = m_root.makeTemporaryBeside(m_name, &m_temporary, exists ? 0600 : 0666, &refused);
    if (!fd)
        return fail(refused);
    m_file.setFileName(m_root.shown(m_temporary));
    // AutoCloseHandle gives m_file the descriptor, hence the release below; on failure the
    // UniqueFd still owns it and closes it.
    if (!m_file.open(fd.get(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const QString why = m_file.errorString();
        removeTemporary();
        return fail(why);
    }
    fd.release();
    return true;
}

bool SharedSaveFile::commit() {
    if (!m_file.isOpen())
        return fail(m_reason.isEmpty() ? QStringLiteral("%1 was not opened").arg(m_target) : m_reason);
    const int fd = m_file.handle();
    // Cleared so no errno from an earlier call counts as this write's.
    errno = 0;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError || ::fsync(fd) != 0) {
        const QString why = FileWrites::reason(m_file);
        removeTemporary();
        return fail(why);
    }
    QString refused;
    const bool placed = m_root.putInPlace(m_temporary, fd, m_name, &refused);
    // Put in place or removed: there is no temporary file any more either way.
    m_temporary.clear();
    m_file.close();
    // fail() returns false, so a refused placement yields false with the reason kept.
    return placed || fail(refused);
}

// The first failing step's reason is kept: open, write, then commit. After a failed write,
// cancel() removes the temporary before the target is touched.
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
