#include "DisplayProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DisplayProbe::DisplayProbe(const QProcessEnvironment& environment) : m_environment(environment) {}

DisplayProbe::Outcome DisplayProbe::probe() const {
    Outcome outcome;
    const QString requested = m_environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!requested.isEmpty()) {
        // Qt tries the plug-ins of the list in turn ("wayland;xcb"); one may carry options after ':'.
        QStringList tried;
        for (const QString& entry : requested.split(';', Qt::SkipEmptyParts)) {
            const QString name = entry.section(':', 0, 0);
            if (name == QLatin1String("xcb")) {
                outcome.display = x11Name();
                if (x11Answers(m_environment.value(QStringLiteral("DISPLAY")))) {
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
                outcome.display = QStringLiteral("QT_QPA_PLATFORM=\"%1\"").arg(requested);
                return outcome;
            }
            tried << outcome.display;
        }
        tried.removeDuplicates();
        outcome.display = tried.join(QStringLiteral(", "));
        return outcome;
    }

    const bool x11Named = !m_environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool waylandNamed = !m_environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (x11Named && x11Answers(m_environment.value(QStringLiteral("DISPLAY")))) {
        outcome.reachable = true;
        outcome.platform = "xcb";
        outcome.display = x11Name();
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
    if (x11Named)
        named << x11Name();
    if (waylandNamed)
        named << wayland;
    outcome.display = named.isEmpty() ? QStringLiteral("no DISPLAY or WAYLAND_DISPLAY set") : named.join(", ");
    return outcome;
}

bool DisplayProbe::x11Answers(const QString& display) {
    if (display.isEmpty())
        return false;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

bool DisplayProbe::waylandAnswers(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Non-blocking: a compositor whose queue of new clients is full still answers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const bool answered = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answered;
}

QString DisplayProbe::waylandSocketPath() const {
    QString name = m_environment.value(QStringLiteral("WAYLAND_DISPLAY"));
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
    for (const QString& root : m_environment.value(QStringLiteral("QT_PLUGIN_PATH")).split(':', Qt::SkipEmptyParts))
        folders << root + QStringLiteral("/platforms");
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
    if (!QDir::isAbsolutePath(m_environment.value(QStringLiteral("WAYLAND_DISPLAY"))))
        name += QStringLiteral(" (in %1)").arg(QFileInfo(path).path());
    return name;
}

bool DisplayProbe::waylandUsable(QString* name) const {
    *name = waylandName();
    if (!waylandAnswers(waylandSocketPath()))
        return false;
    if (waylandPluginInstalled())
        return true;
    *name += QStringLiteral(", which answers, but Qt's Wayland plug-in is not installed");
    return false;
}
