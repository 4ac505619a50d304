#pragma once

#include "DeploymentSettings.h"
#include "RequestSigner.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One signed request to the maker's server: a form POSTed to the HTTPS address
// that a deployment setting names, carrying the signing header, over TLS that
// trusts the system's authorities and the deployment's extra ones. Its
// redirects are followed here, not by Qt (RedirectedPostReply): same method,
// body and signature, within the server it was sent to, a bounded number of hops.
//
// Every caller of the server goes through here; each keeps the header spelling
// its endpoint expects.
class SignedFormRequest {
public:
    SignedFormRequest(const DeploymentSettings& settings, const char* urlKey, RequestSigner::Style style);

    // Why no request can be made (a missing signing value or address, an address
    // that is not HTTPS, an extra CA file the program folder does not trust);
    // empty when one can.
    QString problem() const { return m_problem; }
    // An extra CA file that could not be used; the request is still made, trusting
    // the system's authorities only. Neither the TLS settings nor this are made
    // while problem() is set.
    QString tlsProblem() const { return m_tlsProblem; }

    QUrl url() const { return m_url; }
    QSslConfiguration tls() const { return m_tls ? *m_tls : QSslConfiguration(); }
    // The "X-Authorization" value: a credential, never logged. Empty without the signing values.
    QByteArray authorization() const { return m_authorization; }

    // The request with its header, form type, TLS settings and redirect policy.
    QNetworkRequest request() const;
    // Posts `form` (already percent-encoded "name=value&..."), or nothing when problem() is set.
    QNetworkReply* post(QNetworkAccessManager& network, const QByteArray& form) const;
    // Posts `form` with `request` (one of formRequest()), following its redirects ourselves.
    static QNetworkReply* postForm(QNetworkAccessManager& network, const QNetworkRequest& request,
                                   const QByteArray& form);

    // The same request for an address and credential kept elsewhere.
    static QNetworkRequest formRequest(const QUrl& url, const QByteArray& authorization, const QSslConfiguration& tls);
    // A plain request on the same terms (TLS settings, redirect policy), without header or form.
    static QNetworkRequest plainRequest(const QUrl& url, const QSslConfiguration& tls);

private:
    QUrl m_url;
    // Even an empty TLS configuration starts the TLS library: made only for a request.
    std::optional<QSslConfiguration> m_tls;
    QByteArray m_authorization;
    QString m_problem;
    QString m_tlsProblem;
};
