/*
 * Tests when a RemoteRequestGuard, armed on a connected SynchroService, emits failed and with what
 * reason text. Each data row names service events that are played in order right after arm(). The
 * test then checks the failure text, when it arrived relative to arming, and that failed came only
 * once. The grace is set to 300 ms and the time-out to 1200 ms.
 */
#include "BrokerFixture.h"
#include "QmqttClient.h"
#include "RemoteRequestGuard.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

// When a waiting request gives up, and what it says: the events of the service
// (a lost link, a link back with or without its session, an unreadable reply, a
// hopeless connection) are played on a connected service.
class RemoteRequestGuardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_world;
    // One service is built in initTestCase and used by every row. Each row makes its own guard on
    // it, so no guard state carries over between rows.
    std::unique_ptr<SynchroService> m_service;

private slots:
    void initTestCase() {
        m_world = std::make_unique<BrokerFixture>();
        m_world->writeProgramFiles();
        m_service = std::make_unique<SynchroService>(m_world->options());
        QSignalSpy connected(m_service->client(), &QMQTT::Client::connected);
        // Every row needs a connected service, so the whole case stops here if the client does not
        // report connected within 10 s.
        QVERIFY(connected.wait(10000));
    }
    void cleanupTestCase() {
        // The service and fixture are released in reverse order of creation, because the service
        // was built from the fixture's options.
        m_service.reset();
        m_world.reset();
    }

    void events_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("failsAfterMs"); // -1: not within the test's wait
        QTest::addColumn<QString>("reason");
        // Grace 300 ms, time-out 1200 ms.
        QTest::newRow("link lost, session gone: ends after the grace")
            << "lost,restored-gone" << 300
            << "the connection to the synchro broker was lost while the request waited, and no answer came "
               "within 300 ms after the loss";
        // A restored link that kept its session does not end the wait early: the expected reason
        // is the plain 1200 ms time-out text.
        QTest::newRow("link lost, session kept: waits for its time-out")
            << "lost,restored-kept" << 1200 << "no answer from the synchro hub within 1200 ms";
        QTest::newRow("link lost before the request: its own time-out")
            << "lost-before" << 1200 << "no answer from the synchro hub within 1200 ms";
        // The -1 row disarms after the loss. The test then waits 1500 ms, longer than the 1200 ms
        // time-out, and expects no failure.
        QTest::newRow("the answer came after the loss") << "lost,answered" << -1 << QString();
        QTest::newRow("an unreadable reply is named at the time-out")
            << "dropped" << 1200
            << "no readable answer from the synchro hub within 1200 ms: a reply of 9 bytes could not be read (cut)";
        // The 0 ms row expects the cannotConnect text to become the reason unchanged, with no
        // wait.
        QTest::newRow("a hopeless connection ends the wait at once")
            << "hopeless" << 0 << "Broker 127.0.0.1:1 refused the connection: login not authorised";
    }
    void events() {
        QFETCH(QString, events);
        QFETCH(int, failsAfterMs);
        QFETCH(QString, reason);
        RemoteRequestGuard guard(m_service.get(), nullptr);
        guard.setTimeoutMs(1200);
        guard.setLostReplyGraceMs(300);
        QSignalSpy failed(&guard, &RemoteRequestGuard::failed);
        const QStringList steps = events.split(',');
        // The loop below ignores lost-before. The loss is emitted here, before the clock starts
        // and before arm(), so the guard sees it only as an earlier event.
        if (steps.contains("lost-before"))
            emit m_service->linkLost();
        QElapsedTimer clock;
        clock.start();
        // The clock starts just before arm(), so elapsed time is measured from arming.
        guard.arm();
        for (const QString& step : steps) {
            if (step == "lost")
                emit m_service->linkLost();
            else if (step == "restored-gone")
                emit m_service->linkRestored(false);
            else if (step == "restored-kept")
                emit m_service->linkRestored(true);
            else if (step == "answered")
                guard.disarm();
            else if (step == "dropped")
                emit m_service->replyDropped("a reply of 9 bytes could not be read (cut)");
            else if (step == "hopeless")
                emit m_service->cannotConnect("Broker 127.0.0.1:1 refused the connection: login not authorised");
        }
        if (failsAfterMs < 0) {
            QTest::qWait(1500);
            QCOMPARE(failed.count(), 0);
            return;
        }
        // The failure may already be recorded if it was emitted while the steps ran, as in the
        // hopeless row. Otherwise the test waits up to 3 s for it.
        QVERIFY(failed.count() == 1 || failed.wait(3000));
        // The elapsed-time check that follows accepts times from 0.9 × failsAfterMs up to, but not
        // including, failsAfterMs + 600 ms. For 1200 that is 1080 up to 1800. For 300 it is 270 up
        // to 900. For 0 it is 0 up to 600.
        QCOMPARE(failed.first().first().toString(), reason);
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= failsAfterMs * 0.9 && clock.elapsed() < failsAfterMs + 600,
                 qPrintable(QString::number(clock.elapsed())));
        // A further 50 ms wait checks that no second failed follows the first.
        QTest::qWait(50);
        QCOMPARE(failed.count(), 1);
    }
};

TS_TEST(RemoteRequestGuardTest)
#include "tst_remote_request_guard.moc"
