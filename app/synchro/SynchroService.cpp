/*
 * Gets the broker configuration either from the settings file in the program folder or, when that
 * file is absent, unreadable or undated, from a signed form POST to the configuration server. It
 * then opens one MQTT client over TLS, with the identity and authorities of a PKCS#12 key store.
 * Requests are built as JSON, queued, and published only while connected, on
 * tesl/<client>/hubtesl/<machine>. Replies come back on hubtesl/<client>/tesl/<machine>; they are
 * inflated, parsed and sent out as signals by their type word. Any outcome found inside the
 * constructor is posted to the event loop, so a listener connected right after construction still
 * hears it. m_refusal, m_replied, m_hasConfiguration and m_secretsNotTaken together decide what
 * cannotConnectCause reports.
 */
#include "SynchroService.h"

#include "FolderRoot.h"
#include "RegularFile.h"

#include "CloseDeviceDto.h"
#include "DeviceLightDto.h"
#include "DownloadRoundRequestDto.h"
#include "DownloadTagRequestDto.h"
#include "ListDeviceRequest.h"
#include "ListDeviceResponseDto.h"
#include "ListRoundRequestDto.h"
#include "PayloadInflater.h"
#include "QmqttClient.h"
#include "RemoveRoundDto.h"
#include "UploadParametersRequestDto.h"
#include "UploadRoundRequestDto.h"

#include "ProgramFolder.h"
#include "ReplyWatchdog.h"
#include "SignedFormRequest.h"
#include "log.h"

#include <UCIDGenerator.h>

#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QUrl>

namespace {
using Log = io::log::writer<SynchroService>;

// The log writer takes std::string arguments; toStdString converts through UTF-8.
std::string text(const QString& value) {
    return value.toStdString();
}

// What may be told of an answer of the maker's server: its size and, when it is
// a JSON object, the names of its fields (one level down too). Values never:
// the configuration carries the broker's login and password.
QString describeBody(const QByteArray& body) {
    // Example: a 40-byte body {"mqtt":{"url":…,"login":…},"ok":true} gives "40 bytes, fields:
    // mqtt{login,url}, ok", with keys in the object's key order; "{}" gives "2 bytes, fields:
    // none".
    QString description = QStringLiteral("%1 bytes").arg(body.size());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return description + (body.isEmpty() ? QString() : QStringLiteral(", not a JSON object"));
    QStringList names;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QString name = it.key();
        // Only one level of nesting is shown: keys of objects deeper down are not listed.
        if (it.value().isObject()) {
            const QStringList inner = it.value().toObject().keys();
            name += QStringLiteral("{") + inner.join(QLatin1Char(',')) + QStringLiteral("}");
        }
        names << name;
    }
    return description + QStringLiteral(", fields: ") +
           (names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}

// The command word of both the list and the call request: the launch flag tells them apart.
const char* const kListDeviceWord = "LISTDEVICE";

} // namespace

const char* const SynchroService::kCacheFileName = "synchro_settings.ini";

// Uses options derived from the program folder, which is also where the settings file is looked
// up.
SynchroService::SynchroService() : SynchroService(SynchroServiceOptions::forProgramFolder(programFolder())) {}

