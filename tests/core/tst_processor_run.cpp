#include "ProcessorTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

using namespace support;

namespace {

// A stand-in executable: a shell script that appends its folder and arguments to
// `record` in the program folder.
bool writeRecorder(const QString& path, const QString& record) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QString("#!/bin/sh\necho \"$(pwd) $*\" >> \"%1\"\n").arg(record).toUtf8());
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

class ProcessorRunTest : public QObject {
    Q_OBJECT

private:
    struct Fixture {
        ProgramFolderFixture folder;
        std::unique_ptr<TessalineProcessor> processor{new TessalineProcessor};
        FakeLogicFactory* factory = nullptr;

        Fixture() {
            auto f = std::make_unique<FakeLogicFactory>();
            factory = f.get();
            processor->setLogicFactory(std::move(f));
        }
        ~Fixture() {
            processor->stopRun();
            processor->wait(10000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        void script(const QByteArray& text) { folder.write("script.txt", text); }
        bool runToEnd() {
            QSignalSpy finished(processor.get(), &TessalineProcessor::finished);
            processor->setup("", "", false);
            processor->start();
            return finished.wait(10000) && processor->wait(10000);
        }
        QStringList discoveryForms() const {
            QStringList forms;
            for (const auto& d : factory->discoveries())
                forms << d.form;
            return forms;
        }
    };

private slots:
    void missingScript() {
        Fixture f;
        QVERIFY(f.runToEnd());
        QCOMPARE(
            statusLines(f.folder.file("log.txt")),
            QStringList{"CRITICAL|SCRIPT FILE NOT FOUND " + QDir(f.folder.path()).canonicalPath() + "/script.txt"});
        QVERIFY(f.factory->discoveries().isEmpty());
    }

    void unusableStatusFile() {
        Fixture f;
        f.script("UPDATEDATEDEVICE\n");
        QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
        f.processor->setup("", f.folder.file("no/such/folder/log.txt"), false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CRITICAL\\|LOG FILE NOT FOUND"));
        f.processor->start();
        QVERIFY(finished.wait(10000));
        QVERIFY(readBytes(f.folder.file("logs/tessaline.log")).contains("Cannot open the status file"));
        QVERIFY(f.factory->discoveries().isEmpty());
        QVERIFY(f.processor->runFailed());
    }

    // The status file named as the script (here through another spelling of the
    // path) would empty the script: refused before anything is written.
    void statusFileThatIsTheScript() {
        Fixture f;
        f.script("UPDATEDATEDEVICE\n");
        QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
        f.processor->setup("", f.folder.file("logs/../script.txt"), false);
        f.processor->start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(readBytes(f.folder.file("script.txt")), QByteArray("UPDATEDATEDEVICE\n"));
        QVERIFY(f.processor->runFailed());
        QVERIFY(f.factory->discoveries().isEmpty());
    }

    // LISTROUND finding no handheld answers READY over an emptied list, never over yesterday's.
    void listRoundWithoutHandheldEmptiesItsList_data() {
        QTest::addColumn<QByteArray>("velkarn");
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("ansi") << QByteArray() << QByteArray();
        QTest::newRow("utf-16le") << QByteArray("[Ruxa]\nDefaultOEMCodePage=65535\n") << QByteArray("\xFF\xFE");
    }
    void listRoundWithoutHandheldEmptiesItsList() {
        QFETCH(QByteArray, velkarn);
        QFETCH(QByteArray, list);
        Fixture f;
        if (!velkarn.isEmpty())
            QVERIFY(f.folder.write("VELKARN.ini", velkarn));
        QVERIFY(f.folder.write("rounds.txt", "12ABCDEF        R00001  202401011200\r\n"));
        f.script("LISTROUND TOFILE rounds.txt\n");
        QVERIFY(f.runToEnd());
        QCOMPARE(statusLines(f.folder.file("log.txt")),
                 (QStringList{";0001|LISTROUND TOFILE rounds.txt", "0001|READY|No error"}));
        QCOMPARE(readBytes(f.folder.file("rounds.txt")), list);
    }

    void emptyScript() {
        Fixture f;
        f.script("; only a comment\r\n\r\n");
        QVERIFY(f.folder.write("log.txt", "previous run\n"));
        QSignalSpy count(f.processor.get(), &TessalineProcessor::sendNbCommand);
        QSignalSpy connected(f.processor.get(), &TessalineProcessor::devicesConnected);
        QSignalSpy actions(f.processor.get(), &TessalineProcessor::currentActionChanged);
        QVERIFY(f.runToEnd());
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.at(0).at(0).toInt(), 0);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(f.discoveryForms(), QStringList{"selected"});
        QVERIFY(QFile::exists(f.folder.file("log.txt")));
        QVERIFY(statusLines(f.folder.file("log.txt")).isEmpty());
        QVERIFY(readBytes(f.folder.file("logs/tessaline.log")).contains("Running 0 command(s)"));
        QStringList texts;
        for (const auto& a : actions)
            texts << a.at(0).toString();
        QCOMPARE(texts, (QStringList{"Initialisation", "Detection des appareils", "Traitement en cours", "Terminé"}));
        QCOMPARE(f.factory->debugBridgeStops(), 0);
    }

    void codePage_data() {
        QTest::addColumn<QByteArray>("velkarn");
        QTest::addColumn<int>("encoding");
        QTest::newRow("none") << QByteArray() << 0;
        QTest::newRow("65535") << QByteArray("[Ruxa]\nDefaultOEMCodePage=65535\n") << 2;
        QTest::newRow("1252") << QByteArray("[Ruxa]\nDefaultOEMCodePage=1252\n") << 0;
        QTest::newRow("no key") << QByteArray("[Ruxa]\nOther=1\n") << 0;
    }
    void codePage() {
        QFETCH(QByteArray, velkarn);
        QFETCH(int, encoding);
        Fixture f;
        if (!velkarn.isEmpty())
            QVERIFY(f.folder.write("VELKARN.ini", velkarn));
        f.script("LISTDEVICE TOFILE d.txt\nCLOSEDEVICE\n");
        QVERIFY(f.runToEnd());
        QCOMPARE(f.factory->created().first().kind, QString("listDevice"));
        QCOMPARE(f.factory->created().first().encoding, encoding);
    }

    void scriptEncodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("windows-1252") << QByteArray("GETDEVICEVERSION WITHDEVICE X TOFILE \"v\xE9.txt\"\r\n");
        QTest::newRow("utf-8 bom") << QByteArray(
            "\xEF\xBB\xBFGETDEVICEVERSION WITHDEVICE X TOFILE \"v\xC3\xA9.txt\"\n");
        QTest::newRow("utf-16le bom") << (QByteArray("\xFF\xFE") +
                                          QByteArray(reinterpret_cast<const char*>(
                                                         QString::fromUtf8("GETDEVICEVERSION WITHDEVICE X TOFILE "
                                                                           "\"v\xC3\xA9.txt\"\r\n")
                                                             .utf16()),
                                                     2 * 44));
    }
    void scriptEncodings() {
        QFETCH(QByteArray, bytes);
        Fixture f;
        f.script(bytes);
        QVERIFY(f.runToEnd());
        QCOMPARE(statusLines(f.folder.file("log.txt")),
                 (QStringList{QString::fromUtf8(";0001|GETDEVICEVERSION WITHDEVICE X TOFILE v\xC3\xA9.txt"),
                              "0001|READY|No error"}));
        QVERIFY(QFile::exists(f.folder.file(QString::fromUtf8("v\xC3\xA9.txt"))));
    }

