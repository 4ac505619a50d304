#pragma once

#include "Record.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The one place where the program starts the Android debug bridge,
// "<program folder>/platform-tools/adb". Every operation is synchronous: it
// starts the tool, waits for it to end and reads its merged output. The tool is
// started only when no other account may have put or written it
// (StartableProgram); otherwise the command fails as with no tool, and the
// process log and standard error name the file or the link, who may mend it and
// how. Only a path with no name at all is a missing tool (ProgramPresence).
class AdbService : public QObject {
    Q_OBJECT

public:
    // Listing, forwarding and stopping the server would otherwise wait for ever
    // on a debug bridge that hangs; this limit ends them in their usual failure.
    static constexpr int kDefaultCommandTimeoutMs = 60000;

    explicit AdbService(QObject* parent = nullptr);

    // The handhelds of the last listing, in the order of the tool's output.
    QList<Record> devices;

    void listDevices();
    void executeDevicesCommand();
    // 0 the forward is in place, 1 a debug-bridge command failed, 3 no such handheld.
    int forwardDevice(const QString& serial, int localPort, int remotePort);
    void removeAllForwardedDevice();
    QString runCommand(const QStringList& args, int timeoutMs);
    QString runCommand(const QString& line, int timeoutMs);
    void killServer();
    void startServer();
    // Stops the debug-bridge server through the tool itself ("kill-server"), so
    // that no other program's processes are touched.
    void stopServer();

    // The tool's path: the program folder (the current folder) and "platform-tools/adb".
    static QString toolPath();

    // Bound on the listing, the forward and remove-all, and stopServer.
    void setCommandTimeout(int timeoutMs) { m_commandTimeoutMs = timeoutMs; }
    int commandTimeout() const { return m_commandTimeoutMs; }

signals:
    void adbFailed();
    void adbSuccess();

private:
    // A command that did not start (no tool, the tool refused, or the system
    // could not start it) has been told as such by execute(); one that started
    // and did not end ran out of its time.
    struct Outcome {
        // No name at all at the tool's path.
        bool missing = false;
        bool started = false;
        bool ended = false;
        int exitCode = 0;
        QString output;
    };
    // `tellMissing`: a missing tool is told in the process log.
    Outcome execute(const QStringList& args, int timeoutMs, bool logCommand, bool tellMissing = true);

    int m_commandTimeoutMs = kDefaultCommandTimeoutMs;
};
