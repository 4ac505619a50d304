// LISTROUND on a cabled handheld: the round list file's bytes, and the run with
// a recording engine.

#include "RecordingEngine.h"
#include "ScratchFilesystem.h"
#include "TransferFixture.h"

#include "ListRoundLogic.h"
#include "ProcessCommandsWithDeviceLogic.h"

#include "DemoRound.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "RemoveRound.h"
#include "UploadParameters.h"
#include "UploadRound.h"

#include <CoreEngine.h>
#include <StrConv.h>

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>

#include "TestRegistry.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Builds a Record with only `serial` and `appSerial` set. The listLines rows use it to show which
// of the two fills the list line's first column.
Record handheld(const QString& serial, const QString& appSerial) {
    Record r;
    r.serial = serial;
    r.appSerial = appSerial;
    return r;
}

// 2025-12-14 09:05 in Paris.
const long kDate = 1765699500;

// Resolves a name under the "engine" folder of TS_TEST_DATA_DIR, which is fixed at build time. The
// batch commands and the "holding" handheld read their round, tag, key and parameter files from
// there.
QString engineData(const QString& name) {
    return QStringLiteral(TS_TEST_DATA_DIR "/engine/") + name;
}

// A handheld database as the handheld application leaves it, made by the
// database library (a fresh one holds the demo round), then worked on by a
// round engine in `folder` when `work` is given.
QString makeHandheldDatabase(const QString& folder, const std::function<void(engine::CoreEngine&)>& work) {
    // Runs kestrel-init on `folder` and waits up to 60 seconds. A timeout or any nonzero exit code
    // returns a failure text, so callers treat a non-empty result as failure.
    QProcess init;
    init.start(QStringLiteral(TS_BIN_DIR "/kestrel-init"), {folder});
    if (!init.waitForFinished(60000) || init.exitCode() != 0)
        return "kestrel-init failed";
    // With no `work`, the freshly initialised database is used as it stands, still holding its
    // demo round.
    if (!work)
        return QString();
    QString failure;
    {
        // The engine lives in its own scope, so it is destroyed before the result is returned.
        // `work` therefore finishes all its changes to the folder's database before the caller
        // starts the handheld.
        engine::CoreEngine handheld(QFile::encodeName(folder).toStdString(), false);
        // `work` runs inside loadCore's callback. A std::exception thrown there becomes the
        // returned text instead of escaping into the test; other exception types are not caught
        // here.
        handheld.loadCore([&] {
            try {
                work(handheld);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        });
    }
    return failure;
}

} // namespace

class ListRoundTest : public QObject {
    Q_OBJECT

private:
    // Filled by runList's signal handlers. `error` stays -1 unless the error signal arrived.
    // `finished` is set only for the LISTROUND command. `lists` gets one entry per listComplete.
    struct Outcome {
        int error = -1;
        QString errorText;
        bool finished = false;
        QList<QStringList> lists;
    };

