#pragma once

// Debian's debug bridge for one test, on a server of its own: a free port
// (ANDROID_ADB_SERVER_PORT), and a HOME and TMPDIR inside a temporary folder,
// where the tool keeps its key and its server log. So no server of the machine
// or of another test run is touched. The server is stopped with "kill-server"
// when the object goes, whatever the test's outcome.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <utility>
#include <vector>

class RealAdbServer {
public:
    // The daemon may take a few seconds to start on a loaded machine.
    static constexpr int kWaitMs = 60000;

    static QString toolPath() { return QStringLiteral("/usr/bin/adb"); }
    static bool available() { return QFileInfo(toolPath()).isExecutable(); }
    static const char* missingMessage() {
        return "Debian's debug bridge /usr/bin/adb is not installed (package adb, see scripts/setup)";
    }

    RealAdbServer() : m_port(freePort()) {}

    ~RealAdbServer() {
        kill();
        restoreProcessEnvironment();
    }

    RealAdbServer(const RealAdbServer&) = delete;
    RealAdbServer& operator=(const RealAdbServer&) = delete;

    bool isValid() const { return m_home.isValid() && m_port != 0; }
    quint16 port() const { return m_port; }

    // The variables that point the tool at this server.
    std::vector<std::pair<QByteArray, QByteArray>> variables() const {
        return {{"ANDROID_ADB_SERVER_PORT", QByteArray::number(m_port)},
                {"HOME", QFile::encodeName(m_home.path())},
                {"TMPDIR", QFile::encodeName(m_home.path())}};
    }

    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        for (const auto& variable : variables())
            base.insert(QString::fromLatin1(variable.first), QFile::decodeName(variable.second));
        return base;
    }

    // For code of this process that starts the tool with the inherited
    // environment; undone when the object goes.
    void applyToProcess() {
        for (const auto& variable : variables()) {
            m_saved.push_back({variable.first, qEnvironmentVariableIsSet(variable.first.constData()),
                               qgetenv(variable.first.constData())});
            qputenv(variable.first.constData(), variable.second);
        }
    }

    // platform-tools/adb of a program folder, linked to Debian's tool.
    bool linkInto(const QString& programFolder) const {
        return QDir(programFolder).mkpath(QStringLiteral("platform-tools")) &&
               QFile::link(toolPath(), programFolder + QStringLiteral("/platform-tools/adb"));
    }

    // Runs the tool directly; the merged output, or a null text when it did not end.
    QString run(const QStringList& args, int timeoutMs = kWaitMs) const {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(toolPath(), args);
        if (!tool.waitForFinished(timeoutMs)) {
            tool.kill();
            tool.waitForFinished(5000);
            return QString();
        }
        return QString::fromUtf8(tool.readAll());
    }

    bool isListening() const {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        const bool up = probe.waitForConnected(2000);
        probe.abort();
        return up;
    }

    bool waitUntil(bool listening, int timeoutMs = kWaitMs) const {
        QElapsedTimer clock;
        clock.start();
        while (isListening() != listening) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    // Stops this port's server, if one runs; true once nothing listens there.
    bool kill() const {
        if (!available() || m_port == 0)
            return true;
        run({QStringLiteral("kill-server")});
        return waitUntil(false);
    }

    // The notices the tool prints when its call starts the server.
    QString startUpNotices() const {
        return QStringLiteral("* daemon not running; starting now at tcp:%1\n* daemon started successfully\n")
            .arg(m_port);
    }

    static quint16 freePort() {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

private:
    struct Saved {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };

    void restoreProcessEnvironment() {
        for (const Saved& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name.constData(), saved.value);
            else
                qunsetenv(saved.name.constData());
        }
        m_saved.clear();
    }

    QTemporaryDir m_home;
    quint16 m_port;
    std::vector<Saved> m_saved;
};
