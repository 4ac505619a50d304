#include "ProgramFolderLock.h"

#include <FolderRoot.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "ScratchFilesystem.h"
#include "MendText.h"
#include "TestRegistry.h"

#include <memory>

#include <sys/stat.h>

class ProgramFolderLockTest : public QObject {
    Q_OBJECT

private slots:
    // What a folder may hold at the lock's path when a run starts: a file no live
    // process holds is taken at once, whatever it says; a live holder makes the run
    // wait and is named; anything but a regular file is refused at once, named.
    void leftAtTheLockPath_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("acquired");
        QTest::addColumn<bool>("heldByAnother");
        QTest::addColumn<QString>("failure");
        QTest::newRow("nothing") << "nothing" << true << false << "";
        QTest::newRow("empty file (power cut before the holder was written)") << "empty" << true << false << "";
        QTest::newRow("garbage") << "garbage" << true << false << "";
        QTest::newRow("a process that is gone") << "dead" << true << false << "";
        QTest::newRow("a live process's own lock") << "live" << false << true << "(process @pid)";
        QTest::newRow("another live process's lock") << "child" << false << true << "(process @child)";
        QTest::newRow("named pipe") << "fifo" << false << false << "tessaline.lock is a named pipe, not a lock file";
        QTest::newRow("device node") << "device" << false << false
                                     << "tessaline.lock is a device node, not a lock file";
        QTest::newRow("folder") << "folder" << false << false << "tessaline.lock is a folder, not a lock file";
        QTest::newRow("link to a file") << "link" << false << false
                                        << "tessaline.lock is a symbolic link, not a lock file";
    }
    void leftAtTheLockPath() {
        QFETCH(QString, left);
        QFETCH(bool, acquired);
        QFETCH(bool, heldByAnother);
        QFETCH(QString, failure);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(ProgramFolderLock::kLockFileName);
        auto write = [&path](const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        std::unique_ptr<ProgramFolderLock> other;
        QProcess holder;
        if (left == "empty")
            QVERIFY(write(QByteArray()));
        else if (left == "garbage")
            QVERIFY(write("\x01\xfe garbage\n\n"));
        else if (left == "dead")
            QVERIFY(write("999999999\ntessaline\nsomehost\n"));
        else if (left == "fifo")
            QCOMPARE(support::makeNamedPipe(path), QString());
        else if (left == "device") {
            const QString problem = support::makeFullDeviceNode(path);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (left == "folder")
            QVERIFY(QDir(dir.path()).mkdir(ProgramFolderLock::kLockFileName));
        else if (left == "link") {
            QVERIFY(QFile(dir.filePath("target")).open(QIODevice::WriteOnly));
            QVERIFY(QFile::link(dir.filePath("target"), path));
        } else if (left == "live") {
            other = std::make_unique<ProgramFolderLock>(dir.path());
            QVERIFY(other->acquire(0));
        } else if (left == "child") {
            // Another process holding the lock as a run does: the system's lock on the file.
            holder.start("flock", {path, "sh", "-c", "echo $PPID > " + path + "; echo held; exec sleep 60"});
            QVERIFY(holder.waitForReadyRead(10000));
        }

        // A lock held by a run is waited for; anything else is taken or refused at once,
        // which a long wait shows on a loaded machine too.
        const int waitMs = heldByAnother ? 200 : 30000;
        ProgramFolderLock lock(dir.path());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(lock.acquire(waitMs), acquired);
        QCOMPARE(lock.heldByAnother(), heldByAnother);
        failure.replace("@pid", QString::number(QCoreApplication::applicationPid()));
        failure.replace("@child", QString::number(holder.processId()));
        QVERIFY2(lock.failureText().contains(failure), qPrintable(lock.failureText()));
        if (!acquired && !heldByAnother)
            QVERIFY2(clock.elapsed() < waitMs / 2, "a lock path that is no lock file is refused without waiting");
        if (acquired) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
            // The next run takes it once this one is done.
            lock.recordStatusPath(dir.filePath("status.txt"));
            QCOMPARE(ProgramFolderLock(dir.path()).acquire(0), false);
        }
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }

    // Two accounts sharing one program folder (a sudo run, two users of one
    // machine): the other account ("nobody") takes a lock file this one's killed
    // run left, waits for a live run of this one and names it, and this account
    // names the other's run while it holds the folder, whoever's file the lock is.
    void sharedWithAnotherAccount_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<bool>("acquired");
        QTest::addColumn<bool>("heldByAnother");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a killed run's lock: taken over") << "killed" << mode_t(0777) << true << false << "";
        QTest::newRow("a killed run's lock in a sticky folder: taken over, left for the next run")
            << "killed" << mode_t(01777) << true << false << "";
        QTest::newRow("a live run: the wait, then given up naming it")
            << "live" << mode_t(0777) << false << true << "(process @test) is using the program folder";
        QTest::newRow("a live run made under umask 077: still readable, the wait")
            << "live-private" << mode_t(0777) << false << true << "(process @test) is using the program folder";
        QTest::newRow("a killed run's lock in a folder the other account cannot write: unusable")
            << "killed" << mode_t(0755) << false << false << "cannot be written by this account (Permission denied)";
        QTest::newRow("no lock file, in another account's program folder: unusable, naming its owner and the way out")
            << "none" << mode_t(0755) << false << false
            << "cannot be written by this account (user nobody (65534)): Permission denied; it belongs to user root "
               "(0), in the program folder of user root (0), which no other account may write; to let every account "
               "run the program there, root runs: chmod 1777 '@folder'";
        QTest::newRow("a lock file the other account may write, in a folder made read-only: unusable")
            << "killed, writable" << mode_t(0555) << false << false
            << "cannot be written by this account (Permission denied)";
    }
    void sharedWithAnotherAccount() {
        QFETCH(QString, left);
        QFETCH(mode_t, folderMode);
        QFETCH(bool, acquired);
        QFETCH(bool, heldByAnother);
        QFETCH(QString, failure);
        const support::OtherAccount::SharedFolder dir(folderMode);
        if (!dir.problem().isEmpty())
            QSKIP(qPrintable(dir.problem()));
        const QString path = dir.filePath(ProgramFolderLock::kLockFileName);
        std::unique_ptr<ProgramFolderLock> mine;
        if (left.startsWith("killed")) {
            // Naming a live process that holds nothing, as when the killed run's number was given again.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n") > 0);
            if (left.endsWith("writable"))
                QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther));
        } else if (left != "none") {
            const mode_t umask = ::umask(left == "live-private" ? 077 : 022);
            mine = std::make_unique<ProgramFolderLock>(dir.path());
            const bool taken = mine->acquire(0);
            mine->recordStatusPath(dir.filePath("status.txt"), ProgramFolderLock::kScriptRun);
            ::umask(umask);
            QVERIFY(taken);
            struct stat made {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &made), 0);
            QVERIFY2(made.st_mode & S_IROTH, "a lock file in a folder others write is readable by them");
        }

        const QString folder = dir.path();
        const int waitMs = 300;
        support::OtherAccount::Child other;
        QCOMPARE(other.start([folder, waitMs](int up, int down) {
            // As the program's run sees it: the folder is its own executable's.
            FolderRoot::setProgramFolder(folder);
            ProgramFolderLock lock(folder);
            QElapsedTimer clock;
            clock.start();
            const bool taken = lock.acquire(waitMs);
            support::OtherAccount::tell(up, taken ? "taken" : "refused");
            support::OtherAccount::tell(up, lock.heldByAnother() ? "held by another" : "not held");
            support::OtherAccount::tell(up, lock.failureText().toUtf8());
            support::OtherAccount::tell(up, QByteArray::number(clock.elapsed()));
            support::OtherAccount::tell(up, lock.holderMode().toUtf8());
            support::OtherAccount::hear(down);
            return 0;
        }),
                 QString());
        QCOMPARE(other.hear(), QByteArray(acquired ? "taken" : "refused"));
        QCOMPARE(other.hear(), QByteArray(heldByAnother ? "held by another" : "not held"));
        const QString text = QString::fromUtf8(other.hear());
        failure.replace("@test", QString::number(QCoreApplication::applicationPid())).replace("@folder", folder);
        QVERIFY2(text.contains(failure), qPrintable(text));
        const qint64 waited = other.hear().toLongLong();
        if (heldByAnother) {
            QVERIFY2(waited >= waitMs, qPrintable(QString::number(waited)));
            QCOMPARE(other.hear(), QByteArray(ProgramFolderLock::kScriptRun));
        } else {
            QVERIFY2(waited < waitMs, qPrintable(QString::number(waited)));
            other.hear();
        }
        if (acquired) {
            // While the other account holds it, this one waits, and is told who holds it.
            ProgramFolderLock next(dir.path());
            QVERIFY(!next.acquire(0));
            QVERIFY(next.heldByAnother());
            QVERIFY2(next.failureText().contains(QString("(process %1)").arg(other.pid())),
                     qPrintable(next.failureText()));
        }
        QVERIFY(other.tell("release"));
        QCOMPARE(other.finish(), 0);
        // The other account leaves the folder owner's lock file as it lets go: the name is
        // the owner's to keep in a folder others may write (the installer makes it so).
        QCOMPARE(QFile::exists(path), left != "none");
        mine.reset();
        // Once the other account's run is gone, this account has the folder again.
        ProgramFolderLock last(dir.path());
        QVERIFY2(last.acquire(0), qPrintable(last.failureText()));
    }

    // A run that waits believes only the record of the run that holds the folder
    // now, as the system names it: a record a killed run left, one naming no
    // process (an older version's) or one naming another process is no one's,
    // and tells no status file, mode or start time.
    void onlyTheHoldersRecordCounts_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the holder's") << "holder" << true;
        QTest::newRow("a killed run's") << "dead" << false;
        QTest::newRow("naming no process") << "none" << false;
        QTest::newRow("naming another live process") << "other" << false;
    }
    void onlyTheHoldersRecordCounts() {
        QFETCH(QString, record);
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess holder;
        holder.start("flock", {dir.filePath(ProgramFolderLock::kLockFileName), "sh", "-c", "echo held; exec sleep 60"});
        QVERIFY(holder.waitForReadyRead(10000));
        QByteArray text = dir.filePath("status.txt").toUtf8() + "\nmode=script\nstarted=2026-12-14T10:15:03Z\n";
        if (record == "holder")
            text += "process=" + QByteArray::number(holder.processId()) + "\n";
        else if (record == "dead")
            text += "process=999999999\n";
        else if (record == "other")
            text += "process=" + QByteArray::number(QCoreApplication::applicationPid()) + "\n";
        QFile file(dir.filePath(ProgramFolderLock::kHolderFileName));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();

        ProgramFolderLock waiting(dir.path());
        QVERIFY(!waiting.acquire(0));
        QVERIFY(waiting.heldByAnother());
        QCOMPARE(waiting.holderRecorded(), trusted);
        QCOMPARE(waiting.holderStatusPath(), trusted ? dir.filePath("status.txt") : QString());
        QCOMPARE(waiting.holderMode(), trusted ? QString(ProgramFolderLock::kScriptRun) : QString());
        QCOMPARE(waiting.holderStarted().isValid(), trusted);
        holder.kill();
        holder.waitForFinished();
    }

    // In a sticky folder (1777), the record an older run of root left there is
    // not another account's to replace: the run that holds the folder says it
    // could not record its status file, and a run that waits trusts no record.
    void aRecordTheHolderCouldNotReplace() {
        const support::OtherAccount::SharedFolder dir(01777);
        if (!dir.problem().isEmpty())
            QSKIP(qPrintable(dir.problem()));
        QFile left(dir.filePath(ProgramFolderLock::kHolderFileName));
        QVERIFY(left.open(QIODevice::WriteOnly));
        QVERIFY(left.write(dir.filePath("old.txt").toUtf8()) > 0);
        left.close();
        QCOMPARE(::chmod(QFile::encodeName(left.fileName()).constData(), 0644), 0);

        const QString folder = dir.path();
        support::OtherAccount::Child other;
        QCOMPARE(other.start([folder](int up, int down) {
            FolderRoot::setProgramFolder(folder);
            ProgramFolderLock lock(folder);
            if (!lock.acquire(0))
                return 1;
            QString failure;
            const bool recorded = lock.recordStatusPath(folder + "/live.txt", ProgramFolderLock::kScriptRun, &failure);
            support::OtherAccount::tell(up, recorded ? QByteArray("recorded") : failure.toUtf8());
            support::OtherAccount::hear(down);
            return 0;
        }),
                 QString());
        const QString said = QString::fromUtf8(other.hear());
        const QString record = dir.filePath(ProgramFolderLock::kHolderFileName);
        QVERIFY2(said.startsWith(record + " cannot be written by this account") &&
                     said.endsWith("root runs: chmod a+rw '" + record + "'"),
                 qPrintable(said));

        ProgramFolderLock waiting(folder);
        QVERIFY(!waiting.acquire(0));
        QVERIFY(waiting.heldByAnother());
        QVERIFY(!waiting.holderRecorded());
        QCOMPARE(waiting.holderStatusPath(), QString());
        QVERIFY(other.tell("release"));
        QCOMPARE(other.finish(), 0);
    }

    // A run that ends gives the folder to the next one, which waits for it.
    void theNextRunTakesOver() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto first = std::make_unique<ProgramFolderLock>(dir.path());
        QVERIFY(first->acquire(0));
        first->recordStatusPath(dir.filePath("status.txt"));
        ProgramFolderLock second(dir.path());
        int tries = 0;
        QVERIFY(second.acquire(10000, [&] {
            if (++tries == 3)
                first.reset();
            QThread::msleep(5);
            return true;
        }));
        QVERIFY(tries >= 3);
        QVERIFY(!QFile::exists(dir.filePath(ProgramFolderLock::kHolderFileName)));
    }
};

TS_TEST(ProgramFolderLockTest)
#include "tst_program_folder_lock.moc"
