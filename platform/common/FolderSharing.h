#pragma once

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef QT_CORE_LIB
#include <QIODevice>
#include <QString>

class QFile;
#endif

// What a run makes in a folder that other accounts may write (a program folder
// two users share, one a run under sudo visits) stays usable by every account
// that may write that folder, whatever the umask of the run that made it, as the
// shared repositories of version-control tools are kept:
// - in a folder its group may write, a new file gets the group's read and write
//   (and execute, where its owner has it) and the folder's group; a new folder
//   the group's full access and the set-group-ID bit, so that what is made in it
//   keeps that group;
// - in a folder others may write (0777, 1777), the same for others;
// - never a right that the folder does not give that class itself;
// - a new folder in a folder others may write is sticky, so that no account
//   can replace or remove another account's file in it.
// The superuser (a run under sudo) hands what it makes in a folder of another
// owner to that folder's owner and group: nothing it leaves stops them.
// Only what this account owns is changed, through its open descriptor; the
// paths themselves are reached through FolderRoot, never through a link.
namespace FolderSharing {

// The mode `mode` of a new file or folder (`isFolder`) widened for a folder of
// mode `folderMode`.
mode_t sharedMode(mode_t mode, mode_t folderMode, bool isFolder);

// For the parts without Qt: makeFolder and unwritable below, on 8-bit paths.
bool makeFolder(const std::string& path, std::string* failure = nullptr);
// For the parts without Qt, through FolderRoot, nothing followed beneath the
// path's anchor: the file at `path` opened as FolderRoot::openFile opens it
// (-1 with errno set and `failure`), ...
int openFile(const std::string& path, int flags, std::string* failure = nullptr);
// ... what is at `path` removed itself (a link, never what it names), true when
// nothing is there any more, ...
bool remove(const std::string& path, std::string* failure = nullptr);
// ... and `from` renamed to `to`, replacing what is there.
bool rename(const std::string& from, const std::string& to, std::string* failure = nullptr);

// The file or folder open at `fd`, just made in the folder open at `folderFd`.
void adopt(int fd, int folderFd);

// Whether `file`, a file of the folder `folder`, keeps its name when a run is
// done with it (emptied, never removed): a regular file of the folder's owner,
// with no other name, in a folder other accounts may write. The installer makes
// the names the program shares there for that owner, so that no other account
// can put a pipe, a folder or a file of its own at them first.
bool keepsName(const struct stat& file, const struct stat& folder);

// Whether this process runs with the group `gid`, its own or a supplementary one
// (an account the system knows by number alone has those it was started with).
bool runsInGroup(gid_t gid);

// Whether the program folder seen as `folder` is a group's: its group may write
// it and others not, so that its group updates the program there.
bool isGroupFolder(const struct stat& folder);

#ifdef QT_CORE_LIB

// An account as a person reads it: "alice (1000)", or its number alone.
QString accountName(uid_t uid);
// A group as a person reads it and a command takes it: its name, else its number.
QString groupName(gid_t gid);
// A path as a shell takes it in a command line the message gives: 'it''s'.
QString quoted(const QString& path);

// Makes the folder `path`, whose parent is there; true when it is there now.
// `failure` gets why not, naming what refused it and how to mend it (FolderMend).
bool makeFolder(const QString& path, QString* failure = nullptr);
// Makes `path` and every folder missing above it, each as makeFolder does.
bool makePath(const QString& path, QString* failure = nullptr);

// Opens `file` (its name set) with `mode`, which writes, making it when it is
// missing: a file made so is adopted by its folder. `failure` as above.
bool open(QFile& file, QIODevice::OpenMode mode, QString* failure = nullptr);

#endif

} // namespace FolderSharing
