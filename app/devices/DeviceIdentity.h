#pragma once

#include "Record.h"

#include <QList>
#include <QString>

// How the Logics recognise a handheld: the key of a script command against the
// records of discovery, and which serials may be handed to the debug bridge.
class DeviceIdentity {
public:
    // Without regard to case: the key equals the serial or its last 8 characters.
    static bool matchesRemote(const Record& record, const QString& key);
    // The index of the first matching record, or -1. A wired record also matches
    // by its application serial or that serial's last 8 characters; an empty
    // application serial is never compared, so an empty key cannot pick a handheld by it.
    static int findWired(const QList<Record>& records, const QString& key);
    static int findRemote(const QList<Record>& records, const QString& key);

    // A serial goes into debug-bridge arguments and onto the handheld's shell
    // command line; one with blanks, control characters or nothing at all could
    // change what runs there, so it is not used.
    static bool isSafeSerial(const QString& serial);
};
