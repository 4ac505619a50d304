#pragma once

#include <QByteArray>
#include <QString>

// Starts a program from its open descriptor, never by its path, so that what
// runs is exactly the file that was checked, whatever is put at its path
// meanwhile. The program runs detached: in a session of its own, the child of
// no process of ours, with its working folder the folder open at `folderFd`
// and no argument but its name.
class DetachedStart {
public:
    // The started process's id; -1 with `failure` when it could not be started
    // (the system's reason for the refused start included). `keptFd`, when
    // given, stays open in the started process (a lock it goes on holding).
    static qint64 start(int executableFd, int folderFd, const QByteArray& name, QString* failure = nullptr,
                        int keptFd = -1);
};
