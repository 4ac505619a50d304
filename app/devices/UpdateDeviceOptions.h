#pragma once

#include "DeploymentSettings.h"

#include <QString>
#include <QThread>

#include <functional>

// What the application update takes from its surroundings, gathered so that tests
// can point it at their own server, shorten its limits and replace its waits.
struct UpdateDeviceOptions {
    static constexpr int kDefaultInstallTimeoutMs = 300000;

    // The catalogue URL, the file root, the signing values, the extra CA file.
    DeploymentSettings deployment;
    // Each debug-bridge command of the update but the pushes and installations.
    int commandTimeoutMs = 10000;
    // One driver push or one package installation; large packages take minutes.
    int installTimeoutMs = kDefaultInstallTimeoutMs;
    int catalogTimeoutMs = 10000;
    // A download that receives nothing for this long fails.
    int downloadStallMs = 60000;
    // The waits for the handheld application's windows; the thread's event loop does not run meanwhile.
    std::function<void(int ms)> sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

    // The production set-up: the program folder's deployment settings, whose
    // "update/install_timeout_s" may lengthen or shorten the installation bound.
    static UpdateDeviceOptions forProgramFolder(const QString& folder) {
        UpdateDeviceOptions options;
        options.deployment = DeploymentSettings::forProgramFolder(folder);
        bool ok = false;
        const int seconds =
            options.deployment.value(QString::fromLatin1(DeploymentSettings::kInstallTimeout)).toInt(&ok);
        if (ok && seconds > 0 && seconds <= 24 * 3600)
            options.installTimeoutMs = seconds * 1000;
        return options;
    }
};
