// A program folder open to all (1777) made by installing this build, owned by
// root in one set-up and by a user in the other, used by accounts that do not
// trust each other, against a simulated cabled handheld:
// - the installer makes every name the program shares at the folder's top for
//   the folder's owner, and no other account can take any of them, before or
//   after the runs of every account;
// - on a folder whose names an older install did not make, a name another
//   account took anyway is named with who may remove it and the command, and
//   that command, run as an account it names, lets the next run end READY;
// - a run refused at its process log, at the folder or at its lock leaves none
//   of an earlier run's READY lines in its status file;
// - a link at the status file gets a mend that removes the link and leaves the
//   file it names as it was;
// - settings another account made or linked at tessaline.ini are refused by the
//   install before it makes anything, and by every run, which goes on with the
//   default and reads and writes nothing outside the program folder.

#include "CabledTestBed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "FolderSnapshot.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "InstalledBuild.h"
#include "TestRegistry.h"

#include <FolderRoot.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSerial = "R58M12ABCDEF";
// The user who owns the folder in one set-up, an account that takes names, and
// an account that runs the program and owns none of them; all known to the
// system by number alone.
constexpr uid_t kUser = 4101;
constexpr uid_t kTaker = 4102;
constexpr uid_t kRunner = 4103;

constexpr int kRunLimitMs = 60000;

const QByteArray kScript = "LISTDEVICE TOFILE devices.txt\r\n"
                           "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n";
// The names the program shares at the folder's top, folders first: what the
// installer makes, the default status file of the installed tessaline.ini last.
struct Name {
    const char* path;
    bool folder;
};
const Name kNames[] = {{"logs", true},
                       {"temp", true},
                       {"backup", true},
                       {"SorbenneUpdate", true},
                       {"logs/tessaline.log", false},
                       {"tessaline.lock", false},
                       {"tessaline.lock.status", false},
                       {".token", false},
                       {"sorbenne.db", false},
                       {"manual_identification.csv", false},
                       {"TsUpdator.lock", false},
                       {"TsUpdator.log", false},
                       {"log.txt", false}};

const QByteArray kEarlierLines = ";0001|LISTDEVICE TOFILE devices.txt\n"
                                 "0001|READY|No error\n"
                                 ";0002|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\n"
                                 "0002|READY|No error\n";

enum class Owner { Root, User };

QString ownerName(Owner owner) {
    return owner == Owner::Root ? "root's folder" : "a user's folder";
}

QString accountWord(uid_t uid) {
    return uid == 0 ? QStringLiteral("root") : QStringLiteral("user %1").arg(uid);
}

struct Outcome {
    bool ended = false;
    int exitCode = -1;
    QByteArray errors;
};

// Why this machine cannot run the rows; empty when it can.
QString unavailable() {
    return support::OtherAccount::launcherUnavailable();
}

// A program folder written by `cmake --install` of this build into a folder
// open to all, with the simulated handheld's bridge in it.
class InstalledWorld : public support::CabledTestBed {
public:
    explicit InstalledWorld(Owner owner) : m_owner(owner) {}

    uid_t owner() const { return m_owner == Owner::Root ? 0 : kUser; }
    QString folder() const { return m_base.filePath("program"); }
    QString path(const QString& name) const { return folder() + "/" + name; }
    QString session() const { return m_base.filePath("session"); }
    QString takers() const { return m_base.filePath("taker"); }
    QString home() const { return m_base.filePath("home"); }
    QString base() const { return m_base.path(); }

