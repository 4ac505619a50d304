#pragma once

#include <QByteArray>
#include <QString>

// Reads a file the program is given to read whole (a settings file, a script, a
// key store): only a regular file, and only up to a size limit, so that a named
// pipe cannot hold the run for ever nor a device without end exhaust the memory.
// The file is opened without blocking and checked on the open descriptor, so
// that a node put in its place between a check and the open changes nothing.
class RegularFile {
public:
    // Larger than any settings file the program reads.
    static constexpr qint64 kSettingsMaxBytes = 4LL * 1024 * 1024;

    enum class Status { Read, Missing, NotRegular, TooLarge, Unreadable };

    Status status = Status::Missing;
    QByteArray bytes;
    // Why the file was not read, naming it; empty when read.
    QString failure;

    bool isRead() const { return status == Status::Read; }

    // A path starting with ":" is one of Qt's resources, read as it is.
    static RegularFile read(const QString& path, qint64 maxBytes = kSettingsMaxBytes);
    // The same without the bytes: an empty text when the file may be read, else why not.
    // A missing file is not refused.
    static QString refusal(const QString& path, qint64 maxBytes = kSettingsMaxBytes);
};
