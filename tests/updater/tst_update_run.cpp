#include "PackageInstaller.h"
#include "ProgressDisplay.h"
#include "SelfUpdateController.h"
#include "SelfUpdateOptions.h"
#include "StartCleanup.h"

#include "OtherAccount.h"
#include "FolderSnapshot.h"
#include "MendText.h"
#include "ScratchFilesystem.h"
#include "TestFiles.h"
#include "UpdaterFixture.h"

#include <FolderSharing.h>

#include <QDirIterator>
#include <QProcess>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "TestRegistry.h"

#include <functional>
#include <tuple>
#include <vector>

using namespace updater_test;

namespace {
using ServerSetup = std::function<void(MakerServerSimulator&)>;

// A group's program folder's group; its two members, the first of whose primary
// group an account outside the group shares, the second's its own; and that
// account outside: all known to the system by number alone.
constexpr gid_t kGroup = 4620;
constexpr gid_t kSharedPrimary = 4610;
constexpr uid_t kMember = 4611;
constexpr uid_t kOtherMember = 4612;
constexpr uid_t kOutsider = 4613;

// Who updates: the account, its primary group and its other groups.
struct Updater {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};
const Updater kMemberUpdates{kMember, kSharedPrimary, {kGroup}};
const Updater kOtherMemberUpdates{kOtherMember, kOtherMember, {kGroup}};
const Updater kRootUpdates{0, 0, {}};
const Updater kOutsiderUpdates{kOutsider, kSharedPrimary, {}};

// What a package install by `who` said: "installed" or "refused: …", then its notes.
QStringList installAs(const Updater& who, const QString& work, const QString& folder) {
    support::OtherAccount::Child child;
    const QString started = child.start(
        [&work, &folder](int up, int) {
            ::umask(022);
            PackageInstaller installer(work, folder);
            QString error;
            const bool installed = installer.install(work + "/p.zip", &error);
            support::OtherAccount::tell(up, installed ? QByteArray("installed") : "refused: " + error.toUtf8());
            for (const QString& note : installer.notes())
                support::OtherAccount::tell(up, note.toUtf8());
            support::OtherAccount::tell(up, "end");
            return 0;
        },
        who.uid, who.gid, who.groups);
    if (!started.isEmpty())
        return {"not started: " + started};
    QStringList said;
    for (QByteArray line = child.hear(30000); line != "end"; line = child.hear(30000)) {
        if (line.isEmpty()) {
            said << "no end";
            break;
        }
        said << QString::fromUtf8(line);
    }
    child.finish();
    return said;
}

// A work folder of `who`'s own holding the package `entries`, as its hand-over folder would.
QString workFolderOf(const QTemporaryDir& base, const Updater& who, const QList<ZipEntry>& entries) {
    const QString work = base.filePath("work");
    if (!QDir().mkpath(work) || !writeBytes(work + "/p.zip", makeZip(entries)) ||
        ::chown(QFile::encodeName(work).constData(), who.uid, who.gid) != 0 ||
        ::chown(QFile::encodeName(work + "/p.zip").constData(), who.uid, who.gid) != 0 ||
        ::chmod(QFile::encodeName(work).constData(), 0700) != 0 ||
        !support::OtherAccount::admit(base.path(), 0755).isEmpty())
        return QString();
    return work;
}

// A file or folder at `path`, of `owner` and `group` with `mode`.
bool give(const QString& path, uid_t owner, gid_t group, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

// What beneath `folder` is not of `group`, or may be written by every account, a line each.
QStringList notTheGroups(const QString& folder, gid_t group) {
    QStringList wrong;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat seen {};
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0 || S_ISLNK(seen.st_mode))
            continue;
        if (seen.st_gid != group || (seen.st_mode & S_IWOTH))
            wrong << QString("%1: group %2, mode %3")
                         .arg(path)
                         .arg(seen.st_gid)
                         .arg(seen.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return wrong;
}

const QString kWaiting = QString::fromUtf8(ProgressDisplay::kWaitingText);
const QString kContact = QString::fromUtf8(SelfUpdateController::kContactFailedText);
const QString kDownload = QString::fromUtf8(SelfUpdateController::kDownloadFailedText);
const QString kInstall = QString::fromUtf8(SelfUpdateController::kInstallFailedText);

// A package bigger than the 200 bytes below which a download counts as failed.
QByteArray newPackage() {
    return makeZip(
        {{"tessaline", kNewProgram + QByteArray(400, '#')}, {"platforms/", {}}, {"platforms/libqxcb.so", "plug-in"}});
}

QByteArray newProgram() {
    return kNewProgram + QByteArray(400, '#');
}

ServerSetup offering(const QByteArray& answer, const QByteArray& path, const QByteArray& body) {
    return [answer, path, body](MakerServerSimulator& server) {
        server.setSelfUpdateAnswer(answer);
        if (!path.isEmpty())
            server.servePackage(path, body);
    };
}
} // namespace

Q_DECLARE_METATYPE(ServerSetup)
Q_DECLARE_METATYPE(Updater)
Q_DECLARE_METATYPE(QList<updater_test::ZipEntry>)

// The update run in this process against the maker's server simulator, in a
// temporary program folder; each case ends with the clean-up run's treatment of
// that folder, after which a runnable "tessaline" must be in place.
class UpdateRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdaterFixture> m_fixture;

    struct Run {
        std::unique_ptr<ProgramFolder> folder;
        ProgressDisplay window;
        std::unique_ptr<SelfUpdateController> controller;
        std::unique_ptr<QSignalSpy> quit;

