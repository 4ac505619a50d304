#pragma once

// What the wired Logic tests share: a temporary program folder made the
// current folder, the fake debug bridge in it, the process log written there,
// and the forward router that stands for "adb forward" in front of simulated
// handhelds.

#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <LogInitializer.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class WiredFixture {
public:
    // Short limits keep a silent or absent handheld from slowing the suite.
    static constexpr int kConnectMs = 1000;
    static constexpr int kAnswerMs = 1000;
    static constexpr int kDisconnectMs = 500;

    WiredFixture() : m_previous(QDir::currentPath()) {
        if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
            qFatal("cannot make a temporary program folder");
        io::log::initializer::m_logFileName = m_dir.filePath("tessaline.log").toStdString();
        adb = std::make_unique<FakeAdbControl>(m_dir.path());
        if (!adb->install())
            qFatal("cannot install the fake debug bridge");
        router = std::make_unique<AdbForwardRouter>(adb->toolFolder());
        if (!router->listen())
            qFatal("cannot listen for forwards");
    }

    ~WiredFixture() {
        simulators.clear();
        router.reset();
        QDir::setCurrent(m_previous);
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The debug bridge lists these handhelds, ready for use.
    void listCabled(const QStringList& serials) {
        QString output = "List of devices attached\n";
        for (const QString& serial : serials)
            output += serial + "\tdevice\n";
        adb->addRule("devices", output + "\n");
    }

    // A simulated cabled handheld listed as `serial`, whose application reports `reported`.
    HandheldSimulator* addCabled(const QString& serial, const QString& reported = QString()) {
        HandheldSimulator* simulator = addSimulator(reported.isNull() ? serial : reported, "127.0.0.1", 0);
        router->addHandheld(serial, simulator->port());
        return simulator;
    }

    // A simulated handheld reached at `address` on the handheld port of the tests.
    HandheldSimulator* addListed(const QString& reported, const QString& address) {
        return addSimulator(reported, address, port());
    }

    // The handheld port of the tests: where the router listens.
    int port() const { return router->port(); }

    void writeFile(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
    }

    QByteArray readFile(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString log() const { return QString::fromUtf8(readFile("tessaline.log")); }

    std::unique_ptr<FakeAdbControl> adb;
    std::unique_ptr<AdbForwardRouter> router;
    std::vector<std::unique_ptr<HandheldSimulator>> simulators;

private:
    HandheldSimulator* addSimulator(const QString& reported, const QString& address, int port) {
        auto simulator = std::make_unique<HandheldSimulator>();
        simulator->setSerial(reported);
        if (!simulator->listen(QHostAddress(address), static_cast<quint16>(port)))
            qFatal("cannot listen on %s", qPrintable(address));
        simulators.push_back(std::move(simulator));
        return simulators.back().get();
    }

    QString m_previous;
    QTemporaryDir m_dir;
};
