/*
 * Checks CloseDeviceLogic against a WiredFixture that plays the debug bridge and simulated
 * handhelds on a local port. Each case builds a CloseDevice with command and a list of Records
 * with cabled, and hands both to runClose, which runs the logic and collects how often finished
 * and error were emitted. The assertions then read the requests each simulator received and the
 * calls the fake bridge recorded. These show which handheld was asked, in which order, and whether
 * a port was forwarded. init makes a fresh fixture for each case and cleanup destroys it, so no
 * simulator or bridge rule carries into the next case.
 */
#include "CloseDeviceLogic.h"

#include "CommunicationMode.h"
#include "WiredFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
// Builds the command as a parsed line would: name, the raw line holding the device key, and the
// key itself. runClose compares the finished command's line with this line, so both must come from
// this helper.
CloseDevice command(const QString& device) {
    CloseDevice value;
    value.name = "CLOSEDEVICE";
    value.line = "CLOSEDEVICE WITHDEVICE " + device;
    value.device = device;
    return value;
}
} // namespace

class CloseDeviceLogicTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WiredFixture> m_fixture;

    // Describes a handheld reached by cable: loopback address, the fixture's port and Wired mode.
    // An empty appSerial leaves only the device serial to match on.
    Record cabled(const QString& serial, const QString& appSerial = QString()) const {
        Record value;
        value.serial = serial;
        value.appSerial = appSerial;
        value.address = "127.0.0.1";
        // Reads m_fixture, so this is only valid between init and cleanup.
        value.port = m_fixture->port();
        value.mode = CommunicationMode::Wired;
        value.status = "online";
        return value;
    }

    // finished counts finished emissions. errors keeps the first argument of each error emission
    // in order, so a single failure with code 3 reads as {3}.
    struct Outcome {
        int finished = 0;
        QList<int> errors;
    };
    // Runs the Logic until its end, then lets pending events through so that a
    // second end would show.
    Outcome runClose(const CloseDevice& close, const QList<Record>& records) {
        CloseDeviceLogic logic(close, records);
        // The fixture's short time limits keep the failing cases fast.
        logic.setSocketTimeouts(WiredFixture::kConnectMs, WiredFixture::kAnswerMs, WiredFixture::kDisconnectMs);
        QSignalSpy finished(&logic, &CloseDeviceLogic::finished);
        QSignalSpy error(&logic, &CloseDeviceLogic::error);
        logic.run();
        // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure, and runClose
        // returns a value, so the check sits in a lambda that returns void.
        if (finished.isEmpty() && error.isEmpty())
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !error.isEmpty(), 10000); }();
        QCoreApplication::processEvents();
        Outcome outcome;
        outcome.finished = finished.count();
        for (const QList<QVariant>& args : error)
            outcome.errors << args.at(0).toInt();
        // The finished argument is read as Command*, which init registers as a metatype. Comparing
        // its line shows that the logic finished the very command it was given.
        if (outcome.finished == 1)
            [&] { QCOMPARE(finished.at(0).at(0).value<Command*>()->line, close.line); }();
        return outcome;
    }

