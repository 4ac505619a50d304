#pragma once

// A program folder of its own for each test: the processor's set-up moves into it
// and restarts the process log there; the test's own current folder and log come
// back when it goes. With a script (not null), "script.txt" holds it.

#include "TessalineProcessor.h"

#include <LogInitializer.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace support {

class ProgramFolderFixture {
public:
    explicit ProgramFolderFixture(const QByteArray& script = QByteArray())
        : m_previousDir(QDir::currentPath()), m_previousLog(io::log::initializer::m_logFileName) {
        TessalineProcessor::setProgramFolder(m_dir.path());
        if (!script.isNull())
            write("script.txt", script);
    }
    ~ProgramFolderFixture() {
        TessalineProcessor::setProgramFolder(QString());
        QDir::setCurrent(m_previousDir);
        io::log::initializer::m_logFileName = m_previousLog;
    }
    ProgramFolderFixture(const ProgramFolderFixture&) = delete;
    ProgramFolderFixture& operator=(const ProgramFolderFixture&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile f(file(name));
        return QDir().mkpath(QFileInfo(f.fileName()).path()) && f.open(QIODevice::WriteOnly) &&
               f.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::string m_previousLog;
};

} // namespace support
