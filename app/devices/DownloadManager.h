#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

// Fetches a batch of update files over HTTPS into one folder and reports once,
// when every file of the batch has arrived or failed; it then holds the saved
// files and the failed ones, each by its full local path.
//
// Only files below one root URL are fetched: a URL, or a redirect, that leaves the
// root's scheme, host, port or path fails its file. A file is written under a
// temporary name and renamed once complete, so a failed write leaves no partial
// file under the final name. A reply that receives nothing for the stall time-out
// is cut off and fails its file.
class DownloadManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultStallTimeoutMs = 60000;

    DownloadManager();
    // Replies still running are cut off first, so none reports to a half-destroyed manager.
    ~DownloadManager() override;

    // Forgets the folder and the lists of the previous batch.
    void raz();
    // Sets and creates the download folder.
    void setDownloadPath(const QString& path);
    // The local name for `url` in the download folder, with ".0", ".1", ... when taken.
    QString saveFileName(const QUrl& url);
    void doDownload(const QUrl& url);
    void doDownload(const QStringList& urls);
    // Writes `data` as `filename` through a temporary file; false when any write failed.
    bool saveToDisk(const QString& filename, const QByteArray& data);

    // Files are fetched only below this root (an HTTPS URL); without one nothing is fetched.
    void setFileRoot(const QUrl& root) { m_fileRoot = root; }
    // The TLS settings of every request (the deployment's extra authority).
    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }

    // True when `url` lies below `root`: same scheme, user, host and port, a path that
    // starts with the root's path at a segment boundary, and no "." or ".." segment.
    static bool isBelowRoot(const QUrl& url, const QUrl& root);

    QString downloadPath() const { return m_downloadPath; }
    QStringList downloadedFiles() const { return m_downloadedFiles; }
    QStringList failedFiles() const { return m_failedFiles; }

public slots:
    void downloadFinished(QNetworkReply* reply);
    void sslErrors(const QList<QSslError>& errors);

signals:
    // The batch is complete: every file is in one of the two lists.
    void finished();

private:
    void refuse(const QUrl& url, const QString& reason);
    void onRedirected(QNetworkReply* reply, const QUrl& target);
    void finishIfDone();

    QNetworkAccessManager m_manager;
    QList<QNetworkReply*> m_pendingReplies;
    QString m_downloadPath;
    QStringList m_downloadedFiles;
    QStringList m_failedFiles;
    QUrl m_fileRoot;
    QSslConfiguration m_sslConfiguration = QSslConfiguration::defaultConfiguration();
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;
    bool m_completionPosted = false;
    int m_batchEnds = 0;
};
