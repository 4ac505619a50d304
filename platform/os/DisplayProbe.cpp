/*
 * Decides, before Qt's platform plug-in starts, whether a window could be shown and on which
 * platform, and names the display for messages. probe follows QT_QPA_PLATFORM first and tries its
 * entries in order; otherwise it asks the X server in DISPLAY, then the Wayland compositor in
 * WAYLAND_DISPLAY. x11Answers asks X from a forked child that connects and requests the input
 * focus, then reports through a pipe, so a server that never replies costs at most the wait.
 * Wayland is asked with a non-blocking connect to the socket that waylandSocketPath gives, and it
 * counts only when Qt's Wayland plug-in files are present.
 */
#include "DisplayProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

DisplayProbe::DisplayProbe(const QProcessEnvironment& environment, std::chrono::milliseconds answerWait)
    : m_environment(environment), m_answerWait(answerWait) {}

DisplayProbe::Outcome DisplayProbe::probe() const {
    Outcome outcome;
    const QString requested = m_environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // When the session picks a platform, outcome.platform stays empty so Qt keeps that choice. The
    // first listed entry that answers wins, as does any entry that needs no display server.
    if (!requested.isEmpty()) {
        // Qt tries the plug-ins of the list in turn ("wayland;xcb"); one may carry options after ':'.
        QStringList tried;
        for (const QString& entry : requested.split(';', Qt::SkipEmptyParts)) {
            const QString name = entry.section(':', 0, 0);
            if (name == QLatin1String("xcb")) {
                if (x11Usable(&outcome.display)) {
                    outcome.reachable = true;
                    return outcome;
                }
            } else if (name.startsWith(QLatin1String("wayland"))) {
                if (waylandUsable(&outcome.display)) {
                    outcome.reachable = true;
                    return outcome;
                }
            } else {
                // offscreen, minimal, vnc, a frame buffer: no display server to ask first.
                outcome.reachable = true;
                // The whole list is reported here, not just this entry, so "xcb;offscreen" after a
                // silent X server reads QT_QPA_PLATFORM="xcb;offscreen".
                outcome.display = QStringLiteral("QT_QPA_PLATFORM=\"%1\"").arg(requested);
                return outcome;
            }
            // Each failed entry leaves its name, plus the reason when one was found, in
            // outcome.display. Dropping duplicates makes "xcb;xcb" report one name.
            tried << outcome.display;
        }
        tried.removeDuplicates();
        outcome.display = tried.join(QStringLiteral(", "));
        return outcome;
    }

    const bool x11Named = !m_environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool waylandNamed = !m_environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    QString x11;
    // X is tried before Wayland, so a session that names both gets xcb whenever its X server
    // answers.
    if (x11Named && x11Usable(&x11)) {
        outcome.reachable = true;
        outcome.platform = "xcb";
        outcome.display = x11;
        return outcome;
    }
    QString wayland;
    if (waylandNamed && waylandUsable(&wayland)) {
        outcome.reachable = true;
        outcome.platform = "wayland";
        outcome.display = wayland;
        return outcome;
    }
    QStringList named;
    // Only named displays are reported. An unnamed one was never asked, and its string is still
    // empty.
    if (x11Named)
        named << x11;
    if (waylandNamed)
        named << wayland;
    outcome.display = named.isEmpty() ? QStringLiteral("no DISPLAY or WAYLAND_DISPLAY set") : named.join(", ");
    return outcome;
}

