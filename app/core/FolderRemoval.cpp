#include "FolderRemoval.h"

#include <FolderRoot.h>

FolderRemoval::Outcome FolderRemoval::removeWhole(const QString& folder) {
    Outcome outcome;
    QString name;
    QString failure;
    // Reached from its own folder as written; walked by descriptors from there.
    const FolderRoot root = FolderRoot::anchorOf(folder, &name, &failure);
    if (!root.isValid()) {
        outcome.problem = failure;
        return outcome;
    }
    const FolderRoot::Removal removal = root.removeTree(name);
    outcome.removed = removal.removed;
    outcome.halfWay = removal.halfWay;
    outcome.gone = removal.gone;
    outcome.problem = removal.problem;
    return outcome;
}
