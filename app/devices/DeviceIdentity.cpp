/*
 * Static helpers that match a script's key against discovery records, leaving the comparison
 * itself to HandheldKey, and that screen serials before they are used in debug-bridge arguments.
 */
#include "DeviceIdentity.h"

#include "HandheldKey.h"

bool DeviceIdentity::matchesRemote(const Record& record, const QString& key) {
    // The hub knows no application serial.
    return HandheldKey::keyNames(record.serial, key);
}

int DeviceIdentity::findWired(const QList<Record>& records, const QString& key) {
    return HandheldKey::firstSelected(records, key);
}

// Scans in list order, so when a key matches two records the lower index wins; an empty list gives
// -1.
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
    // Each character is tested: isSpace catches tabs and newlines as well as spaces, and the two
    // categories catch control and invisible format characters. For example, "AB 12" is refused at
    // the space.
    for (const QChar c : serial) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}
