#include "HandOverFolder.h"
#include "RunFolder.h"
#include "UpdaterFixture.h"
#include "UpdaterLock.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater_test;

namespace {
// Our shared libraries, which the program and the updater find in the library folder beside them.
bool copyLibraries(const QString& folder) {
    return support::copyLibrariesInto(folder).isEmpty();
}

bool copyExecutable(const QString& name, const QString& target) {
    return QFile::copy(QString(TS_BIN_DIR) + "/" + name, target) &&
           QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeUser);
}

// Runs `program` and spins the event loop meanwhile, so the simulator in this process can answer.
bool runProcess(QProcess& process, const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment, int* exitCode, int ms = 30000) {
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < ms)
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    *exitCode = process.exitCode();
    return process.exitStatus() == QProcess::NormalExit;
}

QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// The hand-over folders in the temporary folder that hold an updater.
QStringList handOvers() {
    QStringList found;
    const QDir temporary(QDir::tempPath());
    for (const QString& name : temporary.entryList({"tessaline-update-*"}, QDir::Dirs))
        if (QFileInfo::exists(temporary.filePath(name + "/TsUpdator")))
            found << temporary.filePath(name);
    return found;
}

// Waits, spinning the event loop, until the clean-up run has removed every hand-over folder.
bool waitForCleanup(int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!handOvers().isEmpty() && clock.elapsed() < ms)
        QTest::qWait(20);
    return handOvers().isEmpty();
}

// A hand-over folder as the program makes one for `folder`, with the updater
// and the libraries it loads, left by the program that made it.
QString handOverFolder(const ProgramFolder& folder) {
    RunFolder made = HandOverFolder::make(FolderRoot::open(folder.path()));
    if (!made.isValid() || !copyExecutable("TsUpdator", made.path() + "/TsUpdator") ||
        !QDir().mkpath(support::libraryFolderOf(made.path())) ||
        !QFile::copy(support::libraryFolderOf(TS_BIN_DIR) + "/libTsCommon.so",
                     support::libraryFolderOf(made.path()) + "/libTsCommon.so"))
        qFatal("cannot make a hand-over folder");
    const QString path = made.path();
    made.leave();
    return path;
}

// The running updater's hand-over folder; empty when there is none, or several.
QString runningHandOver() {
    const QStringList found = handOvers();
    return found.size() == 1 ? found.first() : QString();
}

QByteArray package() {
    return makeZip(
        {{"tessaline", kNewProgram + QByteArray(400, '#')}, {"platforms/", {}}, {"platforms/libqxcb.so", "plug-in"}});
}

// The account that races the update, known to the system by number alone.
constexpr uid_t kRacer = 4501;

// What "tessaline" of `folder` says when it is run; its standard output.
QByteArray runProgramOf(const ProgramFolder& folder) {
    QProcess program;
    program.start(folder.path("tessaline"), QStringList());
    if (!program.waitForFinished(10000))
        return "<did not end>";
    return program.readAllStandardOutput();
}
} // namespace

