// A group's program folder (2775, root's, of a group known to the system by
// number alone) that a member installs with `cmake --install`, then the real
// program hands over to the real updater, run in turn by that member, by the
// other member and by root, with packages that bring the program and packages
// that do not: after each update every file and folder there is of the folder's
// group, the clean-up run has removed tessaline.old and the hand-over folder,
// and the next update from the program hands over again. Two accounts outside
// the group (one sharing the first member's primary group, one with a group of
// its own) can write nothing there, and no run starts their code.

#include "FolderSnapshot.h"
#include "HandOverFolders.h"
#include "InstalledBuild.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "UpdaterFixture.h"
#include "UpdaterLock.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include "TestRegistry.h"

#include <vector>

#include <fcntl.h>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace updater_test;

namespace {

// The folder's group; the first member, whose primary group the first outsider
// shares; the second member, whose primary group is its own; and an outsider
// with a group of its own.
constexpr gid_t kGroup = 4720;
constexpr gid_t kSharedPrimary = 4710;
constexpr uid_t kMember = 4711;
constexpr uid_t kOtherMember = 4712;
constexpr uid_t kOutsider = 4713;
constexpr uid_t kLoneOutsider = 4714;
constexpr int kRunLimitMs = 120000;

struct Account {
    const char* name;
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const Account kMemberAccount{"the member", kMember, kSharedPrimary, {kGroup}};
const Account kOtherMemberAccount{"the other member", kOtherMember, kOtherMember, {kGroup}};
const Account kRootAccount{"root", 0, 0, {}};
const Account kOutsiderAccount{"the outsider sharing the member's primary group", kOutsider, kSharedPrimary, {}};
const Account kLoneOutsiderAccount{"the outsider of a group of its own", kLoneOutsider, kLoneOutsider, {}};

// What `who`, trying, may write beneath `folder`: each file it could open for
// writing and each folder it could add a name to, a line each.
QStringList writableBy(const Account& who, const QString& folder) {
    QStringList files;
    QStringList folders{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat seen {};
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0 || S_ISLNK(seen.st_mode))
            continue;
        (S_ISDIR(seen.st_mode) ? folders : files) << path;
    }
    support::OtherAccount::Child child;
    const QString started = child.start(
        [&files, &folders](int up, int) {
            for (const QString& file : files) {
                const int fd = ::open(QFile::encodeName(file).constData(),
                                      O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    support::OtherAccount::tell(up, "writes " + QFile::encodeName(file));
                }
            }
            for (const QString& made : folders) {
                const QByteArray name = QFile::encodeName(made + "/outsiders-own");
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    ::close(fd);
                    ::unlink(name.constData());
                    support::OtherAccount::tell(up, "adds a name to " + QFile::encodeName(made));
                }
            }
            support::OtherAccount::tell(up, "done");
            return 0;
        },
        who.uid, who.gid, who.groups);
    if (!started.isEmpty())
        return {started};
    QStringList said;
    for (QByteArray line = child.hear(); line != "done"; line = child.hear()) {
        if (line.isEmpty())
            return said << "no answer";
        said << QString::fromLocal8Bit(line);
    }
    child.finish();
    return said;
}

