/*
 * Runs the real tessaline executable end to end from a temporary program folder, with shell
 * scripts at the debug bridge's and updater's paths that append each call to a record file. Each
 * row writes a script and optional VELKARN.ini and .token files, runs the program with --script
 * and --log-path, then compares the status file line by line and counts kill-server calls in the
 * bridge's record. When the updater is expected, the test also checks that it was copied into
 * exactly one hand-over folder and that tmp and the token are gone afterwards.
 */
#include "HandOverFolders.h"
#include "ProcessorTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "ProgramRun.h"
#include "TestRegistry.h"

using namespace support;

// Whole runs of the real program from a program folder of its own, with a
// stand-in debug bridge and updater that record how they were called.
class ProgramRunTest : public QObject {
    Q_OBJECT

private:
    struct Program {
        // Owns the whole program folder; everything in it goes away with the object.
        QTemporaryDir dir;
        QString path(const QString& name) const { return dir.filePath(name); }

        bool install() {
            // The two recorders sit at platform-tools/adb and TsUpdator inside the folder, each
            // writing its own record file.
            return support::copyProgramInto(dir.path()).isEmpty() && recorder("platform-tools/adb", "adb-calls.txt") &&
                   recorder("TsUpdator", "updater-calls.txt");
        }
        bool recorder(const QString& name, const QString& record) {
            // The parent folder is made first, as platform-tools may not exist yet.
            QDir().mkpath(QFileInfo(path(name)).path());
            QFile f(path(name));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            // Each call appends one line: the working directory, a blank, then all arguments; the
            // record's full path is fixed into the script.
            f.write(QString("#!/bin/sh\necho \"$(pwd) $*\" >> \"%1\"\n").arg(path(record)).toUtf8());
            f.close();
            // The owner-execute bit lets the program launch the script.
            return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        bool write(const QString& name, const QByteArray& bytes) {
            QFile f(path(name));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        }
        // Runs the program on `script.txt`, writing `status.txt`; false when it did not end.
        bool run(int* exitCode) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p.setProcessEnvironment(env);
            // Started from the temp folder, so the program has to find its files from its own
            // location.
            p.setWorkingDirectory(QDir::tempPath());
            p.start(path("tessaline"), {"--script=" + path("script.txt"), "--log-path=" + path("status.txt")});
            // On timeout the child is killed and reaped so it cannot outlive the test; exitCode is
            // then left as it was.
            if (!p.waitForFinished(60000)) {
                p.kill();
                p.waitForFinished();
                return false;
            }
            *exitCode = p.exitCode();
            return true;
        }
        // The graphic window of this build may not drive the processor yet.
        bool processorRan() const { return readBytes(path("logs/tessaline.log")).contains("STARTED AT"); }
    };

private slots:
    void scripts_data() {
        QTest::addColumn<QByteArray>("script"); // empty: no script file at all
        QTest::addColumn<QByteArray>("velkarn");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<int>("killServers");
        QTest::addColumn<bool>("updaterStarted");

        // An @ in an expected line is replaced in scripts() by the program folder plus a slash.
        QTest::newRow("missing script") << QByteArray() << QByteArray() << false
                                        << QStringList{"CRITICAL|SCRIPT FILE NOT FOUND @script.txt"} << 0 << false;
        QTest::newRow("empty script") << QByteArray("; nothing\r\n") << QByteArray() << false << QStringList() << 0
                                      << false;
        // An unknown command gets one FAIL line with no numbered echo; known ones are echoed as
        // ;NNNN|command and answered under the same number, counting from 0001.
        QTest::newRow("answers without handheld")
            << QByteArray("FOO\r\nUPDATEDATEDEVICE\r\nDOWNLOADUSERS WITHDEVICE X FROMFILE f\r\n") << QByteArray()
            << false
            << QStringList{"FOO|FAIL|Command not implemented", ";0001|UPDATEDATEDEVICE",
                           "0001|READY|Unable to change android date", ";0002|DOWNLOADUSERS WITHDEVICE X FROMFILE f",
                           "0002|ERROR|NOT SUPPORTED"}
            << 0 << false;
        // kill-server is expected once in this row and twice in the next one, which lists twice.
        QTest::newRow("listing stops the debug bridge")
            << QByteArray("LISTDEVICE TOFILE d.txt\nCLOSEDEVICE\n") << QByteArray("[Ruxa]\nDefaultOEMCodePage=65535\n")
            << false
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error", ";0002|CLOSEDEVICE",
                           "0002|READY|No error"}
            << 1 << false;
        // With a .token file present, the updater must be started after the run.
        QTest::newRow("exact listing with token finds nothing")
            << QByteArray("LISTDEVICE TOFILE d.txt\nLISTROUND TOFILE r.txt\n") << QByteArray() << true
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error", ";0002|LISTROUND TOFILE r.txt",
                           "0002|READY|No error"}
            << 2 << true;
    }
    void scripts() {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, velkarn);
        QFETCH(bool, withToken);
        QFETCH(QStringList, status);
        QFETCH(int, killServers);
        QFETCH(bool, updaterStarted);
        Program program;
        QVERIFY(program.install());
        if (!script.isEmpty())
            QVERIFY(program.write("script.txt", script));
        if (!velkarn.isEmpty())
            QVERIFY(program.write("VELKARN.ini", velkarn));
        if (withToken)
            QVERIFY(program.write(".token", "1\r\n"));
        int exitCode = -1;
        QVERIFY(program.run(&exitCode));
        // Checked before the exit code, so a run that never reached the processor is reported as
        // such.
        QVERIFY2(program.processorRan(), "the program did not run the script");
        QCOMPARE(exitCode, 0);
        QStringList expected;
        for (const QString& line : status)
            expected << QString(line).replace("@", program.dir.path() + "/");
        QCOMPARE(statusLines(program.path("status.txt")), expected);
        // Counts over the whole record text, so each kill-server call adds one whatever other
        // arguments it had.
        QCOMPARE(QString::fromUtf8(readBytes(program.path("adb-calls.txt"))).count("kill-server"), killServers);
        if (updaterStarted) {
            // Polled for up to ten seconds rather than expected at once, since the record may
            // appear after the program has exited.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program.path("updater-calls.txt")), 10000);
            // Copied into a hand-over folder of its own, with the library it loads.
            const QStringList made = support::handOverFoldersOf(program.dir.path());
            QCOMPARE(made.size(), 1);
            QVERIFY(QFile::exists(made.first() + "/TsUpdator"));
            QVERIFY(QFile::exists(made.first() + "/lib/libTsCommon.so"));
            QVERIFY(!QFile::exists(program.path("tmp")));
            QVERIFY(!QFile::exists(program.path(".token")));
        } else {
            // Without a token the updater must never have been called.
            QVERIFY(!QFile::exists(program.path("updater-calls.txt")));
        }
    }
};

TS_TEST(ProgramRunTest)
#include "tst_program_run.moc"
