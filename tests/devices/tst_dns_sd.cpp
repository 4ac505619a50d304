/*
 * Checks the DNS-SD browse and resolve services, first against a scripted fake client and then
 * against the system library. In the first two classes, init() gives each test a fresh log file,
 * fake client and service. The fake records every start call, takes replies or bare wake-ups
 * pushed by the test, and counts the replies it processed and the handles still live. Tests drive
 * the service, feed it replies, then compare emitted signals, stored records, running state and
 * log lines; cleanup() destroys the service before the client and requires that no handle is left
 * live. The system-client tests accept either outcome, depending on whether a daemon answers, and
 * one inspects the built program's linked libraries.
 */
#include "DiscoveryService.h"
#include "ResolverService.h"
#include "SystemDnsSdClient.h"

#include "CommunicationMode.h"
#include "FakeDnsSdClient.h"

#include <LogInitializer.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {

// Short limits: the time-out paths must not slow the suite down.
constexpr int kShortTimeoutMs = 100;
// Upper bound for a wait on a signal or condition; the wait returns as soon as the condition
// holds, so this value only costs time when a check fails.
constexpr int kWaitMs = 5000;
// Kept with its trailing dot, because the resolve test expects the type to reach the client byte
// for byte as the record holds it.
constexpr const char* kType = "_sorbenne._tcp.";

