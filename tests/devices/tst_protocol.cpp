/*
 * Data-driven tests check the handheld protocol helpers. Identity answers are reduced to a serial
 * and matched against the expected device serial or application serial. Database-info answers are
 * split into a name and a size text, and the announced size must be positive and fit an int.
 * Protocol words are compared on the start of an answer. Each _data method builds rows that the
 * slot of the same name fetches with QFETCH and checks.
 */
#include "HandheldProtocol.h"

#include <QtTest>

#include "TestRegistry.h"

class HandheldProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // The serial comes after the first ';' following DVIN. Matching ignores letter case, since
    // rows one and two expect lower-case answers to match upper-case serials. A ';' right after
    // DVIN fails, an answer without ';' uses all of the rest, and an empty serial never matches.
    void identity_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("appSerial");
        QTest::addColumn<bool>("expected");
        QTest::newRow("one letter, lower-case serial") << QByteArray("DVINx;sim0001") << "SIM0001"
                                                       << "" << true;
        QTest::newRow("application serial") << QByteArray("DVIN7.3.1;APP42") << "SIM0001"
                                            << "app42" << true;
        QTest::newRow("';' right after DVIN") << QByteArray("DVIN;SIM0001") << "SIM0001"
                                              << "" << false;
        QTest::newRow("no ';': the whole rest") << QByteArray("DVINSIM0001") << "SIM0001"
                                                << "" << true;
        QTest::newRow("another handheld") << QByteArray("DVIN7;SIM0002") << "SIM0001"
                                          << "" << false;
        QTest::newRow("empty serial is no match") << QByteArray("DVIN7;") << "SIM0001"
                                                  << "" << false;
        // The explicit length 18 keeps the NUL and the four junk bytes in the array (13 + 1 + 4);
        // the match still succeeds because reading stops at the NUL.
        QTest::newRow("stops at NUL") << QByteArray("DVIN7;SIM0001\0junk", 18) << "SIM0001"
                                      << "" << true;
    }
    void identity() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, serial);
        QFETCH(QString, appSerial);
        QFETCH(bool, expected);
        QCOMPARE(HandheldProtocol::isExpectedHandheld(HandheldProtocol::identitySerial(answer), serial, appSerial),
                 expected);
    }

    void databaseInfo_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("usual") << QByteArray("DBISsorbenne.db;1048576") << "sorbenne.db" << 1048576;
        QTest::newRow("UTF-8 name") << QByteArray("DBISbase\xc3\xa9.db;12") << QString::fromUtf8("base\xc3\xa9.db")
                                    << 12;
        // Sizes of zero, below zero, with trailing letters or beyond int range (99999999999 >
        // 2147483647) all give -1.
        QTest::newRow("zero") << QByteArray("DBISsorbenne.db;0") << "sorbenne.db" << -1;
        QTest::newRow("negative") << QByteArray("DBISsorbenne.db;-5") << "sorbenne.db" << -1;
        QTest::newRow("not a number") << QByteArray("DBISsorbenne.db;12ab") << "sorbenne.db" << -1;
        QTest::newRow("too large") << QByteArray("DBISsorbenne.db;99999999999") << "sorbenne.db" << -1;
        // Without a ';' the whole rest serves as both the name and the size text, so "DBIS2048"
        // yields name "2048" and size 2048.
        QTest::newRow("no ';'") << QByteArray("DBIS2048") << "2048" << 2048;
        QTest::newRow("empty") << QByteArray("DBIS") << "" << -1;
    }
    void databaseInfo() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, name);
        QFETCH(int, size);
        QString readName;
        QByteArray sizeText;
        HandheldProtocol::readDatabaseInfo(answer, &readName, &sizeText);
        QCOMPARE(readName, name);
        QCOMPARE(HandheldProtocol::announcedSize(sizeText), size);
    }

    void wordsCompareOnTheirStart() {
        QVERIFY(HandheldProtocol::isWord("WUOK and more", HandheldProtocol::kUploadAccepted));
        // An answer shorter than the expected word fails, so the full word must be present at the
        // start.
        QVERIFY(!HandheldProtocol::isWord("WUO", HandheldProtocol::kUploadAccepted));
        QCOMPARE(HandheldProtocol::uploadAnnouncement(2048), QByteArray("DBISsorbenne.db;2048"));
    }
};

TS_TEST(HandheldProtocolTest)
#include "tst_protocol.moc"
