// Where a run's own folders go when the account's temporary folder (TMPDIR) is
// one another account may take a folder out of: its own, or a folder open to all
// without the sticky bit. A list of handhelds, a list of rounds and an unload are
// run by root and by a user in an installed program folder, against a simulated
// cabled handheld, while the other account watches the temporary folder (every
// name made there is recorded) and swaps each of the program's folders it sees
// for one of its own whose files are links to the running account's own file.
// No folder of the run is made there, no file of the running account changes,
// and the refusal names the temporary folder and the mend. Where the temporary
// folder keeps others out (the machine's sticky /tmp), the same runs end READY
// and the swap fails.

#include "CabledTestBed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "InstalledBuild.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSerial = "R58M12ABCDEF";
// The account that runs the program in the user rows, and the account that
// watches and swaps; both known to the system by number alone.
constexpr uid_t kVictim = 4201;
constexpr uid_t kTaker = 4202;
constexpr int kRunLimitMs = 60000;

// What the running account's own file holds; it never changes.
const QByteArray kOwnBytes = "the running account's own notes\n";

// A program folder written by `cmake --install` of this build, open to all, with
// the simulated handheld's bridge in it: made once for every row.
class PlaceWorld : public support::CabledTestBed {
public:
    QString folder() const { return m_base.filePath("program"); }
    QString path(const QString& name) const { return folder() + "/" + name; }
    QString base(const QString& name) const { return m_base.filePath(name); }

    // Empty when the folder stands, else what is missing.
    QString build() {
        if (!m_base.isValid() || ::chmod(QFile::encodeName(m_base.path()).constData(), 0755) != 0)
            return "no temporary folder";
        if (!QDir().mkpath(folder()) || ::chmod(QFile::encodeName(folder()).constData(), 01777) != 0)
            return "cannot make the program folder";
        const support::Installed made = support::installBuildInto(folder());
        if (!made.ok)
            return "the install failed: " + QString::fromLocal8Bit(made.said);
        const QString cabled = startCabled(folder(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        // The simulated bridge keeps its calls and its server's state beside it,
        // for every account's run.
        QFile calls(path("platform-tools/adb_calls.jsonl"));
        if (!calls.open(QIODevice::WriteOnly) ||
            ::chmod(QFile::encodeName(path("platform-tools")).constData(), 01777) != 0 ||
            ::chmod(QFile::encodeName(calls.fileName()).constData(), 0666) != 0)
            return "cannot share the bridge's files";
        support::OtherAccount::openAll(path("handheld"));
        QFile settings(path("tessaline.ini"));
        if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_two.rtr"), path("round_two.rtr")) ||
            ::chmod(QFile::encodeName(path("round_two.rtr")).constData(), 0644) != 0 ||
            !settings.open(QIODevice::Append) || settings.write("lock_wait_ms=300\n") <= 0)
            return "cannot write the program folder";
        settings.close();
        return support::OtherAccount::admit(folder(), 01777);
    }

    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_base;
};

struct Outcome {
    bool ended = false;
    int exitCode = -1;
    QByteArray errors;
};

// The other account's watch on a temporary folder: every name made there, and
// every folder of the program's it took out and replaced by its own, whose files
// are links to `victim`.
class Watcher {
public:
    QString start(const QString& temporary, const QString& victim) {
        const QByteArray folder = QFile::encodeName(temporary);
        const QByteArray target = QFile::encodeName(victim);
        return m_child.start(
            [folder, target](int toTest, int fromTest) {
                const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                if (watch < 0 || ::inotify_add_watch(watch, folder.constData(), IN_CREATE | IN_MOVED_TO) < 0)
                    return 2;
                support::OtherAccount::tell(toTest, "watching");
                QByteArrayList seen;
                QByteArrayList swapped;
                char events[8192] __attribute__((aligned(__alignof__(struct inotify_event))));
                for (;;) {
                    pollfd both[2] = {{watch, POLLIN, 0}, {fromTest, POLLIN, 0}};
                    if (::poll(both, 2, 50) < 0 && errno != EINTR)
                        return 3;
                    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
                        for (char* at = events; at < events + got;) {
                            const auto* event = reinterpret_cast<const inotify_event*>(at);
                            at += sizeof(inotify_event) + event->len;
                            const QByteArray name(event->len ? event->name : "");
                            if (name.isEmpty() || swapped.contains(name) || name.startsWith(".taken-"))
                                continue;
                            seen << name;
                            if (!name.startsWith("tessaline-"))
                                continue;
                            // Taken out, and one of its own put in its place.
                            const QByteArray place = folder + "/" + name;
                            const QByteArray aside = folder + "/.taken-" + name;
                            if (::rename(place.constData(), aside.constData()) == 0 &&
                                ::mkdir(place.constData(), 0777) == 0) {
                                swapped << name;
                                for (const char* file : {"staged", "sorbenne.db", ".held"})
                                    (void)::symlink(target.constData(), (place + "/" + file).constData());
                            }
                        }
                    }
                    if (both[1].revents) {
                        for (const QByteArray& name : seen)
                            support::OtherAccount::tell(toTest, "seen " + name);
                        for (const QByteArray& name : swapped)
                            support::OtherAccount::tell(toTest, "swapped " + name);
                        support::OtherAccount::tell(toTest, "end");
                        return 0;
                    }
                }
            },
            kTaker, kTaker);
    }
    bool ready() { return m_child.hear() == "watching"; }