    // Builds a LISTROUND command from the arguments, runs ListRoundLogic over `records`, and waits
    // up to 20 seconds for either a finish or an error. It then deletes the logic and returns what
    // the signals reported.
    Outcome runList(const QList<Record>& records, const QString& device, const QString& file, int encoding,
                    bool interactive, std::shared_ptr<EngineScript> script) {
        ListRound command;
        command.name = "LISTROUND";
        command.device = device;
        command.file = file;
        command.encoding = encoding;
        command.interactive = interactive;
        Outcome outcome;
        // The handlers below capture the local `outcome` by reference. The logic is therefore
        // deleted before returning, so no late signal can write into a gone stack frame.
        auto* logic = new ListRoundLogic(command, records);
        // No script: the real round engine.
        if (script)
            logic->setEngineFactory([script](const std::string&) { return new RecordingEngine(script); });
        connect(logic, &ListRoundLogic::error, [&](int code, const QString& text) {
            outcome.error = code;
            outcome.errorText = text;
        });
        // A null command, or one with another name, leaves `finished` false, so the wait below
        // runs out instead of passing.
        connect(logic, &ListRoundLogic::finished, [&](Command* c) { outcome.finished = c && c->name == "LISTROUND"; });
        connect(logic, &ListRoundLogic::listComplete,
                [&](const QStringList& names, const QStringList& codes, bool) { outcome.lists << names + codes; });
        logic->run();
        // QTRY_VERIFY_WITH_TIMEOUT returns from the function it is written in when it fails.
        // Inside this immediately called lambda, a timeout still records the failure, but runList
        // goes on to delete the logic and return.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.finished || outcome.error >= 0, 20000); }();
        delete logic;
        return outcome;
    }

private slots:
    // The rows expect three columns. First, the last eight characters of appSerial when set,
    // otherwise of serial, padded to 16. Then the code padded to 8, or longer when the code is.
    // Then a twelve-digit stamp, or nothing when the date is 0.
    void listLines_data() {
        QTest::addColumn<Record>("record");
        QTest::addColumn<QString>("code");
        QTest::addColumn<long>("date");
        QTest::addColumn<QString>("line");
        QTest::newRow("serial, 6, dated")
            << handheld("R52N10ABCDEF", "") << "ABC123" << kDate << "10ABCDEF        ABC123  202512140905";
        QTest::newRow("serial, 6, no date")
            << handheld("R52N10ABCDEF", "") << "ABC123" << 0L << "10ABCDEF        ABC123  ";
        QTest::newRow("appSerial, 11, dated")
            << handheld("R52N10ABCDEF", "APP1") << "ROUND123456" << kDate << "APP1            ROUND123456202512140905";
        QTest::newRow("appSerial, 11, no date")
            << handheld("R52N10ABCDEF", "HH-000012345") << "ROUND123456" << 0L << "00012345        ROUND123456";
    }
    void listLines() {
        QFETCH(Record, record);
        QFETCH(QString, code);
        QFETCH(long, date);
        QFETCH(QString, line);
        QCOMPARE(ListRoundLogic::listLine(record, code, date), line);
    }

