/*
 * Simulates an HTTPS server for a test client. Each accepted connection becomes a QSslSocket child
 * of the server. The socket buffers bytes until a full header and body have arrived; the bytes are
 * then parsed into a Request, which is recorded and passed to answer. answer picks a Response by
 * the fault mode or, in Normal mode, from the exact-path handler table and then the longest
 * matching prefix handler, and writes it with "Connection: close". The built-in configuration,
 * catalogue and self-update handlers check the method, the expected X-Authorization value if one
 * is set, the content type and the form, then hand out a stored document. setIdentity is called
 * before start, because each new socket takes the certificate and key stored at that moment.
 */
#include "maker/MakerServerSimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslSocket>
#include <QUrlQuery>

#include <cstdio>

namespace {
// Limits how many bytes may be buffered before the blank line ending the header arrives; once past
// it the connection is aborted. Body bytes after a complete header do not count against this
// limit.
constexpr int kMaxHeaderBytes = 64 * 1024;

// Gives the reason phrase for the status line. A status not listed gets the word "Status", so 418
// goes out as "HTTP/1.1 418 Status".
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Builds a text/plain answer. It is used for every error reply and, with an empty body, for
// redirects.
MakerServerSimulator::Response plain(int status, const QByteArray& body) {
    MakerServerSimulator::Response response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = body;
    return response;
}
} // namespace

const char* const MakerServerSimulator::kConfigurationPath = "/tessaline/synchro/configuration";
const char* const MakerServerSimulator::kCataloguePath = "/tessaline/update/catalogue";
const char* const MakerServerSimulator::kFilesPath = "/tessaline/update/files";
const char* const MakerServerSimulator::kSelfUpdatePath = "/update/gettessaline.php";
const char* const MakerServerSimulator::kMovedConfigurationPath = "/tessaline/synchro/configuration-moved";

// Starts with the sample configuration and catalogue, so the three built-in paths answer at once.
// File and package paths have no handler until setFile, serveFolder or servePackage adds one.
MakerServerSimulator::MakerServerSimulator(QObject* parent)
    : QTcpServer(parent), m_configuration(sampleConfiguration()), m_catalogue(sampleCatalogue()) {
    setHandler(kConfigurationPath, [this](const Request& request) { return configurationAnswer(request); });
    setHandler(kSelfUpdatePath, [this](const Request& request) { return selfUpdateAnswer(request); });
    setHandler(kCataloguePath, [this](const Request& request) { return catalogueAnswer(request); });
}

