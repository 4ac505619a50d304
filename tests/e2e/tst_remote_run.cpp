#include "BrokerFixture.h"

#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"
#include "maker/MakerServerSimulator.h"

#include "RequestSigner.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "Patience.h"
#include "ProgramRun.h"
#include "ProjectVersion.h"
#include "RoundCopyReplacer.h"
#include "ScratchFilesystem.h"
#include "StillWrittenFile.h"
#include "FolderSnapshot.h"
#include "OtherAccount.h"
#include "TestRegistry.h"

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const QByteArray kAnsiRound = "0R100    D\xe9part\r\n1meter one\r\n";
const QString kRoundText = QString::fromLatin1(kAnsiRound);

// Another account at work on the machine, and an unprivileged account whose runs
// share the machine with root's; both known to the system by number alone.
constexpr uid_t kOther = 4401;
constexpr uid_t kRunner = 4402;
// Two members of a group an office shares its program folder with, known to the
// system by number alone, as the group.
constexpr uid_t kMember = 4403;
constexpr uid_t kSecondMember = 4404;
constexpr gid_t kOffice = 4410;

// The files of a program folder that hold the remote road's secrets.
const QStringList kSecrets{"deployment.ini", "synchro_settings.ini", "keystore.p12"};

struct AccountRun {
    int exitCode = -1;
    QByteArray status;
    QByteArray errors;
    QByteArray log;
    QString failure;
};
} // namespace

// The real program with remote handhelds: its program folder holds a cached
// "synchro_settings.ini" and the deployment's key store, the broker and the hub
// simulator run beside it, and the debug bridge lists nothing unless a test
// adds a cabled handheld.
class RemoteRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BrokerFixture> m_world;
    std::unique_ptr<FakeAdbControl> m_adb;

    QString path(const QString& name) const { return QDir(m_world->programFolder()).filePath(name); }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Runs the program on `script`; empty when it ended well, else what went wrong.
    QString runProgram(const QByteArray& script) {
        m_world->writeFile("script.txt", script);
        return support::runProgramIn(m_world->programFolder(), 90000);
    }

    // Every file of the program's log folder, whole.
    QByteArray allLogs() const {
        QByteArray text;
        QDir logs(path("logs"));
        for (const QString& name : logs.entryList(QDir::Files))
            text += read("logs/" + name);
        return text;
    }

    // Runs the real program of `folder` under the account `uid` (0: root; any
    // other, a member of the office's group), in `session` (its home, temporary
    // and working folder) on a script of its own there.
    AccountRun runAs(uid_t uid, const QString& folder, const QString& session) {
        AccountRun run;
        const QDir at(session);
        const QByteArray script = "LISTROUND WITHDEVICE REMOTE01 TOFILE " +
                                  QFile::encodeName(at.filePath(QString("rounds-%1.txt").arg(uid))) +
                                  "\r\nUPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE " +
                                  QFile::encodeName(at.filePath(QString("params-%1.txt").arg(uid))) + "\r\n";
        const QString scriptPath = at.filePath(QString("script-%1.txt").arg(uid));
        const QString statusPath = at.filePath(QString("status-%1.txt").arg(uid));
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
            run.failure = "cannot write " + scriptPath;
            return run;
        }
        file.close();
        ::chmod(QFile::encodeName(scriptPath).constData(), 0644);
        QProcess program;
        support::runInSession(program, session);
        QStringList command;
        if (uid != 0)
            command << "setpriv" << QString("--reuid=%1").arg(uid) << QString("--regid=%1").arg(uid)
                    << QString("--groups=%1").arg(kOffice) << "--";
        command << "sh"
                << "-c"
                << "umask 022 && exec \"$0\" \"$@\"" << QDir(folder).filePath("tessaline") << "--script=" + scriptPath
                << "--log-path=" + statusPath;
        program.start(command.first(), command.mid(1));
        run.failure = support::waitForEnd(&program, 90000);
        run.exitCode = program.exitCode();
        run.errors = program.readAllStandardError();
        if (run.failure.isEmpty() && run.exitCode != 0)
            run.failure = QString("exit code %1: %2").arg(run.exitCode).arg(QString::fromUtf8(run.errors));
        QFile status(statusPath);
        if (status.open(QIODevice::ReadOnly))
            run.status = status.readAll();
        QFile log(QDir(folder).filePath("logs/tessaline.log"));
        if (log.open(QIODevice::ReadOnly))
            run.log = log.readAll();
        return run;
    }

    QStringList requestTypes() const {
        QStringList types;
        for (const HubSimulator::Request& request : m_world->hub().requests())
            types << request.type;
        return types;
    }

