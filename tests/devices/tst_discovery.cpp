/*
 * Drives DiscoveryLogic from run to its finished signal against a WiredFixture of fake bridge and
 * handheld simulators, and checks the single list it sends through sendDevices. Cabled handhelds
 * come from the bridge's device list and are asked IDRQ and then RECO. Listed handhelds come from
 * a manual identification CSV of serial and address and are reached in Wifi mode without a
 * forward. Each case builds the logic with makeDiscovery, which points it at the fixture's port,
 * CSV path and short time limits, and reads the result with discover. The fixture's log and
 * recorded bridge calls show what was refused, skipped or connected.
 */
#include "DiscoveryLogic.h"
#include "SynchroDiscoveryStep.h"
#include "SynchroService.h"

#include "CommunicationMode.h"
#include "WiredFixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>
#include <vector>

namespace {
// Reduces records to serials, so that lists compare by identity and order only.
QStringList serials(const QList<Record>& records) {
    QStringList result;
    for (const Record& record : records)
        result << record.serial;
    return result;
}
} // namespace

class DiscoveryLogicTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WiredFixture> m_fixture;

    // An empty wanted list selects the constructor without wanted keys, and otherwise the keys
    // come first. All the setters must be called before run, which discover calls.
    std::unique_ptr<DiscoveryLogic> makeDiscovery(const QVector<QString>& wanted = {}) {
        auto discovery = wanted.isEmpty()
                             ? std::make_unique<DiscoveryLogic>(QString("1700000000000"), QStringList())
                             : std::make_unique<DiscoveryLogic>(wanted, QString("1700000000000"), QStringList());
        discovery->setHandheldPort(m_fixture->port());
        discovery->setManualIdentificationPath(m_fixture->path("manual_identification.csv"));
        discovery->setSocketTimeouts(WiredFixture::kConnectMs, WiredFixture::kAnswerMs, WiredFixture::kDisconnectMs);
        return discovery;
    }

    // Runs a discovery to its end and returns the list it sent.
    QList<Record> discover(DiscoveryLogic& discovery) {
        QSignalSpy sent(&discovery, &DiscoveryLogic::sendDevices);
        QSignalSpy finished(&discovery, &DiscoveryLogic::finished);
        discovery.run();
        if (finished.isEmpty())
            [&] { QVERIFY(finished.wait(20000)); }();
        QCoreApplication::processEvents();
        [&] {
            QCOMPARE(finished.count(), 1);
            // Exactly one finish and one sent list are expected, so a second of either would mean
            // the logic ended twice.
            QCOMPARE(sent.count(), 1);
        }();
        // The guard on at(0) makes a missing signal fail on the count above instead of crashing.
        // The sent list must then match what devices() holds afterwards.
        const QList<Record> list = sent.isEmpty() ? QList<Record>() : sent.at(0).at(0).value<QList<Record>>();
        [&] { QCOMPARE(serials(list), serials(discovery.devices())); }();
        return list;
    }

