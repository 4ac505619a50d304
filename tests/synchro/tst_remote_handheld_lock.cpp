#include "BrokerFixture.h"
#include "RemoteHandheldLock.h"

#include "CommunicationMode.h"
#include "ProcessCommandsWithSynchroDeviceLogic.h"
#include "UploadRound.h"

#include <FolderSharing.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "FolderSnapshot.h"
#include "OtherAccount.h"
#include "TestRegistry.h"
#include "ThreadAccount.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Another account at work on the machine, and an unprivileged account a run serves;
// both known to the system by number alone.
constexpr uid_t kOther = 4301;
constexpr uid_t kRunner = 4302;
} // namespace

// Runs of one machine take turns on a remote handheld: the lock alone, then two
// program folders with one hub, where the second run's request only goes out
// once the first run has had its answer.
class RemoteHandheldLockTest : public QObject {
    Q_OBJECT

    // The test's own locks, which no other run of the machine meets.
    const QString m_space = QString("tessaline-test-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));

    QString space() const { return m_space; }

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
        QCOMPARE(RemoteHandheldLock::lockName(first) == RemoteHandheldLock::lockName(second), same);
        for (const QString& name : {RemoteHandheldLock::lockName(first), RemoteHandheldLock::lockName(second)})
            QVERIFY2(QRegularExpression("^remote-[A-Z0-9_a-f]+$").match(name).hasMatch(), qPrintable(name));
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
        RemoteHandheldLock first("PHONE00000ABC456", space());
        QSignalSpy firstTook(&first, &RemoteHandheldLock::acquired);
        first.acquire(0);
        QCOMPARE(firstTook.count(), 1);
        QVERIFY(first.isHeld());

        RemoteHandheldLock second("00ABC456", space());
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
                     QString("A process (process %1) is working with remote handheld 00ABC456; gave up "
                             "after %2 ms")
                         .arg(QCoreApplication::applicationPid())
                         .arg(waitMs));
        }
    }

    // Where earlier versions kept the locks (the temporary folder's
    // "tessaline-handhelds"), another account leaves what it likes: a pipe, a
    // link, a folder or a file of its own at a handheld's lock path, or the
    // folder itself a link or its own. Nothing of it stops a run, root's or an
    // unprivileged account's: the lock is taken at once, nothing there is
    // touched, and the lock keeps the next run out as any lock does.
    void nothingLeftInTheTemporaryFolderStandsInTheWay_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("unprivileged");
        for (const bool unprivileged : {false, true}) {
            const QString who = unprivileged ? "an unprivileged account" : "root";
            QTest::newRow(qPrintable(who + ": another account's named pipe at the lock path"))
                << "pipe" << unprivileged;
            QTest::newRow(qPrintable(who + ": another account's link at the lock path")) << "link" << unprivileged;
            QTest::newRow(qPrintable(who + ": another account's folder at the lock path")) << "folder" << unprivileged;
            QTest::newRow(qPrintable(who + ": another account's file at the lock path, in its own folder"))
                << "file" << unprivileged;
            QTest::newRow(qPrintable(who + ": the lock folder another account's link"))
                << "folder link" << unprivileged;
            QTest::newRow(qPrintable(who + ": the lock folder another account's own")) << "own folder" << unprivileged;
        }
    }
    void nothingLeftInTheTemporaryFolderStandsInTheWay() {
        QFETCH(QString, left);
        QFETCH(bool, unprivileged);
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        // As the machine's /tmp.
        support::OtherAccount::SharedFolder temporary(01777);
        QVERIFY2(temporary.problem().isEmpty(), qPrintable(temporary.problem()));
        // A handheld of this row alone: the machine's locks are every run's.
        const QString serial = "PHONE" + QString::number(QRandomGenerator::global()->generate(), 16).toUpper();
        const QString folder = temporary.filePath("tessaline-handhelds");
        // The name the lock file had there: letters and digits as they are.
        const QString path = folder + "/remote-" + serial.right(8) + ".lock";
        const QString others = temporary.filePath("others-own");
        QCOMPARE(support::OtherAccount::put(kOther, "folder", others), QString());
        QCOMPARE(support::OtherAccount::put(kOther, "file", others + "/file"), QString());
        if (left == "folder link") {
            QCOMPARE(support::OtherAccount::put(kOther, "link", folder, others), QString());
        } else if (left == "own folder") {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", folder), QString());
        } else {
            // As that account's first run made the folder, and a file at the path in it.
            QCOMPARE(support::OtherAccount::put(kOther, "folder", folder), QString());
            if (left != "file")
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            const QString kind = left == "pipe" ? "pipe" : left == "link" ? "link" : left;
            QCOMPARE(support::OtherAccount::put(kOther, kind, path, others + "/file"), QString());
        }
        const QMap<QString, QString> before = support::snapshotBeneath(temporary.path());

        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&previous] {
            if (previous.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", previous);
        });
        std::unique_ptr<support::ThreadAccount> account;
        if (unprivileged) {
            account = std::make_unique<support::ThreadAccount>(kRunner, kRunner);
            QVERIFY2(account->problem().isEmpty(), qPrintable(account->problem()));
        }
        RemoteHandheldLock lock(serial);
        QSignalSpy took(&lock, &RemoteHandheldLock::acquired);
        QSignalSpy failed(&lock, &RemoteHandheldLock::failed);
        // Taken at once: well inside a long wait, however busy the machine.
        const int waitMs = 30000;
        QElapsedTimer clock;
        clock.start();
        lock.acquire(waitMs);
        QVERIFY(BrokerFixture::waitFor([&] { return took.count() + failed.count() > 0; }, 2 * waitMs));
        QVERIFY2(took.count() == 1 && lock.isHeld(),
                 qPrintable(failed.isEmpty() ? QString("not taken") : failed.first().first().toString()));
        QVERIFY2(clock.elapsed() < waitMs / 2, qPrintable(QString::number(clock.elapsed())));
        // The account that owns the folder there removes whatever of others lies in
        // it; the hold goes on, and the next run, of any account, waits its turn.
        account.reset();
        const QByteArray where = QFile::encodeName(folder);
        support::OtherAccount::Child remover;
        QCOMPARE(remover.start(
                     [where](int, int) {
                         const int dir = ::open(where.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                         DIR* entries = dir >= 0 ? ::fdopendir(dir) : nullptr;
                         while (const dirent* entry = entries ? ::readdir(entries) : nullptr) {
                             struct stat seen {};
                             if (::fstatat(dir, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 seen.st_uid != kOther)
                                 ::unlinkat(dir, entry->d_name, 0);
                         }
                         if (entries)
                             ::closedir(entries);
                         return 0;
                     },
                     kOther, kOther),
                 QString());
        QCOMPARE(remover.finish(), 0);
        RemoteHandheldLock next(serial.right(8));
        QSignalSpy nextFailed(&next, &RemoteHandheldLock::failed);
        next.acquire(0);
        QCOMPARE(nextFailed.count(), 1);
        QVERIFY(!next.isHeld());
        lock.release();
        // Nothing there was followed, changed or removed.
        QCOMPARE(support::snapshotChanges(before, support::snapshotBeneath(temporary.path())), QStringList());
    }

    // Another account's run that comes while the handheld is held waits, gives
    // up after its wait naming the holder's process and account, and ends
    // nothing of the hold; the handheld is its once the holder lets it go.
    void anotherAccountWaitsAndCannotEndTheHold() {
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        RemoteHandheldLock held("PHONE00000ABC456", space());
        held.acquire(0);
        QVERIFY(held.isHeld());
        {
            support::ThreadAccount account(kOther, kOther);
            QVERIFY2(account.problem().isEmpty(), qPrintable(account.problem()));
            RemoteHandheldLock other("00ABC456", space());
            QSignalSpy took(&other, &RemoteHandheldLock::acquired);
            QSignalSpy failed(&other, &RemoteHandheldLock::failed);
            QElapsedTimer clock;
            clock.start();
            other.acquire(300);
            QVERIFY(BrokerFixture::waitFor([&] { return took.count() + failed.count() > 0; }, 10000));
            QCOMPARE(took.count(), 0);
            QVERIFY(clock.elapsed() >= 300);
            QCOMPARE(failed.first().first().toString(),
                     QString("A process (process %1, user %2) is working with remote handheld 00ABC456; "
                             "gave up after 300 ms")
                         .arg(QCoreApplication::applicationPid())
                         .arg(FolderSharing::accountName(0)));
            // What that account may do with its own lock ends nothing of the hold.
            other.release();
        }
        QVERIFY(held.isHeld());
        RemoteHandheldLock again("00ABC456", space());
        QSignalSpy againFailed(&again, &RemoteHandheldLock::failed);
        again.acquire(0);
        QCOMPARE(againFailed.count(), 1);
        held.release();
        support::ThreadAccount account(kOther, kOther);
        RemoteHandheldLock other("00ABC456", space());
        QSignalSpy took(&other, &RemoteHandheldLock::acquired);
        other.acquire(0);
        QCOMPARE(took.count(), 1);
    }

    // Any process of the machine may bind a handheld's lock name, and need not
    // answer those who ask who holds it: one that never accepts (its queue full
    // after the first asker) or never listens. Every refusal of a run that waits,
    // command after command, still names its process and account as the system
    // gives them, and calls it a Tessaline run only when it is the program.
    void theHolderIsNamedInEveryRefusal_data() {
        QTest::addColumn<int>("backlog"); // -1: the holder never listens
        QTest::addColumn<QByteArray>("holderName");
        QTest::addColumn<uid_t>("holderAccount");
        QTest::addColumn<uid_t>("waiterAccount"); // 0: root, the test's own
        QTest::addColumn<QString>("named");       // %1: the holder's process
        const QString user = "user " + FolderSharing::accountName(kOther);
        QTest::newRow("a process that never accepts, with a queue of one")
            << 1 << QByteArray("holder") << uid_t(0) << uid_t(0) << "A process (process %1)";
        QTest::newRow("a process that binds the name and never listens")
            << -1 << QByteArray("holder") << uid_t(0) << uid_t(0) << "A process (process %1)";
        QTest::newRow("a Tessaline run that never accepts")
            << 1 << QByteArray("tessaline") << uid_t(0) << uid_t(0) << "Another Tessaline run (process %1)";
        QTest::newRow("another account's process that never accepts, root waits")
            << 1 << QByteArray("holder") << kOther << uid_t(0) << "A process (process %1, " + user + ")";
        QTest::newRow("another account's process that never listens, an unprivileged account waits")
            << -1 << QByteArray("holder") << kOther << kRunner << "A process (process unknown, " + user + ")";
    }
    void theHolderIsNamedInEveryRefusal() {
        QFETCH(int, backlog);
        QFETCH(QByteArray, holderName);
        QFETCH(uid_t, holderAccount);
        QFETCH(uid_t, waiterAccount);
        QFETCH(QString, named);
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString serial = "PHONE00000ABC456";
        const QByteArray address = '\0' + (space() + "/" + RemoteHandheldLock::lockName(serial)).toUtf8();
        support::OtherAccount::Child holder;
        QCOMPARE(holder.start(
                     [address, backlog, holderName](int toTest, int fromTest) {
                         ::prctl(PR_SET_NAME, holderName.constData());
                         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                         sockaddr_un name{};
                         name.sun_family = AF_UNIX;
                         std::memcpy(name.sun_path, address.constData(), size_t(address.size()));
                         const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()));
                         if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&name), size) != 0 ||
                             (backlog >= 0 && ::listen(fd, backlog) != 0))
                             return 1;
                         // Answers no one: only the test's word ends it.
                         support::OtherAccount::tell(toTest, "held");
                         support::OtherAccount::hear(fromTest);
                         return 0;
                     },
                     holderAccount, holderAccount),
                 QString());
        QCOMPARE(holder.hear(), QByteArray("held"));
        const QString expected =
            named.arg(holder.pid()) + " is working with remote handheld 00ABC456; gave up after 20 ms";
        {
            std::unique_ptr<support::ThreadAccount> account;
            if (waiterAccount != 0) {
                account = std::make_unique<support::ThreadAccount>(waiterAccount, waiterAccount);
                QVERIFY2(account->problem().isEmpty(), qPrintable(account->problem()));
            }
            // A script's commands one after another, each asking twice (when it starts
            // to wait and when it gives up).
            for (int command = 1; command <= 4; ++command) {
                RemoteHandheldLock lock("00ABC456", space());
                QSignalSpy failed(&lock, &RemoteHandheldLock::failed);
                lock.acquire(20);
                QVERIFY(BrokerFixture::waitFor([&] { return failed.count() > 0; }, 10000));
                QCOMPARE(QString("command %1: ").arg(command) + failed.first().first().toString(),
                         QString("command %1: ").arg(command) + expected);
            }
        }
        holder.tell("end");
        QCOMPARE(holder.finish(), 0);
    }

    void otherHandheldsDoNotWait() {
        RemoteHandheldLock first("PHONE00000ABC456", space());
        RemoteHandheldLock other("PHONE00000ABC457", space());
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
            QCOMPARE(runs[i].service->handheldLockSpace(), world.handheldLockSpace());
            runs[i].lock =
                std::make_unique<RemoteHandheldLock>("PHONE00000ABC456", runs[i].service->handheldLockSpace());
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
                     QString("A process (process %1) is working with remote handheld PHONE00000ABC456; "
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
