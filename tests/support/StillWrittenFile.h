#pragma once

// The office still writing a file the program reads: before every read of the
// file, by any process, one character of it changes, in place, between the version
// it holds and another of the same size (each state of the file holds, at each
// place where the two differ, the character of one or the other, so that every
// state reads as a valid file when both versions do). It changes the file from its
// start until the first reader has closed the file (the writer then pauses for
// good, as one that was slow to finish), or until it is destroyed.
//
// Each read waits for the change through the system's permission events on the
// file (fanotify), so that no reader can copy the file unchanged between two writes,
// however the machine schedules the writer: a writer of its own pace pauses now and
// then (for the CPU, for the filesystem's journal), long enough for a reader to
// copy a small file whole. Permission events need privileges: the fixture says why
// it could not be made, so that a test can skip.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace support {

class StillWrittenFile {
public:
    enum Until {
        FirstReaderCloses, // the first reader saw it change, the next finds it at rest
        Destroyed,         // every reader sees it change
    };

    // `path` holds a version now; `other` is the one it changes towards.
    StillWrittenFile(const QString& path, const QByteArray& other, Until until) : m_until(until) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = QString("cannot read %1").arg(path);
            return;
        }
        const QByteArray current = file.readAll();
        file.close();
        if (current.size() != other.size()) {
            problem = "the two versions differ in size";
            return;
        }
        // The places taken in turn from each MiB of the file, so that whichever part
        // a reader reads twice has changed in between.
        const int region = 1 << 20;
        std::vector<std::vector<Place>> regions(std::size_t(current.size() / region + 1));
        for (int at = 0; at < current.size(); ++at)
            if (current.at(at) != other.at(at))
                regions[std::size_t(at / region)].push_back({at, current.at(at), other.at(at)});
        for (std::size_t turn = 0, added = 1; added > 0; ++turn) {
            added = 0;
            for (const std::vector<Place>& places : regions)
                if (turn < places.size()) {
                    m_places.push_back(places[turn]);
                    ++added;
                }
        }
        if (m_places.empty()) {
            problem = "the two versions are the same";
            return;
        }
        const QByteArray local = QFile::encodeName(path);
        // Opened before the file is marked: this writer's own use is no reader's.
        m_fd = ::open(local.constData(), O_WRONLY | O_CLOEXEC);
        m_events = ::fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
        const uint64_t watched = FAN_ACCESS_PERM | (until == FirstReaderCloses ? FAN_CLOSE_NOWRITE : 0);
        if (m_fd < 0 || m_events < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0 ||
            ::fanotify_mark(m_events, FAN_MARK_ADD, watched, AT_FDCWD, local.constData()) != 0) {
            problem = QString("cannot watch the reads of %1: %2").arg(path, std::strerror(errno));
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~StillWrittenFile() {
        if (m_thread.joinable()) {
            const char stop = 1;
            (void)::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        // Closing the group lets any read still waiting go on.
        for (int fd : {m_events, m_fd, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    StillWrittenFile(const StillWrittenFile&) = delete;
    StillWrittenFile& operator=(const StillWrittenFile&) = delete;

    // How many times it changed the file.
    int changes() const { return m_changes; }
    // Whether it has stopped changing the file (the first reader closed it).
    bool paused() const { return m_paused; }

    // Empty when the file is watched and changes under its readers.
    QString problem;

private:
    struct Place {
        int at;
        char first;
        char other;
    };

    // One character towards the other version, or back, each time at the next place.
    void change() {
        const Place& place = m_places[m_next];
        m_flipped.resize(m_places.size(), false);
        m_flipped[m_next] = !m_flipped[m_next];
        const char value = m_flipped[m_next] ? place.other : place.first;
        if (::pwrite(m_fd, &value, 1, place.at) == 1)
            ++m_changes;
        m_next = (m_next + 1) % m_places.size();
    }

    void serve() {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_events, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            const ssize_t got = ::read(m_events, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if ((event->mask & FAN_CLOSE_NOWRITE) != 0)
                    m_paused = true;
                if ((event->mask & FAN_ACCESS_PERM) != 0) {
                    if (!m_paused)
                        change();
                    const fanotify_response allow{event->fd, FAN_ALLOW};
                    (void)::write(m_events, &allow, sizeof allow);
                }
                if (event->fd >= 0)
                    ::close(event->fd);
            }
        }
    }

    Until m_until;
    std::vector<Place> m_places;
    std::vector<bool> m_flipped;
    std::size_t m_next = 0;
    int m_fd = -1;
    int m_events = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_changes{0};
    std::thread m_thread;
};

} // namespace support
