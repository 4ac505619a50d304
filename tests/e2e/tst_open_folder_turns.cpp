// A program folder open to all (1777) made by installing this build, used in
// turn by two accounts and root as an office would, against a simulated cabled
// handheld: one account's wired batch is killed with kill -9 mid-batch, its
// listing hands the program over to the updater, whose window is left waiting
// for a person; then the other accounts' batches, the folder owner's among
// them, each end READY with the office's round on the handheld. Whatever one
// account's run leaves behind (a killed run's work folder, a waiting updater's
// hand-over folder) stops no other account's run.

#include "CabledTestBed.h"
#include "GeneratedRound.h"

#include "UpdaterLock.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "FolderSnapshot.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "InstalledBuild.h"
#include "RefusingFolder.h"
#include "TestRegistry.h"

#include <RunFolder.h>

#include <sqlite3.h>

#include <csignal>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kSerial = "R58M12ABCDEF";
// Two accounts, known to the system by number alone.
constexpr uid_t kFirst = 4101;
constexpr uid_t kSecond = 4102;
constexpr int kRunLimitMs = 60000;
const QByteArray kListing = "LISTDEVICE TOFILE devices.txt\r\nLISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n";
// The generated round's name, replaced by one of each turn's, of the same length.
const QByteArray kGeneratedName = "TOURNEE GENEREE";

enum class Step { Batch, KilledBatch, HandOver };

struct Turn {
    uid_t who; // 0: root
    Step step;
};

QString accountName(uid_t uid) {
    return uid == 0        ? QStringLiteral("root")
           : uid == kFirst ? QStringLiteral("the first account")
                           : QStringLiteral("the second account");
}

