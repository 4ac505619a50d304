#pragma once

// A second account of the machine for what two accounts share (a program folder,
// the temporary folder): a child process under the uid and gid of "nobody" (or
// of any account given by number), which only a test run as root can start. The
// child runs a piece of the test's own code, forked from the test, and talks with
// the test over two pipes; or the real program is started under that account
// through setpriv.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

class OtherAccount {
public:
    static constexpr uid_t kUid = 65534;
    static constexpr gid_t kGid = 65534;

    // Why no process can run under another account here; empty when one can.
    static QString unavailable() {
        if (::geteuid() != 0)
            return "only a test run as root can start a process under another account (uid 65534)";
        return QString();
    }

    // Lets the other account into `folder`: the folder gets `mode`, and every
    // folder above it must let others through. Empty when done, else why not.
    static QString admit(const QString& folder, mode_t mode = 0777) {
        if (::chmod(QFile::encodeName(folder).constData(), mode) != 0)
            return QString("cannot open %1 to another account: %2").arg(folder, std::strerror(errno));
        for (QDir above(QFileInfo(folder).absolutePath()); !above.isRoot(); above = QFileInfo(above.path()).dir()) {
            struct stat seen {};
            if (::stat(QFile::encodeName(above.path()).constData(), &seen) != 0 || !(seen.st_mode & S_IXOTH))
                return QString("another account cannot reach %1 (%2 is closed to it)").arg(folder, above.path());
        }
        return QString();
    }

    // A temporary folder the other account may enter, with `mode`.
    class SharedFolder {
    public:
        explicit SharedFolder(mode_t mode = 0777) {
            m_problem = unavailable();
            if (m_problem.isEmpty())
                m_problem = m_dir.isValid() ? admit(m_dir.path(), mode) : QString("no temporary folder");
        }
        // Why the other account cannot use it (the test skips then); empty when it can.
        QString problem() const { return m_problem; }
        QString path() const { return m_dir.path(); }
        QString filePath(const QString& name) const { return m_dir.filePath(name); }

    private:
        QTemporaryDir m_dir;
        QString m_problem;
    };

