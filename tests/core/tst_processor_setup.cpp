/*
 * Tests how TessalineProcessor sets itself up in a program folder and what it then writes. The
 * script and status paths come from a "tessaline.ini" in the folder or from the caller, the
 * process log under "logs" is started afresh or added to, and a folder on the way that cannot be
 * used gets a refusal that names its owner. Other tests call the processor's command callbacks
 * directly, then read back the status file and process log and count signals with QSignalSpy.
 * Tests needing a second account run the code under test in an OtherAccount::Child, hear its
 * answer over a pipe, and are skipped when no such account exists.
 */
#include "CloseDevice.h"
#include "ListRound.h"
#include "UpdateDevice.h"
#include "ProcessLog.h"
#include "ProcessorLog.h"
#include "ProcessorTestSupport.h"
#include "ScriptFile.h"
#include "StatusFile.h"

#include <FolderRoot.h>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "MendText.h"
#include "OtherAccount.h"
#include "TestRegistry.h"

#include <memory>

#include <sys/stat.h>

using namespace support;

class ProcessorSetupTest : public QObject {
    Q_OBJECT

private slots:
    // In the expected columns "@" is replaced with the canonical program folder, so with a folder
    // of /tmp/f, "@/in/s.txt" expects /tmp/f/in/s.txt.
    void settingsPaths_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expectedScript"); // relative to the program folder, "@" for the folder itself
        QTest::addColumn<QString>("expectedStatus");
        // With neither ini keys nor given paths, the defaults are script.txt and log.txt in the
        // program folder.
        QTest::newRow("no ini") << QByteArray() << ""
                                << ""
                                << "@/script.txt"
                                << "@/log.txt";
        // Each ini value is joined to the folder path exactly as written, with no separator added.
        QTest::newRow("ini keys") << QByteArray("config_path=/in/s.txt\ndeploy_path=/out/st.txt\n") << ""
                                  << ""
                                  << "@/in/s.txt"
                                  << "@/out/st.txt";
        // Glued to the folder's name as written: it names a file beside the folder, the owner's choice.
        QTest::newRow("no leading slash") << QByteArray("config_path=abc.txt\n") << ""
                                          << ""
                                          << "@abc.txt"
                                          << "@/log.txt";
        // Paths with ".." segments are expected unresolved, so a key may point outside the folder
        // and the text still compares as written.
        QTest::newRow("out of the folder") << QByteArray("config_path=/../s.txt\ndeploy_path=/a/../../st.txt\n") << ""
                                           << ""
                                           << "@/../s.txt"
                                           << "@/a/../../st.txt";
        // Paths the caller gives come back untouched, and a relative one stays relative rather
        // than being joined to the folder.
        QTest::newRow("given paths leave it as the caller wishes") << QByteArray() << "../s.txt"
                                                                   << "/elsewhere/st.txt"
                                                                   << "../s.txt"
                                                                   << "/elsewhere/st.txt";
        // Caller's paths take precedence over both ini keys, even when the ini names both.
        QTest::newRow("given paths win") << QByteArray("config_path=/x\ndeploy_path=/y\n") << "/a/s.txt"
                                         << "rel.txt"
                                         << "/a/s.txt"
                                         << "rel.txt";
    }
    void settingsPaths() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, script);
        QFETCH(QString, status);
        QFETCH(QString, expectedScript);
        QFETCH(QString, expectedStatus);
        ProgramFolderFixture folder;
        if (!ini.isEmpty())
            QVERIFY(folder.write("tessaline.ini", ini));
        QDir::setCurrent(QDir::tempPath());
        TessalineProcessor p;
        p.setup(script, status, false);
        // canonicalPath resolves symbolic links, matching the resolved path QDir::currentPath
        // reports, so the two sides compare equal.
        const QString root = QDir(folder.path()).canonicalPath();
        QCOMPARE(QDir::currentPath(), root);
        QCOMPARE(p.scriptPath(), QString(expectedScript).replace("@", root));
        QCOMPARE(p.statusPath(), QString(expectedStatus).replace("@", root));
    }

    void relativeStatusPathIsTakenFromProgramFolder() {
        ProgramFolderFixture folder;
        QDir::setCurrent(QDir::tempPath());
        TessalineProcessor p;
        // A relative status path given by the caller is written inside the program folder, even
        // though the temp folder was current when setup was called.
        p.setup("", "rel-status.txt", false);
        p.runCommands({});
        p.writeToLog("line");
        QCOMPARE(statusLines(folder.file("rel-status.txt")), QStringList{"line"});
    }

    void processLogStartsWithStartLine() {
        ProgramFolderFixture folder;
        QVERIFY(QDir(folder.path()).mkdir("logs"));
        QVERIFY(folder.write("logs/tessaline.log", "old content\r\n"));
        TessalineProcessor p;
        p.setup("", "", false);
        const QByteArray log = readBytes(folder.file("logs/tessaline.log"));
        // The pattern is anchored at both ends, so the "old content" line must be gone: the first
        // setup replaces the log with one start line, an HH:MM:SS time, and a blank CRLF line.
        QVERIFY2(QRegularExpression("^----- STARTED AT \\d\\d:\\d\\d:\\d\\d -----\\r\\n\\r\\n$")
                     .match(QString::fromLatin1(log))
                     .hasMatch(),
                 log.constData());
    }

    // The actions of a tools or diagnostic session each set a processor up: the
    // session's first set-up starts the log anew, each later one adds its start
    // line, so that no action's lines are lost to the next.
    void processLogKeepsTheWholeSession() {
        // The earlier session's line is expected to vanish while the first action's line survives
        // between the two start lines.
        ProgramFolderFixture folder;
        QVERIFY(QDir(folder.path()).mkdir("logs"));
        QVERIFY(folder.write("logs/tessaline.log", "an earlier session\r\n"));
        TessalineProcessor first;
        QVERIFY(first.setup("", "", false));
        ProcessorLog::write(io::log::Normal, "the first action's line");
        TessalineProcessor second;
        QVERIFY(second.setup("", "", false));
        const QString log = QString::fromLatin1(readBytes(folder.file("logs/tessaline.log")));
        QVERIFY2(QRegularExpression("^----- STARTED AT [0-9:]{8} -----\r\n\r\n.*the first action's line\r\n"
                                    "----- STARTED AT [0-9:]{8} -----\r\n\r\n",
                                    QRegularExpression::DotMatchesEverythingOption)
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
    }

    // A "logs" an older version made open to all without the sticky bit lets any
    // account take another's log away: its owner's run makes it sticky; another
    // account's run names it, with who may make it sticky and the command.
    void logsOpenToAllWithoutTheStickyBit_data() {
        QTest::addColumn<bool>("own");
        QTest::newRow("this account's: made sticky") << true;
        QTest::newRow("another account's: named") << false;
    }
    void logsOpenToAllWithoutTheStickyBit() {
        QFETCH(bool, own);
        if (!OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(OtherAccount::unavailable()));
        // The shared folder itself is world-writable and sticky (01777), so the child account can
        // create files beside "logs".
        const OtherAccount::SharedFolder folder(01777);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const QString logs = folder.filePath("logs");
        QVERIFY(QDir().mkdir(logs));
        // When own is true, "logs" belongs to the child's account, which may change its mode;
        // otherwise it belongs to uid 65533, which the child can only report.
        const uid_t owner = own ? OtherAccount::kUid : 65533;
        QCOMPARE(::chown(QFile::encodeName(logs).constData(), owner, owner), 0);
        // 02777 is setgid plus read, write and search for everyone, with the sticky bit left off.
        QCOMPARE(::chmod(QFile::encodeName(logs).constData(), 02777), 0);
        OtherAccount::Child run;
        const QString path = folder.path();
        QCOMPARE(run.start([path](int up, int) {
            FolderRoot::setProgramFolder(path);
            QString failure;
            const bool started = ProcessLog::startIn(path, &failure);
            OtherAccount::tell(up, started ? QByteArray("started") : failure.toUtf8());
            return 0;
        }),
                 QString());
        // The log is started in both cases; the loose folder is reported, not refused.
        QCOMPARE(run.hear(), QByteArray("started"));
        QCOMPARE(run.finish(), 0);
        struct stat seen {};
        QCOMPARE(::stat(QFile::encodeName(logs).constData(), &seen), 0);
        // The owner's run adds the sticky bit (01000), turning 02777 into 03777; another account's
        // run leaves the mode as it was.
        QCOMPARE(seen.st_mode & 07777, own ? mode_t(03777) : mode_t(02777));
        QFile log(logs + "/tessaline.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The expected log text either says the folder was made sticky or names uid 65533 or root
        // and the exact chmod +t command.
        const QString told = own ? logs + " was open to all without the sticky bit: made sticky"
                                 : logs +
                                       " is open to all without the sticky bit: any account may remove or replace "
                                       "the process log in it; user 65533 or root runs: chmod +t '" +
                                       logs + "'";
        QVERIFY2(text.contains(told), qPrintable(text));
    }

    // A folder of the program folder this account may not look into, on the way
    // to a name the program or its owner's settings chose (another account's
    // "logs" an older version left kept to itself, the folder of the script or of
    // the status file "config_path" and "deploy_path" name): no user can name
    // another path there, so the refusal names who removes that folder, and the
    // command.
    void aFolderNoRunMayLookIntoNamesWhoRemovesIt_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("another account's logs kept to itself") << "log"
                                                               << "logs";
        QTest::newRow("the folder of the script the settings name") << "script"
                                                                    << "office";
        QTest::newRow("the folder of the status file the settings name") << "status"
                                                                         << "office";
    }
    void aFolderNoRunMayLookIntoNamesWhoRemovesIt() {
        QFETCH(QString, what);
        QFETCH(QString, folderName);
        if (!OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(OtherAccount::unavailable()));
        const OtherAccount::SharedFolder folder(01777);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const QString kept = folder.filePath(folderName);
        QVERIFY(QDir().mkdir(kept));
        // Owner 65533 with mode 0700 leaves the child's account unable to search the folder,
        // whichever of the three paths leads into it.
        QCOMPARE(::chown(QFile::encodeName(kept).constData(), 65533, 65533), 0);
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0700), 0);
        OtherAccount::Child run;
        const QString path = folder.path();
        QCOMPARE(run.start([path, what](int up, int) {
            FolderRoot::setProgramFolder(path);
            QDir::setCurrent(path);
            QString said;
            // Each row drives a different reader: the process log start, the script read through
            // ScriptFile::readOfFolder, or the status file's refusal. Each must produce the same
            // wording about the blocked folder.
            if (what == "log") {
                ProcessLog::startIn(path, &said);
            } else if (what == "script") {
                said = ScriptFile::readOfFolder(FolderRoot::open(path), path + "/office/script.txt").cause;
            } else {
                StatusFile status;
                status.setPath(path + "/office/log.txt");
                said = status.refusal(path + "/script.txt");
            }
            OtherAccount::tell(up, said.toUtf8());
            return 0;
        }),
                 QString());
        const QString said = QString::fromUtf8(run.hear());
        QCOMPARE(run.finish(), 0);
        const QString named = "this account (user nobody (65534)) may not look into " + kept +
                              ", which belongs to user 65533: user 65533 or root removes it (rm -r '" + kept + "')";
        // The refusal must name the owner and the rm command, and must not offer to name another
        // path, since the settings chose that path.
        QVERIFY2(said.contains(named) && !said.contains("name instead"), qPrintable(said));
    }

    void unopenableProcessLogIsTold() {
        ProgramFolderFixture folder;
        // A regular file named "logs" keeps the log folder from being made, so setup must fail and
        // say why.
        QVERIFY(folder.write("logs", "a file where the folder should be"));
        TessalineProcessor p;
        const QString expected =
            "io::log::init : cannot open file : [" + QDir(folder.path()).canonicalPath() + "/logs/tessaline.log]";
        QString failure;
        QVERIFY(!p.setup("", "", false, &failure));
        const QString logs = QDir(folder.path()).canonicalPath() + "/logs";
        // The failure passes through support::withWho before comparing, and the expected text
        // carries "<who>" where the remover is named.
        QCOMPARE(support::withWho(failure),
                 expected + " (" + logs + " is a regular file, not a folder: <who> removes it (rm '" + logs + "'))");
        // QDir(...).exists() is false for a regular file, so this checks that setup left the
        // blocking file in place and did not make a folder there.
        QVERIFY(QDir(folder.file("logs")).exists() == false);
        // A fresh folder and processor still set up afterwards, so the failed set-up leaves
        // nothing that blocks later ones.
        ProgramFolderFixture usable;
        TessalineProcessor q;
        QVERIFY(q.setup("", "", false));
    }

    void statusNumbering_data() {
        QTest::addColumn<int>("starts");
        QTest::addColumn<QString>("lastStart");
        QTest::addColumn<QString>("ready");
        // Start lines begin with ";" and a number padded to four digits, and READY repeats the
        // last start's number. At 10000 the number grows to five digits instead of wrapping.
        QTest::newRow("first") << 1 << ";0001|LISTDEVICE TOFILE d.txt"
                               << "0001|READY|No error";
        QTest::newRow("twelfth") << 12 << ";0012|LISTDEVICE TOFILE d.txt"
                                 << "0012|READY|No error";
        QTest::newRow("ten thousandth") << 10000 << ";10000|LISTDEVICE TOFILE d.txt"
                                        << "10000|READY|No error";
    }
    void statusNumbering() {
        QFETCH(int, starts);
        QFETCH(QString, lastStart);
        QFETCH(QString, ready);
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        p.runCommands({});
        CloseDevice c;
        c.name = "LISTDEVICE";
        c.line = "LISTDEVICE TOFILE d.txt";
        // Every call to on_writeCommand_start writes its own line with the next number, and the
        // single finish adds READY, hence starts + 1 lines.
        for (int i = 0; i < starts; ++i)
            p.on_writeCommand_start(&c);
        p.on_writeCommand_finished(&c);
        const QStringList lines = statusLines(folder.file("log.txt"));
        QCOMPARE(lines.size(), starts + 1);
        QCOMPARE(lines.at(starts - 1), lastStart);
        QCOMPARE(lines.last(), ready);
    }

    void noReadyBeforeAnyStartAndErrorNumberedZero() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        p.runCommands({});
        QSignalSpy progress(&p, &TessalineProcessor::increaseRatioProgress);
        CloseDevice c;
        c.name = "CLOSEDEVICE";
        p.on_writeCommand_finished(&c);
        QCOMPARE(progress.count(), 1);
        // The error goes through LogicReports into a RunState pointed at the processor's status
        // path. Since no start came first, its number is 0000.
        RunState run(nullptr);
        run.status().setPath(p.statusPath());
        LogicReports reports(run);
        std::unique_ptr<LogicEvents> events(reports.watch(LogicEvents::Kind::ListDevice));
        // Code 1 from a ListDevice watcher is expected to become the "Unable to open list file."
        // text.
        emit events->failed(1, QString());
        QCOMPARE(statusLines(folder.file("log.txt")), QStringList{"0000|ERROR|Unable to open list file."});
    }

    void updateDeviceWritesNoStatusLine() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        p.runCommands({});
        QSignalSpy progress(&p, &TessalineProcessor::increaseRatioProgress);
        UpdateDevice u;
        u.name = "UPDATEDEVICE";
        // UPDATEDEVICE is expected to leave the status file empty and emit no progress, yet still
        // log "Finish" to the process log.
        p.on_writeCommand_start(&u);
        p.on_writeCommand_finished(&u);
        QCOMPARE(progress.count(), 0);
        QVERIFY(!QFile::exists(folder.file("log.txt")) || statusLines(folder.file("log.txt")).isEmpty());
        QVERIFY(readBytes(folder.file("logs/tessaline.log")).contains("{TessalineProcessor} Finish\r\n"));
    }

    void statusLineBytes() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        p.runCommands({});
        p.writeToLog(QString::fromUtf8("caf\xC3\xA9"));
        p.writeToLog("next");
        // Status lines are written as UTF-8 ending in a bare LF, with nothing before the first
        // line, unlike the process log's CRLF endings.
        QCOMPARE(readBytes(folder.file("log.txt")), QByteArray("caf\xC3\xA9\nnext\n"));
    }

    void lostStatusLineIsReported() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        // The status path's folders do not exist, and writing is expected to fail rather than
        // create them.
        p.setup("", folder.file("missing/folder/log.txt"), false);
        p.runCommands({});
        // ignoreMessage must be armed before the write; the lost line is then expected both as a
        // Qt warning and as a Critical line in the process log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write the status line \"lost\""));
        p.writeToLog("lost");
        QVERIFY(readBytes(folder.file("logs/tessaline.log")).contains("Critical  {TessalineProcessor} Cannot write"));
    }

    void finalizeSignals() {
        ProgramFolderFixture folder;
        TessalineProcessor p;
        p.setup("", "", false);
        QSignalSpy action(&p, &TessalineProcessor::currentActionChanged);
        QSignalSpy finished(&p, &TessalineProcessor::finished);
        QSignalSpy changed(&p, &TessalineProcessor::currentCommandChanged);
        // An empty command list still finishes at once: one action change, one finished signal,
        // and no command change.
        p.runCommands({});
        QCOMPARE(action.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void listRoundsOfFile() {
        ProgramFolderFixture folder;
        // Only the two lines starting "0R" are rounds. Each yields an id such as "R0000001" and a
        // name with trailing spaces trimmed, such as "Tournee nord".
        QVERIFY(folder.write("rounds.txt", "0R0000001Tournee nord          x\n"
                                           "1 not a round line\n"
                                           "0R0000002Tournee sud           y\n"));
        TessalineProcessor p;
        QSignalSpy list(&p, &TessalineProcessor::sendListRound);
        QSignalSpy done(&p, &TessalineProcessor::commandDone);
        p.listRoundsOfFile(folder.file("rounds.txt"));
        QCOMPARE(list.count(), 1);
        // A single sendListRound carries names and ids as two parallel lists, in file order.
        QCOMPARE(list.at(0).at(0).toStringList(), (QStringList{"Tournee nord", "Tournee sud"}));
        QCOMPARE(list.at(0).at(1).toStringList(), (QStringList{"R0000001", "R0000002"}));
        QCOMPARE(done.count(), 1);
        // A file that cannot be opened emits neither signal, so both counts stay at one.
        p.listRoundsOfFile(folder.file("absent.txt"));
        QCOMPARE(list.count(), 1);
        QCOMPARE(done.count(), 1);
    }
};

TS_TEST(ProcessorSetupTest)
#include "tst_processor_setup.moc"
