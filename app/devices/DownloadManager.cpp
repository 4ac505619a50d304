/*
 * Downloads batches of HTTPS URLs below a configured file root into the download folder. Each URL
 * is checked against the root before its request and again at every redirect. Refusals, stalls,
 * network errors and empty bodies all count the file as failed. Finished replies are matched
 * against the pending list and saved through a SharedSaveFile, and the reply that empties the list
 * emits finished(). A batch whose URLs were all refused emits finished() from the event loop
 * instead.
 */
#include "DownloadManager.h"

#include "FileWrites.h"
#include "FolderSharing.h"
#include "SharedSaveFile.h"

#include "ReplyWatchdog.h"
#include "UrlOrigin.h"
#include "log.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstdio>

namespace {
using Log = io::log::writer<DownloadManager>;

// Why a reply was cut off by this manager; read when the reply finishes.
const char* const kRefusal = "tsDownloadRefusal";

std::string text(const QString& value) {
    return value.toStdString();
}

std::string encoded(const QUrl& url) {
    return url.toEncoded().toStdString();
}
} // namespace

DownloadManager::DownloadManager() : QObject(nullptr) {
    connect(&m_manager, &QNetworkAccessManager::finished, this, &DownloadManager::downloadFinished);
}

DownloadManager::~DownloadManager() {
    // The access manager is destroyed after the lists it would report into.
    disconnect(&m_manager, nullptr, this, nullptr);
    const QList<QNetworkReply*> replies = m_manager.findChildren<QNetworkReply*>();
    // Each reply is cut loose from this object before its abort, so no finish reaches
    // downloadFinished during destruction.
    for (QNetworkReply* reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    qDeleteAll(replies);
}

// The download folder is cleared too; until it is set again, files go by bare name into the
// current folder.
void DownloadManager::raz() {
    m_downloadPath.clear();
    m_pendingReplies.clear();
    m_downloadedFiles.clear();
    m_failedFiles.clear();
}

void DownloadManager::setDownloadPath(const QString& path) {
    m_downloadPath = path;
    if (m_downloadPath.isEmpty())
        return;
    // A trailing slash is added because file names are appended to it directly.
    if (!m_downloadPath.endsWith(QLatin1Char('/')))
        m_downloadPath += QLatin1Char('/');
    // Made as the program folder shares what is made there.
    QString refused;
    if (!QDir(m_downloadPath).exists() && !FolderSharing::makePath(m_downloadPath, &refused))
        Log::write(io::log::Err, "Could not create the download folder %1: %2", text(m_downloadPath), text(refused));
}

// For example, for the path /a/report.pdf, with report.pdf and report.pdf.0 already in the folder,
// the name is report.pdf.1; a path ending in a slash gives "download".
QString DownloadManager::saveFileName(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    QString basename = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // "." and ".." would name the folder itself or its parent.
    if (basename.isEmpty() || basename == QLatin1String(".") || basename == QLatin1String(".."))
        basename = QStringLiteral("download");
    if (QFileInfo::exists(m_downloadPath + basename)) {
        int i = 0;
        while (QFileInfo::exists(m_downloadPath + basename + QLatin1Char('.') + QString::number(i)))
            ++i;
        basename += QLatin1Char('.') + QString::number(i);
    }
    return basename;
}

// For example, with root path /files, /files and /files/a pass but /filesx fails; with root
// /files/, any path starting with it passes. Empty paths count as /.
bool DownloadManager::isBelowRoot(const QUrl& url, const QUrl& root) {
    if (!UrlOrigin::same(url, root))
        return false;
    // Dot segments are refused outright rather than resolved.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    for (const QString& segment : segments)
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    // The prefix is compared as sent, so an encoded "/" cannot pass for a folder of the root.
    QString path = url.path(QUrl::FullyEncoded);
    QString prefix = root.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (prefix.isEmpty())
        prefix = QStringLiteral("/");
    if (prefix.endsWith(QLatin1Char('/')))
        return path.startsWith(prefix);
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

// A refused URL is counted as failed under the name it would have been saved as.
void DownloadManager::refuse(const QUrl& url, const QString& reason) {
    const QString filename = m_downloadPath + saveFileName(url);
    Log::write(io::log::Err, "Download of %1 failed: %2", encoded(url), text(reason));
    m_failedFiles.append(filename);
}

void DownloadManager::doDownload(const QUrl& url) {
    // Without an HTTPS root, every URL is refused.
    if (m_fileRoot.scheme() != QLatin1String("https")) {
        refuse(url, QStringLiteral("no HTTPS file root is configured"));
        finishIfDone();
        return;
    }
    if (!isBelowRoot(url, m_fileRoot)) {
        refuse(url, QStringLiteral("the URL is not below the file root ") + m_fileRoot.toString());
        finishIfDone();
        return;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_sslConfiguration);
    // Every hop of a redirect is checked against the root before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = m_manager.get(request);
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadManager::sslErrors);
    connect(reply, &QNetworkReply::redirected, this,
            [this, reply](const QUrl& target) { onRedirected(reply, target); });

    // Parented to the reply, so it goes away with it; its expiry records the reason for
    // downloadFinished to report.
    auto* stall = new ReplyWatchdog(reply);
    connect(stall, &ReplyWatchdog::expired, reply, [reply, ms = m_stallTimeoutMs] {
        reply->setProperty(kRefusal, QStringLiteral("no data received for %1 ms").arg(ms));
    });
    stall->watch(reply, m_stallTimeoutMs, m_stallTimeoutMs);

    m_pendingReplies.append(reply);
}

void DownloadManager::doDownload(const QStringList& urls) {
    for (const QString& text : urls)
        doDownload(QUrl(text, QUrl::TolerantMode));
    // Called after the loop, so a batch whose URLs were all refused still ends.
    finishIfDone();
}

void DownloadManager::onRedirected(QNetworkReply* reply, const QUrl& target) {
    // The target may be relative, so it is resolved against the reply's current URL.
    const QUrl next = reply->url().resolved(target);
    if (isBelowRoot(next, m_fileRoot)) {
        emit reply->redirectAllowed();
        return;
    }
    // The reason is set before the abort, so the finish reports it instead of the abort's error.
    reply->setProperty(kRefusal, QStringLiteral("redirect to %1 refused").arg(next.toString()));
    reply->abort();
}

void DownloadManager::finishIfDone() {
    // A batch whose every file was refused before any request completes from the event
    // loop, like any other batch, so the caller's connection is in place either way.
    if (!m_pendingReplies.isEmpty() || m_completionPosted)
        return;
    // Only one completion is posted at a time.
    m_completionPosted = true;
    // For example, a refused URL posts the completion with endsSoFar at 3. A reply added and
    // finished before the posted call runs raises m_batchEnds to 4, so the posted call emits
    // nothing.
    const int endsSoFar = m_batchEnds;
    QTimer::singleShot(0, this, [this, endsSoFar] {
        m_completionPosted = false;
        // Not when a reply has ended the batch meanwhile.
        if (m_pendingReplies.isEmpty() && m_batchEnds == endsSoFar) {
            ++m_batchEnds;
            emit finished();
        }
    });
}

void DownloadManager::downloadFinished(QNetworkReply* reply) {
    // A reply of an earlier batch (forgotten by raz) or one reported twice.
    if (!m_pendingReplies.contains(reply)) {
        reply->deleteLater();
        return;
    }
    const QUrl url = reply->url();
    // A reply that is no longer open, as after an abort, yields no data.
    const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
    const QString filename = m_downloadPath + saveFileName(url);
    bool failed = true;
    const QString refusal = reply->property(kRefusal).toString();
    // Reasons are checked in order: this manager's refusal, the network error, an empty body, then
    // the write.
    if (!refusal.isEmpty()) {
        Log::write(io::log::Err, "Download of %1 failed: %2", encoded(url), text(refusal));
    } else if (reply->error() != QNetworkReply::NoError) {
        Log::write(io::log::Err, "Download of %1 failed: %2", encoded(url), text(reply->errorString()));
    } else if (data.isEmpty()) {
        Log::write(io::log::Err, "Download of %1 failed: File not found.", encoded(url));
    } else if (saveToDisk(filename, data)) {
        Log::write(io::log::Err, "Download of %1 succeeded (saved to %2)", encoded(url), text(filename));
        failed = false;
    }
    if (failed)
        m_failedFiles.append(filename);
    else
        m_downloadedFiles.append(filename);

    m_pendingReplies.removeAll(reply);
    reply->deleteLater();
    Log::write(io::log::Err, "Downloaded: %1, Remaining: %2, Error: %3", m_downloadedFiles.size(),
               m_pendingReplies.size(), m_failedFiles.size());
    // The reply that empties the pending list ends and counts the batch, so a completion posted
    // earlier stays silent.
    if (m_pendingReplies.isEmpty()) {
        ++m_batchEnds;
        emit finished();
    }
}

bool DownloadManager::saveToDisk(const QString& filename, const QByteArray& data) {
    SharedSaveFile file(filename);
    if (!file.open()) {
        Log::write(io::log::Err, "Could not open %1 for writing: %2", text(filename), text(file.reason()));
        return false;
    }
    const QString refused = FileWrites::writeAll(file.file(), data);
    if (!refused.isEmpty()) {
        Log::write(io::log::Err, "Could not write %1: %2", text(filename), text(refused));
        // Cancelled so that a partial write is not committed.
        file.cancel();
        return false;
    }
    if (!file.commit()) {
        Log::write(io::log::Err, "Could not write %1: %2", text(filename), text(file.reason()));
        return false;
    }
    return true;
}

void DownloadManager::sslErrors(const QList<QSslError>& errors) {
    // Printed only: the errors are not ignored, so the reply fails and its file with it.
    for (const QSslError& error : errors)
        std::fprintf(stderr, "SSL error: %s\n", error.errorString().toLocal8Bit().constData());
}
