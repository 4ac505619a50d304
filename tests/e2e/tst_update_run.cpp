// The whole program on a simulated cabled handheld: a script whose batch loads
// and then removes a round is followed by the update of the handheld
// application, from the maker's server simulator through the fake debug bridge.

#include "CabledTestBed.h"
#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"

#include "RequestSigner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ProgramRun.h"
#include "TestRegistry.h"

#include <memory>

namespace {

const char* const kSerial = "R58M12ABCDEF";

// Fixture for the update runs. build() must succeed before runProgram(), and maker stays null
// until build() reaches it, so a test changes the maker's handlers only between the two calls.
// calls() and read() are checked once the run is over.
class UpdateWorld : public support::CabledTestBed {
public:
    // The program folder, and the root of every relative path below, including the pki folder and
    // the deployment's extra_ca_file.
    QTemporaryDir dir;
    std::unique_ptr<OpensslPki> pki;
    std::unique_ptr<MakerServerSimulator> maker;

    QString path(const QString& name) const { return dir.filePath(name); }
    // Gives "<missing>" instead of empty bytes when the file cannot be opened, so a failed
    // QCOMPARE shows that the file was absent rather than empty.
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Fails on an open error or a short write. The file is then left readable and writable by its
    // owner only, since deployment.ini holds the signing key and text.
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Empty when everything is ready; otherwise the first step that failed. Later steps are
    // skipped, but members set by earlier steps stay set.
    QString build(const QByteArray& script) {
        if (!dir.isValid())
            return "no temporary folder";
        const QString cabled = startCabled(dir.path(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        // The installed version is older than the 3.2.15 files served below, which these tests
        // expect to be downloaded.
        adb->setInstalledApp("3.2.14", "2021-03-04 10:11:12");

        // The maker's server with a throw-away authority the deployment trusts.
        QString error;
        pki = std::make_unique<OpensslPki>(path("pki"));
        if (!pki->makeAuthority("ca", &error) ||
            !pki->makeCertificate("ca", "server", {"127.0.0.1"}, OpensslPki::Server, &error))
            return "cannot make the test PKI: " + error;
        maker = std::make_unique<MakerServerSimulator>();
        if (!maker->setIdentity(pki->certificatePath("server"), pki->keyPath("server"), &error) || !maker->start())
            return "cannot start the maker's server simulator " + error;
        // A fresh pair on each run: a random 64-bit number in base 36 plus a fixed letter, so
        // neither is ever empty. The simulator expects the Authorization header that RequestSigner
        // makes from this same pair, matching the key and text written into deployment.ini.
        const QByteArray key = QByteArray::number(QRandomGenerator::global()->generate64(), 36) + "k";
        const QByteArray text = QByteArray::number(QRandomGenerator::global()->generate64(), 36) + "t";
        maker->setExpectedCatalogueAuthorization(
            RequestSigner(key, text).headerValue(RequestSigner::Style::LowerBearerLowerHex));
        // The catalogue request plus these three files make the four requests the first test
        // counts.
        maker->setFile("/sorbenne/3.2.15/sorbenne.apk", "APK");
        maker->setFile("/sorbenne/3.2.15/libscanner.so", "ELF");
        maker->setFile("/sorbenne/3.2.15/scanner.cfg", "CFG");
        // The URLs are the simulator's own, so the program reaches it and not a real server.
        // extra_ca_file is relative to the program folder.
        if (!write("deployment.ini", "[signing]\nkey = " + key + "\ntext = " + text + "\n[maker]\ncatalogue_url = " +
                                         maker->url(MakerServerSimulator::kCataloguePath).toEncoded() +
                                         "\nfiles_url = " + maker->url(MakerServerSimulator::kFilesPath).toEncoded() +
                                         "\n[tls]\nextra_ca_file = pki/ca.pem\n"))
            return "cannot write the deployment settings";

        if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_two.rtr"), path("round_two.rtr")))
            return "cannot copy the fixture";
        if (!write("script.txt", script))
            return "cannot write the script";
        return QString();
    }

    // The real program, from its own program folder; empty when it ran to its end.
    QString runProgram() {
        // Like build(), this returns text only on failure. A failed copy stops here before
        // anything runs.
        const QString copied = support::copyProgramInto(dir.path());
        if (!copied.isEmpty())
            return copied;
        // The simulated handheld, the forwards and the maker's server are served by this thread's loop.
        return support::runProgramIn(dir.path(), 180000);
    }

    // The debug bridge's calls, "-s <serial>" left out.
    QStringList calls() const {
        QStringList result;
        // Each call is taken by value, so mid(2) leaves the bridge's record untouched. Only a
        // leading "-s" with this serial is dropped. For example,
        // {"-s","R58M12ABCDEF","shell","getprop","ro.product.cpu.abi"} becomes "shell getprop
        // ro.product.cpu.abi", while {"kill-server"} passes through as "kill-server".
        for (QStringList call : adb->calls()) {
            if (call.size() >= 2 && call.first() == "-s" && call.at(1) == kSerial)
                call = call.mid(2);
            result << call.join(' ');
        }
        return result;
    }
};

} // namespace

class UpdateRunTest : public QObject {
    Q_OBJECT

private slots:
    void aRemovedRoundIsFollowedByTheUpdate() {
        UpdateWorld world;
        // The script sends each command with CR LF line ends, while the status file is compared
        // with LF alone.
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n"
                                            "REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND R00002\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString failure = world.runProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The update writes no status line of its own when it succeeds.
        QCOMPARE(world.read("status.txt"), QByteArray(";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\n"
                                                      ";0002|REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND R00002\n"
                                                      "0001|READY|No error\n"
                                                      "0002|READY|No error\n"));

        // After the batch's last call to the handheld link, the update, in order.
        const QStringList calls = world.calls();
        // The batch ends at the last call containing "forward", and every later call belongs to
        // the update. If no such call exists, batchEnd stays -1. If the only match is the very
        // first call, batchEnd is 0. Both fail the check below, which prints every call.
        int batchEnd = -1;
        for (int i = 0; i < calls.size(); ++i)
            if (calls.at(i).contains("forward"))
                batchEnd = i;
        QVERIFY2(batchEnd > 0, qPrintable(calls.join('\n')));
        const QString folder = world.path("SorbenneUpdate/3.2.15");
        const QString drivers = "/sdcard/Sorbenne/Drivers/3.2.15/";
        // The whole tail must match exactly and in order, so an added, dropped or reordered bridge
        // call fails the test. The pushed file's path names the folder under the program folder
        // where the download lands.
        QCOMPARE(calls.mid(batchEnd + 1),
                 QStringList({"kill-server", "shell dumpsys package com.velkarn.sorbenne",
                              "shell getprop ro.product.cpu.abi", "kill-server", "shell mkdir -p " + drivers,
                              "push " + folder + "/libscanner.so " + drivers, "kill-server",
                              "shell am force-stop com.velkarn.sorbenne", "install -r -g " + folder + "/sorbenne.apk",
                              "kill-server", "shell dumpsys package com.velkarn.sorbenne", "kill-server",
                              "shell am start -W -S --activity-single-top -a android.intent.action.SYNC -n "
                              "com.velkarn.sorbenne/.activity.HomeActivity_ -e sync 1",
                              "shell dumpsys window windows | grep -E "
                              "'Window.*com.velkarn.sorbenne.*activity.HomeActivity'",
                              "shell am start -a android.intent.action.VIEW -n "
                              "com.velkarn.sorbenne/.activity.HomeActivity_ --ez PREF_UPDATE_APPLIED_BY_TESL true",
                              "shell am start -a android.intent.action.SYNC -n "
                              "com.velkarn.sorbenne/.activity.HomeActivity_ -e sync 1",
                              "shell dumpsys window windows | grep -E 'Window{.*PopupWindow'"}));

        // The maker's server saw the signed catalogue request, then the three files.
        const auto requests = world.maker->requests();
        // All four requests are counted, but only the first is checked by its path, to confirm the
        // catalogue came before the files.
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.first().path, QByteArray(MakerServerSimulator::kCataloguePath));
        // The log path is relative to the program folder. Both phrases must appear, so a run that
        // installs but never reports the app as ready still fails.
        const QString log = QString::fromUtf8(world.read("logs/tessaline.log"));
        QVERIFY2(log.contains("Sorbenne is ready and in sync mode. All done") &&
                     log.contains("Sorbenne is now up to date"),
                 qPrintable(log));
    }

