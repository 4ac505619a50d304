/*
 * Sets up and tears down the surroundings that each application update test runs in, and drives
 * one update at a time through UpdateDeviceLogic. The constructor builds the folder, the PKI, the
 * fake bridge, the random signing key and text, and a first server, in that order. reset() then
 * gives each test a fresh server, handheld state and deployment.ini. runUpdate() collects the
 * logic's signals into an Outcome and copies its reported values into the public fields. The
 * remaining helpers read back what the bridge, the server and the log saw.
 */
#pragma once

// What the application update tests share: a temporary program folder made the
// current folder (its name holds "err", as a user's folder may, so that echoed
// paths cannot pass for errors), the fake debug bridge in it, the process log, a
// throw-away PKI, the maker's server simulator on 127.0.0.1 serving the catalogue
// and the update files, and deployment settings pointing at it.

#include "UpdateDeviceLogic.h"

#include "adb/FakeAdbControl.h"
#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"

#include "RequestSigner.h"

#include <LogInitializer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class UpdateFixture {
public:
    // The one serial used by the fake bridge, by record(), by the command's device and by calls()
    // when it strips "-s <serial>".
    static constexpr const char* kSerial = "R58M12ABCDEF";
    // The version served under /sorbenne/3.2.15 in reset() and named by updateFolder().
    static constexpr const char* kVersion = "3.2.15";

    // Members are initialised in declaration order, m_dir before m_pki, so m_dir.filePath("pki")
    // already names a real folder; QTemporaryDir replaces the XXXXXX with a unique suffix.
    UpdateFixture()
        : m_dir(QDir::tempPath() + "/ts-terry-XXXXXX"), m_previous(QDir::currentPath()), m_pki(m_dir.filePath("pki")) {
        QString error;
        // The folder is made current first, so relative names such as "pki/ca.pem" in
        // deployment.ini resolve inside it; qFatal ends the whole test program, not just one test.
        if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
            qFatal("cannot make a temporary program folder");
        // The server certificate names both loopback addresses, so startServer() may bind either
        // and still match.
        if (!m_pki.makeAuthority("ca", &error) ||
            !m_pki.makeCertificate("ca", "server", {"127.0.0.1", "127.0.0.2"}, OpensslPki::Server, &error))
            qFatal("cannot make the test PKI: %s", qPrintable(error));
        adb = std::make_unique<FakeAdbControl>(m_dir.path());
        if (!adb->install())
            qFatal("cannot install the fake debug bridge");
        adb->setSerial(kSerial);
        // New random values for each fixture: writeDeployment() writes them for the logic and
        // expectedAuthorization() signs with them, so both sides hold the same pair.
        m_key = randomText(20);
        m_text = randomText(442);
        server = startServer("127.0.0.1");
        io::log::initializer::m_logFileName = path("tessaline.log").toStdString();
    }

    ~UpdateFixture() {
        // The simulator is released here, while m_pki and m_dir still exist, because members are
        // destroyed only after this body.
        server.reset();
        QDir::setCurrent(m_previous);
        // Puts back the same log name that tst_adb.cpp's initTestCase sets.
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
    }

    // Back to a healthy handheld and server, with the sample catalogue and its files.
    void reset() {
        // Removing the log leaves logLines() and log() with this test's lines only.
        QFile::remove(path("tessaline.log"));
        // Removes files downloaded by an earlier test, so updateFolder() starts out absent.
        QDir(path(UpdateDeviceLogic::kUpdateFolder)).removeRecursively();
        adb->clearRules();
        adb->clearCalls();
        // 3.2.14 is one step below the 3.2.15 served below, so the default state has an update to
        // install.
        adb->setInstalledApp("3.2.14", "2021-03-04 10:11:12");
        adb->setWindows(defaultWindows());
        // Assigning a new simulator destroys the previous one with its requests and files;
        // writeDeployment() must come after, since it reads this server's URLs.
        server = startServer("127.0.0.1");
        server->setFile("/sorbenne/3.2.15/sorbenne.apk", "APK-BYTES");
        server->setFile("/sorbenne/3.2.15/libscanner.so", "ELF-BYTES");
        server->setFile("/sorbenne/3.2.15/scanner.cfg", "speed=9600\n");
        writeDeployment();
    }

    // Each server presents the PKI's server identity and checks catalogue requests against the
    // signed header; any failure aborts the run.
    std::unique_ptr<MakerServerSimulator> startServer(const QString& address) {
        auto simulator = std::make_unique<MakerServerSimulator>();
        QString error;
        if (!simulator->setIdentity(m_pki.certificatePath("server"), m_pki.keyPath("server"), &error))
            qFatal("%s", qPrintable(error));
        if (!simulator->start(QHostAddress(address)))
            qFatal("cannot start the maker's server simulator on %s", qPrintable(address));
        simulator->setExpectedCatalogueAuthorization(expectedAuthorization());
        return simulator;
    }

    QByteArray expectedAuthorization() const {
        // Uses the same m_key and m_text that writeDeployment() puts in deployment.ini.
        return RequestSigner(m_key, m_text).headerValue(RequestSigner::Style::LowerBearerLowerHex);
    }

    // `extra` is appended after the [tls] lines, so keys without their own section header land in
    // [tls].
    void writeDeployment(const QByteArray& extra = QByteArray()) const {
        writeFile("deployment.ini", "[signing]\nkey = " + m_key + "\ntext = " + m_text + "\n[maker]\ncatalogue_url = " +
                                        server->url(MakerServerSimulator::kCataloguePath).toEncoded() +
                                        "\nfiles_url = " + server->url(MakerServerSimulator::kFilesPath).toEncoded() +
                                        "\n[tls]\nextra_ca_file = pki/ca.pem\n" + extra);
    }

    // A window listing with the sorbenne HomeActivity window listed before a popup window,
    // restored by reset().
    static QStringList defaultWindows() {
        return {"  Window #2 Window{5e2d1f0 u0 com.velkarn.sorbenne/com.velkarn.sorbenne.activity.HomeActivity_}:",
                "    mAppToken=AppWindowToken{7c1e3b2 token=Token{91d0a4c ActivityRecord{3f2e1d0 u0 "
                "com.velkarn.sorbenne/.activity.HomeActivity_ t12}}}",
                "  Window #3 Window{8a7b6c5 u0 PopupWindow:4d3c2b1}:"};
    }

    // Short limits and recorded sleeps, so that no test waits for real.
    UpdateDeviceOptions options() {
        UpdateDeviceOptions options = UpdateDeviceOptions::forProgramFolder(m_dir.path());
        options.commandTimeoutMs = 5000;
        options.installTimeoutMs = 5000;
        options.catalogTimeoutMs = 5000;
        options.downloadStallMs = 5000;
        // The lambda captures this, so the fixture must outlive the options; each sleep's length
        // is recorded instead of waited.
        options.sleep = [this](int ms) { sleeps << ms; };
        return options;
    }

    Record record(const QString& appSerial = QString()) const {
        Record record;
        record.serial = kSerial;
        record.appSerial = appSerial;
        record.address = "127.0.0.1";
        record.port = 8093;
        record.mode = 0;
        record.status = "online";
        return record;
    }

    // finished counts finished() signals, so a count of 2 shows a double end; errors keeps each
    // code with its text in order; labels keeps the label of each sendCommandWillRun.
    struct Outcome {
        int finished = 0;
        QList<QPair<int, QString>> errors;
        QStringList labels;
        // The causes told of an end without an update, each before finished().
        QStringList notUpdated;
    };

    // Runs one update to its end and tells how it ended.
    Outcome runUpdate(bool interactive = false, const Record& handheld = Record(),
                      UpdateDeviceOptions* custom = nullptr) {
        // Cleared first, so sleeps holds only this run's waits.
        sleeps.clear();
        UpdateDevice command;
        command.name = "UPDATEDEVICE";
        command.line = "UPDATEDEVICE";
        command.device = kSerial;
        command.interactive = interactive;
        // A default Record has an empty serial and is replaced by record(); the logic is owned
        // here and deleted at the end.
        auto* logic = new UpdateDeviceLogic(command, handheld.serial.isEmpty() ? record() : handheld, false);
        logic->setOptions(custom ? *custom : options());
        Outcome outcome;
        QObject::connect(logic, &UpdateDeviceLogic::finished, [&outcome](Command*) { ++outcome.finished; });
        QObject::connect(logic, QOverload<int, QString>::of(&UpdateDeviceLogic::error),
                         [&outcome](int code, const QString& text) {
                             outcome.errors.append({code, text});
                         });
        // Causes reported after finished() are dropped.
        QObject::connect(logic, &UpdateDeviceLogic::notUpdated, [&outcome](const QString& cause) {
            if (outcome.finished == 0)
                outcome.notUpdated << cause;
        });
        QObject::connect(logic, &UpdateDeviceLogic::sendCommandWillRun,
                         [&outcome](const QString& label, const QString&) { outcome.labels << label; });
        logic->run();
        QElapsedTimer clock;
        clock.start();
        // qWait runs the event loop, so the logic's sockets and timers advance; the loop gives up
        // after 30 seconds.
        while (!logic->hasEnded() && clock.elapsed() < 30000)
            QTest::qWait(10);
        // Anything reported late would arrive now.
        QTest::qWait(20);
        // Read before the logic is deleted, so tests can check them afterwards.
        appVersion = logic->appVersion();
        abi = logic->abi();
        lastUpdate = logic->lastUpdate();
        // An unended run only warns; the outcome gathered so far is still returned.
        if (!logic->hasEnded())
            qWarning("the update did not end");
        delete logic;
        return outcome;
    }

    // The debug-bridge calls after "-s <serial>", "kill-server" as it is.
    QStringList calls() const {
        QStringList result;
        // Each call is copied, so it can be trimmed: {"-s", "R58M12ABCDEF", "shell", "ls"} becomes
        // "shell ls", while "-s" with another serial is kept whole.
        for (QStringList call : adb->calls()) {
            if (call.size() >= 2 && call.first() == "-s" && call.at(1) == kSerial)
                call = call.mid(2);
            result << call.join(' ');
        }
        return result;
    }

    // The catalogue form of the last request, item by item, as sent.
    QByteArray catalogueForm() const {
        // Walks from the newest request back; an empty array means no catalogue request reached
        // the server.
        for (int i = server->requests().size() - 1; i >= 0; --i)
            if (server->requests().at(i).path == MakerServerSimulator::kCataloguePath)
                return server->requests().at(i).body;
        return QByteArray();
    }
    int catalogueRequests() const {
        int count = 0;
        for (const auto& request : server->requests())
            count += request.path == MakerServerSimulator::kCataloguePath ? 1 : 0;
        return count;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // For example <program folder>/<kUpdateFolder>/3.2.15.
    QString updateFolder() const { return m_dir.path() + "/" + UpdateDeviceLogic::kUpdateFolder + "/" + kVersion; }

    void writeFile(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
        file.close();
        // After writing, only the owner may read or write the file.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // The process log's lines, without their time of day.
    QStringList logLines() const {
        QFile file(path("tessaline.log"));
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        // Lines are trimmed, which also drops '\r', and blank ones are skipped; the text after the
        // first " log " is kept, and a line without " log " loses its first four characters
        // (indexOf gives -1, plus 5 is 4).
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                lines << QString::fromUtf8(trimmed.mid(trimmed.indexOf(" log ") + 5));
        }
        return lines;
    }
    // The whole process log, for texts that run over several lines.
    QString log() const {
        QFile file(path("tessaline.log"));
        // Carriage returns are removed, so texts spanning several lines compare with '\n' alone.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).remove('\r') : QString();
    }

    QString pkiCa() const { return m_pki.certificatePath("ca"); }

    std::unique_ptr<FakeAdbControl> adb;
    std::unique_ptr<MakerServerSimulator> server;
    QList<int> sleeps;
    // These three hold what the logic reported at the end of the last runUpdate().
    QString appVersion;
    QString abi;
    QString lastUpdate;

private:
    static QByteArray randomText(int length) {
        // 64 characters, so every index that bounded(64) gives, 0 to 63, falls inside the array,
        // before its closing zero.
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text += alphabet[QRandomGenerator::global()->bounded(64)];
        return text;
    }

    QTemporaryDir m_dir;
    QString m_previous;
    OpensslPki m_pki;
    QByteArray m_key;
    QByteArray m_text;
};
