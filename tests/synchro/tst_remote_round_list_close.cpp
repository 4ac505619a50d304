/*
 * Tests, against the broker fixture and its hub simulator, the logic that lists a handheld's
 * rounds and the logic that ends communication with a handheld. Each test builds a command, runs
 * the logic with a SynchroService whose request time-out it picks, and reads the outcome from
 * spies on the finished and error signals. The hub's recorded requests, its fault settings and the
 * rounds file in the program folder show what was asked and what came back. init() puts the hub,
 * its three devices and the rounds file back before every test, so no test depends on another's
 * order.
 */
#include "BrokerFixture.h"
#include "CloseSynchroDeviceLogic.h"
#include "ListRoundSynchroLogic.h"

#include "CommunicationMode.h"
#include "StrConv.h"

#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
// Every record is cellular and online; only the serial differs, so the logic reaches each device
// the same way.
Record remote(const QString& serial) {
    Record record;
    record.serial = serial;
    record.mode = CommunicationMode::Cellular;
    record.status = "online";
    return record;
}

// An unreadable file gives "<missing>" rather than an empty array, so a check for an empty file
// fails when no file was written at all.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The order here is the order the ALL_DEVICES tests expect their requests in. A command naming
// "00ABC456" reaches PHONE0000ABC456, as the list and close tests show.
const QList<Record> kRecords{remote("PHONE0000ABC456"), remote("SHORT1"), remote("REMOTE03")};
} // namespace

// The remote round list and the remote end of communication against the real
// broker and the hub simulator.
class RemoteRoundListAndCloseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_world;

    // Only the request time-out differs from the fixture's options. The failure tests pass 300 ms
    // so that a silent hub turns into a time-out quickly.
    SynchroService* service(int timeoutMs) {
        SynchroServiceOptions options = m_world->options();
        options.requestTimeoutMs = timeoutMs;
        return new SynchroService(options);
    }
    QString file(const QString& name) const { return QDir(m_world->programFolder()).filePath(name); }

    // An interactive command gets no file: its rounds arrive through listComplete instead, and
    // aWindowGetsEveryRound checks that no rounds.txt appears.
    ListRound listRound(const QString& device, bool interactive = false) {
        ListRound command;
        command.name = "LISTROUND";
        command.line = "LISTROUND WITHDEVICE " + device + " TOFILE rounds.txt";
        command.device = device;
        command.file = interactive ? QString() : file("rounds.txt");
        command.interactive = interactive;
        command.encoding = StrConv::ENCODING_ANSI;
        return command;
    }
    CloseDevice closeDevice(const QString& device) {
        CloseDevice command;
        command.name = "CLOSEDEVICE";
        command.line = "CLOSEDEVICE WITHDEVICE " + device;
        command.device = device;
        return command;
    }

    // Waits up to 20 s for either signal without asserting anything; each caller checks the signal
    // counts itself.
    template <class L> void waitForEnd(L& logic, QSignalSpy& finished, QSignalSpy& error) {
        logic.run();
        BrokerFixture::waitFor([&] { return !finished.isEmpty() || !error.isEmpty(); }, 20000);
    }

    // Each entry is "TYPE deviceId", for example "LISTROUND PHONE0000ABC456".
    QStringList requested() const {
        QStringList list;
        for (const HubSimulator::Request& request : m_world->hub().requests())
            list << request.type + " " + request.content.value("deviceId").toString();
        return list;
    }

