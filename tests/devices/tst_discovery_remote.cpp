/*
 * Runs DiscoveryLogic with a SynchroDiscoveryStep on top of the wired fixture, so remote handhelds
 * arrive from the hub simulator through a broker fixture made once for the whole class. init
 * rewrites the program files, clears the hub's faults and requests, and sets three hub devices,
 * one of them the cabled serial. It then builds a fresh WiredFixture with that serial cabled. Each
 * case makes a SynchroService with service, runs the logic with discover, compares the result row
 * by row through describe, and reads the hub's last request to see what the logic asked for.
 */
#include "BrokerFixture.h"
#include "DiscoveryLogic.h"
#include "SynchroDiscoveryStep.h"

#include "CommunicationMode.h"
#include "WiredFixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
// Passed to every DiscoveryLogic and expected back as the request's token.
const QString kToken = "1700000000000";

// Gives one line per record: serial, mode, status, address and port. The two-argument arg fills
// status and address in one call, so an empty address leaves two spaces, as in the remote rows
// below.
QStringList describe(const QList<Record>& records) {
    QStringList result;
    for (const Record& record : records)
        result << QString("%1 %2 %3 %4 %5")
                      .arg(record.serial)
                      .arg(record.mode)
                      .arg(record.status, record.address)
                      .arg(record.port);
    return result;
}
} // namespace

// The discovery's remote step end to end: a cabled handheld through the fake
// debug bridge and the handheld simulator, remote ones through the synchro
// service, the real broker and the hub simulator.
class RemoteDiscoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_broker;
    std::unique_ptr<WiredFixture> m_wired;

    // The list time limit reaches the service through its options, and the returned service is
    // handed to discover, which wraps it in the remote step.
    SynchroService* service(int listTimeoutMs = 5000) {
        SynchroServiceOptions options = m_broker->options();
        options.listTimeoutMs = listTimeoutMs;
        return new SynchroService(options);
    }

    // Sets the handheld port, CSV path, time limits and remote step before run, waits up to 20 s
    // for finished, and returns devices().
    QList<Record> discover(DiscoveryLogic& discovery, SynchroService* synchro) {
        discovery.setHandheldPort(m_wired->port());
        discovery.setManualIdentificationPath(m_wired->path("manual_identification.csv"));
        discovery.setSocketTimeouts(WiredFixture::kConnectMs, WiredFixture::kAnswerMs, WiredFixture::kDisconnectMs);
        discovery.setRemoteStep(new SynchroDiscoveryStep(synchro));
        QSignalSpy finished(&discovery, &DiscoveryLogic::finished);
        discovery.run();
        if (finished.isEmpty())
            [&] { QVERIFY(finished.wait(20000)); }();
        return discovery.devices();
    }

    // The cabled handheld as listed: its port is the test's forward router.
    QString cabled() const { return QString("R58M12ABCDEF 0 online 127.0.0.1 %1").arg(m_wired->port()); }

    QJsonObject lastRequest() const {
        const auto requests = m_broker->hub().requests();
        // Gives an empty object when the hub received nothing, so value() lookups yield defaults
        // instead of failing.
        return requests.isEmpty() ? QJsonObject() : requests.last().content;
    }