// The real TsUpdator, copied into a hand-over folder of a temporary program
// folder as the program's hand-over does, and the real program handing over to it.
class UpdaterProgramTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdaterFixture> m_fixture;

    std::unique_ptr<ProgramFolder> installedFolder(const MakerServerSimulator& server) const {
        auto folder = m_fixture->makeProgramFolder(server.url(MakerServerSimulator::kSelfUpdatePath));
        if (!copyLibraries(folder->path()) || !copyExecutable("TsUpdator", folder->path("TsUpdator")))
            qFatal("cannot install the updater");
        return folder;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(QString(TS_BIN_DIR) + "/TsUpdator"), "build TsUpdator first");
        m_fixture = std::make_unique<UpdaterFixture>();
    }
    void cleanupTestCase() { m_fixture.reset(); }

    // The clean-up run needs no display at all, and shows nothing.
    void cleanupRun() {
        ProgramFolder folder;
        QVERIFY(copyLibraries(folder.path()) && copyExecutable("TsUpdator", folder.path("TsUpdator")));
        QVERIFY(folder.write("tessaline.old", kOldProgram));
        QVERIFY(ProgramFolder::makeRunnable(folder.path("tessaline.old")));
        QVERIFY(folder.write("tmp/update/platforms/libqxcb.so", "left over"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("DISPLAY");
        QProcess process;
        int exitCode = 0;
        QVERIFY(runProcess(process, folder.path("TsUpdator"), {"ignored", "arguments"}, environment, &exitCode));
        QCOMPARE(exitCode, 255);
        QVERIFY(!folder.exists("tmp"));
        QVERIFY(!QFileInfo::exists(folder.work()));
        QVERIFY(folder.hasRunnableProgram(kOldProgram));
        QVERIFY(!folder.exists("tessaline.old"));
        QVERIFY(!folder.exists("TsUpdator.log"));
    }

    void updateRun_data() {
        QTest::addColumn<bool>("newer");
        QTest::newRow("up to date") << false;
        QTest::newRow("newer version") << true;
    }
    void updateRun() {
        QFETCH(bool, newer);
        auto server = m_fixture->startServer();
        if (newer) {
            server->setSelfUpdateAnswer("update/p.zip");
            server->servePackage("/update/p.zip", package());
        }
        auto folder = installedFolder(*server);
        const QString handOver = handOverFolder(*folder);

        QProcess process;
        int exitCode = -1;
        QVERIFY(runProcess(process, handOver + "/TsUpdator", {}, offscreen(), &exitCode));
        QCOMPARE(exitCode, 0);
        // The update run started the program folder's updater, whose clean-up removes its folder.
        QVERIFY(waitForCleanup());
        QTRY_VERIFY(!folder->exists("tessaline.old"));
        const QByteArray program = newer ? kNewProgram + QByteArray(400, '#') : kOldProgram;
        QVERIFY(folder->hasRunnableProgram(program));
        QCOMPARE(folder->exists("platforms/libqxcb.so"), newer);
        const QByteArray log = folder->read("TsUpdator.log");
        QVERIFY2(log.endsWith(newer ? "Downloading update...\n" : "Already up to date"), log.constData());
    }

    // The update run loads the program's libraries from its own folder only,
    // never from the program folder above it, which other accounts may write.
    void theUpdateRunLoadsOnlyFromItsOwnFolder() {
        auto server = m_fixture->startServer();
        auto folder = installedFolder(*server);
        const QString handOver = handOverFolder(*folder);
        QVERIFY(QFile::remove(support::libraryFolderOf(handOver) + "/libTsCommon.so"));
        QProcess process;
        int exitCode = -1;
        QVERIFY(runProcess(process, handOver + "/TsUpdator", {}, offscreen(), &exitCode));
        QVERIFY2(exitCode != 0 && process.readAllStandardError().contains("libTsCommon.so"),
                 qPrintable(QString::number(exitCode)));
        QVERIFY(server->requests().isEmpty());
    }

    // The program folder's updater that another account may have written is not
    // started for the clean-up: the update run says so, and its folder stays.
    void aCleanupUpdaterOthersMayWriteIsNotStarted() {
        auto server = m_fixture->startServer();
        auto folder = installedFolder(*server);
        const QString handOver = handOverFolder(*folder);
        QVERIFY(QFile::setPermissions(folder->path("TsUpdator"), QFile::permissions(folder->path("TsUpdator")) |
                                                                     QFile::WriteOther | QFile::WriteGroup));
        QProcess process;
        int exitCode = -1;
        QVERIFY(runProcess(process, handOver + "/TsUpdator", {}, offscreen(), &exitCode));
        QCOMPARE(exitCode, 0);
        const QByteArray said = process.readAllStandardError();
        QVERIFY2(said.contains("The clean-up run was not started: " + QFile::encodeName(folder->path("TsUpdator")) +
                               " may be written by every account"),
                 said.constData());
        QVERIFY(QFileInfo::exists(handOver));
    }

    // A listing that finds no handheld hands over to the updater, which updates
    // the program folder while the program finishes its script.
    void handOverFromTheProgram() {
        auto server = m_fixture->startServer();
        server->setSelfUpdateAnswer("update/p.zip");
        server->servePackage("/update/p.zip", package());
        auto folder = installedFolder(*server);
        QVERIFY(QFile::remove(folder->path("tessaline")));
        QVERIFY(copyExecutable("tessaline", folder->path("tessaline")));
        const QByteArray realProgram = folder->read("tessaline");
        // A debug bridge that lists no handheld.
        QVERIFY(folder->write("platform-tools/adb", "#!/bin/sh\nexit 0\n"));
        QVERIFY(ProgramFolder::makeRunnable(folder->path("platform-tools/adb")));
        QVERIFY(folder->write(".token", "1\r\n"));
        QVERIFY(folder->write("script.txt", "LISTDEVICE TOFILE d.txt\r\nLISTROUND TOFILE r.txt\r\n"));

        QProcess process;
        int exitCode = -1;
        QVERIFY(runProcess(process, folder->path("tessaline"),
                           {"--script=" + folder->path("script.txt"), "--log-path=" + folder->path("status.txt")},
                           offscreen(), &exitCode));
        QCOMPARE(exitCode, 0);
        QVERIFY(waitForCleanup());
        QTRY_VERIFY(!folder->exists("tessaline.old"));
        QVERIFY(folder->read("logs/tessaline.log").contains("Launch update process"));
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(server->requests().first().header("x-authorization"), m_fixture->authorization());
        QVERIFY(folder->hasRunnableProgram(kNewProgram + QByteArray(400, '#')));
        QVERIFY(folder->read("tessaline") != realProgram);
        QVERIFY(folder->exists("platforms/libqxcb.so"));
    }

    // Unattended hand-overs while the maker's server is down: the first updater
    // fails and waits for a person; the next hand-over starts nothing and leaves
    // the first updater's folder alone; without input the updater closes itself and
    // its clean-up run removes that folder.
    void oneUpdaterAtATime() {
        auto server = m_fixture->startServer();
        auto folder = installedFolder(*server);
        server.reset();
        QVERIFY(QFile::remove(folder->path("tessaline")));
        QVERIFY(copyExecutable("tessaline", folder->path("tessaline")));
        QVERIFY(folder->write("platform-tools/adb", "#!/bin/sh\nexit 0\n"));
        QVERIFY(ProgramFolder::makeRunnable(folder->path("platform-tools/adb")));
        QVERIFY(folder->write(".token", "1\r\n"));
        QVERIFY(folder->write("script.txt", "LISTDEVICE TOFILE d.txt\r\nLISTROUND TOFILE r.txt\r\n"));
        QProcessEnvironment environment = offscreen();
        const int idleCloseMs = 12000;
        environment.insert("TS_UPDATER_IDLE_CLOSE_MS", QString::number(idleCloseMs));
        const QStringList arguments{"--script=" + folder->path("script.txt"),
                                    "--log-path=" + folder->path("status.txt")};

        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        QProcess first;
        int exitCode = -1;
        QVERIFY(runProcess(first, folder->path("tessaline"), arguments, environment, &exitCode));
        QCOMPARE(exitCode, 0);
        const qint64 updater = UpdaterLock::holder(folder->path());
        QVERIFY2(updater > 0, folder->read("logs/tessaline.log").constData());
        const QString running = runningHandOver();
        QVERIFY(!running.isEmpty());
        QVERIFY(writeBytes(running + "/marker", "the running updater's folder"));

        QProcess second;
        QVERIFY(runProcess(second, folder->path("tessaline"), arguments, environment, &exitCode));
        QCOMPARE(exitCode, 0);
        QVERIFY2(sinceHandOver.elapsed() < idleCloseMs, "the second run came too late to meet the first updater");
        QVERIFY(folder->read("logs/tessaline.log")
                    .contains(QString("Update not started: the updater (process %1) is still running in %2")
                                  .arg(updater)
                                  .arg(folder->path())
                                  .toUtf8()));
        QCOMPARE(readBytes(running + "/marker"), QByteArray("the running updater's folder"));
        QCOMPARE(runningHandOver(), running);
        QCOMPARE(UpdaterLock::holder(folder->path()), updater);

        QVERIFY(waitForCleanup(4 * idleCloseMs));
        QVERIFY(sinceHandOver.elapsed() >= idleCloseMs);
        QTRY_COMPARE(UpdaterLock::holder(folder->path()), qint64(0));
        QVERIFY2(folder->read("TsUpdator.log").startsWith("0x001:"), folder->read("TsUpdator.log").constData());
        QVERIFY(folder->hasRunnableProgram(folder->read("tessaline")));
    }

    // Another account, in a tight loop, puts a link to its own script, or a
    // folder of its own, at "tessaline" of a program folder open to all
    // whenever the name is free, while the real updater installs a package that
    // brings no program or one that does: the update ends with the installer's
    // program in place, and the next run starts it.
    void aRacedUpdateEndsWithTheInstallersProgram_data() {
        QTest::addColumn<bool>("bringsProgram");
        QTest::newRow("a package without the program") << false;
        QTest::newRow("a package with the program") << true;
    }
    void aRacedUpdateEndsWithTheInstallersProgram() {
        QFETCH(bool, bringsProgram);
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        auto server = m_fixture->startServer();
        server->setSelfUpdateAnswer("update/p.zip");
        QList<ZipEntry> entries{{"platforms/", {}}, {"platforms/libqxcb.so", "plug-in"}};
        for (int i = 0; i < 8; ++i)
            entries.append({QString("data/part%1.bin").arg(i), QByteArray(256 * 1024, char('a' + i))});
        if (bringsProgram)
            entries.append({"tessaline", kNewProgram + QByteArray(400, '#')});
        server->servePackage("/update/p.zip", makeZip(entries));
        auto folder = installedFolder(*server);
        const QString admitted = support::OtherAccount::admit(folder->path(), 01777);
        if (!admitted.isEmpty())
            QSKIP(qPrintable(admitted));
        QTemporaryDir racers;
        QVERIFY(racers.isValid());
        QVERIFY(support::OtherAccount::admit(racers.path(), 0777).isEmpty());
        const QString marker = racers.filePath("ran");
        const QString script = racers.filePath("own.sh");
        QVERIFY(writeBytes(script, QString("#!/bin/sh\nid -u >> '%1'\n").arg(marker).toUtf8()));
        QCOMPARE(::chmod(QFile::encodeName(script).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(script).constData(), kRacer, kRacer), 0);
        const QString handOver = handOverFolder(*folder);

        const std::string at = QFile::encodeName(folder->path("tessaline")).toStdString();
        const std::string to = QFile::encodeName(script).toStdString();
        support::OtherAccount::Child racer;
        const QString started = racer.start(
            [at, to](int up, int down) {
                ::fcntl(down, F_SETFL, O_NONBLOCK);
                support::OtherAccount::tell(up, "racing");
                for (;;) {
                    char stop = 0;
                    if (::read(down, &stop, 1) > 0)
                        return 0;
                    ::symlink(to.c_str(), at.c_str());
                    ::mkdir(at.c_str(), 0755);
                    ::sched_yield();
                }
            },
            kRacer, kRacer);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QCOMPARE(racer.hear(), QByteArray("racing"));

        QProcess process;
        int exitCode = -1;
        QVERIFY(runProcess(process, handOver + "/TsUpdator", {}, offscreen(), &exitCode));
        QVERIFY(waitForCleanup());
        QVERIFY(racer.tell("stop"));
        QCOMPARE(racer.finish(), 0);

        const QByteArray log = folder->read("TsUpdator.log");
        QCOMPARE(exitCode, 0);
        // Installed; after it, only the names the program shares it made for the folder's owner.
        const QList<QByteArray> after = log.mid(log.indexOf("Downloading update...\n")).split('\n');
        QVERIFY2(after.first() == "Downloading update...", log.constData());
        for (const QByteArray& line : after.mid(1))
            QVERIFY2(line.isEmpty() || line.startsWith("Made: " + QFile::encodeName(folder->path())), log.constData());
        const QFileInfo program(folder->path("tessaline"));
        QVERIFY2(!program.isSymLink() && program.isFile() && program.ownerId() == 0,
                 qPrintable(program.isSymLink() ? "a link to " + program.symLinkTarget() : "no file of root's"));
        // The clean-up run removes the hand-over folder first, then the kept program.
        QTRY_VERIFY_WITH_TIMEOUT(!folder->exists("tessaline.old"), 10000);
        QCOMPARE(folder->read("platforms/libqxcb.so"), QByteArray("plug-in"));
        QCOMPARE(runProgramOf(*folder), QByteArray(bringsProgram ? "new tessaline\n" : "old tessaline\n"));
        QVERIFY2(!QFileInfo::exists(marker), "the other account's script ran");
    }

    // A named pipe or a link at the updater's lock (where an older install left
    // no lock file): no updater holds it, and none ever could. The update run
    // says why on standard error and in its log, with the mend, and ends with
    // its own exit code, not the busy one.
    void aLockThatIsNoLockFileIsNamed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a named pipe") << "pipe"
                                      << "is a named pipe, not a lock file; ";
        QTest::newRow("a link") << "link"
                                << "is a symbolic link, not a lock file; ";
    }
    void aLockThatIsNoLockFileIsNamed() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        auto server = m_fixture->startServer();
        auto folder = installedFolder(*server);
        const QString lock = folder->path(UpdaterLock::kFileName);
        QFile::remove(lock);
        const QByteArray at = QFile::encodeName(lock);
        if (kind == "pipe")
            QCOMPARE(::mkfifo(at.constData(), 0666), 0);
        else
            QVERIFY(QFile::link(folder->path("elsewhere.lock"), lock));
        const QString handOver = handOverFolder(*folder);

        QProcess process;
        int exitCode = -1;
        QVERIFY(runProcess(process, handOver + "/TsUpdator", {}, offscreen(), &exitCode));
        QCOMPARE(exitCode, 4);
        const QString expected = "Update not started: " + lock + " " + said;
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(errors.contains(expected) && errors.contains("rm '" + lock + "'"), qPrintable(errors));
        const QString log = QString::fromUtf8(folder->read("TsUpdator.log"));
        QVERIFY2(log.contains(expected) && log.contains("rm '" + lock + "'"), qPrintable(log));
        QVERIFY(server->requests().isEmpty());
        QVERIFY(!folder->exists("elsewhere.lock"));
        QVERIFY(folder->hasRunnableProgram(kOldProgram));
    }
};

TS_TEST(UpdaterProgramTest)
#include "tst_updater_program.moc"
