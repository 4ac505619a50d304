#pragma once

#include <QString>
#include <QStringList>

// The clean-up run of the updater, in the program folder: this account's
// hand-over folders that no live run holds go (HandOverFolder::removeLeft, with
// what earlier versions left in "tmp"), walked by descriptors, never through a
// link; and the main program's executable is settled — a kept "tessaline.old"
// comes back when no "tessaline" is there, and is deleted when a "tessaline" is.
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