private slots:
    // The broker lives across all cases, and only its hub state is reset in init.
    void initTestCase() { m_broker = std::make_unique<BrokerFixture>(); }
    void cleanupTestCase() { m_broker.reset(); }
    void init() {
        m_broker->writeProgramFiles();
        // Faults are cleared so that a case which set them does not affect the next.
        m_broker->hub().faults() = HubSimulator::Faults();
        m_broker->hub().clearRequests();
        m_broker->hub().setDevices(
            {{"REMOTE01", "online", {}, {}}, {"REMOTE02", "offline", {}, {}}, {"R58M12ABCDEF", "online", {}, {}}});
        m_wired = std::make_unique<WiredFixture>();
        m_wired->listCabled({"R58M12ABCDEF"});
        m_wired->addCabled("R58M12ABCDEF");
    }
    void cleanup() { m_wired.reset(); }

    void remoteHandheldsFollowTheLocalOnes() {
        DiscoveryLogic discovery(kToken, QStringList());
        const QList<Record> found = discover(discovery, service());
        // The hub's copy of the cabled handheld is not listed twice; each remote one keeps its status word.
        QCOMPARE(describe(found), QStringList({cabled(), "REMOTE01 2 online  -1", "REMOTE02 2 offline  -1"}));
        // The request names the cabled serial as its only local device, asks for launchCom and
        // carries idClient 42.
        const QJsonObject request = lastRequest();
        QCOMPARE(request.value("token").toString(), kToken);
        QCOMPARE(request.value("localDevices").toArray(), QJsonArray({"R58M12ABCDEF"}));
        QCOMPARE(request.value("launchCom").toBool(), true);
        QCOMPARE(request.value("idClient").toInt(), 42);
    }

    // The constructor taking true runs a selection flow: all three devices come back and launchCom
    // is false. A later run naming REMOTE01 sends it in selectedDevices with launchCom true.
    void selectionFlowAsksWithoutStartingTheCommunication() {
        DiscoveryLogic first(true, kToken);
        QCOMPARE(discover(first, service()).size(), 3);
        QCOMPARE(lastRequest().value("launchCom").toBool(), false);

        DiscoveryLogic chosen(kToken, QStringList{"REMOTE01"});
        discover(chosen, service());
        QCOMPARE(lastRequest().value("launchCom").toBool(), true);
        QCOMPARE(lastRequest().value("selectedDevices").toArray(), QJsonArray({"REMOTE01"}));
    }

    void hubFailuresLeaveTheLocalHandheldsOnly_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("silent hub: the list time-out") << "silent";
        QTest::newRow("hub answers ERROR") << "error";
        QTest::newRow("corrupt answer") << "corrupt";
    }
    // Each hub fault must leave only the cabled row, well inside 5 s. The service gives up on the
    // list after 400 ms, and the remote step after 1500 ms.
    void hubFailuresLeaveTheLocalHandheldsOnly() {
        QFETCH(QString, fault);
        m_broker->hub().faults().silent = fault == "silent";
        // The error fault answers with the type DEVICEDISCONNECTED, and an empty type leaves that
        // fault off.
        m_broker->hub().faults().errorType = fault == "error" ? "DEVICEDISCONNECTED" : QString();
        m_broker->hub().faults().corrupt = fault == "corrupt";
        DiscoveryLogic discovery(kToken, QStringList());
        discovery.setRemoteTimeout(1500);
        QElapsedTimer clock;
        clock.start();
        const QList<Record> found = discover(discovery, service(400));
        QCOMPARE(describe(found), QStringList({cabled()}));
        QVERIFY(clock.elapsed() < 5000);
    }

    // The service is made with the discovery, long before its remote step: what it
    // learnt meanwhile ends that step at once, with the cause in the process log.
    void aKnownFailureEndsTheRemoteStepAtOnce_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        QTest::newRow("key store its password does not open") << "keystore"
                                                              << "is not a PKCS#12 file this password opens";
        QTest::newRow("refused login") << "login"
                                       << "refused the connection: login not authorised";
        QTest::newRow("no configuration") << "configuration"
                                          << "no valid synchro configuration";
    }
    // keystore writes a deployment.ini whose password does not open the key store, login writes
    // settings with a wrong password, and configuration writes an empty JSON object. With 20 s
    // limits on both the step and the list, only the known failure can end the run inside 8 s. The
    // log must hold exactly one skip line with the cause, and the hub must have received no
    // request.
    void aKnownFailureEndsTheRemoteStepAtOnce() {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        if (failure == "keystore")
            m_broker->writeFile("deployment.ini",
                                "[broker]\nkeystore_file = " + m_broker->bed().keyStorePath().toUtf8() +
                                    "\nkeystore_password = not-the-password\n");
        if (failure == "login")
            m_broker->writeFile("synchro_settings.ini", m_broker->bed().synchroSettings("not-the-password"));
        if (failure == "configuration")
            m_broker->writeFile("synchro_settings.ini", "{}");
        DiscoveryLogic discovery(kToken, QStringList());
        discovery.setRemoteTimeout(20000);
        SynchroService* synchro = service(20000);
        // As in a run: the local steps take a while, the service learns its fate meanwhile.
        QTest::qWait(failure == "login" ? 1500 : 200);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(describe(discover(discovery, synchro)), QStringList({cabled()}));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QFile log(m_wired->path("tessaline.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList skipped =
            QString::fromUtf8(log.readAll()).split('\n').filter("Synchro devices discovery skipped: ");
        QCOMPARE(skipped.size(), 1);
        QVERIFY2(skipped.first().contains(cause), qPrintable(skipped.first()));
        QVERIFY(m_broker->hub().requests().isEmpty());
    }
};

TS_TEST(RemoteDiscoveryTest)
#include "tst_discovery_remote.moc"
