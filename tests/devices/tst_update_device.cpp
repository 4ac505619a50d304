/*
 * Tests the application update of a cabled handheld, run by UpdateDeviceLogic through
 * UpdateFixture. The fixture fakes the debug bridge and the maker's server and records every
 * bridge call, sleep, label and log line. Each test starts from the one fixture, reset to its
 * defaults. runWith lets a data row change the fake bridge, the server or a copy of the options
 * before one run. The tests check the exact order of bridge commands in a full update, the
 * catalogue form, the runs that end quietly, the download and installation failures with their
 * codes, and the waits while the application restarts.
 */
#include "UpdateFixture.h"

#include <QtTest>

#include "TestRegistry.h"

#include <functional>
#include <memory>

namespace {
// Bridge commands that the tests match in call lists or override with rules. The rules put "-s * "
// in front of them to match the call as it is made against the device.
const QString kDumpsys = "shell dumpsys package com.velkarn.sorbenne";
const QString kGetprop = "shell getprop ro.product.cpu.abi";
// The handheld folder for the drivers of version 3.2.15, the version the default catalogue offers;
// the full update expects mkdir and push to target it.
const QString kDriverFolder = "/sdcard/Sorbenne/Drivers/3.2.15/";
const QString kSync =
    "shell am start -a android.intent.action.SYNC -n com.velkarn.sorbenne/.activity.HomeActivity_ -e sync 1";
// The limit of the bridge's commands in a run where one of them never answers.
// Far beyond what a command takes on a loaded machine: those before it answer
// within it, and the one that hangs has started and been recorded when it ends.
constexpr int kPatientLimitMs = 3000;
// Prefix of the download error. downloadErrors appends the local path of the file that failed, or
// nothing when no file was issued.
const QString kDownloadError = "Error occurred during download. Cannot update the device.\nIssued download:\n";

// Formats a log line the way the logic writes it: the level right-aligned in 8 characters, two
// spaces, the {UpdateDeviceLogic} tag, then the text. For example, entry("Err", "x") gives five
// spaces, "Err", two spaces, "{UpdateDeviceLogic} x".
QString entry(const char* level, const QString& text) {
    return QString("%1  {UpdateDeviceLogic} %2").arg(QString::fromLatin1(level), 8).arg(text);
}

using Setup = std::function<void(UpdateFixture&, UpdateDeviceOptions&)>;
} // namespace

// Registers Setup with Qt's meta-type system so that data rows can carry setup lambdas in a
// column; an empty Setup leaves the fixture's defaults untouched.
Q_DECLARE_METATYPE(Setup)

// The application update of a cabled handheld, against the fake debug bridge and
// the maker's server simulator.
class UpdateDeviceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fixture;

    // Copies the fixture's default options, lets setup change them and the fixture, then runs one
    // update. Because the options are a local copy, a row's option changes go no further than this
    // run, and init resets the fixture before the next test.
    UpdateFixture::Outcome runWith(const Setup& setup, bool interactive = false, const Record& record = Record()) {
        UpdateDeviceOptions options = m_fixture->options();
        if (setup)
            setup(*m_fixture, options);
        return m_fixture->runUpdate(interactive, record, &options);
    }

    // True if any bridge call could change the handheld: making a folder, pushing, installing or
    // an activity-manager command. Queries such as dumpsys and getprop do not count.
    bool touchedTheHandheld() const {
        for (const QString& call : m_fixture->calls())
            if (call.startsWith("shell mkdir") || call.startsWith("push") || call.startsWith("install") ||
                call.startsWith("shell am"))
                return true;
        return false;
    }

