#include "DisplayProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "FakeXServer.h"
#include "TestRegistry.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace {

// A listening TCP socket on `host` (127.0.0.1 unless told) at a port the system
// chose; the X display number that names it is the port less 6000.
int listenOnLoopback(quint16* port, quint32 host = INADDR_LOOPBACK, int backlog = 4) {
    // Port 0 in the zeroed address lets bind pick a free port, which getsockname reads back. If
    // any step fails, the socket is closed, -1 is returned and *port is left untouched.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

QString x11DisplayAt(quint16 port, const QString& host = QStringLiteral("127.0.0.1")) {
    return QStringLiteral("%1:%2").arg(host).arg(int(port) - 6000);
}

// X servers that never settle a client's connection, each kept for one test:
// one that takes the connection and never sends its set-up reply, over TCP on
// 127.0.0.2 and over the abstract Unix socket the client library tries first for
// ":N"; and one whose host drops the client's packets, as a listener whose queue
// of new connections is full drops every further connection request.
class SilentXServers {
public:
    SilentXServers() {
        m_tcp = listenOnLoopback(&m_tcpPort, INADDR_LOOPBACK + 1);
        m_dropping = listenOnLoopback(&m_droppingPort, INADDR_LOOPBACK + 2, 0);
        if (m_dropping >= 0) {
            // Takes the one place of the listener's queue, which nobody empties.
            m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 2);
            address.sin_port = htons(m_droppingPort);
            // A failed fill is only recorded. The test stops on problem() before any probe.
            if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                m_problem = "cannot fill the queue of the dropping listener";
        }
        // A display number nobody holds in this network's abstract socket names.
        for (int number = 4700 + int(::getpid() % 200); m_unix < 0 && number < 6000; number += 7) {
            const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path[0] stays zero from the braces, which makes the name abstract. The length
            // covers that zero and the name's bytes, with no closing zero.
            std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0) {
                m_unix = fd;
                m_unixNumber = number;
            } else {
                ::close(fd);
            }
        }
        // An empty m_problem means all three listeners are open.
        if (m_tcp < 0 || m_dropping < 0 || m_unix < 0)
            m_problem = "cannot listen for a silent X server";
    }
    // Closes every socket opened, including the filler, whose connection sits in the full queue.
    ~SilentXServers() {
        for (int fd : {m_tcp, m_dropping, m_filler, m_unix})
            if (fd >= 0)
                ::close(fd);
    }
    QString problem() const { return m_problem; }
    // The host must match the address m_tcp listens on, 127.0.0.2.
    QString overTcp() const { return x11DisplayAt(m_tcpPort, "127.0.0.2"); }
    QString overUnixSocket() const { return QStringLiteral(":%1").arg(m_unixNumber); }
    QString droppingPackets() const { return x11DisplayAt(m_droppingPort, "127.0.0.3"); }

private:
    // -1 marks a socket not opened; the destructor skips those.
    int m_tcp = -1;
    int m_dropping = -1;
    int m_filler = -1;
    int m_unix = -1;
    quint16 m_tcpPort = 0;
    quint16 m_droppingPort = 0;
    // Display number of the abstract socket. It is set only when m_unix binds.
    int m_unixNumber = 0;
    QString m_problem;
};

// A Unix socket at `path`: listening (a compositor), or left behind by one that is gone.
bool makeUnixSocket(const QString& path, bool listening, int* keptFd) {
    // Binding creates the socket file at path. A non-listening socket is closed at once, leaving
    // the file with nobody behind it. keptFd is written only when listening, so it may be null
    // otherwise.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd, 4) != 0)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (listening)
        *keptFd = fd;
    else
        ::close(fd);
    return true;
}

} // namespace

