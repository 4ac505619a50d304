#include "SynchroService.h"

#include "SslConfigurationFactory.h"

#include "ProgramFolder.h"
#include "RequestSigner.h"
#include "log.h"

#include <UCIDGenerator.h>

#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrl>

namespace {
using Log = io::log::writer<SynchroService>;

std::string text(const QString& value) {
    return value.toStdString();
}
} // namespace

const char* const SynchroService::kCacheFileName = "synchro_settings.ini";

SynchroService::SynchroService() : SynchroService(SynchroServiceOptions::forProgramFolder(programFolder())) {}

SynchroService::SynchroService(const SynchroServiceOptions& options) : QObject(nullptr), m_options(options) {
    qRegisterMetaType<DeviceWithStatusDto>("DeviceWithStatusDto");
    qRegisterMetaType<QList<DeviceWithStatusDto>>("QList<DeviceWithStatusDto>");

    m_machineIdentifier = !options.machineIdentifier.isEmpty()
                              ? options.machineIdentifier
                              : QString::fromUtf8(UCIDGenerator::createUCIDGenerator()->getUCIDString().c_str());

    const QString cachePath = QDir(options.programFolder).filePath(QString::fromLatin1(kCacheFileName));
    if (!QFile::exists(cachePath)) {
        askVelkarnConfig();
        return;
    }
    QFile cache(cachePath);
    if (!cache.open(QIODevice::ReadOnly)) {
        // A cache that is there but unreadable must not leave the service unconfigured for good.
        Log::write(io::log::Warn, "Cannot read %1: asking the server for the configuration", text(cachePath));
        askVelkarnConfig();
        return;
    }
    const ConfigDto cached(cache.readAll());
    if (!(cached.validity().isValid() && cached.validity().toMSecsSinceEpoch() > 0)) {
        askVelkarnConfig();
        return;
    }
    if (!accept(cached)) {
        Log::write(io::log::Warn, "Synchro Service configuration in %1 names no usable broker", text(cachePath));
        m_replied = true;
        postOutcome(false);
        return;
    }
    postOutcome(true);
    initAndConnectClient();
}

SynchroService::~SynchroService() {
    if (m_configurationReply) {
        QObject::disconnect(m_configurationReply, nullptr, this, nullptr);
        m_configurationReply->abort();
        m_configurationReply->deleteLater();
        m_configurationReply = nullptr;
    }
    delete m_networkManager;
    m_networkManager = nullptr;
    m_configurationTimer.stop();
}

bool SynchroService::isUsableBrokerUrl(const QString& url) {
    if (url.isEmpty())
        return false;
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

bool SynchroService::accept(const ConfigDto& configuration) {
    if (!isUsableBrokerUrl(configuration.mqttConfig().url()))
        return false;
    m_configuration = configuration;
    m_hasConfiguration = true;
    return true;
}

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
    const DeploymentSettings& deployment = m_options.deployment;
    QString missing;
    const std::optional<RequestSigner> signer = RequestSigner::fromSettings(deployment, &missing);
    const QString urlKey = QString::fromLatin1(DeploymentSettings::kConfigurationUrl);
    if (signer && !deployment.contains(urlKey))
        missing = deployment.missingText(urlKey);
    const QUrl url(deployment.value(urlKey), QUrl::TolerantMode);
    if (missing.isEmpty() && (!url.isValid() || url.scheme() != QLatin1String("https")))
        missing = QStringLiteral("deployment setting \"%1\" is not an HTTPS URL (%2)").arg(urlKey, deployment.source());
    if (!missing.isEmpty()) {
        // Without the server's address or the signing values there is nothing to ask: say so at once.
        Log::write(io::log::Err, "Request Sync Service configuration: %1", text(missing));
        m_replied = true;
        postOutcome(false);
        return;
    }

    QString caProblem;
    const QSslConfiguration tls = SslConfigurationFactory::withExtraCa(
        deployment.path(QString::fromLatin1(DeploymentSettings::kExtraCaFile)), &caProblem);
    if (!caProblem.isEmpty())
        Log::write(io::log::Err, "Request Sync Service configuration: %1", text(caProblem));

    QNetworkRequest request(url);
    request.setRawHeader(RequestSigner::kHeaderName, signer->headerValue(RequestSigner::Style::CapitalBearerLowerHex));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setSslConfiguration(tls);
    // Redirects are followed, never from HTTPS down to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    const QByteArray form = "UCID=" + QUrl::toPercentEncoding(m_machineIdentifier);

    m_networkManager = new QNetworkAccessManager(this);
    m_configurationReply = m_networkManager->post(request, form);
    m_configurationTimer.start(m_options.configurationTimeoutMs, this);

    connect(m_configurationReply, &QNetworkReply::errorOccurred, this, &SynchroService::onConfigurationError,
            Qt::DirectConnection);
    connect(m_configurationReply, &QNetworkReply::sslErrors, this, &SynchroService::onConfigurationSslErrors,
            Qt::DirectConnection);
    connect(m_configurationReply, &QNetworkReply::finished, this, &SynchroService::onConfigurationFinished,
            Qt::DirectConnection);
}

void SynchroService::onConfigurationError(QNetworkReply::NetworkError code) {
    m_configurationTimer.stop();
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

void SynchroService::onConfigurationFinished() {
    m_configurationTimer.stop();
    m_replied = true;
    QNetworkReply* reply = m_configurationReply;
    if (!reply)
        return;
    // An aborted reply is closed: there is nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const bool failed = reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    m_configurationReply = nullptr;

    if (failed) {
        if (!body.isEmpty())
            Log::write(io::log::Warn, "Server response: %1", body.toStdString());
        else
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
        Log::write(io::log::Warn, "Request Sync Service configuration: the answer names no usable broker");
        emit noValidConfiguration();
        return;
    }
    Log::write(io::log::Normal, "Request Sync Service configuration: successful");
    emit configured();
    initAndConnectClient();
}

void SynchroService::timerEvent(QTimerEvent* event) {
    if (!m_configurationTimer.isActive() || event->timerId() != m_configurationTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    Log::write(io::log::Normal, "Request Sync Service configuration: Timeout");
    // The cancelled reply reports its error and finishes inside abort(): both handlers run here.
    if (m_configurationReply && m_configurationReply->isRunning())
        m_configurationReply->abort();
    m_configurationTimer.stop();
}

void SynchroService::initAndConnectClient() {
    // The broker client attaches here; until it does, the configuration is only held.
    Log::write(io::log::Normal, "Synchro Service: configured for client %1", m_configuration.clientConfig().idClient());
}

void SynchroService::disconnect() {}

void SynchroService::generateListDevice(const QString& token, const QStringList& localSerials,
                                        const QStringList& chosenSerials) {
    Q_UNUSED(token)
    Q_UNUSED(localSerials)
    Q_UNUSED(chosenSerials)
    Log::write(io::log::Warn, "No broker connection: list device request dropped");
}

void SynchroService::generateListDevice(const QString& token, const QStringList& localSerials) {
    generateListDevice(token, localSerials, QStringList());
}

void SynchroService::generateCallDevice(const QString& token, const QStringList& localSerials) {
    generateListDevice(token, localSerials, QStringList());
}
