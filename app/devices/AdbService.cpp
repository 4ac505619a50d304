#include "AdbService.h"

#include "AdbOutputParser.h"

#include "log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

namespace {
constexpr const char* kToolRelativePath = "/platform-tools/adb";
constexpr const char* kAddress = "127.0.0.1";
constexpr int kPort = 8093;
using Log = io::log::writer<AdbService>;
} // namespace

AdbService::AdbService(QObject* parent) : QObject(parent) {}

QString AdbService::toolPath() {
    return QDir::currentPath() + kToolRelativePath;
}

bool AdbService::toolExists() const {
    return QFileInfo::exists(toolPath());
}

AdbService::Outcome AdbService::execute(const QStringList& args, int timeoutMs, bool logCommand) {
    Outcome outcome;
    const QString tool = QFileInfo(toolPath()).absoluteFilePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, args, QIODevice::ReadWrite);
    if (logCommand)
        Log::write(io::log::Normal, "Execute command : %1 %2", tool.toStdString(), args.join(' ').toStdString());
    outcome.started = process.waitForStarted(timeoutMs < 0 ? -1 : timeoutMs);
    if (!outcome.started || !process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
        if (process.state() != QProcess::NotRunning) {
            Log::write(io::log::Warn, "Command still running after %1 ms, stopped: %2", timeoutMs,
                       args.join(' ').toStdString());
            process.kill();
            process.waitForFinished(5000);
        }
        return outcome;
    }
    outcome.ended = true;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.output = AdbOutputParser::decode(process.readAll());
    return outcome;
}

QString AdbService::runCommand(const QStringList& args, int timeoutMs) {
    if (!toolExists()) {
        Log::write(io::log::Err, "ADB not found in %1", QFileInfo(toolPath()).absoluteFilePath().toStdString());
        return QStringLiteral("ERROR: ADB not found");
    }
    const Outcome outcome = execute(args, timeoutMs, true);
    if (!outcome.ended) {
        Log::write(io::log::Normal, "Command error");
        return QString();
    }
    Log::write(io::log::Normal, "Command finished");
    return outcome.output;
}

QString AdbService::runCommand(const QString& line, int timeoutMs) {
    return runCommand(AdbOutputParser::splitCommandLine(line), timeoutMs);
}

void AdbService::killServer() {
    runCommand(QStringLiteral("kill-server"), -1);
}

void AdbService::startServer() {
    runCommand(QStringLiteral("start-server"), -1);
}

void AdbService::stopServer() {
    if (!toolExists()) {
        Log::write(io::log::Err, "ADB not found in %1", QFileInfo(toolPath()).absoluteFilePath().toStdString());
        return;
    }
    if (!execute({QStringLiteral("kill-server")}, m_commandTimeoutMs, true).ended)
        Log::write(io::log::Err, "Stopping the debug bridge server failed");
}

void AdbService::listDevices() {
    executeDevicesCommand();
    emit adbSuccess();
}

void AdbService::executeDevicesCommand() {
    devices.clear();
    if (!toolExists()) {
        Log::write(io::log::Err, "ADB not found in %1", QFileInfo(toolPath()).absoluteFilePath().toStdString());
        return;
    }
    const Outcome outcome = execute({QStringLiteral("devices")}, m_commandTimeoutMs, false);
    if (!outcome.ended) {
        Log::write(io::log::Err, "Listing the devices did not end within %1 ms", m_commandTimeoutMs);
        return;
    }
    if (AdbOutputParser::hasBadStatus(outcome.output))
        qDebug() << "Error";
    const QStringList serials = AdbOutputParser::readySerials(outcome.output);
    for (const QString& serial : serials) {
        Record record;
        record.serial = serial;
        record.address = QString::fromLatin1(kAddress);
        record.port = kPort;
        record.mode = static_cast<int>(CommunicationMode::Wired);
        record.status = QStringLiteral("online");
        Log::write(io::log::Normal, "found device %1", serial.toStdString());
        devices.append(record);
    }
}

int AdbService::forwardDevice(const QString& serial, int localPort, int remotePort) {
    if (serial.isEmpty())
        return 3;
    if (devices.isEmpty()) {
        executeDevicesCommand();
        if (devices.isEmpty()) {
            Log::write(io::log::Err, "Connected devices list is empty");
            return 3;
        }
    }
    const Record* found = nullptr;
    for (const Record& record : devices) {
        if (record.serial == serial) {
            found = &record;
            break;
        }
    }
    if (!found)
        return 3;
    const QString deviceSerial = found->serial;

    const QStringList removeArgs{QStringLiteral("forward"), QStringLiteral("--remove-all")};
    Outcome outcome = execute(removeArgs, m_commandTimeoutMs, false);
    if (!outcome.ended) {
        Log::write(io::log::Err, "Remove all forward failed (no end within %1 ms)", m_commandTimeoutMs);
        return 1;
    }
    // Only a refusal of the command itself counts here: with several handhelds
    // plugged the tool declines a remove-all without a serial ("more than one
    // device/emulator"), and the forward below rebinds the port anyway.
    if (AdbOutputParser::isRejected(outcome.output)) {
        Log::write(io::log::Err, "Remove all forward failed");
        return 1;
    }
    Log::write(io::log::Debug, "Remove all forward succeed");
    Log::write(io::log::Debug, "Command: %1 %2", std::string(kToolRelativePath), removeArgs.join(' ').toStdString());

    const QStringList forwardArgs{QStringLiteral("-s"), deviceSerial, QStringLiteral("forward"),
                                  QStringLiteral("tcp:") + QString::number(localPort),
                                  QStringLiteral("tcp:") + QString::number(remotePort)};
    outcome = execute(forwardArgs, m_commandTimeoutMs, false);
    if (!outcome.ended) {
        Log::write(io::log::Err, "Forward device %1 fail (no end within %2 ms)", deviceSerial.toStdString(),
                   m_commandTimeoutMs);
        return 1;
    }
    // The tool says why it could not forward (a handheld unplugged since the
    // listing, offline or unauthorized) in an error line and its exit code, not
    // with its usage text.
    if (AdbOutputParser::isRejected(outcome.output) || AdbOutputParser::reportsError(outcome.output) ||
        outcome.exitCode != 0) {
        Log::write(io::log::Err, "Forward device %1 fail", deviceSerial.toStdString());
        return 1;
    }
    Log::write(io::log::Debug, "Forward device %1 succeed", deviceSerial.toStdString());
    Log::write(io::log::Debug, "Command: %1 %2", std::string(kToolRelativePath), forwardArgs.join(' ').toStdString());
    return 0;
}

void AdbService::removeAllForwardedDevice() {
    const Outcome outcome =
        execute({QStringLiteral("forward"), QStringLiteral("--remove-all")}, m_commandTimeoutMs, false);
    if (outcome.started && !outcome.ended)
        Log::write(io::log::Err, "Remove all forward did not end within %1 ms", m_commandTimeoutMs);
}