    // The folders, before anything is installed: the program folder open to all,
    // the session's, the taker's own, and the runner's home beside the program
    // folder, holding its own notes. Empty when they stand, else what is missing.
    QString makeFolders() {
        if (!m_base.isValid() || ::chmod(QFile::encodeName(m_base.path()).constData(), 0755) != 0)
            return "no temporary folder";
        for (const QString& made : {folder(), session(), takers(), home()})
            if (!QDir().mkpath(made))
                return "cannot make " + made;
        const QByteArray program = QFile::encodeName(folder());
        if (::chown(program.constData(), owner(), owner()) != 0 || ::chmod(program.constData(), 01777) != 0 ||
            ::chmod(QFile::encodeName(session()).constData(), 01777) != 0 ||
            ::chown(QFile::encodeName(takers()).constData(), kTaker, kTaker) != 0)
            return "cannot share the folders";
        QFile notes(home() + "/notes.txt");
        QFile script(home() + "/script.txt");
        if (!notes.open(QIODevice::WriteOnly) || notes.write("the runner's own notes\n") <= 0 ||
            !script.open(QIODevice::WriteOnly) ||
            script.write("GETDEVICEVERSION WITHDEVICE 12ABCDEF TOFILE version.txt\r\n") <= 0)
            return "cannot write the runner's home";
        notes.close();
        script.close();
        for (const QString& made : {home(), home() + "/notes.txt", home() + "/script.txt"})
            if (::chown(QFile::encodeName(made).constData(), kRunner, kRunner) != 0)
                return "cannot hand the runner its home";
        return QString();
    }

