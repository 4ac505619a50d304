#pragma once

// Another account at work in a backup folder it may write: every round file's
// backup copy ("…_roundImport.rtr") that appears under a folder is replaced by
// other bytes as soon as it is seen, by renaming a file of its own over it, or,
// where the folder forbids that, by writing over it in place. It runs until told
// to stop, in a thread of the test or in a child under another account
// (OtherAccount), and needs nothing of Qt there: plain system calls only.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

class RoundCopyReplacer {
public:
    static constexpr const char* kSuffix = "_roundImport.rtr";

    // Replaces the copies under `root` with `bytes` until `stopFd` is readable (or
    // closed); the number of copies replaced.
    static int run(const std::string& root, const QByteArray& bytes, int stopFd) {
        RoundCopyReplacer replacer(bytes);
        for (;;) {
            pollfd stop{stopFd, POLLIN, 0};
            if (::poll(&stop, 1, 0) != 0)
                return replacer.m_replaced;
            replacer.walk(root, 0);
            ::sched_yield();
        }
    }

private:
    explicit RoundCopyReplacer(const QByteArray& bytes) : m_bytes(bytes) {}

    // backup/<serial>/<day>/<time>/<copy>
    void walk(const std::string& folder, int depth) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name.rfind(".replacing-", 0) == 0)
                continue;
            const std::string path = folder + "/" + name;
            struct stat seen {};
            if (::lstat(path.c_str(), &seen) != 0)
                continue;
            if (S_ISDIR(seen.st_mode) && depth < 4)
                walk(path, depth + 1);
            else if (S_ISREG(seen.st_mode) && endsWith(name, kSuffix) && m_ours.count({seen.st_dev, seen.st_ino}) == 0)
                replace(folder, path);
        }
        ::closedir(dir);
    }

    void replace(const std::string& folder, const std::string& path) {
        const std::string mine = folder + "/.replacing-" + std::to_string(::getpid());
        if (write(mine, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW) && ::rename(mine.c_str(), path.c_str()) == 0) {
            note(path);
            return;
        }
        ::unlink(mine.c_str());
        if (write(path, O_WRONLY | O_TRUNC | O_NOFOLLOW))
            note(path);
    }

    bool write(const std::string& path, int flags) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0)
            return false;
        const char* at = m_bytes.constData();
        qsizetype left = m_bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, at, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
            left -= n;
        }
        ::close(fd);
        return left == 0;
    }

    void note(const std::string& path) {
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0)
            m_ours.insert({now.st_dev, now.st_ino});
        ++m_replaced;
    }

    static bool endsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    QByteArray m_bytes;
    std::set<std::pair<dev_t, ino_t>> m_ours;
    int m_replaced = 0;
};

} // namespace support
