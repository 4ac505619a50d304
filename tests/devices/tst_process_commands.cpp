// The wired command batch with a recording engine: what it asks of the engine
// per command, what it reports, and how a failure ends it.

#include "HandheldPhases.h"
#include "RecordingEngine.h"
#include "ScratchFilesystem.h"
#include "StillWrittenFile.h"
#include "TransferFixture.h"

#include "DownloadFileService.h"
#include "ProcessCommandsWithDeviceLogic.h"

#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "RemoveRound.h"
#include "UploadParameters.h"
#include "UploadRound.h"

#include <RunFolder.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include "TestRegistry.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Allocates a command with `new`; the caller owns it and must delete it. Every command made here
// is keyed to SIM0001.
template <typename T> T* command(const QString& name, const QString& line) {
    auto* c = new T;
    c->name = name;
    c->line = line;
    c->deviceKey = QStringLiteral("SIM0001");
    return c;
}

// Line "REMOVEROUND DEMO#" with round "DEMO#". engineCallsPerCommand shows it removes every round
// whose code starts with that text and raises no round event.
RemoveRound* demoRemoval() {
    auto* c = command<RemoveRound>("REMOVEROUND", "REMOVEROUND DEMO#");
    c->round = QStringLiteral("DEMO#");
    return c;
}

// `events` logs the batch's signals in the order they arrive. The other fields keep -1 and false
// until the error or finished signal comes.
struct Outcome {
    QStringList events;
    int errorCode = -1;
    QString errorText;
    bool finished = false;
};

// Appends to the database of the folder it works in, so that the handheld's copy
// shows whether the batch sent it back.
class TouchingEngine : public RecordingEngine {
public:
    TouchingEngine(std::shared_ptr<EngineScript> script, const std::string& workDir)
        : RecordingEngine(std::move(script)), m_database(QString::fromStdString(workDir) + "/sorbenne.db") {}
    void loadRounds(const std::string& file, int encoding, const std::wstring& code) override {
        // The base call runs first. If it throws, as when throwOn matches, nothing is appended, so
        // each "changed" marks one completed load. Two loads give "changedchanged".
        RecordingEngine::loadRounds(file, encoding, code);
        QFile db(m_database);
        // If the database cannot be opened, the append is skipped without a report.
        if (db.open(QIODevice::Append))
            db.write("changed");
    }

private:
    QString m_database;
};

// One DOWNLOADROUND of `file` per round code, the caller's to delete.
QList<Command*> loads(const QString& file, const QStringList& codes) {
    // Example: codes {"R1","R2"} give lines "DOWNLOADROUND SIM0001 R1" and "DOWNLOADROUND SIM0001
    // R2", both reading `file`.
    QList<Command*> commands;
    for (const QString& code : codes) {
        auto* d = command<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND SIM0001 " + code);
        d->file = file;
        d->round = code;
        commands << d;
    }
    return commands;
}

QStringList found(const QString& root, const QString& name) {
    QStringList paths;
    QDirIterator it(root, QStringList{name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(root.size() + 1);
    return paths;
}

} // namespace

class ProcessCommandsBatchTest : public QObject {
    Q_OBJECT

private:
    // Wires every batch signal into `events`, lets `prepare` swap the engine factory or clock
    // after the default is set and before run(), then waits up to 20 seconds. The wait sits in a
    // lambda so a timeout still reaches the delete.
    Outcome runBatch(const Record& record, const QList<Command*>& commands, std::shared_ptr<EngineScript> script,
                     const QString& key = QStringLiteral("SIM0001"),
                     const std::function<void(ProcessCommandsWithDeviceLogic&)>& prepare = {}) {
        ProcessCommandsWithDevice batch;
        batch.name = QStringLiteral("PROCESSCOMMANDSWITHDEVICE");
        batch.device = key;
        batch.commands = commands;
        Outcome outcome;
        auto* logic = new ProcessCommandsWithDeviceLogic(batch, {record});
        // The default factory makes a TouchingEngine in the work folder the logic names.
        logic->setEngineFactory([script](const std::string& workDir) { return new TouchingEngine(script, workDir); });
        connect(logic, &ProcessCommandsWithDeviceLogic::runNextCommand,
                [&](Command* c) { outcome.events << "start " + c->line; });
        connect(logic, &ProcessCommandsWithDeviceLogic::finishCommand,
                [&](Command* c) { outcome.events << "ready " + c->line; });
        connect(logic, &ProcessCommandsWithDeviceLogic::nextCommand,
                [&](int done, const QString& text) { outcome.events << QString("next %1 %2").arg(done).arg(text); });
        connect(logic, &ProcessCommandsWithDeviceLogic::sendCommandDownloadRound,
                [&](const QString& code) { outcome.events << "round+ " + (code.isNull() ? "<all>" : code); });
        connect(logic, &ProcessCommandsWithDeviceLogic::sendCommandUploadRound,
                [&](const QString& code) { outcome.events << "round> " + (code.isNull() ? "<all>" : code); });
        connect(logic, &ProcessCommandsWithDeviceLogic::sendCommandRemoveRound,
                [&](const QString& code) { outcome.events << "round- " + (code.isNull() ? "<all>" : code); });
        connect(logic, &ProcessCommandsWithDeviceLogic::error, [&](int code, const QString& text) {
            outcome.errorCode = code;
            outcome.errorText = text;
        });
        connect(logic, &ProcessCommandsWithDeviceLogic::finished, [&] { outcome.finished = true; });
        if (prepare)
            prepare(*logic);
        logic->run();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.finished || outcome.errorCode >= 0, 20000); }();
        delete logic;
        return outcome;
    }

    std::shared_ptr<EngineScript> script() {
        auto s = std::make_shared<EngineScript>();
        // Two demo rounds around the dated R1. The demo removal must take DEMO#0 and DEMO#1 and
        // keep R1.
        s->rounds = {{"DEMO#0", 0}, {"R1", 1765700000}, {"DEMO#1", 0}};
        return s;
    }