SynchroService::SynchroService(const SynchroServiceOptions& options) : QObject(nullptr), m_options(options) {
    // Signals carrying these types must cross queued connections, and those need the types
    // registered.
    qRegisterMetaType<DeviceWithStatusDto>("DeviceWithStatusDto");
    qRegisterMetaType<QList<DeviceWithStatusDto>>("QList<DeviceWithStatusDto>");

    // Taken once here: the reply topic and the publish topic both use this value for the whole
    // life of the service.
    m_machineIdentifier = !options.machineIdentifier.isEmpty()
                              ? options.machineIdentifier
                              : QString::fromUtf8(UCIDGenerator::createUCIDGenerator()->getUCIDString().c_str());

    // Has no parent, so the destructor deletes it. It is single-shot: each list request gets at
    // most one timeout.
    m_listTimer = new QTimer();
    m_listTimer->setSingleShot(true);
    connect(m_listTimer, &QTimer::timeout, this, &SynchroService::on_m_timer_timeout);
    // Connected directly, so the time-out line is logged before the watchdog aborts the reply.
    m_configurationWatchdog = new ReplyWatchdog(this);
    connect(m_configurationWatchdog, &ReplyWatchdog::expired, this, &SynchroService::onConfigurationTimeout,
            Qt::DirectConnection);

    // Used only to name the file in the log line below.
    const QString cachePath = QDir(options.programFolder).filePath(QString::fromLatin1(kCacheFileName));
    // The deployment settings the service works with are there but not taken: what
    // needs them names them with why, and so does the service to the person.
    if (!options.deployment.problem().isEmpty())
        notTaken(QStringLiteral("Deployment settings refused: %1").arg(options.deployment.problem()),
                 options.deployment.problem());
    // It names the broker every account's run of the folder sends its rounds to:
    // only a file of an account that run trusts with the folder, reached without
    // a link, is read. It holds the broker's login and password.
    const FolderRoot program = FolderRoot::open(options.programFolder);
    QString exposed;
    const RegularFile cache = RegularFile::readSecret(program, program.shown(QString::fromLatin1(kCacheFileName)),
                                                      QStringLiteral("its settings are not taken"), &exposed);
    // A missing file is the normal first run, so it goes straight to the server and nothing is
    // reported as refused.
    if (cache.status == RegularFile::Status::Missing) {
        askVelkarnConfig();
        return;
    }
    if (!exposed.isEmpty())
        Log::write(io::log::Warn, "Synchro settings hold secrets, and %1", text(exposed));
    if (!cache.isRead()) {
        // A cache that is there but unreadable must not leave the service unconfigured for good.
        Log::write(io::log::Warn, "Synchro settings refused (%1): asking the server for the configuration",
                   text(cache.failure));
        notTaken(QStringLiteral("Synchro settings refused: %1").arg(cache.failure), cache.failure);
        askVelkarnConfig();
        return;
    }
    // Example: a file whose validity is unset, or set to the epoch itself, counts as no cache, and
    // the server is asked instead.
    const ConfigDto cached(cache.bytes);
    if (!(cached.validity().isValid() && cached.validity().toMSecsSinceEpoch() > 0)) {
        askVelkarnConfig();
        return;
    }
    // The server is not asked again here. m_replied makes cannotConnectCause report that no valid
    // configuration exists.
    if (!accept(cached)) {
        Log::write(io::log::Warn, "Synchro Service configuration in %1 names no usable broker", text(cachePath));
        m_replied = true;
        postOutcome(false);
        return;
    }
    // Posted rather than emitted, so SynchroDiscoveryStep, which connects after construction,
    // still hears configured.
    postOutcome(true);
    initAndConnectClient();
}

// The reply is cut off first, so the finished and error signals that abort raises never reach a
// service already being destroyed.
SynchroService::~SynchroService() {
    if (m_configurationReply) {
        QObject::disconnect(m_configurationReply, nullptr, this, nullptr);
        m_configurationReply->abort();
        m_configurationReply->deleteLater();
        m_configurationReply = nullptr;
    }
    delete m_networkManager;
    m_networkManager = nullptr;
    if (m_client) {
        // Deleted at once rather than later: its worker thread must not outlive a
        // service whose thread may never turn its event loop again. The client
        // closes a live connection cleanly on its way out.
        QObject::disconnect(m_client, nullptr, this, nullptr);
        delete m_client;
        m_client = nullptr;
    }
    // The timer is stopped and cut off before it is deleted, so a pending timeout cannot reach the
    // service as it goes.
    QObject::disconnect(m_listTimer, &QTimer::timeout, this, &SynchroService::on_m_timer_timeout);
    m_listTimer->stop();
    delete m_listTimer;
    m_listTimer = nullptr;
}

