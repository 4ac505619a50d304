#include "LineFileWriter.h"

#include "FileLock.h"
#include "FileWrites.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kCopyBlockBytes = 1024 * 1024;
// In each staging folder: the file whose lock says a live run fills the folder.
constexpr const char* kHoldFileName = ".held";
// Folders of earlier versions of the program: "tessaline-" and six random characters.
const QRegularExpression kEarlierStaging(QStringLiteral("^tessaline-[A-Za-z0-9]{6}$"));
} // namespace

LineFileWriter::LineFileWriter(QString target) : m_target(std::move(target)) {}

LineFileWriter::~LineFileWriter() {
    m_stagingHold.reset();
}

QStringList LineFileWriter::removeLeftStaging(const QDateTime& runStart) {
    QStringList removed;
    const QDir temporary(QDir::tempPath());
    const QFileInfoList entries =
        temporary.entryInfoList({QStringLiteral("tessaline-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(QLatin1String(kStagingPrefix)) && !kEarlierStaging.match(name).hasMatch())
            continue;
        // Only a folder of this user's, never a link to one, and none a run made after this one started.
        struct stat seen {};
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &seen) != 0 || !S_ISDIR(seen.st_mode) ||
            seen.st_uid != ::geteuid() || entry.lastModified() >= runStart)
            continue;
        // A live run holds its folder's lock for as long as it fills the folder.
        FileLock hold(QDir(entry.filePath()).filePath(QString::fromLatin1(kHoldFileName)));
        if (hold.tryTake() != FileLock::Attempt::Taken)
            continue;
        hold.release();
        if (QDir(entry.filePath()).removeRecursively())
            removed << entry.filePath();
    }
    return removed;
}

QString LineFileWriter::failureText(const QString& target, const QString& reason) {
    return tr("Unable to write the file [%1]: %2").arg(target, reason);
}

bool LineFileWriter::fail(const QString& reason) {
    m_reason = reason;
    return false;
}

bool LineFileWriter::checkTarget() {
    if (m_target.isEmpty())
        return fail(tr("no file name"));
    // A name cut at its NUL would be another file.
    if (m_target.contains(QChar(0)))
        return fail(tr("the name holds a NUL character"));
    const QFileInfo info(m_target);
    if (info.isDir())
        return fail(tr("it is a folder"));
    // A device, a named pipe or a socket is never replaced by a regular file.
    if (info.exists() && !info.isFile())
        return fail(tr("it is not a regular file"));
    return true;
}

QString LineFileWriter::stagingFile() {
    if (!checkTarget())
        return QString();
    if (!m_staging) {
        m_staging = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/") +
                                                    QLatin1String(kStagingPrefix) + QStringLiteral("XXXXXX"));
        if (!m_staging->isValid()) {
            fail(m_staging->errorString());
            m_staging.reset();
            return QString();
        }
        m_stagingHold = std::make_unique<FileLock>(m_staging->filePath(QString::fromLatin1(kHoldFileName)));
        if (m_stagingHold->tryTake() != FileLock::Attempt::Taken) {
            fail(m_stagingHold->refusal());
            m_stagingHold.reset();
            m_staging.reset();
            return QString();
        }
        m_stagingFile = m_staging->filePath(QStringLiteral("staged"));
    }
    QFile file(m_stagingFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(file.errorString());
        return QString();
    }
    return m_stagingFile;
}

bool LineFileWriter::commitStaged() {
    if (!m_staging)
        return fail(tr("nothing was written"));
    QFile staged(m_stagingFile);
    if (!staged.open(QIODevice::ReadOnly))
        return fail(staged.errorString());
    // Copied a block at a time: an unloaded round of any size costs one block here.
    const bool written = replaceTarget(staged);
    staged.close();
    m_stagingHold.reset();
    m_staging.reset();
    return written;
}

bool LineFileWriter::write(const QByteArray& bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    return replaceTarget(source);
}

bool LineFileWriter::replaceTarget(QIODevice& source) {
    if (!checkTarget())
        return false;
    // The temporary file is removed by QSaveFile whenever it is not committed.
    // Unbuffered, and flushed before the commit: Qt 5.15's commit() takes no
    // notice of a failure that only its own final flush meets (a few bytes into
    // a full filesystem), and would put an empty file in place.
    QSaveFile file(m_target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    const auto cancel = [&file, this](const QString& why) {
        file.cancelWriting();
        file.commit();
        return fail(why);
    };
    const qint64 left = source.size() - source.pos();
    QByteArray block(static_cast<int>(qBound<qint64>(1, left, kCopyBlockBytes)), Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(block.data(), block.size());
        if (read < 0)
            return cancel(source.errorString());
        if (read == 0)
            break;
        const QString refused = FileWrites::writeAll(file, block.constData(), read);
        if (!refused.isEmpty())
            return cancel(refused);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return cancel(FileWrites::reason(file));
    if (!file.commit())
        return fail(FileWrites::reason(file));
    return true;
}