    // Empty when the folder stands, else what is missing.
    QString build() {
        const QString folders = makeFolders();
        if (!folders.isEmpty())
            return folders;
        const support::Installed made = support::installBuildInto(folder());
        if (!made.ok)
            return "the install failed: " + QString::fromLocal8Bit(made.said);
        m_installed = QString::fromLocal8Bit(made.said);
        const QString cabled = startCabled(folder(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        // The simulators' own files, which every account's bridge writes.
        if (!write("platform-tools/adb_calls.jsonl", QByteArray()))
            return "cannot write the bridge's calls";
        support::OtherAccount::shareBridgeFiles(path("platform-tools"));
        QFile settings(path("tessaline.ini"));
        if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_two.rtr"), path("round_two.rtr")) ||
            !write("script.txt", kScript) || !settings.open(QIODevice::Append) ||
            settings.write("lock_wait_ms=300\n") <= 0)
            return "cannot write the program folder";
        settings.close();
        for (const char* name : {"round_two.rtr", "script.txt"})
            ::chmod(QFile::encodeName(path(name)).constData(), 0644);
        return support::OtherAccount::admit(folder(), 01777);
    }

    // What `cmake --install` said.
    QString installed() const { return m_installed; }

    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    QByteArray read(const QString& name) const {
        // Never waits on a pipe.
        const int fd =
            ::open(QFile::encodeName(path(name)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        QByteArray bytes;
        struct stat seen {};
        if (fd >= 0 && ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode)) {
            char block[65536];
            for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
                bytes.append(block, int(got));
        }
        if (fd >= 0)
            ::close(fd);
        return bytes;
    }

    // The program run as `uid` (root: 0) with umask 022, on its default script
    // and status file unless `arguments` say otherwise.
    Outcome run(uid_t uid, const QStringList& arguments = {}) {
        QProcess program;
        support::runInSession(program, session());
        const QStringList launcher = uid == 0 ? QStringList() : support::OtherAccount::launcher(uid, uid);
        const QStringList command =
            launcher + QStringList{"sh", "-c", "umask 022 && exec \"$0\" \"$@\"", path("tessaline")} + arguments;
        program.start(command.first(), command.mid(1));
        Outcome outcome;
        outcome.ended = support::waitForEnd(&program, kRunLimitMs).isEmpty();
        outcome.exitCode = program.exitCode();
        outcome.errors = program.readAllStandardError();
        return outcome;
    }

    // A shell command line run as `uid`; its exit code, -1 when it did not end.
    static int shell(uid_t uid, const QString& line, QString* said = nullptr) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command =
            (uid == 0 ? QStringList() : support::OtherAccount::launcher(uid, uid)) + QStringList{"sh", "-c", line};
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(30000))
            return -1;
        if (said)
            *said = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Takes every name the installer made away, as an older install left the folder.
    bool olderInstall() const {
        const FolderRoot program = FolderRoot::open(folder());
        // What lies in a folder goes first.
        for (int i = int(sizeof kNames / sizeof kNames[0]) - 1; i >= 0; --i) {
            const QString name = QString::fromLatin1(kNames[i].path);
            if (kNames[i].folder ? !program.removeTree(name).removed && program.exists(name) : !program.remove(name))
                return false;
        }
        return true;
    }

    // `kind` ("pipe", "folder", "folder kept to itself", "pipe in a logs open to all") put at
    // `name` by the account that takes names.
    QString take(const QString& name, const QString& kind) const {
        QString at = path(name);
        QString line = kind == "pipe"                    ? QString("mkfifo -m 666 %1")
                       : kind == "folder kept to itself" ? QString("mkdir -m 700 %1")
                                                         : QString("mkdir -m 777 %1");
        if (kind == "pipe in a logs open to all") {
            at = QFileInfo(at).path();
            line = QString("mkdir %1 && chmod 2777 %1 && mkfifo -m 666 %1/tessaline.log");
        }
        QString said;
        const int code = shell(kTaker, "umask 0 && " + line.arg(quoted(at)), &said);
        return code == 0 ? QString() : QString("the other account could not take %1: %2").arg(at, said);
    }

    // The lines that say something went wrong: the status file's ERROR and
    // CRITICAL lines, the process log's Warn lines and worse, standard error.
    QStringList complaints(const Outcome& outcome, const QString& status = "log.txt") const {
        QStringList found;
        for (const QByteArray& line : read(status).split('\n'))
            if (line.contains("|ERROR|") || line.startsWith("CRITICAL|"))
                found << QString::fromUtf8(line);
        static const QRegularExpression worse("^\\d\\d:\\d\\d:\\d\\d log +(Warn|Err|Critical|Fatal)  ");
        for (const QByteArray& line : read("logs/tessaline.log").split('\n'))
            if (worse.match(QString::fromUtf8(line)).hasMatch())
                found << QString::fromUtf8(line).trimmed();
        for (const QByteArray& line : outcome.errors.split('\n'))
            if (!line.trimmed().isEmpty())
                found << QString::fromLocal8Bit(line);
        return found;
    }

    static QString quoted(const QString& path) { return "'" + QString(path).replace("'", "'\\''") + "'"; }

private:
    Owner m_owner;
    QTemporaryDir m_base;
    QString m_installed;
};

// Why a status file does not say that both commands of the script are done; empty when it does.
QString notReady(const QByteArray& status) {
    return status.count("|READY|No error") == 2 && !status.contains("|ERROR|")
               ? QString()
               : "not READY:\n" + QString::fromUtf8(status);
}

// The mend a line names for `path`: who, and the command; empty when no line names one.
struct Mend {
    QString who;
    QString command;
};
Mend mendOf(const QStringList& lines, const QString& path) {
    const QString quotedPath = InstalledWorld::quoted(path);
    static const QRegularExpression named(
        "([^:;]*) removes (?:it|the link) \\((rm (?:-r )?'[^']*(?:'\\\\''[^']*)*')\\)");
    for (const QString& line : lines) {
        QRegularExpressionMatchIterator it = named.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(2).endsWith(" " + quotedPath))
                return {match.captured(1).trimmed(), match.captured(2)};
        }
    }
    return {};
}

} // namespace

// What the installer makes, and what another account can then do about it.
class TakenNamesTest : public QObject {
    Q_OBJECT

    // The settings the taker writes (its own file at the folder's tessaline.ini,
    // or a link there to its own file, `kind`): a status file in the runner's
    // home beside the program folder. Empty when done.
    static QString plantSettings(const InstalledWorld& world, const QString& kind) {
        const QString settings = InstalledWorld::quoted(world.path("tessaline.ini"));
        const QString own = InstalledWorld::quoted(world.takers() + "/own.ini");
        const QString content = "printf 'deploy_path=/../home/notes.txt\\nlock_wait_ms=300\\n' > ";
        const QString line = kind == "link" ? content + own + " && ln -s " + own + " " + settings : content + settings;
        QString said;
        return InstalledWorld::shell(kTaker, "umask 022 && " + line, &said) == 0
                   ? QString()
                   : "the taker could not write its settings: " + said;
    }