QString stepName(Step step) {
    switch (step) {
    case Step::Batch:
        return "batch";
    case Step::KilledBatch:
        return "batch killed with kill -9";
    case Step::HandOver:
        return "listing that hands over to the updater";
    }
    return QString();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush() &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Everything under `path` (itself included) to `uid`, never through a link.
void handOver(const QString& path, uid_t uid) {
    const QByteArray name = QFile::encodeName(path);
    ::lchown(name.constData(), uid, uid);
    struct stat seen {};
    if (::lstat(name.constData(), &seen) != 0 || !S_ISDIR(seen.st_mode))
        return;
    for (const QString& entry :
         QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        handOver(path + "/" + entry, uid);
}

// The folder of this build as installed, open to all, the simulated handheld
// behind the fake debug bridge in it, and a temporary folder every account
// shares, as the machine's /tmp.
class OpenFolderWorld : public support::CabledTestBed {
public:
    QString folder() const { return m_base.filePath("Tessaline"); }
    QString path(const QString& name) const { return folder() + "/" + name; }
    QString session() const { return m_base.filePath("session"); }

    // Empty when ready, else what is missing.
    QString build(uid_t owner) {
        if (!m_base.isValid() || ::chmod(QFile::encodeName(m_base.path()).constData(), 0755) != 0)
            return "no temporary folder";
        const support::Installed installed = support::installBuildInto(folder());
        if (!installed.ok)
            return "cannot install this build: " + QString::fromLocal8Bit(installed.said);
        if (!QFileInfo::exists(path("TsUpdator")))
            return "the updater is not built";
        const QString cabled = startCabled(folder(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        if (!writeFile(path("tessaline.ini"), "lock_wait_ms=3000\n") ||
            !writeFile(path("platform-tools/adb_calls.jsonl"), QByteArray()))
            return "cannot write the settings";
        if (!QDir().mkpath(session()))
            return "cannot make the shared temporary folder";
        // As scripts/install leaves it, its owner's; the simulators' own files stay the test's.
        handOver(folder(), owner);
        handOver(path("handheld"), 0);
        support::OtherAccount::shareBridgeFiles(path("platform-tools"));
        const QString shared = support::OtherAccount::admit(session(), 01777);
        if (!shared.isEmpty())
            return shared;
        return support::OtherAccount::admit(folder(), 01777);
    }

    // The office's files of one turn, the test's own: its script and, for a
    // batch, a round of its own name.
    QString prepare(int turn, Step step) {
        const QString round = QString("round-%1.rtr").arg(turn);
        if (step == Step::HandOver)
            return writeFile(script(turn), kListing) ? QString() : "cannot write the listing";
        if (!generated_round::write(QFile::encodeName(path(round)).toStdString(), StrConv::ENCODING_ANSI, 20))
            return "cannot write the round";
        QByteArray bytes = readFile(path(round));
        const int at = bytes.indexOf(kGeneratedName);
        if (at < 0)
            return "the round has no name to change";
        bytes.replace(at, kGeneratedName.size(), roundName(turn));
        if (!writeFile(path(round), bytes) ||
            !writeFile(script(turn), "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE " + round.toUtf8() + "\r\n"))
            return "cannot write the batch";
        return QString();
    }
    QString script(int turn) const { return path(QString("script-%1.txt").arg(turn)); }
    QString status(int turn) const { return path(QString("status-%1.txt").arg(turn)); }
    static QByteArray roundName(int turn) {
        return QByteArray("TOURNEE TOUR ") + QByteArray::number(turn).rightJustified(2, '0');
    }

    // Starts the program as `who` on the script of `turn`, with umask 022; with
    // `readOnly`, in a mount namespace of its own where that folder is bound
    // read-only onto itself.
    void start(QProcess& program, uid_t who, int turn, const QString& readOnly = QString()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("LD_LIBRARY_PATH");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", session());
        env.insert("TMPDIR", session());
        // The updater's window waits for a person longer than the whole row.
        env.insert("TS_UPDATER_IDLE_CLOSE_MS", "600000");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(session());
        const QStringList launcher = (readOnly.isEmpty() ? QStringList() : support::readOnlyBind(readOnly)) +
                                     (who == 0 ? QStringList() : support::OtherAccount::launcher(who, who));
        const QStringList command = launcher + QStringList{"sh",
                                                           "-c",
                                                           "umask 022 && exec \"$0\" \"$@\"",
                                                           path("tessaline"),
                                                           "--script=" + script(turn),
                                                           "--log-path=" + status(turn)};
        program.start(command.first(), command.mid(1));
    }

    // The name of the handheld's round GEN001; empty when it has none.
    QString handheldRound() const {
        QString name;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(handheldDatabase()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT RND_name FROM TBL_ROUNDS WHERE RND_code = 'GEN001';", -1, &statement,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))).trimmed();
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return name;
    }

    // The folder a wired batch of `who` works in: in the shared temporary folder,
    // or where earlier versions made it, in "tmp" of the program folder.
    QStringList workFolders(uid_t who) const {
        QStringList found;
        const auto look = [&found, who](const QString& in, const QString& pattern) {
            for (const QFileInfo& entry : QDir(in).entryInfoList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot))
                if (entry.ownerId() == who)
                    found << entry.filePath();
        };
        look(session(), "tessaline-work-*");
        look(path("tmp"), "work-*");
        return found;
    }

private:
    QTemporaryDir m_base;
};

// Why this machine cannot run the rows; empty when it can.
QString unavailable() {
    return support::OtherAccount::launcherUnavailable();
}

} // namespace

Q_DECLARE_METATYPE(Turn)
Q_DECLARE_METATYPE(QList<Turn>)

class OpenFolderTurnsTest : public QObject {
    Q_OBJECT

private slots:
    // The updater a hand-over leaves waiting is detached from the program: the
    // test takes it in, to end it once the row is done.
    void initTestCase() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    void cleanupTestCase() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    void accountsTakeTurns_data() {
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<QList<Turn>>("turns");
        // In root's folder, the first account's runs leave what they leave; in the
        // first account's folder, the second account's do, and the owner comes next.
        QTest::newRow("a folder of root's")
            << uid_t(0) << QList<Turn>{{kFirst, Step::KilledBatch},  {kFirst, Step::HandOver},
                                       {kSecond, Step::Batch},       {0, Step::Batch},
                                       {kSecond, Step::KilledBatch}, {kSecond, Step::HandOver},
                                       {kFirst, Step::Batch},        {0, Step::KilledBatch},
                                       {kSecond, Step::Batch},       {0, Step::Batch}};
        QTest::newRow("a folder of the first account's") << kFirst << QList<Turn>{{kSecond, Step::KilledBatch},
                                                                                  {kSecond, Step::HandOver},
                                                                                  {kFirst, Step::Batch},
                                                                                  {0, Step::Batch},
                                                                                  {kFirst, Step::KilledBatch},
                                                                                  {kFirst, Step::HandOver},
                                                                                  {kSecond, Step::Batch},
                                                                                  {0, Step::KilledBatch},
                                                                                  {kFirst, Step::Batch},
                                                                                  {kSecond, Step::Batch},
                                                                                  {0, Step::Batch}};
    }
    void accountsTakeTurns() {
        QFETCH(uid_t, owner);
        QFETCH(QList<Turn>, turns);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        OpenFolderWorld world;
        const QString problem = world.build(owner);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const auto endUpdaters = qScopeGuard([&world] {
            for (qint64 holder; (holder = UpdaterLock::holder(world.folder())) > 1;) {
                ::kill(pid_t(holder), SIGKILL);
                QTest::qWait(50);
            }
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        });

        bool handedOver = false;
        for (int i = 0; i < turns.size(); ++i) {
            const Turn& turn = turns.at(i);
            const QString who = QString("turn %1, %2's %3").arg(i + 1).arg(accountName(turn.who), stepName(turn.step));
            const QString prepared = world.prepare(i + 1, turn.step);
            QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
            if (turn.step == Step::HandOver) {
                // No handheld answers, and the listing holds a token: it hands over.
                world.adb->setDevices({});
                QVERIFY(writeFile(world.path(".token"), "1\r\n", 0600));
                QCOMPARE(::chown(QFile::encodeName(world.path(".token")).constData(), turn.who, turn.who), 0);
            }
            if (turn.step == Step::KilledBatch) {
                // The database takes seconds to come.
                world.handheld->setFault(HandheldSimulator::Trickle);
                world.handheld->setTrickle(4096, 40);
            }
            QProcess program;
            world.start(program, turn.who, i + 1);
            QVERIFY2(program.waitForStarted(10000), qPrintable(who));
            if (turn.step == Step::KilledBatch) {
                // Mid-batch: its work folder is there, and the database on its way into it.
                QElapsedTimer clock;
                clock.start();
                // A folder killed before it bore its mark is no run's to remove (it
                // could be anyone's): the kill waits for the mark, however busy the machine.
                const auto marked = [&world, &turn] {
                    const QStringList made = world.workFolders(turn.who);
                    return !made.isEmpty() &&
                           QFileInfo::exists(made.first() + "/" + QLatin1String(RunFolder::kWork.mark));
                };
                while (!marked() && program.state() != QProcess::NotRunning && clock.elapsed() < kRunLimitMs)
                    QTest::qWait(10);
                QVERIFY2(marked(), qPrintable(who + ": no work folder was made"));
                ::kill(pid_t(program.processId()), SIGKILL);
                program.waitForFinished(10000);
                world.handheld->setFault(HandheldSimulator::NoFault);
                continue;
            }
            const QString ended = support::waitForEnd(&program, kRunLimitMs);
            QVERIFY2(ended.isEmpty(), qPrintable(who + ": " + ended));
            const QByteArray status = readFile(world.status(i + 1));
            QVERIFY2(program.exitCode() == 0,
                     qPrintable(
                         QString("%1: exit code %2, %3\n%4")
                             .arg(who)
                             .arg(program.exitCode())
                             .arg(QString::fromLocal8Bit(program.readAllStandardError()), QString::fromUtf8(status))));
            if (turn.step == Step::HandOver) {
                world.adb->setDevices({qMakePair(QString::fromLatin1(kSerial), QStringLiteral("device"))});
                QVERIFY2(status.count("|READY|No error") == 2, qPrintable(who + ":\n" + status));
                // The first hand-over's updater is there, its window waiting; a later one starts none.
                if (!handedOver)
                    QTRY_VERIFY2_WITH_TIMEOUT(
                        UpdaterLock::holder(world.folder()) > 1,
                        qPrintable(who + ": no updater runs\n" + readFile(world.path("logs/tessaline.log"))), 15000);
                handedOver = true;
                continue;
            }
            QVERIFY2(status == ";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round-" + QByteArray::number(i + 1) +
                                   ".rtr\n0001|READY|No error\n",
                     qPrintable(who + ":\n" + status + "\n" + readFile(world.path("logs/tessaline.log"))));
            QCOMPARE(world.handheldRound(), QString::fromLatin1(OpenFolderWorld::roundName(i + 1)));
        }
        // The updater still waits for its person, from a folder of its own.
        QVERIFY(UpdaterLock::holder(world.folder()) > 1);
        QVERIFY(!QFileInfo::exists(world.path("tmp")));
        // What the killed runs left went with their accounts' next runs.
        for (uid_t who : {kFirst, kSecond, uid_t(0)})
            QVERIFY2(world.workFolders(who).isEmpty(), qPrintable(world.workFolders(who).join(", ")));
    }

    // Another account puts its own name where a handheld's backups go, in a folder
    // open to all that root installed: its folder kept to itself, or its link, at
    // "backup/<serial>", or its dated folder kept to itself inside a "backup/<serial>"
    // open to all; or it takes away in its own folder open to all, at
    // "backup/<serial>" or its dated folder, what the folder's rights still seem to
    // give: an access control list refusing the first account, or the folder bound
    // read-only, which refuses root too. The load of an unprivileged account, of that
    // account itself and of root each ends READY with the office's round on the
    // handheld and its backups kept (the database and the round file, in one folder
    // of the runner's: the usual one where it may make its folder there, else one of
    // its own beside it, which the process log names); nothing of the other
    // account's is followed or changed.
    void anotherAccountsNameWhereBackupsGo_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<uid_t>("who");
        QTest::addColumn<bool>("usual"); // the backups go to the usual place
        struct Left {
            const char* what;
            const char* left;
            QList<uid_t> accounts;
            QList<uid_t> usualFor;
        };
        const QList<uid_t> everyone{kFirst, kSecond, uid_t(0)};
        const QList<Left> lefts{
            {"its folder kept to itself at backup/<serial>", "private", everyone, {kSecond}},
            {"its link at backup/<serial>", "link", everyone, {}},
            {"its dated folder kept to itself in a backup/<serial> open to all", "private day", everyone, {kSecond}},
            // Root passes the list as every right: what refuses root too is a read-only bind.
            {"its backup/<serial> open to all, whose access control list refuses the first account",
             "listed",
             {kFirst},
             {}},
            {"its dated folder open to all, whose access control list refuses the first account",
             "listed day",
             {kFirst},
             {}},
            {"its backup/<serial> open to all, bound read-only", "read-only", {kFirst, uid_t(0)}, {}},
            {"its dated folder open to all, bound read-only", "read-only day", {kFirst, uid_t(0)}, {}}};
        for (const Left& left : lefts)
            for (uid_t who : left.accounts)
                QTest::newRow(qPrintable(QString(left.what) + ", " + accountName(who) + "'s load"))
                    << QString(left.left) << who << left.usualFor.contains(who);
    }
    void anotherAccountsNameWhereBackupsGo() {
        QFETCH(QString, left);
        QFETCH(uid_t, who);
        QFETCH(bool, usual);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        OpenFolderWorld world;
        const QString problem = world.build(0);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // "backup" as the installer makes it in a folder open to all.
        QVERIFY(QDir(world.folder()).mkdir("backup"));
        QCOMPARE(::chmod(QFile::encodeName(world.path("backup")).constData(), 03777), 0);
        const QString serial = world.path(QString("backup/") + kSerial);
        const QString day = QDate::currentDate().toString("yyyyMMdd");
        const QString others = world.session() + "/others-own";
        QCOMPARE(support::OtherAccount::put(kSecond, "folder", others), QString());
        if (left == "link") {
            QCOMPARE(support::OtherAccount::put(kSecond, "link", serial, others), QString());
        } else {
            QCOMPARE(support::OtherAccount::put(kSecond, "folder", serial), QString());
            if (left.endsWith("day")) {
                QCOMPARE(::chmod(QFile::encodeName(serial).constData(), 03777), 0);
                QCOMPARE(support::OtherAccount::put(kSecond, "folder", serial + "/" + day), QString());
                QCOMPARE(
                    ::chmod(QFile::encodeName(serial + "/" + day).constData(), left == "private day" ? 0700 : 03777),
                    0);
            } else {
                QCOMPARE(::chmod(QFile::encodeName(serial).constData(), left == "private" ? 0700 : 03777), 0);
            }
        }
        const QString refusing = left.endsWith(" day") ? serial + "/" + day : serial;
        if (left.startsWith("listed")) {
            const QString listed = support::refuseByAcl(refusing, kFirst);
            if (!listed.isEmpty())
                QSKIP(qPrintable(listed));
        }
        QString readOnly;
        if (left.startsWith("read-only")) {
            readOnly = refusing;
            const QString bound = support::readOnlyBindUnavailable(readOnly);
            if (!bound.isEmpty())
                QSKIP(qPrintable(bound));
        }
        const QMap<QString, QString> before = support::snapshotBeneath(world.path("backup"));
        const QMap<QString, QString> othersBefore = support::snapshotBeneath(others);

        QVERIFY(world.prepare(1, Step::Batch).isEmpty());
        QProcess program;
        world.start(program, who, 1, readOnly);
        QVERIFY(program.waitForStarted(10000));
        const QString ended = support::waitForEnd(&program, kRunLimitMs);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        const QByteArray log = readFile(world.path("logs/tessaline.log"));
        const QByteArray status = readFile(world.status(1));
        QVERIFY2(program.exitCode() == 0 &&
                     status == ";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round-1.rtr\n0001|READY|No error\n",
                 qPrintable(QString("exit code %1\n").arg(program.exitCode()) + status + "\n" + log));
        QCOMPARE(world.handheldRound(), QString::fromLatin1(OpenFolderWorld::roundName(1)));

        // The run's backups: the database and the round file, side by side in a folder of the runner's.
        const QStringList changed = support::snapshotChanges(before, support::snapshotBeneath(world.path("backup")));
        QStringList copies;
        for (const QString& change : changed) {
            QVERIFY2(change.contains(": none -> "), qPrintable("changed: " + change));
            const QString path = change.left(change.indexOf(": none -> "));
            if (path.endsWith("/sorbenne.db") || path.endsWith(QString("/%1_roundImport.rtr").arg(kSerial)))
                copies << path;
            // The other account's folders get nothing of another account's but where they take it.
            if (!usual)
                QVERIFY2(!path.startsWith(serial + "/"), qPrintable("made in the other account's folder: " + path));
        }
        copies.sort();
        QCOMPARE(copies.size(), 2);
        const QString folder = QFileInfo(copies.first()).path();
        QCOMPARE(QFileInfo(copies.last()).path(), folder);
        for (const QString& copy : copies)
            QCOMPARE(QFileInfo(copy).ownerId(), who);
        const QRegularExpression place(
            QString("^%1/backup/%2%3/%4/\\d{6}$")
                .arg(QRegularExpression::escape(world.folder()), kSerial, usual ? "" : "-[A-Za-z0-9]{6}", day));
        QVERIFY2(place.match(folder).hasMatch(), qPrintable(folder));
        if (!usual) {
            const QString kept = "./backup/" + folder.mid(world.path("backup/").size());
            QVERIFY2(log.contains(QString("./backup/%1").arg(kSerial).toUtf8()) &&
                         log.contains("the backup copy sorbenne.db is kept in " + kept.toUtf8() + " instead"),
                     log.constData());
        }
        QCOMPARE(support::snapshotChanges(othersBefore, support::snapshotBeneath(others)), QStringList());
    }
};

TS_TEST(OpenFolderTurnsTest)
#include "tst_open_folder_turns.moc"
