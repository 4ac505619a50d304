#pragma once

#include "FolderRoot.h"

#include <QString>
#include <QStringList>

// Where the program hands itself over to the updater: "tmp" in the program
// folder, made by the sharing rule (sticky when the program folder is open to
// all), and in it, for each hand-over, a fresh folder of this account alone
// ("update-" and six random characters, mode 0700). The updater and the
// libraries it loads are copied there and started from there: no other account
// can replace what runs. An updater that runs from such a folder is the update
// run; the program folder is then two levels up.
//
// A run's wired Logics work on the handheld's database in a folder made the
// same way beside them ("work-" and six random characters): no other account
// can change what the round engine loads into and what goes back to the handheld.
class HandOverFolder {
public:
    static constexpr const char* kTmpName = "tmp";
    static constexpr const char* kPrefix = "update-";
    static constexpr const char* kWorkPrefix = "work-";

    // A fresh folder named `prefix` and six random characters in "tmp" of the
    // program folder open at `program`; invalid, with `failure` naming the path
    // and the mend, when "tmp" is a link, no folder, or a folder whose owner is
    // none the program folder trusts. `tmp` and `name`, when given, get "tmp"
    // and the new folder's name in it, to remove it by.
    static FolderRoot make(const FolderRoot& program, QString* failure = nullptr, const char* prefix = kPrefix,
                           FolderRoot* tmp = nullptr, QString* name = nullptr);

    // Whether `folder` is a hand-over folder: "update-XXXXXX" in a folder named "tmp".
    static bool isHandOver(const QString& folder);
    // The program folder of an updater's work folder: two levels up from a
    // hand-over folder, else the folder above.
    static QString programFolderOf(const QString& workFolder);

    // Removes this account's folders named `prefix` and six characters in "tmp"
    // (for hand-over folders, also what older versions of the hand-over left
    // there), walking descriptors, never through a link; then "tmp" itself when
    // it is empty and this account may remove it. Folders this process made and
    // has not removed are still in use, and stay. What could not be removed, a
    // sentence each.
    static QStringList removeLeft(const FolderRoot& program, const char* prefix = kPrefix);
    // Removes the folder `name` made in `tmp` (make), walking descriptors, then
    // "tmp" in the program folder open at `program` when it is empty; what could
    // not be removed, in a sentence.
    static QString remove(const FolderRoot& program, const FolderRoot& tmp, const QString& name);

    // Why the program file open at `fd`, found in the folder open at `folderFd`
    // and named `shown`, must not be started or loaded: not a regular file, an
    // owner that is neither this account, root nor the folder's owner, or rights
    // that let another account write it beyond the folder's own sharing (a
    // group folder trusts its group). Empty when it may.
    static QString startRefusal(int fd, int folderFd, const QString& shown);
};
