/*
 * Drives UpdateDateDeviceLogic against a simulated wired handheld from WiredFixture. For each
 * scenario it checks which requests the handheld received and whether the logic emitted finished
 * or error. A fresh fixture is built before each test and destroyed after it, so every run gets
 * its own simulator and port. The data-driven outcome test pairs the serial named in the command
 * with the serial the handheld reports and with an injected fault. allDevicesWithoutHandheld
 * checks that an ALL_DEVICES command with no records still finishes.
 */
#include "UpdateDateDeviceLogic.h"

#include "CommunicationMode.h"
#include "WiredFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

class UpdateDateDeviceLogicTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WiredFixture> m_fixture;

    // Builds the record of a wired handheld at the loopback address on the fixture's port; it
    // needs init to have created m_fixture first.
    Record cabled(const QString& serial) const {
        Record value;
        value.serial = serial;
        value.address = "127.0.0.1";
        value.port = m_fixture->port();
        value.mode = CommunicationMode::Wired;
        return value;
    }

    // Builds an UPDATEDATEDEVICE command aimed at one serial, or at ALL_DEVICES as in
    // allDevicesWithoutHandheld.
    static UpdateDateDevice command(const QString& device) {
        UpdateDateDevice value;
        value.name = "UPDATEDATEDEVICE";
        value.device = device;
        return value;
    }

private slots:
    void init() { m_fixture = std::make_unique<WiredFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void outcome_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("error"); // -1: finished
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::newRow("date asked, handheld released")
            << "R58M12ABCDEF"
            << "R58M12ABCDEF" << int(HandheldSimulator::NoFault) << -1 << QList<QByteArray>{"IDRQ", "UPDD", "RECO"};
        // The handheld is listed and reports R58M12ABCDEF, but the command asks for OTHER001, so
        // no request reaches it and the run ends with NotConnected.
        QTest::newRow("no matching handheld") << "OTHER001"
                                              << "R58M12ABCDEF" << int(HandheldSimulator::NoFault)
                                              << int(UpdateDateDeviceErr::NotConnected) << QList<QByteArray>{};
        QTest::newRow("another serial") << "R58M12ABCDEF"
                                        << "ZZZZ12ABCDEF" << int(HandheldSimulator::NoFault)
                                        << int(UpdateDateDeviceErr::WrongDevice) << QList<QByteArray>{"IDRQ"};
        // The handheld answers IDRQ without a DVIN, so the run stops after that one request with
        // UnknownDevice.
        QTest::newRow("no DVIN") << "R58M12ABCDEF"
                                 << "R58M12ABCDEF" << int(HandheldSimulator::NoDvin)
                                 << int(UpdateDateDeviceErr::UnknownDevice) << QList<QByteArray>{"IDRQ"};
        QTest::newRow("no answer: one end all the same")
            << "R58M12ABCDEF"
            << "R58M12ABCDEF" << int(HandheldSimulator::NoAnswer) << int(UpdateDateDeviceErr::CommunicationError)
            << QList<QByteArray>{"IDRQ"};
    }
    void outcome() {
        QFETCH(QString, key);
        QFETCH(QString, reported);
        QFETCH(int, fault);
        QFETCH(int, error);
        QFETCH(QList<QByteArray>, requests);
        m_fixture->listCabled({"R58M12ABCDEF"});
        HandheldSimulator* handheld = m_fixture->addCabled("R58M12ABCDEF", reported);
        handheld->setFault(static_cast<HandheldSimulator::Fault>(fault));
        UpdateDateDeviceLogic logic(command(key), {cabled("R58M12ABCDEF")});
        // The fixture's own limits replace the logic's socket timeouts, so the NoAnswer row ends
        // on the fixture's limits rather than on the defaults.
        logic.setSocketTimeouts(WiredFixture::kConnectMs, WiredFixture::kAnswerMs, WiredFixture::kDisconnectMs);
        QSignalSpy finished(&logic, &UpdateDateDeviceLogic::finished);
        QSignalSpy failed(&logic, &UpdateDateDeviceLogic::error);
        logic.run();
        // Waits for hasEnded before the signal counts are read. QTRY_COMPARE then polls the
        // requests again, in case the simulator records the last one after the logic has ended.
        QTRY_VERIFY_WITH_TIMEOUT(logic.hasEnded(), 10000);
        QTRY_COMPARE(handheld->requests(), requests);
        // An error of -1 means exactly one finished and no error. Any other value means one error
        // and no finished, and the error's first argument must equal that value.
        QCOMPARE(finished.count(), error < 0 ? 1 : 0);
        QCOMPARE(failed.count(), error < 0 ? 0 : 1);
        if (error >= 0)
            QCOMPARE(failed.at(0).at(0).value<UpdateDateDeviceErr::Type>(), UpdateDateDeviceErr::Type(error));
    }

    void allDevicesWithoutHandheld() {
        UpdateDateDeviceLogic logic(command("ALL_DEVICES"), {});
        QSignalSpy finished(&logic, &UpdateDateDeviceLogic::finished);
        logic.run();
        QCOMPARE(finished.count(), 1);
    }
};

TS_TEST(UpdateDateDeviceLogicTest)
#include "tst_update_date_device.moc"
