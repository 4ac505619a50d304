/*
 * Checks that a program run leaves files in a shared program folder that every account sharing the
 * folder can write, and that another account's leftovers are either reused or refused with a
 * message naming the file and the chmod command that mends it. The first test runs one write of
 * each kind under umask 022. It then walks the folder and compares each entry's mode, and also its
 * group when the test runs as root. The second test plants one leftover, then runs the matching
 * step in a child process as another account; the child sends back its result text, which is
 * compared word for word.
 */
#include "BackupPlace.h"
#include "Clock.h"
#include "DiscoveryToken.h"
#include "HandheldAddressTable.h"
#include "LineFileWriter.h"
#include "ProcessLog.h"
#include "ProgramFolderLock.h"
#include "StatusFile.h"

#include <FolderRoot.h>
#include <LogInitializer.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "KeptPlace.h"
#include "OtherAccount.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The group of the program folder, which no account of the test machine has.
constexpr gid_t kFolderGroup = 65533;

} // namespace

// A program folder that two users and a run under sudo share: what a run makes
// there serves every account that may write the folder, and what another
// account left there is taken over where the folder allows it, or named with
// the way to mend it.
class SharedProgramFolderTest : public QObject {
    Q_OBJECT

private slots:
    // Under the usual umask 022, in a group's folder and in a sticky one open to all.
    void everythingARunMakesIsShared_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("fileMode");
        QTest::addColumn<mode_t>("madeFolderMode");
        // Each row gives the folder's mode, the mode every file the run makes must have, and the
        // mode every folder it makes must have; in the sticky folder, made folders gain the setgid
        // bit on top, so 01777 becomes 03777.
        QTest::newRow("a group's folder (2775)") << mode_t(02775) << mode_t(0664) << mode_t(02775);
        QTest::newRow("a sticky folder open to all (1777)") << mode_t(01777) << mode_t(0666) << mode_t(03777);
    }
    void everythingARunMakesIsShared() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, fileMode);
        QFETCH(mode_t, madeFolderMode);
        const support::KeptPlace kept;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        // Only root can give the folder a group it does not belong to, so the group check at the
        // end also applies only to root.
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, kFolderGroup), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        // The database is the source for the backup; the test made it with its own mode, so the
        // walk below skips it.
        QVERIFY(support::putFile(dir.filePath("sorbenne.db"), "database", 0644));
        // BackupPlace works below the current folder, as the ./backup/... path in the refusal text
        // of the next test shows.
        QDir::setCurrent(folder);

        // A restrictive umask is forced so that the wide modes can only come from the code under
        // test. Every result is collected first and the umask is restored before any QVERIFY can
        // return early, so a failing check never leaves the process umask changed.
        const mode_t umask = ::umask(022);
        ProgramFolderLock lock(folder);
        const bool held = lock.acquire(0);
        const bool recorded = lock.recordStatusPath(dir.filePath("log.txt"), ProgramFolderLock::kScriptRun);
        QString failure;
        const bool logStarted = ProcessLog::startIn(folder, &failure);
        StatusFile status;
        status.setPath(dir.filePath("log.txt"));
        const bool statusStarted = status.restart() && status.writeLine("CRITICAL|X");
        DiscoveryToken::create(Clock::system());
        // A fixed time makes the backup path predictable, so the existence list below can name it.
        const FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3)));
        const QString copy = BackupPlace(&clock).keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure);
        LineFileWriter list(dir.filePath("devices.txt"));
        const bool listed = list.write("SIM0001\r\n");
        const bool saved = HandheldAddressTable::save(dir.filePath("manual_identification.csv"), {});
        ::umask(umask);
        QVERIFY(held && recorded && logStarted && statusStarted && listed && saved);
        QVERIFY2(!copy.isEmpty(), qPrintable(failure));

        QStringList wrong;
        // Hidden is needed to reach .token, and Subdirectories to reach logs and the nested backup
        // folders.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == dir.filePath("sorbenne.db"))
                continue;
            struct stat seen {};
            // lstat does not follow links, so a link is judged by its own mode.
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &seen), 0);
            // Masking with 07777 keeps the setgid and sticky bits, so a folder made 0775 does not
            // pass for 02775.
            const mode_t expected = S_ISDIR(seen.st_mode) ? madeFolderMode : fileMode;
            if ((seen.st_mode & 07777) != expected || (root && seen.st_gid != kFolderGroup))
                wrong << QString("%1 %2 group %3").arg(path).arg(seen.st_mode & 07777, 0, 8).arg(seen.st_gid);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
        // Each of them was made.
        for (const char* name :
             {"tessaline.lock", "tessaline.lock.status", "logs/tessaline.log", "log.txt", ".token",
              "backup/SIM0001/20261214/101503/sorbenne.db", "devices.txt", "manual_identification.csv"})
            QVERIFY2(QFile::exists(dir.filePath(name)), name);
    }

    // What a run of root left in a sticky folder (1777), met by the next run of
    // another account: a file made as every file is now is used in place; one an
    // older run made for itself stops that account, which is told the file and
    // the command that mends it.
    void anotherAccountsLeftovers_data() {
        // The left column picks which leftover is planted, leftMode is that leftover's mode, and
        // outcome is the exact text the other account reports, with @dir replaced by the folder
        // path.
        QTest::addColumn<QString>("left");
        QTest::addColumn<mode_t>("leftMode");
        QTest::addColumn<QString>("outcome");
        // In the 01777 sticky folder the other account cannot remove a file it does not own, so
        // success here means the existing 0666 file was emptied in place.
        QTest::newRow("a status file: emptied in place") << "status" << mode_t(0666) << "emptied";
        QTest::newRow("an older run's status file: refused, naming the fix")
            << "status" << mode_t(0644)
            << "@dir/log.txt cannot be written by this account (user nobody (65534)): Permission denied; it belongs "
               "to user root (0). To let every account that shares its folder write it, root runs: chmod a+rw "
               "'@dir/log.txt'";
        QTest::newRow("the listing's token: emptied, so no token") << "token" << mode_t(0666) << "no token";
        QTest::newRow("the process log: started anew") << "log" << mode_t(0666) << "started";
        QTest::newRow("an older run's process log: refused, naming the fix")
            << "log" << mode_t(0644)
            << "io::log::init : cannot open file : [@dir/logs/tessaline.log] (@dir/logs/tessaline.log cannot be "
               "written by this account (user nobody (65534)): Permission denied; it belongs to user root (0). To "
               "let every account that shares its folder write it, root runs: chmod a+rw '@dir/logs/tessaline.log')";
        // A 0755 folder owned by root stops the other account from making SIM0001 inside it; for a
        // folder, the suggested fix is chmod 1777 rather than a+rw.
        QTest::newRow("an older run's backup folder: refused, naming the fix")
            << "backup" << mode_t(0755)
            << "cannot create the backup folder ./backup/SIM0001/20261214/101503: cannot make the folder "
               "@dir/backup/SIM0001: @dir/backup cannot be written by this account (user nobody (65534)): Permission "
               "denied; it belongs to user root (0). To let every account that shares its folder write it, root "
               "runs: chmod 1777 '@dir/backup'";
    }
    void anotherAccountsLeftovers() {
        QFETCH(QString, left);
        QFETCH(mode_t, leftMode);
        QFETCH(QString, outcome);
        const support::OtherAccount::SharedFolder dir(01777);
        // The test is skipped, with the reason given, whenever the shared folder and the second
        // account could not be set up.
        if (!dir.problem().isEmpty())
            QSKIP(qPrintable(dir.problem()));
        const QString folder = dir.path();
        if (left == "status") {
            QVERIFY(support::putFile(dir.filePath("log.txt"), "yesterday's lines\n", leftMode));
        } else if (left == "token") {
            QVERIFY(support::putFile(dir.filePath(".token"), "1781428503000\r\n", leftMode));
        } else if (left == "log") {
            QVERIFY(QDir(folder).mkdir("logs"));
            // The 0755 logs folder lets the other account only open the existing log file, not
            // create a new one, so the "started" row shows that the log is reused in place.
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath("logs")).constData(), 0755), 0);
            QVERIFY(support::putFile(dir.filePath("logs/tessaline.log"), "yesterday's log\r\n", leftMode));
        } else {
            QVERIFY(QDir(folder).mkdir("backup"));
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath("backup")).constData(), leftMode), 0);
            QVERIFY(support::putFile(dir.filePath("sorbenne.db"), "database", 0644));
        }

        support::OtherAccount::Child other;
        // The lambda runs in the child as the other account; it captures folder and left by value
        // and reports through up. start returns an empty string on success.
        QCOMPARE(other.start([folder, left](int up, int) {
            QDir::setCurrent(folder);
            FolderRoot::setProgramFolder(folder);
            QString said;
            if (left == "status") {
                StatusFile status;
                status.setPath(folder + "/log.txt");
                said = status.restart() ? QString("emptied") : status.restartFailure();
            } else if (left == "token") {
                // Removal is checked through exists(), so a token file that was emptied but left
                // in place must still count as no token.
                DiscoveryToken::remove();
                said = DiscoveryToken::exists() ? "a token" : "no token";
            } else if (left == "log") {
                QString failure;
                said = ProcessLog::startIn(folder, &failure) ? QString("started") : failure;
            } else {
                const FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3)));
                QString failure;
                BackupPlace(&clock).keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure);
                said = failure;
            }
            support::OtherAccount::tell(up, said.toUtf8());
            return 0;
        }),
                 QString());
        // The message is read before finish() waits for the child and returns its exit status,
        // which must be the 0 the lambda returns.
        const QString said = QString::fromUtf8(other.hear());
        QCOMPARE(other.finish(), 0);
        outcome.replace("@dir", folder);
        QCOMPARE(said, outcome);
        // These checks confirm the content as well as the report: the old status lines are gone,
        // and the log begins with a fresh start marker.
        if (outcome == "emptied")
            QCOMPARE(support::fileContents(dir.filePath("log.txt")), QByteArray());
        if (outcome == "started")
            QVERIFY(support::fileContents(dir.filePath("logs/tessaline.log")).startsWith("----- STARTED AT "));
    }
};

TS_TEST(SharedProgramFolderTest)
#include "tst_shared_program_folder.moc"
