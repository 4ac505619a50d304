#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A lock held through the system's advisory lock on a file (flock), which ends
// with the process holding it: a file left behind by a process that is gone
// (empty, half written, naming a dead process) is taken over at once, and a long
// run never loses its lock to age. The file only says which process holds it.
// Only a regular file is ever used as the lock: it is reached through its
// folder's descriptor with no link followed on the way (FolderRoot), opened
// without blocking and checked once open, and anything else at the path (a
// link, a file with a second name) is refused, naming it.
//
// Accounts that share a folder share its locks: flock needs no write access, so
// a lock file another account left is opened read-only when it cannot be opened
// for writing, and taken over all the same. Its holder is then not written in
// it; who holds a lock is asked of the system first, and a process the file
// names is believed only while it lives. A lock file made in a folder other
// accounts may write is made readable by them.
class FileLock {
public:
    enum class Attempt { Taken, Busy, Refused };
    static constexpr int kPollMs = 50;
    // A lock file this process can neither write nor read is replaced once it is
    // this old: every lock file made here is readable by those who share its
    // folder, so no live lock is behind it; a young one may still be on its way.
    static constexpr int kUnreadableGraceMs = 5000;

    explicit FileLock(const QString& path);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    QString path() const { return m_path; }

    // Whether a lock file made here is made writable by every account that may
    // write its folder, and handed to the folder's owner by a run under sudo
    // (FolderSharing), rather than only readable by them; and whether a lock
    // file whose name stays in its folder (FolderSharing::keepsName: the one the
    // installer made) is emptied at release rather than removed. False unless set.
    void setFolderShared(bool shared) { m_folderShared = shared; }
    void setUnreadableGraceMs(int ms) { m_unreadableGraceMs = ms; }

    // One try, without waiting.
    Attempt tryTake();
    // Tries until taken, refused or `waitMs` have passed (0: one try).
    Attempt take(int waitMs);
    bool isHeld() const { return m_fd >= 0; }
    // Whether the lock held is on a file this process may write (false: another
    // account's file, held through a read-only descriptor).
    bool heldWritable() const { return m_fd >= 0 && m_writable; }
    // Gives up the lock and removes the file, when it is still this lock's and may be removed.
    void release();

    // After a busy try: the live process that holds the lock; 0 when unknown.
    qint64 holder() const { return m_holder; }
    // After a busy try whose holder cannot be known at all: why (the file cannot be read).
    QString busyReason() const { return m_busyReason; }
    // After a refused try: why, naming the path.
    QString refusal() const { return m_refusal; }
    // After a try: what was met on the way and dealt with, for the log; empty when nothing was.
    QString notice() const { return m_notice; }

    enum class State { Free, Held, Unknown };
    // Whether a live process holds the lock file at `path`, looked at without
    // making, changing or taking it: Free when there is no file or no holder,
    // Unknown when what is there is no regular file or cannot be looked at.
    static State stateOf(const QString& path);

    // Makes the file open at `fd`, just made in the folder open at `folderFd`,
    // readable by those who may write that folder: another account's run must
    // read what a lock says.
    static void shareWithFolder(int fd, int folderFd);
    // The process that the system's list of locks says holds the lock on the file
    // at `path`; 0 when it names none or cannot be read. Nothing is made or taken.
    static qint64 systemHolder(const QString& path);
    // What lies at a path whose mode is `mode`, in words: "a named pipe", "a folder", ….
    static QString kindOf(mode_t mode);

private:
    Attempt refuse(const QString& why);
    // The open of a lock file that is there; -1 with errno set when it cannot be opened.
    int openExisting(int folderFd, const QByteArray& name, bool* writable) const;
    // A lock file no one can open here: busy while young or held, else replaced.
    Attempt unreadable(int folderFd, const QByteArray& name, const struct stat& seen, int error, bool* retry);

    QString m_path;
    int m_fd = -1;
    bool m_writable = false;
    bool m_folderShared = false;
    int m_unreadableGraceMs = kUnreadableGraceMs;
    qint64 m_holder = 0;
    QString m_busyReason;
    QString m_refusal;
    QString m_notice;
};
