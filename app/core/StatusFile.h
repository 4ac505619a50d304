#pragma once

#include "FolderRoot.h"

#include <QMutex>
#include <QString>
#include <QVector>

// The status file the office software reads back: one UTF-8 line at a time, LF
// ended, the file opened and closed for every line. Commands are numbered from 1
// on four digits; lines come from several threads, so numbering and writing
// happen under one lock.
class StatusFile {
public:
    void setPath(const QString& path);
    QString path() const;

    // Removes the previous file and tells whether a new one can be written. Only a
    // regular file (or a link, which is removed, not followed, and named in a Warn
    // line of the process log) is ever removed: a device node, a named pipe or a
    // folder at the path is refused untouched. One the folder keeps from this
    // account (another account's, in a sticky folder) is emptied instead, when this
    // account may write it in place. A new file is made as its folder shares what
    // is made there (FolderSharing). The file and its folder are reached through
    // FolderRoot, for the restart and for every line: no link is followed there.
    bool restart();
    // Why the last restart() could not open the file, with how to mend it; empty when unknown.
    QString restartFailure() const;
    // Whether `path` is free or names something restart() may remove.
    static bool isReplaceable(const QString& path);
    // Why this status file must not be used by a run of `scriptPath` ("is the script
    // itself", "is not a regular file", "cannot be looked at"); empty when it may.
    QString refusal(const QString& scriptPath) const;
    // Whether two paths name one file, through links, hard links and relative forms alike.
    static bool sameFile(const QString& first, const QString& second);
    void resetCounter();
    int counter() const;

    // Appends one line. A line that cannot be written is logged at Critical and
    // reported through qWarning; false then, and failed() stays true from then on.
    // Control characters never reach the file: the office software reads it line by line.
    bool writeLine(const QString& line);
    // ";NNNN|" and the command's line, under the next number.
    void writeStart(const QString& commandLine);
    // "NNNN" and `tail` under the current number.
    void writeNumbered(const QString& tail);
    // "NNNN|READY|No error", once a command has started.
    void writeReady();
    // The same lines under the number of an earlier start line.
    void writeNumberedAs(int number, const QString& tail);
    void writeReadyAs(int number);

    // The numbers of the start lines that no READY or ERROR line has answered yet, in order.
    QVector<int> unanswered() const;
    // The file says all it will: a line that comes later (a report of a run that was
    // stopped, on its way meanwhile) is logged and not written.
    void seal();

    // Whether a line could not be written, or the file could not be restarted.
    bool failed() const;
    // Line breaks and tabs become blanks, other control characters '?'.
    static QString printable(const QString& text);

    // Held by a caller that must keep numbering and writing together with its own state.
    QRecursiveMutex& lock() { return m_lock; }

private:
    QString numbered(const QString& tail) const;
    static QString numberedAs(int number, const QString& tail);
    // A READY or ERROR line for `number` answers its start line.
    void noteAnswer(int number, const QString& tail);

    // The anchor the file is reached from, and the file beneath it, made anew for each path.
    const FolderRoot& root(QString* failure);

    mutable QRecursiveMutex m_lock;
    QString m_path;
    FolderRoot m_root;
    QString m_name;
    QString m_rootFailure;
    int m_counter = 0;
    QVector<int> m_unanswered;
    bool m_sealed = false;
    bool m_failed = false;
    QString m_refusal;
};
