/*
 * Drives a SynchroService directly through messageReceived, feeding it hub replies that
 * HubSimulator::compress has framed. What the service emits is read back through Spies, which
 * holds one QSignalSpy per reply signal. Table tests check which type word reaches which signal,
 * that zlib and gzip frames both decode, and that text stops at a NUL. They also check that empty,
 * unframed or oversized payloads are dropped with one log line. Timer tests follow the list-device
 * wait: generateListDevice starts it, a device list or an ERROR ends it, and otherwise
 * requestTimeout fires. Before each service is built, init points the log at a fresh file in the
 * temporary folder, which logLines reads back.
 */
#include "hub/HubSimulator.h"

#include "QmqttMessage.h"
#include "SynchroService.h"

#include <LogInitializer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
// Builds the compact JSON text the service reads from the hub: a type word plus a content object.
// The default content is an empty object, so the envelope carries both members even when a test
// passes only a type.
QByteArray envelope(const QString& type, const QJsonObject& content = QJsonObject()) {
    return QJsonDocument(QJsonObject{{"type", type}, {"content", content}}).toJson(QJsonDocument::Compact);
}

// Wraps text as an MQTT message, compressed with the chosen framing, zlib unless a row asks
// otherwise. The last level of the topic is M, the machine identifier that options() sets.
QMQTT::Message reply(const QByteArray& text, HubSimulator::Framing framing = HubSimulator::Framing::Zlib) {
    return QMQTT::Message(0, "hubtesl/42/tesl/M", HubSimulator::compress(text, framing), 2);
}

// Every reply signal of the service, by name, so a table can say which one fires.
struct Spies {
    // Registers ten signals, every reply signal plus requestTimeout, so fired() sees anything the
    // service emits in answer to a message. The spies exist from construction on, so only
    // emissions after the struct is built are counted.
    explicit Spies(SynchroService* service) {
        add(service, "listDeviceReceived", &SynchroService::listDeviceReceived);
        add(service, "listRoundReceived", &SynchroService::listRoundReceived);
        add(service, "uploadRoundReceived", &SynchroService::uploadRoundReceived);
        add(service, "downloadRoundReceived", &SynchroService::downloadRoundReceived);
        add(service, "removeRoundReceived", &SynchroService::removeRoundReceived);
        add(service, "closeDeviceReceived", &SynchroService::closeDeviceReceived);
        add(service, "downloadReceived", &SynchroService::downloadReceived);
        add(service, "uploadParametersReceived", &SynchroService::uploadParametersReceived);
        add(service, "errorReceived", &SynchroService::errorReceived);
        add(service, "requestTimeout", &SynchroService::requestTimeout);
    }
    // Spies are kept in registration order, which is the order fired() lists names in. They are
    // held through unique_ptr so the vector never has to copy or move a QSignalSpy.
    template <typename Signal> void add(SynchroService* service, const QString& name, Signal signal) {
        spies.emplace_back(name, std::make_unique<QSignalSpy>(service, signal));
    }
    // Repeats a name once per emission, so one signal emitted twice gives two entries and the
    // tables compare against an exact list. The result is empty when nothing fired.
    QStringList fired() const {
        QStringList names;
        for (const auto& [name, spy] : spies)
            for (int i = 0; i < spy->count(); ++i)
                names << name;
        return names;
    }
    // Linear lookup by name. An unknown name stops the run through qFatal instead of returning a
    // reference to nothing.
    QSignalSpy& operator[](const QString& name) {
        for (auto& [spyName, spy] : spies)
            if (spyName == name)
                return *spy;
        qFatal("no spy %s", qPrintable(name));
    }
    // Pairs of signal name and spy, in the order the constructor added them.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};
} // namespace

