#include "BackupPlace.h"

#include "HandheldKey.h"

#include <FileSnapshot.h>
#include <FolderRoot.h>
#include <FolderSharing.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
const QString kRoot = QStringLiteral("./backup");
}

QString BackupPlace::serialFolder(const QString& serial) {
    return HandheldKey::folderName(serial);
}

QString BackupPlace::freshFolder(const QString& serial, const QDateTime& at) {
    const QString base = kRoot + "/" + serialFolder(serial) + "/" + at.toString(QStringLiteral("yyyyMMdd/HHmmss"));
    QString folder = base;
    for (int suffix = 1; QFileInfo::exists(folder); ++suffix)
        folder = base + "_" + QString::number(suffix);
    return folder;
}

bool BackupPlace::hasCopyOfThisMinute(const QString& serial) const {
    const QDateTime now = m_clock->now();
    const QString day = kRoot + "/" + serialFolder(serial) + "/" + now.toString(QStringLiteral("yyyyMMdd"));
    const QString minute = now.toString(QStringLiteral("HHmm"));
    // Looked at through the folders' descriptors: a link on the way shows nothing.
    QString name;
    const FolderRoot root = FolderRoot::anchorOf(day, &name);
    if (!root.isValid())
        return false;
    for (const QString& entry : root.entries(name)) {
        struct stat seen {};
        if (entry.startsWith(minute) && root.statOf(name + "/" + entry, &seen) && S_ISDIR(seen.st_mode))
            return true;
    }
    return false;
}

QString BackupPlace::keep(const QString& serial, const QString& file, const QString& name, const QString& batchFolder,
                          QString* failure) const {
    return keepCopy(serial, file, name, batchFolder, failure);
}

QString BackupPlace::keepCopy(const QString& serial, const QString& file, const QString& name,
                              const QString& batchFolder, QString* failure) const {
    const bool intoBatch =
        !batchFolder.isEmpty() && QFileInfo(batchFolder).isDir() && !QFileInfo::exists(batchFolder + "/" + name);
    const QString folder = intoBatch ? batchFolder : freshFolder(serial, m_clock->now());
    // Every account that shares the program folder keeps its copies there too.
    QString refused;
    if (!FolderSharing::makePath(folder, &refused)) {
        if (failure)
            *failure = QStringLiteral("cannot create the backup folder %1: %2").arg(folder, refused);
        return QString();
    }
    const QString copy = folder + "/" + name;
    // Copied by FileSnapshot either way: its failures name their cause, a full disk
    // included, where a plain copy says only that a block could not be written.
    std::string reason;
    if (!FileSnapshot::copy(QFile::encodeName(file).toStdString(), QFile::encodeName(copy).toStdString(), reason)) {
        if (failure)
            *failure = QStringLiteral("cannot copy %1 into %2: %3").arg(file, folder, QString::fromStdString(reason));
        return QString();
    }
    return copy;
}

bool BackupPlace::keepRoundFile(const QString& serial, const QString& file, QString& batchFolder,
                                RoundFile& round) const {
    round.backup.clear();
    round.backupFailure.clear();
    round.refusal.clear();
    if (!round.loaded.take(QFile::encodeName(file).toStdString(),
                           QFile::encodeName(QDir::currentPath()).toStdString())) {
        round.refusal = QString::fromStdString(
            FileSnapshot::sentence(file.toStdString(), round.loaded.fault(), round.loaded.failure()));
        return false;
    }
    // From the bytes read, which nothing can change, never from the file again.
    const QString loaded = QFile::decodeName(round.loaded.path().c_str());
    round.backup =
        keepCopy(serial, loaded, serialFolder(serial) + "_roundImport.rtr", batchFolder, &round.backupFailure);
    round.backupFailure.replace(loaded, file);
    if (!round.backup.isEmpty() && batchFolder.isEmpty())
        batchFolder = QFileInfo(round.backup).path();
    return true;
}
