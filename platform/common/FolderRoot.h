#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

// The one way the program and its updater touch a folder that other accounts
// may write (the program folder, the folders of the status, list and output
// files, the staging folders): everything they create, open, write, change the
// mode or owner of, empty, rename or remove there goes through here.
//
// A root holds an open descriptor of an anchor folder and reaches what lies
// beneath it from that descriptor alone, never following a symbolic link at any
// step (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has
// it, else one step at a time with O_NOFOLLOW). The anchor is the program folder
// for what lies beneath it, else the file's own folder as the user or the
// settings wrote it: a link in that written path is the user's choice, one
// beneath the anchor is not. So a link another account plants at a path, or in
// a folder on the way, leads nowhere: it is refused, or removed itself.
//
// Files are opened without blocking (a named pipe never holds a run) and
// checked on the open descriptor: only a regular file is used as a file, only a
// folder as a folder. A file with another name (a hard link), or one of an
// owner the rule does not expect (for a run of root: a file neither root's nor
// its folder owner's), is never written in place, emptied or handed over. What
// is made here follows the sharing rule of its folder (FolderSharing); a folder
// made in a folder open to all gets the sticky bit, so that no account can
// replace another's file in it.
//
// Every failure is one line naming the path and how to mend it.
class FolderRoot {
public:
    FolderRoot();
    ~FolderRoot();
    FolderRoot(FolderRoot&& other) noexcept;
    FolderRoot& operator=(FolderRoot&& other) noexcept;
    FolderRoot(const FolderRoot&) = delete;
    FolderRoot& operator=(const FolderRoot&) = delete;

    // An anchor: the folder `folder`, reached as written (a link in it is
    // followed: it is the user's own path). Invalid, with `failure`, when it
    // is not a folder that can be opened.
    static FolderRoot open(const QString& folder, QString* failure = nullptr);

    // The program folder, whose contents are reached from it. The executable's
    // folder unless set.
    static void setProgramFolder(const QString& folder);
    static QString programFolder();
    // The anchor `path` is reached from: the current folder (the program folder
    // of a run) for a relative path that stays beneath it, the program folder for
    // an absolute path beneath it, else the path's own folder. `name` gets the
    // path beneath the anchor.
    static FolderRoot anchorOf(const QString& path, QString* name, QString* failure = nullptr);

