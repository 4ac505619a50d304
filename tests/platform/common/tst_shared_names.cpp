// What the installer makes at the top of a program folder other accounts may
// write, so that no other account takes a name the program shares there first;
// how a run keeps those names once it is done with them; and how a name taken
// anyway is named: who may remove it there, and the command; and who installs
// there at all.

#include "FolderRoot.h"
#include "FolderMend.h"
#include "FolderSharing.h"
#include "InstalledFolders.h"
#include "SharedNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "TestFiles.h"
#include "StandInProgramFolder.h"
#include "TestRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A second user, known to the system by number alone: a folder's owner.
constexpr uid_t kFolderOwner = 65533;
constexpr gid_t kFolderGroup = 65533;

struct stat statOf(const QString& path) {
    struct stat seen {};
    ::lstat(QFile::encodeName(path).constData(), &seen);
    return seen;
}

QString modeOf(const QString& path) {
    return QString::number(statOf(path).st_mode & 07777, 8);
}

// `folder` handed to `owner` with `mode`.
bool handOver(const QString& folder, uid_t owner, gid_t group, mode_t mode) {
    const QByteArray name = QFile::encodeName(folder);
    return ::chown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

QString user(uid_t uid) {
    return uid == 0 ? QStringLiteral("root") : QStringLiteral("user ") + FolderSharing::accountName(uid);
}

} // namespace

class SharedNamesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
    }

    // Each name the program shares is made for the folder's owner by the
    // folder's sharing rule: a file every account of the folder may write, a
    // folder of theirs that is sticky where the folder is open to all; a folder
    // of its owner alone gets none.
    void madeForTheFoldersOwner_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<mode_t>("fileMode"); // 0: none made
        QTest::addColumn<mode_t>("madeFolderMode");
        QTest::newRow("root's folder open to all") << mode_t(01777) << uid_t(0) << mode_t(0666) << mode_t(03777);
        QTest::newRow("a user's folder open to all, installed by root")
            << mode_t(01777) << kFolderOwner << mode_t(0666) << mode_t(03777);
        QTest::newRow("a folder open to all without the sticky bit")
            << mode_t(0777) << kFolderOwner << mode_t(0666) << mode_t(03777);
        QTest::newRow("a group's folder") << mode_t(02775) << kFolderOwner << mode_t(0664) << mode_t(02775);
        QTest::newRow("a folder of its owner alone: nothing made")
            << mode_t(0755) << kFolderOwner << mode_t(0) << mode_t(0);
    }
    void madeForTheFoldersOwner() {
        QFETCH(mode_t, folderMode);
        QFETCH(uid_t, owner);
        QFETCH(mode_t, fileMode);
        QFETCH(mode_t, madeFolderMode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(handOver(dir.path(), owner, kFolderGroup, folderMode));
        const mode_t before = ::umask(077);
        const QStringList lines = SharedNames::make(FolderRoot::open(dir.path()));
        ::umask(before);
        const QList<SharedNames::Name> names = SharedNames::of(FolderRoot::open(dir.path()));
        QVERIFY(!names.isEmpty());
        for (const SharedNames::Name& name : names) {
            const QString path = dir.filePath(name.path);
            const struct stat seen = statOf(path);
            if (fileMode == 0) {
                QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
                continue;
            }
            QVERIFY2(name.folder ? S_ISDIR(seen.st_mode) : S_ISREG(seen.st_mode) && seen.st_size == 0,
                     qPrintable(path));
            QCOMPARE(seen.st_uid, owner);
            QCOMPARE(seen.st_mode & 07777, name.folder ? madeFolderMode : fileMode);
            if (folderMode & S_IWGRP)
                QCOMPARE(seen.st_gid, kFolderGroup);
            QVERIFY2(lines.filter("Made: " + path + " (").size() == 1, qPrintable(lines.join('\n')));
        }
        if (fileMode == 0)
            QCOMPARE(lines, QStringList());
    }

    // The fixed names, and the default status file tessaline.ini names when it
    // is a plain name at the folder's top.
    void theDefaultStatusFile_data() {
        QTest::addColumn<QByteArray>("settings"); // "<none>": no tessaline.ini
        QTest::addColumn<QString>("made");        // empty: none
        QTest::newRow("no tessaline.ini") << QByteArray("<none>") << "log.txt";
        QTest::newRow("the installed one")
            << QByteArray("[General]\nconfig_path=/script.txt\ndeploy_path=/log.txt\n") << "log.txt";
        QTest::newRow("another name") << QByteArray("deploy_path=/status.txt\n") << "status.txt";
        QTest::newRow("in a folder beneath") << QByteArray("deploy_path=/out/status.txt\n") << "";
        QTest::newRow("glued to the folder's name") << QByteArray("deploy_path=status.txt\n") << "";
    }
    void theDefaultStatusFile() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, made);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (settings != "<none>")
            QVERIFY(support::putFile(dir.filePath("tessaline.ini"), settings, 0644));
        QCOMPARE(SharedNames::defaultStatusFile(FolderRoot::open(dir.path())), made);
        QStringList names;
        for (const SharedNames::Name& name : SharedNames::of(FolderRoot::open(dir.path())))
            names << name.path;
        QCOMPARE(names.contains(made), !made.isEmpty());
        QCOMPARE(names.size(), SharedNames::fixed().size() + (made.isEmpty() ? 0 : 1));
    }

    // Installing again keeps what is there: a file with its content, and what an
    // older version made of the folder owner's gets the rule's rights (a logs/
    // open to all without the sticky bit is made sticky). Another account's, or
    // something else at a name, is left as it is and named with who removes it.
    void installingAgain_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>(
            "left"); // what is there: "owner's file", "owner's open folder", "pipe", "file", "folder"
        QTest::addColumn<QString>("mode"); // what it has after
        QTest::addColumn<QString>("line"); // the installer's line about it, "@" its path; empty: none
        QTest::newRow("the owner's file, its content kept") << "sorbenne.db"
                                                            << "owner's file"
                                                            << "666"
                                                            << "Shared: @ (mode 0666, " + user(kFolderOwner) + ")";
        QTest::newRow("a logs/ open to all without the sticky bit")
            << "logs"
            << "owner's open folder"
            << "3777"
            << "Shared: @ (mode 3777, " + user(kFolderOwner) + ")";
        QTest::newRow("a named pipe at the lock")
            << "tessaline.lock"
            << "pipe"
            << "666"
            << "@ is a named pipe, not a regular file: " + user(support::OtherAccount::kUid) + ", " +
                   user(kFolderOwner) + " or root removes it (rm '@'); install again once it is gone";
        QTest::newRow("another account's file at the database's copy")
            << "sorbenne.db"
            << "file"
            << "644"
            << "@ belongs to user nobody (65534), not to the folder's owner, and may be taken away and replaced by "
               "that "
               "account at any time: user nobody (65534), " +
                   user(kFolderOwner) + " or root removes it (rm '@'); install again once it is gone";
        QTest::newRow("another account's folder holding a file at the backups")
            << "backup"
            << "full folder"
            << "755"
            << "@ belongs to user nobody (65534), not to the folder's owner, and may be taken away and replaced by "
               "that "
               "account at any time: user nobody (65534) or root removes it (rm -r '@'); install again once it is gone";
    }
    void installingAgain() {
        QFETCH(QString, name);
        QFETCH(QString, left);
        QFETCH(QString, mode);
        QFETCH(QString, line);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(handOver(dir.path(), 0, 0, 01777));
        const QString path = dir.filePath(name);
        if (left == "owner's file") {
            QVERIFY(support::putFile(path, "yesterday's\n", 0644));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kFolderOwner, kFolderGroup), 0);
        } else if (left == "owner's open folder") {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(handOver(path, kFolderOwner, kFolderGroup, 02777));
        } else {
            QCOMPARE(support::OtherAccount::put(support::OtherAccount::kUid, left, path), QString());
        }
        QVERIFY(handOver(dir.path(), kFolderOwner, kFolderGroup, 01777));
        // As the installer runs it, for the program folder it installs.
        const support::StandInProgramFolder standIn(dir.path());
        const QStringList lines = SharedNames::make(FolderRoot::open(dir.path()));
        QCOMPARE(modeOf(path), mode);
        if (left == "owner's file")
            QCOMPARE(support::fileContents(path), QByteArray("yesterday's\n"));
        if (left == "pipe")
            QVERIFY(S_ISFIFO(statOf(path).st_mode));
        line.replace("@", path);
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
        // The rest is made all the same.
        QVERIFY(QFileInfo(dir.filePath("tessaline.lock.status")).isFile());
    }

    // Only the folder's owner or root makes the names: another account's would
    // be that account's to take.
    void anotherAccountMakesNone() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(handOver(dir.path(), 0, 0, 01777));
        support::OtherAccount::Child other;
        const QString folder = dir.path();
        QCOMPARE(other.start([folder](int up, int) {
            support::OtherAccount::tell(up, SharedNames::make(FolderRoot::open(folder)).join('|').toUtf8());
            return 0;
        }),
                 QString());
        const QString said = QString::fromUtf8(other.hear());
        QCOMPARE(other.finish(), 0);
        QCOMPARE(said, QString("None of the names the program shares in %1 made: only root makes them for every "
                               "account")
                           .arg(folder));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Who installs where every other account's run takes what it makes: root
    // and the folder's owner anywhere, a member of a group's folder's group
    // there (the group updates the program); any other account makes nothing.
    void whoInstalls_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<gid_t>("installerGroup");
        QTest::addColumn<bool>("installs");
        QTest::newRow("a member of a group's folder's group") << mode_t(02775) << kFolderGroup << true;
        QTest::newRow("another account, in a group's folder") << mode_t(02775) << gid_t(65534) << false;
        QTest::newRow("another account, in a folder open to all") << mode_t(01777) << gid_t(65534) << false;
    }
    void whoInstalls() {
        QFETCH(mode_t, folderMode);
        QFETCH(gid_t, installerGroup);
        QFETCH(bool, installs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(handOver(dir.path(), 0, kFolderGroup, folderMode));
        const QString folder = dir.path();
        support::OtherAccount::Child other;
        QCOMPARE(other.start(
                     [folder](int up, int) {
                         QStringList lines;
                         const bool done = InstalledFolders::prepare(FolderRoot::open(folder), &lines);
                         support::OtherAccount::tell(up, (done ? "done|" : "refused|") + lines.join('|').toUtf8());
                         return 0;
                     },
                     support::OtherAccount::kUid, installerGroup),
                 QString());
        const QString said = QString::fromUtf8(other.hear());
        QCOMPARE(other.finish(), 0);
        if (!installs) {
            QCOMPARE(said, "refused|Nothing installed in " + folder + ": this account (" +
                               user(support::OtherAccount::kUid) +
                               ") is neither root nor its owner, and what it made there (the library folder, "
                               "platform-tools/, tessaline.ini) would be its own, which every other account's run "
                               "refuses; only root installs there");
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        QCOMPARE(said, QString("done|"));
        for (const char* name : {"lib", "platform-tools"}) {
            const struct stat made = statOf(dir.filePath(name));
            QCOMPARE(made.st_mode & 07777, mode_t(02775));
            QCOMPARE(made.st_gid, kFolderGroup);
        }
    }

    // A run done with a name the installer made empties it, never removes it
    // (the lock's record, the discovery token); elsewhere what the run is done
    // with goes, as before.
    void aRunKeepsTheInstallersNames_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<uid_t>("fileOwner");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the folder owner's, in a folder open to all") << mode_t(01777) << kFolderOwner << true;
        QTest::newRow("the folder owner's, in a group's folder") << mode_t(02775) << kFolderOwner << true;
        QTest::newRow("the folder owner's, in a folder of its owner alone") << mode_t(0755) << kFolderOwner << false;
        QTest::newRow("root's, in a folder open to all of another owner") << mode_t(01777) << uid_t(0) << false;
    }
    void aRunKeepsTheInstallersNames() {
        QFETCH(mode_t, folderMode);
        QFETCH(uid_t, fileOwner);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"record", "token"}) {
            QVERIFY(support::putFile(dir.filePath(name), "yesterday's\n", 0666));
            QCOMPARE(::chown(QFile::encodeName(dir.filePath(name)).constData(), fileOwner, kFolderGroup), 0);
        }
        QVERIFY(handOver(dir.path(), kFolderOwner, kFolderGroup, folderMode));
        const FolderRoot root = FolderRoot::open(dir.path());
        QVERIFY(root.discard("record"));
        QVERIFY(root.discard("token"));
        for (const char* name : {"record", "token"}) {
            const QString path = dir.filePath(name);
            QVERIFY2(QFileInfo::exists(path) == kept, name);
            if (kept) {
                QCOMPARE(support::fileContents(path), QByteArray());
                QCOMPARE(statOf(path).st_uid, fileOwner);
                QCOMPARE(statOf(path).st_mode & 07777, mode_t(0666));
            }
        }
    }

    // A folder open to all without the sticky bit is made sticky by its owner or root.
    void whoMakesItSticky_data() {
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<QString>("who");
        QTest::newRow("a user's") << kFolderOwner << user(kFolderOwner) + " or root";
        QTest::newRow("root's") << uid_t(0) << "root";
    }
    void whoMakesItSticky() {
        QFETCH(uid_t, owner);
        QFETCH(QString, who);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The owner reaches its folder: one it may not reach it is never named to mend.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString logs = dir.filePath("it's logs");
        QVERIFY(QDir().mkdir(logs));
        QVERIFY(handOver(logs, owner, owner, 0777));
        const support::StandInProgramFolder standIn(dir.path());
        QCOMPARE(FolderMend::sticky(logs), who + " runs: chmod +t " + FolderSharing::quoted(logs));
    }
};

TS_TEST(SharedNamesTest)
#include "tst_shared_names.moc"
