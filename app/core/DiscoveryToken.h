#pragma once

#include <QString>

class Clock;

// The ".token" file of the program folder (the current folder of a run): an exact
// listing (LISTDEVICE then LISTROUND) asks once for the choice of remote handhelds,
// and the file tells the next listing that the choice was made.
class DiscoveryToken {
public:
    static constexpr const char* kFileName = ".token";

    // Whether a token file is there (readable, not empty): the choice was made before.
    static bool exists();
    // A new token from `clock`, saved to the file for the next listing; a new file
    // is made as the program folder shares what is made there.
    static QString create(const Clock& clock);
    // Removes the file; one whose name stays (the installer made it for the
    // folder's owner in a folder others may write) or that the folder keeps
    // (another account's, in a sticky folder) is emptied instead, which counts as none.
    static void remove();
};
