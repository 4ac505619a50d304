#include "RemoteHandheldLock.h"

#include "HandheldKey.h"

#include "FolderSharing.h"

#include "log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using Log = io::log::writer<RemoteHandheldLock>;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The abstract address of `name`: a leading NUL, then the name, without an end.
socklen_t addressOf(const QByteArray& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path + 1, name.constData(), size_t(name.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
}

// Longest name an abstract address holds.
constexpr int kLongestName = int(sizeof(sockaddr_un::sun_path)) - 1;

} // namespace

RemoteHandheldLock::RemoteHandheldLock(const QString& serial, const QString& space, QObject* parent)
    : QObject(parent), m_serial(serial),
      m_address(((space.isEmpty() ? machineSpace() : space) + QLatin1Char('/') + lockName(serial)).toUtf8()) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RemoteHandheldLock::attempt);
}

RemoteHandheldLock::~RemoteHandheldLock() {
    release();
}

QString RemoteHandheldLock::machineSpace() {
    return QStringLiteral("tessaline-handhelds");
}

QString RemoteHandheldLock::lockName(const QString& serial) {
    QString name = QStringLiteral("remote-");
    for (const QChar c : HandheldKey::lastEight(serial).toUpper()) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
        else
            name += QStringLiteral("_%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return name;
}

QString RemoteHandheldLock::shownName() const {
    return QLatin1Char('@') + QString::fromUtf8(m_address);
}

RemoteHandheldLock::Attempt RemoteHandheldLock::tryTake() {
    if (m_address.size() > kLongestName) {
        m_refusal = QStringLiteral("Remote handheld %1 cannot be locked: the lock's name %2 is longer than %3 bytes")
                        .arg(m_serial, shownName())
                        .arg(kLongestName);
        return Attempt::Refused;
    }
    // Never handed to a program the run starts: the hold ends with this process.
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        m_refusal = QStringLiteral("Remote handheld %1 cannot be locked: no socket for its lock %2: %3")
                        .arg(m_serial, shownName(), errorText(errno));
        return Attempt::Refused;
    }
    sockaddr_un address{};
    const socklen_t size = addressOf(m_address, &address);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        if (errno == EADDRINUSE)
            return Attempt::Busy;
        m_refusal = QStringLiteral("Remote handheld %1 cannot be locked: its lock %2 cannot be taken: %3")
                        .arg(m_serial, shownName(), errorText(errno));
        return Attempt::Refused;
    }
    // Listening lets a run that waits ask who holds the lock.
    if (::listen(socket.get(), SOMAXCONN) != 0) {
        m_refusal = QStringLiteral("Remote handheld %1 cannot be locked: its lock %2 cannot be listened on: %3")
                        .arg(m_serial, shownName(), errorText(errno));
        return Attempt::Refused;
    }
    m_socket = std::move(socket);
    m_callers = new QSocketNotifier(m_socket.get(), QSocketNotifier::Read, this);
    connect(m_callers, &QSocketNotifier::activated, this, &RemoteHandheldLock::answerCallers);
    return Attempt::Taken;
}

void RemoteHandheldLock::answerCallers() {
    // A caller only asked who holds the lock, which the system told it when it
    // connected: each is let go at once, so that none fills the queue.
    for (int caller; (caller = ::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        ::close(caller);
}

RemoteHandheldLock::Holder RemoteHandheldLock::holder() const {
    Holder found;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return found;
    sockaddr_un address{};
    const socklen_t size = addressOf(m_address, &address);
    // A holder that does not listen, or whose queue is full, stays unknown.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0)
        return found;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.pid > 0) {
        found.pid = credentials.pid;
        found.uid = credentials.uid;
    }
    return found;
}

QString RemoteHandheldLock::describe(const Holder& holder) const {
    if (holder.pid <= 0)
        return QStringLiteral("process unknown");
    if (holder.uid == ::geteuid())
        return QStringLiteral("process %1").arg(holder.pid);
    return QStringLiteral("process %1, user %2").arg(holder.pid).arg(FolderSharing::accountName(holder.uid));
}

void RemoteHandheldLock::acquire(int waitMs) {
    if (isHeld()) {
        emit acquired();
        return;
    }
    if (m_waiting)
        return;
    m_waitMs = qMax(0, waitMs);
    m_waiting = true;
    m_waited.start();
    attempt();
}

void RemoteHandheldLock::attempt() {
    if (!m_waiting)
        return;
    const Attempt outcome = tryTake();
    if (outcome == Attempt::Taken) {
        m_poll.stop();
        m_waiting = false;
        Log::write(io::log::Normal,
                   "Remote handheld %1 is this run's (lock %2; runs in another network namespace, such as a "
                   "container's, do not see it)",
                   m_serial.toStdString(), shownName().toStdString());
        emit acquired();
        return;
    }
    if (outcome == Attempt::Refused) {
        m_poll.stop();
        m_waiting = false;
        emit failed(m_refusal);
        return;
    }
    if (m_waited.elapsed() >= m_waitMs) {
        m_poll.stop();
        m_waiting = false;
        emit failed(QStringLiteral("Another Tessaline run (%1) is working with remote handheld %2; gave up after %3 ms")
                        .arg(describe(holder()), m_serial)
                        .arg(m_waitMs));
        return;
    }
    if (!m_poll.isActive()) {
        Log::write(io::log::Normal, "Remote handheld %1 is in use by another run (%2): waiting up to %3 ms",
                   m_serial.toStdString(), describe(holder()).toStdString(), m_waitMs);
        m_poll.start();
    }
}

void RemoteHandheldLock::release() {
    m_poll.stop();
    m_waiting = false;
    delete m_callers;
    m_callers = nullptr;
    m_socket.reset();
}
