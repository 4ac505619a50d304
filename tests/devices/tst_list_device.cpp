/*
 * Runs ListDeviceLogic, which writes one 32-character line per handheld Record to the file named
 * by a LISTDEVICE TOFILE command. ANSI output ends each line with CRLF; UTF-16LE output starts
 * with the FF FE byte-order mark. The helpers build records and commands, and runList runs the
 * logic to its end while counting finished and error emissions. The log file is moved into a
 * temporary folder in initTestCase so failures can be read back as text. The failure cases cover a
 * missing folder, a folder path, an empty path, a temporary folder open to all accounts, and a
 * child process without /proc.
 */
#include "ListDeviceLogic.h"

#include "CommunicationMode.h"

#include <LogInitializer.h>
#include <StrConv.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// By default a record has no application serial and uses wired mode.
Record record(const QString& serial, const QString& appSerial = QString(), int mode = CommunicationMode::Wired) {
    Record value;
    value.serial = serial;
    value.appSerial = appSerial;
    value.mode = mode;
    return value;
}

// The raw command line and the parsed file field are built from the same path, so they always
// agree.
ListDevice command(const QString& file, int encoding) {
    ListDevice value;
    value.name = "LISTDEVICE";
    value.line = "LISTDEVICE TOFILE " + file;
    value.file = file;
    value.encoding = encoding;
    return value;
}

// Puts a zero byte after each byte; this is valid UTF-16LE only for ASCII input, which is all the
// expected lines contain.
QByteArray utf16(const QByteArray& latin1) {
    QByteArray bytes;
    for (char c : latin1) {
        bytes.append(c);
        bytes.append('\0');
    }
    return bytes;
}

