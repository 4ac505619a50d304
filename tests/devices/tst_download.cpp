/*
 * Runs the database download service end to end against a handheld simulator and a scripted adb,
 * both supplied by TransferFixture. A test sets up the service with a record and
 * DownloadFileType::Database, calls run(), and waits on Ends for its single ending. It then
 * compares the local file, the dated backup tree, the words the simulator received and the adb
 * calls. Failure rows set a simulator fault, a silent request or a bad announcement, then check
 * the error code and that nothing local changed. Further tests cover a full disk, late link
 * errors, names with path parts, memory use, and the simulator run as a program of its own.
 */
#include "AdbService.h"
#include "DownloadFileService.h"
#include "SocketService.h"

#include "PeakMemory.h"
#include "ScratchFilesystem.h"
#include "TransferFixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QRegularExpression>
#include <QDirIterator>
#include <QtTest>

#include <malloc.h>

#include "TestRegistry.h"

namespace {
// Collects the three ways a run can end; problemConnectionDevice counts only when no error was
// emitted, because a link failure emits both.
struct Ends {
    explicit Ends(DownloadFileService* service)
        : finished(service, &DownloadFileService::finished), error(service, &DownloadFileService::error),
          problem(service, &DownloadFileService::problemConnectionDevice) {}
    // A code 7 failure gives error 1 and problem 1, which counts 1; a refused forward gives
    // problem 1 alone, which also counts 1.
    int count() const { return finished.count() + error.count() + (error.isEmpty() ? problem.count() : 0); }
    // qWaitFor keeps the event loop running until an end arrives or ms passes, 10 s by default.
    bool wait(int ms = 10000) {
        return QTest::qWaitFor([this] { return count() > 0; }, ms);
    }
    // The first argument of the first error signal, or -1 when none came.
    int errorCode() const { return error.isEmpty() ? -1 : error.first().first().value<DownloadFileErr::Type>(); }
    QSignalSpy finished;
    QSignalSpy error;
    QSignalSpy problem;
};

// The local database each failure test puts in place first and expects to find unchanged
// afterwards.
const QByteArray kOld = "previous database";

// The handheld simulator as a process of its own, listed by its IP address, with
// what it says on its error output.
class SimulatorProcess {
public:
    // A free port is found by binding a throwaway server to port 0 on the address and reading the
    // port it was given; the server closes at the end of the block, so the simulator can listen
    // there. If binding fails, m_port stays 0 and the simulator is never ready.
    SimulatorProcess(const QString& database, const QString& address) : m_address(address) {
        {
            QTcpServer probe;
            if (probe.listen(QHostAddress(address), 0))
                m_port = probe.serverPort();
        }
        m_process.start(QStringLiteral(TS_HANDHELD_SIM_PATH), {"--db", database, "--address", address, "--port",
                                                               QString::number(m_port), "--serial", "HH-0042"});
        // Ready only with a port, a started process, and "listening" on its error output within 10
        // s.
        m_ready = m_port != 0 && m_process.waitForStarted(5000) && hears("listening", 10000);
    }
    ~SimulatorProcess() {
        // Killed rather than asked to quit, and waited for, so that no process outlives the test.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    // Appends each read of the error output to m_said, so text split across reads is still found
    // and earlier output stays available to said().
    bool hears(const QByteArray& text, int ms) {
        return QTest::qWaitFor(
            [&] {
                m_said += m_process.readAllStandardError();
                return m_said.contains(text);
            },
            ms);
    }
    const QByteArray& said() const { return m_said; }
    // A record that reaches the simulator by its address and port; the serial is the caller's.
    Record record(const QString& serial) const {
        Record record;
        record.serial = serial;
        record.address = m_address;
        record.port = m_port;
        record.mode = 1;
        return record;
    }

private:
    QString m_address;
    quint16 m_port = 0;
    QProcess m_process;
    QByteArray m_said;
    bool m_ready = false;
};
} // namespace

// Lets HandheldSimulator::Fault be used as a data column type.
Q_DECLARE_METATYPE(HandheldSimulator::Fault)

class DownloadFileServiceTest : public QObject {
    Q_OBJECT