private slots:
    void init() { m_fixture = std::make_unique<WiredFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // The rows vary what the first cabled handheld reports to IDRQ, its fault, and the bridge's
    // answer to the SDK query. A reported serial that is equal apart from case, or equal in its
    // last eight characters, keeps the handheld. A wholly other serial keeps it only on an SDK
    // answer of 29, where a trailing CR LF is allowed, and the reported value is then stored as
    // appSerial. An answer of 28, or text without a number, drops it.
    void identification_data() {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("sdk");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("appSerial");
        QTest::newRow("same serial in other letters")
            << "r58m12abcdef" << int(HandheldSimulator::NoFault) << "" << true << "";
        QTest::newRow("last 8 characters equal")
            << "ZZZZ12ABCDEF" << int(HandheldSimulator::NoFault) << "" << true << "";
        QTest::newRow("other serial on SDK 29: kept with its application serial")
            << "APPSERIAL9X" << int(HandheldSimulator::NoFault) << "29\r\n"
            << true << "APPSERIAL9X";
        QTest::newRow("other serial on SDK 28: dropped") << "APPSERIAL9X" << int(HandheldSimulator::NoFault) << "28\n"
                                                         << false << "";
        QTest::newRow("other serial, no SDK number: dropped")
            << "APPSERIAL9X" << int(HandheldSimulator::NoFault) << "error: closed\n"
            << false << "";
        QTest::newRow("no DVIN: dropped") << "R58M12ABCDEF" << int(HandheldSimulator::NoDvin) << "" << false << "";
        QTest::newRow("no answer: dropped") << "R58M12ABCDEF" << int(HandheldSimulator::NoAnswer) << "" << false << "";
    }
    void identification() {
        QFETCH(QString, reported);
        QFETCH(int, fault);
        QFETCH(QString, sdk);
        QFETCH(bool, kept);
        QFETCH(QString, appSerial);
        m_fixture->listCabled({"R58M12ABCDEF", "R58M00000002"});
        HandheldSimulator* handheld = m_fixture->addCabled("R58M12ABCDEF", reported);
        handheld->setFault(static_cast<HandheldSimulator::Fault>(fault));
        // A second handheld without faults, so the outcome for the first cannot hide a stalled
        // run.
        HandheldSimulator* healthy = m_fixture->addCabled("R58M00000002");
        // The SDK rule is only added for rows that are expected to reach the getprop query.
        if (!sdk.isEmpty())
            m_fixture->adb->addRule("-s R58M12ABCDEF shell getprop ro.build.version.sdk", sdk);

        auto discovery = makeDiscovery();
        const QList<Record> found = discover(*discovery);

        // The healthy handheld after it is checked whatever became of the first.
        const QStringList expected = kept ? QStringList{"R58M12ABCDEF", "R58M00000002"} : QStringList{"R58M00000002"};
        QCOMPARE(serials(found), expected);
        if (kept) {
            QCOMPARE(found.at(0).appSerial, appSerial);
            QCOMPARE(found.at(0).address, QString("127.0.0.1"));
            QCOMPARE(found.at(0).mode, int(CommunicationMode::Wired));
            QCOMPARE(found.at(0).status, QString("online"));
            // Polled, because RECO may reach the simulator after the list has been sent.
            QTRY_COMPARE(handheld->requests(), (QList<QByteArray>{"IDRQ", "RECO"}));
        } else {
            QVERIFY(!handheld->requests().contains("RECO"));
        }
        QTRY_COMPARE(healthy->requests(), (QList<QByteArray>{"IDRQ", "RECO"}));
        if (!sdk.isEmpty()) {
            // The serial travels as one argument of its own.
            QVERIFY(m_fixture->adb->calls().contains(
                QStringList{"-s", "R58M12ABCDEF", "shell", "getprop", "ro.build.version.sdk"}));
        }
        // A handheld dropped after the SDK check is logged with this prefix, and the rest of the
        // line depends on the answer.
        if (!sdk.isEmpty() && !kept)
            QVERIFY(m_fixture->log().contains("Wrong device and not Android 10 or above ("));
    }

    void manualIdentification() {
        m_fixture->listCabled({"R58M12ABCDEF"});
        m_fixture->addCabled("R58M12ABCDEF");
        HandheldSimulator* listed = m_fixture->addListed("NEWONE01", "127.0.0.2");
        HandheldSimulator* duplicate = m_fixture->addListed("R58M12ABCDEF", "127.0.0.3");
        m_fixture->writeFile("manual_identification.csv", "NEWONE01,127.0.0.2\n"
                                                          "R58M12ABCDEF,127.0.0.3\n"
                                                          "\n"
                                                          "   \r\n"
                                                          "XXXX12ABCDEF,127.0.0.3\n"
                                                          "127.0.0.5\n"
                                                          "GONE0001,127.0.0.9\n");
        auto discovery = makeDiscovery();
        const QList<Record> found = discover(*discovery);
        QCOMPARE(serials(found), (QStringList{"R58M12ABCDEF", "NEWONE01"}));
        QCOMPARE(found.at(1).address, QString("127.0.0.2"));
        QCOMPARE(found.at(1).mode, int(CommunicationMode::Wifi));
        QTRY_COMPARE(listed->requests(), (QList<QByteArray>{"IDRQ", "RECO"}));
        QCOMPARE(duplicate->connectionCount(), 0);
        const QString log = m_fixture->log();
        QVERIFY(log.contains("Normal  {DiscoveryLogic} Record R58M12ABCDEF already found. Do not add it in list"));
        QVERIFY(log.contains("Normal  {DiscoveryLogic} Record XXXX12ABCDEF already found. Do not add it in list"));
        QVERIFY(log.contains("Connecting to GONE0001"));
        QVERIFY(log.contains("Connecting to 127.0.0.5"));
        // Nothing is forwarded for handhelds reached by their address.
        for (const QStringList& call : m_fixture->adb->calls())
            QVERIFY2(!(call.contains("forward") && call.contains("-s") && call.at(1) != "R58M12ABCDEF"),
                     qPrintable(call.join(' ')));
    }

    // Silent handhelds listed by address are asked together: twenty of them cost about
    // one answer time limit, not twenty, and the found ones keep the list's order.
    void listedHandheldsAreAskedTogether() {
        m_fixture->listCabled({"R58M12ABCDEF"});
        m_fixture->addCabled("R58M12ABCDEF");
        m_fixture->addListed("FIRST001", "127.0.0.2");
        m_fixture->addListed("LAST0001", "127.0.0.40");
        QByteArray list = "FIRST001,127.0.0.2\n";
        std::vector<std::unique_ptr<QTcpServer>> silent;
        for (int i = 10; i < 30; ++i) {
            const QString address = QString("127.0.0.%1").arg(i);
            auto server = std::make_unique<QTcpServer>();
            // Accepts and never answers: each costs the whole answer time limit.
            QVERIFY2(server->listen(QHostAddress(address), quint16(m_fixture->port())), qPrintable(address));
            // Kept in the vector until the test ends, so each connection is accepted and then
            // waits, instead of being refused at once.
            silent.push_back(std::move(server));
            list += "SILENT" + QByteArray::number(i) + "," + address.toLatin1() + "\n";
        }
        // Written with leading zeros: read as decimal, 127.0.0.40 (octal would be 127.0.0.32).
        list += "LAST0001,127.000.000.040\n";
        m_fixture->writeFile("manual_identification.csv", list);
        auto discovery = makeDiscovery();
        QElapsedTimer clock;
        clock.start();
        const QList<Record> found = discover(*discovery);
        QCOMPARE(serials(found), (QStringList{"R58M12ABCDEF", "FIRST001", "LAST0001"}));
        QCOMPARE(found.at(2).address, QString("127.0.0.40"));
        // Sixteen at a time: two rounds of one connect and one answer limit (2 s each), not 20.
        QVERIFY2(clock.elapsed() < 4 * (WiredFixture::kConnectMs + WiredFixture::kAnswerMs),
                 qPrintable(QString("%1 ms").arg(clock.elapsed())));
    }

    // A bridge rule replaces the device list with one holding a serial with a blank, and the CSV
    // line EVIL;X Y also holds a blank. Both are refused before any bridge call and logged, while
    // GOOD0001 goes through.
    void unsafeSerialsAreRefused() {
        m_fixture->adb->addRule("devices", "List of devices attached\nBAD SERIAL\tdevice\nGOOD0001\tdevice\n\n");
        m_fixture->addCabled("GOOD0001");
        m_fixture->writeFile("manual_identification.csv", "EVIL;X Y,127.0.0.2\n");
        auto discovery = makeDiscovery();
        const QList<Record> found = discover(*discovery);
        QCOMPARE(serials(found), QStringList{"GOOD0001"});
        for (const QStringList& call : m_fixture->adb->calls())
            QVERIFY(!call.contains("BAD SERIAL"));
        const QString log = m_fixture->log();
        QVERIFY(log.contains("Serial [BAD SERIAL] holds blanks or control characters: device refused"));
        QVERIFY(log.contains("Serial [EVIL;X Y] holds blanks or control characters: device refused"));
    }

    // The wanted keys are 12ABCDEF, which the cabled serial matches by its last eight characters,
    // and ALL_DEVICES. Even so, the listed handheld is never contacted and only the cabled one is
    // returned.
    void namedHandheldFoundOnTheCable() {
        m_fixture->listCabled({"R58M12ABCDEF"});
        m_fixture->addCabled("R58M12ABCDEF");
        HandheldSimulator* listed = m_fixture->addListed("NEWONE01", "127.0.0.2");
        m_fixture->writeFile("manual_identification.csv", "NEWONE01,127.0.0.2\n");
        auto discovery = makeDiscovery({"12ABCDEF", "ALL_DEVICES"});
        const QList<Record> found = discover(*discovery);
        QCOMPARE(serials(found), QStringList{"R58M12ABCDEF"});
        QCOMPARE(listed->connectionCount(), 0);
    }

    // An empty bridge list and no CSV file: the logic still sends one empty list, finishes once
    // and reports hasEnded.
    void nothingFound() {
        m_fixture->listCabled({});
        auto discovery = makeDiscovery();
        const QList<Record> found = discover(*discovery);
        QVERIFY(found.isEmpty());
        QVERIFY(discovery->hasEnded());
    }

    void withoutSynchroConfigurationNoRemoteHandheld() {
        m_fixture->listCabled({"R58M12ABCDEF"});
        m_fixture->addCabled("R58M12ABCDEF");
        auto discovery = makeDiscovery();
        // A synchro service with neither a cached configuration nor deployment settings.
        SynchroServiceOptions options;
        options.programFolder = m_fixture->path(".");
        discovery->setRemoteStep(new SynchroDiscoveryStep(new SynchroService(options)));
        QElapsedTimer clock;
        clock.start();
        const QList<Record> found = discover(*discovery);
        QCOMPARE(serials(found), QStringList{"R58M12ABCDEF"});
        for (const Record& record : found)
            QVERIFY(record.mode != CommunicationMode::Cellular);
        // The remote step does not wait for a configuration that will not come.
        QVERIFY(clock.elapsed() < 10000);
        // A late list from the synchro side changes nothing once the list is out.
        Record late;
        late.serial = "REMOTE01";
        late.status = "online";
        discovery->resolveSynchro({late});
        QCOMPARE(serials(discovery->devices()), QStringList{"R58M12ABCDEF"});
    }
};

TS_TEST(DiscoveryLogicTest)
#include "tst_discovery.moc"
