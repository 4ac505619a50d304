#pragma once

#include "FolderRoot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// The program's own files that `cmake --install` puts in a program folder (its
// programs, our libraries in the library folder, DEPLOYMENT.txt, the link to
// the system's debug bridge), through tessaline-shared-names, once the folders
// the installer alone writes are made (InstalledFolders::prepare). A program
// folder may be one other accounts write: each file is made whole in a stage of
// the installing account alone beneath it (InstallStage), copied from the build,
// stripped and given its rights there, then renamed into place, which replaces
// whatever another account put at its name meanwhile, never following it.
// Nothing is written by a name another account can reach, so nothing outside
// the program folder changes, whatever another account does meanwhile. Once
// every file is in place, each name must lead to the very file the install put
// there; anything else there ends the install refused, named with whose it is
// and who removes it. So does a program file an earlier install or update left
// of another group, or that others may write, which the installing account
// may not mend (mend()).
//
// The rights the installer gives what it puts there (rightsOf, giveRights) are
// the rights the updater gives what a package brings too: one rule for both,
// whatever the umask and whichever account installs or updates. In a group's
// program folder (its group may write it, others not), whose group updates the
// program, each file and folder gets the folder's group, so that no account
// outside the group may write it, whatever the primary group of the account
// that put it there, root's included.
class InstalledFiles {
public:
    enum class Kind {
        Program, // 0755; 0775 in a group's program folder
        Library, // 0644, as Debian's rule installs libraries
        Text,    // 0644; 0664 in a group's program folder
        Link,    // a symbolic link to `source`
        Folder,  // 0755; 2775 in a group's program folder
    };
    struct File {
        Kind kind = Kind::Text;
        QString name;   // beneath the program folder
        QString source; // the built file; for a link, what it names
    };

    // Puts `files` in the program folder open at `program`, the programs and
    // libraries stripped by the program `strip` when one is given. In a group's
    // program folder (its group may write it, others not) each gets the folder's
    // group. `lines` gets one line per file put ("Installing: …", "Linked: … -> …")
    // and, on a refusal or a failure, why, naming the path and its mend. False
    // then: the program folder is not one the install may call done.
    static bool put(const FolderRoot& program, const QList<File>& files, const QString& strip, QStringList* lines);

    // The rights of `kind` in the program folder seen as `top`.
    static mode_t rightsOf(Kind kind, const struct stat& top);
    // Gives the file or folder open at `fd` the rights of `kind` in the program
    // folder seen as `top`, through the descriptor: in a group's program folder
    // the folder's group first, then the rights. What already holds is left as
    // it is. Why not, naming `shown`, or empty.
    static QString giveRights(int fd, Kind kind, const struct stat& top, const QString& shown);

    // A file or folder of the program's own (of an account the folder trusts
    // with the program: in a group's program folder any, where no account outside
    // the group writes; elsewhere root, the folder's owner or this account) whose
    // group or rights are not the installer's: in a group's program folder, one
    // of another group (`regroup`), or one every account may write; elsewhere one
    // its group or every account may write. `withheld` holds the write rights to
    // take away.
    struct Fault {
        QString name; // beneath the program folder
        struct stat seen {};
        bool regroup = false;
        mode_t withheld = 0;
    };
    // Those of the program folder open at `program`: among its programs and the
    // installer's other files at its top, all that lies in the folders the
    // installer alone writes, and `names` (beneath the program folder, with the
    // folders on their way), each reached without a link.
    static QList<Fault> faults(const FolderRoot& program, const QStringList& names = {});
    // Gives each of faults() the installer's rights for its kind where this
    // account may (its own, any as root), through its descriptor, as the program
    // files it is: a folder, a library in the library folder, a program where
    // any may run it, else a text. One line each in `lines`
    // ("Mended: …"), and for those left, one sentence naming every one of them
    // with the one command that mends them all (FolderMend::settle). False when
    // any is left.
    static bool mend(const FolderRoot& program, const QStringList& names, QStringList* lines);
    // That sentence's mend for every one of faults(), "root runs: chgrp …"; empty
    // when there is none.
    static QString mendOfFaults(const FolderRoot& program);
};
