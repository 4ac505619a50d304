/*
 * Checks how a script's commands are grouped per handheld key into PROCESSCOMMANDSWITHDEVICE
 * batches, and in what order the processor then announces and runs them. The same data rows drive
 * two paths: grouping() builds and runs them through TessalineProcessor with a fake Logic factory,
 * and batcherAlone() passes commands made by ScriptGrammar straight to
 * CommandBatcher::groupPerHandheld. In every expected batch a REMOVEROUND of the DEMO# round for
 * that batch's key comes first. The last two tests cover a REMOVEROUND with no key run at top
 * level, and a failing batch that ends the run.
 */
#include "CommandBatcher.h"
#include "ProcessCommandsWithDevice.h"
#include "ScriptGrammar.h"
#include "ProcessorTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

using namespace support;

class ProcessorBatchingTest : public QObject {
    Q_OBJECT

private slots:
    void grouping_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("announced"); // top-level commands, in run order
        QTest::addColumn<QStringList>("batches");   // inner lines of each batch, in run order

        // This is the inner line that every batch for K0000001 starts with.
        const QString demoK = "REMOVEROUND WITHDEVICE K0000001 WITHROUND DEMO#";
        QTest::newRow("no keyed command") << QStringList{"CLOSEDEVICE", "LISTDEVICE TOFILE d"}
                                          << QStringList{"CLOSEDEVICE", "LISTDEVICE"} << QStringList();
        // LISTDEVICE and CLOSEDEVICE keep their places, and the K0000001 batch takes the place of
        // UPLOADROUND, its last member, so it runs third.
        QTest::newRow("batch stands where its last member stood")
            << QStringList{"LISTDEVICE TOFILE d", "DOWNLOADROUND WITHDEVICE K0000001 FROMFILE r", "CLOSEDEVICE",
                           "UPLOADROUND WITHDEVICE K0000001 TOFILE u"}
            << QStringList{"LISTDEVICE", "CLOSEDEVICE", "PROCESSCOMMANDSWITHDEVICE"}
            << QStringList{demoK + " | DOWNLOADROUND WITHDEVICE K0000001 FROMFILE r | "
                                   "UPLOADROUND WITHDEVICE K0000001 TOFILE u"};
        // A's last member is at index 2 and B's at index 3, so batch A runs before batch B. Within
        // each batch, members keep their script order.
        QTest::newRow("A B A B")
            << QStringList{"DOWNLOADMARK WITHDEVICE A0000001 FROMFILE a1",
                           "DOWNLOADMARK WITHDEVICE B0000001 FROMFILE b1",
                           "DOWNLOADMARK WITHDEVICE A0000001 FROMFILE a2",
                           "DOWNLOADMARK WITHDEVICE B0000001 FROMFILE b2"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE", "PROCESSCOMMANDSWITHDEVICE"}
            << QStringList{"REMOVEROUND WITHDEVICE A0000001 WITHROUND DEMO# | DOWNLOADMARK WITHDEVICE A0000001 "
                           "FROMFILE a1 | DOWNLOADMARK WITHDEVICE A0000001 FROMFILE a2",
                           "REMOVEROUND WITHDEVICE B0000001 WITHROUND DEMO# | DOWNLOADMARK WITHDEVICE B0000001 "
                           "FROMFILE b1 | DOWNLOADMARK WITHDEVICE B0000001 FROMFILE b2"};
        // B's last member is at index 2 and A's at index 3, so batch B now runs first.
        QTest::newRow("A B B A")
            << QStringList{"DOWNLOADMARK WITHDEVICE A0000001 FROMFILE a1",
                           "DOWNLOADMARK WITHDEVICE B0000001 FROMFILE b1",
                           "DOWNLOADMARK WITHDEVICE B0000001 FROMFILE b2",
                           "DOWNLOADMARK WITHDEVICE A0000001 FROMFILE a2"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE", "PROCESSCOMMANDSWITHDEVICE"}
            << QStringList{"REMOVEROUND WITHDEVICE B0000001 WITHROUND DEMO# | DOWNLOADMARK WITHDEVICE B0000001 "
                           "FROMFILE b1 | DOWNLOADMARK WITHDEVICE B0000001 FROMFILE b2",
                           "REMOVEROUND WITHDEVICE A0000001 WITHROUND DEMO# | DOWNLOADMARK WITHDEVICE A0000001 "
                           "FROMFILE a1 | DOWNLOADMARK WITHDEVICE A0000001 FROMFILE a2"};
        // XYK0000001 and K0000001 end in the same eight characters and fall into one batch. The
        // REMOVEROUND line takes the key of the first member.
        QTest::newRow("same last 8, first key names the batch")
            << QStringList{"DOWNLOADMARK WITHDEVICE XYK0000001 FROMFILE a",
                           "DOWNLOADMARK WITHDEVICE K0000001 FROMFILE b"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE"}
            << QStringList{"REMOVEROUND WITHDEVICE XYK0000001 WITHROUND DEMO# | DOWNLOADMARK WITHDEVICE XYK0000001 "
                           "FROMFILE a | DOWNLOADMARK WITHDEVICE K0000001 FROMFILE b"};
        // Keys that differ only in letter case share one batch, and each member keeps its own
        // spelling.
        QTest::newRow("case only") << QStringList{"DOWNLOADMARK WITHDEVICE K0000001 FROMFILE a",
                                                  "DOWNLOADMARK WITHDEVICE k0000001 FROMFILE b"}
                                   << QStringList{"PROCESSCOMMANDSWITHDEVICE"}
                                   << QStringList{demoK + " | DOWNLOADMARK WITHDEVICE K0000001 FROMFILE a | "
                                                          "DOWNLOADMARK WITHDEVICE k0000001 FROMFILE b"};
        // A REMOVEROUND with no WITHROUND is followed by an UPDATEDEVICE announced after its
        // batch.
        QTest::newRow("all rounds removed: update") << QStringList{"REMOVEROUND WITHDEVICE K0000001"}
                                                    << QStringList{"PROCESSCOMMANDSWITHDEVICE", "UPDATEDEVICE"}
                                                    << QStringList{demoK + " | REMOVEROUND WITHDEVICE K0000001"};
        QTest::newRow("one round removed: update")
            << QStringList{"REMOVEROUND WITHDEVICE K0000001 WITHROUND R1"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE", "UPDATEDEVICE"}
            << QStringList{demoK + " | REMOVEROUND WITHDEVICE K0000001 WITHROUND R1"};
        // Removing exactly DEMO# adds no UPDATEDEVICE, while the lower-case demo# row below does,
        // so that comparison is case-sensitive.
        QTest::newRow("DEMO# removed: no update")
            << QStringList{"REMOVEROUND WITHDEVICE K0000001 WITHROUND DEMO#"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE"}
            << QStringList{demoK + " | REMOVEROUND WITHDEVICE K0000001 WITHROUND DEMO#"};
        QTest::newRow("demo# in lower case: update")
            << QStringList{"REMOVEROUND WITHDEVICE K0000001 WITHROUND demo#"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE", "UPDATEDEVICE"}
            << QStringList{demoK + " | REMOVEROUND WITHDEVICE K0000001 WITHROUND demo#"};
        // Each batch that removes a round gets its own UPDATEDEVICE right after it.
        QTest::newRow("two batches with updates")
            << QStringList{"REMOVEROUND WITHDEVICE A0000001", "REMOVEROUND WITHDEVICE B0000001 WITHROUND R2"}
            << QStringList{"PROCESSCOMMANDSWITHDEVICE", "UPDATEDEVICE", "PROCESSCOMMANDSWITHDEVICE", "UPDATEDEVICE"}
            << QStringList{"REMOVEROUND WITHDEVICE A0000001 WITHROUND DEMO# | REMOVEROUND WITHDEVICE A0000001",
                           "REMOVEROUND WITHDEVICE B0000001 WITHROUND DEMO# | REMOVEROUND WITHDEVICE B0000001 "
                           "WITHROUND R2"};
        // Commands without WITHDEVICE are grouped under ALL_DEVICES, and that batch stands where
        // DOWNLOADAMRKEY, the last member, stood.
        QTest::newRow("all devices is a key like any other")
            << QStringList{"DOWNLOADMARK FROMFILE m", "CLOSEDEVICE", "DOWNLOADAMRKEY FROMFILE k"}
            << QStringList{"CLOSEDEVICE", "PROCESSCOMMANDSWITHDEVICE"}
            << QStringList{"REMOVEROUND WITHDEVICE ALL_DEVICES WITHROUND DEMO# | DOWNLOADMARK FROMFILE m | "
                           "DOWNLOADAMRKEY FROMFILE k"};
    }
    void grouping() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, announced);
        QFETCH(QStringList, batches);
        ProgramFolderFixture folder;
        // Every key used in the rows is wired, so each batch has a handheld to run against.
        TessalineProcessor p({wired("K0000001"), wired("A0000001"), wired("B0000001"), wired("XYK0000001")});
        auto factory = std::make_unique<FakeLogicFactory>();
        // Batch Logic finishes at once, so the run goes on to the next command and the created
        // batches can be read afterwards.
        factory->setBehaviour("batch", fake::finishNow());
        FakeLogicFactory* raw = factory.get();
        p.setLogicFactory(std::move(factory));
        p.setup("", "", false);
        for (const QString& line : script)
            p.buildCommand(TessalineProcessor::tokenize(line), false);
        // The spy is attached only after the commands are built, so it records only what
        // runCommands announces.
        QSignalSpy changed(&p, &TessalineProcessor::currentCommandChanged);
        p.runCommands({});
        QStringList names;
        for (const auto& args : changed) {
            // Every announcement is checked to carry 0 as its first argument.
            QCOMPARE(args.at(0).toInt(), 0);
            names << args.at(1).toString();
        }
        QCOMPARE(names, announced);
        QStringList inner;
        for (const CreatedLogic& c : raw->created())
            if (c.kind == "batch")
                inner << c.inner.join(" | ");
        QCOMPARE(inner, batches);
        // This flushes the deferred deletions posted during the run while the processor and the
        // folder fixture still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The same grouping by the batcher alone: no processor, no thread, no Logic.
    void batcherAlone_data() { grouping_data(); }
    void batcherAlone() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, announced);
        QFETCH(QStringList, batches);
        QVector<Command*> commands;
        for (const QString& line : script)
            commands.append(ScriptGrammar::build(ScriptGrammar::tokenize(line), 0).command);
        // The vector is regrouped in place, and the loop below then reads the resulting command
        // list from it.
        CommandBatcher::groupPerHandheld(commands);
        QStringList names;
        QStringList inner;
        for (Command* command : qAsConst(commands)) {
            names << command->name;
            if (command->name == "PROCESSCOMMANDSWITHDEVICE") {
                QStringList lines;
                for (const Command* member : static_cast<ProcessCommandsWithDevice*>(command)->commands)
                    lines << member->line;
                inner << lines.join(" | ");
                // The batch members are deleted here before the batch itself, so nothing built by
                // ScriptGrammar is left behind.
                qDeleteAll(static_cast<ProcessCommandsWithDevice*>(command)->commands);
            }
            delete command;
        }
        QCOMPARE(names, announced);
        QCOMPARE(inner, batches);
    }

    void topLevelRemovalIsSkipped() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        QSignalSpy changed(&p, &TessalineProcessor::currentCommandChanged);
        // A REMOVEROUND built with no device has an empty deviceKey, so it runs on its own instead
        // of inside a batch.
        Command* removal = p.buildCommandAndGet("REMOVEROUND", "", "", {});
        QVERIFY(removal->deviceKey.isEmpty());
        p.runCommands({removal});
        // It is announced once, writes no status line, and only the process log records the
        // removal.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).toString(), QString("REMOVEROUND"));
        QVERIFY(statusLines(folder.file("log.txt")).isEmpty());
        QVERIFY(readBytes(folder.file("logs/tessaline.log")).contains("Removing Demo Round"));
    }

    void failedBatchEndsTheRun() {
        ProgramFolderFixture folder;
        TessalineProcessor p({wired("K0000001")});
        auto factory = std::make_unique<FakeLogicFactory>();
        // The factory makes every batch fail with the error text that the status file is expected
        // to show.
        factory->setBehaviour("batch", fake::batchFails(3, "Command fail.", false));
        p.setLogicFactory(std::move(factory));
        p.setup("", "", false);
        for (const char* line : {"DOWNLOADMARK WITHDEVICE K0000001 FROMFILE m", "UPDATEDATEDEVICE", "CLOSEDEVICE"})
            p.buildCommand(TessalineProcessor::tokenize(line), false);
        QSignalSpy finished(&p, &TessalineProcessor::finished);
        p.runCommands({});
        // The batch stands where its member stood: first, so the other two never run.
        QCOMPARE(statusLines(folder.file("log.txt")),
                 (QStringList{";0001|DOWNLOADMARK WITHDEVICE K0000001 FROMFILE m", "0001|ERROR|Command fail."}));
        // The run still finishes exactly once, and no commands are left queued.
        QCOMPARE(finished.count(), 1);
        QVERIFY(p.commands().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TS_TEST(ProcessorBatchingTest)
#include "tst_processor_batching.moc"
