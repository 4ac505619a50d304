#include "StatusFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// The status file on its own: numbering, the READY rule and a file that cannot be written.
class StatusFileTest : public QObject {
    Q_OBJECT

private slots:
    void numbersStartsAndAnswers() {
        QTemporaryDir dir;
        StatusFile status;
        status.setPath(dir.filePath("log.txt"));
        QVERIFY(status.restart());
        status.writeReady(); // nothing has started: no line
        status.writeStart("LISTDEVICE TOFILE d");
        status.writeReady();
        status.writeStart("CLOSEDEVICE");
        status.writeNumbered("|ERROR|Device is not connected.");
        QCOMPARE(status.counter(), 2);
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray(";0001|LISTDEVICE TOFILE d\n0001|READY|No error\n"
                                                               ";0002|CLOSEDEVICE\n0002|ERROR|Device is not connected.\n"));
        // A new run starts from an empty file; the counter is the set-up's to reset.
        QVERIFY(status.restart());
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray());
        status.resetCounter();
        status.writeStart("X");
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray(";0001|X\n"));
    }

    void unwritableFileIsReported() {
        QTemporaryDir dir;
        StatusFile status;
        status.setPath(dir.filePath("missing/log.txt"));
        QVERIFY(!status.restart());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write the status line"));
        QVERIFY(!status.writeLine("READY"));
        QVERIFY(status.failed());
    }

    // Texts from engines and handhelds may hold anything: one event stays one line.
    void controlCharactersNeverReachTheFile() {
        QTemporaryDir dir;
        StatusFile status;
        status.setPath(dir.filePath("log.txt"));
        QVERIFY(status.restart());
        status.writeStart(QString::fromUtf8("A\tB\r\nC") + QChar(0) + QChar(0x1b) + QChar(0x7f) + QChar(0x85) + "\u00e9");
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray(";0001|A B  C????\xc3\xa9\n"));
        QVERIFY(!status.failed());
    }
};

TS_TEST(StatusFileTest)
#include "tst_status_file.moc"