// m_dir lives for the whole test, so the XAUTHORITY path set in initTestCase stays inside it.
class DisplayProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // XAUTHORITY points at a file never created, so the probe's X connections cannot use this
    // machine's session authorisation.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The X client library reads the session's authorisation file: not this machine's.
        qputenv("XAUTHORITY", QFile::encodeName(m_dir.filePath("no-xauthority")));
    }

    // platform is the name the probe reports; rows that leave it unchecked give "". named must
    // appear in the outcome's display message.
    void probe_data() {
        QTest::addColumn<QStringList>("environment"); // NAME=value; "@" stands for the test's folder
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("named"); // a part of the display's name in messages

        // dead-x becomes a port just closed, so connecting there is refused at once.
        const QString dead = "DISPLAY=dead-x";
        const QString live = "DISPLAY=live-x";
        const QString runtime = "XDG_RUNTIME_DIR=@/run";
        const QString plugIn = "QT_QPA_PLATFORM_PLUGIN_PATH=@/platforms";
        QTest::newRow("no variable") << QStringList{} << false << ""
                                     << "no DISPLAY or WAYLAND_DISPLAY set";
        QTest::newRow("dead DISPLAY") << QStringList{dead} << false << ""
                                      << "DISPLAY=\"127.0.0.1:";
        QTest::newRow("live DISPLAY") << QStringList{live} << true << "xcb"
                                      << "DISPLAY=\"127.0.0.1:";
        QTest::newRow("dead WAYLAND_DISPLAY")
            << QStringList{runtime, "WAYLAND_DISPLAY=wayland-gone", plugIn} << false << ""
            << "WAYLAND_DISPLAY=\"wayland-gone\" (in ";
        QTest::newRow("Wayland socket of a compositor that is gone")
            << QStringList{runtime, "WAYLAND_DISPLAY=wayland-stale", plugIn} << false << ""
            << "WAYLAND_DISPLAY=\"wayland-stale\"";
        // A bare socket name needs XDG_RUNTIME_DIR to be found, so without it nothing is
        // reachable.
        QTest::newRow("WAYLAND_DISPLAY without XDG_RUNTIME_DIR")
            << QStringList{"WAYLAND_DISPLAY=wayland-live", plugIn} << false << ""
            << "XDG_RUNTIME_DIR not set";
        QTest::newRow("live WAYLAND_DISPLAY")
            << QStringList{runtime, "WAYLAND_DISPLAY=wayland-live", plugIn} << true << "wayland"
            << "WAYLAND_DISPLAY=\"wayland-live\"";
        // An absolute WAYLAND_DISPLAY is used as it stands, without XDG_RUNTIME_DIR.
        QTest::newRow("live WAYLAND_DISPLAY as a path")
            << QStringList{"WAYLAND_DISPLAY=@/run/wayland-live", plugIn} << true << "wayland"
            << "WAYLAND_DISPLAY=\"";
        // Without QT_QPA_PLATFORM_PLUGIN_PATH the probe looks at the system's plug-ins. probe()
        // skips this row where they include Wayland.
        QTest::newRow("live WAYLAND_DISPLAY, Qt without its plug-in")
            << QStringList{runtime, "WAYLAND_DISPLAY=wayland-live"} << false << ""
            << "Wayland plug-in is not installed";
        QTest::newRow("dead DISPLAY, live WAYLAND_DISPLAY")
            << QStringList{dead, runtime, "WAYLAND_DISPLAY=wayland-live", plugIn} << true << "wayland"
            << "WAYLAND_DISPLAY";
        QTest::newRow("both dead") << QStringList{dead, runtime, "WAYLAND_DISPLAY=wayland-gone", plugIn} << false << ""
                                   << "DISPLAY=\"127.0.0.1:";
        // The requested offscreen platform is reachable despite the dead DISPLAY.
        QTest::newRow("offscreen asked for") << QStringList{dead, "QT_QPA_PLATFORM=offscreen"} << true << ""
                                             << "QT_QPA_PLATFORM=\"offscreen\"";
        QTest::newRow("xcb asked for, dead DISPLAY") << QStringList{dead, "QT_QPA_PLATFORM=xcb"} << false << ""
                                                     << "DISPLAY=\"127.0.0.1:";
        QTest::newRow("xcb asked for, live DISPLAY") << QStringList{live, "QT_QPA_PLATFORM=xcb"} << true << ""
                                                     << "DISPLAY";
        QTest::newRow("DISPLAY that accepts and never answers, over TCP")
            << QStringList{"DISPLAY=silent-tcp"} << false << ""
            << "DISPLAY=\"127.0.0.2:";
        QTest::newRow("DISPLAY that accepts and never answers, over a Unix socket")
            << QStringList{"DISPLAY=silent-unix"} << false << ""
            << "(no answer within 1.5 s)";
        QTest::newRow("DISPLAY on a host that drops packets") << QStringList{"DISPLAY=dropping-x"} << false << ""
                                                              << "(no answer within 1.5 s)";
        // A session frozen after it let the client in: the set-up completes, no request is answered.
        QTest::newRow("DISPLAY that completes the set-up and then answers nothing")
            << QStringList{"DISPLAY=frozen-x"} << false << ""
            << "(no answer within 1.5 s)";
        QTest::newRow("frozen DISPLAY, live WAYLAND_DISPLAY")
            << QStringList{"DISPLAY=frozen-x", runtime, "WAYLAND_DISPLAY=wayland-live", plugIn} << true << "wayland"
            << "WAYLAND_DISPLAY";
        QTest::newRow("xcb asked for, frozen DISPLAY")
            << QStringList{"DISPLAY=frozen-x", "QT_QPA_PLATFORM=xcb"} << false << ""
            << "(no answer within 1.5 s)";
        QTest::newRow("silent DISPLAY, live WAYLAND_DISPLAY")
            << QStringList{"DISPLAY=silent-tcp", runtime, "WAYLAND_DISPLAY=wayland-live", plugIn} << true << "wayland"
            << "WAYLAND_DISPLAY";
        // QT_QPA_PLATFORM lists platforms separated by ';'. When xcb's display is silent,
        // offscreen is taken.
        QTest::newRow("xcb asked for, silent DISPLAY, then offscreen")
            << QStringList{"DISPLAY=silent-unix", "QT_QPA_PLATFORM=xcb;offscreen"} << true << ""
            << "offscreen";
        QTest::newRow("xcb asked for without DISPLAY") << QStringList{"QT_QPA_PLATFORM=xcb"} << false << ""
                                                       << "DISPLAY=\"\"";
        QTest::newRow("xcb, then offscreen") << QStringList{dead, "QT_QPA_PLATFORM=xcb;offscreen"} << true << ""
                                             << "offscreen";
        QTest::newRow("wayland asked for, dead")
            << QStringList{runtime, "WAYLAND_DISPLAY=wayland-gone", plugIn, "QT_QPA_PLATFORM=wayland"} << false << ""
            << "wayland-gone";
    }

    void probe() {
        QFETCH(QStringList, environment);
        QFETCH(bool, reachable);
        QFETCH(QString, platform);
        QFETCH(QString, named);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("run"));
        QVERIFY(QDir(dir.path()).mkpath("platforms"));
        // An empty file with the Wayland plug-in's name, enough for rows that point
        // QT_QPA_PLATFORM_PLUGIN_PATH here.
        QFile plugIn(dir.filePath("platforms/libqwayland-generic.so"));
        QVERIFY(plugIn.open(QIODevice::WriteOnly));
        plugIn.close();
        int compositor = -1;
        // The live compositor's socket stays open until the probe returns; the stale one is closed
        // at once.
        QVERIFY(makeUnixSocket(dir.filePath("run/wayland-live"), true, &compositor));
        QVERIFY(makeUnixSocket(dir.filePath("run/wayland-stale"), false, nullptr));

        support::FakeXServer server(support::FakeXServer::Answering);
        QVERIFY(server.isListening());
        support::FakeXServer frozen(support::FakeXServer::FrozenAfterSetup);
        QVERIFY(frozen.isListening());
        // Binds a free port and closes it, so that port refuses connections when the probe tries
        // it.
        quint16 deadPort = 0;
        const int closed = listenOnLoopback(&deadPort);
        QVERIFY(closed >= 0);
        ::close(closed);
        SilentXServers silent;
        QVERIFY2(silent.problem().isEmpty(), qPrintable(silent.problem()));

        // Only rows expecting failure without the test's plug-in folder are skipped, since a
        // system Wayland plug-in could change their result.
        const bool asksSystemPlugIns = !environment.contains("QT_QPA_PLATFORM_PLUGIN_PATH=@/platforms");
        if (asksSystemPlugIns && !reachable && DisplayProbe(QProcessEnvironment()).waylandPluginInstalled())
            QSKIP("Qt's Wayland plug-in is installed on this machine");

        QProcessEnvironment env;
        for (QString entry : environment) {
            entry.replace("@", dir.path());
            entry.replace("dead-x", x11DisplayAt(deadPort));
            entry.replace("live-x", server.display());
            entry.replace("frozen-x", frozen.display());
            entry.replace("silent-tcp", silent.overTcp());
            entry.replace("silent-unix", silent.overUnixSocket());
            entry.replace("dropping-x", silent.droppingPackets());
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        }
        // Shorter than the program's wait, but long enough for a live server on a loaded machine.
        const std::chrono::milliseconds wait(1500);
        QElapsedTimer clock;
        clock.start();
        // The environment and wait go only to the probe; this process's own environment is not
        // changed.
        const DisplayProbe::Outcome outcome = DisplayProbe(env, wait).probe();
        const qint64 took = clock.elapsed();
        ::close(compositor);
        // With the 1.5 s wait this allows up to 2499 ms. A probe stuck on a silent or frozen
        // server must give up within its own limit.
        QVERIFY2(took < wait.count() + 1000, qPrintable(QString("the probe took %1 ms").arg(took)));
        QCOMPARE(outcome.reachable, reachable);
        QCOMPARE(QString::fromLatin1(outcome.platform), platform);
        // The message is printed on failure, so a mismatch shows what the probe said.
        QVERIFY2(outcome.display.contains(named), qPrintable(outcome.display));
    }
};

TS_TEST(DisplayProbeTest)
#include "tst_display_probe.moc"
