#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;

// A signed POST to the maker's server whose redirects are followed here rather
// than by Qt: under load Qt 5.15 now and then ends a POST answered with 307 as
// "Unknown error (99)". Each hop is posted again with the same method, body and
// headers (the signature among them), only within the origin the request
// started from (scheme, host and port), and at most kMaxHops times. To its
// caller it is one reply: the last hop's status, headers and body, or the error
// that ended the chain.
class RedirectedPostReply : public QNetworkReply {
    Q_OBJECT
public:
    static constexpr int kMaxHops = 5;

    RedirectedPostReply(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& body,
                        QObject* parent = nullptr);
    ~RedirectedPostReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    // How many redirects were followed.
    int hops() const { return m_hops; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void send(const QUrl& url);
    void onHopFinished();
    // The hop's status, headers and body become this reply's.
    void takeOver(QNetworkReply* hop);
    void finish(NetworkError code, const QString& text);

    QNetworkAccessManager& m_network;
    QNetworkRequest m_request;
    QByteArray m_body;
    QUrl m_origin;
    QPointer<QNetworkReply> m_hop;
    QByteArray m_data;
    qint64 m_read = 0;
    int m_hops = 0;
};
