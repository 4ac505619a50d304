// The debug bridge of an installed program folder, as accounts of an office
// meet it: the folder's owner, another account, a member of the folder's group
// and root each run the program in turn.
// - Where the bridge is one another account may have put or written (the
//   program folder's link into another account's folder or into one open to
//   all, a program folder open to all without the sticky bit, a group member's
//   own file, a platform-tools/ another account made before the install), no
//   run but its writer's starts it, and the refusal prints a mend, on standard
//   error and in the process log. So does a link an account cannot follow (into
//   another account's folder closed to others, or to a name since removed):
//   never taken for a bridge that is not there. The mend is run as printed, by the first account it names: nothing
//   outside the program folder changes, and then every account's run starts the trusted bridge, Debian's, whose server
//   is seen answering.
// - Every set-up the README offers (a folder open to all with the sticky bit, a
//   group's folder, a user's own folder visited by root) lists the simulated
//   handheld for every account that shares it.

#include "CabledTestBed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "InstalledBuild.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "RealAdbServer.h"
#include "FolderSnapshot.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The accounts, known to the system by number alone.
constexpr uid_t kOwner = 4401;  // the program folder's owner, in the group
constexpr uid_t kOther = 4402;  // an account of no group of the folder's
constexpr uid_t kMember = 4403; // a member of the group
constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = uid_t(-1); // no account's own bridge
constexpr gid_t kGroup = 4410;
constexpr int kRunLimitMs = 120000;
const char* const kSerial = "R58M12ABCDEF";

QString who(uid_t uid) {
    switch (uid) {
    case kOwner:
        return "the folder's owner";
    case kOther:
        return "another account";
    case kMember:
        return "a member of the group";
    default:
        return "root";
    }
}

// What starts a command as `uid`: its own group, and the folder's group for its members.
QStringList launcher(uid_t uid) {
    if (uid == kRoot)
        return {};
    const QString groups = uid == kOther ? QString("--clear-groups") : QString("--groups=%1").arg(kGroup);
    return {"setpriv", QString("--reuid=%1").arg(uid), QString("--regid=%1").arg(uid), groups, "--"};
}

bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush() &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool own(const QString& path, uid_t uid, gid_t gid) {
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

bool modeOf(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A printed mend: who may run it, and the command.
struct Mend {
    QString who;
    QString command;
    bool installAgain = false;
};

// The mend at the end of a refusal's line: "…; WHO runs: CMD", "…; WHO replaces
// it|the link by what the installer puts there (CMD)", "…: WHO removes it (CMD),
// then installs the program folder again".
Mend mendOf(const QString& line) {
    static const QRegularExpression runs("[;:] ((?:(?![;:] ).)+?) runs: (.+)$");
    static const QRegularExpression replaces(
        "[;:] ((?:(?![;:] ).)+?) (?:replaces|removes) (?:it|the link)(?: by what the installer puts there)? "
        "\\((.+)\\)(, then installs the program folder again)?$");
    Mend mend;
    QRegularExpressionMatch found = replaces.match(line);
    if (found.hasMatch()) {
        mend.who = found.captured(1);
        mend.command = found.captured(2);
        mend.installAgain = !found.captured(3).isEmpty();
        return mend;
    }
    found = runs.match(line);
    if (found.hasMatch()) {
        mend.who = found.captured(1);
        mend.command = found.captured(2);
    }
    return mend;
}

// The first account a mend names that this test can run as: a named user, else
// a member of the group, else root.
uid_t firstNamed(const QString& whoText) {
    static const QRegularExpression user("user (?:[^ ]+ \\()?(\\d+)\\)?");
    const QRegularExpressionMatch found = user.match(whoText);
    if (found.hasMatch())
        return uid_t(found.captured(1).toUInt());
    if (whoText.contains("any member of group"))
        return kMember;
    return kRoot;
}

struct RunOutcome {
    int exitCode = -1;
    QString errors;
    QString status;
    QString devices;
    QString marker;
    QString log;
    bool bridgeServed = false;
    QString problem;
};

// One installed program folder and the folders around it.
class BridgeWorld : public support::CabledTestBed {
public:
    BridgeWorld() {
        m_ok = m_base.isValid() && modeOf(m_base.path(), 0755);
        m_root = QFileInfo(m_base.path()).canonicalFilePath();
        for (const QString& folder : {session(), elsewhere()})
            m_ok = m_ok && QDir().mkpath(folder);
        m_ok = m_ok && modeOf(session(), 01777) && modeOf(elsewhere(), 0755);
        for (const uid_t uid : {kOwner, kOther, kMember, kRoot}) {
            const QString home = this->home(uid);
            m_ok = m_ok && QDir().mkpath(home) && own(home, uid, uid) && modeOf(home, 0700);
        }
        m_ok = m_ok && writeFile(session() + "/script.txt", "LISTDEVICE TOFILE devices.txt\r\n", 0644);
    }
    bool ok() const { return m_ok && m_server.isValid(); }

    QString base() const { return m_root; }
    QString folder() const { return m_root + "/Tessaline"; }
    QString path(const QString& name) const { return folder() + "/" + name; }
    QString session() const { return m_root + "/session"; }
    QString home(uid_t uid) const { return session() + QString("/home-%1").arg(uid); }
    // Where the folders of other accounts and the machine's lie.
    QString elsewhere() const { return m_root + "/elsewhere"; }
    QString marker() const { return session() + "/started"; }

    // The program folder, made with `mode`, `owner` and `group` before the install.
    QString install(mode_t mode, uid_t owner, gid_t group) {
        if (!QDir().mkpath(folder()) || !own(folder(), owner, group) || !modeOf(folder(), mode))
            return "cannot make the program folder";
        const support::Installed installed = support::installBuildInto(folder());
        m_said = QString::fromLocal8Bit(installed.said);
        return installed.ok ? QString() : "the install failed: " + m_said;
    }
    QString installed() const { return m_said; }

    // A bridge of `uid`'s in `folder`, a script that says who started it.
    QString plantBridge(const QString& at, uid_t uid, mode_t mode = 0755) {
        const QByteArray script = "#!/bin/sh\necho \"started as $(id -u)\" >> '" + QFile::encodeName(marker()) +
                                  "'\necho 'List of devices attached'\n";
        if (!writeFile(at, script, mode) || !own(at, uid, uid))
            return "cannot plant a bridge at " + at;
        return QString();
    }

    // The simulated handheld behind the fake bridge, which every account's run writes the records of.
    QString serveHandheld() {
        const QString cabled = startCabled(folder(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        if (!writeFile(path("platform-tools/adb_calls.jsonl"), QByteArray(), 0666))
            return "cannot share the bridge's record";
        support::OtherAccount::shareBridgeFiles(path("platform-tools"));
        return QString();
    }

    RunOutcome run(uid_t uid) {
        RunOutcome outcome;
        QFile::remove(marker());
        m_server.kill();
        const QString status = session() + QString("/status-%1.txt").arg(uid);
        QFile::remove(status);
        QFile::remove(path("devices.txt"));
        QProcess program;
        QProcessEnvironment env = m_server.environment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home(uid));
        env.insert("TMPDIR", session());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(session());
        const QStringList command = launcher(uid) + QStringList{"sh",
                                                                "-c",
                                                                "umask 022 && exec \"$0\" \"$@\"",
                                                                path("tessaline"),
                                                                "--script=" + session() + "/script.txt",
                                                                "--log-path=" + status};
        program.start(command.first(), command.mid(1));
        outcome.problem = support::waitForEnd(&program, kRunLimitMs);
        outcome.exitCode = program.exitCode();
        outcome.errors = QString::fromLocal8Bit(program.readAllStandardError());
        outcome.status = QString::fromUtf8(readFile(status));
        outcome.devices = QString::fromUtf8(readFile(path("devices.txt")));
        outcome.marker = QString::fromUtf8(readFile(marker()));
        outcome.log = QString::fromUtf8(readFile(path("logs/tessaline.log")));
        QTcpSocket probe;
        probe.connectToHost("127.0.0.1", m_server.port());
        outcome.bridgeServed = probe.waitForConnected(2000);
        probe.abort();
        m_server.kill();
        return outcome;
    }

    // `command` run by `uid` as a shell runs it; empty when it ended with 0.
    QString runAs(uid_t uid, const QString& command) {
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.setWorkingDirectory(session());
        const QStringList words = launcher(uid) + QStringList{"sh", "-c", "umask 022 && " + command};
        shell.start(words.first(), words.mid(1));
        if (!shell.waitForFinished(60000) || shell.exitCode() != 0)
            return QString("%1 as %2 failed: %3").arg(command, who(uid), QString::fromLocal8Bit(shell.readAll()));
        return QString();
    }

private:
    QTemporaryDir m_base;
    QString m_root;
    RealAdbServer m_server;
    QString m_said;
    bool m_ok = false;
};

// The line of a run's standard error that refuses the bridge.
QString refusalIn(const QString& errors) {
    for (const QString& line : errors.split('\n'))
        if (line.contains(" is never started") || line.contains("it is never started"))
            return line;
    return QString();
}

enum class SetUp {
    BridgeLinkIntoAnAccountsFolder,
    BridgeLinkIntoAnAccountsClosedFolder,
    BridgeLinkToANameRemoved,
    ToolsLinkIntoAnAccountsFolder,
    BridgeLinkIntoAnOpenFolder,
    ToolsLinkIntoAnOpenFolder,
    OpenProgramFolder,
    MembersOwnBridge,
    ToolsMadeBeforehand,
};

} // namespace

class RefusedBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        if (!RealAdbServer::available())
            QSKIP(RealAdbServer::missingMessage());
    }

    void aRefusedBridgesMendActsOnTheProgramFolderOnly_data() {
        QTest::addColumn<int>("setUp");
        QTest::addColumn<QList<uid_t>>("accounts"); // who shares the folder
        QTest::addColumn<uid_t>("writer");          // whose own bridge starts before the mend
        QTest::addColumn<QString>("refused");       // what the folder owner's refusal names
        QTest::addColumn<QString>("mend");          // the mend printed, "@" the program folder
        const QList<uid_t> all{kOwner, kOther, kMember, kRoot};
        const QList<uid_t> group{kOwner, kMember, kRoot};
        QTest::newRow("platform-tools/adb a link into another account's folder")
            << int(SetUp::BridgeLinkIntoAnAccountsFolder) << all << kOther
            << "it is reached through the link @/platform-tools/adb, and "
            << "root replaces the link by what the installer puts there (rm '@/platform-tools/adb' && ln -s "
               "'/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("platform-tools/adb a link into another account's folder closed to others (0700)")
            << int(SetUp::BridgeLinkIntoAnAccountsClosedFolder) << all << kOther
            << "it is reached through the link @/platform-tools/adb, and "
            << "root replaces the link by what the installer puts there (rm '@/platform-tools/adb' && ln -s "
               "'/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("platform-tools/adb a link to a name removed")
            << int(SetUp::BridgeLinkToANameRemoved) << all << kNobody
            << "it is reached through the link @/platform-tools/adb, and "
            << "root replaces the link by what the installer puts there (rm '@/platform-tools/adb' && ln -s "
               "'/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("platform-tools a link into another account's folder")
            << int(SetUp::ToolsLinkIntoAnAccountsFolder) << all << kOther
            << "it is reached through the link @/platform-tools, and "
            << "user 4401 or root replaces the link by what the installer puts there (rm '@/platform-tools' && "
               "mkdir -m 755 '@/platform-tools' && ln -s '/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("platform-tools/adb a link into a folder open to all")
            << int(SetUp::BridgeLinkIntoAnOpenFolder) << all << kNobody
            << "it is reached through the link @/platform-tools/adb, and "
            << "root replaces the link by what the installer puts there (rm '@/platform-tools/adb' && ln -s "
               "'/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("platform-tools a link into a folder open to all")
            << int(SetUp::ToolsLinkIntoAnOpenFolder) << all << kNobody
            << "it is reached through the link @/platform-tools, and "
            << "user 4401 or root replaces the link by what the installer puts there (rm '@/platform-tools' && "
               "mkdir -m 755 '@/platform-tools' && ln -s '/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("a program folder open to all without the sticky bit (0777)")
            << int(SetUp::OpenProgramFolder) << all << kNobody << "@ may be written by every account and is not sticky"
            << "user 4401 or root runs: chmod +t '@'";
        QTest::newRow("a group member's own bridge in a group's folder (2775)")
            << int(SetUp::MembersOwnBridge) << group << kMember
            << "@/platform-tools/adb belongs to user 4403, neither this account, root nor the owner of its folder"
            << "any member of group 4410 or root replaces it by what the installer puts there (rm "
               "'@/platform-tools/adb' && ln -s '/usr/bin/adb' '@/platform-tools/adb')";
        QTest::newRow("platform-tools/ another account made before the install")
            << int(SetUp::ToolsMadeBeforehand) << all << kNobody
            << "@/platform-tools belongs to user 4402, neither the installing account, root nor the program folder's "
               "owner"
            << "user 4402, user 4401 or root removes it (rm -r '@/platform-tools'), then installs the program folder "
               "again";
    }
    void aRefusedBridgesMendActsOnTheProgramFolderOnly() {
        QFETCH(int, setUp);
        QFETCH(QList<uid_t>, accounts);
        QFETCH(uid_t, writer);
        QFETCH(QString, refused);
        QFETCH(QString, mend);
        BridgeWorld world;
        QVERIFY(world.ok());
        const QString folder = world.folder();
        refused.replace("@", folder);
        mend.replace("@", folder);
        const QString accountsFolder = world.elsewhere() + "/home-4402";
        const QString openFolder = world.elsewhere() + "/open";

        // The set-up, as an office or another account leaves it.
        QString printed;
        switch (SetUp(setUp)) {
        case SetUp::BridgeLinkToANameRemoved:
            QCOMPARE(world.install(01777, kOwner, kOwner), QString());
            QVERIFY(QFile::remove(world.path("platform-tools/adb")));
            QVERIFY(QFile::link(world.elsewhere() + "/removed/adb", world.path("platform-tools/adb")));
            break;
        case SetUp::BridgeLinkIntoAnAccountsFolder:
        case SetUp::BridgeLinkIntoAnAccountsClosedFolder:
        case SetUp::ToolsLinkIntoAnAccountsFolder:
        case SetUp::BridgeLinkIntoAnOpenFolder:
        case SetUp::ToolsLinkIntoAnOpenFolder: {
            QCOMPARE(world.install(01777, kOwner, kOwner), QString());
            const bool closed = setUp == int(SetUp::BridgeLinkIntoAnAccountsClosedFolder);
            const bool accounts = closed || setUp == int(SetUp::BridgeLinkIntoAnAccountsFolder) ||
                                  setUp == int(SetUp::ToolsLinkIntoAnAccountsFolder);
            const QString target = accounts ? accountsFolder : openFolder;
            QVERIFY(QDir().mkpath(target + "/platform-tools"));
            QVERIFY(accounts ? own(target, kOther, kOther) && own(target + "/platform-tools", kOther, kOther)
                             : modeOf(target, 0777));
            QCOMPARE(world.plantBridge(target + "/platform-tools/adb", accounts ? kOther : kRoot), QString());
            // The account keeps its own folder to itself: no other account may look into it.
            if (closed)
                QVERIFY(modeOf(target, 0700));
            // The administrator points the program folder at that bridge.
            const bool tools =
                setUp == int(SetUp::ToolsLinkIntoAnAccountsFolder) || setUp == int(SetUp::ToolsLinkIntoAnOpenFolder);
            if (tools) {
                QVERIFY(QDir(world.path("platform-tools")).removeRecursively());
                QVERIFY(QFile::link(target + "/platform-tools", world.path("platform-tools")));
            } else {
                QVERIFY(QFile::remove(world.path("platform-tools/adb")));
                QVERIFY(QFile::link(target + "/platform-tools/adb", world.path("platform-tools/adb")));
            }
            break;
        }
        case SetUp::OpenProgramFolder:
            QCOMPARE(world.install(01777, kOwner, kOwner), QString());
            QVERIFY(modeOf(folder, 0777));
            break;
        case SetUp::MembersOwnBridge: {
            QCOMPARE(world.install(02775, kOwner, kGroup), QString());
            // The member puts a bridge of its own in place of the installer's link.
            QCOMPARE(world.runAs(kMember, "rm '" + world.path("platform-tools/adb") + "'"), QString());
            QCOMPARE(world.plantBridge(world.path("platform-tools/adb"), kMember), QString());
            QVERIFY(own(world.path("platform-tools/adb"), kMember, kGroup));
            break;
        }
        case SetUp::ToolsMadeBeforehand: {
            QVERIFY(QDir().mkpath(folder) && own(folder, kOwner, kOwner) && modeOf(folder, 01777));
            QCOMPARE(world.runAs(kOther, "mkdir -m 777 '" + world.path("platform-tools") + "'"), QString());
            const QString failed = world.install(01777, kOwner, kOwner);
            QVERIFY2(!failed.isEmpty(), "the install kept the platform-tools/ another account made");
            for (const QString& line : world.installed().split('\n'))
                if (line.contains(refused))
                    printed = line;
            QVERIFY2(!printed.isEmpty(), qPrintable(world.installed()));
            break;
        }
        }
        const QString other = world.elsewhere() + "/other-account";
        QVERIFY(QDir().mkpath(other) && writeFile(other + "/own.txt", "another account's own\n") &&
                own(other, kOther, kOther) && own(other + "/own.txt", kOther, kOther));

        // Before the mend: only the bridge's own writer starts it; every other run names it.
        if (SetUp(setUp) != SetUp::ToolsMadeBeforehand) {
            for (const uid_t uid : accounts) {
                const RunOutcome ran = world.run(uid);
                QVERIFY2(ran.problem.isEmpty(), qPrintable(who(uid) + ": " + ran.problem));
                QVERIFY2(ran.status.contains("|READY|"), qPrintable(who(uid) + ": " + ran.status + ran.errors));
                const QString line = refusalIn(ran.errors);
                if (uid == writer) {
                    QVERIFY2(ran.marker.contains(QString("started as %1").arg(uid)),
                             qPrintable(who(uid) + " did not start its own bridge: " + ran.errors));
                    continue;
                }
                QVERIFY2(ran.marker.isEmpty(), qPrintable(who(uid) + " started " + ran.marker));
                QVERIFY2(!ran.bridgeServed, qPrintable(who(uid) + "'s run started the bridge"));
                QVERIFY2(line.contains(refused), qPrintable(who(uid) + ": " + ran.errors));
                // The process log names it too, never as a bridge that is not there.
                QVERIFY2(ran.log.contains(line), qPrintable(who(uid) + ": " + ran.log));
                QVERIFY2(!ran.log.contains("ADB not found"), qPrintable(who(uid) + ": " + ran.log));
                if (uid == kOwner)
                    printed = line;
            }
        }
        QVERIFY2(printed.endsWith(mend), qPrintable(printed));

        // The mend, run as printed by the first account it names.
        const Mend parsed = mendOf(printed);
        QVERIFY2(!parsed.command.isEmpty(), qPrintable(printed));
        const QMap<QString, QString> before = support::snapshotBeneath(world.base(), {folder, world.session()});
        QCOMPARE(world.runAs(firstNamed(parsed.who), parsed.command), QString());
        if (parsed.installAgain)
            QCOMPARE(world.install(01777, kOwner, kOwner), QString());
        const QMap<QString, QString> after = support::snapshotBeneath(world.base(), {folder, world.session()});
        const QStringList changed = support::snapshotChanges(before, after);
        QVERIFY2(changed.isEmpty(),
                 qPrintable("the mend changed what lies outside the program folder:\n" + changed.join('\n')));

        // After it every account's run starts the trusted bridge, Debian's.
        for (const uid_t uid : accounts) {
            const RunOutcome ran = world.run(uid);
            QVERIFY2(ran.problem.isEmpty(), qPrintable(who(uid) + ": " + ran.problem));
            QVERIFY2(refusalIn(ran.errors).isEmpty(), qPrintable(who(uid) + ": " + ran.errors));
            QVERIFY2(ran.marker.isEmpty(), qPrintable(who(uid) + " started " + ran.marker));
            QVERIFY2(ran.bridgeServed, qPrintable(who(uid) + "'s run did not start the bridge: " + ran.errors));
            QVERIFY2(ran.status.contains("|READY|"), qPrintable(who(uid) + ": " + ran.status));
        }
    }

    void everySetUpOfferedListsTheHandheld_data() {
        QTest::addColumn<mode_t>("mode");
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<gid_t>("group");
        QTest::addColumn<QList<uid_t>>("accounts");
        QTest::newRow("a folder open to all with the sticky bit (1777), root's")
            << mode_t(01777) << kRoot << gid_t(0) << QList<uid_t>{kOwner, kOther, kMember, kRoot};
        QTest::newRow("a folder open to all with the sticky bit (1777), a user's")
            << mode_t(01777) << kOwner << gid_t(kOwner) << QList<uid_t>{kOwner, kOther, kMember, kRoot};
        QTest::newRow("a group's folder (2775)")
            << mode_t(02775) << kOwner << gid_t(kGroup) << QList<uid_t>{kOwner, kMember, kRoot};
        QTest::newRow("a user's own folder, visited by root")
            << mode_t(0755) << kOwner << gid_t(kOwner) << QList<uid_t>{kOwner, kRoot};
    }
    void everySetUpOfferedListsTheHandheld() {
        QFETCH(mode_t, mode);
        QFETCH(uid_t, owner);
        QFETCH(gid_t, group);
        QFETCH(QList<uid_t>, accounts);
        BridgeWorld world;
        QVERIFY(world.ok());
        QCOMPARE(world.install(mode, owner, group), QString());
        QCOMPARE(world.serveHandheld(), QString());
        for (const uid_t uid : accounts) {
            const RunOutcome ran = world.run(uid);
            QVERIFY2(ran.problem.isEmpty(), qPrintable(who(uid) + ": " + ran.problem));
            QVERIFY2(refusalIn(ran.errors).isEmpty(), qPrintable(who(uid) + ": " + ran.errors));
            QVERIFY2(ran.devices.contains("12ABCDEF"),
                     qPrintable(who(uid) + " listed no handheld: " + ran.status + ran.errors));
        }
    }
};

TS_TEST(RefusedBridgeTest)
#include "tst_refused_bridge.moc"
