// The whole program against the broker test bed and the hub simulator: a script
// loading and unloading a round on each of many remote handhelds (time per
// handheld, the gaps between the hub's requests, the TLS connections the broker
// saw), and LISTDEVICE of 1,000 remote handhelds. Figures, not checks: each
// run prints them; only a failed run fails.
#include "BrokerFixture.h"

#include "adb/FakeAdbControl.h"

#include <QElapsedTimer>
#include <QMap>
#include <QtTest>

#include "ProgramRun.h"

#include <algorithm>
#include <memory>

namespace {
// The round sent to every handheld: a header line and one meter line, each ending in CR LF. Each
// upload is compared with these exact bytes, so any change to line ends or any added trailing
// bytes fails the test.
const QByteArray kRound = "0R100    Depart\r\n1meter one\r\n";

// qEnvironmentVariableIntValue gives 0 when TS_BENCH_HANDHELDS is unset or not a number. Zero,
// negative and unparsable values therefore all fall back to 100 handhelds.
int handheldCount() {
    const int wanted = qEnvironmentVariableIntValue("TS_BENCH_HANDHELDS");
    return wanted > 0 ? wanted : 100;
}
} // namespace

// The broker fixture and the fake debug bridge are created once in initTestCase and shared by both
// benchmarks. cleanupTestCase drops the bridge before the world whose program folder it was
// installed in.
class RemoteRunBench : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_world;
    std::unique_ptr<FakeAdbControl> m_adb;

    QString path(const QString& name) const { return QDir(m_world->programFolder()).filePath(name); }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        // An unreadable or missing file gives an empty array, so a missing back file fails the
        // byte comparison instead of stopping the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Counts broker log entries after offset logFrom that carry both the new-client notice and the
    // program's user name. The result is the number of TLS sessions the program opened during this
    // run.
    int programConnections(int logFrom) {
        int connections = 0;
        for (const QByteArray& entry : m_world->bed().broker().log().mid(logFrom).split('\n'))
            if (entry.contains("New client connected") && entry.contains("u'tessaline'"))
                ++connections;
        return connections;
    }

private slots:
    void initTestCase() {
        m_world = std::make_unique<BrokerFixture>();
        m_world->writeProgramFiles();
        const QString copied = support::copyProgramInto(m_world->programFolder());
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        // Installing the fake with no devices leaves no local handhelds, so every serial in the
        // script can only be reached through the hub simulator.
        m_adb = std::make_unique<FakeAdbControl>(m_world->programFolder());
        QVERIFY(m_adb->install());
        m_adb->setDevices({});
    }
    void cleanupTestCase() {
        m_adb.reset();
        m_world.reset();
    }

    void loadAndUnloadOnManyHandhelds() {
        const int count = handheldCount();
        QList<HubSimulator::Device> devices;
        QByteArray script;
        for (int i = 1; i <= count; ++i) {
            // Serials are padded to at least three digits: i = 7 gives REMOTE007 and i = 1000
            // gives REMOTE1000.
            const QByteArray serial = "REMOTE" + QByteArray::number(i).rightJustified(3, '0');
            devices.append({QString::fromLatin1(serial), "online", {}, {}});
            // Two script lines per handheld, a download of R100 and then its upload into
            // back<serial>.rtr; 100 handhelds give 200 commands.
            script += "DOWNLOADROUND WITHDEVICE " + serial + " FROMFILE round.rtr WITHROUND R100\r\n";
            script += "UPLOADROUND WITHDEVICE " + serial + " TOFILE back" + serial + ".rtr WITHROUND R100\r\n";
        }
        m_world->hub().setDevices(devices);
        m_world->writeFile("round.rtr", kRound);
        m_world->writeFile("script.txt", script);
        // The log size is taken before the run so that the connection count and the disconnect
        // wait look only at this run's entries.
        const int logFrom = m_world->bed().broker().log().size();
        QElapsedTimer clock;
        clock.start();
        QList<QPair<QString, qint64>> arrivals;
        // Each hub request is stamped in microseconds since the clock started. The lambda captures
        // locals by reference, so the connection is dropped before those locals go out of scope.
        auto arrival = connect(&m_world->hub(), &HubSimulator::requestReceived, this, [&](const QString& type) {
            arrivals.append({type, clock.nsecsElapsed() / 1000});
        });
        const QString failure = support::runProgramIn(m_world->programFolder(), 600000);
        const qint64 ms = clock.elapsed();
        disconnect(arrival);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(!read("status.txt").contains("ERROR"), read("status.txt").constData());
        // Every handheld's round comes back byte for byte as it was sent.
        for (const HubSimulator::Device& device : devices)
            QCOMPARE(read("back" + device.serial + ".rtr"), kRound);
        // Gaps are keyed by the pair of consecutive request types, as in "A -> B". Every arrival
        // after the first adds one gap, so each key's list has at least one value.
        QMap<QString, QList<qint64>> gaps;
        for (int i = 1; i < arrivals.size(); ++i)
            gaps[arrivals[i - 1].first + " -> " + arrivals[i].first].append(arrivals[i].second -
                                                                            arrivals[i - 1].second);
        for (auto it = gaps.begin(); it != gaps.end(); ++it) {
            QList<qint64> values = it.value();
            std::sort(values.begin(), values.end());
            // The median is values[size / 2], the upper middle for even counts: 4 gaps give index
            // 2.
            qInfo("gap %s: %d, median %lld us, max %lld us", qPrintable(it.key()), int(values.size()),
                  values[values.size() / 2], values.last());
        }
        // qWaitFor polls for up to its default of 5 s until the broker logs a disconnection. This
        // lets the program's session close before the connections are counted.
        QVERIFY(QTest::qWaitFor([&] { return m_world->bed().broker().log().mid(logFrom).contains("disconnected"); }));
        qInfo("%d remote handhelds loaded and unloaded: %lld ms in all, %.1f ms per handheld, %d TLS connection(s) "
              "of the program at the broker",
              count, ms, double(ms) / count, programConnections(logFrom));
    }

    void listDeviceOfAThousandHandhelds() {
        QList<HubSimulator::Device> devices;
        // Odd i are online and even i offline. Serials are zero-padded to ten digits, as in
        // PHONE0000000001.
        for (int i = 1; i <= 1000; ++i)
            devices.append({QString("PHONE%1").arg(i, 10, 10, QChar('0')), i % 2 ? "online" : "offline", {}, {}});
        m_world->hub().setDevices(devices);
        m_world->writeFile("script.txt", "LISTDEVICE TOFILE devices.txt\r\n");
        QList<qint64> times;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            const QString failure = support::runProgramIn(m_world->programFolder(), 60000);
            times << clock.elapsed();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // The file must have 1,000 lines, so offline handhelds are listed as well as online
            // ones.
            QCOMPARE(read("devices.txt").count('\n'), 1000);
        }
        // Once the 5 times are sorted, first is the minimum, index 2 the median and last the
        // maximum.
        std::sort(times.begin(), times.end());
        qInfo("LISTDEVICE of 1000 remote handhelds, whole program: min %lld ms, median %lld ms, max %lld ms",
              times.first(), times[times.size() / 2], times.last());
    }
};

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(RemoteRunBench)
#include "remote_run_bench.moc"
