#include "ProgramFolder.h"

#include <FolderRoot.h>

#include <QCoreApplication>

namespace {
QString& folderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString programFolder() {
    return folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride();
}

void setProgramFolder(const QString& folder) {
    folderOverride() = folder;
    // What lies beneath it is reached from it.
    FolderRoot::setProgramFolder(folder);
}
