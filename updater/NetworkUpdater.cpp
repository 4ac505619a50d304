#include "NetworkUpdater.h"

#include "FileWrites.h"

#include "PackageInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const char* const NetworkUpdater::kPackageName = "updateTS.zip";

NetworkUpdater::NetworkUpdater(QObject* parent, const QString& workFolder)
    : QObject(parent), m_workFolder(workFolder.isEmpty() ? QDir::currentPath() : workFolder) {}

void NetworkUpdater::onReply(const QByteArray& data) {
    const QString packagePath = m_workFolder + "/" + kPackageName;
    QFile package(packagePath);
    if (!package.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit installFailed("cannot write " + packagePath + ": " + package.errorString());
        return;
    }
    QString refused = FileWrites::writeAll(package, data);
    if (refused.isEmpty() && !package.flush())
        refused = FileWrites::reason(package);
    package.close();
    if (!refused.isEmpty()) {
        emit installFailed("cannot write " + packagePath + ": " + refused);
        return;
    }
    const QString programFolder = QFileInfo(m_workFolder).absolutePath();
    PackageInstaller installer(m_workFolder, programFolder);
    QString error;
    if (!installer.install(packagePath, &error)) {
        emit installFailed(error);
        return;
    }
    emit filesExtracted();
}