// A missing file reads as "<missing>", so it never matches the empty content expected from an
// empty ANSI list.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class ListDeviceLogicTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Runs the Logic to its end, which comes before run() returns.
    struct Outcome {
        int finished = 0;
        QList<int> errors;
        Command* command = nullptr;
    };
    // The logic lives on this stack frame, so every signal must be emitted inside run(); the spies
    // are read only after it returns.
    Outcome runList(const ListDevice& list, const QList<Record>& records) {
        ListDeviceLogic logic(list, records);
        QSignalSpy finished(&logic, &ListDeviceLogic::finished);
        QSignalSpy error(&logic, &ListDeviceLogic::error);
        logic.run();
        Outcome outcome;
        outcome.finished = finished.count();
        // The first argument of each error emission is the numeric error code.
        for (const QList<QVariant>& args : error)
            outcome.errors << args.at(0).toInt();
        return outcome;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The log is sent into the temporary folder so unwritableList and the /proc case can
        // search it.
        io::log::initializer::m_logFileName = m_dir.filePath("tessaline.log").toStdString();
    }
    void cleanupTestCase() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    void lines_data() {
        QTest::addColumn<Record>("handheld");
        QTest::addColumn<QString>("line");
        // 16 columns hold the serial, padded with spaces, and 16 zeros follow: "12ABCDEF" plus 8
        // spaces plus 16 zeros gives 32 characters.
        QTest::newRow("12-character serial: last 8") << record("R58M12ABCDEF") << "12ABCDEF        0000000000000000";
        QTest::newRow("5-character serial: padded") << record("ABCDE") << "ABCDE           0000000000000000";
        // A non-empty application serial replaces the device serial entirely.
        QTest::newRow("application serial preferred")
            << record("R58M12ABCDEF", "APP42") << "APP42           0000000000000000";
        // A cellular handheld also keeps only the last 8 characters of its 14-character serial:
        // "00000099".
        QTest::newRow("remote handheld by its serial")
            << record("CELL0000000099", QString(), CommunicationMode::Cellular) << "00000099        0000000000000000";
    }
    void lines() {
        QFETCH(Record, handheld);
        QFETCH(QString, line);
        QCOMPARE(ListDeviceLogic::deviceLine(handheld), line);
        QCOMPARE(line.size(), 32);
    }

    void ansiFileBytes() {
        const QString path = m_dir.filePath("devices_ansi.txt");
        const Outcome outcome =
            runList(command(path, StrConv::ENCODING_ANSI), {record("R58M12ABCDEF"), record("ABCDE", "APP42")});
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.errors.isEmpty());
        // Each handheld gives exactly one 32-character line followed by CRLF.
        QCOMPARE(readAll(path), QByteArray("12ABCDEF        0000000000000000\r\n"
                                           "APP42           0000000000000000\r\n"));
    }

    void utf16FileBytes() {
        const QString path = m_dir.filePath("devices_utf16.txt");
        const Outcome outcome =
            runList(command(path, StrConv::ENCODING_UTF16LE), {record("R58M12ABCDEF"), record("SER2", "APPSERIAL9X")});
        QCOMPARE(outcome.finished, 1);
        const QByteArray bytes = readAll(path);
        // 2 bytes of mark plus two lines of 34 characters at 2 bytes each: 2 + 136 = 138.
        QCOMPARE(bytes.size(), 138);
        QCOMPARE(bytes, QByteArray("\xff\xfe") + utf16("12ABCDEF        0000000000000000\r\n"
                                                       "SERIAL9X        0000000000000000\r\n"));
    }

    // The second run overwrites the first list rather than appending to it.
    void secondRunReplacesTheList() {
        const QString path = m_dir.filePath("devices_twice.txt");
        runList(command(path, StrConv::ENCODING_ANSI), {record("FIRST001"), record("FIRST002")});
        runList(command(path, StrConv::ENCODING_ANSI), {record("SECOND01")});
        QCOMPARE(readAll(path), QByteArray("SECOND01        0000000000000000\r\n"));
    }

    void noHandheld_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("ANSI: empty") << StrConv::ENCODING_ANSI << QByteArray("");
        QTest::newRow("UTF-16LE: the mark alone") << StrConv::ENCODING_UTF16LE << QByteArray("\xff\xfe");
    }
    // An old list is replaced by an empty file in ANSI or by the bare mark in UTF-16LE, and the
    // run still finishes once.
    void noHandheld() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath("devices_none.txt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old list\r\n");
        old.close();
        const Outcome outcome = runList(command(path, encoding), {});
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(readAll(path), content);
    }

    // Each row gives an unusable target, whether a handheld is listed, the critical log line
    // expected, and an optional TMPDIR setting.
    void unwritableList_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withHandheld");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("temporary"); // TMPDIR, "@open" a folder open to all without the sticky bit
        const QString missing = m_dir.filePath("missing/devices.txt");
        QTest::newRow("missing folder") << missing << true
                                        << "{ListDeviceLogic} Error creating file : [fs::error : fs::file::create : [" +
                                               missing + "] : No such file or directory]"
                                        << QString();
        QTest::newRow("path names a folder")
            << m_dir.path() << true << "{ListDeviceLogic} Error creating file : [fs::error" << QString();
        QTest::newRow("empty path") << QString() << true << "{ListDeviceLogic} Error file path is empty." << QString();
        // Without a handheld, the empty list the command writes says why it could not be.
        QTest::newRow("missing folder, no handheld")
            << missing << false
            << "{OfficeListFile} Unable to write the file [" + missing + "]: cannot open the folder " +
                   m_dir.filePath("missing") + ": No such file or directory"
            << QString();
        // Refused before its first line: no file is left, not even an empty one.
        const QString refused = m_dir.filePath("devices_refused.txt");
        // With TMPDIR pointing at a folder any account may write to and without the sticky bit,
        // the staging file is refused before anything is written.
        QTest::newRow("staging refused by the temporary folder")
            << refused << true
            << "{OfficeListFile} Unable to write the file [" + refused +
                   "]: the temporary folder @open may be "
                   "written by other accounts and is not sticky"
            << "@open";
        QTest::newRow("staging refused by the temporary folder, no handheld")
            << refused << false
            << "{OfficeListFile} Unable to write the file [" + refused +
                   "]: the temporary folder @open may be "
                   "written by other accounts and is not sticky"
            << "@open";
    }
    void unwritableList() {
        QFETCH(QString, file);
        QFETCH(bool, withHandheld);
        QFETCH(QString, logLine);
        QFETCH(QString, temporary);
        // Removes the log so only this row's lines are searched.
        QFile::remove(m_dir.filePath("tessaline.log"));
        QTemporaryDir open;
        // qgetenv returns a null array when TMPDIR is unset, which later decides between unsetting
        // and restoring it.
        const QByteArray before = qgetenv("TMPDIR");
        if (temporary == "@open") {
            QVERIFY(open.isValid());
            // Mode 0777 makes the folder writable by every account and leaves the sticky bit off.
            QCOMPARE(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
            qputenv("TMPDIR", QFile::encodeName(open.path()));
            // The placeholder in the expected line becomes the real temporary path.
            logLine.replace("@open", open.path());
        }
        const Outcome outcome = runList(command(file, StrConv::ENCODING_ANSI),
                                        withHandheld ? QList<Record>{record("R58M12ABCDEF")} : QList<Record>{});
        // TMPDIR is restored before any check, so a failing comparison, which returns early,
        // cannot leave it changed for later rows.
        if (temporary == "@open" && before.isNull())
            qunsetenv("TMPDIR");
        else if (temporary == "@open")
            qputenv("TMPDIR", before);
        // Every row ends in exactly one error, code 1, and never in finished.
        QCOMPARE(outcome.finished, 0);
        QCOMPARE(outcome.errors, QList<int>{1});
        QCOMPARE(ListDeviceLogic::errorToString(1), QString("Unable to open list file."));
        const QString log = QString::fromUtf8(readAll(m_dir.filePath("tessaline.log")));
        QVERIFY2(log.contains("Critical  " + logLine), qPrintable(log));
        // No row may create the missing folder as a side effect.
        QVERIFY(!QFile::exists(m_dir.filePath("missing")));
        if (!temporary.isEmpty())
            QVERIFY2(!QFileInfo::exists(file), "the refused list left a file behind");
    }

    // The staging file is handed to the line stream through /proc/self/fd: where
    // /proc is not mounted (a mount namespace of the child's own, here), the
    // refusal still names its cause.
    void aListWithoutProcNamesItsCause() {
        // Only root may unshare a mount namespace and mount over /proc, so other accounts skip
        // this case.
        if (::geteuid() != 0)
            QSKIP("only root hides /proc in a mount namespace of its own");
        const QString path = m_dir.filePath("devices_no_proc.txt");
        QFile::remove(m_dir.filePath("tessaline.log"));
        // Mounts are changed in a forked child so the runner's own /proc stays untouched; exit
        // code 125 marks a failed setup, which is reported as a skip.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Making "/" recursively private first keeps the empty tmpfs over /proc from
            // propagating back to the parent's namespace.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                ::_exit(125);
            // _exit ends the child without running the parent's exit handlers or the test
            // framework's teardown a second time.
            const Outcome outcome = runList(command(path, StrConv::ENCODING_ANSI), {record("R58M12ABCDEF")});
            ::_exit(outcome.errors == QList<int>{1} ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
            QSKIP("no mount namespace here");
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const QString log = QString::fromUtf8(readAll(m_dir.filePath("tessaline.log")));
        // The message must name both the staging descriptor path and the reason: /proc is not
        // mounted.
        const QString named = "Unable to write the file [" + path + "]: its staging file /proc/self/fd/";
        QVERIFY2(log.contains(named) && log.contains("cannot be opened: No such file or directory (/proc is not "
                                                     "mounted)"),
                 qPrintable(log));
        // A refused list must not leave even an empty file at the target path.
        QVERIFY2(!QFileInfo::exists(path), "the refused list left a file behind");
    }

    void errorTexts() {
        QCOMPARE(ListDeviceLogic::errorToString(0), QString("No device(s) connected."));
        // Code 2 has no text, so an unknown code maps to an empty string.
        QCOMPARE(ListDeviceLogic::errorToString(2), QString());
    }
};

TS_TEST(ListDeviceLogicTest)
#include "tst_list_device.moc"
