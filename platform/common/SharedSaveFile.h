#pragma once

#include "FolderRoot.h"

#include <QFile>
#include <QString>

// A file put in place whole, as QSaveFile puts it, in a folder that other
// accounts may share: the bytes go to a temporary file beside the target, which
// replaces the target only once every write succeeded, with the rights its folder
// gives (FolderSharing) or, over an existing file, that file's own. The target
// and its folder are reached through FolderRoot: a link at the target is
// replaced, never followed, and one on the way to it is refused.
//
// A sticky folder (1777) refuses that replacement when another account owns the
// target. A target this account may write is then written over in place, with
// the whole temporary file: the room for it is reserved first, so a full disk
// still leaves the target as it was, and the copy is flushed to the disk before
// it counts; only a disk that fails in the middle of that copy, or a reader at
// that moment, can meet the target half written. Its callers hold the program
// folder for the whole run, so no other run of the program writes it meanwhile.
// A target this account may not write is refused, naming it and how to mend it.
class SharedSaveFile {
public:
    explicit SharedSaveFile(const QString& target);
    // A file not committed takes its temporary file with it.
    ~SharedSaveFile();
    SharedSaveFile(const SharedSaveFile&) = delete;
    SharedSaveFile& operator=(const SharedSaveFile&) = delete;

    // Makes the temporary file and opens it to write, unbuffered. False with reason().
    bool open();
    // The temporary file, for the writes; open after open().
    QFile& file() { return m_file; }
    bool isOpen() const { return m_file.isOpen(); }
    // Puts what was written at the target. False with reason(), the target as it was.
    bool commit();
    // Drops what was written.
    void cancel();

    // Puts `bytes` at `target` as above, in one go. False with the reason in `failure`.
    static bool write(const QString& target, const QByteArray& bytes, QString* failure = nullptr);

    QString target() const { return m_target; }
    // Why open() or commit() failed, naming a full disk or the file another account holds.
    QString reason() const { return m_reason; }

private:
    bool fail(const QString& reason);
    void removeTemporary();

    QString m_target;
    // The anchor the target is reached from, and the target beneath it.
    FolderRoot m_root;
    QString m_name;
    // The temporary file beneath the anchor, while there is one.
    QString m_temporary;
    QFile m_file;
    QString m_reason;
};
