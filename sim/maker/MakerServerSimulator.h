#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QSslSocket;

// Stands in for the maker's web server: HTTPS (HTTP/1.1, one request per
// connection) on a loopback address with a certificate the caller provides.
// It answers the synchro configuration request and the handheld application's
// update catalogue, checking their signing header, content type and form; serves
// update files; and serves whatever other paths are given a handler (the
// self-update answers). Fault modes make every path silent, failing, empty or
// malformed; a single answer can also redirect or stall part-way.
class MakerServerSimulator : public QTcpServer {
    Q_OBJECT

public:
    static const char* const kConfigurationPath;
    static const char* const kCataloguePath;
    // The update files' root: a deployment's "maker/files_url" is url(kFilesPath).
    static const char* const kFilesPath;
    static const char* const kSelfUpdatePath; // the updater's version request
    // Where a redirected configuration request is sent.
    static const char* const kMovedConfigurationPath;

    enum class Mode {
        Normal,       // every path answers as its handler says
        Silent,       // requests are read and never answered
        HttpError,    // every path answers with the error status and body set by setHttpError
        EmptyBody,    // every path answers 200 with no body
        MalformedBody // every path answers 200 with a body that is not JSON
    };

    struct Request {
        QByteArray method;
        QByteArray path;                       // without the query
        QByteArray query;                      // after '?', as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // >= 0: only this many bytes of the body are sent, and the connection then stays silent.
        int stallAfterBytes = -1;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit MakerServerSimulator(QObject* parent = nullptr);
    ~MakerServerSimulator() override;

    // The server's certificate and key (PEM files).
    bool setIdentity(const QString& certificateFile, const QString& keyFile, QString* error = nullptr);
    bool start(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0);
    // "https://<address>:<port><path>"
    QUrl url(const QString& path = QString()) const;

    void setMode(Mode mode) { m_mode = mode; }
    void setHttpError(int status, const QByteArray& body) {
        m_errorStatus = status;
        m_errorBody = body;
    }

    // The exact "X-Authorization" value the configuration path demands; empty: not checked.
    void setExpectedAuthorization(const QByteArray& value) { m_expectedAuthorization = value; }
    // The configuration path answers `status` (307: keep method and body) with a
    // Location on this server, where the request is answered as usual; 0: no redirect.
    void redirectConfiguration(int status = 307);
    // The document the configuration path hands out.
    void setConfigurationDocument(const QByteArray& json) { m_configuration = json; }
    QByteArray configurationDocument() const { return m_configuration; }
    // A document naming a broker at `brokerUrl` for client 42 and site 7, valid one hour.
    static QByteArray sampleConfiguration(const QString& brokerUrl = QStringLiteral("ssl://127.0.0.1:8883"));

    // The exact "X-Authorization" value the catalogue path demands; empty: not checked.
    void setExpectedCatalogueAuthorization(const QByteArray& value) { m_expectedCatalogueAuthorization = value; }
    // The document the catalogue path hands out.
    void setCatalogueDocument(const QByteArray& json) { m_catalogue = json; }
    // A catalogue naming version `version`.`revision` with one package, and one driver with one extra.
    static QByteArray sampleCatalogue(const QString& version = QStringLiteral("3.2"), int revision = 15);
    // The updater's version request: a signed POST whose form holds "Version" alone, a
    // version of three dot-separated numbers. It is answered with `answer` (empty: up
    // to date; else the package's path on this server), checked against `expectedAuthorization`
    // ("bearer " and upper-case digits) unless that is empty.
    void setSelfUpdateAnswer(const QByteArray& answer) { m_selfUpdateAnswer = answer; }
    void setExpectedUpdaterAuthorization(const QByteArray& value) { m_expectedUpdaterAuthorization = value; }
    // Serves `bytes` at `path` as a zip file.
    void servePackage(const QByteArray& path, const QByteArray& bytes);

    // Serves `path` (exact, without query) with `handler`; replaces any earlier handler.
    void setHandler(const QByteArray& path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    // Serves every path that starts with `prefix` and has no exact handler; the longest prefix wins.
    void setPrefixHandler(const QByteArray& prefix, Handler handler) {
        m_prefixHandlers.insert(prefix, std::move(handler));
    }
    // Serves `content` at kFilesPath + `relativePath`.
    void setFile(const QByteArray& relativePath, const QByteArray& content);
    // Serves the files of `folder` (and its subfolders) below kFilesPath.
    void serveFolder(const QString& folder);

    QList<Request> requests() const { return m_requests; }
    int handshakeFailures() const { return m_handshakeFailures; }

    // Every request and answer is also written to standard error.
    void setEcho(bool echo) { m_echo = echo; }

signals:
    void requestReceived(const QByteArray& path);
    void handshakeFailed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);
    Response configurationAnswer(const Request& request) const;
    Response catalogueAnswer(const Request& request) const;
    Response selfUpdateAnswer(const Request& request) const;
    void say(const QString& line) const;

    QSslCertificate m_certificate;
    QSslKey m_key;
    Mode m_mode = Mode::Normal;
    int m_errorStatus = 500;
    QByteArray m_errorBody = "Internal Server Error";
    QByteArray m_expectedAuthorization;
    QByteArray m_configuration;
    QByteArray m_expectedCatalogueAuthorization;
    QByteArray m_catalogue;
    QByteArray m_selfUpdateAnswer;
    QByteArray m_expectedUpdaterAuthorization;
    QHash<QByteArray, Handler> m_handlers;
    QHash<QByteArray, Handler> m_prefixHandlers;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_handshakeFailures = 0;
    bool m_echo = false;
};
