// One program folder that two users share, and that a run under sudo visits in
// between: the real program run in turn by each account, under the usual umask,
// against a simulated cabled handheld.

#include "CabledTestBed.h"
#include "GeneratedRound.h"
#include "HandheldDatabaseValue.h"
#include "RoundCopyReplacer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

const char* const kSerial = "R58M12ABCDEF";
const QByteArray kScript = "LISTDEVICE TOFILE devices.txt\r\n"
                           "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n"
                           "LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n";
// The second user, known to the system by number alone, whose own group is the
// one the two users share.
constexpr uid_t kSecondUser = 65533;
constexpr gid_t kSharedGroup = 65533;

struct Outcome {
    int exitCode = -1;
    QByteArray errors;
    QString failure;
};

QStringList lines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Why a status file does not say that every command it started is done: empty when it does.
QString notAllReady(const QByteArray& status, int commands) {
    const QStringList all = lines(status);
    int started = 0;
    for (const QString& line : all) {
        if (line.startsWith(';')) {
            ++started;
            if (!all.contains(line.mid(1, line.indexOf('|') - 1) + "|READY|No error"))
                return "no READY for " + line;
        } else if (!line.endsWith("|READY|No error")) {
            return "not READY: " + line;
        }
    }
    return started == commands ? QString() : QString("%1 commands started, not %2").arg(started).arg(commands);
}

// A program folder holding the real program, with the fake debug bridge listing
// one cabled handheld behind its forward, owned by the first user; the test's
// own folders around it let the other accounts through.
class SharedWorld : public support::CabledTestBed {
public:
    QTemporaryDir base;

    QString folder() const { return base.filePath("program"); }
    QString path(const QString& name) const { return folder() + "/" + name; }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // Empty when ready, else what is missing.
    QString build(mode_t mode) {
        if (!base.isValid() || !QDir().mkpath(folder()) || !QDir().mkpath(base.filePath("session")) ||
            ::chmod(QFile::encodeName(base.path()).constData(), 0755) != 0)
            return "no temporary folder";
        const QString copied = support::copyProgramInto(folder());
        if (!copied.isEmpty())
            return copied;
        const QString cabled = startCabled(folder(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_two.rtr"), path("round_two.rtr")) ||
            !write("script.txt", kScript) || !write("tessaline.ini", "lock_wait_ms=300\n") ||
            !write("platform-tools/adb_calls.jsonl", QByteArray()))
            return "cannot write the program folder";
        // The simulators' own files, which every account's bridge writes.
        support::OtherAccount::shareBridgeFiles(path("platform-tools"));
        for (const QString& made : {folder(), path("round_two.rtr"), path("script.txt"), path("tessaline.ini")})
            ::chmod(QFile::encodeName(made).constData(), 0644);
        const QString admitted = support::OtherAccount::admit(base.filePath("session"), 01777);
        if (!admitted.isEmpty())
            return admitted;
        const QByteArray name = QFile::encodeName(folder());
        if (::chown(name.constData(), support::OtherAccount::kUid, kSharedGroup) != 0 ||
            ::chmod(name.constData(), mode) != 0)
            return "cannot hand the program folder to its user";
        return support::OtherAccount::admit(folder(), mode);
    }

    // The folder built for runs under other accounts (build()): empty when ready,
    // else why they cannot run here.
    QString buildForAccounts(mode_t mode) {
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            return unavailable;
        return build(mode);
    }

    // What the folder holds, by path, but for the simulators' own folders.
    QStringList entries() const {
        QStringList found;
        QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (!entry.startsWith(path("handheld")) && !entry.startsWith(path("platform-tools")))
                found << entry;
        }
        return found;
    }

    // Starts the program under `launcher` (empty: this account), with umask 022.
    QProcess* start(const QStringList& launcher, const QString& status) {
        auto* program = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", base.filePath("session"));
        env.insert("TMPDIR", base.filePath("session"));
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(base.filePath("session"));
        const QStringList command = launcher + QStringList{"sh",
                                                           "-c",
                                                           "umask 022 && exec \"$0\" \"$@\"",
                                                           path("tessaline"),
                                                           "--script=" + path("script.txt"),
                                                           "--log-path=" + path(status)};
        program->start(command.first(), command.mid(1));
        return program;
    }

