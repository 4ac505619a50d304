#pragma once

#include "CommunicationMode.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One handheld as found by discovery: a plain value copied everywhere.
struct Record {
    QString serial;
    QString appSerial; // set only where the application reports a serial that differs from `serial`
    QString spare1;
    QString spare2;
    QString address;
    int port = -1;
    int mode = CommunicationMode::Wired;
    QString status;

    // Two sightings of one handheld are equal even when the application's
    // serial or the state word differ between them.
    bool operator==(const Record& other) const {
        return serial == other.serial && spare1 == other.spare1 && spare2 == other.spare2 && address == other.address &&
               port == other.port && mode == other.mode;
    }
    bool operator!=(const Record& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(QList<Record>)
