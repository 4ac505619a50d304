#include "FileLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "StandInProgramFolder.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

bool put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool ageByAnHour(const QString& path) {
    const time_t hourAgo = time(nullptr) - 3600;
    const timeval times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// Another process holding the lock on `path` as a run does, without writing to it.
bool holdInAnotherProcess(QProcess& holder, const QString& path) {
    holder.start("flock", {path, "sh", "-c", "echo held; exec sleep 60"});
    return holder.waitForReadyRead(10000);
}

void stop(QProcess& holder) {
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished();
    }
}

} // namespace

class FileLockTest : public QObject {
    Q_OBJECT

private slots:
    // Who holds a lock is what the system says, not what the file says: a file
    // another account took over cannot be written, and still names the process
    // before it (here a live one, as when its number was given again). Looking
    // at a lock never makes a file where there is none.
    void whoHoldsIt_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("holderIsTheProcess");
        QTest::newRow("nothing there") << "nothing" << int(FileLock::State::Free) << false;
        QTest::newRow("a file no one holds") << "file" << int(FileLock::State::Free) << false;
        QTest::newRow("held by a process, the file naming another live one")
            << "held" << int(FileLock::State::Held) << true;
        QTest::newRow("a named pipe") << "fifo" << int(FileLock::State::Unknown) << false;
        QTest::newRow("a link to a file") << "link" << int(FileLock::State::Unknown) << false;
    }
    void whoHoldsIt() {
        QFETCH(QString, left);
        QFETCH(int, state);
        QFETCH(bool, holderIsTheProcess);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("some.lock");
        QProcess holder;
        if (left == "file" || left == "held")
            QVERIFY(put(path, QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
        if (left == "held")
            QVERIFY(holdInAnotherProcess(holder, path));
        if (left == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (left == "link") {
            QVERIFY(put(dir.filePath("target"), "1\n"));
            QVERIFY(QFile::link(dir.filePath("target"), path));
        }

        QCOMPARE(int(FileLock::stateOf(path)), state);
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), left != "nothing");
        if (holderIsTheProcess) {
            FileLock lock(path);
            QCOMPARE(lock.tryTake(), FileLock::Attempt::Busy);
            QCOMPARE(lock.holder(), holder.processId());
        }
        stop(holder);
    }

    // A lock file another account left that this one cannot even read (made
    // private by an earlier version): a live holder is named and waited for; a
    // young one may still be on its way to being made readable; an old one no
    // process holds is replaced where the folder lets it be, refused by name
    // where it does not.
    void anotherAccountsUnreadableFile_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<bool>("old");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("said");
        QTest::newRow("old, no holder: replaced") << mode_t(0777) << true << false << int(FileLock::Attempt::Taken)
                                                  << "could not be read (Permission denied): replaced";
        QTest::newRow("young, no holder: waited for")
            << mode_t(0777) << false << false << int(FileLock::Attempt::Busy) << "cannot be read (Permission denied)";
        QTest::newRow("old, held by a live process: waited for, named")
            << mode_t(0777) << true << true << int(FileLock::Attempt::Busy) << "";
        QTest::newRow("old, no holder, in a sticky folder: refused by name")
            << mode_t(01777) << true << false << int(FileLock::Attempt::Refused)
            << "cannot be read (Permission denied) nor replaced (Operation not permitted); root removes it (rm '";
    }
    void anotherAccountsUnreadableFile() {
        QFETCH(mode_t, folderMode);
        QFETCH(bool, old);
        QFETCH(bool, held);
        QFETCH(int, attempt);
        QFETCH(QString, said);
        const support::OtherAccount::SharedFolder dir(folderMode);
        if (!dir.problem().isEmpty())
            QSKIP(qPrintable(dir.problem()));
        // The program folder's lock.
        const support::StandInProgramFolder standIn(dir.path());
        const QString path = dir.filePath("some.lock");
        QVERIFY(put(path, "1\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        if (old)
            QVERIFY(ageByAnHour(path));
        QProcess holder;
        if (held)
            QVERIFY(holdInAnotherProcess(holder, path));

        support::OtherAccount::Child other;
        QCOMPARE(other.start([path](int up, int) {
            FileLock lock(path);
            const FileLock::Attempt outcome = lock.tryTake();
            support::OtherAccount::tell(up, QByteArray::number(int(outcome)));
            support::OtherAccount::tell(up, QByteArray::number(lock.holder()));
            support::OtherAccount::tell(up, (lock.notice() + "|" + lock.busyReason() + "|" + lock.refusal()).toUtf8());
            support::OtherAccount::tell(up, lock.heldWritable() ? "writable" : "not writable");
            return 0;
        }),
                 QString());
        QCOMPARE(other.hear().toInt(), attempt);
        QCOMPARE(other.hear().toLongLong(), held ? holder.processId() : 0);
        const QString text = QString::fromUtf8(other.hear());
        QVERIFY2(text.contains(said), qPrintable(text));
        // Replaced by a file of its own, which it may write.
        QCOMPARE(other.hear(), QByteArray(attempt == int(FileLock::Attempt::Taken) ? "writable" : "not writable"));
        QCOMPARE(other.finish(), 0);
        stop(holder);
    }

    // A shared folder's lock that its owner holds (as the installer makes it,
    // so that no other account takes the name) stays when the lock is given up,
    // emptied; elsewhere, and for a lock that guards no shared folder, the file
    // goes with the lock.
    void theInstallersLockStays_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<uid_t>("fileOwner");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("kept");
        const uid_t owner = 65533;
        QTest::newRow("the folder owner's, in a folder open to all") << mode_t(01777) << owner << true << true;
        QTest::newRow("the folder owner's, in a group's folder") << mode_t(02775) << owner << true << true;
        QTest::newRow("the folder owner's, in a folder of its owner alone") << mode_t(0755) << owner << true << false;
        QTest::newRow("root's, in a folder open to all of another owner") << mode_t(01777) << uid_t(0) << true << false;
        QTest::newRow("a lock that guards no shared folder") << mode_t(01777) << owner << false << false;
    }
    void theInstallersLockStays() {
        QFETCH(mode_t, folderMode);
        QFETCH(uid_t, fileOwner);
        QFETCH(bool, shared);
        QFETCH(bool, kept);
        if (::geteuid() != 0)
            QSKIP("only the superuser makes files for another owner");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("tessaline.lock");
        QVERIFY(put(path, "4242\n"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), fileOwner, fileOwner), 0);
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), 65533, 65533), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), folderMode), 0);
        {
            FileLock lock(path);
            lock.setFolderShared(shared);
            QCOMPARE(int(lock.tryTake()), int(FileLock::Attempt::Taken));
        }
        QCOMPARE(QFileInfo::exists(path), kept);
        if (kept) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray());
            struct stat seen {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &seen), 0);
            QCOMPARE(seen.st_uid, fileOwner);
            QCOMPARE(seen.st_mode & 07777, mode_t(0666));
        }
    }
};

TS_TEST(FileLockTest)
#include "tst_file_lock.moc"