// The process log of one test, in a folder of its own.
class LogCapture {
public:
    // Points the log initializer at a file inside the temporary folder, so each test reads only
    // its own lines; the destructor body restores "NO_LOG_FILE" before m_dir is destroyed and
    // removes the folder.
    LogCapture() { io::log::initializer::m_logFileName = m_dir.filePath("tessaline.log").toStdString(); }
    ~LogCapture() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    // Reads the whole log anew on each call; a file that cannot be opened or does not yet exist
    // gives an empty string, so a contains() check on it simply fails.
    QString text() const {
        QFile file(m_dir.filePath("tessaline.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // As a member, it exists before the constructor body asks it for a path, and it deletes its
    // folder when destroyed.
    QTemporaryDir m_dir;
};

// Keeps the order of the records, so comparing with an expected list also checks the order the
// service stores them in, e.g. A, B, C for a batch announced in that order.
QStringList serials(const QList<Record>& records) {
    QStringList result;
    for (const Record& record : records)
        result << record.serial;
    return result;
}

// "+name" announces an instance, "-name" says it went away; a trailing "*"
// sets the more-coming flag.
FakeDnsSdClient::BrowseAnswer answer(QString step) {
    // Flags start at zero, so a step with neither '*' nor '+' yields a removal that ends the
    // batch.
    FakeDnsSdClient::BrowseAnswer result;
    result.flags = 0;
    // "+A*" gives kMoreComing and kAdd with name "A"; "-A" gives no flag and name "A".
    if (step.endsWith('*')) {
        result.flags |= DnsSdClient::kMoreComing;
        step.chop(1);
    }
    if (step.startsWith('+'))
        result.flags |= DnsSdClient::kAdd;
    // The first character is dropped whatever it is, so the sign never reaches the name.
    result.name = step.mid(1).toUtf8();
    return result;
}

} // namespace

// init() and cleanup() run around every test function and every data row, so each runs on a fresh
// fake client and service.
class DiscoveryServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;
    // The service is built on a reference to this client, so the client must outlive it; cleanup()
    // resets them in that order.
    std::unique_ptr<FakeDnsSdClient> m_client;
    std::unique_ptr<DiscoveryService> m_service;

    // Plays the steps as replies, one at a time, waiting until each was processed.
    void play(const QStringList& steps) {
        for (const QString& step : steps) {
            // Replies are handled later from the event loop, so the counter read before sending
            // shows when this reply, not an earlier one, has been processed.
            const int before = m_client->processed;
            QVERIFY(m_client->reply(answer(step)));
            // Each reply is processed before the next is sent and before the caller's checks run.
            QTRY_VERIFY_WITH_TIMEOUT(m_client->processed > before, kWaitMs);
        }
    }

private slots:
    void init() {
        m_log = std::make_unique<LogCapture>();
        m_client = std::make_unique<FakeDnsSdClient>();
        m_service = std::make_unique<DiscoveryService>(*m_client);
    }
    // The service goes first, so its destructor releases whatever it still holds; the live() check
    // then proves that no test leaves a handle open, and the client is destroyed only afterwards.
    void cleanup() {
        m_service.reset();
        QCOMPARE(m_client->live(), 0);
        m_client.reset();
        m_log.reset();
    }

    // One browse is started with a null domain, no flags and interface index 0, the DNS-SD value
    // for any interface.
    void startsOneBrowseOnEveryInterface() {
        m_service->startDiscovery("_sorbenne._tcp");
        QCOMPARE(m_client->calls.size(), 1);
        const FakeDnsSdClient::Call call = m_client->calls.first();
        QCOMPARE(call.type, QByteArray("_sorbenne._tcp"));
        QVERIFY(call.domainIsNull);
        QCOMPARE(call.flags, DnsSdClient::Flags(0));
        QCOMPARE(call.interfaceIndex, quint32(0));
        QVERIFY(m_service->isRunning());
        // The two blanks after the level are part of the log line format and are matched as
        // written.
        QVERIFY(m_log->text().contains("Normal  {DiscoveryService} Flush DNS skipped"));
    }

    // Each row plays steps, then compares the stored serials with expected and the "found device"
    // log lines with foundLines; the two lists differ when an instance is announced and then
    // removed.
    void replies_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("foundLines");

        QTest::newRow("one instance") << QStringList{"+A"} << QStringList{"A"} << QStringList{"A"};
        QTest::newRow("one batch of three")
            << QStringList{"+A*", "+B*", "+C"} << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
        QTest::newRow("announced twice, listed once")
            << QStringList{"+A*", "+A"} << QStringList{"A"} << QStringList{"A"};
        // A and B are both logged as found, then A is removed before the batch ends, so only B
        // stays listed while two found lines remain.
        QTest::newRow("gone in the same batch")
            << QStringList{"+A*", "+B*", "-A"} << QStringList{"B"} << QStringList{"A", "B"};
        // Removing an unlisted name changes nothing, and the reply, having no '*', still ends the
        // browse with success and an empty list.
        QTest::newRow("unknown instance gone") << QStringList{"-Z"} << QStringList{} << QStringList{};
        QTest::newRow("UTF-8 name") << QStringList{QString::fromUtf8("+Terminal-\xc3\xa9t\xc3\xa9")}
                                    << QStringList{QString::fromUtf8("Terminal-\xc3\xa9t\xc3\xa9")}
                                    << QStringList{QString::fromUtf8("Terminal-\xc3\xa9t\xc3\xa9")};
        // Such a name would reach debug-bridge arguments and backup paths.
        QTest::newRow("blank in the name refused")
            << QStringList{"+Hand held*", "+B"} << QStringList{"B"} << QStringList{"B"};
        // As with the blank, a refused name is neither listed nor logged as found; the browse
        // still ends in success, here with an empty list.
        QTest::newRow("control character refused") << QStringList{"+A\tB"} << QStringList{} << QStringList{};
    }
    // For every row the browse ends exactly once, by success, and is stopped and released after
    // the reply without more-coming.
    void replies() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, foundLines);
        QSignalSpy success(m_service.get(), &DiscoveryService::discoverySuccess);
        QSignalSpy failed(m_service.get(), &DiscoveryService::discoveryFailed);
        m_service->startDiscovery("_sorbenne._tcp");

        play(steps);

        QCOMPARE(success.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(serials(m_service->records()), expected);
        QVERIFY(!m_service->isRunning());
        QCOMPARE(m_client->live(), 0);
        const QString log = m_log->text();
        // The count guards against duplicates: "announced twice" must log one line, not two.
        QCOMPARE(log.count("{DiscoveryService} found device"), foundLines.size());
        for (const QString& serial : foundLines)
            QVERIFY2(log.contains("Normal  {DiscoveryService} found device " + serial + "\r\n"), qPrintable(log));
        // Only the first step is checked, because in both refusing rows the refused name comes
        // first; the warning must appear in exactly those rows.
        const bool refused = steps.first().contains(' ') || steps.first().contains('\t');
        QCOMPARE(log.contains("Warn  {DiscoveryService} Serial ["), refused);
    }

    // Replies flagged more-coming keep the browse running, yet the records already hold their
    // instances; the first reply without the flag ends it with one success.
    void successWaitsForTheReplyWithoutMoreComing() {
        QSignalSpy success(m_service.get(), &DiscoveryService::discoverySuccess);
        m_service->startDiscovery("_sorbenne._tcp");

        play({"+A*", "+B*"});
        QCOMPARE(success.size(), 0);
        QVERIFY(m_service->isRunning());
        QCOMPARE(serials(m_service->records()), QStringList({"A", "B"}));

        play({"+C"});
        QCOMPARE(success.size(), 1);
        QVERIFY(!m_service->isRunning());
    }

    // The record built from a single reply: the name as serial, type and domain in spare1 and
    // spare2, no address or port, Wifi mode and "online" status.
    void recordFields() {
        m_service->startDiscovery("_sorbenne._tcp");
        FakeDnsSdClient::BrowseAnswer reply;
        reply.name = "R58M12ABCDEF";
        reply.type = "_sorbenne._tcp.";
        reply.domain = "local.";
        QVERIFY(m_client->reply(reply));
        // The spy is made after reply() and still catches the signal, since the reply is handled
        // only once wait() runs the event loop.
        QSignalSpy success(m_service.get(), &DiscoveryService::discoverySuccess);
        QVERIFY(success.wait(kWaitMs));

        QCOMPARE(m_service->records().size(), 1);
        const Record record = m_service->records().first();
        QCOMPARE(record.serial, QString("R58M12ABCDEF"));
        QVERIFY(record.appSerial.isEmpty());
        QCOMPARE(record.spare1, QString("_sorbenne._tcp."));
        QCOMPARE(record.spare2, QString("local."));
        QVERIFY(record.address.isEmpty());
        QCOMPARE(record.port, 0);
        QCOMPARE(record.mode, int(CommunicationMode::Wifi));
        QCOMPARE(record.status, QString("online"));
    }

    // The list outlives a browse, so the next one reports instances gone since.
    void nextBrowseKeepsAndUpdatesTheList() {
        m_service->startDiscovery("_sorbenne._tcp");
        play({"+A*", "+B"});
        // The second browse starts on the records left by the first, so a removal alone updates
        // the list, and a new browse call is made for it.
        m_service->startDiscovery("_sorbenne._tcp");
        play({"-A"});
        QCOMPARE(serials(m_service->records()), QStringList({"B"}));
        QCOMPARE(m_client->calls.size(), 2);
    }

    // wakeUps counts wake-ups of the client's socket that carry no reply, pushed after the steps
    // have been played.
    void timeouts_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("wakeUps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no reply") << QStringList{} << 0 << QStringList{};
        // More replies were announced but never came.
        QTest::newRow("batch left unfinished") << QStringList{"+A*"} << 0 << QStringList{"A"};
        // The library's own traffic does not leave the browse unguarded.
        QTest::newRow("wake-ups without a reply") << QStringList{} << 3 << QStringList{};
    }
    // Each row ends by time-out only: no success, the browse stopped and released, and records
    // stored before the limit (A in the unfinished batch) are kept.
    void timeouts() {
        QFETCH(QStringList, steps);
        QFETCH(int, wakeUps);
        QFETCH(QStringList, expected);
        QSignalSpy timeout(m_service.get(), &DiscoveryService::discoveryTimeout);
        QSignalSpy success(m_service.get(), &DiscoveryService::discoverySuccess);
        // The short limit is set before the browse starts, so the time-out comes well inside
        // kWaitMs.
        m_service->setTimeout(kShortTimeoutMs);
        m_service->startDiscovery("_sorbenne._tcp");
        play(steps);
        for (int i = 0; i < wakeUps; ++i)
            QVERIFY(m_client->wakeWithoutReply());

        QVERIFY(timeout.wait(kWaitMs));
        QCOMPARE(success.size(), 0);
        QVERIFY(!m_service->isRunning());
        QCOMPARE(m_client->live(), 0);
        QCOMPARE(serials(m_service->records()), expected);
    }

    // fault picks where the fake fails; logLine is the warning expected in the log, left empty
    // where the row checks none.
    void failures_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("browse refused") << "start"
                                        << "Warn  {DiscoveryService} DNSServiceBrowse fail with err code -65537";
        QTest::newRow("no socket descriptor") << "descriptor"
                                              << "";
        QTest::newRow("processing fails") << "process"
                                          << "";
        QTest::newRow("reply with an error code") << "callback"
                                                  << "";
    }
    void failures() {
        QFETCH(QString, fault);
        QFETCH(QString, logLine);
        QSignalSpy failed(m_service.get(), &DiscoveryService::discoveryFailed);
        QSignalSpy success(m_service.get(), &DiscoveryService::discoverySuccess);
        QSignalSpy timeout(m_service.get(), &DiscoveryService::discoveryTimeout);
        m_service->setTimeout(kShortTimeoutMs);
        // At most one switch is on per row; "callback" sets none of them and puts the error into
        // the reply instead.
        m_client->startError = fault == "start" ? -65537 : 0;
        m_client->noDescriptor = fault == "descriptor";
        m_client->processError = fault == "process" ? -65537 : 0;

        m_service->startDiscovery("_sorbenne._tcp");
        // Start and descriptor faults make startDiscovery fail before it returns, so failed
        // already holds one signal; process and callback faults show only once a reply arrives, so
        // nothing may be reported before it.
        if (fault == "process" || fault == "callback") {
            QCOMPARE(failed.size(), 0);
            FakeDnsSdClient::BrowseAnswer reply = answer("+A");
            if (fault == "callback")
                reply.error = -65541;
            QVERIFY(m_client->reply(reply));
            QVERIFY(failed.wait(kWaitMs));
            // A second byte on a socket left watched would fail the browse again.
            m_client->wakeWithoutReply();
        }
        // Whichever step failed: one failure, the service stopped, its handle released and no
        // record kept, so the "+A" of the callback row is not listed.
        QCOMPARE(failed.size(), 1);
        QVERIFY(!m_service->isRunning());
        QCOMPARE(m_client->live(), 0);
        QVERIFY(m_service->records().isEmpty());
        // Nothing more comes once the browse has failed, not even its time-out.
        QTest::qWait(3 * kShortTimeoutMs);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(success.size(), 0);
        QCOMPARE(timeout.size(), 0);
        // Only the refused-start row names a log line.
        if (!logLine.isEmpty())
            QVERIFY2(m_log->text().contains(logLine), qPrintable(m_log->text()));
    }

    // Starting again while running releases the first browse before the second starts (released is
    // 1, one handle live), and the next reply ends the new browse with one success.
    void restartGivesUpTheRunningBrowse() {
        m_service->startDiscovery("_sorbenne._tcp");
        m_service->startDiscovery("_other._tcp");
        QCOMPARE(m_client->live(), 1);
        QCOMPARE(m_client->released, 1);
        QSignalSpy success(m_service.get(), &DiscoveryService::discoverySuccess);
        play({"+A"});
        QCOMPARE(success.size(), 1);
    }

    // The destructor alone releases a running browse.
    void destructionReleasesTheBrowse() {
        m_service->startDiscovery("_sorbenne._tcp");
        QCOMPARE(m_client->live(), 1);
        m_service.reset();
        QCOMPARE(m_client->live(), 0);
    }

    // cleanup() releases the browse and stops its time-out without emitting anything; waiting
    // three times the limit leaves the timer room to fire if it were still armed.
    void cleanupEndsTheBrowseSilently() {
        QSignalSpy timeout(m_service.get(), &DiscoveryService::discoveryTimeout);
        m_service->setTimeout(kShortTimeoutMs);
        m_service->startDiscovery("_sorbenne._tcp");
        m_service->cleanup();
        QCOMPARE(m_client->live(), 0);
        QTest::qWait(3 * kShortTimeoutMs);
        QCOMPARE(timeout.size(), 0);
    }
};

