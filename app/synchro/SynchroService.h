#pragma once

#include "ConfigDto.h"
#include "DeviceWithStatusDto.h"
#include "QmqttClientError.h"
#include "QmqttMessage.h"
#include "SynchroServiceOptions.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class ReplyWatchdog;
class QTimer;

namespace QMQTT {
class Client;
} // namespace QMQTT

// The program's side of the synchro hub. At construction it takes the synchro
// configuration from "synchro_settings.ini" in the program folder or, without
// that file, asks the maker's server for it with a signed request, guarded by a
// 10-second limit. The outcome is announced once, with configured() or
// noValidConfiguration(); an outcome known inside the constructor is posted to
// the event loop, so that a listener connected right after construction hears it.
//
// A configured service connects to the broker over TLS with the client identity
// of the deployment's key store, subscribes to its reply topic, publishes the
// requests the generate operations queue (only while connected: the rest waits
// for the next connection), and turns the hub's compressed replies into signals.
// Three broker failures without a connection in between detach it from its
// client, with connectionLost() or connectionError(). A failure that trying
// again cannot mend (an unusable key store, a refused certificate or login) is
// announced at once with cannotConnect() and its cause, and is kept: who asks
// later learns it from cannotConnectCause(). A secret of the program folder
// that is there and cannot be taken (deployment settings, synchro settings, key
// store) is said once on standard error, naming the file, why and the mend,
// and roadProblem() tells it to each command that reaches no handheld. The broker keeps the service's
// session across a lost link when it can; linkLost() and linkRestored() let a
// waiting request judge whether its answer can still come.
//
// No answer body of the maker's server is ever logged: only its status, its
// size and the names of its fields, as the broker login and password travel in it.
class SynchroService : public QObject {
    Q_OBJECT

public:
    static const char* const kCacheFileName; // "synchro_settings.ini"
    // MQTT over TLS, for a broker URL that names no port.
    static constexpr quint16 kDefaultBrokerPort = 8883;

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
    // How long a remote command waits for the answer to one request.
    int requestTimeoutMs() const { return m_options.requestTimeoutMs; }
    // How long a request may still get its answer after its broker link was lost.
    int lostReplyGraceMs() const { return m_options.lostReplyGraceMs; }
    // Where runs of the machine take turns on a remote handheld.
    QString handheldLockSpace() const { return m_options.handheldLockSpace; }
    int handheldLockWaitMs() const { return m_options.handheldLockWaitMs; }
    // Why the service knows it cannot reach the hub (no configuration, unusable key
    // store, refused certificate or login); empty while it may still connect.
    QString cannotConnectCause() const;
    // Why a service that has its configuration cannot reach the broker (its key store
    // cannot be opened, the broker refused the login); empty while it may.
    QString brokerRefusal() const { return m_refusal; }
    // What the person who started the run should hear of why it cannot reach the
    // hub: the broker's refusal, or no configuration because a secret of the
    // program folder that is there (the deployment settings, the synchro settings)
    // could not be taken, each named with its cause and what lets this account
    // take it. Empty otherwise, a site without remote handhelds included.
    QString roadProblem() const;

    // The client identity from the deployment's key store; null when it cannot be built (the reason in `problem`).
    QSslConfiguration getConfigurationSsl(QString* problem = nullptr) const;
    // "tesl/<client>/hubtesl/<id>": where requests go.
    QString getPathToSend(const QString& id) const;
    // "hubtesl/<client>/tesl/<machine>": where the hub answers.
    QString replyTopic() const;

    bool isConnected() const;
    void disconnect();
    // True once three failures in a row detached the service from its client.
    bool isDetached() const { return m_detached; }
    // The broker client, once created (tests look at its settings).
    const QMQTT::Client* client() const { return m_client; }

    // Requests to the hub: each is queued and published as soon as the broker is connected.
    void generateListDevice(const QString& token, const QStringList& localSerials, const QStringList& chosenSerials);
    void generateListDevice(const QString& token, const QStringList& localSerials);
    void generateCallDevice(const QString& token, const QStringList& localSerials);
    void generateCloseDevice(QString& deviceId);
    void generateDownloadRound(QString& deviceId, const QString& quarn, int encoding, QList<QString> roundCodes);
    void generateListRound(QString& deviceId);
    void generateRemoveRound(QString& deviceId, QList<QString> roundCodes);
    void generateUploadRound(QString& deviceId, QList<QString> roundCodes, int encoding);
    void generateDownloadTag(QString type, QString& deviceId, const QString& quarn, int encoding);
    void generateUploadParametersDto(QString type, QString& deviceId, int encoding);
    void generateDeviceLightDto(QString type, QString& deviceId);
    void generateType(QString type);

