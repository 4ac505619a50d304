// The faults a hostile day at the office brings, one row each, run through the
// real program against a simulated cabled handheld: whatever happens, the status
// file tells the truth, the exit code says whether the office software was told,
// and the handheld's database is either untouched or changed whole.

#include "HandheldDatabase.h"

#include "CabledTestBed.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "FakeXServer.h"
#include "HandheldPhases.h"
#include "OtherAccount.h"
#include "Patience.h"
#include "ProgramRun.h"
#include "ScratchFilesystem.h"
#include "MendText.h"
#include "TestRegistry.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const char* const kSerial = "R58M12ABCDEF";
const char* const kLoad = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr";
// The program folder's settings files, each read whole by the run.
const QStringList kSettingsFiles{"deployment.ini", "tessaline.ini", "VELKARN.ini", "synchro_settings.ini",
                                 "manual_identification.csv"};

struct Outcome {
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QByteArray errors;
    QString failure; // why the program could not be run to its end
};

// A program folder holding the real program, the fake debug bridge listing one
// cabled handheld behind its forward, and that handheld's application simulated
// over a fresh handheld database.
class FaultWorld : public support::CabledTestBed {
public:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // Empty when the file is missing.
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString build(const QByteArray& settings) {
        if (!dir.isValid())
            return "no temporary folder";
        const QString copied = support::copyProgramInto(dir.path());
        if (!copied.isEmpty())
            return copied;
        const QString cabled = startCabled(dir.path(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        for (const char* name : {"round_two.rtr", "collect_point_tags.txt", "parameters.txt"})
            if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/") + name, path(name)))
                return "cannot copy the fixtures";
        if (!write("tessaline.ini", settings))
            return "cannot write the settings";
        return QString();
    }

    // Starts the program on `script`; the simulators are served by this thread's loop.
    QProcess* start(const QString& script, const QString& status) {
        return startWith({"--script=" + script, "--log-path=" + status});
    }
    // `display` false: started as from a session whose display is only what
    // `session` names ("DISPLAY=:99"), if anything.
    // `launcher`: the program and arguments that start the program in their turn
    // ("setpriv", …), when it is not started directly.
    QProcess* startWith(const QStringList& arguments, bool display = true, const QString& folder = QString(),
                        const QStringList& session = QStringList(), const QStringList& launcher = QStringList()) {
        auto* program = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& variable : session)
            env.insert(variable.section('=', 0, 0), variable.section('=', 1));
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(QDir::tempPath());
        const QString executable = QDir(folder.isEmpty() ? dir.path() : folder).filePath("tessaline");
        if (launcher.isEmpty())
            program->start(executable, arguments);
        else
            program->start(launcher.first(), launcher.mid(1) + QStringList{executable} + arguments);
        return program;
    }

    static Outcome finish(QProcess* program, const QElapsedTimer& clock) {
        Outcome outcome;
        outcome.failure = support::waitForEnd(program, 120000);
        outcome.elapsedMs = clock.elapsed();
        outcome.exitCode = program->exitCode();
        outcome.errors = program->readAllStandardError();
        delete program;
        return outcome;
    }

    Outcome run(const QString& script, const QString& status) {
        QElapsedTimer clock;
        clock.start();
        return finish(start(script, status), clock);
    }

    QByteArray handheldHash() const {
        QFile file(handheldDatabase());
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    }
    bool handheldSound() const { return HandheldDatabase::check(handheldDatabase()).readable; }

    bool setHandheldVersion(int version) const {
        return onHandheld("UPDATE TBL_SORBENNE_DB SET SOR_DB_version = " + QByteArray::number(version) + ";");
    }
    // A handheld database of `bytes` more, in a table of the handheld's own that the program leaves alone.
    bool growHandheld(int bytes) const {
        return onHandheld("CREATE TABLE TBL_PADDING (PAD_data BLOB); INSERT INTO TBL_PADDING VALUES (zeroblob(" +
                          QByteArray::number(bytes) + "));");
    }
    bool onHandheld(const QByteArray& sql) const {
        sqlite3* db = nullptr;
        const QByteArray name = QFile::encodeName(handheldDatabase());
        bool ok = sqlite3_open(name.constData(), &db) == SQLITE_OK;
        ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
};

// Handhelds listed by address that never answer the connection: a listener on
// each address whose one-place accept queue is already taken, so that the
// program's connection request is dropped, as by a switched-off handheld.
class SilentHandhelds {
public:
    QString problem;

    SilentHandhelds(int first, int count, quint16 port) {
        for (int i = first; i < first + count && problem.isEmpty(); ++i) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl((127u << 24) | quint32(i));
            const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            m_fds.push_back(listener);
            const int yes = 1;
            ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(listener, 0) != 0) {
                problem = QString("cannot listen on 127.0.0.%1: %2").arg(i).arg(std::strerror(errno));
                break;
            }
            // Two waiting connections fill the queue; later requests go unanswered.
            for (int k = 0; k < 2; ++k) {
                const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                m_fds.push_back(client);
                ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            }
        }
    }
    ~SilentHandhelds() {
        for (int fd : m_fds)
            ::close(fd);
    }
    SilentHandhelds(const SilentHandhelds&) = delete;
    SilentHandhelds& operator=(const SilentHandhelds&) = delete;

private:
    std::vector<int> m_fds;
};

QStringList lines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Every line matches its pattern whole, and there are as many lines as patterns.
QString mismatch(const QStringList& actual, const QStringList& patterns) {
    if (actual.size() != patterns.size())
        return QString("%1 lines, %2 expected:\n%3").arg(actual.size()).arg(patterns.size()).arg(actual.join('\n'));
    for (int i = 0; i < actual.size(); ++i)
        if (!QRegularExpression(QRegularExpression::anchoredPattern(patterns.at(i))).match(actual.at(i)).hasMatch())
            return QString("line %1 \"%2\" does not match \"%3\"").arg(i + 1).arg(actual.at(i), patterns.at(i));
    return QString();
}

QString escaped(const QString& text) {
    return QRegularExpression::escape(text);
}

} // namespace

class FaultSuiteTest : public QObject {
    Q_OBJECT

private slots:
    void faults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("statusName");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("handheldChanged");
        QTest::addColumn<int>("maxSeconds");

        const QString load = escaped(kLoad);
        const QString mark = escaped("DOWNLOADMARK WITHDEVICE 12ABCDEF FROMFILE collect_point_tags.txt");
        const QString untouched = "Download database from device fail.";

