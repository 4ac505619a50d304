// The program's debug-bridge runner against Debian's real tool, on a private
// server port. The outputs seen here are recorded in tests/data/devices/adb/real/
// and read back by the parsing tables of tst_adb.cpp.

#include "AdbOutputParser.h"
#include "AdbService.h"

#include <LogInitializer.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "RealAdbServer.h"
#include "TestRegistry.h"

#include <memory>

namespace {
// A serial no handheld carries.
const QString kAbsent = QStringLiteral("TS-ABSENT-0000");
const QString kHeader = QStringLiteral("List of devices attached\n");
} // namespace

class RealAdbTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RealAdbServer> m_server;
    QString m_previous;

    QByteArray processLog() const {
        QFile file(m_dir->filePath("tessaline.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList serials(const QList<Record>& records) {
        QStringList result;
        for (const Record& record : records)
            result << record.serial;
        return result;
    }

    // The listing of a running server; a handheld plugged into this machine
    // adds its lines, which the checks take into account.
    static bool nothingPlugged(const QString& listing) { return listing == kHeader + "\n"; }

private slots:
    void initTestCase() {
        if (!RealAdbServer::available())
            QSKIP(RealAdbServer::missingMessage());
    }

    void init() {
        m_previous = QDir::currentPath();
        m_server = std::make_unique<RealAdbServer>();
        QVERIFY(m_server->isValid());
        m_server->applyToProcess();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(m_server->linkInto(m_dir->path()));
        QVERIFY(QDir::setCurrent(m_dir->path()));
        io::log::initializer::m_logFileName = m_dir->filePath("tessaline.log").toStdString();
    }

    void cleanup() {
        QDir::setCurrent(m_previous);
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
        if (m_server) {
            const bool stopped = m_server->kill();
            m_server.reset();
            QVERIFY2(stopped, "the private debug-bridge server did not stop");
        }
        m_dir.reset();
    }

    void firstCallStartsTheServerWithNotices() {
        QVERIFY(!m_server->isListening());
        AdbService adb;
        const QString output = adb.runCommand("devices", RealAdbServer::kWaitMs);
        QVERIFY2(output.startsWith(m_server->startUpNotices()), qPrintable(output));
        const QString listing = output.mid(m_server->startUpNotices().size());
        QVERIFY2(listing.startsWith(kHeader), qPrintable(output));
        QVERIFY(m_server->isListening());
        // The notices never become handhelds.
        QCOMPARE(AdbOutputParser::readySerials(output), AdbOutputParser::readySerials(listing));
        if (nothingPlugged(listing))
            QCOMPARE(AdbOutputParser::readySerials(output), QStringList());
        // The server is up now: the next call prints the listing alone.
        QCOMPARE(adb.runCommand("devices", RealAdbServer::kWaitMs), listing);
    }

    void listingOfNoHandheld() {
        AdbService adb;
        QSignalSpy success(&adb, &AdbService::adbSuccess);
        QSignalSpy failed(&adb, &AdbService::adbFailed);
        adb.listDevices();
        QCOMPARE(success.count(), 1);
        QCOMPARE(failed.count(), 0);
        const QString listing = m_server->run({"devices"});
        QCOMPARE(serials(adb.devices), AdbOutputParser::readySerials(listing));
        if (nothingPlugged(listing))
            QVERIFY(adb.devices.isEmpty());
    }

    void forwardToAbsentHandheld() {
        const int localPort = RealAdbServer::freePort();
        QVERIFY(localPort != 0);

        // Not in the listing: nothing is forwarded.
        AdbService adb;
        QCOMPARE(adb.forwardDevice(kAbsent, localPort, 8093), 3);
        if (adb.devices.isEmpty())
            QVERIFY(processLog().contains("{AdbService} Connected devices list is empty\r\n"));

        // Listed earlier, gone since: the tool refuses the forward.
        Record gone;
        gone.serial = kAbsent;
        adb.devices = {gone};
        QCOMPARE(adb.forwardDevice(kAbsent, localPort, 8093), 1);
        QVERIFY(processLog().contains("{AdbService} Forward device " + kAbsent.toUtf8() + " fail\r\n"));

        const QString refusal =
            adb.runCommand(QStringList{"-s", kAbsent, "forward", QString("tcp:%1").arg(localPort), "tcp:8093"},
                           RealAdbServer::kWaitMs);
        QCOMPARE(refusal, QString("adb: error: device '%1' not found\n").arg(kAbsent));
        QVERIFY(AdbOutputParser::reportsError(refusal));
    }

    void killServerStopsIt() {
        AdbService adb;
        adb.startServer();
        QVERIFY(m_server->waitUntil(true));
        adb.killServer();
        QVERIFY(m_server->waitUntil(false));

        // The next call starts it again, with its notices.
        QVERIFY(adb.runCommand("devices", RealAdbServer::kWaitMs).startsWith(m_server->startUpNotices()));
        // What the program itself uses to stop the debug bridge.
        adb.stopServer();
        QVERIFY(m_server->waitUntil(false));
        QVERIFY(processLog().contains(
            "Execute command : " + QDir::current().absoluteFilePath("platform-tools/adb").toUtf8() +
            " kill-server\r\n"));
    }
};

TS_TEST(RealAdbTest)
#include "tst_real_adb.moc"
