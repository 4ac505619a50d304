#include "DeploymentToolsSecrets.h"

#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#include "ToolsController.h"
#include "log.h"

// Logged under the secrets' own tag, as the tools window's readers know it.
using Log = io::log::writer<ToolsSecrets>;

ToolsSecrets DeploymentToolsSecrets::read(const DeploymentSettings& settings) {
    ToolsSecrets secrets;
    // Settings that are there and not taken are no missing configuration: the
    // person hears which file, why and the mend, here and in the tools window.
    secrets.unread = settings.problem();
    if (!secrets.unread.isEmpty())
        DeploymentSettings::tellOnce(QStringLiteral("Deployment settings refused: %1").arg(secrets.unread));
    if (settings.contains(DeploymentSettings::kToolsSalt))
        secrets.salt = settings.value(DeploymentSettings::kToolsSalt);
    else
        Log::write(io::log::Warn, settings.missingText(DeploymentSettings::kToolsSalt).toStdString());
    if (!settings.contains(DeploymentSettings::kToolsPasswordHash))
        Log::write(io::log::Warn, settings.missingText(DeploymentSettings::kToolsPasswordHash).toStdString());
    else if (!secrets.setStoredPassword(settings.value(DeploymentSettings::kToolsPasswordHash)))
        Log::write(io::log::Err, "%1 is not a stored password (pbkdf2-sha256$<iterations>$<salt>$<hash>): ignored",
                   std::string(DeploymentSettings::kToolsPasswordHash));
    return secrets;
}

void DeploymentToolsSecrets::install() {
    ToolsController::setSecretsSource([] { return read(DeploymentSettings::forProgramFolder(programFolder())); });
}
