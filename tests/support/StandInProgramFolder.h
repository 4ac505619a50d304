#pragma once

// A test's folder standing for the program folder while it lives: what is
// printed for what lies beneath it (the mends, which act on the program folder's
// own names and leave another account's names elsewhere as they are) is what a
// run from that program folder prints. The executable's folder again after.

#include <FolderRoot.h>

#include <QString>

namespace support {

class StandInProgramFolder {
public:
    explicit StandInProgramFolder(const QString& folder) { FolderRoot::setProgramFolder(folder); }
    ~StandInProgramFolder() { FolderRoot::setProgramFolder(QString()); }
    StandInProgramFolder(const StandInProgramFolder&) = delete;
    StandInProgramFolder& operator=(const StandInProgramFolder&) = delete;
};

} // namespace support
