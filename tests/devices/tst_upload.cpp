/*
 * Tests UploadFileService sending the local database to a simulated handheld through
 * TransferFixture. The fixture provides the file paths, a fake debug bridge and a handheld
 * simulator that records raw bytes and requests. UploadEnds watches the three end signals, and a
 * run counts as ended once any of them fires. The tests check the exact bytes and bridge calls of
 * a good upload, and the error code, state and requests for each injected fault. They also check
 * the give-up when the handheld stops reading mid-file, how the confirmation wait grows with file
 * size, and that signals after an end are ignored.
 */
#include "AdbService.h"
#include "SocketService.h"
#include "UploadFileService.h"

#include "TransferFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

namespace {
// Spies on the three ways an upload ends.
struct UploadEnds {
    explicit UploadEnds(UploadFileService* service)
        : finished(service, &UploadFileService::finished), error(service, &UploadFileService::error),
          problem(service, &UploadFileService::problemConnectionDevice) {}
    // problemConnectionDevice is ignored once an error has come, so an error plus a problem counts
    // as one end, while a problem alone, as with the refused forward, still counts.
    int count() const { return finished.count() + error.count() + (error.isEmpty() ? problem.count() : 0); }
    // Processes events until some end has been seen or ms has elapsed; returns false on time-out.
    bool wait(int ms = 10000) {
        return QTest::qWaitFor([this] { return count() > 0; }, ms);
    }
    // The first argument of the first error signal, or -1 when no error came.
    int errorCode() const { return error.isEmpty() ? -1 : error.first().first().value<UploadFileErr::Type>(); }
    QSignalSpy finished;
    QSignalSpy error;
    QSignalSpy problem;
};
} // namespace

// Lets data rows carry HandheldSimulator::Fault values in a column.
Q_DECLARE_METATYPE(HandheldSimulator::Fault)

class UploadFileServiceTest : public QObject {
    Q_OBJECT