    void listDeviceStopsTheDebugBridge() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nUPDATEDATEDEVICE\n");
        QVERIFY(f.runToEnd());
        QCOMPARE(f.factory->debugBridgeStops(), 1);
    }

    void exactListingLetsThePersonChoose() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nFOO\nLISTROUND TOFILE r.txt\n");
        f.factory->setFound({wired("W0000001"), remote("R0000001"), remote("R0000002", "offline")});
        QSignalSpy switched(f.processor.get(), &TessalineProcessor::switchToSelectiveWindow);
        QSignalSpy firstFound(f.processor.get(), &TessalineProcessor::selectiveDiscoveryFinished);
        // The selection page: ticks both remote handhelds, then goes on.
        TessalineProcessor* p = f.processor.get();
        // The token is the time of the run, in milliseconds.
        const FixedClock clock(QDateTime::fromMSecsSinceEpoch(1765700000123));
        p->setClock(&clock);
        connect(p, &TessalineProcessor::selectiveDiscoveryFinished, p, [p](QList<Record>, QList<Record>) {
            p->receiveCheckedDevices({"R0000001", "R0000002"});
        });
        connect(
            p, &TessalineProcessor::afterSelectiveDiscoveryFinished, p,
            [p](QList<Record>, QList<Record>) { QMetaObject::invokeMethod(p, "continueCom"); }, Qt::QueuedConnection);
        QVERIFY(f.runToEnd());
        QCOMPARE(switched.count(), 1);
        QCOMPARE(firstFound.count(), 1);
        QCOMPARE(firstFound.at(0).at(0).value<QList<Record>>().size(), 1);
        QCOMPARE(firstFound.at(0).at(1).value<QList<Record>>().size(), 2);
        QCOMPARE(f.discoveryForms(), (QStringList{"selective", "wanted"}));
        const QString token = f.factory->discoveries().at(0).token;
        QCOMPARE(token, QString("1765700000123"));
        QCOMPARE(readBytes(f.folder.file(".token")), token.toLatin1() + "\r\n");
        QCOMPARE(f.factory->discoveries().at(1).token, token);
        QCOMPARE(f.factory->discoveries().at(1).selected, (QStringList{"R0000001", "R0000002"}));
        // The offline remote handheld is dropped; remote ones come first.
        QCOMPARE(f.factory->created().first().serials, (QStringList{"R0000001", "W0000001"}));
        QCOMPARE(
            statusLines(f.folder.file("log.txt")),
            (QStringList{"FOO|FAIL|Command not implemented", ";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error",
                         ";0002|LISTROUND TOFILE r.txt", "0002|READY|No error", "0002|READY|No error"}));
    }

    void emptyChoiceRunsWithoutSecondWait() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nLISTROUND TOFILE r.txt\n");
        f.factory->setFound({wired("W0000001")});
        TessalineProcessor* p = f.processor.get();
        connect(p, &TessalineProcessor::selectiveDiscoveryFinished, p,
                [p](QList<Record>, QList<Record>) { p->receiveCheckedDevices({}); });
        QSignalSpy second(p, &TessalineProcessor::afterSelectiveDiscoveryFinished);
        QVERIFY(f.runToEnd());
        QCOMPARE(second.count(), 0);
        QCOMPARE(f.discoveryForms(), (QStringList{"selective", "wanted"}));
        QVERIFY(f.factory->discoveries().at(1).selected.isEmpty());
    }

    void exactListingWithToken() {
        Fixture f;
        f.script("listdevice TOFILE d.txt\nlistround TOFILE r.txt\n");
        QVERIFY(f.folder.write(".token", "123\r\n"));
        f.factory->setFound({wired("W0000001")});
        QSignalSpy switched(f.processor.get(), &TessalineProcessor::switchToSelectiveWindow);
        QVERIFY(f.runToEnd());
        QCOMPARE(switched.count(), 0);
        QCOMPARE(f.discoveryForms(), QStringList{"wanted"});
        QVERIFY(f.factory->discoveries().at(0).token.isEmpty());
        QVERIFY(readBytes(f.folder.file("logs/tessaline.log")).contains("Get token from file"));
        QVERIFY(QFile::exists(f.folder.file(".token")));
    }

    void exactListingFindingNothingHandsOverToTheUpdater() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nLISTROUND TOFILE r.txt\n");
        QVERIFY(f.folder.write(".token", "123\r\n"));
        QVERIFY(writeRecorder(f.folder.file("TsUpdator"), f.folder.file("updater-calls.txt")));
        QSignalSpy handOver(f.processor.get(), &TessalineProcessor::closeForUpdate);
        QVERIFY(f.runToEnd());
        QCOMPARE(handOver.count(), 1);
        QCOMPARE(handOver.at(0).at(0).toBool(), true);
        QVERIFY(!QFile::exists(f.folder.file(".token")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.folder.file("updater-calls.txt")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readBytes(f.folder.file("updater-calls.txt"))),
                                  QDir(f.folder.path()).canonicalPath() + "/tmp \n", 10000);
        QCOMPARE(statusLines(f.folder.file("log.txt")),
                 (QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error", ";0002|LISTROUND TOFILE r.txt",
                              "0002|READY|No error"}));
        // Once after reading the script, once before the hand-over.
        QCOMPARE(f.factory->debugBridgeStops(), 2);
    }

    void otherScriptsMakeNoToken() {
        Fixture f;
        f.script("LISTROUND TOFILE r.txt\nLISTDEVICE TOFILE d.txt\n");
        QSignalSpy handOver(f.processor.get(), &TessalineProcessor::closeForUpdate);
        QVERIFY(f.runToEnd());
        QVERIFY(!QFile::exists(f.folder.file(".token")));
        QCOMPARE(handOver.count(), 0);
    }

    void programEndingDuringTheChoiceStopsTheRun() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nLISTROUND TOFILE r.txt\n");
        QSignalSpy firstFound(f.processor.get(), &TessalineProcessor::selectiveDiscoveryFinished);
        QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
        f.processor->setup("", "", false);
        f.processor->start();
        QVERIFY(firstFound.wait(10000));
        f.processor->invalidateToken();
        f.processor->stopRun();
        QVERIFY(f.processor->wait(10000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!QFile::exists(f.folder.file(".token")));
        QVERIFY(statusLines(f.folder.file("log.txt")).isEmpty());
    }
};

