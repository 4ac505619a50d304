/*
 * Runs ProcessCommandsWithSynchroDeviceLogic against a live broker and the hub simulator from
 * BrokerFixture, checking which requests the hub receives for each command word, what is written
 * back to files and backup folders, and how each failure ends the batch. Commands are made with
 * add, which keeps ownership in m_commands until cleanup, and batch wraps them in a
 * ProcessCommandsWithDevice headed by a demo-round removal unless told not to. logic builds the
 * processor with shortened timings and the fixed clock, and run attaches signal spies, starts it
 * and waits for finished or error. init restarts the broker if it is down and resets the hub's
 * faults, requests and devices before every test, so each test sets only the faults it needs.
 */
#include "BrokerFixture.h"
#include "FileRewriter.h"
#include "RefusingFolder.h"
#include "ScratchFilesystem.h"
#include "StillWrittenFile.h"
#include "ProcessCommandsWithSynchroDeviceLogic.h"

#include "Clock.h"
#include "CommunicationMode.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "RemoveRound.h"
#include "StrConv.h"
#include "UploadParameters.h"
#include "UploadRound.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {
// The handheld every batch targets; the hub knows it by this full serial, while commands name it
// by kKey, its last eight characters.
const QString kSerial = "PHONE00000ABC456";
const QString kKey = "00ABC456"; // the script's short form of kSerial

// Builds the record of one known handheld; logic passes OTHER001 and kSerial, so a device absent
// from this list counts as not connected, as anUnknownHandheldSendsNothing shows.
Record remote(const QString& serial, const QString& status = "online") {
    Record record;
    record.serial = serial;
    record.mode = CommunicationMode::Cellular;
    record.status = status;
    return record;
}

// A file that cannot be opened reads as "<missing>" rather than as empty bytes, so a comparison
// fails visibly and can never match an expected empty result.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

