#include "WorkDatabase.h"

#include "HandheldProtocol.h"

#include "log.h"

#include <FileWrites.h>
#include <HandOverFolder.h>
#include <SharedSaveFile.h>

#include <QDir>
#include <QFile>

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
    fd.release();
    if (!target.open())
        return target.reason();
    while (!source.atEnd()) {
        const QByteArray block = source.read(kBlock);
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
    if (!m_folder.isValid())
        return;
    m_folder = FolderRoot();
    const QString problem = HandOverFolder::remove(m_program, m_tmp, m_name);
    if (!problem.isEmpty())
        Log::write(io::log::Warn, "%1", problem.toStdString());
}

bool WorkDatabase::prepare(QString* failure) {
    if (m_folder.isValid())
        return true;
    m_program = FolderRoot::open(QDir::currentPath(), failure);
    if (!m_program.isValid())
        return false;
    m_folder = HandOverFolder::make(m_program, failure, HandOverFolder::kWorkPrefix, &m_tmp, &m_name);
    return m_folder.isValid();
}

QString WorkDatabase::file() const {
    return m_folder.isValid() ? m_folder.shown(kDatabase) : kDatabase;
}

QString WorkDatabase::asProgramFolders(const QString& text) const {
    if (!m_folder.isValid())
        return text;
    QString shown = text;
    return shown.replace(m_folder.path(), m_program.path());
}

void WorkDatabase::publish() const {
    if (!m_folder.isValid() || !m_folder.exists(kDatabase))
        return;
    QString refused;
    UniqueFd fd = m_folder.openFile(kDatabase, O_RDONLY, &refused);
    SharedSaveFile target(kDatabase);
    if (fd)
        refused = copyInto(std::move(fd), target);
    if (!refused.isEmpty())
        Log::write(io::log::Err, "Cannot write %1: %2", kDatabase.toStdString(),
                   asProgramFolders(refused).toStdString());
}
