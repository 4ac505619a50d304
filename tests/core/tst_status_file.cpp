/*
 * Tests StatusFile on its own: how start lines and answers are numbered, that READY is written
 * only after a start, how a write failure is reported, which existing paths may be replaced, and
 * how control characters are cleaned. Each test writes into a fresh temporary folder and reads the
 * file back through contents().
 */
#include "StatusFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "MendText.h"
#include "TestRegistry.h"

namespace {
// Returns "<missing>" when the file cannot be opened, so an absent file never compares equal to an
// empty one.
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
        // No start has been written yet, so writeReady writes nothing.
        status.writeReady(); // nothing has started: no line
        status.writeStart("LISTDEVICE TOFILE d");
        status.writeReady();
        status.writeStart("CLOSEDEVICE");
        status.writeNumbered("|ERROR|Device is not connected.");
        // Each start line begins with ';' and raises the counter; writeReady and writeNumbered
        // reuse the current number. Two starts leave the counter at 2, and the error line is
        // numbered 0002.
        QCOMPARE(status.counter(), 2);
        QCOMPARE(contents(dir.filePath("log.txt")),
                 QByteArray(";0001|LISTDEVICE TOFILE d\n0001|READY|No error\n"
                            ";0002|CLOSEDEVICE\n0002|ERROR|Device is not connected.\n"));
        // A new run starts from an empty file; the counter is the set-up's to reset.
        QVERIFY(status.restart());
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray());
        // restart only empties the file and leaves the counter at 2; after resetCounter the next
        // start is numbered 0001 again.
        status.resetCounter();
        status.writeStart("X");
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray(";0001|X\n"));
    }

    void unwritableFileIsReported() {
        QTemporaryDir dir;
        StatusFile status;
        // The parent folder does not exist, so restart fails, writeLine fails with a warning, and
        // failed() reports it.
        status.setPath(dir.filePath("missing/log.txt"));
        QVERIFY(!status.restart());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write the status line"));
        QVERIFY(!status.writeLine("READY"));
        QVERIFY(status.failed());
    }

    // Only a regular file (or a link, removed and not followed) is ever replaced;
    // the script under another name, hard link included, is refused.
    void whatMayBeReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        // An empty refusal means the path is accepted. In the text, @ becomes the path, and <who>
        // appears where the refusal names the account that must act.
        QTest::newRow("nothing there") << "none"
                                       << "";
        QTest::newRow("regular file") << "file"
                                      << "";
        QTest::newRow("link to a folder") << "link"
                                          << "";
        QTest::newRow("named pipe") << "fifo"
                                    << "is not a regular file but a named pipe: <who> removes it (rm '@')";
        QTest::newRow("folder") << "folder"
                                << "is not a regular file but a folder: <who> removes it (rm -r '@')";
        QTest::newRow("the script") << "script"
                                    << "is the script itself";
        // A hard link shares the script's file, so a different name does not let it through.
        QTest::newRow("hard link to the script") << "hardlink"
                                                 << "is the script itself";
    }
    void whatMayBeReplaced() {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString script = dir.filePath("script.txt");
        QFile scriptFile(script);
        QVERIFY(scriptFile.open(QIODevice::WriteOnly) && scriptFile.write("LISTDEVICE\n") > 0);
        scriptFile.close();
        QString path = dir.filePath("status");
        const QByteArray name = QFile::encodeName(path);
        if (kind == "file")
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        else if (kind == "link")
            QVERIFY(QDir().mkpath(dir.filePath("elsewhere")) && QFile::link(dir.filePath("elsewhere"), path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "script")
            path = script;
        else if (kind == "hardlink")
            QCOMPARE(::link(QFile::encodeName(script).constData(), name.constData()), 0);
        StatusFile status;
        status.setPath(path);
        QCOMPARE(support::withWho(status.refusal(script)), QString(refusal).replace("@", path));
        if (!refusal.isEmpty())
            return;
        // Only accepted paths reach this point. Each must restart and then hold exactly the one
        // written line.
        QVERIFY(status.restart());
        QVERIFY(status.writeLine("CRITICAL|X"));
        QCOMPARE(contents(path), QByteArray("CRITICAL|X\n"));
        // A link is replaced rather than followed, so the folder it pointed to survives unchanged.
        if (kind == "link")
            QVERIFY(QFileInfo(dir.filePath("elsewhere")).isDir());
    }

    // Texts from engines and handhelds may hold anything: one event stays one line.
    void controlCharactersNeverReachTheFile() {
        QTemporaryDir dir;
        StatusFile status;
        status.setPath(dir.filePath("log.txt"));
        QVERIFY(status.restart());
        // Tab, CR and LF each become a space, giving "A B  C". NUL, ESC, DEL and U+0085 each
        // become '?', giving four. The é passes through as its two UTF-8 bytes, and none of this
        // sets failed().
        status.writeStart(QString::fromUtf8("A\tB\r\nC") + QChar(0) + QChar(0x1b) + QChar(0x7f) + QChar(0x85) +
                          "\u00e9");
        QCOMPARE(contents(dir.filePath("log.txt")), QByteArray(";0001|A B  C????\xc3\xa9\n"));
        QVERIFY(!status.failed());
    }
};

TS_TEST(StatusFileTest)
#include "tst_status_file.moc"
