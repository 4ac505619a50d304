#include "StatusFile.h"

#include "ProcessorLog.h"

#include <FolderMend.h>
#include <FolderSharing.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Log = ProcessorLog;

void StatusFile::setPath(const QString& path) {
    QMutexLocker locker(&m_lock);
    if (path == m_path && m_root.isValid())
        return;
    m_path = path;
    m_root = FolderRoot();
    m_name.clear();
}

QString StatusFile::path() const {
    QMutexLocker locker(&m_lock);
    return m_path;
}

const FolderRoot& StatusFile::root(QString* failure) {
    if (!m_root.isValid()) {
        m_rootFailure.clear();
        m_root = FolderRoot::anchorOf(m_path, &m_name, &m_rootFailure);
    }
    if (failure)
        *failure = m_rootFailure;
    return m_root;
}

bool StatusFile::restart() {
    QMutexLocker locker(&m_lock);
    m_failed = false;
    m_refusal.clear();
    if (!isReplaceable(m_path)) {
        m_failed = true;
        return false;
    }
    // The folder is opened anew: the one a previous run of this object used may be gone.
    m_root = FolderRoot();
    const FolderRoot& folder = root(&m_refusal);
    bool usable = false;
    struct stat there {};
    const bool seen = folder.isValid() && folder.statOf(m_name, &there);
    if (!folder.isValid()) {
        usable = false;
    } else if (seen && S_ISLNK(there.st_mode)) {
        // A link is removed, never followed; the file is made anew.
        usable = folder.remove(m_name, &m_refusal);
        if (usable)
            Log::write(io::log::Warn, "The status file %1 was a symbolic link: removed, never followed",
                       folder.shown(m_name).toStdString());
        usable = usable && folder.openFile(m_name, O_WRONLY | O_CREAT | O_APPEND, &m_refusal).isValid();
    } else if (seen && S_ISREG(there.st_mode) && !folder.discard(m_name, &m_refusal)) {
        usable = false;
    } else if (seen && S_ISREG(there.st_mode) && folder.exists(m_name)) {
        // Emptied in place: its name stays (the installer made it for the folder's
        // owner), or the folder keeps it from this account (another account's, in
        // a sticky folder) and this account may write it.
        usable = true;
    } else {
        // Only its name here went: the file it shared with another name is left as it was.
        if (seen && S_ISREG(there.st_mode) && there.st_nlink > 1)
            Log::write(io::log::Warn,
                       "The status file %1 had another name elsewhere (a hard link): removed, never written through",
                       folder.shown(m_name).toStdString());
        // Made so that every account sharing its folder may write it in turn.
        m_refusal.clear();
        usable = folder.openFile(m_name, O_WRONLY | O_CREAT | O_APPEND, &m_refusal).isValid();
    }
    if (!usable)
        m_failed = true;
    return usable;
}

QString StatusFile::restartFailure() const {
    QMutexLocker locker(&m_lock);
    return m_refusal;
}

bool StatusFile::isReplaceable(const QString& path) {
    struct stat info {};
    // lstat: a link is removed, never what it points to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
}

bool StatusFile::sameFile(const QString& first, const QString& second) {
    // Device and inode: a hard link names the same file under another name.
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(first).constData(), &a) == 0 && ::stat(QFile::encodeName(second).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return QFileInfo(first).absoluteFilePath() == QFileInfo(second).absoluteFilePath();
}

QString StatusFile::refusal(const QString& scriptPath) const {
    const QString path = this->path();
    // Restarting the status file would empty the script before it is read.
    if (sameFile(path, scriptPath))
        return QStringLiteral("is the script itself");
    if (!isReplaceable(path)) {
        struct stat seen {};
        // What could not be looked at is named so: nothing is known to be there.
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
            return QStringLiteral("cannot be looked at: %1").arg(FolderMend::unexamined(path, errno));
        // Named as taken: who may take it away, and how.
        return QStringLiteral("is not a regular file but %1: %2")
            .arg(FolderRoot::kindOf(seen.st_mode), FolderMend::removal(path));
    }
    return QString();
}

void StatusFile::resetCounter() {
    QMutexLocker locker(&m_lock);
    m_counter = 0;
    m_unanswered.clear();
    m_sealed = false;
}

int StatusFile::counter() const {
    QMutexLocker locker(&m_lock);
    return m_counter;
}

bool StatusFile::writeLine(const QString& line) {
    QMutexLocker locker(&m_lock);
    if (m_sealed) {
        Log::write(io::log::Normal, "Status line after the end of the run, not written: %1", line.toStdString());
        return true;
    }
    const QByteArray bytes = printable(line).toUtf8() + '\n';
    bool written = false;
    QString refused;
    // Opened for every line, through the folder's descriptor: a link put at the
    // path meanwhile is not followed, a named pipe not waited on.
    const FolderRoot& folder = root(&refused);
    if (folder.isValid()) {
        const UniqueFd fd = folder.openFile(m_name, O_WRONLY | O_APPEND | O_CREAT, &refused);
        written = fd && ::write(fd.get(), bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    if (!written) {
        m_failed = true;
        // The office software reads this file back: a lost line must at least be traced.
        Log::write(io::log::Critical, "Cannot write the status line \"%1\" to %2%3", line.toStdString(),
                   m_path.toStdString(), refused.isEmpty() ? std::string() : " (" + refused.toStdString() + ")");
        qWarning("Cannot write the status line \"%s\" to %s", qUtf8Printable(line), qUtf8Printable(m_path));
    }
    return written;
}

void StatusFile::writeStart(const QString& commandLine) {
    QMutexLocker locker(&m_lock);
    ++m_counter;
    m_unanswered.append(m_counter);
    writeLine(QStringLiteral(";") + numbered(QStringLiteral("|")) + commandLine);
}

void StatusFile::writeNumbered(const QString& tail) {
    QMutexLocker locker(&m_lock);
    noteAnswer(m_counter, tail);
    writeLine(numbered(tail));
}

void StatusFile::writeReady() {
    QMutexLocker locker(&m_lock);
    if (m_counter > 0)
        writeNumbered(QStringLiteral("|READY|No error"));
}

void StatusFile::writeNumberedAs(int number, const QString& tail) {
    QMutexLocker locker(&m_lock);
    noteAnswer(number, tail);
    writeLine(numberedAs(number, tail));
}

void StatusFile::writeReadyAs(int number) {
    QMutexLocker locker(&m_lock);
    if (number > 0)
        writeNumberedAs(number, QStringLiteral("|READY|No error"));
}

void StatusFile::noteAnswer(int number, const QString& tail) {
    if (tail.startsWith(QLatin1String("|READY|")) || tail.startsWith(QLatin1String("|ERROR|")))
        m_unanswered.removeAll(number);
}

void StatusFile::seal() {
    QMutexLocker locker(&m_lock);
    m_sealed = true;
}

QVector<int> StatusFile::unanswered() const {
    QMutexLocker locker(&m_lock);
    return m_unanswered;
}

bool StatusFile::failed() const {
    QMutexLocker locker(&m_lock);
    return m_failed;
}

QString StatusFile::printable(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if (u == '\t' || u == '\n' || u == '\r')
            c = QLatin1Char(' ');
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char('?');
    }
    return out;
}

QString StatusFile::numbered(const QString& tail) const {
    return numberedAs(m_counter, tail);
}

QString StatusFile::numberedAs(int number, const QString& tail) {
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) + tail;
}
