/*
 * Tests how a TessalineProcessor dispatches queued script commands to logic objects made by a fake
 * factory, and what it reports in the status file and through its signals. Each data-driven case
 * turns script lines into a queue with queueFor, where batchFor and updateFor build the grouped
 * commands directly. run() then wires a FakeLogicFactory with named behaviours, spies on the
 * processor's signals, runs the queue and reads log.txt back. The case compares the logics
 * created, the status lines and the signal counts. Other tests cover action texts, relayed
 * signals, version-file writing, worker-thread runs and numbering when logics finish in random
 * order.
 */
#include "ProcessCommandsWithDevice.h"
#include "RemoveRound.h"
#include "UpdateDevice.h"
#include "ProcessorTestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "PlantedPaths.h"
#include "MendText.h"
#include "TestRegistry.h"

using namespace support;

namespace {

// A batch as the grouping builds it: the demonstration removal, then `inner` commands.
Command* batchFor(const QString& device, int inner) {
    // The batch holds inner + 1 commands: the leading DEMO# removal, then R1..Rn. In the rows only
    // R1..Rn get numbered status lines, so "BATCH W0000001 3" yields 0001..0003 for R1..R3. With
    // inner = 0 only the leading removal is present.
    auto* batch = new ProcessCommandsWithDevice;
    batch->name = "PROCESSCOMMANDSWITHDEVICE";
    batch->device = device;
    batch->commands << new RemoveRound({"REMOVEROUND", "WITHDEVICE", device, "WITHROUND", "DEMO#"});
    for (int i = 1; i <= inner; ++i) {
        auto* c = new RemoveRound({"REMOVEROUND", "WITHDEVICE", device, "WITHROUND", QString("R%1").arg(i)});
        batch->commands << c;
    }
    return batch;
}

// Only name and device are set. The rows show that an UpdateDevice writes no start line of its
// own.
Command* updateFor(const QString& device) {
    auto* u = new UpdateDevice;
    u->name = "UPDATEDEVICE";
    u->device = device;
    return u;
}

// Test script lines: script words, or "BATCH <device> <n>" and "UPDATE <device>"
// for the commands that only the grouping builds.
QVector<Command*> queueFor(TessalineProcessor& p, const QStringList& lines) {
    // Each line is split on single spaces, so "BATCH W0000001 3" gives ["BATCH", "W0000001", "3"].
    // A BATCH line needs three words and an UPDATE line two, or at() goes out of range. A
    // non-numeric count converts to 0 inner commands.
    QVector<Command*> queue;
    for (const QString& line : lines) {
        const QStringList t = line.split(' ');
        if (t.first() == "BATCH") {
            queue << batchFor(t.at(1), t.at(2).toInt());
        } else if (t.first() == "UPDATE") {
            queue << updateFor(t.at(1));
        } else {
            // buildCommand appends to the processor's own list, and last() takes what it appended.
            // The command therefore sits both there and in the returned queue. This relies on each
            // script line adding exactly one command.
            p.buildCommand(TessalineProcessor::tokenize(line), false);
            queue << p.commands().last();
        }
    }
    return queue;
}

// Maps the short names used in the data rows to fake behaviours. Any name not listed, including an
// empty one, falls through to finishNow. For example "close=fail1" gives failNow(1), which the
// rows expect to surface as "Communication error". "close=fail9" is expected to leave the text
// after ERROR| empty.
FakeBehaviour behaviourNamed(const QString& name) {
    if (name == "fail1")
        return fake::failNow(1);
    if (name == "fail0")
        return fake::failNow(0);
    if (name == "fail6")
        return fake::failNow(6, "Command has been reverted by user");
    if (name == "fail4")
        return fake::failNow(4, "Command has been reverted by user");
    if (name == "fail9")
        return fake::failNow(9);
    if (name == "later")
        return fake::finishAfter(30);
    if (name == "soon")
        return fake::finishAfter(1);
    if (name == "rounds")
        return fake::listRounds({"R1", "R2"}, {"Nord", "Sud"});
    if (name == "batchFailsTwice")
        return fake::batchFails(5, "Command fail.", true);
    if (name == "batchRefused")
        return fake::batchFails(5, "Command has been reverted by user", false);
    if (name == "uploadFails")
        return fake::batchFailsAfter(2, false, 4, "Upload database to device fail.");
    if (name == "secondFails")
        return fake::batchFailsAfter(1, true, 3, "Bad line 3 of r.rtr");
    if (name == "downloadFails")
        return fake::batchFailsAfter(0, false, 1, "Download database from device fail.");
    if (name == "failsWithoutText")
        return fake::batchFailsAfter(0, false, 2, QString());
    if (name == "updateFails")
        return fake::failNow(3, "Update failed");
    return fake::finishNow();
}

// One run's outcome: the status lines read from log.txt and the number of emissions each spy
// caught. actions holds the first argument of every sendCommandWillRun, in emission order.
struct Run {
    QStringList lines;
    int done = 0;
    int error = 0;
    int errorWithReason = 0;
    int listRound = 0;
    int progress = 0;
    QStringList actions;
};

} // namespace

