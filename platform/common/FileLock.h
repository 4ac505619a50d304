#pragma once

#include <QString>

#include <sys/types.h>

// A lock held through the system's advisory lock on a file (flock), which ends
// with the process holding it: a file left behind by a process that is gone
// (empty, half written, naming a dead process) is taken over at once, and a long
// run never loses its lock to age. The file only says which process holds it.
// Only a regular file is ever used as the lock: no link is followed, the file is
// opened without blocking and checked once open, and anything else at the path
// is refused, naming it.
class FileLock {
public:
    enum class Attempt { Taken, Busy, Refused };
    static constexpr int kPollMs = 50;

    explicit FileLock(const QString& path);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    QString path() const { return m_path; }

    // One try, without waiting.
    Attempt tryTake();
    // Tries until taken, refused or `waitMs` have passed (0: one try).
    Attempt take(int waitMs);
    bool isHeld() const { return m_fd >= 0; }
    // Gives up the lock and removes the file, when it is still this lock's.
    void release();

    // After a busy try: the process the holder wrote in the file; 0 when it says none.
    qint64 holder() const { return m_holder; }
    // After a refused try: why, naming the path.
    QString refusal() const { return m_refusal; }

    // Gives up the lock held through `fd` on the file at `path`, and closes `fd`.
    static void releaseHeld(int fd, const QString& path);
    // The process a lock file open at `fd` names on its first line; 0 when it names none.
    static qint64 holderWrittenIn(int fd);
    // What lies at a path whose mode is `mode`, in words: "a named pipe", "a folder", ….
    static QString kindOf(mode_t mode);

private:
    Attempt refuse(const QString& why);

    QString m_path;
    int m_fd = -1;
    qint64 m_holder = 0;
    QString m_refusal;
};