// With the defaults, version "3.2" and revision 15 give the folder "/sorbenne/3.2.15/" and
// lastversion "3.2.15". Major and minor stay 3 and 2 whatever version is passed.
QByteArray MakerServerSimulator::sampleCatalogue(const QString& version, int revision) {
    const QString folder = "/sorbenne/" + version + "." + QString::number(revision) + "/";
    QJsonObject extra{{"name", "scanner.cfg"}, {"filepath", folder + "scanner.cfg"}};
    QJsonObject driver{{"name", "libscanner"}, {"filepath", folder + "libscanner.so"}, {"extras", QJsonArray{extra}}};
    QJsonObject entry{{"version", version},
                      {"name", "Sorbenne " + version},
                      {"major", 3},
                      {"minor", 2},
                      {"revision", revision},
                      {"filepath", folder + "sorbenne.apk"},
                      {"drivers", QJsonArray{driver}}};
    QJsonObject document{{"lastversion", version + "." + QString::number(revision)}, {"versions", QJsonArray{entry}}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Status 0 puts the normal handler back on the configuration path and removes the moved path,
// which then answers 404. Any other status makes the configuration path answer with that status,
// an empty body and a Location header pointing to the moved path, where the usual checks run.
void MakerServerSimulator::redirectConfiguration(int status) {
    if (status == 0) {
        setHandler(kConfigurationPath, [this](const Request& request) { return configurationAnswer(request); });
        m_handlers.remove(kMovedConfigurationPath);
        return;
    }
    setHandler(kConfigurationPath, [this, status](const Request&) {
        Response response = plain(status, QByteArray());
        // The Location is built when the request arrives, so it carries the address and port the
        // server is actually listening on, including a port chosen by the system.
        response.headers << qMakePair(QByteArray("Location"), url(kMovedConfigurationPath).toEncoded());
        return response;
    });
    setHandler(kMovedConfigurationPath, [this](const Request& request) { return configurationAnswer(request); });
}

// Registers an exact-path handler that captures the content by value, so later changes to the
// caller's array do not change what is served. An exact handler here takes precedence over a
// folder registered with serveFolder.
void MakerServerSimulator::setFile(const QByteArray& relativePath, const QByteArray& content) {
    setHandler(QByteArray(kFilesPath) + relativePath, [content](const Request&) {
        Response response;
        response.contentType = "application/octet-stream";
        response.body = content;
        return response;
    });
}

void MakerServerSimulator::serveFolder(const QString& folder) {
    // canonicalPath is empty when the folder does not exist.
    const QString root = QDir(folder).canonicalPath();
    setPrefixHandler(QByteArray(kFilesPath) + "/", [root](const Request& request) {
        // Strips kFilesPath and the slash after it, then percent-decodes the rest:
        // "/tessaline/update/files/a%20b/c.bin" gives "a b/c.bin". canonicalFilePath resolves ".",
        // ".." and symbolic links, and returns an empty string when the file does not exist.
        const QString relative = QUrl::fromPercentEncoding(request.path.mid(static_cast<int>(qstrlen(kFilesPath)) + 1));
        const QString file = QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
        // Nothing outside the served folder, whatever the path says.
        QFile content(file);
        // Requiring root followed by a slash stops a sibling folder such as root + "-old" from
        // matching, and also refuses the root itself.
        if (file.isEmpty() || !file.startsWith(root + "/") || !content.open(QIODevice::ReadOnly))
            return plain(404, "no such file");
        Response response;
        response.contentType = "application/octet-stream";
        response.body = content.readAll();
        return response;
    });
}

// close stops accepting connections first, so no new socket appears while the existing ones are
// being deleted.
MakerServerSimulator::~MakerServerSimulator() {
    close();
    // Open connections (a stalled answer keeps one) go before the members their
    // handlers use: as children they would only be deleted after them.
    const QList<QSslSocket*> sockets = findChildren<QSslSocket*>();
    for (QSslSocket* socket : sockets) {
        // Disconnecting this server's slots first stops the disconnected slot from touching
        // m_buffers or calling deleteLater on a socket that is already being deleted.
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

// The validity value of 3600000 is one hour in milliseconds, matching what the header states.
QByteArray MakerServerSimulator::sampleConfiguration(const QString& brokerUrl) {
    QJsonObject document;
    document.insert("webService", QJsonObject{{"url", "https://127.0.0.1/ws"}});
    document.insert("MQTT", QJsonObject{{"url", brokerUrl}, {"login", "tessaline"}, {"password", "broker-secret"}});
    document.insert("client", QJsonObject{{"idClient", "42"}, {"sites", QJsonArray{QJsonObject{{"idSite", "7"}}}}});
    document.insert("validity", 3600000);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Reads both PEM files and keeps only the first certificate found. The key is tried as EC first,
// then as RSA. On failure the stored identity is left unchanged, and error, when given, names the
// two files.
bool MakerServerSimulator::setIdentity(const QString& certificateFile, const QString& keyFile, QString* error) {
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot read " + certificateFile + " or " + keyFile;
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificate.readAll(), QSsl::Pem);
    const QByteArray keyData = key.readAll();
    QSslKey parsed(keyData, QSsl::Ec, QSsl::Pem);
    if (parsed.isNull())
        parsed = QSslKey(keyData, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || parsed.isNull()) {
        if (error)
            *error = "no certificate or key in " + certificateFile + " / " + keyFile;
        return false;
    }
    m_certificate = chain.first();
    m_key = parsed;
    return true;
}

// Port 0 lets the system choose a port; url and serverPort then report the chosen one.
bool MakerServerSimulator::start(const QHostAddress& address, quint16 port) {
    return listen(address, port);
}

// Built from serverAddress and serverPort, so the result is only meaningful after start has
// succeeded.
QUrl MakerServerSimulator::url(const QString& path) const {
    QUrl result;
    result.setScheme("https");
    result.setHost(serverAddress().toString());
    result.setPort(serverPort());
    result.setPath(path);
    return result;
}

// Each socket is a child of the server, gets an empty entry in m_buffers and is deleted once it
// disconnects. VerifyNone means the server never asks the client for a certificate.
void MakerServerSimulator::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    m_buffers.insert(socket, QByteArray());
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError>& errors) {
                for (const QSslError& error : errors)
                    say("TLS error: " + error.errorString());
            });
    // Any error that happens before encryption is established counts as a failed handshake,
    // including a client that drops the connection early. Errors after that point, such as the
    // peer closing, are ignored here.
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (!socket->isEncrypted()) {
            ++m_handshakeFailures;
            say("handshake failed: " + socket->errorString());
            emit handshakeFailed();
        }
    });
    // Removing the buffer entry here stops m_buffers from growing with closed connections.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    socket->startServerEncryption();
}

