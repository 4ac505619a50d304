#pragma once

#include "DeploymentSettings.h"

#include <QString>

// What a SynchroService needs from its surroundings, gathered so that tests can
// point it at their own program folder, deployment values, machine identifier
// and a short configuration guard.
struct SynchroServiceOptions {
    // Where "synchro_settings.ini" is looked for.
    QString programFolder;
    // The maker's server address, the signing key and text, the extra CA file.
    DeploymentSettings deployment;
    // The guard of the configuration request.
    int configurationTimeoutMs = 10000;
    // Empty: the machine's own identifier.
    QString machineIdentifier;

    // The production set-up for a program folder: its deployment settings, the 10-second guard.
    static SynchroServiceOptions forProgramFolder(const QString& folder) {
        SynchroServiceOptions options;
        options.programFolder = folder;
        options.deployment = DeploymentSettings::forProgramFolder(folder);
        return options;
    }
};
