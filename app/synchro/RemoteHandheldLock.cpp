#include "RemoteHandheldLock.h"

#include "HandheldKey.h"

#include "FolderSharing.h"
#include "ProgramNames.h"

#include "log.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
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

using Holder = RemoteHandheldLock::Holder;

// What the holder of `name` tells when asked (the process and account that
// listen on it, which no process can feign), or nothing when it does not
// answer: one that never listens, or whose queue is full (it never accepts).
Holder askHolder(const QByteArray& name) {
    Holder found;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return found;
    sockaddr_un address{};
    const socklen_t size = addressOf(name, &address);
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

// The socket bound to `name` as the system's table of sockets of this network
// namespace lists it (what `ss -xl` reads): its inode and its account, 0 when
// none is listed. The holder's own, listening or not; never one it accepted,
// which bears its name too.
struct Listed {
    quint64 inode = 0;
    uid_t uid = uid_t(-1);
};
Listed listedSocket(const QByteArray& name) {
    Listed found;
    UniqueFd table(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!table)
        return found;
    // The system answers at once; a bound keeps a run from waiting on it all the same.
    const timeval bound{1, 0};
    ::setsockopt(table.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl system{};
    system.nl_family = AF_NETLINK;
    if (::sendto(table.get(), &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&system), sizeof system) !=
        ssize_t(sizeof ask))
        return found;
    const QByteArray wanted = QByteArray(1, '\0') + name;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t got = ::recv(table.get(), buffer, sizeof buffer, 0);
        if (got <= 0)
            return found;
        int left = int(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)
                return found;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                continue;
            auto* socket = static_cast<unix_diag_msg*>(NLMSG_DATA(header));
            if (socket->udiag_state == TCP_ESTABLISHED)
                continue;
            bool named = false;
            uid_t uid = uid_t(-1);
            int attributes = int(header->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            for (auto* attribute = reinterpret_cast<rtattr*>(socket + 1); RTA_OK(attribute, attributes);
                 attribute = RTA_NEXT(attribute, attributes)) {
                const auto* data = static_cast<const char*>(RTA_DATA(attribute));
                const int length = int(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME) {
                    named = QByteArray(data, length) == wanted;
                } else if (attribute->rta_type == UNIX_DIAG_UID && length >= int(sizeof(quint32))) {
                    quint32 value = 0;
                    std::memcpy(&value, data, sizeof value);
                    uid = uid_t(value);
                }
            }
            if (named) {
                found.inode = socket->udiag_ino;
                found.uid = uid;
                return found;
            }
        }
    }
}

// The process that has the socket `inode` open, 0 when none this account may
// look into does: the system shows a process's open files to its own account
// and to root alone.
qint64 processWithSocket(quint64 inode) {
    const QByteArray wanted = "socket:[" + QByteArray::number(inode) + "]";
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return 0;
    qint64 found = 0;
    while (!found) {
        const dirent* entry = ::readdir(processes);
        if (!entry)
            break;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || !end || *end)
            continue;
        const int files = ::openat(::dirfd(processes), (QByteArray(entry->d_name) + "/fd").constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (files < 0)
            continue;
        DIR* open = ::fdopendir(files);
        if (!open) {
            ::close(files);
            continue;
        }
        while (const dirent* file = ::readdir(open)) {
            char target[64];
            const ssize_t length = ::readlinkat(::dirfd(open), file->d_name, target, sizeof target);
            if (length == wanted.size() && std::memcmp(target, wanted.constData(), size_t(length)) == 0) {
                found = pid;
                break;
            }
        }
        ::closedir(open);
    }
    ::closedir(processes);
    return found;
}

// Whether the process `pid` runs the program, by the name the system gives the
// process (what `ps` shows), which every account may read.
bool runsProgram(qint64 pid) {
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!name.open(QIODevice::ReadOnly))
        return false;
    const QByteArray comm = name.readAll().trimmed();
    return comm == ProgramNames::kProgram || comm == ProgramNames::kOldProgram;
}

// The holders that answered once, by their socket: a holder whose queue has
// filled since (it never accepts) is named as it was for every later command.
QMutex& answeredLock() {
    static QMutex lock;
    return lock;
}
QHash<quint64, Holder>& answered() {
    static QHash<quint64, Holder> holders;
    return holders;
}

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
    Holder found = askHolder(m_address);
    const Listed listed = listedSocket(m_address);
    if (found.pid > 0) {
        if (listed.inode != 0) {
            const QMutexLocker locker(&answeredLock());
            answered().insert(listed.inode, found);
        }
    } else if (listed.inode != 0) {
        const QMutexLocker locker(&answeredLock());
        const auto known = answered().constFind(listed.inode);
        if (known != answered().constEnd()) {
            found = *known;
        } else {
            found.pid = processWithSocket(listed.inode);
            found.uid = listed.uid;
        }
    }
    found.program = found.pid > 0 && runsProgram(found.pid);
    return found;
}

QString RemoteHandheldLock::describe(const Holder& holder) const {
    const QString who = holder.program ? QStringLiteral("Another Tessaline run") : QStringLiteral("A process");
    const QString process =
        holder.pid > 0 ? QStringLiteral("process %1").arg(holder.pid) : QStringLiteral("process unknown");
    if (holder.uid == uid_t(-1) || holder.uid == ::geteuid())
        return QStringLiteral("%1 (%2)").arg(who, process);
    return QStringLiteral("%1 (%2, user %3)").arg(who, process, FolderSharing::accountName(holder.uid));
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
        emit failed(QStringLiteral("%1 is working with remote handheld %2; gave up after %3 ms")
                        .arg(describe(holder()), m_serial)
                        .arg(m_waitMs));
        return;
    }
    if (!m_poll.isActive()) {
        Log::write(io::log::Normal, "Remote handheld %1 is in use: %2 holds it; waiting up to %3 ms",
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
