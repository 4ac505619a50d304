/*
 * Runs the synchro service against a real broker and the hub simulator, with one fixture built in
 * initTestCase for every test. init() brings the broker and hub back if an earlier test stopped
 * them, rewrites the program files, resets the hub's faults, devices, framing and recorded
 * requests, and clears the log. Tests drive SynchroService, watch its and its MQTT client's
 * signals through QSignalSpy, and check what the hub recorded and what the log holds. Several
 * tests use a second witness service on the same machine: replies go to the machine's topic, so
 * once the witness has a reply, the service under test has had it too.
 */
#include "BrokerFixture.h"

#include "QmqttClient.h"
#include "SynchroService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "ScratchFilesystem.h"
#include "TestRegistry.h"

#include <FolderSharing.h>

#include <unistd.h>

namespace {
// Matches a line as logLines() returns it: the level right-aligned in 8 columns, two spaces, then
// the category; entry("Warn", "x") gives four spaces, "Warn  {SynchroService} x".
QString entry(const char* level, const QString& text) {
    return QString("%1  {SynchroService} %2").arg(QString::fromLatin1(level), 8).arg(text);
}

// A request published twice counts twice, which is what tells a duplicate publish apart.
int countOf(const HubSimulator& hub, const QString& deviceId) {
    int count = 0;
    for (const HubSimulator::Request& request : hub.requests())
        count += request.content.value("deviceId").toString() == deviceId ? 1 : 0;
    return count;
}
} // namespace

// The synchro service against a real mosquitto broker with TLS client
// certificates, and the hub simulator behind it.
class BrokerConnectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_fixture;

    BrokerFixture& fixture() { return *m_fixture; }

    // A helper returning a value cannot use QVERIFY, so a service that does not connect within ten
    // seconds ends the program, with the broker's log as the reason.
    std::unique_ptr<SynchroService> connectedService() {
        auto service = std::make_unique<SynchroService>(fixture().options());
        QSignalSpy connected(service->client(), &QMQTT::Client::connected);
        if (!connected.wait(10000))
            qFatal("the service does not connect: %s", fixture().bed().broker().log().constData());
        return service;
    }