// Example: the bare word "broker" parses as a path with no host and is refused, and so is an empty
// string.
bool SynchroService::isUsableBrokerUrl(const QString& url) {
    if (url.isEmpty())
        return false;
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

// On refusal the previous configuration and m_hasConfiguration stay as they were.
bool SynchroService::accept(const ConfigDto& configuration) {
    if (!isUsableBrokerUrl(configuration.mqttConfig().url()))
        return false;
    m_configuration = configuration;
    m_hasConfiguration = true;
    return true;
}

// Runs on the next turn of the event loop, after whatever code is running now, such as the
// constructor, has returned.
void SynchroService::postOutcome(bool configured) {
    QMetaObject::invokeMethod(
        this,
        [this, configured] {
            if (configured)
                emit this->configured();
            else
                emit noValidConfiguration();
        },
        Qt::QueuedConnection);
}

void SynchroService::askVelkarnConfig() {
    const SignedFormRequest configuration(m_options.deployment, DeploymentSettings::kConfigurationUrl,
                                          RequestSigner::Style::CapitalBearerLowerHex);
    // m_replied is set so that cannotConnectCause and the discovery's unavailable test treat this
    // as a final answer.
    if (!configuration.problem().isEmpty()) {
        // Without the server's address or the signing values there is nothing to ask: say so at once.
        Log::write(io::log::Err, "Request Sync Service configuration: %1", text(configuration.problem()));
        m_replied = true;
        postOutcome(false);
        return;
    }
    // A TLS problem is only logged: the request is still sent, and any handshake failure then
    // comes back as a reply error.
    if (!configuration.tlsProblem().isEmpty())
        Log::write(io::log::Err, "Request Sync Service configuration: %1", text(configuration.tlsProblem()));

    // The server identifies the machine by its UCID, percent-encoded so that a "+" or "&" cannot
    // split the form.
    const QByteArray form = "UCID=" + QUrl::toPercentEncoding(m_machineIdentifier);

    // Parented to the service and deleted explicitly in the destructor.
    m_networkManager = new QNetworkAccessManager(this);
    m_configurationReply = configuration.post(*m_networkManager, form);
    m_configurationWatchdog->watch(m_configurationReply, m_options.configurationTimeoutMs,
                                   m_options.configurationTimeoutMs);

    // Direct connections make the handlers run inside the reply's own emission, in the order the
    // reply emits: error first, then finished.
    connect(m_configurationReply, &QNetworkReply::errorOccurred, this, &SynchroService::onConfigurationError,
            Qt::DirectConnection);
    connect(m_configurationReply, &QNetworkReply::sslErrors, this, &SynchroService::onConfigurationSslErrors,
            Qt::DirectConnection);
    connect(m_configurationReply, &QNetworkReply::finished, this, &SynchroService::onConfigurationFinished,
            Qt::DirectConnection);
}

void SynchroService::onConfigurationError(QNetworkReply::NetworkError code) {
    m_configurationWatchdog->stop();
    Log::write(io::log::Warn, "Request Sync Service configuration: connection error");
    // The reason helps whoever reads the log; a cancel is the time-out, already logged.
    if (code != QNetworkReply::OperationCanceledError && m_configurationReply)
        Log::write(io::log::Warn, "Request Sync Service configuration: %1 (%2)",
                   text(m_configurationReply->errorString()), code);
}

void SynchroService::onConfigurationSslErrors(const QList<QSslError>& errors) {
    // Never ignored: the request fails with a handshake error after this.
    for (const QSslError& error : errors)
        Log::write(io::log::Warn, "Request Sync Service configuration: TLS error: %1", text(error.errorString()));
}

// Every end of the request, failed or not, counts as the server having replied.
void SynchroService::onConfigurationFinished() {
    m_configurationWatchdog->stop();
    m_replied = true;
    QNetworkReply* reply = m_configurationReply;
    if (!reply)
        return;
    // An aborted reply is closed: there is nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // deleteLater because this runs inside the reply's own finished signal; deleting it now would
    // destroy the sender while it is still emitting.
    reply->deleteLater();
    m_configurationReply = nullptr;

    // Example: an HTTP 403 with a JSON body logs "Server response: HTTP 403 (…bytes, fields:
    // error)". A refused connection has status 0 and no body, so it logs only "No valid response".
    if (failed) {
        if (!body.isEmpty() || status != 0)
            Log::write(io::log::Warn, "Server response: HTTP %1 (%2)", status, text(describeBody(body)));
        if (body.isEmpty())
            Log::write(io::log::Warn, "Request Sync Service configuration: No valid response");
        emit noValidConfiguration();
        return;
    }
    if (body.isEmpty()) {
        Log::write(io::log::Warn, "Request Sync Service configuration: No valid response");
        emit noValidConfiguration();
        return;
    }
    if (!accept(ConfigDto(body))) {
        // Announcing such a document as a configuration would send every caller to a broker that cannot exist.
        Log::write(io::log::Warn, "Request Sync Service configuration: the answer names no usable broker (HTTP %1, %2)",
                   status, text(describeBody(body)));
        emit noValidConfiguration();
        return;
    }
    Log::write(io::log::Normal, "Request Sync Service configuration: successful");
    // Emitted directly, because this runs from the event loop after listeners have connected. The
    // client is started only after they have heard it.
    emit configured();
    initAndConnectClient();
}

void SynchroService::onConfigurationTimeout() {
    // The watchdog aborts the reply right after this: its error and finished handlers then run.
    Log::write(io::log::Normal, "Request Sync Service configuration: Timeout");
}

// --- Broker connection and outgoing queue ------------------------------------

QString SynchroService::embeddedKeyStorePath() {
#ifdef TS_EMBEDDED_KEYSTORE
    // A resource compiled into a static library has to be registered explicitly before ":keystore"
    // can be opened.
    Q_INIT_RESOURCE(ts_keystore);
    return QStringLiteral(":keystore");
#else
    // An empty path makes getConfigurationSsl fail unless the deployment names a key store file.
    return QString();
#endif
}

// Every failure returns a null configuration. initAndConnectClient tests for exactly that and
// takes *problem as the cause.
QSslConfiguration SynchroService::getConfigurationSsl(QString* problem) const {
    const DeploymentSettings& deployment = m_options.deployment;
    // Each failure is logged in one line and handed to the caller as the cause.
    auto fail = [problem](const QString& cause) {
        Log::write(io::log::Err, "%1", text(cause));
        if (problem)
            *problem = cause;
        return QSslConfiguration();
    };
    const QString fileKey = QString::fromLatin1(DeploymentSettings::kKeyStoreFile);
    const QString passwordKey = QString::fromLatin1(DeploymentSettings::kKeyStorePassword);
    // The deployment's file wins over a key store embedded at build time.
    const QString path = deployment.contains(fileKey) ? deployment.path(fileKey) : embeddedKeyStorePath();
    // Example: a build without an embedded store, on a deployment that names no key store file.
    if (path.isEmpty())
        return fail(QStringLiteral("Synchro Service key store: %1").arg(deployment.missingText(fileKey)));
    if (!deployment.contains(passwordKey))
        return fail(QStringLiteral("Synchro Service key store: %1").arg(deployment.missingText(passwordKey)));
    // Every account's run would present the identity and trust the authorities it
    // holds: only a key store the program folder trusts is taken.
    const RegularFile keyStore = deployment.contains(fileKey)
                                     ? deployment.readSecretFile(fileKey, RegularFile::kSettingsMaxBytes)
                                     : RegularFile::read(path);
    if (!keyStore.isRead()) {
        const QString cause = QStringLiteral("Synchro Service key store: %1").arg(keyStore.failure);
        // One that is there and cannot be taken is the person's to mend; one not there, the deployment's.
        if (keyStore.status != RegularFile::Status::Missing)
            notTaken(cause, keyStore.failure);
        return fail(cause);
    }
    // importPkcs12 reads from a QIODevice, so the bytes already read are wrapped in a buffer
    // rather than reopened from disk.
    QBuffer file;
    file.setData(keyStore.bytes);
    file.open(QIODevice::ReadOnly);
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> authorities;
    if (!QSslCertificate::importPkcs12(&file, &key, &certificate, &authorities,
                                       deployment.value(passwordKey).toUtf8())) {
        // Legacy (RC2, 3DES) key stores do not load with OpenSSL 3: they must be made with its default (AES).
        return fail(
            QStringLiteral("Synchro Service key store: %1 is not a PKCS#12 file this password opens").arg(path));
    }
    // A fresh configuration has no authorities, so the broker's certificate is checked only
    // against those in the key store, and VerifyPeer makes that check mandatory.
    QSslConfiguration configuration;
    configuration.setCaCertificates(authorities);
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

QString SynchroService::getPathToSend(const QString& id) const {
    // Example: client 42 and id ABC give "tesl/42/hubtesl/ABC".
    return QStringLiteral("tesl/%1/hubtesl/%2").arg(m_configuration.clientConfig().idClient()).arg(id);
}

QString SynchroService::replyTopic() const {
    // The same parts as the send path, in the opposite order, e.g. "hubtesl/42/tesl/<machine>".
    return QStringLiteral("hubtesl/%1/tesl/%2").arg(m_configuration.clientConfig().idClient()).arg(m_machineIdentifier);
}

void SynchroService::initAndConnectClient() {
    // Only one client is ever created, however many times a configuration arrives.
    if (m_client)
        return;
    const QUrl url(m_configuration.mqttConfig().url(), QUrl::TolerantMode);
    QString problem;
    const QSslConfiguration tls = getConfigurationSsl(&problem);
    if (tls.isNull()) {
        // Kept so that cannotConnectCause reports it. The discovery step turns both signals into
        // lost, so a waiting discovery ends.
        m_refusal = problem;
        // Posted: this may run inside the constructor, before anyone listens.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit cannotConnect(m_refusal);
                emit connectionLost();
            },
            Qt::QueuedConnection);
        return;
    }
    const QString host = url.host(QUrl::FullyDecoded);
    // Example: a URL with ":8883" uses 8883, while a URL without a port gets -1 and so
    // kDefaultBrokerPort.
    const int port = url.port(-1);
    // Has no parent: the destructor deletes it directly.
    m_client = new QMQTT::Client(host, port < 0 ? kDefaultBrokerPort : static_cast<quint16>(port), tls, false, nullptr);
    m_client->setUsername(m_configuration.mqttConfig().login());
    m_client->setPassword(m_configuration.mqttConfig().password());
    m_client->setKeepAlive(static_cast<quint16>(m_options.keepAliveSeconds));
    // Each reconnection the client makes on its own still passes through disconnected and error
    // and is counted by countFailure.
    m_client->setAutoReconnect(true);
    m_client->setAutoReconnectInterval(m_options.reconnectIntervalMs);
    // The broker may keep the subscription and the replies of a link lost for a while.
    m_client->setCleanSession(false);

    connect(m_client, &QMQTT::Client::connected, this, &SynchroService::connected);
    connect(m_client, &QMQTT::Client::disconnected, this, &SynchroService::disconnected);
    connect(m_client, &QMQTT::Client::error, this, &SynchroService::error);
    connect(m_client, &QMQTT::Client::refused, this, &SynchroService::onRefused);
    connect(m_client, &QMQTT::Client::received, this, &SynchroService::messageReceived);

    // A new client starts with a clean count, the same as a successful connection.
    m_failureCount = 0;
    Log::write(io::log::Normal, "Synchro Service: connecting to %1:%2 for client %3", text(m_client->host()),
               m_client->port(), m_configuration.clientConfig().idClient());
    m_client->connectToHost();
}

