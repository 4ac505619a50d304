/*
 * Checks AdbOutputParser against recorded debug-bridge outputs and literal strings, mostly through
 * data-driven rows. readySerials must keep only serials whose state is exactly "device";
 * isRejected and reportsError are checked on separate tables, so one output can report an error
 * without being a rejection. Fixtures are passed through decode first, so rows see text as the
 * parser's callers do. decode must stop at a NUL, and splitCommandLine must keep empty arguments.
 */
#include "AdbOutputParser.h"

#include <QFile>
#include <QtTest>

#include "TestRegistry.h"

// The debug bridge's outputs, recorded, as the wired road and the diagnostic read them.
namespace {
QString fixture(const QString& name) {
    // Fixture names are relative to the devices/adb folder under the test data directory.
    QFile file(QStringLiteral(TS_TEST_DATA_DIR "/devices/adb/") + name);
    // A missing fixture stops the whole run through qFatal, so a misnamed file shows at once
    // instead of failing as a row.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return AdbOutputParser::decode(file.readAll());
}
} // namespace

class AdbOutputParserTest : public QObject {
    Q_OBJECT

private slots:
    void readySerials_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("header, ready, unauthorized, empty line")
            << fixture("devices_lf.txt") << QStringList{"R58M12ABCDE"};
        QTest::newRow("CR LF gives no empty records")
            << fixture("devices_crlf.txt") << QStringList{"R58M12ABCDE", "emulator-5554"};
        QTest::newRow("daemon start-up notices") << fixture("devices_daemon_start.txt") << QStringList{"R58M12ABCDE"};
        QTest::newRow("no permissions and offline are not ready")
            << fixture("devices_states.txt") << QStringList{"R58M77QQQQQ"};
        QTest::newRow("bad status code") << fixture("devices_bad_status.txt") << QStringList{};
        QTest::newRow("empty output") << fixture("devices_empty.txt") << QStringList{};
        QTest::newRow("header only") << fixture("devices_none.txt") << QStringList{};
        // A line with no tab has no state, even though its text ends in "device".
        QTest::newRow("device without a tab has no state") << QString("SERIALdevice\n") << QStringList{};
        // No trimming and no prefix match: a trailing space or an extra letter after "device" is
        // not ready, so only C counts.
        QTest::newRow("state must be exact") << QString("A\tdevice \nB\tdevices\nC\tdevice\n") << QStringList{"C"};
        // A lone CR counts as a line end, which separates the header from X1.
        QTest::newRow("lone CR line ends") << QString("List of devices attached\rX1\tdevice\r") << QStringList{"X1"};
        // Recorded from Debian's adb 29.0.6 with nothing plugged.
        QTest::newRow("real: notices of a starting server")
            << fixture("real/devices_daemon_start.txt") << QStringList{};
        QTest::newRow("real: nothing plugged") << fixture("real/devices_none.txt") << QStringList{};
    }
    void readySerials() {
        QFETCH(QString, output);
        QFETCH(QStringList, serials);
        QCOMPARE(AdbOutputParser::readySerials(output), serials);
    }

    void decodeStopsAtNul() {
        // The length 10 is passed so the embedded NUL and "tail" reach decode. The result keeps
        // the UTF-8 é and drops everything from the NUL on.
        QCOMPARE(AdbOutputParser::decode(QByteArray("caf\xc3\xa9\0tail", 10)), QString::fromUtf8("caf\xc3\xa9"));
    }

    void rejection_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("rejected");
        // Empty output means success, not rejection.
        QTest::newRow("silent success") << QString() << false;
        QTest::newRow("bad status") << fixture("devices_bad_status.txt") << true;
        QTest::newRow("usage text") << QString("Android Debug Bridge version 1.0.41\n...") << true;
        // An echoed port number is ordinary output, not a rejection.
        QTest::newRow("port echoed") << QString("8093\n") << false;
        QTest::newRow("real: unknown command") << fixture("real/unknown_command.txt") << true;
        QTest::newRow("real: forward to a serial not there") << fixture("real/forward_not_found.txt") << false;
        // Compare the errorReport row with the same fixture, which reports an error even though it
        // is not a rejection.
        QTest::newRow("real: remove-all with no handheld") << fixture("real/forward_remove_all_no_device.txt") << false;
        QTest::newRow("real: kill-server with no server") << fixture("real/kill_server_not_running.txt") << false;
    }
    void rejection() {
        QFETCH(QString, output);
        QFETCH(bool, rejected);
        QCOMPARE(AdbOutputParser::isRejected(output), rejected);
    }

    void errorReport_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("reportsError");
        QTest::newRow("silent success") << QString() << false;
        QTest::newRow("listing") << fixture("devices_lf.txt") << false;
        QTest::newRow("bad status") << fixture("devices_bad_status.txt") << true;
        QTest::newRow("several handhelds, no serial") << QString("adb: error: more than one device/emulator\n") << true;
        // The error on the second line is still found after a CR LF daemon notice.
        QTest::newRow("CR LF before the error")
            << QString("* daemon started successfully\r\nerror: device offline\r\n") << true;
        // "error:" counts only at the start of a line, not inside one.
        QTest::newRow("error: inside a line") << QString("note: no error: here\n") << false;
        QTest::newRow("real: forward to a serial not there") << fixture("real/forward_not_found.txt") << true;
        QTest::newRow("real: shell on a serial not there") << fixture("real/shell_not_found.txt") << true;
        QTest::newRow("real: remove-all with no handheld") << fixture("real/forward_remove_all_no_device.txt") << true;
        QTest::newRow("real: remove-all starting the server")
            << fixture("real/forward_remove_all_daemon_start.txt") << true;
        QTest::newRow("real: notices of a starting server") << fixture("real/devices_daemon_start.txt") << false;
        QTest::newRow("real: kill-server with no server") << fixture("real/kill_server_not_running.txt") << false;
    }
    void errorReport() {
        QFETCH(QString, output);
        QFETCH(bool, reportsError);
        QCOMPARE(AdbOutputParser::reportsError(output), reportsError);
    }

    void splitKeepsEmptyArguments() {
        // Splitting is on each single space, so the two spaces after X yield one empty argument.
        QCOMPARE(AdbOutputParser::splitCommandLine("-s X  shell getprop"),
                 (QStringList{"-s", "X", "", "shell", "getprop"}));
        QCOMPARE(AdbOutputParser::splitCommandLine("kill-server"), QStringList{"kill-server"});
    }
};

// Registers the test class with the shared test runner.
TS_TEST(AdbOutputParserTest)
#include "tst_adb_output_parser.moc"