class ProcessorWindowRunsTest : public QObject {
    Q_OBJECT

private slots:
    void searchDevicesFromWorkerThread_data() {
        QTest::addColumn<bool>("synchronous");
        QTest::newRow("reports later") << false;
        QTest::newRow("reports inside run") << true;
    }
    void searchDevicesFromWorkerThread() {
        QFETCH(bool, synchronous);
        ProgramFolderFixture folder;
        TessalineProcessor p;
        auto factory = std::make_unique<FakeLogicFactory>();
        factory->setFound({wired("W0000001"), wifi("F0000001"), remote("R0000001")});
        factory->setDiscoverySynchronous(synchronous);
        FakeLogicFactory* raw = factory.get();
        p.setLogicFactory(std::move(factory));
        p.setup("", "", false);
        QSignalSpy found(&p, &TessalineProcessor::notifyDevicesFound);
        QThread* worker = QThread::create([&p] { p.searchDevices(); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.at(0).at(0).value<QList<Record>>().size(), 3);
        QCOMPARE(p.localDevices().size(), 2);
        QCOMPARE(p.remoteDevices().size(), 1);
        QCOMPARE(raw->discoveries().first().form, QString("token"));
        QVERIFY(!raw->discoveries().first().token.isEmpty());
    }

    void searchDevicesInTheCallingThread() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        auto factory = std::make_unique<FakeLogicFactory>();
        factory->setDiscoverySynchronous(true);
        p.setLogicFactory(std::move(factory));
        QSignalSpy found(&p, &TessalineProcessor::notifyDevicesFound);
        p.searchDevices();
        QCOMPARE(found.count(), 1);
        QVERIFY(found.at(0).at(0).value<QList<Record>>().isEmpty());
    }

