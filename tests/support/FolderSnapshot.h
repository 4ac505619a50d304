#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace support {

// Every entry beneath `base` but those at or beneath the folders `left` (links
// themselves, never followed): its kind and rights, owner and group, and its
// content's hash or its link's target. Two snapshots compare equal when nothing
// there changed.
inline QMap<QString, QString> snapshotBeneath(const QString& base, const QStringList& left = {}) {
    QMap<QString, QString> seen;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        bool skipped = false;
        for (const QString& folder : left)
            skipped = skipped || path == folder || path.startsWith(folder + "/");
        struct stat entry {};
        if (skipped || ::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            continue;
        QString what = QString("%1 %2:%3").arg(entry.st_mode, 0, 8).arg(entry.st_uid).arg(entry.st_gid);
        if (S_ISLNK(entry.st_mode)) {
            what += " -> " + QFileInfo(path).symLinkTarget();
        } else if (S_ISREG(entry.st_mode)) {
            QFile file(path);
            what += " " + (file.open(QIODevice::ReadOnly)
                               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                               : QByteArray("unreadable"));
        }
        seen.insert(path, what);
    }
    return seen;
}

// What differs between two snapshots, a line per path.
inline QStringList snapshotChanges(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
    QStringList changed;
    for (const QString& path : before.keys() + after.keys())
        if (before.value(path) != after.value(path))
            changed << QString("%1: %2 -> %3").arg(path, before.value(path, "none"), after.value(path, "none"));
    changed.removeDuplicates();
    return changed;
}

} // namespace support
