/*
 * Tests AdbService against a fake debug bridge installed in a new temporary folder for each test:
 * listing handhelds into Records, forwarding a port, running raw commands, starting and stopping
 * the server, and reporting a bridge that cannot start. init() makes that folder current and sends
 * the log into it, and cleanup() undoes this. So every test starts from the fake's default state,
 * in which one handheld, SIM0001, is listed. Tests shape the bridge's answers with rules and
 * hanging rules, then compare the calls the fake recorded with the expected argument lists.
 */
#include "AdbOutputParser.h"
#include "AdbService.h"

#include "adb/FakeAdbControl.h"

#include <LogInitializer.h>
#include <ProgramNames.h>
#include <StartableProgram.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ThreadAccount.h"
#include "OtherAccount.h"
#include "TestRegistry.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Gives an empty array when the log was never written.
QByteArray readLog(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a stored bridge output from the test data folder, set at build time; a missing file aborts
// the run, and the text is passed through AdbOutputParser::decode.
QString fixture(const QString& name) {
    QFile file(QStringLiteral(TS_TEST_DATA_DIR "/devices/adb/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return AdbOutputParser::decode(file.readAll());
}
} // namespace

class AdbServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeAdbControl> m_adb;
    QString m_previous;

    // The arguments the bridge sees for a forward of port 8093 to port 8093 on one handheld.
    QStringList forwardCall(const QString& serial) const { return {"-s", serial, "forward", "tcp:8093", "tcp:8093"}; }

private slots:
    // Until init() runs, the log name is the same one that cleanup() restores.
    void initTestCase() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    // The previous folder is saved before changing it, and each test gets its own folder, bridge
    // and log.
    void init() {
        m_previous = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        io::log::initializer::m_logFileName = m_dir->filePath("tessaline.log").toStdString();
        m_adb = std::make_unique<FakeAdbControl>(m_dir->path());
        QVERIFY(m_adb->install());
    }

    // The old folder is restored before the temporary one is deleted, and the bridge is released
    // before its folder.
    void cleanup() {
        QDir::setCurrent(m_previous);
        m_adb.reset();
        m_dir.reset();
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
    }

    // The stored output has CRLF line ends; it yields two records, and the log line for the first
    // ends in "\r\n".
    void listingBuildsWiredRecords() {
        m_adb->addRule("devices", fixture("devices_crlf.txt"));
        AdbService adb;
        QSignalSpy success(&adb, &AdbService::adbSuccess);
        QSignalSpy failed(&adb, &AdbService::adbFailed);
        adb.listDevices();
        QCOMPARE(success.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(adb.devices.size(), 2);
        const Record& first = adb.devices.first();
        QCOMPARE(first.serial, QString("R58M12ABCDE"));
        QVERIFY(first.appSerial.isEmpty() && first.spare1.isEmpty() && first.spare2.isEmpty());
        QCOMPARE(first.address, QString("127.0.0.1"));
        QCOMPARE(first.port, 8093);
        QCOMPARE(first.mode, 0);
        QCOMPARE(first.status, QString("online"));
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"devices"}}));
        const QByteArray log = [&] {
            QFile f(m_dir->filePath("tessaline.log"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(log.contains("{AdbService} found device R58M12ABCDE\r\n"));
    }

    // Only the "device" state is kept, emulators included, in listing order; unauthorized, offline
    // and no-permission entries are dropped.
    void listingTakesOnlyReadyHandhelds() {
        m_adb->setDevices({{"R58M12ABCDE", "unauthorized"},
                           {"R58M34FGHIJ", "device"},
                           {"R58M56KLMNO", "offline"},
                           {"0123456789ABCDEF", "no permissions (missing udev rules? user is in the plugdev group); "
                                                "see [http://developer.android.com/tools/device.html]"},
                           {"emulator-5554", "device"}});
        AdbService adb;
        adb.listDevices();
        QStringList serials;
        for (const Record& record : adb.devices)
            serials << record.serial;
        QCOMPARE(serials, (QStringList{"R58M34FGHIJ", "emulator-5554"}));
    }

    // The fake's default listing gives one record, and the second, empty listing leaves none, so
    // listings replace rather than add.
    void listingReplacesThePreviousOne() {
        AdbService adb;
        adb.listDevices();
        QCOMPARE(adb.devices.size(), 1);
        m_adb->addRule("devices", "List of devices attached\n\n");
        adb.listDevices();
        QVERIFY(adb.devices.isEmpty());
    }

    // The remote demo's bridge table: no cabled handheld at all, so the demo never
    // reaches for a handheld port on the machine.
    void demoTableListsNothing() {
        // Swaps the fake's table for the demo's, in which no handheld is attached.
        const QString table = m_adb->toolFolder() + "/adb.json";
        QVERIFY(QFile::remove(table));
        QVERIFY(QFile::copy(QStringLiteral(TS_SOURCE_DIR "/sim/data/adb_no_handheld.json"), table));
        AdbService adb;
        QSignalSpy success(&adb, &AdbService::adbSuccess);
        adb.listDevices();
        QCOMPARE(success.count(), 1);
        QVERIFY(adb.devices.isEmpty());
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"devices"}}));
    }

    // Without the bridge, listing still signals success with no records, and a raw command returns
    // a fixed error text instead of output.
    void missingToolStillSignalsSuccess() {
        QVERIFY(QFile::remove(m_adb->toolFolder() + "/adb"));
        AdbService adb;
        QSignalSpy success(&adb, &AdbService::adbSuccess);
        adb.listDevices();
        QCOMPARE(success.count(), 1);
        QVERIFY(adb.devices.isEmpty());
        QCOMPARE(adb.runCommand("devices", 1000), QString("ERROR: ADB not found"));
    }

    // The limit of 300 ms ends the hung listing; 10 s only leaves room for a loaded machine.
    void hangingListingEndsWithoutHandhelds() {
        m_adb->addHangingRule("devices");
        AdbService adb;
        adb.setCommandTimeout(300);
        QElapsedTimer clock;
        clock.start();
        adb.listDevices();
        QVERIFY(adb.devices.isEmpty());
        QVERIFY(clock.elapsed() < 10000);
    }

    // A bridge that never started is told as such, once, by the reason it did not:
    // no line speaks of a command that ran out of its time, and nothing ran. A
    // link the account cannot follow is refused and named with its mend, never
    // taken for no bridge at all.
    void bridgeNeverStarted_data() {
        // Each row pairs the cause that keeps the bridge from starting with the operation that
        // then meets it.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("operation");
        QTest::newRow("refused, list") << "refused"
                                       << "list";
        QTest::newRow("refused, forward") << "refused"
                                          << "forward";
        QTest::newRow("not executable, list") << "not executable"
                                              << "list";
        QTest::newRow("a link into another account's folder closed to this one, list") << "unfollowable"
                                                                                       << "list";
        QTest::newRow("a link to a name removed, list") << "dangling"
                                                        << "list";
        QTest::newRow("a link to a name removed, command") << "dangling"
                                                           << "command";
    }
    // For each cause, `told` ends up holding the text the log must contain exactly once.
    void bridgeNeverStarted() {
        QFETCH(QString, cause);
        QFETCH(QString, operation);
        AdbService adb;
        // Listed while it could still start, so that the forward reaches its own commands.
        if (operation == "forward")
            adb.listDevices();
        const QString bridge = m_adb->toolFolder() + "/adb";
        QTemporaryDir elsewhere;
        QString told;
        std::unique_ptr<support::ThreadAccount> account;
        if (cause == "unfollowable" || cause == "dangling") {
            // Another account's own folder (0700) holding a bridge, or a name since removed.
            const QString target = elsewhere.filePath(cause == "dangling" ? "removed" : "home-4402/adb");
            if (cause == "unfollowable") {
                const QString unavailable = support::OtherAccount::unavailable();
                // Rows needing another account are skipped when it is not available here.
                if (!unavailable.isEmpty())
                    QSKIP(qPrintable(unavailable));
                const QByteArray home = QFile::encodeName(elsewhere.filePath("home-4402"));
                QVERIFY(QDir().mkpath(home) && QFile::copy(FakeAdbControl::executablePath(), target));
                // Owned by 4402 with mode 0700, the folder cannot be entered by other accounts;
                // each admit() call must return empty text.
                QVERIFY(::chown(home.constData(), 4402, 4402) == 0 && ::chmod(home.constData(), 0700) == 0);
                QCOMPARE(support::OtherAccount::admit(elsewhere.path(), 0755), QString());
                QCOMPARE(support::OtherAccount::admit(m_dir->path(), 0755), QString());
            }
            // The bridge is replaced by a symbolic link to the chosen target.
            QVERIFY(QFile::remove(bridge) && QFile::link(target, bridge));
        } else if (cause == "refused") {
            QVERIFY(m_adb->openToAll(FakeAdbControl::OpenToAll::Bridge));
            // After openToAll, openIn must refuse the bridge; the text it fills in is the reason
            // expected in the log.
            QVERIFY(!StartableProgram::openIn(m_dir->path(), ProgramNames::kDebugBridge, &told).isValid());
        } else {
            QVERIFY(QFile::remove(bridge) && QFile::copy(FakeAdbControl::executablePath(), bridge));
            // A copy with owner read and write only, with no execute bit, so it cannot run.
            QVERIFY(QFile::setPermissions(bridge, QFile::ReadOwner | QFile::WriteOwner));
            told = "could not be started";
        }
        // Forgets the listing made above, so the final check sees only calls from the operation.
        m_adb->clearCalls();
        const QString log = m_dir->filePath("tessaline.log");
        // Removed so the count below covers this step alone.
        QFile::remove(log);
        if (cause == "unfollowable") {
            // The account the runner runs as writes the log of its run.
            QVERIFY(QFile(log).open(QIODevice::WriteOnly));
            QVERIFY(QFile::setPermissions(log, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                   QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
            account = std::make_unique<support::ThreadAccount>();
            QCOMPARE(account->problem(), QString());
        }
        if (cause == "unfollowable" || cause == "dangling") {
            // The link causes fill `told` here, for the unfollowable row while the ThreadAccount
            // is held.
            QVERIFY(!StartableProgram::openIn(m_dir->path(), ProgramNames::kDebugBridge, &told).isValid());
            // The link is named, with the mend that replaces it.
            QVERIFY2(told.contains("reached through the link " + bridge) && told.contains("rm '" + bridge + "'"),
                     qPrintable(told));
        }

        if (operation == "list") {
            QSignalSpy success(&adb, &AdbService::adbSuccess);
            adb.listDevices();
            QCOMPARE(success.count(), 1);
            QVERIFY(adb.devices.isEmpty());
        } else if (operation == "command") {
            // The raw command gives empty text here, unlike the fixed error text given when the
            // bridge is missing.
            QCOMPARE(adb.runCommand("devices", 1000), QString());
        } else {
            QCOMPARE(adb.forwardDevice("SIM0001", 8093, 8093), 1);
        }
        // Released before the log is read.
        account.reset();

        const QString lines = QString::fromUtf8(readLog(log));
        QCOMPARE(lines.count(told), 1);
        QVERIFY2(!lines.contains("not found"), qPrintable(lines));
        // None of these phrases about running out of time may appear.
        for (const char* timeOut : {"within", "no end", "did not end", "still running"})
            QVERIFY2(!lines.contains(timeOut), qPrintable(lines));
        // The fake recorded no call, so the bridge never ran.
        QVERIFY(m_adb->calls().isEmpty());
    }

    void forward_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("callCount");
        // callCount takes that many calls from the sequence listing, remove-all, forward: 2 means
        // the run stopped after remove-all, 3 that the forward was tried.
        QTest::newRow("in place") << QString() << QString() << false << 0 << 3;
        QTest::newRow("remove-all bad status")
            << "forward --remove-all" << fixture("devices_bad_status.txt") << false << 1 << 2;
        QTest::newRow("forward not understood") << "-s * forward *"
                                                << "Android Debug Bridge version 1.0.41\n"
                                                << false << 1 << 3;
        QTest::newRow("forward hangs") << "-s * forward *" << QString() << true << 1 << 3;
        QTest::newRow("remove-all hangs") << "forward --remove-all" << QString() << true << 1 << 2;
        QTest::newRow("handheld gone since the listing")
            << "-s * forward *" << fixture("real/forward_not_found.txt") << false << 1 << 3;
        QTest::newRow("handheld offline") << "-s * forward *" << QString("error: device offline\n") << false << 1 << 3;
        // Several handhelds plugged: the tool wants a serial for remove-all, and
        // the forward that follows rebinds the port anyway.
        QTest::newRow("remove-all needs a serial")
            << "forward --remove-all" << QString("adb: error: more than one device/emulator\n") << false << 0 << 3;
        // A remove-all that fails stops before the forward with result 1, except "more than one
        // device", which goes on to the forward and gives 0.
        QTest::newRow("remove-all not understood")
            << "forward --remove-all" << fixture("real/unknown_command.txt") << false << 1 << 2;
    }
    void forward() {
        QFETCH(QString, pattern);
        QFETCH(QString, output);
        QFETCH(bool, hang);
        QFETCH(int, result);
        QFETCH(int, callCount);
        if (hang)
            m_adb->addHangingRule(pattern);
        else if (!pattern.isEmpty())
            m_adb->addRule(pattern, output, 1);
        AdbService adb;
        // Calls that answer must finish even on a loaded machine; only a hanging
        // call is meant to run into the limit.
        adb.setCommandTimeout(hang ? 2000 : 30000);
        QCOMPARE(adb.forwardDevice("SIM0001", 8093, 8093), result);
        const QList<QStringList> expected{{"devices"}, {"forward", "--remove-all"}, forwardCall("SIM0001")};
        // For example, callCount 2 expects {"devices"} and {"forward", "--remove-all"}.
        QCOMPARE(m_adb->calls(), expected.mid(0, callCount));
    }

    void forwardOfUnknownHandheld() {
        AdbService adb;
        // An empty serial is refused with 3 before any call; an unknown serial first lists, then
        // gives 3.
        QCOMPARE(adb.forwardDevice("", 8093, 8093), 3);
        QVERIFY(m_adb->calls().isEmpty());
        QCOMPARE(adb.forwardDevice("OTHER", 8093, 8093), 3);
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"devices"}}));
        // The list is kept: a handheld attached since that listing is not seen.
        m_adb->setSerial("OTHER");
        // No new listing happens, so the call count stays at 1.
        QCOMPARE(adb.forwardDevice("OTHER", 8093, 8093), 3);
        QCOMPARE(m_adb->calls().size(), 1);
        // Serials compare case-sensitively.
        QCOMPARE(adb.forwardDevice("sim0001", 8093, 8093), 3);
    }

    void forwardWithNoHandheldListed() {
        // An unauthorized handheld is not listed, so the forward finds nothing to use.
        m_adb->addRule("devices", "List of devices attached\nX\tunauthorized\n\n");
        AdbService adb;
        QCOMPARE(adb.forwardDevice("X", 8093, 8093), 3);
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"devices"}}));
    }

    void forwardReusesTheListing() {
        AdbService adb;
        adb.listDevices();
        m_adb->clearCalls();
        // The listing is reused, with no new "devices" call, and the ports are given as local then
        // remote: tcp:5000, tcp:8093.
        QCOMPARE(adb.forwardDevice("SIM0001", 5000, 8093), 0);
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"forward", "--remove-all"},
                                                     {"-s", "SIM0001", "forward", "tcp:5000", "tcp:8093"}}));
    }

    void runCommandPassesArgumentsAsGiven() {
        // The text is split at each single space, so the double space yields an empty argument, as
        // the expected call shows.
        m_adb->addRule("-s SIM0001  shell getprop ro.build.version.release", "13\r\n");
        AdbService adb;
        QCOMPARE(adb.runCommand("-s SIM0001  shell getprop ro.build.version.release", 5000), QString("13\r\n"));
        QCOMPARE(m_adb->calls(),
                 (QList<QStringList>{{"-s", "SIM0001", "", "shell", "getprop", "ro.build.version.release"}}));
        // Output of a failing command is still the command's result.
        QCOMPARE(adb.runCommand(QStringList{"frobnicate"}, 5000).left(28), QString("Android Debug Bridge version"));
    }

    void runCommandTimeOutGivesNullText() {
        m_adb->addHangingRule("shell *");
        AdbService adb;
        // A null result, not just an empty one, marks a command stopped at its limit.
        const QString result = adb.runCommand(QStringList{"shell", "sleep"}, 200);
        QVERIFY(result.isNull());
    }

    // A bridge that starts its server leaves it running with the output it was
    // given: the call ends with the tool, its words read, not with that server.
    void callEndsWithTheToolNotWithWhatItLeftRunning() {
        const QString tool = m_dir->filePath("platform-tools/adb");
        QFile::remove(tool);
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script leaves a 20 s sleep running in the background and exits with status 3, yet
        // its one line of output is still the result.
        script.write("#!/bin/sh\necho '* daemon started successfully'\nsleep 20 &\nexit 3\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        AdbService adb;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(adb.runCommand("start-server", 15000), QString("* daemon started successfully\n"));
        // Ending well under 20 s shows the call did not wait for the background sleep.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    void stopServerUsesKillServer() {
        AdbService adb;
        adb.stopServer();
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"kill-server"}}));
        // The next call restarts the daemon, whose notices come before the listing.
        QCOMPARE(adb.runCommand("devices", 5000),
                 QString("* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
                         "List of devices attached\nSIM0001\tdevice\n\n"));
        // After a stop, a listing still yields one record: the daemon's notices become no records.
        adb.stopServer();
        adb.listDevices();
        QCOMPARE(adb.devices.size(), 1);
    }

    void killAndStartServer() {
        AdbService adb;
        // Each request makes one call, in the order asked.
        adb.killServer();
        adb.startServer();
        QCOMPARE(m_adb->calls(), (QList<QStringList>{{"kill-server"}, {"start-server"}}));
    }
};

TS_TEST(AdbServiceTest)
#include "tst_adb.moc"