// Replies of the hub as the service reads and dispatches them, and the requests
// it generates; no broker is involved.
class IncomingMessagesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // init rebuilds this for each test, and tests that need other options or limits rebuild it
    // again. cleanup resets it before the log file name is restored.
    std::unique_ptr<SynchroService> m_service;

    // Points the service at the per-test temporary folder with machine identifier M and a list
    // timeout in milliseconds. Timer tests pass 150 or 400 so the wait ends quickly.
    SynchroServiceOptions options(int listTimeoutMs = 5000) const {
        SynchroServiceOptions options;
        options.programFolder = m_dir.path();
        options.machineIdentifier = "M";
        options.listTimeoutMs = listTimeoutMs;
        return options;
    }

    // Returns each non-blank log line, cut after the first " log " marker so tests can match level
    // and message, leading blanks included. If the marker is missing, indexOf gives -1 and the cut
    // starts at 4. If the file cannot be opened, the list is empty.
    QStringList logLines() const {
        QFile file(m_dir.filePath("tessaline.log"));
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    lines << QString::fromUtf8(line.trimmed().mid(line.indexOf(" log ") + 5));
        return lines;
    }

private slots:
    // The old log is removed and the file name set before the service is constructed, so anything
    // logged while this test runs goes to the file logLines reads.
    void init() {
        QFile::remove(m_dir.filePath("tessaline.log"));
        io::log::initializer::m_logFileName = m_dir.filePath("tessaline.log").toStdString();
        m_service = std::make_unique<SynchroService>(options());
    }
    // The service is destroyed before the log name goes back to NO_LOG_FILE, so its teardown still
    // logs to this test's file.
    void cleanup() {
        m_service.reset();
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
    }

    // Each row pairs a type word with the one signal that must fire, or with an empty name when
    // none may. Four words land on downloadReceived, among them the request word DOWNLOADAMRKEY.
    // DOWNLOADAMRKEYRESPONSE and the lower-case listdeviceresponse fire nothing, so matching is
    // exact and case-sensitive.
    void dispatchByTypeWord_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("signal");
        QTest::newRow("list of rounds") << "LISTROUNDRESPONSE"
                                        << "listRoundReceived";
        QTest::newRow("unload") << "UPLOADROUNDRESPONSE"
                                << "uploadRoundReceived";
        QTest::newRow("load") << "DOWNLOADROUNDRESPONSE"
                              << "downloadRoundReceived";
        QTest::newRow("removal") << "REMOVEROUNDRESPONSE"
                                 << "removeRoundReceived";
        QTest::newRow("end of communication") << "CLOSEDEVICERESPONSE"
                                              << "closeDeviceReceived";
        QTest::newRow("marks") << "DOWNLOADMARKRESPONSE"
                               << "downloadReceived";
        QTest::newRow("messages") << "DOWNLOADMESSAGERESPONSE"
                                  << "downloadReceived";
        QTest::newRow("parameters") << "DOWNLOADPARAMETERSRESPONSE"
                                    << "downloadReceived";
        QTest::newRow("radio keys: the request's own word") << "DOWNLOADAMRKEY"
                                                            << "downloadReceived";
        QTest::newRow("unloaded parameters") << "UPLOADPARAMETERSRESPONSE"
                                             << "uploadParametersReceived";
        QTest::newRow("error") << "ERROR"
                               << "errorReceived";
        QTest::newRow("list in lower case is ignored") << "listdeviceresponse"
                                                       << "";
        QTest::newRow("unknown word is ignored") << "DOWNLOADAMRKEYRESPONSE"
                                                 << "";
    }
    // Requires the expected signal to fire exactly once and nothing else. Its first argument must
    // be the decompressed envelope, byte for byte.
    void dispatchByTypeWord() {
        QFETCH(QString, type);
        QFETCH(QString, signal);
        Spies spies(m_service.get());
        const QByteArray text = envelope(type, {{"deviceId", "D1"}});
        m_service->messageReceived(reply(text));
        QCOMPARE(spies.fired(), signal.isEmpty() ? QStringList() : QStringList{signal});
        if (!signal.isEmpty())
            QCOMPARE(spies[signal].first().first().toByteArray(), text);
    }

    // Framing travels through the table as an int and is cast back in the test. The NUL row
    // appends a zero byte and seven bytes of junk inside the compressed body.
    void framingsAndTextEnd_data() {
        QTest::addColumn<int>("framing");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("zlib") << int(HubSimulator::Framing::Zlib) << QByteArray();
        QTest::newRow("gzip") << int(HubSimulator::Framing::Gzip) << QByteArray();
        QTest::newRow("text ends at NUL") << int(HubSimulator::Framing::Gzip) << QByteArray("\0garbage", 8);
    }
    // The signal must carry only the JSON text. For the NUL row, the 8 tail bytes after the
    // envelope must be gone before dispatch.
    void framingsAndTextEnd() {
        QFETCH(int, framing);
        QFETCH(QByteArray, tail);
        Spies spies(m_service.get());
        const QByteArray text = envelope("LISTROUNDRESPONSE", {{"deviceId", "D1"}});
        m_service->messageReceived(reply(text + tail, HubSimulator::Framing(framing)));
        QCOMPARE(spies["listRoundReceived"].count(), 1);
        QCOMPARE(spies["listRoundReceived"].first().first().toByteArray(), text);
    }

    // Three refused payloads: nothing at all, JSON that was never compressed, and a zlib frame
    // whose inflated text passes the limit. The last row's envelope holds 100000 x characters,
    // above the 65536 bytes that 64 * 1024 gives.
    void refusedPayloads_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("empty") << QByteArray() << SynchroServiceOptions::kDefaultMaxReplyBytes;
        QTest::newRow("plain JSON, no frame") << envelope("ERROR") << SynchroServiceOptions::kDefaultMaxReplyBytes;
        QTest::newRow("inflates beyond the limit")
            << HubSimulator::compress(envelope("ERROR", {{"deviceId", QString(100000, 'x')}}),
                                      HubSimulator::Framing::Zlib)
            << qint64(64 * 1024);
    }
    // Builds a service with the row's maxReplyBytes and feeds the payload on topic t. It then
    // requires silence on every signal and exactly one drop line naming that topic.
    void refusedPayloads() {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, limit);
        SynchroServiceOptions limited = options();
        limited.maxReplyBytes = limit;
        m_service = std::make_unique<SynchroService>(limited);
        Spies spies(m_service.get());
        m_service->messageReceived(QMQTT::Message(0, "t", payload, 2));
        QCOMPARE(spies.fired(), QStringList());
        QCOMPARE(logLines().filter("{SynchroService} Synchro Service: message on t dropped").size(), 1);
    }

    // Follows the list wait through its states with a 150 ms timeout. A round list does not end
    // it, and the timeout fires and is logged. A device list arriving afterwards is logged and not
    // emitted. A later generateCallDevice lets the next device list through, and that list ends
    // the wait.
    void listTimeOut() {
        m_service = std::make_unique<SynchroService>(options(150));
        Spies spies(m_service.get());
        // Starts the wait; isListPending reports it at once, before any reply.
        m_service->generateListDevice("token", {});
        QVERIFY(m_service->isListPending());
        // Another reply does not stop the wait for the list.
        m_service->messageReceived(reply(envelope("LISTROUNDRESPONSE")));
        QVERIFY(m_service->isListPending());
        // Allows up to 2000 ms, far above the 150 ms timeout, so a slow machine does not fail the
        // wait.
        QVERIFY(spies["requestTimeout"].wait(2000));
        QVERIFY(logLines().contains("    Warn  {SynchroService} Synchro Service: request timeout"));
        // The late answer is not delivered.
        m_service->messageReceived(reply(envelope("LISTDEVICERESPONSE")));
        QCOMPARE(spies["listDeviceReceived"].count(), 0);
        QVERIFY(logLines().contains("    Warn  {SynchroService} List device received but timeout is reached"));
        // A new request clears the flag: its answer is delivered, and it ends the wait.
        m_service->generateCallDevice("token", {});
        m_service->messageReceived(
            reply(envelope("LISTDEVICERESPONSE", {{"devices", QJsonArray{QJsonObject{{"deviceId", "R1"}}}}})));
        QCOMPARE(spies["listDeviceReceived"].count(), 1);
        QVERIFY(!m_service->isListPending());
    }

    // An ERROR reply clears the pending flag at once. Waiting 300 ms, twice the 150 ms timeout,
    // without a requestTimeout shows the timer was stopped too.
    void anErrorEndsTheWaitForTheList() {
        m_service = std::make_unique<SynchroService>(options(150));
        Spies spies(m_service.get());
        m_service->generateListDevice("token", {});
        m_service->messageReceived(reply(envelope("ERROR", {{"errorType", "DEVICEDISCONNECTED"}})));
        QVERIFY(!m_service->isListPending());
        QTest::qWait(300);
        QCOMPARE(spies["requestTimeout"].count(), 0);
    }

    // A second list request 250 ms into a 400 ms wait restarts it: nothing has fired at 250 ms.
    // The single timeout must come at least 380 ms after the second request, which is 400 minus
    // the 5 % allowance. A timer kept from the first request would fire about 150 ms after the
    // second.
    void theLastListRequestStartsTheTimeOut() {
        m_service = std::make_unique<SynchroService>(options(400));
        QSignalSpy timeout(m_service.get(), &SynchroService::requestTimeout);
        m_service->generateListDevice("token", {});
        QTest::qWait(250);
        QCOMPARE(timeout.count(), 0);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        m_service->generateListDevice("token", {});
        QVERIFY(timeout.wait(2000));
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(sinceSecond.elapsed() >= 380, qPrintable(QString::number(sinceSecond.elapsed())));
        QCOMPARE(timeout.count(), 1);
    }

    // Requests queue in call order, so entries 0, 1 and 2 are the removal, the list and the call.
    // List and call contents must be equal once launchCom and selectedDevices are removed, and
    // both carry teslUcid M from options().
    void generatedRequests() {
        QString device = "DEV-1";
        m_service->generateRemoveRound(device, {"R1", "R2"});
        m_service->generateListDevice("tok", {"L1"}, {"C1"});
        m_service->generateCallDevice("tok", {"L1"});
        QCOMPARE(m_service->pendingMessageCount(), 3);
        // Each queued entry is request text that parses as a type and content envelope.
        const QList<QByteArray> queued = m_service->pendingMessages();
        const QJsonObject removal = QJsonDocument::fromJson(queued.at(0)).object();
        QCOMPARE(removal.value("type").toString(), QString("REMOVEROUND"));
        QCOMPARE(removal.value("content").toObject().value("roundsCode").toArray(), QJsonArray({"R1", "R2"}));

        QJsonObject list = QJsonDocument::fromJson(queued.at(1)).object().value("content").toObject();
        QJsonObject call = QJsonDocument::fromJson(queued.at(2)).object().value("content").toObject();
        QCOMPARE(list.value("launchCom").toBool(), true);
        QCOMPARE(call.value("launchCom").toBool(), false);
        QCOMPARE(list.value("selectedDevices").toArray(), QJsonArray({"C1"}));
        QCOMPARE(call.value("selectedDevices").toArray(), QJsonArray());
        for (const char* key : {"launchCom", "selectedDevices"}) {
            list.remove(key);
            call.remove(key);
        }
        QCOMPARE(list, call);
        QCOMPARE(list.value("teslUcid").toString(), QString("M"));
        // No configuration, so no site: site 0, said in the log.
        QCOMPARE(list.value("idSite").toInt(-1), 0);
        QVERIFY(logLines().contains(
            "    Warn  {SynchroService} Synchro Service configuration lists no site: site 0 is sent"));
    }
};

TS_TEST(IncomingMessagesTest)
#include "tst_incoming_messages.moc"
