#pragma once

#include <QSslConfiguration>
#include <QString>

// The TLS settings of the requests to the maker's server: Qt's defaults, whose
// certificate authorities are the system's, plus those of an optional extra CA
// file (PEM) named by the deployment. This is how private deployments and tests
// trust their own authority; certificate errors are never ignored.
class SslConfigurationFactory {
public:
    // With an empty `extraCaFile`, the defaults. A file that cannot be read or holds
    // no certificate leaves the system's authorities only and says why in `error`.
    static QSslConfiguration withExtraCa(const QString& extraCaFile, QString* error = nullptr);
};
