#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

// What one update run needs: where it works, whom it asks and how. The server's
// address, the signing values and any extra certificate authority come from the
// deployment settings of the program folder, as for the program itself.
struct SelfUpdateOptions {
    static const int kAnswerTimeoutMs = 30000;
    static const int kIdleTimeoutMs = 60000;

    QString workFolder;    // the hand-over folder the run starts from ("tessaline-update-XXXXXX")
    QString programFolder; // the program folder it records
    QUrl versionUrl;
    QByteArray authorization; // the "X-Authorization" value: a credential, never logged
    QSslConfiguration tls;
    QString version; // the "Version" field of the request
    int answerTimeoutMs = kAnswerTimeoutMs;
    int idleTimeoutMs = kIdleTimeoutMs;
    // Why no request can be made (a missing or unusable setting); empty when all is there.
    QString problem;
    // A certificate authority file that could not be used; the request is still made.
    QString tlsProblem;

    static SelfUpdateOptions forHandOver(const QString& workFolder, const QString& programFolder);
    // The updater's own version, cut to its first three dot-separated parts.
    static QString versionField(const QString& version);
    static QString builtVersion();
};
