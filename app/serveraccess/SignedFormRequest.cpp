/*
 * Builds a signed form request from deployment settings and keeps its address, signing header and
 * TLS settings, or the reason no request can be made. The constructor checks the signing values,
 * then that the address setting exists, then that it is HTTPS with a host, and only when none of
 * these left a problem does it read the extra CA file. post() returns null while a problem is set.
 * Otherwise request() assembles the QNetworkRequest through formRequest() and plainRequest(), and
 * postForm() hands it with the body to RedirectedPostReply.
 */
#include "SignedFormRequest.h"

#include "RedirectedPostReply.h"
#include "SslConfigurationFactory.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <optional>

SignedFormRequest::SignedFormRequest(const DeploymentSettings& settings, const char* urlKey,
                                     RequestSigner::Style style) {
    const QString key = QString::fromLatin1(urlKey);
    const std::optional<RequestSigner> signer = RequestSigner::fromSettings(settings, &m_problem);
    // A missing address is reported only when a signer was made; without one, whatever
    // fromSettings() wrote into m_problem stays.
    if (signer && !settings.contains(key))
        m_problem = settings.missingText(key);
    // The address is stored even when a problem is set, so url() still shows what the setting
    // held.
    m_url = QUrl(settings.value(key), QUrl::TolerantMode);
    if (m_problem.isEmpty() && (!m_url.isValid() || m_url.scheme() != QLatin1String("https") || m_url.host().isEmpty()))
        m_problem = QStringLiteral("deployment setting \"%1\" is not an HTTPS URL (%2)").arg(key, settings.source());
    // The header value is made whenever a signer exists, even if a later check sets a problem.
    if (signer)
        m_authorization = signer->headerValue(style);
    // The TLS settings read the system's authorities: a request that cannot be
    // made does without them (at a program's start, with no deployment, that is
    // most of what asking would cost).
    if (!m_problem.isEmpty())
        return;
    // An authority the program folder does not trust vouches for no server: no request goes.
    QString refusal;
    // An unreadable or certificate-less file only fills m_tlsProblem and the request still goes; a
    // refusal leaves m_tls unset, so tls() gives a default configuration.
    const QSslConfiguration tls = SslConfigurationFactory::withExtraCa(settings, &m_tlsProblem, &refusal);
    if (!refusal.isEmpty())
        m_problem = refusal;
    else
        m_tls = tls;
}

QNetworkRequest SignedFormRequest::plainRequest(const QUrl& url, const QSslConfiguration& tls) {
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QNetworkRequest SignedFormRequest::formRequest(const QUrl& url, const QByteArray& authorization,
                                               const QSslConfiguration& tls) {
    QNetworkRequest request = plainRequest(url, tls);
    request.setRawHeader(RequestSigner::kHeaderName, authorization);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}

QNetworkRequest SignedFormRequest::request() const {
    return formRequest(m_url, m_authorization, tls());
}

QNetworkReply* SignedFormRequest::post(QNetworkAccessManager& network, const QByteArray& form) const {
    // Callers must check problem() or the null pointer; nothing is sent in that case.
    if (!m_problem.isEmpty())
        return nullptr;
    return postForm(network, request(), form);
}

QNetworkReply* SignedFormRequest::postForm(QNetworkAccessManager& network, const QNetworkRequest& request,
                                           const QByteArray& form) {
    return new RedirectedPostReply(network, request, form, &network);
}