bool SynchroService::isConnected() const {
    return m_client && m_client->isConnectedToHost();
}

void SynchroService::disconnect() {
    if (isConnected())
        m_client->disconnectFromHost();
}

QString SynchroService::cannotConnectCause() const {
    // A refusal or a secret that could not be read comes first, because it names the cause.
    // Example: a server answer with no usable broker and nothing refused gives the plain text.
    const QString problem = roadProblem();
    if (!problem.isEmpty())
        return problem;
    if (m_replied && !m_hasConfiguration)
        return QStringLiteral("no valid synchro configuration");
    return QString();
}

QString SynchroService::roadProblem() const {
    // The broker's refusal outranks everything else. Secret failures are joined, e.g. "A; and B".
    if (!m_refusal.isEmpty())
        return m_refusal;
    // A site without remote handhelds has no configuration and hears nothing of
    // it; one whose secrets this run could not take hears which, and why.
    if (m_replied && !m_hasConfiguration && !m_secretsNotTaken.isEmpty())
        return QStringLiteral("no valid synchro configuration: %1")
            .arg(m_secretsNotTaken.join(QStringLiteral("; and ")));
    return QString();
}

void SynchroService::notTaken(const QString& line, const QString& failure) const {
    // Identical failures are kept once. This is a const method that changes m_secretsNotTaken,
    // which the const getConfigurationSsl calls through it, so that member must be mutable.
    if (!m_secretsNotTaken.contains(failure))
        m_secretsNotTaken << failure;
    DeploymentSettings::tellOnce(line);
}

