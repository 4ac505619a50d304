#include "OfficeListFile.h"

#include <oFileStream.h>

#include <FolderRoot.h>

#include <QFile>

#include <exception>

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
        return fail(LineFileWriter::failureText(m_target, QString::fromUtf8(e.what())));
    }
    if (!m_stream->is_open())
        return fail(m_writer->failure());
    // The empty list is what the line writer leaves in a new file (a UTF-16LE
    // list keeps its byte-order mark).
    QFile empty(staging);
    if (!empty.open(QIODevice::ReadOnly))
        return fail(m_writer->failure());
    {
        QString name;
        const FolderRoot folder = FolderRoot::anchorOf(m_target, &name);
        m_created = folder.isValid() && !folder.exists(name);
    }
    LineFileWriter ready(m_target);
    if (!ready.write(empty.readAll()))
        return fail(ready.failure());
    return true;
}

void OfficeListFile::putLine(const QString& line) {
    m_stream->putLine(std::wstring(line.utf16(), line.utf16() + line.size()), true);
}

bool OfficeListFile::commit() {
    if (!m_stream)
        return fail(m_failure);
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
