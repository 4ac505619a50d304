#pragma once

#include "FolderRoot.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The folders of a program folder that its installer alone writes (the library
// folder, platform-tools/), since what lies in them is loaded or started by
// every account's run, and the settings every account's run takes
// (tessaline.ini): `cmake --install` makes them (through tessaline-shared-names)
// and the updater's package install puts its files there. One that another
// account made there beforehand, or a link, is never taken for the installer's
// own: it is refused, naming who may remove it.
class InstalledFolders {
public:
    // The folders `cmake --install` makes before it puts anything in them.
    static QStringList names();

    // Why the folder `name` of the program folder open at `program`, when it is
    // there, cannot be the installer's: a link, something else than a folder, or
    // a folder of an account that is neither `installer`, root nor the program
    // folder's owner (in a group's program folder, whose group updates the
    // program, a folder of its group is the group's, whichever member made it).
    // One sentence naming it, who may remove it and how, then to install again;
    // empty when it can, or when nothing is there.
    static QString refusal(const FolderRoot& program, const QString& name, uid_t installer);

    // Why the settings file of the program folder open at `program` (`opened`
    // when it is open, else looked at) cannot be kept by the installing account:
    // a link, something else than a regular file, or a file of an account that
    // is neither the installing account, root nor the program folder's owner
    // (in a group's folder, of its group), whose settings every account's run
    // would take. One sentence naming it, who may remove it and how, then to
    // install again; empty when it can, or when nothing is there.
    static QString settingsRefusal(const FolderRoot& program, int opened = -1);

    // For `cmake --install`, run by the installing account: an account that is
    // neither root nor the program folder's owner installs only as a member of a
    // group's folder's group (what it made anywhere else would be its own, which
    // every other account's run refuses); nothing is made otherwise. A program
    // folder every account may write without the sticky bit is made sticky (by
    // its owner or root), so that no account may rename what another account's
    // run starts or loads there; the settings file and each of names() are
    // looked at, and on any refusal nothing is made; then each of names() is
    // made with the installer's rights (InstalledFiles::giveRights): 0755, or
    // 2775 and the folder's group in a group's folder (its group may write it,
    // others not); a root install into another account's folder hands the
    // library folder to that account.
    // `lines` gets what it did and what it refused; false on a refusal.
    static bool prepare(const FolderRoot& program, QStringList* lines);

    // For `cmake --install`, once the program's files are in place: the
    // settings file the installer may keep is kept ("Kept: …", naming its
    // owner); none there, `defaults` (the installed settings' own content) is
    // written there anew, 0644, or 0664 and the folder's group in a group's
    // folder; any other is refused as settingsRefusal() says. False on a
    // refusal or a failure, named in `lines`.
    static bool installSettings(const FolderRoot& program, const QByteArray& defaults, QStringList* lines);
};