// Accumulates bytes until the blank line that ends the header. Header lines are split on '\n' and
// trimmed, which drops the trailing '\r'. Header names are stored in lower case, and a later
// duplicate replaces an earlier one.
void MakerServerSimulator::onReadyRead(QSslSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    const QByteArray target = start.value(1);
    const int question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unparsable Content-Length reads as 0. For example, if the header ends at offset
    // 100 and Content-Length is 20, the answer waits until the buffer holds 124 bytes. Any bytes
    // beyond that are discarded when the buffer is cleared.
    const int length = request.header("content-length").toInt();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();
    m_requests.append(request);
    say(QString::fromLatin1(request.method + " " + target + " (" + QByteArray::number(request.body.size()) +
                            " bytes)"));
    emit requestReceived(request.path);
    answer(socket, request);
}

// Checks run in a fixed order: method (405), then X-Authorization if a value is expected (401),
// then media type (415), then the form (400). Parameters after ';' are ignored, so
// "application/x-www-form-urlencoded; charset=UTF-8" passes. The form must be exactly one
// non-empty UCID item: "UCID=abc" passes, but "UCID=abc&x=1" does not.
MakerServerSimulator::Response MakerServerSimulator::configurationAnswer(const Request& request) const {
    if (request.method != "POST")
        return plain(405, "POST only");
    if (!m_expectedAuthorization.isEmpty() && request.header("x-authorization") != m_expectedAuthorization)
        return plain(401, "{\"error\": \"bad or missing X-Authorization\"}");
    const QByteArray contentType = request.header("content-type").split(';').value(0).trimmed();
    if (contentType != "application/x-www-form-urlencoded")
        return plain(415, "{\"error\": \"form expected\"}");
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto items = form.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.first().first != QLatin1String("UCID") || items.first().second.isEmpty())
        return plain(400, "{\"error\": \"the form must hold UCID alone\"}");
    Response response;
    response.body = m_configuration;
    return response;
}

