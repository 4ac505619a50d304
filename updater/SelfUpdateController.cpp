/*
 * Drives one update run as a chain of reply handlers. start() posts the signed version request,
 * onVersionFinished() turns a non-empty answer into a download from the same server, and
 * onDownloadFinished() hands the body to NetworkUpdater, whose signals end the run. Each request's
 * reply is kept in m_reply, which the watchdog, errorText() and the redirect check all read, and
 * the download starts only once the version reply has finished. A failure writes its line to the
 * log, closes it, and leaves a fixed text in the window with the idle closer armed; success emits
 * quitRequested.
 */
#include "SelfUpdateController.h"

#include "IdleCloser.h"
#include "NetworkUpdater.h"
#include "ProgressDisplay.h"
#include "ReplyWatchdog.h"
#include "SignedFormRequest.h"
#include "UrlOrigin.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <utility>

const char* const SelfUpdateController::kContactFailedText =
    "Impossible de contacter le serveur de mise à jour.\r\nVeuillez vérifier votre connexion à internet.";
const char* const SelfUpdateController::kDownloadFailedText =
    "Impossible de terminer la mise à jour.\r\nVeuillez vérifier votre connexion à internet.";
const char* const SelfUpdateController::kSettingsProblemText =
    "La mise à jour ne peut pas commencer : un réglage du déploiement manque ou ne convient pas.\r\n%1";
const char* const SelfUpdateController::kInstallFailedText =
    "La mise à jour n'a pas pu être installée.\r\nTessaline reste dans sa version actuelle.";

namespace {
// Every hop of the package download's redirects is checked before it is followed.
QNetworkRequest downloadRequest(const QUrl& url, const QSslConfiguration& tls) {
    QNetworkRequest request = SignedFormRequest::plainRequest(url, tls);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, and
    // onRedirected() emits it only within the starting origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}
} // namespace

// The updater has no parent and is deleted in the destructor; the network manager is its child and
// goes with it.
SelfUpdateController::SelfUpdateController(SelfUpdateOptions options, ProgressDisplay* window, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_window(window),
      m_updater(new NetworkUpdater(nullptr, m_options.workFolder, m_options.programFolder)),
      m_network(new QNetworkAccessManager(m_updater)), m_watchdog(new ReplyWatchdog(this)),
      m_idleCloser(new IdleCloser(this)) {
    connect(m_idleCloser, &IdleCloser::idle, this, &SelfUpdateController::quitRequested);
}

void SelfUpdateController::setIdleCloseMs(int ms) {
    m_idleCloser->setIdleMs(ms);
}

void SelfUpdateController::showFailure(const QString& text) {
    m_window->changeWindowText(text);
    // Only failures arm the idle closer, so a failed run ends on its own once nobody has used the
    // application for the idle time.
    m_idleCloser->arm();
}

SelfUpdateController::~SelfUpdateController() {
    delete m_updater;
}

QString SelfUpdateController::answerText(const QByteArray& body) {
    // Example: the body "files/p.tgz" followed by zero bytes gives "files/p.tgz"; a body with no
    // zero byte is taken whole.
    const int zero = body.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? body : body.left(zero));
}

QUrl SelfUpdateController::downloadUrl(const QUrl& versionUrl, const QString& answer) {
    QUrl root;
    root.setScheme(versionUrl.scheme());
    root.setAuthority(versionUrl.authority());
    const QUrl url(root.toString() + "/" + answer, QUrl::TolerantMode);
    // The answer names a path on the same server; anything that would take the
    // download elsewhere is not followed.
    if (!url.isValid() || url.scheme() != versionUrl.scheme() || url.host() != versionUrl.host() ||
        url.port() != versionUrl.port() || !url.userInfo().isEmpty())
        return QUrl();
    return url;
}

void SelfUpdateController::start() {
    // Opening empties the previous run's log; if it fails, every later write does nothing.
    m_log.open(m_options.programFolder);
    if (!m_options.tlsProblem.isEmpty())
        m_log.write("TLS: " + m_options.tlsProblem + "\n");
    if (!m_options.problem.isEmpty()) {
        // Nothing was sent: the connection is not at fault, the setting the problem names is.
        m_log.write("0x001:" + m_options.problem);
        m_log.close();
        showFailure(QString::fromUtf8(kSettingsProblemText).arg(m_options.problem));
        return;
    }
    // Only the version request is signed; the download is a plain request on the same terms.
    const QNetworkRequest request =
        SignedFormRequest::formRequest(m_options.versionUrl, m_options.authorization, m_options.tls);
    const QByteArray form = "Version=" + QUrl::toPercentEncoding(m_options.version);
    m_reply = SignedFormRequest::postForm(*m_network, request, form);
    // The same watchdog is reset for each reply, so only the current one is timed.
    m_watchdog->watch(m_reply, m_options.answerTimeoutMs, m_options.idleTimeoutMs);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &SelfUpdateController::onVersionError);
    // Qt emits errorOccurred before finished for a failed reply, so onVersionError writes 0x001
    // and closes the log first; onVersionFinished then only sets the window text again.
    connect(m_reply, &QNetworkReply::finished, this, &SelfUpdateController::onVersionFinished);
}

