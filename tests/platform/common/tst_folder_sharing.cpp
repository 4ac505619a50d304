#include "FileLock.h"
#include "FileSnapshot.h"
#include "FolderRoot.h"
#include "FolderMend.h"
#include "FolderSharing.h"
#include "SharedSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "MendText.h"
#include "OtherAccount.h"
#include "RefusingFolder.h"
#include "ScratchFilesystem.h"
#include "StandInProgramFolder.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A group no account of the test machine belongs to: the folder's, that what
// is made there must take.
constexpr gid_t kFolderGroup = 65533;
// A user known to the system by number alone: a folder's owner.
constexpr uid_t kFolderOwner = 65533;

struct stat statOf(const QString& path) {
    struct stat seen {};
    ::lstat(QFile::encodeName(path).constData(), &seen);
    return seen;
}

QString groupName(gid_t gid) {
    const struct group* entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

// Each way the common library makes something in a folder: a folder, a file
// opened to write, a file put in place whole, a lock file (held by `lock`, for
// its file goes with it) and a copy.
QString makeEverything(const QString& folder, FileLock& lock) {
    QString failure;
    if (!FolderSharing::makePath(folder + "/made/inside", &failure))
        return failure;
    QFile opened(folder + "/opened");
    if (!FolderSharing::open(opened, QIODevice::WriteOnly | QIODevice::Append, &failure))
        return failure;
    opened.close();
    SharedSaveFile saved(folder + "/saved");
    if (!saved.open() || saved.file().write("whole") != 5 || !saved.commit())
        return saved.reason();
    lock.setFolderShared(true);
    if (lock.tryTake() != FileLock::Attempt::Taken)
        return lock.refusal();
    std::string why;
    if (!FileSnapshot::copy(QFile::encodeName(folder + "/saved").toStdString(),
                            QFile::encodeName(folder + "/copied").toStdString(), why))
        return QString::fromStdString(why);
    return QString();
}

const QStringList kFilesMade{"opened", "saved", "locked", "copied"};

} // namespace

