#include "LineFileWriter.h"

#include "FileLock.h"
#include "FileWrites.h"
#include "FolderRemoval.h"
#include "SharedSaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kCopyBlockBytes = 1024 * 1024;
// In each staging folder: the file whose lock says a live run fills the folder.
constexpr const char* kHoldFileName = ".held";
// In each staging folder: the file the producer fills.
constexpr const char* kStagedFileName = "staged";
constexpr const char* kMarkText = "Tessaline's staging folder: the next run removes it once no run holds it.\n";
// Folders of earlier versions of the program, which wrote no mark: "tessaline-"
// and six random characters, then "tessaline-staging-" and six.
const QRegularExpression kEarlierStaging(QStringLiteral("^tessaline-(staging-)?[A-Za-z0-9]{6}$"));

bool isRegularFile(const QString& path) {
    struct stat seen {};
    return ::lstat(QFile::encodeName(path).constData(), &seen) == 0 && S_ISREG(seen.st_mode);
}

// What an earlier version's unload leaves in its folder: its staged file, with
// the hold file or without, and nothing else. A folder of its being made (empty,
// or holding only the hold file) may be a folder of the user's just as well.
bool holdsOnlyAnUnload(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!names.contains(QLatin1String(kStagedFileName)))
        return false;
    for (const QString& name : names)
        if ((name != QLatin1String(kStagedFileName) && name != QLatin1String(kHoldFileName)) ||
            !isRegularFile(dir.filePath(name)))
            return false;
    return true;
}

} // namespace

LineFileWriter::LineFileWriter(QString target) : m_target(std::move(target)) {}

LineFileWriter::~LineFileWriter() {
    dropStaging();
}

void LineFileWriter::dropStaging() {
    // Removed while still held: no other run ever finds it free and half gone.
    if (m_staging.isValid())
        m_temporary.removeTree(m_stagingName);
    m_staging = FolderRoot();
    m_stagingName.clear();
    m_stagingHold.reset();
}

QStringList LineFileWriter::removeLeftStaging(const QDateTime& runStart, QStringList* problems) {
    QStringList removed;
    const QDir temporary(QDir::tempPath());
    const QFileInfoList entries =
        temporary.entryInfoList({QStringLiteral("tessaline-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString folder = entry.filePath();
        // Only a folder of this user's, never a link to one.
        struct stat seen {};
        if (::lstat(QFile::encodeName(folder).constData(), &seen) != 0 || !S_ISDIR(seen.st_mode) ||
            seen.st_uid != ::geteuid())
            continue;
        const QDir dir(folder);
        // The mark is written once the folder is held: a marked folder that no
        // live run holds is one a run left. An unmarked one is an earlier
        // version's only when its name, its age and what it holds all say so.
        if (!isRegularFile(dir.filePath(QLatin1String(kMarkFileName))) &&
            (!kEarlierStaging.match(entry.fileName()).hasMatch() || entry.lastModified() >= runStart ||
             !holdsOnlyAnUnload(folder)))
            continue;
        // A live run holds its folder's lock for as long as it fills the folder;
        // looked at without making a hold file where there is none.
        if (FileLock::stateOf(dir.filePath(QLatin1String(kHoldFileName))) != FileLock::State::Free)
            continue;
        const FolderRemoval::Outcome outcome = FolderRemoval::removeWhole(folder);
        if (outcome.removed)
            removed << folder;
        else if (problems && !outcome.gone)
            *problems << (outcome.halfWay ? QStringLiteral("Stopped removing the staging folder %1 half-way: %2")
                                          : QStringLiteral("Left the staging folder %1 as it is: %2"))
                             .arg(folder, outcome.problem);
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
    QString name;
    QString refused;
    const FolderRoot folder = FolderRoot::anchorOf(m_target, &name, &refused);
    // A missing folder fails the write itself.
    if (!folder.isValid())
        return errno == ENOENT || fail(refused);
    // A link on the way to it is never followed; a missing folder fails the write.
    refused = folder.wayProblem(name);
    if (!refused.isEmpty() && errno != ENOENT)
        return fail(refused);
    struct stat seen {};
    if (!folder.statOf(name, &seen))
        return true;
    if (S_ISDIR(seen.st_mode))
        return fail(tr("it is a folder"));
    // A device, a named pipe or a socket is never replaced by a regular file.
    if (!S_ISREG(seen.st_mode) && !S_ISLNK(seen.st_mode))
        return fail(tr("it is not a regular file"));
    return true;
}

QString LineFileWriter::stagingFile() {
    if (!checkTarget())
        return QString();
    if (!m_staging.isValid()) {
        QString refused;
        m_temporary = FolderRoot::open(QDir::tempPath(), &refused);
        // A folder of this account alone (0700), made as mkdtemp makes one.
        if (m_temporary.isValid())
            m_staging = m_temporary.makePrivateFolder(QLatin1String(kStagingPrefix), &m_stagingName, &refused);
        if (!m_staging.isValid()) {
            fail(refused);
            return QString();
        }
        if (!holdAndMark()) {
            dropStaging();
            return QString();
        }
        m_stagingFile = m_staging.shown(QLatin1String(kStagedFileName));
    }
    QString refused;
    if (!m_staging.openFile(QLatin1String(kStagedFileName), O_WRONLY | O_CREAT | O_TRUNC, &refused, nullptr, 0600)) {
        fail(refused);
        return QString();
    }
    return m_stagingFile;
}

bool LineFileWriter::commitStaged() {
    if (!m_staging.isValid())
        return fail(tr("nothing was written"));
    QString refused;
    UniqueFd fd = m_staging.openFile(QLatin1String(kStagedFileName), O_RDONLY, &refused);
    QFile staged;
    if (!fd)
        return fail(refused);
    if (!staged.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(staged.errorString());
    fd.release();
    // Copied a block at a time: an unloaded round of any size costs one block here.
    const bool written = replaceTarget(staged);
    staged.close();
    dropStaging();
    return written;
}

bool LineFileWriter::holdAndMark() {
    m_stagingHold = std::make_unique<FileLock>(m_staging.shown(QLatin1String(kHoldFileName)));
    // A new folder of this process's own: no one else holds it.
    if (m_stagingHold->tryTake() != FileLock::Attempt::Taken)
        return fail(m_stagingHold->refusal());
    QString refused;
    UniqueFd fd = m_staging.openFile(QLatin1String(kMarkFileName), O_WRONLY | O_CREAT | O_EXCL, &refused);
    QFile mark;
    if (!fd)
        return fail(refused);
    if (!mark.open(fd.get(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return fail(mark.errorString());
    fd.release();
    refused = FileWrites::writeAll(mark, kMarkText, qstrlen(kMarkText));
    if (!refused.isEmpty())
        return fail(refused);
    return true;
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
    // The temporary file goes whenever it is not committed. Made as the target's
    // folder shares what is made there, and put in place even over another
    // account's list in a sticky folder.
    SharedSaveFile file(m_target);
    if (!file.open())
        return fail(file.reason());
    const auto cancel = [&file, this](const QString& why) {
        file.cancel();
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
        const QString refused = FileWrites::writeAll(file.file(), block.constData(), read);
        if (!refused.isEmpty())
            return cancel(refused);
    }
    if (!file.commit())
        return fail(file.reason());
    return true;
}