// Uses the same order of checks as the configuration path, but parses the form by hand without
// decoding it. For example, "Serial=12&Version=3.2.15&ABI=arm64-v8a&LastUpdate=0" passes. Swapping
// two items, adding a fifth, a '+' in any value, or an empty body (which splits into one empty
// item) each gives 400.
MakerServerSimulator::Response MakerServerSimulator::catalogueAnswer(const Request& request) const {
    if (request.method != "POST")
        return plain(405, "POST only");
    if (!m_expectedCatalogueAuthorization.isEmpty() &&
        request.header("x-authorization") != m_expectedCatalogueAuthorization)
        return plain(401, "{\"error\": \"bad or missing X-Authorization\"}");
    const QByteArray contentType = request.header("content-type").split(';').value(0).trimmed();
    if (contentType != "application/x-www-form-urlencoded")
        return plain(415, "{\"error\": \"form expected\"}");
    // Four items in this order, each value fully percent-encoded: a raw blank, '+', '='
    // or byte above 127 would be read differently by another server, so they are refused.
    const QList<QByteArray> items = request.body.split('&');
    const QList<QByteArray> names{"Serial", "Version", "ABI", "LastUpdate"};
    bool wellFormed = items.size() == names.size();
    for (int i = 0; wellFormed && i < items.size(); ++i) {
        const int equals = items[i].indexOf('=');
        const QByteArray value = items[i].mid(equals + 1);
        wellFormed = equals > 0 && items[i].left(equals) == names[i];
        for (const char c : value)
            wellFormed = wellFormed && (QByteArray("-._~%").contains(c) || (c >= '0' && c <= '9') ||
                                        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }
    bool isNumber = false;
    if (wellFormed)
        items.last().mid(items.last().indexOf('=') + 1).toLongLong(&isNumber);
    if (!wellFormed || !isNumber)
        return plain(400, "{\"error\": \"the form must hold Serial, Version, ABI and LastUpdate\"}");
    Response response;
    response.body = m_catalogue;
    return response;
}

// The form "Version=1.4.2" passes, while "Version=1.4" or "Version=1.4.2&x=1" gives 400. The
// header must match the expected value exactly, including letter case.
MakerServerSimulator::Response MakerServerSimulator::selfUpdateAnswer(const Request& request) const {
    if (request.method != "POST")
        return plain(405, "POST only");
    if (!m_expectedUpdaterAuthorization.isEmpty() &&
        request.header("x-authorization") != m_expectedUpdaterAuthorization)
        return plain(401, "bad or missing X-Authorization");
    const QByteArray contentType = request.header("content-type").split(';').value(0).trimmed();
    if (contentType != "application/x-www-form-urlencoded")
        return plain(415, "form expected");
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto items = form.queryItems(QUrl::FullyDecoded);
    static const QRegularExpression version(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    if (items.size() != 1 || items.first().first != QLatin1String("Version") ||
        !version.match(items.first().second).hasMatch())
        return plain(400, "the form must hold Version alone, as three numbers");
    // The maker's script answers plain text: the package's path, or nothing.
    Response response = plain(200, m_selfUpdateAnswer);
    // Only the content type changes; the status stays 200 and the body may be empty.
    response.contentType = "text/html; charset=UTF-8";
    return response;
}

// Registers an exact-path handler, so the path must include its leading slash.
void MakerServerSimulator::servePackage(const QByteArray& path, const QByteArray& bytes) {
    setHandler(path, [bytes](const Request&) {
        Response response;
        response.contentType = "application/zip";
        response.body = bytes;
        return response;
    });
}

// Fault modes apply to every path and bypass the handlers. In Normal mode an exact handler wins;
// otherwise the longest matching prefix is used, so with prefixes "/a/" and "/a/b/", the path
// "/a/b/c" goes to "/a/b/".
void MakerServerSimulator::answer(QSslSocket* socket, const Request& request) {
    Response response;
    switch (m_mode) {
    case Mode::Silent:
        // Nothing is written and the socket is not closed, so the client waits until it gives up
        // or the server is destroyed.
        say("silent: no answer");
        return;
    case Mode::HttpError:
        response = plain(m_errorStatus, m_errorBody);
        break;
    case Mode::EmptyBody:
        // A default Response: status 200, application/json, empty body.
        response = Response();
        break;
    case Mode::MalformedBody:
        response.body = "{\"MQTT\": {\"url\": ";
        break;
    case Mode::Normal: {
        const auto handler = m_handlers.constFind(request.path);
        if (handler != m_handlers.constEnd()) {
            response = (*handler)(request);
            break;
        }
        QByteArray longest;
        for (auto it = m_prefixHandlers.constBegin(); it != m_prefixHandlers.constEnd(); ++it)
            if (request.path.startsWith(it.key()) && it.key().size() > longest.size())
                longest = it.key();
        response = longest.isEmpty() ? plain(404, "no such path") : m_prefixHandlers.value(longest)(request);
        break;
    }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    // Content-Length always states the full body size, so a stalled answer leaves the client
    // waiting for bytes that never arrive.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The stalled socket is not disconnected; it stays open until the peer leaves or the
    // destructor deletes it.
    if (response.stallAfterBytes >= 0) {
        socket->write(head + response.body.left(response.stallAfterBytes));
        say(QString("answered %1, stalled after %2 bytes").arg(response.status).arg(response.stallAfterBytes));
        return;
    }
    socket->write(head + response.body);
    // disconnectFromHost closes the connection once pending bytes are written, which later fires
    // disconnected and frees the socket.
    socket->disconnectFromHost();
    say(QString("answered %1 (%2 bytes)").arg(response.status).arg(response.body.size()));
}

// Writes to standard error only when echo is on, using the local 8-bit encoding given by
// qPrintable.
void MakerServerSimulator::say(const QString& line) const {
    if (m_echo)
        std::fprintf(stderr, "maker-sim: %s\n", qPrintable(line));
}