void SynchroService::onRefused(const QString& cause) {
    // The first refusal is kept and announced once; refusals repeated by auto-reconnect stay
    // silent until connected() clears it.
    if (!m_refusal.isEmpty())
        return;
    m_refusal = cause;
    emit cannotConnect(cause);
}

void SynchroService::connected() {
    m_failureCount = 0;
    Log::write(io::log::Normal, "Connected to Synchro Service");
    // A connection proves the settings good: a refusal seen before was passing.
    m_refusal.clear();
    // m_linkDown is set only by disconnected(), so the first connection never emits linkRestored.
    if (m_linkDown) {
        m_linkDown = false;
        const bool kept = m_client && m_client->sessionPresent();
        Log::write(io::log::Normal,
                   kept ? "Synchro Service: the broker kept the session across the lost link"
                        : "Synchro Service: the broker lost the session: replies sent meanwhile are lost");
        emit linkRestored(kept);
    }
    // Subscribed again on every connection, including each automatic reconnection, at QoS 2.
    m_client->subscribe(replyTopic(), 2);
    // connected() runs again after each reconnect; UniqueConnection stops a second link from
    // sending each new message more than once. Before the first connection nothing is linked, so
    // queued messages wait until the next line.
    connect(this, &SynchroService::newMessageToPublish, this, &SynchroService::sendPendingMessages,
            Qt::UniqueConnection);
    if (!m_queue.isEmpty())
        sendPendingMessages();
}

