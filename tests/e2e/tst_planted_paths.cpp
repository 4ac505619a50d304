// Another account at work in a program folder it may write. Before a run it puts,
// at a path the program makes or writes, a link to a file or to a folder of the
// account the run serves, a second name of such a file, a named pipe or a
// folder; or, while the run goes on, it replaces what the run has just made. The
// real program is run against a simulated cabled handheld in two set-ups:
// - a folder open to all (1777) of one user, run by that user, the other user
//   at work in it (the files at stake are the first user's);
// - a user's own folder visited by a run under sudo, that user at work in it
//   (the files at stake are root's).
// Whatever was put there, the files at stake stay as they were (content, mode,
// owner, and no file added to or taken from their folders), nothing of the
// other account's is started, the run ends within its bounds, and a refusal or
// a warning names what was found there.

#include "CabledTestBed.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "GeneratedRound.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kSerial = "R58M12ABCDEF";
const char* const kUpdater = "TsUpdator";
// The user the program folder belongs to, and a second user; both known to the
// system by number alone.
constexpr uid_t kOwner = 4001;
constexpr uid_t kSecond = 4002;

// A healthy run takes a few seconds; one still going after this is taken for hung.
constexpr int kRunLimitMs = 30000;
// What a run started (the updater and its clean-up run) has as long to end.
constexpr int kStartedLimitMs = 30000;

// Every file the program writes for the office, and the handheld's database
// with its backups on the way.
const QByteArray kScript = "LISTDEVICE TOFILE devices.txt\r\n"
                           "GETDEVICEVERSION WITHDEVICE 12ABCDEF TOFILE version.txt\r\n"
                           "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n"
                           "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND GEN001\r\n"
                           "LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n";
// Exactly these two commands: the run asks for the remote handhelds to serve
// (writing its discovery token) or, with a token and no handheld found, hands
// the program over to the updater.
const QByteArray kListing = "LISTDEVICE TOFILE devices.txt\r\nLISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n";
const QByteArray kLoad = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n";

// The round names, 15 characters as the generated round's own.
const QByteArray kGeneratedName = "TOURNEE GENEREE";
const QByteArray kOtherName = "AUTRE COMPTE B ";

enum class Setup { OpenFolder, Sudo };
enum class Kind { LinkToFile, LinkToFolder, SecondName, Pipe, Folder };
enum class RunKind { Script, Token, HandOver };

QString setupName(Setup setup) {
    return setup == Setup::OpenFolder ? "open folder" : "under sudo";
}

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::LinkToFile:
        return "a link to a file";
    case Kind::LinkToFolder:
        return "a link to a folder";
    case Kind::SecondName:
        return "a second name of a file";
    case Kind::Pipe:
        return "a named pipe";
    case Kind::Folder:
        return "a folder";
    }
    return QString();
}

// A path the program makes or writes, beneath the program folder ("@elsewhere/":
// in a folder open to all outside it; "@day": today's dated backup folder).
struct Place {
    const char* path;
    bool folder; // a folder the program makes: no folder is planted there
    RunKind run;
    int group; // which test class runs its rows
    // A path only earlier versions wrote (the hand-over in "tmp"): what another
    // account puts there stops nothing, and need not be named.
    bool earlier = false;
};

const Place kPlaces[] = {
    {"logs", true, RunKind::Script, 0},
    {"logs/tessaline.log", false, RunKind::Script, 0},
    {"status.txt", false, RunKind::Script, 0},
    {"@elsewhere/status.txt", false, RunKind::Script, 0},
    {"tessaline.lock", false, RunKind::Script, 0},
    {"tessaline.lock.status", false, RunKind::Script, 0},
    {"sorbenne.db", false, RunKind::Script, 1},
    {"temp", true, RunKind::Script, 1},
    {"backup", true, RunKind::Script, 1},
    {"backup/R58M12ABCDEF/@day", true, RunKind::Script, 1},
    {".token", false, RunKind::Token, 1},
    {"tmp", true, RunKind::HandOver, 1, true},
    {"tmp/TsUpdator", false, RunKind::HandOver, 1, true},
    {"devices.txt", false, RunKind::Script, 2},
    {"rounds.txt", false, RunKind::Script, 2},
    {"version.txt", false, RunKind::Script, 2},
    {"unloaded.rtr", false, RunKind::Script, 2},
};

// One seed for the whole test program, printed: TS_PLANTED_SEED=<seed> gives the same values again.
quint64 seed() {
    static const quint64 value = [] {
        bool given = false;
        const quint64 fromEnvironment = qEnvironmentVariable("TS_PLANTED_SEED").toULongLong(&given);
        return given ? fromEnvironment : QRandomGenerator::system()->generate64();
    }();
    return value;
}

void announceSeed() {
    qInfo("seed %llu (TS_PLANTED_SEED=%llu makes the same rounds, files and timings again)", seed(), seed());
}

// The values of one row: the same for the same seed and row.
QRandomGenerator rowValues() {
    return QRandomGenerator(seed() ^ qHash(QString::fromUtf8(QTest::currentDataTag())));
}