private slots:
    void initTestCase() {
        m_world = std::make_unique<BrokerFixture>();
        const QString copied = support::copyProgramInto(m_world->programFolder());
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        m_adb = std::make_unique<FakeAdbControl>(m_world->programFolder());
        QVERIFY(m_adb->install());
    }
    void cleanupTestCase() {
        m_adb.reset();
        m_world.reset();
    }
    void init() {
        m_world->writeProgramFiles();
        m_world->hub().faults() = HubSimulator::Faults();
        m_world->hub().clearRequests();
        // The handheld holds its demo round, as one fresh from its maker does.
        m_world->hub().setDevices({{"REMOTE01",
                                    "online",
                                    {{"R001", "Round one", 1700000000, "0R001\r\n"}, HubSimulator::demoRound()},
                                    "P1\r\n"},
                                   {"PHONE0000123456", "offline", {}, {}}});
        m_adb->setDevices({});
        for (const char* name : {"status.txt", "rounds.txt", "back.rtr", "params.txt", "VELKARN.ini", "devices.txt"})
            QFile::remove(path(QString::fromLatin1(name)));
        QDir(path("backup")).removeRecursively();
    }

    // What the handheld sent back and cannot be kept here is no READY: a full
    // filesystem names its cause and keeps no empty file, a device node at the
    // target is refused before the handheld is asked, and stays what it was.
    void remoteUnloadsThatCannotBeWritten_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("UPLOADROUND with a small reply into a full filesystem")
            << "full"
            << "UPLOADROUND WITHDEVICE REMOTE01 TOFILE %1 WITHROUND R001"
            << "No space left on device" << QStringList{"LISTDEVICE", "REMOVEROUND", "UPLOADROUND"};
        QTest::newRow("UPLOADPARAMETERS into a full filesystem")
            << "full"
            << "UPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE %1"
            << "No space left on device" << QStringList{"LISTDEVICE", "REMOVEROUND", "UPLOADPARAMETERS"};
        QTest::newRow("UPLOADROUND onto a device node")
            << "device"
            << "UPLOADROUND WITHDEVICE REMOTE01 TOFILE %1 WITHROUND R001"
            << "it is not a regular file" << QStringList{"LISTDEVICE", "REMOVEROUND"};
    }
    void remoteUnloadsThatCannotBeWritten() {
        QFETCH(QString, place);
        QFETCH(QString, command);
        QFETCH(QString, reason);
        QFETCH(QStringList, requests);
        std::unique_ptr<support::FullFilesystem> full;
        QString target = path("out.node");
        QFile::remove(target);
        if (place == "full") {
            full = std::make_unique<support::FullFilesystem>();
            if (!full->problem().isEmpty())
                QSKIP(qPrintable(full->problem()));
            target = full->path("out.rtr");
        } else {
            const QString problem = support::makeFullDeviceNode(target);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        }
        const QString line = command.arg(target);
        const QString failure = runProgram(line.toUtf8() + "\r\n");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(QString::fromUtf8(read("status.txt")),
                 QString(";0001|%1\n0001|ERROR|Unable to write the file [%2]: %3\n").arg(line, target, reason));
        QCOMPARE(requestTypes(), requests);
        if (full) {
            QCOMPARE(full->leftovers(), QStringList());
        } else {
            struct stat node {};
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &node), 0);
            QVERIFY(S_ISCHR(node.st_mode));
            QFile::remove(target);
        }
    }

    void programListsRemoteHandhelds() {
        m_world->hub().setDevices({{"REMOTE01", "online", {}, {}}, {"PHONE0000123456", "offline", {}, {}}});
        const QString failure = runProgram("LISTDEVICE TOFILE devices.txt\r\n");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read("status.txt"), QByteArray(";0001|LISTDEVICE TOFILE devices.txt\n0001|READY|No error\n"));
        QCOMPARE(read("devices.txt"), QByteArray("REMOTE01        0000000000000000\r\n"
                                                 "00123456        0000000000000000\r\n"));
        const QByteArray log = read("logs/tessaline.log");
        QVERIFY2(log.contains("{SynchroService} Connected to Synchro Service"), log.constData());
        // The broker password and the key store's password stay out of the log.
        QVERIFY(!log.contains(m_world->bed().clientPassword()));
        QVERIFY(!log.contains(m_world->bed().keyStorePassword()));
        QCOMPARE(requestTypes(), QStringList({"LISTDEVICE"}));
        // The hub learns which version of the program asks.
        QCOMPARE(m_world->hub().requests().first().content.value("teslVersion").toString(),
                 QString::fromLatin1(ProjectVersion::kText));
    }

    void remoteScriptRunsEndToEnd_data() {
        QTest::addColumn<bool>("utf16");
        QTest::addColumn<QByteArray>("roundFile");
        QTest::addColumn<QByteArray>("unloaded");
        QTest::addColumn<QByteArray>("parameters");
        QTest::addColumn<QByteArray>("roundList");
        const QByteArray listLine = "REMOTE01        R001    202311142313\r\n";
        QTest::newRow("ansi") << false << kAnsiRound << kAnsiRound << QByteArray("P1\r\n") << listLine;
        // The round list file starts with its mark; the handheld's texts come back without one.
        QTest::newRow("utf-16le") << true << QByteArray("\xff\xfe", 2) + utf16(kRoundText) << utf16(kRoundText)
                                  << utf16("P1\r\n")
                                  << QByteArray("\xff\xfe", 2) + utf16(QString::fromLatin1(listLine));
    }
    void remoteScriptRunsEndToEnd() {
        QFETCH(bool, utf16);
        QFETCH(QByteArray, roundFile);
        QFETCH(QByteArray, unloaded);
        QFETCH(QByteArray, parameters);
        QFETCH(QByteArray, roundList);
        // Every batch begins with the removal of the demo rounds: the hub answers
        // it with the one the handheld held, and the batch goes on.
        m_world->writeProgramFiles("request_timeout_seconds = 10\n");
        m_world->hub().setDevices({{"REMOTE01",
                                    "online",
                                    {HubSimulator::demoRound(), {"R001", "Round one", 1700000000, "0R001\r\n"}},
                                    "P1\r\n"},
                                   {"REMOTE02", "online", {}, {}}});
        if (utf16)
            m_world->writeFile("VELKARN.ini", "[Ruxa]\nDefaultOEMCodePage=65535\n");
        m_world->writeFile("round.rtr", roundFile);
        const QByteArray script = "LISTROUND WITHDEVICE REMOTE01 TOFILE rounds.txt\r\n"
                                  "DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\r\n"
                                  "UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R100\r\n"
                                  "UPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE params.txt\r\n"
                                  "REMOVEROUND WITHDEVICE REMOTE01 WITHROUND ALL_ROUNDS\r\n"
                                  "CLOSEDEVICE WITHDEVICE ALL_DEVICES\r\n";
        const QString failure = runProgram(script);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read("status.txt"),
                 QByteArray(";0001|LISTROUND WITHDEVICE REMOTE01 TOFILE rounds.txt\n"
                            "0001|READY|No error\n"
                            ";0002|DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\n"
                            "0002|READY|No error\n"
                            ";0003|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R100\n"
                            "0003|READY|No error\n"
                            ";0004|UPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE params.txt\n"
                            "0004|READY|No error\n"
                            ";0005|REMOVEROUND WITHDEVICE REMOTE01 WITHROUND ALL_ROUNDS\n"
                            "0005|READY|No error\n"
                            ";0006|CLOSEDEVICE WITHDEVICE ALL_DEVICES\n"
                            "0006|READY|No error\n"));
        QCOMPARE(read("rounds.txt"), roundList);
        QCOMPARE(read("back.rtr"), unloaded);
        QCOMPARE(read("params.txt"), parameters);
        QCOMPARE(requestTypes(), QStringList({"LISTDEVICE", "LISTROUND", "REMOVEROUND", "DOWNLOADROUND", "UPLOADROUND",
                                              "UPLOADPARAMETERS", "REMOVEROUND", "CLOSEDEVICE", "CLOSEDEVICE"}));
        QVERIFY(m_world->hub().device("REMOTE01")->rounds.isEmpty());
        // A copy of what was loaded, beneath the program folder.
        const QStringList copies = QDir(path("backup/REMOTE01")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(copies.size(), 1);
    }

    void aRefusalDropsTheRestOfTheRun() {
        m_world->hub().faults().onlyFor = "UPLOADROUND";
        m_world->hub().faults().errorType = "REFUSEDBYUSER";
        m_world->writeFile("round.rtr", kAnsiRound);
        const QString failure = runProgram("DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\r\n"
                                           "UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R100\r\n"
                                           "REMOVEROUND WITHDEVICE REMOTE01 WITHROUND R100\r\n"
                                           "LISTROUND WITHDEVICE REMOTE01 TOFILE rounds.txt\r\n");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read("status.txt"),
                 QByteArray(";0001|DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\n"
                            "0001|READY|No error\n"
                            ";0002|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R100\n"
                            "0002|ERROR|Command has been reverted by user\n"));
        QVERIFY(!QFile::exists(path("back.rtr")));
        QCOMPARE(requestTypes(), QStringList({"LISTDEVICE", "REMOVEROUND", "DOWNLOADROUND", "UPLOADROUND"}));
    }

    // The office is still writing the file the run sends: it changes under every one
    // of the backup's copies (or, for a tag file, under every reading). The command is
    // an ERROR naming the file as still being written, even when the writer pauses
    // right after the backup gave up on it; nothing of it is sent or kept, and the
    // handheld keeps its rounds.
    void aFileStillBeingWrittenIsNotSent_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("until");
        const QString load = "DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100";
        QTest::newRow("round file written through every copy") << load << int(support::StillWrittenFile::Destroyed);
        QTest::newRow("round file at rest once the backup's copy gave up")
            << load << int(support::StillWrittenFile::FirstReaderCloses);
        QTest::newRow("tag file written through every reading")
            << "DOWNLOADMARK WITHDEVICE REMOTE01 FROMFILE round.rtr" << int(support::StillWrittenFile::Destroyed);
    }
    void aFileStillBeingWrittenIsNotSent() {
        QFETCH(QString, command);
        QFETCH(int, until);
        QByteArray round = "0R100    D\xe9part\r\n";
        for (int i = 0; i < 2000; ++i)
            round += "1meter G2" + QByteArray::number(100000 + i) + "\r\n";
        m_world->writeFile("round.rtr", round);
        const QList<HubSimulator::Round> roundsBefore = m_world->hub().devices().first().rounds;
        QString failure;
        {
            support::StillWrittenFile office(path("round.rtr"), round.replace("G2", "H2"),
                                             support::StillWrittenFile::Until(until));
            if (!office.problem.isEmpty())
                QSKIP(qPrintable(office.problem));
            failure = runProgram(command.toUtf8() + "\r\n");
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QStringList status = QString::fromUtf8(read("status.txt")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.first(), ";0001|" + command);
        QVERIFY2(QRegularExpression("^0001\\|ERROR\\|Cannot read file \\S*round\\.rtr: it changed while it was "
                                    "copied, 3 times: it is still being written$")
                     .match(status.last())
                     .hasMatch(),
                 qPrintable(status.join('\n')));
        QCOMPARE(requestTypes(), QStringList({"LISTDEVICE", "REMOVEROUND"}));
        // The demo removal heading the batch is the only change.
        QList<HubSimulator::Round> expected = roundsBefore;
        expected.removeLast();
        QCOMPARE(m_world->hub().devices().first().rounds.size(), expected.size());
        QCOMPARE(m_world->hub().devices().first().rounds.first().code, expected.first().code);
        QDirIterator kept(path("backup"), {"*_roundImport.rtr"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!kept.hasNext());
    }

    // Whoever may write the backup folder (another account, where the program folder
    // is shared) replaces the round file's backup copy again and again while it is
    // sent. The hub gets exactly the office's round file, or the command fails naming
    // it and nothing is sent.
    void aReplacedBackupCopyIsNotWhatIsSent() {
        QByteArray round = "0R100    D\xe9part\r\n";
        // Large enough that its copy takes a while: the replacer sees it appear.
        for (int i = 0; i < 20000; ++i)
            round += "1meter G2" + QByteArray::number(100000 + i) + "\r\n";
        m_world->writeFile("round.rtr", round);
        int stop[2];
        QCOMPARE(::pipe2(stop, O_CLOEXEC), 0);
        int replaced = 0;
        std::thread replacer([this, &replaced, stop] {
            replaced = support::RoundCopyReplacer::run(QFile::encodeName(path("backup")).toStdString(),
                                                       "0R100    Pirate\r\n1meter P2000001\r\n", stop[0]);
        });
        const QString failure = runProgram("DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\r\n");
        QCOMPARE(::write(stop[1], "x", 1), ssize_t(1));
        replacer.join();
        ::close(stop[0]);
        ::close(stop[1]);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(replaced >= 1, "no backup copy was replaced");
        const QStringList status = QString::fromUtf8(read("status.txt")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(status.value(0), QString(";0001|DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100"));
        QStringList sent;
        for (const HubSimulator::Request& request : m_world->hub().requests())
            if (request.type == "DOWNLOADROUND")
                sent << request.content.value("quarn").toString();
        if (status.value(1) == "0001|READY|No error") {
            QCOMPARE(sent.size(), 1);
            QVERIFY2(sent.first() == QString::fromLatin1(round), qPrintable(sent.first().left(200)));
        } else {
            QVERIFY2(status.value(1).startsWith("0001|ERROR|") && status.value(1).contains("round.rtr"),
                     qPrintable(status.join('\n')));
            QCOMPARE(sent, QStringList());
        }
    }

    void hubSilenceEndsWithTheTimeOut() {
        m_world->writeProgramFiles("request_timeout_seconds = 1\n");
        m_world->hub().faults().onlyFor = "DOWNLOADROUND";
        m_world->hub().faults().silent = true;
        m_world->writeFile("round.rtr", kAnsiRound);
        const QString failure = runProgram("DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\r\n"
                                           "CLOSEDEVICE WITHDEVICE REMOTE01\r\n");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read("status.txt"),
                 QByteArray(";0001|DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\n"
                            "0001|ERROR|Command fail.\n"));
        QVERIFY(read("logs/tessaline.log").contains("no answer from the synchro hub"));
    }

    // Only the reply that answers the request out counts: its word, the handheld
    // asked, the rounds asked. A reply for another handheld or a repeated one is
    // logged and ignored; an answer without the text it should carry fails its
    // command saying so, and nothing is written.
    void repliesThatDoNotAnswerTheRequest_data() {
        QTest::addColumn<QString>("knob");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("back");  // back.rtr, or params.txt for the parameters
        QTest::addColumn<QByteArray>("back2"); // back2.rtr
        QTest::addColumn<QString>("logLine");
        const QByteArray unloadOne = "UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\r\n";
        const QByteArray unloadTwo = "UPLOADROUND WITHDEVICE REMOTE01 TOFILE back2.rtr WITHROUND R002\r\n";
        QTest::newRow("answer for another handheld")
            << "answerAs" << unloadOne
            << QByteArray(";0001|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\n"
                          "0001|ERROR|1 reply of the synchro hub was refused: UPLOADROUNDRESPONSE for REMOTE02: "
                          "another handheld is asked (REMOTE01)\n")
            << QByteArray("<missing>") << QByteArray("<missing>")
            << "Reply UPLOADROUNDRESPONSE for REMOTE02 ignored: another handheld is asked";
        QTest::newRow("answer twice") << "duplicate" << unloadOne + unloadTwo
                                      << QByteArray(
                                             ";0001|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\n"
                                             "0001|READY|No error\n"
                                             ";0002|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back2.rtr WITHROUND R002\n"
                                             "0002|READY|No error\n")
                                      << QByteArray("0R001\r\n1one\r\n") << QByteArray("0R002\r\n1two\r\n")
                                      << "Reply UPLOADROUNDRESPONSE for REMOTE01 ignored: ";
        QTest::newRow("UPLOADROUND without quarn")
            << "dropQuarn" << unloadOne
            << QByteArray(
                   ";0001|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\n"
                   "0001|ERROR|The hub's UPLOADROUNDRESPONSE for REMOTE01 carries no \"quarn\": nothing written\n")
            << QByteArray("<missing>") << QByteArray("<missing>")
            << "The hub's UPLOADROUNDRESPONSE for REMOTE01 carries no \"quarn\": nothing written";
        QTest::newRow("UPLOADPARAMETERS without quarn")
            << "dropQuarn" << QByteArray("UPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE params.txt\r\n")
            << QByteArray(";0001|UPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE params.txt\n"
                          "0001|ERROR|The hub's UPLOADPARAMETERSRESPONSE for REMOTE01 carries no \"quarn\": nothing "
                          "written\n")
            << QByteArray("<missing>") << QByteArray("<missing>")
            << "The hub's UPLOADPARAMETERSRESPONSE for REMOTE01 carries no \"quarn\": nothing written";
    }
    void repliesThatDoNotAnswerTheRequest() {
        QFETCH(QString, knob);
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, back);
        QFETCH(QByteArray, back2);
        QFETCH(QString, logLine);
        m_world->writeProgramFiles("request_timeout_seconds = 2\n");
        for (const char* name : {"back2.rtr", "logs/tessaline.log"})
            QFile::remove(path(QString::fromLatin1(name)));
        m_world->hub().setDevices({{"REMOTE01",
                                    "online",
                                    {{"R001", "One", 0, "0R001\r\n1one\r\n"}, {"R002", "Two", 0, "0R002\r\n1two\r\n"}},
                                    "P1\r\n"},
                                   {"REMOTE02", "online", {{"R001", "Other", 0, "0R001\r\n1other\r\n"}}, "P2\r\n"}});
        HubSimulator::Faults& faults = m_world->hub().faults();
        faults.onlyFor = script.startsWith("UPLOADPARAMETERS") ? "UPLOADPARAMETERS" : "UPLOADROUND";
        if (knob == "answerAs")
            faults.answerAs = "REMOTE02";
        else if (knob == "duplicate")
            faults.duplicate = true;
        else
            faults.dropQuarn = true;
        const QString failure = runProgram(script);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read("status.txt"), status);
        QCOMPARE(read(script.startsWith("UPLOADPARAMETERS") ? "params.txt" : "back.rtr"), back);
        QCOMPARE(read("back2.rtr"), back2);
        const QByteArray log = read("logs/tessaline.log");
        QVERIFY2(log.contains(logLine.toUtf8()), log.constData());
    }

    // What another account leaves where earlier versions kept the machine's
    // remote handheld locks (the temporary folder's "tessaline-handhelds"): a
    // pipe, a link, a folder or a file of its own at the handheld's lock path,
    // or the folder itself a link or its own. It stops no run: root's and an
    // unprivileged account's unloads of one handheld, started together, both end
    // READY, one at a time (no request of one goes out while the other's waits
    // for its answer), and nothing there is followed, changed or removed.
    void nothingLeftInTheTemporaryFolderStopsRemoteCommands_data() {
        QTest::addColumn<QString>("left");
        QTest::newRow("another account's named pipe at the lock path") << "pipe";
        QTest::newRow("another account's link at the lock path") << "link";
        QTest::newRow("another account's folder at the lock path") << "folder";
        QTest::newRow("another account's file at the lock path, in its own folder") << "file";
        QTest::newRow("the lock folder another account's link") << "folder link";
        QTest::newRow("the lock folder another account's own") << "own folder";
    }
    void nothingLeftInTheTemporaryFolderStopsRemoteCommands() {
        QFETCH(QString, left);
        const QString missing = support::OtherAccount::launcherUnavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        // The machine's temporary folder, the test's own.
        support::OtherAccount::SharedFolder temporary(01777);
        QVERIFY2(temporary.problem().isEmpty(), qPrintable(temporary.problem()));
        const QString locks = temporary.filePath("tessaline-handhelds");
        const QString lockPath = locks + "/remote-REMOTE01.lock";
        const QString others = temporary.filePath("others-own");
        QCOMPARE(support::OtherAccount::put(kOther, "folder", others), QString());
        QCOMPARE(support::OtherAccount::put(kOther, "file", others + "/file"), QString());
        if (left == "folder link") {
            QCOMPARE(support::OtherAccount::put(kOther, "link", locks, others), QString());
        } else if (left == "own folder") {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", locks), QString());
        } else {
            // As that account's first run made the folder, and a file at the path in it.
            QCOMPARE(support::OtherAccount::put(kOther, "folder", locks), QString());
            if (left != "file")
                QCOMPARE(::chmod(QFile::encodeName(locks).constData(), 01777), 0);
            QCOMPARE(support::OtherAccount::put(kOther, left, lockPath, others + "/file"), QString());
        }
        const QMap<QString, QString> before = support::snapshotBeneath(temporary.path());

        // The unprivileged account's own program folder, beside root's.
        QTemporaryDir base;
        QVERIFY(base.isValid() && ::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
        const QString own = base.filePath("program");
        QVERIFY(QDir().mkpath(own));
        const QString copied = support::copyProgramInto(own);
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        FakeAdbControl adb(own);
        QVERIFY(adb.install());
        adb.setDevices({});
        m_world->writeProgramFiles(QByteArray(), QByteArray(), 1);
        for (const char* name : {"deployment.ini", "synchro_settings.ini"})
            QVERIFY(QFile::copy(QDir(m_world->programFolder(1)).filePath(name), QDir(own).filePath(name)));
        // Its key store is its own too.
        QVERIFY(QFile::copy(m_world->bed().keyStorePath(), QDir(own).filePath("keystore.p12")));
        QFile deployment(QDir(own).filePath("deployment.ini"));
        QVERIFY(deployment.open(QIODevice::WriteOnly | QIODevice::Truncate));
        deployment.write("[broker]\nkeystore_file = " + QFile::encodeName(QDir(own).filePath("keystore.p12")) +
                         "\nkeystore_password = " + m_world->bed().keyStorePassword() + "\n");
        deployment.close();
        const QByteArray unload = "UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\r\n";
        m_world->writeFile("script.txt", unload);
        QFile script(QDir(own).filePath("script.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly) && script.write(unload) == unload.size());
        script.close();
        QVERIFY(QProcess::execute("chown", {"-R", QString("%1:%1").arg(kRunner), own}) == 0);
        QVERIFY(QProcess::execute(
                    "chmod", {"600", QDir(own).filePath("deployment.ini"), QDir(own).filePath("keystore.p12")}) == 0);
        const QString admitted = support::OtherAccount::admit(own, 0755);
        QVERIFY2(admitted.isEmpty(), qPrintable(admitted));

        // A run that waited for the lock would give up after this, long after both
        // runs have ended on a loaded machine.
        m_world->writeFile("tessaline.ini", "lock_wait_ms=60000\n");
        m_world->hub().faults().delayMs = 1000;
        QList<qint64> asked;
        QElapsedTimer clock;
        clock.start();
        const QMetaObject::Connection heard =
            connect(&m_world->hub(), &HubSimulator::requestReceived, this, [&](const QString& type) {
                if (type != "LISTDEVICE")
                    asked << clock.elapsed();
            });
        QProcess rootRun;
        QProcess ownRun;
        struct Run {
            QProcess* process;
            QString folder;
            QStringList launcher;
        };
        for (const Run& run : {Run{&rootRun, m_world->programFolder(), {}},
                               Run{&ownRun, own, support::OtherAccount::launcher(kRunner, kRunner)}}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("TMPDIR", temporary.path());
            env.insert("HOME", temporary.path());
            run.process->setProcessEnvironment(env);
            run.process->setWorkingDirectory(temporary.path());
            const QStringList command =
                run.launcher + QStringList{QDir(run.folder).filePath("tessaline"),
                                           "--script=" + QDir(run.folder).filePath("script.txt"),
                                           "--log-path=" + QDir(run.folder).filePath("status.txt")};
            run.process->start(command.first(), command.mid(1));
            QVERIFY(run.process->waitForStarted(10000));
        }
        for (QProcess* run : {&rootRun, &ownRun}) {
            const QString ended = support::waitForEnd(run, 90000);
            QVERIFY2(ended.isEmpty(), qPrintable(ended));
        }
        disconnect(heard);
        QFile::remove(path("tessaline.ini"));
        QVERIFY2(clock.elapsed() < 45000, qPrintable(QString::number(clock.elapsed())));
        const QByteArray start = ";0001|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\n";
        for (const QString& folder : {m_world->programFolder(), own}) {
            QFile status(QDir(folder).filePath("status.txt"));
            QVERIFY(status.open(QIODevice::ReadOnly));
            const QByteArray lines = status.readAll();
            QFile log(QDir(folder).filePath("logs/tessaline.log"));
            log.open(QIODevice::ReadOnly);
            QVERIFY2(lines == start + "0001|READY|No error\n", qPrintable(folder + ":\n" + lines + log.readAll()));
            QFile back(QDir(folder).filePath("back.rtr"));
            QVERIFY(back.open(QIODevice::ReadOnly));
            QCOMPARE(back.readAll(), QByteArray("0R001\r\n"));
        }
        // Each run's demo removal and unload: no request went out while another waited
        // for its answer, which the hub gives a second late.
        QCOMPARE(asked.size(), 4);
        for (int i = 1; i < asked.size(); ++i)
            QVERIFY2(asked.at(i) - asked.at(i - 1) >= 900,
                     qPrintable(QString("requests at %1 ms")
                                    .arg(QString::number(asked.at(i - 1)) + ", " + QString::number(asked.at(i)))));
        // The runs' own folders come and go beside them.
        const QStringList changed = support::snapshotChanges(before, support::snapshotBeneath(temporary.path()));
        QCOMPARE(changed.filter(QRegularExpression("^\\Q" + locks + "\\E|^\\Q" + others + "\\E")), QStringList());
    }

    // The broker restarts while an unload waits, and the answer went with it: the
    // command fails soon after the loss (not at its 10-minute time-out), names the
    // loss in the process log, writes nothing, and is not sent again.
    void aBrokerRestartWithinARequestEndsItSoon() {
        m_world->hub().faults().onlyFor = "UPLOADROUND";
        m_world->hub().faults().silent = true;
        QFile::remove(path("logs/tessaline.log"));
        bool restarted = false;
        QString problem;
        QMetaObject::Connection restart =
            connect(&m_world->hub(), &HubSimulator::requestReceived, this, [&](const QString& type) {
                if (type != "UPLOADROUND" || restarted)
                    return;
                restarted = true;
                QTimer::singleShot(0, this, [&] {
                    m_world->bed().broker().stop();
                    QTest::qWait(500);
                    m_world->bed().broker().start(&problem);
                });
            });
        QElapsedTimer clock;
        clock.start();
        const QString failure = runProgram("UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\r\n");
        disconnect(restart);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(restarted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(read("status.txt"), QByteArray(";0001|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\n"
                                                "0001|ERROR|Command fail.\n"));
        QVERIFY(!QFile::exists(path("back.rtr")));
        QVERIFY2(clock.elapsed() < 80000, qPrintable(QString::number(clock.elapsed())));
        const QByteArray log = read("logs/tessaline.log");
        QVERIFY2(log.contains("the connection to the synchro broker was lost while the request waited"),
                 log.constData());
        QCOMPARE(requestTypes().count("UPLOADROUND"), 1);
        // The hub of the next rows, on the restarted broker.
        m_world->startHub();
    }

    // The program cannot reach the hub: the status text keeps its words and adds the
    // cause, the process log names it in one line, and nothing waits for the list.
    void aRefusedBrokerIsNamedInTheLog_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        QTest::newRow("refused login") << "login"
                                       << "refused the connection: login not authorised";
        QTest::newRow("key store its password does not open") << "keystore"
                                                              << "is not a PKCS#12 file this password opens";
    }
    void aRefusedBrokerIsNamedInTheLog() {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        if (failure == "login")
            m_world->writeFile("synchro_settings.ini", m_world->bed().synchroSettings("not-the-password"));
        else
            m_world->writeFile("deployment.ini", "[broker]\nkeystore_file = " + m_world->bed().keyStorePath().toUtf8() +
                                                     "\nkeystore_password = not-the-password\n");
        QFile::remove(path("logs/tessaline.log"));
        m_world->writeFile("round.rtr", kAnsiRound);
        QElapsedTimer clock;
        clock.start();
        const QString failed = runProgram("LISTDEVICE TOFILE devices.txt\r\n"
                                          "DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\r\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Far below the discovery's 30-second wait for the list.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        const QByteArray status = read("status.txt");
        QVERIFY2(status.startsWith(";0001|LISTDEVICE TOFILE devices.txt\n0001|READY|No error\n"
                                   ";0002|DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND "
                                   "R100\n0002|ERROR|Device is not connected. (remote handhelds unreachable: "),
                 status.constData());
        // The status file names the cause too, on the one line of the command.
        QVERIFY2(status.endsWith(cause.toUtf8() + ")\n"), status.constData());
        QVERIFY(!status.contains(m_world->bed().keyStorePassword()));
        QCOMPARE(read("devices.txt"), QByteArray());
        const QByteArray log = allLogs();
        QVERIFY2(log.contains(cause.toUtf8()), log.constData());
        QVERIFY2(log.contains("Synchro devices discovery skipped: "), log.constData());
        QVERIFY(!log.contains(m_world->bed().clientPassword()));
        QVERIFY(!log.contains(m_world->bed().keyStorePassword()));
        QVERIFY(m_world->hub().requests().isEmpty());
    }

    // The README's set-ups for a program folder other accounts share, with the
    // secrets (deployment settings, synchro settings, key store) kept as the owner
    // chose: every account the set-up serves reaches the remote handhelds, with no
    // warning in the log; an account that may not read them is told, on standard
    // error and in each remote command's status line, which file, why, and what
    // lets it read them; root's runs reach the handhelds either way.
    void sharedFolderSecrets_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<mode_t>("secretMode");
        QTest::addColumn<bool>("secretsOfTheGroup");
        QTest::addColumn<QString>("ownersAlone"); // one secret kept 0600 whatever the others
        QTest::addColumn<QString>("mend");        // %2: the refused secret's path; empty: every run READY
        const QString toTheGroup = QString("root runs: chgrp %1 '%2' && chmod g+r '%2'").arg(kOffice);
        QTest::newRow("a group's folder, the secrets its owner's alone (0600)")
            << mode_t(02775) << mode_t(0600) << false << QString() << toTheGroup;
        QTest::newRow("a folder open to all, the secrets its owner's alone (0600)")
            << mode_t(01777) << mode_t(0600) << false << QString() << QString("root runs: chmod a+r '%2'");
        QTest::newRow("a group's folder, the settings its group's, the key store its owner's alone")
            << mode_t(02775) << mode_t(0640) << true << QString("keystore.p12") << toTheGroup;
        QTest::newRow("a group's folder, the secrets readable by its group (0640)")
            << mode_t(02775) << mode_t(0640) << true << QString() << QString();
        QTest::newRow("a folder open to all, the secrets readable by all (0644)")
            << mode_t(01777) << mode_t(0644) << false << QString() << QString();
    }
    void sharedFolderSecrets() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, secretMode);
        QFETCH(bool, secretsOfTheGroup);
        QFETCH(QString, ownersAlone);
        QFETCH(QString, mend);
        const QString missing = support::OtherAccount::launcherUnavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        // Root's program folder, as root installed it, with its own key store.
        QTemporaryDir base;
        QVERIFY(base.isValid() && ::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkpath(folder));
        const QString copied = support::copyProgramInto(folder);
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        FakeAdbControl adb(folder);
        QVERIFY(adb.install());
        adb.setDevices({});
        support::OtherAccount::shareBridgeFiles(adb.toolFolder());
        QVERIFY(QFile::copy(m_world->bed().keyStorePath(), QDir(folder).filePath("keystore.p12")));
        const QByteArray deployment =
            "[broker]\nkeystore_file = keystore.p12\nkeystore_password = " + m_world->bed().keyStorePassword() + "\n";
        const QByteArray synchro = m_world->bed().synchroSettings();
        for (const auto& [name, bytes] :
             {std::pair{QString("deployment.ini"), deployment}, std::pair{QString("synchro_settings.ini"), synchro}}) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        for (const QString& name : kSecrets) {
            const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
            const bool alone = name == ownersAlone;
            QCOMPARE(::chown(path.constData(), 0, secretsOfTheGroup && !alone ? kOffice : 0), 0);
            QCOMPARE(::chmod(path.constData(), alone ? 0600 : secretMode), 0);
        }
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, kOffice), 0);
        const QString admitted = support::OtherAccount::admit(folder, folderMode);
        QVERIFY2(admitted.isEmpty(), qPrintable(admitted));
        support::OtherAccount::SharedFolder session(01777);
        QVERIFY2(session.problem().isEmpty(), qPrintable(session.problem()));
        m_world->hub().setDevices({{"REMOTE01", "online", {{"R001", "Round one", 1700000000, "0R001\r\n"}}, "P1\r\n"}});

        // The accounts the set-up serves: the group's members (in a folder open to
        // all, any account), and root.
        const QList<uid_t> accounts{kMember, kSecondMember, 0};
        for (const uid_t uid : accounts) {
            const int asked = m_world->hub().requests().size();
            const AccountRun run = runAs(uid, folder, session.path());
            QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
            const QString who = QString("account %1: ").arg(uid);
            const QString rounds = session.filePath(QString("rounds-%1.txt").arg(uid));
            const QString params = session.filePath(QString("params-%1.txt").arg(uid));
            const QByteArray starts[] = {";0001|LISTROUND WITHDEVICE REMOTE01 TOFILE " + QFile::encodeName(rounds),
                                         ";0002|UPLOADPARAMETERS WITHDEVICE REMOTE01 TOFILE " +
                                             QFile::encodeName(params)};
            const QList<QByteArray> lines = run.status.split('\n');
            QVERIFY2(!run.errors.contains(m_world->bed().keyStorePassword()) &&
                         !run.status.contains(m_world->bed().keyStorePassword()),
                     qPrintable(who + run.errors));
            if (mend.isEmpty() || uid == 0) {
                QCOMPARE(who + run.status,
                         who + starts[0] + "\n0001|READY|No error\n" + starts[1] + "\n0002|READY|No error\n");
                QFile back(params);
                QVERIFY2(back.open(QIODevice::ReadOnly) && back.readAll() == "P1\r\n", qPrintable(who + params));
                // Kept as the set-up says: nothing to warn of.
                for (const QByteArray& line : run.log.split('\n'))
                    QVERIFY2(!(line.contains(" Warn ") || line.contains(" Err ")) ||
                                 !(line.contains("deployment.ini") || line.contains("synchro_settings.ini") ||
                                   line.contains("keystore.p12")),
                             qPrintable(who + line));
                continue;
            }
            // Each remote command says why it reached no handheld: the file, the
            // cause and what lets this account read it; so does standard error.
            const QString secret = QDir(folder).filePath(ownersAlone.isEmpty() ? "deployment.ini" : ownersAlone);
            const QString refused =
                QString("%1 cannot be read by this account (user %2): Permission denied").arg(secret).arg(uid);
            const QString lets = mend.arg(secret);
            QCOMPARE(lines.size(), 5);
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(who + lines.at(2 * i), who + starts[i]);
                const QString line = QString::fromUtf8(lines.at(2 * i + 1));
                QVERIFY2(
                    line.startsWith(
                        QString("000%1|ERROR|Device is not connected. (remote handhelds unreachable: ").arg(i + 1)) &&
                        line.contains(refused) && line.contains(lets) && line.endsWith(")"),
                    qPrintable(who + line));
            }
            const QString errors = QString::fromUtf8(run.errors);
            QVERIFY2(errors.contains(refused) && errors.contains(lets), qPrintable(who + errors));
            QVERIFY2(!QFile::exists(params), qPrintable(who + params));
            // Nothing reached the hub.
            QCOMPARE(m_world->hub().requests().size(), asked);
        }
    }

    // The configuration comes from the maker's server, which holds the broker's
    // login and password: however its answer comes, they never reach a log.
    void noSecretOfTheConfigurationIsLogged_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("listed");
        QTest::newRow("error status carrying the configuration") << "error" << false;
        QTest::newRow("configuration request redirected with 307") << "redirect" << true;
        QTest::newRow("configuration given") << "normal" << true;
    }
    void noSecretOfTheConfigurationIsLogged() {
        QFETCH(QString, answer);
        QFETCH(bool, listed);
        OpensslPki& pki = m_world->bed().pki();
        MakerServerSimulator server;
        QString error;
        QVERIFY2(server.setIdentity(pki.certificatePath("broker"), pki.keyPath("broker"), &error), qPrintable(error));
        QVERIFY(server.start());
        const QByteArray key = BrokerTestBed::randomSecret(20);
        const QByteArray text = BrokerTestBed::randomSecret(60);
        server.setExpectedAuthorization(
            RequestSigner(key, text).headerValue(RequestSigner::Style::CapitalBearerLowerHex));
        server.setConfigurationDocument(m_world->bed().synchroSettings());
        if (answer == "error") {
            server.setMode(MakerServerSimulator::Mode::HttpError);
            server.setHttpError(500, m_world->bed().synchroSettings());
        }
        if (answer == "redirect")
            server.redirectConfiguration(307);
        m_world->writeProgramFiles("[signing]\nkey = " + key + "\ntext = " + text + "\n[maker]\nconfiguration_url = " +
                                   server.url(MakerServerSimulator::kConfigurationPath).toEncoded() +
                                   "\n[tls]\nextra_ca_file = " + pki.certificatePath("ca").toUtf8() + "\n");
        QFile::remove(path("synchro_settings.ini"));
        QFile::remove(path("logs/tessaline.log"));
        const QString failed = runProgram("LISTDEVICE TOFILE devices.txt\r\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(!server.requests().isEmpty());
        QCOMPARE(read("status.txt"), QByteArray(";0001|LISTDEVICE TOFILE devices.txt\n0001|READY|No error\n"));
        const QByteArray log = allLogs();
        QVERIFY2(!log.contains(m_world->bed().clientPassword()), log.constData());
        QVERIFY(!log.contains(m_world->bed().keyStorePassword()));
        QVERIFY(!log.contains(key) && !log.contains(text));
        if (answer == "error")
            QVERIFY2(log.contains("Server response: HTTP 500 ("), log.constData());
        // The redirect is followed by the request itself: signed again, the list comes as without it.
        if (answer == "redirect")
            QCOMPARE(server.requests().size(), 2);
        if (listed)
            QCOMPARE(read("devices.txt"), QByteArray("REMOTE01        0000000000000000\r\n"
                                                     "00123456        0000000000000000\r\n"));
    }

    // A run keeps one broker connection for its discovery and every remote
    // handheld's commands, however many handhelds it works with.
    void oneBrokerConnectionForARun_data() {
        QTest::addColumn<int>("handhelds");
        QTest::addColumn<QString>("closing");
        QTest::newRow("load and unload on three handhelds") << 3 << QString();
        QTest::newRow("load, unload, list and close on two handhelds") << 2 << QString("both");
    }
    void oneBrokerConnectionForARun() {
        QFETCH(int, handhelds);
        QFETCH(QString, closing);
        QList<HubSimulator::Device> devices;
        QByteArray script;
        QByteArray expected;
        int line = 0;
        auto expect = [&](const QByteArray& command) {
            script += command + "\r\n";
            const QByteArray number = QByteArray::number(++line).rightJustified(4, '0');
            expected += ";" + number + "|" + command + "\n" + number + "|READY|No error\n";
        };
        for (int i = 1; i <= handhelds; ++i) {
            const QByteArray serial = "REMOTE" + QByteArray::number(i).rightJustified(2, '0');
            devices.append({QString::fromLatin1(serial), "online", {}, {}});
            expect("DOWNLOADROUND WITHDEVICE " + serial + " FROMFILE round.rtr WITHROUND R100");
            expect("UPLOADROUND WITHDEVICE " + serial + " TOFILE back" + QByteArray::number(i) + ".rtr WITHROUND R100");
            if (!closing.isEmpty()) {
                expect("LISTROUND WITHDEVICE " + serial + " TOFILE rounds.txt");
                expect("CLOSEDEVICE WITHDEVICE " + serial);
            }
        }
        m_world->hub().setDevices(devices);
        m_world->writeFile("round.rtr", kAnsiRound);
        const int logBefore = m_world->bed().broker().log().size();

        const QString failure = runProgram(script);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read("status.txt"), expected);
        for (int i = 1; i <= handhelds; ++i)
            QCOMPARE(read(QString("back%1.rtr").arg(i)), kAnsiRound);
        // The broker's own account of who connected with the program's login during this run.
        QByteArray brokerLog;
        QVERIFY(QTest::qWaitFor([&] {
            brokerLog = m_world->bed().broker().log().mid(logBefore);
            return brokerLog.contains("disconnected");
        }));
        int connections = 0;
        for (const QByteArray& entry : brokerLog.split('\n'))
            if (entry.contains("New client connected") && entry.contains("u'tessaline'"))
                ++connections;
        QVERIFY2(connections == 1, brokerLog.constData());
    }

    void oneCabledAndOneRemoteHandheld() {
        // The cabled handheld: listed by the fake debug bridge, served behind its forward.
        HandheldSimulator handheld;
        handheld.setSerial("R58M12ABCDEF");
        QVERIFY(support::listenWithPatience([&] { return handheld.listen(QHostAddress::LocalHost, 0); }));
        AdbForwardRouter router(m_adb->toolFolder());
        router.addHandheld("R58M12ABCDEF", handheld.port());
        QVERIFY2(support::listenWithPatience([&] { return router.listen(8093); }), "port 8093 is taken");
        m_adb->setDevices({{"R58M12ABCDEF", "device"}});
        QStringList exchanges;
        connect(&handheld, &HandheldSimulator::requestReceived, this,
                [&](const QByteArray& request) { exchanges << QString::fromLatin1(request); });
        m_world->writeFile("round.rtr", kAnsiRound);
        m_world->hub().setDevices({{"REMOTE01", "online", {}, {}}});

        const QString failure = runProgram("DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\r\n"
                                           "CLOSEDEVICE\r\n");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Both handhelds close under one number, each with its own line.
        QCOMPARE(read("status.txt"),
                 QByteArray(";0001|DOWNLOADROUND WITHDEVICE REMOTE01 FROMFILE round.rtr WITHROUND R100\n"
                            "0001|READY|No error\n"
                            ";0002|CLOSEDEVICE\n"
                            "0002|READY|No error\n"
                            "0002|READY|No error\n"));
        QCOMPARE(requestTypes(), QStringList({"LISTDEVICE", "REMOVEROUND", "DOWNLOADROUND", "CLOSEDEVICE"}));
        QTRY_VERIFY(exchanges.contains("CLOS"));
    }
};

TS_TEST(RemoteRunTest)
#include "tst_remote_run.moc"
