#include "FolderRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "MendText.h"
#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "ScratchFilesystem.h"
#include "StandInProgramFolder.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

namespace {

// A folder of the test that another account may write, as a program folder open to all.
constexpr mode_t kOpenToAll = 01777;

// One of the ways the program touches a path beneath its folder; `relative`
// is the path. Empty when it was done, else the failure.
QString act(const FolderRoot& root, const QString& operation, const QString& relative) {
    QString failure;
    if (operation == "open to append") {
        if (!root.openFile(relative, O_WRONLY | O_APPEND | O_CREAT, &failure))
            return failure;
    } else if (operation == "empty") {
        if (!root.openFile(relative, O_WRONLY | O_TRUNC, &failure))
            return failure;
    } else if (operation == "put whole") {
        if (!root.writeWhole(relative, "the program's new file\r\n", &failure))
            return failure;
    } else if (operation == "make folders") {
        if (!root.makePath(relative, &failure).isValid())
            return failure;
    } else if (operation == "remove") {
        if (!root.remove(relative, &failure))
            return failure;
    } else if (operation == "remove a tree") {
        const FolderRoot::Removal removal = root.removeTree(relative);
        if (!removal.removed && !removal.gone)
            return removal.problem;
    } else {
        return "no such operation";
    }
    return QString();
}

// Takes openat2 away from a child process, as a filter of a sandbox does: the
// kernel answers it with `error`.
bool forbidOpenat2(int error) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {};
    program.len = sizeof filter / sizeof filter[0];
    program.filter = filter;
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

// The one way to touch a folder other accounts may write: from the anchor's
// descriptor, no link followed at any step, nothing but a regular file used as a
// file, nothing waited on, and every refusal one line naming the path and its mend.
class FolderRootTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { FolderRoot::useStepByStep(false); }

