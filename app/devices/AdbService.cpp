#include "AdbService.h"

#include "AdbOutputParser.h"

#include "ProgramNames.h"
#include "ProgramPresence.h"
#include "log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

extern char** environ;

namespace {
constexpr const char* kAddress = "127.0.0.1";
constexpr int kPort = 8093;
// A tool stopped for its time-out is waited for this long at most.
constexpr int kKilledToolWaitMs = 5000;
using Log = io::log::writer<AdbService>;

// The tool as the debug lines name it, whatever the program folder.
std::string toolShown() {
    return std::string("/") + ProgramNames::kDebugBridge;
}

// One run of the tool: started with posix_spawn, which does not copy the
// program's address space as a fork does (a dozen calls a command, each a few
// milliseconds faster), its output and error merged into one pipe, its input a
// pipe left open and empty for as long as it runs.
class ToolRun {
public:
    ~ToolRun() {
        for (int fd : {m_output, m_input})
            if (fd >= 0)
                ::close(fd);
    }

    // 0 once started, else the system's error number.
    int start(const QString& tool, const QStringList& args) {
        int output[2] = {-1, -1};
        int input[2] = {-1, -1};
        if (::pipe2(output, O_CLOEXEC) != 0)
            return errno;
        if (::pipe2(input, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(output[0]);
            ::close(output[1]);
            return error;
        }
        const QByteArray path = QFile::encodeName(tool);
        std::vector<QByteArray> words{path};
        for (const QString& arg : args)
            words.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        const int spawned = posix_spawn(&m_pid, path.constData(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ::close(input[0]);
        m_output = output[0];
        m_input = input[1];
        if (spawned != 0) {
            m_pid = -1;
            return spawned;
        }
        return 0;
    }

    // Reads the output and waits for the tool to end, as a process runner does:
    // the end of the tool ends the run even while a child it left behind (the
    // bridge's server) holds the output open. False when `timeoutMs` (negative:
    // no limit) passed first, the tool then killed.
    bool finish(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            const bool ended = reap();
            if (ended || m_output < 0) {
                drain();
                if (ended)
                    return true;
            }
            const qint64 left = timeoutMs < 0 ? kSliceMs : timeoutMs - clock.elapsed();
            if (left <= 0)
                return stop();
            if (m_output < 0) {
                ::usleep(1000);
                continue;
            }
            pollfd watch{m_output, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(std::min<qint64>(left, kSliceMs))) > 0)
                readSome();
        }
    }

    bool exitedNormally() const { return WIFEXITED(m_status); }
    int exitCode() const { return WEXITSTATUS(m_status); }
    const QByteArray& output() const { return m_bytes; }

private:
    static constexpr int kSliceMs = 10;

    // True once the tool has ended (its status kept).
    bool reap() {
        if (m_pid <= 0)
            return true;
        const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_pid = -1;
            return true;
        }
        return false;
    }

