#pragma once

#include "ConfigDto.h"
#include "DeviceWithStatusDto.h"
#include "SynchroServiceOptions.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;

// The program's side of the synchro hub. At construction it takes the synchro
// configuration from "synchro_settings.ini" in the program folder or, without
// that file, asks the maker's server for it with a signed request, guarded by a
// 10-second limit. The outcome is announced once, with configured() or
// noValidConfiguration(); an outcome known inside the constructor is posted to
// the event loop, so that a listener connected right after construction hears it.
//
// The broker connection is not part of this class yet: a configured service
// keeps its handheld list requests to itself and reports no remote handheld.
class SynchroService : public QObject {
    Q_OBJECT

public:
    static const char* const kCacheFileName; // "synchro_settings.ini"

    // The program folder's cache file and deployment settings.
    SynchroService();
    explicit SynchroService(const SynchroServiceOptions& options);
    ~SynchroService() override;

    // True once the outcome of the configuration is known and no request is
    // under way: the request finished (whatever its outcome), or it could not be
    // made, or the cached configuration was refused.
    bool hasConfigServerReplied() const { return m_replied; }
    // True when a configuration with a usable broker URL was accepted.
    bool hasConfiguration() const { return m_hasConfiguration; }
    ConfigDto configuration() const { return m_configuration; }
    QString machineIdentifier() const { return m_machineIdentifier; }

    bool isConnected() const { return false; }
    void disconnect();

    // Handheld list requests. Without a broker they are dropped, with a log line.
    void generateListDevice(const QString& token, const QStringList& localSerials, const QStringList& chosenSerials);
    void generateListDevice(const QString& token, const QStringList& localSerials);
    void generateCallDevice(const QString& token, const QStringList& localSerials);

    // Messages waiting for a broker.
    int pendingMessageCount() const { return 0; }

    // A broker URL the service can connect to: not empty, parsable, with a host.
    static bool isUsableBrokerUrl(const QString& url);

signals:
    void newMessageToPublish();
    void listDeviceReceived(QList<DeviceWithStatusDto> devices);
    void downloadRoundReceived(QByteArray message);
    void removeRoundReceived(QByteArray message);
    void listRoundReceived(QByteArray message);
    void uploadRoundReceived(QByteArray message);
    void closeDeviceReceived();
    void downloadReceived(QByteArray message);
    void uploadParametersReceived(QByteArray message);
    void errorReceived(QByteArray message);
    void configured();
    void noValidConfiguration();
    void connectionLost();
    void connectionError();
    void requestTimeout();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void askVelkarnConfig();
    void initAndConnectClient();
    void onConfigurationError(QNetworkReply::NetworkError code);
    void onConfigurationSslErrors(const QList<QSslError>& errors);
    void onConfigurationFinished();
    // Takes a configuration; false (and nothing taken) when its broker URL is unusable.
    bool accept(const ConfigDto& configuration);
    void postOutcome(bool configured);

    SynchroServiceOptions m_options;
    QNetworkReply* m_configurationReply = nullptr;
    QNetworkAccessManager* m_networkManager = nullptr;
    ConfigDto m_configuration;
    QString m_machineIdentifier;
    bool m_replied = false;
    bool m_hasConfiguration = false;
    QBasicTimer m_configurationTimer;
};