// What a run makes in a folder other accounts may write serves all of them,
// whatever its umask: the group's or the others' rights where they may write
// the folder, never more than the folder gives, and the folder's group.
class FolderSharingTest : public QObject {
    Q_OBJECT

private slots:
    void madeForEveryAccountOfTheFolder_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("umask");
        QTest::addColumn<mode_t>("fileMode");
        QTest::addColumn<mode_t>("madeFolderMode");
        QTest::newRow("a folder of its owner alone: the umask's")
            << mode_t(0755) << mode_t(022) << mode_t(0644) << mode_t(0755);
        QTest::newRow("a group's folder, umask 022") << mode_t(02775) << mode_t(022) << mode_t(0664) << mode_t(02775);
        QTest::newRow("a group's folder, umask 077") << mode_t(02775) << mode_t(077) << mode_t(0660) << mode_t(02770);
        QTest::newRow("a group's folder without set-group-ID, umask 022")
            << mode_t(0775) << mode_t(022) << mode_t(0664) << mode_t(02775);
        // A folder made where every account may write is sticky: no account replaces another's file in it.
        QTest::newRow("open to every account, umask 022: sticky below")
            << mode_t(0777) << mode_t(022) << mode_t(0666) << mode_t(03777);
        QTest::newRow("sticky and open to every account, umask 077: sticky below")
            << mode_t(01777) << mode_t(077) << mode_t(0666) << mode_t(03777);
    }
    void madeForEveryAccountOfTheFolder() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, umask);
        QFETCH(mode_t, fileMode);
        QFETCH(mode_t, madeFolderMode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray name = QFile::encodeName(dir.path());
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(name.constData(), 0, kFolderGroup), 0);
        QCOMPARE(::chmod(name.constData(), folderMode), 0);
        const mode_t before = ::umask(umask);
        FileLock lock(dir.filePath("locked"));
        const QString failure = makeEverything(dir.path(), lock);
        ::umask(before);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const bool groupShared = folderMode & S_IWGRP;
        for (const QString& made : kFilesMade) {
            const struct stat seen = statOf(dir.filePath(made));
            QVERIFY2((seen.st_mode & 07777) == fileMode,
                     qPrintable(QString("%1: %2").arg(made).arg(seen.st_mode & 07777, 0, 8)));
            if (root)
                QCOMPARE(seen.st_gid, groupShared ? kFolderGroup : gid_t(0));
        }
        for (const char* made : {"made", "made/inside"}) {
            const struct stat seen = statOf(dir.filePath(made));
            QVERIFY2((seen.st_mode & 07777) == madeFolderMode,
                     qPrintable(QString("%1: %2").arg(made).arg(seen.st_mode & 07777, 0, 8)));
            if (root)
                QCOMPARE(seen.st_gid, groupShared ? kFolderGroup : gid_t(0));
        }
    }

    // A run under sudo in a folder of another owner: what it makes is theirs.
    void superuserHandsWhatItMakesToTheFolderOwner() {
        if (::geteuid() != 0)
            QSKIP("only the superuser makes files for another owner");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray name = QFile::encodeName(dir.path());
        QCOMPARE(::chown(name.constData(), support::OtherAccount::kUid, kFolderGroup), 0);
        QCOMPARE(::chmod(name.constData(), 0755), 0);
        const mode_t before = ::umask(022);
        FileLock lock(dir.filePath("locked"));
        const QString failure = makeEverything(dir.path(), lock);
        ::umask(before);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (const QString& made : kFilesMade + QStringList{"made", "made/inside"}) {
            const struct stat seen = statOf(dir.filePath(made));
            QVERIFY2(seen.st_uid == support::OtherAccount::kUid && seen.st_gid == kFolderGroup,
                     qPrintable(QString("%1: %2:%3").arg(made).arg(seen.st_uid).arg(seen.st_gid)));
        }
        QCOMPARE(statOf(dir.filePath("saved")).st_mode & 07777, mode_t(0644));
    }

    // A file with another name elsewhere was not made here by this run, whatever its
    // path: the superuser never hands it to the folder's owner.
    void superuserKeepsAFileLinkedFromElsewhere() {
        if (::geteuid() != 0)
            QSKIP("only the superuser makes files for another owner");
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QByteArray name = QFile::encodeName(dir.path());
        QCOMPARE(::chown(name.constData(), support::OtherAccount::kUid, kFolderGroup), 0);
        QVERIFY(support::putFile(elsewhere.filePath("root's"), "root's\n", 0600));
        QCOMPARE(::link(QFile::encodeName(elsewhere.filePath("root's")).constData(),
                        QFile::encodeName(dir.filePath("linked")).constData()),
                 0);
        const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int linked = ::open(QFile::encodeName(dir.filePath("linked")).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(folder >= 0 && linked >= 0);
        FolderSharing::adopt(linked, folder);
        ::close(linked);
        ::close(folder);
        const struct stat seen = statOf(elsewhere.filePath("root's"));
        QCOMPARE(seen.st_uid, uid_t(0));
        QCOMPARE(seen.st_mode & 07777, mode_t(0600));
    }

    // Another account's file is put in place whole by this one: replaced where
    // the folder allows, written over in place in a sticky folder, where the
    // other account keeps the file; a file this account may not write, or a disk
    // without room for the new bytes, leaves it as it was, with no file beside it.
    void anotherAccountsFileReplaced_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("leftMode");
        QTest::addColumn<int>("room"); // kilobytes of a small filesystem left free; 0: the disk
        QTest::addColumn<QString>("failure");
        QTest::newRow("a group's folder: replaced, this account's file now")
            << mode_t(02775) << mode_t(0664) << 0 << "";
        QTest::newRow("a sticky folder: written over in place, still the other account's")
            << mode_t(01777) << mode_t(0666) << 0 << "";
        QTest::newRow("a sticky folder, a file the other account alone may write: refused, naming the fix")
            << mode_t(01777) << mode_t(0644) << 0
            << "@file cannot be written by this account (user nobody (65534)): Permission denied; it belongs "
               "to user root (0). To let every account that shares its folder write it, root runs: chmod a+rw "
               "'@file'";
        QTest::newRow("a sticky folder without room for the new bytes: the file as it was")
            << mode_t(01777) << mode_t(0666) << 48 << "No space left on device";
    }
    void anotherAccountsFileReplaced() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, leftMode);
        QFETCH(int, room);
        QFETCH(QString, failure);
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        std::unique_ptr<support::FullFilesystem> small;
        std::unique_ptr<support::OtherAccount::SharedFolder> disk;
        QString folder;
        if (room > 0) {
            small = std::make_unique<support::FullFilesystem>(256, false);
            if (!small->problem().isEmpty())
                QSKIP(qPrintable(small->problem()));
            folder = small->folder();
            const QString admitted = support::OtherAccount::admit(folder, folderMode);
            if (!admitted.isEmpty())
                QSKIP(qPrintable(admitted));
        } else {
            disk = std::make_unique<support::OtherAccount::SharedFolder>(folderMode);
            if (!disk->problem().isEmpty())
                QSKIP(qPrintable(disk->problem()));
            folder = disk->path();
        }
        const support::StandInProgramFolder standIn(folder);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, support::OtherAccount::kGid), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        const QString file = folder + "/sorbenne.db";
        const QByteArray yesterday(8 * 1024, 'y');
        QVERIFY(support::putFile(file, yesterday, leftMode));
        if (small) {
            small->fill();
            QVERIFY(small->release(room));
        }

        const QByteArray today(40 * 1024, 't');
        support::OtherAccount::Child other;
        QCOMPARE(other.start([file, today](int up, int) {
            ::umask(022);
            SharedSaveFile saved(file);
            const bool done = saved.open() && saved.file().write(today) == today.size() && saved.commit();
            support::OtherAccount::tell(up, done ? QByteArray() : saved.reason().toUtf8());
            return 0;
        }),
                 QString());
        failure.replace("@file", file);
        const QString told = QString::fromUtf8(other.hear());
        QCOMPARE(other.finish(), 0);
        QVERIFY2(told.contains(failure) && told.isEmpty() == failure.isEmpty(), qPrintable(told));
        QCOMPARE(support::fileContents(file), failure.isEmpty() ? today : yesterday);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("sorbenne"), QStringList{"sorbenne.db"});
        const struct stat seen = statOf(file);
        if (failure.isEmpty() && !(folderMode & S_ISVTX)) {
            QCOMPARE(seen.st_uid, support::OtherAccount::kUid);
            QCOMPARE(seen.st_mode & 07777, leftMode);
        } else {
            QCOMPARE(seen.st_uid, uid_t(0));
            QCOMPARE(seen.st_mode & 07777, leftMode);
        }
    }

    // What keeps an account from a shared folder is named with the command that
    // mends it, for the folder's way of sharing: others, a group, or its owner alone.
    void refusalNamesTheFix_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<uid_t>("folderOwner");
        // "folder": logs/ of root's, 0755; "file": a file of root's, 0644; "own file": this account's, 0444
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("root's folder in a sticky folder")
            << mode_t(01777) << uid_t(0) << "folder"
            << "@dir/logs cannot be written by this account (user nobody (65534)): Permission denied; it belongs to "
               "user root (0). To let every account that shares its folder write it, root runs: chmod 1777 "
               "'@dir/logs'";
        QTest::newRow("root's file in a group's folder")
            << mode_t(02775) << uid_t(0) << "file"
            << "root runs: chgrp @group '@dir/logs' && chmod g+rw '@dir/logs'";
        QTest::newRow("root's file in this account's own folder, after a run under sudo")
            << mode_t(0755) << support::OtherAccount::kUid << "file"
            << "root runs: chown nobody '@dir/logs'";
        // Already this account's: handing it over again would mend nothing.
        QTest::newRow("this account's own file it may not write, in its own folder")
            << mode_t(0755) << support::OtherAccount::kUid << "own file"
            << "user nobody (65534) or root runs: chmod u+rw '@dir/logs'";
    }
    void refusalNamesTheFix() {
        QFETCH(mode_t, folderMode);
        QFETCH(uid_t, folderOwner);
        QFETCH(QString, left);
        QFETCH(QString, sentence);
        const support::OtherAccount::SharedFolder dir(folderMode);
        if (!dir.problem().isEmpty())
            QSKIP(qPrintable(dir.problem()));
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), folderOwner, support::OtherAccount::kGid), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), folderMode), 0);
        const QString logs = dir.filePath("logs");
        const support::StandInProgramFolder standIn(dir.path());
        if (left == "folder") {
            QVERIFY(QDir().mkdir(logs));
            QCOMPARE(::chmod(QFile::encodeName(logs).constData(), 0755), 0);
        } else if (left == "own file") {
            QVERIFY(support::putFile(logs, "its own\n", 0444));
            QCOMPARE(
                ::chown(QFile::encodeName(logs).constData(), support::OtherAccount::kUid, support::OtherAccount::kGid),
                0);
        } else {
            QVERIFY(support::putFile(logs, "root's\n", 0644));
        }
        const QString target = left == "folder" ? logs + "/tessaline.log" : logs;
        support::OtherAccount::Child other;
        QCOMPARE(other.start([target](int up, int) {
            QFile file(target);
            QString failure;
            const bool opened = FolderSharing::open(file, QIODevice::WriteOnly | QIODevice::Append, &failure);
            support::OtherAccount::tell(up, opened ? QByteArray("opened") : failure.toUtf8());
            return 0;
        }),
                 QString());
        const QString told = QString::fromUtf8(other.hear());
        QCOMPARE(other.finish(), 0);
        sentence.replace("@dir", dir.path());
        sentence.replace("@group", groupName(support::OtherAccount::kGid));
        QVERIFY2(told.contains(sentence), qPrintable(told));
    }

    // What the rights do not decide keeps an account from a folder of the
    // program folder whose rights would let it in: an access control list, with
    // or without rights that let it in once the list is gone, or the immutable
    // flag. The line names it, and its commands, run as printed by root, whom
    // they name, let the account write there; none is a change of rights alone,
    // which would leave the list or the flag in place.
    void aMendLiftsWhatTheRightsDoNotDecide_data() {
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<mode_t>("logsMode");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("an access control list on a folder open to all")
            << "listed" << mode_t(01777)
            << "@logs cannot be written by this account (user nobody (65534)): Permission denied; it belongs to "
               "user root (0), whose access control list on it refuses this account. To let every account that "
               "shares its folder write it, root runs: setfacl -b '@logs'";
        QTest::newRow("an access control list on a folder its owner alone writes")
            << "listed" << mode_t(0755)
            << "@logs cannot be written by this account (user nobody (65534)): Permission denied; it belongs to "
               "user root (0), whose access control list on it refuses this account. To let every account that "
               "shares its folder write it, root runs: setfacl -b '@logs' && chmod 1777 '@logs'";
        QTest::newRow("the immutable flag on a folder open to all")
            << "immutable" << mode_t(01777)
            << "@logs cannot be written by this account (user nobody (65534)): Operation not permitted; it belongs "
               "to user root (0); it is immutable: root runs: chattr -i '@logs'";
    }
    void aMendLiftsWhatTheRightsDoNotDecide() {
        QFETCH(QString, refusing);
        QFETCH(mode_t, logsMode);
        QFETCH(QString, sentence);
        const support::OtherAccount::SharedFolder dir(01777);
        if (!dir.problem().isEmpty())
            QSKIP(qPrintable(dir.problem()));
        const QString logs = dir.filePath("logs");
        const support::StandInProgramFolder standIn(dir.path());
        QVERIFY(QDir().mkdir(logs));
        QCOMPARE(::chmod(QFile::encodeName(logs).constData(), logsMode), 0);
        std::unique_ptr<support::ImmutableFolder> immutable;
        if (refusing == "listed") {
            const QString listed = support::refuseByAcl(logs, support::OtherAccount::kUid);
            if (!listed.isEmpty())
                QSKIP(qPrintable(listed));
            if (QStandardPaths::findExecutable("setfacl").isEmpty())
                QSKIP("setfacl is missing (the Debian package acl, which scripts/setup installs)");
        } else {
            immutable = std::make_unique<support::ImmutableFolder>(logs);
            if (!immutable->problem().isEmpty())
                QSKIP(qPrintable(immutable->problem()));
        }
        const QString target = logs + "/tessaline.log";
        const auto openAsOther = [&target]() {
            support::OtherAccount::Child other;
            other.start([target](int up, int) {
                QFile file(target);
                QString failure;
                const bool opened = FolderSharing::open(file, QIODevice::WriteOnly | QIODevice::Append, &failure);
                support::OtherAccount::tell(up, opened ? QByteArray("opened") : failure.toUtf8());
                return 0;
            });
            const QString told = QString::fromUtf8(other.hear());
            other.finish();
            return told;
        };
        const QString told = openAsOther();
        sentence.replace("@logs", logs);
        QVERIFY2(told.contains(sentence), qPrintable(told));
        const QStringList commands = support::commandsIn(told);
        QVERIFY2(!commands.isEmpty(), qPrintable(told));
        for (const QString& command : commands) {
            QCOMPARE(support::whoRuns(told, command).endsWith("root"), true);
            QProcess shell;
            shell.setProcessChannelMode(QProcess::MergedChannels);
            shell.start("sh", {"-c", command});
            QVERIFY(shell.waitForFinished(10000));
            QVERIFY2(shell.exitCode() == 0, qPrintable(command + ": " + QString::fromLocal8Bit(shell.readAll())));
        }
        QCOMPARE(openAsOther(), QString("opened"));
    }

    // What another account put at a name the program writes is named with who
    // may remove it there and the command: only those the folder lets remove it
    // (in a sticky folder the thing's owner, the folder's owner and root), the
    // path quoted for a shell, "rm -r" for a folder, the link itself for a link.
    void takenNameNamesWhoRemovesIt_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<uid_t>("folderOwner");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sentence"); // "@": the path as quoted
        const QString other = "user nobody (65534)";
        const QString owner = "user " + FolderSharing::accountName(kFolderOwner);
        QTest::newRow("another account's pipe in root's sticky folder")
            << mode_t(01777) << uid_t(0) << "pipe"
            << "tessaline.lock" << other + " or root removes it (rm @)";
        QTest::newRow("another account's pipe in a user's sticky folder")
            << mode_t(01777) << kFolderOwner << "pipe"
            << "tessaline.lock" << other + ", " + owner + " or root removes it (rm @)";
        QTest::newRow("another account's link: the link goes")
            << mode_t(01777) << kFolderOwner << "link"
            << "log.txt" << other + ", " + owner + " or root removes the link (rm @)";
        QTest::newRow("another account's empty folder in a user's sticky folder")
            << mode_t(01777) << kFolderOwner << "folder"
            << "sorbenne.db" << other + ", " + owner + " or root removes it (rm -r @)";
        QTest::newRow("another account's folder holding a file: its owner or root")
            << mode_t(01777) << kFolderOwner << "full folder"
            << "sorbenne.db" << other + " or root removes it (rm -r @)";
        QTest::newRow("a pipe in a folder open to all, not sticky") << mode_t(0777) << kFolderOwner << "pipe"
                                                                    << "tessaline.log"
                                                                    << "any account removes it (rm @)";
        QTest::newRow("a pipe in a folder its owner alone writes")
            << mode_t(0755) << kFolderOwner << "pipe"
            << "tessaline.lock" << owner + " or root removes it (rm @)";
        // Any member of the group may remove it, its maker among them.
        QTest::newRow("a pipe in a group's folder, its maker in the group")
            << mode_t(02775) << kFolderOwner << "pipe"
            << "tessaline.lock"
            << owner + ", any member of group " + groupName(support::OtherAccount::kGid) + " or root removes it (rm @)";
        QTest::newRow("a name with a quote") << mode_t(01777) << uid_t(0) << "pipe"
                                             << "it's" << other + " or root removes it (rm @)";
    }
    void takenNameNamesWhoRemovesIt() {
        QFETCH(mode_t, folderMode);
        QFETCH(uid_t, folderOwner);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        // The other account's own group is the group's folder's.
        const QByteArray folder = QFile::encodeName(dir.path());
        QCOMPARE(::chown(folder.constData(), folderOwner, support::OtherAccount::kGid), 0);
        QCOMPARE(::chmod(folder.constData(), 01777), 0);
        const QString path = dir.filePath(name);
        QCOMPARE(support::OtherAccount::put(support::OtherAccount::kUid, kind, path, elsewhere.path()), QString());
        QCOMPARE(::chmod(folder.constData(), folderMode), 0);
        const support::StandInProgramFolder standIn(dir.path());
        QString failure;
        QVERIFY(!FolderRoot::open(dir.path()).openFile(name, O_WRONLY | O_APPEND | O_CREAT, &failure));
        const QString quoted = "'" + QString(path).replace("'", "'\\''") + "'";
        sentence.replace("@", quoted);
        QVERIFY2(failure.startsWith(path + " is ") && failure.endsWith(": " + sentence), qPrintable(failure));
    }

    // The mend given when another account's link keeps this account from a
    // file is never one that acts through the link: the link goes. Run as root,
    // the command leaves the file the link names as it was.
    void aLinksMendRemovesTheLink() {
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        QTemporaryDir dir;
        QTemporaryDir others;
        QVERIFY(dir.isValid() && others.isValid());
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(others.path()).constData(), 0755), 0);
        const QString own = others.filePath("own.txt");
        QVERIFY(support::putFile(own, "the other account's own\n", 0600));
        QCOMPARE(::chown(QFile::encodeName(own).constData(), support::OtherAccount::kUid, support::OtherAccount::kGid),
                 0);
        const QString link = dir.filePath("log.txt");
        QCOMPARE(support::OtherAccount::put(support::OtherAccount::kUid, "link", link, own), QString());
        const support::StandInProgramFolder standIn(dir.path());

        const QString said = FolderMend::unwritable(link, EPERM);
        QVERIFY2(said.startsWith(link + " is a symbolic link; ") && !said.contains("chmod") &&
                     !said.contains("chown") &&
                     said.endsWith("user nobody (65534) or root removes the link (rm '" + link + "')"),
                 qPrintable(said));
        const int from = said.lastIndexOf("(rm ");
        const QString command = said.mid(from + 1, said.size() - from - 2);
        QProcess shell;
        shell.start("sh", {"-c", command});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(statOf(own).st_mode & 07777, mode_t(0600));
        QCOMPARE(support::fileContents(own), QByteArray("the other account's own\n"));
    }
};

TS_TEST(FolderSharingTest)
#include "tst_folder_sharing.moc"
