#pragma once

#include "Record.h"

#include <QList>
#include <QString>
#include <QVector>

// A script names a handheld by a key; handhelds are told apart by the last 8
// characters of their serial. Every comparison of a key, a serial or a reply's
// handheld along a command's route is one of the named rules below, so that a
// route never mixes two readings of the same key.
namespace HandheldKey {
// The last 8 characters, or the whole text when it is shorter.
inline QString lastEight(const QString& text) {
    return text.right(8);
}

// Whether two texts end in the same 8 characters (whole, when shorter).
inline bool sameLastEight(const QString& a, const QString& b, Qt::CaseSensitivity sensitivity) {
    return lastEight(a).compare(lastEight(b), sensitivity) == 0;
}

// The serial a record is known by to the office: the application's when it
// reports one of its own.
inline const QString& knownSerial(const Record& record) {
    return record.appSerial.isEmpty() ? record.serial : record.appSerial;
}

// Grouping: two script keys belong to one handheld's batch when their last 8
// characters are the same, in any case.
inline bool sameGroup(const QString& a, const QString& b) {
    return sameLastEight(a, b, Qt::CaseInsensitive);
}

// Routing: a command goes to the side (cabled or remote) holding a record whose
// known serial ends in the same 8 characters as the key, case kept.
inline bool routesTo(const Record& record, const QString& key) {
    return sameLastEight(knownSerial(record), key, Qt::CaseSensitive);
}
inline int firstRouted(const QList<Record>& records, const QString& key) {
    for (int i = 0; i < records.size(); ++i)
        if (routesTo(records.at(i), key))
            return i;
    return -1;
}

// Whether `key` is `serial` itself or its last 8 characters, in any case.
inline bool keyNames(const QString& serial, const QString& key) {
    return key.compare(serial, Qt::CaseInsensitive) == 0 || key.compare(lastEight(serial), Qt::CaseInsensitive) == 0;
}

// Selection: the Logic works on the first record whose serial, or application
// serial when it has one, the key names (whole or last 8, any case). An empty
// application serial is never compared, so an empty key cannot pick a handheld by it.
inline bool selects(const Record& record, const QString& key) {
    return keyNames(record.serial, key) || (!record.appSerial.isEmpty() && keyNames(record.appSerial, key));
}
inline int firstSelected(const QList<Record>& records, const QString& key) {
    for (int i = 0; i < records.size(); ++i)
        if (selects(records.at(i), key))
            return i;
    return -1;
}

// Replies: a hub reply naming `deviceId` concerns the handheld asked when it
// echoes the name the request carried (`sentName`: the serial, or the script's
// key for a round load), or ends in the serial's last 8 characters, case kept.
// One request is out at a time, so a reply naming no handheld can only be the
// answer to it.
inline bool replyConcerns(const QString& serial, const QString& sentName, const QString& deviceId) {
    return deviceId.isEmpty() || (!sentName.isEmpty() && deviceId == sentName) ||
           lastEight(deviceId) == lastEight(serial);
}

// Discovery: two serials of the debug bridge or of the address table name one
// handheld when they end in the same 8 characters, case kept; so does the serial a
// remote handheld's lock was taken for.
inline bool sameHandheld(const QString& a, const QString& b) {
    return sameLastEight(a, b, Qt::CaseSensitive);
}

// Discovery: the wanted key a found handheld answers, its serial itself before its
// last 8 characters, case kept; -1 when it answers none.
inline int wantedKeyOf(const QVector<QString>& keys, const QString& serial) {
    const int whole = keys.indexOf(serial);
    return whole >= 0 ? whole : keys.indexOf(lastEight(serial));
}

// Discovery: the application of a cabled or listed handheld reports the serial the
// handheld was found by when both end in the same 8 characters, in any case.
inline bool reportsSerial(const QString& serial, const QString& reported) {
    return sameLastEight(serial, reported, Qt::CaseInsensitive);
}

// Discovery: a handheld the hub lists was found already on the cable or by address
// when its serial is that record's serial or application serial, case kept.
inline bool foundAs(const Record& local, const QString& serial) {
    return local.serial == serial || local.appSerial == serial;
}

// Identification: the serial a handheld application reports is the record's
// serial or application serial, in any case; an empty one means "not set".
inline bool identifies(const Record& record, const QString& reported) {
    if (!record.serial.isEmpty() && reported.compare(record.serial, Qt::CaseInsensitive) == 0)
        return true;
    return !record.appSerial.isEmpty() && reported.compare(record.appSerial, Qt::CaseInsensitive) == 0;
}

// A serial as one folder name beneath "./backup": serials come from the debug
// bridge, the handheld or the hub, so a separator, a ".." or a control character
// must not lead the copy elsewhere. Letters, digits and "._:-" stay; everything
// else becomes "_", and so do the dots of a name that could climb.
inline QString folderName(const QString& serial) {
    static const QString allowed = QStringLiteral("._:-");
    auto isAllowed = [](QChar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || allowed.contains(c);
    };
    QString name;
    const bool dotsUnsafe = serial.contains(QStringLiteral("..")) || serial == QStringLiteral(".");
    for (const QChar c : serial)
        name += (isAllowed(c) && !(dotsUnsafe && c == '.')) ? c : QChar('_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}
} // namespace HandheldKey
