#include "FolderRoot.h"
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
    void whichRun_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("updateRun");
        QTest::newRow("a hand-over folder in tmp") << "/srv/prog/tmp/update-Ab12Cd" << true;
        QTest::newRow("tmp itself") << "/srv/prog/tmp" << false;
        QTest::newRow("no random ending") << "/srv/prog/tmp/update" << false;
        QTest::newRow("a hand-over name elsewhere") << "/srv/prog/tmpx/update-Ab12Cd" << false;
        QTest::newRow("program folder") << "/srv/prog" << false;
        QTest::newRow("parent named tmpdata") << "/srv/tmpdata/prog" << false;
        QTest::newRow("beneath a tmp") << "/tmp/prog" << false;
        QTest::newRow("TMP") << "/srv/prog/TMP" << false;
        QTest::newRow("tmp2") << "/srv/prog/tmp2" << false;
    }
    void whichRun() {
        QFETCH(QString, folder);
        QFETCH(bool, updateRun);
        QCOMPARE(StartCleanup::isUpdateRun(folder), updateRun);
    }

    void startCleanup_data() {
        QTest::addColumn<bool>("program");
        QTest::addColumn<bool>("old");
        QTest::addColumn<QByteArray>("expected"); // "tessaline" afterwards; empty: none
        QTest::newRow("only the old one: restored") << false << true << QByteArray("old");
        QTest::newRow("both: the old one goes") << true << true << QByteArray("new");
        QTest::newRow("only the program") << true << false << QByteArray("new");
        QTest::newRow("neither") << false << false << QByteArray();
    }
    void startCleanup() {
        QFETCH(bool, program);
        QFETCH(bool, old);
        QFETCH(QByteArray, expected);
        ProgramFolder folder;
        QVERIFY(folder.write("tmp/TsUpdator", "x") && folder.write("tmp/update/platforms/p.so", "y"));
        if (program)
            QVERIFY(folder.write("tessaline", "new"));
        if (old)
            QVERIFY(folder.write("tessaline.old", "old"));
        StartCleanup::run(folder.path());
        QVERIFY(!folder.exists("tmp"));
        QVERIFY(!folder.exists("tessaline.old"));
        QCOMPARE(folder.exists("tessaline"), !expected.isEmpty());
        QCOMPARE(folder.read("tessaline"), expected);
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
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        const support::OtherAccount::SharedFolder program(01777);
        const support::PlantedPaths victim;
        QVERIFY(QDir(victim.victimFolder()).mkpath("update-Vi0001"));
        if (planted != "tmp") {
            QVERIFY(QDir(program.path()).mkpath("tmp/update-Ow0001"));
            QVERIFY(support::putFile(program.filePath("tmp/update-Ow0001/TsUpdator"), "ours", 0700));
            QCOMPARE(::chmod(QFile::encodeName(program.filePath("tmp")).constData(), 03777), 0);
            QCOMPARE(::chmod(QFile::encodeName(program.filePath("tmp/update-Ow0001")).constData(), 0777), 0);
        }
        QCOMPARE(victim.plant(kind, program.filePath(planted)), QString());
        const QByteArray before = victim.victimDigest();
        StartCleanup::run(program.path());
        QCOMPARE(victim.victimDigest(), before);
        QVERIFY(QFileInfo::exists(victim.victimFolder() + "/update-Vi0001"));
        QCOMPARE(!QFileInfo::exists(program.filePath("tmp/update-Ow0001")), ownRemoved || planted == "tmp");
        if (kind == "folder")
            QVERIFY(QFileInfo(program.filePath(planted)).isDir());
        if (planted == "tmp")
            QVERIFY(QFileInfo(program.filePath("tmp")).isSymLink());
    }

    // The program's run start removes what its killed runs left in their work
    // folders; the updater's clean-up leaves them, and the run's clean-up leaves
    // the hand-over folders, another account's folders and other names.
    void eachCleanUpRemovesItsOwnFoldersOnly_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("kept");
        const QStringList others{"work-Th0001", "work-Ab12", "notes"};
        QTest::newRow("work folders") << QString(HandOverFolder::kWorkPrefix) << QStringList{"work-Ow0001"}
                                      << QStringList{"update-Ow0001"} + others;
        QTest::newRow("hand-over folders")
            << QString(HandOverFolder::kPrefix) << QStringList{"update-Ow0001"} << QStringList{"work-Ow0001"} + others;
    }
    void eachCleanUpRemovesItsOwnFoldersOnly() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, kept);
        if (::geteuid() != 0)
            QSKIP("only root makes a folder of another account");
        QTemporaryDir program;
        for (const char* folder : {"work-Ow0001/temp", "update-Ow0001", "work-Th0001", "work-Ab12", "notes"})
            QVERIFY(QDir(program.filePath("tmp")).mkpath(folder));
        QVERIFY(support::putFile(program.filePath("tmp/work-Ow0001/sorbenne.db"), "database", 0600));
        QCOMPARE(::chown(QFile::encodeName(program.filePath("tmp/work-Th0001")).constData(),
                         support::OtherAccount::kUid, uid_t(-1)),
                 0);
        const QByteArray bytes = prefix.toLatin1();
        // One this process made and still works in (a second window command's clean-up meets it).
        const FolderRoot root = FolderRoot::open(program.path());
        QString failure;
        FolderRoot tmp;
        QString inUse;
        QVERIFY2(HandOverFolder::make(root, &failure, bytes.constData(), &tmp, &inUse).isValid(), qPrintable(failure));
        QCOMPARE(HandOverFolder::removeLeft(root, bytes.constData()), QStringList());
        for (const QString& name : removed)
            QVERIFY2(!QFileInfo::exists(program.filePath("tmp/" + name)), qPrintable(name));
        for (const QString& name : kept + QStringList{inUse})
            QVERIFY2(QFileInfo(program.filePath("tmp/" + name)).isDir(), qPrintable(name));
        QCOMPARE(HandOverFolder::remove(root, tmp, inUse), QString());
        QVERIFY(!QFileInfo::exists(program.filePath("tmp/" + inUse)));
    }

    // A "tmp" another account owns serves neither a hand-over nor a wired
    // command's database, and the line says which was refused.
    void aTmpOfAnotherAccountIsNamedForWhatItRefuses_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("refused");
        QTest::newRow("hand-over") << QString(HandOverFolder::kPrefix) << "no update starts from there";
        QTest::newRow("work folder") << QString(HandOverFolder::kWorkPrefix)
                                     << "no handheld database is worked on there";
    }
    void aTmpOfAnotherAccountIsNamedForWhatItRefuses() {
        QFETCH(QString, prefix);
        QFETCH(QString, refused);
        if (::geteuid() != 0)
            QSKIP("only root makes a folder of another account");
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir("tmp"));
        QCOMPARE(
            ::chown(QFile::encodeName(program.filePath("tmp")).constData(), support::OtherAccount::kUid, uid_t(-1)), 0);
        QString failure;
        const QByteArray bytes = prefix.toLatin1();
        QVERIFY(!HandOverFolder::make(FolderRoot::open(program.path()), &failure, bytes.constData()).isValid());
        QVERIFY2(failure.contains(program.filePath("tmp") + " belongs to user ") && failure.contains(refused),
                 qPrintable(failure));
        QVERIFY(QDir(program.filePath("tmp")).isEmpty());
    }

    // Only a program file no other account may have written is started or loaded
    // by the hand-over: a regular file of this account, root or the folder's
    // owner, written by no one else beyond what the folder itself shares (a group
    // folder trusts its group).
    void whatMayBeStarted_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("fileMode");
        QTest::addColumn<uid_t>("fileOwner");
        QTest::addColumn<QString>("refusal"); // empty: started
        QTest::newRow("this account's, 0755") << mode_t(01777) << mode_t(0755) << uid_t(-1) << "";
        QTest::newRow("writable by every account")
            << mode_t(01777) << mode_t(0757) << uid_t(-1) << "may be written by every account";
        QTest::newRow("writable by its group, in a folder of its owner")
            << mode_t(0755) << mode_t(0775) << uid_t(-1) << "may be written by its group";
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
        const QString refused = HandOverFolder::startRefusal(file.get(), folder.fd(), dir.filePath("TsUpdator"));
        if (refusal.isEmpty())
            QCOMPARE(refused, QString());
        else
            QVERIFY2(refused.startsWith(dir.filePath("TsUpdator") + " " + refusal), qPrintable(refused));
    }

    void entryNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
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
        QTest::newRow("path") << "update/tessaline-1.1.zip"
                              << "https://127.0.0.1:8443/update/tessaline-1.1.zip";
        QTest::newRow("leading slash") << "/update/p.zip"
                                       << "https://127.0.0.1:8443//update/p.zip";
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
        QVERIFY(QDir().mkpath(folder.tmp()));
        QVERIFY(folder.write("deployment.ini", "[maker]\nself_update_url = https://127.0.0.1:1/u.php\n"));
        QFile::setPermissions(folder.path("deployment.ini"), QFile::ReadOwner | QFile::WriteOwner);
        const SelfUpdateOptions options = SelfUpdateOptions::forWorkFolder(folder.tmp());
        QCOMPARE(options.programFolder, folder.path());
        QVERIFY(options.problem.contains("signing/key"));
        QVERIFY(options.authorization.isEmpty());
    }

    // The updater lock: who holds it, and when nobody can tell.
    void updaterLock() {
        ProgramFolder folder;
        QCOMPARE(UpdaterLock::holder(folder.path()), qint64(0));
        {
            UpdaterLock lock(folder.path());
            QVERIFY(lock.tryLock());
            QCOMPARE(UpdaterLock::holder(folder.path()), QCoreApplication::applicationPid());
            UpdaterLock second(folder.path());
            QVERIFY(!second.tryLock(50));
        }
        QCOMPARE(UpdaterLock::holder(folder.path()), qint64(0));
        // The lock of a process that has ended is free.
        QVERIFY(folder.write(UpdaterLock::kFileName,
                             "999999999\nTsUpdator\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        QCOMPARE(UpdaterLock::holder(folder.path()), qint64(0));
        // Nor does a lock file left empty or unreadable by a power cut keep the folder.
        for (const QByteArray& left : {QByteArray(), QByteArray("\x01\xfe\n\n")}) {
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
        QCOMPARE(UrlOrigin::same(QUrl(url), QUrl("https://files.test/update/p.zip")), same);
    }
};

TS_TEST(UpdateRulesTest)
#include "tst_update_rules.moc"