void SynchroService::sendPendingMessages() {
    // Only while connected: what is queued meanwhile goes out with the next connected().
    while (isConnected() && !m_queue.isEmpty()) {
        const QByteArray message = m_queue.takeFirst();
        // The target is always this machine's own send topic; the device a request concerns
        // travels inside its JSON.
        const QString topic = getPathToSend(m_machineIdentifier);
        // A failed publish is not put back in the queue. Messages go at QoS 2 and are not
        // retained.
        if (m_client->publish(QMQTT::Message(0, topic, message, 2, false, false)) == 0)
            Log::write(io::log::Warn, "Synchro Service: publish on %1 failed, message dropped", text(topic));
    }
}

bool SynchroService::countFailure() {
    // Disconnects and errors share the count. Example: the first and second failures return false,
    // and the third detaches the client.
    ++m_failureCount;
    if (m_failureCount <= 2)
        return false;
    // Detached: its own reconnection goes on unheard until the service goes.
    QObject::disconnect(m_client, nullptr, this, nullptr);
    m_detached = true;
    return true;
}

void SynchroService::disconnected() {
    Log::write(io::log::Warn, "Disconnected from Synchro Service");
    // Marks that the next connected() has to report whether the broker kept the session.
    m_linkDown = true;
    emit linkLost();
    if (countFailure())
        emit connectionLost();
}

void SynchroService::error(QMQTT::ClientError error) {
    // The client error is logged as its numeric value.
    Log::write(io::log::Warn, "Get error from Sync Service: %1", static_cast<int>(error));
    if (countFailure())
        emit connectionError();
}

// --- Incoming messages --------------------------------------------------------

bool SynchroService::isListPending() const {
    // True from the moment a list request is queued until an answer, an ERROR or the timeout.
    return m_listTimer && m_listTimer->isActive();
}