// The same fixture as the browse tests, built around the resolve service.
class ResolverServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeDnsSdClient> m_client;
    std::unique_ptr<ResolverService> m_service;

    // A record shaped as the browse stores it (see recordFields), with the name as the only part a
    // test changes.
    static Record found(const QString& name = "R58M12ABCDEF") {
        Record record;
        record.serial = name;
        record.spare1 = kType;
        record.spare2 = "local.";
        record.port = 0;
        record.mode = CommunicationMode::Wifi;
        record.status = "online";
        return record;
    }

private slots:
    // QSignalSpy stores signal arguments as QVariant, so the QHostInfo carried by resolveSucceed
    // must be a registered metatype.
    void initTestCase() { qRegisterMetaType<QHostInfo>("QHostInfo"); }
    void init() {
        m_log = std::make_unique<LogCapture>();
        m_client = std::make_unique<FakeDnsSdClient>();
        m_service = std::make_unique<ResolverService>(*m_client);
    }
    void cleanup() {
        m_service.reset();
        QCOMPARE(m_client->live(), 0);
        m_client.reset();
        m_log.reset();
    }

    // port() is -1 before any resolve. The record's name, type and domain reach the client as
    // unchanged UTF-8 bytes, with no flags and interface 0.
    void resolvesHostAndPort() {
        QSignalSpy succeed(m_service.get(), &ResolverService::resolveSucceed);
        QCOMPARE(m_service->port(), -1);
        QVERIFY(m_service->resolveRecord(found(QString::fromUtf8("Terminal-\xc3\xa9t\xc3\xa9"))));

        QCOMPARE(m_client->calls.size(), 1);
        const FakeDnsSdClient::Call call = m_client->calls.first();
        QCOMPARE(call.name, QByteArray("Terminal-\xc3\xa9t\xc3\xa9"));
        QCOMPARE(call.type, QByteArray(kType));
        QCOMPARE(call.domain, QByteArray("local."));
        QCOMPARE(call.flags, DnsSdClient::Flags(0));
        QCOMPARE(call.interfaceIndex, quint32(0));

        // 8093 is 0x1F9D: a port read in the wrong byte order would be 40223.
        QVERIFY(m_client->reply(FakeDnsSdClient::ResolveAnswer{"127.0.0.1", 8093}));
        QVERIFY(succeed.wait(kWaitMs));
        // The first signal argument is the host lookup, whose first address must be loopback; the
        // second is the port, which port() also keeps afterwards.
        const QHostInfo host = succeed.first().at(0).value<QHostInfo>();
        QCOMPARE(host.addresses().value(0), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(succeed.first().at(1).toInt(), 8093);
        QCOMPARE(m_service->port(), 8093);
        QVERIFY(!m_service->isRunning());
        QCOMPARE(m_client->live(), 0);
    }

    // A second resolve while one runs is refused with false and makes no client call; once the
    // first succeeds, the refused record is accepted.
    void refusedWhileAResolveRuns() {
        QVERIFY(m_service->resolveRecord(found("A")));
        QVERIFY(!m_service->resolveRecord(found("B")));
        QCOMPARE(m_client->calls.size(), 1);
        QCOMPARE(m_client->live(), 1);

        QSignalSpy succeed(m_service.get(), &ResolverService::resolveSucceed);
        QVERIFY(m_client->reply(FakeDnsSdClient::ResolveAnswer{"127.0.0.1", 8093}));
        QVERIFY(succeed.wait(kWaitMs));
        QVERIFY(m_service->resolveRecord(found("B")));
        QCOMPARE(m_client->calls.size(), 2);
    }

    // "host" replies with an empty host target; the other faults are the ones used in the browse
    // tests.
    void failures_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("resolve refused") << "start";
        QTest::newRow("no socket descriptor") << "descriptor";
        QTest::newRow("processing fails") << "process";
        QTest::newRow("reply with an error code") << "callback";
        // A host target that resolves to no address cannot reach the handheld.
        QTest::newRow("host without address") << "host";
    }
    void failures() {
        QFETCH(QString, fault);
        QSignalSpy failed(m_service.get(), &ResolverService::resolveFailed);
        QSignalSpy succeed(m_service.get(), &ResolverService::resolveSucceed);
        QSignalSpy timeout(m_service.get(), &ResolverService::resolveTimeout);
        m_service->setTimeout(kShortTimeoutMs);
        m_client->startError = fault == "start" ? -65537 : 0;
        m_client->noDescriptor = fault == "descriptor";
        m_client->processError = fault == "process" ? -65537 : 0;

        QVERIFY(m_service->resolveRecord(found()));
        // resolveRecord() returned true even for the start and descriptor faults, which report
        // failed before it returns; the other faults need a reply first.
        if (fault != "start" && fault != "descriptor") {
            QCOMPARE(failed.size(), 0);
            FakeDnsSdClient::ResolveAnswer reply{fault == "host" ? "" : "127.0.0.1", 8093};
            if (fault == "callback")
                reply.error = -65541;
            QVERIFY(m_client->reply(reply));
            QVERIFY(failed.wait(kWaitMs));
        }
        QCOMPARE(failed.size(), 1);
        QVERIFY(!m_service->isRunning());
        QCOMPARE(m_client->live(), 0);
        // A failed resolve leaves port() at -1.
        QCOMPARE(m_service->port(), -1);
        QTest::qWait(3 * kShortTimeoutMs);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(succeed.size(), 0);
        QCOMPARE(timeout.size(), 0);

        // The failed resolve left nothing behind that would refuse the next one.
        m_client->startError = DnsSdClient::kNoError;
        m_client->noDescriptor = false;
        m_client->processError = DnsSdClient::kNoError;
        QVERIFY(m_service->resolveRecord(found()));
        QVERIFY(m_service->isRunning());
        // The new resolve is ended here, before the fixture's cleanup checks for live handles.
        m_service->cleanup();
    }

    void timeouts_data() {
        QTest::addColumn<int>("wakeUps");
        QTest::newRow("no reply") << 0;
        QTest::newRow("wake-ups without a reply") << 3;
    }
    // A resolve that times out, with or without bare wake-ups, reports only the time-out, releases
    // its handle and accepts the next resolve.
    void timeouts() {
        QFETCH(int, wakeUps);
        QSignalSpy timeout(m_service.get(), &ResolverService::resolveTimeout);
        QSignalSpy failed(m_service.get(), &ResolverService::resolveFailed);
        m_service->setTimeout(kShortTimeoutMs);
        QVERIFY(m_service->resolveRecord(found()));
        for (int i = 0; i < wakeUps; ++i)
            QVERIFY(m_client->wakeWithoutReply());

        QVERIFY(timeout.wait(kWaitMs));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(m_client->live(), 0);
        QVERIFY(m_service->resolveRecord(found()));
        m_service->cleanup();
    }
};

