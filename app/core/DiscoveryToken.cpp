#include "DiscoveryToken.h"

#include "Clock.h"

#include <FolderSharing.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool DiscoveryToken::exists() {
    QFile token(QString::fromLatin1(kFileName));
    // An emptied file holds no token: one that its folder kept from removal.
    return token.exists() && token.open(QIODevice::ReadOnly) && token.size() > 0;
}

QString DiscoveryToken::create(const Clock& clock) {
    const QString value = QString::number(clock.now().toMSecsSinceEpoch());
    QFile token(QString::fromLatin1(kFileName));
    if (FolderSharing::open(token, QIODevice::WriteOnly | QIODevice::Truncate))
        token.write(value.toLatin1() + "\r\n");
    return value;
}

void DiscoveryToken::remove() {
    const QByteArray name = QFile::encodeName(QString::fromLatin1(kFileName));
    // A sticky folder keeps another account's token from this one: emptied, it tells nothing.
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return;
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}