    static Outcome finish(QProcess* program) {
        Outcome outcome;
        outcome.failure = support::waitForEnd(program, 120000);
        outcome.exitCode = program->exitCode();
        outcome.errors = program->readAllStandardError();
        delete program;
        return outcome;
    }
};

QStringList as(uid_t uid, gid_t gid, const QString& groups) {
    return {"setpriv", QString("--reuid=%1").arg(uid), QString("--regid=%1").arg(gid), groups, "--"};
}

} // namespace

class SharedProgramFolderRunTest : public QObject {
    Q_OBJECT

private slots:
    // Two users take turns in a folder they share, a run under sudo in between:
    // each run finds what the runs before it left (the process log, the
    // handheld's database, the backups, the lists, the status file, the lock and
    // its record) usable, and every command ends READY. What the run under sudo
    // made is the folder owner's.
    void accountsTakeTurns_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::newRow("a sticky folder open to all (1777)") << mode_t(01777);
        QTest::newRow("a group's folder (2775)") << mode_t(02775);
    }
    void accountsTakeTurns() {
        QFETCH(mode_t, folderMode);
        SharedWorld world;
        const QString problem = world.buildForAccounts(folderMode);
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        const QStringList made = world.entries();
        // In the group's folder the first user belongs to the second one's group;
        // in the sticky one they share nothing.
        const bool grouped = !(folderMode & S_IWOTH);
        const QString firstGroups =
            grouped ? QString("--groups=%1").arg(kSharedGroup) : QStringLiteral("--clear-groups");
        const QStringList first = as(support::OtherAccount::kUid, support::OtherAccount::kGid, firstGroups);
        const QStringList second = as(kSecondUser, kSharedGroup, "--clear-groups");
        const QList<QPair<QString, QStringList>> turns{{"the first user", first},
                                                       {"the second user", second},
                                                       {"root, under sudo", {}},
                                                       {"the first user again", first},
                                                       {"the second user again", second}};
        for (const auto& turn : turns) {
            const Outcome outcome = SharedWorld::finish(world.start(turn.second, "status.txt"));
            const QString who = turn.first;
            QVERIFY2(outcome.failure.isEmpty(), qPrintable(who + ": " + outcome.failure));
            QVERIFY2(outcome.exitCode == 0, qPrintable(QString("%1: exit code %2, %3")
                                                           .arg(who)
                                                           .arg(outcome.exitCode)
                                                           .arg(QString::fromLocal8Bit(outcome.errors))));
            const QString ready = notAllReady(world.read("status.txt"), 3);
            QVERIFY2(ready.isEmpty(), qPrintable(who + ": " + ready + "\n" + world.read("status.txt")));
            if (turn.second.isEmpty()) {
                QStringList rootOwned;
                for (const QString& entry : world.entries()) {
                    struct stat seen {};
                    if (!made.contains(entry) && ::lstat(QFile::encodeName(entry).constData(), &seen) == 0 &&
                        seen.st_uid == 0)
                        rootOwned << entry;
                }
                QVERIFY2(rootOwned.isEmpty(), qPrintable("left to root: " + rootOwned.join(", ")));
            }
        }
    }

    // In a sticky folder, a holder record an older run of root left stays, the
    // run that holds the folder cannot replace it and says so, and a run that
    // waits, writing to the same status file, trusts no record: it leaves that
    // file to the run that holds the folder.
    void aWaitingRunLeavesTheHoldersStatusFile() {
        SharedWorld world;
        const QString problem = world.buildForAccounts(01777);
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        QVERIFY(world.write("tessaline.lock.status", world.path("other.txt").toUtf8()));
        QCOMPARE(::chmod(QFile::encodeName(world.path("tessaline.lock.status")).constData(), 0644), 0);
        QVERIFY(world.write("script.txt", "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n"));
        // The database takes seconds to come.
        world.handheld->setFault(HandheldSimulator::Trickle);
        world.handheld->setTrickle(8192, 40);

        QProcess* holder =
            world.start(as(support::OtherAccount::kUid, support::OtherAccount::kGid, "--clear-groups"), "live.txt");
        // The holder has started its status file, and draws the database out.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(world.path("live.txt")), 30000);
        const Outcome waiting = SharedWorld::finish(world.start({}, "live.txt"));
        QVERIFY2(waiting.failure.isEmpty(), qPrintable(waiting.failure));
        QCOMPARE(waiting.exitCode, 3);
        world.handheld->setFault(HandheldSimulator::NoFault);

        const Outcome held = SharedWorld::finish(holder);
        QVERIFY2(held.failure.isEmpty(), qPrintable(held.failure));
        QCOMPARE(held.exitCode, 0);
        QCOMPARE(
            lines(world.read("live.txt")),
            QStringList({";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr", "0001|READY|No error"}));
        QVERIFY2(world.read("logs/tessaline.log").contains("Cannot record this run's status file"),
                 world.read("logs/tessaline.log").constData());
        QVERIFY(!QFile::exists(world.path("other.txt")));
    }

    // In a folder open to all, another account replaces the round file's backup copy
    // again and again while a run loads it (renamed over, or written over in place
    // where the folder forbids a rename). The handheld gets exactly the office's round,
    // the one that was checked, under READY; or the command fails naming the file and
    // the handheld keeps its database. Never READY for the other account's round.
    void anotherAccountCannotSwapTheLoadedRound() {
        SharedWorld world;
        const QString problem = world.buildForAccounts(01777);
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        // Large enough that its copy takes a while: the other account sees it appear.
        QVERIFY(generated_round::write(QFile::encodeName(world.path("round.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                       3000));
        QVERIFY(generated_round::write(QFile::encodeName(world.path("other.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                       5));
        const QByteArray other = world.read("other.rtr").replace("G2", "P2").replace("GENEREE", "PIRATEE");
        QVERIFY(QFile::remove(world.path("other.rtr")));
        QCOMPARE(::chmod(QFile::encodeName(world.path("round.rtr")).constData(), 0644), 0);
        QVERIFY(world.write("script.txt", "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n"));
        const QString handheldBefore =
            support::handheldDatabaseValue(world.handheldDatabase(), "SELECT COUNT(*) FROM TBL_ROUNDS;");

        support::OtherAccount::Child replacer;
        const std::string backup = QFile::encodeName(world.path("backup")).toStdString();
        QCOMPARE(replacer.start([backup, other](int up, int down) {
            support::OtherAccount::tell(up, "watching");
            const int replaced = support::RoundCopyReplacer::run(backup, other, down);
            support::OtherAccount::tell(up, QByteArray::number(replaced));
            return 0;
        }),
                 QString());
        QCOMPARE(replacer.hear(), QByteArray("watching"));
        const Outcome outcome =
            SharedWorld::finish(world.start(as(kSecondUser, kSharedGroup, "--clear-groups"), "status.txt"));
        QVERIFY(replacer.tell("stop"));
        const QByteArray replaced = replacer.hear();
        QCOMPARE(replacer.finish(), 0);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(replaced.toInt() >= 1, "the other account replaced no backup copy: " + replaced);

        const QStringList status = lines(world.read("status.txt"));
        const QString database = world.handheldDatabase();
        QCOMPARE(status.value(0), QString(";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr"));
        if (status.value(1) == "0001|READY|No error") {
            QCOMPARE(
                support::handheldDatabaseValue(database, "SELECT RND_name FROM TBL_ROUNDS WHERE RND_code = 'GEN001';"),
                QString("TOURNEE GENEREE"));
            // The office's meters, and with them those its meter changes fit.
            QVERIFY(support::handheldDatabaseValue(database, "SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number "
                                                             "LIKE 'G2%';")
                        .toInt() >= 3000);
            QCOMPARE(support::handheldDatabaseValue(database, "SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number "
                                                              "LIKE 'P2%';"),
                     QString("0"));
        } else {
            QVERIFY2(status.value(1).startsWith("0001|ERROR|") && status.value(1).contains("round.rtr"),
                     qPrintable(status.join('\n')));
            QCOMPARE(support::handheldDatabaseValue(database, "SELECT COUNT(*) FROM TBL_ROUNDS;"), handheldBefore);
        }
    }
};

TS_TEST(SharedProgramFolderRunTest)
#include "tst_shared_program_folder.moc"