        Run(std::unique_ptr<ProgramFolder> programFolder, int answerTimeoutMs, int idleTimeoutMs)
            : folder(std::move(programFolder)) {
            SelfUpdateOptions options = SelfUpdateOptions::forHandOver(folder->work(), folder->path());
            options.answerTimeoutMs = answerTimeoutMs;
            options.idleTimeoutMs = idleTimeoutMs;
            controller = std::make_unique<SelfUpdateController>(options, &window);
            quit = std::make_unique<QSignalSpy>(controller.get(), &SelfUpdateController::quitRequested);
            window.show();
        }
        // Starts the run and waits until it asks to quit or shows a failure.
        bool runToEnd(int ms = 20000) {
            controller->start();
            QElapsedTimer clock;
            clock.start();
            while (quit->isEmpty() && window.textLabel()->text() == kWaiting && clock.elapsed() < ms)
                QTest::qWait(10);
            QCoreApplication::processEvents();
            return !quit->isEmpty() || window.textLabel()->text() != kWaiting;
        }
        QString log() const { return QString::fromUtf8(folder->read("TsUpdator.log")); }
    };

private slots:
    void initTestCase() { m_fixture = std::make_unique<UpdaterFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void outcomes_data() {
        QTest::addColumn<ServerSetup>("setup");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<int>("answerTimeoutMs");
        QTest::addColumn<int>("idleTimeoutMs");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<QString>("windowText"); // when the run does not quit
        QTest::addColumn<QString>("log");        // "@": the server's root; a trailing "…": the log begins so
        QTest::addColumn<QByteArray>("program"); // "tessaline" after the clean-up run

        const int normal = 10000;
        QTest::newRow("up to date") << offering("", "", "") << false << normal << normal << true << QString()
                                    << "Get response from server: \nAlready up to date" << kOldProgram;
        QTest::newRow("newer version") << offering("update/p.zip", "/update/p.zip", newPackage()) << false << normal
                                       << normal << true << QString()
                                       << "Get response from server: update/p.zip\n"
                                          "Start downloading update from @update/p.zip\nDownloading update...\n"
                                       << newProgram();
        QTest::newRow("answer with a zero byte")
            << offering(QByteArray("update/p.zip\0/elsewhere.zip", 27), "/update/p.zip", newPackage()) << false
            << normal << normal << true << QString()
            << "Get response from server: update/p.zip\n"
               "Start downloading update from @update/p.zip\nDownloading update...\n"
            << newProgram();
        QTest::newRow("download redirected") << ServerSetup([](MakerServerSimulator& server) {
            server.setSelfUpdateAnswer("old.zip");
            server.servePackage("/update/p.zip", newPackage());
            server.setHandler("/old.zip", [](const MakerServerSimulator::Request&) {
                MakerServerSimulator::Response response;
                response.status = 302;
                response.headers.append(qMakePair(QByteArray("Location"), QByteArray("/update/p.zip")));
                return response;
            });
        }) << false << normal << normal << true
                                             << QString()
                                             << "Get response from server: old.zip\n"
                                                "Start downloading update from @old.zip\n"
                                                "URL is redirected to @update/p.zip\nDownloading update...\n"
                                             << newProgram();
        QTest::newRow("200-byte body") << offering("p.zip", "/p.zip", QByteArray(200, 'x')) << false << normal << normal
                                       << false << kInstall
                                       << "Get response from server: p.zip\nStart downloading update from @p.zip\n"
                                          "Error occured: Unknown error\n"
                                       << kOldProgram;
        QTest::newRow("201 bytes, no zip")
            << offering("p.zip", "/p.zip", QByteArray(201, 'x')) << false << normal << normal << false << kInstall
            << "Get response from server: p.zip\nStart downloading update from @p.zip\n"
               "Downloading update...\nInstallation failed: the package is not a "
               "readable zip archive…"
            << kOldProgram;
        QByteArray corrupt = newPackage();
        corrupt[corrupt.indexOf("echo new") + 2] = 'X'; // stored data no longer matches its CRC
        QTest::newRow("corrupt zip") << offering("p.zip", "/p.zip", corrupt) << false << normal << normal << false
                                     << kInstall
                                     << "Get response from server: p.zip\nStart downloading update from @p.zip\n"
                                        "Downloading update...\nInstallation failed: the package cannot be "
                                        "extracted: it is damaged or the disk is full\n"
                                     << kOldProgram;
        const QByteArray slip = makeZip({{"tessaline", newProgram()}, {"../escaped.txt", QByteArray(300, 'e')}});
        QTest::newRow("zip-slip") << offering("p.zip", "/p.zip", slip) << false << normal << normal << false << kInstall
                                  << "Get response from server: p.zip\nStart downloading update from @p.zip\n"
                                     "Downloading update...\nInstallation failed: package refused: entry "
                                     "\"../escaped.txt\" climbs out of its folder\n"
                                  << kOldProgram;
        QTest::newRow("package not there")
            << offering("gone.zip", "", "") << false << normal << normal << false << kDownload
            << "Get response from server: gone.zip\n"
               "Start downloading update from @gone.zip\nAn error occured: Error "
               "transferring @gone.zip - server replied: Not Found\n0x002:Error "
               "transferring @gone.zip - server replied: Not Found"
            << kOldProgram;
        QTest::newRow("server down") << ServerSetup() << true << normal << normal << false << kContact
                                     << "0x001:Connection refused" << kOldProgram;
        QTest::newRow("server error") << ServerSetup([](MakerServerSimulator& server) {
            server.setMode(MakerServerSimulator::Mode::HttpError);
            server.setHttpError(503, "down for maintenance");
        }) << false << normal << normal
                                      << false << kContact
                                      << "0x001:Error transferring @update/gettessaline.php - server "
                                         "replied: Service Unavailable"
                                      << kOldProgram;
        QTest::newRow("signature refused")
            << ServerSetup([](MakerServerSimulator& server) { server.setExpectedUpdaterAuthorization("bearer 00"); })
            << false << normal << normal << false << kContact << "0x001:Host requires authentication" << kOldProgram;
        QTest::newRow("version request stalled")
            << ServerSetup([](MakerServerSimulator& server) { server.setMode(MakerServerSimulator::Mode::Silent); })
            << false << 300 << normal << false << kContact << "0x001:Time-out: no answer from the server within 300 ms"
            << kOldProgram;
        QTest::newRow("download stalled") << ServerSetup([](MakerServerSimulator& server) {
            server.setSelfUpdateAnswer("p.zip");
            server.setHandler("/p.zip", [](const MakerServerSimulator::Request&) {
                MakerServerSimulator::Response response;
                response.contentType = "application/zip";
                response.body = newPackage();
                response.stallAfterBytes = 100;
                return response;
            });
        }) << false << normal << 300 << false
                                          << kDownload
                                          << "Get response from server: p.zip\nStart downloading update from @p.zip\n"
                                             "An error occured: Time-out: no data from the server for 300 ms\n"
                                             "0x002:Time-out: no data from the server for 300 ms"
                                          << kOldProgram;
    }
    void outcomes() {
        QFETCH(ServerSetup, setup);
        QFETCH(bool, serverDown);
        QFETCH(int, answerTimeoutMs);
        QFETCH(int, idleTimeoutMs);
        QFETCH(bool, quits);
        QFETCH(QString, windowText);
        QFETCH(QString, log);
        QFETCH(QByteArray, program);

        auto server = m_fixture->startServer();
        const QString root = server->url("/").toString();
        if (setup)
            setup(*server);
        const QUrl versionUrl = server->url(MakerServerSimulator::kSelfUpdatePath);
        if (serverDown)
            server.reset();
        Run run(m_fixture->makeProgramFolder(versionUrl), answerTimeoutMs, idleTimeoutMs);
        QVERIFY(run.runToEnd());

        QCOMPARE(run.quit->count(), quits ? 1 : 0);
        if (!quits) {
            QCOMPARE(run.window.textLabel()->text(), windowText);
            QVERIFY(run.window.textLabel()->isVisible());
        }
        const QString expectedLog = QString(log).replace("@", root);
        if (expectedLog.endsWith(QChar(0x2026)))
            QVERIFY2(run.log().startsWith(expectedLog.chopped(1)), qPrintable(run.log()));
        else
            QCOMPARE(run.log(), expectedLog);

        // Nothing outside the program folder, and the program only replaced by a package installed whole.
        QVERIFY(!QFileInfo::exists(QFileInfo(run.folder->path()).path() + "/escaped.txt"));
        QCOMPARE(run.folder->exists("platforms/libqxcb.so"), program == newProgram());
        if (program != newProgram())
            QVERIFY(run.folder->hasRunnableProgram(kOldProgram));

        StartCleanup::run(run.folder->path());
        QVERIFY(run.folder->hasRunnableProgram(program));
        QVERIFY(!run.folder->exists("tessaline.old"));
        QVERIFY(!QFileInfo::exists(run.folder->work()));
    }

    // A deployment without its update address sends nothing, and the window names the
    // setting rather than sending the person to check the connection.
    void aMissingSettingIsNamed() {
        Run run(m_fixture->makeProgramFolder(QUrl()), 10000, 10000);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.quit->count(), 0);
        const QString text = run.window.textLabel()->text();
        QVERIFY2(text.startsWith(QString::fromUtf8(SelfUpdateController::kSettingsProblemText).section('%', 0, 0)),
                 qPrintable(text));
        QVERIFY2(text.contains("\"maker/self_update_url\" is missing"), qPrintable(text));
        QVERIFY2(!text.contains("internet"), qPrintable(text));
        QVERIFY2(run.log().startsWith("0x001:deployment setting \"maker/self_update_url\" is missing"),
                 qPrintable(run.log()));
        QVERIFY(run.folder->hasRunnableProgram(kOldProgram));
    }

