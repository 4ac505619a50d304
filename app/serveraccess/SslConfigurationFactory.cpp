#include "SslConfigurationFactory.h"

#include <QFile>
#include <QSslCertificate>

QSslConfiguration SslConfigurationFactory::withExtraCa(const QString& extraCaFile, QString* error) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (extraCaFile.isEmpty())
        return configuration;
    QFile file(extraCaFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the extra CA file %1: %2").arg(extraCaFile, file.errorString());
        return configuration;
    }
    const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty()) {
        if (error)
            *error = QStringLiteral("the extra CA file %1 holds no PEM certificate").arg(extraCaFile);
        return configuration;
    }
    QList<QSslCertificate> authorities = configuration.caCertificates();
    authorities += extra;
    configuration.setCaCertificates(authorities);
    return configuration;
}
