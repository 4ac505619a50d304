// A status file (--log-path) or a list file (LISTDEVICE TOFILE) that the user
// names in a folder of another account's, run through the whole program as one
// user, a second user and root in turn, from a program folder open to all
// (1777) as an office shares it: the folder another account's own (0700 or
// 0755) or one open to all (1777), the name an existing file of that account's
// or a new one; the folders above it root's own 0755, as on a real /home (a
// tmpfs in a private mount namespace), or the temporary folder every account
// shares (1777, as /tmp). And this account's temporary folder root's own 0755.
// For each:
// - what the program could not do is named on standard error with the cause it
//   met: a folder it may not look into is said so, never "not a regular file";
// - every command it prints, run as printed by the first account it names,
//   succeeds, and nothing of another account's changes (owner, rights,
//   content, existence), neither by the run nor by the command.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "FolderSnapshot.h"
#include "InstalledBuild.h"
#include "MendText.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kFirst = 4801;  // a user
constexpr uid_t kSecond = 4802; // another user
constexpr uid_t kRoot = 0;
constexpr int kRunLimitMs = 120000;

QString who(uid_t uid) {
    return uid == kRoot ? QString("root") : QString("user %1").arg(uid);
}

bool own(const QString& path, uid_t uid, gid_t gid) {
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

bool modeOf(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush() &&
           modeOf(path, mode);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList launcher(uid_t uid) {
    return uid == kRoot ? QStringList() : support::OtherAccount::launcher(uid, gid_t(uid));
}

// What belongs to accounts other than `self` beneath `base`, but the program
// folder's and the runs' own folders in the temporary folder.
QMap<QString, QString> othersBeneath(const QString& base, uid_t self, const QStringList& left) {
    QMap<QString, QString> seen;
    const QMap<QString, QString> all = support::snapshotBeneath(base, left);
    for (auto entry = all.cbegin(); entry != all.cend(); ++entry) {
        struct stat thing {};
        if (QFileInfo(entry.key()).fileName().startsWith("tessaline-") || entry.key().contains("/tessaline-") ||
            entry.key().contains("/runtime-"))
            continue;
        if (::lstat(QFile::encodeName(entry.key()).constData(), &thing) == 0 && thing.st_uid != self)
            seen.insert(entry.key(), entry.value());
    }
    return seen;
}

struct Outcome {
    QString problem;
    int exitCode = -1;
    QString errors;
    QString status;
};

} // namespace

class NamedFilesTest : public QObject {
    Q_OBJECT

    // Where the folders like homes lie: a tmpfs of this test's own mount
    // namespace, root's 0755 up to /; else a folder of the test's temporary one.
    QString m_homes;
    QTemporaryDir m_base;
    QString m_tree;
    bool m_mounted = false;

    QString program() const { return m_tree + "/Tessaline"; }
    QString temporary() const { return m_tree + "/tmp"; }
    QString scripts() const { return m_tree + "/scripts"; }
    QString homeOf(uid_t uid) const { return m_homes + QString("/home-%1").arg(uid); }

    Outcome run(uid_t uid, const QString& script, const QString& status, const QString& tmpdir) {
        Outcome outcome;
        QProcess tessaline;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("XDG_RUNTIME_DIR");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", tmpdir);
        env.insert("HOME", uid == kRoot ? m_tree : homeOf(uid));
        tessaline.setProcessEnvironment(env);
        tessaline.setWorkingDirectory(scripts());
        const QStringList command =
            launcher(uid) + QStringList{program() + "/tessaline", "--script=" + script, "--log-path=" + status};
        tessaline.start(command.first(), command.mid(1));
        outcome.problem = support::waitForEnd(&tessaline, kRunLimitMs);
        outcome.exitCode = tessaline.exitCode();
        outcome.errors = QString::fromLocal8Bit(tessaline.readAllStandardError());
        outcome.status = QString::fromUtf8(readFile(status));
        return outcome;
    }

    // Runs every command `errors` prints by the first account it names: empty
    // when each ended with 0 and changed nothing of an account but `self`'s.
    QString runPrinted(const QString& errors, uid_t self) {
        for (const QString& line : errors.split('\n')) {
            for (const QString& command : support::commandsIn(line)) {
                const uid_t runner = support::firstNamedIn(support::whoRuns(line, command), kRoot);
                const QMap<QString, QString> before = othersBeneath(m_homes, self, {program()});
                const QMap<QString, QString> beforeTemporary = othersBeneath(m_tree, self, {program()});
                QProcess shell;
                shell.setProcessChannelMode(QProcess::MergedChannels);
                shell.setWorkingDirectory(scripts());
                const QStringList words = launcher(runner) + QStringList{"sh", "-c", command};
                shell.start(words.first(), words.mid(1));
                if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
                    return QString("%1, run by %2 as printed, failed: %3\nprinted: %4")
                        .arg(command, who(runner), QString::fromLocal8Bit(shell.readAll()), line);
                QStringList changed = support::snapshotChanges(before, othersBeneath(m_homes, self, {program()}));
                changed += support::snapshotChanges(beforeTemporary, othersBeneath(m_tree, self, {program()}));
                if (!changed.isEmpty())
                    return QString("%1, run by %2 as printed, changed another account's:\n%3\nprinted: %4")
                        .arg(command, who(runner), changed.join('\n'), line);
            }
        }
        return QString();
    }

private slots:
    void initTestCase() {
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(m_base.isValid() && modeOf(m_base.path(), 0755));
        m_tree = QFileInfo(m_base.path()).canonicalFilePath();
        // A mount namespace of this process's own, where a tmpfs on a folder of
        // the machine's (left as it is for every other process) stands for /home.
        m_homes = m_tree + "/homes";
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            for (const char* place : {"/srv", "/mnt", "/media"}) {
                struct stat seen {};
                if (::lstat(place, &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == 0 &&
                    ::mount("tmpfs", place, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=16m") == 0) {
                    m_homes = place;
                    m_mounted = true;
                    break;
                }
            }
        }
        qInfo("the folders like homes lie in %s%s", qPrintable(m_homes),
              m_mounted ? " (a tmpfs of this test's mount namespace, root's 0755 up to /)"
                        : " (no mount namespace here: the folders above are the machine's)");
        QVERIFY(QDir().mkpath(m_homes) && modeOf(m_homes, 0755));
        for (const QString& folder : {program(), temporary(), scripts()})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(modeOf(program(), 01777) && modeOf(temporary(), 01777) && modeOf(scripts(), 0755));
        for (const uid_t uid : {kFirst, kSecond}) {
            QVERIFY(QDir().mkpath(homeOf(uid)) && own(homeOf(uid), uid, uid) && modeOf(homeOf(uid), 0755));
        }
        const support::Installed installed = support::installBuildInto(program());
        QVERIFY2(installed.ok, installed.said.constData());
        // No bridge: nothing of these runs needs a handheld.
        QFile::remove(program() + "/platform-tools/adb");
    }

    void cleanupTestCase() {
        if (m_mounted)
            ::umount2(qPrintable(m_homes), MNT_DETACH);
    }

    void aNamedFilesMendTouchesNoOtherAccountsName_data() {
        QTest::addColumn<uid_t>("self");
        QTest::addColumn<uid_t>("other");
        QTest::addColumn<QString>("file");  // "status", "list"
        QTest::addColumn<mode_t>("mode");   // of the folder the file is named in
        QTest::addColumn<bool>("existing"); // the other account's file there, else a new name
        QTest::addColumn<QString>("place"); // "home", "temporary"
        for (const uid_t self : {kFirst, kSecond, kRoot})
            for (const char* file : {"status", "list"})
                for (const mode_t mode : {mode_t(0700), mode_t(0755), mode_t(01777)})
                    for (const bool existing : {true, false})
                        for (const char* place : {"home", "temporary"})
                            QTest::addRow("%s, %s file, %s folder %o, %s, %s", qPrintable(who(self)), file,
                                          mode == 01777 ? "root's" : "another account's", mode,
                                          existing ? "that account's file" : "a new name",
                                          qstrcmp(place, "home") == 0 ? "root's 0755 above" : "in the temporary folder")
                                << self << (self == kFirst ? kSecond : kFirst) << QString(file) << mode << existing
                                << QString(place);
    }
    void aNamedFilesMendTouchesNoOtherAccountsName() {
        QFETCH(uid_t, self);
        QFETCH(uid_t, other);
        QFETCH(QString, file);
        QFETCH(mode_t, mode);
        QFETCH(bool, existing);
        QFETCH(QString, place);
        const QString row = QTest::currentDataTag();
        QString tag = row;
        tag.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        // The folder, another account's own or open to all, and the file in it.
        const QString folder = (place == "home" ? m_homes : temporary()) + "/" + tag;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(mode == 01777 ? own(folder, kRoot, kRoot) : own(folder, other, other));
        const QString named = folder + "/notes.txt";
        if (existing)
            QVERIFY(writeFile(named, "the other account's own notes\n", 0644) && own(named, other, other));
        QVERIFY(modeOf(folder, mode));
        // This account's own status or list file, and the script.
        const QString ownFolder = self == kRoot ? m_tree : homeOf(self);
        const QString listed = file == "list" ? named : ownFolder + "/devices-" + tag + ".txt";
        const QString status = file == "status" ? named : ownFolder + "/status-" + tag + ".txt";
        const QString script = scripts() + "/" + tag + ".txt";
        QVERIFY(writeFile(script, "LISTDEVICE TOFILE " + QFile::encodeName(listed) + "\r\n", 0644));

        const QMap<QString, QString> before = othersBeneath(m_homes, self, {program()});
        const QMap<QString, QString> beforeTemporary = othersBeneath(m_tree, self, {program()});
        const Outcome ran = run(self, script, status, temporary());
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        if (self != kRoot) {
            // The run itself leaves another account's names as they were.
            QStringList changed = support::snapshotChanges(before, othersBeneath(m_homes, self, {program()}));
            changed += support::snapshotChanges(beforeTemporary, othersBeneath(m_tree, self, {program()}));
            QVERIFY2(changed.isEmpty(), qPrintable("the run changed another account's:\n" + changed.join('\n')));
        }
        const bool written =
            file == "status" ? ran.status.contains("|READY|")
                             : readFile(named).isEmpty() && QFileInfo::exists(named) && ran.status.contains("|READY|");
        if (!written) {
            // Named where the user looks, with the cause met.
            static const QRegularExpression cause("cannot be looked at: |cannot be written by this account|neither "
                                                  "root nor the owner of its folder");
            QString line;
            for (const QString& said : ran.errors.split('\n'))
                if ((said.contains(named) || said.contains(folder + " ")) && said.contains(cause) && line.isEmpty())
                    line = said;
            QVERIFY2(!line.isEmpty(), qPrintable(ran.errors));
            QVERIFY2(!ran.errors.contains("not a regular file"), qPrintable(ran.errors));
            if (mode == 0700 && self != kRoot)
                QVERIFY2(line.contains("cannot be looked at: "), qPrintable(line));
        }
        QCOMPARE(runPrinted(ran.errors, self), QString());
    }

    // A list refused in the middle of a script: the commands before and after it
    // run and answer as ever, and nothing of the other account's changes.
    void commandsAroundARefusedListRunAsEver() {
        const QString closed = m_homes + "/closed-to-others";
        QVERIFY(QDir().mkpath(closed) && own(closed, kSecond, kSecond) && modeOf(closed, 0700));
        const QString before = homeOf(kFirst) + "/before.txt";
        const QString after = homeOf(kFirst) + "/after.txt";
        const QString script = scripts() + "/around.txt";
        QVERIFY(writeFile(script,
                          "LISTDEVICE TOFILE " + QFile::encodeName(before) + "\r\nLISTDEVICE TOFILE " +
                              QFile::encodeName(closed) + "/notes.txt\r\nLISTDEVICE TOFILE " +
                              QFile::encodeName(after) + "\r\n",
                          0644));
        const QMap<QString, QString> others = othersBeneath(m_homes, kFirst, {program()});
        const Outcome ran = run(kFirst, script, homeOf(kFirst) + "/around-status.txt", temporary());
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        const QStringList lines = ran.status.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 6 && lines.at(1) == "0001|READY|No error" &&
                     lines.at(3) == "0002|ERROR|Unable to open list file." && lines.at(5) == "0003|READY|No error",
                 qPrintable(ran.status + ran.errors));
        QVERIFY(QFileInfo::exists(before) && QFileInfo::exists(after));
        QVERIFY2(ran.errors.contains(closed + "/notes.txt cannot be looked at: "), qPrintable(ran.errors));
        QCOMPARE(runPrinted(ran.errors, kFirst), QString());
        QCOMPARE(support::snapshotChanges(others, othersBeneath(m_homes, kFirst, {program()})), QStringList());
    }

    // Root's own temporary folder (0755) handed to an account's run: the run
    // says that account sets TMPDIR to a folder of its own, and gives no
    // command on root's folder.
    void rootsOwnTemporaryFolder() {
        const QString rootsTemporary = m_tree + "/roots-tmp";
        QVERIFY(QDir().mkpath(rootsTemporary) && modeOf(rootsTemporary, 0755));
        const QString script = scripts() + "/roots-tmp.txt";
        QVERIFY(writeFile(script, "LISTDEVICE TOFILE " + QFile::encodeName(homeOf(kFirst)) + "/devices.txt\r\n", 0644));
        const QMap<QString, QString> before = othersBeneath(m_tree, kFirst, {program()});
        const Outcome ran = run(kFirst, script, homeOf(kFirst) + "/status.txt", rootsTemporary);
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        QVERIFY2(ran.errors.contains(rootsTemporary + " cannot be written by this account") &&
                     ran.errors.contains("set TMPDIR to a folder this account"),
                 qPrintable(ran.errors));
        QVERIFY2(!ran.errors.contains("chmod") && !ran.errors.contains("chown"), qPrintable(ran.errors));
        QCOMPARE(runPrinted(ran.errors, kFirst), QString());
        QCOMPARE(support::snapshotChanges(before, othersBeneath(m_tree, kFirst, {program()})), QStringList());
    }
};

TS_TEST(NamedFilesTest)
#include "tst_named_files.moc"