class ProcessorDispatchTest : public QObject {
    Q_OBJECT

private:
    // Runs `lines` (see queueFor) with a fake factory in the calling thread.
    Run run(ProgramFolderFixture& folder, const QStringList& lines, const QList<Record>& devices,
            const QMap<QString, QString>& behaviours, FakeLogicFactory** factoryOut = nullptr,
            const QString& remoteRoadProblem = QString()) {
        // The processor is created raw and only handed to m_processors at the end, after every spy
        // has been read.
        auto* processor = new TessalineProcessor(devices);
        auto factory = std::make_unique<FakeLogicFactory>();
        factory->setRemoteRoadProblem(remoteRoadProblem);
        for (auto it = behaviours.begin(); it != behaviours.end(); ++it)
            factory->setBehaviour(it.key(), behaviourNamed(it.value()));
        // The raw pointer is taken before the move, so the caller can still read created() once
        // the processor owns the factory.
        FakeLogicFactory* raw = factory.get();
        processor->setLogicFactory(std::move(factory));
        processor->setup("", "", false);
        // Every spy is attached before the first runCommands, so no emission is missed. The counts
        // are read as soon as runCommands returns, so the test relies on the run being finished by
        // then in the calling thread.
        QSignalSpy done(processor, &TessalineProcessor::commandDone);
        QSignalSpy error(processor, &TessalineProcessor::commandError);
        QSignalSpy reason(processor, &TessalineProcessor::commandErrorWithReason);
        QSignalSpy listRound(processor, &TessalineProcessor::sendListRound);
        QSignalSpy progress(processor, &TessalineProcessor::increaseRatioProgress);
        QSignalSpy action(processor, &TessalineProcessor::sendCommandWillRun);
        QSignalSpy finished(processor, &TessalineProcessor::finished);
        // answersWithoutHandheld makes the same empty call before building any command.
        processor->runCommands({}); // names the status file
        // Script words are turned into commands only now, on the processor that is already set up,
        // so buildCommand works against its device list and logic factory.
        const QVector<Command*> queue = queueFor(*processor, lines);
        processor->runCommands(queue);
        Run r;
        // The rows expect the processor to write log.txt in the fixture folder.
        r.lines = statusLines(folder.file("log.txt"));
        r.done = done.count();
        r.error = error.count();
        r.errorWithReason = reason.count();
        r.listRound = listRound.count();
        r.progress = progress.count();
        for (const auto& a : action)
            r.actions << a.at(0).toString();
        if (factoryOut)
            *factoryOut = raw;
        // From here on the processor is owned by m_processors, and cleanup destroys it after the
        // test function ends.
        m_processors.emplace_back(processor);
        return r;
    }

