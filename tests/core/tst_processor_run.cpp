/*
 * Qt tests that drive TessalineProcessor through whole runs of script.txt in a folder made by
 * ProgramFolderFixture, with FakeLogicFactory supplying the logic objects. The factory records
 * each discovery (form, token, selection) and each created logic (kind, encoding, serials), and
 * lets a test set how a logic behaves and how it answers a stop. ProcessorRunTest builds one
 * Fixture per case, writes the script, calls setup and then start, and waits for finished. It then
 * reads the status lines of log.txt, the process log logs/tessaline.log, the .token file and the
 * spied signals; its stop cases call stopRun mid-run and demand that every command still gets its
 * lines. ProcessorWindowRunsTest calls the processor as a window would: searchDevices from other
 * threads, registerDevice, runCommands, and launchUpdater with its hand-over folder.
 */
#include "ProcessCommandsWithDevice.h"
#include "ProcessorTestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "TestRegistry.h"

using namespace support;

namespace {

// A stand-in executable: a shell script that appends its folder and arguments to
// `record` in the program folder.
bool writeRecorder(const QString& path, const QString& record) {
    // The parent folder is made first because callers place the recorder straight in the program
    // folder, and nothing else creates that path; a failed open returns false so the caller's
    // QVERIFY stops the test.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Each call appends one line: the working folder, a space, then the arguments. Called with no
    // arguments from /x, the line is "/x \n", which is why the tests expect a trailing space
    // before the newline.
    f.write(QString("#!/bin/sh\necho \"$(pwd) $*\" >> \"%1\"\n").arg(record).toUtf8());
    f.close();
    // Without the owner execute bits the processor could not start the script; the result of
    // setPermissions is what the caller checks.
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

// Each slot builds its own Fixture, so each case starts with a fresh program folder, processor and
// factory.
class ProcessorRunTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so processor goes before folder; the destructor body
    // runs before either, which keeps the folder in place while the run is stopped.
    struct Fixture {
        ProgramFolderFixture folder;
        std::unique_ptr<TessalineProcessor> processor{new TessalineProcessor};
        // Points into the factory the processor owns after setLogicFactory; valid only while
        // processor lives.
        FakeLogicFactory* factory = nullptr;

        // The raw pointer is taken before the unique_ptr is moved away, since after the move f is
        // empty.
        Fixture() {
            auto f = std::make_unique<FakeLogicFactory>();
            factory = f.get();
            processor->setLogicFactory(std::move(f));
        }
        ~Fixture() {
            // A run still going at the end of a case is stopped and given up to 10 s, so the
            // worker never outlives the fixture. Posted deferred deletes are then delivered, so
            // objects released with deleteLater go before the folder is removed.
            processor->stopRun();
            processor->wait(10000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        void script(const QByteArray& text) { folder.write("script.txt", text); }
        // The spy is made before start so a finished emitted at once is not missed; the result is
        // true only if finished arrives and the thread ends, each within 10 s.
        bool runToEnd() {
            QSignalSpy finished(processor.get(), &TessalineProcessor::finished);
            processor->setup("", "", false);
            processor->start();
            return finished.wait(10000) && processor->wait(10000);
        }
        // Lists the form of each recorded discovery in order, e.g. {"selective", "wanted"} for a
        // choice followed by its second discovery.
        QStringList discoveryForms() const {
            QStringList forms;
            for (const auto& d : factory->discoveries())
                forms << d.form;
            return forms;
        }
    };

private slots:
    // No script.txt is written: the status file must hold only the CRITICAL line with the
    // canonical script path, and no discovery may start.
    void missingScript() {
        Fixture f;
        QVERIFY(f.runToEnd());
        QCOMPARE(
            statusLines(f.folder.file("log.txt")),
            QStringList{"CRITICAL|SCRIPT FILE NOT FOUND " + QDir(f.folder.path()).canonicalPath() + "/script.txt"});
        QVERIFY(f.factory->discoveries().isEmpty());
    }

    // The status file is placed under folders that do not exist, so it cannot be opened; the
    // failure shows only in the process log and in runFailed.
    void unusableStatusFile() {
        Fixture f;
        f.script("UPDATEDATEDEVICE\n");
        QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
        f.processor->setup("", f.folder.file("no/such/folder/log.txt"), false);
        // The expected warning is registered before start; a warning not registered this way would
        // fail the test.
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
        // "logs/../script.txt" names script.txt by another route; the script must keep its exact
        // bytes, so no opening for write may happen before the paths are compared.
        f.processor->setup("", f.folder.file("logs/../script.txt"), false);
        f.processor->start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(readBytes(f.folder.file("script.txt")), QByteArray("UPDATEDATEDEVICE\n"));
        QVERIFY(f.processor->runFailed());
        QVERIFY(f.factory->discoveries().isEmpty());
    }

    // LISTROUND finding no handheld answers READY over an emptied list, never over yesterday's.
    void listRoundWithoutHandheldEmptiesItsList_data() {
        // Without VELKARN.ini the emptied list is zero bytes; with the code page key set to 65535
        // it holds only the two bytes FF FE, the UTF-16LE byte-order mark the row name points to.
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
        // The list file starts with one round line, so an unchanged file would fail the final
        // comparison rather than pass by chance.
        QVERIFY(f.folder.write("rounds.txt", "12ABCDEF        R00001  202401011200\r\n"));
        f.script("LISTROUND TOFILE rounds.txt\n");
        QVERIFY(f.runToEnd());
        QCOMPARE(statusLines(f.folder.file("log.txt")),
                 (QStringList{";0001|LISTROUND TOFILE rounds.txt", "0001|READY|No error"}));
        QCOMPARE(readBytes(f.folder.file("rounds.txt")), list);
    }

    // A script of only a comment and a blank line gives zero commands, yet the run still counts
    // them, detects devices once in the "selected" form and walks through every action text.
    void emptyScript() {
        Fixture f;
        f.script("; only a comment\r\n\r\n");
        // Earlier content in log.txt shows that the run empties the status file rather than
        // deleting it or appending to it.
        QVERIFY(f.folder.write("log.txt", "previous run\n"));
        QSignalSpy count(f.processor.get(), &TessalineProcessor::sendNbCommand);
        QSignalSpy connected(f.processor.get(), &TessalineProcessor::devicesConnected);
        QSignalSpy actions(f.processor.get(), &TessalineProcessor::currentActionChanged);
        QVERIFY(f.runToEnd());
        QCOMPARE(count.count(), 1);
        // sendNbCommand fires once, carrying 0 as the command count.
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
        // No LISTDEVICE in the script, so the debug bridge is never stopped.
        QCOMPARE(f.factory->debugBridgeStops(), 0);
    }

    void codePage_data() {
        // Maps the contents of VELKARN.ini to the encoding passed to the listDevice logic: a
        // missing file, the value 1252, or a section without the key all give 0, while 65535 gives
        // 2.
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
        // The first logic created must be the listDevice one; its encoding field carries the value
        // read from VELKARN.ini.
        QCOMPARE(f.factory->created().first().kind, QString("listDevice"));
        QCOMPARE(f.factory->created().first().encoding, encoding);
    }

    void scriptEncodings_data() {
        // The same GETDEVICEVERSION line in three encodings, named by the rows; each must decode
        // to the same command.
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
        // The start line shows the quotes stripped and the accented name decoded, whatever the
        // script's encoding; the file with that name must then exist.
        QCOMPARE(statusLines(f.folder.file("log.txt")),
                 (QStringList{QString::fromUtf8(";0001|GETDEVICEVERSION WITHDEVICE X TOFILE v\xC3\xA9.txt"),
                              "0001|READY|No error"}));
        QVERIFY(QFile::exists(f.folder.file(QString::fromUtf8("v\xC3\xA9.txt"))));
    }

    // One LISTDEVICE in the script leads to exactly one stop of the debug bridge.
    void listDeviceStopsTheDebugBridge() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nUPDATEDATEDEVICE\n");
        QVERIFY(f.runToEnd());
        QCOMPARE(f.factory->debugBridgeStops(), 1);
    }

    // LISTDEVICE followed by LISTROUND triggers the selective path: one switch to the selection
    // window, a first discovery, the person's choice, then a second "wanted" discovery with the
    // chosen serials. FOO is unknown and gets its FAIL line before the numbered commands, and it
    // takes no number.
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
        // A fixed clock makes the token predictable: 1765700000123 ms becomes the token
        // "1765700000123", and .token holds it followed by CRLF.
        p->setClock(&clock);
        // Answers the first discovery at once with both remote serials, as if the person had
        // ticked them.
        connect(p, &TessalineProcessor::selectiveDiscoveryFinished, p, [p](QList<Record>, QList<Record>) {
            p->receiveCheckedDevices({"R0000001", "R0000002"});
        });
        // Queued, so continueCom runs only after the code emitting afterSelectiveDiscoveryFinished
        // has returned to the event loop.
        connect(
            p, &TessalineProcessor::afterSelectiveDiscoveryFinished, p,
            [p](QList<Record>, QList<Record>) { QMetaObject::invokeMethod(p, "continueCom"); }, Qt::QueuedConnection);
        QVERIFY(f.runToEnd());
        QCOMPARE(switched.count(), 1);
        QCOMPARE(firstFound.count(), 1);
        // The first list holds the single wired handheld and the second the two remote ones, the
        // offline one included.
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

    // An empty choice skips afterSelectiveDiscoveryFinished, yet the second "wanted" discovery
    // still happens, with no selected serials.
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

    // Lower-case command names are accepted; a .token already present skips the selection window
    // and the selective discovery, leaves the token empty in the single "wanted" discovery, and
    // keeps the file.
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

    // With a .token present and no handheld found, the run ends by handing over to the updater:
    // closeForUpdate(true), .token deleted and TsUpdator started.
    void exactListingFindingNothingHandsOverToTheUpdater() {
        Fixture f;
        f.script("LISTDEVICE TOFILE d.txt\nLISTROUND TOFILE r.txt\n");
        QVERIFY(f.folder.write(".token", "123\r\n"));
        // TsUpdator and a library are written so the hand-over has something to copy and a program
        // to run.
        QVERIFY(writeRecorder(f.folder.file("TsUpdator"), f.folder.file("updater-calls.txt")));
        QVERIFY(f.folder.write("lib/libTsCommon.so", "the library"));
        QSignalSpy handOver(f.processor.get(), &TessalineProcessor::closeForUpdate);
        QVERIFY(f.runToEnd());
        QCOMPARE(handOver.count(), 1);
        QCOMPARE(handOver.at(0).at(0).toBool(), true);
        QVERIFY(!QFile::exists(f.folder.file(".token")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.folder.file("updater-calls.txt")), 10000);
        // The recorded line must be "<temp>/tessaline-update-XXXXXX \n", with six letters or
        // digits: the working folder, then a space for the empty argument list.
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^" + QRegularExpression::escape(QDir::tempPath()) +
                                                    "/tessaline-update-[A-Za-z0-9]{6} \n$")
                                     .match(QString::fromUtf8(readBytes(f.folder.file("updater-calls.txt"))))
                                     .hasMatch(),
                                 10000);
        QCOMPARE(statusLines(f.folder.file("log.txt")),
                 (QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error", ";0002|LISTROUND TOFILE r.txt",
                              "0002|READY|No error"}));
        // Once after reading the script, once before the hand-over.
        QCOMPARE(f.factory->debugBridgeStops(), 2);
    }

    // LISTROUND before LISTDEVICE is not the pair that starts a selective choice, so no token is
    // written and no hand-over happens.
    void otherScriptsMakeNoToken() {
        Fixture f;
        f.script("LISTROUND TOFILE r.txt\nLISTDEVICE TOFILE d.txt\n");
        QSignalSpy handOver(f.processor.get(), &TessalineProcessor::closeForUpdate);
        QVERIFY(f.runToEnd());
        QVERIFY(!QFile::exists(f.folder.file(".token")));
        QCOMPARE(handOver.count(), 0);
    }

    // A run ended before its end (its window closed) leaves a status file in which
    // every command of the script has its line: those not finished say why, and
    // those done keep their READY line; the process log says the run was stopped.
    void stopWritesEveryUnfinishedCommand_data() {
        // moment picks where the run is held before the stop; cause empty means stopRun gets no
        // text; before is the status content awaited before stopping; lines is the whole expected
        // content afterwards.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("cause"); // empty: the window was closed
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("lines");
        // The text that follows each stopped number when the window is closed.
        const QString stopped = "|ERROR|stopped: the window was closed";
        // Stopped while the choice is pending: neither command has run, yet both get a start line
        // and a stopped line.
        QTest::newRow("during the choice")
            << QByteArray("LISTDEVICE TOFILE d.txt\nLISTROUND TOFILE r.txt\n") << "choice" << QString() << QStringList()
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001" + stopped, ";0002|LISTROUND TOFILE r.txt",
                           "0002" + stopped};
        // The discovery is held open, so both commands are still waiting when the stop comes.
        QTest::newRow("during the discovery")
            << QByteArray("GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\nLISTDEVICE TOFILE d.txt\n")
            << "discovery" << QString() << QStringList()
            << QStringList{";0001|GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt", "0001" + stopped,
                           ";0002|LISTDEVICE TOFILE d.txt", "0002" + stopped};
        // LISTDEVICE has started and never finishes; the stop closes it and gives the next command
        // both of its lines.
        QTest::newRow("at a command")
            << QByteArray("LISTDEVICE TOFILE d.txt\nGETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\n")
            << "listDevice" << QString() << QStringList{";0001|LISTDEVICE TOFILE d.txt"}
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001" + stopped,
                           ";0002|GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt", "0002" + stopped};
        // The program told to end by a signal: the lines say so.
        const QString signalled = "|ERROR|stopped: the program received SIGTERM";
        QTest::newRow("at a command, by a signal")
            << QByteArray("LISTDEVICE TOFILE d.txt\nGETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\n")
            << "listDevice"
            << "the program received SIGTERM" << QStringList{";0001|LISTDEVICE TOFILE d.txt"}
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001" + signalled,
                           ";0002|GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt", "0002" + signalled};
        // The first command done on the program folder's copy, the second at work,
        // the third not started; the removal asked for brings an update, which
        // has no line, and a command of the script follows the batch.
        QTest::newRow("in a batch") << QByteArray("DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt\n"
                                                  "DOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE g.txt\n"
                                                  "REMOVEROUND WITHDEVICE W0000001 WITHROUND R1\n"
                                                  "LISTDEVICE TOFILE d.txt\n")
                                    << "batch" << QString()
                                    << QStringList{";0001|DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt",
                                                   ";0002|DOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE g.txt"}
                                    << QStringList{";0001|DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt",
                                                   ";0002|DOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE g.txt",
                                                   "0001" + stopped,
                                                   "0002" + stopped,
                                                   ";0003|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1",
                                                   "0003" + stopped,
                                                   ";0004|LISTDEVICE TOFILE d.txt",
                                                   "0004" + stopped};
        // Lines written before the stop stay as they are.
        QTest::newRow("after a command done")
            << QByteArray("GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\nLISTDEVICE TOFILE d.txt\n")
            << "listDevice" << QString()
            << QStringList{";0001|GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt", "0001|READY|No error",
                           ";0002|LISTDEVICE TOFILE d.txt"}
            << QStringList{";0001|GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt", "0001|READY|No error",
                           ";0002|LISTDEVICE TOFILE d.txt", "0002" + stopped};
    }
    // A single pass over one row: the run is held at the given moment, and stopRun is called once
    // the status file matches before.
    void stopWritesEveryUnfinishedCommand() {
        QFETCH(QByteArray, script);
        QFETCH(QString, moment);
        QFETCH(QString, cause);
        QFETCH(QStringList, before);
        QFETCH(QStringList, lines);
        Fixture f;
        f.script(script);
        f.factory->setFound({wired("W0000001")});
        // Whatever the run reaches at that moment waits there until the stop.
        if (moment == "discovery")
            f.factory->setDiscoveryDelay(-1);
        // A listDevice logic that does nothing never finishes, so a run that reaches it is held
        // there.
        f.factory->setBehaviour("listDevice", [](FakeLogicBase*) {});
        // The batch starts and finishes its entry at index 1, starts the one at index 2 and never
        // calls emitFinished, so it stays at work until the stop.
        f.factory->setBehaviour("batch", [](FakeLogicBase* logic) {
            auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
            logic->emitRunNext(batch->commands.at(1));
            logic->emitFinishCommand(batch->commands.at(1));
            logic->emitRunNext(batch->commands.at(2));
        });
        QSignalSpy firstFound(f.processor.get(), &TessalineProcessor::selectiveDiscoveryFinished);
        QSignalSpy actions(f.processor.get(), &TessalineProcessor::currentActionChanged);
        QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
        f.processor->setup("", "", false);
        f.processor->start();
        // Each moment has its own sign that the run has got there: the first discovery signal, or
        // the last action text being the detection step.
        if (moment == "choice")
            QVERIFY(firstFound.wait(10000));
        else if (moment == "discovery")
            QTRY_VERIFY(!actions.isEmpty() && actions.last().at(0).toString() == "Detection des appareils");
        // Polled until the status file matches before exactly, so the stop lands after those lines
        // have been written.
        QTRY_COMPARE(statusLines(f.folder.file("log.txt")), before);
        // The token is invalidated before the stop, and .token must be gone afterwards.
        f.processor->invalidateToken();
        f.processor->stopRun(cause);
        QVERIFY(f.processor->wait(10000));
        // finished is emitted once, even though the run was cut short.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!QFile::exists(f.folder.file(".token")));
        QCOMPARE(statusLines(f.folder.file("log.txt")), lines);
        const QByteArray log = readBytes(f.folder.file("logs/tessaline.log"));
        // The process log must say the run stopped and give the cause, or the default text when no
        // cause was passed; the log is printed if this fails.
        QVERIFY2(log.contains("Run stopped") &&
                     log.contains(cause.isEmpty() ? QByteArray("the window was closed") : cause.toUtf8()),
                 log.constData());
    }

    // A cabled batch whose database is on its way back when the run is stopped:
    // only the handheld's answer says whether it holds the batch's work, so the run
    // waits for it, and the status file tells what the handheld holds; the rest of
    // the script has its stopped lines, even after a failed batch. A second stop
    // meanwhile changes nothing. The answer may also have come already, its lines
    // not yet written, when the stop comes: they are written all the same. A batch
    // that gives up leaves its commands stopped, whatever of its reports was still
    // on its way.
    void stopDuringABatchTellsWhatTheHandheldHolds_data() {
        // answer picks how the batch logic meets the stop: confirmed or refused later, already
        // finished before it, or given up with nothing more to say.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QStringList>("lines");
        const QStringList started{";0001|DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt",
                                  ";0002|DOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE g.txt"};
        const QStringList rest{";0003|LISTDEVICE TOFILE d.txt", "0003|ERROR|stopped: the window was closed"};
        // When the handheld confirms, both batch commands end READY and only LISTDEVICE is
        // stopped.
        const QStringList ready = started + QStringList{"0001|READY|No error", "0002|READY|No error"} + rest;
        QTest::newRow("confirmed after the stop") << "confirmed" << false << ready;
        QTest::newRow("confirmed after two stops") << "confirmed" << true << ready;
        QTest::newRow("confirmed before the stop, not yet written") << "already" << false << ready;
        QTest::newRow("refused after the stop") << "refused" << false
                                                << started +
                                                       QStringList{"0001|ERROR|Upload database to device fail.",
                                                                   "0002|ERROR|Upload database to device fail."} +
                                                       rest;
        const QString stopped = "|ERROR|stopped: the window was closed";
        // A batch that gives up leaves both its commands with stopped lines, as well as the rest
        // of the script.
        QTest::newRow("given up, its reports not yet handled")
            << "givenUp" << false
            << QStringList{started.at(0), "0001" + stopped, started.at(1), "0002" + stopped} + rest;
    }
    // The batch blocks until this thread lets it go, then reports its entries; the stop comes
    // while those reports are still queued.
    void stopDuringABatchTellsWhatTheHandheldHolds() {
        QFETCH(QString, answer);
        QFETCH(bool, twice);
        QFETCH(QStringList, lines);
        Fixture f;
        f.script("DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt\nDOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE "
                 "g.txt\nLISTDEVICE TOFILE d.txt\n");
        f.factory->setFound({wired("W0000001")});
        // entered tells this thread the batch has begun; go releases the batch; atUpload is set
        // once the batch has reported its entries; asked is set when the stop behaviour has chosen
        // to wait for an answer.
        QSemaphore entered;
        QSemaphore go;
        QAtomicInt atUpload{0};
        QAtomicInt asked{0};
        // Runs on the batch's thread and blocks on go, so the stop can be placed after the reports
        // but before this thread has handled them.
        f.factory->setBehaviour("batch", [&entered, &go, &atUpload, answer](FakeLogicBase* logic) {
            entered.release();
            go.acquire();
            auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
            // From index 1 on, every entry is reported as started and finished.
            for (int i = 1; i < batch->commands.size(); ++i) {
                logic->emitRunNext(batch->commands.at(i));
                logic->emitFinishCommand(batch->commands.at(i));
            }
            // Only "already" finishes the batch before the stop, so its answer is queued before
            // the stop arrives.
            if (answer == "already")
                logic->emitFinished();
            atUpload.storeRelease(1);
        });
        // Returns true for confirmed and refused, arming a 300 ms timer on the logic object that
        // then sends the answer; returns false for already and givenUp, where there is nothing to
        // wait for.
        f.factory->setStopBehaviour("batch", [&asked, answer](FakeLogicBase* logic) {
            if (answer == "already" || answer == "givenUp")
                return false;
            asked.storeRelease(1);
            QTimer::singleShot(300, logic->logicObject(), [logic, answer] {
                if (answer == "refused")
                    logic->emitError(4, "Upload database to device fail.");
                else
                    logic->emitFinished();
            });
            return true;
        });
        QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
        f.processor->setup("", "", false);
        f.processor->start();
        // The stop comes before this thread has handled anything the batch told.
        QTRY_VERIFY_WITH_TIMEOUT(entered.available() > 0, 10000);
        go.release();
        QElapsedTimer clock;
        clock.start();
        // A sleeping loop rather than QTRY: QTRY would run this thread's event loop and handle the
        // batch's queued reports before the stop.
        while (!atUpload.loadAcquire() && clock.elapsed() < 10000)
            QThread::msleep(1);
        QVERIFY(atUpload.loadAcquire());
        f.processor->stopRun();
        // The second stop is sent only after asked is set, so it falls while the run is waiting
        // for the answer.
        if (twice) {
            clock.restart();
            while (!asked.loadAcquire() && clock.elapsed() < 10000)
                QThread::msleep(1);
            QVERIFY(asked.loadAcquire());
            f.processor->stopRun("a second stop");
        }
        // finished is polled with QTRY so the queued answer and the end of the run can be handled
        // on this thread.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(f.processor->wait(10000));
        QStringList written = statusLines(f.folder.file("log.txt"));
        // Given up, the batch's start lines come from whichever side writes them first.
        if (answer == "givenUp") {
            // Both sides are sorted so only the set of lines is compared, not their order.
            written.sort();
            lines.sort();
        }
        QCOMPARE(written, lines);
    }

    // The same over generated scripts, each stopped where its n-th step of work
    // waits (or not at all, when it has fewer): every line of the script has one
    // start line and exactly one READY or ERROR line for it.
    void everyCommandHasItsLineWhereverTheRunStops() {
        // A fresh seed on each run, logged with qInfo and repeated in every failure text, so a
        // failing script can be reproduced.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QStringList forms{"LISTDEVICE TOFILE d%1.txt",
                                "GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v%1.txt",
                                "DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m%1.txt",
                                "DOWNLOADMESSAGE WITHDEVICE W0000002 FROMFILE g%1.txt",
                                "UPLOADROUND WITHDEVICE W0000001 TOFILE u%1.txt",
                                "UPDATEDATEDEVICE WITHDEVICE ALL_DEVICES"};
        for (int run = 0; run < 25; ++run) {
            QStringList script;
            // bounded(7) gives 0 to 6, so a script has 1 to 7 lines.
            const int length = 1 + int(random.bounded(7));
            for (int i = 0; i < length; ++i)
                script << forms.at(int(random.bounded(forms.size()))).arg(i);
            // bounded(length + 2) can go past the last step, so some runs have nothing waiting and
            // end on their own; with length 3, waitAt is 0 to 4.
            const int waitAt = int(random.bounded(length + 2));
            const QString where = QString("seed %1, run %2, waiting at step %3: %4")
                                      .arg(seed)
                                      .arg(run)
                                      .arg(waitAt)
                                      .arg(script.join(" / "));

            Fixture f;
            f.script(script.join('\n').toUtf8() + '\n');
            f.factory->setFound({wired("W0000001"), wired("W0000002")});
            auto steps = std::make_shared<QAtomicInt>(0);
            auto waiting = std::make_shared<QAtomicInt>(0);
            // True when this step of work is the one that waits until the stop.
            auto waitsHere = [steps, waiting, waitAt] {
                if (steps->fetchAndAddOrdered(1) != waitAt)
                    return false;
                waiting->storeRelease(1);
                return true;
            };
            // A listDevice finishes at once unless it is the step that waits, in which case it is
            // left open.
            f.factory->setBehaviour("listDevice", [waitsHere](FakeLogicBase* logic) {
                if (!waitsHere())
                    logic->emitFinished();
            });
            // Each batch entry from index 1 is started; at the waiting step the batch returns with
            // that entry started but not finished.
            f.factory->setBehaviour("batch", [waitsHere](FakeLogicBase* logic) {
                auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
                for (int i = 1; i < batch->commands.size(); ++i) {
                    logic->emitRunNext(batch->commands.at(i));
                    if (waitsHere())
                        return;
                    logic->emitFinishCommand(batch->commands.at(i));
                }
                logic->emitFinished();
            });
            QSignalSpy finished(f.processor.get(), &TessalineProcessor::finished);
            f.processor->setup("", "", false);
            f.processor->start();
            // Waits until either the chosen step is held or the run has finished because the
            // script had fewer steps.
            QTRY_VERIFY2(waiting->loadAcquire() || !finished.isEmpty(), qPrintable(where));
            f.processor->stopRun();
            QVERIFY2(f.processor->wait(10000), qPrintable(where));

            // Start lines look like ";0002|LISTDEVICE TOFILE d1.txt": mid(1, 4) gives "0002" and
            // mid(6) the script text. Answer lines look like "0002|READY|No error": left(4) gives
            // the number and mid(4) begins with "|READY|" or "|ERROR|". Any other line fails the
            // test.
            QMap<QString, QString> startOf; // number -> script line
            QMap<QString, int> answers;     // number -> READY or ERROR lines
            QStringList started;
            for (const QString& line : statusLines(f.folder.file("log.txt"))) {
                if (line.startsWith(';')) {
                    startOf.insert(line.mid(1, 4), line.mid(6));
                    started << line.mid(6);
                } else if (line.mid(4).startsWith("|READY|") || line.mid(4).startsWith("|ERROR|")) {
                    ++answers[line.left(4)];
                } else {
                    QFAIL(qPrintable(where + ": unexpected line " + line));
                }
            }
            // Sorted comparison: batch start lines may come in any order, but each script line
            // must have started exactly once.
            QStringList expected = script;
            expected.sort();
            started.sort();
            QVERIFY2(started == expected, qPrintable(where + ": started " + started.join(" / ")));
            // Each started number must have exactly one answer line, no more and no fewer.
            for (auto it = startOf.cbegin(); it != startOf.cend(); ++it)
                QVERIFY2(answers.value(it.key()) == 1,
                         qPrintable(where + ": " + it.key() + " answered " + QString::number(answers.value(it.key()))));
        }
    }
};