    // Messages waiting for the broker, oldest first.
    int pendingMessageCount() const { return m_queue.size(); }
    QList<QByteArray> pendingMessages() const { return m_queue; }
    // True while a handheld list request waits for its answer.
    bool isListPending() const;

    // A broker URL the service can connect to: not empty, parsable, with a host.
    static bool isUsableBrokerUrl(const QString& url);
    // The resource of a key store embedded at build time, or an empty text.
    static QString embeddedKeyStorePath();

signals:
    void newMessageToPublish();
    void listDeviceReceived(QList<DeviceWithStatusDto> devices);
    void downloadRoundReceived(QByteArray message);
    void removeRoundReceived(QByteArray message);
    void listRoundReceived(QByteArray message);
    void uploadRoundReceived(QByteArray message);
    void closeDeviceReceived(QByteArray message);
    void downloadReceived(QByteArray message);
    void uploadParametersReceived(QByteArray message);
    void errorReceived(QByteArray message);
    // Every reply read, by its word, after the signal of its word: a word of no
    // signal of its own (a batch word's answer) is told by this one alone.
    void replyReceived(const QString& word, const QByteArray& message);
    void configured();
    void noValidConfiguration();
    void connectionLost();
    void connectionError();
    void requestTimeout();
    // Once, with the cause in one line, when connecting has become hopeless.
    void cannotConnect(const QString& cause);
    // The broker link went down; requests that wait may have lost their answer.
    void linkLost();
    // The link is back; `sessionKept`: the broker kept the session, so answers sent meanwhile still come.
    void linkRestored(bool sessionKept);
    // A reply came that cannot be read (corrupt, truncated, too large): whose it was is unknown.
    void replyDropped(const QString& cause);

public slots:
    void messageReceived(const QMQTT::Message& message);
    void connected();
    void disconnected();
    void error(QMQTT::ClientError error);
    void sendPendingMessages();
    void on_m_timer_timeout();

private:
    // The signal that tells the replies of a word.
    using Relay = void (SynchroService::*)(QByteArray);
    static const QHash<QString, Relay>& replyRelays();

    void askVelkarnConfig();
    void initAndConnectClient();
    void onConfigurationError(QNetworkReply::NetworkError code);
    void onConfigurationSslErrors(const QList<QSslError>& errors);
    void onConfigurationFinished();
    void onConfigurationTimeout();
    // Takes a configuration; false (and nothing taken) when its broker URL is unusable.
    bool accept(const ConfigDto& configuration);
    void postOutcome(bool configured);
    void queue(const QByteArray& message);
    void queueListRequest(bool launch, const QString& token, const QStringList& localSerials,
                          const QStringList& chosenSerials);
    QString currentMachineIdentifier() const;
    // Counts one broker failure; true when it is the third in a row (the client is then detached).
    bool countFailure();
    void onRefused(const QString& cause);
    // A secret that is there was not taken (`failure` names it, why and the mend):
    // kept for roadProblem(), and `line` told once on standard error.
    void notTaken(const QString& line, const QString& failure) const;

    SynchroServiceOptions m_options;
    QNetworkReply* m_configurationReply = nullptr;
    QNetworkAccessManager* m_networkManager = nullptr;
    QMQTT::Client* m_client = nullptr;
    QList<QByteArray> m_queue;
    ConfigDto m_configuration;
    int m_failureCount = 0;
    QString m_machineIdentifier;
    bool m_replied = false;
    bool m_hasConfiguration = false;
    bool m_detached = false;
    bool m_linkDown = false;
    QString m_refusal;
    // Kept as the key store is read too, in getConfigurationSsl().
    mutable QStringList m_secretsNotTaken;
    QTimer* m_listTimer = nullptr;
    bool m_listTimedOut = false;
    // Bounds the configuration request.
    ReplyWatchdog* m_configurationWatchdog = nullptr;
};
