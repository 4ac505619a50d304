#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Whether the display that the session names answers, asked before the window
// toolkit starts: Qt's platform plug-ins end the whole process when the display
// they were given does not answer, which would leave a script run without its
// status file. X is asked through libxcb (a connection with the session's
// authorisation, as Qt makes it); Wayland by connecting to the compositor's socket.
class DisplayProbe {
public:
    struct Outcome {
        // A window can be shown: a display answered, or the platform asked for needs none.
        bool reachable = false;
        // The platform plug-in that answered, for Qt ("xcb", "wayland"); empty when the
        // session chose one itself (QT_QPA_PLATFORM) or none answered.
        QByteArray platform;
        // The display as the environment names it, for messages: DISPLAY=":0",
        // WAYLAND_DISPLAY="wayland-1" (in /run/user/1000), or that none is set.
        QString display;
    };

    explicit DisplayProbe(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    Outcome probe() const;

    // True when an X server at `display` (a DISPLAY value) accepts a connection.
    static bool x11Answers(const QString& display);
    // True when a compositor listens on the Wayland socket at `socketPath`.
    static bool waylandAnswers(const QString& socketPath);

    // Where the Wayland client library would connect: WAYLAND_DISPLAY (default
    // "wayland-0") under XDG_RUNTIME_DIR, or WAYLAND_DISPLAY itself when absolute.
    // Empty when neither gives a path.
    QString waylandSocketPath() const;
    // Qt draws on Wayland only through its Wayland plug-in, a package of its own.
    bool waylandPluginInstalled() const;

private:
    QString x11Name() const;
    QString waylandName() const;
    // `name` gets the display's name, and why it cannot serve when it answers.
    bool waylandUsable(QString* name) const;

    QProcessEnvironment m_environment;
};
