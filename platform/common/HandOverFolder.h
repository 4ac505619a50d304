#pragma once

#include "FolderRoot.h"
#include "RunFolder.h"

#include <QString>
#include <QStringList>

// Where the program hands itself over to the updater: for each hand-over, a
// fresh folder of this account alone in its temporary folder (RunFolder,
// "tessaline-update-" and six random characters, mode 0700), never in the
// program folder, which other accounts may write. The updater and the libraries
// it loads are copied there and started from there: no other account can
// replace what runs, and nothing a waiting or killed updater leaves stops
// another account's run. The folder holds a record of the program folder it
// hands over, written by the program through the folder's descriptor; an
// updater started from such a folder is the update run, and works on the
// program folder the record names.
//
// Earlier versions worked in "tmp" of the program folder ("update-…" for the
// hand-over, "work-…" for the wired commands): what they left there of this
// account's own is still cleared.
class HandOverFolder {
public:
    // In each hand-over folder: the program folder's path, as the program knows
    // it, followed by a line feed.
    static constexpr const char* kRecordName = "program-folder";
    // The names earlier versions used in the program folder.
    static constexpr const char* kTmpName = "tmp";
    static constexpr const char* kEarlierPrefix = "update-";
    static constexpr const char* kEarlierWorkPrefix = "work-";

    // A fresh hand-over folder for the program folder open at `program`, held by
    // this process and holding the record; invalid, with `failure` naming what is
    // wrong and the mend, when none can be made.
    static RunFolder make(const FolderRoot& program, QString* failure = nullptr);

    // Whether `folder` is named as a hand-over folder ("tessaline-update-XXXXXX").
    static bool isHandOver(const QString& folder);
    // The program folder the hand-over folder `folder` hands over; empty, with
    // `failure`, when it is no folder of this account alone or its record is not
    // one this account alone wrote there.
    static QString programFolderOf(const QString& folder, QString* failure = nullptr);

    // Removes this account's hand-over folders that no live run holds, whatever
    // program folder they served, and what earlier versions of the hand-over
    // left in "tmp" of the program folder open at `program`. What could not be
    // removed, a sentence each.
    static QStringList removeLeft(const FolderRoot& program);

    // Removes this account's folders named `prefix` and six characters in "tmp"
    // of the program folder open at `program`, left by earlier versions (for
    // hand-over folders, also the files older versions of the hand-over put in
    // "tmp" itself), walking descriptors, never through a link; then "tmp"
    // itself when it is empty and this account may remove it. Another account's
    // leftovers stay, and stop nothing. What could not be removed, a sentence each.
    static QStringList removeEarlier(const FolderRoot& program, const char* prefix);

    // What keeps the program file open at `fd`, found in the folder open at
    // `folderFd` and named `shown`, from being started or loaded: not a regular
    // file, an owner that is neither this account, root nor the folder's owner
    // (a group's folder trusts its group with what it holds, and with a program
    // it starts only where the group updates it), or rights that let another
    // account write it beyond the folder's own sharing. `what` names it, without
    // its mend.
    struct StartFault {
        enum Kind { None, Unexamined, NotRegular, Owner, OpenToAll, OpenToGroup };
        Kind kind = None;
        QString what;
        // For a program others may write: every right to withhold at once
        // ("o-w", "g-w", "go-w"), so that one mend leaves it startable.
        QString withheld;
    };
    // `groupUpdates`: a file the group updates (the updater, the libraries it
    // loads), which in a group's folder is the group's when it is of the
    // folder's group, whichever member put it there.
    static StartFault startFault(int fd, int folderFd, const QString& shown, bool groupUpdates = false);
    // The same as one sentence with its mend (FolderMend); empty when it may be started.
    static QString startRefusal(int fd, int folderFd, const QString& shown);
    // The same for `name`, a file the group updates in the program folder open at
    // `program` (the updater, its libraries), open at `fd`. A mend of its rights
    // mends every program file at fault with it, in one command
    // (InstalledFiles::mendOfFaults), so that the next start finds none.
    static QString programRefusal(const FolderRoot& program, const QString& name, int fd);
};