    // What a refusal of the taker's settings at `path` says, for `kind`.
    static QString refusalOf(const QString& path, const QString& kind, bool installer) {
        if (kind == "link")
            return path + (installer ? " is a symbolic link, which the installer never follows"
                                     : " is a symbolic link; the program never follows one there");
        return path + " belongs to " + accountWord(kTaker) +
               (installer ? ", neither the installing account, root nor the program folder's owner"
                          : ", neither this account, root nor the program folder's owner");
    }

private slots:
    // Settings the taker made, or linked, before the install, which every
    // account's run would take: the install refuses them before it makes
    // anything, naming whose they are (or the link) and who removes them; that
    // removal, run as an account it names, lets the next install write the
    // default, which every account's run then takes.
    void theInstallRefusesSettingsAnotherAccountMade_data() {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("kind");
        for (Owner owner : {Owner::Root, Owner::User})
            for (const char* kind : {"file", "link"})
                QTest::newRow(qPrintable(QString("%1: the taker's %2").arg(ownerName(owner), kind)))
                    << int(owner) << QString(kind);
    }
    void theInstallRefusesSettingsAnotherAccountMade() {
        QFETCH(int, owner);
        QFETCH(QString, kind);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner(owner)};
        QString problem = world.makeFolders();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = plantSettings(world, kind);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QMap<QString, QString> before = support::snapshotBeneath(world.base());

