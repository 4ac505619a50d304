/*
 * Runs SynchroService's configuration request end to end against a local MakerServerSimulator,
 * judging each run by the signals it emits, the log lines the shared fixture captures and the
 * requests the simulator records. One SynchroFixture serves the whole test case. Each test starts
 * a server and adjusts it, calls reset with it (or with nullptr when none is wanted), may write
 * files into the fixture's folder, and only then builds the service, whose constructor already
 * reads its deployment settings. Outcome then waits for one of configured or noValidConfiguration.
 * Rows cover failed answers, the settings cache, deployment values, file ownership of the cache
 * and of the extra authority, and destruction mid-request.
 */
#include "SynchroFixture.h"

#include "SynchroService.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <FolderSharing.h>

#include "PlantedSettings.h"
#include "TestRegistry.h"

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace {
// A process log line as the tests read it: the level right-aligned in 8 columns, the class tag, the text.
QString entry(const char* level, const QString& text) {
    // Worked padding: "Normal" becomes "  Normal", "Warn" "    Warn" and "Err" "     Err", which
    // is the literal the deployment test filters on; two spaces then separate the level from the
    // tag.
    return QString("%1  {SynchroService} %2").arg(QString::fromLatin1(level), 8).arg(text);
}

// Every line the service writes about the configuration request starts with this text, so
// filtering on it isolates the request's own messages.
const QString kPrefix = "Request Sync Service configuration: ";

using ServerSetup = std::function<void(MakerServerSimulator&)>;

// Waits for the one outcome of a service, however it comes.
struct Outcome {
    // Both spies connect here, so an Outcome built right after the service, before the event loop
    // next runs, still hears an announcement made from the constructor's findings.
    explicit Outcome(SynchroService& service)
        : configured(&service, &SynchroService::configured), failed(&service, &SynchroService::noValidConfiguration) {}
    // Polls both spies every 10 ms while letting events run, until either has fired or ms (15 s by
    // default) has passed; returns false on timeout so the caller's QVERIFY fails instead of
    // hanging.
    bool wait(int ms = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (configured.count() + failed.count() == 0 && clock.elapsed() < ms)
            QTest::qWait(10);
        if (configured.count() + failed.count() == 0)
            return false;
        // A second announcement would come from the same turn of the event loop.
        QCoreApplication::processEvents();
        return true;
    }
    QSignalSpy configured;
    QSignalSpy failed;
};

} // namespace

// Registers the setup callback type with the meta-type system, which QTest::addColumn and QFETCH
// need to carry it in a data row.
Q_DECLARE_METATYPE(ServerSetup)

class ConfigurationRequestTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SynchroFixture> m_fixture;

