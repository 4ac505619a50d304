#pragma once

// Helpers shared by the processor tests: a processor set up in a temporary program
// folder, with a fake factory, and readers for what it wrote.

#include "Record.h"
#include "TessalineProcessor.h"
#include "tst_fake_logics.h"

#include <LogInitializer.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace support {

inline Record wired(const QString& serial, const QString& appSerial = QString()) {
    return Record{serial, appSerial, "", "", "127.0.0.1", 8093, CommunicationMode::Wired, "online"};
}
inline Record wifi(const QString& serial) {
    return Record{serial, "", "", "", "10.0.0.7", 8093, CommunicationMode::Wifi, "online"};
}
inline Record remote(const QString& serial, const QString& status = "online") {
    return Record{serial, "", "", "", "", -1, CommunicationMode::Cellular, status};
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList statusLines(const QString& path) {
    QString text = QString::fromUtf8(readBytes(path));
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// A program folder of its own for each test; restores the process state it changes.
class ProgramFolder {
public:
    ProgramFolder() : m_previousDir(QDir::currentPath()), m_previousLog(io::log::initializer::m_logFileName) {
        TessalineProcessor::setProgramFolder(m_dir.path());
    }
    ~ProgramFolder() {
        TessalineProcessor::setProgramFolder(QString());
        QDir::setCurrent(m_previousDir);
        io::log::initializer::m_logFileName = m_previousLog;
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile f(file(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::string m_previousLog;
};

} // namespace support
