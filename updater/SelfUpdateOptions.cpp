/*
 * Builds the options of one update run from the hand-over and program folders. The version
 * request's address, signature, TLS settings and any problem come from the program folder's
 * deployment settings.
 */
#include "SelfUpdateOptions.h"

#include "DeploymentSettings.h"
#include "ProjectVersion.h"
#include "SignedFormRequest.h"

#include <QFileInfo>

QString SelfUpdateOptions::versionField(const QString& version) {
    return version.split('.').mid(0, 3).join('.');
}

QString SelfUpdateOptions::builtVersion() {
    return QString::fromLatin1(ProjectVersion::kText);
}

SelfUpdateOptions SelfUpdateOptions::forHandOver(const QString& workFolder, const QString& programFolder) {
    SelfUpdateOptions options;
    options.workFolder = workFolder;
    options.programFolder = programFolder;
    options.version = versionField(builtVersion());

    const DeploymentSettings settings = DeploymentSettings::forProgramFolder(options.programFolder);
    const SignedFormRequest versionRequest(settings, DeploymentSettings::kSelfUpdateUrl,
                                           RequestSigner::Style::LowerBearerUpperHex);
    // A non-empty problem makes start() log it and stop before anything is sent.
    options.problem = versionRequest.problem();
    options.versionUrl = versionRequest.url();
    options.authorization = versionRequest.authorization();
    options.tls = versionRequest.tls();
    options.tlsProblem = versionRequest.tlsProblem();
    return options;
}
