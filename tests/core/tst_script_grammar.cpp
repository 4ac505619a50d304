/*
 * Checks how script lines become commands. tokenize splits a line into words, and
 * ScriptGrammar::build turns those words into one Command subclass or a "WORD|FAIL|reason" status
 * line. TessalineProcessor wraps both: it queues built commands, writes refusals into the status
 * file, and gathers device keys and whether LISTDEVICE was seen. buildCommandAndGet builds one
 * command from its parts without queueing it. Because the command classes keep different fields,
 * the helpers here pick a class from the command's name and cast to it, so one comparison string
 * can cover every command.
 */
#include "CloseDevice.h"
#include "DownloadAMRKey.h"
#include "DownloadMark.h"
#include "DownloadMessage.h"
#include "DownloadParameters.h"
#include "DownloadRound.h"
#include "DownloadUsers.h"
#include "GetDeviceVersion.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "RemoveRound.h"
#include "UpdateDateDevice.h"
#include "UpdateDevice.h"
#include "UploadParameters.h"
#include "UploadRound.h"
#include "ScriptGrammar.h"
#include "ProcessorTestSupport.h"

#include <StrConv.h>

#include <QtTest>

#include "TestRegistry.h"

using namespace support;

namespace {
// "device|file|round" of any command, "-" for a field its class lacks.
QString fields(const Command* c) {
    // Returns "device|file|round", choosing the class from the command's name, so the cast is only
    // right while name matches the object's class. The round column adds "+" and the rounds joined
    // by commas when the list is not empty. For example, an empty round with rounds {R1, R2} gives
    // "+R1,R2". A name not listed gives "?", which matches no expected row.
    const QString n = c->name;
    auto join = [](const QString& d, const QString& f, const QString& r) { return d + "|" + f + "|" + r; };
    if (n == "CLOSEDEVICE")
        return join(static_cast<const CloseDevice*>(c)->device, "-", "-");
    if (n == "LISTDEVICE")
        return join("-", static_cast<const ListDevice*>(c)->file, "-");
    if (n == "UPDATEDATEDEVICE")
        return join(static_cast<const UpdateDateDevice*>(c)->device, "-", "-");
    if (n == "UPDATEDEVICE")
        return join(static_cast<const UpdateDevice*>(c)->device, "-", "-");
    if (n == "DOWNLOADROUND") {
        auto* d = static_cast<const DownloadRound*>(c);
        return join(d->device, d->file, d->round + (d->rounds.isEmpty() ? "" : "+" + d->rounds.join(",")));
    }
    if (n == "UPLOADROUND") {
        auto* d = static_cast<const UploadRound*>(c);
        return join(d->device, d->file, d->round + (d->rounds.isEmpty() ? "" : "+" + d->rounds.join(",")));
    }
    if (n == "REMOVEROUND") {
        auto* d = static_cast<const RemoveRound*>(c);
        return join(d->device, "-", d->round + (d->rounds.isEmpty() ? "" : "+" + d->rounds.join(",")));
    }
    if (n == "DOWNLOADMARK")
        return join(static_cast<const DownloadMark*>(c)->device, static_cast<const DownloadMark*>(c)->file, "-");
    if (n == "DOWNLOADMESSAGE")
        return join(static_cast<const DownloadMessage*>(c)->device, static_cast<const DownloadMessage*>(c)->file, "-");
    if (n == "DOWNLOADAMRKEY")
        return join(static_cast<const DownloadAMRKey*>(c)->device, static_cast<const DownloadAMRKey*>(c)->file, "-");
    if (n == "DOWNLOADPARAMETERS")
        return join(static_cast<const DownloadParameters*>(c)->device, static_cast<const DownloadParameters*>(c)->file,
                    "-");
    if (n == "UPLOADPARAMETERS")
        return join(static_cast<const UploadParameters*>(c)->device, static_cast<const UploadParameters*>(c)->file,
                    "-");
    if (n == "DOWNLOADUSERS")
        return join(static_cast<const DownloadUsers*>(c)->device, static_cast<const DownloadUsers*>(c)->file, "-");
    if (n == "GETDEVICEVERSION")
        return join(static_cast<const GetDeviceVersion*>(c)->device, static_cast<const GetDeviceVersion*>(c)->file,
                    "-");
    if (n == "LISTROUND") {
        auto* l = static_cast<const ListRound*>(c);
        // LISTROUND has no round, so its third column shows whether it was built interactive:
        // "interactive" if so, "-" otherwise.
        return join(l->device, l->file, l->interactive ? "interactive" : "-");
    }
    return "?";
}

// Only these four classes carry an encoding; every other name gives -1.
int encodingOf(const Command* c) {
    const QString n = c->name;
    if (n == "LISTDEVICE")
        return static_cast<const ListDevice*>(c)->encoding;
    if (n == "DOWNLOADROUND")
        return static_cast<const DownloadRound*>(c)->encoding;
    if (n == "LISTROUND")
        return static_cast<const ListRound*>(c)->encoding;
    if (n == "DOWNLOADMARK")
        return static_cast<const DownloadMark*>(c)->encoding;
    return -1;
}
} // namespace