        const support::Installed refused = support::installBuildInto(world.folder());
        QVERIFY2(!refused.ok, refused.said.constData());
        const QString said = QString::fromLocal8Bit(refused.said);
        const QString settings = world.path("tessaline.ini");
        QVERIFY2(said.contains(refusalOf(settings, kind, true)), qPrintable(said));
        // Nothing made, nothing of the taker's changed.
        const QStringList changed = support::snapshotChanges(before, support::snapshotBeneath(world.base()));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));

        const Mend mend = mendOf(said.split('\n'), settings);
        QVERIFY2(!mend.command.isEmpty() && said.contains(mend.command + "), then installs the program folder again"),
                 qPrintable(said));
        const uid_t mender = world.owner();
        QVERIFY2(mend.who.endsWith("root") && (mender == 0 || mend.who.contains(accountWord(mender))),
                 qPrintable(mend.who));
        QString ran;
        QVERIFY2(InstalledWorld::shell(mender, mend.command, &ran) == 0, qPrintable(ran));
        const support::Installed installed = support::installBuildInto(world.folder());
        QVERIFY2(installed.ok, installed.said.constData());
        QVERIFY2(installed.said.contains("-- Installing: " + QFile::encodeName(settings)), installed.said.constData());
        QCOMPARE(world.read("tessaline.ini"), QByteArray("[General]\nconfig_path=/script.txt\ndeploy_path=/log.txt\n"));
        QCOMPARE(QFileInfo(settings).ownerId(), uint(0));
        if (kind == "link")
            QVERIFY(QFileInfo::exists(world.takers() + "/own.ini"));
    }

    // Settings installed again are kept when they are the installer's to keep,
    // and the line says whose they are.
    void keptSettingsNameTheirOwner() {
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner::User};
        const QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QByteArray edited = world.read("tessaline.ini");
        const support::Installed again = support::installBuildInto(world.folder());
        QVERIFY2(again.ok, again.said.constData());
        QVERIFY2(again.said.contains("-- Kept: " + QFile::encodeName(world.path("tessaline.ini")) +
                                     " (mode 0644, user root (0))"),
                 again.said.constData());
        QCOMPARE(world.read("tessaline.ini"), edited);
    }

    // Settings every account may write (the folder owner's own, made 0666 since)
    // are refused by every account's run: the install does not keep them as if
    // they served, names the cause and the command that takes the right away,
    // which, run as printed, lets the next install keep them.
    void settingsEveryAccountMayWriteAreNotKept() {
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner::User};
        const QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString settings = world.path("tessaline.ini");
        QCOMPARE(::chmod(QFile::encodeName(settings).constData(), 0666), 0);
        const QByteArray edited = world.read("tessaline.ini");
        const support::Installed refused = support::installBuildInto(world.folder());
        QVERIFY2(!refused.ok, refused.said.constData());
        const QString said = QString::fromLocal8Bit(refused.said);
        QVERIFY2(said.contains(settings + " may be written by every account (mode 0666), and every account's run "
                                          "would refuse its settings: "),
                 qPrintable(said));
        static const QRegularExpression mend(" runs: (chmod o-w '[^']*'), then installs the program folder again");
        const QRegularExpressionMatch found = mend.match(said);
        QVERIFY2(found.hasMatch(), qPrintable(said));
        QString ran;
        QVERIFY2(InstalledWorld::shell(0, found.captured(1), &ran) == 0, qPrintable(ran));
        const support::Installed again = support::installBuildInto(world.folder());
        QVERIFY2(again.ok, again.said.constData());
        // Its group is root's, which the folder trusts: only the others' right went.
        QVERIFY2(again.said.contains("-- Kept: " + QFile::encodeName(settings) + " (mode 0664, user root (0))"),
                 again.said.constData());
        QCOMPARE(world.read("tessaline.ini"), edited);
    }

    // Settings no run takes: the taker's, or a link (as an installer that kept
    // any tessaline.ini left them). Each run names the refusal on standard error
    // and in the process log, goes on with the default and ends READY, and reads
    // and writes nothing outside the program folder: the runner's home beside
    // it, its notes and a script there, are as they were.
    void noRunTakesSettingsOutOfTheFolder_data() {
        QTest::addColumn<QString>("by"); // "file", "link" (the taker's)
        QTest::addColumn<uid_t>("runner");
        QTest::newRow("the taker's file, a user's run") << "file" << kRunner;
        QTest::newRow("the taker's file, root's run") << "file" << uid_t(0);
        QTest::newRow("the taker's link, a user's run") << "link" << kRunner;
        QTest::newRow("the taker's link, root's run") << "link" << uid_t(0);
    }
    void noRunTakesSettingsOutOfTheFolder() {
        QFETCH(QString, by);
        QFETCH(uid_t, runner);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner::User};
        QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString settings = world.path("tessaline.ini");
        QVERIFY(QFile::remove(settings));
        problem = plantSettings(world, by);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString named = refusalOf(settings, by, false);
        const QMap<QString, QString> before = support::snapshotBeneath(world.home());

        const Outcome outcome = world.run(runner);
        QVERIFY(outcome.ended);
        const QString errors = QString::fromLocal8Bit(outcome.errors);
        QVERIFY2(outcome.exitCode == 0, qPrintable(QString("exit code %1: %2").arg(outcome.exitCode).arg(errors)));
        const QStringList changed = support::snapshotChanges(before, support::snapshotBeneath(world.home()));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));
        const QString ready = notReady(world.read("log.txt"));
        QVERIFY2(ready.isEmpty(), qPrintable(ready));
        QVERIFY(!QFileInfo::exists(world.path("version.txt")));
        QVERIFY2(errors.contains("Settings refused, defaults used: " + named), qPrintable(errors));
        QVERIFY2(
            QString::fromUtf8(world.read("logs/tessaline.log")).contains("Settings refused, defaults used: " + named),
            world.read("logs/tessaline.log").constData());
    }

    // Every name the program shares is there after the install, the folder
    // owner's with the rights the folder's sharing gives; the account that takes
    // names can remove, replace or take none of them; every account's run ends
    // READY, and leaves them the owner's.
    void madeByTheInstaller_data() {
        QTest::addColumn<int>("owner");
        QTest::newRow(qPrintable(ownerName(Owner::Root))) << int(Owner::Root);
        QTest::newRow(qPrintable(ownerName(Owner::User))) << int(Owner::User);
    }
    void madeByTheInstaller() {
        QFETCH(int, owner);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner(owner)};
        const QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const auto wrongNames = [&] {
            QStringList wrong;
            for (const Name& name : kNames) {
                struct stat seen {};
                const QString path = world.path(name.path);
                if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
                    wrong << path + ": missing";
                else if (name.folder ? !S_ISDIR(seen.st_mode) : !S_ISREG(seen.st_mode))
                    wrong << path + ": not a " + (name.folder ? "folder" : "file");
                else if (seen.st_uid != world.owner() || (seen.st_mode & 07777) != (name.folder ? 03777 : 0666))
                    wrong << QString("%1: user %2, mode %3").arg(path).arg(seen.st_uid).arg(seen.st_mode & 07777, 0, 8);
            }
            return wrong;
        };
        QStringList wrong = wrongNames();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n') + "\n" + world.installed()));

        // The other account tries to take each: remove it, rename its own over
        // it, make its own at it. Nothing of that may take.
        QStringList attempts;
        for (const Name& name : kNames) {
            const QString at = InstalledWorld::quoted(world.path(name.path));
            const QString spare = InstalledWorld::quoted(world.path(name.path) + ".spare");
            attempts << QString("%1 %2 2>/dev/null && echo \"removed %2\"").arg(name.folder ? "rmdir" : "rm -f", at)
                     << QString("mkfifo %1 && { mv -fT %1 %2 2>/dev/null && echo \"replaced %2\"; rm -f %1; }")
                            .arg(spare, at)
                     << QString("mkfifo %1 2>/dev/null && echo \"made %1\"").arg(at);
        }
        QString said;
        InstalledWorld::shell(kTaker, attempts.join("\n"), &said);
        QVERIFY2(said.trimmed().isEmpty(), qPrintable(said));
        wrong = wrongNames();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));

        // The folder owner first: the hand-over's folder of this version is then theirs.
        for (uid_t uid : {world.owner(), kTaker, kRunner, uid_t(0)}) {
            const Outcome outcome = world.run(uid);
            QVERIFY2(outcome.ended && outcome.exitCode == 0,
                     qPrintable(QString("%1: exit code %2, %3")
                                    .arg(accountWord(uid))
                                    .arg(outcome.exitCode)
                                    .arg(QString::fromLocal8Bit(outcome.errors))));
            const QString ready = notReady(world.read("log.txt"));
            QVERIFY2(ready.isEmpty(), qPrintable(accountWord(uid) + ": " + ready));
            wrong = wrongNames();
            QVERIFY2(wrong.isEmpty(), qPrintable(accountWord(uid) + "'s run left:\n" + wrong.join('\n')));
        }
    }

    // A folder an older install left without them: the account that takes
    // names puts something at one. The run of another account names it with
    // who may remove it and the command; that command, run as an account it
    // names (the folder's owner when it is named, else the one that took it),
    // lets the next run end READY.
    void takenAnyway_data() {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        const QList<QPair<QString, QString>> taken{{"tessaline.lock", "pipe"},
                                                   {"tessaline.lock", "folder"},
                                                   {"tessaline.lock.status", "pipe"},
                                                   {"logs", "pipe"},
                                                   {"logs", "folder kept to itself"},
                                                   {"logs/tessaline.log", "pipe in a logs open to all"},
                                                   {"temp", "pipe"},
                                                   {"backup", "pipe"},
                                                   {"sorbenne.db", "pipe"},
                                                   {"sorbenne.db", "folder"},
                                                   {"log.txt", "pipe"},
                                                   {"manual_identification.csv", "pipe"}};
        for (Owner owner : {Owner::Root, Owner::User})
            for (const auto& name : taken)
                QTest::newRow(qPrintable(QString("%1: %2 at %3").arg(ownerName(owner), name.second, name.first)))
                    << int(owner) << name.first << name.second;
    }
    void takenAnyway() {
        QFETCH(int, owner);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner(owner)};
        const QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(world.olderInstall());
        // The address table is read for a handheld the bridge does not list.
        if (name == "manual_identification.csv")
            QVERIFY(world.write("script.txt", "LISTDEVICE TOFILE devices.txt\r\n"
                                              "GETDEVICEVERSION WITHDEVICE 99999999 TOFILE version.txt\r\n"));
        const QString taken = world.take(name, kind);
        QVERIFY2(taken.isEmpty(), qPrintable(taken));

        const Outcome refused = world.run(kRunner);
        QVERIFY(refused.ended);
        const QStringList lines = world.complaints(refused);
        const Mend mend = mendOf(lines, world.path(name));
        // A name the program chose is no path a user could name instead.
        QVERIFY2(lines.filter("name instead a path").isEmpty(), qPrintable(lines.join("\n  ")));
        QVERIFY2(!mend.command.isEmpty(),
                 qPrintable(QString("no line names who removes %1 and how (exit code %2):\n  %3")
                                .arg(world.path(name))
                                .arg(refused.exitCode)
                                .arg(lines.join("\n  "))));
        // Those the sticky folder lets remove it: the one that took it, the folder's
        // owner for what is no folder, root; anyone where the folder is not sticky.
        uid_t mender = kRunner;
        if (mend.who != "any account") {
            QVERIFY2(mend.who.contains(accountWord(kTaker)) && mend.who.endsWith("root"), qPrintable(mend.who));
            // The folder's owner may remove what is no folder, and a folder that holds
            // nothing; not one it cannot look into, which may hold anything.
            const bool ownerNamed = world.owner() != 0 && mend.who.contains(accountWord(world.owner()));
            QCOMPARE(ownerNamed, world.owner() != 0 && kind != "folder kept to itself");
            mender = ownerNamed ? world.owner() : kTaker;
        }
        qInfo("%s runs %s", qPrintable(accountWord(mender)), qPrintable(mend.command));
        QString said;
        QVERIFY2(InstalledWorld::shell(mender, mend.command, &said) == 0,
                 qPrintable(accountWord(mender) + " ran " + mend.command + ": " + said));

        const Outcome next = world.run(kRunner);
        QVERIFY2(next.ended && next.exitCode == 0, qPrintable(QString("exit code %1 after %2: %3")
                                                                  .arg(next.exitCode)
                                                                  .arg(mend.command)
                                                                  .arg(QString::fromLocal8Bit(next.errors))));
        const QString ready = notReady(world.read("log.txt"));
        QVERIFY2(ready.isEmpty(), qPrintable(ready));
    }
};

