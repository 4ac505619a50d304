/*
 * Runs a mosquitto broker as a child process for tests. addUser builds the password file with
 * mosquitto_passwd. start writes the configuration and ACL files into the folder, launches the
 * broker under setpriv, then polls its port until it accepts a TCP connection. setTls and setAcl
 * take effect only at the next start, because writeConfiguration reads those members at that
 * point. A port chosen once stays in m_port, so later starts reuse it. stop terminates the
 * process, kills it if needed, and drops it.
 */
#include "broker/MosquittoBroker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include <utility>

namespace {
// The limit applies separately to the process starting and to the port opening, so start can wait
// about twice this long.
constexpr int kStartLimitMs = 10000;

// Listens on port 0 so the system picks a free port, then reads that port back. The probe closes
// on return, so another process can take the port before the broker binds it; start retries for
// that reason. Returns 0 if listening fails.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 0;
    return probe.serverPort();
}

// Looks in the system folders first and falls back to the bare name.
QString brokerProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/bin"});
    return found.isEmpty() ? QStringLiteral("mosquitto") : found;
}
} // namespace

MosquittoBroker::MosquittoBroker(QString folder) : m_folder(std::move(folder)) {
    QDir().mkpath(m_folder);
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

void MosquittoBroker::setTls(const QString& caFile, const QString& certificateFile, const QString& keyFile) {
    m_caFile = caFile;
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

QString MosquittoBroker::configurationPath() const {
    return QDir(m_folder).filePath(QStringLiteral("mosquitto.conf"));
}

// The first call creates the file with -c and later calls add to it. -b passes the password as an
// argument.
bool MosquittoBroker::addUser(const QString& user, const QByteArray& password, QString* error) {
    const QString file = QDir(m_folder).filePath(QStringLiteral("passwords"));
    QStringList arguments{"-b"};
    if (!QFile::exists(file))
        arguments << "-c";
    arguments << file << user << QString::fromUtf8(password);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("mosquitto_passwd"), arguments);
    // A timeout, a crash or a nonzero exit each count as failure. The error then carries the
    // tool's merged output and the process error string.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error)
            *error = "mosquitto_passwd failed: " + QString::fromLocal8Bit(tool.readAll()) + tool.errorString();
        return false;
    }
    return true;
}

// Rewritten on every start, so a kept port or a changed identity or ACL reaches the broker. Each
// file is truncated and left readable by its owner only.
bool MosquittoBroker::writeConfiguration(QString* error) {
    QByteArray text;
    text += "per_listener_settings false\nallow_anonymous false\npersistence false\nset_tcp_nodelay true\n";
    text += "password_file " + QDir(m_folder).filePath("passwords").toUtf8() + "\n";
    text += "acl_file " + QDir(m_folder).filePath("acl").toUtf8() + "\n";
    text += "log_dest file " + QDir(m_folder).filePath("mosquitto.log").toUtf8() + "\n";
    text += "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    // Started as root, mosquitto switches user before it reads its key: stay root.
    if (geteuid() == 0)
        text += "user root\n";
    // Listens on loopback only. With cafile and require_certificate, a client must present a
    // certificate that chains to that authority.
    text += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    text += "cafile " + m_caFile.toUtf8() + "\ncertfile " + m_certificateFile.toUtf8() + "\nkeyfile " +
            m_keyFile.toUtf8() + "\nrequire_certificate true\ntls_version tlsv1.2\n";
    const QList<std::pair<QString, QByteArray>> files{{configurationPath(), text},
                                                      {QDir(m_folder).filePath("acl"), m_acl}};
    for (const auto& [path, content] : files) {
        QFile file(path);
        // A short write counts as a failure, as does a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
            if (error)
                *error = "cannot write " + path;
            return false;
        }
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

bool MosquittoBroker::start(QString* error) {
    stop();
    // A port is chosen only when none was kept (0), with up to three tries because freePort's port
    // can be taken first. A kept port gets a single try.
    const bool choosePort = m_port == 0;
    for (int attempt = 0; attempt < (choosePort ? 3 : 1); ++attempt) {
        if (choosePort)
            m_port = freePort();
        if (!writeConfiguration(error))
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // setpriv kills the broker with the process that started it, whatever happens to that process.
        m_process->start(QStringLiteral("setpriv"),
                         {"--pdeathsig", "KILL", "--", brokerProgram(), "-c", configurationPath()});
        if (waitUntilListening(error))
            return true;
        stop();
    }
    // After three failures the port returns to 0, so the next start chooses afresh.
    if (choosePort)
        m_port = 0;
    return false;
}

// First waits for the process to exist. Each later pass fails at once if the broker has exited,
// reporting its output and log, and otherwise tries a plain TCP connect for 200 ms. A pass takes
// at most about 220 ms, so there are roughly 45 tries before the limit.
bool MosquittoBroker::waitUntilListening(QString* error) {
    if (!m_process->waitForStarted(kStartLimitMs)) {
        if (error)
            *error = "cannot start mosquitto: " + m_process->errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartLimitMs) {
        if (m_process->state() != QProcess::Running) {
            if (error)
                *error = "mosquitto ended: " + QString::fromLocal8Bit(m_process->readAll() + log());
            return false;
        }
        QTcpSocket probe;
        // Opens only a TCP connection with no TLS handshake, so a listening socket is enough.
        probe.connectToHost(host(), m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(20);
    }
    if (error)
        *error = "mosquitto does not listen on port " + QString::number(m_port);
    return false;
}

// Does nothing when no process was started. Waits 5 s after terminate before killing, and deletes
// the QProcess either way.
void MosquittoBroker::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool MosquittoBroker::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

// Empty when the log file cannot be opened, as before the first start.
QByteArray MosquittoBroker::log() const {
    QFile file(QDir(m_folder).filePath("mosquitto.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