    void registerDevice() {
        TessalineProcessor p({wired("W0000001")});
        Record same = wired("W0000001");
        same.status = "busy";
        same.appSerial = "OTHER";
        p.registerDevice(same);
        QCOMPARE(p.devices().size(), 1);
        Record other = wifi("F0000001");
        p.registerDevice(other);
        p.registerDevice(other);
        QCOMPARE(p.devices().size(), 2);
        QCOMPARE(p.localDevices().size(), 1);
        QCOMPARE(p.remoteDevices().size(), 0);
    }

    void windowRunAppendsToTheStatusFile() {
        ProgramFolderFixture folder;
        QVERIFY(folder.write("log.txt", "earlier line\n"));
        TessalineProcessor p({wired("K0000001")});
        p.setLogicFactory(std::make_unique<FakeLogicFactory>());
        p.setup("", "", false);
        Command* c = p.buildCommandAndGet("DOWNLOADROUND", "K0000001", folder.file("r.txt"), {"R1"});
        QThread* worker = QThread::create([&p, c] { p.runCommands({c}); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QCOMPARE(statusLines(folder.file("log.txt")), (QStringList{"earlier line", ";0001|", "0001|READY|No error"}));
    }

    void updaterHandOver() {
        ProgramFolderFixture folder;
        QVERIFY(writeRecorder(folder.file("TsUpdator"), folder.file("updater-calls.txt")));
        QVERIFY(QDir(folder.path()).mkpath("tmp/leftover"));
        QVERIFY(folder.write("tmp/old.bin", "x"));
        TessalineProcessor p; // never set up, as in the about window
        QSignalSpy handOver(&p, &TessalineProcessor::closeForUpdate);
        QDir::setCurrent(QDir::tempPath());
        p.launchUpdater();
        QCOMPARE(handOver.count(), 1);
        QCOMPARE(handOver.at(0).at(0).toBool(), true);
        QCOMPARE(QDir(folder.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"TsUpdator"});
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readBytes(folder.file("updater-calls.txt"))),
                                  QDir(folder.path()).canonicalPath() + "/tmp \n", 10000);
    }

    void updaterMissing() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        QSignalSpy handOver(&p, &TessalineProcessor::closeForUpdate);
        p.launchUpdater();
        QCOMPARE(handOver.count(), 1);
        QCOMPARE(handOver.at(0).at(0).toBool(), false);
        QVERIFY(readBytes(folder.file("logs/tessaline.log")).contains("Preparing update : TsUpdator not found"));
        QVERIFY(QDir(folder.file("tmp")).exists());
    }
};

TS_TEST(ProcessorRunTest)
TS_TEST(ProcessorWindowRunsTest)
#include "tst_processor_run.moc"