// The status file is the run's own from its first line, and its mends never act through a link.
class TakenNamesStatusTest : public QObject {
    Q_OBJECT

private slots:
    // A status file with an earlier run's READY lines, then a run refused before
    // its own lines: at its process log (a pipe there, in a logs/ an older
    // version made open to all without the sticky bit), at the folder (one it
    // may not write) or at its lock (a pipe there). None leaves those lines.
    void noEarlierReadyLeft_data() {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("refusedAt");
        QTest::addColumn<int>("exitCode");
        for (Owner owner : {Owner::Root, Owner::User}) {
            QTest::newRow(qPrintable(ownerName(owner) + ": the process log")) << int(owner) << "log" << 1;
            QTest::newRow(qPrintable(ownerName(owner) + ": the folder")) << int(owner) << "folder" << 4;
            QTest::newRow(qPrintable(ownerName(owner) + ": the lock")) << int(owner) << "lock" << 4;
        }
    }
    void noEarlierReadyLeft() {
        QFETCH(int, owner);
        QFETCH(QString, refusedAt);
        QFETCH(int, exitCode);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner(owner)};
        const QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const Outcome earlier = world.run(world.owner());
        QVERIFY(earlier.ended && earlier.exitCode == 0);
        QCOMPARE(world.read("log.txt"), kEarlierLines);

