#include "BackupPlace.h"
#include "Clock.h"
#include "DiscoveryToken.h"
#include "HandheldAddressTable.h"
#include "LineFileWriter.h"
#include "ProcessLog.h"
#include "ProgramFolder.h"
#include "ProgramFolderLock.h"
#include "StatusFile.h"

#include <LogInitializer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include "KeptPlace.h"
#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What each of the program's own files is, where it lies beneath the program
// folder, and how the program makes or writes it; `folder` is the program folder,
// the current folder. "done" when the program did its work there.
struct ProgramFile {
    QString name;
    QString path;
    std::function<QString(const QString& folder)> write;
};

QString done(bool ok, const QString& failure) {
    return ok ? QString("done") : failure;
}

QList<ProgramFile> programFiles() {
    return {
        {"the status file", "log.txt",
         [](const QString& folder) {
             StatusFile status;
             status.setPath(folder + "/log.txt");
             if (!status.restart())
                 return status.restartFailure().isEmpty() ? QString("refused") : status.restartFailure();
             return done(status.writeLine(";0001|LISTDEVICE TOFILE d.txt"), "a line was lost");
         }},
        {"the process log", "logs/tessaline.log",
         [](const QString& folder) {
             QString failure;
             const bool started = ProcessLog::startIn(folder, &failure);
             return done(started, failure);
         }},
        {"the holder's record", "tessaline.lock.status",
         [](const QString& folder) {
             ProgramFolderLock lock(folder);
             QString failure;
             if (!lock.acquire(0))
                 return lock.failureText();
             return done(lock.recordStatusPath(folder + "/log.txt", "script", &failure), failure);
         }},
        {"the lock", "tessaline.lock",
         [](const QString& folder) {
             ProgramFolderLock lock(folder);
             const bool held = lock.acquire(0);
             return done(held, lock.failureText());
         }},
        {"the discovery token", ".token",
         [](const QString& folder) {
             DiscoveryToken::create(FixedClock(QDateTime::fromMSecsSinceEpoch(1781428503000)));
             const QFileInfo token(folder + "/.token");
             // Only a regular file is read back: the test never waits on a pipe either.
             return done(!token.isSymLink() && token.isFile() &&
                             support::fileContents(token.filePath()) == "1781428503000\r\n",
                         "no token");
         }},
        {"a list file", "devices.txt",
         [](const QString& folder) {
             LineFileWriter list(folder + "/devices.txt");
             const bool written = list.write("SIM0001                 0000000000000000\r\n");
             return done(written, list.failure());
         }},
        {"the handheld address table", "manual_identification.csv",
         [](const QString& folder) {
             Record record;
             record.serial = "SIM0001";
             record.address = "10.0.1.25";
             QString failure;
             return done(HandheldAddressTable::save(folder + "/manual_identification.csv", {record}, &failure),
                         failure);
         }},
        {"a backup folder", "backup/SIM0001",
         [](const QString&) {
             const FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3)));
             QString failure;
             return done(
                 !BackupPlace(&clock).keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure).isEmpty(),
                 failure);
         }},
    };
}

// What the program does with what another account put at one of its paths.
// "done": it made its own file there (a link or a second name replaced, never
// followed), or its own elsewhere; otherwise the start of the failure that names
// the path.
QString expected(const QString& file, const QString& kind) {
    // A backup goes into a folder of this account's own when another account's name
    // stands in the usual place.
    if (file == "a backup folder")
        return "done";
    if (kind == "folder")
        return "refused";
    // Made anew or put in place whole: a link or a second name is replaced itself.
    const bool madeAnew = file == "the status file" || file == "the holder's record" || file == "a list file" ||
                          file == "the handheld address table";
    if (madeAnew && kind != "named pipe")
        return "done";
    if (file == "the process log" && kind.startsWith("link"))
        return "done";
    return "refused";
}

} // namespace

// Every path the program makes or writes in its folder, with what another
// account of a folder open to all put there before the run: a link to a file or
// a folder of the victim's, a hard link to a victim's file, a named pipe, a
// folder. Nothing of the victim's is written, emptied or deleted, no pipe holds
// the run, and what is refused is named with its mend.
class PlantedPathsTest : public QObject {
    Q_OBJECT

private slots:
    void nothingIsFollowed_data() {
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("kind");
        const QList<ProgramFile> files = programFiles();
        for (int i = 0; i < files.size(); ++i)
            for (const QString& kind : support::PlantedPaths::kinds())
                QTest::addRow("%s: %s", qPrintable(files.at(i).name), qPrintable(kind)) << i << kind;
    }
    void nothingIsFollowed() {
        QFETCH(int, file);
        QFETCH(QString, kind);
        const ProgramFile program = programFiles().at(file);
        const support::KeptPlace kept;
        const support::OtherAccount::SharedFolder folder(01777);
        const support::PlantedPaths planted;
        QVERIFY2(planted.problem().isEmpty(), qPrintable(planted.problem()));
        QVERIFY(support::putFile(folder.filePath("sorbenne.db"), "database", 0644));
        const QString place = folder.filePath(program.path);
        if (program.path.contains('/')) {
            QVERIFY(QDir(folder.path()).mkdir(QFileInfo(program.path).path()));
            ::chmod(QFile::encodeName(QFileInfo(place).path()).constData(), 01777);
        }
        QCOMPARE(planted.plant(kind, place), QString());
        const QByteArray before = planted.victimDigest();
        // As a run: the program folder is its current folder.
        setProgramFolder(folder.path());
        QDir::setCurrent(folder.path());

        QElapsedTimer clock;
        clock.start();
        const QString outcome = program.write(folder.path());
        // A named pipe holds nothing.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(planted.victimDigest(), before);
        QCOMPARE(support::fileContents(planted.victimFile()), QByteArray("the victim's list\r\n"));
        const QString wanted = expected(program.name, kind);
        if (wanted == "done") {
            QCOMPARE(outcome, QString("done"));
        } else {
            QVERIFY2(outcome != "done", qPrintable(outcome));
            // The line names the path, when it says anything.
            if (outcome != "refused" && outcome != "no token")
                QVERIFY2(outcome.contains(place), qPrintable(outcome + " does not name " + place));
        }
    }

    // A link put at the status file while the run writes it is not followed by
    // the next line: the line is refused, never written through it.
    void aLinkPutDuringTheRun() {
        const support::OtherAccount::SharedFolder folder(01777);
        const support::PlantedPaths planted;
        StatusFile status;
        status.setPath(folder.filePath("log.txt"));
        QVERIFY(status.restart());
        QVERIFY(status.writeLine(";0001|LISTDEVICE TOFILE d.txt"));
        QVERIFY(QFile::remove(folder.filePath("log.txt")));
        QCOMPARE(planted.plant("link to a file", folder.filePath("log.txt")), QString());
        const QByteArray before = planted.victimDigest();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write the status line"));
        QVERIFY(!status.writeLine("0001|READY|No error"));
        QCOMPARE(planted.victimDigest(), before);
    }
};

TS_TEST(PlantedPathsTest)
#include "tst_planted_paths.moc"
