#pragma once

// The handheld record and its communication modes belong to the application
// core. The device layer includes them through this header so that it builds
// the same whether the core's header is named after the record or after the
// command model; the local definition is the same value type, field for field.

#if __has_include("Record.h")
#include "Record.h"
#elif __has_include("Command.h")
#include "Command.h"
#else

#include <QList>
#include <QMetaType>
#include <QString>

struct CommunicationMode {
    enum Type { Wired = 0, Wifi = 1, Cellular = 2 };
};

struct Record {
    QString serial;
    QString appSerial;
    QString spare1;
    QString spare2;
    QString address;
    int port = -1;
    int mode = 0;
    QString status;

    bool operator==(const Record& other) const {
        return serial == other.serial && spare1 == other.spare1 && spare2 == other.spare2 && address == other.address &&
               port == other.port && mode == other.mode;
    }
};

Q_DECLARE_METATYPE(Record)

#endif
