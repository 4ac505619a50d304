/*
 * Starts a private Xvfb server and an openbox window manager as children of the test program,
 * checks that the server repeats held keys by itself, and fakes key presses on it through XTEST.
 * The constructor runs start(), which goes step by step: find both programs, launch Xvfb and read
 * its display number, connect, check XTEST, launch openbox and wait for it to announce itself,
 * then read the repeat settings. The first step that fails records m_problem and returns, and
 * stop() then closes the connection and ends both children. The one Xlib connection lives in
 * Private and is shared by keycode() and send(), which return 0 or false once it is null.
 */
#include "XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>

#include <sys/prctl.h>

namespace support {

namespace {

// Only setCurrent() writes this; constructing an XSession does not register it, so current() stays
// null until the test main hands a session over.
XSession* g_current = nullptr;

// A child that ends with the test program, however the program ends (a test
// that times out is aborted): no server is left behind.
class ChildProcess : public QProcess {
protected:
    // Runs in the child between fork and exec: PR_SET_PDEATHSIG has the kernel send the child
    // SIGTERM when its parent dies, so an aborted test program takes Xvfb and openbox down with
    // it.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

// One budget for both waits in start(): the clock starts once, before the Xvfb loop, and is not
// restarted, so openbox gets only what Xvfb left of the 15 seconds.
constexpr int kStartMs = 15000;

// NoSymbol after the switch covers a value outside the enum; XKeysymToKeycode gives 0 for it,
// which start() treats as a key the server lacks.
KeySym symOf(XKey key) {
    switch (key) {
    case XKey::Return:
        return XK_Return;
    case XKey::KeypadEnter:
        return XK_KP_Enter;
    case XKey::Space:
        return XK_space;
    case XKey::Escape:
        return XK_Escape;
    case XKey::Tab:
        return XK_Tab;
    }
    return NoSymbol;
}

} // namespace

// Declaration order sets destruction order: home goes last, after the two processes that were
// given it as HOME, and stop() has already closed the display by then.
struct XSession::Private {
    QTemporaryDir home;
    ChildProcess server;
    ChildProcess windowManager;
    Display* display = nullptr;
};

XSession* XSession::current() {
    return g_current;
}

void XSession::setCurrent(XSession* session) {
    g_current = session;
}

// A failed start() still leaves a usable object: stop() ends whatever was launched, display stays
// null, so keycode() returns 0 and press() and release() return false.
XSession::XSession() : d(new Private) {
    if (!start())
        stop();
}

XSession::~XSession() {
    stop();
}

bool XSession::start() {
    // Both programs are looked up on PATH before anything is launched, so a missing one is named
    // in the problem instead of showing up as a failed start.
    for (const char* program : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            m_problem = QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(program);
            return false;
        }
    }
    // The server picks a free display and writes its number on its output once it takes connections.
    d->server.setProcessChannelMode(QProcess::SeparateChannels);
    // Only standard error is discarded: standard output is where -displayfd 1 writes the display
    // number.
    d->server.setStandardErrorFile(QProcess::nullDevice());
    // -displayfd makes Xvfb pick a free display number itself and write it to descriptor 1;
    // -nolisten tcp keeps it to local connections.
    d->server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    // Reads in 100 ms slices until a whole line has come, the budget runs out or Xvfb exits; a
    // number that arrives in pieces accumulates in number.
    while (!number.contains('\n') && clock.elapsed() < kStartMs && d->server.state() != QProcess::NotRunning) {
        d->server.waitForReadyRead(100);
        number += d->server.readAllStandardOutput();
    }
    // No newline means the budget ran out or Xvfb exited before taking connections.
    if (!number.contains('\n')) {
        m_problem = QStringLiteral("Xvfb did not start: %1").arg(d->server.errorString());
        return false;
    }
    // For an output of "99\n", trimmed gives "99" and the DISPLAY value ":99".
    m_display = ":" + number.trimmed();
    d->display = XOpenDisplay(m_display.constData());
    if (!d->display) {
        m_problem = QStringLiteral("cannot connect to Xvfb on %1").arg(QString::fromLatin1(m_display));
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // press() and release() go through XTEST, so without it no key could be faked.
    if (!XTestQueryExtension(d->display, &event, &error, &major, &minor)) {
        m_problem = QStringLiteral("the X server has no XTEST extension");
        return false;
    }

    // Openbox with its own default settings, none of a person's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY points openbox at this server; HOME and XDG_CONFIG_HOME point into the empty
    // temporary folder, so no user's openbox configuration is read.
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    environment.insert(QStringLiteral("HOME"), d->home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), d->home.filePath(".config"));
    d->windowManager.setProcessEnvironment(environment);
    d->windowManager.setStandardOutputFile(QProcess::nullDevice());
    d->windowManager.setStandardErrorFile(QProcess::nullDevice());
    d->windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // Up once it has named itself on the root window.
    const Atom check = XInternAtom(d->display, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    // Polls every 50 ms: the window manager is taken as up once the root window holds exactly one
    // WINDOW item under _NET_SUPPORTING_WM_CHECK.
    while (!managed && clock.elapsed() < kStartMs && d->windowManager.state() != QProcess::NotRunning) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d->display, DefaultRootWindow(d->display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success &&
            items == 1)
            managed = true;
        // XGetWindowProperty can hand back data even when the property is absent or of another
        // type, so it is freed on every pass.
        if (data)
            XFree(data);
        if (!managed)
            QThread::msleep(50);
    }
    if (!managed) {
        m_problem = QStringLiteral("openbox did not start on %1").arg(QString::fromLatin1(m_display));
        return false;
    }

