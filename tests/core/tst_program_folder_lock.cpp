#include "ProgramFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "ScratchFilesystem.h"
#include "TestRegistry.h"

#include <memory>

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

        ProgramFolderLock lock(dir.path());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(lock.acquire(200), acquired);
        QCOMPARE(lock.heldByAnother(), heldByAnother);
        failure.replace("@pid", QString::number(QCoreApplication::applicationPid()));
        failure.replace("@child", QString::number(holder.processId()));
        QVERIFY2(lock.failureText().contains(failure), qPrintable(lock.failureText()));
        if (!acquired && !heldByAnother)
            QVERIFY2(clock.elapsed() < 150, "a lock path that is no lock file is refused without waiting");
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
