#pragma once

// What the broker tests share: the test bed (PKI, logins, mosquitto on a free
// port of 127.0.0.1) made once, a hub simulator attached to it, and program
// folders whose deployment settings name the key store: run 0's, where the
// process log goes, and others for two runs of one machine against one hub. Services get short
// reconnection and list time-outs so the three-failure and time-out cases run
// in well under a second.

#include "broker/BrokerTestBed.h"
#include "hub/HubSimulator.h"
#include "SynchroService.h"
#include "SynchroServiceOptions.h"

#include <LogInitializer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

class BrokerFixture {
public:
    static constexpr const char* kMachine = "0A1B-2C3D-4E5F-6071";

    BrokerFixture() : m_bed(m_dir.filePath("bed")) {
        QString error;
        if (!m_dir.isValid() || !m_bed.setUp(&error))
            qFatal("cannot set up the broker test bed: %s", qPrintable(error));
        QDir().mkpath(programFolder());
        io::log::initializer::m_logFileName = QDir(programFolder()).filePath("tessaline.log").toStdString();
        startHub();
    }
    ~BrokerFixture() {
        m_hub.reset();
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
    }

    BrokerTestBed& bed() { return m_bed; }
    HubSimulator& hub() { return *m_hub; }
    QString programFolder() const { return m_dir.filePath("program"); }
    // The program folder of another run on the same machine (0: programFolder()).
    QString programFolder(int run) const {
        return run == 0 ? programFolder() : m_dir.filePath(QStringLiteral("program-%1").arg(run + 1));
    }
    // Where the runs of this fixture take turns on remote handhelds, a space of
    // the test's own, which no other run of the machine meets.
    QString handheldLockSpace() const { return m_lockSpace; }

    // The handhelds a fresh hub knows; the online one holds a round and the demo round.
    static QList<HubSimulator::Device> defaultDevices() {
        return {{"REMOTE01", "online", {{"R001", "Round one", 1700000000, "0R001\r\n"}, HubSimulator::demoRound()}, {}},
                {"REMOTE02", "offline", {}, {}}};
    }

    void startHub() {
        m_hub = std::make_unique<HubSimulator>();
        m_hub->setDevices(defaultDevices());
        QSignalSpy ready(m_hub.get(), &HubSimulator::ready);
        QString error;
        // A whole suite starting at once can keep the broker's TLS handshakes waiting for a while.
        if (!m_hub->start(m_bed.hubConnection(), &error) || !(ready.count() > 0 || ready.wait(30000)))
            qFatal("hub simulator not ready: %s; the broker's log:\n%s", qPrintable(error),
                   m_bed.broker().log().constData());
    }

    // The program folder's files for the bed's broker; `synchro` replaces the configuration document.
    void writeProgramFiles(const QByteArray& extraDeployment = QByteArray(), const QByteArray& synchro = QByteArray(),
                           int run = 0) {
        QString error;
        QDir().mkpath(programFolder(run));
        if (!m_bed.writeProgramFiles(programFolder(run), extraDeployment, &error))
            qFatal("%s", qPrintable(error));
        if (!synchro.isNull()) {
            QFile file(QDir(programFolder(run)).filePath("synchro_settings.ini"));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(synchro) != synchro.size())
                qFatal("cannot write synchro_settings.ini");
        }
    }

    void writeFile(const QString& name, const QByteArray& content) const {
        QFile file(QDir(programFolder()).filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
    }

    // Every run of the machine has the same machine identifier, so hears the same replies.
    SynchroServiceOptions options(int run = 0) const {
        SynchroServiceOptions options = SynchroServiceOptions::forProgramFolder(programFolder(run));
        options.machineIdentifier = kMachine;
        options.reconnectIntervalMs = 100;
        options.listTimeoutMs = 5000;
        options.handheldLockSpace = handheldLockSpace();
        return options;
    }

    // The process log's lines, without their time of day.
    QStringList logLines() const {
        QFile file(QDir(programFolder()).filePath("tessaline.log"));
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                lines << QString::fromUtf8(trimmed.mid(trimmed.indexOf(" log ") + 5));
        }
        return lines;
    }
    void clearLog() const { QFile::remove(QDir(programFolder()).filePath("tessaline.log")); }

    // Polls with a bound; true once `condition` holds.
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
    const QString m_lockSpace = QStringLiteral("tessaline-test-%1-%2")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    BrokerTestBed m_bed;
    std::unique_ptr<HubSimulator> m_hub;
};