private slots:
    void init() {
        m_fixture = std::make_unique<WiredFixture>();
        // QSignalSpy can only store the Command* argument of finished once this type is
        // registered.
        qRegisterMetaType<Command*>("Command*");
    }
    void cleanup() { m_fixture.reset(); }

    // Key 12abcdef matches R58M12ABCDEF only by its last eight characters, in other case. The
    // other handheld comes first in the record list, so the match picks the target and not the
    // position. The second simulator must never be connected, and the forward maps the fixture
    // port to the same port for that serial alone.
    void closesOneHandheld() {
        m_fixture->listCabled({"R58M12ABCDEF", "R58M99999999"});
        HandheldSimulator* first = m_fixture->addCabled("R58M12ABCDEF");
        HandheldSimulator* second = m_fixture->addCabled("R58M99999999");
        const Outcome outcome = runClose(command("12abcdef"), {cabled("R58M99999999"), cabled("R58M12ABCDEF")});
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.errors.isEmpty());
        // IDRQ comes before CLOS: the handheld is identified before it is closed.
        QCOMPARE(first->requests(), (QList<QByteArray>{"IDRQ", "CLOS"}));
        QCOMPARE(second->connectionCount(), 0);
        const QList<QStringList> calls = m_fixture->adb->calls();
        QVERIFY(calls.contains(QStringList{"-s", "R58M12ABCDEF", "forward", QString("tcp:%1").arg(m_fixture->port()),
                                           QString("tcp:%1").arg(m_fixture->port())}));
    }

    // Each row gives the command key, the record's appSerial, the serial the simulator reports, a
    // simulator fault, and the expected error codes, where an empty list means the run finished.
    // The reported serial must equal the record's serial apart from case. Equal last eight
    // characters are not enough: ZZZZ12ABCDEF gives code 3.
    void identification_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("recordAppSerial");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QList<int>>("errors");
        QTest::newRow("application serial of an Android 10 handheld")
            << "APPSER01"
            << "APPSER01"
            << "appser01" << int(HandheldSimulator::NoFault) << QList<int>{};
        QTest::newRow("same serial in other letters")
            << "R58M12ABCDEF"
            << ""
            << "r58m12abcdef" << int(HandheldSimulator::NoFault) << QList<int>{};
        QTest::newRow("last 8 characters only: wrong device")
            << "R58M12ABCDEF"
            << ""
            << "ZZZZ12ABCDEF" << int(HandheldSimulator::NoFault) << QList<int>{3};
        // NoDvin gives code 4 and NoAnswer gives code 1, as mapped in errorTexts.
        QTest::newRow("no DVIN: unknown device") << "R58M12ABCDEF"
                                                 << ""
                                                 << "R58M12ABCDEF" << int(HandheldSimulator::NoDvin) << QList<int>{4};
        QTest::newRow("no answer: communication error")
            << "R58M12ABCDEF"
            << ""
            << "R58M12ABCDEF" << int(HandheldSimulator::NoAnswer) << QList<int>{1};
    }
    // After any error the handheld has not received CLOS, and in no row does it receive RECO.
    void identification() {
        QFETCH(QString, key);
        QFETCH(QString, recordAppSerial);
        QFETCH(QString, reported);
        QFETCH(int, fault);
        QFETCH(QList<int>, errors);
        m_fixture->listCabled({"R58M12ABCDEF"});
        HandheldSimulator* handheld = m_fixture->addCabled("R58M12ABCDEF", reported);
        // The fault travels through the data table as an int and is cast back here.
        handheld->setFault(static_cast<HandheldSimulator::Fault>(fault));
        const Outcome outcome = runClose(command(key), {cabled("R58M12ABCDEF", recordAppSerial)});
        QCOMPARE(outcome.errors, errors);
        // Exactly one finish when no error is expected, and none otherwise.
        QCOMPARE(outcome.finished, errors.isEmpty() ? 1 : 0);
        QCOMPARE(handheld->requests().contains("CLOS"), errors.isEmpty());
        QVERIFY(!handheld->requests().contains("RECO"));
    }

    // ALL_DEVICES closes the records in list order and completes IDRQ and CLOS on one handheld
    // before contacting the next. A single seen list shared by both simulators proves this
    // interleaving.
    void allDevicesInOrder() {
        m_fixture->listCabled({"SIMA0001", "SIMB0002"});
        QStringList seen;
        for (const QString& serial : {QString("SIMA0001"), QString("SIMB0002")}) {
            HandheldSimulator* handheld = m_fixture->addCabled(serial);
            connect(handheld, &HandheldSimulator::requestReceived, this,
                    [&seen, serial](const QByteArray& request) { seen << serial + ":" + request; });
        }
        const Outcome outcome = runClose(command("ALL_DEVICES"), {cabled("SIMA0001"), cabled("SIMB0002")});
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.errors.isEmpty());
        QCOMPARE(seen, (QStringList{"SIMA0001:IDRQ", "SIMA0001:CLOS", "SIMB0002:IDRQ", "SIMB0002:CLOS"}));
    }

    // A NoDvin fault on the first handheld ends the whole run with code 4, and the second handheld
    // is never connected.
    void allDevicesStopsAtTheFirstFailure() {
        m_fixture->listCabled({"SIMA0001", "SIMB0002"});
        m_fixture->addCabled("SIMA0001")->setFault(HandheldSimulator::NoDvin);
        HandheldSimulator* second = m_fixture->addCabled("SIMB0002");
        const Outcome outcome = runClose(command("ALL_DEVICES"), {cabled("SIMA0001"), cabled("SIMB0002")});
        QCOMPARE(outcome.errors, QList<int>{4});
        QCOMPARE(second->connectionCount(), 0);
    }

    // With an empty record list ALL_DEVICES finishes inside run itself and makes no bridge call,
    // so no wait is needed.
    void allDevicesWithoutHandheldEndsAtOnce() {
        CloseDeviceLogic logic(command("ALL_DEVICES"), {});
        QSignalSpy finished(&logic, &CloseDeviceLogic::finished);
        logic.run();
        QCOMPARE(finished.count(), 1);
        QVERIFY(m_fixture->adb->calls().isEmpty());
    }

    // ALL_DEVICES is matched with its case: all_devices is taken as a serial and, like an unknown
    // serial, gives code 0.
    void noMatchingHandheld_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown serial") << "OTHER001";
        QTest::newRow("all devices in lower case") << "all_devices";
    }
    void noMatchingHandheld() {
        QFETCH(QString, key);
        const Outcome outcome = runClose(command(key), {cabled("R58M12ABCDEF")});
        QCOMPARE(outcome.errors, QList<int>{0});
        QCOMPARE(CloseDeviceLogic::errorToString(0), QString("Device is not connected."));
    }

    // A rule makes every per-serial forward answer with the bridge's version text and a result of
    // 1, and the logic then reports code 2.
    void forwardFailure() {
        m_fixture->listCabled({"R58M12ABCDEF"});
        m_fixture->adb->addRule("-s * forward *", "Android Debug Bridge version 1.0.41\n", 1);
        const Outcome outcome = runClose(command("R58M12ABCDEF"), {cabled("R58M12ABCDEF")});
        QCOMPARE(outcome.errors, QList<int>{2});
    }

    void unreachableListedHandheld() {
        Record listed = cabled("LISTED01");
        listed.address = "127.0.0.9";
        listed.mode = CommunicationMode::Wifi;
        const Outcome outcome = runClose(command("LISTED01"), {listed});
        QCOMPARE(outcome.errors, QList<int>{1});
        // Nothing was forwarded for a handheld reached by its address.
        for (const QStringList& call : m_fixture->adb->calls())
            QVERIFY(!call.contains("-s"));
    }

    // The handheld reports OTHER instead of its serial, so the run ends with code 3 while hasEnded
    // is already true. The direct calls below must then emit no second error and no finish.
    void endsOnlyOnce() {
        m_fixture->listCabled({"R58M12ABCDEF"});
        m_fixture->addCabled("R58M12ABCDEF", "OTHER");
        CloseDeviceLogic logic(command("R58M12ABCDEF"), {cabled("R58M12ABCDEF")});
        logic.setSocketTimeouts(WiredFixture::kConnectMs, WiredFixture::kAnswerMs, WiredFixture::kDisconnectMs);
        QSignalSpy finished(&logic, &CloseDeviceLogic::finished);
        QSignalSpy error(&logic, &CloseDeviceLogic::error);
        logic.run();
        QVERIFY(error.wait(10000));
        QVERIFY(logic.hasEnded());
        // Late signals of the link, as after a handheld that drops the link
        // that the failure left open.
        logic.onSocketServiceError();
        logic.onSocketServiceData("CLOK");
        logic.onSocketServiceConnected();
        // Even a forced change to Finished after the end emits no finished signal.
        logic.handleChangeStep(CloseDeviceState::Finished);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(0).toInt(), 3);
        QCOMPARE(finished.count(), 0);
    }

    // Codes 0 to 5 each have a text, and 6, past the table, gives an empty string.
    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Device is not connected.";
        QTest::newRow("1") << 1 << "Communication error";
        QTest::newRow("2") << 2 << "Unable to forward adb device.";
        QTest::newRow("3") << 3 << "Unexpected connected device.";
        QTest::newRow("4") << 4 << "Unknow device.";
        QTest::newRow("5") << 5 << "Command fail.";
        QTest::newRow("outside the table") << 6 << "";
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(CloseDeviceLogic::errorToString(code), text);
    }
};

TS_TEST(CloseDeviceLogicTest)
#include "tst_close_device.moc"
