/*
 * Makes and removes the private work folder, gives its database path in the forms SQLite,
 * descriptor access and messages need, and copies the database out to the current folder.
 * prepare() comes first: until then the paths fall back to the bare database name or the system
 * temporary folder, asProgramFolders() returns its text unchanged and publish() does nothing.
 */
#include "WorkDatabase.h"

#include "HandheldProtocol.h"

#include "log.h"

#include <FileWrites.h>
#include <SharedSaveFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>

namespace {
using Log = io::log::writer<WorkDatabase>;

const QString kDatabase = QString::fromLatin1(HandheldProtocol::kDatabaseFileName);
constexpr qint64 kBlock = 1 << 20;

// The bytes of the file open at `fd` into `target`, whole or not at all; why not, or empty.
QString copyInto(UniqueFd fd, SharedSaveFile& target) {
    QFile source;
    if (!source.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return source.errorString();
    // From here QFile closes the descriptor (AutoCloseHandle), so fd gives it up only once the
    // open has succeeded.
    fd.release();
    if (!target.open())
        return target.reason();
    while (!source.atEnd()) {
        const QByteArray block = source.read(kBlock);
        // An empty block alone is no error; it fails only when QFile reports one.
        if (block.isEmpty() && source.error() != QFileDevice::NoError)
            return FileWrites::reason(source);
        const QString refused = FileWrites::writeAll(target.file(), block);
        if (!refused.isEmpty())
            return refused;
    }
    return target.commit() ? QString() : target.reason();
}
} // namespace

WorkDatabase::~WorkDatabase() {
    const QString problem = m_folder.remove();
    if (!problem.isEmpty())
        Log::write(io::log::Warn, "%1", problem.toStdString());
}

bool WorkDatabase::prepare(QString* failure) {
    // Once the folder exists, later calls do nothing; after a failure the folder stays invalid and
    // the next call starts again from the program folder.
    if (m_folder.isValid())
        return true;
    m_program = FolderRoot::open(QDir::currentPath(), failure);
    if (!m_program.isValid())
        return false;
    m_folder = RunFolder::make(RunFolder::kWork, failure);
    return m_folder.isValid();
}

QString WorkDatabase::file() const {
    // Before prepare() the bare name, which resolves against the current folder.
    return m_folder.isValid() ? m_folder.root().shown(kDatabase) : kDatabase;
}

QString WorkDatabase::reachedFolder() const {
    // With the folder held at descriptor 7 this reads "/proc/self/fd/7".
    return m_folder.isValid() ? QStringLiteral("/proc/self/fd/%1").arg(m_folder.root().fd()) : QString();
}

QString WorkDatabase::reachedFile() const {
    return m_folder.isValid() ? reachedFolder() + QLatin1Char('/') + kDatabase : kDatabase;
}

QString WorkDatabase::temporaryFolder() const {
    return m_folder.isValid() ? QFileInfo(m_folder.path()).path() : QDir::tempPath();
}

QString WorkDatabase::asProgramFolders(const QString& text) const {
    if (!m_folder.isValid())
        return text;
    // The descriptor's number ends where the path goes on: "/proc/self/fd/7" is no part of "/proc/self/fd/70".
    static const QRegularExpression reached(QStringLiteral("/proc/self/fd/(\\d+)(?!\\d)"));
    QRegularExpressionMatchIterator it = reached.globalMatch(text);
    QString mapped;
    int from = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // With descriptor 7, "/proc/self/fd/7/x" becomes the program path followed by "/x", while
        // "/proc/self/fd/9/x" is copied as written.
        mapped += text.mid(from, match.capturedStart() - from);
        mapped += match.captured(1).toInt() == m_folder.root().fd() ? m_program.path() : match.captured(0);
        from = match.capturedEnd();
    }
    mapped += text.mid(from);
    // A path that names the work folder by its real location is mapped to the program folder as
    // well.
    return mapped.replace(m_folder.path(), m_program.path());
}

void WorkDatabase::publish() const {
    // Nothing to publish before prepare() or when no database was written.
    if (!m_folder.isValid() || !m_folder.root().exists(kDatabase))
        return;
    QString refused;
    // Read through the held folder descriptor, never by the folder's name in the temporary folder.
    UniqueFd fd = m_folder.root().openFile(kDatabase, O_RDONLY, &refused);
    SharedSaveFile target(kDatabase);
    if (fd)
        refused = copyInto(std::move(fd), target);
    // The logged reason names the program folder instead of the work folder's descriptor path.
    if (!refused.isEmpty())
        Log::write(io::log::Err, "Cannot write %1: %2", kDatabase.toStdString(),
                   asProgramFolders(refused).toStdString());
}
