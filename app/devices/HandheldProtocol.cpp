/*
 * Reads the handheld service's answers by fixed offsets. The four-byte word is skipped, fields
 * split at the first ';' found from index 1, and text stops at its first NUL. The identity check
 * builds a throwaway Record and passes it to HandheldKey.
 */
#include "HandheldProtocol.h"

#include "HandheldKey.h"

namespace {
QString utf8UpToNul(const QByteArray& bytes) {
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
} // namespace

QString HandheldProtocol::identitySerial(const QByteArray& answer) {
    const QByteArray rest = answer.mid(4);
    // Example: "DVINabc;S123\0" gives rest "abc;S123\0", semicolon 3 and serial "S123". A ';' at
    // index 0 is never taken as the split.
    const int semicolon = rest.indexOf(';', 1);
    return utf8UpToNul(semicolon < 0 ? rest : rest.mid(semicolon + 1));
}

bool HandheldProtocol::isExpectedHandheld(const QString& reported, const QString& serial, const QString& appSerial) {
    Record record;
    record.serial = serial;
    record.appSerial = appSerial;
    return HandheldKey::identifies(record, reported);
}

void HandheldProtocol::readDatabaseInfo(const QByteArray& answer, QString* name, QByteArray* sizeText) {
    const QByteArray rest = answer.mid(4);
    const int semicolon = rest.indexOf(';', 1);
    if (semicolon < 0) {
        *name = utf8UpToNul(rest);
        *sizeText = rest;
        return;
    }
    *name = utf8UpToNul(rest.left(semicolon));
    *sizeText = rest.mid(semicolon + 1);
}

int HandheldProtocol::announcedSize(const QByteArray& sizeText) {
    if (sizeText.isEmpty())
        return -1;
    // Checking digits first rejects signs, spaces and a trailing NUL, which toInt alone could
    // accept or mis-read. Overflow makes toInt fail, and zero is rejected.
    for (char c : sizeText) {
        if (c < '0' || c > '9')
            return -1;
    }
    bool ok = false;
    const int size = sizeText.toInt(&ok);
    return ok && size > 0 ? size : -1;
}

QByteArray HandheldProtocol::uploadAnnouncement(qint64 size) {
    return QByteArray(kDatabaseIs) + kDatabaseFileName + ";" + QByteArray::number(size);
}
