#pragma once

#include <string>

#ifdef QT_CORE_LIB
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <sys/types.h>

class FolderRoot;
#endif

// Every mend the program, its updater and its installer print (who may remove,
// replace, make sticky or take rights from what lies at a path, and the command
// that does it) is composed here, by one rule:
// - the command acts only on a name of the program folder, or on a name of this
//   account's own (in its temporary folder, else in the folder of a file the
//   user named). Another account's name in a folder the user only named (a
//   status or list file's folder, the temporary folder's other names) is left
//   as it is: the sentence names whose it is and tells this account to name a
//   path in a folder it may write instead;
// - it is reached without a link from the folder the fault was found beneath:
//   the program folder, this account's temporary folder, else the folder of the
//   file the user named. Where a symbolic link lies on the way, it acts on that
//   link, removed itself, and never on what lies beyond it, which may be another
//   account's own: "rm" removes a link, never what it names, where "chmod",
//   "chown" or "rm -r" through it would act there;
// - a folder is never opened to all but sticky, as the folders an office shares
//   are, so that no account may take another's names out of it;
// - it names only those who may run it there: for a removal, those the folder
//   lets remove the name (in a sticky folder the name's owner, the folder's owner
//   and root; in a folder its group may write, any member of the group); for a
//   change of rights the owner or root; for a change of owner root;
// - a cause is stated only where it was seen: a path that cannot be looked at
//   is named so, with the folder this account may not look into, and nothing is
//   given to remove there. That folder, when it is a name beneath the program
//   folder (its "logs", a folder its owner's settings name), is the program
//   folder's to mend, not the user's to name instead: those who may remove it
//   there are named, with the command.
namespace FolderMend {

// For the parts without Qt.
std::string removal(const std::string& path);
std::string unwritable(const std::string& path, int error);

#ifdef QT_CORE_LIB

// The first symbolic link on the way to `path` from the folder it lies beneath
// (`path` itself when it is one); empty when there is none.
QString linkOnTheWay(const QString& path);

// Who may remove what lies at `path` and the command: "user bob (1001), user
// alice (1000) or root removes it (rm '…')", "… removes the link (rm '…')" for a
// link, "rm -r" for a folder.
QString removal(const QString& path);

// Who may make the folder `path` sticky, and the command: "user alice (1000) or
// root runs: chmod +t '…'". A folder others may write keeps every account's use
// of it once sticky, and no account may then rename what another put there.
QString sticky(const QString& path);

// Who may take the rights `rights` ("o-w", "g-w", "go-w") from what lies at
// `path`, and the command: "user alice (1000) or root runs: chmod o-w '…'".
QString withhold(const QString& path, const QString& rights);

// Who may give each of `regrouped` the group `group` and take the rights
// `rights` ("o-w", "g-w", "go-w") from each of `withheld`, and the one command
// that does it for all of them at once: "root runs: chgrp office '…' '…' &&
// chmod o-w '…'". Those named may do it for every one: the account that owns
// them all, when there is one (for a change of group, as a member of `group`),
// and root. Where a link lies at or on the way to one of them, the link's
// removal instead, as chmod and chgrp would follow it.
QString settle(const QStringList& regrouped, gid_t group, const QStringList& withheld, const QString& rights);

// Why nothing at `path` can be looked at, lstat having failed with `error`:
// the folder on the way this account may not look into, whose it is, and what
// to do instead ("this account (user bob (1001)) may not look into '/home/alice',
// which belongs to user alice (1000): name instead a path in a folder this
// account (user bob (1001)) may write"; beneath the program folder, who removes
// that folder: "… may not look into …/logs, which belongs to user alice (1000):
// user alice (1000) or root removes it (rm -r '…/logs')").
QString unexamined(const QString& path, int error);

// Why this account cannot write `path`, which the system refused with `error`,
// and how to mend it for every account that shares its folder: one sentence
// naming the path, its owner and the command that mends it. For a path that is
// not there, the sentence is about the folder that refused to make it. What the
// rights do not decide is named with its own command: an access control list
// with `setfacl -b` (by its owner or root), the immutable flag with
// `chattr -i` (by root).
QString unwritable(const QString& path, int error);

// What beyond its rights refused this account at what `fd` holds (an O_PATH
// descriptor will do), where the system said `error`: "it is immutable", "an
// access control list on it refuses this account"; empty when nothing did. No
// mend: for the line that says why the program went another way.
QString refusalBeyondRights(int fd, int error);

// Why this account cannot read `path`, a secret every account's run of the
// program folder open at `program` takes (its deployment settings, its synchro
// settings, the broker's key store), which the system refused with `error`; and
// what lets every account the folder serves read it: in a group's program
// folder, its owner or root gives it the folder's group and the group's read;
// in one open to all, its owner chose who reads it, and its owner or root lets
// every account read it; in one of its owner alone, no other account's run is
// served there. One the program folder does not hold and that is not this
// account's is left as it is: no mend touches another account's name there.
QString unreadableSecret(const FolderRoot& program, const QString& path, int error);

// Who may drop the access control list of what lies at `path`, and the command:
// "user alice (1000) or root runs: setfacl -b '…'".
QString dropAccessList(const QString& path);

// Who may give what lies at `path` the group `group`, and the command: "user
// alice (1000) or root runs: chgrp office '…'" (the owner, when of that group).
QString giveGroup(const QString& path, gid_t group);

// The mend of a program the program folder `program` starts at `relative`,
// found at fault at `name` (a name of the program folder at or above
// `relative`: the program itself, a folder on its way, or the first link on its
// way): `name` removed and what the installer puts at `relative`, a link to
// `installed`, put back, by those who may remove `name` and whose work every
// account's run trusts there (root, the program folder's owner, a member of the
// group of a group's program folder). Without `installed`, `name` removed and
// the program folder installed again.
QString restore(const FolderRoot& program, const QString& name, const QString& relative, const QString& installed);

// The same, for the installer's own names (lib/, platform-tools/, …): removed,
// then the folder installed again.
QString reinstall(const QString& path);

#endif

} // namespace FolderMend
