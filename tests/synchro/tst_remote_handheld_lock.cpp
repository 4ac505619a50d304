#include "BrokerFixture.h"
#include "RemoteHandheldLock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

// Runs of one machine take turns on a remote handheld: the lock alone, then two
// program folders with one hub, where the second run's request only goes out
// once the first run has had its answer.
class RemoteHandheldLockTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath("locks"); }

private slots:
    void namesFollowTheHubsRule_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("full serial and its short key") << "PHONE00000ABC456"
                                                       << "00abc456" << true;
        QTest::newRow("two handhelds") << "PHONE00000ABC456"
                                       << "PHONE00000ABC457" << false;
        QTest::newRow("separators are no path") << "../../etc/x"
                                                << "__etc_x_" << false;
    }
    void namesFollowTheHubsRule() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QCOMPARE(RemoteHandheldLock::fileName(first) == RemoteHandheldLock::fileName(second), same);
        for (const QString& name : {RemoteHandheldLock::fileName(first), RemoteHandheldLock::fileName(second)})
            QVERIFY2(QRegularExpression("^remote-[A-Z0-9_a-f]+\\.lock$").match(name).hasMatch(), qPrintable(name));
    }

    void theSecondWaitsItsTurn_data() {
        QTest::addColumn<int>("releaseAfterMs");
        QTest::addColumn<bool>("acquired");
        QTest::newRow("released within the wait: taken") << 300 << true;
        QTest::newRow("held past the wait: given up with a clear text") << -1 << false;
    }
    void theSecondWaitsItsTurn() {
        QFETCH(int, releaseAfterMs);
        QFETCH(bool, acquired);
        RemoteHandheldLock first("PHONE00000ABC456", folder());
        QSignalSpy firstTook(&first, &RemoteHandheldLock::acquired);
        first.acquire(0);
        QCOMPARE(firstTook.count(), 1);
        QVERIFY(first.isHeld());

        RemoteHandheldLock second("00ABC456", folder());
        QSignalSpy took(&second, &RemoteHandheldLock::acquired);
        QSignalSpy failed(&second, &RemoteHandheldLock::failed);
        if (releaseAfterMs >= 0)
            QTimer::singleShot(releaseAfterMs, &first, [&first] { first.release(); });
        QElapsedTimer clock;
        clock.start();
        second.acquire(1500);
        QVERIFY(BrokerFixture::waitFor([&] { return took.count() + failed.count() > 0; }, 5000));
        QCOMPARE(took.count(), acquired ? 1 : 0);
        QCOMPARE(second.isHeld(), acquired);
        if (acquired) {
            QVERIFY(clock.elapsed() >= releaseAfterMs - 50);
            QVERIFY(clock.elapsed() < 1500);
        } else {
            QVERIFY(clock.elapsed() >= 1500);
            QCOMPARE(failed.first().first().toString(),
                     QString("Another Tessaline run (process %1) is working with remote handheld 00ABC456; gave up "
                             "after 1500 ms")
                         .arg(QCoreApplication::applicationPid()));
        }
    }

    void otherHandheldsDoNotWait() {
        RemoteHandheldLock first("PHONE00000ABC456", folder());
        RemoteHandheldLock other("PHONE00000ABC457", folder());
        QSignalSpy took(&other, &RemoteHandheldLock::acquired);
        first.acquire(0);
        other.acquire(0);
        QCOMPARE(took.count(), 1);
        QVERIFY(first.isHeld() && other.isHeld());
    }

    void twoProgramFoldersOnOneHubTakeTurns() {
        BrokerFixture world;
        world.writeProgramFiles({}, {}, 0);
        world.writeProgramFiles({}, {}, 1);
        world.hub().setDevices({{"PHONE00000ABC456", "online", {{"R1", "Round one", 0, "0R1\r\n"}}, {}}});
        // The first run's answer comes late: the second run must not be asking meanwhile.
        world.hub().faults().delayMs = 800;
        struct Run {
            std::unique_ptr<SynchroService> service;
            std::unique_ptr<RemoteHandheldLock> lock;
            std::unique_ptr<QSignalSpy> rounds;
        };
        Run runs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i].service = std::make_unique<SynchroService>(world.options(i));
            QCOMPARE(runs[i].service->handheldLockFolder(), world.handheldLockFolder());
            runs[i].lock =
                std::make_unique<RemoteHandheldLock>("PHONE00000ABC456", runs[i].service->handheldLockFolder());
            runs[i].rounds = std::make_unique<QSignalSpy>(runs[i].service.get(), &SynchroService::listRoundReceived);
            // Each run asks once it has the handheld, and lets it go when its answer is in.
            QObject::connect(runs[i].lock.get(), &RemoteHandheldLock::acquired, runs[i].service.get(), [&runs, i] {
                QString serial = "PHONE00000ABC456";
                runs[i].service->generateListRound(serial);
            });
            QObject::connect(runs[i].service.get(), &SynchroService::listRoundReceived, runs[i].lock.get(), [&runs, i] {
                // Every run hears every answer: only the holder's ends its turn.
                if (runs[i].lock->isHeld())
                    runs[i].lock->release();
            });
        }
        // How many answers the first run had heard when each request reached the hub.
        QList<int> heardByFirst;
        QObject::connect(&world.hub(), &HubSimulator::requestReceived, &world.hub(),
                         [&] { heardByFirst << runs[0].rounds->count(); });
        runs[0].lock->acquire(10000);
        runs[1].lock->acquire(10000);
        QVERIFY(runs[0].lock->isHeld());
        QVERIFY(!runs[1].lock->isHeld());
        QVERIFY2(BrokerFixture::waitFor([&] { return runs[1].rounds->count() == 2; }, 15000),
                 qPrintable(QString("requests %1, heard %2 and %3\n")
                                .arg(world.hub().requests().size())
                                .arg(runs[0].rounds->count())
                                .arg(runs[1].rounds->count()) +
                            world.logLines().join('\n')));
        // One request at a time: the second went out after the first answer was heard.
        QCOMPARE(heardByFirst, QList<int>({0, 1}));
        // Both runs hear both answers: telling them apart is the matching's work.
        QCOMPARE(runs[0].rounds->count(), 2);
        QVERIFY(!runs[0].lock->isHeld() && !runs[1].lock->isHeld());
    }
};

TS_TEST(RemoteHandheldLockTest)
#include "tst_remote_handheld_lock.moc"
