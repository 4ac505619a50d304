#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// The status file the office software reads back: one UTF-8 line at a time, LF
// ended, the file opened and closed for every line. Commands are numbered from 1
// on four digits; lines come from several threads, so numbering and writing
// happen under one lock.
class StatusFile {
public:
    void setPath(const QString& path);
    QString path() const;

    // Removes the previous file and tells whether a new one can be written.
    bool restart();
    void resetCounter();
    int counter() const;

    // Appends one line. A line that cannot be written is logged at Critical and
    // reported through qWarning; false then.
    bool writeLine(const QString& line);
    // ";NNNN|" and the command's line, under the next number.
    void writeStart(const QString& commandLine);
    // "NNNN" and `tail` under the current number.
    void writeNumbered(const QString& tail);
    // "NNNN|READY|No error", once a command has started.
    void writeReady();

    // Held by a caller that must keep numbering and writing together with its own state.
    QRecursiveMutex& lock() { return m_lock; }

private:
    QString numbered(const QString& tail) const;

    mutable QRecursiveMutex m_lock;
    QFile m_file;
    int m_counter = 0;
};