// What beneath `folder` is not of `group`, or may be written by every account:
// a link too, which a group's folder trusts by its group.
QStringList notTheGroups(const QString& folder, gid_t group) {
    QStringList wrong;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat seen {};
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
            continue;
        if (seen.st_gid != group || (!S_ISLNK(seen.st_mode) && (seen.st_mode & S_IWOTH)))
            wrong << QString("%1 (user %2, group %3, mode %4)")
                         .arg(path)
                         .arg(seen.st_uid)
                         .arg(seen.st_gid)
                         .arg(seen.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return wrong;
}

bool give(const QString& path, uid_t owner, gid_t group, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

} // namespace

class GroupFolderUpdatesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdaterFixture> m_fixture;
    std::unique_ptr<MakerServerSimulator> m_server;
    QTemporaryDir m_base;
    QString m_folder;
    int m_packages = 0;

    QString path(const QString& name) const { return m_folder + "/" + name; }
    QString sessionOf(const Account& who) const { return m_base.filePath(QString("session-%1").arg(who.uid)); }

    // A session of `who`'s own: its home, temporary and working folder.
    QString makeSession(const Account& who) const {
        const QString session = sessionOf(who);
        if (!QDir().mkpath(session) || !give(session, who.uid, who.gid, 0700))
            return "cannot make the session of " + QString(who.name);
        return QString();
    }

    // A script for `who`'s run that lists no handheld, which hands over to the
    // updater, as an office's run: no choice of remote handhelds to wait for.
    bool prepareRun(const Account& who) const {
        return support::putFile(path(".token"), "1\r\n", 0664) && give(path(".token"), 0, kGroup, 0664) &&
               support::putFile(sessionOf(who) + "/script.txt",
                                "LISTDEVICE TOFILE devices.txt\r\nLISTROUND TOFILE rounds.txt\r\n", 0644);
    }

    // The program of the folder run by `who` on the script prepareRun() wrote;
    // empty when it ended with 0, else how it ended; its standard error in `errors`.
    QString runProgramAs(const Account& who, QByteArray* errors = nullptr) {
        const QString session = sessionOf(who);
        QProcess program;
        support::runInSession(program, session);
        // Into files: the updater the program starts writes there after the program has ended.
        const QString said = session + "/errors.txt";
        program.setStandardOutputFile(session + "/output.txt");
        program.setStandardErrorFile(said);
        QProcessEnvironment env = program.processEnvironment();
        // A failed update closes itself soon, and its clean-up run follows.
        env.insert("TS_UPDATER_IDLE_CLOSE_MS", "3000");
        program.setProcessEnvironment(env);
        const QStringList command = support::OtherAccount::launcher(who.uid, who.gid, who.groups) +
                                    QStringList{"sh",
                                                "-c",
                                                "umask 022 && exec \"$0\" \"$@\"",
                                                path("tessaline"),
                                                "--script=" + session + "/script.txt",
                                                "--log-path=" + session + "/status.txt"};
        program.start(command.first(), command.mid(1));
        const QString ended = support::waitForEnd(&program, kRunLimitMs);
        if (errors)
            *errors = readBytes(said);
        if (!ended.isEmpty())
            return ended;
        return program.exitCode() == 0 ? QString() : QString("exit code %1").arg(program.exitCode());
    }

    // Offers the next package, the program and its updater marked with its number.
    QByteArray offerPackage(bool bringsProgram) {
        const QByteArray number = QByteArray::number(++m_packages);
        QList<ZipEntry> entries{{"TsUpdator", readBytes(path("TsUpdator")) + "\n#package " + number},
                                {"lib/libTsCommon.so", readBytes(path("lib/libTsCommon.so"))},
                                {"plugins/", {}},
                                {"plugins/notes" + number + ".txt", "package " + number}};
        if (bringsProgram)
            entries.prepend({"tessaline", readBytes(path("tessaline")) + "\n#package " + number});
        const QByteArray where = "/update/p" + number + ".zip";
        m_server->setSelfUpdateAnswer(where.mid(1));
        m_server->servePackage(where, makeZip(entries));
        return "\n#package " + number;
    }

    // Waits, serving the maker's server meanwhile, until the update handed over
    // from `who`'s session and its clean-up run are done: no updater holds the
    // folder, no hand-over folder is left and tessaline.old is gone.
    bool waitForTheCleanUp(const Account& who, int ms = 30000) const {
        QElapsedTimer clock;
        clock.start();
        const auto done = [&] {
            return UpdaterLock::holder(m_folder) == 0 &&
                   support::handOverFoldersOf(m_folder, sessionOf(who)).isEmpty() &&
                   !QFileInfo::exists(path("tessaline.old"));
        };
        while (!done() && clock.elapsed() < ms)
            QTest::qWait(50);
        return done();
    }

    // One update from the program, run by `who`: what went wrong, a line each.
    QStringList updateFromTheProgramAs(const Account& who, bool bringsProgram) {
        QStringList problems;
        const QByteArray marker = offerPackage(bringsProgram);
        const QByteArray programBefore = readBytes(path("tessaline"));
        const int requests = m_server->requests().size();
        QByteArray errors;
        const QString ran = prepareRun(who) ? runProgramAs(who, &errors) : QStringLiteral("cannot write the script");
        const QString step = QString("%1's update (%2 the program): ")
                                 .arg(who.name, bringsProgram ? QStringLiteral("with") : QStringLiteral("without"));
        if (!ran.isEmpty())
            problems << step + "the program: " + ran;
        // Every member's run, whichever member installed or updated, reaches the debug bridge.
        const QByteArray status = readBytes(sessionOf(who) + "/status.txt");
        if (!status.contains("READY") || status.contains("ERROR"))
            problems << step + "the run's status file: " + QString::fromUtf8(status);
        if (errors.contains("never started"))
            problems << step + "the program said: " + QString::fromLocal8Bit(errors);
        if (!waitForTheCleanUp(who))
            problems << step + "the clean-up did not end: " +
                            (QFileInfo::exists(path("tessaline.old")) ? "tessaline.old is left; " : QString()) +
                            support::handOverFoldersOf(m_folder, sessionOf(who)).join(", ");
        if (m_server->requests().size() < requests + 2)
            problems << step + "no package was downloaded; the program said: " + QString::fromLocal8Bit(errors) +
                            "; the process log: " + QString::fromUtf8(readBytes(path("logs/tessaline.log")).right(800));
        const QByteArray log = readBytes(path("TsUpdator.log"));
        if (!log.contains("Downloading update...\n") || log.contains("Installation failed"))
            problems << step + "TsUpdator.log: " + QString::fromUtf8(log);
        if (!readBytes(path("TsUpdator")).endsWith(marker))
            problems << step + "TsUpdator is not the package's";
        if (bringsProgram != readBytes(path("tessaline")).endsWith(marker) ||
            (!bringsProgram && readBytes(path("tessaline")) != programBefore))
            problems << step + "tessaline is not the one expected";
        for (const QString& wrong : notTheGroups(m_folder, kGroup))
            problems << step + "not the folder's group: " + wrong;
        for (const Account& outsider : {kOutsiderAccount, kLoneOutsiderAccount})
            for (const QString& written : writableBy(outsider, m_folder))
                problems << step + outsider.name + " " + written;
        return problems;
    }

private slots:
    void initTestCase() {
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY2(QFile::exists(QString(TS_BIN_DIR) + "/TsUpdator"), "build TsUpdator first");
        m_fixture = std::make_unique<UpdaterFixture>();
        m_server = m_fixture->startServer();
        QVERIFY(m_base.isValid());
        QVERIFY(support::OtherAccount::admit(m_base.path(), 0755).isEmpty());
        m_folder = QFileInfo(m_base.path()).canonicalFilePath() + "/Tessaline";
        QVERIFY(QDir().mkdir(m_folder) && give(m_folder, 0, kGroup, 02775));
        for (const Account& who :
             {kMemberAccount, kOtherMemberAccount, kRootAccount, kOutsiderAccount, kLoneOutsiderAccount}) {
            const QString made = makeSession(who);
            QVERIFY2(made.isEmpty(), qPrintable(made));
        }
        // The authority the deployment trusts, where every account reads it.
        const QString authority = m_base.filePath("ca.pem");
        QVERIFY(QFile::copy(m_fixture->authorityPath(), authority) && give(authority, 0, 0, 0644));
        // The member's install, stripped as scripts/install strips it.
        const QStringList member = support::OtherAccount::launcher(kMember, kSharedPrimary, {kGroup}) +
                                   QStringList{"sh", "-c", "umask 022 && exec \"$0\" \"$@\""};
        const support::Installed installed = support::installBuildInto(m_folder, true, kRunLimitMs, member);
        QVERIFY2(installed.ok, installed.said.constData());
        // The deployment's settings, which the group's accounts read; a debug
        // bridge of root's that lists no handheld.
        QVERIFY(support::putFile(
                    path("deployment.ini"),
                    m_fixture->deploymentSettings(m_server->url(MakerServerSimulator::kSelfUpdatePath), authority),
                    0640) &&
                give(path("deployment.ini"), 0, kGroup, 0640));
        QCOMPARE(notTheGroups(m_folder, kGroup), QStringList());
        // A debug bridge of root's that lists no handheld, which the member's own
        // link in the member's platform-tools leads to, as the install's leads to
        // the system's: every member's run starts it.
        const QString bridge = m_base.filePath("adb");
        QVERIFY(support::putFile(bridge, "#!/bin/sh\nexit 0\n", 0755) && give(bridge, 0, 0, 0755));
        QVERIFY(QFile::remove(path("platform-tools/adb")));
        support::OtherAccount::Child linker;
        const QByteArray link = QFile::encodeName(path("platform-tools/adb"));
        const QByteArray target = QFile::encodeName(bridge);
        QCOMPARE(linker.start(
                     [&](int up, int) {
                         support::OtherAccount::tell(up, ::symlink(target.constData(), link.constData()) == 0
                                                             ? QByteArray("made")
                                                             : QByteArray(std::strerror(errno)));
                         return 0;
                     },
                     kMember, kSharedPrimary, {kGroup}),
                 QString());
        QCOMPARE(linker.hear(), QByteArray("made"));
        linker.finish();
        QCOMPARE(notTheGroups(m_folder, kGroup), QStringList());
    }
    void cleanupTestCase() {
        m_server.reset();
        m_fixture.reset();
    }

    // Updates by the member, the other member and root in turn, each the next
    // one handed over by the program after the one before: every one is the
    // group's, and no outsider may write what it put there.
    void everyUpdateKeepsTheFolderTheGroups() {
        QStringList problems;
        problems << updateFromTheProgramAs(kMemberAccount, true);
        problems << updateFromTheProgramAs(kOtherMemberAccount, false);
        problems << updateFromTheProgramAs(kRootAccount, true);
        problems << updateFromTheProgramAs(kMemberAccount, false);
        problems << updateFromTheProgramAs(kOtherMemberAccount, true);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // An outsider's run changes nothing in the group's folder; what it tries to
    // write into the program and the updater is refused, and root's next run and
    // the member's update run the group's program, never the outsider's code.
    void noOutsiderChangesOrStartsAnything() {
        const QString marker = sessionOf(kOutsiderAccount) + "/started";
        support::OtherAccount::Child outsider;
        const QByteArray script = "#!/bin/sh\nid -u >> '" + QFile::encodeName(marker) + "'\n";
        const QByteArray program = QFile::encodeName(path("tessaline"));
        const QByteArray updater = QFile::encodeName(path("TsUpdator"));
        QCOMPARE(outsider.start(
                     [&](int up, int) {
                         int written = 0;
                         for (const QByteArray& target : {program, updater}) {
                             const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
                             if (fd >= 0 && ::write(fd, script.constData(), size_t(script.size())) == script.size())
                                 ++written;
                             if (fd >= 0)
                                 ::close(fd);
                         }
                         support::OtherAccount::tell(up, QByteArray::number(written));
                         return 0;
                     },
                     kOutsider, kSharedPrimary),
                 QString());
        QCOMPARE(outsider.hear(), QByteArray("0"));
        outsider.finish();
        QVERIFY(prepareRun(kOutsiderAccount));
        const QStringList token{path(".token")};
        const auto before = support::snapshotBeneath(m_folder, token);
        runProgramAs(kOutsiderAccount);
        QVERIFY(waitForTheCleanUp(kOutsiderAccount));
        QCOMPARE(support::snapshotChanges(before, support::snapshotBeneath(m_folder, token)), QStringList());
        const QStringList problems = updateFromTheProgramAs(kMemberAccount, true);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY(prepareRun(kRootAccount));
        QCOMPARE(runProgramAs(kRootAccount), QString());
        QVERIFY(waitForTheCleanUp(kRootAccount));
        QVERIFY2(!QFileInfo::exists(marker), qPrintable("the outsider's code ran: " + support::fileContents(marker)));
    }
};

TS_TEST(GroupFolderUpdatesTest)
#include "tst_group_folder_updates.moc"
