#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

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

    // How long an X server may take to answer a new client, its set-up and a first
    // request: one forwarded over a slow link answers within a second, one that
    // accepts and never answers (a frozen session, a stale forwarded connection),
    // one that completes the set-up and then answers nothing, or a host that drops
    // packets never would.
    static constexpr std::chrono::milliseconds kAnswerWait{3000};

    explicit DisplayProbe(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          std::chrono::milliseconds answerWait = kAnswerWait);

    Outcome probe() const;

    enum class X11Answer { Accepted, Refused, Silent };
    // Whether an X server at `display` (a DISPLAY value) accepts a connection and
    // answers a request on it (the input focus): Silent when nothing was settled
    // within `wait`, whatever the client library was waiting for.
    static X11Answer x11Answers(const QString& display, std::chrono::milliseconds wait = kAnswerWait);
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
    // Asks the X server the session names; `name` gets its name, and why when it stays silent.
    bool x11Usable(QString* name) const;
    QString waylandName() const;
    // `name` gets the display's name, and why it cannot serve when it answers.
    bool waylandUsable(QString* name) const;

    QProcessEnvironment m_environment;
    std::chrono::milliseconds m_answerWait;
};