QString SelfUpdateController::errorText() const {
    // A refusal or a time-out ends in abort(), whose own error text only says the request was
    // cancelled, so these two reasons come first.
    if (!m_refusal.isEmpty())
        return m_refusal;
    if (m_watchdog->timedOut())
        return m_watchdog->reason();
    return m_reply ? m_reply->errorString() : QString();
}

void SelfUpdateController::failVersion(const QString& code, const QString& text) {
    // Only the first failure writes its coded line and closes the log; a later one only sets the
    // window text again.
    if (m_log.isOpen()) {
        m_log.write(code + text);
        m_log.close();
    }
    showFailure(QString::fromUtf8(kContactFailedText));
}

void SelfUpdateController::onVersionError() {
    failVersion("0x001:", errorText());
}

void SelfUpdateController::onVersionFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // The reply is deleted once control returns to the event loop, so it stays usable for the rest
    // of this handler.
    reply->deleteLater();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString answer = answerText(reply->isOpen() ? reply->readAll() : QByteArray());
    // This line is written before the error check; once onVersionError has closed the log, it goes
    // nowhere.
    m_log.write("Get response from server: " + answer + "\n");

    if (failed) {
        // The error handler has closed the log already, unless no error signal came.
        failVersion("0x003:", errorText());
        return;
    }
    // An empty answer means no newer version, and the run quits with no window text. A body that
    // starts with a zero byte also gives an empty answer.
    if (answer.isEmpty()) {
        m_log.write("Already up to date");
        m_log.close();
        emit quitRequested();
        return;
    }

    const QUrl url = downloadUrl(m_options.versionUrl, answer);
    if (url.isEmpty()) {
        failVersion("0x003:", "the answer is not a path on the update server");
        return;
    }
    m_window->showProgress();
    m_log.write("Start downloading update from " + url.toString() + "\n");
    // The download's own URL is the origin every redirect is compared against.
    m_downloadOrigin = url;
    m_reply = m_network->get(downloadRequest(url, m_options.tls));
    m_watchdog->watch(m_reply, m_options.answerTimeoutMs, m_options.idleTimeoutMs);
    connect(m_reply, &QNetworkReply::downloadProgress, m_window, &ProgressDisplay::displayProgress);
    connect(m_reply, &QNetworkReply::finished, this, &SelfUpdateController::onDownloadFinished);
    connect(m_reply, &QNetworkReply::redirected, this, &SelfUpdateController::onRedirected);
    // Connected before onDownloadErrorWindow, so the error's log line is written before the 0x002
    // line closes the log.
    connect(m_reply, &QNetworkReply::errorOccurred, this, &SelfUpdateController::onDownloadErrorLog);
    connect(m_updater, &NetworkUpdater::filesExtracted, this, &SelfUpdateController::onInstalled);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &SelfUpdateController::onDownloadErrorWindow);
    connect(m_updater, &NetworkUpdater::installFailed, this, &SelfUpdateController::onInstallFailed);
}

void SelfUpdateController::onRedirected(const QUrl& url) {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    const QUrl next = reply->url().resolved(url);
    m_log.write("URL is redirected to " + next.toString() + "\n");
    if (UrlOrigin::same(next, m_downloadOrigin)) {
        emit reply->redirectAllowed();
        return;
    }
    // Set before abort() so that errorText() gives the refusal rather than the cancellation.
    m_refusal =
        QStringLiteral("redirect to %1 refused: downloads come only from %2")
            .arg(next.toString(),
                 m_downloadOrigin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    reply->abort();
}

void SelfUpdateController::onDownloadErrorLog() {
    m_log.write("An error occured: " + errorText() + "\n");
}

void SelfUpdateController::onDownloadErrorWindow() {
    if (m_log.isOpen()) {
        m_log.write("0x002:" + errorText());
        m_log.close();
    }
    showFailure(QString::fromUtf8(kDownloadFailedText));
}

void SelfUpdateController::onDownloadFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const bool failed = reply->error() != QNetworkReply::NoError;
    // A failed reply has already shown kDownloadFailedText through the error handlers, so only the
    // short body of a reply without error sets a text here.
    if (failed || body.size() <= 200) {
        m_log.write("Error occured: " + errorText() + "\n");
        // A body this short is no package: the window says so instead of showing a bar that never moves again.
        if (!failed)
            showFailure(QString::fromUtf8(kInstallFailedText));
        return;
    }
    m_log.write("Downloading update...\n");
    // The install's outcome comes back through filesExtracted or installFailed.
    m_updater->onReply(body);
}

void SelfUpdateController::onInstalled(const QStringList& notes) {
    // What the install did or found beside the package (program files mended or
    // named, names the program shares found taken) is the log's to tell.
    for (const QString& note : notes)
        m_log.write(note + "\n");
    // Here m_reply is the download reply, and the run quits only if it completed without error.
    if (m_reply && m_reply->error() == QNetworkReply::NoError)
        emit quitRequested();
}

void SelfUpdateController::onInstallFailed(const QString& reason) {
    if (m_log.isOpen()) {
        m_log.write("Installation failed: " + reason + "\n");
        m_log.close();
    }
    showFailure(QString::fromUtf8(kInstallFailedText));
}
