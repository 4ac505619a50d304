#include "DetachedStart.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Reads up to `size` bytes; the count read (fewer once the other end closed).
size_t readUpTo(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t read = ::read(fd, bytes + got, size - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += size_t(read);
    }
    return got;
}

} // namespace

qint64 DetachedStart::start(int executableFd, int folderFd, const QByteArray& name, QString* failure, int keptFd) {
    const auto refuse = [&](int error) {
        if (failure)
            *failure = QStringLiteral("cannot start %1: %2").arg(QString::fromLocal8Bit(name), std::strerror(error));
        return qint64(-1);
    };
    // Everything the children use is ready before the fork: after it, in a
    // process of many threads, only plain system calls are safe.
    const QByteArray argument = name;
    char* const arguments[] = {const_cast<char*>(argument.constData()), nullptr};
    // The started process's id comes through one pipe, its reason for a refused
    // start through the other, which a good start closes.
    int idPipe[2];
    int reasonPipe[2];
    if (::pipe2(idPipe, O_CLOEXEC) != 0)
        return refuse(errno);
    if (::pipe2(reasonPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(idPipe[0]);
        ::close(idPipe[1]);
        return refuse(error);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        for (int fd : {idPipe[0], idPipe[1], reasonPipe[0], reasonPipe[1]})
            ::close(fd);
        return refuse(error);
    }
    if (child == 0) {
        ::close(idPipe[0]);
        ::close(reasonPipe[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started != 0) {
            // The middle process tells the started one's id and ends: the started
            // process is nobody's child here.
            const qint64 id = started;
            writeAll(idPipe[1], &id, sizeof id);
            ::_exit(started < 0 ? 1 : 0);
        }
        ::close(idPipe[1]);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
            ::signal(signal, SIG_DFL);
        int error = 0;
        if (::fchdir(folderFd) != 0) {
            error = errno;
        } else {
            // Kept open across the start: a program that is a script is read by its
            // interpreter through it.
            ::fcntl(executableFd, F_SETFD, 0);
            if (keptFd >= 0)
                ::fcntl(keptFd, F_SETFD, 0);
            ::syscall(SYS_execveat, executableFd, "", arguments, environ, AT_EMPTY_PATH);
            error = errno;
        }
        writeAll(reasonPipe[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(idPipe[1]);
    ::close(reasonPipe[1]);
    qint64 started = -1;
    const bool told = readUpTo(idPipe[0], &started, sizeof started) == sizeof started && started > 0;
    ::close(idPipe[0]);
    int error = ECHILD;
    const bool refused = !told || readUpTo(reasonPipe[0], &error, sizeof error) == sizeof error;
    ::close(reasonPipe[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return refused ? refuse(error) : started;
}