    // Everything under `folder` (itself included) readable and writable by every account.
    static void openAll(const QString& folder) {
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        const QDir dir(folder);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.isSymLink())
                continue;
            if (entry.isDir())
                openAll(entry.filePath());
            else
                ::chmod(QFile::encodeName(entry.filePath()).constData(), entry.isExecutable() ? 0777 : 0666);
        }
    }

    // The simulated bridge's own files in `tools` (a program folder's
    // platform-tools), which every account's run of the bridge writes: writable
    // by all, in a sticky folder, where no account may replace the bridge itself.
    static void shareBridgeFiles(const QString& tools) {
        openAll(tools);
        ::chmod(QFile::encodeName(tools).constData(), 01777);
    }

    // Why the real program cannot be started under another account here (not
    // root, or no setpriv to start it with, launcher()); empty when it can.
    static QString launcherUnavailable() {
        const QString account = unavailable();
        if (!account.isEmpty())
            return account;
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            return "setpriv is missing";
        return QString();
    }

    // What starts a program under the other account (or the account `uid`, `gid`,
    // known to the system by number alone, a member of the groups `groups` too):
    // the program and its arguments follow.
    static QStringList launcher(uid_t uid = kUid, gid_t gid = kGid, const std::vector<gid_t>& groups = {}) {
        QStringList groupsArgument{"--clear-groups"};
        if (!groups.empty()) {
            QStringList numbers;
            for (const gid_t group : groups)
                numbers << QString::number(group);
            groupsArgument = QStringList{"--groups=" + numbers.join(',')};
        }
        return QStringList{"setpriv", QString("--reuid=%1").arg(uid), QString("--regid=%1").arg(gid)} + groupsArgument +
               QStringList{"--"};
    }

    // A child under the other account running `work`, which returns its exit code
    // and talks with the test through tell() and hear() on the descriptors it gets.
    class Child {
    public:
        using Work = std::function<int(int toTest, int fromTest)>;

        ~Child() {
            if (m_pid > 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
            closeAll();
        }

        // Empty when started, else why not. Under the other account, or the account
        // `uid`, `gid`, which needs no entry in the system's list of users, a
        // member of the groups `groups` too.
        QString start(const Work& work, uid_t uid = kUid, gid_t gid = kGid, const std::vector<gid_t>& groups = {}) {
            int up[2];
            int down[2];
            if (::pipe2(up, O_CLOEXEC) != 0 || ::pipe2(down, O_CLOEXEC) != 0)
                return QString("no pipe: %1").arg(std::strerror(errno));
            m_pid = ::fork();
            if (m_pid < 0)
                return QString("cannot fork: %1").arg(std::strerror(errno));
            if (m_pid == 0) {
                ::close(up[0]);
                ::close(down[1]);
                // Never outlives the test, nor hangs it.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::alarm(60);
                if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(125);
                ::_exit(work(up[1], down[0]));
            }
            ::close(up[1]);
            ::close(down[0]);
            m_fromChild = up[0];
            m_toChild = down[1];
            return QString();
        }

        // One line the child told, without its line end; empty after `timeoutMs`.
        QByteArray hear(int timeoutMs = 10000) { return readLine(m_fromChild, timeoutMs); }
        bool tell(const QByteArray& line) { return OtherAccount::tell(m_toChild, line); }

        // The child's exit code once it ended; -1 when it did not end in time (it is killed then).
        int finish(int timeoutMs = 10000) {
            QElapsedTimer clock;
            clock.start();
            int status = 0;
            while (::waitpid(m_pid, &status, WNOHANG) == 0) {
                if (clock.elapsed() > timeoutMs) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, nullptr, 0);
                    m_pid = -1;
                    return -1;
                }
                QThread::msleep(5);
            }
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }

        pid_t pid() const { return m_pid; }

    private:
        void closeAll() {
            for (int fd : {m_fromChild, m_toChild})
                if (fd >= 0)
                    ::close(fd);
            m_fromChild = m_toChild = -1;
        }

        pid_t m_pid = -1;
        int m_fromChild = -1;
        int m_toChild = -1;
    };

    // Puts `kind` at `path` as the account `uid`, with umask 0: "pipe", "file",
    // "folder" (empty), "full folder" (holding a file), "link" (to `target`).
    // Empty when done, else why not.
    static QString put(uid_t uid, const QString& kind, const QString& path, const QString& target = QString()) {
        const QByteArray at = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(target);
        Child other;
        const QString started = other.start(
            [kind, at, to](int up, int) {
                ::umask(0);
                int made = -1;
                if (kind == "pipe")
                    made = ::mkfifo(at.constData(), 0666);
                else if (kind == "file")
                    made = ::close(::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
                else if (kind == "folder")
                    made = ::mkdir(at.constData(), 0755);
                else if (kind == "full folder")
                    made = ::mkdir(at.constData(), 0755) == 0
                               ? ::close(::open((at + "/inside").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644))
                               : -1;
                else if (kind == "link")
                    made = ::symlink(to.constData(), at.constData());
                tell(up, made == 0 ? QByteArray("made") : QByteArray(std::strerror(errno)));
                return 0;
            },
            uid, gid_t(uid));
        if (!started.isEmpty())
            return started;
        const QByteArray said = other.hear();
        other.finish();
        return said == "made" ? QString() : QString("cannot put %1 at %2: %3").arg(kind, path, QString(said));
    }

    // For the child's side: one line to the test.
    static bool tell(int fd, const QByteArray& line) {
        const QByteArray bytes = line + '\n';
        return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // For the child's side: one line from the test, waiting for it.
    static QByteArray hear(int fd) { return readLine(fd, 30000); }

private:
    static QByteArray readLine(int fd, int timeoutMs) {
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        char c = 0;
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            const int left = int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
            if (::poll(&ready, 1, left) <= 0 || ::read(fd, &c, 1) != 1)
                return line;
            if (c == '\n')
                return line;
            line += c;
        }
    }
};

} // namespace support