// Builds processors directly, without Fixture, and calls them as a window would rather than
// through start.
class ProcessorWindowRunsTest : public QObject {
    Q_OBJECT

private slots:
    void searchDevicesFromWorkerThread_data() {
        // synchronous picks whether the factory reports the devices inside the discovery call or
        // afterwards.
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
        // searchDevices runs on its own thread; QTRY keeps this thread's event loop turning while
        // it polls, so signals queued back here are delivered.
        QThread* worker = QThread::create([&p] { p.searchDevices(); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QCOMPARE(found.count(), 1);
        // One wired, one wifi and one remote record: the first two count as local devices and the
        // last as remote.
        QCOMPARE(found.at(0).at(0).value<QList<Record>>().size(), 3);
        QCOMPARE(p.localDevices().size(), 2);
        QCOMPARE(p.remoteDevices().size(), 1);
        // Called this way, discovery uses the "token" form and carries a token that is not empty.
        QCOMPARE(raw->discoveries().first().form, QString("token"));
        QVERIFY(!raw->discoveries().first().token.isEmpty());
    }

    // With nothing found, a synchronous search on the calling thread still reports once, with an
    // empty list.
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

    // A record with a serial already known is not added again, even when its status and appSerial
    // differ; registering a new record twice adds it only once.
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

    // The status file's earlier line is kept and the window's command is appended after it, its
    // start line being ";0001|" with no text after the bar.
    void windowRunAppendsToTheStatusFile() {
        ProgramFolderFixture folder;
        QVERIFY(folder.write("log.txt", "earlier line\n"));
        TessalineProcessor p({wired("K0000001")});
        p.setLogicFactory(std::make_unique<FakeLogicFactory>());
        p.setup("", "", false);
        // The built command is handed to runCommands on a worker thread, as a window would hand it
        // over.
        Command* c = p.buildCommandAndGet("DOWNLOADROUND", "K0000001", folder.file("r.txt"), {"R1"});
        QThread* worker = QThread::create([&p, c] { p.runCommands({c}); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QCOMPARE(statusLines(folder.file("log.txt")), (QStringList{"earlier line", ";0001|", "0001|READY|No error"}));
    }

    // Each hand-over makes a fresh folder of its own in the temporary folder, with
    // the record of the program folder, the updater and the libraries it loads in
    // it, and starts the updater there; an earlier hand-over's folder of this
    // account goes, what others left stays, and "tmp" of the program folder,
    // where earlier versions handed over, is cleared of this account's own.
    void updaterHandOver() {
        // The program folder's tmp holds tmp/update-Earlie with a TsUpdator inside and an empty
        // tmp/leftover; afterwards only leftover may remain.
        ProgramFolderFixture folder;
        QVERIFY(writeRecorder(folder.file("TsUpdator"), folder.file("updater-calls.txt")));
        QVERIFY(folder.write("lib/libTsCommon.so", "the library"));
        QVERIFY(QDir(folder.path()).mkpath("tmp/update-Earlie"));
        QVERIFY(folder.write("tmp/update-Earlie/TsUpdator", "x"));
        QVERIFY(QDir(folder.path()).mkpath("tmp/leftover"));
        const QDir temporary(QDir::tempPath());
        // The hand-over folders already in the temporary folder are listed first, so the one this
        // call makes can be picked out afterwards.
        const QStringList before = temporary.entryList({"tessaline-update-*"}, QDir::Dirs);
        TessalineProcessor p; // never set up, as in the about window
        QSignalSpy handOver(&p, &TessalineProcessor::closeForUpdate);
        // The current folder is the temporary folder, so a recorded pwd equal to the hand-over
        // folder shows the updater was started in that folder, not in the caller's.
        QDir::setCurrent(QDir::tempPath());
        p.launchUpdater();
        QCOMPARE(handOver.count(), 1);
        QCOMPARE(handOver.at(0).at(0).toBool(), true);
        QCOMPARE(QDir(folder.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"leftover"});
        QStringList made = temporary.entryList({"tessaline-update-*"}, QDir::Dirs);
        for (const QString& earlier : before)
            made.removeAll(earlier);
        QCOMPARE(made.size(), 1);
        QVERIFY2(QRegularExpression("^tessaline-update-[A-Za-z0-9]{6}$").match(made.first()).hasMatch(),
                 qPrintable(made.first()));
        const QString handOverFolder = temporary.filePath(made.first());
        QStringList copied = QDir(handOverFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        copied.sort();
        // The hand-over folder holds the updater, its lib folder, the program-folder record and
        // the two hidden marker files, and nothing else.
        QCOMPARE(copied, (QStringList{".held", ".tessaline-update", "TsUpdator", "lib", "program-folder"}));
        QCOMPARE(QDir(handOverFolder + "/lib").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"libTsCommon.so"});
        // program-folder holds the program folder's path in the file system's encoding, followed
        // by a newline.
        QCOMPARE(readBytes(handOverFolder + "/program-folder"), QFile::encodeName(folder.path()) + "\n");
        // The hand-over folder and its library folder are this account's alone.
        for (const QString& privateFolder : {handOverFolder, handOverFolder + "/lib"})
            QCOMPARE(QFileInfo(privateFolder).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                                          QFile::ExeOwner | QFile::ReadUser |
                                                                          QFile::WriteUser | QFile::ExeUser);
        // Proves the updater ran inside the hand-over folder with no arguments, as the recorded
        // line is that path followed by a space.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readBytes(folder.file("updater-calls.txt"))),
                                  handOverFolder + " \n", 10000);
    }

    // Without TsUpdator the hand-over reports false, logs the reason, creates no tmp in the
    // program folder and leaves no hand-over folder in the temporary folder.
    void updaterMissing() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        QSignalSpy handOver(&p, &TessalineProcessor::closeForUpdate);
        p.launchUpdater();
        QCOMPARE(handOver.count(), 1);
        QCOMPARE(handOver.at(0).at(0).toBool(), false);
        QVERIFY(readBytes(folder.file("logs/tessaline.log")).contains("Preparing update : TsUpdator not found"));
        // Nothing is made in the program folder, and the hand-over folder goes with the failed hand-over.
        QVERIFY(!QDir(folder.file("tmp")).exists());
        QCOMPARE(QDir(QDir::tempPath()).entryList({"tessaline-update-*"}, QDir::Dirs), QStringList());
    }
};

// Both classes are declared with Q_OBJECT in this .cpp, which is why the generated moc file is
// included at the end.
TS_TEST(ProcessorRunTest)
TS_TEST(ProcessorWindowRunsTest)
#include "tst_processor_run.moc"
