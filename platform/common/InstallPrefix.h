#pragma once

#include "FolderRoot.h"

#include <QString>
#include <QStringList>

// The program folder `cmake --install --prefix DIR` writes, through
// tessaline-shared-names: opened once, and every step of the install (the
// installer's own folders, the program's files, the settings, the names the
// program shares) works beneath that one descriptor, so that no step can land
// in another folder than the one before it, whatever is put at DIR meanwhile.
//
// The way to DIR is walked from the system's root one name at a time, each
// looked at in the folder open before it, before anything is written. Where
// accounts other than the installing one and root may write that folder, they
// may put a folder or a link of their own at the name at any moment: there the
// name must be a folder of the installing account, root or that folder's owner
// (as a user's folder in its own home), never a link; anything else ends the
// install before it writes anything, named with whose it is and the mend. A
// link in a folder no other account writes is the installer's own way: the walk
// goes on from what it names, looked at the same way. A missing folder on the
// way, DIR itself included, is made (0755, whatever the umask).
class InstallPrefix {
public:
    // The program folder at `prefix` (relative to the working folder), reached
    // as above; invalid, with why in `lines`, when it is refused or cannot be
    // opened or made.
    static FolderRoot open(const QString& prefix, QStringList* lines);

    // Once every step is done, or one failed: why `prefix` no longer leads to
    // the program folder open at `program` (another account renamed or removed
    // it, or put something else at its name meanwhile), naming what is there
    // and where the folder the install wrote is now; empty when it still does.
    static QString moved(const FolderRoot& program, const QString& prefix);
};
