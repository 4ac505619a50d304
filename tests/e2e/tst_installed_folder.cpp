// The program folder as scripts/install writes it (`cmake --install … --strip`), used as a person would:
// the installed program, its libraries from the folder's library folder, and
// Debian's debug bridge on a private server port.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "DeploymentSettings.h"
#include "RealAdbServer.h"
#include "InstalledBuild.h"
#include "TestRegistry.h"

#include <memory>

namespace {
// Serves both as the limit of each program run and as the install's time limit: 120000 ms, two
// minutes.
constexpr int kRunTimeoutMs = 120000;

// A file that cannot be opened reads as "<missing>", never as empty, so a file the program failed
// to write can never match expected empty contents.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Outcome of one run; ended stays false when the time limit was reached, and exitCode stays -1
// unless the process exited normally.
struct Run {
    bool ended = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    // Started from elsewhere: the program folder is the executable's own.
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, args);
    Run run;
    run.ended = process.waitForFinished(kRunTimeoutMs);
    // After a timeout the process is killed and given five more seconds, so its exit status and
    // output are read only once it has stopped.
    if (!run.ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or the kill above yields -1, so such a run never compares equal to exit code 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Nothing of the build tree, nor a library path, may help the program find its libraries.
QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without LD_LIBRARY_PATH the libraries can only come through the executables' own search
    // paths; the display variables are dropped so no desktop session is used.
    env.remove("LD_LIBRARY_PATH");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}
} // namespace

class InstalledFolderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_prefix;
    // Canonical path of the install target; path() appends a relative name to it.
    QString m_folder;

    QString path(const QString& name) const { return m_folder + "/" + name; }

private slots:
    void initTestCase() {
        // Without a real debug-bridge server the whole class is skipped before anything is
        // installed.
        if (!RealAdbServer::available())
            QSKIP(RealAdbServer::missingMessage());
        m_prefix = std::make_unique<QTemporaryDir>();
        QVERIFY(m_prefix->isValid());
        // A folder that does not exist yet, as a person would name one.
        m_folder = QFileInfo(m_prefix->path()).canonicalFilePath() + "/Tessaline";
        const support::Installed installed = support::installBuildInto(m_folder, true, kRunTimeoutMs);
        // On failure the install's own report is shown as the message.
        QVERIFY2(installed.ok, installed.said.constData());
    }

    // Deleting the temporary directory removes the whole installed folder.
    void cleanupTestCase() { m_prefix.reset(); }

    void folderHoldsTheProgramFiles() {
        QStringList expected{"tessaline",
                             "kestrel-init",
                             "lib/libTsCommon.so",
                             "lib/libQuarnStream.so",
                             "lib/libKestrel.so",
                             "lib/libRoundEngine.so",
                             "tessaline.ini",
                             "DEPLOYMENT.txt",
                             "tessaline-tools-password"};
        // The updater is expected only when the build produced one.
        if (QFileInfo::exists(QStringLiteral(TS_BIN_DIR "/TsUpdator")))
            expected << "TsUpdator";
        for (const QString& name : expected)
            QVERIFY2(QFileInfo::exists(path(name)), qPrintable(name));
        QVERIFY(QFileInfo(path("tessaline")).isExecutable());

        const QFileInfo adb(path("platform-tools/adb"));
        // The folder's adb must be a link to the real tool, which the listing test relies on to
        // reach its private server.
        QVERIFY(adb.isSymLink());
        QCOMPARE(adb.symLinkTarget(), RealAdbServer::toolPath());

        QSettings ini(path("tessaline.ini"), QSettings::IniFormat);
        // The listing test below writes script.txt and reads log.txt inside the program folder, so
        // these defaults resolve there.
        QCOMPARE(ini.value("config_path").toString(), QString("/script.txt"));
        QCOMPARE(ini.value("deploy_path").toString(), QString("/log.txt"));
        QVERIFY(readFile(path("DEPLOYMENT.txt")).contains("deployment.ini"));
        // Every key the program reads is listed, on a line of its own.
        const QStringList lines = QString::fromUtf8(readFile(path("DEPLOYMENT.txt"))).split('\n');
        for (const char* key :
             {DeploymentSettings::kSigningKey, DeploymentSettings::kSigningText, DeploymentSettings::kConfigurationUrl,
              DeploymentSettings::kCatalogueUrl, DeploymentSettings::kFilesUrl, DeploymentSettings::kSelfUpdateUrl,
              DeploymentSettings::kExtraCaFile, DeploymentSettings::kKeyStoreFile,
              DeploymentSettings::kKeyStorePassword, DeploymentSettings::kMaxReplyBytes,
              DeploymentSettings::kRequestTimeout, DeploymentSettings::kToolsSalt,
              DeploymentSettings::kToolsPasswordHash, DeploymentSettings::kInstallTimeout}) {
            // Matches a line that starts with whitespace, then the exact key, then whitespace.
            const QRegularExpression line("^\\s+" + QRegularExpression::escape(QLatin1String(key)) + "\\s");
            // Exactly one match: a missing or repeated key fails.
            QCOMPARE(lines.filter(line).size(), 1);
        }
    }

    void helpFromTheFolder() {
        const Run run = runProgram(path("tessaline"), {"--help"}, cleanEnvironment());
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 0);
        // Compared byte for byte with the reference usage text; nothing may reach standard error.
        QCOMPARE(run.out, readFile(QStringLiteral(TS_TEST_DATA_DIR "/core/usage.txt")));
        QCOMPARE(run.err, QByteArray());
    }

    // No handheld plugged: an empty device list and READY, with the default
    // script and status file of tessaline.ini.
    void listingWithNoHandheld() {
        RealAdbServer server;
        QVERIFY(server.isValid());
        QFile script(path("script.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script line ends in CRLF.
        script.write("LISTDEVICE TOFILE devices.txt\r\n");
        script.close();

        // Starts from the clean environment and adds the server's settings; offscreen lets the
        // program run with no display.
        QProcessEnvironment env = server.environment(cleanEnvironment());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const Run run = runProgram(path("tessaline"), {}, env);
        QVERIFY2(run.ended, "the program did not end");
        QCOMPARE(run.exitCode, 0);

        // The status file echoes the command after ';' with its number, then reports READY with no
        // error.
        QCOMPARE(readFile(path("log.txt")), QByteArray(";0001|LISTDEVICE TOFILE devices.txt\n"
                                                       "0001|READY|No error\n"));
        // Empty, not "<missing>": the file was written but listed no device.
        QCOMPARE(readFile(path("devices.txt")), QByteArray());
        // The listing went through the folder's debug bridge to the private server.
        QVERIFY(server.isListening());
        QVERIFY2(server.kill(), "the private debug-bridge server did not stop");
    }

    void databaseToolFromTheFolder() {
        QTemporaryDir handheld;
        QVERIFY(handheld.isValid());
        // kestrel-init is given the temporary folder and must create sorbenne.db inside it.
        const Run run = runProgram(path("kestrel-init"), {handheld.path()}, cleanEnvironment());
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(handheld.filePath("sorbenne.db")));
    }
};

// Q_OBJECT in a .cpp file needs the moc output included below.
TS_TEST(InstalledFolderTest)
#include "tst_installed_folder.moc"
