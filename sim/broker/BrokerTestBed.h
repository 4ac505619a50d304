#pragma once

#include "broker/MosquittoBroker.h"
#include "hub/HubSimulator.h"
#include "pki/OpensslPki.h"

#include <QByteArray>
#include <QString>

// Everything a remote-synchro run needs around the program, made at run time in
// one folder: a throw-away PKI (the broker's authority, the broker's certificate
// for 127.0.0.1, a client identity for the program as a PKCS#12 key store, the
// hub's identity; a stranger authority, an impostor broker and a broker named
// for another host), random logins, the broker with its ACL (only the hub may
// write "hubtesl/#"), and the files the program reads: "deployment.ini" naming
// the key store and its password, and "synchro_settings.ini".
class BrokerTestBed {
public:
    static constexpr int kClientId = 42;
    static constexpr int kSiteId = 7;

    explicit BrokerTestBed(const QString& folder);

    // Makes the PKI and the logins and starts the broker.
    bool setUp(QString* error = nullptr);

    OpensslPki& pki() { return m_pki; }
    MosquittoBroker& broker() { return m_broker; }
    // Restarts the broker with another identity: "broker" (the default), "impostor" or "misnamed".
    bool restartBrokerAs(const QString& identity, QString* error = nullptr);

    HubSimulator::Connection hubConnection() const;
    QString keyStorePath() const { return m_pki.pkcs12Path("tessaline"); }
    QByteArray keyStorePassword() const { return m_keyStorePassword; }
    QString clientLogin() const { return QStringLiteral("tessaline"); }
    QByteArray clientPassword() const { return m_clientPassword; }
    QString brokerUrl() const;

    // The synchro configuration document for this broker.
    QByteArray synchroSettings(const QByteArray& password = QByteArray(), int clientId = kClientId,
                               int siteId = kSiteId) const;
    // "deployment.ini" (key store and password) and "synchro_settings.ini" in `programFolder`,
    // readable by the owner only. `extraDeployment` is appended to the deployment file.
    bool writeProgramFiles(const QString& programFolder, const QByteArray& extraDeployment = QByteArray(),
                           QString* error = nullptr) const;

    static QByteArray randomSecret(int length);

private:
    QString m_folder;
    OpensslPki m_pki;
    MosquittoBroker m_broker;
    QByteArray m_keyStorePassword;
    QByteArray m_clientPassword;
    QByteArray m_hubPassword;
};
