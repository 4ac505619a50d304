#include "SelfUpdateOptions.h"

#include "DeploymentSettings.h"
#include "SignedFormRequest.h"

#include <QFileInfo>

#ifndef TS_UPDATER_VERSION
#error "TS_UPDATER_VERSION must come from the project's version"
#endif

QString SelfUpdateOptions::versionField(const QString& version) {
    return version.split('.').mid(0, 3).join('.');
}

QString SelfUpdateOptions::builtVersion() {
    return QStringLiteral(TS_UPDATER_VERSION);
}

SelfUpdateOptions SelfUpdateOptions::forWorkFolder(const QString& workFolder) {
    SelfUpdateOptions options;
    options.workFolder = workFolder;
    options.programFolder = QFileInfo(workFolder).absolutePath();
    options.version = versionField(builtVersion());

    const DeploymentSettings settings = DeploymentSettings::forProgramFolder(options.programFolder);
    const SignedFormRequest versionRequest(settings, DeploymentSettings::kSelfUpdateUrl,
                                           RequestSigner::Style::LowerBearerUpperHex);
    options.problem = versionRequest.problem();
    options.versionUrl = versionRequest.url();
    options.authorization = versionRequest.authorization();
    options.tls = versionRequest.tls();
    options.tlsProblem = versionRequest.tlsProblem();
    return options;
}