    // One read of what the pipe holds; closes it at its end.
    void readSome() {
        char block[4096];
        const ssize_t got = ::read(m_output, block, sizeof block);
        if (got > 0) {
            m_bytes.append(block, static_cast<int>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            ::close(m_output);
            m_output = -1;
        }
    }

    // What is left in the pipe, without waiting for writers that outlive the tool.
    void drain() {
        if (m_output < 0)
            return;
        ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
        while (m_output >= 0) {
            const int before = m_bytes.size();
            readSome();
            if (m_output >= 0 && m_bytes.size() == before)
                break;
        }
    }

    bool stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            QElapsedTimer clock;
            clock.start();
            while (::waitpid(m_pid, &m_status, WNOHANG) == 0 && clock.elapsed() < kKilledToolWaitMs)
                ::usleep(1000);
            m_pid = -1;
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    int m_input = -1;
    int m_status = 0;
    QByteArray m_bytes;
};
} // namespace

AdbService::AdbService(QObject* parent) : QObject(parent) {}

QString AdbService::toolPath() {
    return QDir::currentPath() + QLatin1Char('/') + QLatin1String(ProgramNames::kDebugBridge);
}

AdbService::Outcome AdbService::execute(const QStringList& args, int timeoutMs, bool logCommand, bool tellMissing) {
    Outcome outcome;
    const QString tool = QFileInfo(toolPath()).absoluteFilePath();
    // Checked at each start: the folder may have changed since the last one. The
    // start check alone says whether the tool is there, so that a link this
    // account cannot follow is named with its mend rather than taken for no tool.
    const ProgramPresence presence =
        ProgramPresence::of(QDir::currentPath(), QLatin1String(ProgramNames::kDebugBridge));
    if (presence.state() == ProgramPresence::Missing) {
        outcome.missing = true;
        if (tellMissing)
            Log::write(io::log::Err, "ADB not found in %1", tool.toStdString());
        return outcome;
    }
    if (presence.state() == ProgramPresence::Refused) {
        const QString refused = presence.refusal();
        Log::write(io::log::Err, "%1", refused.toStdString());
        // Once a run: every command of the run meets the same refusal.
        static QMutex told;
        static QString last;
        const QMutexLocker lock(&told);
        if (refused != last)
            std::cerr << refused.toLocal8Bit().constData() << std::endl;
        last = refused;
        return outcome;
    }
    ToolRun run;
    const int error = run.start(tool, args);
    outcome.started = error == 0;
    if (logCommand)
        Log::write(io::log::Normal, "Execute command : %1 %2", tool.toStdString(), args.join(' ').toStdString());
    if (!outcome.started) {
        Log::write(io::log::Err, "The debug bridge %1 could not be started: %2", tool.toStdString(),
                   std::string(std::strerror(error)));
        return outcome;
    }
    if (!run.finish(timeoutMs)) {
        Log::write(io::log::Warn, "Command still running after %1 ms, stopped: %2", timeoutMs,
                   args.join(' ').toStdString());
        return outcome;
    }
    outcome.ended = true;
    outcome.exitCode = run.exitedNormally() ? run.exitCode() : -1;
    outcome.output = AdbOutputParser::decode(run.output());
    return outcome;
}

QString AdbService::runCommand(const QStringList& args, int timeoutMs) {
    const Outcome outcome = execute(args, timeoutMs, true);
    if (outcome.missing)
        return QStringLiteral("ERROR: ADB not found");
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
    const Outcome outcome = execute({QStringLiteral("kill-server")}, m_commandTimeoutMs, true);
    if (outcome.started && !outcome.ended)
        Log::write(io::log::Err, "Stopping the debug bridge server failed");
}

void AdbService::listDevices() {
    executeDevicesCommand();
    emit adbSuccess();
}

void AdbService::executeDevicesCommand() {
    devices.clear();
    const Outcome outcome = execute({QStringLiteral("devices")}, m_commandTimeoutMs, false);
    // A tool missing or never started has been told as such by execute().
    if (!outcome.started)
        return;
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
    if (!outcome.started)
        return 1;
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
    Log::write(io::log::Debug, "Command: %1 %2", toolShown(), removeArgs.join(' ').toStdString());

    const QStringList forwardArgs{QStringLiteral("-s"), deviceSerial, QStringLiteral("forward"),
                                  QStringLiteral("tcp:") + QString::number(localPort),
                                  QStringLiteral("tcp:") + QString::number(remotePort)};
    outcome = execute(forwardArgs, m_commandTimeoutMs, false);
    if (!outcome.started)
        return 1;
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
    Log::write(io::log::Debug, "Command: %1 %2", toolShown(), forwardArgs.join(' ').toStdString());
    return 0;
}

void AdbService::removeAllForwardedDevice() {
    // A missing tool was named by the forward this follows.
    const Outcome outcome =
        execute({QStringLiteral("forward"), QStringLiteral("--remove-all")}, m_commandTimeoutMs, false, false);
    if (outcome.started && !outcome.ended)
        Log::write(io::log::Err, "Remove all forward did not end within %1 ms", m_commandTimeoutMs);
}
