/*
 * Tests how the program turns its arguments into a run and what a real run leaves behind.
 * modeRouting feeds argument lists through ArgvReader and ProgramEntry::choose and checks the
 * chosen mode, script, status file and verbosity. The other tests start the built tessaline
 * executable as a child process, either from the build folder for help output or from a temporary
 * program folder filled by copyProgramInto. The last test checks each fixed name the program
 * writes at its folder's top against the names SharedNames lists for the installer.
 */
#include "ArgvReader.h"
#include "ProgramEntry.h"

#include "DiscoveryToken.h"
#include "HandheldAddressTable.h"
#include "HandheldProtocol.h"
#include "ProcessLog.h"
#include "ProgramFolderLock.h"
#include "UpdateDeviceLogic.h"

#include <SharedNames.h>
#include <UpdaterLock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "ProgramRun.h"
#include "TestRegistry.h"

#include <vector>

// Lets ProgramEntry::Mode be a column type in data-driven rows.
Q_DECLARE_METATYPE(ProgramEntry::Mode)

namespace {

QString shown(const QString& value) {
    return value.isNull() ? QStringLiteral("<null>") : value;
}

// Twenty seconds for any child run before the test gives up on it.
constexpr int kRunTimeoutMs = 20000;

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both display variables gone a GUI start cannot succeed, so a clean exit with the usage
    // text shows that help is answered before any application is made.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // A real platform plug-in with no display to reach: creating the application would abort.
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

// A program folder of its own: the program, and our shared libraries in its library folder.
bool makeProgramFolder(const QString& folder) {
    // Succeeds when copyProgramInto gives back an empty text.
    return support::copyProgramInto(folder).isEmpty();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, so the later contains and startsWith checks
    // simply fail.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ProgramEntryTest : public QObject {
    Q_OBJECT

private slots:
    void modeRouting_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<ProgramEntry::Mode>("mode");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("verbose");
        using M = ProgramEntry::Mode;
        const QString null = "<null>";
        // With no arguments the mode is Graphic, and script and status stay null.
        QTest::newRow("no argument") << QStringList{} << M::Graphic << null << null << false;
        // Help wins over any other option, and through prefix matching --helpme counts too.
        QTest::newRow("help with others") << QStringList{"--tools", "--help"} << M::Help << null << null << false;
        QTest::newRow("help prefix") << QStringList{"--helpme"} << M::Help << null << null << false;
        // Among mode options, tools is chosen over diagnostic and diagnostic over config edit.
        QTest::newRow("tools over diagnostic")
            << QStringList{"--tools", "--diagnostic"} << M::Tools << null << null << false;
        QTest::newRow("diagnostic over config")
            << QStringList{"--diagnostic", "--config-edit"} << M::Diagnostic << null << null << false;
        // /S selects About.
        QTest::newRow("legacy about") << QStringList{"/S"} << M::About << null << null << false;
        QTest::newRow("legacy tools") << QStringList{"/T"} << M::Tools << null << null << false;
        QTest::newRow("legacy diagnostic") << QStringList{"/D"} << M::Diagnostic << null << null << false;
        QTest::newRow("graphic selects nothing") << QStringList{"--graphic"} << M::Graphic << null << null << false;
        QTest::newRow("legacy graphic") << QStringList{"/G"} << M::Graphic << null << null << false;
        QTest::newRow("script and status")
            << QStringList{"--script", "s.txt", "--log-path", "l.txt", "--verbose"} << M::Graphic << "s.txt"
            << "l.txt" << true;
        // When both a long and a legacy form are given the long form decides, even when it has no
        // value and so leaves the script null, as the next row shows.
        QTest::newRow("long form wins") << QStringList{"/I=b", "--script=a", "/O=q", "--log-path=p"} << M::Graphic
                                        << "a"
                                        << "p" << false;
        QTest::newRow("long form wins without value")
            << QStringList{"/I=b", "--log-path=p", "--script"} << M::Graphic << null << "p" << false;
        // The drive-letter forms I:/ and O:/ set the script and the status file.
        QTest::newRow("legacy script by drive letter")
            << QStringList{"I:/", "in.txt", "O:/", "out.txt"} << M::Graphic << "in.txt"
            << "out.txt" << false;
        // Verbose is still reported as set when tools is chosen.
        QTest::newRow("verbose ignored by tools")
            << QStringList{"--verbose=1", "/T"} << M::Tools << null << null << true;
    }

