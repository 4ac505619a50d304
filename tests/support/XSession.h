#pragma once

// A throw-away X server for the tests that need the real thing: Xvfb with the
// openbox window manager (so that the focus moves between windows as on a
// desktop), checked to repeat a held key by itself. Keys are held through the
// server's XTEST extension, so that every press, repeat and release the program
// sees is the server's own. Xlib stays inside XSession.cpp: its macros clash
// with Qt's names.

#include <QByteArray>
#include <QString>

#include <memory>

namespace support {

// The keys the tests press, by what they do.
enum class XKey { Return, KeypadEnter, Space, Escape, Tab };

class XSession {
public:
    // Starts the server and its window manager and checks them; problem() says
    // why when it could not.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The session the test program started before its application, or null.
    static XSession* current();
    static void setCurrent(XSession* session);

    bool isUp() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    // The DISPLAY value that names the server.
    QByteArray display() const { return m_display; }
    // How the server repeats a held key: the wait before the first repeat, and between repeats.
    int repeatDelayMs() const { return m_repeatDelayMs; }
    int repeatIntervalMs() const { return m_repeatIntervalMs; }

    // The server's key code of `key`.
    quint32 keycode(XKey key) const;
    // The key goes down or comes up, as if on the keyboard: through XTEST, once
    // the server has taken the request.
    bool press(XKey key);
    bool release(XKey key);

private:
    struct Private;
    bool start();
    void stop();
    bool send(XKey key, bool down);

    std::unique_ptr<Private> d;
    QString m_problem;
    QByteArray m_display;
    int m_repeatDelayMs = 0;
    int m_repeatIntervalMs = 0;
};

} // namespace support

// Stops a test whose X server is not there: a skip that says why on a
// developer's machine, a failure in CI (CI set), whose setup installs it all.
#define X_SESSION_REQUIRED()                                                                                           \
    do {                                                                                                               \
        support::XSession* xSession = support::XSession::current();                                                    \
        const QString xProblem = !xSession ? QStringLiteral("no X session was started") : xSession->problem();         \
        if (!xProblem.isEmpty()) {                                                                                     \
            if (qEnvironmentVariableIsSet("CI"))                                                                       \
                QFAIL(qPrintable(QStringLiteral("no X server for the held-key tests: ") + xProblem));                  \
            QSKIP(qPrintable(QStringLiteral("no X server for the held-key tests: ") + xProblem));                      \
        }                                                                                                              \
    } while (false)
