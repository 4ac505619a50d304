#pragma once

#include <QString>

// One USB device as the system lists it.
struct UsbDevice {
    // The system's name for the device (on Linux the name udev gives it, such as "1-1.2").
    QString name;
    // Four hexadecimal digits each, upper case.
    QString vendorId;
    QString productId;

    // The ids in the form people know from the device manager: "VID_18D1&PID_4EE7".
    QString ids() const { return QStringLiteral("VID_%1&PID_%2").arg(vendorId, productId); }
};
