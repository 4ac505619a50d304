#include "BrokerFixture.h"

#include "adb/FakeAdbControl.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

// The real program lists remote handhelds: its program folder holds a cached
// "synchro_settings.ini" and the deployment's key store, the broker and the hub
// simulator run beside it, and the debug bridge lists nothing.
class RemoteRunTest : public QObject {
    Q_OBJECT

private slots:
    void programListsRemoteHandhelds() {
        BrokerFixture world;
        world.hub().setDevices({{"REMOTE01", "online", {}, {}}, {"PHONE0000123456", "offline", {}, {}}});
        world.writeProgramFiles();
        const QDir folder(world.programFolder());
        FakeAdbControl adb(folder.path());
        QVERIFY(adb.install());
        adb.setDevices({});
        const QByteArray script = "LISTDEVICE TOFILE devices.txt\r\n";
        world.writeFile("script.txt", script);
        const QDir bin(QStringLiteral(TS_BIN_DIR));
        for (const QString& name : bin.entryList({"tessaline", "*.so", "*.so.*"}, QDir::Files))
            QVERIFY(QFile::copy(bin.filePath(name), folder.filePath(name)));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QDir::tempPath());
        QSignalSpy ended(&program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        program.start(folder.filePath("tessaline"),
                      {"--script=" + folder.filePath("script.txt"), "--log-path=" + folder.filePath("status.txt")});
        if (!ended.wait(60000)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        auto read = [&](const QString& name) {
            QFile file(folder.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(read("status.txt"), QByteArray(";0001|LISTDEVICE TOFILE devices.txt\n0001|READY|No error\n"));
        QCOMPARE(read("devices.txt"), QByteArray("REMOTE01        0000000000000000\r\n"
                                                 "00123456        0000000000000000\r\n"));
        const QByteArray log = read("logs/tessaline.log");
        QVERIFY2(log.contains("{SynchroService} Connected to Synchro Service"), log.constData());
        // The broker password and the key store's password stay out of the log.
        QVERIFY(!log.contains(world.bed().clientPassword()));
        QVERIFY(!log.contains(world.bed().keyStorePassword()));
        QCOMPARE(world.hub().requests().size(), 1);
        QCOMPARE(world.hub().requests().first().type, QString("LISTDEVICE"));
    }
};

TS_TEST(RemoteRunTest)
#include "tst_remote_run.moc"