const QHash<QString, SynchroService::Relay>& SynchroService::replyRelays() {
    // Built once, on first use. The three DOWNLOAD…RESPONSE words and DOWNLOADAMRKEY share
    // downloadReceived, so only replyReceived's type word tells them apart.
    static const QHash<QString, Relay> relays{
        {QStringLiteral("LISTROUNDRESPONSE"), &SynchroService::listRoundReceived},
        {QStringLiteral("UPLOADROUNDRESPONSE"), &SynchroService::uploadRoundReceived},
        {QStringLiteral("DOWNLOADROUNDRESPONSE"), &SynchroService::downloadRoundReceived},
        {QStringLiteral("REMOVEROUNDRESPONSE"), &SynchroService::removeRoundReceived},
        {QStringLiteral("CLOSEDEVICERESPONSE"), &SynchroService::closeDeviceReceived},
        {QStringLiteral("DOWNLOADMARKRESPONSE"), &SynchroService::downloadReceived},
        {QStringLiteral("DOWNLOADMESSAGERESPONSE"), &SynchroService::downloadReceived},
        {QStringLiteral("DOWNLOADPARAMETERSRESPONSE"), &SynchroService::downloadReceived},
        // The radio-key load is answered with its own word.
        {QStringLiteral("DOWNLOADAMRKEY"), &SynchroService::downloadReceived},
        {QStringLiteral("UPLOADPARAMETERSRESPONSE"), &SynchroService::uploadParametersReceived},
    };
    return relays;
}

void SynchroService::messageReceived(const QMQTT::Message& message) {
    // The size cap applies to the inflated text, not to the payload as received.
    const PayloadInflater::Result inflated = PayloadInflater::inflate(message.payload(), m_options.maxReplyBytes);
    if (!inflated.ok) {
        const QString cause = QStringLiteral("a reply of %1 bytes could not be read (%2)")
                                  .arg(message.payload().size())
                                  .arg(inflated.error);
        Log::write(io::log::Warn, "Synchro Service: message on %1 dropped: %2", text(message.topic()), text(cause));
        emit replyDropped(cause);
        return;
    }
    // A cut stream inflates to a prefix of the text: what is not a whole JSON document is no reply.
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(inflated.text, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
        const QString cause =
            QStringLiteral("a reply of %1 bytes could not be read (%2)")
                .arg(message.payload().size())
                .arg(
                    parsed.error != QJsonParseError::NoError
                        ? QStringLiteral("truncated or not JSON: %1 at %2").arg(parsed.errorString()).arg(parsed.offset)
                        : QStringLiteral("not a JSON object"));
        Log::write(io::log::Warn, "Synchro Service: message on %1 dropped: %2", text(message.topic()), text(cause));
        emit replyDropped(cause);
        return;
    }
    SimpleCommand envelope;
    // The envelope supplies the type word that picks the signal, and the content that is logged.
    envelope.read(document.object());
    const QString type = envelope.type();
    Log::write(io::log::Debug, "Command received: %1[%2]", text(type),
               QJsonDocument(envelope.content()).toJson(QJsonDocument::Compact).toStdString());

    if (type == QLatin1String("LISTDEVICERESPONSE")) {
        // A late list answer is dropped completely: it does not reach replyReceived either.
        if (m_listTimedOut) {
            Log::write(io::log::Warn, "List device received but timeout is reached");
            return;
        }
        // Only the answer (or an ERROR) ends the wait for a list: other replies must not.
        m_listTimer->stop();
        emit listDeviceReceived(ListDeviceResponseDto(envelope).listDevices());
    } else if (type == QLatin1String("ERROR")) {
        // An ERROR ends the wait for a list whatever request it answers, and its text goes to
        // SynchroDiscoveryStep as failedWith.
        m_listTimer->stop();
        emit errorReceived(inflated.text);
    } else if (const Relay relay = replyRelays().value(type, nullptr)) {
        emit(this->*relay)(inflated.text);
    }
    // Every reply that was read and not dropped as late also goes out here with its type word,
    // including those already relayed above.
    emit replyReceived(type, inflated.text);
}

void SynchroService::on_m_timer_timeout() {
    Log::write(io::log::Warn, "Synchro Service: request timeout");
    // Stays set until the next list request, so any list answer arriving before then is ignored.
    m_listTimedOut = true;
    emit requestTimeout();
}

// --- Message generation -------------------------------------------------------

void SynchroService::queue(const QByteArray& message) {
    // Sent at once only if connected() has already linked the signal; otherwise the message waits
    // for the next connection.
    m_queue.append(message);
    emit newMessageToPublish();
}