private slots:
    void engineCallsPerCommand_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("round");
        QTest::addColumn<QStringList>("rounds");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("labels");
        const QStringList none;
        // `calls` are the engine calls after the demo removal's; `labels` are the round events
        // between start and ready. Upper-case ALL_ROUNDS becomes one whole-database call, while
        // lower-case "all_rounds" is passed on as an ordinary code.
        QTest::newRow("DOWNLOADROUND all")
            << "DOWNLOADROUND"
            << "ALL_ROUNDS" << none << QStringList{"loadRounds(<read copy>,0,ALL_ROUNDS)"}
            << QStringList{"round+ <all>"};
        // With no single round and the list A, B, C, DOWNLOADROUND makes one loadRounds call and
        // one label per code, in list order.
        QTest::newRow("DOWNLOADROUND three")
            << "DOWNLOADROUND"
            << "" << QStringList{"A", "B", "C"}
            << QStringList{"loadRounds(<read copy>,0,A)", "loadRounds(<read copy>,0,B)", "loadRounds(<read copy>,0,C)"}
            << QStringList{"round+ A", "round+ B", "round+ C"};
        QTest::newRow("UPLOADROUND one") << "UPLOADROUND"
                                         << "R1" << none << QStringList{"downloadRoundToQuarnFile(<staged>,0,R1)"}
                                         << QStringList{"round> R1"};
        QTest::newRow("REMOVEROUND all") << "REMOVEROUND"
                                         << "ALL_ROUNDS" << none << QStringList{"removeAllRounds()"}
                                         << QStringList{"round- <all>"};
        QTest::newRow("REMOVEROUND lower-case all is a code")
            << "REMOVEROUND"
            << "all_rounds" << none << QStringList{"removeRoundByCode(all_rounds)"} << QStringList{"round- all_rounds"};
        // Each tag, key and parameter load is paired with an assert call. The AMR-key and
        // parameter loads are checked with assertMeterTag. None of these raises a round label.
        QTest::newRow("DOWNLOADMARK") << "DOWNLOADMARK"
                                      << "" << none
                                      << QStringList{"loadCollectPointTag(in.rtr,0)", "assertCollectPointTag()"}
                                      << none;
        QTest::newRow("DOWNLOADMESSAGE") << "DOWNLOADMESSAGE"
                                         << "" << none << QStringList{"loadMeterTag(in.rtr,0)", "assertMeterTag()"}
                                         << none;
        QTest::newRow("DOWNLOADAMRKEY") << "DOWNLOADAMRKEY"
                                        << "" << none << QStringList{"loadAMRKey(in.rtr,0)", "assertMeterTag()"}
                                        << none;
        QTest::newRow("DOWNLOADPARAMETERS")
            << "DOWNLOADPARAMETERS"
            << "" << none << QStringList{"loadParameters(in.rtr,0)", "assertMeterTag()"} << none;
        QTest::newRow("UPLOADPARAMETERS") << "UPLOADPARAMETERS"
                                          << "" << none << QStringList{"downloadParameterToFile(<staged>,0)"} << none;
    }
    void engineCallsPerCommand() {
        QFETCH(QString, word);
        QFETCH(QString, round);
        QFETCH(QStringList, rounds);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, labels);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        TransferFixture::write(f.path("in.rtr"), "round file");
        const Record record = f.start();
        // The line carries no round code. The final event therefore reads "next 1 <WORD> __
        // SIM0001".
        const QString line = word + " SIM0001";
        Command* c = nullptr;
        if (word == "DOWNLOADROUND") {
            auto* d = command<DownloadRound>(word, line);
            // The commands name "in.rtr" and "out.rtr" without a folder. The test reads and writes
            // those same files through f.path.
            d->file = "in.rtr", d->round = round, d->rounds = rounds;
            c = d;
        } else if (word == "UPLOADROUND") {
            auto* u = command<UploadRound>(word, line);
            u->file = "out.rtr", u->round = round, u->rounds = rounds;
            c = u;
        } else if (word == "REMOVEROUND") {
            auto* r = command<RemoveRound>(word, line);
            r->round = round, r->rounds = rounds;
            c = r;
        } else if (word == "DOWNLOADMARK") {
            auto* m = command<DownloadMark>(word, line);
            m->file = "in.rtr";
            c = m;
        } else if (word == "DOWNLOADMESSAGE") {
            auto* m = command<DownloadMessage>(word, line);
            m->file = "in.rtr";
            c = m;
        } else if (word == "DOWNLOADAMRKEY") {
            auto* m = command<DownloadAMRKey>(word, line);
            m->file = "in.rtr";
            c = m;
        } else if (word == "DOWNLOADPARAMETERS") {
            auto* m = command<DownloadParameters>(word, line);
            m->file = "in.rtr";
            c = m;
        } else {
            auto* m = command<UploadParameters>(word, line);
            m->file = "out.rtr";
            c = m;
        }
        std::unique_ptr<Command> demo(demoRemoval());
        std::unique_ptr<Command> owned(c);
        auto s = script();
        const Outcome outcome = runBatch(record, {demo.get(), c}, s);
        QVERIFY2(outcome.finished, qPrintable(outcome.errorText));
        // The unloads write into a staging file the writer holds open, which then
        // becomes the command's file whole; a round load reads the copy of the round
        // file the batch read, which has no name. Both reach the engine through
        // their descriptors.
        QStringList made = s->calls;
        // Order matters. First, descriptor paths of download* calls become "<staged>", so
        // "downloadRoundToQuarnFile(/proc/self/fd/12,0,R1)" turns into
        // "downloadRoundToQuarnFile(<staged>,0,R1)". Then any remaining descriptor argument, as in
        // loadRounds, becomes "<read copy>". Plain names such as in.rtr stay.
        made.replaceInStrings(QRegularExpression("^(download\\w*)\\(/proc/self/fd/\\d+,"), "\\1(<staged>,");
        made.replaceInStrings(QRegularExpression("\\(/proc/self/fd/\\d+,"), "(<read copy>,");
        // The demo removal comes first and removes every "DEMO#" round, silently.
        QCOMPARE(made, QStringList({"loadCore()", "getRoundsList()", "removeRoundByCode(DEMO#0)",
                                    "removeRoundByCode(DEMO#1)"}) +
                           calls);
        if (word == "UPLOADROUND")
            QCOMPARE(TransferFixture::read(f.path("out.rtr")), QByteArray("UNLOADED R1\r\n"));
        if (word == "UPLOADPARAMETERS")
            QCOMPARE(TransferFixture::read(f.path("out.rtr")), QByteArray("UNLOADED PARAMETERS\r\n"));
        // Example for the DOWNLOADROUND row with three codes: start, round+ A, round+ B, round+ C,
        // ready, then "next 1 DOWNLOADROUND __ SIM0001". The demo removal adds no event, so the
        // count is 1.
        const QStringList events =
            QStringList{"start " + line} + labels + QStringList{"ready " + line, "next 1 " + word + " __ SIM0001"};
        QCOMPARE(outcome.events, events);
    }

    void aFailureStopsTheBatchBeforeTheUpload_data() {
        QTest::addColumn<bool>("foreign");
        // The second row makes the script throw an exception that is not the engine's own. Both
        // rows must end the same way.
        QTest::newRow("engine exception") << false;
        QTest::newRow("any other exception") << true;
    }
    void aFailureStopsTheBatchBeforeTheUpload() {
        QFETCH(bool, foreign);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        // The handheld's database before the run. It must still be byte for byte the same after
        // the failure.
        const QByteArray before = TransferFixture::read(f.handheldDatabase());
        const Record record = f.start();
        const QList<Command*> commands = loads(f.path("in.rtr"), {"R1", "R2", "R3"});
        auto s = script();
        TransferFixture::write(f.path("in.rtr"), "round file");
        // "*" stands for any file argument, so the second load throws whatever descriptor it is
        // given.
        s->throwOn = "loadRounds(*,0,R2)";
        s->throwForeign = foreign;
        const Outcome outcome = runBatch(record, commands, s);
        // The logic is already deleted inside runBatch, so the commands can go now.
        qDeleteAll(commands);
        // Code 3 and the text "engine refused the file" for both kinds of exception.
        QCOMPARE(outcome.errorCode, 3);
        QCOMPARE(outcome.errorText, QString("engine refused the file"));
        QVERIFY(!outcome.finished);
        // The events stop at "round+ R2": the label comes before the engine call that throws, and
        // neither ready nor next follows it.
        QCOMPARE(outcome.events,
                 QStringList({"start DOWNLOADROUND SIM0001 R1", "round+ R1", "ready DOWNLOADROUND SIM0001 R1",
                              "next 1 DOWNLOADROUND __ SIM0001", "start DOWNLOADROUND SIM0001 R2", "round+ R2"}));
        // The first load changed the program folder's copy; the handheld never got it.
        QCOMPARE(TransferFixture::read(f.handheldDatabase()), before);
    }

    // The batch works on the database in a folder of this account alone: what is
    // written to the program folder's "sorbenne.db" meanwhile never reaches the
    // handheld. When the batch ends, well or not, that file gets the batch's copy,
    // and the work folder is gone.
    void theBatchWorksInAFolderOfItsOwn_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("a batch that ends well") << false;
        QTest::newRow("a batch whose second load fails") << true;
    }
    void theBatchWorksInAFolderOfItsOwn() {
        QFETCH(bool, fails);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const QByteArray before = TransferFixture::read(f.handheldDatabase());
        const Record record = f.start();
        TransferFixture::write(f.path("in.rtr"), "round file");
        const QList<Command*> commands = loads(f.path("in.rtr"), {"R1", "R2"});
        auto s = script();
        if (fails)
            s->throwOn = "loadRounds(*,0,R2)";
        QString workDir;
        mode_t workMode = 0;
        bool held = false;
        // Another writer of the program folder's database, while the engine works.
        s->beforeRoundRead = [] { TransferFixture::write(QDir::current().filePath("sorbenne.db"), "planted"); };
        const Outcome outcome = runBatch(record, commands, s, QStringLiteral("SIM0001"), [&](auto& logic) {
            // Records the work folder. The mode is kept only for a real folder, since lstat does
            // not follow links, and only one owned by this user. The mask 07777 makes 0700,
            // owner-only, the value expected.
            logic.setEngineFactory([s, &workDir, &workMode, &held](const std::string& dir) {
                workDir = QString::fromStdString(dir);
                struct stat seen {};
                if (::lstat(dir.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == ::geteuid())
                    workMode = seen.st_mode & 07777;
                // Held while the batch works in it: no other run's clean-up takes it.
                const int hold = ::open((dir + "/.held").c_str(), O_RDONLY | O_CLOEXEC);
                held = hold >= 0 && ::flock(hold, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
                       RunFolder::removeLeft(RunFolder::kWork).isEmpty() && QFileInfo::exists(workDir);
                // Closing the descriptor drops this probe's claim before the engine is made.
                if (hold >= 0)
                    ::close(hold);
                return new TouchingEngine(s, dir);
            });
        });
        qDeleteAll(commands);
        QCOMPARE(outcome.finished, !fails);
        // The work folder must be "tessaline-work-" plus six word characters, directly in the
        // temporary folder.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(QDir::tempPath()) + "/tessaline-work-\\w{6}$")
                     .match(workDir)
                     .hasMatch(),
                 qPrintable(workDir));
        QCOMPARE(workMode, mode_t(0700));
        QVERIFY(held);
        const QByteArray handheld = TransferFixture::read(f.handheldDatabase());
        // Failure: the handheld keeps `before`, because nothing was sent back. Success: both
        // loads' "changed" reached it.
        QCOMPARE(handheld, fails ? before : before + "changedchanged");
        QCOMPARE(TransferFixture::read(QDir::current().filePath("sorbenne.db")),
                 before + (fails ? "changed" : "changedchanged"));
        // The work folder is removed, and no "tmp" folder is left in the current folder.
        QVERIFY(!QFileInfo::exists(workDir));
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("tmp")));
    }

    void aDemoOnlyBatchSendsTheDatabaseBackSilently() {
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const Record record = f.start();
        std::unique_ptr<Command> demo(demoRemoval());
        auto* load = command<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND SIM0001");
        load->file = f.path("in.rtr");
        load->round = "ALL_ROUNDS";
        std::unique_ptr<Command> owned(load);
        TransferFixture::write(f.path("in.rtr"), "round file");
        auto s = script();
        const Outcome outcome = runBatch(record, {demo.get(), load}, s);
        QVERIFY(outcome.finished);
        // The load's change reached the handheld, and both copies are kept.
        QVERIFY(TransferFixture::read(f.handheldDatabase()).endsWith("changed"));
        // At least one dated database copy, and exactly one copy of the round file under its
        // import name.
        QVERIFY(found(f.path("backup/SIM0001"), "sorbenne.db").size() >= 1);
        QCOMPARE(found(f.path("backup/SIM0001"), "SIM0001_roundImport.rtr").size(), 1);
    }

    // Other accounts may write where the backup copies are kept. Whatever is done to
    // the round file's backup copy once it is made, the engine checks and loads the
    // bytes the batch read, the very bytes the backup copy was given.
    void theLoadReadsWhatWasReadNeverItsBackupCopy_data() {
        QTest::addColumn<bool>("renamedOver");
        QTest::newRow("backup copy written over in place") << false;
        QTest::newRow("another file renamed over the backup copy") << true;
    }
    void theLoadReadsWhatWasReadNeverItsBackupCopy() {
        QFETCH(bool, renamedOver);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const Record record = f.start();
        // Two distinct round files. The engine must read `office` even though the backup copy ends
        // up holding `other`.
        const QByteArray office = "0R1       OFFICE ROUND\r\n1G2000001 METER\r\n";
        const QByteArray other = "0R9       ANOTHER ROUND\r\n1P2000009 METER\r\n";
        TransferFixture::write(f.path("in.rtr"), office);
        QByteArray backedUp;
        auto s = script();
        // Runs before the engine reads the round. It finds the single backup copy, saves its
        // bytes, then replaces them: in place, or by renaming another file over the same name.
        // With no single copy it does nothing, and `backedUp` stays empty.
        s->beforeRoundRead = [&] {
            const QStringList kept = found(f.path("backup/SIM0001"), "SIM0001_roundImport.rtr");
            if (kept.size() != 1)
                return;
            const QString copy = f.path("backup/SIM0001/" + kept.first());
            backedUp = TransferFixture::read(copy);
            if (renamedOver) {
                TransferFixture::write(copy + ".other", other);
                // rename swaps the directory entry, so anything opening the backup by name
                // afterwards sees `other`.
                QCOMPARE(::rename(QFile::encodeName(copy + ".other").constData(), QFile::encodeName(copy).constData()),
                         0);
            } else {
                TransferFixture::write(copy, other);
            }
        };
        std::unique_ptr<Command> demo(demoRemoval());
        auto* load = command<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND SIM0001");
        load->file = f.path("in.rtr");
        load->round = "ALL_ROUNDS";
        std::unique_ptr<Command> owned(load);
        const Outcome outcome = runBatch(record, {demo.get(), load}, s);
        QVERIFY2(outcome.finished, qPrintable(outcome.errorText));
        QCOMPARE(backedUp, office);
        // `roundsRead` holds the bytes the engine loaded. Equal to `office`, it proves the load
        // used the batch's own copy, not the backup path.
        QCOMPARE(s->roundsRead, QList<QByteArray>{office});
    }

    // A round file the office is still writing is loaded by no copy: when it changed
    // under every one of the backup's copies, the command fails naming it, even when
    // the writer then pauses; nothing is loaded, the handheld keeps its database and
    // the backup keeps no part of the file.
    void aRoundFileStillBeingWrittenIsNotLoaded_data() {
        QTest::addColumn<int>("until");
        QTest::newRow("written through every copy") << int(support::StillWrittenFile::Destroyed);
        QTest::newRow("at rest once the backup's copy gave up") << int(support::StillWrittenFile::FirstReaderCloses);
    }
    void aRoundFileStillBeingWrittenIsNotLoaded() {
        QFETCH(int, until);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const QByteArray before = TransferFixture::read(f.handheldDatabase());
        const Record record = f.start();
        QByteArray round;
        // 2000 lines of 17 bytes each (3 + 6 + 6 + 2), 34000 bytes in all. i runs from 100000 to
        // 101999, so every number has six digits.
        for (int i = 0; i < 2000; ++i)
            round += "1G2" + QByteArray::number(100000 + i) + " METER\r\n";
        TransferFixture::write(f.path("in.rtr"), round);
        // The office version swaps "G2" for "H2", so every rewrite changes bytes without changing
        // the file's length. `until` picks when StillWrittenFile stops rewriting.
        support::StillWrittenFile office(f.path("in.rtr"), QByteArray(round).replace("G2", "H2"),
                                         support::StillWrittenFile::Until(until));
        if (!office.problem.isEmpty())
            QSKIP(qPrintable(office.problem));
        std::unique_ptr<Command> demo(demoRemoval());
        auto* load = command<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND SIM0001");
        load->file = f.path("in.rtr");
        load->round = "ALL_ROUNDS";
        std::unique_ptr<Command> owned(load);
        auto s = script();
        const Outcome outcome = runBatch(record, {demo.get(), load}, s);
        QVERIFY(!outcome.finished);
        QCOMPARE(outcome.errorCode, 3);
        // The batch gives up after three copies that each changed while being copied, and the
        // message names the file and the count.
        QCOMPARE(outcome.errorText, "Cannot read file " + f.path("in.rtr") +
                                        ": it changed while it was copied, 3 times: it is still being written");
        // Only the start event: the failure comes before the load's round label.
        QCOMPARE(outcome.events, QStringList{"start DOWNLOADROUND SIM0001"});
        QVERIFY2(s->calls.filter("loadRounds").isEmpty(), qPrintable(s->calls.join(", ")));
        QCOMPARE(TransferFixture::read(f.handheldDatabase()), before);
        // No copy of the round file, whole or partial, is kept in the backup.
        QCOMPARE(found(f.path("backup/SIM0001"), "SIM0001_roundImport.rtr"), QStringList());
    }

    // The download's dated copy is the batch's copy; when the download kept none
    // because a copy of that minute was already there, the batch makes one, in a
    // folder of its own: an existing backup is never written into.
    void oneBackupCopyPerBatch_data() {
        QTest::addColumn<QString>("taken"); // a backup folder already there
        QTest::addColumn<QString>("expected");
        // Backups go under "<day>/<hhmmss>/sorbenne.db" at the clock's time. An earlier folder of
        // the same minute but another second does not move the copy; one of the same second sends
        // it to a "_1" folder beside it.
        QTest::newRow("the download keeps the copy") << QString() << "20261214/101503/sorbenne.db";
        QTest::newRow("a copy of the download's minute was there") << "101500"
                                                                   << "20261214/101503/sorbenne.db";
        QTest::newRow("a copy of the download's second was there") << "101503"
                                                                   << "20261214/101503_1/sorbenne.db";
    }
    void oneBackupCopyPerBatch() {
        QFETCH(QString, taken);
        QFETCH(QString, expected);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const QByteArray handheld = TransferFixture::read(f.handheldDatabase());
        const Record record = f.start();
        // The fixed clock is passed by pointer through setClock. It stays alive for the whole
        // test, beyond the run.
        const FixedClock downloadTime(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3)));
        const QString earlier = "backup/SIM0001/20261214/" + taken;
        if (!taken.isEmpty()) {
            QVERIFY(QDir().mkpath(f.path(earlier)));
            TransferFixture::write(f.path(earlier + "/sorbenne.db"), "an earlier database");
        }
        std::unique_ptr<Command> demo(demoRemoval());
        const Outcome outcome = runBatch(record, {demo.get()}, script(), QStringLiteral("SIM0001"),
                                         [&](ProcessCommandsWithDeviceLogic& l) { l.setClock(&downloadTime); });
        QVERIFY(outcome.finished);
        QStringList copies = found(f.path("backup/SIM0001"), "sorbenne.db");
        if (!taken.isEmpty()) {
            // removeOne both checks that the earlier copy is still listed and drops it. The
            // remaining list must then be exactly the batch's one copy.
            QVERIFY(copies.removeOne("20261214/" + taken + "/sorbenne.db"));
            QCOMPARE(TransferFixture::read(f.path(earlier + "/sorbenne.db")), QByteArray("an earlier database"));
        }
        QCOMPARE(copies, QStringList{expected});
        // The backup holds the handheld's database as it came down. With no load, TouchingEngine
        // appended nothing.
        QCOMPARE(TransferFixture::read(f.path("backup/SIM0001/" + expected)), handheld);
    }

    // An unload whose file cannot be written fails with the reason and leaves
    // nothing behind: no empty file, no staging file, and whatever stood there
    // that is not a regular file untouched. The handheld keeps its database.
    void unloadsThatCannotBeWritten_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        // Four places for each of the two unload words, eight rows.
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
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(32 * 1024));
        const QByteArray handheld = TransferFixture::read(f.handheldDatabase());
        std::unique_ptr<support::FullFilesystem> full;
        QString target = f.path("out.rtr");
        if (place == "full") {
            full = std::make_unique<support::FullFilesystem>();
            if (!full->problem().isEmpty())
                QSKIP(qPrintable(full->problem()));
            target = full->path("out.rtr");
        } else if (place == "device") {
            const QString problem = support::makeFullDeviceNode(target);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (place == "fifo") {
            const QString problem = support::makeNamedPipe(target);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else {
            // The "folder" place is a directory at the target; its expected reason is "it is a
            // folder".
            QVERIFY(QDir().mkdir(target));
        }
        struct stat before {};
        // Only the full-filesystem target does not exist beforehand. lstat does not follow links,
        // so the later comparison of mode and inode shows the same object stands there, neither
        // replaced nor re-created.
        const bool existed = ::lstat(QFile::encodeName(target).constData(), &before) == 0;
        const Record record = f.start();
        std::unique_ptr<Command> demo(demoRemoval());
        std::unique_ptr<Command> unload;
        if (word == "UPLOADROUND") {
            auto* u = command<UploadRound>(word, word + " SIM0001");
            u->file = target;
            u->round = "R1";
            unload.reset(u);
        } else {
            auto* u = command<UploadParameters>(word, word + " SIM0001");
            u->file = target;
            unload.reset(u);
        }
        const Outcome outcome = runBatch(record, {demo.get(), unload.get()}, script());
        QVERIFY(!outcome.finished);
        // Unload write failures carry code 3. The message is in the same form the list uses.
        QCOMPARE(outcome.errorCode, 3);
        QCOMPARE(outcome.errorText, QString("Unable to write the file [%1]: %2").arg(target, reason));
        QCOMPARE(TransferFixture::read(f.handheldDatabase()), handheld);
        if (full)
            QCOMPARE(full->leftovers(), QStringList());
        if (existed) {
            struct stat after {};
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &after), 0);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_ino, before.st_ino);
        }
    }

    void noMatchingHandheldFailsBeforeAnyCommand() {
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(1024));
        const Record record = f.start();
        std::unique_ptr<Command> demo(demoRemoval());
        auto s = script();
        // The batch is keyed to OTHER123 while the connected record is SIM0001.
        const Outcome outcome = runBatch(record, {demo.get()}, s, QStringLiteral("OTHER123"));
        QCOMPARE(outcome.errorCode, 0);
        QCOMPARE(outcome.errorText, QString("Device is not connected."));
        // No command started and no engine call was made: the device check comes first.
        QVERIFY(outcome.events.isEmpty());
        QVERIFY(s->calls.isEmpty());
    }

    // The database's copy on a disk that fills during the download (the work
    // folder's, in the temporary folder; the program folder's too, or not): the
    // batch fails before any command, and the status and the log name the
    // temporary folder, where the room is missing, and the cause.
    void aDiskFillingDuringTheDownloadIsNamed_data() {
        QTest::addColumn<bool>("programFolderThere");
        QTest::newRow("the program folder on the full disk too") << true;
        QTest::newRow("the temporary folder alone on the full disk") << false;
    }
    void aDiskFillingDuringTheDownloadIsNamed() {
        QFETCH(bool, programFolderThere);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(512 * 1024));
        support::FullFilesystem room(128, false);
        if (!room.problem().isEmpty())
            QSKIP(qPrintable(room.problem()));
        if (programFolderThere)
            QVERIFY(f.useProgramFolder(room.folder()));
        // The temporary folder, as the machine's: sticky, open to all.
        QCOMPARE(::chmod(QFile::encodeName(room.folder()).constData(), 01777), 0);
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(room.folder()));
        const auto restore = qScopeGuard([&temporary] { qputenv("TMPDIR", temporary); });
        const Record record = f.start();
        std::unique_ptr<Command> demo(demoRemoval());
        auto s = script();
        const Outcome outcome = runBatch(record, {demo.get()}, s);
        // Error 2, with "Unable to save the device database on this computer." and the cause in
        // parentheses. The LISTROUND variant starts with its own failure text instead.
        QCOMPARE(outcome.errorCode, 2);
        QCOMPARE(outcome.errorText, "Unable to save the device database on this computer. (cannot write sorbenne.db "
                                    "in the temporary folder " +
                                        room.folder() + ": No space left on device)");
        QVERIFY(s->calls.isEmpty());
        const QByteArray log = TransferFixture::read(f.path("tessaline.log"));
        // The log names the same cause, sentence-cased, and must not fall back to "Unknown error".
        QVERIFY2(log.contains("Cannot write sorbenne.db in the temporary folder " + QFile::encodeName(room.folder()) +
                              ": No space left on device"),
                 log.constData());
        QVERIFY(!log.contains("Unknown error"));
        // When the program folder was moved onto `room`, only its "platform-tools" entry remains;
        // otherwise nothing remains.
        QCOMPARE(room.leftovers(), programFolderThere ? QStringList{"platform-tools"} : QStringList());
    }

    void aRefusedPortForwardEndsTheBatch() {
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(1024));
        f.adb->addRule("-s * forward *", "error: device 'SIM0001' not found\nAndroid Debug Bridge version 1.0.41\n", 1);
        const Record record = f.start();
        std::unique_ptr<Command> demo(demoRemoval());
        auto s = script();
        const Outcome outcome = runBatch(record, {demo.get()}, s);
        // A refused forward gives code 1 and "Download database from device fail.", with no engine
        // call.
        QCOMPARE(outcome.errorCode, 1);
        QCOMPARE(outcome.errorText, QString("Download database from device fail."));
        QVERIFY(s->calls.isEmpty());
    }

    // The run stopped while the batch works: the batch gives up while the handheld
    // still holds its own database, and reports nothing more; once the database is
    // on its way back it ends on the handheld's answer, which the status lines tell.
    void aStopGivesUpUntilTheDatabaseGoesBack_data() {
        // The phase column holds a BatchPhase, or -1 for a batch that has ended. `seenThrough` is
        // what stopWhereSafe is expected to return.
        QTest::addColumn<int>("phase"); // a BatchPhase, or -1: the batch has ended
        QTest::addColumn<bool>("seenThrough");
        QTest::newRow("during the download") << int(support::BatchPhase::Download) << false;
        QTest::newRow("upload announced, not accepted") << int(support::BatchPhase::Announced) << false;
        QTest::newRow("database sent, not yet confirmed") << int(support::BatchPhase::Sent) << true;
        QTest::newRow("database confirmed") << -1 << true;
    }
    void aStopGivesUpUntilTheDatabaseGoesBack() {
        QFETCH(int, phase);
        QFETCH(bool, seenThrough);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(256 * 1024));
        const QByteArray before = TransferFixture::read(f.handheldDatabase());
        support::PhaseWatch watch(*f.simulator);
        // The simulator is held at the chosen phase, so the stop arrives while the batch is
        // exactly there.
        if (phase >= 0)
            support::holdAt(*f.simulator, support::BatchPhase(phase), 500);
        const Record record = f.start();
        TransferFixture::write(f.path("in.rtr"), "round file");
        auto* load = command<DownloadRound>("DOWNLOADROUND", "DOWNLOADROUND SIM0001");
        load->file = f.path("in.rtr");
        load->round = "ALL_ROUNDS";
        std::unique_ptr<Command> owned(load);
        // No name and no demo removal here: the batch holds just the load, built by hand so the
        // stop can be sent mid-run.
        ProcessCommandsWithDevice batch;
        batch.device = QStringLiteral("SIM0001");
        batch.commands = {load};
        auto* logic = new ProcessCommandsWithDeviceLogic(batch, {record});
        auto s = script();
        logic->setEngineFactory([s](const std::string& workDir) { return new TouchingEngine(s, workDir); });
        bool finished = false;
        int errorCode = -1;
        connect(logic, &ProcessCommandsWithDeviceLogic::finished, [&finished] { finished = true; });
        // The handler takes only the code; Qt drops the text argument.
        connect(logic, &ProcessCommandsWithDeviceLogic::error, [&errorCode](int code) { errorCode = code; });
        logic->run();
        if (phase >= 0)
            QTRY_VERIFY_WITH_TIMEOUT(watch.reached(support::BatchPhase(phase)), 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);

        // It returns false while the handheld still holds its own database (download, or upload
        // announced), and true once the database was sent or the batch had ended.
        QCOMPARE(logic->stopWhereSafe(), seenThrough);
        if (seenThrough) {
            // Seen through: the batch must end with finished, and the handheld must get the load's
            // "changed".
            QTRY_VERIFY_WITH_TIMEOUT(finished || errorCode >= 0, 20000);
            QVERIFY(finished);
            delete logic;
            QVERIFY(TransferFixture::read(f.handheldDatabase()).endsWith("changed"));
            return;
        }
        // Given up: the Logic goes, and with it its link and its half-received file.
        QSignalSpy closed(f.simulator.get(), &HandheldSimulator::clientClosed);
        delete logic;
        QVERIFY(closed.wait(10000));
        QVERIFY(!finished);
        QCOMPARE(errorCode, -1);
        // Given up: neither finished nor error was reported, and the handheld keeps `before`.
        QCOMPARE(TransferFixture::read(f.handheldDatabase()), before);
        // No file named "sorbenne.db" plus at least one more character, hidden ones included, is
        // left in the current folder.
        QCOMPARE(QDir::current().entryList({"sorbenne.db?*"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

TS_TEST(ProcessCommandsBatchTest)
#include "tst_process_commands.moc"
