#pragma once

#include <QSslConfiguration>
#include <QString>

class DeploymentSettings;

// The TLS settings of the requests to the maker's server: Qt's defaults, whose
// certificate authorities are the system's, plus those of an optional extra CA
// file (PEM) named by the deployment. This is how private deployments and tests
// trust their own authority; certificate errors are never ignored.
class SslConfigurationFactory {
public:
    // With the extra CA file the deployment `settings` name ("tls/extra_ca_file"),
    // read only when the program folder trusts it (DeploymentSettings::readFile):
    // every account's run would trust whatever server it vouches for. One it
    // refuses gives no trust, and `refusal` names it, whose it is or who may
    // write it, and who mends it; the caller makes no request then. Without one,
    // the defaults; one that cannot be read or holds no certificate leaves the
    // system's authorities only and says why in `error`.
    static QSslConfiguration withExtraCa(const DeploymentSettings& settings, QString* error = nullptr,
                                         QString* refusal = nullptr);
};
