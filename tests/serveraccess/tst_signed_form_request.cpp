/*
 * Tests SignedFormRequest, which builds an HTTPS POST from DeploymentSettings and a RequestSigner
 * header style, together with ReplyWatchdog, which aborts a reply that goes quiet. initTestCase
 * makes one authority and a server certificate with OpensslPki, plus a random signing key and text
 * shared by all tests. settings() writes deployment.ini into the test folder and loads it by path,
 * while pointedAt() composes a file that sends the request to a MakerServerSimulator from
 * startServer() and trusts the test authority. Each network test posts through a local
 * QNetworkAccessManager and waits on the reply's finished signal before checking what the
 * simulator recorded.
 */
#include "DeploymentSettings.h"
#include "RedirectedPostReply.h"
#include "ReplyWatchdog.h"
#include "RequestSigner.h"
#include "SignedFormRequest.h"

#include "Patience.h"
#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

// The one way the program and the updater ask the maker's server, and the
// watchdog that keeps such a request from waiting for ever.
class SignedFormRequestTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owned here and made once in initTestCase; every test reads its certificate and key paths.
    std::unique_ptr<OpensslPki> m_pki;
    // Random key and text made once, so every test and data row signs with the same pair and can
    // recompute the expected header.
    QByteArray m_key;
    QByteArray m_text;

    // qFatal rather than QVERIFY because this helper returns a value; each call overwrites the
    // same file and returns settings loaded from its path with owner-only permissions.
    DeploymentSettings settings(const QByteArray& text) {
        const QString path = m_dir.filePath("deployment.ini");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("cannot write the deployment settings");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return DeploymentSettings(path);
    }

    QByteArray signing() const { return "[signing]\nkey = " + m_key + "\ntext = " + m_text + "\n"; }

    // Each test gets its own simulator, serving the server certificate; owned by the caller and
    // released when the test returns. A failed identity or start ends the whole run.
    std::unique_ptr<MakerServerSimulator> startServer() {
        auto server = std::make_unique<MakerServerSimulator>();
        QString error;
        if (!server->setIdentity(m_pki->certificatePath("server"), m_pki->keyPath("server"), &error))
            qFatal("%s", qPrintable(error));
        if (!support::listenWithPatience([&] { return server->start(); }))
            qFatal("cannot start the maker's server simulator");
        return server;
    }

    // toEncoded() keeps the URL percent-encoded, and extra_ca_file is the authority's absolute
    // path, so the client trusts the simulator's certificate.
    QByteArray pointedAt(const QUrl& url) const {
        return signing() + "[maker]\nconfiguration_url = " + url.toEncoded() +
               "\n[tls]\nextra_ca_file = " + m_pki->certificatePath("ca").toUtf8() + "\n";
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_pki = std::make_unique<OpensslPki>(m_dir.filePath("pki"));
        QString error;
        QVERIFY2(m_pki->makeAuthority("ca", &error), qPrintable(error));
        QVERIFY2(m_pki->makeCertificate("ca", "server", {"127.0.0.1"}, OpensslPki::Server, &error), qPrintable(error));
        m_key = support::randomText(20);
        m_text = support::randomText(64);
        // The authority as any account could have rewritten it.
        QVERIFY(QFile::copy(m_pki->certificatePath("ca"), m_dir.filePath("open.pem")));
        // All six read and write bits give mode 0666, the mode named in the expected problem text.
        QVERIFY(QFile(m_dir.filePath("open.pem"))
                    .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                    QFile::ReadOther | QFile::WriteOther));
    }

    // Rows use signing() and m_dir, which initTestCase has filled before QtTest asks for this
    // table.
    void problems_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no signing values")
            << QByteArray("[maker]\nconfiguration_url = https://h/c\n") << "\"signing/key\" is missing";
        // Signing values alone, with no [maker] section.
        QTest::newRow("no address") << signing() << "\"maker/configuration_url\" is missing";
        QTest::newRow("plain HTTP") << signing() + "[maker]\nconfiguration_url = http://h/c\n"
                                    << "\"maker/configuration_url\" is not an HTTPS URL";
        QTest::newRow("no host") << signing() + "[maker]\nconfiguration_url = https:///c\n"
                                 << "\"maker/configuration_url\" is not an HTTPS URL";
        // An empty problem marks the usable row; host h is never contacted.
        QTest::newRow("usable") << signing() + "[maker]\nconfiguration_url = https://h:8443/c?x=1\n" << QString();
        // It would vouch for whatever server a run of the program folder asks: none is asked.
        QTest::newRow("an authority any account may write")
            << signing() + "[maker]\nconfiguration_url = https://h:8443/c?x=1\n[tls]\nextra_ca_file = open.pem\n"
            << "the extra CA file is refused: " + m_dir.filePath("open.pem") +
                   " may be written by every account (mode 0666), and no trust is taken from it: ";
    }
    // Usable settings must give back the URL with its port and query; any other row must report
    // its reason, keep the key out of it, and have post() return no reply.
    void problems() {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        const SignedFormRequest request(settings(file), DeploymentSettings::kConfigurationUrl,
                                        RequestSigner::Style::CapitalBearerLowerHex);
        if (problem.isEmpty()) {
            QVERIFY2(request.problem().isEmpty(), qPrintable(request.problem()));
            QCOMPARE(request.url(), QUrl("https://h:8443/c?x=1"));
        } else {
            QVERIFY2(request.problem().contains(problem), qPrintable(request.problem()));
            // The random key must never appear in a problem text.
            QVERIFY(!request.problem().contains(QString::fromLatin1(m_key)));
            QNetworkAccessManager network;
            QVERIFY(!request.post(network, "a=b"));
        }
    }

    // A missing extra authority still lets the request go, trusting the system's only.
    void unusableExtraAuthority() {
        const SignedFormRequest request(
            settings(signing() + "[maker]\nconfiguration_url = https://h/c\n[tls]\nextra_ca_file = none.pem\n"),
            DeploymentSettings::kConfigurationUrl, RequestSigner::Style::CapitalBearerLowerHex);
        QVERIFY(request.problem().isEmpty());
        QVERIFY2(request.tlsProblem().contains(m_dir.filePath("none.pem")), qPrintable(request.tlsProblem()));
    }

    // A request that cannot be made reads no authorities at all.
    void noTlsWithoutARequest() {
        // Without signing values problem() is set, and no authority file is read: tlsProblem() is
        // empty and tls() is null.
        const SignedFormRequest request(
            settings("[maker]\nconfiguration_url = https://h/c\n[tls]\nextra_ca_file = none.pem\n"),
            DeploymentSettings::kConfigurationUrl, RequestSigner::Style::CapitalBearerLowerHex);
        QVERIFY(!request.problem().isEmpty());
        QVERIFY(request.tlsProblem().isEmpty());
        QVERIFY(request.tls().isNull());
    }

    // What reaches the server: the POSTed form, its type and the header in the spelling asked for.
    void postsTheSignedForm_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("Bearer, lower-case digits") << int(RequestSigner::Style::CapitalBearerLowerHex);
        QTest::newRow("bearer, lower-case digits") << int(RequestSigner::Style::LowerBearerLowerHex);
        QTest::newRow("bearer, upper-case digits") << int(RequestSigner::Style::LowerBearerUpperHex);
    }
    void postsTheSignedForm() {
        QFETCH(int, style);
        auto server = startServer();
        // Gives the configuration path a document to answer with.
        server->setConfigurationDocument(MakerServerSimulator::sampleConfiguration());
        const auto spelling = static_cast<RequestSigner::Style>(style);
        const SignedFormRequest request(settings(pointedAt(server->url(MakerServerSimulator::kConfigurationPath))),
                                        DeploymentSettings::kConfigurationUrl, spelling);
        QVERIFY(request.problem().isEmpty());
        QVERIFY(request.tlsProblem().isEmpty());
        // The header is computed from key and text alone, so it is the same whatever body is
        // posted.
        QCOMPARE(request.authorization(), RequestSigner(m_key, m_text).headerValue(spelling));
        QNetworkAccessManager network;
        // The reply is owned here and deleted when the test returns.
        std::unique_ptr<QNetworkReply> reply(request.post(network, "UCID=A%20B"));
        QVERIFY(reply);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // 15 s is only an upper bound; the reply normally finishes much sooner.
        QVERIFY(finished.wait(15000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Exactly one request reaches the server: nothing is retried.
        QCOMPARE(server->requests().size(), 1);
        const MakerServerSimulator::Request seen = server->requests().first();
        QCOMPARE(seen.method, QByteArray("POST"));
        // The signature travels in x-authorization, and the body arrives byte for byte as given,
        // without re-encoding.
        QCOMPARE(seen.header("x-authorization"), request.authorization());
        QCOMPARE(seen.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(seen.body, QByteArray("UCID=A%20B"));
    }

    // A redirect is followed by the request itself: the same POST, body and
    // signature at the new address, within the server it was sent to, a bounded
    // number of times; anything else ends the request with its reason.
    void redirects_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location"); // "@" stands for the server's own address
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("error");
        // 307, 308 and 302 each lead to a second POST at /moved.
        QTest::newRow("307 on the same server") << 307 << "@/moved" << 2 << int(QNetworkReply::NoError);
        QTest::newRow("308, a relative location") << 308 << "/moved" << 2 << int(QNetworkReply::NoError);
        QTest::newRow("302 keeps the POST") << 302 << "@/moved" << 2 << int(QNetworkReply::NoError);
        // localhost names a different host from the one the request was sent to, so only the first
        // request is made.
        QTest::newRow("another host") << 307 << "https://localhost:1/moved" << 1
                                      << int(QNetworkReply::InsecureRedirectError);
        QTest::newRow("down to plain HTTP")
            << 307 << "http://127.0.0.1:1/moved" << 1 << int(QNetworkReply::InsecureRedirectError);
        // /c points back at itself: the first request plus kMaxHops follow-ups are made before the
        // reply ends with TooManyRedirectsError.
        QTest::newRow("a loop") << 307 << "@/c" << RedirectedPostReply::kMaxHops + 1
                                << int(QNetworkReply::TooManyRedirectsError);
        // 303 is not followed: the reply ends with no error and the 303 status, after one request.
        QTest::newRow("303 is not followed") << 303 << "@/moved" << 1 << int(QNetworkReply::NoError);
    }
    void redirects() {
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(int, requests);
        QFETCH(int, error);
        auto server = startServer();
        // Every '@' in the fetched copy becomes the server's address without a trailing slash, so
        // "@/moved" becomes that address followed by "/moved".
        const QByteArray target = location.replace('@', server->url().toString(QUrl::StripTrailingSlash)).toUtf8();
        // status and target are captured by value, so the handler keeps them after this test's
        // locals change.
        server->setHandler("/c", [status, target](const MakerServerSimulator::Request&) {
            MakerServerSimulator::Response response;
            response.status = status;
            response.headers << qMakePair(QByteArray("Location"), target);
            return response;
        });
        server->setHandler("/moved", [](const MakerServerSimulator::Request&) {
            MakerServerSimulator::Response response;
            response.body = "moved answer";
            return response;
        });
        const SignedFormRequest request(settings(pointedAt(server->url("/c"))), DeploymentSettings::kConfigurationUrl,
                                        RequestSigner::Style::CapitalBearerLowerHex);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(request.post(network, "UCID=X"));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(int(reply->error()), error);
        QCOMPARE(server->requests().size(), requests);
        // Every request, followed ones included, carries the same method, signature and body.
        for (const MakerServerSimulator::Request& seen : server->requests()) {
            QCOMPARE(seen.method, QByteArray("POST"));
            QCOMPARE(seen.header("x-authorization"), request.authorization());
            QCOMPARE(seen.body, QByteArray("UCID=X"));
        }
        // Two requests and no error mean the redirect was followed, so the reply holds the answer
        // from /moved with status 200.
        if (requests == 2 && error == int(QNetworkReply::NoError)) {
            QCOMPARE(reply->readAll(), QByteArray("moved answer"));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        } else if (error == int(QNetworkReply::NoError)) {
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        }
    }

    // No answer at all, and an answer that stops half-way: each ends in an abort
    // announced by expired(), with its own reason.
    void watchdogGivesUp_data() {
        QTest::addColumn<bool>("answerBegins");
        QTest::addColumn<QString>("reason");
        // A silent server never answers, so the reason is the first-answer time-out.
        QTest::newRow("silent server") << false << "Time-out: no answer from the server within 300 ms";
        // The answer begins, sends 100 of its 4096 bytes and then stalls, so the reason is the
        // between-data time-out.
        QTest::newRow("answer stalls") << true << "Time-out: no data from the server for 300 ms";
    }
    void watchdogGivesUp() {
        QFETCH(bool, answerBegins);
        QFETCH(QString, reason);
        auto server = startServer();
        if (answerBegins) {
            server->setHandler(MakerServerSimulator::kConfigurationPath, [](const MakerServerSimulator::Request&) {
                MakerServerSimulator::Response response;
                response.body = QByteArray(4096, 'x');
                response.stallAfterBytes = 100;
                return response;
            });
        } else {
            server->setMode(MakerServerSimulator::Mode::Silent);
        }
        const SignedFormRequest request(settings(pointedAt(server->url(MakerServerSimulator::kConfigurationPath))),
                                        DeploymentSettings::kConfigurationUrl,
                                        RequestSigner::Style::CapitalBearerLowerHex);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(request.post(network, "UCID=X"));
        ReplyWatchdog watchdog;
        QSignalSpy expired(&watchdog, &ReplyWatchdog::expired);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // Both limits are 300 ms, so either reason names 300 ms; the watchdog's abort is what
        // makes finished fire.
        watchdog.watch(reply.get(), 300, 300);
        QVERIFY(finished.wait(15000));
        // expired() fires exactly once, and the reply ends cancelled, not with a network error.
        QCOMPARE(expired.count(), 1);
        QVERIFY(watchdog.timedOut());
        QCOMPARE(watchdog.reason(), reason);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    }

    // The silent server would trip the 100 ms limits; waiting 400 ms after stop() shows no expiry
    // and a reply still running, which the test aborts itself before the reply is deleted.
    void stoppedWatchdogLeavesTheReplyAlone() {
        auto server = startServer();
        server->setMode(MakerServerSimulator::Mode::Silent);
        const SignedFormRequest request(settings(pointedAt(server->url(MakerServerSimulator::kConfigurationPath))),
                                        DeploymentSettings::kConfigurationUrl,
                                        RequestSigner::Style::CapitalBearerLowerHex);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(request.post(network, "UCID=X"));
        ReplyWatchdog watchdog;
        QSignalSpy expired(&watchdog, &ReplyWatchdog::expired);
        watchdog.watch(reply.get(), 100, 100);
        watchdog.stop();
        QTest::qWait(400);
        QCOMPARE(expired.count(), 0);
        QVERIFY(reply->isRunning());
        reply->abort();
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is declared in this .cpp,
// so its moc output must be compiled into the same unit.
TS_TEST(SignedFormRequestTest)
#include "tst_signed_form_request.moc"