    static void fastTimeouts(UploadFileService& service) {
        service.socketService()->setTimeouts(2000, 400, 300);
        service.adbService()->setCommandTimeout(5000);
        service.setConfirmTimeout(400, 0);
    }

private slots:
    void uploadsTheDatabase() {
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024, 1));
        // A 6 MiB local database is the file to send.
        QVERIFY(SampleDatabase::create(f.path("sorbenne.db"), 6 * 1024 * 1024, 7));
        const QByteArray local = TransferFixture::read(f.path("sorbenne.db"));
        const Record record = f.start();
        UploadFileService service;
        UploadEnds ends(&service);
        QSignalSpy stored(f.simulator.get(), &HandheldSimulator::databaseStored);
        QSignalSpy closed(service.socketService(), &SocketService::disconnected);
        service.setup(record, UploadFileType::Database);
        service.run();
        QVERIFY(ends.wait(30000));
        QCOMPARE(ends.finished.count(), 1);
        QCOMPARE(ends.error.count(), 0);
        QCOMPARE(stored.count(), 1);
        QCOMPARE(service.state(), UploadFileState::Idle);
        // The handheld's database is replaced byte for byte by the local one.
        QVERIFY(TransferFixture::read(f.handheldDatabase()) == local);

        // The announcement is DBIS, the file name, ';' and the size in bytes.
        const QByteArray announcement = "DBISsorbenne.db;" + QByteArray::number(local.size());
        // Each message on the wire ends with a zero byte: IDRQ, then the announcement, then the
        // whole file, then RECO.
        const QByteArray expected = QByteArray("IDRQ\0", 5) + announcement + '\0' + local + '\0' + "RECO" + '\0';
        QTRY_COMPARE_WITH_TIMEOUT(f.simulator->rawReceived().size(), expected.size(), 5000);
        QVERIFY(f.simulator->rawReceived() == expected);
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() >= 1, 5000);
        const QString port = "tcp:" + QString::number(record.port);
        QTRY_COMPARE_WITH_TIMEOUT(f.adb->calls(),
                                  (QList<QStringList>{{"devices"},
                                                      {"forward", "--remove-all"},
                                                      {"-s", "SIM0001", "forward", port, port},
                                                      {"forward", "--remove-all"}}),
                                  5000);
    }

    void announcementOfASmallFile() {
        TransferFixture f;
        TransferFixture::write(f.path("sorbenne.db"), QByteArray(2048, '\0'));
        const Record record = f.start("127.0.0.2");
        UploadFileService service;
        UploadEnds ends(&service);
        service.setup(record, UploadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        // For 2048 bytes the prefix is 26 bytes: "IDRQ" with its zero byte is 5, and the
        // announcement with its zero byte is 21.
        QVERIFY(f.simulator->rawReceived().startsWith(QByteArray("IDRQ\0DBISsorbenne.db;2048\0", 26)));
        // The simulator records the file as a placeholder with its size, not its bytes.
        QTRY_COMPARE_WITH_TIMEOUT(f.simulator->requests(),
                                  (QList<QByteArray>{"IDRQ", "DBISsorbenne.db;2048", "<file 2048 bytes>", "RECO"}),
                                  5000);
        QCOMPARE(f.adb->calls(), (QList<QStringList>{{"forward", "--remove-all"}}));
    }

    void failures_data() {
        QTest::addColumn<HandheldSimulator::Fault>("fault");
        QTest::addColumn<QByteArray>("silentWord");
        // "kept", "none", or "removed" once the handheld has the announcement.
        QTest::addColumn<QByteArray>("localFile");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("state");
        QTest::addColumn<QList<QByteArray>>("requests");
        using H = HandheldSimulator;
        const QByteArray none;
        const QByteArray announce = "DBISsorbenne.db;4096";
        const QByteArray file = "<file 4096 bytes>";
        const QByteArray kept = "kept";
        QTest::newRow("wrong serial") << H::WrongSerial << none << kept << 2 << 6 << QList<QByteArray>{"IDRQ"};
        QTest::newRow("no DVIN") << H::NoDvin << none << kept << 2 << 6 << QList<QByteArray>{"IDRQ"};
        // With a silent word set, the simulator does not answer that request, so the wait runs
        // out; rows ending this way expect code 6.
        QTest::newRow("no answer to IDRQ")
            << H::NoAnswer << QByteArray("IDRQ") << kept << 6 << 4 << QList<QByteArray>{"IDRQ"};
        QTest::newRow("WUOK refused") << H::RefuseWuok << none << kept << 4 << 9 << QList<QByteArray>{"IDRQ", announce};
        QTest::newRow("no answer to the announcement")
            << H::NoAnswer << QByteArray("DBIS") << kept << 6 << 7 << QList<QByteArray>{"IDRQ", announce};
        QTest::newRow("UPOK never comes")
            << H::NeverUpok << none << kept << 6 << 10 << QList<QByteArray>{"IDRQ", announce, file};
        QTest::newRow("closed mid-file") << H::CloseMidFile << none << kept << 6 << 10
                                         << QList<QByteArray>{"IDRQ", announce};
        // Without a local file the upload stops after IDRQ, before any announcement is sent.
        QTest::newRow("no local database")
            << H::NoFault << none << QByteArray("none") << 4 << 9 << QList<QByteArray>{"IDRQ"};
        // The local file is deleted as soon as the simulator sees the announcement, so the file
        // itself can no longer be read.
        QTest::newRow("local database gone before the file")
            << H::NoFault << none << QByteArray("removed") << 5 << 12 << QList<QByteArray>{"IDRQ", announce};
    }
    void failures() {
        QFETCH(HandheldSimulator::Fault, fault);
        QFETCH(QByteArray, silentWord);
        QFETCH(QByteArray, localFile);
        QFETCH(int, code);
        QFETCH(int, state);
        QFETCH(QList<QByteArray>, requests);
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(16 * 1024));
        const QByteArray handheldBefore = TransferFixture::read(f.handheldDatabase());
        if (localFile != "none")
            TransferFixture::write(f.path("sorbenne.db"), QByteArray(4096, 'L'));
        if (localFile == "removed")
            QObject::connect(f.simulator.get(), &HandheldSimulator::requestReceived, [&f](const QByteArray& request) {
                if (request.startsWith("DBIS"))
                    QFile::remove(f.path("sorbenne.db"));
            });
        f.simulator->setFault(fault);
        if (!silentWord.isEmpty())
            f.simulator->setSilentWord(silentWord);
        const Record record = f.start();
        UploadFileService service;
        fastTimeouts(service);
        UploadEnds ends(&service);
        QSignalSpy closed(service.socketService(), &SocketService::disconnected);
        service.setup(record, UploadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 0);
        QCOMPARE(ends.error.count(), 1);
        QCOMPARE(ends.errorCode(), code);
        // Only code 6 also comes with problemConnectionDevice.
        QCOMPARE(ends.problem.count(), code == 6 ? 1 : 0);
        QCOMPARE(int(service.state()), state);
        // No fault lets the handheld's database change.
        QVERIFY(TransferFixture::read(f.handheldDatabase()) == handheldBefore);
        QCOMPARE(f.simulator->requests(), requests);

        // Closing the handheld afterwards must not add a second end signal.
        f.simulator->close();
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() >= 1, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(ends.error.count() + ends.finished.count(), 1);
    }

    // A handheld that stops taking the file is given up at the bounds a download
    // has, long before the wait for its confirmation would end; the status names
    // the stall, and the handheld keeps its own database. A file that stops with
    // its rest in the program's side (the system's send buffer on loopback holds
    // a few MiB) is caught as well as one that stops with much more to come.
    void handheldStopsTakingTheFile_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("stallAfter");
        QTest::addColumn<int>("handheldReceiveBuffer");
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<int>("floorWindowMs");
        QTest::addColumn<QString>("failure");
        // More than the handheld's 5 MiB and every buffer on the way (a send buffer
        // of up to 4 MiB, a receive buffer grown up to 32 MiB).
        const int large = 64 * 1024 * 1024;
        const int mib = 1024 * 1024;
        // The handheld stops after 5 MiB. With a 400 ms answer limit and a 60 s floor window, the
        // answer limit fires first.
        QTest::newRow("much more to come: the answer time-out")
            << large << 5 * mib << 0 << 400 << 60000 << "the handheld took nothing for 400 ms";
        // The window the handheld stops in may hold a few of its last bytes.
        const QString belowTheFloor =
            "the handheld took (nothing for \\d+ ms|\\d+ bytes in \\d+ m?s, below 65536 bytes/s)";
        QTest::newRow("much more to come: the floor's window")
            << large << 5 * mib << 0 << 30000 << 500 << belowTheFloor;
        // The program's system takes the last MiB whole; the handheld's takes little.
        QTest::newRow("the rest in the program's side: the answer time-out")
            << 2 * mib << mib << 64 * 1024 << 400 << 60000 << "the handheld took nothing for 400 ms";
        QTest::newRow("the rest in the program's side: the floor's window")
            << 2 * mib << mib << 64 * 1024 << 30000 << 500 << belowTheFloor;
    }
    void handheldStopsTakingTheFile() {
        QFETCH(int, size);
        QFETCH(int, stallAfter);
        QFETCH(int, handheldReceiveBuffer);
        QFETCH(int, answerMs);
        QFETCH(int, floorWindowMs);
        QFETCH(QString, failure);
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(16 * 1024));
        const QByteArray handheldBefore = TransferFixture::read(f.handheldDatabase());
        TransferFixture::write(f.path("sorbenne.db"), QByteArray(size, 'L'));
        f.simulator->setFault(HandheldSimulator::StallUpload);
        f.simulator->setStallAfter(stallAfter);
        f.simulator->setReceiveBufferBytes(handheldReceiveBuffer);
        const Record record = f.start();
        UploadFileService service;
        // The second limit is the answer time; the floor is 65536 bytes/s, measured over
        // floorWindowMs.
        service.socketService()->setTimeouts(2000, answerMs, 300);
        service.socketService()->setThroughputFloor(65536, floorWindowMs);
        service.adbService()->setCommandTimeout(5000);
        UploadEnds ends(&service);
        QElapsedTimer clock;
        clock.start();
        service.setup(record, UploadFileType::Database);
        service.run();
        QVERIFY(ends.wait(20000));
        // The run must end within 15 s, far sooner than the 5 minutes confirmTimeoutFor gives for
        // files of these sizes.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
        QCOMPARE(ends.error.count(), 1);
        QCOMPARE(ends.errorCode(), int(UploadFileErr::Link));
        // The failure text must match the row's pattern as a whole.
        QVERIFY2(QRegularExpression("^" + failure + "$").match(service.failure()).hasMatch(),
                 qPrintable(service.failure()));
        // The simulator logs its stall exactly once. Only IDRQ and the announcement are recorded,
        // since the file never completes.
        QVERIFY(f.simulator->log().filter("stops taking the upload").size() == 1);
        QCOMPARE(f.simulator->requests(), (QList<QByteArray>{"IDRQ", "DBISsorbenne.db;" + QByteArray::number(size)}));
        QVERIFY(TransferFixture::read(f.handheldDatabase()) == handheldBefore);
    }

    void confirmationWaitGrowsWithTheFile() {
        UploadFileService service;
        // The expected values fit 10 s per started MiB with a 5 minute floor. 10 MiB gives 100 s,
        // below the floor, so 300 s; 100 MiB gives 1000 s; one byte more counts as 101 MiB, so
        // 1010 s.
        QCOMPARE(service.confirmTimeoutFor(0), 5 * 60 * 1000);
        QCOMPARE(service.confirmTimeoutFor(10 * 1024 * 1024), 5 * 60 * 1000);
        QCOMPARE(service.confirmTimeoutFor(100 * 1024 * 1024), 1000 * 1000);
        QCOMPARE(service.confirmTimeoutFor(100 * 1024 * 1024 + 1), 1010 * 1000);
    }

    void lateLinkFailureIsIgnored() {
        TransferFixture f;
        QVERIFY(f.makeHandheldDatabase(16 * 1024));
        TransferFixture::write(f.path("sorbenne.db"), QByteArray(1024, 'L'));
        const Record record = f.start("127.0.0.2");
        UploadFileService service;
        UploadEnds ends(&service);
        service.setup(record, UploadFileType::Database);
        service.run();
        QVERIFY(ends.wait());
        QCOMPARE(ends.finished.count(), 1);
        // A close that outlasts its limit is reported by the link after the end.
        emit service.socketService()->error();
        QCoreApplication::processEvents();
        QCOMPARE(ends.finished.count(), 1);
        QCOMPARE(ends.error.count(), 0);
        QCOMPARE(ends.problem.count(), 0);
    }

    void forwardRefusedReportsTheConnectionOnly() {
        TransferFixture f;
        TransferFixture::write(f.path("sorbenne.db"), "x");
        // The bridge lists SIM0001 as unauthorized, so no forward is made.
        f.adb->addRule("devices", "List of devices attached\nSIM0001\tunauthorized\n\n");
        const Record record = f.start();
        UploadFileService service;
        UploadEnds ends(&service);
        service.setup(record, UploadFileType::Database);
        service.run();
        // The problem is already counted when run returns, without waiting for events. The service
        // stays in OpenLink and never connects to the simulator.
        QCOMPARE(ends.problem.count(), 1);
        QCOMPARE(ends.error.count(), 0);
        QCOMPARE(service.state(), UploadFileState::OpenLink);
        QCOMPARE(f.simulator->connectionCount(), 0);
    }
};

TS_TEST(UploadFileServiceTest)
#include "tst_upload.moc"
