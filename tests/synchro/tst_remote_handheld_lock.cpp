#include "BrokerFixture.h"
#include "RemoteHandheldLock.h"

#include "CommunicationMode.h"
#include "ProcessCommandsWithSynchroDeviceLogic.h"
#include "UploadRound.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "MendText.h"
#include "TestRegistry.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("acquired");
        // A wait far beyond the release, so that a late timer on a loaded machine still releases within it.
        QTest::newRow("released within the wait: taken") << 300 << 30000 << true;
        QTest::newRow("held past the wait: given up with a clear text") << -1 << 1500 << false;
    }
    void theSecondWaitsItsTurn() {
        QFETCH(int, releaseAfterMs);
        QFETCH(int, waitMs);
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
        second.acquire(waitMs);
        QVERIFY(BrokerFixture::waitFor([&] { return took.count() + failed.count() > 0; }, waitMs + 5000));
        QCOMPARE(took.count(), acquired ? 1 : 0);
        QCOMPARE(second.isHeld(), acquired);
        if (acquired) {
            QVERIFY(clock.elapsed() >= releaseAfterMs - 50);
            QVERIFY(clock.elapsed() < waitMs);
        } else {
            QVERIFY(clock.elapsed() >= waitMs);
            QCOMPARE(failed.first().first().toString(),
                     QString("Another Tessaline run (process %1) is working with remote handheld 00ABC456; gave up "
                             "after %2 ms")
                         .arg(QCoreApplication::applicationPid())
                         .arg(waitMs));
        }
    }

    // The lock folder is open to every user of the machine: whatever lies at a
    // handheld's lock path, the run neither hangs nor follows it anywhere. Only
    // a regular file is a lock; anything else fails at once naming the path. A
    // lock no process holds (left empty, or naming a process gone) is taken
    // over, and from then on keeps the next run out as any lock does.
    void whatLiesAtTheLockPath_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("what"); // how the refusal names what is there
        QTest::newRow("a named pipe: refused at once") << "fifo" << false << "a named pipe";
        QTest::newRow("a link to a device node: refused at once") << "device-link" << false << "a symbolic link";
        QTest::newRow("a device node: refused at once") << "device" << false << "a device node";
        QTest::newRow("a link to a lock file: refused at once") << "file-link" << false << "a symbolic link";
        QTest::newRow("a folder: refused at once") << "folder" << false << "a folder";
        QTest::newRow("an empty file, left by a run killed at its start: taken over") << "empty" << true << QString();
        QTest::newRow("a lock naming a process gone: taken over") << "gone" << true << QString();
        QTest::newRow("a lock holding no process number: taken over") << "garbage" << true << QString();
    }
    void whatLiesAtTheLockPath() {
        QFETCH(QString, place);
        QFETCH(bool, taken);
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString locks = dir.filePath("locks");
        QVERIFY(QDir().mkpath(locks));
        const QString path = QDir(locks).filePath(RemoteHandheldLock::fileName("PHONE00000ABC456"));
        const QByteArray name = QFile::encodeName(path);
        // Device nodes are made in the test's own folder, with the numbers of the null device.
        const QByteArray node = QFile::encodeName(dir.filePath("null.node"));
        auto makeNode = [&](const QByteArray& at) {
            if (::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP(qPrintable(QString("cannot make a device node: %1").arg(std::strerror(errno))));
        };
        auto writeFile = [](const QString& at, const QByteArray& bytes) {
            QFile file(at);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
        };
        if (place == "fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0666), 0);
        } else if (place == "device-link") {
            makeNode(node);
            QCOMPARE(::symlink(node.constData(), name.constData()), 0);
        } else if (place == "device") {
            makeNode(name);
        } else if (place == "file-link") {
            QVERIFY(writeFile(dir.filePath("elsewhere.lock"), ""));
            QCOMPARE(::symlink(QFile::encodeName(dir.filePath("elsewhere.lock")).constData(), name.constData()), 0);
        } else if (place == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (place == "empty") {
            QVERIFY(writeFile(path, ""));
        } else if (place == "gone") {
            QProcess ended;
            ended.start("true", QStringList());
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            QVERIFY(writeFile(path, QByteArray::number(pid) + "\n"));
        } else {
            QVERIFY(writeFile(path, "not a process\n"));
        }
        struct stat before {};
        QCOMPARE(::lstat(name.constData(), &before), 0);

        RemoteHandheldLock lock("PHONE00000ABC456", locks);
        QSignalSpy took(&lock, &RemoteHandheldLock::acquired);
        QSignalSpy failed(&lock, &RemoteHandheldLock::failed);
        // Taken or refused at once: well inside a long wait, however busy the machine.
        const int waitMs = 30000;
        QElapsedTimer clock;
        clock.start();
        lock.acquire(waitMs);
        QVERIFY(BrokerFixture::waitFor([&] { return took.count() + failed.count() > 0; }, 2 * waitMs));
        QVERIFY2(clock.elapsed() < waitMs / 2, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(lock.isHeld(), taken);
        if (!taken) {
            QCOMPARE(failed.count(), 1);
            const QString text = failed.first().first().toString();
            QCOMPARE(
                support::withWho(text),
                QString("Remote handheld PHONE00000ABC456 cannot be locked: %1 is %2, not a lock file; <who> "
                        "removes %3 (rm %4'%1')")
                    .arg(path, what, what == "a symbolic link" ? "the link" : "it", what == "a folder" ? "-r " : ""));
            // Left as it was.
            struct stat after {};
            QCOMPARE(::lstat(name.constData(), &after), 0);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_ino, before.st_ino);
            return;
        }
        // Taken over: the file names this run, and keeps the next run out until released.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray::number(QCoreApplication::applicationPid()) + "\n");
        file.close();
        RemoteHandheldLock next("00ABC456", locks);
        QSignalSpy nextFailed(&next, &RemoteHandheldLock::failed);
        QSignalSpy nextTook(&next, &RemoteHandheldLock::acquired);
        next.acquire(300);
        QVERIFY(nextFailed.count() == 1 || nextFailed.wait(5000));
        QCOMPARE(nextTook.count(), 0);
        lock.release();
        next.acquire(300);
        QVERIFY(nextTook.count() == 1 || nextTook.wait(5000));
        QVERIFY(next.isHeld());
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
        // Both runs hear both answers (telling them apart is the matching's work), each
        // in its own time: the broker delivers to one subscriber before the other.
        QVERIFY2(
            BrokerFixture::waitFor([&] { return runs[0].rounds->count() == 2 && runs[1].rounds->count() == 2; }, 15000),
            qPrintable(QString("requests %1, heard %2 and %3\n")
                           .arg(world.hub().requests().size())
                           .arg(runs[0].rounds->count())
                           .arg(runs[1].rounds->count()) +
                       world.logLines().join('\n')));
        // One request at a time: the second went out after the first answer was heard.
        QCOMPARE(heardByFirst, QList<int>({0, 1}));
        QVERIFY(!runs[0].lock->isHeld() && !runs[1].lock->isHeld());
    }

    // The remote batches of two program folders on one handheld: the second
    // asks only once the first is done, or gives up after its wait, saying why
    // and writing nothing.
    void batchesOfTwoProgramFoldersTakeTurns_data() {
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("bothDone");
        QTest::newRow("the second waits its turn") << 20000 << true;
        QTest::newRow("the second gives up") << 300 << false;
    }
    void batchesOfTwoProgramFoldersTakeTurns() {
        QFETCH(int, waitMs);
        QFETCH(bool, bothDone);
        BrokerFixture world;
        world.writeProgramFiles({}, {}, 0);
        world.writeProgramFiles({}, {}, 1);
        world.hub().setDevices({{"PHONE00000ABC456", "online", {{"R1", "Round one", 0, "0R1\r\n1one\r\n"}}, {}}});
        world.hub().faults().delayMs = 1000;
        struct Run {
            std::unique_ptr<UploadRound> unload;
            std::unique_ptr<ProcessCommandsWithSynchroDeviceLogic> logic;
            std::unique_ptr<QSignalSpy> finished, error;
            QString file;
        };
        Run runs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i].file = QDir(world.programFolder(i)).filePath("back.rtr");
            runs[i].unload = std::make_unique<UploadRound>();
            runs[i].unload->name = "UPLOADROUND";
            runs[i].unload->device = runs[i].unload->deviceKey = "00ABC456";
            runs[i].unload->round = "R1";
            runs[i].unload->file = runs[i].file;
            ProcessCommandsWithDevice batch;
            batch.name = "PROCESSCOMMANDSWITHDEVICE";
            batch.device = batch.deviceKey = "00ABC456";
            batch.commands << runs[i].unload.get();
            Record handheld;
            handheld.serial = "PHONE00000ABC456";
            handheld.mode = CommunicationMode::Cellular;
            handheld.status = "online";
            SynchroServiceOptions options = world.options(i);
            options.handheldLockWaitMs = waitMs;
            runs[i].logic = std::make_unique<ProcessCommandsWithSynchroDeviceLogic>(batch, QList<Record>{handheld},
                                                                                    new SynchroService(options));
            runs[i].finished =
                std::make_unique<QSignalSpy>(runs[i].logic.get(), &ProcessCommandsWithSynchroDeviceLogic::finished);
            runs[i].error =
                std::make_unique<QSignalSpy>(runs[i].logic.get(), &ProcessCommandsWithSynchroDeviceLogic::error);
        }
        runs[0].logic->run();
        QVERIFY(BrokerFixture::waitFor([&] { return !world.hub().requests().isEmpty(); }, 10000));
        runs[1].logic->run();
        auto ended = [&](int i) { return runs[i].finished->count() + runs[i].error->count() > 0; };
        QVERIFY(BrokerFixture::waitFor([&] { return ended(0) && ended(1); }, 20000));
        QCOMPARE(runs[0].finished->count(), 1);
        QCOMPARE(QFileInfo(runs[0].file).exists(), true);
        QFile first(runs[0].file);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("0R1\r\n1one\r\n"));
        if (bothDone) {
            QCOMPARE(runs[1].finished->count(), 1);
            QCOMPARE(world.hub().requests().size(), 2);
            QFile second(runs[1].file);
            QVERIFY(second.open(QIODevice::ReadOnly));
            QCOMPARE(second.readAll(), QByteArray("0R1\r\n1one\r\n"));
        } else {
            QCOMPARE(runs[1].error->count(), 1);
            QCOMPARE(runs[1].error->first().at(1).toString(),
                     QString("Another Tessaline run (process %1) is working with remote handheld PHONE00000ABC456; "
                             "gave up after 300 ms")
                         .arg(QCoreApplication::applicationPid()));
            QVERIFY(!QFileInfo::exists(runs[1].file));
            // The second run never asked.
            QCOMPARE(world.hub().requests().size(), 1);
        }
    }
};

TS_TEST(RemoteHandheldLockTest)
#include "tst_remote_handheld_lock.moc"
