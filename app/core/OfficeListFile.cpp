#include "OfficeListFile.h"

#include <QuarnStreamExceptions.h>
#include <oFileStream.h>

#include <FolderRoot.h>

#include "log.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <exception>

namespace {
using Log = io::log::writer<OfficeListFile>;

// Why the staging file `staging` (a path through /proc/self/fd) could not be
// opened by the line stream, which keeps no reason of its own.
QString unopenedStaging(const QString& staging) {
    const int fd = ::open(QFile::encodeName(staging).constData(), O_WRONLY | O_CLOEXEC);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    QString reason = QStringLiteral("its staging file %1 cannot be opened: %2")
                         .arg(staging, error ? QString::fromLocal8Bit(std::strerror(error))
                                             : QStringLiteral("the line stream refused it"));
    // The staging file is reached through the process's own descriptors.
    if (staging.startsWith(QLatin1String("/proc/")) && !QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        reason += QStringLiteral(" (/proc is not mounted)");
    return reason;
}
} // namespace

OfficeListFile::OfficeListFile(QString target, int encoding) : m_target(std::move(target)), m_encoding(encoding) {}

OfficeListFile::~OfficeListFile() = default;

QString OfficeListFile::roundLine(const QString& handheld, const QString& code, const QDateTime& lastChange) {
    QString line = handheld.size() > 8 ? handheld.right(8) : handheld.leftJustified(8, QLatin1Char(' '));
    line += QString(8, QLatin1Char(' '));
    line += code.leftJustified(8, QLatin1Char(' '));
    if (lastChange.isValid())
        line += lastChange.toLocalTime().toString(QStringLiteral("yyyyMMddHHmm"));
    return line;
}

bool OfficeListFile::fail(const QString& failure) {
    m_failure = failure;
    m_stream.reset();
    m_writer.reset();
    // The status line keeps its fixed text: the cause goes to the process log
    // and to standard error, where whoever runs the program looks for it.
    Log::write(io::log::Critical, "%1", failure.toStdString());
    qWarning("%s", qUtf8Printable(failure));
    return false;
}

bool OfficeListFile::open() {
    m_writer = std::make_unique<LineFileWriter>(m_target);
    const QString staging = m_writer->stagingFile();
    if (staging.isEmpty())
        return fail(m_writer->failure());
    m_stream = std::make_unique<oFileStream>();
    try {
        m_stream->open(QFile::encodeName(staging).constData(), m_encoding);
    } catch (const std::exception& e) {
        return fail(LineFileWriter::failureText(m_target, m_writer->shownAsTarget(QString::fromUtf8(e.what()))));
    }
    if (!m_stream->is_open())
        return fail(LineFileWriter::failureText(m_target, unopenedStaging(staging)));
    // The empty list is what the line writer leaves in a new file (a UTF-16LE
    // list keeps its byte-order mark), read from the staging file it holds open.
    QByteArray empty;
    if (!m_writer->stagedBytes(&empty))
        return fail(m_writer->failure());
    {
        QString name;
        const FolderRoot folder = FolderRoot::anchorOf(m_target, &name);
        m_created = folder.isValid() && !folder.exists(name);
    }
    LineFileWriter ready(m_target);
    if (!ready.write(empty))
        return fail(ready.failure());
    return true;
}

void OfficeListFile::putLine(const QString& line) {
    try {
        m_stream->putLine(std::wstring(line.utf16(), line.utf16() + line.size()), true);
    } catch (const QuarnStreamExceptions::write_exception& e) {
        // Named as the office knows the list, not by the staging file's descriptor.
        throw QuarnStreamExceptions::write_exception(
            m_writer->shownAsTarget(QString::fromUtf8(e.what())).toUtf8().toStdString());
    }
}

bool OfficeListFile::commit() {
    // A list that failed to open was named then.
    if (!m_stream)
        return m_failure.isEmpty() ? fail(LineFileWriter::failureText(m_target, QStringLiteral("it was never opened")))
                                   : false;
    m_stream->close();
    m_stream.reset();
    if (m_writer->commitStaged()) {
        m_writer.reset();
        return true;
    }
    const QString failure = m_writer->failure();
    // Only the empty file this list made is taken away, never one that was there.
    if (m_created) {
        QString name;
        const FolderRoot folder = FolderRoot::anchorOf(m_target, &name);
        if (folder.isValid())
            folder.remove(name);
    }
    return fail(failure);
}

void OfficeListFile::abandon() {
    m_stream.reset();
    m_writer.reset();
}
