#include "PackageInstaller.h"
#include "SelfUpdateController.h"
#include "SelfUpdateOptions.h"
#include "StartCleanup.h"
#include "UpdaterLock.h"
#include "UrlOrigin.h"

#include "UpdaterFixture.h"

#include <QCoreApplication>
#include <QtTest>

#include "TestRegistry.h"

using namespace updater_test;

// The rules an update run follows, each on its own: which start is which run,
// the clean-up, the names a package may hold, the download address, the version field.
class UpdateRulesTest : public QObject {
    Q_OBJECT

private slots:
    void whichRun_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("updateRun");
        QTest::newRow("tmp") << "/srv/prog/tmp" << true;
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
