#include "SelfUpdateOptions.h"

#include "DeploymentSettings.h"
#include "ProjectVersion.h"
#include "RequestSigner.h"
#include "SslConfigurationFactory.h"

#include <QFileInfo>

#include <optional>

QString SelfUpdateOptions::versionField(const QString& version) {
    return version.split('.').mid(0, 3).join('.');
}

QString SelfUpdateOptions::builtVersion() {
    return QString::fromLatin1(ProjectVersion::kText);
}

SelfUpdateOptions SelfUpdateOptions::forWorkFolder(const QString& workFolder) {
    SelfUpdateOptions options;
    options.workFolder = workFolder;
    options.programFolder = QFileInfo(workFolder).absolutePath();
    options.version = versionField(builtVersion());

    const DeploymentSettings settings = DeploymentSettings::forProgramFolder(options.programFolder);
    const std::optional<RequestSigner> signer = RequestSigner::fromSettings(settings, &options.problem);
    const QString urlKey = QString::fromLatin1(DeploymentSettings::kSelfUpdateUrl);
    if (signer && !settings.contains(urlKey))
        options.problem = settings.missingText(urlKey);
    options.versionUrl = QUrl(settings.value(urlKey), QUrl::StrictMode);
    if (options.problem.isEmpty() && (!options.versionUrl.isValid() || options.versionUrl.scheme() != "https" ||
                                      options.versionUrl.host().isEmpty()))
        options.problem =
            QStringLiteral("deployment setting \"%1\" is not an HTTPS URL (%2)").arg(urlKey, settings.source());
    if (signer)
        options.authorization = signer->headerValue(RequestSigner::Style::LowerBearerUpperHex);
    options.tls = SslConfigurationFactory::withExtraCa(
        settings.path(QString::fromLatin1(DeploymentSettings::kExtraCaFile)), &options.tlsProblem);
    return options;
}
