#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <sys/stat.h>

class FolderRoot;

// Reads a file the program is given to read whole (a settings file, a script, a
// key store): only a regular file, and only up to a size limit, so that a named
// pipe cannot hold the run for ever nor a device without end exhaust the memory.
// The file is opened without blocking and checked on the open descriptor, so
// that a node put in its place between a check and the open changes nothing.
class RegularFile {
public:
    // Larger than any settings file the program reads.
    static constexpr qint64 kSettingsMaxBytes = 4LL * 1024 * 1024;

    enum class Status { Read, Missing, NotRegular, TooLarge, Unreadable, NotTrusted };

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

    // A settings file of the program folder open at `program`, at `name` beneath
    // it, which every account's run of that folder takes: read as read() reads a
    // file, and only when it is reached without a link (NotRegular otherwise) and
    // put there by an account whose settings every such run may take
    // (trustedOwner; NotTrusted otherwise). A refusal names the file, whose it is
    // or that it is a link, and who removes it.
    static RegularFile readSettings(const FolderRoot& program, const QString& name,
                                    qint64 maxBytes = kSettingsMaxBytes);
    // Whether a file seen as `file` in the program folder seen as `folder` is of
    // this account, root or the folder's owner, or, in a group's program folder
    // (its group may write it, others not), of that group: the accounts that may
    // write the program itself there.
    static bool trustedOwner(const struct stat& file, const struct stat& folder);

    // The bytes read, taken in Qt's INI format: each key ("group/key" within a
    // group) with its value. Empty, with `failure`, when they cannot be taken.
    QHash<QString, QVariant> iniValues(QString* failure = nullptr) const;
};
