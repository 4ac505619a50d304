#pragma once

// Helpers shared by the processor tests: a processor set up in a temporary program
// folder, with a fake factory, and readers for what it wrote.

#include "ProgramFolderFixture.h"
#include "Record.h"
#include "TessalineProcessor.h"
#include "FakeLogicFactory.h"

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

} // namespace support