// The system library without a daemon to talk to, as on CI.
class SystemDnsSdClientTest : public QObject {
    Q_OBJECT

    static constexpr const char* kDaemonAnswers =
        "an Avahi daemon answers on this machine, so the start-up failure without one cannot be shown here";

private slots:
    void initTestCase() {
        // The compatibility layer otherwise prints a warning to developers on first use.
        qputenv("AVAHI_COMPAT_NOWARN", "1");
        // Registered for QSignalSpy, as in the resolver tests.
        qRegisterMetaType<QHostInfo>("QHostInfo");
    }

    // Without a daemon the browse must fail while starting, giving one failed signal and a
    // warning; the pattern accepts any negative code.
    void browseWithoutDaemonFails() {
        LogCapture log;
        SystemDnsSdClient client;
        DiscoveryService service(client);
        service.setTimeout(1000);
        QSignalSpy failed(&service, &DiscoveryService::discoveryFailed);
        QSignalSpy success(&service, &DiscoveryService::discoverySuccess);
        QSignalSpy timeout(&service, &DiscoveryService::discoveryTimeout);

        service.startDiscovery("_tessaline-test._tcp");
        // Without a daemon the failure comes inside startDiscovery, so an empty spy here means a
        // daemon accepted the browse, and the test can only check that the browse ends once.
        if (failed.isEmpty()) {
            // With a daemon the browse must still end, by a reply or the limit.
            QTRY_VERIFY_WITH_TIMEOUT(!service.isRunning(), kWaitMs);
            QCOMPARE(failed.size() + success.size() + timeout.size(), 1);
            QSKIP(kDaemonAnswers);
        }
        QCOMPARE(failed.size(), 1);
        QVERIFY(!service.isRunning());
        const QRegularExpression line("Warn  \\{DiscoveryService\\} DNSServiceBrowse fail with err code -[0-9]+\r\n");
        QVERIFY2(log.text().contains(line), qPrintable(log.text()));
    }

