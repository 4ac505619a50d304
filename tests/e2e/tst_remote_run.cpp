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
#include "MendText.h"
#include "TestRegistry.h"

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const QByteArray kAnsiRound = "0R100    D\xe9part\r\n1meter one\r\n";
const QString kRoundText = QString::fromLatin1(kAnsiRound);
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

    // The machine's folder of remote handheld locks is open to every user: what
    // lies at a handheld's lock path is either refused at once, naming the path,
    // or, when no run holds it, taken over; the run never hangs on it.
    void aLockPathThatIsNoLock_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("what"); // empty: taken over
        QTest::newRow("a named pipe") << "fifo"
                                      << "a named pipe";
        QTest::newRow("a link to a device node") << "device-link"
                                                 << "a symbolic link";
        QTest::newRow("an empty file") << "empty" << QString();
    }
    void aLockPathThatIsNoLock() {
        QFETCH(QString, place);
        QFETCH(QString, what);
        // The program's temporary folder, and so its lock folder, are the test's own.
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString locks = QDir(temporary.path()).filePath("tessaline-handhelds");
        QVERIFY(QDir().mkpath(locks));
        QVERIFY(::chmod(QFile::encodeName(locks).constData(), 01777) == 0);
        const QString lockPath = QDir(locks).filePath("remote-REMOTE01.lock");
        const QByteArray name = QFile::encodeName(lockPath);
        if (place == "fifo") {
            QVERIFY(::mkfifo(name.constData(), 0666) == 0);
        } else if (place == "device-link") {
            // In the test's own folder, with the numbers of the null device.
            const QByteArray node = QFile::encodeName(QDir(temporary.path()).filePath("null.node"));
            if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node");
            QVERIFY(::symlink(node.constData(), name.constData()) == 0);
        } else {
            QFile empty(lockPath);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        // A run that waited for the lock would give up after this, long after a run
        // that did not wait has ended on a loaded machine.
        m_world->writeFile("tessaline.ini", "lock_wait_ms=60000\n");
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QElapsedTimer clock;
        clock.start();
        const QString failure = runProgram("UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\r\n");
        if (previous.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
        QFile::remove(path("tessaline.ini"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        const QByteArray start = ";0001|UPLOADROUND WITHDEVICE REMOTE01 TOFILE back.rtr WITHROUND R001\n";
        if (what.isEmpty()) {
            QCOMPARE(read("status.txt"), start + "0001|READY|No error\n");
            QCOMPARE(read("back.rtr"), QByteArray("0R001\r\n"));
        } else {
            QCOMPARE(support::withWho(QString::fromUtf8(read("status.txt"))),
                     QString::fromUtf8(start) +
                         QString("0001|ERROR|Remote handheld REMOTE01 cannot be locked: %1 is %2, not a lock file; "
                                 "<who> removes %3 (rm '%1')\n")
                             .arg(lockPath, what, what == "a symbolic link" ? "the link" : "it"));
            QCOMPARE(requestTypes(), QStringList{"LISTDEVICE"});
            struct stat left {};
            QCOMPARE(::lstat(name.constData(), &left), 0);
            QVERIFY(place == "fifo" ? S_ISFIFO(left.st_mode) : S_ISLNK(left.st_mode));
        }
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