    // The package download follows redirects only within the server that answered.
    void redirectLeavingTheOrigin_data() {
        QTest::addColumn<QString>("target"); // "%1": the server's port
        QTest::newRow("another host") << "https://localhost:%1/update/p.zip";
        QTest::newRow("another port") << "https://127.0.0.1:1/update/p.zip";
        QTest::newRow("plain HTTP") << "http://127.0.0.1:%1/update/p.zip";
    }
    void redirectLeavingTheOrigin() {
        QFETCH(QString, target);
        auto server = m_fixture->startServer();
        const QUrl root = server->url("/");
        const QByteArray location = target.arg(root.port()).toUtf8();
        server->setSelfUpdateAnswer("old.zip");
        server->servePackage("/update/p.zip", newPackage());
        server->setHandler("/old.zip", [location](const MakerServerSimulator::Request&) {
            MakerServerSimulator::Response response;
            response.status = 302;
            response.headers.append(qMakePair(QByteArray("Location"), location));
            return response;
        });
        Run run(m_fixture->makeProgramFolder(server->url(MakerServerSimulator::kSelfUpdatePath)), 10000, 10000);
        QVERIFY(run.runToEnd());

        QCOMPARE(run.quit->count(), 0);
        QCOMPARE(run.window.textLabel()->text(), kDownload);
        const QString refusal = "redirect to " + QString::fromUtf8(location) + " refused: downloads come only from " +
                                root.toString(QUrl::RemovePath);
        QCOMPARE(run.log(), "Get response from server: old.zip\nStart downloading update from " + root.toString() +
                                "old.zip\nURL is redirected to " + QString::fromUtf8(location) +
                                "\nAn error occured: " + refusal + "\n0x002:" + refusal);
        for (const MakerServerSimulator::Request& request : server->requests())
            QVERIFY(request.path != "/update/p.zip");
        QVERIFY(run.folder->hasRunnableProgram(kOldProgram));
    }