    void theListFileOfOneHandheld_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        // Both demo rounds, "DEMO#0" and the lower-case "demo#2", are absent from the expected
        // text. Only ABC123 and ROUND123456 are listed, dated and undated, each line ending in
        // CRLF, under the record's SIM0001 column.
        const QString text = "SIM0001         ABC123  202512140905\r\nSIM0001         ROUND123456\r\n";
        QTest::newRow("ANSI") << StrConv::ENCODING_ANSI << text.toLatin1();
        // The explicit length of 2 keeps both bytes. The byte-order mark FF FE starts the UTF-16LE
        // file.
        QByteArray utf16("\xFF\xFE", 2);
        for (QChar c : text)
            utf16.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
        QTest::newRow("UTF-16LE") << StrConv::ENCODING_UTF16LE << utf16;
    }
    void theListFileOfOneHandheld() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(4096));
        const Record record = f.start();
        // The list file already holds other text, so the comparison proves the list replaces it
        // whole rather than appending to it.
        TransferFixture::write(f.path("rounds.txt"), "old content to replace");
        auto s = std::make_shared<EngineScript>();
        // The script offers four rounds in mixed case, with and without a date. The expected bytes
        // above show which of them reach the file.
        s->rounds = {{"DEMO#0", kDate}, {"ABC123", kDate}, {"demo#2", 0}, {"ROUND123456", 0}};
        const Outcome outcome = runList({record}, "SIM0001", f.path("rounds.txt"), encoding, false, s);
        QCOMPARE(outcome.error, -1);
        QVERIFY(outcome.finished);
        QCOMPARE(TransferFixture::read(f.path("rounds.txt")), bytes);
    }

    void interactiveListsEveryRoundAndWritesNoFile() {
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(4096));
        const Record record = f.start();
        auto s = std::make_shared<EngineScript>();
        s->rounds = {{"DEMO#0", 0}, {"ABC123", kDate}};
        // Interactive mode with encoding 0. The list must come only through listComplete, and the
        // path given is checked never to be created.
        const Outcome outcome = runList({record}, "SIM0001", f.path("never.txt"), 0, true, s);
        QVERIFY(outcome.finished);
        // Unlike the file list, the interactive list keeps the demo round DEMO#0 alongside ABC123.
        QCOMPARE(outcome.lists, QList<QStringList>({{"DEMO#0 name", "ABC123 name", "DEMO#0", "ABC123"}}));
        QVERIFY(!QFile::exists(f.path("never.txt")));
    }

    void failures_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("refuseForward");
        QTest::addColumn<int>("error");
        // Codes: 1 when the list file is missing or its folder does not exist, 0 when no connected
        // handheld matches, and 2 when the port forward is refused. Lower-case "all_devices" is
        // treated as an unknown device, not as ALL_DEVICES.
        QTest::newRow("no list file") << "SIM0001"
                                      << "" << false << 1;
        QTest::newRow("list file in a missing folder") << "SIM0001"
                                                       << "no/such/folder/list.txt" << false << 1;
        QTest::newRow("unknown handheld") << "OTHER"
                                          << "list.txt" << false << 0;
        QTest::newRow("lower-case all devices") << "all_devices"
                                                << "list.txt" << false << 0;
        QTest::newRow("refused port forward") << "SIM0001"
                                              << "list.txt" << true << 2;
    }
    void failures() {
        QFETCH(QString, device);
        QFETCH(QString, file);
        QFETCH(bool, refuseForward);
        QFETCH(int, error);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(4096));
        // Every call matching "-s * forward *" is answered with the device-not-found text. This
        // makes the forward the failing step while the handheld itself is there.
        if (refuseForward)
            f.adb->addRule("-s * forward *", "error: device 'SIM0001' not found\nAndroid Debug Bridge version 1.0.41\n",
                           1);
        const Record record = f.start();
        auto s = std::make_shared<EngineScript>();
        const Outcome outcome = runList({record}, device, file, 0, false, s);
        QCOMPARE(outcome.error, error);
        // None of these cases finishes, and `s->engines` stays 0. Every check therefore fails
        // before any round engine is made.
        QVERIFY(!outcome.finished);
        QCOMPARE(s->engines, 0);
    }

    // A list that cannot be written names its cause and is not left behind empty;
    // a device or a named pipe at its place is neither opened nor replaced.
    void listsThatCannotBeWritten_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full filesystem") << "full" << int(StrConv::ENCODING_ANSI) << 3 << "No space left on device";
        // The byte-order mark of the empty list does not fit either.
        QTest::newRow("full filesystem, UTF-16LE")
            << "full" << int(StrConv::ENCODING_UTF16LE) << 1 << "No space left on device";
        QTest::newRow("device node") << "device" << int(StrConv::ENCODING_ANSI) << 1 << "it is not a regular file";
        QTest::newRow("named pipe") << "fifo" << int(StrConv::ENCODING_ANSI) << 1 << "it is not a regular file";
    }
    void listsThatCannotBeWritten() {
        QFETCH(QString, place);
        QFETCH(int, encoding);
        QFETCH(int, error);
        QFETCH(QString, reason);
        TransferFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.makeHandheldDatabase(4096));
        // `full` is set only for the "full" place. Whether it is null later picks which leftover
        // checks run.
        std::unique_ptr<support::FullFilesystem> full;
        QString target = f.path("rounds.txt");
        QString problem;
        if (place == "full") {
            full = std::make_unique<support::FullFilesystem>();
            // Each helper leaves a non-empty problem text when the machine cannot provide the
            // place. That text becomes a skip rather than a failure.
            problem = full->problem();
            target = full->path("rounds.txt");
        } else if (place == "device") {
            problem = support::makeFullDeviceNode(target);
        } else {
            problem = support::makeNamedPipe(target);
        }
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        // Taken before the run, so that comparing lastModified afterwards shows the device node or
        // pipe was neither written nor replaced.
        const QFileInfo before(target);
        const Record record = f.start();
        auto s = std::make_shared<EngineScript>();
        s->rounds = {{"ABC123", kDate}, {"ROUND123456", 0}};
        const Outcome outcome = runList({record}, "SIM0001", target, encoding, false, s);
        QVERIFY(!outcome.finished);
        QCOMPARE(outcome.error, error);
        // The message names the target path and the reason in the form "Unable to write the file
        // [path]: reason". The reason is the one from the row.
        QCOMPARE(outcome.errorText, QString("Unable to write the file [%1]: %2").arg(target, reason));
        if (full) {
            // On the full filesystem nothing may remain, not even an empty list file.
            QCOMPARE(full->leftovers(), QStringList());
        } else {
            const QFileInfo after(target);
            // The place must still exist and still not be a regular file, that is, the node or
            // pipe created above.
            QVERIFY(after.exists() && !after.isFile());
            QCOMPARE(after.lastModified(), before.lastModified());
        }
    }

    // The handheld's database arrives on a disk that fills meanwhile (its work
    // folder's, in the temporary folder): the list fails naming the disk, not as a
    // handheld that would not give its database, and the office's list file is
    // left empty.
    void aDiskFillingDuringTheDownloadIsNamed() {
        TransferFixture f;
        QVERIFY(f.valid());
        // The handheld database is made large here. Its copy then cannot fit on `room`, a
        // FullFilesystem made with 128 and false.
        QVERIFY(f.makeHandheldDatabase(512 * 1024));
        support::FullFilesystem room(128, false);
        if (!room.problem().isEmpty())
            QSKIP(qPrintable(room.problem()));
        // The program folder moves onto `room` too, so the work folder and the program folder
        // share the small disk.
        QVERIFY(f.useProgramFolder(room.folder()));
        // The temporary folder, as the machine's: sticky, open to all.
        QCOMPARE(::chmod(QFile::encodeName(room.folder()).constData(), 01777), 0);
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(room.folder()));
        // The scope guard puts TMPDIR back however the test leaves, including the early return of
        // a failed QCOMPARE.
        const auto restore = qScopeGuard([&temporary] { qputenv("TMPDIR", temporary); });
        const Record record = f.start();
        auto s = std::make_shared<EngineScript>();
        const Outcome outcome = runList({record}, "SIM0001", f.path("rounds.txt"), StrConv::ENCODING_ANSI, false, s);
        QVERIFY(!outcome.finished);
        // Error 2 with a message naming sorbenne.db, the temporary folder and the cause, all
        // inside the list's own failure text.
        QCOMPARE(outcome.error, 2);
        QCOMPARE(outcome.errorText,
                 "List database from device fail. (cannot write sorbenne.db in the temporary folder " + room.folder() +
                     ": No space left on device)");
        // No engine call was made: the failure came while the database was arriving, before any
        // engine work.
        QVERIFY(s->calls.isEmpty());
        QCOMPARE(TransferFixture::read(f.path("rounds.txt")), QByteArray());
    }

    // A batch works on the handheld's database with the round engine, then a
    // LISTROUND of the same run lists that handheld: whatever the batch did and
    // whatever rounds it left (none included), the list is read and written.
    void aListAfterEachBatchWord_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("batchError"); // empty: the batch ends well
        QTest::addColumn<QStringList>("listed");
        const QStringList none;
        const QStringList held{"R00002"};
        // `emptiedError` serves both the emptied and the fresh rows; `holdingError` serves the
        // holding row. An empty text means the batch must end without error.
        struct Word {
            const char* word;
            const char* emptiedError; // on a handheld without any round
            QStringList emptied;      // the list after it, from an emptied or a fresh handheld
            QStringList holding;      // the list after it, from a handheld holding R00002
            const char* holdingError;
        };
        const QList<Word> words{
            {"DOWNLOADROUND", "", {"R00001"}, {"R00001", "R00002"}, ""},
            {"UPLOADROUND", "", none, held, ""},
            {"REMOVEROUND ALL_ROUNDS", "", none, none, ""},
            {"REMOVEROUND R00002", "REMOVEROUND SIM0001 R00002", none, none, ""},
            {"DOWNLOADMARK", "", none, held, ""},
            {"DOWNLOADMESSAGE", "", none, held, ""},
            {"DOWNLOADAMRKEY", "", none, held, ""},
            {"DOWNLOADPARAMETERS", "", none, held, ""},
            {"UPLOADPARAMETERS", "", none, held, ""},
        };
        // Three rows per word, 27 in all. The fresh rows expect the same as the emptied ones,
        // because the batch's demo removal runs first.
        for (const Word& w : words) {
            QTest::addRow("emptied handheld, %s", w.word) << "emptied" << w.word << w.emptiedError << w.emptied;
            QTest::addRow("fresh handheld, %s", w.word) << "fresh" << w.word << w.emptiedError << w.emptied;
            QTest::addRow("handheld holding a round, %s", w.word) << "holding" << w.word << w.holdingError << w.holding;
        }
    }
    void aListAfterEachBatchWord() {
        QFETCH(QString, state);
        QFETCH(QString, word);
        QFETCH(QString, batchError);
        QFETCH(QStringList, listed);
        TransferFixture f;
        QVERIFY(f.valid());
        std::function<void(engine::CoreEngine&)> work;
        // "emptied" removes every round and "holding" loads R00002 from round_two.rtr. "fresh"
        // leaves `work` empty, so makeHandheldDatabase returns right after kestrel-init.
        if (state == "emptied")
            work = [](engine::CoreEngine& e) { e.removeAllRounds(); };
        else if (state == "holding")
            work = [](engine::CoreEngine& e) {
                e.loadRounds(engineData("round_two.rtr").toStdString(), StrConv::ENCODING_ANSI, L"R00002");
            };
        const QString made = makeHandheldDatabase(f.path("handheld"), work);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const Record record = f.start();

        // The batch as the processor builds it: the demo removal first.
        std::vector<std::unique_ptr<Command>> owned;
        // Sets the name, line and device key, and hands ownership to `owned`. `owned` deletes
        // every command when the test returns; batch.commands holds only raw pointers.
        auto add = [&](Command* c, const QString& name, const QString& line) {
            c->name = name;
            c->line = line;
            c->deviceKey = QStringLiteral("SIM0001");
            owned.emplace_back(c);
            return c;
        };
        auto* demo = static_cast<RemoveRound*>(add(new RemoveRound, "REMOVEROUND", "REMOVEROUND SIM0001 DEMO#"));
        // The removal's round comes from DemoRound::prefix(). The line text "DEMO#" is only what
        // the events and errors would show.
        demo->round = DemoRound::prefix();
        // The first word picks the command type. Anything after it, such as " R00002", is carried
        // into the line at the end.
        const QString name = word.section(' ', 0, 0);
        Command* command = nullptr;
        if (name == "DOWNLOADROUND") {
            auto* c = new DownloadRound;
            // Comma-separated assignments: each branch sets the file and round in one statement.
            c->file = engineData("round_two.rtr"), c->round = "R00001";
            command = c;
        } else if (name == "UPLOADROUND") {
            auto* c = new UploadRound;
            c->file = f.path("unloaded.rtr"), c->round = "ALL_ROUNDS";
            command = c;
        } else if (name == "REMOVEROUND") {
            auto* c = new RemoveRound;
            // Everything after the first space is the code: "ALL_ROUNDS" or "R00002".
            c->round = word.section(' ', 1);
            command = c;
        } else if (name == "DOWNLOADMARK") {
            auto* c = new DownloadMark;
            c->file = engineData("collect_point_tags.txt");
            command = c;
        } else if (name == "DOWNLOADMESSAGE") {
            auto* c = new DownloadMessage;
            c->file = engineData("meter_tags.txt");
            command = c;
        } else if (name == "DOWNLOADAMRKEY") {
            auto* c = new DownloadAMRKey;
            c->file = engineData("amr_keys.txt");
            command = c;
        } else if (name == "DOWNLOADPARAMETERS") {
            auto* c = new DownloadParameters;
            c->file = engineData("parameters.txt");
            command = c;
        } else {
            auto* c = new UploadParameters;
            c->file = f.path("parameters_out.txt");
            command = c;
        }
        // Inserts the device after the word. "REMOVEROUND R00002" becomes "REMOVEROUND SIM0001
        // R00002", which is the error text the failing row expects.
        add(command, name, name + " SIM0001" + word.mid(name.size()));
        ProcessCommandsWithDevice batch;
        batch.name = QStringLiteral("PROCESSCOMMANDSWITHDEVICE");
        batch.device = QStringLiteral("SIM0001");
        batch.commands = {demo, command};
        QString batchFailure;
        bool batchDone = false;
        {
            // The batch's logic is destroyed at the end of this scope, before the LISTROUND starts
            // on the same handheld.
            ProcessCommandsWithDeviceLogic logic(batch, {record});
            connect(&logic, &ProcessCommandsWithDeviceLogic::error,
                    [&](int, const QString& text) { batchFailure = text.isEmpty() ? "<empty>" : text; });
            connect(&logic, &ProcessCommandsWithDeviceLogic::finished, [&] { batchDone = true; });
            logic.run();
            QTRY_VERIFY_WITH_TIMEOUT(batchDone || !batchFailure.isEmpty(), 20000);
        }
        QCOMPARE(batchFailure, batchError);

        // Stale content in the list file must be replaced by the new list.
        TransferFixture::write(f.path("rounds.txt"), "yesterday's list\r\n");
        const Outcome outcome =
            runList({record}, "SIM0001", f.path("rounds.txt"), StrConv::ENCODING_ANSI, false, nullptr);
        QCOMPARE(outcome.errorText, QString());
        QVERIFY(outcome.finished);
        QStringList codes;
        // Each non-blank line's characters 16 to 23 are the code field. For example, "SIM0001
        // R00001  " gives "R00001". Codes longer than eight would be cut; the codes here have six
        // characters.
        for (const QByteArray& listLine : TransferFixture::read(f.path("rounds.txt")).split('\n'))
            if (!listLine.trimmed().isEmpty())
                codes << QString::fromLatin1(listLine.mid(16, 8)).trimmed();
        QCOMPARE(codes, listed);
    }

    // The tools window asks a handheld left without any round: it is told so, once.
    void anInteractiveListOfAHandheldWithoutRounds() {
        TransferFixture f;
        QVERIFY(f.valid());
        const QString made =
            makeHandheldDatabase(f.path("handheld"), [](engine::CoreEngine& e) { e.removeAllRounds(); });
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const Outcome outcome = runList({f.start()}, "SIM0001", f.path("never.txt"), 0, true, nullptr);
        QCOMPARE(outcome.errorText, QString());
        QVERIFY(outcome.finished);
        // A single empty list means the names and codes were both empty.
        QCOMPARE(outcome.lists, QList<QStringList>({QStringList()}));
    }

    void allDevicesWithoutHandheldEndsAtOnceWithAnEmptyFile() {
        TransferFixture f;
        QVERIFY(f.valid());
        TransferFixture::write(f.path("list.txt"), "old");
        auto s = std::make_shared<EngineScript>();
        // No records and ALL_DEVICES: the run finishes at once and empties the existing "old" list
        // file to zero bytes.
        const Outcome outcome = runList({}, "ALL_DEVICES", f.path("list.txt"), 0, false, s);
        QVERIFY(outcome.finished);
        QCOMPARE(TransferFixture::read(f.path("list.txt")), QByteArray());
    }
};

TS_TEST(ListRoundTest)
#include "tst_list_round.moc"