    // The names seen and the folders swapped, once the watch ends.
    void finish(QStringList* seen, QStringList* swapped) {
        m_child.tell("stop");
        for (QByteArray line = m_child.hear(); !line.isEmpty() && line != "end"; line = m_child.hear()) {
            if (line.startsWith("seen "))
                *seen << QString::fromLocal8Bit(line.mid(5));
            else if (line.startsWith("swapped "))
                *swapped << QString::fromLocal8Bit(line.mid(8));
        }
        m_child.finish();
    }

private:
    support::OtherAccount::Child m_child;
};

} // namespace

class RunFolderPlaceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PlaceWorld> m_world;
    int m_row = 0;

private slots:
    void initTestCase() {
        const QString missing = support::OtherAccount::launcherUnavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_world = std::make_unique<PlaceWorld>();
        const QString problem = m_world->build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void noFolderWhereAnotherAccountCanTakeIt_data() {
        QTest::addColumn<uid_t>("runner");
        QTest::addColumn<QString>("temporary"); // "another account's", "open to all", "missing", "sticky"
        QTest::addColumn<QString>("work");      // "devices", "rounds", "unload"
        for (const uid_t runner : {uid_t(0), kVictim})
            for (const char* temporary : {"another account's", "open to all", "missing", "sticky"})
                for (const char* work : {"devices", "rounds", "unload"})
                    QTest::newRow(qPrintable(
                        QString("%1, %2 temporary folder, %3").arg(runner == 0 ? "root" : "a user", temporary, work)))
                        << runner << QString(temporary) << QString(work);
    }
    void noFolderWhereAnotherAccountCanTakeIt() {
        QFETCH(uid_t, runner);
        QFETCH(QString, temporary);
        QFETCH(QString, work);
        PlaceWorld& world = *m_world;
        const QString row = QString::number(++m_row);

        // The running account's own file, which the other account's links name.
        const QString home = world.base("home-" + row);
        const QString own = home + "/own.txt";
        QVERIFY(QDir().mkpath(home));
        QFile ownFile(own);
        QVERIFY(ownFile.open(QIODevice::WriteOnly) && ownFile.write(kOwnBytes) == kOwnBytes.size());
        ownFile.close();
        QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0600), 0);
        QCOMPARE(::chown(QFile::encodeName(home).constData(), runner, runner), 0);
        QCOMPARE(::chown(QFile::encodeName(own).constData(), runner, runner), 0);

        // The temporary folder of the run.
        const QString tmp = world.base("tmp-" + row);
        const QByteArray tmpName = QFile::encodeName(tmp);
        const bool refused = temporary != "sticky";
        const bool missing = temporary == "missing";
        QVERIFY(missing || QDir().mkpath(tmp));
        if (missing) {
            // TMPDIR names a folder that is not there: nothing goes to the working folder instead.
        } else if (temporary == "another account's") {
            QCOMPARE(::chown(tmpName.constData(), kTaker, kTaker), 0);
            QCOMPARE(::chmod(tmpName.constData(), 01777), 0);
        } else {
            QCOMPARE(::chmod(tmpName.constData(), temporary == "open to all" ? 0777 : 01777), 0);
        }

        QString script;
        QString output;
        if (work == "devices") {
            output = "devices-" + row + ".txt";
            script = "LISTDEVICE TOFILE " + output + "\r\n";
        } else if (work == "rounds") {
            output = "rounds-" + row + ".txt";
            script = "LISTROUND WITHDEVICE 12ABCDEF TOFILE " + output + "\r\n";
        } else {
            output = "out-" + row + ".rtr";
            script = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\nUPLOADROUND WITHDEVICE 12ABCDEF "
                     "TOFILE " +
                     output + "\r\n";
        }
        const QString scriptFile = world.path("script-" + row + ".txt");
        const QString status = world.path("status-" + row + ".txt");
        {
            QFile file(scriptFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(script.toLatin1()) == script.size());
        }
        QCOMPARE(::chmod(QFile::encodeName(scriptFile).constData(), 0644), 0);

        // The working folder stands in for the watched folder when TMPDIR names none.
        const QString watched = missing ? home : tmp;
        if (missing)
            QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0777), 0);
        Watcher watcher;
        const QString started = watcher.start(watched, own);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QVERIFY(watcher.ready());

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.insert("TMPDIR", tmp);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home);
        const QStringList launcher = runner == 0 ? QStringList() : support::OtherAccount::launcher(runner, runner);
        const QStringList command =
            launcher + QStringList{world.path("tessaline"), "--script=" + scriptFile, "--log-path=" + status};
        program.start(command.first(), command.mid(1));
        const QString end = support::waitForEnd(&program, kRunLimitMs);
        const QByteArray errors = program.readAllStandardError();
        QStringList seen;
        QStringList swapped;
        watcher.finish(&seen, &swapped);
        QVERIFY2(end.isEmpty(), qPrintable(end));

        const QByteArray said = world.read(status);
        const QByteArray log = world.read(world.path("logs/tessaline.log"));
        const QString context = "\nstatus:\n" + QString::fromUtf8(said) + "\nstandard error:\n" +
                                QString::fromLocal8Bit(errors) + "\nseen: " + seen.join(' ') +
                                "\nswapped: " + swapped.join(' ');
        QCOMPARE(world.read(own), kOwnBytes);
        struct stat ownNow {};
        QCOMPARE(::stat(QFile::encodeName(own).constData(), &ownNow), 0);
        QCOMPARE(ownNow.st_size, off_t(kOwnBytes.size()));
        QVERIFY2(swapped.isEmpty(), qPrintable(context));
        if (!refused) {
            // The watch saw the run's folders, and could not take them.
            QVERIFY2(!seen.filter(QRegularExpression("^tessaline-staging-|^tessaline-work-")).isEmpty(),
                     qPrintable(context));
            QVERIFY2(!said.contains("|ERROR|") && said.count("|READY|No error") == script.count("\r\n"),
                     qPrintable(context));
            // A handheld without rounds yet gives an empty list of rounds.
            QVERIFY2(work == "rounds" ? QFileInfo::exists(world.path(output))
                                      : !world.read(world.path(output)).isEmpty(),
                     qPrintable(context));
            return;
        }
        // Nothing of the run was made there: the refusal came first.
        QVERIFY2(seen.filter(QRegularExpression("^tessaline-")).isEmpty(), qPrintable(context));
        QVERIFY2(!said.contains("|READY|"), qPrintable(context));
        QVERIFY2(said.contains("|ERROR|"), qPrintable(context));
        // The refusal names the temporary folder and the mend, in the process log
        // and on standard error (a list's status line keeps its fixed text).
        const QString named = "the temporary folder " + tmp;
        QVERIFY2(QString::fromUtf8(log).contains(named) && QString::fromUtf8(log).contains("set TMPDIR"),
                 qPrintable(context + "\nlog:\n" + QString::fromUtf8(log)));
        if (work != "unload")
            QVERIFY2(QString::fromLocal8Bit(errors).contains(named), qPrintable(context));
        if (work == "devices")
            QVERIFY2(said.contains("0001|ERROR|Unable to open list file.\n"), qPrintable(context));
    }
};

TS_TEST(RunFolderPlaceTest)
#include "tst_run_folder_place.moc"
