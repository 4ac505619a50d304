#pragma once

// An X server on a loopback TCP port that completes every client's connection
// set-up with success, with one screen, as a live server does. Then it either
// answers the input-focus request (GetInputFocus, the one request a client that
// only asks whether the server answers makes) or, frozen, answers no request at
// all: a desktop session that froze after it let the client in. It reads every
// request either way, so that no client is held up by a full socket.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace support {

class FakeXServer {
public:
    enum Mode { Answering, FrozenAfterSetup };

    explicit FakeXServer(Mode mode) : m_mode(mode) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(m_stop, O_CLOEXEC) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeXServer() {
        if (m_thread.joinable()) {
            const char stop = 1;
            (void)::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (int fd : {m_fd, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    bool isListening() const { return m_fd >= 0; }
    // How many clients it has let in: a program that asks its display is at work.
    int connections() const { return m_connections; }
    // The DISPLAY value that names it: the port less 6000 is the display number.
    QString display() const { return QStringLiteral("127.0.0.1:%1").arg(int(m_port) - 6000); }

private:
    struct Client {
        QByteArray pending;
        bool setUp = false;
        quint16 sequence = 0;
    };

    static void put(QByteArray& bytes, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    }

    // Little-endian throughout, as clients on this machine ask ('l').
    static QByteArray setupReply() {
        QByteArray setup;
        put(setup, 1, 4);                                         // release
        put(setup, 0x00200000, 4);                                // resource id base
        put(setup, 0x001fffff, 4);                                // resource id mask
        put(setup, 0, 4);                                         // motion buffer
        put(setup, 0, 2);                                         // vendor length
        put(setup, 0xffff, 2);                                    // largest request
        for (quint32 byte : {1u, 0u, 0u, 0u, 32u, 32u, 8u, 255u}) // one screen, no pixmap formats
            put(setup, byte, 1);
        put(setup, 0, 4);
        // The screen: root, colormap, white, black, input masks, 1024 x 768 pixels, depth 24, no depths listed.
        for (quint32 value : {0x100u, 0x20u, 0xffffffu, 0u, 0u})
            put(setup, value, 4);
        for (quint32 value : {1024u, 768u, 270u, 203u, 1u, 1u})
            put(setup, value, 2);
        put(setup, 0x21, 4);
        for (quint32 byte : {0u, 0u, 24u, 0u})
            put(setup, byte, 1);
        QByteArray reply;
        put(reply, 1, 1); // success
        put(reply, 0, 1);
        put(reply, 11, 2); // protocol 11.0
        put(reply, 0, 2);
        put(reply, quint32(setup.size() / 4), 2);
        return reply + setup;
    }

    static quint32 word(const QByteArray& bytes, int at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | quint8(bytes.at(at + i));
        return value;
    }

    static int padded(int size) { return (size + 3) & ~3; }

    // Handles what `client` has sent so far; false when it must be closed.
    bool handle(int fd, Client& client) {
        for (;;) {
            if (!client.setUp) {
                if (client.pending.size() < 12)
                    return true;
                const int size = 12 + padded(int(word(client.pending, 6, 2))) + padded(int(word(client.pending, 8, 2)));
                if (client.pending.size() < size)
                    return true;
                client.pending.remove(0, size);
                client.setUp = true;
                const QByteArray reply = setupReply();
                if (::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL) != reply.size())
                    return false;
                continue;
            }
            if (client.pending.size() < 4)
                return true;
            const int size = int(word(client.pending, 2, 2)) * 4;
            if (size < 4)
                return false; // no big requests here
            if (client.pending.size() < size)
                return true;
            const quint8 opcode = quint8(client.pending.at(0));
            client.pending.remove(0, size);
            ++client.sequence;
            if (m_mode == FrozenAfterSetup || opcode != 43)
                continue;
            QByteArray reply;
            put(reply, 1, 1);                // a reply
            put(reply, 1, 1);                // revert to the pointer's root
            put(reply, client.sequence, 2);  // the request it answers
            put(reply, 0, 4);                // no words beyond the 32 bytes
            put(reply, 1, 4);                // focus: the pointer's root
            reply.append(QByteArray(20, 0)); // unused
            if (::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL) != reply.size())
                return false;
        }
    }

    void serve() {
        std::map<int, Client> clients;
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_fd, POLLIN, 0}};
            for (const auto& entry : clients)
                fds.push_back({entry.first, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents != 0)
                break;
            if (fds[1].revents != 0) {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    clients[client];
                    ++m_connections;
                }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                char bytes[4096];
                const ssize_t got = ::recv(fds[i].fd, bytes, sizeof bytes, 0);
                Client& client = clients[fds[i].fd];
                if (got > 0)
                    client.pending.append(bytes, int(got));
                if (got <= 0 || !handle(fds[i].fd, client)) {
                    ::close(fds[i].fd);
                    clients.erase(fds[i].fd);
                }
            }
        }
        for (const auto& entry : clients)
            ::close(entry.first);
    }

    Mode m_mode;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_connections{0};
};

} // namespace support
