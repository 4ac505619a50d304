/*
 * Takes the downloaded package bytes in `onReply`, writes them to the package file in the work
 * folder and then hands that path to PackageInstaller. Each failure ends in `installFailed` with a
 * reason, and success ends in `filesExtracted` with the installer's notes.
 */
#include "NetworkUpdater.h"

#include "FileWrites.h"
#include "FolderRoot.h"

#include "PackageInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

const char* const NetworkUpdater::kPackageName = "updateTS.zip";

// The current folder is taken once, at construction, not when the reply arrives.
NetworkUpdater::NetworkUpdater(QObject* parent, const QString& workFolder, const QString& programFolder)
    : QObject(parent), m_workFolder(workFolder.isEmpty() ? QDir::currentPath() : workFolder),
      m_programFolder(programFolder) {}

void NetworkUpdater::onReply(const QByteArray& data) {
    const QString packagePath = m_workFolder + "/" + kPackageName;
    // Written through the work folder's descriptor: nothing at its name is followed.
    QString refused;
    const FolderRoot work = FolderRoot::open(m_workFolder, &refused);
    // O_TRUNC replaces an earlier package, and 0600 applies when the file is created; if the
    // folder cannot be opened, `refused` holds why.
    UniqueFd fd = work.isValid() ? work.openFile(QString::fromLatin1(kPackageName), O_WRONLY | O_CREAT | O_TRUNC,
                                                 &refused, nullptr, 0600)
                                 : UniqueFd();
    QFile package;
    if (!fd || !package.open(fd.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        emit installFailed("cannot write " + packagePath + ": " + (fd ? package.errorString() : refused));
        return;
    }
    // The QFile closes the descriptor now (AutoCloseHandle); releasing it keeps it from being
    // closed twice.
    fd.release();
    refused = FileWrites::writeAll(package, data);
    // Buffered bytes may fail only when flushed; an earlier write error is kept.
    if (refused.isEmpty() && !package.flush())
        refused = FileWrites::reason(package);
    package.close();
    if (!refused.isEmpty()) {
        emit installFailed("cannot write " + packagePath + ": " + refused);
        return;
    }
    PackageInstaller installer(m_workFolder, m_programFolder);
    QString error;
    if (!installer.install(packagePath, &error)) {
        emit installFailed(error);
        return;
    }
    emit filesExtracted(installer.notes());
}
