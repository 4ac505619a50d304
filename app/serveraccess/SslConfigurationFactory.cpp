/*
 * Builds the TLS configuration from Qt's defaults, adding the PEM authorities of the deployment's
 * extra CA file. When no file is named, the defaults come back with no message. A file the trust
 * check marks as not trusted or not regular sets `refusal`; one that cannot be read, or holds no
 * certificate, sets `error`. Each of these returns the defaults, and only a readable file with at
 * least one PEM certificate adds authorities.
 */
#include "SslConfigurationFactory.h"

#include "DeploymentSettings.h"
#include "RegularFile.h"

#include <QSslCertificate>

namespace {
// The defaults with the authorities `pem` holds (of `path`) added; `error` says
// when it holds none.
QSslConfiguration adding(const QByteArray& pem, const QString& path, QString* error) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = QSslCertificate::fromData(pem, QSsl::Pem);
    if (extra.isEmpty()) {
        if (error)
            *error = QStringLiteral("the extra CA file %1 holds no PEM certificate").arg(path);
        return configuration;
    }
    // The extra ones are appended to the defaults' list, so the system's authorities keep vouching
    // as before.
    QList<QSslCertificate> authorities = configuration.caCertificates();
    authorities += extra;
    configuration.setCaCertificates(authorities);
    return configuration;
}
} // namespace

QSslConfiguration SslConfigurationFactory::withExtraCa(const DeploymentSettings& settings, QString* error,
                                                       QString* refusal) {
    const QString key = QString::fromLatin1(DeploymentSettings::kExtraCaFile);
    if (!settings.contains(key))
        return QSslConfiguration::defaultConfiguration();
    const QString path = settings.path(key);
    // The read is capped at kSettingsMaxBytes, so a very large file does not come back as read.
    const RegularFile file = settings.readFile(key, RegularFile::kSettingsMaxBytes);
    if (file.status == RegularFile::Status::NotTrusted || file.status == RegularFile::Status::NotRegular) {
        if (refusal)
            *refusal = QStringLiteral("the extra CA file is refused: %1").arg(file.failure);
        return QSslConfiguration::defaultConfiguration();
    }
    if (!file.isRead()) {
        if (error)
            *error = QStringLiteral("cannot read the extra CA file: %1").arg(file.failure);
        return QSslConfiguration::defaultConfiguration();
    }
    return adding(file.bytes, path, error);
}