    std::vector<std::unique_ptr<TessalineProcessor>> m_processors;

private slots:
    // Objects queued with deleteLater are destroyed first; the processors go only after that, when
    // the vector is cleared.
    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_processors.clear();
    }

    // Columns: behaviours is "kind=name,..." and each logics entry is "kind:serials" in creation
    // order. counts is done/error/errorWithReason/listRound, while progress is not checked here.
    // For example, "close all, both sides" creates one close logic for the wired W0000001 and one
    // closeSynchro logic for the remote R0000001. It writes one start line and two READY lines
    // under 0001, and emits a single commandDone.
    void dispatch_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<Record>>("devices");
        QTest::addColumn<QString>("behaviours"); // kind=name,...
        QTest::addColumn<QStringList>("logics"); // kind:serials of its records
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QString>("counts"); // done/error/errorWithReason/listRound

        // Three device sets: none, both (one wired and one remote), and local (one wired and one
        // wifi). With local, the rows expect both serials grouped into a single close logic.
        const QList<Record> none;
        const QList<Record> both{wired("W0000001"), remote("R0000001")};
        const QList<Record> local{wired("W0000001"), wifi("F0000001")};

        QTest::newRow("close all, both sides")
            << QStringList{"CLOSEDEVICE"} << both << "" << QStringList{"close:W0000001", "closeSynchro:R0000001"}
            << QStringList{";0001|CLOSEDEVICE", "0001|READY|No error", "0001|READY|No error"} << "1/0/0/0";
        // close finishes after 30 and closeSynchro after 1. Yet ;0002 still comes only after both
        // READY lines of 0001, so the next command waits for every side of the current one.
        QTest::newRow("close all, both sides, delayed")
            << QStringList{"CLOSEDEVICE", "UPDATEDATEDEVICE"} << both << "close=later,closeSynchro=soon"
            << QStringList{"close:W0000001", "closeSynchro:R0000001"}
            << QStringList{";0001|CLOSEDEVICE", "0001|READY|No error", "0001|READY|No error", ";0002|UPDATEDATEDEVICE",
                           "0002|READY|Unable to change android date"}
            << "1/0/0/0";
        QTest::newRow("close all, no handheld") << QStringList{"CLOSEDEVICE"} << none << "" << QStringList()
                                                << QStringList{";0001|CLOSEDEVICE", "0001|READY|No error"} << "1/0/0/0";
        // An unknown device gets its ERROR line and one commandError, and the following command
        // still runs and gets its number.
        QTest::newRow("close unknown, next runs")
            << QStringList{"CLOSEDEVICE WITHDEVICE ZZZZZZZZ", "UPDATEDATEDEVICE"} << both << "" << QStringList()
            << QStringList{";0001|CLOSEDEVICE WITHDEVICE ZZZZZZZZ", "0001|ERROR|Device is not connected.",
                           ";0002|UPDATEDATEDEVICE", "0002|READY|Unable to change android date"}
            << "0/1/0/0";
        // Matching is case-sensitive: the lower-case key matches neither record.
        QTest::newRow("close key case-sensitive")
            << QStringList{"CLOSEDEVICE WITHDEVICE w0000001"} << both << "" << QStringList()
            << QStringList{";0001|CLOSEDEVICE WITHDEVICE w0000001", "0001|ERROR|Device is not connected."} << "0/1/0/0";
        // Both records end in 12345678, one in its second field and one in its serial. Both are
        // closed by the same logic, and the command gets a single READY line.
        QTest::newRow("close by last 8 of appSerial")
            << QStringList{"CLOSEDEVICE WITHDEVICE 12345678"}
            << QList<Record>{wired("SERIALXX", "APP12345678"), wired("XX12345678")} << ""
            << QStringList{"close:SERIALXX,XX12345678"}
            << QStringList{";0001|CLOSEDEVICE WITHDEVICE 12345678", "0001|READY|No error"} << "1/0/0/0";
        QTest::newRow("close one side only")
            << QStringList{"CLOSEDEVICE WITHDEVICE R0000001"} << both << "" << QStringList{"closeSynchro:R0000001"}
            << QStringList{";0001|CLOSEDEVICE WITHDEVICE R0000001", "0001|READY|No error"} << "1/0/0/0";
        // An error on the shared wired/wifi logic yields one ERROR line and no READY line.
        QTest::newRow("close wired error")
            << QStringList{"CLOSEDEVICE"} << local << "close=fail1" << QStringList{"close:W0000001,F0000001"}
            << QStringList{";0001|CLOSEDEVICE", "0001|ERROR|Communication error"} << "0/1/0/0";
        // An error code that has no text leaves the part after ERROR| empty.
        QTest::newRow("close wired unknown code")
            << QStringList{"CLOSEDEVICE"} << local << "close=fail9" << QStringList{"close:W0000001,F0000001"}
            << QStringList{";0001|CLOSEDEVICE", "0001|ERROR|"} << "0/1/0/0";
        // The wired side's READY stays, and the remote refusal adds an ERROR under the same
        // number. The command then counts as one error and no done.
        QTest::newRow("close remote refused")
            << QStringList{"CLOSEDEVICE"} << both << "closeSynchro=fail6"
            << QStringList{"close:W0000001", "closeSynchro:R0000001"}
            << QStringList{";0001|CLOSEDEVICE", "0001|READY|No error", "0001|ERROR|Command has been reverted by user"}
            << "0/1/0/0";
        // Even with no devices a listDevice logic is created, with an empty serial list.
        QTest::newRow("listdevice, none found")
            << QStringList{"LISTDEVICE TOFILE d.txt"} << none << "" << QStringList{"listDevice:"}
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error"} << "1/0/0/0";
        QTest::newRow("listdevice over all")
            << QStringList{"LISTDEVICE TOFILE d.txt"} << both << "" << QStringList{"listDevice:W0000001,R0000001"}
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|READY|No error"} << "1/0/0/0";
        // The listing error writes an ERROR line but emits none of the four counted signals.
        QTest::newRow("listdevice error")
            << QStringList{"LISTDEVICE TOFILE d.txt"} << none << "listDevice=fail0" << QStringList{"listDevice:"}
            << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001|ERROR|No device(s) connected."} << "0/0/0/0";
        // With no handheld at all, LISTROUND is READY without creating any logic.
        QTest::newRow("listround, no handheld")
            << QStringList{"LISTROUND TOFILE r.txt"} << none << "" << QStringList()
            << QStringList{";0001|LISTROUND TOFILE r.txt", "0001|READY|No error"} << "1/0/0/0";
        QTest::newRow("listround unknown handheld")
            << QStringList{"LISTROUND WITHDEVICE NOPE TOFILE r.txt"} << both << "" << QStringList()
            << QStringList{";0001|LISTROUND WITHDEVICE NOPE TOFILE r.txt", "0001|ERROR|Device is not connected."}
            << "0/1/0/0";
        // Each side's listing sends one sendListRound, and commandDone fires three times, more
        // than once per side.
        QTest::newRow("listround both sides")
            << QStringList{"LISTROUND TOFILE r.txt"} << both << "listRound=rounds,listRoundSynchro=rounds"
            << QStringList{"listRound:W0000001", "listRoundSynchro:R0000001"}
            << QStringList{";0001|LISTROUND TOFILE r.txt", "0001|READY|No error", "0001|READY|No error"} << "3/0/0/2";
        QTest::newRow("listround wired error")
            << QStringList{"LISTROUND TOFILE r.txt"} << local << "listRound=fail1"
            << QStringList{"listRound:W0000001,F0000001"}
            << QStringList{";0001|LISTROUND TOFILE r.txt", "0001|ERROR|open round list fail."} << "0/1/0/0";
        // Naming only the remote handheld creates only the closeSynchro-side listing logic. Its
        // refusal gives one error.
        QTest::newRow("listround remote refused")
            << QStringList{"LISTROUND WITHDEVICE R0000001 TOFILE r.txt"} << both << "listRoundSynchro=fail4"
            << QStringList{"listRoundSynchro:R0000001"}
            << QStringList{";0001|LISTROUND WITHDEVICE R0000001 TOFILE r.txt",
                           "0001|ERROR|Command has been reverted by user"}
            << "0/1/0/0";
        // The date command always answers READY with this text and emits none of the counted
        // signals.
        QTest::newRow("date") << QStringList{"UPDATEDATEDEVICE WITHDEVICE X"} << both << "" << QStringList()
                              << QStringList{";0001|UPDATEDATEDEVICE WITHDEVICE X",
                                             "0001|READY|Unable to change android date"}
                              << "0/0/0/0";
        // DOWNLOADUSERS writes ERROR NOT SUPPORTED, yet is counted by commandDone rather than
        // commandError.
        QTest::newRow("users") << QStringList{"DOWNLOADUSERS WITHDEVICE X FROMFILE f"} << both << "" << QStringList()
                               << QStringList{";0001|DOWNLOADUSERS WITHDEVICE X FROMFILE f", "0001|ERROR|NOT SUPPORTED"}
                               << "1/0/0/0";
        // A handheld command without WITHDEVICE, with devices present, is reported as not
        // connected and creates no logic.
        QTest::newRow("handheld command without handheld")
            << QStringList{"DOWNLOADROUND FROMFILE f.txt"} << both << "" << QStringList()
            << QStringList{";0001|DOWNLOADROUND FROMFILE f.txt", "0001|ERROR|Device is not connected."} << "0/1/0/0";
        // All three start lines are written before any READY line, since the batch runs as one
        // logic.
        QTest::newRow("batch of three") << QStringList{"BATCH W0000001 3"} << both << ""
                                        << QStringList{"batch:W0000001"}
                                        << QStringList{";0001|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1",
                                                       ";0002|REMOVEROUND WITHDEVICE W0000001 WITHROUND R2",
                                                       ";0003|REMOVEROUND WITHDEVICE W0000001 WITHROUND R3",
                                                       "0001|READY|No error",
                                                       "0002|READY|No error",
                                                       "0003|READY|No error"}
                                        << "1/0/0/0";
        // READY only once the handheld holds the batch's result.
        QTest::newRow("batch upload fails after its commands")
            << QStringList{"BATCH W0000001 2"} << both << "batch=uploadFails" << QStringList{"batch:W0000001"}
            << QStringList{";0001|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1",
                           ";0002|REMOVEROUND WITHDEVICE W0000001 WITHROUND R2",
                           "0001|ERROR|Upload database to device fail.", "0002|ERROR|Upload database to device fail."}
            << "0/1/0/0";
        // With secondFails only R1 and R2 were started, so R3 never gets a line. Both started
        // commands carry the failure text.
        QTest::newRow("batch second command fails")
            << QStringList{"BATCH W0000001 3"} << both << "batch=secondFails" << QStringList{"batch:W0000001"}
            << QStringList{";0001|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1",
                           ";0002|REMOVEROUND WITHDEVICE W0000001 WITHROUND R2", "0001|ERROR|Bad line 3 of r.rtr",
                           "0002|ERROR|Bad line 3 of r.rtr"}
            << "0/1/0/0";
        // downloadFails fires before the first inner command. Only R1 gets a start line, under
        // 0002 because the date command took 0001.
        QTest::newRow("batch fails before its first command")
            << QStringList{"UPDATEDATEDEVICE", "BATCH W0000001 2"} << both << "batch=downloadFails"
            << QStringList{"batch:W0000001"}
            << QStringList{";0001|UPDATEDATEDEVICE", "0001|READY|Unable to change android date",
                           ";0002|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1",
                           "0002|ERROR|Download database from device fail."}
            << "0/1/0/0";
        // A failure without text is written as "Command fail." followed by its code in
        // parentheses.
        QTest::newRow("batch failure without text")
            << QStringList{"BATCH W0000001 1"} << both << "batch=failsWithoutText" << QStringList{"batch:W0000001"}
            << QStringList{";0001|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1", "0001|ERROR|Command fail. (2)"}
            << "0/1/0/0";
        // An unknown batch device fails only that batch; the next command still runs.
        QTest::newRow("batch unknown handheld")
            << QStringList{"BATCH NOPE 1", "UPDATEDATEDEVICE"} << both << "" << QStringList()
            << QStringList{";0001|REMOVEROUND WITHDEVICE NOPE WITHROUND R1", "0001|ERROR|Device is not connected.",
                           ";0002|UPDATEDATEDEVICE", "0002|READY|Unable to change android date"}
            << "0/1/0/0";
        // ALL_DEVICES with no devices is reported as not connected, under R1's number.
        QTest::newRow("batch all, no handheld") << QStringList{"BATCH ALL_DEVICES 1"} << none << "" << QStringList()
                                                << QStringList{";0001|REMOVEROUND WITHDEVICE ALL_DEVICES WITHROUND R1",
                                                               "0001|ERROR|Device is not connected."}
                                                << "0/1/0/0";
        // Once the batch fails this way, the later commands get no lines at all. Two commandError
        // emissions arrive while the status file shows one ERROR.
        QTest::newRow("batch fails twice, queue dropped")
            << QStringList{"BATCH W0000001 2", "UPDATEDATEDEVICE", "CLOSEDEVICE"} << both << "batch=batchFailsTwice"
            << QStringList{"batch:W0000001"}
            << QStringList{";0001|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1", "0001|ERROR|Command fail."}
            << "0/2/0/0"; // the window hears both reports; the status file shows one
        // The remote refusal is counted through commandErrorWithReason, not commandError.
        QTest::newRow("remote batch refused") << QStringList{"BATCH R0000001 1"} << both << "synchroBatch=batchRefused"
                                              << QStringList{"synchroBatch:R0000001"}
                                              << QStringList{";0001|REMOVEROUND WITHDEVICE R0000001 WITHROUND R1",
                                                             "0001|ERROR|Command has been reverted by user"}
                                              << "0/0/1/0";
        // A remote handheld has done each command it answered: those keep their READY;
        // the rest of the batch and of the script have no line, as on the cabled road.
        QTest::newRow("remote batch second command fails, rest dropped")
            << QStringList{"BATCH R0000001 3", "UPDATEDATEDEVICE"} << both << "synchroBatch=secondFails"
            << QStringList{"synchroBatch:R0000001"}
            << QStringList{";0001|REMOVEROUND WITHDEVICE R0000001 WITHROUND R1", "0001|READY|No error",
                           ";0002|REMOVEROUND WITHDEVICE R0000001 WITHROUND R2", "0002|ERROR|Bad line 3 of r.rtr"}
            << "0/0/1/0";
        // The update adds a second commandDone but no status line, and it creates its own logic
        // after the close.
        QTest::newRow("update wired") << QStringList{"CLOSEDEVICE WITHDEVICE W0000001", "UPDATE W0000001"} << both << ""
                                      << QStringList{"close:W0000001", "update:W0000001"}
                                      << QStringList{";0001|CLOSEDEVICE WITHDEVICE W0000001", "0001|READY|No error"}
                                      << "2/0/0/0";
        // The update's ERROR is written under 0001, the number of the last started command, since
        // an UpdateDevice has no number of its own.
        QTest::newRow("update fails") << QStringList{"CLOSEDEVICE WITHDEVICE W0000001", "UPDATE W0000001"} << both
                                      << "update=updateFails" << QStringList{"close:W0000001", "update:W0000001"}
                                      << QStringList{";0001|CLOSEDEVICE WITHDEVICE W0000001", "0001|READY|No error",
                                                     "0001|ERROR|Update failed"}
                                      << "1/1/0/0";
        // A wifi device gets no update logic, even though the wired record's serial ends in the
        // same eight characters.
        QTest::newRow("update wifi skipped")
            << QStringList{"UPDATE F0000001"} << QList<Record>{wifi("F0000001"), wired("XXF0000001")} << ""
            << QStringList() << QStringList() << "0/0/0/0";
        // A remote device gets no update logic either.
        QTest::newRow("update remote skipped")
            << QStringList{"UPDATE R0000001"} << both << "" << QStringList() << QStringList() << "0/0/0/0";
    }
    // The behaviours string is split into pairs, and section(1) keeps everything after the first
    // '='. For example "close=later,closeSynchro=soon" becomes {close: later, closeSynchro: soon}.
    void dispatch() {
        QFETCH(QStringList, lines);
        QFETCH(QList<Record>, devices);
        QFETCH(QString, behaviours);
        QFETCH(QStringList, logics);
        QFETCH(QStringList, status);
        QFETCH(QString, counts);
        QMap<QString, QString> named;
        for (const QString& pair : behaviours.split(',', Qt::SkipEmptyParts))
            named.insert(pair.section('=', 0, 0), pair.section('=', 1));
        ProgramFolderFixture folder;
        FakeLogicFactory* factory = nullptr;
        const Run r = run(folder, lines, devices, named, &factory);
        QStringList made;
        // created() is compared as an ordered list, so the creation order is part of each
        // expectation.
        for (const CreatedLogic& c : factory->created())
            made << c.kind + ":" + c.serials.join(',');
        QCOMPARE(made, logics);
        QCOMPARE(r.lines, status);
        QCOMPARE(QString("%1/%2/%3/%4").arg(r.done).arg(r.error).arg(r.errorWithReason).arg(r.listRound), counts);
    }

    // The remote road could not serve the run (its secrets not read, its broker
    // refusing): a command that found no handheld at all may concern one the road
    // holds, so it is not READY but not connected, with why the road could not look.
    void unreachableRemoteRoadIsNamed_data() {
        // Every row runs with no devices and the remote road problem "the cause". That text is
        // expected to appear, in parentheses, after the not-connected message.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("status");
        const QString notConnected = "|ERROR|Device is not connected. (remote handhelds unreachable: the cause)";
        QTest::newRow("round list of every handheld")
            << QStringList{"LISTROUND TOFILE r.txt"}
            << QStringList{";0001|LISTROUND TOFILE r.txt", "0001" + notConnected};
        // Naming a remote handheld fails only that command, and the next command still runs and is
        // READY.
        QTest::newRow("round list of a remote handheld")
            << QStringList{"LISTROUND WITHDEVICE R0000001 TOFILE r.txt", "UPDATEDATEDEVICE"}
            << QStringList{";0001|LISTROUND WITHDEVICE R0000001 TOFILE r.txt", "0001" + notConnected,
                           ";0002|UPDATEDATEDEVICE", "0002|READY|Unable to change android date"};
        QTest::newRow("end of every handheld's communication")
            << QStringList{"CLOSEDEVICE"} << QStringList{";0001|CLOSEDEVICE", "0001" + notConnected};
    }
    void unreachableRemoteRoadIsNamed() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, status);
        ProgramFolderFixture folder;
        // No devices and no behaviours, so only the road problem decides what each command
        // reports.
        const Run r = run(folder, lines, {}, {}, nullptr, "the cause");
        QCOMPARE(r.lines, status);
    }

    // One wired device and six commands. The exact six-element comparison means each command emits
    // sendCommandWillRun exactly once, in queue order.
    void actionTexts() {
        ProgramFolderFixture folder;
        const Run r =
            run(folder,
                {"CLOSEDEVICE", "LISTDEVICE TOFILE d", "LISTROUND TOFILE r",
                 "GETDEVICEVERSION WITHDEVICE X TOFILE " + folder.file("v.txt"), "BATCH W0000001 1", "UPDATE W0000001"},
                {wired("W0000001")}, {});
        QCOMPARE(r.actions,
                 (QStringList{"Fin de communication", "Liste des appareils", "Liste des tournée(s)",
                              "Identification de Sorbenne", "Chargement des tournées", "Recherche de mise à jour"}));
    }

    // Each of the three stages is sent once with a null name and once with a name. The processor
    // is expected to relay each stage with the plural text for a null name and the singular text
    // otherwise. Index 3 shows that an empty but non-null name counts as a name: it gives
    // "Suppression de la tournée".
    void roundRelays() {
        ProgramFolderFixture folder;
        auto* processor = new TessalineProcessor({wired("W0000001")});
        m_processors.emplace_back(processor);
        auto factory = std::make_unique<FakeLogicFactory>();
        factory->setBehaviour("batch", [](FakeLogicBase* logic) {
            logic->emitRoundSignal(0, QString());
            logic->emitRoundSignal(0, "R1");
            logic->emitRoundSignal(1, QString());
            logic->emitRoundSignal(1, "");
            logic->emitRoundSignal(2, QString());
            logic->emitRoundSignal(2, "R2");
            logic->emitFinished();
        });
        processor->setLogicFactory(std::move(factory));
        processor->setup("", "", false);
        QSignalSpy action(processor, &TessalineProcessor::sendCommandWillRun);
        processor->runCommands({batchFor("W0000001", 1)});
        // Exactly six: the batch start itself emits no sendCommandWillRun here.
        QCOMPARE(action.count(), 6);
        const QStringList texts{"Chargement des tournées",   "Chargement de la tournée",  "Suppression des tournées",
                                "Suppression de la tournée", "Déchargement des tournées", "Déchargement de la tournée"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(action.at(i).at(0).toString(), texts.at(i));
        // toString keeps the null state the relay passed on, which is what tells index 0 apart
        // from index 3.
        QVERIFY(action.at(0).at(1).toString().isNull());
        QCOMPARE(action.at(1).at(1).toString(), QString("R1"));
        QVERIFY(!action.at(3).at(1).toString().isNull());
    }

    // The remote batch logic reports one inner command, one connection problem, and then finishes.
    void batchProblemAndProgressRelays() {
        ProgramFolderFixture folder;
        auto* processor = new TessalineProcessor({remote("R0000001")});
        m_processors.emplace_back(processor);
        auto factory = std::make_unique<FakeLogicFactory>();
        factory->setBehaviour("synchroBatch", [](FakeLogicBase* logic) {
            logic->emitNextCommand(1, "DOWNLOADROUND");
            logic->emitProblemConnection();
            logic->emitFinished();
        });
        processor->setLogicFactory(std::move(factory));
        processor->setup("", "", false);
        QSignalSpy problem(processor, &TessalineProcessor::problemConnectionDevice);
        QSignalSpy changed(processor, &TessalineProcessor::currentCommandChanged);
        QSignalSpy doneOne(processor, &TessalineProcessor::currentCommandDone);
        processor->runCommands({batchFor("R0000001", 1)});
        QCOMPARE(problem.count(), 1);
        QCOMPARE(doneOne.count(), 1);
        // The first change carries index 0 for the batch, and the second carries the name from
        // emitNextCommand.
        QCOMPARE(changed.count(), 2); // the batch itself with index 0, then the inner command
        QCOMPARE(changed.at(0).at(0).toInt(), 0);
        QCOMPARE(changed.at(1).at(1).toString(), QString("DOWNLOADROUND"));
    }

    // Two commands write to the same file within one run. The expected bytes, each line ending in
    // CRLF, show that the second write appends instead of replacing.
    void getDeviceVersionAppends() {
        ProgramFolderFixture folder;
        const QString v = folder.file("v.txt");
        run(folder, {"GETDEVICEVERSION WITHDEVICE X TOFILE " + v, "GETDEVICEVERSION WITHDEVICE X TOFILE " + v}, {}, {});
        QCOMPARE(readBytes(v), QByteArray("010_0100\r\n010_0100\r\n"));
    }

    // A version file that another account of a folder open to all replaced
    // before the run: nothing is written through a link or a second name, a
    // named pipe holds nothing, and the ERROR names the path and its mend.
    void getDeviceVersionPlanted_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : support::PlantedPaths::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // The planted path must be left untouched, the run must not hang, and the single ERROR must
    // name both the path and how to remove it.
    void getDeviceVersionPlanted() {
        QFETCH(QString, kind);
        ProgramFolderFixture folder;
        const support::PlantedPaths planted;
        // Mode 01777 makes the folder writable by all with the sticky bit set, so entries there
        // may belong to another account.
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);
        const QString file = folder.file("v.txt");
        // plant returns an empty string on success; any text is the reason planting failed.
        QCOMPARE(planted.plant(kind, file), QString());
        const QByteArray before = planted.victimDigest();
        QElapsedTimer clock;
        clock.start();
        const Run r = run(folder, {"GETDEVICEVERSION WITHDEVICE X TOFILE " + file}, {}, {});
        // Opening a named pipe for writing can wait for a reader. The 5-second bound turns such a
        // wait into a failure.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(planted.victimDigest(), before);
        QCOMPARE(r.lines.size(), 2);
        // After withWho, the line must end in ": <who> removes it (rm '.../v.txt'))" or "removes
        // the link". An optional "-r " is allowed for kinds that need it. The line itself is
        // printed when the check fails.
        QVERIFY2(
            r.lines.at(1).startsWith("0001|ERROR|Unable to write the version file. (") &&
                r.lines.at(1).contains("/v.txt") &&
                support::withWho(r.lines.at(1))
                    .contains(QRegularExpression(": <who> removes (it|the link) \\(rm (-r )?'[^']*/v.txt'\\)\\)$")),
            qPrintable(r.lines.at(1)));
        QCOMPARE(r.done, 0);
    }

    // The parent directory "no" does not exist, so the write fails before any file is created.
    void getDeviceVersionUnwritable() {
        ProgramFolderFixture folder;
        const Run r = run(folder, {"GETDEVICEVERSION WITHDEVICE X TOFILE " + folder.file("no/such/v.txt")}, {}, {});
        QCOMPARE(r.lines.size(), 2);
        // The line names what stands in the way.
        QCOMPARE(r.lines.at(1), QString("0001|ERROR|Unable to write the version file. (%1: No such file or directory)")
                                    .arg(QDir(folder.path()).canonicalPath() + "/no"));
        QCOMPARE(r.error, 1);
        QCOMPARE(r.done, 0);
    }

    // The script of the first delivery, with no handheld and the program's own factory.
    void answersWithoutHandheld() {
        ProgramFolderFixture folder;
        QVERIFY(folder.write("script.txt", "FOO\nUPDATEDATEDEVICE\nDOWNLOADUSERS WITHDEVICE X FROMFILE f\n"
                                           "GETDEVICEVERSION WITHDEVICE X TOFILE v.txt\n"));
        // The default constructor uses the program's own factory and no devices.
        TessalineProcessor p;
        p.setup("", "", false);
        p.runCommands({}); // names the status file
        QFile script(folder.file("script.txt"));
        QVERIFY(script.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!script.atEnd())
            p.buildCommand(TessalineProcessor::tokenize(QString::fromLatin1(script.readLine()).chopped(1)), false);
        // The rows expect the built commands to run here, so an empty queue runs what buildCommand
        // collected. FOO fails without a number, which is why numbering starts at 0001 with
        // UPDATEDATEDEVICE. The relative v.txt is expected to land in the fixture folder.
        p.runCommands({});
        QCOMPARE(readBytes(folder.file("log.txt")), QByteArray("FOO|FAIL|Command not implemented\n"
                                                               ";0001|UPDATEDATEDEVICE\n"
                                                               "0001|READY|Unable to change android date\n"
                                                               ";0002|DOWNLOADUSERS WITHDEVICE X FROMFILE f\n"
                                                               "0002|ERROR|NOT SUPPORTED\n"
                                                               ";0003|GETDEVICEVERSION WITHDEVICE X TOFILE v.txt\n"
                                                               "0003|READY|No error\n"));
        QCOMPARE(readBytes(folder.file("v.txt")), QByteArray("010_0100\r\n"));
    }

    // The tools and diagnostic windows run commands from a thread of their own while
    // the processor stays in the main thread; the Logics' signals come from yet another.
    void runFromWorkerThread() {
        ProgramFolderFixture folder;
        auto* processor = new TessalineProcessor({wired("W0000001"), remote("R0000001")});
        m_processors.emplace_back(processor);
        auto factory = std::make_unique<FakeLogicFactory>();
        // close finishes from another thread, and closeSynchro after a 20 ms delay, so the two
        // sides end on different threads and at different times.
        factory->setBehaviour("close", fake::fromOtherThread(fake::finishNow()));
        factory->setBehaviour("closeSynchro", fake::finishAfter(20));
        factory->setBehaviour("batch", fake::batchSucceeds(5));
        processor->setLogicFactory(std::move(factory));
        processor->setup("", "", false);
        QSignalSpy finished(processor, &TessalineProcessor::finished);
        QSignalSpy done(processor, &TessalineProcessor::commandDone);
        // Built from empty parts, this command's start line is expected to be ";0001|" with
        // nothing after the bar.
        Command* close = processor->buildCommandAndGet("CLOSEDEVICE", "", "", {});
        QThread* worker = QThread::create([processor, close] {
            processor->runCommands({close, batchFor("W0000001", 2)});
        });
        worker->start();
        // QTRY_VERIFY processes main-thread events while it waits. The processor, living in the
        // main thread, can only handle what the worker and the logics send it while this loop
        // runs.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QCOMPARE(finished.count(), 1);
        QCOMPARE(done.count(), 2);
        // The close gives two READYs, one per side. The batch's two start lines again come before
        // its READY lines.
        QCOMPARE(statusLines(folder.file("log.txt")),
                 (QStringList{";0001|", "0001|READY|No error", "0001|READY|No error",
                              ";0002|REMOVEROUND WITHDEVICE W0000001 WITHROUND R1",
                              ";0003|REMOVEROUND WITHDEVICE W0000001 WITHROUND R2", "0002|READY|No error",
                              "0003|READY|No error"}));
    }

    // Many commands whose Logics end in every order and from every thread: the
    // numbering never skips, no line is torn or put before its start line, and
    // every command gets its READY line.
    void manyCommandsInRandomOrder() {
        ProgramFolderFixture folder;
        auto* processor = new TessalineProcessor({wired("W0000001"), remote("R0000001")});
        m_processors.emplace_back(processor);
        auto factory = std::make_unique<FakeLogicFactory>();
        auto randomEnd = [](FakeLogicBase* logic) {
            // Each logic ends immediately, after a 0–2 ms delay, or from another thread, chosen at
            // random per command.
            const int pick = int(QRandomGenerator::global()->bounded(3));
            if (pick == 0)
                fake::finishNow()(logic);
            else if (pick == 1)
                fake::finishAfter(int(QRandomGenerator::global()->bounded(3)))(logic);
            else
                fake::fromOtherThread(fake::finishNow())(logic);
        };
        factory->setBehaviour("close", randomEnd);
        factory->setBehaviour("closeSynchro", randomEnd);
        factory->setBehaviour("batch", fake::fromOtherThread(fake::batchSucceeds()));
        processor->setLogicFactory(std::move(factory));
        processor->setup("", "", false);
        QVector<Command*> queue;
        int expectedStarts = 0;
        // Indices 2, 5, …, 197 give 66 batches of two starts each, and the other 134 indices are
        // closes. That makes expectedStarts 134 + 132 = 266.
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 2) {
                queue << batchFor("W0000001", 2);
                expectedStarts += 2;
            } else {
                queue << processor->buildCommandAndGet("CLOSEDEVICE", "", "", {});
                expectedStarts += 1;
            }
        }
        QThread* worker = QThread::create([processor, queue] { processor->runCommands(queue); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
        delete worker;
        const QStringList lines = statusLines(folder.file("log.txt"));
        int number = 0;
        QSet<int> readied;
        // \d{4,} accepts numbers wider than four digits, since the numbering is not bounded to
        // 9999.
        const QRegularExpression start("^;(\\d{4,})\\|(.*)$");
        const QRegularExpression ready("^(\\d{4,})\\|READY\\|No error$");
        for (const QString& line : lines) {
            const auto s = start.match(line);
            if (s.hasMatch()) {
                // Each start line must carry exactly the next number, so any skip or repeat fails.
                QCOMPARE(s.captured(1).toInt(), number + 1);
                ++number;
                continue;
            }
            const auto r = ready.match(line);
            // Any other line must be a READY with no error, whose number has already started. This
            // rejects torn lines and READYs written ahead of their start line.
            QVERIFY2(r.hasMatch(), qPrintable(line));
            QVERIFY2(r.captured(1).toInt() <= number, qPrintable(line));
            readied.insert(r.captured(1).toInt());
        }
        QCOMPARE(number, expectedStarts);
        // Every started number must have at least one READY. Closes have two sides, so duplicates
        // are allowed in the set.
        for (int n = 1; n <= number; ++n)
            QVERIFY2(readied.contains(n), qPrintable(QString::number(n)));
    }
};

TS_TEST(ProcessorDispatchTest)
#include "tst_processor_dispatch.moc"