    // A failed run nobody attends closes itself; a person's input keeps it open.
    void failedRunClosesWithoutAPerson_data() {
        QTest::addColumn<bool>("personThere");
        QTest::newRow("nobody") << false;
        QTest::newRow("a person moves the mouse") << true;
    }
    void failedRunClosesWithoutAPerson() {
        QFETCH(bool, personThere);
        const int idleMs = 400;
        auto server = m_fixture->startServer();
        const QUrl versionUrl = server->url(MakerServerSimulator::kSelfUpdatePath);
        server.reset();
        Run run(m_fixture->makeProgramFolder(versionUrl), 10000, 10000);
        run.controller->setIdleCloseMs(idleMs);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.window.textLabel()->text(), kContact);
        QElapsedTimer clock;
        clock.start();
        if (personThere) {
            // Input for three idle times keeps the run open.
            while (clock.elapsed() < 3 * idleMs) {
                QTest::mouseMove(run.window.textLabel(), QPoint(int(clock.elapsed() % 50), 5));
                QTest::qWait(idleMs / 8);
                QCOMPARE(run.quit->count(), 0);
            }
            QTest::mouseMove(run.window.textLabel(), QPoint(1, 1));
            clock.restart();
        }
        QVERIFY(run.quit->wait(10 * idleMs));
        QVERIFY(clock.elapsed() >= idleMs - 50);
        QCOMPARE(run.quit->count(), 1);
    }

    void request() {
        auto server = m_fixture->startServer();
        server->setSelfUpdateAnswer("update/p.zip");
        server->servePackage("/update/p.zip", newPackage());
        Run run(m_fixture->makeProgramFolder(server->url(MakerServerSimulator::kSelfUpdatePath)), 10000, 10000);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.quit->count(), 1);

        const QList<MakerServerSimulator::Request> requests = server->requests();
        QCOMPARE(requests.size(), 2);
        const MakerServerSimulator::Request version = requests[0];
        QCOMPARE(version.method, QByteArray("POST"));
        QCOMPARE(version.path, QByteArray(MakerServerSimulator::kSelfUpdatePath));
        QCOMPARE(version.header("x-authorization"), m_fixture->authorization());
        QVERIFY(version.header("x-authorization").startsWith("bearer "));
        QCOMPARE(version.header("x-authorization").mid(7), version.header("x-authorization").mid(7).toUpper());
        QCOMPARE(version.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(version.body, QByteArray("Version=" TS_PROJECT_VERSION));
        // The download is not signed.
        QCOMPARE(requests[1].method, QByteArray("GET"));
        QCOMPARE(requests[1].path, QByteArray("/update/p.zip"));
        QVERIFY(requests[1].header("x-authorization").isEmpty());
        // The signature never reaches the log.
        QVERIFY(!run.log().contains(m_fixture->authorization().mid(7)));
    }

    void installedPackage() {
        auto server = m_fixture->startServer();
        server->setSelfUpdateAnswer("p.zip");
        server->servePackage("/p.zip", makeZip({{"data/", {}},
                                                {"data/sub/", {}},
                                                {"data/sub/readme.txt", "read me"},
                                                {"existing.txt", QByteArray(300, 'n')},
                                                {"platform-tools/adb", "new bridge"},
                                                {"tools/helper.sh", "#!/bin/sh\n", 0100755},
                                                {"tessaline", newProgram()}}));
        auto folder = m_fixture->makeProgramFolder(server->url(MakerServerSimulator::kSelfUpdatePath));
        QVERIFY(folder->write("existing.txt", "old text"));
        QVERIFY(folder->write("platform-tools/adb", "old bridge"));
        QVERIFY(ProgramFolder::makeRunnable(folder->path("platform-tools/adb")));
        Run run(std::move(folder), 10000, 10000);
        QVERIFY(run.runToEnd());
        QVERIFY2(run.quit->count() == 1, qPrintable(run.log()));

        const ProgramFolder& program = *run.folder;
        QCOMPARE(program.read("data/sub/readme.txt"), QByteArray("read me"));
        QCOMPARE(program.read("existing.txt"), QByteArray(300, 'n'));
        QVERIFY(program.hasRunnableProgram(newProgram()));
        QCOMPARE(program.read("tessaline.old"), kOldProgram);
        // The replaced files wait in the hand-over folder until the clean-up run; executables keep their run bit.
        QCOMPARE(readBytes(program.work("previous/existing.txt")), QByteArray("old text"));
        QVERIFY(QFileInfo(program.path("platform-tools/adb")).isExecutable());
        QVERIFY(QFileInfo(program.path("tools/helper.sh")).isExecutable());
        QVERIFY(!QFileInfo(program.path("existing.txt")).isExecutable());
        // A package made without Unix modes gives plain files the owner can read and write.
        const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner;
        QCOMPARE(QFile::permissions(program.path("data/sub/readme.txt")) & readWrite, readWrite);

        StartCleanup::run(program.path());
        QVERIFY(!QFileInfo::exists(program.work()));
        QVERIFY(!program.exists("tessaline.old"));
        QVERIFY(program.hasRunnableProgram(newProgram()));
    }

    // The folders and files a package brings are the program's own, in a program
    // folder open to all too, and whatever the umask: no other account may add a
    // library or a plugin to them, nor write them. They get the rights the
    // install gives, a library 0644; in a group's folder the folder's group,
    // whatever the updating account's own (root's here).
    void installedFoldersAreWrittenByNoOtherAccount_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("umask");
        QTest::addColumn<mode_t>("made");    // a folder's rights
        QTest::addColumn<mode_t>("file");    // a plain file's
        QTest::addColumn<mode_t>("program"); // the program's
        for (const mode_t umask : {mode_t(0), mode_t(002), mode_t(022)}) {
            const QByteArray with = " under umask " + QByteArray::number(umask, 8).rightJustified(3, '0');
            QTest::newRow("open to all" + with)
                << mode_t(01777) << umask << mode_t(0755) << mode_t(0644) << mode_t(0755);
            QTest::newRow("a group's" + with)
                << mode_t(02775) << umask << mode_t(02775) << mode_t(0664) << mode_t(0775);
            QTest::newRow("its owner's" + with)
                << mode_t(0755) << umask << mode_t(0755) << mode_t(0644) << mode_t(0755);
        }
    }
    void installedFoldersAreWrittenByNoOtherAccount() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, umask);
        QFETCH(mode_t, made);
        QFETCH(mode_t, file);
        QFETCH(mode_t, program);
        const bool group = (folderMode & S_IWGRP) && !(folderMode & S_IWOTH);
        if (group && ::geteuid() != 0)
            QSKIP("only root gives a folder a group it does not belong to");
        ProgramFolder folder;
        QVERIFY(folder.installProgram());
        if (group)
            QCOMPARE(::chown(QFile::encodeName(folder.path()).constData(), uid_t(-1), kGroup), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), folderMode), 0);
        QVERIFY(writeBytes(folder.work() + "/p.zip", makeZip({{"tessaline", newProgram()},
                                                              {"plugins/", {}},
                                                              {"plugins/sub/one.txt", "one"},
                                                              {"lib/libAdded.so", "library"}})));
        PackageInstaller installer(folder.work(), folder.path());
        QString error;
        const mode_t before = ::umask(umask);
        const bool installed = installer.install(folder.work() + "/p.zip", &error);
        ::umask(before);
        QVERIFY2(installed, qPrintable(error));
        const QList<QPair<const char*, mode_t>> expected{
            {"plugins", made},      {"plugins/sub", made}, {"plugins/sub/one.txt", file},
            {"tessaline", program}, {"lib", made},         {"lib/libAdded.so", 0644}};
        for (const auto& entry : expected) {
            struct stat seen {};
            QCOMPARE(::stat(QFile::encodeName(folder.path(entry.first)).constData(), &seen), 0);
            QVERIFY2((seen.st_mode & 07777) == entry.second,
                     qPrintable(QString("%1: %2").arg(entry.first).arg(seen.st_mode & 07777, 4, 8, QLatin1Char('0'))));
            if (group)
                QVERIFY2(seen.st_gid == kGroup, qPrintable(QString("%1: group %2").arg(entry.first).arg(seen.st_gid)));
        }
    }

    // The program's libraries go into the program folder's library folder, its
    // installer's alone (what lies there runs in every account's run), and in a
    // group's program folder its group's too, as the program itself is; one that
    // others own or may write takes none.
    void librariesGoIntoTheLibraryFolder_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<int>("libraries"); // the library folder's mode, -1 when there is none
        QTest::addColumn<uid_t>("owner");   // of the library folder; 0: this account's
        QTest::addColumn<QString>("error");
        QTest::addColumn<mode_t>("kept"); // the library folder's mode after the install
        QTest::newRow("installed, in a folder open to all")
            << mode_t(01777) << 0755 << uid_t(0) << QString() << mode_t(0755);
        QTest::newRow("installed, in a group's folder")
            << mode_t(02775) << 0755 << uid_t(0) << QString() << mode_t(0755);
        QTest::newRow("the group's, in a group's folder")
            << mode_t(02775) << 02775 << uid_t(0) << QString() << mode_t(02775);
        QTest::newRow("none yet, in a group's folder: made by the group's rule")
            << mode_t(02775) << -1 << uid_t(0) << QString() << mode_t(02775);
        QTest::newRow("none yet, in a folder open to all: made the installer's")
            << mode_t(01777) << -1 << uid_t(0) << QString() << mode_t(0755);
        // "%2": this account and root, or root alone.
        QTest::newRow("others may write it") << mode_t(01777) << 0777 << uid_t(0)
                                             << "%1/lib may be written by other accounts: no library is put there; "
                                                "%2 runs: chmod go-w '%1/lib'"
                                             << mode_t(0);
        QTest::newRow("its group may write it, in a folder open to all")
            << mode_t(01777) << 0775 << uid_t(0)
            << "%1/lib may be written by other accounts: no library is put there; %2 runs: chmod go-w '%1/lib'"
            << mode_t(0);
        QTest::newRow("another account's") << mode_t(01777) << 0755 << uid_t(4301)
                                           << "%1/lib belongs to user 4301, neither the installing account, root nor "
                                              "the program folder's owner, and what lies in it would be that "
                                              "account's to change: user 4301 or root removes it (rm -r '%1/lib'), "
                                              "then installs the program folder again"
                                           << mode_t(0);
    }
    void librariesGoIntoTheLibraryFolder() {
        QFETCH(mode_t, folderMode);
        QFETCH(int, libraries);
        QFETCH(uid_t, owner);
        QFETCH(QString, error);
        QFETCH(mode_t, kept);
        if (owner != 0 && ::geteuid() != 0)
            QSKIP("only root can give the library folder to another account");
        ProgramFolder folder;
        QVERIFY(folder.installProgram());
        const QString lib = folder.path("lib");
        if (libraries >= 0) {
            QVERIFY(folder.write("lib/libTsCommon.so", "installed library"));
            QCOMPARE(::chmod(QFile::encodeName(lib).constData(), mode_t(libraries)), 0);
            if (owner != 0)
                QCOMPARE(::chown(QFile::encodeName(lib).constData(), owner, owner), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), folderMode), 0);
        QVERIFY(writeBytes(folder.work() + "/p.zip", makeZip({{"tessaline", newProgram()},
                                                              {"lib/libTsCommon.so", "new library"},
                                                              {"lib/libAdded.so", "added library"}})));
        PackageInstaller installer(folder.work(), folder.path());
        QString reason;
        const bool installed = installer.install(folder.work() + "/p.zip", &reason);
        struct stat seen {};
        if (!error.isEmpty()) {
            QVERIFY(!installed);
            QCOMPARE(reason, QString(error)
                                 .replace("%1", folder.path())
                                 .replace("%2", ::geteuid() == 0
                                                    ? QString("root")
                                                    : "user " + FolderSharing::accountName(::geteuid()) + " or root"));
            QVERIFY(folder.hasRunnableProgram(kOldProgram));
            QCOMPARE(folder.read("lib/libTsCommon.so"), QByteArray("installed library"));
            QVERIFY(!folder.exists("lib/libAdded.so"));
            QCOMPARE(::stat(QFile::encodeName(lib).constData(), &seen), 0);
            QCOMPARE(seen.st_mode & 07777, mode_t(libraries));
            return;
        }
        QVERIFY2(installed, qPrintable(reason));
        QVERIFY(folder.hasRunnableProgram(newProgram()));
        QCOMPARE(::stat(QFile::encodeName(lib).constData(), &seen), 0);
        QCOMPARE(seen.st_mode & 07777, kept);
        // As the install gives a library.
        for (const char* name : {"lib/libTsCommon.so", "lib/libAdded.so"}) {
            QCOMPARE(::stat(QFile::encodeName(folder.path(name)).constData(), &seen), 0);
            QCOMPARE(seen.st_mode & 07777, mode_t(0644));
        }
        QCOMPARE(folder.read("lib/libAdded.so"), QByteArray("added library"));
        QCOMPARE(folder.read("lib/libTsCommon.so"), QByteArray("new library"));
    }

    // A failure after the first files were replaced puts every one of them back.
    void failedInstallIsUndone() {
        ProgramFolder folder;
        QVERIFY(folder.installProgram());
        QVERIFY(folder.write("existing.txt", "old text"));
        QVERIFY(folder.write("lib/libTsCommon.so", "installed library"));
        QVERIFY(folder.write("clash/inside.txt", "a folder where the package has a file"));
        QVERIFY(writeBytes(folder.work() + "/p.zip", makeZip({{"tessaline", newProgram()},
                                                              {"existing.txt", "new text"},
                                                              {"lib/libTsCommon.so", "new library"},
                                                              {"lib/libAdded.so", "added library"},
                                                              {"fresh/", {}},
                                                              {"fresh/file.txt", "new"},
                                                              {"clash", "file"}})));
        PackageInstaller installer(folder.work(), folder.path());
        QString error;
        QVERIFY(!installer.install(folder.work() + "/p.zip", &error));
        QCOMPARE(error, QString("entry \"clash\" is a file but the program folder holds a folder there"));
        QVERIFY(folder.hasRunnableProgram(kOldProgram));
        QVERIFY(!folder.exists("tessaline.old"));
        QCOMPARE(folder.read("existing.txt"), QByteArray("old text"));
        QCOMPARE(folder.read("lib/libTsCommon.so"), QByteArray("installed library"));
        QVERIFY(!folder.exists("lib/libAdded.so"));
        QVERIFY(!folder.exists("fresh"));
        QCOMPARE(folder.read("clash/inside.txt"), QByteArray("a folder where the package has a file"));
    }

    // The hand-over folder on another filesystem than the program folder (a
    // temporary folder in memory): the package's files cross over as copies put
    // in place whole, the replaced ones wait in the hand-over folder with their
    // modes (a link as a link), and a failure puts every one of them back.
    void installAcrossFilesystems_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("installed") << false;
        QTest::newRow("undone") << true;
    }
    void installAcrossFilesystems() {
        QFETCH(bool, fails);
        support::FullFilesystem memory(4096, false);
        if (!memory.problem().isEmpty())
            QSKIP(qPrintable(memory.problem()));
        const QString work = memory.path("tessaline-update-Across");
        QVERIFY(QDir().mkdir(work));
        ProgramFolder folder;
        QVERIFY(folder.installProgram());
        QVERIFY(folder.write("existing.txt", "old text"));
        QVERIFY(QFile::setPermissions(folder.path("existing.txt"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QDir(folder.path()).mkdir("tools"));
        QVERIFY(QFile::link("/bin/true", folder.path("tools/run")));
        QList<ZipEntry> entries{{"tessaline", newProgram()},
                                {"existing.txt", "new text"},
                                {"tools/run", "#!/bin/sh\n", 0100755},
                                {"fresh/", {}},
                                {"fresh/file.txt", "new"}};
        if (fails) {
            QVERIFY(folder.write("clash/inside.txt", "a folder where the package has a file"));
            entries.append(ZipEntry{"clash", "file"});
        }
        QVERIFY(writeBytes(work + "/p.zip", makeZip(entries)));
        PackageInstaller installer(work, folder.path());
        QString error;
        QCOMPARE(installer.install(work + "/p.zip", &error), !fails);
        if (fails) {
            QCOMPARE(error, QString("entry \"clash\" is a file but the program folder holds a folder there"));
            QVERIFY(folder.hasRunnableProgram(kOldProgram));
            QVERIFY(!folder.exists("tessaline.old"));
            QCOMPARE(folder.read("existing.txt"), QByteArray("old text"));
            struct stat seen {};
            QCOMPARE(::stat(QFile::encodeName(folder.path("existing.txt")).constData(), &seen), 0);
            QCOMPARE(seen.st_mode & 07777, mode_t(0640));
            QCOMPARE(QFileInfo(folder.path("tools/run")).symLinkTarget(), QString("/bin/true"));
            QVERIFY(!folder.exists("fresh"));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(folder.hasRunnableProgram(newProgram()));
            QCOMPARE(folder.read("existing.txt"), QByteArray("new text"));
            QCOMPARE(folder.read("fresh/file.txt"), QByteArray("new"));
            QVERIFY(!QFileInfo(folder.path("tools/run")).isSymLink());
            QVERIFY(QFileInfo(folder.path("tools/run")).isExecutable());
            QCOMPARE(readBytes(work + "/previous/existing.txt"), QByteArray("old text"));
            QCOMPARE(QFileInfo(work + "/previous/tools/run").symLinkTarget(), QString("/bin/true"));
        }
        // Nothing of the copies is left beside the program's files.
        QStringList names = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        QCOMPARE(names, fails ? QStringList({"clash", "existing.txt", "tessaline", "tools"})
                              : QStringList({"existing.txt", "fresh", "tessaline", "tessaline.old", "tools"}));
    }

    void refusedPackages_data() {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<QString>("error");
        QTest::newRow("climbs out") << QList<ZipEntry>{{"tessaline", "x"}, {"a/../../out.txt", "x"}}
                                    << "package refused: entry \"a/../../out.txt\" climbs out of its folder";
        QTest::newRow("absolute") << QList<ZipEntry>{{"tessaline", "x"}, {"/tmp/out.txt", "x"}}
                                  << "package refused: entry \"/tmp/out.txt\" is an absolute path";
        QTest::newRow("drive") << QList<ZipEntry>{{"C:/out.txt", "x"}}
                               << "package refused: entry \"C:/out.txt\" names a drive";
        QTest::newRow("backslash") << QList<ZipEntry>{{"..\\out.txt", "x"}}
                                   << "package refused: entry \"..\\out.txt\" holds a backslash";
        QTest::newRow("symbolic link") << QList<ZipEntry>{{"link", "/etc", 0120777}, {"link/out.txt", "x"}}
                                       << "package refused: entry \"link\" is a symbolic link";
        QTest::newRow("through a link of the folder")
            << QList<ZipEntry>{{"tessaline", "x"}, {"outside/out.txt", "x"}}
            << "package refused: entry \"outside/out.txt\" leads out of the program folder";
        QTest::newRow("empty") << QList<ZipEntry>{} << "the package is not a readable zip archive (error -1000)";
    }
    void refusedPackages() {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(QString, error);
        ProgramFolder folder;
        QTemporaryDir elsewhere;
        QVERIFY(folder.installProgram());
        QVERIFY(QFile::link(elsewhere.path(), folder.path("outside")));
        QVERIFY(writeBytes(folder.work() + "/p.zip", makeZip(entries)));
        PackageInstaller installer(folder.work(), folder.path());
        QString reason;
        QVERIFY(!installer.install(folder.work() + "/p.zip", &reason));
        QCOMPARE(reason, error);
        // Refused before anything was extracted or touched.
        QVERIFY(!QFileInfo::exists(folder.work() + "/update"));
        QVERIFY(folder.hasRunnableProgram(kOldProgram));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(QFileInfo(folder.path()).path() + "/out.txt"));
    }

    // A group's program folder (2775, its owner root) stays the group's through
    // every update: whichever member or root updates what another member or root
    // installed, with or without the program, each file and folder it puts there
    // gets the folder's group and the install's rights, whatever the updating
    // account's primary group (one an account outside the group shares). An
    // account outside the group changes nothing.
    void aGroupsFolderStaysTheGroups_data() {
        QTest::addColumn<uid_t>("installer");
        QTest::addColumn<Updater>("updater");
        QTest::addColumn<bool>("bringsProgram");
        QTest::addColumn<bool>("installs");
        QTest::newRow("the other member, over a member's install") << kMember << kOtherMemberUpdates << true << true;
        QTest::newRow("the other member, over a member's install, without the program")
            << kMember << kOtherMemberUpdates << false << true;
        QTest::newRow("a member, over root's install") << uid_t(0) << kMemberUpdates << true << true;
        QTest::newRow("a member, over its own install, without the program")
            << kMember << kMemberUpdates << false << true;
        QTest::newRow("root, over a member's install") << kMember << kRootUpdates << true << true;
        QTest::newRow("root, over a member's install, without the program") << kMember << kRootUpdates << false << true;
        QTest::newRow("an account outside the group") << kMember << kOutsiderUpdates << true << false;
    }
    void aGroupsFolderStaysTheGroups() {
        QFETCH(uid_t, installer);
        QFETCH(Updater, updater);
        QFETCH(bool, bringsProgram);
        QFETCH(bool, installs);
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkpath(folder + "/lib") && QDir().mkpath(folder + "/plugins"));
        const QList<QPair<QString, mode_t>> installed{
            {"tessaline", 0775}, {"TsUpdator", 0775}, {"lib/libTsCommon.so", 0644}, {"plugins/old.txt", 0664}};
        for (const auto& file : installed)
            QVERIFY(writeBytes(folder + "/" + file.first, file.first.toUtf8()) &&
                    give(folder + "/" + file.first, installer, kGroup, file.second));
        QVERIFY(give(folder + "/lib", installer, kGroup, 02775) && give(folder + "/plugins", installer, kGroup, 02775));
        QVERIFY(give(folder, 0, kGroup, 02775));
        QList<ZipEntry> entries{{"TsUpdator", "#!/bin/sh\n" + QByteArray(300, '#')},
                                {"lib/libTsCommon.so", "new library"},
                                {"plugins/new.txt", "new"},
                                {"data/", {}},
                                {"data/readme.txt", "read me"}};
        if (bringsProgram)
            entries.prepend({"tessaline", newProgram()});
        const QString work = workFolderOf(base, updater, entries);
        QVERIFY(!work.isEmpty());
        const auto before = support::snapshotBeneath(folder);

        const QStringList said = installAs(updater, work, folder);
        QVERIFY(!said.isEmpty());
        if (!installs) {
            QVERIFY2(said.first().startsWith("refused: ") && said.first().contains("cannot be written by this account"),
                     qPrintable(said.join('\n')));
            QCOMPARE(support::snapshotChanges(before, support::snapshotBeneath(folder)), QStringList());
            return;
        }
        QVERIFY2(said.first() == "installed", qPrintable(said.join('\n')));
        const QStringList wrong = notTheGroups(folder, kGroup);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        QList<QPair<QString, mode_t>> expected{{"TsUpdator", 0775},       {"lib/libTsCommon.so", 0644},
                                               {"plugins/new.txt", 0664}, {"data", 02775},
                                               {"data/readme.txt", 0664}, {"lib", 02775},
                                               {"tessaline", 0775}};
        if (bringsProgram)
            expected.append({"tessaline.old", 0775});
        for (const auto& entry : expected) {
            struct stat seen {};
            QCOMPARE(::lstat(QFile::encodeName(folder + "/" + entry.first).constData(), &seen), 0);
            QVERIFY2((seen.st_mode & 07777) == entry.second,
                     qPrintable(QString("%1: %2").arg(entry.first).arg(seen.st_mode & 07777, 4, 8, QLatin1Char('0'))));
        }
        QCOMPARE(QFileInfo(folder + "/TsUpdator").ownerId(), updater.uid);
        QCOMPARE(readBytes(folder + "/tessaline"), bringsProgram ? newProgram() : QByteArray("tessaline"));
    }

    // What an earlier update left in a group's folder of another group (the
    // updating member's primary group, root's) is mended by the next update of
    // its owner or root, each file to the rights the install gives it; what this
    // account may not mend is named, every file of it, with the one command that
    // mends them all, which then leaves nothing of another group.
    void anEarlierUpdatesFilesAreMendedOrNamed_data() {
        QTest::addColumn<Updater>("updater");
        QTest::addColumn<QStringList>("mended");
        QTest::addColumn<QStringList>("named");
        const QStringList members{"DEPLOYMENT.txt", "TsUpdator",          "kestrel-init",
                                  "lib/libOld.so",  "lib/libTsCommon.so", "tessaline"};
        const QStringList roots{"tessaline-tools-password"};
        QTest::newRow("root mends every one") << kRootUpdates << QStringList(members + roots) << QStringList();
        QTest::newRow("the member mends its own, names root's") << kMemberUpdates << members << roots;
        QTest::newRow("another member names every one")
            << kOtherMemberUpdates << QStringList() << QStringList(members + roots);
    }
    void anEarlierUpdatesFilesAreMendedOrNamed() {
        QFETCH(Updater, updater);
        QFETCH(QStringList, mended);
        QFETCH(QStringList, named);
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkpath(folder + "/lib"));
        // As an earlier update left them: the files of its account's primary group,
        // the programs and libraries 0775 and 0755.
        const QList<std::tuple<QString, uid_t, gid_t, mode_t>> left{
            {"tessaline", kMember, kSharedPrimary, 0775},
            {"TsUpdator", kMember, kSharedPrimary, 0775},
            {"kestrel-init", kMember, kSharedPrimary, 0775},
            {"DEPLOYMENT.txt", kMember, kSharedPrimary, 0664},
            {"lib/libTsCommon.so", kMember, kSharedPrimary, 0755},
            {"lib/libOld.so", kMember, kSharedPrimary, 0755},
            {"tessaline-tools-password", 0, 0, 0775}};
        for (const auto& file : left)
            QVERIFY(writeBytes(folder + "/" + std::get<0>(file), "left") &&
                    give(folder + "/" + std::get<0>(file), std::get<1>(file), std::get<2>(file), std::get<3>(file)));
        QVERIFY(give(folder + "/lib", kMember, kGroup, 02775));
        QVERIFY(give(folder, 0, kGroup, 02775));
        const QString work = workFolderOf(base, updater, {{"data/readme.txt", "read me"}});
        QVERIFY(!work.isEmpty());
        FolderRoot::setProgramFolder(folder);
        const QStringList said = installAs(updater, work, folder);
        FolderRoot::setProgramFolder(QString());
        QVERIFY2(!said.isEmpty() && said.first() == "installed", qPrintable(said.join('\n')));

        // Each to the rights the install gives it: a library 0644, a text 0664, a program 0775.
        for (const QString& name : mended) {
            const QString mode = name.startsWith("lib/") ? "0644" : name.endsWith(".txt") ? "0664" : "0775";
            QVERIFY2(said.contains(QString("Mended: %1/%2 (group 4620, mode %3)").arg(folder, name, mode)),
                     qPrintable(name + " is not mended:\n" + said.join('\n')));
        }
        const QStringList sentences =
            said.filter("Program files not of the program folder's group 4620, which alone updates the program there");
        if (named.isEmpty()) {
            QCOMPARE(sentences, QStringList());
            QCOMPARE(notTheGroups(folder, kGroup), QStringList());
            return;
        }
        QCOMPARE(sentences.size(), 1);
        const QString sentence = sentences.first();
        const QStringList commands = support::commandsIn(sentence);
        QCOMPARE(commands.size(), 1);
        // Accounts known by number alone belong to no group the system lists: root alone is named.
        QCOMPARE(support::whoRuns(sentence, commands.first()), QString("root"));
        for (const QString& name : named)
            QVERIFY2(commands.first().contains("'" + folder + "/" + name + "'"), qPrintable(name + ": " + sentence));
        QCOMPARE(commands.first().count(" '" + folder + "/"), named.size());
        QProcess mend;
        mend.start("sh", {"-c", commands.first()});
        QVERIFY(mend.waitForFinished(10000));
        QCOMPARE(mend.exitCode(), 0);
        QCOMPARE(notTheGroups(folder, kGroup), QStringList());
    }

    // An update names what another account holds among the names the program
    // shares at the folder's top, in its log, as the install does, and who removes it.
    void namesAnotherAccountHoldsAreNamed() {
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        auto server = m_fixture->startServer();
        server->setSelfUpdateAnswer("update/p.zip");
        server->servePackage("/update/p.zip", newPackage());
        auto folder = m_fixture->makeProgramFolder(server->url(MakerServerSimulator::kSelfUpdatePath));
        const QString admitted = support::OtherAccount::admit(folder->path(), 01777);
        if (!admitted.isEmpty())
            QSKIP(qPrintable(admitted));
        for (const char* name : {"logs", "SorbenneUpdate"})
            QCOMPARE(support::OtherAccount::put(support::OtherAccount::kUid, "full folder", folder->path(name)),
                     QString());
        const QString logs = folder->path("logs");
        Run run(std::move(folder), 10000, 10000);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.quit->count(), 1);
        const QString log = run.log();
        for (const QString& taken : {logs, run.folder->path("SorbenneUpdate")})
            QVERIFY2(log.contains(taken + " belongs to user nobody (65534), not to the folder's owner") &&
                         log.contains("rm -r '" + taken + "'"),
                     qPrintable(log));
    }
};

TS_TEST(UpdateRunTest)
#include "tst_update_run.moc"
