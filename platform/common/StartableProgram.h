#pragma once

#include "FolderRoot.h"
#include "UniqueFd.h"

#include <QString>

// A program of the program folder that may be started (the debug bridge under
// platform-tools/, …): reached from the program folder's descriptor one step at
// a time, each folder on the way and the file itself such that no account but
// this one, root or the program folder's owner may have put or written them (a
// group's program folder trusts its group). A link on the way is followed only
// when it is of such an account, in such a folder, and so is every folder on the
// way to what it names: the installer's link to the system's debug bridge, and
// the system's own links, are followed; one another account planted is not. A
// folder others may write is crossed only when it is sticky and the entry in it
// is of a trusted account, as nobody else can replace that entry there. The
// file at the end must pass HandOverFolder::startRefusal.
//
// Once checked, the program is started by its path: no other account can change
// any step of it, and a script still finds itself through its own name ($0), as
// wrappers of the debug bridge do.
class StartableProgram {
public:
    StartableProgram() = default;

    // The program at `relative` beneath the program folder open at `program`;
    // invalid, with `refusal` naming the file or folder at fault, who may mend it
    // and how, when it must not be started.
    static StartableProgram open(const FolderRoot& program, const QString& relative, QString* refusal = nullptr);
    // The same for the program folder at `programFolder`, opened here.
    static StartableProgram openIn(const QString& programFolder, const QString& relative, QString* refusal = nullptr);

    bool isValid() const { return m_fd.isValid(); }
    // The checked file, open without access (O_PATH).
    int fd() const { return m_fd.get(); }
    // The path of the checked file as it was reached, links followed.
    QString shown() const { return m_shown; }

private:
    StartableProgram(UniqueFd fd, QString shown);

    UniqueFd m_fd;
    QString m_shown;
};