// The remote batch against the real broker and the hub simulator: what goes out
// for each command word, what comes back into TOFILE files, and every way the
// batch ends.
class RemoteBatchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_world;
    // Owns every command made by add; batches hold raw pointers into it, and cleanup clears it
    // after each test, once that test's logic objects have gone out of scope.
    std::vector<std::unique_ptr<Command>> m_commands;
    QString m_previousFolder;
    // The backup folders of a run are named from this fixed time, so the expected backup paths in
    // the tests are constant.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};

    // Both device and deviceKey are set to kKey; the returned pointer stays valid until cleanup,
    // because m_commands keeps the command.
    template <class C> C* add(const QString& name, const QString& line) {
        auto command = std::make_unique<C>();
        command->name = name;
        command->line = line;
        command->deviceKey = kKey;
        command->device = kKey;
        C* raw = command.get();
        m_commands.push_back(std::move(command));
        return raw;
    }

    // The batch as the processor builds it: headed by the demo removal.
    ProcessCommandsWithDevice batch(const QList<Command*>& commands, bool withDemo = true) {
        ProcessCommandsWithDevice batch;
        batch.name = "PROCESSCOMMANDSWITHDEVICE";
        batch.device = kKey;
        batch.deviceKey = kKey;
        // The demo head removes round code "DEMO#", which the first test finds as the roundsCode
        // of the first request.
        if (withDemo) {
            auto* demo = add<RemoveRound>("REMOVEROUND", "REMOVEROUND WITHDEVICE " + kKey + " WITHROUND DEMO#");
            demo->round = "DEMO#";
            batch.commands << demo;
        }
        batch.commands += commands;
        return batch;
    }

    // Starts from the fixture's service options and overrides three timings: the request time-out,
    // the grace for a reply lost with the broker, and the reconnection interval. Tests shorten the
    // time-out so that failures arrive within run's 20 s wait.
    std::unique_ptr<ProcessCommandsWithSynchroDeviceLogic> logic(const ProcessCommandsWithDevice& commands,
                                                                 int timeoutMs = 5000, int lostGraceMs = 30000,
                                                                 int reconnectIntervalMs = 100) {
        SynchroServiceOptions options = m_world->options();
        options.reconnectIntervalMs = reconnectIntervalMs;
        options.requestTimeoutMs = timeoutMs;
        options.lostReplyGraceMs = lostGraceMs;
        auto made = std::make_unique<ProcessCommandsWithSynchroDeviceLogic>(
            commands, QList<Record>{remote("OTHER001"), remote(kSerial)}, new SynchroService(options));
        // The clock decides the day and time folders of the backup copies.
        made->setClock(&m_clock);
        return made;
    }

    // Runs until finished() or error(); the spies hold what was emitted.
    struct Run {
        // Held by unique_ptr because QSignalSpy is a QObject and cannot be copied or moved, while
        // Run is returned by value.
        std::unique_ptr<QSignalSpy> finished, error, started, done, next, willRun;
    };
    Run run(ProcessCommandsWithSynchroDeviceLogic& logic) {
        Run spies;
        spies.finished = std::make_unique<QSignalSpy>(&logic, &ProcessCommandsWithSynchroDeviceLogic::finished);
        spies.error = std::make_unique<QSignalSpy>(&logic, &ProcessCommandsWithSynchroDeviceLogic::error);
        // runNextCommand and finishCommand count the commands that write a status line; the demo
        // removal adds to neither, as the counts in the tests show.
        spies.started = std::make_unique<QSignalSpy>(&logic, &ProcessCommandsWithSynchroDeviceLogic::runNextCommand);
        spies.done = std::make_unique<QSignalSpy>(&logic, &ProcessCommandsWithSynchroDeviceLogic::finishCommand);
        spies.next = std::make_unique<QSignalSpy>(&logic, &ProcessCommandsWithSynchroDeviceLogic::nextCommand);
        spies.willRun =
            std::make_unique<QSignalSpy>(&logic, &ProcessCommandsWithSynchroDeviceLogic::sendCommandWillRun);
        logic.run();
        // The result of the wait is not checked; callers assert on the spy counts, so a batch that
        // neither finishes nor fails within 20 s shows up as zero counts.
        BrokerFixture::waitFor([&] { return !spies.finished->isEmpty() || !spies.error->isEmpty(); }, 20000);
        return spies;
    }

    QStringList requestTypes() const {
        QStringList types;
        // Types are listed in the order the hub received them, so comparisons also check the
        // sending order.
        for (const HubSimulator::Request& request : m_world->hub().requests())
            types << request.type;
        return types;
    }

    // Paths given to commands are absolute, inside the program folder the fixture writes.
    QString file(const QString& name) const { return QDir(m_world->programFolder()).filePath(name); }

    // The load of round R100 from round.rtr, then its unload into out.rtr.
    QList<Command*> loadAndUnload() {
        // The device written in the line text is not what goes out: add sets deviceKey to kKey,
        // and the first test expects the DOWNLOADROUND request's deviceId to be kKey.
        auto* load = add<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND WITHDEVICE 00123456 FROMFILE round.rtr");
        load->file = file("round.rtr");
        load->round = "R100";
        auto* unload = add<UploadRound>("UPLOADROUND", "UPLOADROUND WITHDEVICE 00123456 TOFILE out.rtr");
        unload->file = file("out.rtr");
        unload->round = "R100";
        return {load, unload};
    }

    // The round files the batches kept so far, from their backup folders.
    static QStringList keptRoundFiles() {
        QStringList kept;
        // The path is relative to the current folder, which initTestCase sets to the program
        // folder; the filter keeps only round copies, in any day and time subfolder.
        QDirIterator it("backup/" + kSerial, {kSerial + "_roundImport.rtr"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            kept << it.next();
        return kept;
    }

private slots:
    void initTestCase() {
        m_world = std::make_unique<BrokerFixture>();
        // Saved so cleanupTestCase can return to it before the fixture and its folder are
        // destroyed.
        m_previousFolder = QDir::currentPath();
        // Backup copies go beneath the current folder, as beneath the program folder in a run.
        QDir::setCurrent(m_world->programFolder());
    }
    void cleanupTestCase() {
        QDir::setCurrent(m_previousFolder);
        m_world.reset();
    }
    void init() {
        // A test that stops the broker, as brokerRestartWithinARequest does, and then fails before
        // starting it again would otherwise leave the next tests without one.
        if (!m_world->bed().broker().isRunning()) {
            QString error;
            QVERIFY2(m_world->bed().broker().start(&error), qPrintable(error));
            m_world->startHub();
        }
        // Rewriting the program files undoes the tests that overwrite synchro_settings.ini or
        // deployment.ini.
        m_world->writeProgramFiles();
        m_world->hub().faults() = HubSimulator::Faults();
        m_world->hub().clearRequests();
        // OTHER001 holds nothing; kSerial holds one demo round, DEMO#1, and a parameter text, so
        // every batch headed by the demo removal has a round to remove.
        m_world->hub().setDevices({{"OTHER001", "online", {}, {}},
                                   {kSerial, "online", {{"DEMO#1", "Demo", 0, "0DEMO#1\r\n"}}, "PARAMS\r\n"}});
    }
    // Runs after each test; pointers handed out by add dangle from here on.
    void cleanup() { m_commands.clear(); }

    void everyWordGoesOutAndTheAnswersComeBack() {
        // \xe9 is é in Latin-1; these bytes must reach the hub as that character and come back
        // unchanged in out.rtr.
        m_world->writeFile("round.rtr", "0R100    Round one\r\n1line \xe9t\xe9\r\n");
        m_world->writeFile("marks.txt", "MARKS\r\n");
        m_world->writeFile("keys.txt", "KEYS\r\n");
        m_world->writeFile("params.txt", "NEWPARAMS\r\n");
        const QList<Command*> round = loadAndUnload();
        auto* marks = add<DownloadMark>("DOWNLOADMARK", "DOWNLOADMARK");
        marks->file = file("marks.txt");
        auto* keys = add<DownloadAMRKey>("DOWNLOADAMRKEY", "DOWNLOADAMRKEY");
        keys->file = file("keys.txt");
        auto* params = add<DownloadParameters>("DOWNLOADPARAMETERS", "DOWNLOADPARAMETERS");
        params->file = file("params.txt");
        auto* paramsBack = add<UploadParameters>("UPLOADPARAMETERS", "UPLOADPARAMETERS");
        paramsBack->file = file("params-out.txt");
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND WITHDEVICE 00123456 WITHROUND ALL_ROUNDS");
        removal->round = "ALL_ROUNDS";
        // The batch runs the demo removal and then seven commands, so eight requests are expected,
        // in the order listed below.
        auto batchLogic = logic(batch(round + QList<Command*>{marks, keys, params, paramsBack, removal}));
        QSignalSpy loading(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::sendCommandDownloadRound);
        QSignalSpy removing(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::sendCommandRemoveRound);
        const Run spies = run(*batchLogic);

        QCOMPARE(spies.error->count(), 0);
        QCOMPARE(spies.finished->count(), 1);
        QCOMPARE(requestTypes(),
                 QStringList({"REMOVEROUND", "DOWNLOADROUND", "UPLOADROUND", "DOWNLOADMARK", "DOWNLOADAMRKEY",
                              "DOWNLOADPARAMETERS", "UPLOADPARAMETERS", "REMOVEROUND"}));
        const auto requests = m_world->hub().requests();
        QCOMPARE(requests.at(0).content.value("roundsCode").toArray(), QJsonArray({"DEMO#"}));
        // DOWNLOADROUND names the handheld as the script did; every other request by its full serial.
        QCOMPARE(requests.at(1).content.value("deviceId").toString(), kKey);
        // The file's Latin-1 bytes arrive as the QString "été", not as replacement characters.
        QCOMPARE(requests.at(1).content.value("quarn").toString(), QString("0R100    Round one\r\n1line été\r\n"));
        for (int i : {0, 2, 3, 4, 5, 6, 7})
            QCOMPARE(requests.at(i).content.value("deviceId").toString(), kSerial);
        QCOMPARE(requests.at(3).content.value("quarn").toString(), QString("MARKS\r\n"));
        // ALL_ROUNDS in a removal travels as an empty roundsCode array, whereas a DOWNLOADROUND of
        // ALL_ROUNDS sends one empty code, as fileTextKeepsItsBytes checks.
        QCOMPARE(requests.at(7).content.value("roundsCode").toArray(), QJsonArray());

        // The demo removal writes no status line but counts in the progress.
        QCOMPARE(spies.started->count(), 7);
        QCOMPARE(spies.done->count(), 7);
        // The progress steps start at 1 and include the demo removal: its label joins the word and
        // kKey with "__", and the last of the eight steps is number 8.
        QCOMPARE(spies.next->first().at(0).toInt(), 1);
        QCOMPARE(spies.next->first().at(1).toString(), "REMOVEROUND __ " + kKey);
        QCOMPARE(spies.next->last().at(0).toInt(), 8);
        QCOMPARE(loading.count(), 1);
        QCOMPARE(loading.first().at(0).toString(), QString("R100"));
        QCOMPARE(removing.count(), 1);
        // The removal of ALL_ROUNDS signals a null round name rather than the text "ALL_ROUNDS".
        QVERIFY(removing.first().at(0).toString().isNull());
        QCOMPARE(spies.willRun->count(), 4);

        QCOMPARE(readAll(file("out.rtr")), QByteArray("0R100    Round one\r\n1line \xe9t\xe9\r\n"));
        QCOMPARE(readAll(file("params-out.txt")), QByteArray("NEWPARAMS\r\n"));
        // The backup copy of the loaded round file sits under the serial, then the fixed clock's
        // day and time folders, and equals the file byte for byte.
        QCOMPARE(readAll("backup/" + kSerial + "/20240305/140709/" + kSerial + "_roundImport.rtr"),
                 readAll(file("round.rtr")));
        // The ALL_ROUNDS removal at the end leaves the handheld with no rounds, demo ones
        // included.
        QVERIFY(m_world->hub().device(kSerial)->rounds.isEmpty());
    }

    // A folder on the usual way of the round file's backup copy that takes no
    // folder of this account's, whatever its rights say (here the day's folder made
    // immutable, which refuses root too): the copy goes into a folder of this
    // account's own beside the handheld's, and the load goes out as ever.
    void aRefusingBackupFolderSendsTheCopyBeside() {
        const QByteArray round = "0R100    Round one\r\n1line\r\n";
        m_world->writeFile("round.rtr", round);
        const QString day = "backup/" + kSerial + "/20240305";
        // The day folder must exist before it is made immutable, so that the time folder cannot be
        // created inside it.
        QVERIFY(QDir().mkpath(day));
        QStringList kept;
        {
            const support::ImmutableFolder immutable(day);
            // When the folder cannot be made immutable, problem() says why and the test is skipped
            // instead of failed.
            if (!immutable.problem().isEmpty())
                QSKIP(qPrintable(immutable.problem()));
            auto* load = add<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND WITHDEVICE 00123456 FROMFILE round.rtr");
            load->file = file("round.rtr");
            load->round = "R100";
            auto batchLogic = logic(batch({load}));
            const Run spies = run(*batchLogic);
            QCOMPARE(spies.error->count(), 0);
            QCOMPARE(spies.finished->count(), 1);
            QCOMPARE(requestTypes(), QStringList({"REMOVEROUND", "DOWNLOADROUND"}));
            // Searches all of backup, not only the serial's folder, since the copy is expected in
            // a sibling folder.
            QDirIterator it("backup", {kSerial + "_roundImport.rtr"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                kept << it.next();
        }
        // The sibling is named after the serial with a dash and six letters or digits, followed by
        // the same day and time folders as the usual path.
        const QRegularExpression beside("^backup/(" + kSerial + "-[A-Za-z0-9]{6})/20240305/140709/" + kSerial +
                                        "_roundImport\\.rtr$");
        const QStringList besides = kept.filter(beside);
        QVERIFY2(besides.size() == 1, qPrintable(kept.join('\n')));
        QCOMPARE(readAll(besides.first()), round);
        // Removed so that a later run of this test finds exactly one such sibling again.
        QVERIFY(QDir("backup/" + beside.match(besides.first()).captured(1)).removeRecursively());
    }

    // The office writes its next round file to the same path while the batch reads
    // it: what goes out is one file whole, and the backup copy is exactly that.
    void aRoundFileChangedWhileSentGoesOutAsItsBackup_data() { support::FileRewriter::addWays(); }
    void aRoundFileChangedWhileSentGoesOutAsItsBackup() {
        QFETCH(int, way);
        QByteArray first = "0R100    Round one\r\n";
        // Large enough that reading it takes longer than the office's rename.
        for (int i = 0; i < 100000; ++i)
            first += "1meter A" + QByteArray::number(1000000 + i) + "\r\n";
        // The second version differs in every meter line and in the round name, so any mix of the
        // two is detectable, while every line keeps its length.
        QByteArray second = first;
        second.replace("meter A", "meter B").replace("Round one", "Round two");
        m_world->writeFile("round.rtr", first);
        m_world->writeFile("marks.txt", "MARKS\r\n");
        auto* marks = add<DownloadMark>("DOWNLOADMARK", "DOWNLOADMARK");
        marks->file = file("marks.txt");
        const QList<Command*> round = loadAndUnload();
        auto batchLogic = logic(batch(QList<Command*>{marks} + round));
        // Copies kept by earlier tests are noted so that only this batch's copy is compared below.
        const QStringList keptBefore = keptRoundFiles();
        // FileRewriter replaces round.rtr with the two versions in the way the data row names; its
        // problem is non-empty if it could not start.
        support::FileRewriter office(file("round.rtr"), {first, second}, support::FileRewriter::Way(way), 3);
        QVERIFY2(office.problem.isEmpty(), qPrintable(office.problem));
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 0);
        QCOMPARE(spies.finished->count(), 1);
        // At least one rewrite must have happened while the batch ran, or the test shows nothing
        // about reading a changing file.
        QVERIFY(office.rewrites() >= 1);
        QCOMPARE(requestTypes(), QStringList({"REMOVEROUND", "DOWNLOADMARK", "DOWNLOADROUND", "UPLOADROUND"}));
        // Request 2 is the DOWNLOADROUND after the demo removal and the marks; toLatin1 turns its
        // text back into the file's bytes.
        const QByteArray sent = m_world->hub().requests().at(2).content.value("quarn").toString().toLatin1();
        QVERIFY2(sent == first || sent == second, "the round sent mixes two files");
        QStringList kept = keptRoundFiles();
        for (const QString& earlier : keptBefore)
            kept.removeAll(earlier);
        QCOMPARE(kept.size(), 1);
        // The backup copy, the sent text and the unloaded file must all be the same single
        // version.
        QCOMPARE(readAll(kept.first()), sent);
        QCOMPARE(readAll(file("out.rtr")), sent);
    }

    void fileTextKeepsItsBytes_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("ansi") << StrConv::ENCODING_ANSI << QByteArray("0R200    D\xe9part\r\n2 \xff\r\n")
                              << QByteArray("0R200    D\xe9part\r\n2 \xff\r\n");
        const QString text = QString::fromUtf8("0R200    Départ €\r\n");
        // QString::utf16() gives units in host byte order, so these raw bytes are UTF-16LE on a
        // little-endian host, which the rows expect.
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        // The mark of the input file is no part of the text; the output gets none.
        QTest::newRow("utf-16le with mark") << StrConv::ENCODING_UTF16LE << QByteArray("\xff\xfe", 2) + utf16 << utf16;
        // Without the mark, the same bytes must still be read as UTF-16LE, as the command's
        // encoding says.
        QTest::newRow("utf-16le without mark") << StrConv::ENCODING_UTF16LE << utf16 << utf16;
    }
    void fileTextKeepsItsBytes() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        m_world->writeFile("in.rtr", input);
        // The output is removed first so that a back.rtr left by an earlier row cannot pass the
        // byte comparison.
        QFile::remove(file("back.rtr"));
        auto* load = add<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND");
        load->file = file("in.rtr");
        load->round = "ALL_ROUNDS";
        load->encoding = encoding;
        auto* unload = add<UploadRound>("UPLOADROUND", "UPLOADROUND");
        unload->file = file("back.rtr");
        unload->round = "ALL_ROUNDS";
        unload->encoding = encoding;
        auto batchLogic = logic(batch({load, unload}));
        QSignalSpy unloading(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::sendCommandUploadRound);
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.finished->count(), 1);
        // ALL_ROUNDS travels as one empty code.
        QCOMPARE(m_world->hub().requests().at(1).content.value("roundsCode").toArray(), QJsonArray({""}));
        // The command's encoding number is passed to the hub unchanged.
        QCOMPARE(m_world->hub().requests().at(1).content.value("encoding").toInt(), encoding);
        // An unload of ALL_ROUNDS signals a null round name.
        QVERIFY(unloading.first().at(0).toString().isNull());
        // ANSI bytes such as \xff come back as they went out; UTF-16 text comes back without the
        // byte-order mark.
        QCOMPARE(readAll(file("back.rtr")), output);
    }

    void hubErrorsEndTheBatch_data() {
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The word is found inside surrounding text, as the x's show, and maps to code 5.
        QTest::newRow("refused") << "xREFUSEDBYUSERx" << 5 << "Command has been reverted by user";
        // When two known words appear, the disconnection wins and gives code 0 with the
        // not-connected message.
        QTest::newRow("disconnected first") << "DEVICEDISCONNECTED|REFUSEDBYUSER" << 0 << "Device is not connected.";
        QTest::newRow("battery") << "REFUSEDBATTERYLOW" << 6
                                 << "Command has been automatically reverted by the device because his battery is low";
        QTest::newRow("reading") << "REFUSEDAMRREQUESTING" << 7
                                 << "Command has been automatically reverted by the device because a AMR read is in "
                                    "progress";
        // Words are compared with regard to case; an unknown word leaves the batch to
        // its time-out, which names the error that came.
        const QString ignored = "1 reply of the synchro hub was refused: ERROR %1 for " + kSerial +
                                ": an error the command does not act on";
        QTest::newRow("lower case") << "refusedbyuser" << 3 << ignored.arg("refusedbyuser");
        QTest::newRow("unknown") << "BUSY" << 3 << ignored.arg("BUSY");
    }
    void hubErrorsEndTheBatch() {
        QFETCH(QString, errorType);
        QFETCH(int, code);
        QFETCH(QString, text);
        m_world->hub().faults().errorType = errorType;
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        // There is no demo head, so the only request is the failing removal; the 500 ms time-out
        // ends the rows whose word is not acted on.
        auto batchLogic = logic(batch({removal}, false), 500);
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.finished->count(), 0);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), code);
        QCOMPARE(spies.error->first().at(1).toString(), text);
        // finishCommand never fires for the failed command.
        QCOMPARE(spies.done->count(), 0);
        // Nothing more after the end.
        QTest::qWait(50);
        // A later reply or the time-out must not emit a second error once the batch has ended.
        QCOMPARE(spies.error->count(), 1);
    }

    void anotherHandheldsErrorIsIgnored() {
        // The hub stays silent so that only the unsolicited errors below can end the command; the
        // 20 s time-out is beyond the 5 s wait.
        m_world->hub().faults().silent = true;
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        auto batchLogic = logic(batch({removal}, false), 20000);
        QSignalSpy error(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::error);
        batchLogic->run();
        // The errors are sent only once the request is out, so the command is waiting for an
        // answer.
        QVERIFY(BrokerFixture::waitFor([&] { return m_world->hub().requests().size() == 1; }));
        const QString client = QString::number(BrokerTestBed::kClientId);
        // Same last 8 characters in another case: another handheld.
        m_world->hub().sendUnsolicited(client, BrokerFixture::kMachine, "ERROR",
                                       {{"deviceId", "OTHER001"}, {"errorType", "REFUSEDBYUSER"}});
        m_world->hub().sendUnsolicited(client, BrokerFixture::kMachine, "ERROR",
                                       {{"deviceId", "phone00000abc456"}, {"errorType", "REFUSEDBYUSER"}});
        // Only this error, for kSerial itself, counts; DEVICEDISCONNECTED ends the batch with code
        // 0.
        m_world->hub().sendUnsolicited(client, BrokerFixture::kMachine, "ERROR",
                                       {{"deviceId", kSerial}, {"errorType", "DEVICEDISCONNECTED"}});
        QVERIFY(error.wait(5000));
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.first().at(0).toInt(), 0);
    }

    void silenceEndsWithTheTimeOut() {
        m_world->hub().faults().silent = true;
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        // The demo head stays in, so the unanswered request is the demo removal and the R1 removal
        // is never sent.
        auto batchLogic = logic(batch({removal}), 300);
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 1);
        // Code 3 with the generic text "Command fail." is what a plain time-out gives.
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
        QCOMPARE(spies.error->first().at(1).toString(), QString("Command fail."));
        // The demo removal was the one left unanswered.
        QCOMPARE(requestTypes(), QStringList({"REMOVEROUND"}));
        // No command was started: the demo removal fires no runNextCommand, and the batch ended
        // before R1.
        QCOMPARE(spies.started->count(), 0);
    }

    void aStaleReplyDoesNotEndTheCommand() {
        // The hub answers an UPLOADPARAMETERS with another command's word.
        m_world->hub().faults().otherWord = "DOWNLOADROUNDRESPONSE";
        // Removed first so that its absence afterwards shows that the stale reply wrote nothing.
        QFile::remove(file("stale.txt"));
        auto* paramsBack = add<UploadParameters>("UPLOADPARAMETERS", "UPLOADPARAMETERS");
        paramsBack->file = file("stale.txt");
        auto batchLogic = logic(batch({paramsBack}, false), 400);
        const Run spies = run(*batchLogic);
        // The mismatched reply neither finishes the command nor writes the file; the 400 ms
        // time-out ends it with code 3.
        QCOMPARE(spies.done->count(), 0);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
        QVERIFY(!QFile::exists(file("stale.txt")));
    }

    // A line file that cannot be read whole sends nothing and fails its command,
    // naming the file and why: a round file still being written is refused even when
    // its writer pauses after the backup's copy gave up on it; nothing of it is kept.
    void anUnreadableInputSendsNothing_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // The reason shared by both still-written rows; the count of 3 attempts is part of the
        // expected text.
        const QString still = "it changed while it was copied, 3 times: it is still being written";
        QTest::newRow("round file missing") << "DOWNLOADROUND"
                                            << "missing"
                                            << "no such file";
        QTest::newRow("round file written through every copy") << "DOWNLOADROUND"
                                                               << "written" << still;
        QTest::newRow("round file at rest once the backup's copy gave up") << "DOWNLOADROUND"
                                                                           << "paused" << still;
        QTest::newRow("tag file written through every copy") << "DOWNLOADMARK"
                                                             << "written" << still;
        QTest::newRow("parameter file missing") << "DOWNLOADPARAMETERS"
                                                << "missing"
                                                << "no such file";
    }
    void anUnreadableInputSendsNothing() {
        QFETCH(QString, word);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString path = file("input.txt");
        // Removed first so that the "missing" rows find no file left by an earlier row.
        QFile::remove(path);
        std::unique_ptr<support::StillWrittenFile> office;
        if (fault != "missing") {
            QByteArray round;
            // A complete first version is written and closed before StillWrittenFile takes over
            // the path.
            for (int i = 0; i < 2000; ++i)
                round += "1G2" + QByteArray::number(100000 + i) + " METER\r\n";
            QFile input(path);
            QVERIFY(input.open(QIODevice::WriteOnly) && input.write(round) == round.size());
            input.close();
            // StillWrittenFile gets the H2 variant of the content; "paused" rows use
            // FirstReaderCloses, the others Destroyed, and a non-empty problem skips the row.
            office = std::make_unique<support::StillWrittenFile>(path, round.replace("G2", "H2"),
                                                                 fault == "paused"
                                                                     ? support::StillWrittenFile::FirstReaderCloses
                                                                     : support::StillWrittenFile::Destroyed);
            if (!office->problem.isEmpty())
                QSKIP(qPrintable(office->problem));
        }
        // Each word builds its own command type on the same path; any word other than the two
        // named ones becomes a DOWNLOADPARAMETERS.
        Command* command = nullptr;
        if (word == "DOWNLOADROUND") {
            auto* load = add<DownloadRound>(word, word);
            load->file = path;
            load->round = "R1";
            command = load;
        } else if (word == "DOWNLOADMARK") {
            auto* load = add<DownloadMark>(word, word);
            load->file = path;
            command = load;
        } else {
            auto* load = add<DownloadParameters>(word, word);
            load->file = path;
            command = load;
        }
        const QStringList keptBefore = keptRoundFiles();
        auto batchLogic = logic(batch({command}));
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.finished->count(), 0);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
        QCOMPARE(spies.error->first().at(1).toString(), "Cannot read file " + path + ": " + reason);
        // Only the demo removal went out: the failing command sent nothing to the hub.
        QCOMPARE(requestTypes(), QStringList({"REMOVEROUND"}));
        // No backup copy is kept of a file that could not be read whole.
        QCOMPARE(keptRoundFiles(), keptBefore);
        // The writer is released before its file is removed.
        office.reset();
        QFile::remove(path);
    }

    void anUnwritableOutputIsNoSuccess() {
        auto* unload = add<UploadRound>("UPLOADROUND", "UPLOADROUND");
        // The folder does not exist, so the file cannot be created there.
        unload->file = file("no-such-folder/out.rtr");
        unload->round = "ALL_ROUNDS";
        auto* after = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        after->round = "R1";
        // Without a demo head the unload is the first request, and the REMOVEROUND after it must
        // never go out.
        auto batchLogic = logic(batch({unload, after}, false));
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
        QCOMPARE(spies.done->count(), 0);
        // The UPLOADROUND did reach the hub: this failure comes after asking, when the answer
        // cannot be written.
        QCOMPARE(requestTypes(), QStringList({"UPLOADROUND"}));
    }

    // The unloaded text that cannot be kept fails the command with the reason and
    // leaves nothing behind; a device, a named pipe or a folder at the target is
    // refused before the handheld is asked, and left as it was.
    void unloadsThatCannotBeWritten_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        // Each of the four targets is tried with both unload words, making eight rows.
        for (const char* word : {"UPLOADROUND", "UPLOADPARAMETERS"}) {
            QTest::addRow("%s into a full filesystem", word) << word << "full"
                                                             << "No space left on device";
            QTest::addRow("%s onto a device node", word) << word << "device"
                                                         << "it is not a regular file";
            QTest::addRow("%s onto a named pipe", word) << word << "fifo"
                                                        << "it is not a regular file";
            QTest::addRow("%s onto a folder", word) << word << "folder"
                                                    << "it is a folder";
        }
    }
    void unloadsThatCannotBeWritten() {
        QFETCH(QString, word);
        QFETCH(QString, place);
        QFETCH(QString, reason);
        std::unique_ptr<support::FullFilesystem> full;
        QTemporaryDir dir;
        // The default target lies in a fresh temporary folder; the full-filesystem case replaces
        // it with a path on that filesystem.
        QString target = dir.filePath("out.rtr");
        QString problem;
        if (place == "full") {
            full = std::make_unique<support::FullFilesystem>();
            problem = full->problem();
            target = full->path("out.rtr");
        } else if (place == "device") {
            problem = support::makeFullDeviceNode(target);
        } else if (place == "fifo") {
            problem = support::makeNamedPipe(target);
        } else {
            QVERIFY(QDir().mkdir(target));
        }
        // A helper that could not set up its target reports why, and the row is skipped.
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        struct stat before {};
        // lstat examines the target itself rather than anything it links to; existed stays false
        // when nothing is at the path.
        const bool existed = ::lstat(QFile::encodeName(target).constData(), &before) == 0;
        Command* unload = nullptr;
        if (word == "UPLOADROUND") {
            auto* u = add<UploadRound>(word, word);
            u->file = target;
            u->round = "ALL_ROUNDS";
            unload = u;
        } else {
            auto* u = add<UploadParameters>(word, word);
            u->file = target;
            unload = u;
        }
        // The REMOVEROUND after the unload must never go out.
        auto* after = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        after->round = "R1";
        auto batchLogic = logic(batch({unload, after}, false));
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.finished->count(), 0);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
        QCOMPARE(spies.error->first().at(1).toString(),
                 QString("Unable to write the file [%1]: %2").arg(target, reason));
        QCOMPARE(spies.done->count(), 0);
        // Only the full filesystem lets the request out, because it fails while writing the
        // answer; a device, pipe or folder is refused before the handheld is asked.
        QCOMPARE(requestTypes(), place == "full" ? QStringList{word} : QStringList());
        if (full)
            QCOMPARE(full->leftovers(), QStringList());
        if (existed) {
            struct stat now {};
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &now), 0);
            // The same mode and inode mean the node at the target is the very one that was there,
            // neither replaced nor removed.
            QCOMPARE(now.st_mode, before.st_mode);
            QCOMPARE(now.st_ino, before.st_ino);
        }
    }

    // The hub answers a demo removal with the demo rounds the handheld removed,
    // whichever they are: every batch on a handheld holding demo rounds goes on
    // with the next command, and the handheld keeps its other rounds.
    void theDemoRemovalIsAnsweredByWhatTheHandheldRemoved_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("removal"); // the script's own removal of a demo code; empty: the batch's head
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one demo round") << QStringList{"DEMO#001", "R1"} << QString() << QStringList{"R1"};
        QTest::newRow("two demo rounds") << QStringList{"DEMO#001", "R1", "DEMO#002"} << QString() << QStringList{"R1"};
        QTest::newRow("no demo round") << QStringList{"R1"} << QString() << QStringList{"R1"};
        // A script removal of one demo code still takes every demo round, leaving only R1.
        QTest::newRow("the script removes one demo round: all go")
            << QStringList{"DEMO#001", "DEMO#002", "R1"} << "DEMO#002" << QStringList{"R1"};
    }
    void theDemoRemovalIsAnsweredByWhatTheHandheldRemoved() {
        QFETCH(QStringList, held);
        QFETCH(QString, removal);
        QFETCH(QStringList, left);
        QList<HubSimulator::Round> rounds;
        for (const QString& code : held)
            rounds << HubSimulator::Round{code, code, 0, "0" + code + "\r\n"};
        m_world->hub().device(kSerial)->rounds = rounds;
        QFile::remove(file("after-demo.rtr"));
        QList<Command*> commands;
        if (!removal.isEmpty()) {
            auto* demo = add<RemoveRound>("REMOVEROUND", "REMOVEROUND WITHDEVICE " + kKey + " WITHROUND " + removal);
            demo->round = removal;
            commands << demo;
        }
        auto* unload = add<UploadRound>("UPLOADROUND", "UPLOADROUND");
        unload->file = file("after-demo.rtr");
        unload->round = "ALL_ROUNDS";
        commands << unload;
        // The demo head is added only when the script has no removal of its own, so the hub sees
        // exactly one REMOVEROUND followed by the UPLOADROUND.
        auto batchLogic = logic(batch(commands, removal.isEmpty()), 3000);
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 0);
        QCOMPARE(spies.finished->count(), 1);
        // The removal of demo rounds writes no status line, whoever asked for it.
        QCOMPARE(spies.started->count(), 1);
        QCOMPARE(spies.done->count(), 1);
        QCOMPARE(requestTypes(), QStringList({"REMOVEROUND", "UPLOADROUND"}));
        QStringList codes;
        for (const HubSimulator::Round& round : m_world->hub().device(kSerial)->rounds)
            codes << round.code;
        // Whatever demo rounds were held, only the other rounds remain.
        QCOMPARE(codes, left);
        // The unload after the removal finds only R1.
        QCOMPARE(readAll(file("after-demo.rtr")), QByteArray("0R1\r\n"));
    }

    // A reply that does not answer the request is refused; when the request then
    // times out, the status text and the log say what came and why it was refused.
    void refusedRepliesAreNamedWhenTheRequestTimesOut() {
        m_world->hub().faults().silent = true;
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        // Cleared so that the single "stopped: " line found below belongs to this batch.
        m_world->clearLog();
        auto batchLogic = logic(batch({removal}), 1000);
        QSignalSpy error(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::error);
        batchLogic->run();
        // The unsolicited reply is sent only once the demo removal is out and waiting.
        QVERIFY(BrokerFixture::waitFor([&] { return m_world->hub().requests().size() == 1; }));
        // The demo removal is out; the hub says it removed a round that was not asked.
        m_world->hub().sendUnsolicited(QString::number(BrokerTestBed::kClientId), BrokerFixture::kMachine,
                                       "REMOVEROUNDRESPONSE",
                                       {{"deviceId", kSerial}, {"roundsCode", QJsonArray{"R1"}}});
        // The refused reply does not end the command at once; the error comes when the 1000 ms
        // time-out expires.
        QVERIFY(error.wait(5000));
        const QString refused = "1 reply of the synchro hub was refused: REMOVEROUNDRESPONSE for " + kSerial +
                                ": it names round R1, which was not asked";
        QCOMPARE(error.first().at(0).toInt(), 3);
        // The status text holds the refusal itself: the count of refused replies, what came and
        // why it was refused.
        QCOMPARE(error.first().at(1).toString(), refused);
        const QStringList lines = m_world->logLines().filter("stopped: ");
        QCOMPARE(lines.size(), 1);
        // The log line joins the time-out, with its duration, and the same refusal text.
        QVERIFY2(lines.first().endsWith("stopped: no accepted answer from the synchro hub within 1000 ms: " + refused),
                 qPrintable(lines.first()));
    }

    void theDemoRemovalAloneSendsNothing() {
        auto batchLogic = logic(batch({}));
        QSignalSpy finished(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::finished);
        batchLogic->run();
        // Checked right after run() with no waiting: a batch of only the demo removal finishes
        // within run() itself.
        QCOMPARE(finished.count(), 1);
        QTest::qWait(100);
        // After 100 ms the hub has still received nothing, so the demo removal was not sent.
        QVERIFY(m_world->hub().requests().isEmpty());
    }

    void anUnknownHandheldSendsNothing() {
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        ProcessCommandsWithDevice unknown = batch({removal});
        // NOSUCH01 is not among the records logic passes, so the batch ends with code 0 before
        // anything is sent.
        unknown.device = "NOSUCH01";
        auto other = logic(unknown);
        const Run spies = run(*other);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), 0);
        QCOMPARE(spies.error->first().at(1).toString(), QString("Device is not connected."));
        QTest::qWait(100);
        QVERIFY(m_world->hub().requests().isEmpty());
    }

    // The broker restarts while an UPLOADROUND waits: the request is never sent
    // again; the answer the hub sends after the reconnection is still taken, and
    // an answer lost with the broker ends the command soon after the loss, not
    // at the end of its time-out.
    void brokerRestartWithinARequest_data() {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("answer lost with the broker: fails soon after the loss") << true;
        QTest::newRow("answer after the reconnection: taken") << false;
    }
    void brokerRestartWithinARequest() {
        QFETCH(bool, answerLost);
        QFile::remove(file("restart.rtr"));
        // The handheld holds one round, R7, whose text the answered case expects in restart.rtr.
        m_world->hub().device(kSerial)->rounds = {{"R7", "Round seven", 0, "0R7      Round seven\r\n"}};
        // The faults apply to the UPLOADROUND only.
        m_world->hub().faults().onlyFor = "UPLOADROUND";
        m_world->hub().faults().silent = answerLost;
        // Late enough for the broker to be back, and both clients with it.
        m_world->hub().faults().delayMs = answerLost ? 0 : 6000;
        auto* unload = add<UploadRound>("UPLOADROUND", "UPLOADROUND");
        unload->file = file("restart.rtr");
        unload->round = "R7";
        // Retries slow enough that the restart does not make three failures in a row.
        auto batchLogic = logic(batch({unload}, false), 60000, answerLost ? 1500 : 20000, 1500);
        QSignalSpy finished(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::finished);
        QSignalSpy error(batchLogic.get(), &ProcessCommandsWithSynchroDeviceLogic::error);
        // linkLost marks the moment the loss is seen, from which the quick failure is timed.
        QSignalSpy lost(batchLogic->synchroService(), &SynchroService::linkLost);
        m_world->clearLog();
        batchLogic->run();
        // The broker is stopped only once the request is out.
        QVERIFY(BrokerFixture::waitFor([&] { return m_world->hub().requests().size() == 1; }));

        QElapsedTimer sinceLoss;
        m_world->bed().broker().stop();
        QVERIFY(lost.wait(5000));
        sinceLoss.start();
        QString problem;
        // Started again at once; the logic reconnects without any help from the test.
        QVERIFY2(m_world->bed().broker().start(&problem), qPrintable(problem));
        QVERIFY(BrokerFixture::waitFor([&] { return !finished.isEmpty() || !error.isEmpty(); }, 20000));
        // Sent once: nothing went out again after the reconnection.
        QCOMPARE(m_world->hub().requests().size(), 1);
        if (answerLost) {
            QCOMPARE(error.count(), 1);
            QCOMPARE(error.first().at(1).toString(), QString("Command fail."));
            // Well under the 60 s time-out: the lost-reply grace ended the command.
            QVERIFY2(sinceLoss.elapsed() < 10000, qPrintable(QString::number(sinceLoss.elapsed())));
            QVERIFY(!QFile::exists(file("restart.rtr")));
            const QStringList lines = m_world->logLines().filter("stopped: ");
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains("the connection to the synchro broker was lost while the request waited"),
                     qPrintable(lines.first()));
        } else {
            QCOMPARE(error.count(), 0);
            QCOMPARE(finished.count(), 1);
            // The answer sent 6 s later, after the reconnection, is taken and written.
            QCOMPARE(readAll(file("restart.rtr")), QByteArray("0R7      Round seven\r\n"));
        }
    }

    void aTruncatedReplyIsNotCalledNoAnswer() {
        // The hub cuts its replies to 20 bytes, which the status text and the log must report as
        // unreadable rather than as no answer.
        m_world->hub().faults().truncateTo = 20;
        QFile::remove(file("cut.rtr"));
        auto* unload = add<UploadRound>("UPLOADROUND", "UPLOADROUND");
        unload->file = file("cut.rtr");
        unload->round = "ALL_ROUNDS";
        m_world->clearLog();
        auto batchLogic = logic(batch({unload}, false), 600);
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 1);
        // The status file names the unreadable reply, as the log does.
        const QString statusText = spies.error->first().at(1).toString();
        QVERIFY2(
            statusText.startsWith("no readable answer from the synchro hub: a reply of 20 bytes could not be read"),
            qPrintable(statusText));
        // No file is written from the unreadable reply.
        QVERIFY(!QFile::exists(file("cut.rtr")));
        const QStringList lines = m_world->logLines().filter("stopped: ");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("no readable answer from the synchro hub within 600 ms: a reply of 20 bytes "
                                        "could not be read"),
                 qPrintable(lines.first()));
    }

    void aRefusedLoginEndsTheBatchAtOnce() {
        // The settings file gets a password the broker does not accept; init writes the program
        // files again for the next test.
        m_world->writeFile("synchro_settings.ini", m_world->bed().synchroSettings("not-the-password"));
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        m_world->clearLog();
        auto batchLogic = logic(batch({removal}, false), 60000);
        QElapsedTimer clock;
        clock.start();
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 1);
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
        // Under 5 s against a 60 s time-out: the refused login ends the batch without waiting.
        QVERIFY(clock.elapsed() < 5000);
        const QStringList lines = m_world->logLines().filter("stopped: ");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith("refused the connection: login not authorised"), qPrintable(lines.first()));
    }

    void aServiceWithoutBrokerEndsTheBatch() {
        // No key store: the service can never connect, and says so.
        m_world->writeFile("deployment.ini", "");
        auto* removal = add<RemoveRound>("REMOVEROUND", "REMOVEROUND");
        removal->round = "R1";
        auto batchLogic = logic(batch({removal}), 60000);
        const Run spies = run(*batchLogic);
        QCOMPARE(spies.error->count(), 1);
        // The batch fails with code 3 within run's 20 s wait, long before its 60 s time-out.
        QCOMPARE(spies.error->first().at(0).toInt(), 3);
    }
};

TS_TEST(RemoteBatchTest)
#include "tst_remote_batch.moc"
