#include "DiscoveryToken.h"

#include "Clock.h"

#include <QFile>

bool DiscoveryToken::exists() {
    QFile token(QString::fromLatin1(kFileName));
    return token.exists() && token.open(QIODevice::ReadOnly);
}

QString DiscoveryToken::create(const Clock& clock) {
    const QString value = QString::number(clock.now().toMSecsSinceEpoch());
    QFile token(QString::fromLatin1(kFileName));
    if (token.open(QIODevice::WriteOnly | QIODevice::Truncate))
        token.write(value.toLatin1() + "\r\n");
    return value;
}

void DiscoveryToken::remove() {
    QFile::remove(QString::fromLatin1(kFileName));
}