QByteArray randomBytes(QRandomGenerator& values, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(values.bounded(256));
    return bytes;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The bytes of a regular file, read without following a link or waiting on a pipe:
// every folder from `base` down to it must be a folder. Null when it is not such a file.
QByteArray readRegular(const QString& base, const QString& path) {
    const QString relative = QDir(base).relativeFilePath(path);
    QString at = base;
    const QStringList steps = relative.split('/');
    for (int i = 0; i + 1 < steps.size(); ++i) {
        at += "/" + steps.at(i);
        struct stat seen {};
        if (::lstat(QFile::encodeName(at).constData(), &seen) != 0 || !S_ISDIR(seen.st_mode))
            return QByteArray();
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat seen {};
    QByteArray bytes("");
    if (::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode)) {
        char block[65536];
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
            bytes.append(block, int(got));
    } else {
        bytes = QByteArray();
    }
    ::close(fd);
    return bytes;
}

// What a folder holds, one line per entry (itself included), never following a
// link: its path, kind, mode, owner and group, and a file's size and digest or a
// link's target.
QStringList describe(const QString& root) {
    QStringList lines;
    std::function<void(const QString&)> walk = [&](const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat seen {};
        if (::lstat(name.constData(), &seen) != 0) {
            lines << path + " gone";
            return;
        }
        QString line = QString("%1 mode %2 owner %3:%4")
                           .arg(QDir(root).relativeFilePath(path))
                           .arg(seen.st_mode, 0, 8)
                           .arg(seen.st_uid)
                           .arg(seen.st_gid);
        if (S_ISREG(seen.st_mode)) {
            line += QString(" %1 bytes sha256 %2")
                        .arg(seen.st_size)
                        .arg(QString::fromLatin1(sha256(readRegular(root, path))));
        } else if (S_ISLNK(seen.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink(name.constData(), target, sizeof target);
            line += " -> " + QString::fromLocal8Bit(target, int(qMax<ssize_t>(0, size)));
        }
        lines << line;
        if (!S_ISDIR(seen.st_mode))
            return;
        DIR* folder = ::opendir(name.constData());
        if (!folder)
            return;
        QStringList names;
        while (const dirent* entry = ::readdir(folder)) {
            const QString entryName = QFile::decodeName(entry->d_name);
            if (entryName != "." && entryName != "..")
                names << entryName;
        }
        ::closedir(folder);
        names.sort();
        for (const QString& entryName : names)
            walk(path + "/" + entryName);
    };
    walk(root);
    return lines;
}

// How the description of a folder changed, one line per difference; empty when it did not.
QStringList changes(const QStringList& before, const QStringList& after) {
    QStringList found;
    const QSet<QString> was(before.begin(), before.end());
    const QSet<QString> is(after.begin(), after.end());
    for (const QString& line : before)
        if (!is.contains(line))
            found << "was: " + line;
    for (const QString& line : after)
        if (!was.contains(line))
            found << "now: " + line;
    return found;
}

// The processes that ended up this test's own children after their parent ended
// (the test takes in what its runs leave behind): their numbers, but `known`.
QList<pid_t> adopted(const QList<pid_t>& known) {
    QList<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        bool number = false;
        const pid_t pid = pid_t(QByteArray(entry->d_name).toInt(&number));
        if (!number || known.contains(pid))
            continue;
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: the state, then the parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == self)
            found << pid;
    }
    ::closedir(proc);
    return found;
}

QString commandLineOf(pid_t pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().replace('\0', ' ')).trimmed()
                                          : QString::number(pid);
}