QString SynchroService::currentMachineIdentifier() const {
    // Unlike m_machineIdentifier, this is worked out again on each call.
    if (!m_options.machineIdentifier.isEmpty())
        return m_options.machineIdentifier;
    return QString::fromUtf8(UCIDGenerator::createUCIDGenerator()->getUCIDString().c_str());
}

void SynchroService::queueListRequest(bool launch, const QString& token, const QStringList& localSerials,
                                      const QStringList& chosenSerials) {
    const QString machine = currentMachineIdentifier();
    const QList<SiteDto> sites = m_configuration.clientConfig().listSites();
    // Example: sites 12 and 15 send 12; no site sends 0, with a warning.
    int site = 0;
    if (sites.isEmpty())
        Log::write(io::log::Warn, "Synchro Service configuration lists no site: site 0 is sent");
    else
        site = sites.first().idSite();
    ListDeviceRequest request(QString::fromLatin1(kListDeviceWord), m_configuration.clientConfig().idClient(), site,
                              machine, token, localSerials, launch, QCoreApplication::applicationVersion(),
                              chosenSerials);
    Log::write(io::log::Debug, launch ? "Generate ListDevice: %1" : "Generate CallDevice: %1",
               text(getPathToSend(machine)));
    // Appended directly, not through queue(), so the flag and the timer are reset before the
    // signal can publish.
    m_queue.append(request.toJson());
    m_listTimedOut = false;
    // The timer starts at queuing, so time spent waiting for a connection counts against
    // listTimeoutMs. A new request restarts a running timer with a fresh deadline.
    m_listTimer->start(m_options.listTimeoutMs);
    emit newMessageToPublish();
}

void SynchroService::generateListDevice(const QString& token, const QStringList& localSerials,
                                        const QStringList& chosenSerials) {
    // launch set: a list request that also carries the serials the caller chose.
    queueListRequest(true, token, localSerials, chosenSerials);
}

void SynchroService::generateListDevice(const QString& token, const QStringList& localSerials) {
    queueListRequest(true, token, localSerials, QStringList());
}

void SynchroService::generateCallDevice(const QString& token, const QStringList& localSerials) {
    // launch cleared: a call request that carries no chosen serials.
    queueListRequest(false, token, localSerials, QStringList());
}

void SynchroService::generateCloseDevice(QString& deviceId) {
    // Like the builders below, this wraps one request in its DTO and queues the JSON; its reply
    // arrives through the relay table.
    queue(CloseDeviceDto(QStringLiteral("CLOSEDEVICE"), deviceId).toJson());
}

void SynchroService::generateDownloadRound(QString& deviceId, const QString& quarn, int encoding,
                                           QList<QString> roundCodes) {
    queue(DownloadRoundRequestDto(QStringLiteral("DOWNLOADROUND"), deviceId, quarn, encoding, roundCodes).toJson());
}

void SynchroService::generateListRound(QString& deviceId) {
    queue(ListRoundRequestDto(QStringLiteral("LISTROUND"), deviceId).toJson());
}

void SynchroService::generateRemoveRound(QString& deviceId, QList<QString> roundCodes) {
    queue(RemoveRoundDto(QStringLiteral("REMOVEROUND"), deviceId, roundCodes).toJson());
}

void SynchroService::generateUploadRound(QString& deviceId, QList<QString> roundCodes, int encoding) {
    queue(UploadRoundRequestDto(QStringLiteral("UPLOADROUND"), deviceId, roundCodes, encoding).toJson());
}

void SynchroService::generateDownloadTag(QString type, QString& deviceId, const QString& quarn, int encoding) {
    // The command word comes from the caller, so which reply comes back depends on that word.
    queue(DownloadTagRequestDto(type, deviceId, quarn, encoding).toJson());
}

void SynchroService::generateUploadParametersDto(QString type, QString& deviceId, int encoding) {
    queue(UploadParametersRequestDto(type, deviceId, encoding).toJson());
}

void SynchroService::generateDeviceLightDto(QString type, QString& deviceId) {
    queue(DeviceLightDto(type, deviceId).toJson());
}

void SynchroService::generateType(QString type) {
    // A command made of its word alone, with empty content.
    queue(SimpleCommand(type, QJsonObject()).toJson());
}
