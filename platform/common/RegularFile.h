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

    // An input the program folder open at `program` gives every account's run
    // of it, at `path`: a settings file there, a file the settings name (a
    // script, a key store, certificate authorities) or the default script. Read
    // as read() reads a file, and only when the folder trusts it: reached
    // without a link (beneath the program folder at no step, elsewhere at its
    // own name: the folder above it is the settings' own choice; NotRegular
    // otherwise) and untrusted() finds no fault in it (NotTrusted otherwise). A
    // refusal names the file, whose it is or who may write it, `refused` (what
    // follows for this input: "its settings are not taken") and who mends it.
    // A path starting with ":" is one of Qt's resources, built in, read as it is.
    static RegularFile readInput(const FolderRoot& program, const QString& path, const QString& refused,
                                 qint64 maxBytes = kSettingsMaxBytes);
    // A settings file at `name` beneath the program folder, read as an input.
    static RegularFile readSettings(const FolderRoot& program, const QString& name,
                                    qint64 maxBytes = kSettingsMaxBytes);
    // A secret the program folder open at `program` gives every account's run of
    // it at `path` (its deployment settings, its synchro settings, the broker's
    // key store), read as readInput() reads an input. One this account may not
    // read is named with what lets every account the folder serves read it
    // (FolderMend::unreadableSecret). A file read gets in `exposed` why accounts
    // the folder does not serve may read it too (readableBeyond), else nothing.
    static RegularFile readSecret(const FolderRoot& program, const QString& path, const QString& refused,
                                  QString* exposed = nullptr, qint64 maxBytes = kSettingsMaxBytes);
    // Why accounts the program folder seen as `folder` does not serve may read
    // the file open at `fd`, seen as `file` and shown as `path`, with the mend;
    // empty when only those it serves may. A folder open to all serves every
    // account; a group's folder the members of its group; any other folder its
    // owner (and root). Others' read right is read by every account; the group's
    // by its members, which only the group of a group's folder or the owner's
    // own group (named after the account, listing no other member) keeps to
    // those served; an access control list whose mask lets read, by whom it names.
    static QString readableBeyond(int fd, const struct stat& file, const struct stat& folder, const QString& path);
    // Whether a file seen as `file` in the program folder seen as `folder` is of
    // this account, root or the folder's owner, or, in a group's program folder
    // (its group may write it, others not), of that group: the accounts that may
    // write the program itself there.
    static bool trustedOwner(const struct stat& file, const struct stat& folder);
    // Why the program folder seen as `folder` does not trust the file open at
    // `fd`, seen as `file` and shown as `path`, as an input of every account's
    // run: it is not of a trusted owner (trustedOwner), or an account outside
    // those may write it. Every account may write it with the write right of
    // others; its group with the group's write right, unless that group is one
    // of trusted accounts alone: the group of a group's program folder, or a
    // trusted owner's own group (named after that account, its primary group,
    // listing no other member). A file with an access control list whose mask
    // lets write is written by whom the list names: refused as its group's.
    // Empty when trusted; else the cause, naming the file, whose it is or who
    // may write it; `mend` then gets who removes it or takes the write right.
    static QString untrusted(int fd, const struct stat& file, const struct stat& folder, const QString& path,
                             QString* mend = nullptr);

    // The bytes read, taken in Qt's INI format: each key ("group/key" within a
    // group) with its value. Empty, with `failure`, when they cannot be taken.
    QHash<QString, QVariant> iniValues(QString* failure = nullptr) const;

private:
    // readInput() and readSecret(): a secret's refusal and exposure as they say.
    static RegularFile readFrom(const FolderRoot& program, const QString& given, const QString& refused,
                                qint64 maxBytes, bool secret, QString* exposed);
};
