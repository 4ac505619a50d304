#pragma once

// A temporary program folder with a fake debug bridge and a simulated handheld,
// shared by the transfer tests.

#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"
#include "handheld/SampleDatabase.h"

#include "Record.h"

#include <LogInitializer.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

class TransferFixture {
public:
    TransferFixture() {
        m_previous = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->filePath("handheld"));
        QDir::setCurrent(m_dir->path());
        io::log::initializer::m_logFileName = m_dir->filePath("tessaline.log").toStdString();
        adb = std::make_unique<FakeAdbControl>(m_dir->path());
        adb->install();
        simulator = std::make_unique<HandheldSimulator>();
        simulator->setDatabasePath(handheldDatabase());
        simulator->setRecordRaw(true);
    }

    ~TransferFixture() {
        simulator.reset();
        QDir::setCurrent(m_previous);
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
    }

    bool valid() const { return m_dir->isValid() && QFileInfo::exists(adb->toolFolder() + "/adb"); }

    // Makes `folder` (a small filesystem of the test's own) the program folder, the
    // current one, with the fixture's debug bridge; the fixture ends in the folder
    // it started in.
    bool useProgramFolder(const QString& folder) {
        return QFile::link(path("platform-tools"), QDir(folder).filePath("platform-tools")) && QDir::setCurrent(folder);
    }
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString handheldDatabase() const { return m_dir->filePath("handheld/sorbenne.db"); }

    bool makeHandheldDatabase(qint64 bytes, int seed = 1) {
        return SampleDatabase::create(handheldDatabase(), bytes, seed);
    }

    // Starts the handheld at `address` and returns the record the program
    // would hold for it ("127.0.0.1" is reached through a forward).
    Record start(const QString& address = QStringLiteral("127.0.0.1"), const QString& serial = "SIM0001") {
        simulator->setSerial(serial);
        adb->setSerial(serial);
        simulator->listen(QHostAddress(address), 0);
        Record record;
        record.serial = serial;
        record.address = address;
        record.port = simulator->port();
        record.mode = address == "127.0.0.1" ? 0 : 1;
        record.status = "online";
        return record;
    }

    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    std::unique_ptr<FakeAdbControl> adb;
    std::unique_ptr<HandheldSimulator> simulator;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
};