    // A failed update writes its error line under the batch's number (the status file carries its line breaks as
    // blanks).
    void aFailedDownloadWritesTheUpdateErrorLine() {
        UpdateWorld world;
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n"
                                            "REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND R00002\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Only this file answers 404. This must be set after build() has created maker and before
        // the run.
        world.maker->setHandler(QByteArray(MakerServerSimulator::kFilesPath) + "/sorbenne/3.2.15/libscanner.so",
                                [](const MakerServerSimulator::Request&) {
                                    MakerServerSimulator::Response response;
                                    response.status = 404;
                                    return response;
                                });
        const QString failure = world.runProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The error line carries the batch's last number, 0002, not a number of its own, and names
        // the local path of the download that failed.
        QCOMPARE(world.read("status.txt"),
                 QByteArray(";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\n"
                            ";0002|REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND R00002\n"
                            "0001|READY|No error\n"
                            "0002|READY|No error\n"
                            "0002|ERROR|Error occurred during download. Cannot update the device. Issued download: ") +
                     world.path("SorbenneUpdate/3.2.15/libscanner.so").toUtf8() + "\n");
        // No drivers folder is made on the handheld, so the failed download stopped the update
        // before anything was pushed.
        QVERIFY(!world.calls().contains("shell mkdir -p /sdcard/Sorbenne/Drivers/3.2.15/"));
    }
};

TS_TEST(UpdateRunTest)
#include "tst_update_run.moc"