    bool isValid() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }
    QString path() const { return m_path; }
    // The path of what lies at `relative` beneath the anchor, for people.
    QString shown(const QString& relative) const;

    // The folder at `relative` beneath the anchor ("" for the anchor itself),
    // as a root of its own. Invalid with `failure` when it is not a folder
    // reached without a link.
    FolderRoot folder(const QString& relative, QString* failure = nullptr) const;
    // Makes the folder at `relative` (its parent must be there) by the sharing
    // rule, or takes the one there; invalid with `failure` when neither.
    FolderRoot makeFolder(const QString& relative, QString* failure = nullptr) const;
    // The same for every missing folder on the way.
    FolderRoot makePath(const QString& relative, QString* failure = nullptr) const;
    // Makes the folder at `relative` anew; fails (errno EEXIST) when any name is
    // there already, so that what it gives is the folder this process made. No
    // other account may write it yet: its maker shares it by the folder's rule
    // (FolderSharing::adopt) once it holds what it was made for.
    FolderRoot makeNewFolder(const QString& relative, QString* failure = nullptr) const;
    // A new folder of this account alone (mode 0700) named `prefix` and six
    // random characters, made in the anchor as mkdtemp makes one; `name` gets
    // its name.
    FolderRoot makePrivateFolder(const QString& prefix, QString* name, QString* failure = nullptr) const;

    // Opens the file at `relative`: O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND,
    // O_CREAT (a file made so follows the sharing rule; `made` says so), O_EXCL,
    // O_TRUNC (emptied once checked). Only a regular file is opened, and one
    // written, emptied or appended to must have no other name and an owner the
    // rule expects. Invalid with `failure` otherwise.
    UniqueFd openFile(const QString& relative, int flags, QString* failure = nullptr, bool* made = nullptr,
                      mode_t mode = 0666) const;

    // A new empty file beside `relative`, in the same folder, named after it
    // with a random ending (O_CREAT | O_EXCL), for a file put in place whole;
    // `temporary` gets its path beneath the anchor.
    UniqueFd makeTemporaryBeside(const QString& relative, QString* temporary, mode_t mode,
                                 QString* failure = nullptr) const;
    // Puts the temporary file `temporary` (open at `temporaryFd`, written and
    // flushed) at `relative` whole: it takes the rights of the file it replaces,
    // or its folder's sharing, and replaces it in one step. A link or a second
    // name at `relative` is replaced, never followed (said in a Warn line of the
    // process log); anything else but a regular file there is refused. Where the
    // folder keeps another account's file from being replaced (a sticky
    // folder), that file is written over in place with the whole temporary
    // file, when this account may write it, its room reserved first so that a
    // full disk leaves it as it was. The temporary file is gone either way.
    bool putInPlace(const QString& temporary, int temporaryFd, const QString& relative,
                    QString* failure = nullptr) const;
    // `bytes` put at `relative` whole, as above.
    bool writeWhole(const QString& relative, const QByteArray& bytes, QString* failure = nullptr) const;

    // Removes the file, link, pipe or other entry at `relative` itself (a link
    // goes, never what it names); true when nothing is there any more.
    bool remove(const QString& relative, QString* failure = nullptr) const;
    // Done with the file at `relative`: one that keeps its name in its folder
    // (FolderSharing::keepsName: the folder owner's, in a folder others may
    // write, as the installer made it) is emptied; anything else is removed, or
    // emptied when the folder keeps it from this account (another account's
    // file in a sticky folder). True when nothing of it is left to read.
    bool discard(const QString& relative, QString* failure = nullptr) const;
    // Removes the folder at `relative` when it is empty; true when it is gone.
    bool removeEmptyFolder(const QString& relative, QString* failure = nullptr) const;

    // A folder removed with all it holds, or left as it was. Every folder in it
    // is looked at before anything goes: one this process may not list, write
    // or cross, or another filesystem mounted there, keeps the whole folder in
    // place. Links are removed, never followed. What still cannot be removed
    // once the removal has begun (changed meanwhile) stops it there.
    struct Removal {
        bool removed = false;
        // Something was removed before the removal stopped.
        bool halfWay = false;
        // Removed meanwhile by another process: nothing is left.
        bool gone = false;
        // Why the folder is still there, naming what stood in the way.
        QString problem;
    };
    Removal removeTree(const QString& relative) const;

    // Renames `from` beneath this anchor to `to` beneath `target`'s, replacing
    // what is there (a link itself, never what it names).
    bool rename(const QString& from, const FolderRoot& target, const QString& to, QString* failure = nullptr) const;

    // Why the folder that holds `relative` cannot be reached (a link or no folder
    // on the way, a missing folder), with errno set; empty when it can.
    QString wayProblem(const QString& relative) const;

    // What lies at `relative`, the link itself for a link; false with errno set
    // when nothing is there or the way to it is not folders.
    bool statOf(const QString& relative, struct stat* seen) const;
    bool exists(const QString& relative) const;
    // The names in the folder at `relative`, but "." and "..".
    QStringList entries(const QString& relative, QString* failure = nullptr) const;

    // Why a file open at `fd`, found at `relative`, must not be written in
    // place, emptied or handed over: a second name, or an owner the rule does
    // not expect. Empty when it may.
    QString writeRefusal(int fd, const QString& relative) const;
    // The same for a file open at `fd` in the folder open at `folderFd`, named `shown`.
    static QString writeRefusalAt(int fd, int folderFd, const QString& shown);

    // What lies at a path whose mode is `mode`, in words: "a named pipe", "a folder", ….
    static QString kindOf(mode_t mode);

    // Low level, for the parts without Qt and the process log: the parent folder
    // of `relative` beneath `dirFd`, reached without a link (O_PATH), with the
    // last step's name in `name`; -1 with errno set when it cannot be reached.
    static int openParent(int dirFd, const QByteArray& relative, QByteArray* name);

    // Resolves one step at a time, as on a kernel without openat2 (or a filter
    // that forbids it), from now on when `stepByStep`; openat2 is tried again otherwise.
    static void useStepByStep(bool stepByStep);

private:
    FolderRoot(int fd, QString path);

    // The folder of `relative`'s last step and that step's name; invalid with
    // `failure` when the way there is not folders reached without a link.
    UniqueFd parentOf(const QString& relative, QByteArray* name, QString* failure) const;
    // Why the way to `relative`, or what lies there, failed with `error`: the
    // step that is a link, no folder or missing, named with its mend.
    QString whyNot(const QString& relative, int error, bool folderMeant) const;
    FolderRoot openFolder(const QString& relative, QString* failure) const;
    // makeFolder (`takeThere`: a folder already at the name is taken) and makeNewFolder.
    FolderRoot madeFolder(const QString& relative, bool takeThere, QString* failure) const;

    UniqueFd m_fd;
    QString m_path;
};
