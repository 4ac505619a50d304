#pragma once

#include <QString>
#include <QStringList>

// The clean-up run of the updater, in the program folder: this account's
// hand-over folders that no live run holds go (HandOverFolder::removeLeft, with
// what earlier versions left in "tmp"), walked by descriptors, never through a
// link; and the main program's executable is settled — a kept "tessaline.old"
// is deleted when a "tessaline" of the installer's is there (a regular file of
// this account, root or the program folder's owner, in a group's folder of its
// group, that no one else may write), and comes back otherwise, replacing
// whatever else lies at that name (a link itself, never what it names).
// Started from a hand-over folder ("tessaline-update-XXXXXX", the copy the
// program prepared), the start is the update run; from anywhere else it is the
// clean-up run.
class StartCleanup {
public:
    // The folder of the running executable, resolved through links.
    static QString executableFolder(const char* argv0);
    static bool isUpdateRun(const QString& folder);
    // Cleans up the program folder `folder`; what could not be removed, a sentence each.
    static QStringList run(const QString& folder);
};