        QTest::newRow("healthy load") << "none" << QByteArray(kLoad) << "status.txt"
                                      << QStringList{";0001\\|" + load, "0001\\|READY\\|No error"} << 0 << true << 0;
        // The file's own readings are the office's: the round sent again replaces the
        // handheld's copy (readings taken on the handheld would refuse it, see the engine's tests).
        QTest::newRow("2 a round sent again by the office replaces the handheld's copy")
            << "none" << QByteArray(kLoad) + "\r\n" + kLoad << "status.txt"
            << QStringList{";0001\\|" + load, ";0002\\|" + load, "0001\\|READY\\|No error", "0002\\|READY\\|No error"}
            << 0 << true << 0;
        // Copies of every second around the run are already there: the run's copy goes
        // beside them, none of them is touched.
        QTest::newRow("3 existing backups are never overwritten")
            << "backups-taken" << QByteArray(kLoad) << "status.txt"
            << QStringList{";0001\\|" + load, "0001\\|READY\\|No error"} << 0 << true << 0;
        QTest::newRow("4 upload refused: no READY before the handheld has it")
            << "refuse-wuok"
            << QByteArray(kLoad) + "\r\nDOWNLOADMARK WITHDEVICE 12ABCDEF FROMFILE collect_point_tags.txt\r\n"
            << "status.txt"
            << QStringList{";0001\\|" + load, ";0002\\|" + mark, "0001\\|ERROR\\|Upload database to device fail\\.",
                           "0002\\|ERROR\\|Upload database to device fail\\."}
            << 0 << false << 0;
        QTest::newRow("5 download refused: the ERROR under the batch's own start line")
            << "dwer" << QByteArray("UPDATEDATEDEVICE\r\n") + kLoad << "status.txt"
            << QStringList{";0001\\|UPDATEDATEDEVICE", "0001\\|READY\\|Unable to change android date",
                           ";0002\\|" + load, "0002\\|ERROR\\|" + escaped(untouched)}
            << 0 << false << 0;
        QTest::newRow("6 LISTROUND on an unreadable database")
            << "garbage-db" << QByteArray("LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt") << "status.txt"
            << QStringList{";0001\\|LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds\\.txt",
                           "0001\\|ERROR\\|List database from device fail\\."}
            << 0 << false << 0;
        // The batch leaves the handheld without any round, its engine still on the database: the
        // listing of the same run reads it all the same, and yesterday's list is emptied.
        QTest::newRow("16 LISTROUND after the removal of every round in the same script")
            << "none"
            << QByteArray("REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND ALL_ROUNDS\r\n"
                          "LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt")
            << "status.txt"
            << QStringList{";0001\\|REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND ALL_ROUNDS", "0001\\|READY\\|No error",
                           ";0002\\|LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds\\.txt", "0002\\|READY\\|No error"}
            << 0 << true << 0;
        QTest::newRow("7 LISTROUND without handheld empties yesterday's list")
            << "no-handheld" << QByteArray("LISTROUND TOFILE rounds.txt") << "status.txt"
            << QStringList{";0001\\|LISTROUND TOFILE rounds\\.txt", "0001\\|READY\\|No error"} << 0 << false << 0;
        QTest::newRow("8 a newer handheld database is left alone")
            << "newer-db" << QByteArray(kLoad) << "status.txt"
            << QStringList{";0001\\|" + load, "0001\\|ERROR\\|Device database version 14 is newer than version 13, "
                                              "the newest this program knows\\."}
            << 0 << false << 0;
        QTest::newRow("9 a forward ending with a failure code")
            << "forward-offline" << QByteArray(kLoad) << "status.txt"
            << QStringList{";0001\\|" + load, "0001\\|ERROR\\|Device is not connected\\."} << 0 << false << 0;
        QTest::newRow("10 a status file that cannot be written")
            << "none" << QByteArray(kLoad) << "no/such/folder/status.txt" << QStringList() << 2 << false << 0;
        QTest::newRow("10 a status file that is the script")
            << "none" << QByteArray(kLoad) << "script.txt" << QStringList{escaped(kLoad)} << 2 << false << 0;
        QTest::newRow("11 an UPLOADROUND target that cannot be written")
            << "none" << QByteArray("UPLOADROUND WITHDEVICE 12ABCDEF TOFILE nodir/out.rtr") << "status.txt"
            << QStringList{";0001\\|UPLOADROUND WITHDEVICE 12ABCDEF TOFILE nodir/out\\.rtr",
                           "0001\\|ERROR\\|Unable to write the file \\[nodir/out\\.rtr\\]: .+"}
            << 0 << false << 0;
        QTest::newRow("11 a backup folder that cannot be made")
            << "backup-blocked" << QByteArray(kLoad) << "status.txt"
            << QStringList{";0001\\|" + load,
                           "0001\\|ERROR\\|Unable to save the device database on this computer\\. "
                           "\\(cannot create the backup folder "
                           "\\./backup/R58M12ABCDEF/\\d{8}/\\d{6}: (.+) is a regular file, not a folder: .+ removes it "
                           "\\(rm '\\1'\\)\\)"}
            << 0 << false << 0;
        QTest::newRow("11 a FROMFILE that is a folder")
            << "none" << QByteArray("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE handheld") << "status.txt"
            << QStringList{";0001\\|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE handheld",
                           "0001\\|ERROR\\|Not a regular file: \\[handheld\\]"}
            << 0 << false << 0;
        QTest::newRow("11 a TOFILE holding a NUL, control characters in the status file")
            << "none" << QByteArray("LISTDEVICE TOFILE list\0.txt\x07", 28) << "status.txt"
            << QStringList{";0001\\|LISTDEVICE TOFILE list\\?\\.txt\\?", "0001\\|ERROR\\|Unable to open list file\\."}
            << 0 << false << 0;
        QTest::newRow("12 a trickling download ends at the throughput floor")
            << "trickle" << QByteArray(kLoad) << "status.txt"
            << QStringList{";0001\\|" + load, "0001\\|ERROR\\|" + escaped(untouched)} << 0 << false << 20;
        // The handheld stops reading the database on its way back after 5 MiB, with
        // more left than the system's buffers and the forward hold: the floor's window
        // gives it up, and the ERROR says so.
        QTest::newRow("an upload the handheld stops taking ends at the throughput floor")
            << "stall-upload" << QByteArray(kLoad) << "status.txt"
            << QStringList{";0001\\|" + load, "0001\\|ERROR\\|Upload database to device fail\\. \\(the handheld took "
                                              "(nothing for \\d+ m?s|"
                                              "\\d+ bytes in \\d+ m?s, below 65536 bytes/s)\\)"}
            << 0 << false << 30;
        QTest::newRow("13 a FROMFILE that is a named pipe")
            << "fifo" << QByteArray("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.fifo") << "status.txt"
            << QStringList{";0001\\|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round\\.fifo",
                           "0001\\|ERROR\\|Not a regular file: \\[round\\.fifo\\]"}
            << 0 << false << 30;
        // Whatever the program writes for the office is written whole or not at all:
        // a full filesystem names its cause and leaves no empty file, a device node
        // is neither written into nor replaced. "@FULL@" is a small full filesystem.
        QTest::newRow("15 an UPLOADROUND into a full filesystem")
            << "full" << QByteArray(kLoad) + "\r\nUPLOADROUND WITHDEVICE 12ABCDEF TOFILE @FULL@/out.rtr"
            << "status.txt"
            << QStringList{";0001\\|" + load, ";0002\\|UPLOADROUND WITHDEVICE 12ABCDEF TOFILE @FULL@/out\\.rtr",
                           "000[12]\\|ERROR\\|Unable to write the file \\[@FULL@/out\\.rtr\\]: No space left on device",
                           "000[12]\\|ERROR\\|Unable to write the file \\[@FULL@/out\\.rtr\\]: No space left on device"}
            << 0 << false << 0;
        QTest::newRow("15 an UPLOADPARAMETERS into a full filesystem")
            << "full"
            << QByteArray("DOWNLOADPARAMETERS WITHDEVICE 12ABCDEF FROMFILE parameters.txt\r\n"
                          "UPLOADPARAMETERS WITHDEVICE 12ABCDEF TOFILE @FULL@/params.txt")
            << "status.txt"
            << QStringList{";0001\\|DOWNLOADPARAMETERS WITHDEVICE 12ABCDEF FROMFILE parameters\\.txt",
                           ";0002\\|UPLOADPARAMETERS WITHDEVICE 12ABCDEF TOFILE @FULL@/params\\.txt",
                           "000[12]\\|ERROR\\|Unable to write the file \\[@FULL@/params\\.txt\\]: No space left on "
                           "device",
                           "000[12]\\|ERROR\\|Unable to write the file \\[@FULL@/params\\.txt\\]: No space left on "
                           "device"}
            << 0 << false << 0;
        QTest::newRow("15 a LISTROUND into a full filesystem names the cause")
            << "full" << QByteArray(kLoad) + "\r\nLISTROUND WITHDEVICE 12ABCDEF TOFILE @FULL@/rounds.txt"
            << "status.txt"
            << QStringList{";0001\\|" + load, "0001\\|READY\\|No error",
                           ";0002\\|LISTROUND WITHDEVICE 12ABCDEF TOFILE @FULL@/rounds\\.txt",
                           "0002\\|ERROR\\|Unable to write the file \\[@FULL@/rounds\\.txt\\]: No space left on device"}
            << 0 << true << 0;
        QTest::newRow("15 an UPLOADROUND onto a device node")
            << "device-node" << QByteArray("UPLOADROUND WITHDEVICE 12ABCDEF TOFILE out.node") << "status.txt"
            << QStringList{";0001\\|UPLOADROUND WITHDEVICE 12ABCDEF TOFILE out\\.node",
                           "0001\\|ERROR\\|Unable to write the file \\[out\\.node\\]: it is not a regular file"}
            << 0 << false << 0;
        QTest::newRow("15 a LISTDEVICE onto a device node")
            << "device-node" << QByteArray("LISTDEVICE TOFILE out.node") << "status.txt"
            << QStringList{";0001\\|LISTDEVICE TOFILE out\\.node", "0001\\|ERROR\\|Unable to open list file\\."} << 0
            << false << 0;
        // The status file is replaced only when it is a regular file; anything else is
        // refused untouched before a line is written, and the run says so with exit code 2.
        QTest::newRow("3 a status file that is a device node")
            << "status-node" << QByteArray(kLoad) << "status.node" << QStringList() << 2 << false << 0;
        QTest::newRow("3 a status file that is a named pipe")
            << "status-fifo" << QByteArray(kLoad) << "status.fifo" << QStringList() << 2 << false << 30;
        QTest::newRow("3 a status file that is a folder")
            << "status-folder" << QByteArray(kLoad) << "status.dir" << QStringList() << 2 << false << 0;
        QTest::newRow("3 a status file hard-linked to the script")
            << "status-hardlink" << QByteArray(kLoad) << "status.txt" << QStringList{escaped(kLoad)} << 2 << false << 0;
        // Only a regular file of a bounded size is read as a script: a pipe cannot hold the
        // run, a device without end cannot exhaust the memory.
        QTest::newRow("5 a script that is a named pipe")
            << "script-fifo" << QByteArray(kLoad) << "status.txt"
            << QStringList{"CRITICAL\\|SCRIPT FILE NOT A REGULAR FILE .*/script\\.txt"} << 0 << false << 30;
        QTest::newRow("5 a script that is a device node")
            << "script-node" << QByteArray(kLoad) << "status.txt"
            << QStringList{"CRITICAL\\|SCRIPT FILE NOT A REGULAR FILE .*/script\\.txt"} << 0 << false << 30;
        QTest::newRow("5 a script over the size limit")
            << "script-large" << QByteArray(kLoad) << "status.txt"
            << QStringList{"CRITICAL\\|SCRIPT FILE TOO LARGE .*/script\\.txt"} << 0 << false << 30;
        // Every settings file the run reads is a regular file of a bounded size: a pipe
        // or a device node in the place of one is refused at once, by its name in the
        // process log, and the run goes on with what it has.
        const QStringList listThenLoad{";0001\\|LISTDEVICE TOFILE devices\\.txt", "0001\\|READY\\|No error",
                                       ";0002\\|" + load, "0002\\|READY\\|No error"};
        QTest::newRow("4 settings files that are named pipes")
            << "settings-fifo" << QByteArray("LISTDEVICE TOFILE devices.txt\r\n") + kLoad << "status.txt"
            << listThenLoad << 0 << true << 30;
        QTest::newRow("4 settings files that are device nodes")
            << "settings-node" << QByteArray("LISTDEVICE TOFILE devices.txt\r\n") + kLoad << "status.txt"
            << listThenLoad << 0 << true << 30;
        // Twenty switched-off handhelds listed by address are asked together: about two
        // connect time limits (5 s each, sixteen at a time), where one after another took 100 s.
        QTest::newRow("6 twenty silent listed handhelds")
            << "silent-list" << QByteArray("LISTDEVICE TOFILE devices.txt") << "status.txt"
            << QStringList{";0001\\|LISTDEVICE TOFILE devices\\.txt", "0001\\|READY\\|No error"} << 0 << false << 40;
        // Six refused addresses cost six connect time-outs (30 s) when the refusal is not heard.
        QTest::newRow("14 unreachable listed handhelds are left at once")
            << "unreachable-list" << QByteArray("LISTDEVICE TOFILE devices.txt") << "status.txt"
            << QStringList{";0001\\|LISTDEVICE TOFILE devices\\.txt", "0001\\|READY\\|No error"} << 0 << false << 15;
    }

    void faults() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, script);
        QFETCH(QString, statusName);
        QFETCH(QStringList, status);
        QFETCH(int, exitCode);
        QFETCH(bool, handheldChanged);
        QFETCH(int, maxSeconds);

        FaultWorld world;
        // A floor that a trickle of 10 kB/s falls below within a second.
        const QString missing = world.build("transfer_floor_bytes_per_second=65536\ntransfer_floor_window_ms=1000\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        std::unique_ptr<support::FullFilesystem> full;
        std::unique_ptr<SilentHandhelds> silent;
        if (fault == "full") {
            full = std::make_unique<support::FullFilesystem>();
            if (!full->problem().isEmpty())
                QSKIP(qPrintable(full->problem()));
            script.replace("@FULL@", QFile::encodeName(full->folder()));
            status.replaceInStrings("@FULL@", escaped(full->folder()));
        }
        QVERIFY(world.write("script.txt", script));
        QVERIFY(world.write("rounds.txt", "12ABCDEF        R00001  202401011200\r\n"));

        if (fault == "refuse-wuok") {
            world.handheld->setFault(HandheldSimulator::RefuseWuok);
        } else if (fault == "dwer") {
            world.handheld->setFault(HandheldSimulator::Dwer);
        } else if (fault == "garbage-db") {
            QVERIFY(world.write("handheld/sorbenne.db", QByteArray(8192, 'x')));
        } else if (fault == "no-handheld") {
            world.adb->setDevices({});
        } else if (fault == "newer-db") {
            QVERIFY(world.setHandheldVersion(14));
        } else if (fault == "forward-offline") {
            world.adb->addRule("-s * forward *", "error: device offline\n", 1);
        } else if (fault == "backups-taken") {
            const QDateTime now = QDateTime::currentDateTime();
            for (int second = -2; second <= 30; ++second) {
                const QString folder =
                    "backup/" + QString(kSerial) + "/" + now.addSecs(second).toString("yyyyMMdd/HHmmss");
                QVERIFY(QDir().mkpath(world.path(folder)));
                QVERIFY(world.write(folder + "/sorbenne.db", "an earlier copy"));
            }
        } else if (fault == "backup-blocked") {
            QVERIFY(world.write("backup", "a file where the backup folder goes"));
        } else if (fault == "trickle") {
            world.handheld->setFault(HandheldSimulator::Trickle);
            world.handheld->setTrickle(512, 50);
        } else if (fault == "stall-upload") {
            QVERIFY(world.growHandheld(32 * 1024 * 1024));
            world.handheld->setFault(HandheldSimulator::StallUpload);
            world.handheld->setStallAfter(5 * 1024 * 1024);
        } else if (fault == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(world.path("round.fifo")).constData(), 0600) == 0);
        } else if (fault == "device-node") {
            const QString problem = support::makeFullDeviceNode(world.path("out.node"));
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (fault == "status-node" || fault == "script-node") {
            const QString target = world.path(fault == "status-node" ? statusName : "script.txt");
            QFile::remove(target);
            const QString problem = support::makeFullDeviceNode(target);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (fault == "status-fifo" || fault == "script-fifo") {
            const QString target = world.path(fault == "status-fifo" ? statusName : "script.txt");
            QFile::remove(target);
            const QString problem = support::makeNamedPipe(target);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        } else if (fault == "settings-fifo" || fault == "settings-node") {
            for (const QString& name : kSettingsFiles) {
                QFile::remove(world.path(name));
                const QString problem =
                    support::makeNode(fault == "settings-fifo" ? "fifo" : "device", world.path(name));
                if (!problem.isEmpty())
                    QSKIP(qPrintable(problem));
            }
        } else if (fault == "status-folder") {
            QVERIFY(QDir().mkpath(world.path(statusName + "/inside")));
        } else if (fault == "status-hardlink") {
            QVERIFY(::link(QFile::encodeName(world.path("script.txt")).constData(),
                           QFile::encodeName(world.path(statusName)).constData()) == 0);
        } else if (fault == "script-large") {
            // Sparse: the limit is passed without the disk holding it.
            QFile large(world.path("script.txt"));
            QVERIFY(large.open(QIODevice::ReadWrite) && large.resize(64LL * 1024 * 1024 + 1));
        } else if (fault == "full") {
            // Made above: the script names it.
        } else if (fault == "silent-list") {
            silent = std::make_unique<SilentHandhelds>(50, 20, support::CabledTestBed::kHandheldPort);
            QVERIFY2(silent->problem.isEmpty(), qPrintable(silent->problem));
            QByteArray list;
            for (int i = 50; i < 70; ++i)
                list += "QUIET0" + QByteArray::number(i) + ",127.0.0." + QByteArray::number(i) + "\n";
            QVERIFY(world.write("manual_identification.csv", list));
        } else if (fault == "unreachable-list") {
            QByteArray list;
            for (int i = 21; i <= 26; ++i)
                list += "GONE00" + QByteArray::number(i) + ",127.0.0." + QByteArray::number(i) + "\n";
            QVERIFY(world.write("manual_identification.csv", list));
        } else {
            QCOMPARE(fault, QString("none"));
        }

        const QByteArray hashBefore = world.handheldHash();
        const bool soundBefore = world.handheldSound();
        const Outcome outcome = world.run(world.path("script.txt"), world.path(statusName));
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));

        QCOMPARE(outcome.exitCode, exitCode);
        // A status path that is not a regular file is never read back: it stays what it was.
        struct stat statusNode {};
        QCOMPARE(::lstat(QFile::encodeName(world.path(statusName)).constData(), &statusNode) == 0,
                 !status.isEmpty() || fault.startsWith("status-"));
        if (fault == "status-node")
            QVERIFY(S_ISCHR(statusNode.st_mode));
        else if (fault == "status-fifo")
            QVERIFY(S_ISFIFO(statusNode.st_mode));
        else if (fault == "status-folder")
            QVERIFY(S_ISDIR(statusNode.st_mode) && QFile::exists(world.path(statusName + "/inside")));
        if (fault.startsWith("status-") && fault != "status-hardlink")
            QVERIFY2(support::withWho(QString::fromLocal8Bit(outcome.errors))
                         .contains(QRegularExpression("is refused: it is not a regular file but .+: <who> removes it "
                                                      "\\(rm (-r )?'" +
                                                      QRegularExpression::escape(world.path(statusName)) + "'\\)")),
                     outcome.errors.constData());
        const QString wrong =
            S_ISREG(statusNode.st_mode) || status.isEmpty()
                ? mismatch(S_ISREG(statusNode.st_mode) ? lines(world.read(statusName)) : QStringList(), status)
                : QString("the status file is not a regular file");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(world.handheldHash() != hashBefore, handheldChanged);
        QCOMPARE(world.handheldSound(), soundBefore);
        if (maxSeconds > 0)
            QVERIFY2(outcome.elapsedMs < maxSeconds * 1000, qPrintable(QString("%1 ms").arg(outcome.elapsedMs)));
        if (fault == "settings-fifo" || fault == "settings-node") {
            const QByteArray log = world.read("logs/tessaline.log");
            for (const char* name : {"tessaline.ini", "VELKARN.ini", "deployment.ini", "synchro_settings.ini"})
                QVERIFY2(log.contains(QByteArray("/") + name + " is a "), name);
        }

        if (fault == "no-handheld" || script.startsWith("REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND ALL_ROUNDS"))
            QCOMPARE(world.read("rounds.txt"), QByteArray());
        if (fault == "silent-list")
            QCOMPARE(world.read("devices.txt"), QByteArray("12ABCDEF        0000000000000000\r\n"));
        if (full)
            QCOMPARE(full->leftovers(), QStringList());
        if (fault == "device-node") {
            struct stat node {};
            QCOMPARE(::lstat(QFile::encodeName(world.path("out.node")).constData(), &node), 0);
            QVERIFY(S_ISCHR(node.st_mode));
        }
        if (fault == "backups-taken") {
            QStringList copies;
            QDirIterator it(world.path("backup"), {"sorbenne.db"}, QDir::Files, QDirIterator::Subdirectories);
            int earlier = 0;
            while (it.hasNext()) {
                const QString copy = it.next();
                QFile file(copy);
                QVERIFY(file.open(QIODevice::ReadOnly));
                if (file.readAll() == "an earlier copy")
                    ++earlier;
                else
                    copies << QFileInfo(copy).dir().dirName();
            }
            QCOMPARE(earlier, 33);
            QCOMPARE(copies.size(), 1);
            QVERIFY2(copies.first().endsWith("_1"), qPrintable(copies.first()));
        }
        if (statusName == "script.txt" || fault == "status-hardlink")
            QVERIFY(outcome.errors.contains("is the script itself"));
        if (fault == "status-hardlink")
            QCOMPARE(world.read("script.txt"), script);
        if (fault == "none" && script.contains('\0'))
            QVERIFY(!QFile::exists(world.path("list")));
    }

    // Two runs started together in one program folder: whichever comes first owns
    // it to its end; the other waits its bounded time, says so and changes nothing.
    void twoRunsInOneFolder_data() {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("the load first") << true;
        QTest::newRow("the listing first") << false;
    }
    void twoRunsInOneFolder() {
        QFETCH(bool, loadFirst);
        FaultWorld world;
        const QString missing = world.build("lock_wait_ms=300\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Slow enough for the second run to find the first one at work.
        world.handheld->setFault(HandheldSimulator::Trickle);
        world.handheld->setTrickle(8192, 40);
        QVERIFY(world.write("load.txt", kLoad));
        QVERIFY(world.write("list.txt", "LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt"));
        const QByteArray hashBefore = world.handheldHash();

        const QString firstScript = world.path(loadFirst ? "load.txt" : "list.txt");
        const QString secondScript = world.path(loadFirst ? "list.txt" : "load.txt");
        QElapsedTimer clock;
        clock.start();
        QProcess* first = world.start(firstScript, world.path("first.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(world.path("tessaline.lock.status")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.read("logs/tessaline.log").contains("Execute command"), 30000);
        const Outcome second = world.run(secondScript, world.path("second.txt"));
        QVERIFY(first->state() != QProcess::NotRunning);
        const Outcome firstOutcome = FaultWorld::finish(first, clock);
        QVERIFY2(firstOutcome.failure.isEmpty(), qPrintable(firstOutcome.failure));
        QVERIFY2(second.failure.isEmpty(), qPrintable(second.failure));

        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.errors.contains("is using the program folder"), second.errors.constData());
        QCOMPARE(world.read("second.txt"), "CRITICAL|PROGRAM FOLDER IN USE " + world.dir.path().toUtf8() + "\n");
        QCOMPARE(firstOutcome.exitCode, 0);
        QCOMPARE(lines(world.read("first.txt")).last(), QString("0001|READY|No error"));
        // The first run's process log was not emptied by the second, which added its line.
        const QByteArray log = world.read("logs/tessaline.log");
        QVERIFY(log.startsWith("----- STARTED AT "));
        QCOMPARE(log.count("STARTED AT"), 1);
        QVERIFY(log.contains("is using the program folder"));
        QVERIFY(log.contains("ProcessCommandsWithDeviceLogic") == loadFirst);
        QCOMPARE(world.handheldHash() != hashBefore, loadFirst);
        QVERIFY(world.handheldSound());
        QVERIFY(!QFile::exists(world.path("tessaline.lock")));
    }

    // A window holds the program folder: the script run that gives up leaves in its
    // status file only its CRITICAL line, never yesterday's READY lines; a second
    // window waits (saying so on its screen), gives up, and changes nothing. Once
    // the window is gone, the next run has the folder.
    void windowHoldsTheFolder_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("tools") << "--tools";
        QTest::newRow("about") << "--config-edit";
    }
    void windowHoldsTheFolder() {
        QFETCH(QString, mode);
        FaultWorld world;
        const QString missing = world.build("lock_wait_ms=300\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(world.write("script.txt", kLoad));
        QVERIFY(world.write("status.txt", ";0001|" + QByteArray(kLoad) + "\n0001|READY|No error\n"));
        QVERIFY(world.write("manual_identification.csv", "SER1,127.0.0.9\n"));
        QElapsedTimer clock;
        clock.start();
        QProcess* window = world.startWith({mode});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(world.path("tessaline.lock.status")), 30000);
        const Outcome outcome = world.run(world.path("script.txt"), world.path("status.txt"));
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(world.read("status.txt"), "CRITICAL|PROGRAM FOLDER IN USE " + world.dir.path().toUtf8() + "\n");

        const Outcome second = FaultWorld::finish(world.startWith({mode}), clock);
        QVERIFY2(second.failure.isEmpty(), qPrintable(second.failure));
        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.errors.contains("is using the program folder"), second.errors.constData());
        QCOMPARE(world.read("manual_identification.csv"), QByteArray("SER1,127.0.0.9\n"));

        window->kill();
        FaultWorld::finish(window, clock);
        const Outcome next = world.run(world.path("script.txt"), world.path("status.txt"));
        QVERIFY2(next.failure.isEmpty(), qPrintable(next.failure));
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(lines(world.read("status.txt")).last(), QString("0001|READY|No error"));
    }

    // A display that is not set, or set but not answering (a closed remote
    // session): a script run still runs (offscreen), writes its status file and
    // names the display once in its process log; a window mode says it cannot
    // reach the display and ends with its own code.
    void withoutDisplay_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("named");
        const QString dead = "DISPLAY=dead-x";
        const QString deadWayland = "WAYLAND_DISPLAY=wayland-9";
        QTest::newRow("script run, no variable") << "--script"
                                                 << "" << 0 << "no DISPLAY or WAYLAND_DISPLAY set";
        QTest::newRow("script run, dead DISPLAY") << "--script" << dead << 0 << "DISPLAY=\"127.0.0.1:";
        QTest::newRow("script run, dead WAYLAND_DISPLAY")
            << "--script" << deadWayland << 0 << "WAYLAND_DISPLAY=\"wayland-9\"";
        QTest::newRow("tools, no variable") << "--tools"
                                            << "" << 5 << "no DISPLAY or WAYLAND_DISPLAY set";
        QTest::newRow("tools, dead DISPLAY") << "--tools" << dead << 5 << "DISPLAY=\"127.0.0.1:";
        QTest::newRow("diagnostic, dead WAYLAND_DISPLAY")
            << "--diagnostic" << deadWayland << 5 << "WAYLAND_DISPLAY=\"wayland-9\"";
        QTest::newRow("settings window, dead DISPLAY") << "--config-edit" << dead << 5 << "DISPLAY=\"127.0.0.1:";
        // A frozen desktop session or a stale forwarded connection: taken, never answered.
        QTest::newRow("script run, DISPLAY that never answers") << "--script"
                                                                << "DISPLAY=silent-x" << 0 << "(no answer within 3 s)";
        QTest::newRow("tools, DISPLAY that never answers") << "--tools"
                                                           << "DISPLAY=silent-x" << 5 << "DISPLAY=\"127.0.0.2:";
        // A session that froze after it let the client in: the set-up completes, no request is answered.
        QTest::newRow("script run, DISPLAY frozen after the set-up")
            << "--script"
            << "DISPLAY=frozen-x" << 0 << "(no answer within 3 s)";
        QTest::newRow("about window, DISPLAY frozen after the set-up")
            << "--config-edit"
            << "DISPLAY=frozen-x" << 5 << "DISPLAY=\"127.0.0.1:";
    }
    void withoutDisplay() {
        QFETCH(QString, mode);
        QFETCH(QString, session);
        QFETCH(int, exitCode);
        QFETCH(QString, named);
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(world.write("script.txt", kLoad));
        const QStringList arguments = mode == "--script" ? QStringList{"--script=" + world.path("script.txt"),
                                                                       "--log-path=" + world.path("status.txt")}
                                                         : QStringList{mode};
        // No X server behind a loopback port just given back; a runtime folder without a compositor.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const int deadDisplay = int(closed.serverPort()) - 6000;
        closed.close();
        QTcpServer silent; // the system takes the connection; nothing ever answers it
        QVERIFY(silent.listen(QHostAddress("127.0.0.2")));
        support::FakeXServer frozen(support::FakeXServer::FrozenAfterSetup);
        QVERIFY(frozen.isListening());
        QVERIFY(QDir(world.dir.path()).mkpath("run"));
        session.replace("dead-x", QStringLiteral("127.0.0.1:%1").arg(deadDisplay));
        session.replace("silent-x", QStringLiteral("127.0.0.2:%1").arg(int(silent.serverPort()) - 6000));
        session.replace("frozen-x", frozen.display());
        QStringList variables = session.isEmpty() ? QStringList() : QStringList{session};
        variables << "XDG_RUNTIME_DIR=" + world.path("run") << "XAUTHORITY=" + world.path("no-xauthority");
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = FaultWorld::finish(world.startWith(arguments, false, QString(), variables), clock);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.elapsedMs < 10000, qPrintable(QString("the run took %1 ms").arg(outcome.elapsedMs)));
        if (exitCode == 0) {
            QCOMPARE(lines(world.read("status.txt")), (QStringList{";0001|" + QString(kLoad), "0001|READY|No error"}));
            const QStringList warnings = lines(world.read("logs/tessaline.log")).filter("Cannot reach the display");
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains(" Warn ") && warnings.first().contains(named),
                     qPrintable(warnings.first()));
        } else {
            QVERIFY2(outcome.errors.contains("cannot reach the display (" + named.toUtf8()),
                     outcome.errors.constData());
            QVERIFY(!QFile::exists(world.path("tessaline.lock")));
        }
    }

    // A program folder with no room left for the lock file is not "in use": the run
    // ends with its own code and says why in a status file kept elsewhere.
    void fullProgramFolder() {
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        qint64 programBytes = 0;
        for (const QString& folder : {world.dir.path(), support::libraryFolderOf(world.dir.path())})
            for (const QFileInfo& file : QDir(folder).entryInfoList({"tessaline", "*.so", "*.so.*"}, QDir::Files))
                programBytes += file.size();
        support::FullFilesystem folder(int(programBytes / 1024) + 4096, false);
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        QVERIFY(support::copyProgramInto(folder.folder()).isEmpty());
        folder.fill();
        QVERIFY(folder.problem().isEmpty());
        QVERIFY(world.write("script.txt", kLoad));
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = FaultWorld::finish(
            world.startWith({"--script=" + world.path("script.txt"), "--log-path=" + world.path("status.txt")}, true,
                            folder.folder()),
            clock);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 4);
        QVERIFY2(outcome.errors.contains("No space left on device"), outcome.errors.constData());
        QCOMPARE(world.read("status.txt"), "CRITICAL|PROGRAM FOLDER UNUSABLE " + folder.folder().toUtf8() + "\n");
    }

    // The lock of a run that was killed, or one left empty, is taken over.
    void killedRunsLockIsTakenOver() {
        FaultWorld world;
        const QString missing = world.build("lock_wait_ms=300\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        world.handheld->setFault(HandheldSimulator::Trickle);
        world.handheld->setTrickle(8192, 40);
        QVERIFY(world.write("script.txt", kLoad));
        QElapsedTimer clock;
        clock.start();
        QProcess* killed = world.start(world.path("script.txt"), world.path("killed.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(world.read("logs/tessaline.log").contains("Execute command"), 30000);
        killed->kill();
        FaultWorld::finish(killed, clock);
        QVERIFY(QFile::exists(world.path("tessaline.lock")));
        world.handheld->setFault(HandheldSimulator::NoFault);
        const Outcome outcome = world.run(world.path("script.txt"), world.path("status.txt"));
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(lines(world.read("status.txt")).last(), QString("0001|READY|No error"));

        // A power cut between making the lock file and writing it leaves it empty.
        QVERIFY(world.write("tessaline.lock", QByteArray()));
        const Outcome afterPowerCut = world.run(world.path("script.txt"), world.path("status.txt"));
        QVERIFY2(afterPowerCut.failure.isEmpty(), qPrintable(afterPowerCut.failure));
        QCOMPARE(afterPowerCut.exitCode, 0);
        QCOMPARE(lines(world.read("status.txt")).last(), QString("0001|READY|No error"));
    }

    // Two accounts share the program folder (a run under sudo, two users of one
    // machine): a run of the other account takes over the lock a killed run of
    // this one left, even one it may not write, and waits for a live one, then
    // gives up with exit code 3.
    void anotherAccountsRun_data() {
        QTest::addColumn<bool>("killFirst");
        QTest::newRow("a killed run's lock: taken over") << true;
        QTest::newRow("a live run: the wait, then exit code 3") << false;
    }
    void anotherAccountsRun() {
        QFETCH(bool, killFirst);
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        FaultWorld world;
        const QString missing = world.build("lock_wait_ms=300\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(world.write("script.txt", kLoad));
        QVERIFY(QDir().mkpath(world.path("home")));
        QVERIFY(QDir().mkpath(world.path("session-tmp")));
        // Folders the two accounts share, as a group would; the lock is the program's own.
        support::OtherAccount::openAll(world.dir.path());
        // The settings stay the installer's: one any account may write is no run's.
        QCOMPARE(::chmod(QFile::encodeName(world.path("tessaline.ini")).constData(), 0644), 0);
        // Open to all, where no account may replace what the other starts.
        support::OtherAccount::shareBridgeFiles(world.path("platform-tools"));
        const QString admitted = support::OtherAccount::admit(world.dir.path(), 01777);
        if (!admitted.isEmpty())
            QSKIP(qPrintable(admitted));
        QCOMPARE(::chmod(QFile::encodeName(world.path("session-tmp")).constData(), 01777), 0);
        const QStringList session{"HOME=" + world.path("home"), "TMPDIR=" + world.path("session-tmp")};
        world.handheld->setFault(HandheldSimulator::Trickle);
        world.handheld->setTrickle(8192, 40);
        QElapsedTimer clock;
        clock.start();
        QProcess* first =
            world.startWith({"--script=" + world.path("script.txt"), "--log-path=" + world.path("first.txt")}, true,
                            QString(), session, {"sh", "-c", "umask 000 && exec \"$0\" \"$@\""});
        QTRY_VERIFY_WITH_TIMEOUT(world.read("logs/tessaline.log").contains("Execute command"), 30000);
        const qint64 firstPid = first->processId();
        struct stat lock {};
        QCOMPARE(::stat(QFile::encodeName(world.path("tessaline.lock")).constData(), &lock), 0);
        QVERIFY2(lock.st_uid == 0 && (lock.st_mode & S_IWOTH), "a lock file every account of the folder may write");
        // As an older run made it: the other account can only read it.
        QCOMPARE(::chmod(QFile::encodeName(world.path("tessaline.lock")).constData(), 0644), 0);
        if (killFirst) {
            first->kill();
            FaultWorld::finish(first, clock);
            world.handheld->setFault(HandheldSimulator::NoFault);
        }

        const Outcome other = FaultWorld::finish(
            world.startWith({"--script=" + world.path("script.txt"), "--log-path=" + world.path("second.txt")}, true,
                            QString(), session, support::OtherAccount::launcher()),
            clock);
        QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
        if (killFirst) {
            QCOMPARE(other.exitCode, 0);
            QCOMPARE(lines(world.read("second.txt")).last(), QString("0001|READY|No error"));
            QVERIFY(world.read("logs/tessaline.log").contains("of another account (user 0) taken over"));
            return;
        }
        QCOMPARE(other.exitCode, 3);
        QVERIFY2(other.errors.contains(QString("(process %1) is using the program folder").arg(firstPid).toUtf8()),
                 other.errors.constData());
        QCOMPARE(world.read("second.txt"), "CRITICAL|PROGRAM FOLDER IN USE " + world.dir.path().toUtf8() + "\n");
        const Outcome firstOutcome = FaultWorld::finish(first, clock);
        QVERIFY2(firstOutcome.failure.isEmpty(), qPrintable(firstOutcome.failure));
        QCOMPARE(firstOutcome.exitCode, 0);
        QCOMPARE(lines(world.read("first.txt")).last(), QString("0001|READY|No error"));
    }

    // An unload killed with its staging folder full of readings: the next run removes
    // that folder, not the one another live run fills nor the user's own folders
    // of like names, and unloads as usual.
    void leftStagingIsRemovedByTheNextRun() {
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString temporary = world.path("tmp-of-the-session");
        QVERIFY(QDir().mkpath(temporary + "/tessaline-staging-k1ll3d"));
        QVERIFY(world.write("tmp-of-the-session/tessaline-staging-k1ll3d/staged", QByteArray(64 * 1024, 'r')));
        QVERIFY(QDir().mkpath(temporary + "/tessaline-staging-l1v3ly"));
        QProcess otherRun;
        otherRun.start("flock",
                       {temporary + "/tessaline-staging-l1v3ly/.held", "sh", "-c", "echo held; exec sleep 60"});
        QVERIFY(otherRun.waitForReadyRead(10000));
        // The user's own folders, whatever their names.
        QVERIFY(QDir().mkpath(temporary + "/tessaline-export"));
        QVERIFY(world.write("tmp-of-the-session/tessaline-export/export.rtr", "the user's own\r\n"));
        QVERIFY(QDir().mkpath(temporary + "/tessaline-staging-notes"));
        QVERIFY(world.write("tmp-of-the-session/tessaline-staging-notes/staged", "the user's own\r\n"));
        QVERIFY(world.write("tmp-of-the-session/tessaline-staging-notes/notes.txt", "the user's own\r\n"));
        const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        for (const char* name :
             {"tessaline-staging-k1ll3d", "tessaline-staging-l1v3ly", "tessaline-export", "tessaline-staging-notes"}) {
            const timeval times[2] = {{time_t(hourAgo), 0}, {time_t(hourAgo), 0}};
            QCOMPARE(::utimes(QFile::encodeName(temporary + "/" + name).constData(), times), 0);
        }
        QVERIFY(world.write("script.txt", QByteArray(kLoad) + "\r\nUPLOADROUND WITHDEVICE 12ABCDEF TOFILE out.rtr\r\n"
                                                              "LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n"));
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = FaultWorld::finish(
            world.startWith({"--script=" + world.path("script.txt"), "--log-path=" + world.path("status.txt")}, true,
                            QString(), {"TMPDIR=" + temporary}),
            clock);
        otherRun.kill();
        otherRun.waitForFinished();
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(lines(world.read("status.txt")).filter("|READY|No error").size(), 3);
        QVERIFY(!world.read("out.rtr").isEmpty());
        QCOMPARE(QDir(temporary).entryList({"tessaline-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"tessaline-export", "tessaline-staging-l1v3ly", "tessaline-staging-notes"}));
        QCOMPARE(world.read("tmp-of-the-session/tessaline-export/export.rtr"), QByteArray("the user's own\r\n"));
        QCOMPARE(QDir(temporary + "/tessaline-staging-notes").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"notes.txt", "staged"}));
        const QByteArray log = world.read("logs/tessaline.log");
        QVERIFY(log.contains("tessaline-staging-k1ll3d left by an earlier run"));
        QCOMPARE(log.count("Removed the staging folder"), 1);
    }

    // Each command costs the same whatever the script's length (4,000 lines took
    // 75 s when every new progress entry laid the whole list out again): ten times
    // the lines cost about ten times the processor time of a short script run just
    // before, where a cost growing with the list would make it a hundred times.
    // Processor time, not the clock's: other work on the machine stretches the
    // clock, not the program's own work.
    void longListingScriptStaysLinear() {
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        world.adb->setDevices({});
        QMap<int, qint64> processorMs;
        QMap<int, qint64> clockMs;
        for (const int length : {400, 4000}) {
            QByteArray script;
            for (int i = 0; i < length; ++i)
                script += "LISTDEVICE TOFILE devices" + QByteArray::number(i % 4) + ".txt\r\n";
            const QString name = QString::number(length);
            QVERIFY(world.write("script" + name + ".txt", script));
            const qint64 before = childrenProcessorMs();
            const Outcome outcome =
                world.run(world.path("script" + name + ".txt"), world.path("status" + name + ".txt"));
            processorMs[length] = childrenProcessorMs() - before;
            clockMs[length] = outcome.elapsedMs;
            QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
            QCOMPARE(outcome.exitCode, 0);
            QCOMPARE(world.read("status" + name + ".txt").count("|READY|No error"), length);
        }
        const QString costs = QString("400 lines: %1 ms of processor, %2 ms; 4,000 lines: %3 ms of processor, %4 ms")
                                  .arg(processorMs[400])
                                  .arg(clockMs[400])
                                  .arg(processorMs[4000])
                                  .arg(clockMs[4000]);
        qInfo("%s", qPrintable(costs));
        QVERIFY2(processorMs[4000] < 25 * std::max<qint64>(processorMs[400], 1), qPrintable(costs));
    }

private:
    // The processor time of this test's children that have ended, theirs included.
    static qint64 childrenProcessorMs() {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }
};

TS_TEST(FaultSuiteTest)

// An office program that ends a run on its own time-out sends SIGTERM; a person
// at a terminal presses Ctrl+C (SIGINT). Either ends the program as closing its
// window does: every command not finished gets its line, a database on its way
// back to the handheld is seen through to the handheld's answer, and the exit
// code is a closed window's. A second signal meanwhile changes nothing.
class StopSignalTest : public QObject {
    Q_OBJECT

    // What the run finds in its status file: an earlier run's lines, all READY.
    static constexpr const char* kEarlierRun = ";0001|LISTROUND WITHDEVICE EARLIER TOFILE earlier.txt\n"
                                               "0001|READY|No error\n"
                                               ";0002|DOWNLOADROUND WITHDEVICE EARLIER FROMFILE earlier.rtr\n"
                                               "0002|READY|No error\n";
    // A stopped run's end beyond the display's wait, on a machine others share.
    static constexpr qint64 kStopSlackMs = 10000;

    QMap<bool, qint64> m_firstLineMs;

    // Serves this thread's loop (the simulated handheld, its forwards) until `done`
    // or `ms` have passed; whether `done`.
    template <class Done> static bool serveUntil(Done done, qint64 ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() >= ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }

    // The program started with `arguments` as from a session whose only display is
    // `display`, or offscreen without one.
    static QProcess* startWith(FaultWorld& world, const QStringList& arguments, const support::FakeXServer* display) {
        if (!display)
            return world.startWith(arguments);
        QDir(world.dir.path()).mkpath("run");
        return world.startWith(arguments, false, QString(),
                               {"DISPLAY=" + display->display(), "XDG_RUNTIME_DIR=" + world.path("run"),
                                "XAUTHORITY=" + world.path("no-xauthority")});
    }
    static QProcess* startScript(FaultWorld& world, const support::FakeXServer* display) {
        return startWith(world, {"--script=" + world.path("script.txt"), "--log-path=" + world.path("status.txt")},
                         display);
    }

    // Whether the program's own code is at work: it asks `display` when it has one
    // (its first act), else it watches for SIGTERM (its first act once it has none to ask).
    static bool atWork(const QProcess& program, const support::FakeXServer* display) {
        if (display)
            return display->connections() > 0;
        QFile status(QString("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }

    // How long a run takes from its start to its first status line.
    qint64 firstLineMs(bool frozenDisplay) {
        if (m_firstLineMs.contains(frozenDisplay))
            return m_firstLineMs.value(frozenDisplay);
        FaultWorld world;
        support::FakeXServer display(support::FakeXServer::FrozenAfterSetup);
        if (!world.build(QByteArray()).isEmpty() || !world.write("script.txt", QByteArray(kLoad) + "\r\n") ||
            !world.write("status.txt", kEarlierRun) || !display.isListening())
            return -1;
        QElapsedTimer clock;
        clock.start();
        QProcess* program = startScript(world, frozenDisplay ? &display : nullptr);
        const bool written =
            serveUntil([&] { return world.read("status.txt").startsWith(";0001|" + QByteArray(kLoad)); }, 60000);
        const qint64 ms = clock.elapsed();
        FaultWorld::finish(program, clock);
        m_firstLineMs.insert(frozenDisplay, written ? ms : -1);
        return m_firstLineMs.value(frozenDisplay);
    }

private slots:
    void scriptRun_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("handheldChanged");
        const int sent = int(support::BatchPhase::Sent);
        const int download = int(support::BatchPhase::Download);
        QTest::newRow("SIGTERM while the database goes back") << SIGTERM << sent << false << true;
        QTest::newRow("SIGINT while the database goes back") << SIGINT << sent << false << true;
        QTest::newRow("SIGTERM twice while the database goes back") << SIGTERM << sent << true << true;
        QTest::newRow("SIGTERM during the download") << SIGTERM << download << false << false;
        QTest::newRow("SIGINT during the download") << SIGINT << download << false << false;
    }
    void scriptRun() {
        QFETCH(int, signal);
        QFETCH(int, phase);
        QFETCH(bool, twice);
        QFETCH(bool, handheldChanged);
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(world.write("script.txt", QByteArray(kLoad) + "\r\nLISTDEVICE TOFILE devices.txt\r\n"));
        support::PhaseWatch watch(*world.handheld);
        support::holdAt(*world.handheld, support::BatchPhase(phase), 2000);
        const QByteArray hashBefore = world.handheldHash();
        QElapsedTimer clock;
        clock.start();
        QProcess* program = world.start(world.path("script.txt"), world.path("status.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.reached(support::BatchPhase(phase)), 60000);
        const QByteArray name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        QCOMPARE(::kill(pid_t(program->processId()), signal), 0);
        if (twice) {
            QTRY_VERIFY_WITH_TIMEOUT(world.read("logs/tessaline.log").contains(name + " received: "), 30000);
            QCOMPARE(::kill(pid_t(program->processId()), signal), 0);
        }
        const Outcome outcome = FaultWorld::finish(program, clock);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 0);

        const QString stopped = "\\|ERROR\\|stopped: the program received " + QString::fromLatin1(name);
        const QString wrong =
            mismatch(lines(world.read("status.txt")),
                     {";0001\\|" + escaped(kLoad), handheldChanged ? "0001\\|READY\\|No error" : "0001" + stopped,
                      ";0002\\|LISTDEVICE TOFILE devices\\.txt", "0002" + stopped});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(world.handheldHash() != hashBefore, handheldChanged);
        QVERIFY(world.handheldSound());
        const QByteArray log = world.read("logs/tessaline.log");
        QVERIFY2(log.contains(name + " received: the program ends as when its window is closed"), log.constData());
        QCOMPARE(log.contains(name + " received while the program ends"), twice);
    }

    // A signal from the program's first instant to its run's first status line: while
    // the program starts, while it waits for a display that never answers (3 s), for
    // its folder or for the handheld's database. The run ends, soon, with its exit
    // code, and its status file holds its own lines only (its command stopped, or
    // done when its database had gone back already): never an earlier run's READY
    // lines, which the office would read as this run's. The instants are drawn from
    // a seed (printed; TS_SIGNAL_SEED draws them again), as shares of the way from
    // the program's first act (asking its display, or without one watching for the
    // signals) to its first status line, measured first. Before that, while the
    // system still loads the program's libraries and no code of its own runs, a
    // signal ends it as the system does.
    void signalBeforeTheFirstStatusLine_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("frozenDisplay");
        QTest::addColumn<double>("share");
        const quint32 seed = qEnvironmentVariableIsSet("TS_SIGNAL_SEED")
                                 ? static_cast<quint32>(qEnvironmentVariableIntValue("TS_SIGNAL_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("The signals' instants are drawn from seed %u (TS_SIGNAL_SEED=%u draws them again)", seed, seed);
        QRandomGenerator random(seed);
        for (const bool frozen : {true, false}) {
            for (const int signal : {SIGTERM, SIGINT}) {
                // The first instant, then two drawn.
                for (const double share : {0.0, random.generateDouble(), random.generateDouble()}) {
                    const QString name = QString("%1 at %2% of the way to the first line, %3")
                                             .arg(signal == SIGTERM ? "SIGTERM" : "SIGINT")
                                             .arg(share * 100, 0, 'f', 1)
                                             .arg(frozen ? "a display that never answers" : "offscreen");
                    QTest::newRow(qPrintable(name)) << signal << frozen << share;
                }
            }
        }
    }
    void signalBeforeTheFirstStatusLine() {
        QFETCH(int, signal);
        QFETCH(bool, frozenDisplay);
        QFETCH(double, share);
        const qint64 firstLine = firstLineMs(frozenDisplay);
        QVERIFY2(firstLine > 0, "the run wrote no status line");

        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(world.write("script.txt", QByteArray(kLoad) + "\r\n"));
        QVERIFY(world.write("status.txt", kEarlierRun));
        support::FakeXServer display(support::FakeXServer::FrozenAfterSetup);
        QVERIFY(display.isListening());
        QElapsedTimer clock;
        clock.start();
        QProcess* program = startScript(world, frozenDisplay ? &display : nullptr);
        QVERIFY(program->waitForStarted(10000));
        QVERIFY(serveUntil([&] { return atWork(*program, frozenDisplay ? &display : nullptr); }, 30000));
        const qint64 first = clock.elapsed();
        const qint64 at = first + qint64(share * double(qMax<qint64>(0, firstLine - first)));
        serveUntil([&] { return clock.elapsed() >= at; }, at);
        QCOMPARE(::kill(pid_t(program->processId()), signal), 0);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        const Outcome outcome = FaultWorld::finish(program, clock);
        const qint64 stopMs = sinceSignal.elapsed();
        const QString when = QString("signal %1 ms after the start, the program at work from %2 ms").arg(at).arg(first);
        const QString name = QString::fromLatin1(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const QString wrong =
            mismatch(lines(world.read("status.txt")),
                     {";0001\\|" + escaped(kLoad),
                      "0001\\|(READY\\|No error|ERROR\\|stopped: the program received " + name + ")"});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + "\n" + when + "; " + outcome.failure));
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure + ": " + when));
        QCOMPARE(outcome.exitCode, 0);
        // A display that never answers is given up after 3 s; the rest ends at once.
        QVERIFY2(stopMs < 3000 + kStopSlackMs, qPrintable(QString("ended %1 ms after the ").arg(stopMs) + when));
        QVERIFY(world.read("logs/tessaline.log").contains(name.toUtf8() + " received: "));
    }

    // A window mode stopped while it still asks for a display that never answers is
    // not ended by the signal as the system would: once the display is given up it
    // ends with its own code, saying why, having opened no window and taken no folder.
    void aWindowModeStoppedBeforeItsWindow() {
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        support::FakeXServer display(support::FakeXServer::FrozenAfterSetup);
        QVERIFY(display.isListening());
        QElapsedTimer clock;
        clock.start();
        QProcess* program = startWith(world, {"--tools"}, &display);
        QVERIFY(serveUntil([&] { return display.connections() > 0; }, 30000));
        QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
        const Outcome outcome = FaultWorld::finish(program, clock);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 5);
        QVERIFY2(outcome.errors.contains("cannot reach the display"), outcome.errors.constData());
        QVERIFY2(outcome.elapsedMs < 3000 + kStopSlackMs, qPrintable(QString("%1 ms").arg(outcome.elapsedMs)));
        QVERIFY(!QFile::exists(world.path("tessaline.lock")));
        QVERIFY(!QFile::exists(world.path("logs/tessaline.log")));
    }

    // The window modes end as when their window is closed: the tools window ends
    // the communication of the handhelds it found first, and the process log keeps
    // the lines of both its actions.
    void windowModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("tools") << "--tools";
        QTest::newRow("diagnostic") << "--diagnostic";
        QTest::newRow("about") << "--config-edit";
    }
    void windowModes() {
        QFETCH(QString, mode);
        FaultWorld world;
        const QString missing = world.build(QByteArray());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        support::PhaseWatch watch(*world.handheld);
        QElapsedTimer clock;
        clock.start();
        QProcess* program = world.startWith({mode});
        // The folder is held, the handheld found: the window is at work.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(world.path("tessaline.lock.status")), 30000);
        if (mode == "--tools")
            QTRY_VERIFY_WITH_TIMEOUT(world.read("logs/tessaline.log").contains("Device is sorbenne"), 60000);
        QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
        const Outcome outcome = FaultWorld::finish(program, clock);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(outcome.exitCode, 0);
        if (mode != "--tools")
            return;
        QVERIFY2(watch.words().contains("CLOS"), qPrintable(watch.words().join(' ')));
        const QByteArray log = world.read("logs/tessaline.log");
        QCOMPARE(log.count("STARTED AT"), 2);
        QVERIFY2(log.contains("Device is sorbenne") && log.contains("CLOSEDEVICE"), log.constData());
    }
};

TS_TEST(StopSignalTest)
#include "tst_fault_suite.moc"
