/*
 * Posts the request through the network manager with Qt's own redirect handling turned off. When
 * each hop ends, it either follows a same-origin redirect by posting the same body again, or ends
 * the chain. Between hops it keeps the current hop, in a QPointer, and the redirect count. The
 * last hop's status, headers and whole body are copied into this reply, and its caller reads them
 * from m_data once finished() is emitted.
 */
#include "RedirectedPostReply.h"

#include "UrlOrigin.h"

#include <QNetworkAccessManager>

#include <cstring>

namespace {
// The answers that send the same request elsewhere. A 303 asks for a GET of
// another resource: nothing the maker's server is expected to answer a form with.
bool isRedirect(int status) {
    // 301 and 302 are followed just as 307 and 308 are: the body is posted again unchanged.
    return status == 301 || status == 302 || status == 307 || status == 308;
}
} // namespace

RedirectedPostReply::RedirectedPostReply(QNetworkAccessManager& network, const QNetworkRequest& request,
                                         const QByteArray& body, QObject* parent)
    : QNetworkReply(parent), m_network(network), m_request(request), m_body(body), m_origin(request.url()) {
    setOperation(QNetworkAccessManager::PostOperation);
    setRequest(request);
    setUrl(request.url());
    // Opened unbuffered, so every read goes to readData() over m_data rather than through a buffer
    // of QIODevice.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Only the stored copy gets the manual policy, and it gets it before the first send. Every hop
    // is posted from that copy, so each redirect answer comes here instead of being followed.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    send(request.url());
}

RedirectedPostReply::~RedirectedPostReply() {
    // Disconnecting first keeps the finished signal of the abort from reaching onHopFinished while
    // this object is destroyed.
    if (m_hop) {
        m_hop->disconnect(this);
        m_hop->abort();
        m_hop->deleteLater();
    }
}

void RedirectedPostReply::send(const QUrl& url) {
    QNetworkRequest request = m_request;
    request.setUrl(url);
    QNetworkReply* hop = m_network.post(request, m_body);
    m_hop = hop;
    // The caller hears of the TLS trouble and the progress of every hop; the errors themselves come at the end.
    connect(hop, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
    connect(hop, &QNetworkReply::metaDataChanged, this, &QNetworkReply::metaDataChanged);
    connect(hop, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(hop, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(hop, &QNetworkReply::finished, this, &RedirectedPostReply::onHopFinished);
}

void RedirectedPostReply::onHopFinished() {
    QNetworkReply* hop = m_hop;
    if (!hop)
        return;
    // deleteLater keeps the hop alive to the end of this call, so its attributes and body can
    // still be read below. m_hop is cleared first, so a second finished from the same hop returns
    // at once.
    hop->deleteLater();
    m_hop = nullptr;
    const int status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = hop->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // A status that is not a redirect, or a redirect without a target, ends the chain with that
    // hop as the answer, its error included.
    if (!isRedirect(status) || target.isEmpty()) {
        takeOver(hop);
        finish(hop->error(), hop->errorString());
        return;
    }
    const QUrl next = hop->url().resolved(target);
    if (!UrlOrigin::same(next, m_origin)) {
        takeOver(hop);
        // The message leaves out the target's user info and query, and the origin's path, query
        // and fragment.
        finish(InsecureRedirectError,
               QStringLiteral("redirect to %1 not followed: the request stays on %2")
                   .arg(next.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString(),
                        m_origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()));
        return;
    }
    // With kMaxHops at 5, five redirects are followed; a redirect answer to the fifth follow-up
    // ends the chain here.
    if (m_hops >= kMaxHops) {
        takeOver(hop);
        finish(TooManyRedirectsError, QStringLiteral("more than %1 redirects").arg(kMaxHops));
        return;
    }
    ++m_hops;
    emit redirected(next);
    send(next);
}

void RedirectedPostReply::takeOver(QNetworkReply* hop) {
    setUrl(hop->url());
    for (const QNetworkReply::RawHeaderPair& header : hop->rawHeaderPairs())
        setRawHeader(header.first, header.second);
    for (QNetworkRequest::Attribute attribute :
         {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
          QNetworkRequest::RedirectionTargetAttribute, QNetworkRequest::ConnectionEncryptedAttribute})
        setAttribute(attribute, hop->attribute(attribute));
    // The whole body is read at once; a hop that is no longer open leaves it empty.
    m_data = hop->isOpen() ? hop->readAll() : QByteArray();
}

void RedirectedPostReply::finish(NetworkError code, const QString& text) {
    // Only the first end counts: an abort after the chain has ended, or a second end, emits
    // nothing.
    if (isFinished())
        return;
    if (code != NoError) {
        // The error is set before the reply is marked finished, and errorOccurred comes before
        // finished(), so a handler on finished() already sees error().
        setError(code, text);
        setFinished(true);
        emit errorOccurred(code);
    } else {
        setFinished(true);
    }
    // readyRead is emitted only when unread body remains.
    if (m_read < m_data.size())
        emit readyRead();
    emit finished();
}

void RedirectedPostReply::abort() {
    if (isFinished())
        return;
    if (m_hop) {
        m_hop->disconnect(this);
        m_hop->abort();
        m_hop->deleteLater();
        m_hop = nullptr;
    }
    // With the body dropped, a canceled reply offers nothing to read.
    m_data.clear();
    finish(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 RedirectedPostReply::bytesAvailable() const {
    return m_data.size() - m_read + QNetworkReply::bytesAvailable();
}

qint64 RedirectedPostReply::readData(char* data, qint64 maxSize) {
    const qint64 count = qMin(maxSize, qint64(m_data.size()) - m_read);
    // Once finished and fully read, -1 marks the end; before that, 0 says more may come.
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_data.constData() + m_read, size_t(count));
    m_read += count;
    return count;
}
