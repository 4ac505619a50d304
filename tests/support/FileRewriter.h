#pragma once

// The office writing its next file to the path the program is reading: each time
// the program opens the file (or, for a rewrite in place, closes it after reading),
// its content is replaced by the next of the versions given, in turn, either
// written over the same file or written beside it and renamed over it. A thread
// of its own watches the folder (inotify), so the program runs unhindered.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace support {

class FileRewriter {
public:
    enum Way {
        InPlace,    // written over the same file once a reader closed it
        RenamedOver // renamed over it once a reader opened it
    };

    // `versions` are written in turn, starting with the second (the first is the
    // file's content now), at most `rewrites` times.
    FileRewriter(const QString& path, QList<QByteArray> versions, Way way, int rewrites)
        : m_path(path), m_versions(std::move(versions)), m_way(way), m_left(rewrites) {
        const QFileInfo info(path);
        m_name = QFile::encodeName(info.fileName());
        m_next = QFile::encodeName(info.absolutePath() + "/.next-" + info.fileName());
        m_notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_notify < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0 ||
            ::inotify_add_watch(m_notify, QFile::encodeName(info.absolutePath()).constData(),
                                way == InPlace ? IN_CLOSE_NOWRITE : IN_OPEN) < 0) {
            problem = QString("cannot watch %1: %2").arg(path, std::strerror(errno));
            return;
        }
        // The next file stands ready beside it, so that it takes one rename.
        if (way == RenamedOver && !writeWhole(m_next, m_versions.at(1 % m_versions.size()))) {
            problem = QString("cannot write the next version of %1").arg(path);
            return;
        }
        m_thread = std::thread([this] { watch(); });
    }
    ~FileRewriter() {
        if (m_thread.joinable()) {
            const char stop = 1;
            (void)::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        if (m_way == RenamedOver)
            ::unlink(m_next.constData());
        for (int fd : {m_notify, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    FileRewriter(const FileRewriter&) = delete;
    FileRewriter& operator=(const FileRewriter&) = delete;

    // The rows of a table that tries both ways: column "way", the Way as an int.
    static void addWays() {
        QTest::addColumn<int>("way");
        QTest::newRow("written again in place") << int(InPlace);
        QTest::newRow("renamed over") << int(RenamedOver);
    }

    int rewrites() const { return m_done; }
    // The version the file holds now.
    QByteArray current() const { return m_versions.at(m_done % m_versions.size()); }

    QString problem;

private:
    void watch() {
        alignas(inotify_event) char buffer[4096];
        while (m_left > 0) {
            pollfd fds[2] = {{m_notify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            const ssize_t got = ::read(m_notify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got && m_left > 0;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len > 0 && m_name == event->name)
                    rewrite();
            }
        }
    }

    static bool writeWhole(const QByteArray& file, const QByteArray& bytes) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool whole =
            ::write(fd, bytes.constData(), bytes.size()) == bytes.size() && ::ftruncate(fd, bytes.size()) == 0;
        return ::close(fd) == 0 && whole;
    }

    void rewrite() {
        const QByteArray target = QFile::encodeName(m_path);
        if (m_way == InPlace) {
            if (!writeWhole(target, m_versions.at((m_done + 1) % m_versions.size())))
                return;
        } else if (::rename(m_next.constData(), target.constData()) != 0 ||
                   !writeWhole(m_next, m_versions.at((m_done + 2) % m_versions.size()))) {
            return;
        }
        ++m_done;
        --m_left;
    }

    QString m_path;
    QList<QByteArray> m_versions;
    Way m_way;
    int m_left;
    std::atomic<int> m_done{0};
    QByteArray m_name;
    QByteArray m_next;
    int m_notify = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace support
