#pragma once

#include "FolderRoot.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The folders of a program folder that its installer alone writes (the library
// folder, platform-tools/), since what lies in them is loaded or started by
// every account's run: `cmake --install` makes them (through
// tessaline-shared-names) and the updater's package install puts its files
// there. One that another account made there beforehand is never taken for the
// installer's own: it is refused, naming who may remove it.
class InstalledFolders {
public:
    // The folders `cmake --install` makes before it puts anything in them.
    static QStringList names();

    // Why the folder `name` of the program folder open at `program`, when it is
    // there, cannot be the installer's: a link, something else than a folder, or
    // a folder of an account that is neither `installer`, root nor the program
    // folder's owner. One sentence naming it, who may remove it and how, then
    // to install again; empty when it can, or when nothing is there.
    static QString refusal(const FolderRoot& program, const QString& name, uid_t installer);

    // For `cmake --install`, run by the installing account: a program folder
    // every account may write without the sticky bit is made sticky (by its
    // owner or root), so that no account may rename what another account's run
    // starts or loads there; then each of names() is refused, or made, with the
    // installer's rights: 0755, or 2775 and the folder's group in a group's
    // folder (its group may write it, others not); a root install into another
    // account's folder hands the library folder to that account. `lines` gets
    // what it did and what it refused; false on a refusal.
    static bool prepare(const FolderRoot& program, QStringList* lines);
};