DisplayProbe::X11Answer DisplayProbe::x11Answers(const QString& display, std::chrono::milliseconds wait) {
    if (display.isEmpty())
        return X11Answer::Refused;
    const QByteArray name = display.toLocal8Bit();
    // The client library waits without a bound: for the host's name, for the
    // connection, for the server's set-up reply and for the reply to each request.
    // A child asks in its place, and is ended when it has not settled in time. A
    // server that completes the set-up may still answer nothing (a session frozen
    // since, a stale forwarded connection): it answers only when one request of the
    // set-up's connection gets its reply.
    int answerPipe[2];
    // O_CLOEXEC keeps both ends of the pipe from passing across an exec.
    if (::pipe2(answerPipe, O_CLOEXEC) != 0)
        return X11Answer::Refused;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answerPipe[0]);
        ::close(answerPipe[1]);
        return X11Answer::Refused;
    }
    // The child writes one byte, 'y' when the focus request got a reply and 'n' otherwise. It
    // leaves through _exit, so the parent's atexit handlers and buffered output do not run a
    // second time in the copy.
    if (child == 0) {
        ::close(answerPipe[0]);
        xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
        char answer = 'n';
        if (xcb_connection_has_error(connection) == 0) {
            xcb_get_input_focus_reply_t* focus =
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            if (focus != nullptr && xcb_connection_has_error(connection) == 0)
                answer = 'y';
            std::free(focus);
        }
        xcb_disconnect(connection);
        const ssize_t written = ::write(answerPipe[1], &answer, 1);
        ::_exit(written == 1 ? 0 : 1);
    }
    ::close(answerPipe[1]);
    // answer stays 0 only when no byte arrived before the deadline. After an interruption, poll
    // gets the time that is still left, so EINTR does not stretch the wait. A child that exits
    // without writing closes the pipe, and read then returns 0 bytes, which gives 'n' and so
    // Refused.
    char answer = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd reading{answerPipe[0], POLLIN, 0};
        const int ready = ::poll(&reading, 1, int(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && ::read(answerPipe[0], &answer, 1) != 1)
            answer = 'n';
        break;
    }
    ::close(answerPipe[0]);
    // Only a child that is still waiting gets killed, and waitpid reaps the child in every case so
    // no zombie is left.
    if (answer == 0)
        ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (answer == 0)
        return X11Answer::Silent;
    return answer == 'y' ? X11Answer::Accepted : X11Answer::Refused;
}

bool DisplayProbe::waylandAnswers(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // A path as long as sun_path is refused, so the zeroed address keeps at least one terminating
    // NUL.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Non-blocking: a compositor whose queue of new clients is full still answers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is read only when connect failed. EAGAIN means a listener exists but its backlog is
    // full, and EINPROGRESS also shows that a listener was reached. ECONNREFUSED or ENOENT give
    // false.
    const bool answered = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answered;
}

QString DisplayProbe::waylandSocketPath() const {
    QString name = m_environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    // An unset or empty WAYLAND_DISPLAY falls back to wayland-0. A relative name needs
    // XDG_RUNTIME_DIR, and without it the path is empty.
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    if (QDir::isAbsolutePath(name))
        return name;
    const QString runtime = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(name);
}

bool DisplayProbe::waylandPluginInstalled() const {
    QStringList folders;
    const QString platformFolder = m_environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!platformFolder.isEmpty())
        folders << platformFolder;
    // The folder in QT_QPA_PLATFORM_PLUGIN_PATH is searched before Qt's own plug-in folder, and
    // any file matching libqwayland*.so counts.
    folders << QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

QString DisplayProbe::x11Name() const {
    return QStringLiteral("DISPLAY=\"%1\"").arg(m_environment.value(QStringLiteral("DISPLAY")));
}

QString DisplayProbe::waylandName() const {
    const QString path = waylandSocketPath();
    QString name = QStringLiteral("WAYLAND_DISPLAY=\"%1\"").arg(m_environment.value(QStringLiteral("WAYLAND_DISPLAY")));
    if (path.isEmpty())
        return name + QStringLiteral(" (XDG_RUNTIME_DIR not set)");
    // An absolute WAYLAND_DISPLAY already holds its folder, so it is shown alone. An unset one
    // still shows "" plus the folder where wayland-0 was looked for.
    if (!QDir::isAbsolutePath(m_environment.value(QStringLiteral("WAYLAND_DISPLAY"))))
        name += QStringLiteral(" (in %1)").arg(QFileInfo(path).path());
    return name;
}

bool DisplayProbe::x11Usable(QString* name) const {
    *name = x11Name();
    const X11Answer answer = x11Answers(m_environment.value(QStringLiteral("DISPLAY")), m_answerWait);
    // The wait is shown in seconds: 3000 ms reads "no answer within 3 s" and 1500 ms reads "1.5
    // s".
    if (answer == X11Answer::Silent)
        *name += QStringLiteral(" (no answer within %1 s)").arg(double(m_answerWait.count()) / 1000);
    return answer == X11Answer::Accepted;
}

bool DisplayProbe::waylandUsable(QString* name) const {
    *name = waylandName();
    // A socket with no answer leaves only the name. A socket that answers without a plug-in to
    // draw through gets the reason appended and still counts as unusable.
    if (!waylandAnswers(waylandSocketPath()))
        return false;
    if (waylandPluginInstalled())
        return true;
    *name += QStringLiteral(", which answers, but Qt's Wayland plug-in is not installed");
    return false;
}
