#pragma once

#include "Record.h"

#include <QList>
#include <QObject>

// What the processor needs of a handheld discovery. The object emits
// sendDevices(QList<Record>) and then finished(), once each, when the discovery is over.
class DeviceDiscoveryLogic {
public:
    virtual ~DeviceDiscoveryLogic() = default;

    virtual QObject* logicObject() = 0;
    // Starts the discovery and returns; the work goes on in the creating thread's event loop.
    virtual void run() = 0;
    // The records found, in the order found; complete once finished() has been emitted.
    virtual QList<Record> devices() const = 0;
};