    static void fastTimeouts(DownloadFileService& service) {
        // Shorter socket and adb limits, so rows waiting on a silent handheld end well inside the
        // 10 s that Ends waits.
        service.socketService()->setTimeouts(2000, 400, 300);
        service.adbService()->setCommandTimeout(5000);
    }

private slots:
    // A 6 MiB database is fetched, stored locally and copied under backup/<serial>/<day>/<time>;
    // the fixed clock at 10:15:03 gives the time folder "101503".
    void downloadsTheDatabaseAndBacksItUp() {
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(6 * 1024 * 1024));
        const Record record = f.start();
        DownloadFileService service;
        const FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3)));
        service.setClock(&clock);
        Ends ends(&service);
        QSignalSpy closed(service.socketService(), &SocketService::disconnected);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        QCOMPARE(ends.error.count(), 0);
        QCOMPARE(service.state(), DownloadFileState::Idle);

        const QByteArray original = TransferFixture::read(f.handheldDatabase());
        // Checks that the fixture really built more than 5 MiB, so the transfer is a large one.
        QVERIFY(original.size() > 5 * 1024 * 1024);
        QVERIFY(TransferFixture::read(f.path("sorbenne.db")) == original);
        QVERIFY(TransferFixture::read(f.path("backup/SIM0001/20261214/101503/sorbenne.db")) == original);
        QCOMPARE(service.announcedFileName(), QString("sorbenne.db"));
        QCOMPARE(service.announcedFileSize(), original.size());

        // Four NUL-ended words of five bytes each, 20 bytes in all, in this order; retried because
        // RECO can arrive after finished.
        QTRY_COMPARE_WITH_TIMEOUT(f.simulator->rawReceived(), QByteArray("IDRQ\0GDBI\0DWDB\0RECO\0", 20), 5000);
        // disconnected can also come after finished, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() >= 1, 5000);
        const QString port = "tcp:" + QString::number(record.port);
        // adb lists devices, clears forwards, forwards the record's port for serial SIM0001, and
        // clears forwards again at the end.
        QTRY_COMPARE_WITH_TIMEOUT(f.adb->calls(),
                                  (QList<QStringList>{{"devices"},
                                                      {"forward", "--remove-all"},
                                                      {"-s", "SIM0001", "forward", port, port},
                                                      {"forward", "--remove-all"}}),
                                  5000);
        // No leftovers of the temporary file.
        QCOMPARE(QDir(f.path(".")).entryList({"sorbenne.db*"}, QDir::Files), QStringList{"sorbenne.db"});
    }

    // A dated copy is made only for the first download in a given minute, and its folder takes
    // that download's time.
    void oneBackupPerMinute() {
        TransferFixture f;
        // The second argument makes a different database, as first != second checks below.
        QVERIFY(f.makeHandheldDatabase(64 * 1024, 1));
        const Record record = f.start("127.0.0.2");
        FixedClock now(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3)));
        DownloadFileService service;
        service.setClock(&now);
        service.setup(record, DownloadFileType::Database);
        const QString day = f.path("backup/SIM0001/20261214");

        // A fresh Ends for each run, so the counts belong to that run only.
        auto download = [&]() {
            Ends ends(&service);
            service.run();
            return ends.wait() && ends.finished.count() == 1;
        };
        QVERIFY(download());
        QCOMPARE(service.backupCopy(), QString("./backup/SIM0001/20261214/101503/sorbenne.db"));
        const QByteArray first = TransferFixture::read(f.handheldDatabase());

        QVERIFY(f.makeHandheldDatabase(64 * 1024, 2));
        const QByteArray second = TransferFixture::read(f.handheldDatabase());
        QVERIFY(first != second);
        // 10:15:03 plus 40 s is 10:15:43, the same minute: the local file is replaced, but folder
        // 101503 keeps the first database and backupCopy() is empty.
        now.advance(40 * 1000); // 10:15:43, the same minute
        QVERIFY(download());
        QVERIFY(TransferFixture::read(f.path("sorbenne.db")) == second);
        QCOMPARE(QDir(day).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"101503"});
        QVERIFY(TransferFixture::read(day + "/101503/sorbenne.db") == first);
        // This run made no copy: its user must keep one of its own.
        QVERIFY(service.backupCopy().isEmpty());

        // 20 s more is 10:16:03, a new minute, so a second folder 101603 holds the second
        // database.
        now.advance(20 * 1000); // 10:16:03
        QVERIFY(download());
        QCOMPARE(service.backupCopy(), QString("./backup/SIM0001/20261214/101603/sorbenne.db"));
        QCOMPARE(QDir(day).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"101503", "101603"}));
        QVERIFY(TransferFixture::read(day + "/101603/sorbenne.db") == second);
    }

    // For this record no per-serial forward is made; adb is only asked to remove forwards.
    void ipListedHandheldGetsNoForward() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const Record record = f.start("127.0.0.3");
        DownloadFileService service;
        Ends ends(&service);
        QSignalSpy closed(service.socketService(), &SocketService::disconnected);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() >= 1, 5000);
        QCOMPARE(f.adb->calls(), (QList<QStringList>{{"forward", "--remove-all"}}));
    }

    // The simulator trickles the database out, and the local file must still equal the original
    // byte for byte.
    void trickledDatabaseArrivesWhole() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(256 * 1024));
        f.simulator->setFault(HandheldSimulator::Trickle);
        f.simulator->setTrickle(16 * 1024, 20);
        const Record record = f.start("127.0.0.2");
        DownloadFileService service;
        fastTimeouts(service); // each chunk comes well within the answer wait
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        QVERIFY(TransferFixture::read(f.path("sorbenne.db")) == TransferFixture::read(f.handheldDatabase()));
    }

    // Per row: the simulator fault, a request it leaves unanswered, a replacement for its database
    // announcement, the expected error code, and the exact bytes it received before the run
    // stopped.
    void failures_data() {
        QTest::addColumn<HandheldSimulator::Fault>("fault");
        QTest::addColumn<QByteArray>("silentWord");
        QTest::addColumn<QByteArray>("announcement");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("requests");
        using H = HandheldSimulator;
        const QByteArray none;
        // The identity rows (wrong serial, no DVIN) report 2, malformed announcements 4, DWER 5,
        // and every unanswered request or mid-file close 7, the only code also reported as a
        // connection problem.
        QTest::newRow("wrong serial") << H::WrongSerial << none << none << 2 << QByteArray("IDRQ\0", 5);
        QTest::newRow("no DVIN") << H::NoDvin << none << none << 2 << QByteArray("IDRQ\0", 5);
        QTest::newRow("no answer to IDRQ") << H::NoAnswer << QByteArray("IDRQ") << none << 7 << QByteArray("IDRQ\0", 5);
        QTest::newRow("no answer to GDBI")
            << H::NoAnswer << QByteArray("GDBI") << none << 7 << QByteArray("IDRQ\0GDBI\0", 10);
        QTest::newRow("not DBIS") << H::NoFault << none << QByteArray("NOPE") << 4 << QByteArray("IDRQ\0GDBI\0", 10);
        // A size of 0, a negative size and a size that is not a number are all refused before DWDB
        // is sent.
        QTest::newRow("size 0") << H::NoFault << none << QByteArray("DBISsorbenne.db;0") << 4
                                << QByteArray("IDRQ\0GDBI\0", 10);
        QTest::newRow("negative size") << H::NoFault << none << QByteArray("DBISsorbenne.db;-5") << 4
                                       << QByteArray("IDRQ\0GDBI\0", 10);
        QTest::newRow("size not a number")
            << H::NoFault << none << QByteArray("DBISsorbenne.db;big") << 4 << QByteArray("IDRQ\0GDBI\0", 10);
        QTest::newRow("DWER") << H::Dwer << none << none << 5 << QByteArray("IDRQ\0GDBI\0DWDB\0", 15);
        QTest::newRow("closed mid-file") << H::CloseMidFile << none << none << 7
                                         << QByteArray("IDRQ\0GDBI\0DWDB\0", 15);
        QTest::newRow("no answer to DWDB")
            << H::NoAnswer << QByteArray("DWDB") << none << 7 << QByteArray("IDRQ\0GDBI\0DWDB\0", 15);
    }
    // Each failure leaves the earlier local file, the handheld and the absent backup tree as they
    // were, and the simulator has received exactly the requests listed.
    void failures() {
        QFETCH(HandheldSimulator::Fault, fault);
        QFETCH(QByteArray, silentWord);
        QFETCH(QByteArray, announcement);
        QFETCH(int, code);
        QFETCH(QByteArray, requests);
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(128 * 1024));
        TransferFixture::write(f.path("sorbenne.db"), kOld);
        f.simulator->setFault(fault);
        if (!silentWord.isEmpty())
            f.simulator->setSilentWord(silentWord);
        // isNull rather than isEmpty: none is a default-constructed QByteArray, which keeps the
        // simulator's own announcement.
        if (!announcement.isNull())
            f.simulator->setDatabaseAnnouncement(announcement);
        const QByteArray handheldBefore = TransferFixture::read(f.handheldDatabase());
        const Record record = f.start();
        DownloadFileService service;
        fastTimeouts(service);
        Ends ends(&service);
        QSignalSpy closed(service.socketService(), &SocketService::disconnected);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 0);
        QCOMPARE(ends.error.count(), 1);
        QCOMPARE(ends.errorCode(), code);
        // Only code 7 rows also report a connection problem.
        QCOMPARE(ends.problem.count(), code == 7 ? 1 : 0);
        // The previous local file is left whole; nothing half-written beside it.
        QCOMPARE(TransferFixture::read(f.path("sorbenne.db")), kOld);
        QCOMPARE(QDir(f.path(".")).entryList({"sorbenne.db*"}, QDir::Files), QStringList{"sorbenne.db"});
        QVERIFY(!QFileInfo::exists(f.path("backup")));
        QVERIFY(TransferFixture::read(f.handheldDatabase()) == handheldBefore);
        QCOMPARE(f.simulator->rawReceived(), requests);

        // Whatever the link reports afterwards, the run has ended once.
        f.simulator->close();
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() >= 1, 5000);
        // Lets signals queued by the close be delivered before the counts are read.
        QCoreApplication::processEvents();
        QCOMPARE(ends.error.count() + ends.finished.count(), 1);
        QCOMPARE(ends.problem.count(), code == 7 ? 1 : 0);
    }

    // The disk fills while the database arrives: the run ends as any failure to
    // write the file does, with the previous file whole and no part of the new one.
    // Or it arrives whole and the disk fills during its dated copy: no part of a copy
    // is left in the backup. Either way the run names the disk.
    void fullDisk_data() {
        QTest::addColumn<int>("room"); // kilobytes of the program folder's filesystem
        QTest::addColumn<QString>("failure");
        // 256 KiB cannot hold the 1 MiB database; 1536 KiB holds it, but not a second 1 MiB for
        // its copy.
        QTest::newRow("during the download") << 256 << "^cannot write sorbenne\\.db: No space left on device$";
        QTest::newRow("during the backup copy")
            << 1536
            << "^cannot copy sorbenne\\.db into \\./backup/\\S+: cannot write the copy of sorbenne\\.db: No space "
               "left on device$";
    }
    void fullDisk() {
        QFETCH(int, room);
        QFETCH(QString, failure);
        // problem() tells why a limited filesystem could not be made here, and the row is then
        // skipped.
        support::FullFilesystem full(room, false);
        if (!full.problem().isEmpty())
            QSKIP(qPrintable(full.problem()));
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(1024 * 1024));
        const Record record = f.start("127.0.0.2");
        // The service writes relative to the current folder ("./backup/..."), so making the
        // limited filesystem current puts both the download and the copy on it.
        QVERIFY(QDir::setCurrent(full.folder()));
        // 256 gives true and 1536 gives false.
        const bool duringTheDownload = room < 1024;
        if (duringTheDownload)
            TransferFixture::write(full.path("sorbenne.db"), kOld);
        DownloadFileService service;
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        // Both rows end with code 6, as an unwritable backup folder does in backupFailure.
        QCOMPARE(ends.errorCode(), 6);
        QVERIFY2(QRegularExpression(failure).match(service.localFailure()).hasMatch(),
                 qPrintable(service.localFailure()));
        QCOMPARE(ends.problem.count(), 0);
        // No file may be left anywhere under backup, in either row.
        QDirIterator kept(full.path("backup"), QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!kept.hasNext());
        if (duringTheDownload) {
            QCOMPARE(TransferFixture::read(full.path("sorbenne.db")), kOld);
            QCOMPARE(full.leftovers(), QStringList{"sorbenne.db"});
            // Nothing more is asked of the handheld.
            QCOMPARE(f.simulator->rawReceived(), QByteArray("IDRQ\0GDBI\0DWDB\0", 15));
        } else {
            // In the copy row the download itself completed, so the local file is the new
            // database.
            QCOMPARE(TransferFixture::read(full.path("sorbenne.db")), TransferFixture::read(f.handheldDatabase()));
        }
    }

    // An error from the link after finished changes no count.
    void lateLinkFailureIsIgnored() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(16 * 1024));
        TransferFixture::write(f.path("sorbenne.db"), QByteArray(1024, 'L'));
        const Record record = f.start("127.0.0.2");
        DownloadFileService service;
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        // A close that outlasts its limit is reported by the link after the end.
        emit service.socketService()->error();
        // Delivers anything queued by the emitted error before counting.
        QCoreApplication::processEvents();
        QCOMPARE(ends.finished.count(), 1);
        QCOMPARE(ends.error.count(), 0);
        QCOMPARE(ends.problem.count(), 0);
    }

    // A rule on the per-serial forward command makes adb answer that the device is not found.
    void forwardRefusedReportsTheConnectionOnly() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(16 * 1024));
        f.adb->addRule("-s * forward *", "error: device 'SIM0001' not found\nAndroid Debug Bridge version 1.0.41\n", 1);
        const Record record = f.start();
        DownloadFileService service;
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        // Checked straight after run(), with no wait: a refused forward is reported before run()
        // returns, as a connection problem only; the state stays OpenLink and the simulator never
        // gets a connection.
        QCOMPARE(ends.problem.count(), 1);
        QCOMPARE(ends.error.count(), 0);
        QCOMPARE(service.state(), DownloadFileState::OpenLink);
        QCOMPARE(f.simulator->connectionCount(), 0);
    }

    // The simulator is closed before run(), so the link cannot open: code 7 with a connection
    // problem, and state LinkFailed.
    void unreachableHandheld() {
        TransferFixture f;
        const Record record = f.start("127.0.0.2");
        f.simulator->close();
        DownloadFileService service;
        fastTimeouts(service);
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.errorCode(), 7);
        QCOMPARE(ends.problem.count(), 1);
        QCOMPARE(service.state(), DownloadFileState::LinkFailed);
    }

    // The announced name climbs out with "..", and the serial "../evil" carries a slash; the file
    // is still written as sorbenne.db, no escaped.db appears, and the serial becomes the folder
    // "___evil".
    void announcedNameChoosesNoPath() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(48 * 1024));
        const QByteArray original = TransferFixture::read(f.handheldDatabase());
        f.simulator->setDatabaseAnnouncement("DBIS../../escaped.db;" + QByteArray::number(original.size()));
        const Record record = f.start("127.0.0.2", "../evil");
        DownloadFileService service;
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        QVERIFY(TransferFixture::read(f.path("sorbenne.db")) == original);
        QVERIFY(!QFileInfo::exists(f.path("../../escaped.db")));
        QVERIFY(!QFileInfo::exists(f.path("escaped.db")));
        // The serial is mapped to one safe folder inside the backup tree.
        QCOMPARE(QDir(f.path("backup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"___evil"});
        QVERIFY(!QFileInfo::exists(f.path("evil")));
    }

    // A plain file named backup takes the folder's place, so the copy fails with code 6 and state
    // BackupFailed.
    void backupFailure() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(16 * 1024));
        TransferFixture::write(f.path("backup"), "not a folder");
        const Record record = f.start("127.0.0.2");
        DownloadFileService service;
        Ends ends(&service);
        service.setup(record, DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.errorCode(), 6);
        QCOMPARE(service.state(), DownloadFileState::BackupFailed);
    }

    // run() without setup() does nothing: no step is announced and adb is never called.
    void notRunBeforeSetup() {
        TransferFixture f;
        DownloadFileService service;
        QSignalSpy steps(&service, &DownloadFileService::changeStep);
        service.run();
        QCOMPARE(steps.count(), 0);
        QVERIFY(f.adb->calls().isEmpty());
    }

    // The simulator runs as a separate program; the record's serial differs from the one the
    // simulator reports only in case, and the run still finishes.
    void simulatorProgramServesTheDatabase() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(256 * 1024));
        SimulatorProcess simulator(f.handheldDatabase(), "127.0.0.5");
        QVERIFY(simulator.ready());
        DownloadFileService service;
        Ends ends(&service);
        service.setup(simulator.record("hh-0042"), DownloadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        QVERIFY(TransferFixture::read(f.path("sorbenne.db")) == TransferFixture::read(f.handheldDatabase()));
        // "<-" lines are what the simulator received and "->" lines what it sent; RECO is waited
        // for because it can come after finished.
        QVERIFY(simulator.hears("<- RECO", 5000));
        QVERIFY(simulator.said().contains("<- IDRQ") && simulator.said().contains("-> DVIN7.3.1;HH-0042") &&
                simulator.said().contains("<- DWDB"));
    }

    // The database's bytes are gone from memory once they are in the file: what
    // the owner does on finished (the engine, the upload) does not run on top of
    // them. The handheld is a process of its own, so that only the download's
    // memory is counted here.
    void theDatabaseIsReleasedBeforeTheNextStep() {
        // With 48 MiB, the quarter-size bound of 12 MiB is far below the database's size.
        TransferFixture f;
        const qint64 size = 48 * 1024 * 1024;
        QVERIFY(f.makeHandheldDatabase(size));
        SimulatorProcess simulator(f.handheldDatabase(), "127.0.0.6");
        QVERIFY(simulator.ready());
        DownloadFileService service;
        Ends ends(&service);
        // Freed memory the allocator keeps for later is handed back first, so that
        // only what is still held counts.
        const auto resident = [] {
            malloc_trim(0);
            return support::statusField("VmRSS:");
        };
        qint64 residentAtFinish = -1;
        // Memory is read inside the finished handler, before anything the owner would do next.
        connect(&service, &DownloadFileService::finished, this,
                [&residentAtFinish, &resident] { residentAtFinish = resident(); });
        const qint64 residentBefore = resident();
        // Nor are they ever held whole on their way to the file.
        const support::Measure download = support::measure([&] {
            service.setup(simulator.record("HH-0042"), DownloadFileType::Database);
            service.run();
            return ends.wait(60000);
        });
        QVERIFY(download.ok);
        QCOMPARE(ends.finished.count(), 1);
        // Both readings must be positive for their difference to mean anything.
        QVERIFY(residentBefore > 0 && residentAtFinish > 0);
        // 48 MiB / 4 = 12 MiB, so still holding the whole database at finish would fail here.
        QVERIFY2(residentAtFinish - residentBefore < size / 4,
                 qPrintable(QString("%1 MiB more at the end of the download")
                                .arg((residentAtFinish - residentBefore) / (1024 * 1024))));
        QVERIFY2(
            download.peakExtra < size / 4,
            qPrintable(QString("%1 MiB more at the peak of the download").arg(download.peakExtra / (1024 * 1024))));
        QVERIFY(TransferFixture::read(f.path("sorbenne.db")) == TransferFixture::read(f.handheldDatabase()));
    }

    // Letters, digits, '-', '_' and ':' pass through, as do single dots between other characters.
    // Slashes, backslashes, blanks, an accented letter, a lone "." and each dot of ".." become
    // '_', and an empty serial gives "_".
    void backupFolderName_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("folder");
        QTest::newRow("usual") << "R58M12ABCDE"
                               << "R58M12ABCDE";
        QTest::newRow("emulator") << "emulator-5554"
                                  << "emulator-5554";
        QTest::newRow("network bridge") << "192.168.1.20:5555"
                                        << "192.168.1.20:5555";
        QTest::newRow("underscore") << "HH_01"
                                    << "HH_01";
        QTest::newRow("slash") << "a/b"
                               << "a_b";
        QTest::newRow("backslash and dots") << "..\\x"
                                            << "___x";
        QTest::newRow("parent") << ".."
                                << "__";
        QTest::newRow("current") << "."
                                 << "_";
        QTest::newRow("inner dots") << "a..b"
                                    << "a__b";
        // é is one QChar, so it becomes one '_', not one per UTF-8 byte.
        QTest::newRow("blank and accent") << QString::fromUtf8("a b\xc3\xa9") << "a_b_";
        QTest::newRow("empty") << ""
                               << "_";
    }
    // backupFolderName is static and is called without a service.
    void backupFolderName() {
        QFETCH(QString, serial);
        QFETCH(QString, folder);
        QCOMPARE(DownloadFileService::backupFolderName(serial), folder);
    }
};

TS_TEST(DownloadFileServiceTest)
#include "tst_download.moc"
