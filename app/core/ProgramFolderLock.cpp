#include "ProgramFolderLock.h"

#include "ProgramSettings.h"

#include "FolderRoot.h"
#include "SharedSaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// The record's field naming the process that wrote it.
const QString kProcessField = QStringLiteral("process=");
} // namespace

ProgramFolderLock::ProgramFolderLock(const QString& folder)
    : m_folder(folder), m_lock(QDir(folder).filePath(QString::fromLatin1(kLockFileName))) {
    // Every account that shares the folder writes its lock file too.
    m_lock.setFolderShared(true);
}

ProgramFolderLock::~ProgramFolderLock() {
    if (!m_held)
        return;
    const QString record = QString::fromLatin1(kHolderFileName);
    const FolderRoot folder = FolderRoot::open(m_folder);
    // Emptied, it names no one: where its name stays (the installer's) or the
    // folder keeps it (another account's record in a sticky folder).
    if (folder.isValid())
        folder.discard(record);
    m_lock.release();
}

int ProgramFolderLock::configuredWaitMs(const QString& folder) {
    bool ok = false;
    const int wait = ProgramSettings::of(folder).value(QStringLiteral("lock_wait_ms"), kDefaultWaitMs).toInt(&ok);
    return ok && wait >= 0 ? wait : kDefaultWaitMs;
}

bool ProgramFolderLock::acquire(int waitMs) {
    if (m_held)
        return true;
    m_refusal.clear();
    FileLock::Attempt attempt = m_lock.take(waitMs);
    if (attempt == FileLock::Attempt::Taken)
        attempt = checkTaken();
    m_held = attempt == FileLock::Attempt::Taken;
    if (m_held) {
        m_failure.clear();
        return true;
    }
    describeFailure(attempt, waitMs, false);
    return false;
}

FileLock::Attempt ProgramFolderLock::checkTaken() {
    m_refusal.clear();
    m_notice = m_lock.notice();
    // A lock file this account may take (another account's, read-only; or one of
    // its own, writable, in a folder made read-only since) says nothing of the
    // folder: a run makes its log, its database's copy and its backups there.
    if (::faccessat(AT_FDCWD, QFile::encodeName(m_folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return FileLock::Attempt::Taken;
    const int error = errno;
    m_lock.release();
    m_refusal = QStringLiteral("%1 cannot be written by this account (%2)")
                    .arg(QDir::toNativeSeparators(m_folder), QString::fromLocal8Bit(std::strerror(error)));
    return FileLock::Attempt::Refused;
}

bool ProgramFolderLock::acquire(int waitMs, const std::function<bool()>& keepWaiting) {
    if (m_held)
        return true;
    m_refusal.clear();
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    FileLock::Attempt attempt;
    while (!(m_held = (attempt = m_lock.tryTake()) == FileLock::Attempt::Taken &&
                      (attempt = checkTaken()) == FileLock::Attempt::Taken)) {
        // A folder where the lock file cannot be made does not get better by waiting.
        if (attempt != FileLock::Attempt::Busy || clock.elapsed() >= waitMs)
            break;
        if (!keepWaiting()) {
            stopped = true;
            break;
        }
    }
    if (m_held) {
        m_failure.clear();
        return true;
    }
    describeFailure(attempt, stopped ? clock.elapsed() : waitMs, stopped);
    return false;
}

qint64 ProgramFolderLock::holderProcess() const {
    return m_lock.holder();
}

void ProgramFolderLock::describeFailure(FileLock::Attempt attempt, qint64 waitedMs, bool stopped) {
    m_heldByAnother = attempt == FileLock::Attempt::Busy;
    if (m_heldByAnother) {
        const qint64 holder = holderProcess();
        m_failure = QStringLiteral("Another Tessaline run (process %1) is using the program folder %2; %3 after %4 ms")
                        .arg(holder > 0 ? QString::number(holder) : QStringLiteral("unknown"))
                        .arg(QDir::toNativeSeparators(m_folder))
                        .arg(stopped ? QStringLiteral("stopped waiting") : QStringLiteral("gave up"))
                        .arg(waitedMs);
        if (holder <= 0 && !m_lock.busyReason().isEmpty())
            m_failure += QStringLiteral(" (%1)").arg(m_lock.busyReason());
        return;
    }
    m_failure =
        QStringLiteral("Cannot lock the program folder: %1").arg(m_refusal.isEmpty() ? m_lock.refusal() : m_refusal);
}

bool ProgramFolderLock::recordStatusPath(const QString& statusPath, const QString& mode, QString* failure) {
    if (!m_held)
        return false;
    // The status file stays the record's first line, as a reader that knows
    // nothing else expects; the fields follow on lines of their own, the process
    // last, so that a record read half written names no one.
    QString text = statusPath;
    if (!mode.isEmpty())
        text += QStringLiteral("\nmode=") + mode + QStringLiteral("\nstarted=") +
                QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    text += QLatin1Char('\n') + kProcessField + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\n');
    // Written as every account that shares the folder may replace it.
    return SharedSaveFile::write(QDir(m_folder).filePath(QString::fromLatin1(kHolderFileName)), text.toUtf8(), failure);
}

QStringList ProgramFolderLock::holderLines(bool* trusted) const {
    if (trusted)
        *trusted = false;
    // Read through the folder's descriptor: a link at the record is no record.
    const FolderRoot folder = FolderRoot::open(m_folder);
    UniqueFd fd = folder.isValid() ? folder.openFile(QString::fromLatin1(kHolderFileName), O_RDONLY) : UniqueFd();
    QFile file;
    if (!fd || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    fd.release();
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    const qint64 holder = FileLock::systemHolder(QDir(m_folder).filePath(QString::fromLatin1(kLockFileName)));
    bool named = false;
    for (const QString& line : lines.mid(1))
        if (line.startsWith(kProcessField))
            named = holder > 0 && line.mid(kProcessField.size()).toLongLong() == holder;
    if (!named)
        return {};
    if (trusted)
        *trusted = true;
    return lines;
}

QString ProgramFolderLock::holderStatusPath() const {
    const QStringList lines = holderLines();
    return lines.isEmpty() ? QString() : lines.first();
}

QString ProgramFolderLock::holderMode() const {
    const QString prefix = QStringLiteral("mode=");
    for (const QString& line : holderLines().mid(1))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

QDateTime ProgramFolderLock::holderStarted() const {
    const QString prefix = QStringLiteral("started=");
    for (const QString& line : holderLines().mid(1))
        if (line.startsWith(prefix))
            return QDateTime::fromString(line.mid(prefix.size()), Qt::ISODate);
    return QDateTime();
}

bool ProgramFolderLock::holderRecorded() const {
    bool trusted = false;
    holderLines(&trusted);
    return trusted;
}
