#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

// Debian's mosquitto broker run by a test: one TLS listener on 127.0.0.1 that
// requires a client certificate, a password file and an ACL, all in one folder.
// The port is chosen free at the first start and kept across restarts. The
// broker is killed when this object goes, and with the process that started it
// (parent-death signal), so a crashed test never leaves one running.
class MosquittoBroker {
public:
    explicit MosquittoBroker(QString folder);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // The broker's identity and the authority its clients' certificates must chain to.
    void setTls(const QString& caFile, const QString& certificateFile, const QString& keyFile);
    // A login, added to the password file with mosquitto_passwd.
    bool addUser(const QString& user, const QByteArray& password, QString* error = nullptr);
    // The ACL file's text (mosquitto's syntax).
    void setAcl(const QByteArray& acl) { m_acl = acl; }

    // Writes the configuration and starts the broker; true once it accepts connections.
    bool start(QString* error = nullptr);
    // Stops the broker (terminate, then kill), waiting for its end.
    void stop();
    bool isRunning() const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString folder() const { return m_folder; }
    QString configurationPath() const;
    // What the broker logged so far.
    QByteArray log() const;

private:
    bool writeConfiguration(QString* error);
    bool waitUntilListening(QString* error);

    QString m_folder;
    QString m_caFile;
    QString m_certificateFile;
    QString m_keyFile;
    QByteArray m_acl;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
};
