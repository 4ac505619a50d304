#include "ProgramPresence.h"

#include "FolderRoot.h"
#include "StartableProgram.h"

#include <cerrno>

#include <sys/stat.h>

ProgramPresence ProgramPresence::of(const QString& programFolder, const QString& relative) {
    ProgramPresence presence;
    QString refusal;
    if (StartableProgram::openIn(programFolder, relative, &refusal).isValid()) {
        presence.m_state = Startable;
        return presence;
    }
    // Looked at without following a link: only a path with nothing at some step
    // gives ENOENT; a link on the way gives ELOOP, anything else its own error.
    const FolderRoot folder = FolderRoot::open(programFolder);
    struct stat seen {};
    if (folder.isValid() && !folder.statOf(relative, &seen) && errno == ENOENT)
        return presence;
    presence.m_state = Refused;
    presence.m_refusal = refusal;
    return presence;
}
