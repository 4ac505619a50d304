#include "LineFileWriter.h"

#include "FileWrites.h"
#include "RunFolder.h"
#include "SharedSaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kCopyBlockBytes = 1024 * 1024;
// In each staging folder: the file the producer fills.
constexpr const char* kStagedFileName = "staged";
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
        if ((name != QLatin1String(kStagedFileName) && name != QLatin1String(RunFolder::kHoldFileName)) ||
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
    m_staged.reset();
    m_stagingFile.clear();
    m_staging.remove();
}

QStringList LineFileWriter::removeLeftStaging(const QDateTime& runStart, QStringList* problems) {
    // An unmarked folder is an earlier version's only when its name, its age and
    // what it holds all say so.
    const auto earlier = [&runStart](const FolderRoot& temporary, const QString& name) {
        const QString folder = temporary.shown(name);
        return kEarlierStaging.match(name).hasMatch() && QFileInfo(folder).lastModified() < runStart &&
               holdsOnlyAnUnload(folder);
    };
    return RunFolder::removeLeft(RunFolder::kStaging, problems, earlier);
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
        // A folder of this account alone (0700), held while it is filled.
        m_staging = RunFolder::make(RunFolder::kStaging, &refused);
        if (!m_staging.isValid()) {
            fail(refused);
            return QString();
        }
    }
    if (m_staged) {
        // Asked again: the producer starts over in the same file.
        if (::ftruncate(m_staged.get(), 0) != 0) {
            fail(QStringLiteral("%1: %2").arg(m_staging.root().shown(QLatin1String(kStagedFileName)),
                                              QString::fromLocal8Bit(std::strerror(errno))));
            return QString();
        }
        return m_stagingFile;
    }
    QString refused;
    m_staged =
        m_staging.root().openFile(QLatin1String(kStagedFileName), O_RDWR | O_CREAT | O_TRUNC, &refused, nullptr, 0600);
    if (!m_staged) {
        fail(refused);
        return QString();
    }
    m_stagingFile = QStringLiteral("/proc/self/fd/%1").arg(m_staged.get());
    return m_stagingFile;
}

QString LineFileWriter::shownAsTarget(const QString& text) const {
    if (m_stagingFile.isEmpty())
        return text;
    QString shown = text;
    return shown.replace(m_stagingFile, m_target);
}

bool LineFileWriter::stagedBytes(QByteArray* bytes) {
    if (!m_staged)
        return fail(tr("nothing was written"));
    struct stat seen {};
    if (::fstat(m_staged.get(), &seen) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    bytes->resize(int(seen.st_size));
    qint64 done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::pread(m_staged.get(), bytes->data() + done, size_t(bytes->size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return fail(got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                : QStringLiteral("the staged file shrank while it was read"));
        done += got;
    }
    return true;
}

bool LineFileWriter::commitStaged() {
    if (!m_staging.isValid() || !m_staged)
        return fail(tr("nothing was written"));
    // The very file the producer filled, read from its start through a descriptor of its own.
    UniqueFd fd(::fcntl(m_staged.get(), F_DUPFD_CLOEXEC, 0));
    if (!fd || ::lseek(fd.get(), 0, SEEK_SET) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QFile staged;
    if (!staged.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(staged.errorString());
    fd.release();
    // Copied a block at a time: an unloaded round of any size costs one block here.
    const bool written = replaceTarget(staged);
    staged.close();
    dropStaging();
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