    // A link put in a folder on the way, by another account of a folder open to
    // all, is never followed by any operation, whichever way the path is resolved:
    // the operation fails naming the link, and the folder it names is untouched.
    void aLinkOnTheWayIsNeverFollowed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("stepByStep");
        for (const char* kind : {"link to a folder", "link to a file"})
            for (const char* operation :
                 {"open to append", "empty", "put whole", "make folders", "remove", "remove a tree"})
                for (bool stepByStep : {false, true})
                    QTest::addRow("%s, %s%s", kind, operation, stepByStep ? ", one step at a time" : "")
                        << QString(kind) << QString(operation) << stepByStep;
    }
    void aLinkOnTheWayIsNeverFollowed() {
        QFETCH(QString, kind);
        QFETCH(QString, operation);
        QFETCH(bool, stepByStep);
        const support::OtherAccount::SharedFolder program(kOpenToAll);
        const support::StandInProgramFolder standIn(program.path());
        const support::PlantedPaths planted;
        QVERIFY2(program.problem().isEmpty() || ::geteuid() != 0, qPrintable(program.problem()));
        QVERIFY2(planted.problem().isEmpty(), qPrintable(planted.problem()));
        QVERIFY(QDir(program.path()).mkdir("logs"));
        ::chmod(QFile::encodeName(program.filePath("logs")).constData(), kOpenToAll);
        QCOMPARE(planted.plant(kind, program.filePath("logs/way")), QString());
        // The victim's own file under the name the operation takes.
        QVERIFY(support::putFile(planted.victimFolder() + "/target", "the victim's\n", 0666));
        const QByteArray before = planted.victimDigest();
        FolderRoot::useStepByStep(stepByStep);

        const FolderRoot root = FolderRoot::open(program.path());
        QVERIFY(root.isValid());
        const QString failure = act(root, operation, "logs/way/target");
        QCOMPARE(support::withWho(failure), program.filePath("logs/way") +
                                                " is a symbolic link; the program never follows one there: <who> "
                                                "removes the link (rm '" +
                                                program.filePath("logs/way") + "')");
        QCOMPARE(planted.victimDigest(), before);
        QCOMPARE(support::fileContents(planted.victimFolder() + "/target"), QByteArray("the victim's\n"));
    }

    // What another account put at the file's own place: a link, a second name,
    // a named pipe, a folder. Nothing is ever written through it or waited on;
    // a file put in place whole replaces a link or a second name (the name only),
    // a removal takes a link itself; the rest is refused, naming the path.
    void whatStandsAtTheFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("outcome"); // "" done; else the failure, "@" the path
        const QString link =
            "@ is a symbolic link; the program never follows one there: <who> removes the link (rm '@')";
        const QString second = "@ has another name (2 links to it); the program never writes a file that has one: "
                               "<who> removes it (rm '@')";
        const QString pipe = "@ is a named pipe, not a regular file: <who> removes it (rm '@')";
        const QString folder = "@ is a folder, not a regular file: <who> removes it (rm -r '@')";
        QTest::newRow("link to a file, opened to append") << "link to a file"
                                                          << "open to append" << link;
        QTest::newRow("link to a folder, opened to append") << "link to a folder"
                                                            << "open to append" << link;
        QTest::newRow("hard link, opened to append") << "hard link"
                                                     << "open to append" << second;
        QTest::newRow("named pipe, opened to append") << "named pipe"
                                                      << "open to append" << pipe;
        QTest::newRow("folder, opened to append") << "folder"
                                                  << "open to append" << folder;
        QTest::newRow("link to a file, emptied") << "link to a file"
                                                 << "empty" << link;
        QTest::newRow("hard link, emptied") << "hard link"
                                            << "empty" << second;
        QTest::newRow("named pipe, emptied") << "named pipe"
                                             << "empty" << pipe;
        QTest::newRow("link to a file, put whole: the link replaced") << "link to a file"
                                                                      << "put whole"
                                                                      << "";
        QTest::newRow("link to a folder, put whole: the link replaced") << "link to a folder"
                                                                        << "put whole"
                                                                        << "";
        QTest::newRow("hard link, put whole: the name replaced") << "hard link"
                                                                 << "put whole"
                                                                 << "";
        QTest::newRow("named pipe, put whole") << "named pipe"
                                               << "put whole" << pipe;
        QTest::newRow("folder, put whole") << "folder"
                                           << "put whole" << folder;
        QTest::newRow("link to a folder, removed itself") << "link to a folder"
                                                          << "remove"
                                                          << "";
        QTest::newRow("hard link, its name removed") << "hard link"
                                                     << "remove"
                                                     << "";
        QTest::newRow("folder, removed as a file") << "folder"
                                                   << "remove"
                                                   << "@ is a folder: <who> removes it (rm -r '@')";
        QTest::newRow("link to a folder, removed as a tree") << "link to a folder"
                                                             << "remove a tree" << link;
        QTest::newRow("link to a folder, made a folder") << "link to a folder"
                                                         << "make folders" << link;
    }
    void whatStandsAtTheFile() {
        QFETCH(QString, kind);
        QFETCH(QString, operation);
        QFETCH(QString, outcome);
        const support::OtherAccount::SharedFolder program(kOpenToAll);
        const support::StandInProgramFolder standIn(program.path());
        const support::PlantedPaths planted;
        QVERIFY2(planted.problem().isEmpty(), qPrintable(planted.problem()));
        const QString target = program.filePath("logs.txt");
        QCOMPARE(planted.plant(kind, target), QString());
        const QByteArray before = planted.victimDigest();

        const FolderRoot root = FolderRoot::open(program.path());
        QElapsedTimer clock;
        clock.start();
        const QString failure = act(root, operation, "logs.txt");
        // A named pipe is never waited on.
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(support::withWho(failure), QString(outcome).replace("@", target));
        QCOMPARE(planted.victimDigest(), before);
        struct stat seen {};
        if (outcome.isEmpty() && operation == "put whole") {
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &seen), 0);
            QVERIFY(S_ISREG(seen.st_mode) && seen.st_nlink == 1);
            QCOMPARE(support::fileContents(target), QByteArray("the program's new file\r\n"));
        }
        if (outcome.isEmpty() && operation == "remove")
            QVERIFY(::lstat(QFile::encodeName(target).constData(), &seen) != 0);
    }

    // A device node is refused before it is opened at all.
    void aDeviceNodeIsNeverOpened() {
        QTemporaryDir dir;
        const QString problem = support::makeFullDeviceNode(dir.filePath("node"));
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        QString failure;
        QVERIFY(!FolderRoot::open(dir.path()).openFile("node", O_WRONLY | O_APPEND, &failure));
        QCOMPARE(support::withWho(failure), dir.filePath("node") +
                                                " is a device node, not a regular file: <who> "
                                                "removes it (rm '" +
                                                dir.filePath("node") + "')");
    }

    // A run of root writes in place only what root or the folder's owner owns:
    // another account's file there may stand for anything.
    void theOwnersARunOfRootWrites_data() {
        QTest::addColumn<uid_t>("folderOwner");
        QTest::addColumn<uid_t>("fileOwner");
        QTest::addColumn<bool>("written");
        QTest::newRow("root's file in root's folder") << uid_t(0) << uid_t(0) << true;
        QTest::newRow("the folder owner's file (a run under sudo)")
            << support::OtherAccount::kUid << support::OtherAccount::kUid << true;
        QTest::newRow("a third account's file in root's folder") << uid_t(0) << support::OtherAccount::kUid << false;
    }
    void theOwnersARunOfRootWrites() {
        QFETCH(uid_t, folderOwner);
        QFETCH(uid_t, fileOwner);
        QFETCH(bool, written);
        if (::geteuid() != 0)
            QSKIP("only a run of root meets files of other owners it may write");
        QTemporaryDir dir;
        QVERIFY(support::putFile(dir.filePath("log.txt"), "theirs\n", 0666));
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), folderOwner, folderOwner), 0);
        QCOMPARE(::chown(QFile::encodeName(dir.filePath("log.txt")).constData(), fileOwner, fileOwner), 0);
        QString failure;
        const bool opened = FolderRoot::open(dir.path()).openFile("log.txt", O_WRONLY | O_APPEND, &failure).isValid();
        QCOMPARE(opened, written);
        if (!written)
            QCOMPARE(failure, dir.filePath("log.txt") +
                                  " belongs to user nobody (65534), neither root nor the owner "
                                  "of its folder (user root (0)); a run as root never writes "
                                  "it: the name is taken by user nobody (65534), and no mend touches another "
                                  "account's name: name instead a path in a folder this account (user root (0)) "
                                  "may write");
    }

    // A kernel, or a sandbox's filter, without openat2: the path is walked one
    // step at a time, and a link on the way is refused all the same.
    void withoutOpenat2_data() {
        QTest::addColumn<int>("error");
        QTest::newRow("a kernel without it (ENOSYS)") << ENOSYS;
        QTest::newRow("a filter that forbids it (EPERM)") << EPERM;
    }
    void withoutOpenat2() {
        QFETCH(int, error);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(dir.path()).mkpath("logs"));
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath("linked")));
        const pid_t child = ::fork();
        if (child == 0) {
            if (!forbidOpenat2(error))
                ::_exit(10);
            const FolderRoot root = FolderRoot::open(dir.path());
            // Still done where nothing is in the way, refused where a link is.
            if (!root.openFile("logs/tessaline.log", O_WRONLY | O_CREAT | O_APPEND))
                ::_exit(11);
            QString failure;
            if (root.openFile("linked/tessaline.log", O_WRONLY | O_CREAT | O_APPEND, &failure) ||
                !support::withWho(failure).endsWith(" is a symbolic link; the program never follows one there: <who> "
                                                    "removes the link (rm '" +
                                                    dir.filePath("linked") + "')"))
                ::_exit(12);
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(QFile::exists(dir.filePath("logs/tessaline.log")));
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A tree is removed one descriptor at a time: a link in it goes itself, what
    // it names stays; a link at the tree's own place is refused.
    void aTreeIsRemovedNeverThroughALink() {
        QTemporaryDir dir;
        const support::PlantedPaths planted;
        QVERIFY(QDir(dir.path()).mkpath("tmp/update-Ab12Cd/deeper"));
        QVERIFY(support::putFile(dir.filePath("tmp/update-Ab12Cd/deeper/file"), "x", 0600));
        QVERIFY(QFile::link(planted.victimFolder(), dir.filePath("tmp/update-Ab12Cd/deeper/folder")));
        QVERIFY(QFile::link(planted.victimFile(), dir.filePath("tmp/update-Ab12Cd/file")));
        const QByteArray before = planted.victimDigest();
        const FolderRoot root = FolderRoot::open(dir.path());
        const FolderRoot::Removal removal = root.removeTree("tmp/update-Ab12Cd");
        QVERIFY2(removal.removed, qPrintable(removal.problem));
        QVERIFY(!QFileInfo::exists(dir.filePath("tmp/update-Ab12Cd")));
        QCOMPARE(planted.victimDigest(), before);
    }

    // A folder made anew, even in a folder open to all and under umask 000, lets
    // no other account put a name in it until its maker shares it; a name
    // already there is never taken for it.
    void aNewFolderIsClosedUntilShared() {
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
        const FolderRoot root = FolderRoot::open(dir.path());
        const mode_t umask = ::umask(0);
        QString failure;
        const FolderRoot made = root.makeNewFolder("fresh", &failure);
        ::umask(umask);
        QVERIFY2(made.isValid(), qPrintable(failure));
        struct stat seen {};
        QCOMPARE(::fstat(made.fd(), &seen), 0);
        QCOMPARE(seen.st_mode & (S_IWGRP | S_IWOTH), mode_t(0));
        QVERIFY(!root.makeNewFolder("fresh", &failure).isValid());
        QCOMPARE(errno, EEXIST);
    }

    // Paths that leave the anchor are no paths beneath it.
    void pathsLeavingTheAnchor() {
        QTemporaryDir dir;
        QString failure;
        const FolderRoot root = FolderRoot::open(dir.path());
        QVERIFY(!root.openFile("../escaped", O_WRONLY | O_CREAT, &failure));
        QCOMPARE(failure, "../escaped leads out of its folder " + dir.path());
        QVERIFY(!QFileInfo::exists(QFileInfo(dir.path()).path() + "/escaped"));
        QVERIFY(!root.openFile("/etc/escaped", O_WRONLY | O_CREAT, &failure));
    }

    // The anchor of a path: the program folder for what lies beneath it, so a
    // link in a folder below it counts; else the path's own folder as written,
    // links in it included (the user's choice).
    void anchors() {
        QTemporaryDir program;
        QTemporaryDir user;
        QVERIFY(QDir(user.path()).mkdir("out"));
        QVERIFY(QFile::link(user.filePath("out"), program.filePath("out")));
        QVERIFY(QFile::link(user.filePath("out"), user.filePath("written")));
        FolderRoot::setProgramFolder(program.path());
        const auto restore = qScopeGuard([] { FolderRoot::setProgramFolder(QString()); });
        QString name;
        QString failure;
        const FolderRoot beneath = FolderRoot::anchorOf(program.filePath("out/log.txt"), &name);
        QCOMPARE(beneath.path(), program.path());
        QCOMPARE(name, QString("out/log.txt"));
        QVERIFY(!beneath.openFile(name, O_WRONLY | O_CREAT, &failure));
        const FolderRoot chosen = FolderRoot::anchorOf(user.filePath("written/log.txt"), &name);
        QCOMPARE(name, QString("log.txt"));
        QVERIFY(chosen.openFile(name, O_WRONLY | O_CREAT).isValid());
        QVERIFY(QFile::exists(user.filePath("out/log.txt")));
    }
};

TS_TEST(FolderRootTest)
#include "tst_folder_root.moc"