private slots:
    // A single fixture for all tests; each test calls reset on it before building its service.
    void initTestCase() { m_fixture = std::make_unique<SynchroFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void successfulRequest() {
        auto server = m_fixture->startServer();
        m_fixture->reset(server.get());
        SynchroServiceOptions options = m_fixture->options();
        // An identifier with a space, a slash and a two-byte UTF-8 character, so the body check
        // below shows each of them is percent-encoded, the UTF-8 character byte by byte.
        options.machineIdentifier = QString::fromUtf8("AB CD/\xc3\xa9");
        SynchroService service(options);
        Outcome outcome(service);
        // Checked before any wait: the constructor only starts the request, so neither flag is set
        // until the event loop delivers the answer.
        QVERIFY(!service.hasConfigServerReplied());
        QVERIFY(!service.hasConfiguration());
        QVERIFY(outcome.wait());

        QCOMPARE(outcome.configured.count(), 1);
        QCOMPARE(outcome.failed.count(), 0);
        QVERIFY(service.hasConfigServerReplied());
        QVERIFY(service.hasConfiguration());
        QCOMPARE(service.configuration().clientConfig().idClient(), 42);
        QCOMPARE(service.configuration().mqttConfig().url(), QString("ssl://127.0.0.1:8883"));
        QVERIFY(m_fixture->logLines().contains(entry("Normal", kPrefix + "successful")));

        // What went over the wire: the signed header, the form with its identifier fully percent-encoded.
        QCOMPARE(server->requests().size(), 1);
        const MakerServerSimulator::Request request = server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("x-authorization"), m_fixture->expectedAuthorization());
        // The header must be "Bearer " followed by 64 lowercase hexadecimal digits, on top of
        // matching the value the fixture computes.
        QVERIFY(QRegularExpression("^Bearer [0-9a-f]{64}$")
                    .match(QString::fromLatin1(request.header("x-authorization")))
                    .hasMatch());
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.body, QByteArray("UCID=AB%20CD%2F%C3%A9"));
        // The credential and the broker password never reach the log.
        const QString log = m_fixture->logLines().join('\n');
        // mid(7) skips the 7 characters of "Bearer " so the search is for the bare token, which
        // could appear in a line without its prefix.
        QVERIFY(!log.contains(QString::fromLatin1(request.header("x-authorization").mid(7))));
        QVERIFY(!log.contains("broker-secret"));
    }

    void silentServer() {
        auto server = m_fixture->startServer();
        server->setMode(MakerServerSimulator::Mode::Silent);
        m_fixture->reset(server.get());
        // The silent server never answers; the service's lines must be exactly these three, in
        // this order, with no other line carrying its tag.
        SynchroService service(m_fixture->options(300));
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failed.count(), 1);
        QCOMPARE(outcome.configured.count(), 0);
        QVERIFY(service.hasConfigServerReplied());
        QVERIFY(!service.hasConfiguration());
        QCOMPARE(m_fixture->logLines().filter("{SynchroService}"),
                 QStringList({entry("Normal", kPrefix + "Timeout"), entry("Warn", kPrefix + "connection error"),
                              entry("Warn", kPrefix + "No valid response")}));
    }

    void failedAnswers_data() {
        QTest::addColumn<ServerSetup>("setup");
        QTest::addColumn<QString>("line");
        // The expected line gives the status and the body's size, 13 bytes for "database down",
        // and notes that the body is not a JSON object.
        QTest::newRow("HTTP 500 with a body") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::HttpError);
            server.setHttpError(500, "database down");
        }) << entry("Warn", "Server response: HTTP 500 (13 bytes, not a JSON object)");
        // With no body there is nothing to describe, so only the generic failure line is expected.
        QTest::newRow("HTTP 503 without body") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::HttpError);
            server.setHttpError(503, "");
        }) << entry("Warn", kPrefix + "No valid response");
        // The simulator is told to expect a different authorization value, so it refuses the
        // service's header with 401 and a body whose only field is error.
        QTest::newRow("wrong signature refused by the server")
            << ServerSetup([](MakerServerSimulator& server) { server.setExpectedAuthorization("Bearer 00"); })
            << entry("Warn", "Server response: HTTP 401 (43 bytes, fields: error)");
        QTest::newRow("empty body") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::EmptyBody);
        }) << entry("Warn", kPrefix + "No valid response");
        QTest::newRow("malformed body") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::MalformedBody);
        }) << entry("Warn", kPrefix + "the answer names no usable broker (HTTP 200, 17 bytes, not a JSON object)");
        // The document parses but has no MQTT member; the line reports its 45 bytes and its member
        // names, nested ones in braces, but no values.
        QTest::newRow("document without broker")
            << ServerSetup([](MakerServerSimulator& server) {
                   server.setConfigurationDocument(R"({"client":{"idClient":"42"},"validity":60000})");
               })
            << entry("Warn", kPrefix +
                                 "the answer names no usable broker (HTTP 200, 45 bytes, fields: client{idClient}, "
                                 "validity)");
        // The size is left open: the expected text ends with ", ", which failedAnswers treats as a
        // prefix to match.
        QTest::newRow("broker URL without host") << ServerSetup([](MakerServerSimulator& server) {
            server.setConfigurationDocument(MakerServerSimulator::sampleConfiguration("broker:8883"));
        }) << entry("Warn", kPrefix + "the answer names no usable broker (HTTP 200, ");
    }
    void failedAnswers() {
        QFETCH(ServerSetup, setup);
        QFETCH(QString, line);
        auto server = m_fixture->startServer();
        setup(*server);
        m_fixture->reset(server.get());
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failed.count(), 1);
        QCOMPARE(outcome.configured.count(), 0);
        QVERIFY(service.hasConfigServerReplied());
        QVERIFY(!service.hasConfiguration());
        // The line as given, or its beginning where the size depends on the document's layout.
        const QStringList lines = m_fixture->logLines();
        // A line ending in ", " is matched as a prefix, any other exactly; on failure the whole
        // log is printed to show what was written instead.
        QVERIFY2(
            std::any_of(lines.begin(), lines.end(),
                        [&](const QString& l) { return l == line || (line.endsWith(", ") && l.startsWith(line)); }),
            qPrintable(lines.join('\n')));
        // Each failure mode sends exactly one request before the outcome is announced, so a failed
        // answer is not retried within the wait.
        QCOMPARE(server->requests().size(), 1);
    }

    // Whatever way the request fails or succeeds, the broker's login and password
    // travel in the answer and never reach the log.
    void noSecretOfTheAnswerIsLogged_data() {
        QTest::addColumn<ServerSetup>("setup");
        QTest::addColumn<QString>("line");
        QTest::newRow("error status carrying the document") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::HttpError);
            // The error body is the whole configuration document, broker login and password
            // included, so a report that echoed the body would put them in the log.
            server.setHttpError(500, server.configurationDocument());
        }) << "Server response: HTTP 500 (";
        QTest::newRow("refused signature carrying the document") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::HttpError);
            server.setHttpError(401, server.configurationDocument());
        }) << "Server response: HTTP 401 (";
        QTest::newRow("document with an unusable broker") << ServerSetup([](MakerServerSimulator& server) {
            // Replaces only the broker URL with one lacking a scheme and writes the document back,
            // so the login and password set by the test method stay in it.
            QJsonObject document = QJsonDocument::fromJson(server.configurationDocument()).object();
            QJsonObject mqtt = document.value("MQTT").toObject();
            mqtt["url"] = "broker:8883";
            document["MQTT"] = mqtt;
            server.setConfigurationDocument(QJsonDocument(document).toJson());
        }) << kPrefix + "the answer names no usable broker (HTTP 200, ";
        // The redirect is followed by the request itself, signature and all.
        QTest::newRow("configuration request redirected with 307")
            << ServerSetup([](MakerServerSimulator& server) { server.redirectConfiguration(307); })
            << kPrefix + "successful";
        QTest::newRow("successful request") << ServerSetup([](MakerServerSimulator&) {}) << kPrefix + "successful";
    }
    void noSecretOfTheAnswerIsLogged() {
        QFETCH(ServerSetup, setup);
        QFETCH(QString, line);
        auto server = m_fixture->startServer();
        // The distinctive login and password go into the simulator's document before setup runs,
        // so setups that copy configurationDocument() carry them into their error bodies too.
        QJsonObject document = QJsonDocument::fromJson(server->configurationDocument()).object();
        QJsonObject mqtt = document.value("MQTT").toObject();
        mqtt["login"] = "login-of-the-broker";
        mqtt["password"] = "password-of-the-broker";
        document["MQTT"] = mqtt;
        server->setConfigurationDocument(QJsonDocument(document).toJson());
        setup(*server);
        m_fixture->reset(server.get());
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        const QString log = m_fixture->logLines().join('\n');
        QVERIFY2(!log.contains("password-of-the-broker"), qPrintable(log));
        QVERIFY2(!log.contains("login-of-the-broker"), qPrintable(log));
        // An empty expected line skips only this check; the credential checks above run for every
        // row.
        if (!line.isEmpty())
            QVERIFY2(log.contains(line), qPrintable(log));
        // The names of the fields read are told, never their values.
        if (line.contains("HTTP 500") || line.contains("HTTP 401") || line.contains("usable broker"))
            QVERIFY2(log.contains("MQTT{login,password,url}"), qPrintable(log));
    }

    // The test's folder is its owner's alone: a cache others or a group of
    // others may read is warned of, and still taken.
    void readableSettingsFileIsWarned_data() {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("warned"); // what follows the path; empty: no warning
        // Owner read and write alone is mode 0600; adding group read gives 0640 and adding others'
        // read gives 0604, the modes the warnings quote.
        QTest::newRow("owner only") << int(QFile::ReadOwner | QFile::WriteOwner) << QString();
        QTest::newRow("a group of others")
            << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
            << " may be read by its group 4210 (mode 0640), which the program folder does not share: ";
        QTest::newRow("others") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther)
                                << " may be read by every account (mode 0604), not only by those the program folder "
                                   "serves: ";
    }
    void readableSettingsFileIsWarned() {
        QFETCH(int, permissions);
        QFETCH(QString, warned);
        if (::geteuid() != 0)
            QSKIP("only root gives a file to a group it is not of");
        // No server: the configured signal can then come only from the cache written next, which
        // shows the cache is taken despite the warning.
        m_fixture->reset(nullptr);
        m_fixture->writeFile("synchro_settings.ini", MakerServerSimulator::sampleConfiguration());
        const QString path = m_fixture->path("synchro_settings.ini");
        QFile::setPermissions(path, QFile::Permissions(permissions));
        // Owner root, group 4210: the group id is quoted in the warning, and the mode set above
        // decides whether any warning appears.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 0, 4210), 0);
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.configured.count(), 1);
        const QString line = entry("Warn", "Synchro settings hold secrets, and " + path + warned);
        const QStringList warnings = m_fixture->logLines().filter(entry("Warn", "Synchro settings hold secrets"));
        // Owner-only permissions must produce no warning; otherwise exactly one, matched by its
        // start because more text follows the expected phrase.
        QCOMPARE(warnings.size(), warned.isEmpty() ? 0 : 1);
        if (!warned.isEmpty())
            QVERIFY2(warnings.first().startsWith(line), qPrintable(warnings.first()));
    }

    void certificateOfAnUnknownAuthorityIsRefused() {
        // Started with "impostor", the simulator's certificate is refused during the TLS
        // handshake, so no HTTP request is ever recorded and a TLS error line appears.
        auto server = m_fixture->startServer("impostor");
        m_fixture->reset(server.get());
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failed.count(), 1);
        QVERIFY(server->requests().isEmpty());
        const QStringList lines = m_fixture->logLines();
        QVERIFY(lines.contains(entry("Warn", kPrefix + "connection error")));
        QVERIFY2(!lines.filter(kPrefix + "TLS error: ").isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(entry("Warn", kPrefix + "No valid response")));
    }

    void serverTrustedOnlyThroughTheExtraAuthority() {
        auto server = m_fixture->startServer();
        m_fixture->reset(server.get());
        // The same deployment without its extra authority: the system's alone do not know the test CA.
        m_fixture->writeFile("deployment.ini",
                             "[signing]\nkey = " + m_fixture->signingKey() + "\ntext = " + m_fixture->signingText() +
                                 "\n[maker]\nconfiguration_url = " +
                                 server->url(MakerServerSimulator::kConfigurationPath).toEncoded() + "\n");
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failed.count(), 1);
        // An empty request list shows the connection failed before any HTTP exchange, since the
        // test CA is no longer among the authorities the service uses.
        QVERIFY(server->requests().isEmpty());
    }

    void missingDeploymentValuesAreAnnouncedAfterConstruction_data() {
        QTest::addColumn<QByteArray>("deployment");
        QTest::addColumn<QString>("missing");
        // Each row names what the single Err line must contain: the one settings key reported
        // missing, or the complaint about a URL that is not HTTPS.
        QTest::newRow("no deployment settings") << QByteArray() << "\"signing/key\"";
        QTest::newRow("no signing text") << QByteArray("[signing]\nkey = k\n[maker]\nconfiguration_url = https://x/\n")
                                         << "\"signing/text\"";
        QTest::newRow("no URL") << QByteArray("[signing]\nkey = k\ntext = t\n") << "\"maker/configuration_url\"";
        QTest::newRow("plain HTTP refused")
            << QByteArray("[signing]\nkey = k\ntext = t\n[maker]\nconfiguration_url = http://127.0.0.1:1/\n")
            << "is not an HTTPS URL";
    }
    void missingDeploymentValuesAreAnnouncedAfterConstruction() {
        QFETCH(QByteArray, deployment);
        QFETCH(QString, missing);
        m_fixture->reset(nullptr);
        if (!deployment.isEmpty())
            m_fixture->writeFile("deployment.ini", deployment);
        SynchroService service(m_fixture->options());
        // Known inside the constructor, yet heard by a listener connected afterwards.
        QVERIFY(service.hasConfigServerReplied());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failed.count(), 1);
        QCOMPARE(outcome.configured.count(), 0);
        // Filters on the Err prefix exactly as entry would build it, so at most one error about
        // the request is allowed, and at least one is required.
        const QStringList errors = m_fixture->logLines().filter("     Err  {SynchroService} " + kPrefix);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(missing), qPrintable(errors.first()));
    }

    void cacheFile_data() {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<bool>("asksServer");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<int>("client");
        // Columns: cache text, whether the server is asked, whether the service ends configured,
        // and the client id expected; an accepted cache sends no request.
        QTest::newRow("complete cache") << MakerServerSimulator::sampleConfiguration("ssl://10.0.0.1:8883") << false
                                        << true << 42;
        QTest::newRow("old cache without validity is still accepted")
            << QByteArray("{\"MQTT\":{\"url\":\"ssl://h:1\"},\"client\":{\"idClient\":\"5\"}}") << false << true << 5;
        // A cache that parses but names no broker, or does not parse at all, ends in failure
        // without asking the server, unlike an unreadable one.
        QTest::newRow("cache of {} names no broker") << QByteArray("{}") << false << false << 0;
        QTest::newRow("cache that is not JSON") << QByteArray("[MQTT]\nurl=x") << false << false << 0;
        // A validity of -9000000000000000 ms lies before 1970: the server is asked, and its client
        // 42 replaces the cache's 5.
        QTest::newRow("validity before 1970: the server is asked")
            << QByteArray(
                   "{\"MQTT\":{\"url\":\"ssl://h:1\"},\"client\":{\"idClient\":\"5\"},\"validity\":-9000000000000000}")
            << true << true << 42;
    }
    void cacheFile() {
        QFETCH(QByteArray, cache);
        QFETCH(bool, asksServer);
        QFETCH(bool, configured);
        QFETCH(int, client);
        auto server = m_fixture->startServer();
        m_fixture->reset(server.get());
        m_fixture->writeFile("synchro_settings.ini", cache);
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.configured.count(), configured ? 1 : 0);
        QCOMPARE(outcome.failed.count(), configured ? 0 : 1);
        QCOMPARE(service.hasConfiguration(), configured);
        QCOMPARE(server->requests().size(), asksServer ? 1 : 0);
        QCOMPARE(service.configuration().clientConfig().idClient(), client);
        // A cached configuration never counts as the server's reply; a refused one ends the wait.
        QCOMPARE(service.hasConfigServerReplied(), asksServer || !configured);
        QVERIFY(!m_fixture->logLines().join('\n').contains("broker-secret"));
    }

    void unreadableCacheFallsBackToTheRequest() {
        auto server = m_fixture->startServer();
        m_fixture->reset(server.get());
        // A directory under the cache's name cannot be read as a file, so the service falls back
        // to asking the server.
        QVERIFY(QDir(m_fixture->folder()).mkdir("synchro_settings.ini"));
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        // Removed before the comparisons, which return early on failure, so a failing check cannot
        // leave the directory to the next test.
        QVERIFY(QDir(m_fixture->folder()).rmdir("synchro_settings.ini"));
        QCOMPARE(outcome.configured.count(), 1);
        QCOMPARE(server->requests().size(), 1);
        QVERIFY(service.hasConfigServerReplied());
    }

    // The cache names the broker every account's run of the folder sends its
    // rounds to: another account's, or a link, is refused in a Warn line naming
    // it, and the server is asked instead.
    void cacheOfAnotherAccountIsNotTaken_data() { support::plantedSettingsRows(); }
    void cacheOfAnotherAccountIsNotTaken() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        if (::geteuid() != 0)
            QSKIP("only root gives a file to another account");
        auto server = m_fixture->startServer();
        m_fixture->reset(server.get());
        QTemporaryDir elsewhere;
        const QString cache = m_fixture->path("synchro_settings.ini");
        // For a link the file is written outside the folder and linked in; otherwise it sits in
        // place and is given to uid and gid 65534.
        const QString written = kind == "link" ? elsewhere.filePath("cache.json") : cache;
        QFile file(written);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(MakerServerSimulator::sampleConfiguration()) > 0);
        file.close();
        if (kind == "link")
            QVERIFY(QFile::link(written, cache));
        else
            QCOMPARE(::chown(QFile::encodeName(cache).constData(), 65534, 65534), 0);
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        // Removed before the checks for the same reason as the directory above: the next test must
        // not find this cache.
        QFile::remove(cache);
        QCOMPARE(server->requests().size(), 1);
        // The Warn line quotes the cache path followed by the row's reason, and the single
        // recorded request shows the server was asked in its place.
        const QString line = entry("Warn", "Synchro settings refused (" + cache + " " + named);
        QVERIFY2(m_fixture->logLines().join('\n').contains(line), qPrintable(m_fixture->logLines().join('\n')));
    }

    // The extra authority vouches for the server every account's run sends its
    // machine's identifier to and takes its broker from: one another account
    // made or linked there, or one any account may write, is refused, and no
    // request goes, rather than trusting the system's authorities alone.
    void authorityTheFolderDoesNotTrust_data() {
        support::plantedSettingsRows();
        QTest::newRow("one every account may write") << "open"
                                                     << "may be written by every account (mode 0666)";
    }
    void authorityTheFolderDoesNotTrust() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        if (::geteuid() != 0)
            QSKIP("only root gives a file to another account");
        auto server = m_fixture->startServer();
        m_fixture->reset(server.get());
        QFile deployment(m_fixture->path("deployment.ini"));
        QVERIFY(deployment.open(QIODevice::ReadOnly));
        // Points the deployment at planted.pem instead of the fixture's CA file; the copy is the
        // real test CA, so only the file's owner, link or mode can explain a refusal.
        const QByteArray settings = deployment.readAll().replace("pki/ca.pem", "planted.pem");
        deployment.close();
        m_fixture->writeFile("deployment.ini", settings);
        QTemporaryDir elsewhere;
        const QString planted = m_fixture->path("planted.pem");
        const QString written = kind == "link" ? elsewhere.filePath("ca.pem") : planted;
        QFile::remove(planted);
        QVERIFY(QFile::copy(m_fixture->pki().certificatePath("ca"), written));
        const QByteArray at = QFile::encodeName(written);
        if (kind == "link")
            QVERIFY(QFile::link(written, planted));
        else if (kind == "open")
            QCOMPARE(::chmod(at.constData(), 0666), 0);
        else
            QCOMPARE(::chown(at.constData(), 65534, 65534), 0);
        SynchroService service(m_fixture->options());
        Outcome outcome(service);
        QVERIFY(outcome.wait());
        QFile::remove(planted);
        QCOMPARE(outcome.failed.count(), 1);
        QVERIFY(server->requests().isEmpty());
        // No handshake failure and no request: the service refuses the file before connecting at
        // all, rather than failing during TLS.
        QCOMPARE(server->handshakeFailures(), 0);
        // The Err line gives the planted path then the row's reason, matched as a prefix because
        // more may follow.
        const QString line = entry("Err", kPrefix + "the extra CA file is refused: " + planted + " " + named);
        const QStringList lines = m_fixture->logLines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line); }),
                 qPrintable(lines.join('\n')));
    }

    void destroyedWhileTheRequestRuns() {
        auto server = m_fixture->startServer();
        // A silent server keeps the request pending, so the service below is destroyed mid-request
        // once the server has received it.
        server->setMode(MakerServerSimulator::Mode::Silent);
        m_fixture->reset(server.get());
        QSignalSpy received(server.get(), &MakerServerSimulator::requestReceived);
        {
            SynchroService service(m_fixture->options());
            QVERIFY(received.wait(10000));
        }
        // Nothing of the destroyed service runs later.
        QTest::qWait(50);
        QVERIFY(m_fixture->logLines().filter(kPrefix).isEmpty());
    }
};

TS_TEST(ConfigurationRequestTest)
#include "tst_configuration_request.moc"