class ScriptGrammarTest : public QObject {
    Q_OBJECT

private slots:
    // Only a semicolon in the very first column makes a comment; after blanks it becomes part of a
    // word. Quotes group blanks into one token, and "" gives an empty token. An unclosed quote
    // runs to the end of the line, and quotes split text glued to them, so a"b c"d gives three
    // tokens.
    void tokenize_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("comment") << ";LISTDEVICE TOFILE x" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blanks only") << " \t  " << QStringList();
        QTest::newRow("blank then semicolon") << "  ;LISTDEVICE" << QStringList{";LISTDEVICE"};
        QTest::newRow("runs of white space") << "A  B\tC " << QStringList{"A", "B", "C"};
        QTest::newRow("quoted path") << "X FROMFILE \"C:/my files/a.txt\""
                                     << QStringList{"X", "FROMFILE", "C:/my files/a.txt"};
        QTest::newRow("empty quotes") << "\"\"" << QStringList{""};
        QTest::newRow("unclosed quote") << "A \"b c" << QStringList{"A", "b c"};
        QTest::newRow("glued pieces") << "a\"b c\"d" << QStringList{"a", "b c", "d"};
    }
    void tokenize() {
        QFETCH(QString, line);
        QFETCH(QStringList, tokens);
        QCOMPARE(TessalineProcessor::tokenize(line), tokens);
    }

    // An empty name means build returns no command. The status column is the fail line build
    // reports, empty when a command is built or the line is a comment.
    void buildCommand_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");   // empty when nothing is queued
        QTest::addColumn<QString>("fields"); // device|file|round
        QTest::addColumn<QString>("deviceKey");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("status"); // the status line written, if any

        // Words match in any case and the name comes back upper-cased, while the stored command
        // line keeps the text as written.
        QTest::newRow("lower case words") << "downloadround withdevice AB12 fromfile r.txt withround R1"
                                          << "DOWNLOADROUND"
                                          << "AB12|r.txt|R1"
                                          << "AB12"
                                          << "downloadround withdevice AB12 fromfile r.txt withround R1"
                                          << "";
        // Without WITHROUND the round becomes ALL_ROUNDS.
        QTest::newRow("download all rounds") << "DOWNLOADROUND WITHDEVICE AB12 FROMFILE r.txt"
                                             << "DOWNLOADROUND"
                                             << "AB12|r.txt|ALL_ROUNDS"
                                             << "AB12"
                                             << "DOWNLOADROUND WITHDEVICE AB12 FROMFILE r.txt"
                                             << "";
        // With one extra token DOWNLOADROUND keeps R1, while UPLOADROUND with the same count (the
        // row below) gives ALL_ROUNDS: the token count is judged per command.
        QTest::newRow("download 8 tokens keeps round") << "DOWNLOADROUND WITHDEVICE AB12 FROMFILE r.txt WITHROUND R1 X"
                                                       << "DOWNLOADROUND"
                                                       << "AB12|r.txt|R1"
                                                       << "AB12"
                                                       << "DOWNLOADROUND WITHDEVICE AB12 FROMFILE r.txt WITHROUND R1 X"
                                                       << "";
        QTest::newRow("upload 7 tokens") << "UPLOADROUND WITHDEVICE AB12 TOFILE u.txt WITHROUND R1"
                                         << "UPLOADROUND"
                                         << "AB12|u.txt|R1"
                                         << "AB12"
                                         << "UPLOADROUND WITHDEVICE AB12 TOFILE u.txt WITHROUND R1"
                                         << "";
        QTest::newRow("upload 8 tokens all rounds") << "UPLOADROUND WITHDEVICE AB12 TOFILE u.txt WITHROUND R1 X"
                                                    << "UPLOADROUND"
                                                    << "AB12|u.txt|ALL_ROUNDS"
                                                    << "AB12"
                                                    << "UPLOADROUND WITHDEVICE AB12 TOFILE u.txt WITHROUND R1 X"
                                                    << "";
        // The quoted file name arrives as one token, and the stored command line shows it without
        // its quotes.
        QTest::newRow("quoted file") << "DOWNLOADMARK WITHDEVICE AB12 FROMFILE \"my marks.txt\""
                                     << "DOWNLOADMARK"
                                     << "AB12|my marks.txt|-"
                                     << "AB12"
                                     << "DOWNLOADMARK WITHDEVICE AB12 FROMFILE my marks.txt"
                                     << "";
        // Without WITHDEVICE both the device and the device key are ALL_DEVICES.
        QTest::newRow("mark for all") << "DOWNLOADMARK FROMFILE m.txt"
                                      << "DOWNLOADMARK"
                                      << "ALL_DEVICES|m.txt|-"
                                      << "ALL_DEVICES"
                                      << "DOWNLOADMARK FROMFILE m.txt"
                                      << "";
        // Six tokens pick the short form, which reads the file from the third token. Here that is
        // AB12, and the device stays ALL_DEVICES.
        QTest::newRow("mark 6 tokens short form") << "DOWNLOADMARK WITHDEVICE AB12 FROMFILE m.txt X"
                                                  << "DOWNLOADMARK"
                                                  << "ALL_DEVICES|AB12|-"
                                                  << "ALL_DEVICES"
                                                  << "DOWNLOADMARK WITHDEVICE AB12 FROMFILE m.txt X"
                                                  << "";
        QTest::newRow("message") << "DOWNLOADMESSAGE WITHDEVICE AB12 FROMFILE g.txt"
                                 << "DOWNLOADMESSAGE"
                                 << "AB12|g.txt|-"
                                 << "AB12"
                                 << "DOWNLOADMESSAGE WITHDEVICE AB12 FROMFILE g.txt"
                                 << "";
        QTest::newRow("amr key for all") << "DOWNLOADAMRKEY FROMFILE k.txt"
                                         << "DOWNLOADAMRKEY"
                                         << "ALL_DEVICES|k.txt|-"
                                         << "ALL_DEVICES"
                                         << "DOWNLOADAMRKEY FROMFILE k.txt"
                                         << "";
        // LISTROUND leaves the device key empty even when a device is named. So do LISTDEVICE,
        // CLOSEDEVICE, UPDATEDATEDEVICE, GETDEVICEVERSION and DOWNLOADUSERS in the rows below;
        // only the download, upload and removal commands set it.
        QTest::newRow("listround full") << "LISTROUND WITHDEVICE AB12 TOFILE l.txt"
                                        << "LISTROUND"
                                        << "AB12|l.txt|-"
                                        << ""
                                        << "LISTROUND WITHDEVICE AB12 TOFILE l.txt"
                                        << "";
        QTest::newRow("listround short") << "LISTROUND TOFILE l.txt"
                                         << "LISTROUND"
                                         << "ALL_DEVICES|l.txt|-"
                                         << ""
                                         << "LISTROUND TOFILE l.txt"
                                         << "";
        QTest::newRow("listdevice") << "LISTDEVICE TOFILE d.txt"
                                    << "LISTDEVICE"
                                    << "-|d.txt|-"
                                    << ""
                                    << "LISTDEVICE TOFILE d.txt"
                                    << "";
        // LISTDEVICE with no TOFILE is still built, with an empty file rather than a refusal.
        QTest::newRow("listdevice alone") << "LISTDEVICE"
                                          << "LISTDEVICE"
                                          << "-||-"
                                          << ""
                                          << "LISTDEVICE"
                                          << "";
        QTest::newRow("close alone") << "CLOSEDEVICE"
                                     << "CLOSEDEVICE"
                                     << "ALL_DEVICES|-|-"
                                     << ""
                                     << "CLOSEDEVICE"
                                     << "";
        // An unknown keyword after CLOSEDEVICE is passed over and the device stays ALL_DEVICES.
        // The next row shows WITHDEVICE is matched in any case, and the one after that shows a
        // missing value gives an empty device rather than ALL_DEVICES.
        QTest::newRow("close other keyword") << "CLOSEDEVICE FOR AB12"
                                             << "CLOSEDEVICE"
                                             << "ALL_DEVICES|-|-"
                                             << ""
                                             << "CLOSEDEVICE FOR AB12"
                                             << "";
        QTest::newRow("close with device") << "CLOSEDEVICE withDevice AB12"
                                           << "CLOSEDEVICE"
                                           << "AB12|-|-"
                                           << ""
                                           << "CLOSEDEVICE withDevice AB12"
                                           << "";
        QTest::newRow("close missing value") << "CLOSEDEVICE WITHDEVICE"
                                             << "CLOSEDEVICE"
                                             << "|-|-"
                                             << ""
                                             << "CLOSEDEVICE WITHDEVICE"
                                             << "";
        QTest::newRow("date alone") << "UPDATEDATEDEVICE"
                                    << "UPDATEDATEDEVICE"
                                    << "ALL_DEVICES|-|-"
                                    << ""
                                    << "UPDATEDATEDEVICE"
                                    << "";
        // As with CLOSEDEVICE, a WITHDEVICE with nothing after it yields an empty device.
        QTest::newRow("date one more") << "UPDATEDATEDEVICE WITHDEVICE"
                                       << "UPDATEDATEDEVICE"
                                       << "|-|-"
                                       << ""
                                       << "UPDATEDATEDEVICE WITHDEVICE"
                                       << "";
        QTest::newRow("parameters down") << "DOWNLOADPARAMETERS WITHDEVICE AB12 FROMFILE p.txt"
                                         << "DOWNLOADPARAMETERS"
                                         << "AB12|p.txt|-"
                                         << "AB12"
                                         << "DOWNLOADPARAMETERS WITHDEVICE AB12 FROMFILE p.txt"
                                         << "";
        QTest::newRow("parameters up") << "UPLOADPARAMETERS WITHDEVICE AB12 TOFILE p.txt"
                                       << "UPLOADPARAMETERS"
                                       << "AB12|p.txt|-"
                                       << "AB12"
                                       << "UPLOADPARAMETERS WITHDEVICE AB12 TOFILE p.txt"
                                       << "";
        QTest::newRow("version keyless") << "GETDEVICEVERSION WITHDEVICE X TOFILE v.txt"
                                         << "GETDEVICEVERSION"
                                         << "X|v.txt|-"
                                         << ""
                                         << "GETDEVICEVERSION WITHDEVICE X TOFILE v.txt"
                                         << "";
        QTest::newRow("users keyless") << "DOWNLOADUSERS WITHDEVICE X FROMFILE f"
                                       << "DOWNLOADUSERS"
                                       << "X|f|-"
                                       << ""
                                       << "DOWNLOADUSERS WITHDEVICE X FROMFILE f"
                                       << "";
        // A keyword with no value after it leaves that field empty; the round still defaults to
        // ALL_ROUNDS.
        QTest::newRow("missing keyword value") << "DOWNLOADROUND WITHDEVICE AB12 FROMFILE"
                                               << "DOWNLOADROUND"
                                               << "AB12||ALL_ROUNDS"
                                               << "AB12"
                                               << "DOWNLOADROUND WITHDEVICE AB12 FROMFILE"
                                               << "";
        // Keywords must match whole tokens: XWITHDEVICE is not WITHDEVICE, so the device and key
        // are empty, not AB12 or ALL_DEVICES.
        QTest::newRow("keyword only contained") << "DOWNLOADROUND XWITHDEVICE AB12 FROMFILE r.txt"
                                                << "DOWNLOADROUND"
                                                << "|r.txt|ALL_ROUNDS"
                                                << ""
                                                << "DOWNLOADROUND XWITHDEVICE AB12 FROMFILE r.txt"
                                                << "";
        // The removal forms: only the full ones are built.
        QTest::newRow("remove 2 tokens") << "REMOVEROUND WITHDEVICE"
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "REMOVEROUND|FAIL|Invalid number of arguments";
        // REMOVEROUND is built only from 3 tokens (all rounds) or 5 tokens (one round); 2, 4 and 6
        // tokens give "Invalid number of arguments".
        QTest::newRow("remove 3 tokens") << "REMOVEROUND WITHDEVICE AB12"
                                         << "REMOVEROUND"
                                         << "AB12|-|ALL_ROUNDS"
                                         << "AB12"
                                         << "REMOVEROUND WITHDEVICE AB12"
                                         << "";
        QTest::newRow("remove 4 tokens") << "REMOVEROUND WITHDEVICE AB12 WITHROUND"
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "REMOVEROUND|FAIL|Invalid number of arguments";
        QTest::newRow("remove 5 tokens") << "removeround WITHDEVICE AB12 WITHROUND R1"
                                         << "REMOVEROUND"
                                         << "AB12|-|R1"
                                         << "AB12"
                                         << "removeround WITHDEVICE AB12 WITHROUND R1"
                                         << "";
        QTest::newRow("remove 6 tokens") << "REMOVEROUND WITHDEVICE AB12 WITHROUND R1 X"
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "REMOVEROUND|FAIL|Invalid number of arguments";
        // Unknown commands give a status line of the first token upper-cased, FAIL and the reason;
        // the rest of the line is dropped.
        QTest::newRow("unknown word") << "foo bar"
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "FOO|FAIL|Command not implemented";
        // UPDATEDEVICE is refused from a script even though buildCommandAndGet builds it (the
        // "update" row further down).
        QTest::newRow("updatedevice refused") << "UPDATEDEVICE WITHDEVICE AB12"
                                              << ""
                                              << ""
                                              << ""
                                              << ""
                                              << "UPDATEDEVICE|FAIL|Command not implemented";
        QTest::newRow("batch word refused") << "PROCESSCOMMANDSWITHDEVICE"
                                            << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "PROCESSCOMMANDSWITHDEVICE|FAIL|Command not implemented";
        // Because the semicolon follows a blank, this is no comment: ";x" is taken as an unknown
        // command and upper-cased to ";X".
        QTest::newRow("blank then semicolon") << " ;x"
                                              << ""
                                              << ""
                                              << ""
                                              << ""
                                              << ";X|FAIL|Command not implemented";
        // An empty first token leaves the name field of the status line empty.
        QTest::newRow("two quotes only") << "\"\""
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "|FAIL|Command not implemented";
        // A comment gives neither a command nor a status line.
        QTest::newRow("comment") << ";DOWNLOADMARK FROMFILE m.txt"
                                 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    }
    void buildCommand() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, fields);
        QFETCH(QString, deviceKey);
        QFETCH(QString, commandLine);
        QFETCH(QString, status);
        // The grammar alone, without a processor.
        const ScriptGrammar::Built built = ScriptGrammar::build(ScriptGrammar::tokenize(line), 0);
        std::unique_ptr<Command> command(built.command);
        if (name.isEmpty()) {
            QVERIFY(!command);
        } else {
            QVERIFY(command);
            QCOMPARE(command->name, name);
            QCOMPARE(::fields(command.get()), fields);
            QCOMPARE(command->deviceKey, deviceKey);
            QCOMPARE(command->line, commandLine);
        }
        // The fail line is checked in every row, so a built command must also report no failure.
        QCOMPARE(built.failLine, status);
    }

    // The processor writes the grammar's refusals into the status file and queues the rest.
    void buildCommandThroughTheProcessor() {
        // The status file read below is log.txt in the fixture folder, which is also the default
        // deploy path.
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        p.runCommands({});
        // Only the DOWNLOADMARK line is queued; the other two leave their fail lines in log.txt in
        // the order they were built.
        for (const char* line : {"FOO BAR", "REMOVEROUND WITHDEVICE", "DOWNLOADMARK WITHDEVICE AB12 FROMFILE m"})
            p.buildCommand(TessalineProcessor::tokenize(line), false);
        QCOMPARE(p.commands().size(), 1);
        QCOMPARE(statusLines(folder.file("log.txt")),
                 (QStringList{"FOO|FAIL|Command not implemented", "REMOVEROUND|FAIL|Invalid number of arguments"}));
    }

    // The keys come out in first-seen order, one per spelling: AB12 appears four times but once in
    // the list, ab12 is kept apart, and ALL_DEVICES comes last. No empty key appears, though
    // LISTDEVICE and LISTROUND are built without a device key.
    void deviceKeysAndListDeviceFlag() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        for (const char* line :
             {"DOWNLOADMARK WITHDEVICE AB12 FROMFILE m", "LISTDEVICE TOFILE d", "REMOVEROUND WITHDEVICE AB12",
              "UPLOADROUND WITHDEVICE ab12 TOFILE u", "LISTROUND TOFILE l", "DOWNLOADROUND WITHDEVICE AB12 FROMFILE r"})
            p.buildCommand(TessalineProcessor::tokenize(line), false);
        QCOMPARE(p.deviceKeys(), (QVector<QString>{"AB12", "ab12", "ALL_DEVICES"}));
        QVERIFY(p.listDeviceSeen());
        // With true as the second argument, the command goes to the front of the queue; the count
        // of 7 is the six earlier commands plus this one.
        p.buildCommand(TessalineProcessor::tokenize("CLOSEDEVICE"), true);
        QCOMPARE(p.commands().first()->name, QString("CLOSEDEVICE"));
        QCOMPARE(p.commands().size(), 7);
    }

    // Each row gives the parts passed to buildCommandAndGet. In the expected fields "@" stands for
    // the fixture folder's path plus "/", and an empty name means nothing is built. The word
    // matches in any case. Passed rounds leave the round empty, hence "+R1,R2". CLOSEDEVICE
    // ignores the device it is given, LISTROUND is built interactive with an empty file, and
    // LISTDEVICE is not built.
    void buildCommandAndGet_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("rounds");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("deviceKey");
        QTest::newRow("download all") << "downloadround"
                                      << "AB12" << QStringList() << "DOWNLOADROUND"
                                      << "AB12|@f.txt|ALL_ROUNDS"
                                      << "AB12";
        QTest::newRow("download some") << "DOWNLOADROUND"
                                       << "AB12" << QStringList{"R1", "R2"} << "DOWNLOADROUND"
                                       << "AB12|@f.txt|+R1,R2"
                                       << "AB12";
        QTest::newRow("remove") << "REMOVEROUND"
                                << "AB12" << QStringList{"R1"} << "REMOVEROUND"
                                << "AB12|-|+R1"
                                << "AB12";
        QTest::newRow("close ignores device") << "closedevice"
                                              << "AB12" << QStringList() << "CLOSEDEVICE"
                                              << "ALL_DEVICES|-|-"
                                              << "";
        QTest::newRow("message") << "DOWNLOADMESSAGE"
                                 << "AB12" << QStringList() << "DOWNLOADMESSAGE"
                                 << "AB12|@f.txt|-"
                                 << "AB12";
        QTest::newRow("listround") << "LISTROUND"
                                   << "AB12" << QStringList() << "LISTROUND"
                                   << "AB12||interactive"
                                   << "";
        QTest::newRow("update") << "UPDATEDEVICE"
                                << "AB12" << QStringList() << "UPDATEDEVICE"
                                << "AB12|-|-"
                                << "";
        QTest::newRow("listdevice not built") << "LISTDEVICE"
                                              << "AB12" << QStringList() << ""
                                              << ""
                                              << "";
    }
    void buildCommandAndGet() {
        QFETCH(QString, word);
        QFETCH(QString, device);
        QFETCH(QStringList, rounds);
        QFETCH(QString, name);
        QFETCH(QString, fields);
        QFETCH(QString, deviceKey);
        ProgramFolderFixture folder;
        TessalineProcessor p;
        const QString file = folder.file("f.txt");
        // The command is returned to the caller, who owns it, and is not put in the processor's
        // queue.
        std::unique_ptr<Command> c(p.buildCommandAndGet(word, device, file, rounds));
        if (name.isEmpty()) {
            QVERIFY(!c);
            return;
        }
        QVERIFY(c);
        QCOMPARE(c->name, name);
        // A command built from parts has no script line, so its stored line is empty.
        QCOMPARE(c->line, QString());
        QCOMPARE(::fields(c.get()), QString(fields).replace("@", folder.path() + "/"));
        QCOMPARE(c->deviceKey, deviceKey);
        QVERIFY(p.commands().isEmpty());
    }

    // Building an UPLOADROUND creates its target file's missing parent folders a/b straight away,
    // before any run.
    void uploadRoundCreatesTheFolder() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        std::unique_ptr<Command> c(p.buildCommandAndGet("UPLOADROUND", "AB12", folder.file("a/b/u.txt"), {}));
        QVERIFY(c);
        QVERIFY(QDir(folder.file("a/b")).exists());
    }

    // After setup with the fixture's settings, a LISTDEVICE built from a script line carries
    // ENCODING_ANSI as its encoding.
    void encodingFromSettingsIsCopied() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        p.buildCommand(TessalineProcessor::tokenize("LISTDEVICE TOFILE d"), false);
        QCOMPARE(encodingOf(p.commands().first()), StrConv::ENCODING_ANSI);
    }
};

TS_TEST(ScriptGrammarTest)
#include "tst_script_grammar.moc"