        const FolderRoot program = FolderRoot::open(world.folder());
        if (refusedAt == "log") {
            QVERIFY(program.removeTree("logs").removed);
            QCOMPARE(world.take("logs/tessaline.log", "pipe in a logs open to all"), QString());
        } else if (refusedAt == "folder") {
            QVERIFY(program.remove("tessaline.lock"));
            QCOMPARE(::chmod(QFile::encodeName(world.folder()).constData(), 0755), 0);
        } else {
            QVERIFY(program.remove("tessaline.lock"));
            QCOMPARE(world.take("tessaline.lock", "pipe"), QString());
        }
        const Outcome refused = world.run(kRunner);
        QVERIFY(refused.ended);
        QVERIFY2(
            refused.exitCode == exitCode,
            qPrintable(QString("exit code %1: %2").arg(refused.exitCode).arg(QString::fromLocal8Bit(refused.errors))));
        const QByteArray status = world.read("log.txt");
        QVERIFY2(!status.contains("READY"), status.constData());
        if (refusedAt != "log")
            QCOMPARE(status, "CRITICAL|PROGRAM FOLDER UNUSABLE " + QFile::encodeName(world.folder()) + "\n");
        else
            QVERIFY2(
                refused.errors.contains("chmod +t " + QFile::encodeName(InstalledWorld::quoted(world.path("logs")))),
                refused.errors.constData());
    }

    // Another account's link at the status file, in a sticky folder where the
    // run may not remove it: the line's mend removes the link. Run as root, it
    // leaves the file the link names as it was (that account's private file),
    // and the next run ends READY.
    void aLinksMendRemovesTheLink_data() {
        QTest::addColumn<int>("owner");
        QTest::newRow(qPrintable(ownerName(Owner::Root))) << int(Owner::Root);
        QTest::newRow(qPrintable(ownerName(Owner::User))) << int(Owner::User);
    }
    void aLinksMendRemovesTheLink() {
        QFETCH(int, owner);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        InstalledWorld world{Owner(owner)};
        const QString problem = world.build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString own = world.takers() + "/own.txt";
        const QString status = world.path("status.txt");
        QCOMPARE(InstalledWorld::shell(kTaker, QString("umask 077 && echo private > %1 && ln -s %1 %2")
                                                   .arg(InstalledWorld::quoted(own), InstalledWorld::quoted(status))),
                 0);
        const QStringList arguments{"--log-path=" + status};

        const Outcome refused = world.run(kRunner, arguments);
        QVERIFY(refused.ended);
        QCOMPARE(refused.exitCode, 2);
        const QString line = world.complaints(refused, "status.txt").filter(status).join('\n');
        // The command the line gives for the link, whatever its form.
        QString command = mendOf({line}, status).command;
        if (command.isEmpty() && line.contains("runs: "))
            command = line.mid(line.lastIndexOf("runs: ") + 6).section(')', 0, 0).trimmed();
        QVERIFY2(!command.isEmpty(), qPrintable(line));
        QVERIFY2(InstalledWorld::shell(0, command) == 0, qPrintable(command));
        struct stat seen {};
        QCOMPARE(::stat(QFile::encodeName(own).constData(), &seen), 0);
        QVERIFY2((seen.st_mode & 07777) == 0600 && seen.st_uid == kTaker,
                 qPrintable(QString("%1 ran: the other account's file is now mode %2, user %3")
                                .arg(command)
                                .arg(seen.st_mode & 07777, 0, 8)
                                .arg(seen.st_uid)));
        QVERIFY(!QFileInfo(status).isSymLink());

        const Outcome next = world.run(kRunner, arguments);
        QVERIFY2(next.ended && next.exitCode == 0, next.errors.constData());
        const QString ready = notReady(world.read("status.txt"));
        QVERIFY2(ready.isEmpty(), qPrintable(ready));
    }
};

TS_TEST(TakenNamesTest)
TS_TEST(TakenNamesStatusTest)
#include "tst_taken_names.moc"
