#pragma once

#include <QString>

// What every start of the updater does first, in the folder it runs from: the
// "tmp" folder beneath it goes, and the main program's executable is settled —
// a kept "tessaline.old" comes back when no "tessaline" is there, and is
// deleted when a "tessaline" is. Started from a folder named "tmp" (the copy the
// program prepared), the start is the update run; from anywhere else it is the
// clean-up run, which ends there.
class StartCleanup {
public:
    // The folder of the running executable, resolved through links.
    static QString executableFolder(const char* argv0);
    static bool isUpdateRun(const QString& folder);
    static void run(const QString& folder);
};
