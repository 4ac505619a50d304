#include "DeviceIdentity.h"

QString DeviceIdentity::lastEight(const QString& text) {
    return text.right(8);
}

bool DeviceIdentity::matchesWired(const Record& record, const QString& key) {
    if (key.compare(record.serial, Qt::CaseInsensitive) == 0 ||
        key.compare(lastEight(record.serial), Qt::CaseInsensitive) == 0)
        return true;
    if (record.appSerial.isEmpty())
        return false;
    return key.compare(record.appSerial, Qt::CaseInsensitive) == 0 ||
           key.compare(lastEight(record.appSerial), Qt::CaseInsensitive) == 0;
}

bool DeviceIdentity::matchesRemote(const Record& record, const QString& key) {
    return key.compare(record.serial, Qt::CaseInsensitive) == 0 ||
           key.compare(lastEight(record.serial), Qt::CaseInsensitive) == 0;
}

int DeviceIdentity::findWired(const QList<Record>& records, const QString& key) {
    for (int i = 0; i < records.size(); ++i) {
        if (matchesWired(records.at(i), key))
            return i;
    }
    return -1;
}

int DeviceIdentity::findRemote(const QList<Record>& records, const QString& key) {
    for (int i = 0; i < records.size(); ++i) {
        if (matchesRemote(records.at(i), key))
            return i;
    }
    return -1;
}

bool DeviceIdentity::isSafeSerial(const QString& serial) {
    if (serial.isEmpty())
        return false;
    for (const QChar c : serial) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}