    // The server must repeat the keys the tests hold, by itself.
    XKeyboardState keyboard{};
    XGetKeyboardControl(d->display, &keyboard);
    if (keyboard.global_auto_repeat != AutoRepeatModeOn) {
        m_problem = QStringLiteral("the X server does not repeat held keys");
        return false;
    }
    for (XKey key : {XKey::Return, XKey::KeypadEnter, XKey::Space}) {
        const quint32 code = keycode(key);
        // auto_repeats holds one bit per key code; key code 36 is tested at byte 36 / 8 = 4, bit
        // 36 % 8 = 4. Escape and Tab are not checked, only the keys the tests hold.
        if (code == 0 || !(keyboard.auto_repeats[code / 8] & (1 << (code % 8)))) {
            m_problem = QStringLiteral("the X server does not repeat key code %1").arg(code);
            return false;
        }
    }
    unsigned int delay = 0, interval = 0;
    // Delay and interval come back in milliseconds; an interval of zero is refused like a missing
    // rate.
    if (!XkbGetAutoRepeatRate(d->display, XkbUseCoreKbd, &delay, &interval) || interval == 0) {
        m_problem = QStringLiteral("the X server tells no repeat rate");
        return false;
    }
    m_repeatDelayMs = int(delay);
    m_repeatIntervalMs = int(interval);
    return true;
}

// Called from a failed constructor and again from the destructor; the null display and NotRunning
// checks make the second call do nothing. Openbox ends before the server it runs on; each child
// gets SIGTERM, then a kill after five seconds.
void XSession::stop() {
    if (d->display) {
        XCloseDisplay(d->display);
        d->display = nullptr;
    }
    for (QProcess* process : {&d->windowManager, &d->server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

quint32 XSession::keycode(XKey key) const {
    // 0 when there is no connection or the server has no key for the symbol.
    return d->display ? XKeysymToKeycode(d->display, symOf(key)) : 0;
}

bool XSession::press(XKey key) {
    return send(key, true);
}

bool XSession::release(XKey key) {
    return send(key, false);
}

bool XSession::send(XKey key, bool down) {
    if (!d->display)
        return false;
    // XSync waits until the server has handled the request, so the key is down or up when press()
    // or release() returns; the result is XTestFakeKeyEvent's, not the sync's.
    const bool sent = XTestFakeKeyEvent(d->display, keycode(key), down ? True : False, CurrentTime);
    XSync(d->display, False);
    return sent;
}

} // namespace support
