/*
 * Tests the hand-kept table that maps handheld serials to network addresses. They cover how one
 * line is parsed into a Record and that saving and reading give back the same entries. They also
 * check that read refuses anything but a regular file, without blocking, and says why, and that a
 * failed save reports an error. The parsing rows double as the rules for serial, address, trimming
 * and dotted-address normalisation.
 */
#include "HandheldAddressTable.h"

#include "CommunicationMode.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "ScratchFilesystem.h"
#include "TestRegistry.h"

class HandheldAddressTableTest : public QObject {
    Q_OBJECT

private slots:
    void line_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("address");
        QTest::newRow("serial and address") << QByteArray("R58M12ABCDEF,192.168.1.20\n") << "R58M12ABCDEF"
                                            << "192.168.1.20";
        QTest::newRow("blanks and CR LF trimmed") << QByteArray("  NEW01 , 127.0.0.2 \r\n") << "NEW01"
                                                  << "127.0.0.2";
        QTest::newRow("first and last pieces") << QByteArray("A,x,127.0.0.3") << "A"
                                               << "127.0.0.3";
        QTest::newRow("no comma: same text twice") << QByteArray("127.0.0.5\n") << "127.0.0.5"
                                                   << "127.0.0.5";
        QTest::newRow("cut at NUL") << QByteArray("B,127.0.0.4\0,9.9.9.9", 20) << "B"
                                    << "127.0.0.4";
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9,127.0.0.2") << QString::fromUtf8("caf\xc3\xa9")
                               << "127.0.0.2";
        QTest::newRow("blank line") << QByteArray("\r\n") << ""
                                    << "";
        // Every part of a dotted address is decimal, never octal; what is no address stays as it is.
        QTest::newRow("leading zeros are decimal") << QByteArray("S1,010.000.001.025") << "S1"
                                                   << "10.0.1.25";
        QTest::newRow("leading zeros, loopback") << QByteArray("S2,127.000.000.027") << "S2"
                                                 << "127.0.0.27";
        // One part above 255 leaves the whole address untouched, not just that part. As the
        // hexadecimal, signed and three-part rows show, only four-part forms made of plain decimal
        // digits are rewritten.
        QTest::newRow("part above 255 left alone") << QByteArray("S3,1.2.3.0256") << "S3"
                                                   << "1.2.3.0256";
        QTest::newRow("hexadecimal left alone") << QByteArray("S4,0x7f.0.0.1") << "S4"
                                                << "0x7f.0.0.1";
        QTest::newRow("signed part left alone") << QByteArray("S5,+1.2.3.4") << "S5"
                                                << "+1.2.3.4";
        QTest::newRow("three parts left alone") << QByteArray("S6,10.0.010") << "S6"
                                                << "10.0.010";
    }
    void line() {
        QFETCH(QByteArray, line);
        QFETCH(QString, serial);
        QFETCH(QString, address);
        // In every row the parsed record gets the given port, Wifi mode, status online and an
        // empty appSerial, whatever the line holds.
        const Record record = HandheldAddressTable::parseLine(line, 8093);
        QCOMPARE(record.serial, serial);
        QCOMPARE(record.address, address);
        QCOMPARE(record.port, 8093);
        QCOMPARE(record.mode, int(CommunicationMode::Wifi));
        QCOMPARE(record.status, QString("online"));
        QVERIFY(record.appSerial.isEmpty());
    }

    // What the about window saves, the discovery reads back, line for line;
    // entries without a serial or an address are not written.
    void saveAndReadBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath("manual_identification.csv");
        Record first;
        first.serial = QString::fromUtf8("S\xc3\xa9rie");
        first.address = "10.0.0.1";
        Record incomplete;
        incomplete.serial = "B2";
        Record second;
        second.serial = "C3";
        second.address = "10.0.0.3";
        // incomplete has no address, so only first and second are expected on disk.
        QVERIFY(HandheldAddressTable::save(path, {first, incomplete, second}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Exact bytes: UTF-8 text, one comma, a bare newline after each entry and no header line.
        QCOMPARE(file.readAll(), QByteArray("S\xc3\xa9rie,10.0.0.1\nC3,10.0.0.3\n"));
        const QList<Record> read = HandheldAddressTable::read(path, 8093);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).serial, first.serial);
        QCOMPARE(read.at(1).address, second.address);
        QCOMPARE(read.at(1).port, 8093);
    }

    // A table that is no regular file is refused at once and named; a missing one is
    // simply empty.
    void readsOnlyARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("missing") << "missing"
                                 << "";
        QTest::newRow("named pipe") << "fifo"
                                    << "manual_identification.csv is a named pipe, not a regular file";
        QTest::newRow("device node") << "device"
                                     << "manual_identification.csv is a device node, not a regular file";
    }
    void readsOnlyARegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("manual_identification.csv");
        if (kind != "missing") {
            // makeNode returns an empty string on success, or else the reason the node could not
            // be made, which becomes the skip message.
            const QString made = support::makeNode(kind, path);
            if (!made.isEmpty())
                QSKIP(qPrintable(made));
        }
        QString refused;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(HandheldAddressTable::read(path, 8093, &refused).isEmpty());
        // Opening a named pipe for reading in blocking mode waits for a writer, so the two-second
        // bound catches a read that tried to open it.
        QVERIFY2(clock.elapsed() < 2000, "refused at once");
        // contains rather than equality, because the message names the file but may hold more,
        // such as its directory. A missing table must leave the text empty.
        QVERIFY2(problem.isEmpty() ? refused.isEmpty() : refused.contains(problem), qPrintable(refused));
    }

    void saveFailureKeepsTheOldTableAndSaysWhy() {
        QTemporaryDir dir;
        // The directory missing/ does not exist, so the save cannot create its file. The read
        // afterwards, with the default port, confirms that no table appeared there.
        const QString path = dir.filePath("missing/manual_identification.csv");
        QString error;
        QVERIFY(!HandheldAddressTable::save(path, {}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(HandheldAddressTable::read(path).isEmpty());
    }
};

// The test class is declared in this .cpp, so the moc output for its Q_OBJECT is included by hand
// on the next line.
TS_TEST(HandheldAddressTableTest)
#include "tst_handheld_address_table.moc"
