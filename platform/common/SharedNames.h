#pragma once

#include "FolderRoot.h"

#include <QList>
#include <QString>
#include <QStringList>

// The names the program and its updater share at the top of a program folder
// that other accounts may write (its lock and the lock's record, the process
// log and its folder, the handheld database's copy and its temporary folder,
// the backups, the discovery token, the handheld address table, the handheld
// application's downloads, the updater's lock and log, the default status
// file). Whichever account's run came first would own the name, and an account
// that owns a name in a sticky folder may put a pipe, a folder or a file of its
// own there at any time, which stops every other account's run. The installer
// (`cmake --install`, and the updater once it has installed a package) makes
// each of them first, for the folder's owner and by the folder's sharing rule
// (FolderSharing): a file any account of the folder may write, a folder that
// is sticky where the folder is open to all. The runs then empty them, never
// remove them (FolderSharing::keepsName).
//
// Only names whose empty form the program reads as "none" are made: an empty
// lock is no one's, an empty record names no holder, an empty token is no
// token, an empty address table lists no handheld, and the database's copy,
// the logs and the status file are only written, never read back.
class SharedNames {
public:
    struct Name {
        QString path; // beneath the program folder
        bool folder = false;
    };

    // The fixed names, folders first, each before what lies in it.
    static QList<Name> fixed();
    // The status file tessaline.ini names by default ("deploy_path", "/log.txt"),
    // when it is a plain name at the folder's top; empty otherwise.
    static QString defaultStatusFile(const FolderRoot& program);
    // Every name to make in the program folder open at `program`.
    static QList<Name> of(const FolderRoot& program);

    // Makes each missing name in the program folder open at `program`, when this
    // account is the folder's owner or root (a run of root hands them to the
    // owner) and the folder is one other accounts may write; one that is there
    // is kept with its content, and one of the folder's owner gets the rights
    // the sharing rule gives. One line per name made, widened or found taken
    // (something else at it, or another account's), the taken ones naming who
    // may remove them and the command; empty when the folder needs none.
    static QStringList make(const FolderRoot& program);
};
