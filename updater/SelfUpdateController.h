#pragma once

#include "SelfUpdateOptions.h"
#include "UpdateLog.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class IdleCloser;
class NetworkUpdater;
class ProgressDisplay;
class QNetworkAccessManager;
class ReplyWatchdog;

// The update run: asks the maker's server whether a newer version exists,
// downloads the package, has it installed, and tells the window and
// "TsUpdator.log" how it went. A run that is over asks for the event loop to end
// (`quitRequested`); a failed run leaves its text in the window until the user
// closes it, or until nobody has touched the application for the idle-close time.
// The package download follows a redirect only within the origin (scheme, host,
// port) it started from.
class SelfUpdateController : public QObject {
    Q_OBJECT
public:
    static const char* const kContactFailedText;
    static const char* const kDownloadFailedText;
    // "%1": the deployment setting that is missing or unusable, by its key.
    static const char* const kSettingsProblemText;
    static const char* const kInstallFailedText;

    SelfUpdateController(SelfUpdateOptions options, ProgressDisplay* window, QObject* parent = nullptr);
    ~SelfUpdateController() override;

    // Empties the log and sends the version request.
    void start();
    // How long a failed run waits for a person before it ends (10 minutes unless set).
    void setIdleCloseMs(int ms);

    // The download address for a server's answer; empty when the answer is not a path on that server.
    static QUrl downloadUrl(const QUrl& versionUrl, const QString& answer);
    // The answer in a reply's body: its text up to the first zero byte.
    static QString answerText(const QByteArray& body);

signals:
    void quitRequested();

private:
    void onVersionError();
    void onVersionFinished();
    void onDownloadFinished();
    void onRedirected(const QUrl& url);
    void showFailure(const QString& text);
    void onDownloadErrorLog();
    void onDownloadErrorWindow();
    void onInstalled(const QStringList& notes);
    void onInstallFailed(const QString& reason);
    QString errorText() const;
    void failVersion(const QString& code, const QString& text);

    SelfUpdateOptions m_options;
    ProgressDisplay* m_window;
    UpdateLog m_log;
    NetworkUpdater* m_updater;
    QNetworkAccessManager* m_network;
    ReplyWatchdog* m_watchdog;
    IdleCloser* m_idleCloser;
    QPointer<QNetworkReply> m_reply;
    QUrl m_downloadOrigin;
    QString m_refusal; // why this run cut the download off
};
