#pragma once

// What a test of the program's files changes for the whole process, put back
// when it goes: the current folder, the process log's name and the program folder.

#include "ProgramFolder.h"

#include <LogInitializer.h>

#include <QDir>
#include <QString>

#include <string>

namespace support {

class KeptPlace {
public:
    KeptPlace() : m_dir(QDir::currentPath()), m_log(io::log::initializer::m_logFileName) {}
    ~KeptPlace() {
        QDir::setCurrent(m_dir);
        io::log::initializer::m_logFileName = m_log;
        setProgramFolder(QString());
    }
    KeptPlace(const KeptPlace&) = delete;
    KeptPlace& operator=(const KeptPlace&) = delete;

private:
    QString m_dir;
    std::string m_log;
};

} // namespace support
