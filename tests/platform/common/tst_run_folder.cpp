#include "DetachedStart.h"
#include "RunFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const RunFolder::Kind* kindNamed(const QString& name) {
    if (name == "staging")
        return &RunFolder::kStaging;
    if (name == "work")
        return &RunFolder::kWork;
    return &RunFolder::kHandOver;
}

// A temporary folder of its own for the runs (TMPDIR) while it lives.
class OwnTemporaryFolder {
public:
    explicit OwnTemporaryFolder(mode_t mode = 01777) : m_previous(qgetenv("TMPDIR")) {
        m_problem = m_dir.isValid() && ::chmod(QFile::encodeName(m_dir.path()).constData(), mode) == 0
                        ? QString()
                        : QString("no temporary folder");
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~OwnTemporaryFolder() { qputenv("TMPDIR", m_previous); }
    QString problem() const { return m_problem; }
    QString path() const { return m_dir.path(); }
    QStringList names() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    QString m_problem;
};

// Whether a process holds the folder at `path`, asked as another run would.
bool isHeld(const QString& path) {
    const int fd = ::open(QFile::encodeName(path + "/" + RunFolder::kHoldFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A run in a process of its own that makes a folder of `kind` and tells its
// path, then waits until it is killed.
class RunElsewhere {
public:
    explicit RunElsewhere(const RunFolder::Kind& kind) {
        int channel[2];
        if (::pipe(channel) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(channel[0]);
            RunFolder made = RunFolder::make(kind);
            const QByteArray path = QFile::encodeName(made.path()) + "\n";
            if (::write(channel[1], path.constData(), size_t(path.size())) != path.size())
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(channel[1]);
        char c = 0;
        while (m_pid > 0 && ::read(channel[0], &c, 1) == 1 && c != '\n')
            m_path += c;
        ::close(channel[0]);
    }
    ~RunElsewhere() { kill(); }
    // The folder the run made; empty when it made none.
    QString path() const { return QFile::decodeName(m_path); }
    // Ends it as kill -9 does: nothing of its own is done on the way out.
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    QByteArray m_path;
};

} // namespace

// The folders of one run in the account's temporary folder (the unload's staging
// folders, the wired commands' work folders, the updater's hand-over folders):
// made for this account alone, held while in use, and what a killed run left
// removed by the next run of this account, never a live run's nor another
// account's.
class RunFolderTest : public QObject {
    Q_OBJECT

private slots:
    void aFolderOfEachKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a staging folder") << "staging";
        QTest::newRow("a work folder") << "work";
        QTest::newRow("a hand-over folder") << "hand-over";
    }
    // Made in the temporary folder, 0700, held and marked; gone once removed.
    void aFolderOfEachKind() {
        QFETCH(QString, kind);
        const RunFolder::Kind& of = *kindNamed(kind);
        const OwnTemporaryFolder temporary;
        QVERIFY(temporary.problem().isEmpty());
        QString failure;
        RunFolder made = RunFolder::make(of, &failure);
        QVERIFY2(made.isValid(), qPrintable(failure));
        QCOMPARE(QFileInfo(made.path()).path(), temporary.path());
        const QString name = QFileInfo(made.path()).fileName();
        QVERIFY2(name.startsWith(of.prefix) && name.size() == int(qstrlen(of.prefix)) + 6, qPrintable(name));
        struct stat seen {};
        QCOMPARE(::lstat(QFile::encodeName(made.path()).constData(), &seen), 0);
        QVERIFY(S_ISDIR(seen.st_mode));
        QCOMPARE(seen.st_mode & 07777, mode_t(0700));
        QCOMPARE(seen.st_uid, ::geteuid());
        QVERIFY(QFileInfo(made.path() + "/" + of.mark).isFile());
        QVERIFY(isHeld(made.path()));
        // In use: no clean-up of this account takes it.
        QCOMPARE(RunFolder::removeLeft(of), QStringList());
        QVERIFY(QFileInfo::exists(made.path()));
        QVERIFY(support::putFile(made.path() + "/sorbenne.db", "the handheld's database", 0600));
        const QString path = made.path();
        QCOMPARE(made.remove(), QString());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(temporary.names(), QStringList());
    }

    // What the next run of this account removes: only a folder of its kind that
    // a killed run left. A live run's (another program folder's run, this
    // process's own), another account's, another kind's, an unmarked folder and
    // a link stay.
    void whatTheNextRunRemoves_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("removed");
        for (const char* const name : {"work", "hand-over"}) {
            const QString kind = QString::fromLatin1(name);
            QTest::newRow(qPrintable(kind + ": a run killed with kill -9")) << kind << "killed" << true;
            QTest::newRow(qPrintable(kind + ": a live run of another program folder")) << kind << "live" << false;
            QTest::newRow(qPrintable(kind + ": this process's own in use")) << kind << "own" << false;
            QTest::newRow(qPrintable(kind + ": another account's killed run")) << kind << "another account" << false;
            QTest::newRow(qPrintable(kind + ": another kind's killed run")) << kind << "another kind" << false;
            QTest::newRow(qPrintable(kind + ": an unmarked folder of its name")) << kind << "unmarked" << false;
            QTest::newRow(qPrintable(kind + ": a link to a killed run's")) << kind << "link" << false;
        }
    }
    void whatTheNextRunRemoves() {
        QFETCH(QString, kind);
        QFETCH(QString, left);
        QFETCH(bool, removed);
        if (left == "another account" && !support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        const RunFolder::Kind& of = *kindNamed(kind);
        const OwnTemporaryFolder temporary;
        QVERIFY(temporary.problem().isEmpty());
        std::unique_ptr<RunElsewhere> run;
        RunFolder own;
        QString path;
        if (left == "killed" || left == "live" || left == "link") {
            run = std::make_unique<RunElsewhere>(of);
            path = run->path();
            QVERIFY(!path.isEmpty());
            QVERIFY(isHeld(path));
            if (left != "live")
                run->kill();
            if (left == "link") {
                // The killed run's folder under a name of no run's, and a link named as its kind's to it.
                const QString target = temporary.path() + "/kept";
                QVERIFY(QDir().rename(path, target));
                path = temporary.path() + "/" + of.prefix + "Link01";
                QVERIFY(QFile::link(target, path));
            }
        } else if (left == "own") {
            own = RunFolder::make(of);
            path = own.path();
        } else if (left == "another kind") {
            run = std::make_unique<RunElsewhere>(&of == &RunFolder::kWork ? RunFolder::kHandOver : RunFolder::kWork);
            path = run->path();
            run->kill();
        } else if (left == "unmarked") {
            path = temporary.path() + "/" + of.prefix + "Unmark";
            QVERIFY(QDir().mkdir(path));
            QVERIFY(support::putFile(path + "/sorbenne.db", "the user's own", 0600));
        } else {
            support::OtherAccount::Child other;
            QCOMPARE(other.start([&of](int up, int) {
                RunFolder made = RunFolder::make(of);
                support::OtherAccount::tell(up, QFile::encodeName(made.path()));
                // Left as a killed run leaves it.
                ::_exit(made.isValid() ? 0 : 1);
                return 0;
            }),
                     QString());
            path = QFile::decodeName(other.hear());
            QCOMPARE(other.finish(), 0);
        }
        QVERIFY(!path.isEmpty());
        QVERIFY(support::putFile(QFileInfo(path).canonicalFilePath() + "/sorbenne.db", "a database", 0600) ||
                left == "another account");

        QStringList problems;
        const QStringList gone = RunFolder::removeLeft(of, &problems);
        QCOMPARE(problems, QStringList());
        QCOMPARE(gone, removed ? QStringList{path} : QStringList());
        QCOMPARE(QFileInfo::exists(path), !removed);
        if (left == "link")
            QVERIFY(QFileInfo::exists(QFileInfo(path).symLinkTarget() + "/sorbenne.db"));
        if (left == "live") {
            // Once that run is gone, what it left goes at the next run.
            run->kill();
            QCOMPARE(RunFolder::removeLeft(of), QStringList{path});
        }
    }

    // Where another account could take a run's folder out of the temporary folder
    // and put its own in its place, no work or hand-over folder is made: the
    // refusal names the folder, what is wrong, and the mend, for every kind alike.
    void theTemporaryFolderKeepsOtherAccountsOut_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<mode_t>("mode");
        QTest::addColumn<bool>("othersOwn");
        QTest::addColumn<QString>("refusal"); // empty: made
        const QString notSticky = " may be written by other accounts and is not sticky: ";
        QTest::newRow("work: open to all, sticky") << "work" << mode_t(01777) << false << "";
        QTest::newRow("work: this account's alone") << "work" << mode_t(0700) << false << "";
        QTest::newRow("work: open to all, not sticky")
            << "work" << mode_t(0777) << false
            << notSticky + "no handheld database is worked on there; set TMPDIR to a folder of this account, or "
                           "root runs: chmod +t '@'";
        QTest::newRow("hand-over: its group's, not sticky")
            << "hand-over" << mode_t(0770) << false
            << notSticky + "no update starts from there; set TMPDIR to a folder of this account, or root runs: "
                           "chmod +t '@'";
        QTest::newRow("hand-over: another account's")
            << "hand-over" << mode_t(0755) << true
            << " belongs to user nobody (65534), who may take out or replace what others put in it: no update "
               "starts from there; set TMPDIR to a folder of this account";
        QTest::newRow("staging: open to all, not sticky")
            << "staging" << mode_t(0777) << false
            << notSticky + "no unloaded file is staged there; set TMPDIR to a folder of this account, or root runs: "
                           "chmod +t '@'";
        QTest::newRow("staging: another account's, sticky")
            << "staging" << mode_t(01777) << true
            << " belongs to user nobody (65534), who may take out or replace what others put in it: no unloaded "
               "file is staged there; set TMPDIR to a folder of this account";
        QTest::newRow("staging: open to all, sticky") << "staging" << mode_t(01777) << false << "";
    }
    void theTemporaryFolderKeepsOtherAccountsOut() {
        QFETCH(QString, kind);
        QFETCH(mode_t, mode);
        QFETCH(bool, othersOwn);
        QFETCH(QString, refusal);
        if (::geteuid() != 0)
            QSKIP("the rows name root as the owner of the temporary folder");
        const OwnTemporaryFolder temporary(mode);
        QVERIFY(temporary.problem().isEmpty());
        if (othersOwn)
            QCOMPARE(::chown(QFile::encodeName(temporary.path()).constData(), support::OtherAccount::kUid, uid_t(-1)),
                     0);
        QString failure;
        RunFolder made = RunFolder::make(*kindNamed(kind), &failure);
        if (refusal.isEmpty()) {
            QVERIFY2(made.isValid(), qPrintable(failure));
            return;
        }
        QVERIFY(!made.isValid());
        QCOMPARE(failure, "the temporary folder " + temporary.path() + QString(refusal).replace("@", temporary.path()));
        QCOMPARE(temporary.names(), QStringList());
    }

    // A TMPDIR that names no folder: nothing is made, neither there nor in the
    // current folder (the program folder of a run), and the line names it.
    void aMissingTemporaryFolderIsNamed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refused");
        QTest::newRow("a work folder") << "work"
                                       << "no handheld database is worked on there";
        QTest::newRow("a staging folder") << "staging"
                                          << "no unloaded file is staged there";
    }
    void aMissingTemporaryFolderIsNamed() {
        QFETCH(QString, kind);
        QFETCH(QString, refused);
        const OwnTemporaryFolder temporary;
        const QString missing = temporary.path() + "/gone";
        const QString current = QDir::currentPath();
        QVERIFY(QDir::setCurrent(temporary.path()));
        const auto back = qScopeGuard([&current] { QDir::setCurrent(current); });
        qputenv("TMPDIR", QFile::encodeName(missing));
        QString failure;
        QVERIFY(!RunFolder::make(*kindNamed(kind), &failure).isValid());
        QCOMPARE(failure, "the temporary folder " + missing +
                              " (TMPDIR) cannot be opened (No such file or directory): " + refused +
                              "; set TMPDIR to a folder of this account");
        QCOMPARE(temporary.names(), QStringList());
    }

    // No program starts from a filesystem mounted noexec: no hand-over folder is
    // made there, and the refusal names the folder and the mend. Work folders
    // are made there as anywhere.
    void aTemporaryFolderMountedNoexec() {
        const OwnTemporaryFolder temporary;
        const QByteArray where = QFile::encodeName(temporary.path());
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOEXEC, "size=1m,mode=1777") != 0)
            QSKIP(qPrintable(QString("cannot mount a filesystem: %1").arg(std::strerror(errno))));
        const auto unmount = qScopeGuard([&where] { ::umount2(where.constData(), MNT_DETACH); });
        QString failure;
        QVERIFY(!RunFolder::make(RunFolder::kHandOver, &failure).isValid());
        QCOMPARE(failure, "the temporary folder " + temporary.path() +
                              " is on a filesystem mounted noexec, from which no program starts: no update starts "
                              "from there; set TMPDIR to a folder of this account on a filesystem that runs programs");
        QCOMPARE(temporary.names(), QStringList());
        RunFolder work = RunFolder::make(RunFolder::kWork, &failure);
        QVERIFY2(work.isValid(), qPrintable(failure));
    }

    // A program started from a hand-over folder with its hold holds the folder
    // after the program that made it has let it go, until it ends.
    void theStartedProgramHoldsItsFolder() {
        const OwnTemporaryFolder temporary;
        QVERIFY(temporary.problem().isEmpty());
        QString failure;
        RunFolder made = RunFolder::make(RunFolder::kHandOver, &failure);
        QVERIFY2(made.isValid(), qPrintable(failure));
        const QString path = made.path();
        const QByteArray stop = QFile::encodeName(temporary.path() + "/stop");
        QVERIFY(support::putFile(path + "/program",
                                 "#!/bin/sh\nn=0\nwhile [ ! -e '" + stop +
                                     "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n",
                                 0700));
        const UniqueFd program = made.root().openFile("program", O_RDONLY);
        QVERIFY(program.isValid());
        const qint64 pid = DetachedStart::start(program.get(), made.root().fd(), "program", &failure, made.holdFd());
        QVERIFY2(pid > 0, qPrintable(failure));
        made.leave();
        QVERIFY(isHeld(path));
        QCOMPARE(RunFolder::removeLeft(RunFolder::kHandOver), QStringList());
        QVERIFY(QFileInfo::exists(path + "/program"));
        QVERIFY(support::putFile(QFile::decodeName(stop), "", 0644));
        QTRY_VERIFY_WITH_TIMEOUT(!isHeld(path), 10000);
        QCOMPARE(RunFolder::removeLeft(RunFolder::kHandOver), QStringList{path});
    }
};

TS_TEST(RunFolderTest)
#include "tst_run_folder.moc"
