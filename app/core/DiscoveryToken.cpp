#include "DiscoveryToken.h"

#include "Clock.h"
#include "ProcessorLog.h"

#include <FolderRoot.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using Log = ProcessorLog;

namespace {
// The token lies in the current folder of the run, the program folder.
FolderRoot currentFolder(QString* name) {
    return FolderRoot::anchorOf(QString::fromLatin1(DiscoveryToken::kFileName), name);
}
} // namespace

bool DiscoveryToken::exists() {
    QString name;
    const FolderRoot folder = currentFolder(&name);
    struct stat seen {};
    if (!folder.isValid() || !folder.statOf(name, &seen) || !S_ISREG(seen.st_mode))
        return false;
    // A file with another name elsewhere was put there, not left by a run: it is
    // no token, and only its name here goes.
    if (seen.st_nlink > 1) {
        if (folder.remove(name))
            Log::write(io::log::Warn,
                       "The discovery token %1 had another name elsewhere (a hard link): no token, "
                       "removed, never read",
                       folder.shown(name).toStdString());
        return false;
    }
    // An emptied file holds no token: one that its folder kept from removal. A
    // link is no token: it is never followed.
    return seen.st_size > 0;
}

QString DiscoveryToken::create(const Clock& clock) {
    const QString value = QString::number(clock.now().toMSecsSinceEpoch());
    QString name;
    QString refused;
    const FolderRoot folder = currentFolder(&name);
    const QByteArray bytes = value.toLatin1() + "\r\n";
    const UniqueFd fd = folder.isValid() ? folder.openFile(name, O_WRONLY | O_CREAT | O_TRUNC, &refused) : UniqueFd();
    if (!fd || ::write(fd.get(), bytes.constData(), size_t(bytes.size())) != bytes.size())
        Log::write(io::log::Warn, "The discovery token was not saved: %1",
                   (refused.isEmpty() ? QStringLiteral("cannot write %1").arg(name) : refused).toStdString());
    return value;
}

void DiscoveryToken::remove() {
    QString name;
    const FolderRoot folder = currentFolder(&name);
    if (!folder.isValid())
        return;
    // Emptied where the name stays (the installer's, or another account's in a
    // sticky folder): it tells nothing then.
    folder.discard(name);
}
