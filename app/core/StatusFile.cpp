#include "StatusFile.h"

#include "log.h"

// These lines were always the processor's, and keep its tag in the process log.
class TessalineProcessor;
using Log = io::log::writer<TessalineProcessor>;

void StatusFile::setPath(const QString& path) {
    QMutexLocker locker(&m_lock);
    m_file.setFileName(path);
}

QString StatusFile::path() const {
    QMutexLocker locker(&m_lock);
    return m_file.fileName();
}

bool StatusFile::restart() {
    QMutexLocker locker(&m_lock);
    if (m_file.exists())
        m_file.remove();
    const bool usable = m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (usable)
        m_file.close();
    return usable;
}

void StatusFile::resetCounter() {
    QMutexLocker locker(&m_lock);
    m_counter = 0;
}

int StatusFile::counter() const {
    QMutexLocker locker(&m_lock);
    return m_counter;
}

bool StatusFile::writeLine(const QString& line) {
    QMutexLocker locker(&m_lock);
    const QByteArray bytes = line.toUtf8() + '\n';
    bool written = false;
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        written = m_file.write(bytes) == bytes.size() && m_file.flush();
        m_file.close();
    }
    if (!written) {
        // The office software reads this file back: a lost line must at least be traced.
        Log::write(io::log::Critical, "Cannot write the status line \"%1\" to %2", line.toStdString(),
                   m_file.fileName().toStdString());
        qWarning("Cannot write the status line \"%s\" to %s", qUtf8Printable(line),
                 qUtf8Printable(m_file.fileName()));
    }
    return written;
}

void StatusFile::writeStart(const QString& commandLine) {
    QMutexLocker locker(&m_lock);
    ++m_counter;
    writeLine(QStringLiteral(";") + numbered(QStringLiteral("|")) + commandLine);
}

void StatusFile::writeNumbered(const QString& tail) {
    QMutexLocker locker(&m_lock);
    writeLine(numbered(tail));
}

void StatusFile::writeReady() {
    QMutexLocker locker(&m_lock);
    if (m_counter > 0)
        writeLine(numbered(QStringLiteral("|READY|No error")));
}

QString StatusFile::numbered(const QString& tail) const {
    return QStringLiteral("%1").arg(m_counter, 4, 10, QLatin1Char('0')) + tail;
}
