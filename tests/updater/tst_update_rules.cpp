/*
 * Tests each rule of an update run on its own, on the real file system. The rules cover how a
 * start folder is recognised as a hand-over run, how the hand-over folder's record of the program
 * folder is checked, and what the start clean-up restores, removes and reports. They also cover
 * clean-ups that walk folders without following links, which program files the hand-over may
 * start, which package entry names are accepted, and how the download address, server answer,
 * version field, missing settings, updater lock and redirect origin are judged. Rows that need a
 * file of another account chown it to OtherAccount::kUid and skip unless the test runs as root.
 */
#include "FolderRoot.h"
#include "FolderSharing.h"
#include "HandOverFolder.h"
#include "PackageInstaller.h"
#include "SelfUpdateController.h"
#include "SelfUpdateOptions.h"
#include "StartCleanup.h"
#include "UpdaterLock.h"
#include "UrlOrigin.h"

#include "UpdaterFixture.h"

#include <QCoreApplication>
#include <QtTest>

#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace updater_test;

// The rules an update run follows, each on its own: which start is which run,
// the clean-up, the names a package may hold, the download address, the version field.
class UpdateRulesTest : public QObject {
    Q_OBJECT

private slots:
    // isUpdateRun is judged from the path alone. A last component with the hand-over prefix and a
    // random ending counts wherever it sits. A bare prefix, a deeper path, a work-folder prefix,
    // an earlier version's update folder or a plain folder do not count.
    void whichRun_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("updateRun");
        QTest::newRow("a hand-over folder") << "/tmp/tessaline-update-Ab12Cd" << true;
        QTest::newRow("in another temporary folder") << "/home/ann/tmp/tessaline-update-Ab12Cd" << true;
        QTest::newRow("no random ending") << "/tmp/tessaline-update-" << false;
        QTest::newRow("a hand-over name above") << "/tmp/tessaline-update-Ab12Cd/prog" << false;
        QTest::newRow("a wired command's work folder") << "/tmp/tessaline-work-Ab12Cd" << false;
        QTest::newRow("an earlier version's, in tmp") << "/srv/prog/tmp/update-Ab12Cd" << false;
        QTest::newRow("program folder") << "/srv/prog" << false;
        QTest::newRow("beneath a tmp") << "/tmp/prog" << false;
    }
    void whichRun() {
        QFETCH(QString, folder);
        QFETCH(bool, updateRun);
        QCOMPARE(StartCleanup::isUpdateRun(folder), updateRun);
    }

    // The update run works on the program folder its hand-over folder records,
    // once the record is one this account alone wrote in a folder of its alone.
    void theRecordOfTheProgramFolder_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal"); // empty: the program folder is found
        QTest::newRow("as the hand-over made it") << ""
                                                  << "";
        QTest::newRow("no record") << "no record"
                                   << "/program-folder: No such file or directory";
        QTest::newRow("a folder others may enter") << "folder 0755"
                                                   << " is not a folder of this account alone: it hands nothing over";
        QTest::newRow("a record others may write") << "record 0622"
                                                   << "/program-folder is not a record this account alone wrote";
        QTest::newRow("a record with a second name") << "record linked"
                                                     << "/program-folder is not a record this account alone wrote";
        QTest::newRow("a record of a relative path") << "relative"
                                                     << "/program-folder names no program folder";
        QTest::newRow("another account's record") << "record of another account"
                                                  << "/program-folder is not a record this account alone wrote";
    }
    void theRecordOfTheProgramFolder() {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // Only the row that chowns the record needs root, so only that row skips for other
        // accounts.
        if (change == "record of another account" && ::geteuid() != 0)
            QSKIP("only root makes a file of another account");
        QTemporaryDir program;
        QString failure;
        // make creates the hand-over folder in the system temporary folder and writes a record
        // naming the program folder; if it cannot, failure receives the reason.
        RunFolder made = HandOverFolder::make(FolderRoot::open(program.path()), &failure);
        QVERIFY2(made.isValid(), qPrintable(failure));
        const QString record = made.root().shown(HandOverFolder::kRecordName);
        const QByteArray recordName = QFile::encodeName(record);
        QCOMPARE(QFileInfo(made.path()).path(), QDir::tempPath());
        QVERIFY(HandOverFolder::isHandOver(made.path()));
        // The record holds the encoded program path followed by a single newline.
        QCOMPARE(support::fileContents(record), QFile::encodeName(program.path()) + "\n");
        // Each change alters one thing: it removes the record, opens the folder, opens the record
        // to writing, adds a second hard link to the record, writes a relative path, or gives the
        // record to another account. The row's refusal text must then appear in the failure
        // message.
        if (change == "no record")
            QVERIFY(QFile::remove(record));
        else if (change == "folder 0755")
            QCOMPARE(::chmod(QFile::encodeName(made.path()).constData(), 0755), 0);
        else if (change == "record 0622")
            QCOMPARE(::chmod(recordName.constData(), 0622), 0);
        else if (change == "record linked")
            QCOMPARE(::link(recordName.constData(), QFile::encodeName(made.root().shown("second")).constData()), 0);
        else if (change == "relative")
            QVERIFY(support::putFile(record, "prog\n", 0600));
        else if (change == "record of another account")
            QCOMPARE(::chown(recordName.constData(), support::OtherAccount::kUid, uid_t(-1)), 0);
        // On success found equals the program path; on refusal found is empty and failure names
        // the cause.
        const QString found = HandOverFolder::programFolderOf(made.path(), &failure);
        if (refusal.isEmpty()) {
            QCOMPARE(found, program.path());
        } else {
            QCOMPARE(found, QString());
            QVERIFY2(failure.contains(refusal), qPrintable(failure));
        }
    }

    void startCleanup_data() {
        QTest::addColumn<QString>(
            "program"); // what lies at "tessaline": "", "file", "link", "other's", "open", "folder"
        QTest::addColumn<bool>("old");
        QTest::addColumn<QByteArray>("expected"); // "tessaline" afterwards; empty: none
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<QString>("problem"); // what the clean-up says
        // Each row gives what lies at the program name, whether an .old copy exists, what the
        // program name holds afterwards, whether the .old copy survives, and the problem text,
        // whose %1, %2 and %3 the test fills in.
        QTest::newRow("only the old one: restored") << "" << true << QByteArray("old") << false << "";
        QTest::newRow("both: the old one goes") << "file" << true << QByteArray("new") << false << "";
        QTest::newRow("only the program") << "file" << false << QByteArray("new") << false << "";
        QTest::newRow("neither") << "" << false << QByteArray() << false << "";
        // No new program of the installer's came: the old one comes back over what lies there.
        QTest::newRow("a link: replaced by the old one") << "link" << true << QByteArray("old") << false << "";
        QTest::newRow("another account's file: replaced by the old one")
            << "other's" << true << QByteArray("old") << false << "";
        QTest::newRow("one every account may write: replaced by the old one")
            << "open" << true << QByteArray("old") << false << "";
        // A folder at the program name is left in place and the .old copy is kept, with a problem
        // that names both.
        QTest::newRow("a folder: the old one kept, named")
            << "folder" << true << QByteArray() << true
            << "/tessaline is a folder of user %1, not a program of the installer's: %2/tessaline.old is kept; ";
        // An .old copy owned by another account is neither restored nor removed, so nothing lies
        // at the program name afterwards.
        QTest::newRow("another account's old one and no program: not put back, named")
            << "" << true << QByteArray() << true
            << "/tessaline.old belongs to user %3, neither this account, root nor the program folder's owner, not a "
               "program the installer kept, and is not put back: ";
        // With no .old copy to put back, the link is left in place and reported.
        QTest::newRow("a link and no old one: named")
            << "link" << false << QByteArray() << false
            << "/tessaline is a symbolic link of user %1, not a program of the installer's: ";
    }
    void startCleanup() {
        QFETCH(QString, program);
        QFETCH(bool, old);
        QFETCH(QByteArray, expected);
        QFETCH(bool, oldKept);
        QFETCH(QString, problem);
        if (program == "other's" && ::geteuid() != 0)
            QSKIP("only root makes a file of another account");
        ProgramFolder folder;
        QTemporaryDir elsewhere;
        // A tmp folder holding an updater and a nested file stands for what an update left behind;
        // every row expects it gone after the run.
        QVERIFY(folder.write("tmp/TsUpdator", "x") && folder.write("tmp/update/platforms/p.so", "y"));
        const QString at = folder.path("tessaline");
        if (program == "file" || program == "other's" || program == "open")
            QVERIFY(folder.write("tessaline", "new"));
        if (program == "other's")
            QCOMPARE(::chown(QFile::encodeName(at).constData(), support::OtherAccount::kUid, uid_t(-1)), 0);
        if (program == "open")
            QCOMPARE(::chmod(QFile::encodeName(at).constData(), 0666), 0);
        if (program == "link") {
            // The link target lies outside the program folder, so the test can check that its
            // content was never written.
            QVERIFY(writeBytes(elsewhere.filePath("own"), "#!/bin/sh\necho planted\n"));
            QVERIFY(QFile::link(elsewhere.filePath("own"), at));
        }
        if (program == "folder")
            QVERIFY(QDir().mkdir(at));
        if (old)
            QVERIFY(folder.write("tessaline.old", "old"));
        // The row is recognised by its data tag, and its .old copy is chowned only after it has
        // been written.
        const bool othersOld = QString(QTest::currentDataTag()).startsWith("another account's old one");
        if (othersOld && ::geteuid() != 0)
            QSKIP("only root makes a file of another account");
        if (othersOld)
            QCOMPARE(::chown(QFile::encodeName(folder.path("tessaline.old")).constData(), support::OtherAccount::kUid,
                             uid_t(-1)),
                     0);
        // run returns the problems it could not settle, as text meant for a person.
        const QStringList problems = StartCleanup::run(folder.path());
        QVERIFY(!folder.exists("tmp"));
        QCOMPARE(folder.exists("tessaline.old"), oldKept);
        // The program name must end as a regular file, not a link, exactly when the row expects
        // content there.
        QCOMPARE(QFileInfo(at).isFile() && !QFileInfo(at).isSymLink(), !expected.isEmpty());
        // A link stays only where no program was kept to put back.
        QCOMPARE(QFileInfo(at).isSymLink(), program == "link" && !old);
        if (!expected.isEmpty())
            QCOMPARE(folder.read("tessaline"), expected);
        if (problem.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        } else {
            // The problem text is put after the folder path and its placeholders are filled in: %1
            // with this account's name, %2 with the folder path and %3 with the other account's
            // name. The report must also contain "rm ".
            const QString named =
                folder.path() + QString(problem)
                                    .replace("%1", FolderSharing::accountName(::geteuid()))
                                    .replace("%2", folder.path())
                                    .replace("%3", FolderSharing::accountName(support::OtherAccount::kUid));
            QVERIFY2(problems.join('\n').contains(named) && problems.join('\n').contains("rm "),
                     qPrintable(problems.join('\n')));
        }
        // What the link named is never touched.
        if (program == "link")
            QCOMPARE(readBytes(elsewhere.filePath("own")), QByteArray("#!/bin/sh\necho planted\n"));
        // The clean-up leaves no log file of its own in the program folder.
        QVERIFY(!folder.exists("TsUpdator.log"));
    }

    // The clean-up run removes this account's hand-over folders by walking
    // descriptors: another account's stays, and no link (at "tmp", at a folder in
    // it, inside one) is ever followed into what it names.
    void cleanupNeverFollowsALink_data() {
        QTest::addColumn<QString>("planted"); // where the other account's link or folder is
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ownRemoved"); // this account's hand-over folder went
        QTest::newRow("tmp a link to a victim's folder") << "tmp"
                                                         << "link to a folder" << false;
        QTest::newRow("a hand-over name in tmp linking a victim's folder") << "tmp/update-Li0001"
                                                                           << "link to a folder" << true;
        QTest::newRow("another account's hand-over folder") << "tmp/update-Th0001"
                                                            << "folder" << true;
        QTest::newRow("a link inside this account's hand-over folder") << "tmp/update-Ow0001/linked"
                                                                       << "link to a folder" << true;
    }
    void cleanupNeverFollowsALink() {
        QFETCH(QString, planted);
        QFETCH(QString, kind);
        QFETCH(bool, ownRemoved);
        // The test needs a second account able to plant files; the reason that account is
        // unavailable becomes the skip message.
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        // Mode 01777 opens the program folder to every account, with the sticky bit set, so the
        // other account can plant inside it.
        const support::OtherAccount::SharedFolder program(01777);
        const support::PlantedPaths victim;
        QVERIFY(QDir(victim.victimFolder()).mkpath("update-Vi0001"));
        if (planted != "tmp") {
            // Except when tmp itself is the planted link, this account's hand-over folder holding
            // an updater is made, and tmp and that folder are opened to all so a link or a folder
            // can be planted in them.
            QVERIFY(QDir(program.path()).mkpath("tmp/update-Ow0001"));
            QVERIFY(support::putFile(program.filePath("tmp/update-Ow0001/TsUpdator"), "ours", 0700));
            QCOMPARE(::chmod(QFile::encodeName(program.filePath("tmp")).constData(), 03777), 0);
            QCOMPARE(::chmod(QFile::encodeName(program.filePath("tmp/update-Ow0001")).constData(), 0777), 0);
        }
        // plant returns an empty string on success and its reason otherwise.
        QCOMPARE(victim.plant(kind, program.filePath(planted)), QString());
        // Comparing the digest of the victim's tree before and after shows that nothing behind a
        // link was changed or removed.
        const QByteArray before = victim.victimDigest();
        StartCleanup::run(program.path());
        QCOMPARE(victim.victimDigest(), before);
        QVERIFY(QFileInfo::exists(victim.victimFolder() + "/update-Vi0001"));
        // When tmp is the link, no folder of this account was ever made, so its absence holds
        // trivially; in every other row it must be gone.
        QCOMPARE(!QFileInfo::exists(program.filePath("tmp/update-Ow0001")), ownRemoved || planted == "tmp");
        if (kind == "folder")
            QVERIFY(QFileInfo(program.filePath(planted)).isDir());
        // The link at tmp is left as it is, neither replaced nor followed.
        if (planted == "tmp")
            QVERIFY(QFileInfo(program.filePath("tmp")).isSymLink());
    }

    // What earlier versions left in "tmp" of the program folder: the run's start
    // removes this account's work folders, the updater's clean-up its hand-over
    // folders; each leaves the other's, another account's folders and other names.
    void eachCleanUpRemovesItsOwnEarlierFoldersOnly_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("kept");
        // Names that each clean-up must keep whatever its prefix: another account's work folder
        // and two other names.
        const QStringList others{"work-Th0001", "work-Ab12", "notes"};
        // Each row gives the prefix that removeEarlier matches, and this account's folder carrying
        // the other prefix must survive.
        QTest::newRow("work folders") << QString(HandOverFolder::kEarlierWorkPrefix) << QStringList{"work-Ow0001"}
                                      << QStringList{"update-Ow0001"} + others;
        QTest::newRow("hand-over folders") << QString(HandOverFolder::kEarlierPrefix) << QStringList{"update-Ow0001"}
                                           << QStringList{"work-Ow0001"} + others;
    }
    void eachCleanUpRemovesItsOwnEarlierFoldersOnly() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, kept);
        if (::geteuid() != 0)
            QSKIP("only root makes a folder of another account");
        QTemporaryDir program;
        // The work folder gets a nested folder and a file, so its removal has to take a non-empty
        // tree.
        for (const char* folder : {"work-Ow0001/temp", "update-Ow0001", "work-Th0001", "work-Ab12", "notes"})
            QVERIFY(QDir(program.filePath("tmp")).mkpath(folder));
        QVERIFY(support::putFile(program.filePath("tmp/work-Ow0001/sorbenne.db"), "database", 0600));
        // Giving work-Th0001 to the other account is what makes root necessary here.
        QCOMPARE(::chown(QFile::encodeName(program.filePath("tmp/work-Th0001")).constData(),
                         support::OtherAccount::kUid, uid_t(-1)),
                 0);
        const QByteArray bytes = prefix.toLatin1();
        // An empty list of problems is expected; the prefix is passed as Latin-1 bytes.
        QCOMPARE(HandOverFolder::removeEarlier(FolderRoot::open(program.path()), bytes.constData()), QStringList());
        for (const QString& name : removed)
            QVERIFY2(!QFileInfo::exists(program.filePath("tmp/" + name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFileInfo(program.filePath("tmp/" + name)).isDir(), qPrintable(name));
    }

    // Only a program file no other account may have written is started or loaded
    // by the hand-over: a regular file of this account, root or the folder's
    // owner, written by no one else beyond what the folder itself shares (a group
    // folder trusts its group).
    void whatMayBeStarted_data() {
        // Folder modes are octal: 01777 is shared and sticky, 0755 is writable by its owner only,
        // and 02775 is set-group-ID and writable by its group.
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("fileMode");
        QTest::addColumn<uid_t>("fileOwner");
        QTest::addColumn<QString>("refusal"); // empty: started
        // uid_t(-1) marks rows where the file keeps the owner it was created with, this account.
        QTest::newRow("this account's, 0755") << mode_t(01777) << mode_t(0755) << uid_t(-1) << "";
        QTest::newRow("writable by every account")
            << mode_t(01777) << mode_t(0757) << uid_t(-1) << "may be written by every account";
        QTest::newRow("writable by its group, in a folder of its owner")
            << mode_t(0755) << mode_t(0775) << uid_t(-1) << "may be written by its group";
        // The same group-writable file is accepted when the folder itself is shared with that
        // group.
        QTest::newRow("writable by its group, in that group's folder")
            << mode_t(02775) << mode_t(0775) << uid_t(-1) << "";
        QTest::newRow("another account's") << mode_t(01777) << mode_t(0755) << support::OtherAccount::kUid
                                           << "belongs to user nobody (65534), neither this account, root nor the "
                                              "owner of its folder";
    }
    void whatMayBeStarted() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, fileMode);
        QFETCH(uid_t, fileOwner);
        QFETCH(QString, refusal);
        if (fileOwner != uid_t(-1) && ::geteuid() != 0)
            QSKIP("only root makes a file of another account");
        QTemporaryDir dir;
        QVERIFY(support::putFile(dir.filePath("TsUpdator"), "#!/bin/sh\n", fileMode));
        if (fileOwner != uid_t(-1))
            QCOMPARE(::chown(QFile::encodeName(dir.filePath("TsUpdator")).constData(), fileOwner, uid_t(-1)), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), folderMode), 0);
        const FolderRoot folder = FolderRoot::open(dir.path());
        const UniqueFd file = folder.openFile("TsUpdator", O_RDONLY);
        QVERIFY(file.isValid());
        // An empty result means the file may be started; otherwise the message starts with the
        // path, a space and the reason.
        const QString refused = HandOverFolder::startRefusal(file.get(), folder.fd(), dir.filePath("TsUpdator"));
        if (refusal.isEmpty())
            QCOMPARE(refused, QString());
        else
            QVERIFY2(refused.startsWith(dir.filePath("TsUpdator") + " " + refusal), qPrintable(refused));
    }

    void entryNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // nameProblem returns empty for an accepted name. Plain names, a trailing slash for a
        // folder and dots inside a name pass. Any ".." part, absolute paths, drive letters,
        // backslashes, empty parts and an empty name are refused.
        QTest::newRow("file") << "tessaline" << true;
        QTest::newRow("folder") << "platforms/" << true;
        QTest::newRow("file in a folder") << "platforms/libqxcb.so" << true;
        QTest::newRow("dots in a name") << "lib..so..1" << true;
        QTest::newRow("climbs out") << "../evil" << false;
        QTest::newRow("climbs out inside") << "platforms/../../evil" << false;
        QTest::newRow("climbing folder") << "../" << false;
        QTest::newRow("absolute") << "/etc/cron.d/evil" << false;
        QTest::newRow("drive letter") << "C:/Windows/evil.dll" << false;
        QTest::newRow("drive-relative") << "c:evil" << false;
        QTest::newRow("backslash") << "platforms\\..\\..\\evil" << false;
        QTest::newRow("empty part") << "platforms//evil" << false;
        QTest::newRow("empty") << "" << false;
    }
    void entryNames() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(PackageInstaller::nameProblem(name).isEmpty(), accepted);
    }

    void downloadUrl_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("url"); // empty: refused
        // The answer is joined with a slash to the scheme, host and port of the version URL, and
        // the version URL's own path is dropped.
        QTest::newRow("path") << "update/tessaline-1.1.zip"
                              << "https://127.0.0.1:8443/update/tessaline-1.1.zip";
        // A leading slash is kept, which gives a double slash, instead of replacing the path.
        QTest::newRow("leading slash") << "/update/p.zip"
                                       << "https://127.0.0.1:8443//update/p.zip";
        // An "@" in the answer stays in the path, so it cannot become a user part and change the
        // host.
        QTest::newRow("looks like a host") << "@evil.example/p.zip"
                                           << "https://127.0.0.1:8443/@evil.example/p.zip";
        QTest::newRow("query") << "get.php?v=2"
                               << "https://127.0.0.1:8443/get.php?v=2";
    }
    void downloadUrl() {
        QFETCH(QString, answer);
        QFETCH(QString, url);
        const QUrl versionUrl("https://127.0.0.1:8443/update/gettessaline.php");
        QCOMPARE(SelfUpdateController::downloadUrl(versionUrl, answer).toString(), url);
    }

    void answerText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("answer");
        // The body is decoded as UTF-8 up to its first zero byte, so "update/p.zip", a zero, then
        // "junk" gives "update/p.zip", and a zero first gives an empty answer.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("path") << QByteArray("update/p.zip") << "update/p.zip";
        QTest::newRow("zero byte") << QByteArray("update/p.zip\0junk", 17) << "update/p.zip";
        QTest::newRow("zero first") << QByteArray("\0update", 7) << QString();
        QTest::newRow("UTF-8") << QByteArray("mise-\xc3\xa0-jour.zip") << QString::fromUtf8("mise-à-jour.zip");
    }
    void answerText() {
        QFETCH(QByteArray, body);
        QFETCH(QString, answer);
        QCOMPARE(SelfUpdateController::answerText(body), answer);
    }

    void versionField_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("field");
        QTest::newRow("three parts") << "2.14.1"
                                     << "2.14.1";
        QTest::newRow("four parts") << "2.14.1.7"
                                    << "2.14.1";
    }
    void versionField() {
        QFETCH(QString, version);
        QFETCH(QString, field);
        QCOMPARE(SelfUpdateOptions::versionField(version), field);
    }

    void missingSettings() {
        ProgramFolder folder;
        // The settings give only the update address and are readable by the owner alone. The
        // problem must name the missing signing/key and no authorization is built, yet the program
        // folder is still set.
        QVERIFY(folder.write("deployment.ini", "[maker]\nself_update_url = https://127.0.0.1:1/u.php\n"));
        QFile::setPermissions(folder.path("deployment.ini"), QFile::ReadOwner | QFile::WriteOwner);
        const SelfUpdateOptions options = SelfUpdateOptions::forHandOver(folder.work(), folder.path());
        QCOMPARE(options.programFolder, folder.path());
        QVERIFY(options.problem.contains("signing/key"));
        QVERIFY(options.authorization.isEmpty());
    }

    // The updater lock: who holds it, and when nobody can tell.
    void updaterLock() {
        ProgramFolder folder;
        // holder gives 0 when no one holds the lock, the holder's pid while a process holds it,
        // and -1 when the folder cannot take a lock file.
        QCOMPARE(UpdaterLock::holder(folder.path()), qint64(0));
        {
            UpdaterLock lock(folder.path());
            QVERIFY(lock.tryLock());
            QCOMPARE(UpdaterLock::holder(folder.path()), QCoreApplication::applicationPid());
            UpdaterLock second(folder.path());
            // A second lock on the same folder fails while the first is held; once the first lock
            // leaves the scope, the lock is free again.
            QVERIFY(!second.tryLock(50));
        }
        QCOMPARE(UpdaterLock::holder(folder.path()), qint64(0));
        // The lock of a process that has ended is free.
        QVERIFY(folder.write(UpdaterLock::kFileName,
                             "999999999\nTsUpdator\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        // A lock file giving a pid, the program's name and this host counts as free when that pid
        // belongs to a process that has ended.
        QCOMPARE(UpdaterLock::holder(folder.path()), qint64(0));
        // Nor does a lock file left empty or unreadable by a power cut keep the folder.
        for (const QByteArray& left : {QByteArray(), QByteArray("\x01\xfe\n\n")}) {
            // Both an empty file and unreadable bytes must still let tryLock succeed.
            QVERIFY(folder.write(UpdaterLock::kFileName, left));
            UpdaterLock lock(folder.path());
            QVERIFY(lock.tryLock());
        }
        // A folder the lock cannot be made in.
        QCOMPARE(UpdaterLock::holder(folder.path("missing/folder")), qint64(-1));
    }

    // A redirect is followed only within the origin the download started from.
    void urlOrigin_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("same");
        // The same origin means the same scheme, the same host compared without regard to case,
        // and the same port, with 443 counting as no port. A user part or a relative URL is
        // refused.
        QTest::newRow("another path") << "https://files.test/other/p.zip" << true;
        QTest::newRow("default port written") << "https://files.test:443/p.zip" << true;
        QTest::newRow("host in capitals") << "https://FILES.test/p.zip" << true;
        QTest::newRow("another host") << "https://localhost/p.zip" << false;
        QTest::newRow("another port") << "https://files.test:8443/p.zip" << false;
        QTest::newRow("plain HTTP") << "http://files.test/p.zip" << false;
        QTest::newRow("with a user") << "https://user@files.test/p.zip" << false;
        QTest::newRow("relative") << "/p.zip" << false;
    }
    void urlOrigin() {
        QFETCH(QString, url);
        QFETCH(bool, same);
        // Every row is compared against a base URL at the default HTTPS port.
        QCOMPARE(UrlOrigin::same(QUrl(url), QUrl("https://files.test/update/p.zip")), same);
    }
};

TS_TEST(UpdateRulesTest)
#include "tst_update_rules.moc"
