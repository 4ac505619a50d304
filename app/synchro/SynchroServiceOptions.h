#pragma once

#include "DeploymentSettings.h"
#include "ProgramFolderLock.h"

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
    // The wait for the hub's list of handhelds.
    int listTimeoutMs = 30000;
    // How long a remote command waits for the hub's answer to one request; the
    // deployment can change it ("broker/request_timeout_seconds").
    int requestTimeoutMs = kDefaultRequestTimeoutMs;
    // The broker client's reconnection interval and keep-alive.
    int reconnectIntervalMs = 2000;
    int keepAliveSeconds = 15;
    // How long a request whose broker connection was lost while it waited may
    // still get its answer (the broker may keep it, or the hub answer after the
    // reconnection) before it fails; never resent.
    int lostReplyGraceMs = kDefaultLostReplyGraceMs;
    // Where runs of the machine take turns on one remote handheld (RemoteHandheldLock; empty: the machine's).
    QString handheldLockSpace;
    // How long a run waits for another run of the machine to leave a remote
    // handheld; a program folder sets it with its own lock's wait.
    int handheldLockWaitMs = ProgramFolderLock::kDefaultWaitMs;
    // The largest inflated reply accepted; the deployment can change it ("broker/max_reply_bytes").
    qint64 maxReplyBytes = kDefaultMaxReplyBytes;

    static constexpr qint64 kDefaultMaxReplyBytes = 64 * 1024 * 1024;
    static constexpr int kDefaultRequestTimeoutMs = 10 * 60 * 1000;
    static constexpr int kDefaultLostReplyGraceMs = 30 * 1000;

    // The production set-up for a program folder: its deployment settings, the 10-second guard.
    static SynchroServiceOptions forProgramFolder(const QString& folder) {
        SynchroServiceOptions options;
        options.programFolder = folder;
        options.deployment = DeploymentSettings::forProgramFolder(folder);
        options.handheldLockWaitMs = ProgramFolderLock::configuredWaitMs(folder);
        const QString limitKey = QString::fromLatin1(DeploymentSettings::kMaxReplyBytes);
        bool ok = false;
        const qint64 limit = options.deployment.value(limitKey).toLongLong(&ok);
        if (ok && limit > 0)
            options.maxReplyBytes = limit;
        const int seconds =
            options.deployment.value(QString::fromLatin1(DeploymentSettings::kRequestTimeout)).toInt(&ok);
        // Bounded so that the milliseconds fit a timer.
        if (ok && seconds > 0 && seconds <= 24 * 3600)
            options.requestTimeoutMs = seconds * 1000;
        return options;
    }
};