private slots:
    void initTestCase() { m_fixture = std::make_unique<BrokerFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void init() {
        // Brings back the broker under its own identity after a test stopped it or restarted it
        // under another, and starts the hub again on it.
        if (!fixture().bed().broker().isRunning()) {
            QString error;
            QVERIFY2(fixture().bed().restartBrokerAs("broker", &error), qPrintable(error));
            fixture().startHub();
        }
        fixture().writeProgramFiles();
        fixture().hub().faults() = HubSimulator::Faults();
        fixture().hub().setDevices(BrokerFixture::defaultDevices());
        fixture().hub().setFraming(HubSimulator::Framing::Zlib);
        fixture().hub().clearRequests();
        fixture().clearLog();
    }

    void topicsForClient42() {
        auto service = connectedService();
        // Publish and reply topics hold the same client and machine parts, with the two prefixes
        // swapped.
        QCOMPARE(service->getPathToSend(BrokerFixture::kMachine), QString("tesl/42/hubtesl/0A1B-2C3D-4E5F-6071"));
        QCOMPARE(service->replyTopic(), QString("hubtesl/42/tesl/0A1B-2C3D-4E5F-6071"));
        QVERIFY(service->isConnected());
        QVERIFY(fixture().logLines().contains(entry("Normal", "Connected to Synchro Service")));

        QSignalSpy rounds(service.get(), &SynchroService::listRoundReceived);
        QString device = "REMOTE01";
        service->generateListRound(device);
        QVERIFY(rounds.wait(5000));
        // Exactly one request reached the hub, on the publish topic: the round was sent once.
        QCOMPARE(fixture().hub().requests().size(), 1);
        QCOMPARE(fixture().hub().requests().first().topic, QString("tesl/42/hubtesl/0A1B-2C3D-4E5F-6071"));
        const QJsonObject reply = QJsonDocument::fromJson(rounds.first().first().toByteArray()).object();
        QCOMPARE(reply.value("type").toString(), QString("LISTROUNDRESPONSE"));
        QCOMPARE(reply.value("content").toObject().value("rounds").toArray().size(), 2);
    }

    void brokerUrlGivesHostAndPort_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        QTest::newRow("with a port") << "ssl://127.0.0.1:18883" << 18883;
        // Without a port the client falls back to 8883.
        QTest::newRow("without a port: MQTT over TLS") << "ssl://127.0.0.1" << 8883;
    }
    void brokerUrlGivesHostAndPort() {
        QFETCH(QString, url);
        QFETCH(int, port);
        QByteArray document = fixture().bed().synchroSettings();
        // Only the broker URL inside the settings document is replaced; the rest stays as the test
        // bed wrote it.
        document.replace(fixture().bed().brokerUrl().toUtf8(), url.toUtf8());
        fixture().writeFile("synchro_settings.ini", document);
        SynchroService service(fixture().options());
        QVERIFY(service.client());
        QCOMPARE(service.client()->host(), QString("127.0.0.1"));
        QCOMPARE(int(service.client()->port()), port);
        QCOMPARE(service.client()->keepAlive(), quint16(15));
        QVERIFY(service.client()->autoReconnect());
        QCOMPARE(service.client()->username(), QString("tessaline"));
    }

    void messagesQueuedBeforeTheConnectionGoOutInOrder() {
        SynchroService service(fixture().options());
        QSignalSpy connected(service.client(), &QMQTT::Client::connected);
        QSignalSpy rounds(&service, &SynchroService::listRoundReceived);
        // Generated before the event loop has run, so all three are queued while the client is
        // still unconnected.
        for (QString device : {"FIRST", "SECOND", "THIRD"})
            service.generateListRound(device);
        QCOMPARE(service.pendingMessageCount(), 3);
        QVERIFY(!service.isConnected());
        QVERIFY(connected.wait(10000));
        // The queue is empty once the connection is up: everything held went out on it.
        QCOMPARE(service.pendingMessageCount(), 0);
        // Unknown handhelds: the hub answers each with an ERROR, which proves the subscription came first.
        QSignalSpy errors(&service, &SynchroService::errorReceived);
        QVERIFY(BrokerFixture::waitFor([&] { return errors.count() == 3; }));
        QStringList order;
        for (const HubSimulator::Request& request : fixture().hub().requests())
            order << request.content.value("deviceId").toString();
        // The hub recorded the requests in the order they were generated.
        QCOMPARE(order, QStringList({"FIRST", "SECOND", "THIRD"}));
    }

    void brokerRestartReconnectsAndPublishesOnce() {
        SynchroServiceOptions options = fixture().options();
        // One second between retries, so the reconnection comes well inside the test's waits.
        options.reconnectIntervalMs = 1000;
        SynchroService service(options);
        QSignalSpy connected(service.client(), &QMQTT::Client::connected);
        QVERIFY(connected.wait(10000));
        QSignalSpy lost(&service, &SynchroService::connectionLost);
        QSignalSpy failed(&service, &SynchroService::connectionError);
        QSignalSpy disconnected(service.client(), &QMQTT::Client::disconnected);

        fixture().bed().broker().stop();
        QVERIFY(disconnected.wait(5000));
        QVERIFY(!service.isConnected());
        QString device = "AFTER";
        service.generateListRound(device);
        QCOMPARE(service.pendingMessageCount(), 1); // held until the next connection

        // Listening before the broker is back: the answer may come at once.
        QSignalSpy errors(&service, &SynchroService::errorReceived);
        QString error;
        QVERIFY2(fixture().bed().broker().start(&error), qPrintable(error));
        // The hub is started again on the restarted broker so that the held request gets its
        // answer.
        fixture().startHub();
        // Two connections: the first one and the one after the restart.
        QVERIFY(BrokerFixture::waitFor([&] { return connected.count() == 2; }));
        QVERIFY(BrokerFixture::waitFor([&] { return errors.count() == 1; }));
        // A later round trip flushes anything that could still be on its way.
        QString probe = "PROBE";
        service.generateListRound(probe);
        QVERIFY(BrokerFixture::waitFor([&] { return errors.count() == 2; }));
        // The held message went out exactly once, with a single disconnection and neither lost nor
        // error signal: one broker restart is not a failure run.
        QCOMPARE(countOf(fixture().hub(), "AFTER"), 1);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(lost.count() + failed.count(), 0);
    }

    void threeFailuresInARowDetachTheClient_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("broker down: three errors") << "down";
        QTest::newRow("two disconnections, a connection, three errors") << "counted";
    }
    void threeFailuresInARowDetachTheClient() {
        QFETCH(QString, scenario);
        std::unique_ptr<SynchroService> service;
        if (scenario == "down") {
            // Stopped before the service is built, so every attempt fails: three warnings with
            // error 1, then connectionError, and no connectionLost since no connection ever
            // existed.
            fixture().bed().broker().stop();
            service = std::make_unique<SynchroService>(fixture().options());
            QSignalSpy failed(service.get(), &SynchroService::connectionError);
            QSignalSpy lost(service.get(), &SynchroService::connectionLost);
            QVERIFY(failed.wait(5000));
            QVERIFY(service->isDetached());
            QCOMPARE(lost.count(), 0);
            QCOMPARE(fixture().logLines().count(entry("Warn", "Get error from Sync Service: 1")), 3);
            return;
        }
        service = connectedService();
        QSignalSpy failed(service.get(), &SynchroService::connectionError);
        QSignalSpy lost(service.get(), &SynchroService::connectionLost);
        // The slots are called directly: the connection after the two disconnections keeps them
        // from counting toward the errors, so the first two errors raise nothing and the third
        // detaches.
        service->disconnected();
        service->disconnected();
        service->connected();
        service->error(QMQTT::SocketRemoteHostClosedError);
        service->error(QMQTT::SocketRemoteHostClosedError);
        QCOMPARE(failed.count() + lost.count(), 0);
        service->error(QMQTT::SocketRemoteHostClosedError);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(lost.count(), 0);
        QVERIFY(service->isDetached());

        // Detached: replies no longer reach it, while a second service on the machine gets them.
        auto witness = connectedService();
        QSignalSpy heard(service.get(), &SynchroService::listDeviceReceived);
        QSignalSpy witnessed(witness.get(), &SynchroService::listDeviceReceived);
        witness->generateListDevice("token", {});
        QVERIFY(witnessed.wait(5000));
        // Gives the detached service a chance to take a reply already queued for it before its spy
        // is read.
        QCoreApplication::processEvents();
        QCOMPARE(heard.count(), 0);
    }

    void unusableKeyStoreLosesTheConnection_data() {
        QTest::addColumn<QByteArray>("deployment");
        QTest::newRow("no key store") << QByteArray("[broker]\nkeystore_password = abcdefghi\n");
        QTest::newRow("no password") << QByteArray("[broker]\nkeystore_file = KEYSTORE\n");
        QTest::newRow("wrong password") << QByteArray(
            "[broker]\nkeystore_file = KEYSTORE\nkeystore_password = wrong\n");
        QTest::newRow("not a key store") << QByteArray(
            "[broker]\nkeystore_file = deployment.ini\nkeystore_password = abcdefghi\n");
        // Refused at once by name, never read: a pipe would hold the service, a device grow without end.
        QTest::newRow("a named pipe") << QByteArray(
            "[broker]\nkeystore_file = key.fifo\nkeystore_password = abcdefghi\n");
        QTest::newRow("a device node") << QByteArray(
            "[broker]\nkeystore_file = key.node\nkeystore_password = abcdefghi\n");
        // Every account's run would present the identity it holds: one another
        // account made, or any account may write, is refused, its own password and all.
        QTest::newRow("another account's")
            << QByteArray("[broker]\nkeystore_file = planted.p12\nkeystore_password = PASSWORD\n");
        QTest::newRow("one every account may write")
            << QByteArray("[broker]\nkeystore_file = open.p12\nkeystore_password = PASSWORD\n");
    }
    void unusableKeyStoreLosesTheConnection() {
        QFETCH(QByteArray, deployment);
        // KEYSTORE and PASSWORD in the rows stand for the test bed's real key store and its
        // password, filled in here.
        deployment.replace("KEYSTORE", fixture().bed().keyStorePath().toUtf8());
        deployment.replace("PASSWORD", fixture().bed().keyStorePassword());
        QString refused;
        // Rows naming planted.p12 or open.p12 get a copy of the good key store, then have it
        // handed to account 65534 or opened to every account; refused holds the reason the cause
        // must start with.
        for (const QString& name : {QString("planted.p12"), QString("open.p12")}) {
            if (!deployment.contains(QFile::encodeName(name)))
                continue;
            // Giving a file to another account needs root, so that row is skipped otherwise.
            if (name == "planted.p12" && ::geteuid() != 0)
                QSKIP("only root gives a file to another account");
            const QString copy = QDir(fixture().programFolder()).filePath(name);
            QFile::remove(copy);
            QVERIFY(QFile::copy(fixture().bed().keyStorePath(), copy));
            const QByteArray at = QFile::encodeName(copy);
            QVERIFY(name == "open.p12" ? ::chmod(at.constData(), 0666) == 0
                                       : ::chown(at.constData(), 65534, 65534) == 0);
            refused = name == "open.p12" ? copy + " may be written by every account (mode 0666)"
                                         : copy + " belongs to user " + FolderSharing::accountName(65534);
        }
        for (const QString& kind : {QString("fifo"), QString("device")}) {
            const QString node = QDir(fixture().programFolder()).filePath(kind == "fifo" ? "key.fifo" : "key.node");
            if (deployment.contains(QFile::encodeName(QFileInfo(node).fileName()))) {
                QFile::remove(node);
                const QString made = support::makeNode(kind, node);
                // makeNode returns why it could not make the node, and the row is skipped with
                // that text.
                if (!made.isEmpty())
                    QSKIP(qPrintable(made));
            }
        }
        fixture().writeProgramFiles();
        fixture().writeFile("deployment.ini", deployment);
        SynchroService service(fixture().options());
        QSignalSpy configured(&service, &SynchroService::configured);
        QSignalSpy lost(&service, &SynchroService::connectionLost);
        QSignalSpy hopeless(&service, &SynchroService::cannotConnect);
        // Known inside the constructor: a discovery asking later learns it without waiting.
        QVERIFY(service.cannotConnectCause().startsWith("Synchro Service key store: "));
        if (deployment.contains("key.fifo") || deployment.contains("key.node"))
            QVERIFY2(service.cannotConnectCause().contains(", not a regular file"),
                     qPrintable(service.cannotConnectCause()));
        if (!refused.isEmpty())
            QVERIFY2(service.cannotConnectCause().startsWith("Synchro Service key store: " + refused) &&
                         service.cannotConnectCause().contains(", and no trust is taken from it: "),
                     qPrintable(service.cannotConnectCause()));
        // connectionLost comes later, on the event loop, not from inside the constructor.
        QVERIFY(lost.wait(5000));
        QCOMPARE(configured.count(), 1); // announced first, as the constructor reached it first
        QCOMPARE(lost.count(), 1);
        QCOMPARE(hopeless.count(), 1);
        QCOMPARE(hopeless.first().first().toString(), service.cannotConnectCause());
        QVERIFY(fixture().logLines().contains(entry("Err", service.cannotConnectCause())));
        // No MQTT client is built at all, yet a message is still taken and held in the queue.
        QVERIFY(service.client() == nullptr);
        QVERIFY(!service.isConnected());
        service.generateType("ANY");
        QCOMPARE(service.pendingMessageCount(), 1);
        // The password never reaches the log.
        for (const QString& line : fixture().logLines())
            QVERIFY(!line.contains(QString::fromUtf8(fixture().bed().keyStorePassword())));
    }

    void refusedConnectionsFail_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("keyStore");
        QTest::addColumn<int>("firstError");
        QTest::addColumn<QString>("cause");
        QTest::newRow("broker certificate from an unknown authority")
            << "impostor" << QByteArray() << QString() << int(QMQTT::SocketSslHandshakeFailedError)
            << "not trusted: certificate of an unknown authority";
        QTest::newRow("broker certificate for another host")
            << "misnamed" << QByteArray() << QString() << int(QMQTT::SocketSslHandshakeFailedError)
            << "not trusted: certificate made for another host";
        QTest::newRow("our certificate from an authority the broker does not know")
            << "broker" << QByteArray() << "intruder" << int(QMQTT::SocketSslHandshakeFailedError)
            << "refused the connection: certificate of an unknown authority";
        QTest::newRow("wrong login") << "broker" << QByteArray("not-the-password") << QString()
                                     << int(QMQTT::MqttNotAuthorizedError)
                                     << "refused the connection: login not authorised";
    }
    void refusedConnectionsFail() {
        QFETCH(QString, identity);
        QFETCH(QByteArray, password);
        QFETCH(QString, keyStore);
        QFETCH(int, firstError);
        QFETCH(QString, cause);
        QString error;
        // The broker runs with the row's identity: broker, impostor or misnamed.
        QVERIFY2(fixture().bed().restartBrokerAs(identity, &error), qPrintable(error));
        if (!password.isEmpty())
            fixture().writeFile("synchro_settings.ini", fixture().bed().synchroSettings(password));
        if (!keyStore.isEmpty()) {
            // A client identity the broker's authority never signed; the key store still trusts the broker.
            OpensslPki& pki = fixture().bed().pki();
            // A fresh random secret protects the foreign key store that deployment.ini then names.
            const QByteArray secret = BrokerTestBed::randomSecret(12);
            QVERIFY2(pki.makeCertificate("stranger", keyStore, {keyStore}, OpensslPki::Client, &error) &&
                         pki.makePkcs12(keyStore, "ca", secret, &error),
                     qPrintable(error));
            fixture().writeFile("deployment.ini", "[broker]\nkeystore_file = " + pki.pkcs12Path(keyStore).toUtf8() +
                                                      "\nkeystore_password = " + secret + "\n");
        }
        SynchroService service(fixture().options());
        QSignalSpy failed(&service, &SynchroService::connectionError);
        QSignalSpy hopeless(&service, &SynchroService::cannotConnect);
        QSignalSpy errors(service.client(), &QMQTT::Client::error);
        QSignalSpy connected(service.client(), &QMQTT::Client::connected);
        // Known at the first refusal, long before the three failures that detach the client.
        QVERIFY(hopeless.wait(10000));
        // The cause comes from the very first error, not from the run of three.
        QCOMPARE(errors.count(), 1);
        // Every cause is prefixed with the broker's address and port.
        const QString where = QString("Broker 127.0.0.1:%1 ").arg(fixture().bed().broker().port());
        QCOMPARE(hopeless.first().first().toString(), where + cause);
        QCOMPARE(service.cannotConnectCause(), where + cause);
        // The client still goes on to the three failures that detach it, while cannotConnect stays
        // at one.
        QVERIFY(failed.wait(10000));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(hopeless.count(), 1);
        QCOMPARE(errors.first().first().value<QMQTT::ClientError>(), QMQTT::ClientError(firstError));
        QVERIFY(service.isDetached());
        // The cause in one line of the process log.
        QVERIFY2(fixture().logLines().contains(QString("%1  {MosquittoWorker} %2").arg("Warn", 8).arg(where + cause)),
                 qPrintable(fixture().logLines().join('\n')));
        fixture().bed().broker().stop(); // init() brings the right one back
    }

    void theSessionIsKeptAcrossTheLink() {
        // Slow enough retries that the restart does not make three failures in a row.
        SynchroServiceOptions options = fixture().options();
        // 1500 ms between retries keeps the restart from making three failures in a row.
        options.reconnectIntervalMs = 1500;
        auto service = std::make_unique<SynchroService>(options);
        QSignalSpy first(service->client(), &QMQTT::Client::connected);
        QVERIFY(first.wait(10000));
        // A session of its own, kept by the broker while the link is down.
        QVERIFY(!service->client()->cleanSession());
        // The client id is tessaline followed by 14 lowercase hex digits.
        QVERIFY(QRegularExpression("^tessaline[0-9a-f]{14}$").match(service->client()->clientId()).hasMatch());
        QSignalSpy lost(service.get(), &SynchroService::linkLost);
        QSignalSpy restored(service.get(), &SynchroService::linkRestored);
        fixture().bed().broker().stop();
        QVERIFY(lost.wait(5000));
        QString error;
        QVERIFY2(fixture().bed().broker().start(&error), qPrintable(error));
        QVERIFY(restored.wait(10000));
        // The test broker keeps nothing across its restart: the service learns its session is gone.
        QCOMPARE(restored.first().first().toBool(), false);
        QCOMPARE(lost.count(), 1);
        // A second service is a second session: neither takes the other's over.
        auto second = connectedService();
        QVERIFY(second->client()->clientId() != service->client()->clientId());
        // Two clients with one id would make the broker drop the older connection; the pause gives
        // that time to show before both are checked connected.
        QTest::qWait(300);
        QVERIFY(service->isConnected());
        QVERIFY(second->isConnected());
        // The hub is started again after the broker restart.
        fixture().startHub();
    }

    // The hub simulator's knobs for the replies a run must not take: another
    // handheld's answer, a second copy, an answer without its data.
    void hubKnobsForRepliesToRefuse_data() {
        QTest::addColumn<QString>("knob");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("quarn");
        QTest::addColumn<int>("copies");
        QTest::newRow("answer for another handheld") << "answerAs"
                                                     << "SECOND01"
                                                     << "0R2\r\n"
                                                     << 1;
        QTest::newRow("answer twice") << "duplicate"
                                      << "FIRST001"
                                      << "0R1\r\n"
                                      << 2;
        QTest::newRow("answer without quarn") << "dropQuarn"
                                              << "FIRST001"
                                              << "<none>" << 1;
    }
    void hubKnobsForRepliesToRefuse() {
        QFETCH(QString, knob);
        QFETCH(QString, deviceId);
        QFETCH(QString, quarn);
        QFETCH(int, copies);
        // Two handhelds, each with one round, so an answer given as the other one is recognisable.
        fixture().hub().setDevices({{"FIRST001", "online", {{"R1", "One", 0, "0R1\r\n"}}, {}},
                                    {"SECOND01", "online", {{"R2", "Two", 0, "0R2\r\n"}}, {}}});
        HubSimulator::Faults& faults = fixture().hub().faults();
        // Each row sets one knob and clears the others, since faults persist on the hub until
        // init().
        faults.answerAs = knob == "answerAs" ? "SECOND01" : QString();
        faults.duplicate = knob == "duplicate";
        faults.dropQuarn = knob == "dropQuarn";
        auto service = connectedService();
        QSignalSpy uploads(service.get(), &SynchroService::uploadRoundReceived);
        QString device = "FIRST001";
        service->generateUploadRound(device, {QString()}, 0);
        QVERIFY(uploads.wait(5000));
        // After the first upload, waits for the row's number of copies, then 100 ms more so an
        // extra copy would still be counted.
        QVERIFY(BrokerFixture::waitFor([&] { return uploads.count() >= copies; }, 5000));
        QTest::qWait(100);
        QCOMPARE(uploads.count(), copies);
        const QJsonObject content =
            QJsonDocument::fromJson(uploads.first().first().toByteArray()).object().value("content").toObject();
        QCOMPARE(content.value("deviceId").toString(), deviceId);
        QCOMPARE(content.contains("quarn") ? content.value("quarn").toString() : QString("<none>"), quarn);
        // The request itself named the handheld asked.
        QCOMPARE(fixture().hub().requests().first().content.value("deviceId").toString(), QString("FIRST001"));
    }

    // A kept session would go on collecting the machine's replies after the run:
    // a run that ends leaves its session without subscription.
    void aFinishedRunLeavesNoSubscription() {
        // The witness connects first so it can hear the unsolicited reply.
        auto witness = connectedService();
        QString id;
        {
            auto service = connectedService();
            id = service->client()->clientId();
            // A round trip: the subscription is in place at the broker.
            QSignalSpy errors(service.get(), &SynchroService::errorReceived);
            QString nobody = "NOBODY";
            service->generateListRound(nobody);
            QVERIFY(errors.wait(5000));
        }
        QSignalSpy heard(witness.get(), &SynchroService::listRoundReceived);
        // The witness hearing the reply proves it was published on the machine's topic; a
        // subscription left on the ended session would have stored it for that session.
        fixture().hub().sendUnsolicited("42", BrokerFixture::kMachine, "LISTROUNDRESPONSE", {{"deviceId", "X"}});
        QVERIFY(heard.wait(5000));

        // The same session again: the broker kept it, and kept nothing for it.
        QMQTT::Client client("127.0.0.1", fixture().bed().broker().port(), witness->getConfigurationSsl());
        client.setClientId(id);
        client.setCleanSession(false);
        client.setUsername(fixture().bed().clientLogin());
        client.setPassword(fixture().bed().clientPassword());
        QSignalSpy connected(&client, &QMQTT::Client::connected);
        QSignalSpy received(&client, &QMQTT::Client::received);
        client.connectToHost();
        QVERIFY(connected.wait(10000));
        // The broker still holds the session, yet nothing arrives in 300 ms: the ended run left it
        // subscribed to nothing.
        QVERIFY(client.sessionPresent());
        QTest::qWait(300);
        QCOMPARE(received.count(), 0);
    }

    void aTruncatedReplyIsToldApart() {
        auto service = connectedService();
        QSignalSpy dropped(service.get(), &SynchroService::replyDropped);
        // Each reply is cut to 12 bytes, so it cannot be read and the cause starts with that size.
        fixture().hub().faults().truncateTo = 12;
        QString device = "REMOTE01";
        service->generateListRound(device);
        QVERIFY(dropped.wait(5000));
        const QString cause = dropped.first().first().toString();
        QVERIFY2(cause.startsWith("a reply of 12 bytes could not be read ("), qPrintable(cause));
        // The dropped reply is logged once, with the same cause.
        QVERIFY(fixture().logLines().filter("dropped: " + cause).size() == 1);
    }

    void compressedRepliesAreDispatched_data() {
        QTest::addColumn<int>("framing");
        QTest::newRow("zlib") << int(HubSimulator::Framing::Zlib);
        QTest::newRow("gzip") << int(HubSimulator::Framing::Gzip);
    }
    void compressedRepliesAreDispatched() {
        QFETCH(int, framing);
        fixture().hub().setFraming(HubSimulator::Framing(framing));
        auto service = connectedService();
        QSignalSpy devices(service.get(), &SynchroService::listDeviceReceived);
        // The request carries the client 42 and site 7 from the settings, and the list comes back
        // with two entries.
        service->generateListDevice("token", {"LOCAL001"}, {});
        QVERIFY(devices.wait(5000));
        const auto list = devices.first().first().value<QList<DeviceWithStatusDto>>();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).getSerial(), QString("REMOTE01"));
        QCOMPARE(list.at(1).getStatus(), QString("offline"));
        const QJsonObject request = QJsonDocument::fromJson(fixture().hub().requests().first().payload).object();
        QCOMPARE(request.value("type").toString(), QString("LISTDEVICE"));
        QCOMPARE(request.value("content").toObject().value("idClient").toInt(), 42);
        QCOMPARE(request.value("content").toObject().value("idSite").toInt(), 7);
    }

    void hubFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("corrupt payload is dropped") << "corrupt";
        QTest::newRow("duplicate answer is dispatched twice") << "duplicate";
        QTest::newRow("another word is ignored") << "word";
        QTest::newRow("error with its type") << "error";
        QTest::newRow("unsolicited message") << "unsolicited";
    }
    // Each row turns on one hub fault for the service's request, then a probe from the witness
    // shows when every reply of that request has been handled.
    void hubFaults() {
        QFETCH(QString, fault);
        auto service = connectedService();
        auto witness = connectedService();
        QSignalSpy rounds(service.get(), &SynchroService::listRoundReceived);
        QSignalSpy errors(service.get(), &SynchroService::errorReceived);
        HubSimulator::Faults& faults = fixture().hub().faults();
        faults.corrupt = fault == "corrupt";
        faults.duplicate = fault == "duplicate";
        faults.otherWord = fault == "word" ? "LISTROUNDANSWER" : QString();
        faults.errorType = fault == "error" ? "REFUSEDBYUSER" : QString();
        // The witness hears every reply too: once it has them, so has the service. Its
        // spies listen before anything is asked, so a fast reply is not missed.
        QSignalSpy witnessRounds(witness.get(), &SynchroService::listRoundReceived);
        QSignalSpy witnessErrors(witness.get(), &SynchroService::errorReceived);
        QString device = "REMOTE01";
        if (fault == "unsolicited") {
            fixture().hub().sendUnsolicited("42", BrokerFixture::kMachine, "LISTROUNDRESPONSE", {{"deviceId", "X"}});
        } else {
            service->generateListRound(device);
            // Waits until the hub has the request, so clearing faults next cannot change the
            // answer to it.
            QVERIFY(BrokerFixture::waitFor([&] { return fixture().hub().requests().size() == 1; }));
        }
        // Cleared so the witness's probe gets an ordinary ERROR.
        faults = HubSimulator::Faults();
        QString probe = "NOBODY";
        witness->generateListRound(probe);
        // One ERROR for the probe, and for the error row also the refused answer, which the
        // witness hears on the shared topic.
        QVERIFY(BrokerFixture::waitFor([&] { return witnessErrors.count() == 1 + (fault == "error" ? 1 : 0); }));
        QCoreApplication::processEvents();
        // Duplicate answers give two rounds and the unsolicited reply one; a corrupt payload is
        // dropped, another word ignored, and an error goes to errorReceived.
        const int expectedRounds = fault == "duplicate" ? 2 : (fault == "unsolicited" ? 1 : 0);
        QCOMPARE(rounds.count(), expectedRounds);
        if (fault == "error") {
            const QJsonObject reply = QJsonDocument::fromJson(errors.first().first().toByteArray()).object();
            QCOMPARE(reply.value("content").toObject().value("errorType").toString(), QString("REFUSEDBYUSER"));
        }
        if (fault == "corrupt")
            QVERIFY(fixture().logLines().filter("dropped").size() >= 1);
    }
};

// Registers the class with the shared test main, which runs it in registration order.
TS_TEST(BrokerConnectionTest)
#include "tst_broker_connection.moc"