    // The program starts without the library and its dependencies: it is opened
    // on the first DNS-SD call only.
    void programStartsWithoutTheLibrary() {
        // TS_BIN_DIR is fixed when the test is built; a missing program or an unusable ldd skips
        // the test rather than failing it.
        const QString program = QStringLiteral(TS_BIN_DIR "/tessaline");
        if (!QFileInfo::exists(program))
            QSKIP("the program is not built here");
        QProcess ldd;
        ldd.start("ldd", {program});
        if (!ldd.waitForFinished(30000) || ldd.exitStatus() != QProcess::NormalExit || ldd.exitCode() != 0)
            QSKIP("ldd cannot list the program's libraries here");
        const QByteArray listed = ldd.readAllStandardOutput();
        // Requiring the Qt core library proves the output is a real dependency list before the
        // absence of the DNS-SD libraries is taken to mean anything.
        QVERIFY(listed.contains("libQt5Core"));
        QVERIFY2(!listed.contains("libdns_sd") && !listed.contains("libavahi"), listed.constData());
    }

    // The resolve counterpart: resolveRecord() still returns true, and the failure must come
    // before it returns unless a daemon answers.
    void resolveWithoutDaemonFails() {
        LogCapture log;
        SystemDnsSdClient client;
        ResolverService service(client);
        service.setTimeout(1000);
        QSignalSpy failed(&service, &ResolverService::resolveFailed);
        QSignalSpy succeed(&service, &ResolverService::resolveSucceed);
        QSignalSpy timeout(&service, &ResolverService::resolveTimeout);
        Record record;
        record.serial = "tessaline-test";
        record.spare1 = "_tessaline-test._tcp.";
        record.spare2 = "local.";

        QVERIFY(service.resolveRecord(record));
        // As for the browse, an empty spy means a daemon took the request; the test waits for
        // exactly one end signal before skipping.
        if (failed.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() + succeed.size() + timeout.size() == 1, kWaitMs);
            QSKIP(kDaemonAnswers);
        }
        QCOMPARE(failed.size(), 1);
        QVERIFY(!service.isRunning());
        QVERIFY2(log.text().contains("Warn  {ResolverService} DNSServiceResolve fail with err code -"),
                 qPrintable(log.text()));
    }
};

TS_TEST(DiscoveryServiceTest)
TS_TEST(ResolverServiceTest)
TS_TEST(SystemDnsSdClientTest)

#include "tst_dns_sd.moc"