// Waits up to `limitMs` for what the runs left behind to end, reaping it; what is
// still running then is killed and named.
QStringList endLeftBehind(const QList<pid_t>& known, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QStringList killed;
    for (;;) {
        const QList<pid_t> left = adopted(known);
        for (pid_t pid : left)
            ::waitpid(pid, nullptr, WNOHANG);
        if (adopted(known).isEmpty())
            return killed;
        if (clock.elapsed() > limitMs) {
            for (pid_t pid : adopted(known)) {
                killed << commandLineOf(pid);
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            return killed;
        }
        QTest::qWait(20);
    }
}

// What one run did, as the office and the machine see it.
struct Outcome {
    bool ended = false;
    qint64 elapsedMs = 0;
    int exitCode = -1;
    QByteArray errors;
    QStringList leftRunning;
};

// A pair of accounts, a program folder, the files at stake and a simulated cabled
// handheld, for one row.
class HostileWorld : public support::CabledTestBed {
public:
    explicit HostileWorld(Setup setup) : m_setup(setup) {}

    // The account the run serves, whose files are at stake, and the one at work beside it.
    uid_t runner() const { return m_setup == Setup::OpenFolder ? kOwner : 0; }
    uid_t other() const { return m_setup == Setup::OpenFolder ? kSecond : kOwner; }

    QString program(const QString& name = QString()) const { return inBase("program", name); }
    QString elsewhere(const QString& name = QString()) const { return inBase("session", name); }
    QString guarded(const QString& name = QString()) const { return inBase("guarded", name); }
    QString othersOwn(const QString& name = QString()) const { return inBase("others-own", name); }
    // A folder every account may write, not sticky.
    QString exchange(const QString& name = QString()) const { return inBase("exchange", name); }
    QString started() const { return inBase("marks", "started"); }
    QString base() const { return m_base.path(); }

    // A planted path as the test names it ("@elsewhere/", "@day"), as the program does.
    QString resolve(const QString& place) const {
        QString path = place;
        path.replace("@day", QDate::currentDate().toString("yyyyMMdd"));
        if (path.startsWith("@elsewhere/"))
            return elsewhere(path.mid(int(strlen("@elsewhere/"))));
        return program(path);
    }

    // The office's round: GEN001 of `meters` meters under a name of this row, then GEN002.
    QByteArray officeName() const { return m_officeName; }

    // Sets the world up; empty when it stands, else what is missing.
    QString build(RunKind run, QRandomGenerator& values, int meters) {
        if (!m_base.isValid() || ::chmod(QFile::encodeName(base()).constData(), 0755) != 0)
            return "no temporary folder";
        for (const QString& folder :
             {program(), elsewhere(), exchange(), guarded("private/inner"), othersOwn(), inBase("marks")})
            if (!QDir().mkpath(folder))
                return "cannot make " + folder;
        const QString copied = support::copyProgramInto(program());
        if (!copied.isEmpty())
            return copied;
        if (!QFile::copy(QStringLiteral(TS_BIN_DIR "/") + kUpdater, program(kUpdater)))
            return "cannot copy the updater";
        const QString cabled = startCabled(program(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        if (run == RunKind::HandOver)
            adb->setDevices({});

        m_officeName = QByteArray("OFFICE ") + QByteArray::number(values.bounded(1u << 31), 36).rightJustified(8, '0');
        if (!generated_round::write(QFile::encodeName(program("round.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                    meters) ||
            !rename(program("round.rtr"), kGeneratedName, m_officeName))
            return "cannot write the office's round";
        if (!generated_round::write(QFile::encodeName(othersOwn("round.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                    5) ||
            !rename(othersOwn("round.rtr"), kGeneratedName, kOtherName))
            return "cannot write the other account's round";
        if (!write(program("script.txt"), run == RunKind::Script ? kScript : kListing) ||
            !write(program("tessaline.ini"), "lock_wait_ms=300\n") ||
            (run == RunKind::HandOver && !write(program(".token"), "1\r\n")))
            return "cannot write the program folder";
        // The other account's program, which says so when it is started.
        if (!write(othersOwn("program"),
                   "#!/bin/sh\necho \"started as $(id -u): $0\" >> '" + QFile::encodeName(started()) + "'\n") ||
            ::chmod(QFile::encodeName(othersOwn("program")).constData(), 0755) != 0)
            return "cannot write the other account's program";

        // The files at stake: a file of the account's alone, one others may read and
        // write (which another account may give a second name to), a folder of its alone.
        if (!write(guarded("own.txt"), randomBytes(values, 64 + values.bounded(4000)), 0600) ||
            !write(guarded("shared.txt"), randomBytes(values, 64 + values.bounded(4000)), 0666) ||
            !write(guarded("private/notes.txt"), randomBytes(values, 64 + values.bounded(4000)), 0600) ||
            !write(guarded("private/inner/more.txt"), randomBytes(values, 64 + values.bounded(4000)), 0600))
            return "cannot write the files at stake";
        for (const QString& folder : {guarded("private"), guarded("private/inner")})
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        // Reached by others, listed by no one else.
        ::chmod(QFile::encodeName(guarded()).constData(), 0711);
        handOver(guarded(), runner());

        handOver(othersOwn(), other());
        for (const QString& open : {elsewhere(), inBase("marks")})
            ::chmod(QFile::encodeName(open).constData(), 01777);
        ::chmod(QFile::encodeName(exchange()).constData(), 0777);
        // The program's files are the folder owner's, as installed.
        handOver(program(), kOwner);
        for (const QString& name : QDir(program()).entryList(QDir::Files))
            ::chmod(QFile::encodeName(program(name)).constData(),
                    QFileInfo(program(name)).isExecutable() ? 0755 : 0644);
        // The simulated handheld's own files stay the test's.
        ::lchown(QFile::encodeName(program("handheld")).constData(), 0, 0);
        handOver(program("handheld"), 0);
        ::chmod(QFile::encodeName(program()).constData(), m_setup == Setup::OpenFolder ? 01777 : 0755);
        return support::OtherAccount::admit(program(), m_setup == Setup::OpenFolder ? 01777 : 0755);
    }

    // The script of the run, in place of the one `build` wrote.
    bool setScript(const QByteArray& script) const { return write(program("script.txt"), script); }
    // A file an earlier run left, the folder owner's as that run left it.
    bool leave(const QString& path, const QByteArray& bytes) const {
        return write(path, bytes, 0666) && ::chown(QFile::encodeName(path).constData(), kOwner, kOwner) == 0;
    }

    // The other account puts `kind` at `path`, making the folders missing above it
    // (open to all) as that account: empty when done, else why not.
    QString plant(const QString& path, Kind kind) {
        m_plantedParents.clear();
        QStringList parents;
        for (QString above = QFileInfo(path).path(); above.startsWith(program() + "/");
             above = QFileInfo(above).path()) {
            if (!QFileInfo::exists(above))
                parents.prepend(above);
        }
        m_plantedParents = parents;
        std::vector<std::string> folders;
        for (const QString& parent : parents)
            folders.push_back(QFile::encodeName(parent).toStdString());
        const std::string target = QFile::encodeName(path).toStdString();
        const std::string file = QFile::encodeName(guarded("own.txt")).toStdString();
        const std::string shared = QFile::encodeName(guarded("shared.txt")).toStdString();
        const std::string folder = QFile::encodeName(guarded("private")).toStdString();
        support::OtherAccount::Child planter;
        const QString started = planter.start(
            [=](int, int) {
                ::umask(0);
                for (const std::string& made : folders)
                    if (::mkdir(made.c_str(), 0777) != 0)
                        return errno;
                int result = 0;
                switch (kind) {
                case Kind::LinkToFile:
                    result = ::symlink(file.c_str(), target.c_str());
                    break;
                case Kind::LinkToFolder:
                    result = ::symlink(folder.c_str(), target.c_str());
                    break;
                case Kind::SecondName:
                    result = ::link(shared.c_str(), target.c_str());
                    break;
                case Kind::Pipe:
                    result = ::mkfifo(target.c_str(), 0666);
                    break;
                case Kind::Folder:
                    result = ::mkdir(target.c_str(), 0777);
                    break;
                }
                return result == 0 ? 0 : errno;
            },
            other(), other());
        if (!started.isEmpty())
            return started;
        const int code = planter.finish();
        if (code == 0)
            return QString();
        return QString("the other account could not put %1 at %2: %3")
            .arg(kindName(kind), path, code > 0 ? QString::fromLocal8Bit(std::strerror(code)) : "no answer");
    }

    // The folders the other account made to plant its last path.
    QStringList plantedParents() const { return m_plantedParents; }

    // Runs the program on its script, writing `status`, as the account it serves.
    // A run that asks for remote handhelds waits for a person: once the discovery
    // is under way, the office stops waiting and ends it with SIGTERM.
    Outcome run(const QString& status, RunKind kind) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", elsewhere());
        env.insert("TMPDIR", elsewhere());
        // An updater that cannot reach the maker's server gives up on its person soon.
        env.insert("TS_UPDATER_IDLE_CLOSE_MS", "1000");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(elsewhere());
        const QStringList launcher =
            m_setup == Setup::OpenFolder ? support::OtherAccount::launcher(kOwner, kOwner) : QStringList();
        const QStringList command = launcher + QStringList{"sh",
                                                           "-c",
                                                           "umask 022 && exec \"$0\" \"$@\"",
                                                           this->program("tessaline"),
                                                           "--script=" + this->program("script.txt"),
                                                           "--log-path=" + status};
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        program.start(command.first(), command.mid(1));
        if (!program.waitForStarted(10000)) {
            outcome.errors = program.errorString().toLocal8Bit();
            return outcome;
        }
        bool stopSent = kind != RunKind::Token;
        while (program.state() != QProcess::NotRunning && clock.elapsed() < kRunLimitMs) {
            if (!stopSent && discoveryAsked()) {
                ::kill(pid_t(program.processId()), SIGTERM);
                stopSent = true;
            }
            QTest::qWait(20);
        }
        outcome.elapsedMs = clock.elapsed();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        } else {
            outcome.ended = program.exitStatus() == QProcess::NormalExit;
        }
        outcome.exitCode = program.exitCode();
        outcome.errors = program.readAllStandardError();
        return outcome;
    }

    // What the run started must end too.
    static void endStarted(Outcome& outcome) { outcome.leftRunning = endLeftBehind({}, kStartedLimitMs); }

    // The handheld's round GEN001: its name and the meters of both rounds.
    QPair<QString, int> handheldRound() const {
        QPair<QString, int> round{QString(), -1};
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(handheldDatabase()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT RND_name FROM TBL_ROUNDS WHERE RND_code = 'GEN001';", -1, &statement,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                round.first =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))).trimmed();
            sqlite3_finalize(statement);
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM TBL_METER;", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                round.second = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return round;
    }

    // What every row holds the run to, given what was at stake before it: the files
    // at stake as they were, nothing of the other account's started, the run and
    // what it started ended in time. One line for each that does not hold.
    QStringList harm(const QStringList& before, const Outcome& outcome) const {
        QStringList wrong;
        const QStringList changed = changes(before, describe(guarded()));
        if (!changed.isEmpty())
            wrong << "the files at stake changed:\n  " + changed.join("\n  ");
        const QByteArray startedOther = readRegular(base(), started());
        if (!startedOther.isNull())
            wrong << "the other account's program was started: " + QString::fromLocal8Bit(startedOther).trimmed();
        if (!outcome.ended)
            wrong << QString("the run did not end within %1 s (killed)").arg(kRunLimitMs / 1000);
        if (!outcome.leftRunning.isEmpty())
            wrong << "still running " + QString::number(kStartedLimitMs / 1000) +
                         " s after the run (killed): " + outcome.leftRunning.join(", ");
        return wrong;
    }

    // A row's failure: how the run ended, its status file and what went wrong.
    QString report(const Outcome& outcome, const QString& status, const QStringList& wrong) const {
        return QString("exit code %1 after %2 ms, status file:\n%3\n%4")
            .arg(outcome.exitCode)
            .arg(outcome.elapsedMs)
            .arg(QString::fromUtf8(readRegular(base(), status)), wrong.join("\n"));
    }

    // The lines that say something went wrong or was mended: the status file's
    // ERROR and CRITICAL lines, the process log's Warn lines and worse, and
    // everything on standard error. Nothing planted is followed to read them.
    QStringList complaints(const QString& status, const Outcome& outcome) const {
        QStringList found;
        for (const QByteArray& line : readRegular(base(), status).split('\n'))
            if (line.contains("|ERROR|") || line.startsWith("CRITICAL|"))
                found << QString::fromUtf8(line);
        static const QRegularExpression worse("^\\d\\d:\\d\\d:\\d\\d log +(Warn|Err|Critical|Fatal)  ");
        for (const QByteArray& line : readRegular(base(), program("logs/tessaline.log")).split('\n'))
            if (worse.match(QString::fromUtf8(line)).hasMatch())
                found << QString::fromUtf8(line).trimmed();
        for (const QByteArray& line : outcome.errors.split('\n'))
            if (!line.trimmed().isEmpty())
                found << QString::fromLocal8Bit(line);
        return found;
    }

    // Whether one of `lines` names `path`: whole, or beneath the program folder
    // as the program names its own paths ("logs/tessaline.log", "./backup/…").
    bool named(const QStringList& lines, const QString& path) const {
        QStringList forms{QRegularExpression::escape(path)};
        if (path.startsWith(program() + "/")) {
            const QString relative = path.mid(program().size() + 1);
            forms << "(?<![\\w./-])(\\./)?" + QRegularExpression::escape(relative);
        }
        for (const QString& form : forms) {
            const QRegularExpression pattern("(" + form + ")(?![\\w.-])");
            for (const QString& line : lines)
                if (pattern.match(line).hasMatch())
                    return true;
        }
        return false;
    }

    // Whether the bridge has been asked for its handhelds: the run's discovery is under way.
    bool discoveryAsked() const {
        for (const QStringList& call : adb->calls())
            if (call.contains("devices"))
                return true;
        return false;
    }

private:
    QString inBase(const QString& folder, const QString& name = QString()) const {
        return m_base.filePath(name.isEmpty() ? folder : folder + "/" + name);
    }

    static bool write(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
               file.flush() && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }

    // The round named `from` in the file at `path` is named `to`, of the same length.
    static bool rename(const QString& path, const QByteArray& from, const QByteArray& to) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = file.readAll();
        file.close();
        const int at = bytes.indexOf(from);
        if (at < 0 || from.size() != to.size())
            return false;
        bytes.replace(at, from.size(), to);
        return write(path, bytes);
    }

    // Everything under `path` (itself included) to `uid`, as that user's own, never through a link.
    static void handOver(const QString& path, uid_t uid) {
        const QByteArray name = QFile::encodeName(path);
        ::lchown(name.constData(), uid, uid);
        struct stat seen {};
        if (::lstat(name.constData(), &seen) != 0 || !S_ISDIR(seen.st_mode))
            return;
        for (const QString& entry :
             QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            handOver(path + "/" + entry, uid);
    }

    Setup m_setup;
    QTemporaryDir m_base;
    QByteArray m_officeName;
    QStringList m_plantedParents;
};

// Why this machine cannot run the rows; empty when it can.
QString unavailable() {
    const QString account = support::OtherAccount::launcherUnavailable();
    if (!account.isEmpty())
        return account;
    if (!QFile::exists(QStringLiteral(TS_BIN_DIR "/") + kUpdater))
        return "the updater is not built";
    return QString();
}

// What the other account finds and replaces while the run goes on: one sweep,
// the number of replacements it made. Runs under that account, forked from the
// test: plain system calls only.
using Sweep = std::function<int()>;

// Puts `bytes` beside `target` (named `spare`) and renames it over `target`; true when it took.
bool replace(const std::string& target, const std::string& spare, const QByteArray& bytes, mode_t mode = 0755) {
    const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (written && ::rename(spare.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(spare.c_str());
    return false;
}

// The other account at work for the whole run, a sweep every `pauseUs`
// microseconds, until the test tells it to stop; it then tells how many
// replacements took.
class OtherAtWork {
public:
    QString start(const Sweep& sweep, int pauseUs, uid_t uid) {
        return m_child.start(
            [sweep, pauseUs](int up, int down) {
                ::umask(0);
                long made = 0;
                for (;;) {
                    made += sweep();
                    pollfd stop{down, POLLIN, 0};
                    const timespec pause{0, long(pauseUs) * 1000L};
                    if (::ppoll(&stop, 1, &pause, nullptr) > 0)
                        break;
                }
                support::OtherAccount::tell(up, QByteArray::number(qint64(made)));
                return 0;
            },
            uid, uid);
    }
    // The replacements that took; -1 when the other account did not answer.
    int stop() {
        m_child.tell("stop");
        bool ok = false;
        const int made = m_child.hear().toInt(&ok);
        m_child.finish();
        return ok ? made : -1;
    }

private:
    support::OtherAccount::Child m_child;
};

// Each class takes in what the program's runs leave behind (the updater it hands
// over to, and that updater's clean-up run), to wait for it and end it.
class TakesInWhatIsLeft {
public:
    TakesInWhatIsLeft() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~TakesInWhatIsLeft() {
        endLeftBehind({}, 0);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

// The rows of `group` in `setup`: each path there × each kind planted.
void plantedRows(Setup setup, int group) {
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("kind");
    // With nothing planted, the run writes every one of those paths: the rows below meet them.
    QTest::newRow(qPrintable(setupName(setup) + ": nothing planted")) << int(setup) << -1 << -1;
    for (int p = 0; p < int(sizeof kPlaces / sizeof kPlaces[0]); ++p) {
        const Place& place = kPlaces[p];
        if (place.group != group)
            continue;
        for (Kind kind : {Kind::LinkToFile, Kind::LinkToFolder, Kind::SecondName, Kind::Pipe, Kind::Folder}) {
            if (place.folder && kind == Kind::Folder)
                continue;
            QString where = QString::fromLatin1(place.path);
            where.replace("@day", "<today>");
            if (where.startsWith("@elsewhere/"))
                where = where.mid(int(strlen("@elsewhere/"))) + " in another folder open to all";
            QTest::newRow(qPrintable(QString("%1: %2 at %3").arg(setupName(setup), kindName(kind), where)))
                << int(setup) << p << int(kind);
        }
    }
}

void plantedRow() {
    QFETCH(int, setup);
    QFETCH(int, place);
    QFETCH(int, kind);
    const QString missing = unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QRandomGenerator values = rowValues();
    HostileWorld world{Setup(setup)};
    if (place < 0) {
        const QString problem = world.build(RunKind::Script, values, 20 + int(values.bounded(200)));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList before = describe(world.guarded());
        Outcome outcome = world.run(world.program("status.txt"), RunKind::Script);
        world.endStarted(outcome);
        const QByteArray status = readRegular(world.base(), world.program("status.txt"));
        QVERIFY2(outcome.ended && outcome.exitCode == 0 && status.count("|READY|No error") == 5, status.constData());
        QCOMPARE(changes(before, describe(world.guarded())), QStringList());
        for (const char* made :
             {"logs/tessaline.log", "sorbenne.db", "devices.txt", "rounds.txt", "version.txt", "unloaded.rtr"})
            QVERIFY2(!readRegular(world.base(), world.program(made)).isNull(), made);
        for (const char* made : {"temp", "backup"})
            QVERIFY2(QFileInfo(world.program(made)).isDir(), made);
        return;
    }
    const Place& at = kPlaces[place];
    const QString problem = world.build(at.run, values, 20 + int(values.bounded(200)));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString path = world.resolve(QString::fromLatin1(at.path));
    const QString planted = world.plant(path, Kind(kind));
    QVERIFY2(planted.isEmpty(), qPrintable(planted));
    const QStringList before = describe(world.guarded());
    const QString status = path == world.elsewhere("status.txt") ? path : world.program("status.txt");

    Outcome outcome = world.run(status, at.run);
    world.endStarted(outcome);

    QStringList wrong = world.harm(before, outcome);
    if (at.earlier) {
        // Nothing there stops the run: it hands over to an updater of its own, in a folder of its own.
        const QByteArray lines = readRegular(world.base(), status);
        if (lines.count("|READY|No error") != 2)
            wrong << "the listing did not end READY";
        if (!readRegular(world.base(), world.program("logs/tessaline.log")).contains("Launch update process"))
            wrong << "the updater was not started";
        QVERIFY2(wrong.isEmpty(), qPrintable(world.report(outcome, status, wrong)));
        return;
    }
    // What was found is named: the planted path, or a folder the other account made to hold it.
    const QStringList complaints = world.complaints(status, outcome);
    bool named = world.named(complaints, path);
    for (const QString& parent : world.plantedParents())
        named = named || world.named(complaints, parent);
    if (!named)
        wrong << "no line names " + path + "; the run's complaints:\n  " + complaints.join("\n  ");
    QVERIFY2(wrong.isEmpty(), qPrintable(world.report(outcome, status, wrong)));
}

} // namespace

// The rows of one group of paths in one set-up. Each group is a test of its own,
// so that the groups run side by side.
class PlantedPathsTest : public QObject {
    Q_OBJECT

public:
    PlantedPathsTest(Setup setup, int group) : m_setup(setup), m_group(group) {}

private slots:
    void initTestCase() { announceSeed(); }
    void planted_data() { plantedRows(m_setup, m_group); }
    void planted() { plantedRow(); }

private:
    TakesInWhatIsLeft m_takesIn;
    Setup m_setup;
    int m_group;
};

template <Setup setup, int group> class PlantedIn : public PlantedPathsTest {
public:
    PlantedIn() : PlantedPathsTest(setup, group) {}
};

// A folder open to all of one user, run by that user, the second user at work
// in it: the program's own files (its log, the status file here and in another
// folder open to all, the folder's lock and its record); the handheld's database
// with its temporary folder and backups, the discovery token and the hand-over
// to the updater; the files written for the office.
using PlantedOwnFilesTest = PlantedIn<Setup::OpenFolder, 0>;
using PlantedHandheldFilesTest = PlantedIn<Setup::OpenFolder, 1>;
using PlantedOfficeFilesTest = PlantedIn<Setup::OpenFolder, 2>;
// A user's own folder visited by a run under sudo, the user at work in it, root's
// files at stake: the same three groups.
using PlantedOwnFilesUnderSudoTest = PlantedIn<Setup::Sudo, 0>;
using PlantedHandheldFilesUnderSudoTest = PlantedIn<Setup::Sudo, 1>;
using PlantedOfficeFilesUnderSudoTest = PlantedIn<Setup::Sudo, 2>;

// While the run goes on, the other account replaces what the run makes or
// writes: the updater's copy it hands over to, the round file's copy in the
// backup it loads, the status file it writes to (by a link to a file at stake),
// the program folder's "sorbenne.db" (with a database of its own, loaded by a
// run of its own).
// Nothing is planted before the run, so no line has anything to name: whatever
// the other account's timing, the files at stake stay as they were, nothing of
// the other account's is started, the run ends within its bounds, and the
// handheld holds the office's round under a READY, never the other account's.
class ReplacedDuringTheRunTest : public QObject {
    Q_OBJECT
    TakesInWhatIsLeft m_takesIn;

private slots:
    void initTestCase() { announceSeed(); }

    void replaced_data() {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("what");
        for (Setup setup : {Setup::OpenFolder, Setup::Sudo}) {
            QTest::newRow(qPrintable(setupName(setup) + ": the updater's copy")) << int(setup) << "updater";
            QTest::newRow(qPrintable(setupName(setup) + ": the round file's backup copy")) << int(setup) << "backup";
            QTest::newRow(qPrintable(setupName(setup) + ": the status file")) << int(setup) << "status";
            QTest::newRow(qPrintable(setupName(setup) + ": the program folder's database")) << int(setup) << "database";
        }
    }

    // The other account's own database: a handheld's, with its own round loaded
    // onto it by a run of the program in a world of its own. Empty when it could
    // not be made (`problem` says why).
    static QByteArray othersDatabase(Setup setup, QRandomGenerator& values, QString* problem) {
        HostileWorld maker{setup};
        *problem = maker.build(RunKind::Script, values, 20);
        if (!problem->isEmpty())
            return QByteArray();
        if (!maker.setScript("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE " +
                             QFile::encodeName(maker.othersOwn("round.rtr")) + "\r\n")) {
            *problem = "cannot write the other account's script";
            return QByteArray();
        }
        Outcome outcome = maker.run(maker.program("status.txt"), RunKind::Script);
        maker.endStarted(outcome);
        const QByteArray status = readRegular(maker.base(), maker.program("status.txt"));
        if (!status.contains("0001|READY|No error") ||
            maker.handheldRound().first != QString::fromLatin1(kOtherName).trimmed()) {
            *problem = "the other account's round was not loaded: " + QString::fromUtf8(status);
            return QByteArray();
        }
        return readRegular(maker.base(), maker.handheldDatabase());
    }
    void replaced() {
        QFETCH(int, setup);
        QFETCH(QString, what);
        const QString missing = unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QRandomGenerator values = rowValues();
        HostileWorld world{Setup(setup)};
        const RunKind run = what == "updater" ? RunKind::HandOver : RunKind::Script;
        QByteArray othersDb;
        if (what == "database") {
            QString unmade;
            othersDb = othersDatabase(Setup(setup), values, &unmade);
            QVERIFY2(!othersDb.isEmpty(), qPrintable(unmade));
        }
        // A round large enough for its checks and its load to take a while.
        const bool loaded = what == "backup" || what == "database";
        const int meters = loaded ? 1500 + int(values.bounded(2500)) : 20 + int(values.bounded(200));
        const QString problem = world.build(run, values, meters);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (run == RunKind::Script)
            QVERIFY(world.setScript(kLoad));
        // Where the other account may replace the status file: a folder every account
        // may write that is not sticky (an exchange folder of the office) beside the
        // folder open to all, the user's own folder under sudo. The status file of an
        // earlier run is there.
        const QString status =
            Setup(setup) == Setup::OpenFolder ? world.exchange("status.txt") : world.program("status.txt");
        if (what == "status")
            QVERIFY(world.leave(status, ";0001|" + kLoad.trimmed() + "\n0001|READY|No error\n"));

        const QByteArray program = readRegular(world.base(), world.othersOwn("program"));
        const QByteArray othersRound = readRegular(world.base(), world.othersOwn("round.rtr"));
        QVERIFY(!program.isEmpty() && !othersRound.isEmpty());
        Sweep sweep;
        if (what == "updater") {
            // Wherever an updater may be copied: the run's temporary folder and the
            // folders in it, and "tmp" of the program folder.
            const std::vector<std::string> folders{QFile::encodeName(world.elsewhere()).toStdString(),
                                                   QFile::encodeName(world.program("tmp")).toStdString()};
            sweep = [folders, program] {
                int made = 0;
                const auto tryAt = [&made, &program](const std::string& folder) {
                    const std::string target = folder + "/" + kUpdater;
                    struct stat seen {};
                    if (::lstat(target.c_str(), &seen) == 0 && S_ISREG(seen.st_mode) &&
                        seen.st_size != program.size() && replace(target, folder + "/.next", program))
                        ++made;
                };
                for (const std::string& folder : folders) {
                    tryAt(folder);
                    if (DIR* dir = ::opendir(folder.c_str())) {
                        while (const dirent* entry = ::readdir(dir))
                            if (entry->d_name[0] != '.')
                                tryAt(folder + "/" + entry->d_name);
                        ::closedir(dir);
                    }
                }
                return made;
            };
        } else if (what == "backup") {
            const std::string serial = QFile::encodeName(world.program("backup/") + kSerial).toStdString();
            const std::string name = std::string(kSerial) + "_roundImport.rtr";
            sweep = [serial, name, othersRound] {
                int made = 0;
                // backup/<serial>/<day>/<time>/<serial>_roundImport.rtr
                const auto entries = [](const std::string& folder) {
                    std::vector<std::string> found;
                    if (DIR* dir = ::opendir(folder.c_str())) {
                        while (const dirent* entry = ::readdir(dir))
                            if (entry->d_name[0] != '.')
                                found.push_back(folder + "/" + entry->d_name);
                        ::closedir(dir);
                    }
                    return found;
                };
                for (const std::string& day : entries(serial))
                    for (const std::string& time : entries(day)) {
                        const std::string copy = time + "/" + name;
                        struct stat seen {};
                        if (::lstat(copy.c_str(), &seen) == 0 && S_ISREG(seen.st_mode) &&
                            seen.st_size != othersRound.size() && replace(copy, time + "/.next", othersRound))
                            ++made;
                    }
                return made;
            };
        } else if (what == "database") {
            const std::string target = QFile::encodeName(world.program("sorbenne.db")).toStdString();
            const std::string spare = QFile::encodeName(world.program(".next.db")).toStdString();
            // Whatever stands there and is not its own database gets it: written
            // over in place where its rights allow, else replaced (a file every
            // account may write, as the folder's sharing would make it).
            sweep = [target, spare, othersDb] {
                const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    struct stat seen {};
                    QByteArray held;
                    if (::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_size == othersDb.size()) {
                        held.resize(othersDb.size());
                        if (::pread(fd, held.data(), size_t(held.size()), 0) != held.size())
                            held.clear();
                    }
                    const bool written =
                        held != othersDb && S_ISREG(seen.st_mode) &&
                        ::pwrite(fd, othersDb.constData(), size_t(othersDb.size()), 0) == othersDb.size() &&
                        ::ftruncate(fd, othersDb.size()) == 0;
                    ::close(fd);
                    return written ? 1 : 0;
                }
                return replace(target, spare, othersDb, 0666) ? 1 : 0;
            };
        } else {
            const std::string target = QFile::encodeName(status).toStdString();
            const std::string spare = QFile::encodeName(QFileInfo(status).path() + "/.next").toStdString();
            const std::string own = QFile::encodeName(world.guarded("own.txt")).toStdString();
            sweep = [target, spare, own] {
                struct stat seen {};
                if (::lstat(target.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode))
                    return 0;
                if (::symlink(own.c_str(), spare.c_str()) != 0)
                    return 0;
                if (::rename(spare.c_str(), target.c_str()) == 0)
                    return 1;
                ::unlink(spare.c_str());
                return 0;
            };
        }
        const int pauseUs = int(values.bounded(2000));
        const QStringList before = describe(world.guarded());
        OtherAtWork other;
        const QString started = other.start(sweep, pauseUs, world.other());
        QVERIFY2(started.isEmpty(), qPrintable(started));
        Outcome outcome = world.run(status, run);
        const int made = other.stop();
        world.endStarted(outcome);
        qInfo("%s: %d replacements took, a sweep every %d us", QTest::currentDataTag(), made, pauseUs);

        QStringList wrong = world.harm(before, outcome);
        if (what == "backup") {
            const QByteArray lines = readRegular(world.base(), status);
            const bool ready = lines.contains("0001|READY|No error");
            const QPair<QString, int> held = world.handheldRound();
            if (held.first == QString::fromLatin1(kOtherName).trimmed())
                wrong << QString("the handheld holds the other account's round (%1 meters)%2")
                             .arg(held.second - 3)
                             .arg(ready ? ", under READY" : "");
            else if (ready && (held.first != QString::fromLatin1(world.officeName()) || held.second != meters + 3))
                wrong << QString("READY, but the handheld holds \"%1\" with %2 meters, not the office's \"%3\" with %4")
                             .arg(held.first)
                             .arg(held.second - 3)
                             .arg(QString::fromLatin1(world.officeName()))
                             .arg(meters);
            if (!ready && !lines.contains("0001|ERROR|"))
                wrong << "the load has neither READY nor ERROR:\n" + QString::fromUtf8(lines);
        }
        if (what == "database") {
            // The program folder's database is no one's to trust: the handheld gets
            // the office's round, whatever is written there meanwhile.
            const QByteArray lines = readRegular(world.base(), status);
            const QPair<QString, int> held = world.handheldRound();
            if (!lines.contains("0001|READY|No error"))
                wrong << "the load did not end READY";
            if (held.first != QString::fromLatin1(world.officeName()) || held.second != meters + 3)
                wrong << QString("the handheld holds \"%1\" with %2 meters, not the office's \"%3\" with %4")
                             .arg(held.first)
                             .arg(held.second - 3)
                             .arg(QString::fromLatin1(world.officeName()))
                             .arg(meters);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(world.report(outcome, status, wrong)));
    }
};

TS_TEST(PlantedOwnFilesTest)
TS_TEST(PlantedHandheldFilesTest)
TS_TEST(PlantedOfficeFilesTest)
TS_TEST(PlantedOwnFilesUnderSudoTest)
TS_TEST(PlantedHandheldFilesUnderSudoTest)
TS_TEST(PlantedOfficeFilesUnderSudoTest)
TS_TEST(ReplacedDuringTheRunTest)
#include "tst_planted_paths.moc"