private slots:
    void initTestCase() { m_world = std::make_unique<BrokerFixture>(); }
    void cleanupTestCase() { m_world.reset(); }
    // Each test starts from the same program files, no hub faults, no recorded requests and the
    // same three devices.
    void init() {
        m_world->writeProgramFiles();
        m_world->hub().faults() = HubSimulator::Faults();
        m_world->hub().clearRequests();
        // 1700000000 is 2023-11-14 23:13 in Paris, the tests' time zone.
        m_world->hub().setDevices({{"PHONE0000ABC456",
                                    "online",
                                    {{"R001", "Round one", 1700000000, {}},
                                     {"demo#2", "Demo", 1700000000, {}},
                                     {"LONGCODE1234", "Long", 0, {}},
                                     {"R003", "Old", -5, {}}},
                                    {}},
                                   {"SHORT1", "online", {{"S1", "Short", 0, {}}}, {}},
                                   {"REMOTE03", "online", {}, {}}});
        // Removing the file lets the checks on existence and content see only this test's output.
        QFile::remove(file("rounds.txt"));
    }

    // Traced from the expectation: the device as the command names it is padded to 16 characters,
    // the round code to 8, then the update time as yyyyMMddhhmm (202311142313). LONGCODE1234, at
    // update 0, gets no time and no padding. R003, at -5, is padded with no time. demo#2 is not
    // written.
    void listWritesOneLinePerRound() {
        ListRoundSynchroLogic logic(listRound("00ABC456"), kRecords, service(5000));
        QSignalSpy finished(&logic, &ListRoundSynchroLogic::finished);
        QSignalSpy error(&logic, &ListRoundSynchroLogic::error);
        waitForEnd(logic, finished, error);
        QCOMPARE(error.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(requested(), QStringList({"LISTROUND PHONE0000ABC456"}));
        QCOMPARE(readAll(file("rounds.txt")), QByteArray("00ABC456        R001    202311142313\r\n"
                                                         "00ABC456        LONGCODE1234\r\n"
                                                         "00ABC456        R003    \r\n"));
    }

    // One request per record, in record order. REMOTE03 has no rounds, so the file ends with
    // SHORT1's single line.
    void allDevicesAreListedOneAfterAnother() {
        ListRoundSynchroLogic logic(listRound("ALL_DEVICES"), kRecords, service(5000));
        QSignalSpy finished(&logic, &ListRoundSynchroLogic::finished);
        QSignalSpy error(&logic, &ListRoundSynchroLogic::error);
        waitForEnd(logic, finished, error);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(requested(), QStringList({"LISTROUND PHONE0000ABC456", "LISTROUND SHORT1", "LISTROUND REMOTE03"}));
        const QByteArray text = readAll(file("rounds.txt"));
        QVERIFY2(text.endsWith("\r\nSHORT1          S1      \r\n"), text.constData());
    }

    // listComplete carries the names, then the codes, in the hub's order, and it includes demo#2,
    // which the file form leaves out.
    void aWindowGetsEveryRound() {
        ListRoundSynchroLogic logic(listRound("PHONE0000ABC456", true), kRecords, service(5000));
        QSignalSpy finished(&logic, &ListRoundSynchroLogic::finished);
        QSignalSpy error(&logic, &ListRoundSynchroLogic::error);
        QSignalSpy complete(&logic, &ListRoundSynchroLogic::listComplete);
        waitForEnd(logic, finished, error);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(0).toStringList(), QStringList({"Round one", "Demo", "Long", "Old"}));
        QCOMPARE(complete.first().at(1).toStringList(), QStringList({"R001", "demo#2", "LONGCODE1234", "R003"}));
        QVERIFY(!QFile::exists(file("rounds.txt")));
    }

    // Each row maps a hub fault to the error code and text expected. An unknown serial and
    // DEVICEDISCONNECTED both give 0 and the same text, and silence past the time-out gives 3.
    void listFailures_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown handheld") << "NOSUCH01"
                                          << "" << false << 0 << "Device is not connected.";
        QTest::newRow("refused") << "REMOTE03"
                                 << "REFUSEDBYUSER" << false << 4 << "Command has been reverted by user";
        QTest::newRow("disconnected") << "REMOTE03"
                                      << "DEVICEDISCONNECTED" << false << 0 << "Device is not connected.";
        QTest::newRow("silence") << "REMOTE03"
                                 << "" << true << 3 << "Command fail.";
    }
    // The faults apply to every answer the hub gives while this row runs; init() clears them
    // before the next row.
    void listFailures() {
        QFETCH(QString, device);
        QFETCH(QString, errorType);
        QFETCH(bool, silent);
        QFETCH(int, code);
        QFETCH(QString, text);
        m_world->hub().faults().errorType = errorType;
        m_world->hub().faults().silent = silent;
        ListRoundSynchroLogic logic(listRound(device), kRecords, service(300));
        QSignalSpy finished(&logic, &ListRoundSynchroLogic::finished);
        QSignalSpy error(&logic, &ListRoundSynchroLogic::error);
        waitForEnd(logic, finished, error);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.first().at(0).toInt(), code);
        QCOMPARE(error.first().at(1).toString(), text);
        // The file was made ready before anything was asked.
        QCOMPARE(readAll(file("rounds.txt")), QByteArray());
    }

    // A non-interactive command with no file path fails with code 1. The 100 ms wait gives a stray
    // request time to reach the hub before the check that none came.
    void anEmptyListPathFails() {
        ListRound command = listRound("REMOTE03");
        command.file.clear();
        ListRoundSynchroLogic logic(command, kRecords, service(5000));
        QSignalSpy finished(&logic, &ListRoundSynchroLogic::finished);
        QSignalSpy error(&logic, &ListRoundSynchroLogic::error);
        waitForEnd(logic, finished, error);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.first().at(0).toInt(), 1);
        QTest::qWait(100);
        QVERIFY(m_world->hub().requests().isEmpty());
    }

    // The hub stays silent, so only the injected messages can answer. The 20 s time-out keeps a
    // time-out from ending the test first. The logic must ignore SHORT1's error and list, and
    // finish on REMOTE03's answer alone.
    void anotherHandheldsAnswersAreIgnoredByTheList() {
        m_world->hub().faults().silent = true;
        ListRoundSynchroLogic logic(listRound("REMOTE03"), kRecords, service(20000));
        QSignalSpy finished(&logic, &ListRoundSynchroLogic::finished);
        QSignalSpy error(&logic, &ListRoundSynchroLogic::error);
        logic.run();
        QVERIFY(BrokerFixture::waitFor([&] { return m_world->hub().requests().size() == 1; }));
        // The injected messages are addressed as the hub's own answers would be: to the test bed's
        // client, from the fixture's machine.
        const QString client = QString::number(BrokerTestBed::kClientId);
        m_world->hub().sendUnsolicited(client, BrokerFixture::kMachine, "ERROR",
                                       {{"deviceId", "SHORT1"}, {"errorType", "REFUSEDBYUSER"}});
        m_world->hub().sendUnsolicited(
            client, BrokerFixture::kMachine, "LISTROUNDRESPONSE",
            {{"deviceId", "SHORT1"}, {"rounds", QJsonArray{QJsonObject{{"roundCode", "X1"}, {"update", 0}}}}});
        m_world->hub().sendUnsolicited(
            client, BrokerFixture::kMachine, "LISTROUNDRESPONSE",
            {{"deviceId", "REMOTE03"}, {"rounds", QJsonArray{QJsonObject{{"roundCode", "Y1"}, {"update", 0}}}}});
        QVERIFY(finished.wait(5000));
        QCOMPARE(error.count(), 0);
        QCOMPARE(readAll(file("rounds.txt")), QByteArray("REMOTE03        Y1      \r\n"));
    }

    // The short name in the command is resolved to the full serial before the request is sent.
    void closeSendsTheFullSerial() {
        CloseSynchroDeviceLogic logic(closeDevice("00ABC456"), kRecords, service(5000));
        QSignalSpy finished(&logic, &CloseSynchroDeviceLogic::finished);
        QSignalSpy error(&logic, &CloseSynchroDeviceLogic::error);
        waitForEnd(logic, finished, error);
        QCOMPARE(error.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(requested(), QStringList({"CLOSEDEVICE PHONE0000ABC456"}));
    }

    // Only the first two records are used. After the first request is seen, 50 ms later there must
    // still be only one, which shows the second request waits for the first answer.
    void closeAllDevicesOneAfterAnother() {
        // Slow answers: the second request must wait for the first.
        m_world->hub().faults().delayMs = 100;
        CloseSynchroDeviceLogic logic(closeDevice("ALL_DEVICES"), kRecords.mid(0, 2), service(5000));
        QSignalSpy finished(&logic, &CloseSynchroDeviceLogic::finished);
        QSignalSpy error(&logic, &CloseSynchroDeviceLogic::error);
        logic.run();
        QVERIFY(BrokerFixture::waitFor([&] { return m_world->hub().requests().size() == 1; }));
        QTest::qWait(50);
        QCOMPARE(m_world->hub().requests().size(), 1);
        QVERIFY(finished.wait(5000));
        QCOMPARE(requested(), QStringList({"CLOSEDEVICE PHONE0000ABC456", "CLOSEDEVICE SHORT1"}));
    }

    // The close uses its own codes: 6 for a refusal, with the error word USER_REFUSEDBYUSER, and 5
    // for silence, where the list uses 4 and 3.
    void closeFailures_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown handheld") << "NOSUCH01"
                                          << "" << false << 0 << "Device is not connected.";
        QTest::newRow("refused") << "SHORT1"
                                 << "USER_REFUSEDBYUSER" << false << 6 << "Command has been reverted by user";
        QTest::newRow("disconnected") << "SHORT1"
                                      << "DEVICEDISCONNECTED" << false << 0 << "Device is not connected.";
        QTest::newRow("silence") << "SHORT1"
                                 << "" << true << 5 << "Command fail.";
        // An error word the close does not act on leaves it to its time-out, which names it.
        QTest::newRow("unknown word") << "SHORT1"
                                      << "BUSY" << false << 5
                                      << "1 reply of the synchro hub was refused: ERROR BUSY for SHORT1: an error the "
                                         "command does not act on";
    }
    // The same checks as listFailures, without the file check, since a close writes no file.
    void closeFailures() {
        QFETCH(QString, device);
        QFETCH(QString, errorType);
        QFETCH(bool, silent);
        QFETCH(int, code);
        QFETCH(QString, text);
        m_world->hub().faults().errorType = errorType;
        m_world->hub().faults().silent = silent;
        CloseSynchroDeviceLogic logic(closeDevice(device), kRecords, service(300));
        QSignalSpy finished(&logic, &CloseSynchroDeviceLogic::finished);
        QSignalSpy error(&logic, &CloseSynchroDeviceLogic::error);
        waitForEnd(logic, finished, error);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.first().at(0).toInt(), code);
        QCOMPARE(error.first().at(1).toString(), text);
    }
};

TS_TEST(RemoteRoundListAndCloseTest)
#include "tst_remote_round_list_close.moc"