private slots:
    void initTestCase() { m_fixture = std::make_unique<UpdateFixture>(); }
    // Every test reuses the fixture made once in initTestCase, reset to its defaults so rules and
    // server modes from the previous test are gone.
    void init() { m_fixture->reset(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void fullUpdateOfOneDriverAndOnePackage() {
        // With no setup the defaults describe installed version 3.2.14 on an arm64-v8a handheld
        // and a catalogue offering 3.2.15 with one driver and one package.
        const UpdateFixture::Outcome outcome = m_fixture->runUpdate();
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.errors.isEmpty());
        // The local folder the files were downloaded into; push and install name files inside it.
        const QString folder = m_fixture->updateFolder();
        // The program folder's name holds "err", which the bridge echoes back on every push.
        QVERIFY(folder.contains("err"));
        // kill-server opens each phase: the version and ABI queries, the drivers, the packages and
        // the restart. The restart checks the version again, starts the activity in sync mode,
        // looks for its window, tells it the update was applied, sends the sync intent and looks
        // for a popup window.
        QCOMPARE(m_fixture->calls(),
                 QStringList({"kill-server", kDumpsys, kGetprop,
                              // drivers
                              "kill-server", "shell mkdir -p " + kDriverFolder,
                              "push " + folder + "/libscanner.so " + kDriverFolder,
                              // packages
                              "kill-server", "shell am force-stop com.velkarn.sorbenne",
                              "install -r -g " + folder + "/sorbenne.apk",
                              // restart in sync mode
                              "kill-server", kDumpsys, "kill-server",
                              "shell am start -W -S --activity-single-top -a android.intent.action.SYNC -n "
                              "com.velkarn.sorbenne/.activity.HomeActivity_ -e sync 1",
                              "shell dumpsys window windows | grep -E "
                              "'Window.*com.velkarn.sorbenne.*activity.HomeActivity'",
                              "shell am start -a android.intent.action.VIEW -n "
                              "com.velkarn.sorbenne/.activity.HomeActivity_ --ez PREF_UPDATE_APPLIED_BY_TESL true",
                              kSync, "shell dumpsys window windows | grep -E 'Window{.*PopupWindow'"}));
        // Every file of the version was fetched; the extra file is not installed.
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 QStringList({"libscanner.so", "scanner.cfg", "sorbenne.apk"}));
        // One progress label per stage, in the order the stages run: version found, download,
        // installation, start.
        QCOMPARE(outcome.labels,
                 QStringList({"Version 3.2.15 disponible", QString::fromUtf8("Téléchargement de la mise à jour"),
                              "Installation de la mise à jour", QString::fromUtf8("Démarrage de Sorbenne")}));
        // No waits were recorded, because the default windows show the main window and the popup
        // straight away.
        QVERIFY(m_fixture->sleeps.isEmpty());

        // The catalogue request: signed with the lower-case spelling, a form in the expected order.
        const auto requests = m_fixture->server->requests();
        // The first request to the server is the catalogue; every later one is a file download.
        QCOMPARE(requests.first().path, QByteArray(MakerServerSimulator::kCataloguePath));
        QCOMPARE(requests.first().header("x-authorization"), m_fixture->expectedAuthorization());
        // The scheme must be the lower-case "bearer ", and mid(7) below strips those seven
        // characters to get the bare signature.
        QVERIFY(requests.first().header("x-authorization").startsWith("bearer "));
        // LastUpdate is computed by the logic's own lastUpdateNumber from the bridge's default
        // update time, so the test does not pin the encoding itself.
        const qint32 lastUpdate = UpdateDeviceLogic::lastUpdateNumber("2021-03-04 10:11:12", false);
        QCOMPARE(m_fixture->catalogueForm(),
                 "Serial=R58M12ABCDEF&Version=3.2.14&ABI=arm64-v8a&LastUpdate=" + QByteArray::number(lastUpdate));
        // Package downloads carry no signature.
        for (const auto& request : requests.mid(1))
            QVERIFY(request.header("x-authorization").isEmpty());

        const QStringList log = m_fixture->logLines();
        QVERIFY(log.contains(entry("Normal", "Sorbenne is intalled on this device. Version is = 3.2.14")));
        QVERIFY(log.contains(entry("Normal", "Device ABI is arm64-v8a.")));
        QVERIFY(log.contains(
            entry("Normal", QString("Get update catalog. URL=%1, Serial=R58M12ABCDEF, "
                                    "Version=3.2.14, ABI=arm64-v8a, LastUpdate=%2")
                                .arg(m_fixture->server->url(MakerServerSimulator::kCataloguePath).toString())
                                .arg(lastUpdate))));
        QVERIFY(log.contains(entry("Normal", "A new version is available (version 3.2.15)")));
        QVERIFY(log.contains(entry("Normal", "Drivers installation succeed")));
        QVERIFY(log.contains(entry("Normal", "APKs files installation succeed")));
        QCOMPARE(log.last(), entry("Normal", "Sorbenne is now up to date"));
        // The signature never reaches the log.
        QVERIFY(!log.join('\n').contains(QString::fromLatin1(m_fixture->expectedAuthorization().mid(7))));
    }

    // Each row sets how the handheld answers, whether the run is interactive and the serial in the
    // record, and gives the exact catalogue form expected.
    void catalogueForm_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("appSerial");
        QTest::addColumn<QByteArray>("form");
        const QByteArray known = QByteArray::number(UpdateDeviceLogic::lastUpdateNumber("2021-03-04 10:11:12", false));
        // A serial set in the record replaces the listed one in the form and is percent-encoded:
        // the space becomes %20, & becomes %26 and + becomes %2B.
        QTest::newRow("the application's own serial, encoded")
            << Setup() << false << "A B&C+"
            << "Serial=A%20B%26C%2B&Version=3.2.14&ABI=arm64-v8a&LastUpdate=" + known;
        // An interactive run sends LastUpdate=0 whatever the update time is.
        QTest::newRow("interactive: LastUpdate 0")
            << Setup() << true << "" << QByteArray("Serial=R58M12ABCDEF&Version=3.2.14&ABI=arm64-v8a&LastUpdate=0");
        // February 30th is not a real day, so the update time gives LastUpdate=-1.
        QTest::newRow("no such day: -1") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.adb->setInstalledApp("3.2.14", "2021-02-30 10:00:00");
        }) << false << "" << QByteArray("Serial=R58M12ABCDEF&Version=3.2.14&ABI=arm64-v8a&LastUpdate=-1");
        // With no application installed, both Version and LastUpdate are sent as 0.
        QTest::newRow("not installed: version 0")
            << Setup([](UpdateFixture& f, UpdateDeviceOptions&) { f.adb->setInstalledApp(""); }) << false << ""
            << QByteArray("Serial=R58M12ABCDEF&Version=0&ABI=arm64-v8a&LastUpdate=0");
        // The versionName key is matched case-sensitively, so a VERSIONNAME line alone counts as
        // no application installed.
        QTest::newRow("versionName only in capitals: not installed")
            << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
                   f.adb->addRule("-s * " + kDumpsys, "    VERSIONNAME=9.9\n");
               })
            << false << "" << QByteArray("Serial=R58M12ABCDEF&Version=0&ABI=arm64-v8a&LastUpdate=0");
        // With two versionName lines the later one, 2.0, is sent and the CRLF endings do not reach
        // it; the unparsable lastUpdateTime gives -1.
        QTest::newRow("two versionName lines: the second") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.adb->addRule("-s * " + kDumpsys, "versionName=1.0\r\nlastUpdateTime=x=y\r\nversionName=2.0\r\n");
        }) << false << "" << QByteArray("Serial=R58M12ABCDEF&Version=2.0&ABI=arm64-v8a&LastUpdate=-1");
        // The daemon's start notices printed before the answer do not end up in the ABI, which is
        // sent as x86_64.
        QTest::newRow("bridge notices before the ABI") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.adb->addRule("-s * " + kGetprop,
                           "* daemon not running; starting now at tcp:5037\n* daemon started successfully\nx86_64\n");
        }) << false << ""
                                                       << "Serial=R58M12ABCDEF&Version=3.2.14&ABI=x86_64&LastUpdate=" +
                                                              known;
        // If getprop never answers, the run goes on after commandTimeoutMs and sends an empty ABI.
        QTest::newRow("no answer for the ABI") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.adb->addHangingRule("-s * " + kGetprop);
            options.commandTimeoutMs = kPatientLimitMs;
        }) << false << ""
                                               << "Serial=R58M12ABCDEF&Version=3.2.14&ABI=&LastUpdate=" + known;
    }
    void catalogueForm() {
        QFETCH(Setup, setup);
        QFETCH(bool, interactive);
        QFETCH(QString, appSerial);
        QFETCH(QByteArray, form);
        // An up-to-date answer keeps the run short.
        m_fixture->server->setCatalogueDocument(R"({"lastversion": ""})");
        // An empty serial leaves the record without its own serial, and the form then carries the
        // listed R58M12ABCDEF, as the other rows show.
        Record record = m_fixture->record(appSerial);
        const UpdateFixture::Outcome outcome = runWith(setup, interactive, record);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(m_fixture->catalogueForm(), form);
        // Interactive runs leave the fixture's lastUpdate empty.
        if (interactive)
            QVERIFY(m_fixture->lastUpdate.isEmpty());
        // The log names the handheld by the serial the bridge lists.
        QVERIFY(m_fixture->log().contains("Serial=R58M12ABCDEF, "));
    }

    // Every way the update ends without an error report: only log lines tell why.
    void quietEnds_data() {
        // Each row gives the setup, a text expected in the log, how many catalogue requests reach
        // the server, and whether one not-updated report is expected.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("catalogueRequests");
        QTest::addColumn<bool>("notUpdated");
        // A hanging version query ends after commandTimeoutMs with a command error, before any
        // catalogue request is made.
        QTest::newRow("version query not answered") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.adb->addHangingRule("-s * " + kDumpsys);
            options.commandTimeoutMs = kPatientLimitMs;
        }) << entry("Err", "Command error:") << 0 << true;
        // An answer without versionName is logged whole as a command error, daemon notices
        // included. This text spans several lines, so the check also searches the raw log.
        QTest::newRow("version query answered otherwise")
            << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
                   f.adb->addRule("-s * " + kDumpsys, "Error: can't find service: package\n");
               })
            << QString("Command error: * daemon not running; starting now at tcp:5037\n"
                       "* daemon started successfully\nError: can't find service: package\n")
            << 0 << true;
        // An empty lastversion means up to date: one catalogue request, and no not-updated report.
        QTest::newRow("up to date") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setCatalogueDocument(R"({"lastversion": "", "versions": []})");
        }) << entry("Normal", "Device is already up to date (version 3.2.14 is the last one)")
                                    << 1 << false;
        // A missing lastversion is treated the same as an empty one.
        QTest::newRow("no lastversion") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setCatalogueDocument(R"({"versions": []})");
        }) << entry("Normal", "Device is already up to date (version 3.2.14 is the last one)")
                                        << 1 << false;
        // A body that is not JSON is logged raw after "Update catalog:"; the expected text leaves
        // out the level so that it matches inside that multi-line entry.
        QTest::newRow("not JSON") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setCatalogueDocument("<html>maintenance</html>");
        }) << QString("{UpdateDeviceLogic} Update catalog:\n<html>maintenance</html>\n")
                                  << 1 << true;
        QTest::newRow("HTTP error") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setMode(MakerServerSimulator::Mode::HttpError);
            f.server->setHttpError(503, "busy");
        }) << entry("Normal", "Cannot get update catalog (error: 403, response: busy)")
                                    << 1 << true;
        QTest::newRow("empty body") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setMode(MakerServerSimulator::Mode::EmptyBody);
        }) << entry("Normal", "Cannot get update catalog (error: 0, response: )")
                                    << 1 << true;
        QTest::newRow("wrong signature")
            << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
                   f.server->setExpectedCatalogueAuthorization("bearer 00");
               })
            << entry("Normal", "Cannot get update catalog (error: 204, response: {\"error\": \"bad or missing "
                               "X-Authorization\"})")
            << 1 << true;
        // A silent server reaches catalogTimeoutMs, shortened to 300 ms, and the run logs a
        // time-out after its one request.
        QTest::newRow("no answer") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.server->setMode(MakerServerSimulator::Mode::Silent);
            options.catalogTimeoutMs = 300;
        }) << entry("Normal", "Cannot get update catalog (timeout)")
                                   << 1 << true;
        // A deployment file with signing values but no catalogue URL ends the run before any
        // request is sent.
        QTest::newRow("no catalogue URL") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.writeFile("deployment.ini", "[signing]\nkey = k\ntext = t\n");
            options.deployment = DeploymentSettings(f.path("deployment.ini"));
        }) << entry("Err", "Cannot get update catalog (")
                                          << 0 << true;
        // lastversion joins a version and its revision: 3.2 with revision 15 makes 3.2.15, and
        // here "../.." with revision 1 makes "../...1". A name with path parts is refused before
        // anything is fetched.
        QTest::newRow("unusable version name") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setCatalogueDocument(R"({"lastversion": "../...1",
                "versions": [{"version": "../..", "revision": 1, "name": "x", "filepath": "/x.apk"}]})");
        }) << entry("Err", "The update catalog names an unusable version [../...1]: no update")
                                               << 1 << true;
        // A lastversion that matches no entry in versions is refused in the same way.
        QTest::newRow("a version the catalogue does not describe") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setCatalogueDocument(R"({"lastversion": "9.9.9", "versions": []})");
        }) << entry("Err", "The update catalog names an unusable version [9.9.9]: no update")
                                                                   << 1 << true;
    }
    void quietEnds() {
        QFETCH(Setup, setup);
        QFETCH(QString, line);
        QFETCH(int, catalogueRequests);
        QFETCH(bool, notUpdated);
        const UpdateFixture::Outcome outcome = runWith(setup);
        // Every quiet end still emits finished, with no error report.
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.errors.isEmpty());
        QCOMPARE(outcome.notUpdated.size(), notUpdated ? 1 : 0);
        QCOMPARE(m_fixture->catalogueRequests(), catalogueRequests);
        // Nothing is made on the handheld and no local update folder is left behind.
        QVERIFY(!touchedTheHandheld());
        QVERIFY(!QDir(m_fixture->updateFolder()).exists());
        const QStringList log = m_fixture->logLines();
        // The expected text is searched in the joined lines and in the raw log, so multi-line
        // entries match too; the raw log is printed if neither holds it.
        QVERIFY2(log.join('\n').contains(line) || m_fixture->log().contains(line), qPrintable(m_fixture->log()));
        QCOMPARE(log.last(), entry("Normal", "Sorbenne is now up to date"));
        // The closing line is written exactly once, even on these early exits.
        QCOMPARE(log.join('\n').count("Sorbenne is now up to date"), 1);
    }

    void downloadErrors_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("issued");
        // A 404 for the driver fails its download, and the error names the driver's local path.
        QTest::newRow("a driver that is not there") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setHandler(QByteArray(MakerServerSimulator::kFilesPath) + "/sorbenne/3.2.15/libscanner.so",
                                 [](const auto&) {
                                     MakerServerSimulator::Response response;
                                     response.status = 404;
                                     response.body = "no";
                                     return response;
                                 });
        }) << "libscanner.so";
        // An entry without a name gives nothing to fetch, so the error lists no path.
        QTest::newRow("a version without a name: nothing to fetch")
            << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
                   f.server->setCatalogueDocument(R"({"lastversion": "3.2.15",
                "versions": [{"version": "3.2", "revision": 15, "filepath": "/sorbenne/3.2.15/sorbenne.apk"}]})");
               })
            << "";
        // A file path outside the server's file root fails the download of the package, named by
        // its local path.
        QTest::newRow("a package path that leaves the file root") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.server->setCatalogueDocument(R"({"lastversion": "3.2.15", "versions": [{"version": "3.2",
                "revision": 15, "name": "S", "filepath": ".evil.test/sorbenne.apk"}]})");
        }) << "sorbenne.apk";
    }
    void downloadErrors() {
        QFETCH(Setup, setup);
        QFETCH(QString, issued);
        const UpdateFixture::Outcome outcome = runWith(setup);
        // No finished: exactly one error, with code 2 and the download message, and nothing
        // reaches the handheld.
        QCOMPARE(outcome.finished, 0);
        // An empty issued gives the bare message without the folder.
        const QString paths = issued.isEmpty() ? QString() : m_fixture->updateFolder() + "/" + issued;
        QCOMPARE(outcome.errors, (QList<QPair<int, QString>>{{2, kDownloadError + paths}}));
        QVERIFY(!touchedTheHandheld());
        QVERIFY(m_fixture->log().contains(kDownloadError + paths));
    }

    void installationErrors_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("lastCall");
        QTest::addColumn<QString>("cause"); // "@": the update folder
        // The rule answers mkdir with a read-only error and 1, which the logic takes as a failure.
        // The cause is that output without its trailing newline.
        QTest::newRow("driver folder on a read-only card") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.adb->addRule("-s * shell mkdir *", "mkdir: '/sdcard/Sorbenne': Read-only file system\n", 1);
        }) << "shell mkdir -p " + kDriverFolder << "mkdir: '/sdcard/Sorbenne': Read-only file system";
        // A hanging mkdir is bounded by commandTimeoutMs, while push and install below are bounded
        // by installTimeoutMs.
        QTest::newRow("driver folder not made in time") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.adb->addHangingRule("-s * shell mkdir *");
            options.commandTimeoutMs = kPatientLimitMs;
        }) << "shell mkdir -p " + kDriverFolder << QString("mkdir did not end within %1 ms").arg(kPatientLimitMs);
        QTest::newRow("push refused") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.adb->addRule("-s * push *", "adb: error: failed to copy: remote couldn't create file\n", 1);
        }) << "push"
                                      << "adb: error: failed to copy: remote couldn't create file";
        QTest::newRow("push not done in time") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.adb->addHangingRule("-s * push *");
            options.installTimeoutMs = kPatientLimitMs;
        }) << "push" << QString("push of @/libscanner.so did not end within %1 ms").arg(kPatientLimitMs);
        QTest::newRow("package refused") << Setup([](UpdateFixture& f, UpdateDeviceOptions&) {
            f.adb->addRule("-s * install *",
                           "Performing Streamed Install\nadb: failed to install x.apk: Failure "
                           "[INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n",
                           1);
        }) << "install"
                                         << "Performing Streamed Install\nadb: failed to install x.apk: Failure "
                                            "[INSTALL_FAILED_UPDATE_INCOMPATIBLE]";
        QTest::newRow("installation not done in time") << Setup([](UpdateFixture& f, UpdateDeviceOptions& options) {
            f.adb->addHangingRule("-s * install *");
            options.installTimeoutMs = kPatientLimitMs;
        }) << "install" << QString("install of @/sorbenne.apk did not end within %1 ms").arg(kPatientLimitMs);
    }
    void installationErrors() {
        QFETCH(Setup, setup);
        QFETCH(QString, lastCall);
        QFETCH(QString, cause);
        const UpdateFixture::Outcome outcome = runWith(setup);
        QCOMPARE(outcome.finished, 0);
        // The office reads why: the installer's own output, or the time-out.
        const QString expected =
            "Cannot install the update on the device: " + QString(cause).replace("@", m_fixture->updateFolder());
        // Installation failures carry code 3 with the cause after a fixed prefix.
        QCOMPARE(outcome.errors, (QList<QPair<int, QString>>{{3, expected}}));
        // Nothing runs after the failing command.
        QVERIFY2(m_fixture->calls().last().startsWith(lastCall), qPrintable(m_fixture->calls().join('\n')));
        const QStringList log = m_fixture->logLines();
        // The failing command is also logged as a command error, and the last line reports the
        // failed update.
        QVERIFY(!log.filter("{UpdateDeviceLogic} Command error: ").isEmpty());
        QCOMPARE(log.last(), entry("Err", "An error occured during update"));
    }

    void notInstalledWhenItShouldRestart() {
        // The installation reports success, yet the handheld still has no application.
        m_fixture->adb->setInstalledApp("");
        const UpdateFixture::Outcome outcome = m_fixture->runUpdate();
        // The fixture records version 0 for the missing application.
        QCOMPARE(m_fixture->appVersion, QString("0"));
        QCOMPARE(outcome.errors, (QList<QPair<int, QString>>{{3, "Cannot relaunch Sorbenne (not installed)"}}));
        // The run stops right after the dumpsys check, before any attempt to start the activity.
        QCOMPARE(m_fixture->calls().last(), kDumpsys);
        QVERIFY(m_fixture->logLines().contains(entry("Err", "Cannot start Sorbenne. App is not installed")));
    }

    void restartWaits_data() {
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QString>("syncAnswer");
        QTest::addColumn<QList<int>>("sleeps");
        QTest::addColumn<int>("syncIntents");
        const QStringList all = UpdateFixture::defaultWindows();
        // The two lists hold ten waits of 10000 ms and ten of 2000 ms. When neither window ever
        // appears, the logic sleeps ten times 10000 ms for the main window, then ten times 2000 ms
        // for the popup, and still finishes.
        QList<int> tenLong;
        QList<int> tenShort;
        for (int i = 0; i < 10; ++i) {
            tenLong << 10000;
            tenShort << 2000;
        }
        QTest::newRow("window and popup at once") << all << QString() << QList<int>() << 1;
        QTest::newRow("no window ever, no popup ever") << QStringList() << QString() << tenLong + tenShort << 1;
        // A window marked LastClosing does not count as shown.
        QTest::newRow("a closing window, then no popup")
            << QStringList{"  Window #2 Window{1 u0 com.velkarn.sorbenne/.activity.HomeActivity_ LastClosing}:"}
            << QString() << tenLong + tenShort << 1;
        // The first two default windows show the main window but no popup, so only the ten short
        // waits run.
        QTest::newRow("main window shown, no popup") << QStringList(all.mid(0, 2)) << QString() << tenShort << 1;
        // An answer that only echoes "Starting: Intent" means the intent was not delivered, so
        // kSync is sent a second time.
        QTest::newRow("intent not delivered: sent again")
            << all << QString("Starting: Intent { act=android.intent.action.SYNC }\n") << QList<int>() << 2;
        // The delivered warning is recognised in capitals as well, so no second intent is sent.
        QTest::newRow("delivered, in capitals")
            << all << QString("WARNING: INTENT HAS BEEN DELIVERED\n") << QList<int>() << 1;
    }
    void restartWaits() {
        QFETCH(QStringList, windows);
        QFETCH(QString, syncAnswer);
        QFETCH(QList<int>, sleeps);
        QFETCH(int, syncIntents);
        m_fixture->adb->setWindows(windows);
        if (!syncAnswer.isEmpty())
            m_fixture->adb->addRule("-s * " + kSync, syncAnswer);
        const UpdateFixture::Outcome outcome = m_fixture->runUpdate();
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.errors.isEmpty());
        QCOMPARE(m_fixture->sleeps, sleeps);
        // Counts how often the sync intent went out: once normally, twice when the first was not
        // delivered.
        QCOMPARE(m_fixture->calls().count(kSync), syncIntents);
        const QStringList log = m_fixture->logLines();
        // Each 10000 ms wait logs the launch line and each 2000 ms wait logs the sync-mode line,
        // one line per wait.
        QCOMPARE(log.count(entry("Normal", "Wait for Sorbenne to be launched and ready")), sleeps.count(10000));
        QCOMPARE(log.count(entry("Normal", "Wait for Sorbenne to be in sync mode")), sleeps.count(2000));
        QVERIFY(log.contains(entry("Normal", "Sorbenne is ready and in sync mode. All done")));
    }
};

TS_TEST(UpdateDeviceTest)
#include "tst_update_device.moc"