    void modeRouting() {
        QFETCH(QStringList, args);
        QFETCH(ProgramEntry::Mode, mode);
        QFETCH(QString, script);
        QFETCH(QString, status);
        QFETCH(bool, verbose);
        // argv[0] comes first, as the reader expects; it is not matched as an option.
        args.prepend("tessaline");
        ArgvReader reader(ProgramEntry::kProgramName, ProgramEntry::kDescription);
        ProgramEntry::addOptions(reader);
        std::vector<QByteArray> bytes;
        std::vector<const char*> argv;
        for (const QString& a : args)
            bytes.push_back(a.toUtf8());
        for (const QByteArray& b : bytes)
            argv.push_back(b.constData());
        reader.apply(static_cast<int>(argv.size()), argv.data());
        const ProgramEntry::Choice choice = ProgramEntry::choose(reader);
        QCOMPARE(choice.mode, mode);
        // For help only the mode is checked.
        if (mode == ProgramEntry::Mode::Help)
            return;
        QCOMPARE(shown(choice.script), script);
        QCOMPARE(shown(choice.statusFile), status);
        QCOMPARE(choice.verbose, verbose);
    }

    void helpRunsWithoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("alone") << QStringList{"--help"};
        QTest::newRow("with other options") << QStringList{"--tools", "--script", "x", "--help"};
    }

    void helpRunsWithoutDisplay() {
        QFETCH(QStringList, args);
        QProcess program;
        program.setProcessEnvironment(withoutDisplay());
        program.start(QStringLiteral(TS_BIN_DIR "/tessaline"), args);
        QVERIFY(program.waitForFinished(kRunTimeoutMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QFile expected(QStringLiteral(TS_TEST_DATA_DIR "/core/usage.txt"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        // The whole standard output must equal the stored usage text, and nothing may go to
        // standard error.
        QCOMPARE(program.readAllStandardOutput(), expected.readAll());
        QCOMPARE(program.readAllStandardError(), QByteArray());
    }

    void graphicRunEndsWithZeroFromItsProgramFolder() {
        QTemporaryDir dir;
        // Canonical, because the output below is compared with the folder path the program itself
        // prints.
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(makeProgramFolder(folder));
        QFile script(folder + "/script.txt");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // One script line ending in CRLF; the program is started with no arguments, yet the checks
        // below expect it to read script.txt and write log.txt in its own folder.
        script.write("GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE version.txt\r\n");
        script.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        // Started from elsewhere: the program folder is where the executable lies.
        program.setWorkingDirectory(QDir::tempPath());
        program.start(folder + "/tessaline", QStringList{});
        QVERIFY(program.waitForFinished(kRunTimeoutMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray out = program.readAllStandardOutput();
        // The first output must name manual_identification.csv inside the program folder, in
        // quotes; the output is shown if it does not.
        QVERIFY2(out.startsWith("\"" + folder.toUtf8() + "/manual_identification.csv\" ("), out.constData());
        // The run read the script and wrote the status file and the process log in the program folder.
        const QByteArray status = readFile(folder + "/log.txt");
        QVERIFY2(status.contains("GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE version.txt"), status.constData());
        // The process log must begin with its start banner.
        QVERIFY(readFile(folder + "/logs/tessaline.log").startsWith("----- STARTED AT "));
    }

    void unopenableProcessLogEndsWithFailure() {
        QTemporaryDir dir;
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(makeProgramFolder(folder));
        // A file where the log folder should be: the process log cannot be opened.
        QFile blocker(folder + "/logs");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(folder + "/tessaline", QStringList{});
        QVERIFY(program.waitForFinished(kRunTimeoutMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The run ends with exit code 1 and names the cause on standard error.
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains("io::log::init : cannot open file : ["));
    }

    // Every fixed name the program writes at its folder's top is one the
    // installer makes for the folder's owner.
    void theInstallerMakesTheNamesTheProgramWrites() {
        QStringList made;
        // Every path that SharedNames lists for the installer to make.
        for (const SharedNames::Name& name : SharedNames::fixed())
            made << name.path;
        const QString folder = QDir::tempPath();
        // The process log path is made relative to an arbitrary folder, so only its in-folder name
        // is compared; the log folder itself is checked as logs, and QVERIFY2 names any entry that
        // is not made.
        for (const QString& written :
             {QString::fromLatin1(ProgramFolderLock::kLockFileName),
              QString::fromLatin1(ProgramFolderLock::kHolderFileName), QString::fromLatin1(DiscoveryToken::kFileName),
              QString::fromLatin1(HandheldAddressTable::kFileName),
              QString::fromLatin1(HandheldProtocol::kDatabaseFileName),
              QString::fromLatin1(UpdateDeviceLogic::kUpdateFolder), QString::fromLatin1(UpdaterLock::kFileName),
              QDir(folder).relativeFilePath(ProcessLog::pathIn(folder)), QStringLiteral("logs")})
            QVERIFY2(made.contains(written), qPrintable(written));
    }
};

TS_TEST(ProgramEntryTest)
#include "tst_program_entry.moc"
