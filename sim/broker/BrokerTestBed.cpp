/*
 * Builds a TLS broker for tests inside one folder, with its keys and certificates under "pki" and
 * the broker under "broker". setUp must run first: it draws fresh passwords, has the certificates
 * and key store made, adds the two users, writes the access rules and starts the broker.
 * restartBrokerAs then lets a test serve another identity, such as "misnamed" or "impostor", while
 * clients keep trusting "ca". hubConnection, brokerUrl, synchroSettings and writeProgramFiles pass
 * the same host, port and secrets to the hub simulator and to the program's files.
 */
#include "broker/BrokerTestBed.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

BrokerTestBed::BrokerTestBed(const QString& folder)
    : m_folder(folder), m_pki(QDir(folder).filePath("pki")), m_broker(QDir(folder).filePath("broker")) {}

QByteArray BrokerTestBed::randomSecret(int length) {
    // The 62 letters and digits; bounded(62) yields 0 to 61, so the terminating NUL is never
    // picked.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray text;
    for (int i = 0; i < length; ++i)
        text += alphabet[QRandomGenerator::global()->bounded(62)];
    return text;
}

bool BrokerTestBed::setUp(QString* error) {
    // Passwords are drawn anew on each setUp, so files written earlier no longer match.
    m_keyStorePassword = randomSecret(9);
    m_clientPassword = randomSecret(16);
    m_hubPassword = randomSecret(16);
    // && stops at the first failure, leaving that step's error. Each authority comes before the
    // certificates it signs, and "tessaline" before its PKCS#12 store.
    const bool made = m_pki.makeAuthority("ca", error) &&
                      m_pki.makeCertificate("ca", "broker", {"127.0.0.1", "localhost"}, OpensslPki::Server, error) &&
                      m_pki.makeCertificate("ca", "misnamed", {"broker.invalid"}, OpensslPki::Server, error) &&
                      m_pki.makeCertificate("ca", "tessaline", {"tessaline"}, OpensslPki::Client, error) &&
                      m_pki.makeCertificate("ca", "hub", {"hub"}, OpensslPki::Client, error) &&
                      m_pki.makePkcs12("tessaline", "ca", m_keyStorePassword, error) &&
                      m_pki.makeAuthority("stranger", error) &&
                      m_pki.makeCertificate("stranger", "impostor", {"127.0.0.1"}, OpensslPki::Server, error);
    if (!made)
        return false;
    if (!m_broker.addUser(clientLogin(), m_clientPassword, error) || !m_broker.addUser("hub", m_hubPassword, error))
        return false;
    // For a hub started by hand against this broker.
    QFile hubSecret(QDir(m_broker.folder()).filePath("hub.password"));
    // Permissions are narrowed before the password is written. If the file cannot be opened it is
    // skipped, and setUp goes on.
    if (hubSecret.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        hubSecret.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        hubSecret.write(m_hubPassword + "\n");
    }
    // Only the hub answers; a client may only ask.
    m_broker.setAcl("user hub\ntopic read tesl/#\ntopic write hubtesl/#\n\n"
                    "user tessaline\ntopic write tesl/#\ntopic read hubtesl/#\n");
    // The ACL lets the hub read tesl/# and write hubtesl/#, and the client the reverse. The broker
    // then starts serving the "broker" certificate.
    return restartBrokerAs("broker", error);
}

bool BrokerTestBed::restartBrokerAs(const QString& identity, QString* error) {
    // The CA file is always "ca", whatever identity the broker presents.
    m_broker.setTls(m_pki.certificatePath("ca"), m_pki.certificatePath(identity), m_pki.keyPath(identity));
    return m_broker.start(error);
}

HubSimulator::Connection BrokerTestBed::hubConnection() const {
    HubSimulator::Connection connection;
    connection.host = m_broker.host();
    connection.port = m_broker.port();
    connection.caFile = m_pki.certificatePath("ca");
    connection.certificateFile = m_pki.certificatePath("hub");
    connection.keyFile = m_pki.keyPath("hub");
    connection.user = "hub";
    connection.password = m_hubPassword;
    return connection;
}

QString BrokerTestBed::brokerUrl() const {
    return QStringLiteral("ssl://%1:%2").arg(m_broker.host()).arg(m_broker.port());
}

QByteArray BrokerTestBed::synchroSettings(const QByteArray& password, int clientId, int siteId) const {
    // A null password selects the client's own, while an empty non-null one writes an empty
    // password. Ids are written as texts: clientId 7 becomes "7".
    const QJsonObject document{
        {"webService", QJsonObject{{"url", "https://127.0.0.1/unused"}}},
        {"MQTT", QJsonObject{{"url", brokerUrl()},
                             {"login", clientLogin()},
                             {"password", QString::fromUtf8(password.isNull() ? m_clientPassword : password)}}},
        {"client", QJsonObject{{"idClient", QString::number(clientId)},
                               {"sites", QJsonArray{QJsonObject{{"idSite", QString::number(siteId)}}}}}},
        {"validity", 3600000}};
    return QJsonDocument(document).toJson();
}

bool BrokerTestBed::writeProgramFiles(const QString& programFolder, const QByteArray& extraDeployment,
                                      QString* error) const {
    // extraDeployment follows the broker section after a newline, so it can add keys or further
    // sections.
    const QByteArray deployment = "[broker]\nkeystore_file = " + keyStorePath().toUtf8() +
                                  "\nkeystore_password = " + m_keyStorePassword + "\n" + extraDeployment;
    const QList<QPair<QString, QByteArray>> files{{"deployment.ini", deployment},
                                                  {"synchro_settings.ini", synchroSettings()}};
    for (const auto& entry : files) {
        QFile file(QDir(programFolder).filePath(entry.first));
        // A short write counts as failure. A file written before the failing one stays in place.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(entry.second) != entry.second.size()) {
            if (error)
                *error = "cannot write " + file.fileName();
            return false;
        }
        // Each file is narrowed to its owner after writing.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}
